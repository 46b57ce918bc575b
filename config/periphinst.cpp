/*
 * Fills one printer's "Config" and "FontList" printer data and rewrites its INI file, writing a
 * log line for each step. `InstallPeripherals` builds an `Installation` from the command line, the
 * known folders and the registry, then hands it to `SetOstrelData`. That function opens the
 * printer, deletes and recreates the INI file, and handles each section in turn. For a section it
 * copies the registry override subkey through `InitInfSection`, or writes the built-in defaults
 * when that subkey cannot be opened. Default values always go to both the INI file and printer
 * data, while override values reach printer data only on the NT platform id; the printer handle is
 * held only between `OpenPrinter` and `ClosePrinter` inside `SetOstrelData`.
 */
#include "config/periphinst.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <string>
#include <vector>

#include "config/install_log.h"
#include "config/settings_values.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/hresult.h"
#include "platform/core/text.h"
#include "platform/core/version.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/spool/spool.h"
#include "platform/store/registry.h"

namespace lumora::periphinst {

namespace {

using win::DWORD;

// What one call works with; nothing of it outlives the call, so two calls on two threads share
// nothing.
struct Installation {
  // `log` is a reference, so the `InstallLog` must outlive the `Installation`;
  // `InstallPeripherals` keeps that rule by declaring the log first.
  explicit Installation(InstallLog& l) : log(l) {}
  InstallLog& log;
  std::string printerName;
  std::string installRoot;
  std::string iniFolder;
  std::string ostrelDir;
  std::string iniPath;
  DWORD platformId = 0;
  // Non-null only while `SetOstrelData` holds the printer open; it is reset to null after a failed
  // open and after the close.
  win::HANDLE printer = nullptr;
};

// Handles are logged as Windows prints "%p": the pointer's width in upper-case hex digits.
std::string handleText(win::HANDLE handle) {
  // The width is fixed at 16 digits by the format, so a handle of 0x1a2b logs as
  // "0000000000001A2B".
  return plat::format("%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(handle));
}

// A registry value read as UTF-16 text into a buffer of 8192 bytes, as the installer reads `KRDir`
// (REG_SZ only) and "INI" (any type). 0 or the registry's error.
DWORD readRegistryText(std::string_view key, std::string_view value, DWORD flags, std::string* text) {
  // `size` goes in as the buffer's capacity and comes back as the number of bytes `RegGetValue`
  // stored.
  std::vector<win::BYTE> buffer(kMaxValueDataBytes);
  DWORD size = kMaxValueDataBytes;
  DWORD type = 0;
  win::LSTATUS rc = win::RegGetValue(win::HKEY_LOCAL_MACHINE, key, value, flags, &type, buffer.data(), &size);
  if (rc != win::ERROR_SUCCESS) return static_cast<DWORD>(rc);
  *text = plat::fromUtf16Le(buffer.data(), std::min<std::size_t>(size, buffer.size()));
  // The stored bytes are decoded as UTF-16LE, and the length is clamped to the buffer so the
  // decode can never read past its end.
  return win::ERROR_SUCCESS;
}

// Empty when the folder cannot be found.
std::string knownFolder(int csidl) {
  std::string path;
  // Any result other than S_OK yields empty, which `orSystemDrive` later turns into "C:".
  if (win::SHGetFolderPath(nullptr, csidl, nullptr, 0, &path) != win::S_OK) return {};
  return path;
}

// A folder that cannot be found leaves a path that begins with "\", which Windows resolves against
// the system drive; the root mapping needs the drive spelled out.
std::string orSystemDrive(const std::string& folder) { return folder.empty() ? std::string("C:") : folder; }

std::string findInstallRoot() {
  std::string root;
  // RRF_RT_REG_SZ makes a value of any other type fail like a missing one, which sends the search
  // to the Program Files fallback below.
  if (readRegistryText(kMachineKey, kInstallRootValue, win::RRF_RT_REG_SZ, &root) == win::ERROR_SUCCESS)
    return cutToChars(root, kMaxPathChars);
  // With no Program Files folder the root becomes the named subfolder directly under "C:".
  return cutToChars(orSystemDrive(knownFolder(win::CSIDL_PROGRAM_FILES)) + "\\Korvane", kMaxPathChars);
}

// --- INI file and printer data writes, each logged with its result ---------------------------

DWORD writeIni(const Installation& inst, std::string_view section, std::string_view name, const std::string& text) {
  std::string sectionZ(section), nameZ(name);
  // WritePrivateProfileString returns non-zero on success.
  if (win::WritePrivateProfileString(sectionZ.c_str(), nameZ.c_str(), text.c_str(), inst.iniPath.c_str()))
    return win::ERROR_SUCCESS;
  DWORD err = win::GetLastError();
  // A failure that leaves the last error at 0 still maps to ERROR_GEN_FAILURE, so a caller can
  // never read a failure as success.
  return err ? err : win::ERROR_GEN_FAILURE;
}

DWORD writePrinterData(const Installation& inst, std::string_view section, std::string_view name, DWORD type,
                       const win::BYTE* data, DWORD size) {
  // A 0-byte value still needs a valid pointer on some spoolers.
  static const win::BYTE kNothing = 0;
  // Returns the spooler's own code, 0 on success, which the log helpers print.
  return win::SetPrinterDataEx(inst.printer, section, name, type, data ? data : &kNothing, size);
}

std::vector<win::BYTE> dwordBytes(DWORD value) {
  // Little-endian, the byte order REG_DWORD uses: 268 (0x10C) becomes {0x0C, 0x01, 0x00, 0x00}.
  return {static_cast<win::BYTE>(value), static_cast<win::BYTE>(value >> 8), static_cast<win::BYTE>(value >> 16),
          static_cast<win::BYTE>(value >> 24)};
}

// --- the defaults ----------------------------------------------------------------------------

void logDefaultPrinterData(const Installation& inst, const char* function, DWORD rc) {
  if (rc == win::ERROR_SUCCESS)
    inst.log.line("%s(): [SUCCESS] 0=SetPrinterDataEx()\n", function);
  else
    inst.log.line("%s(): [FAIL] %u=SetPrinterDataEx()\n", function, rc);
}

void InitIntegerValue(const Installation& inst, std::string_view section, std::string_view name, DWORD value) {
  // NUL-terminated copies are made because the log's "%s" needs C strings and a string_view need
  // not end in NUL.
  std::string sectionZ(section), nameZ(name);
  // The INI file gets decimal text, while the printer data gets the 4 raw bytes.
  DWORD rc = writeIni(inst, section, name, plat::format("%u", value));
  if (rc == win::ERROR_SUCCESS)
    inst.log.line("InitIntegerValue(): [SUCCESS] szSection=%s, %s=%u\n", sectionZ.c_str(), nameZ.c_str(), value);
  else
    inst.log.line("InitIntegerValue(): [FAIL] szSection=%s, %s=%u, err=%u\n", sectionZ.c_str(), nameZ.c_str(), value,
                  rc);
  // The printer-data write runs even when the INI write failed, and each result is logged on its
  // own line.
  std::vector<win::BYTE> bytes = dwordBytes(value);
  logDefaultPrinterData(inst, "InitIntegerValue",
                        writePrinterData(inst, section, name, win::REG_DWORD, bytes.data(), 4));
}

void InitBinaryValue(const Installation& inst, std::string_view section, std::string_view name) {
  std::string sectionZ(section), nameZ(name);
  // Empty text leaves the name in the INI file with no value after the "=".
  DWORD rc = writeIni(inst, section, name, std::string());
  if (rc == win::ERROR_SUCCESS)
    inst.log.line("InitBinaryValue(): [SUCCESS] szSection=%s, %s=%s\n", sectionZ.c_str(), nameZ.c_str(), "");
  else
    inst.log.line("InitBinaryValue(): [FAIL] szSection=%s, %s=%s, err=%u\n", sectionZ.c_str(), nameZ.c_str(), "", rc);
  // The null pointer with size 0 is swapped for `kNothing` inside `writePrinterData`.
  logDefaultPrinterData(inst, "InitBinaryValue", writePrinterData(inst, section, name, win::REG_BINARY, nullptr, 0));
}

void InitStringValue(const Installation& inst, std::string_view section, std::string_view name,
                     const std::string& text) {
  std::string sectionZ(section), nameZ(name);
  DWORD rc = writeIni(inst, section, name, text);
  if (rc == win::ERROR_SUCCESS)
    inst.log.line("InitStringValue(): [SUCCESS] szSection=%s, %s=%s\n", sectionZ.c_str(), nameZ.c_str(), text.c_str());
  else
    inst.log.line("InitStringValue(): [FAIL] szSection=%s, %s=%s, err=%u\n", sectionZ.c_str(), nameZ.c_str(),
                  text.c_str(), rc);
  std::vector<win::BYTE> bytes = plat::toRegSz(text);
  logDefaultPrinterData(inst, "InitStringValue",
                        writePrinterData(inst, section, name, win::REG_SZ, bytes.data(),
                                         static_cast<DWORD>(bytes.size())));
}

// Walks `kInstallerValues` in write order. Any type other than double word or binary is treated as
// a path whose "%s" is replaced by the Ostrel folder.
void InitDefaultConfigSection(const Installation& inst) {
  inst.log.line("InitDefaultConfigSection(): hPrinter=0x%s, OzlDir=%s, ini=%s\n", handleText(inst.printer).c_str(),
                inst.ostrelDir.c_str(), inst.iniPath.c_str());
  for (const config::InstallerValue& value : config::kInstallerValues) {
    switch (value.type) {
      case config::kTypeDword:
        InitIntegerValue(inst, config::kConfigKey, value.name, value.dwordDefault);
        break;
      case config::kTypeBinary:
        InitBinaryValue(inst, config::kConfigKey, value.name);
        break;
      default:
        // For example, the format "%s\\Common" with an `ostrelDir` of "D:\\App" writes
        // "D:\\App\\Common".
        InitStringValue(inst, config::kConfigKey, value.name,
                        cutToChars(config::expandOstrelFormat(value.pathFormat, inst.ostrelDir), kMaxPathChars));
        break;
    }
  }
}

void InitDefaultFontSection(const Installation& inst) {
  inst.log.line("InitDefaultFontSection(): hPrinter=0x%s, OzlDir=%s, ini=%s\n", handleText(inst.printer).c_str(),
                inst.ostrelDir.c_str(), inst.iniPath.c_str());
  std::string folder = cutToChars(config::fontFolder(inst.ostrelDir), kMaxPathChars);
  // `folder` carries the "\\?\" long-path prefix taken from `kFontFolderFormat`.
  DWORD attributes = win::GetFileAttributes(folder);
  inst.log.line("InitDefaultFontSection(): attr=%u, dpfonts dir=%s\n", attributes, folder.c_str());
  // A missing folder, or a file in its place, writes no "FontList" rows at all, yet
  // `SetOstrelData` still reports success.
  if (attributes == win::INVALID_FILE_ATTRIBUTES || !(attributes & win::FILE_ATTRIBUTE_DIRECTORY)) return;
  for (const config::FontRow& row : config::kFontList) {
    std::string path = cutToChars(folder + "\\" + std::string(row.file), kMaxPathChars);
    // The face becomes the value name and the full file path its text, in both the INI file and
    // the printer data.
    InitStringValue(inst, config::kFontListKey, row.face, path);
    std::string face(row.face);
    inst.log.line("InitDefaultFontSection(): %s=%s\n", face.c_str(), path.c_str());
  }
}

// --- the overrides ---------------------------------------------------------------------------

void logOverridePrinterData(const Installation& inst, const std::string& section, const std::string& name,
                            const char* typeName, const std::string& shown, DWORD rc) {
  // These lines end in "\r\n", while those from `logDefaultPrinterData` end in "\n" only.
  if (rc == win::ERROR_SUCCESS)
    inst.log.line("SetPrinterData(): [SUCCESS] SetPrinterDataEx(%s\\%s, %s, %s)\r\n", section.c_str(), name.c_str(),
                  typeName, shown.c_str());
  else
    inst.log.line("SetPrinterData(): [FAIL] SetPrinterDataEx(%s\\%s, %s, %s)=%d\r\n", section.c_str(), name.c_str(),
                  typeName, shown.c_str(), static_cast<int>(rc));
}

// A REG_DWORD shorter than 4 bytes reads as the bytes it has; nothing beyond them is read.
DWORD dwordFromBytes(const win::BYTE* data, DWORD size) {
  DWORD value = 0;
  // Up to 4 bytes are assembled little-endian: {0x0C, 0x01} gives 268, and a size of 0 gives 0.
  for (DWORD i = 0; i < std::min<DWORD>(size, 4); ++i) value |= static_cast<DWORD>(data[i]) << (8 * i);
  return value;
}

void copyOverrideValue(const Installation& inst, const std::string& section, const std::string& name, DWORD type,
                       const win::BYTE* data, DWORD size) {
  inst.log.line("InitInfSection(): %s\\%s, type=%d\r\n", section.c_str(), name.c_str(), static_cast<int>(type));
  // On any other platform id an override reaches only the INI file; the default writers have no
  // such check.
  const bool toPrinterData = inst.platformId == win::VER_PLATFORM_WIN32_NT;
  std::string iniText;
  switch (type) {
    case win::REG_DWORD: {
      DWORD value = dwordFromBytes(data, size);
      // The INI text is signed while the log line is unsigned, so 0xFFFFFFFF is written as "-1"
      // but logged as 4294967295.
      iniText = plat::format("%d", static_cast<int>(static_cast<std::int32_t>(value)));
      if (toPrinterData) {
        std::vector<win::BYTE> bytes = dwordBytes(value);
        logOverridePrinterData(inst, section, name, "REG_DWORD", plat::format("%u", value),
                               writePrinterData(inst, section, name, win::REG_DWORD, bytes.data(), 4));
      }
      break;
    }
    case win::REG_SZ: {
      // The placeholder is expanded before the text is stored anywhere, so the INI file and the
      // printer data receive the same expanded, cut text.
      iniText = expandOverrideText(plat::fromUtf16Le(data, size), inst.ostrelDir);
      // Text without a letter (a number, say) stays in the INI file only.
      if (toPrinterData && plat::containsAsciiLetter(iniText)) {
        std::vector<win::BYTE> bytes = plat::toRegSz(iniText);
        logOverridePrinterData(inst, section, name, "REG_SZ", iniText,
                               writePrinterData(inst, section, name, win::REG_SZ, bytes.data(),
                                                static_cast<DWORD>(bytes.size())));
      }
      break;
    }
    // The bytes go to printer data unchanged, but `iniText` stays empty, so the INI file gets the
    // name with an empty value.
    case win::REG_BINARY:
      if (toPrinterData)
        logOverridePrinterData(inst, section, name, "REG_BINARY", plat::format("%u", size),
                               writePrinterData(inst, section, name, win::REG_BINARY, data, size));
      break;
    // Any other type is written to no printer data, but the INI write below still runs with empty
    // text.
    default:
      break;
  }
  // Runs for every type, and always after the printer-data write.
  DWORD rc = writeIni(inst, section, name, iniText);
  if (rc == win::ERROR_SUCCESS)
    inst.log.line("InitInfSection(): [SUCCESS] WritePrivateProfileString(%s, %s, %s, %s)\r\n", section.c_str(),
                  name.c_str(), iniText.c_str(), inst.iniPath.c_str());
  else
    inst.log.line("InitInfSection(): [FAIL] WritePrivateProfileString(%s, %s, %s, %s)=%d\r\n", section.c_str(),
                  name.c_str(), iniText.c_str(), inst.iniPath.c_str(), static_cast<int>(rc));
}

// One value is too large for the limits: say which, as far as the registry tells.
void logOversizedValue(const Installation& inst, win::HKEY key, const std::string& section, DWORD index) {
  std::string name;
  DWORD type = 0;
  DWORD size = 0;
  // This name capacity is larger than `kMaxValueNameChars`, so the name whose length overflowed
  // the enumeration can still be read back for the log.
  constexpr DWORD kRegistryNameLimit = 16383;
  // A null data pointer asks only for the size, so data too large for the main buffer is not read.
  if (win::RegEnumValue(key, index, &name, kRegistryNameLimit, &type, nullptr, &size) == win::ERROR_SUCCESS)
    inst.log.line("InitInfSection(): [FAIL] %s\\%s too large (name %zu characters, data %u bytes), skipped\r\n",
                  section.c_str(), name.c_str(), plat::utf16Length(name), size);
  else
    inst.log.line("InitInfSection(): [FAIL] RegEnumValue(%s, %u)=%d, skipped\r\n", section.c_str(), index,
                  static_cast<int>(win::ERROR_MORE_DATA));
}

// True when the override subkey opened (its values, if any, replace the section's defaults).
bool InitInfSection(const Installation& inst, std::string_view sectionView) {
  std::string section(sectionView);
  inst.log.line("InitInfSection(): section name=%s\r\n", section.c_str());
  win::HKEY key = nullptr;
  std::string subKey = std::string(kOverrideKey) + "\\" + section;
  win::LSTATUS rc = win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, subKey, 0, win::KEY_READ, &key);
  if (rc != win::ERROR_SUCCESS) {
    inst.log.line("InitInfSection(): [FAIL] RegOpenKeyEx()=%d\r\n", static_cast<int>(rc));
    return false;
  }
  std::vector<win::BYTE> data(kMaxValueDataBytes);
  // `continue` still advances `index`, so an oversized value is skipped rather than retried
  // forever.
  for (DWORD index = 0;; ++index) {
    std::string name;
    DWORD type = 0;
    // The size is reset on every pass because `RegEnumValue` overwrites it with the size of the
    // value just read.
    DWORD size = kMaxValueDataBytes;
    // A name longer than 4095 characters, or data over 8192 bytes, returns ERROR_MORE_DATA.
    rc = win::RegEnumValue(key, index, &name, kMaxValueNameChars, &type, data.data(), &size);
    if (rc == win::ERROR_NO_MORE_ITEMS) break;
    if (rc == win::ERROR_MORE_DATA) {
      // One oversized value must not cost the section every value after it.
      logOversizedValue(inst, key, section, index);
      continue;
    }
    if (rc != win::ERROR_SUCCESS) {
      inst.log.line("InitInfSection(): [FAIL] RegEnumValue()=%d\r\n", static_cast<int>(rc));
      // Any other error ends the section, but the values already copied stay, and true is still
      // returned, so no defaults follow.
      break;
    }
    copyOverrideValue(inst, section, name, type, data.data(), std::min<DWORD>(size, kMaxValueDataBytes));
  }
  win::RegCloseKey(key);
  // An empty subkey also returns true, so that section ends up with neither overrides nor
  // defaults.
  return true;
}

// --- the printer ------------------------------------------------------------------------------

std::string iniFileName(const Installation& inst) {
  std::string name;
  std::string key(kOverrideKey);
  std::string value(kIniValue);
  // RRF_RT_ANY accepts any stored type and decodes its bytes as UTF-16 text.
  DWORD rc = readRegistryText(kOverrideKey, kIniValue, win::RRF_RT_ANY, &name);
  if (rc != win::ERROR_SUCCESS) {
    inst.log.line("SetOstrelData(): [FAIL] RegGetString( %s\\%s )=%d\r\n", key.c_str(), value.c_str(),
                  static_cast<int>(rc));
    inst.log.line("SetOstrelData(): using default %s\r\n", std::string(kDefaultIniName).c_str());
    return std::string(kDefaultIniName);
  }
  inst.log.line("SetOstrelData(): [SUCCESS] RegGetString( %s\\%s ), ini=%s\r\n", key.c_str(), value.c_str(),
                name.c_str());
  // The file named here is deleted: it must not reach outside the INI folder.
  if (!isPlainIniFileName(name)) {
    // A rejected name falls back to the default file, just as a missing value does.
    inst.log.line("SetOstrelData(): [FAIL] ini=%s is not a plain file name\r\n", name.c_str());
    inst.log.line("SetOstrelData(): using default %s\r\n", std::string(kDefaultIniName).c_str());
    return std::string(kDefaultIniName);
  }
  // Only a name that passed `isPlainIniFileName` is returned, and it is later joined to
  // `iniFolder` and deleted.
  return name;
}

bool SetOstrelData(Installation& inst) {
  inst.log.line("SetOstrelData(): printerName=%s, OstrelDir=%s, WindowsDir=%s\r\n", inst.printerName.c_str(),
                inst.ostrelDir.c_str(), inst.iniFolder.c_str());
  win::PRINTER_DEFAULTS defaults;
  defaults.pDatatype = "RAW";
  defaults.pDevMode = nullptr;
  defaults.DesiredAccess = win::PRINTER_ALL_ACCESS;
  // An empty name would reach the print server itself on Windows, never a printer.
  if (inst.printerName.empty() || !win::OpenPrinter(inst.printerName, &inst.printer, &defaults)) {
    // An empty name never reaches `OpenPrinter`, so the last error would be stale; a fixed code is
    // logged instead.
    DWORD err = inst.printerName.empty() ? static_cast<DWORD>(win::ERROR_INVALID_PRINTER_NAME) : win::GetLastError();
    inst.log.line("SetOstrelData(): [FAIL] 0=OpenPrinter(), err=%u\r\n", err);
    // Cleared so no later code sees a handle left over from a failed open.
    inst.printer = nullptr;
    return false;
  }

  std::string iniName = iniFileName(inst);
  inst.iniPath = cutToChars(inst.iniFolder + "\\" + iniName, kMaxPathChars);
  inst.log.line("SetOstrelData(): deleting %s\r\n", inst.iniPath.c_str());
  // The result is ignored: a file that does not exist yet is the first-install case.
  win::DeleteFile(inst.iniPath);
  // With all three arguments null, Windows flushes its cached copy of the profile file, so nothing
  // from the deleted file is written back.
  win::WritePrivateProfileString(nullptr, nullptr, nullptr, inst.iniPath.c_str());
  inst.log.line("SetOstrelData(): creating new %s\r\n", inst.iniPath.c_str());
  // The folder is created after the delete but before any value is written, so a first install
  // still gets its file.
  plat::shell::createDirectories(inst.iniFolder);

  // "Config" is handled before "FontList", and each section falls back to its defaults only when
  // its own subkey fails to open.
  if (!InitInfSection(inst, config::kConfigKey)) InitDefaultConfigSection(inst);
  if (!InitInfSection(inst, config::kFontListKey)) InitDefaultFontSection(inst);

  // The printer is closed whatever the write results were, so true means only that the printer
  // opened.
  win::ClosePrinter(inst.printer);
  inst.printer = nullptr;
  return true;
}

}  // namespace

std::string cutToChars(std::string_view text, std::size_t maxChars) {
  // The common case returns unchanged after a length count, with no conversion.
  if (plat::utf16Length(text) <= maxChars) return std::string(text);
  std::u16string units = plat::utf8ToUtf16(text);
  // For example, 4100 units are cut to 4095; if unit 4095 is a high surrogate it is dropped,
  // leaving 4094 units.
  units.resize(maxChars);
  // Never keep half of a surrogate pair.
  if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  return plat::utf16ToUtf8(units);
}

std::string expandOverrideText(std::string_view text, std::string_view ostrelDir) {
  // The text is expanded first and cut afterwards, so the 4095 limit applies to the expanded text.
  return cutToChars(plat::replaceAll(text, kOstrelPlaceholder, ostrelDir), kMaxPathChars);
}

std::string printerNameFromCommandLine(const char* commandLine) {
  // The 8-bit code page is UTF-8 here; the round trip through UTF-16 only settles bad sequences.
  std::string text = plat::utf16ToUtf8(plat::utf8ToUtf16(commandLine ? commandLine : ""));
  // Quotes are removed anywhere in the text, not only at its ends.
  std::erase(text, '"');
  std::size_t slash = text.find_last_of('\\');
  // For example, "\"\\\\srv\\Label Printer\"" gives "Label Printer". A name ending in a backslash
  // becomes empty, which `SetOstrelData` refuses.
  if (slash != std::string::npos) text.erase(0, slash + 1);
  return cutToChars(text, kMaxPathChars);
}

bool isPlainIniFileName(std::string_view name) {
  // The length is counted in UTF-16 units, so 255 characters pass and 256 do not.
  if (name.empty() || name == "." || plat::utf16Length(name) > kMaxIniNameChars) return false;
  // ".." is refused anywhere in the name, so "a..ini" fails too.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // ':' rules out drive letters and stream names. Bytes of 0x80 and above pass, so UTF-8 names
    // are allowed.
    if (c == '\\' || c == '/' || c == ':' || u < 0x20) return false;
  }
  return true;
}

void InstallPeripherals(const char* commandLine, int showState) {
  // Null is treated as empty, both for the log and for the printer name.
  const char* cmd = commandLine ? commandLine : "";
  // Asked once: the log and the INI folder both follow from it.
  std::string commonAppData = knownFolder(win::CSIDL_COMMON_APPDATA);
  InstallLog log(commonAppData);

  log.line("\r\n<!--\r\n");
  log.line("InstallPeripherals(): Begin peripheral installation\r\n");
  win::SYSTEMTIME now{};
  win::GetSystemTime(&now);
  log.line("InstallPeripherals(): %ld/%ld/%ld  %ld:%ld\r\n", static_cast<long>(now.wYear),
           static_cast<long>(now.wMonth), static_cast<long>(now.wDay), static_cast<long>(now.wHour),
           static_cast<long>(now.wMinute));
  log.line("InstallPeripherals(): lpszCmdLine=%s\r\n", cmd);
  log.line("InstallPeripherals(): nCmdShow=%d\r\n", showState);
  win::OSVERSIONINFO version{};
  win::GetVersionEx(&version);
  log.line("InstallPeripherals(): Windows version %i.%i\r\n", static_cast<int>(version.dwMajorVersion),
           static_cast<int>(version.dwMinorVersion));
  log.line("InstallPeripherals(): PlatformID %i\r\n", static_cast<int>(version.dwPlatformId));
  log.line("InstallPeripherals(): IsUserAnAdmin()=%d\r\n", win::IsUserAnAdmin() ? 1 : 0);

  Installation inst(log);
  // The platform id decides whether override values reach printer data in `copyOverrideValue`.
  inst.platformId = version.dwPlatformId;
  inst.printerName = printerNameFromCommandLine(cmd);
  log.line("InstallPeripherals(): printer name=%s\r\n", inst.printerName.c_str());
  inst.installRoot = findInstallRoot();
  log.line("InstallPeripherals(): Korvane directory=%s\r\n", inst.installRoot.c_str());
  // When the common folder is missing, the INI folder is the subfolder "C:\\Korvane", while the
  // log goes to "C:\\" itself.
  inst.iniFolder = cutToChars(orSystemDrive(commonAppData) + "\\Korvane", kMaxPathChars);
  log.line("InstallPeripherals(): CommonAppDataDir=%s\r\n", inst.iniFolder.c_str());
  inst.ostrelDir = cutToChars(inst.installRoot + "\\Ostrel", kMaxPathChars);
  log.line("InstallPeripherals(): Ostrel Common directory=%s\r\n", inst.ostrelDir.c_str());

  // The result is only logged; `InstallPeripherals` returns nothing to its caller.
  if (SetOstrelData(inst))
    log.line("InstallPeripherals(): [SUCCESS] SetOstrelData()\r\n");
  else
    log.line("InstallPeripherals(): [FAIL] SetOstrelData()\r\n");
  log.line("InstallPeripherals(): End peripheral installation\r\n");
  log.line("-->\r\n");
}

}  // namespace lumora::periphinst
