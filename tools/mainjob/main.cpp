// The main job, until the printing road exists: provision a fresh root, have the configuration
// installer (loaded at run time, as the plug-ins load it) configure the printer "Lumora", and show
// what it left: the printer's "Config" values, its "FontList" rows and the configuration INI file.
//
//   lumora-main [--root DIR] [--override]
//
// --override first leaves a small per-install override key, and then checks that exactly those
// values reached printer data.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/periphinst_export.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/module/module.h"
#include "platform/shell/shell.h"
#include "platform/spool/spool.h"
#include "platform/store/registry.h"
#include "tools/provision/provision.h"

namespace {

// Each override's `key` names a subkey under this HKLM key.
constexpr const char* kOverrideKey = "SOFTWARE\\Korvane\\OstrelSetup\\KorvaneLumora7C1B";

// `text` is used only when `type` is REG_SZ, and `number` only for any other type.
struct Override {
  const char* key;
  const char* name;
  win::DWORD type;
  std::string text;   // REG_SZ
  win::DWORD number;  // REG_DWORD
};

const std::vector<Override>& overrides() {
  // Five "Config" values and one "FontList" value; checkOverrides expects exactly these counts in
  // printer data.
  static const std::vector<Override> list = {
      {"Config", "OutputVersion", win::REG_DWORD, "", 8},
      {"Config", "EmbossMode", win::REG_DWORD, "", 1},
      {"Config", "InkMode", win::REG_DWORD, "", 0},
      {"Config", "DotHeight", win::REG_DWORD, "", 2},
      {"Config", "KRDir", win::REG_SZ, "{$OZLDIR}\\Common", 0},
      {"FontList", "Braille US Computer", win::REG_SZ, "{$OZLDIR}\\Common\\DPFonts\\br8us.dp", 0},
  };
  return list;
}

bool writeOverrides() {
  for (const Override& o : overrides()) {
    std::string key = plat::joinWindowsPath(kOverrideKey, o.key);
    // Any type other than REG_SZ is written as a DWORD.
    win::LSTATUS st = o.type == win::REG_SZ ? plat::reg::writeString(win::HKEY_LOCAL_MACHINE, key, o.name, o.text)
                                            : plat::reg::writeDword(win::HKEY_LOCAL_MACHINE, key, o.name, o.number);
    // Writing stops at the first failure, leaving the earlier overrides in place.
    if (st != 0) {
      std::fprintf(stderr, "cannot write the override %s\\%s: %s\n", key.c_str(), o.name, plat::errorText(st).c_str());
      return false;
    }
  }
  return true;
}

// The number of a 4-byte REG_DWORD value; nothing for any other value.
std::optional<win::DWORD> dwordOf(const win::PrinterDataValue& v) {
  if (v.type != win::REG_DWORD || v.data.size() != 4) return std::nullopt;
  // Little-endian assembly: the bytes 08 00 00 00 give 8.
  return static_cast<win::DWORD>(v.data[0]) | static_cast<win::DWORD>(v.data[1]) << 8 |
         static_cast<win::DWORD>(v.data[2]) << 16 | static_cast<win::DWORD>(v.data[3]) << 24;
}

std::string describe(const win::PrinterDataValue& v) {
  switch (v.type) {
    case win::REG_DWORD:
      if (auto n = dwordOf(v)) return plat::format("REG_DWORD  %u", *n);
      // A REG_DWORD value that is not 4 bytes long is shown by its size alone.
      return plat::format("REG_DWORD  (%zu bytes)", v.data.size());
    case win::REG_SZ:
      // REG_SZ data is UTF-16LE and is converted before printing.
      return "REG_SZ     \"" + plat::fromUtf16Le(v.data.data(), v.data.size()) + "\"";
    case win::REG_BINARY:
      return plat::format("REG_BINARY %zu bytes", v.data.size());
    default:
      return plat::format("type %u, %zu bytes", v.type, v.data.size());
  }
}

std::vector<win::PrinterDataValue> readKey(win::HANDLE printer, const char* key) {
  std::vector<win::PrinterDataValue> values;
  // The result of the enumeration is ignored; a failed read shows up as an empty list.
  win::EnumPrinterDataEx(printer, key, &values);
  return values;
}

// The text an override leaves in printer data once "{$OZLDIR}" is replaced.
std::string expected(const Override& o) {
  // "{$OZLDIR}\\Common" becomes kOstrelDir followed by "\\Common".
  return plat::replaceAll(o.text, "{$OZLDIR}", lumora::provision::kOstrelDir);
}

bool checkOverrides(win::HANDLE printer) {
  bool ok = true;
  for (const char* key : {"Config", "FontList"}) {
    std::vector<win::PrinterDataValue> values = readKey(printer, key);
    std::vector<const Override*> wanted;
    for (const Override& o : overrides())
      if (std::string(o.key) == key) wanted.push_back(&o);
    // A count mismatch fails the check, but each wanted value is still looked up so that every
    // missing one is reported.
    if (values.size() != wanted.size()) {
      std::printf("  \"%s\": %zu values, expected %zu\n", key, values.size(), wanted.size());
      ok = false;
    }
    for (const Override* o : wanted) {
      bool found = false;
      for (const win::PrinterDataValue& v : values) {
        // Names compare without case and the type must match exactly.
        if (!plat::equalsNoCase(v.name, o->name) || v.type != o->type) continue;
        if (o->type == win::REG_SZ)
          found = plat::fromUtf16Le(v.data.data(), v.data.size()) == expected(*o);
        else
          found = dwordOf(v) == o->number;
      }
      if (!found) {
        std::printf("  \"%s\\%s\" did not arrive as left\n", key, o->name);
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool useOverride = false;
  std::filesystem::path root;
  // An unknown argument, or --root with no directory after it, prints the usage and exits with 2.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--override") {
      useOverride = true;
    } else if (a == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else {
      std::fprintf(stderr, "usage: lumora-main [--root DIR] [--override]\n");
      return 2;
    }
  }
  if (root.empty()) root = std::filesystem::temp_directory_path() / "lumora-main-root";
  std::error_code ec;
  // Errors are only collected in `ec`, so a root that does not exist yet is not a failure.
  std::filesystem::remove_all(root, ec);  // always a fresh root
  // provisionRoot works on the root that LUMORA_ROOT names, so the variable must be set before
  // that call.
  setenv("LUMORA_ROOT", root.c_str(), 1);

  if (win::DWORD err = lumora::provision::provisionRoot()) {
    std::fprintf(stderr, "provisioning failed: %s\n", plat::errorText(err).c_str());
    return 1;
  }
  std::printf("Root: %s\n", root.c_str());
  if (useOverride) {
    // The overrides are written before the installer runs, so the installer finds them.
    if (!writeOverrides()) return 1;
    std::printf("Per-install overrides left in HKLM\\%s\n", kOverrideKey);
  }

  // Bound at run time by full path, as the plug-ins do.
  std::string system;
  win::GetSystemDirectory(&system);
  std::string libraryPath = plat::joinWindowsPath(system, "periphinst.dll");
  // The library is loaded by full path under the system directory.
  win::HMODULE lib = win::LoadLibrary(libraryPath);
  if (!lib) {
    std::fprintf(stderr, "cannot load %s: %s\n", libraryPath.c_str(), plat::errorText(win::GetLastError()).c_str());
    return 1;
  }
  auto install = reinterpret_cast<PFN_InstallOstrelPeripherals>(win::GetProcAddress(lib, "InstallOstrelPeripherals"));
  if (!install) {
    std::fprintf(stderr, "%s lacks InstallOstrelPeripherals\n", libraryPath.c_str());
    win::FreeLibrary(lib);
    return 1;
  }
  // The installer's result is not checked; its effects are judged from the printer data read
  // below.
  install(nullptr, nullptr, lumora::provision::kPrinterName, 5);
  // The library is freed right after the call, before any printer data is read.
  win::FreeLibrary(lib);

  win::HANDLE printer = nullptr;
  if (!win::OpenPrinter(lumora::provision::kPrinterName, &printer, nullptr)) {
    std::fprintf(stderr, "cannot open the printer: %s\n", plat::errorText(win::GetLastError()).c_str());
    return 1;
  }
  // Lists every value in both keys, including values that no override wrote.
  for (const char* key : {"Config", "FontList"}) {
    std::vector<win::PrinterDataValue> values = readKey(printer, key);
    std::printf("\nPrinter \"%s\", printer data \"%s\": %zu values\n", lumora::provision::kPrinterName, key,
                values.size());
    for (const win::PrinterDataValue& v : values) std::printf("  %-28s %s\n", v.name.c_str(), describe(v).c_str());
  }

  std::string appData;
  // The INI file and the install log both lie in the common application data folder.
  win::SHGetFolderPath(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, 0, &appData);
  std::string ini = plat::joinWindowsPath(plat::joinWindowsPath(appData, "Korvane"), "ostrellumora.ini");
  std::string text;
  if (plat::shell::readFile(ini, &text) == 0)
    std::printf("\nConfiguration INI file %s:\n%s\n", ini.c_str(), text.c_str());
  else
    std::printf("\nNo configuration INI file at %s\n", ini.c_str());
  // mapPath shows where the Windows path of the log lies on the host.
  std::printf("Installer log: %s\n",
              plat::mapPath(plat::joinWindowsPath(plat::joinWindowsPath(appData, "Korvane"), "LumoraInstall.log")).c_str());

  int rc = 0;
  if (useOverride) {
    bool ok = checkOverrides(printer);
    std::printf("\nOverride check: %s\n", ok ? "exactly the override values reached printer data" : "FAILED");
    // Only with --override can the exit code be 1 here; without it the listing alone gives 0.
    rc = ok ? 0 : 1;
  }
  win::ClosePrinter(printer);
  return rc;
}
