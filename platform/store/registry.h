#pragma once
// The registry (HKLM, HKCU), kept in the root's store (system.db).
//
// Keys and value names compare without case and keep the case they were created with. Values keep
// their type and bytes exactly as Windows keeps them: REG_SZ is UTF-16LE with its NUL, REG_DWORD 4
// bytes little-endian; a value may have 0 bytes. Values enumerate in the order they were first
// created (a rewrite keeps the place). Every write is one transaction, safe across processes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/types.h"

namespace win {

struct RegKey;
using HKEY = RegKey*;

// The predefined roots (their Windows numbers, never dereferenced).
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002));

enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

enum : DWORD {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F,
};

enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// RegGetValue restrictions.
enum : DWORD {
  RRF_RT_REG_SZ = 0x02,
  RRF_RT_REG_BINARY = 0x08,
  RRF_RT_REG_DWORD = 0x10,
  RRF_RT_REG_MULTI_SZ = 0x20,
  RRF_RT_ANY = 0xFFFF,
};

// `subKey` is a path with "\" separators relative to `key` ("" opens the key itself again).
// Opening a missing key answers ERROR_FILE_NOT_FOUND. A handle without KEY_SET_VALUE refuses writes
// with ERROR_ACCESS_DENIED.
LSTATUS RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD options, DWORD samDesired, HKEY* result);
LSTATUS RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD samDesired, HKEY* result,
                       DWORD* disposition = nullptr);
LSTATUS RegCloseKey(HKEY key);

// Windows semantics: data null asks for the size; a buffer too small answers ERROR_MORE_DATA
// with *cbData set to the size needed; a missing value answers ERROR_FILE_NOT_FOUND. type and
// cbData may be null where Windows allows it.
LSTATUS RegQueryValueEx(HKEY key, std::string_view valueName, DWORD* type, BYTE* data, DWORD* cbData);
LSTATUS RegSetValueEx(HKEY key, std::string_view valueName, DWORD type, const BYTE* data, DWORD cbData);
LSTATUS RegDeleteValue(HKEY key, std::string_view valueName);
// Deletes a key with no subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKey(HKEY key, std::string_view subKey);
// Deletes a key and everything below it.
LSTATUS RegDeleteTree(HKEY key, std::string_view subKey);

// Value `index` in enumeration order. `name` receives the name; a name longer than
// `maxNameChars` UTF-16 units, or data longer than *cbData bytes, answers ERROR_MORE_DATA (with
// *cbData set to the size needed). Past the last value: ERROR_NO_MORE_ITEMS. data null asks
// for the size only.
LSTATUS RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD maxNameChars, DWORD* type, BYTE* data,
                     DWORD* cbData);
// Subkey `index` (direct children, in creation order); ERROR_NO_MORE_ITEMS past the last.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, std::string* name);

// Reads `valueName` of `subKey` below `key` in one call, restricted to the types in `flags`
// (a value of another type answers ERROR_UNSUPPORTED_TYPE = 1630). Same size rules as
// RegQueryValueEx.
LSTATUS RegGetValue(HKEY key, std::string_view subKey, std::string_view valueName, DWORD flags, DWORD* type,
                    void* data, DWORD* cbData);

constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

}  // namespace win

namespace plat::reg {

// UTF-8 conveniences over the calls above.
// The text of a REG_SZ, REG_EXPAND_SZ value (converted from UTF-16LE); std::nullopt when missing,
// of another type, or unreadable (the error in *error when given).
std::optional<std::string> readString(win::HKEY root, std::string_view subKey, std::string_view valueName,
                                      win::DWORD* error = nullptr);
std::optional<win::DWORD> readDword(win::HKEY root, std::string_view subKey, std::string_view valueName,
                                    win::DWORD* error = nullptr);
// Creates the key when missing.
win::LSTATUS writeString(win::HKEY root, std::string_view subKey, std::string_view valueName, std::string_view text);
win::LSTATUS writeDword(win::HKEY root, std::string_view subKey, std::string_view valueName, win::DWORD value);
win::LSTATUS writeValue(win::HKEY root, std::string_view subKey, std::string_view valueName, win::DWORD type,
                        const std::vector<win::BYTE>& data);

}  // namespace plat::reg
