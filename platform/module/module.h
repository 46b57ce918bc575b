#pragma once
// Libraries loaded by full path at run time: load, find an export by name, free, and the path of
// the module that holds a given address.
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace win {

struct ModuleTag;
using HMODULE = ModuleTag*;

enum : DWORD {
  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2,
  GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4,
};

// Loads the library at a Windows path (mapped onto the root). Null with ERROR_MOD_NOT_FOUND when
// there is no such file (or a library it needs is missing), ERROR_BAD_EXE_FORMAT when it is not a
// loadable library. Loading the same file again returns the same module with a higher reference
// count. A name without a folder is looked for beside the program, then in the system directory
// (never in the current folder). Fault target: the file name.
HMODULE LoadLibrary(std::string_view path);
// Null with ERROR_PROC_NOT_FOUND when the module itself does not export the name (what the libraries
// it depends on export does not count). A handle that names no loaded module gives
// ERROR_INVALID_HANDLE, in FreeLibrary as well.
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The Windows path of the module (of the program for null). Returns its length, 0 on failure.
DWORD GetModuleFileName(HMODULE module, std::string* path);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS: the module that holds `address` (ERROR_MOD_NOT_FOUND
// for an address in no module). Without it, `address` is the name (const char*) of a module already
// loaded, or null for the program. Without UNCHANGED_REFCOUNT the caller frees it with FreeLibrary.
BOOL GetModuleHandleEx(DWORD flags, const void* address, HMODULE* module);

}  // namespace win
