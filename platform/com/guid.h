#pragma once
// GUIDs as the COM contracts carry them: class ids and interface ids compared by value.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace win {

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace win

namespace plat::com {

// "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}": the registry form, upper-case hex, for logs.
std::string toString(const win::GUID& guid);
// Reads the registry form, braces optional, hex digits of either case; nothing else around it.
std::optional<win::GUID> parseGuid(std::string_view text);

}  // namespace plat::com
