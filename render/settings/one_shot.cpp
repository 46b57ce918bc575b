// The one-shot requests "ControlFlags" and "VoicEyeRect": read, erased at once, then applied.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/error.h"
#include "platform/spool/spool.h"
#include "platform/store/registry.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/settings/config.h"

namespace drvrender {

namespace {

struct OneShot {
  const char* valueName;
  const char* prefix;          // the reader's name at the head of its log lines
  win::DWORD minBytes;         // smaller values are neither read nor erased
  win::DWORD maxBytes;         // larger values are erased and dropped unread
  void (*apply)(Config*, const win::BYTE*, std::size_t);
};

void applyControlString(Config* config, const win::BYTE* data, std::size_t size) {
  // 8-bit text up to its first NUL, if it has one.
  const char* text = reinterpret_cast<const char*>(data);
  Config_parseControlString(config, std::string_view(text, strnlen(text, size)));
}

// The value as the log shows it: text up to its NUL, with control bytes as dots so that no request
// can write lines of its own into the log.
std::string printable(const win::BYTE* data, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size && data[i]; ++i)
    out += (data[i] < 0x20 || data[i] == 0x7F) ? '.' : static_cast<char>(data[i]);
  return out;
}

win::DWORD readLe32(const win::BYTE* p) {
  return static_cast<win::DWORD>(p[0]) | static_cast<win::DWORD>(p[1]) << 8 | static_cast<win::DWORD>(p[2]) << 16 |
         static_cast<win::DWORD>(p[3]) << 24;
}

long readOneShot(Config* config, std::string_view printerName, const OneShot& shot) {
  std::string name(printerName);
  const win::PRINTER_DEFAULTS allAccess{"RAW", nullptr, win::PRINTER_ALL_ACCESS};
  win::HANDLE printer = nullptr;
  if (!win::OpenPrinter(printerName, &printer, &allAccess)) {
    win::DWORD err = win::GetLastError();
    logGeneral("%s(): fail to open with all access \"%s\"\n", shot.prefix, name.c_str());
    return static_cast<long>(err);
  }
  logGeneral("%s(): printer reopened with all access \"%s\"\n", shot.prefix, name.c_str());

  win::DWORD type = 0, needed = 0;
  win::DWORD rc = win::GetPrinterDataEx(printer, kConfigKey, shot.valueName, &type, nullptr, 0, &needed);
  logGeneral("%s(): %u=GetPrinterDataEx(), dwNeeded=%u\n", shot.prefix, rc, needed);
  // Only a value that is there and not empty (and long enough) is a request.
  if (rc != win::ERROR_MORE_DATA || needed < shot.minBytes) {
    win::ClosePrinter(printer);
    return rc == win::ERROR_MORE_DATA ? static_cast<long>(win::ERROR_INVALID_DATA) : static_cast<long>(rc);
  }

  win::BYTE* buffer = nullptr;
  if (needed <= shot.maxBytes) {
    buffer = static_cast<win::BYTE*>(mymalloc(static_cast<std::size_t>(needed) + 1));
    if (!buffer) {
      win::ClosePrinter(printer);
      return static_cast<long>(win::ERROR_NOT_ENOUGH_MEMORY);
    }
    win::DWORD size = needed;
    rc = win::GetPrinterDataEx(printer, kConfigKey, shot.valueName, &type, buffer, size, &needed);
    if (rc != win::ERROR_SUCCESS || needed > size) {
      // Changed under us: leave it for the next job.
      myfree(buffer);
      win::ClosePrinter(printer);
      return static_cast<long>(rc != win::ERROR_SUCCESS ? rc : win::ERROR_MORE_DATA);
    }
    buffer[needed] = 0;
    logGeneral("%s(): 0=GetPrinterDataEx(), dwNeeded=%d\n", shot.prefix, static_cast<int>(needed));
  } else {
    logGeneral("%s(): %u bytes is more than a request may hold, dropped\n", shot.prefix, needed);
  }

  // Erased before it is applied, so that a request is never applied twice.
  rc = win::SetPrinterDataEx(printer, kConfigKey, shot.valueName, type, nullptr, 0);
  if (rc != win::ERROR_SUCCESS) {
    logGeneral("%s(): %d=SetPrinterDataEx() failed to erase Request value\n", shot.prefix, static_cast<int>(rc));
    myfree(buffer);
    win::ClosePrinter(printer);
    return static_cast<long>(rc);
  }
  win::ClosePrinter(printer);
  if (!buffer) return static_cast<long>(win::ERROR_INVALID_DATA);

  logGeneral("%s(): sz=%s, dwType=%d\n", shot.prefix, printable(buffer, needed).c_str(), static_cast<int>(type));
  if (type != win::REG_BINARY) {
    myfree(buffer);
    return -2;
  }
  shot.apply(config, buffer, needed);
  myfree(buffer);
  return 0;
}

}  // namespace

long Config_readControlFlags(Config* config, std::string_view printerName) {
  static constexpr OneShot kShot{"ControlFlags", "Config_readControlFlags", 1, kMaxControlFlagsBytes,
                                 applyControlString};
  return readOneShot(config, printerName, kShot);
}

long Config_readVoicEyeRect(Config* config, std::string_view printerName) {
  static constexpr OneShot kShot{"VoicEyeRect", "Config_readVoicEyeRect", kMinVoicEyeBytes,
                                 kVoicEyeHeaderBytes + 16 * kMaxVoicEyeRects, Config_parseVoicEyeData};
  return readOneShot(config, printerName, kShot);
}

void Config_parseVoicEyeData(Config* config, const win::BYTE* data, std::size_t size) {
  if (!config || !data || size < kVoicEyeHeaderBytes) return;
  win::DWORD word = readLe32(data), kind = readLe32(data + 4), count = readLe32(data + 8), flags = readLe32(data + 12);
  if (word == 0 || kind != kVoicEyeKind || count == 0) return;
  // Only the rectangles the value really holds.
  std::size_t held = (size - kVoicEyeHeaderBytes) / sizeof(VoicEyeRectangle);
  std::size_t n = std::min<std::size_t>({count, held, kMaxVoicEyeRects});
  Config_releaseRects(config);
  config->dwRectFlags = flags;
  if (n == 0) return;
  auto* rects = myallocArray<VoicEyeRectangle>(n);
  if (!rects) return;
  for (std::size_t i = 0; i < n; ++i) {
    const win::BYTE* p = data + kVoicEyeHeaderBytes + i * sizeof(VoicEyeRectangle);
    rects[i] = {static_cast<win::LONG>(readLe32(p)), static_cast<win::LONG>(readLe32(p + 4)),
                static_cast<win::LONG>(readLe32(p + 8)), static_cast<win::LONG>(readLe32(p + 12))};
  }
  config->pRects = rects;
  config->dwRectCount = static_cast<win::DWORD>(n);
}

bool Config_rectAppliesToPage(const Config* config, win::DWORD index, win::DWORD pageNumber) {
  if (!config || index >= config->dwRectCount) return false;
  if (!(config->dwRectFlags & 1)) return true;
  // Rectangles 0, 2, 4, ... go with pages 1, 3, 5, ...; rectangles 1, 3, ... with pages 2, 4, ...
  return (index & 1) != (pageNumber & 1);
}

void Config_releaseRects(Config* config) {
  if (!config) return;
  if (config->pRects) myfree(config->pRects);
  config->pRects = nullptr;
  config->dwRectCount = 0;
  config->dwRectFlags = 0;
}

}  // namespace drvrender
