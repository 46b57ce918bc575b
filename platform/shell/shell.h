#pragma once
// Known folders, file attributes and simple file operations on Windows paths (mapped onto the root).
#include <string>
#include <string_view>

#include "platform/core/hresult.h"
#include "platform/core/types.h"

namespace win {

enum : int {
  CSIDL_PROGRAMS = 0x0002,
  CSIDL_PERSONAL = 0x0005,
  CSIDL_STARTMENU = 0x000b,
  CSIDL_DESKTOPDIRECTORY = 0x0010,
  CSIDL_FONTS = 0x0014,
  CSIDL_COMMON_STARTMENU = 0x0016,
  CSIDL_COMMON_PROGRAMS = 0x0017,
  CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019,
  CSIDL_APPDATA = 0x001a,
  CSIDL_LOCAL_APPDATA = 0x001c,
  CSIDL_COMMON_APPDATA = 0x0023,
  CSIDL_WINDOWS = 0x0024,
  CSIDL_SYSTEM = 0x0025,
  CSIDL_PROGRAM_FILES = 0x0026,
  CSIDL_PROGRAM_FILESX86 = 0x002a,
  CSIDL_FLAG_CREATE = 0x8000,
};

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

enum : DWORD { MOVEFILE_REPLACE_EXISTING = 0x1, MOVEFILE_COPY_ALLOWED = 0x2, MOVEFILE_WRITE_THROUGH = 0x8 };

// The Windows path of a known folder ("C:\ProgramData" for CSIDL_COMMON_APPDATA, "C:\Program Files",
// "C:\Windows\System32", "C:\Users\<user>\AppData\Roaming", ...). With CSIDL_FLAG_CREATE the folder
// is created when missing. Returns S_OK (0) or E_FAIL (0x80004005). Fault target: the folder's
// name as below ("CommonAppData", "ProgramFiles", "System", ...).
HRESULT SHGetFolderPath(void* window, int csidl, HANDLE token, DWORD flags, std::string* path);
UINT GetSystemDirectory(std::string* path);
UINT GetWindowsDirectory(std::string* path);
DWORD GetTempPath(std::string* path);  // with a trailing backslash

// INVALID_FILE_ATTRIBUTES (with the last error) when the path does not exist. A "\\?\" prefix is
// accepted.
DWORD GetFileAttributes(std::string_view path);
BOOL DeleteFile(std::string_view path);           // a directory is refused (ERROR_ACCESS_DENIED)
BOOL CreateDirectory(std::string_view path, const void* security = nullptr);  // parent must exist
BOOL RemoveDirectory(std::string_view path);      // must be empty
BOOL CopyFile(std::string_view from, std::string_view to, BOOL failIfExists);
BOOL MoveFileEx(std::string_view from, std::string_view to, DWORD flags);

// TRUE when the user is an administrator: root here, or as LUMORA_ADMIN ("0"/"1") says.
BOOL IsUserAnAdmin();

}  // namespace win

namespace plat::shell {

// The name a CSIDL is known by in fault targets ("CommonAppData"), or "" for an unknown one.
std::string_view folderName(int csidl);

// Creates a folder and its missing parents; 0 or the error.
win::DWORD createDirectories(std::string_view path);

// Appends the bytes to a file with one write, creating the file when missing; for log files, so
// that lines from several writers never interleave inside a line. 0 or the error.
win::DWORD appendToFile(std::string_view path, std::string_view bytes);

// Reads or replaces a whole file (replacing goes through a temporary file and a rename).
win::DWORD readFile(std::string_view path, std::string* bytes);
win::DWORD writeFileAtomic(std::string_view path, std::string_view bytes);

}  // namespace plat::shell
