// Known folders: fixed Windows paths inside the root, as a current Windows install lays them out.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"

namespace {

using namespace win;

// `path` is a full Windows path, or a path relative to the user's profile when perUser. An empty
// perUser path stands for the profile itself.
struct KnownFolder {
  int csidl;
  std::string_view name;
  std::string_view path;  // under the user's profile when perUser
  bool perUser;
};

// Looked up by a linear scan. Desktop and DesktopDirectory share one folder.
constexpr KnownFolder kFolders[] = {
    {CSIDL_DESKTOP, "Desktop", "Desktop", true},
    {CSIDL_PROGRAMS, "Programs", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs", true},
    {CSIDL_PERSONAL, "Personal", "Documents", true},
    {CSIDL_STARTMENU, "StartMenu", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu", true},
    {CSIDL_DESKTOPDIRECTORY, "DesktopDirectory", "Desktop", true},
    {CSIDL_FONTS, "Fonts", "C:\\Windows\\Fonts", false},
    {CSIDL_COMMON_STARTMENU, "CommonStartMenu", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu", false},
    {CSIDL_COMMON_PROGRAMS, "CommonPrograms", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", false},
    {CSIDL_COMMON_DESKTOPDIRECTORY, "CommonDesktopDirectory", "C:\\Users\\Public\\Desktop", false},
    {CSIDL_APPDATA, "AppData", "AppData\\Roaming", true},
    {CSIDL_LOCAL_APPDATA, "LocalAppData", "AppData\\Local", true},
    {CSIDL_COMMON_APPDATA, "CommonAppData", "C:\\ProgramData", false},
    {CSIDL_WINDOWS, "Windows", "C:\\Windows", false},
    {CSIDL_SYSTEM, "System", "C:\\Windows\\System32", false},
    {CSIDL_PROGRAM_FILES, "ProgramFiles", "C:\\Program Files", false},
    {CSIDL_PROFILE, "Profile", "", true},
    {CSIDL_SYSTEMX86, "SystemX86", "C:\\Windows\\SysWOW64", false},
    {CSIDL_PROGRAM_FILESX86, "ProgramFilesX86", "C:\\Program Files (x86)", false},
    {CSIDL_PROGRAM_FILES_COMMON, "ProgramFilesCommon", "C:\\Program Files\\Common Files", false},
    {CSIDL_COMMON_DOCUMENTS, "CommonDocuments", "C:\\Users\\Public\\Documents", false},
};

const KnownFolder* findFolder(int csidl) {
  // The flag bits are stripped before lookup. For example, CSIDL_APPDATA|CSIDL_FLAG_CREATE,
  // 0x801a, is looked up as 0x001a.
  int id = csidl & ~CSIDL_FLAG_MASK;
  for (const KnownFolder& f : kFolders)
    if (f.csidl == id) return &f;
  return nullptr;
}

std::string profileDir() { return "C:\\Users\\" + plat::shell::userName(); }

// Fixed folders are returned as listed. Per-user ones are joined onto "C:\Users\<user>", and
// CSIDL_PROFILE gives the profile folder alone.
std::string windowsPathOf(const KnownFolder& f) {
  if (!f.perUser) return std::string(f.path);
  return f.path.empty() ? profileDir() : plat::joinWindowsPath(profileDir(), f.path);
}

// The folders of a Windows machine are always there; a fresh root gets them when first asked. This
// is no CreateDirectory of the caller's, so injected faults for that call do not reach it.
DWORD ensureFolder(const std::string& path) {
  // create_directories reports errors through ec instead of throwing. is_directory then catches a
  // file standing where the folder should be, which gives ERROR_PATH_NOT_FOUND.
  std::error_code ec;
  std::filesystem::path host = plat::mapPath(path);
  std::filesystem::create_directories(host, ec);
  if (!ec && std::filesystem::is_directory(host, ec)) return ERROR_SUCCESS;
  return ec ? plat::errnoToWin32(ec.value()) : ERROR_PATH_NOT_FOUND;
}

// Returns the path length, or 0 with ERROR_INVALID_PARAMETER when `out` is null.
UINT fixedFolder(const std::string& path, std::string* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ensureFolder(path);  // best effort: the path is the answer even where the root is read-only
  *out = path;
  return static_cast<UINT>(out->size());
}

}  // namespace

namespace win {

HRESULT SHGetFolderPath(void*, int csidl, HANDLE, DWORD, std::string* path) {
  // Cleared first, so every failure leaves an empty path.
  if (path) path->clear();
  const KnownFolder* folder = findFolder(csidl);
  if (!path || !folder) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  // The fault target is the folder's name. A fault is taken only for a known CSIDL.
  if (DWORD err = plat::faults::take("SHGetFolderPath", folder->name)) {
    SetLastError(err);
    return E_FAIL;
  }
  std::string result = windowsPathOf(*folder);
  // Only CSIDL_FLAG_DONT_VERIFY changes anything here. With or without CSIDL_FLAG_CREATE, the
  // folder is created when missing.
  if (!(csidl & CSIDL_FLAG_DONT_VERIFY)) {
    if (DWORD err = ensureFolder(result)) {
      SetLastError(err);
      return E_FAIL;
    }
  }
  *path = std::move(result);
  return S_OK;
}

UINT GetSystemDirectory(std::string* path) { return fixedFolder("C:\\Windows\\System32", path); }

UINT GetWindowsDirectory(std::string* path) { return fixedFolder("C:\\Windows", path); }

// A length of 0 comes only from a null path. Otherwise the trailing backslash adds 1 to the
// length.
DWORD GetTempPath(std::string* path) {
  UINT n = fixedFolder(plat::joinWindowsPath(profileDir(), "AppData\\Local\\Temp"), path);
  if (n == 0) return 0;
  *path += '\\';
  return n + 1;
}

BOOL IsUserAnAdmin() {
  // Only "1" and "0" decide. Any other non-empty value falls back to the effective user id, as an
  // unset one does.
  if (const char* admin = std::getenv("LUMORA_ADMIN"); admin && *admin) {
    if (std::string_view(admin) == "1") return TRUE;
    if (std::string_view(admin) == "0") return FALSE;
  }
  return geteuid() == 0 ? TRUE : FALSE;
}

}  // namespace win

namespace plat::shell {

// An empty view for an unknown CSIDL.
std::string_view folderName(int csidl) {
  const KnownFolder* folder = findFolder(csidl);
  return folder ? folder->name : std::string_view();
}

std::string userName() {
  const char* user = std::getenv("USER");
  std::string_view name = user ? user : "";
  // The name becomes a path component: anything that could climb out or split it is not used.
  bool plain = !name.empty() && name != "." && name != ".." && name.size() <= 64 &&
               name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
  // Control characters would make an odd component, so they too give the fallback name.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) plain = false;
  // For example, "a/b" or "..", as well as an unset $USER, becomes "user".
  return plain ? std::string(name) : std::string("user");
}

}  // namespace plat::shell
