#pragma once
// The driver log "LumoraDriver.log", gated by a process-wide level that the printer's "DebugLevel"
// sets: 0 off, 1 general, 2 general and detail, 3 only the DEVMODE messages.
#include <cinttypes>
#include <cstdint>
#include <string>

namespace drvrender {

enum LogLevel : int { kLogOff = 0, kLogGeneral = 1, kLogDetail = 2, kLogDevMode = 3 };

void setLogLevel(int level);
int logLevel();

// The flow of documents, pages, bands and settings (levels 1 and 2).
void logGeneral(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Allocations, hook traces, fonts, glyphs, patterns, page encoding (level 2).
void logDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The DevMode operation's messages and dumps (level 3).
void logDevMode(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<common app data>\Korvane\LumoraDriver.log" (the folder made when missing), "C:\LumoraDriver.log"
// when the common application-data folder cannot be found, or "" when the "Korvane" folder can be
// neither found nor made (the line is then dropped).
std::string driverLogPath();

// Pointers are logged as Windows prints them with "%p": 16 upper-case hex digits, after the "0x"
// the messages write themselves. Use as "p=0x" LOG_PTR with drvrender::ptr(p).
#define LOG_PTR "%016" PRIXPTR
inline std::uintptr_t ptr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Writes one formatted line (cut at 4095 bytes) whatever the level; failures drop it silently.
void writeLogLine(const char* text);

}  // namespace drvrender
