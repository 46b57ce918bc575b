/*
 * Emulates the Windows registry calls over keys and values held in the store. Each non-root handle
 * is a heap RegKey (hive, path, access) recorded in a process-wide set. resolve turns a handle, or
 * one of the two predefined roots, into a Target and refuses any pointer not in the set. Each call
 * opens a Session and checks injected faults through enter before it validates anything. It then
 * resolves the handle and checks the access mask, reading the store directly or writing inside
 * s.write. The plat::reg helpers build on these calls to read and write whole values.
 */
#include "platform/store/registry.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/core/text.h"
#include "platform/store/store.h"

namespace win {

// The record behind each non-root handle. access is the samDesired given when the handle was
// opened, and later calls check it.
struct RegKey {
  std::string hive;
  plat::store::KeyPath path;
  DWORD access = 0;
};

}  // namespace win

namespace win {

namespace {

using plat::store::KeyPath;
using plat::store::Session;

// Open key handles of this copy of the layer; anything else handed in is refused, never followed.
struct OpenKeys {
  std::mutex mutex;
  // Only pointers found here are ever dereferenced. RegCloseKey erases a pointer before deleting
  // it, so a closed handle resolves as invalid.
  std::unordered_set<RegKey*> live;
};

OpenKeys& openKeys() {
  // An ordinary static, so that a library freed after one call takes its table with it.
  static OpenKeys keys;
  return keys;
}

// What a handle names: a predefined root, or a key this copy opened.
struct Target {
  std::string hive;
  KeyPath path;
  DWORD access = 0;
};

LSTATUS resolve(HKEY key, Target* out) {
  // Predefined roots resolve to their hive with an empty path and full access.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    out->hive = key == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
    out->path = KeyPath{};
    out->access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  OpenKeys& keys = openKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  // A null or unknown pointer answers ERROR_INVALID_HANDLE. The fields are copied under the lock,
  // so the Target stays usable even if the handle is closed afterwards.
  if (!key || !keys.live.count(key)) return ERROR_INVALID_HANDLE;
  out->hive = key->hive;
  out->path = key->path;
  out->access = key->access;
  return ERROR_SUCCESS;
}

HKEY newHandle(std::string hive, KeyPath path, DWORD access) {
  // The caller owns the new handle until RegCloseKey.
  auto* k = new RegKey{std::move(hive), std::move(path), access};
  OpenKeys& keys = openKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  keys.live.insert(k);
  return k;
}

// Opens the store and checks the call's injected fault: 0 when the call goes on.
LSTATUS enter(Session& s, const char* operation, std::string_view target) {
  // A store that failed to open makes every call fail with the store's status.
  if (s.status()) return static_cast<LSTATUS>(s.status());
  return static_cast<LSTATUS>(plat::store::takeFault(s, operation, target));
}

// A key removed while a handle to it was open answers as Windows does.
LSTATUS missingKey(Session& s, const Target& t) {
  // Reading a value found nothing. If the key still exists, the value is what is missing;
  // otherwise the handle's key was removed.
  return plat::store::keyExists(s, t.hive, t.path) ? static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)
                                                   : static_cast<LSTATUS>(ERROR_KEY_DELETED);
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD /*options*/, DWORD samDesired, HKEY* result) {
  // The result is cleared first, so the caller never sees a stale handle on any failure path.
  if (result) *result = nullptr;
  Session s;
  // The fault check comes before argument checks, so an injected fault is returned even when
  // result is null.
  if (LSTATUS f = enter(s, "RegOpenKeyEx", subKey)) return f;
  if (!result) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  KeyPath path = t.path.child(subKey);
  // Opening checks no access on the parent. The new handle carries samDesired, and later calls
  // check that.
  if (!plat::store::keyExists(s, t.hive, path)) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(t.hive, std::move(path), samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD samDesired, HKEY* result, DWORD* disposition) {
  if (result) *result = nullptr;
  Session s;
  if (LSTATUS f = enter(s, "RegCreateKeyEx", subKey)) return f;
  if (!result) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  KeyPath path = t.path.child(subKey);
  bool created = false;
  DWORD e = s.write([&]() -> DWORD {
    // The top of a hive always exists. A parent that has vanished since its handle was opened
    // answers ERROR_KEY_DELETED.
    if (!t.path.isTop() && !plat::store::keyExists(s, t.hive, t.path)) return ERROR_KEY_DELETED;
    if (plat::store::keyExists(s, t.hive, path)) return 0;
    // Only making a new key needs the right to; opening an existing one does not.
    if (!(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    return plat::store::createKey(s, t.hive, path, &created);
  });
  if (e) return static_cast<LSTATUS>(e);
  // created is set by createKey only; an existing key leaves it false and reports
  // REG_OPENED_EXISTING_KEY.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = newHandle(t.hive, std::move(path), samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  OpenKeys& keys = openKeys();
  {
    std::lock_guard<std::mutex> lock(keys.mutex);
    // Roots are never deleted, and a pointer not in the set, including one already closed, is
    // refused.
    if (!key || !keys.live.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY key, std::string_view valueName, DWORD* type, BYTE* data, DWORD* cbData) {
  Session s;
  if (LSTATUS f = enter(s, "RegQueryValueEx", valueName)) return f;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  // With data null, capacity is 0 and the call only reports the size.
  DWORD capacity = data ? *cbData : 0;
  DWORD size = 0, valueType = 0;
  DWORD e = plat::store::readValue(s, t.hive, t.path, valueName, &valueType, data, capacity, &size);
  if (e == ERROR_FILE_NOT_FOUND) return missingKey(s, t);
  if (e) return static_cast<LSTATUS>(e);
  if (type) *type = valueType;
  if (cbData) *cbData = size;
  // *cbData already holds the needed size, so a buffer that is too small answers ERROR_MORE_DATA
  // with the size the caller must supply.
  if (data && size > capacity) return ERROR_MORE_DATA;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, std::string_view valueName, DWORD type, const BYTE* data, DWORD cbData) {
  Session s;
  if (LSTATUS f = enter(s, "RegSetValueEx", valueName)) return f;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Null data with cbData 0 is allowed and stores a value of 0 bytes.
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  DWORD e = s.write([&] { return plat::store::setValue(s, t.hive, t.path, valueName, type, data, cbData, false); });
  // setValue answers ERROR_FILE_NOT_FOUND when the key under this handle no longer exists.
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_KEY_DELETED;
  return static_cast<LSTATUS>(e);
}

LSTATUS RegDeleteValue(HKEY key, std::string_view valueName) {
  Session s;
  if (LSTATUS f = enter(s, "RegDeleteValue", valueName)) return f;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD e = s.write([&] { return plat::store::deleteValue(s, t.hive, t.path, valueName); });
  // A missing value in a key that still exists stays ERROR_FILE_NOT_FOUND.
  if (e == ERROR_FILE_NOT_FOUND && !plat::store::keyExists(s, t.hive, t.path)) return ERROR_KEY_DELETED;
  return static_cast<LSTATUS>(e);
}

// Deleting is checked against the key deleted, not the handle it is named through; every key here
// grants it, so the handle's own access does not matter (as on Windows for RegDeleteKey).
LSTATUS RegDeleteKey(HKEY key, std::string_view subKey) {
  Session s;
  if (LSTATUS f = enter(s, "RegDeleteKey", subKey)) return f;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  KeyPath path = t.path.child(subKey);
  // An empty subKey on a root handle names the root itself.
  if (path.isTop()) return ERROR_ACCESS_DENIED;  // a predefined root is never deleted
  return static_cast<LSTATUS>(s.write([&]() -> DWORD {
    if (!plat::store::keyExists(s, t.hive, path)) return ERROR_FILE_NOT_FOUND;
    // A key with children is refused, as the header states; RegDeleteTree is the way to remove
    // them.
    if (plat::store::hasSubkeys(s, t.hive, path)) return ERROR_ACCESS_DENIED;
    return plat::store::deleteTree(s, t.hive, path);
  }));
}

LSTATUS RegDeleteTree(HKEY key, std::string_view subKey) {
  Session s;
  if (LSTATUS f = enter(s, "RegDeleteTree", subKey)) return f;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  KeyPath path = t.path.child(subKey);
  // Emptying a key removes its values, which needs KEY_SET_VALUE on the handle.
  bool contentsOnly = path.folded == t.path.folded;  // "" empties the key itself and keeps it
  if (contentsOnly && !(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return static_cast<LSTATUS>(s.write([&]() -> DWORD {
    // For contentsOnly, the missing key is the handle's own key, so it answers ERROR_KEY_DELETED.
    if (!plat::store::keyExists(s, t.hive, path)) return contentsOnly ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    return plat::store::deleteTree(s, t.hive, path, contentsOnly);
  }));
}

LSTATUS RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD maxNameChars, DWORD* type, BYTE* data,
                     DWORD* cbData) {
  Target t;
  // Resolving first lets the fault target be the key's display path. A bad handle checks faults
  // with an empty target and then returns its resolve error.
  LSTATUS resolved = resolve(key, &t);
  Session s;
  if (LSTATUS f = enter(s, "RegEnumValue", resolved ? std::string_view() : t.path.display)) return f;
  if (resolved) return resolved;
  if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  plat::store::Value v;
  DWORD e = plat::store::valueAt(s, t.hive, t.path, index, &v);
  // Running out of items may mean the handle's key was removed, which is reported as
  // ERROR_KEY_DELETED.
  if (e == ERROR_NO_MORE_ITEMS && !t.path.isTop() && !plat::store::keyExists(s, t.hive, t.path))
    return ERROR_KEY_DELETED;
  if (e) return static_cast<LSTATUS>(e);
  auto size = static_cast<DWORD>(v.data.size());
  if (type) *type = v.type;
  if (cbData && !data) *cbData = size;
  // A name longer than maxNameChars UTF-16 units leaves name and data untouched and reports only
  // the data size.
  if (plat::utf16Length(v.name) > maxNameChars) {
    if (cbData) *cbData = size;
    return ERROR_MORE_DATA;
  }
  *name = v.name;
  if (data) {
    // The caller's capacity is read before *cbData is overwritten with the real size.
    DWORD capacity = *cbData;
    *cbData = size;
    if (size > capacity) return ERROR_MORE_DATA;
    if (size) std::memcpy(data, v.data.data(), size);
  }
  return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
  Target t;
  LSTATUS resolved = resolve(key, &t);
  Session s;
  if (LSTATUS f = enter(s, "RegEnumKeyEx", resolved ? std::string_view() : t.path.display)) return f;
  if (resolved) return resolved;
  if (!(t.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  if (!name) return ERROR_INVALID_PARAMETER;
  DWORD e = plat::store::subkeyAt(s, t.hive, t.path, index, name);
  if (e == ERROR_NO_MORE_ITEMS && !t.path.isTop() && !plat::store::keyExists(s, t.hive, t.path))
    return ERROR_KEY_DELETED;
  return static_cast<LSTATUS>(e);
}

namespace {

// Maps a value type to its RRF_RT bit. Unknown types map to 0, so RegGetValue refuses them under
// any flags.
DWORD typeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return 0x01;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return 0x04;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return 0x40;
    default: return 0;
  }
}

// RegGetValue hands strings back terminated even when they were stored without their NULs.
std::size_t terminatorBytes(DWORD type, const std::vector<BYTE>& d) {
  auto zeroAt = [&](std::size_t from) {
    for (std::size_t i = from; i < d.size(); ++i)
      if (d[i]) return false;
    return true;
  };
  // An odd length is first padded to a whole UTF-16 unit.
  std::size_t pad = d.size() % 2;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // REG_SZ examples: 3 bytes → pad 1 + 2 = 3 more; bytes 'A',0 → 2 more, because the last unit
    // is not NUL; 0 bytes → 2 more.
    if (!pad && d.size() >= 2 && zeroAt(d.size() - 2)) return 0;
    return pad + 2;
  }
  if (type == REG_MULTI_SZ) {
    // A REG_MULTI_SZ needs a double NUL. Two zero units add nothing, one trailing zero unit adds
    // one more, and the lone 2-byte NUL is the empty list.
    if (!pad && d.size() >= 4 && zeroAt(d.size() - 4)) return 0;
    if (!pad && d.size() == 2 && zeroAt(0)) return 0;  // the empty list
    if (!pad && d.size() >= 2 && zeroAt(d.size() - 2)) return 2;
    return pad + 4;
  }
  return 0;
}

}  // namespace

LSTATUS RegGetValue(HKEY key, std::string_view subKey, std::string_view valueName, DWORD flags, DWORD* type,
                    void* data, DWORD* cbData) {
  Session s;
  if (LSTATUS f = enter(s, "RegGetValue", valueName)) return f;
  // flags with no type bit, or data without cbData, are invalid.
  if (!(flags & RRF_RT_ANY) || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  Target t;
  if (LSTATUS e = resolve(key, &t)) return e;
  // With a subkey, Windows opens it afresh for reading; without, the handle must allow reading.
  if (subKey.empty() && !(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  KeyPath path = t.path.child(subKey);
  plat::store::Value v;
  DWORD e = plat::store::getValue(s, t.hive, path, valueName, &v);
  if (e) return static_cast<LSTATUS>(e);
  if (!(typeFlag(v.type) & flags)) return ERROR_UNSUPPORTED_TYPE;
  // The terminator is added before the size is taken, so the reported size includes it.
  v.data.resize(v.data.size() + terminatorBytes(v.type, v.data), 0);
  auto size = static_cast<DWORD>(v.data.size());
  if (type) *type = v.type;
  DWORD capacity = data ? *cbData : 0;
  if (cbData) *cbData = size;
  // With no buffer, the size alone is the answer.
  if (!data) return ERROR_SUCCESS;
  if (size > capacity) return ERROR_MORE_DATA;
  if (size) std::memcpy(data, v.data.data(), size);
  return ERROR_SUCCESS;
}

}  // namespace win

namespace plat::reg {

using namespace win;

namespace {

// Reads a whole value through the same calls any caller makes, so injected faults apply here too.
DWORD readBytes(HKEY root, std::string_view subKey, std::string_view valueName, DWORD* type, std::vector<BYTE>* out) {
  HKEY key = nullptr;
  if (LSTATUS e = RegOpenKeyEx(root, subKey, 0, KEY_QUERY_VALUE, &key)) return static_cast<DWORD>(e);
  LSTATUS e = ERROR_SUCCESS;
  // Another process may grow the value between the size probe and the read: probe again then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = 0;
    e = RegQueryValueEx(key, valueName, type, nullptr, &size);
    if (e) break;
    // The buffer is sized from the probe, which the second query may find too small.
    out->assign(size, 0);
    e = RegQueryValueEx(key, valueName, type, out->data(), &size);
    if (e == ERROR_MORE_DATA) continue;
    // The value may have shrunk between the two calls, so the buffer is trimmed to what was read.
    if (!e) out->resize(size);
    break;
  }
  // The key is closed on every path after a successful open.
  RegCloseKey(key);
  return static_cast<DWORD>(e);
}

}  // namespace

std::optional<std::string> readString(HKEY root, std::string_view subKey, std::string_view valueName, DWORD* error) {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  DWORD e = readBytes(root, subKey, valueName, &type, &bytes);
  if (!e && type != REG_SZ && type != REG_EXPAND_SZ) e = ERROR_UNSUPPORTED_TYPE;
  if (error) *error = e;
  if (e) return std::nullopt;
  // The bytes converted include any NUL terminator stored with the value.
  return plat::fromUtf16Le(bytes.data(), bytes.size());
}

std::optional<DWORD> readDword(HKEY root, std::string_view subKey, std::string_view valueName, DWORD* error) {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  DWORD e = readBytes(root, subKey, valueName, &type, &bytes);
  // A DWORD of the wrong size is "found with another type or size", like a wrong type.
  if (!e && (type != REG_DWORD || bytes.size() != 4)) e = ERROR_UNSUPPORTED_TYPE;
  if (error) *error = e;
  if (e) return std::nullopt;
  // The four bytes are assembled little-endian: 78 56 34 12 gives 0x12345678.
  return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
}

LSTATUS writeValue(HKEY root, std::string_view subKey, std::string_view valueName, DWORD type,
                   const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  // KEY_WRITE includes KEY_SET_VALUE and KEY_CREATE_SUB_KEY, so the handle both creates missing
  // keys and allows the write.
  if (LSTATUS e = RegCreateKeyEx(root, subKey, KEY_WRITE, &key)) return e;
  LSTATUS e = RegSetValueEx(key, valueName, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return e;
}

LSTATUS writeString(HKEY root, std::string_view subKey, std::string_view valueName, std::string_view text) {
  return writeValue(root, subKey, valueName, REG_SZ, plat::toRegSz(text));
}

LSTATUS writeDword(HKEY root, std::string_view subKey, std::string_view valueName, DWORD value) {
  // The value is stored little-endian: 0x12345678 becomes 78 56 34 12.
  std::vector<BYTE> bytes{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                          static_cast<BYTE>(value >> 24)};
  return writeValue(root, subKey, valueName, REG_DWORD, bytes);
}

}  // namespace plat::reg
