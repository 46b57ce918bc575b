/*
 * Filters printf-style log calls by a process-wide level and appends each line that passes to a
 * log file. Each writer tests the level itself and formats into a fixed stack buffer. It then
 * hands the text to writeLogLine, which works out the path again through driverLogPath on every
 * write and drops the line when no path comes back.
 */
#include "render/base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/core/paths.h"
#include "platform/shell/shell.h"

namespace drvrender {

namespace {

// Atomic so that two device contexts on two threads may set and test it.
std::atomic<int> gLogLevel{kLogOff};

constexpr std::size_t kFormatBuffer = 4096;
constexpr const char* kLogFileName = "LumoraDriver.log";

void writeFormatted(const char* format, va_list args) {
  char buffer[kFormatBuffer];
  // At most 4095 characters plus the terminating NUL are written, so a 5000-character message
  // keeps only its first 4095; the return value is ignored.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  writeLogLine(buffer);
}

}  // namespace

void setLogLevel(int level) { gLogLevel.store(level, std::memory_order_relaxed); }
int logLevel() { return gLogLevel.load(std::memory_order_relaxed); }

void logGeneral(const char* format, ...) {
  int level = logLevel();
  // Level 2 also passes general lines; level 3 and any value outside 0–3 fail this equality test
  // and write nothing.
  if (level != kLogGeneral && level != kLogDetail) return;
  va_list args;
  va_start(args, format);
  writeFormatted(format, args);
  va_end(args);
}

void logDetail(const char* format, ...) {
  if (logLevel() != kLogDetail) return;
  va_list args;
  va_start(args, format);
  writeFormatted(format, args);
  va_end(args);
}

void logDevMode(const char* format, ...) {
  // Equality again, so level 3 admits only these messages and levels 1 and 2 never do.
  if (logLevel() != kLogDevMode) return;
  va_list args;
  va_start(args, format);
  writeFormatted(format, args);
  va_end(args);
}

std::string driverLogPath() {
  std::string appData;
  if (win::SHGetFolderPath(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, 0, &appData) != win::S_OK) {
    // The drive's root always exists on Windows; a fresh root may not have it yet.
    plat::shell::createDirectories("C:\\");
    return plat::joinWindowsPath("C:\\", kLogFileName);
  }
  std::string folder = plat::joinWindowsPath(appData, "Korvane");
  win::DWORD attributes = win::GetFileAttributes(folder);
  bool isFolder = attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY);
  // A file standing in the folder's place fails the directory test and the creation, so the empty
  // path makes writeLogLine drop the line.
  if (!isFolder && !win::CreateDirectory(folder)) return {};
  return plat::joinWindowsPath(folder, kLogFileName);
}

void writeLogLine(const char* text) {
  std::string path = driverLogPath();
  if (path.empty()) return;
  plat::shell::appendToFile(path, text);
}

}  // namespace drvrender
