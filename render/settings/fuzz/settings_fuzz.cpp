// The two one-shot requests come from printer data that any program may leave: the control string
// and the rectangle block must be taken from any bytes without reading outside them, and leave the
// record within the values the rest of the plug-in expects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/settings/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  drvrender::Config* config = drvrender::Config_new();
  if (!config) return 0;
  if (data[0] & 1) {
    drvrender::Config_parseVoicEyeData(config, data + 1, size - 1);
    if (static_cast<std::size_t>(config->dwRectCount) * 16 + 16 > size - 1 && config->dwRectCount != 0) std::abort();
    for (win::DWORD i = 0; i < config->dwRectCount; ++i) (void)drvrender::Config_rectAppliesToPage(config, i, i + 1);
  } else {
    drvrender::Config_parseControlString(config, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    // Ranged settings never leave their ranges, whatever the text.
    if (config->iBrightness < -100 || config->iBrightness > 100) std::abort();
    if (config->iContrast < -100 || config->iContrast > 100) std::abort();
    if (config->iThinLineIntensity > 6 || config->iColorPattern > 4) std::abort();
    win::DWORD m = config->iMagnification;
    if (m != 1 && m != 2 && m != 3 && m != 6) std::abort();
  }
  drvrender::Config_delete(config);
  return 0;
}
