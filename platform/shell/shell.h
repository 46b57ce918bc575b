#pragma once
// Known folders, file attributes and simple file operations on Windows paths (mapped onto the root).
#include <string>
#include <string_view>

#include "platform/core/hresult.h"
#include "platform/core/types.h"

namespace win {

enum : int {
  CSIDL_DESKTOP = 0x0000,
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
  CSIDL_PROFILE = 0x0028,
  CSIDL_SYSTEMX86 = 0x0029,
  CSIDL_PROGRAM_FILESX86 = 0x002a,
  CSIDL_PROGRAM_FILES_COMMON = 0x002b,
  CSIDL_COMMON_DOCUMENTS = 0x002e,
  CSIDL_FLAG_DONT_VERIFY = 0x4000,
  CSIDL_FLAG_CREATE = 0x8000,
  CSIDL_FLAG_MASK = 0xFF00,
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
// "C:\Windows\System32", "C:\Users\<user>\AppData\Roaming", ...); <user> is $USER, or "user" when
// that is unset or not a plain name. With CSIDL_FLAG_CREATE the folder is created when missing.
// A Windows machine always has these folders, so a root gets each one the first time it is asked
// for, flag or not; CSIDL_FLAG_DONT_VERIFY gives the path without looking at the disk. Returns S_OK
// (0) or E_FAIL (0x80004005, with the last error set: ERROR_INVALID_PARAMETER for an unknown CSIDL).
// Fault target: the folder's name as below ("CommonAppData", "ProgramFiles", "System", ...).
HRESULT SHGetFolderPath(void* window, int csidl, HANDLE token, DWORD flags, std::string* path);
// "C:\Windows\System32", "C:\Windows" and "C:\Users\<user>\AppData\Local\Temp\" (made when missing);
// each returns the length of the path.
UINT GetSystemDirectory(std::string* path);
UINT GetWindowsDirectory(std::string* path);
DWORD GetTempPath(std::string* path);  // with a trailing backslash

// Every call below reports its failure through the last error, as Windows does: ERROR_FILE_NOT_FOUND
// when the file is missing, ERROR_PATH_NOT_FOUND when a folder on the way is.

// INVALID_FILE_ATTRIBUTES (with the last error) when the path does not exist. A "\\?\" prefix is
// accepted. A folder has FILE_ATTRIBUTE_DIRECTORY; a file has FILE_ATTRIBUTE_ARCHIVE, and
// FILE_ATTRIBUTE_READONLY when its owner may not write it.
DWORD GetFileAttributes(std::string_view path);
BOOL DeleteFile(std::string_view path);           // a directory is refused (ERROR_ACCESS_DENIED)
// The parent must exist (else ERROR_PATH_NOT_FOUND); ERROR_ALREADY_EXISTS when the name is taken.
BOOL CreateDirectory(std::string_view path, const void* security = nullptr);
BOOL RemoveDirectory(std::string_view path);      // must be empty (ERROR_DIR_NOT_EMPTY)
// The copy is written beside the target and renamed over it, so a failed copy leaves the old target
// whole. failIfExists: ERROR_FILE_EXISTS when the target exists.
BOOL CopyFile(std::string_view from, std::string_view to, BOOL failIfExists);
// Without MOVEFILE_REPLACE_EXISTING an existing target gives ERROR_ALREADY_EXISTS; a folder is never
// replaced (ERROR_ACCESS_DENIED). Across file systems a file moves only with MOVEFILE_COPY_ALLOWED
// (else ERROR_NOT_SAME_DEVICE, 17).
BOOL MoveFileEx(std::string_view from, std::string_view to, DWORD flags);

// TRUE when the user is an administrator: root here, or as LUMORA_ADMIN ("0"/"1") says.
BOOL IsUserAnAdmin();

}  // namespace win

namespace plat::shell {

// ERROR_NOT_SAME_DEVICE; only moves across file systems give it, so platform/core does not list it.
inline constexpr win::DWORD kErrorNotSameDevice = 17;

// The name a CSIDL is known by in fault targets ("CommonAppData"), or "" for an unknown one.
std::string_view folderName(int csidl);

// Creates a folder and its missing parents; 0 (also when it exists already) or the error, which is
// also the last error. Each folder made counts as one "CreateDirectory" for fault injection.
win::DWORD createDirectories(std::string_view path);

// Appends the bytes to a file with one write, creating the file when missing; for log files, so
// that lines from several writers never interleave inside a line. 0 or the error.
win::DWORD appendToFile(std::string_view path, std::string_view bytes);

// Reads or replaces a whole file. Replacing writes a temporary file in the same folder, flushes it to
// the disk and renames it over the target only when every write succeeded; the target keeps its
// permissions. 0 or the error (also the last error).
win::DWORD readFile(std::string_view path, std::string* bytes);
win::DWORD writeFileAtomic(std::string_view path, std::string_view bytes);

// The <user> of the per-user folders.
std::string userName();

}  // namespace plat::shell
