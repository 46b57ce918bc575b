/*
 * Gives each test its own temporary folder as LUMORA_ROOT and restores the environment afterwards;
 * it also reads and writes whole files.
 */
#include "platform/testkit/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/paths.h"

namespace plat::testing {

TempRoot::TempRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lumora-root-XXXXXX").string();
  // mkdtemp replaces the X characters in the buffer in place, so path_ takes the name it made.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (const char* prev = std::getenv("LUMORA_ROOT")) {
    hadPrevious_ = true;
    previous_ = prev;
  }
  setenv("LUMORA_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  // Restores rather than unsets when a root was already named, so the earlier value comes back.
  if (hadPrevious_)
    setenv("LUMORA_ROOT", previous_.c_str(), 1);
  else
    unsetenv("LUMORA_ROOT");
  // The error_code overload keeps a failed removal from throwing in the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempRoot::host(const std::string& windowsPath) const { return plat::mapPath(windowsPath); }

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

}  // namespace plat::testing
