#pragma once
// The configuration installer: fills a printer's "Config" and "FontList" printer data from the
// per-install overrides in the registry, or from the built-in defaults where there are none, and
// rewrites the configuration INI file. The export in periphinst_export.h calls `InstallPeripherals`.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace lumora::periphinst {

// HKLM: the machine key with the install root (`KRDir`) and the per-install override key.
inline constexpr std::string_view kMachineKey = "SOFTWARE\\Korvane";
inline constexpr std::string_view kInstallRootValue = "KRDir";
inline constexpr std::string_view kOverrideKey = "SOFTWARE\\Korvane\\OstrelSetup\\KorvaneLumora7C1B";
inline constexpr std::string_view kIniValue = "INI";

inline constexpr std::string_view kDefaultIniName = "ostrellumora.ini";
inline constexpr std::string_view kLogFileName = "LumoraInstall.log";
inline constexpr std::string_view kOstrelPlaceholder = "{$OZLDIR}";

// Limits, in UTF-16 units as Windows counts them: the printer name, every folder and every text
// written; an override value's name and data; a file name given for the INI file.
inline constexpr std::size_t kMaxPathChars = 4095;
inline constexpr win::DWORD kMaxValueNameChars = 4095;
inline constexpr win::DWORD kMaxValueDataBytes = 8192;
inline constexpr std::size_t kMaxIniNameChars = 255;

// The printer named by a command line: double quotes removed, then the text after the last
// backslash. Null reads as empty.
std::string printerNameFromCommandLine(const char* commandLine);

// True for a name that can only name a file inside the INI folder: not empty, at most 255
// characters, no "\", "/", ":" or "..", no control character, and not ".".
bool isPlainIniFileName(std::string_view name);

// `text` cut to at most `maxChars` UTF-16 units, never inside a character.
std::string cutToChars(std::string_view text, std::size_t maxChars);

// An override text with every "{$OZLDIR}" replaced by the Ostrel folder, cut to 4095 characters.
std::string expandOverrideText(std::string_view text, std::string_view ostrelDir);

// The whole installation for one command line; nothing is kept between calls.
void InstallPeripherals(const char* commandLine, int showState);

}  // namespace lumora::periphinst
