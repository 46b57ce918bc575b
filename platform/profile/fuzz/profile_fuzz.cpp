// The INI reader takes any bytes; what it writes back must read as the same document, and an edit
// made on any document must read back as made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/profile/profile.h"

namespace profile = plat::profile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  profile::Document doc = profile::parse(bytes);
  if (!(profile::parse(profile::serialize(doc)) == doc)) std::abort();

  if (profile::setValue(doc, "Config", "Key", " 1 ") != 0) std::abort();
  profile::Document edited = profile::parse(profile::serialize(doc));
  const profile::Entry* e = profile::findEntry(edited, "config", "KEY");
  if (!e || e->value != "1") std::abort();
  profile::removeKey(edited, "Config", "Key");
  if (profile::findEntry(profile::parse(profile::serialize(edited)), "Config", "Key")) std::abort();
  return 0;
}
