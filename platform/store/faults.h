#pragma once
// Fault injection for tests, switched through a table in the root's store so that it reaches every
// module that opens the root, deliverables loaded with dlopen included.
//
// An operation is named after the platform call it makes fail ("OpenPrinter", "GetPrinterDataEx",
// "SetPrinterDataEx", "RegOpenKeyEx", "RegQueryValueEx", "RegSetValueEx", "RegEnumValue",
// "SHGetFolderPath", "WritePrivateProfileString", "LoadLibrary", "DeleteFile", "CreateDirectory",
// ...). The target is what the call names: a value name for printer-data and registry value calls,
// a key path for key calls, a printer name for OpenPrinter, a folder name ("CommonAppData", ...)
// for SHGetFolderPath, the file name (last component) for file calls; "*" matches any target.
// Targets compare without case.
#include <string_view>

#include "platform/core/types.h"

namespace plat::faults {

// The next `count` matching calls, after `skip` matching calls that go through, fail with `error`.
// count -1: every matching call fails until cleared.
void inject(std::string_view operation, std::string_view target, win::DWORD error, int count = 1, int skip = 0);
void clear();

// Called by the platform layer at the start of an operation: 0 when the call goes on, else the
// error it must fail with. Consumes one count of the first matching row.
win::DWORD take(std::string_view operation, std::string_view target);

}  // namespace plat::faults
