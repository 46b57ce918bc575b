/*
 * Tests the registry emulation behind the Win32-style calls and the plat::reg UTF-8 helpers, each
 * against a fresh TempRoot. Key holds a handle for the length of a test, bytes builds data, and
 * valueNames lists a key's values by enumeration. The cases check that names compare without case
 * but keep their first spelling, that each type's bytes come back exactly, and that enumeration
 * follows creation order. They also check the size and error answers of query, enumerate and get
 * calls, access masks, key deletion, and the refusal of bad or deleted handles.
 */
#include "platform/store/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/testkit/temp_root.h"

using namespace win;
using plat::testing::TempRoot;

namespace {

// Casts each int to BYTE, so callers can write byte lists as plain literals.
std::vector<BYTE> bytes(std::initializer_list<int> list) {
  std::vector<BYTE> out;
  for (int b : list) out.push_back(static_cast<BYTE>(b));
  return out;
}

// A key under HKLM, opened with all access, closed at the end of the test.
class Key {
 public:
  // Uses EXPECT rather than ASSERT because a constructor cannot return from the test; on failure
  // key_ stays null and later calls on it fail by themselves.
  explicit Key(std::string_view path, DWORD access = KEY_ALL_ACCESS) {
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, access, &key_), ERROR_SUCCESS);
  }
  ~Key() { RegCloseKey(key_); }
  HKEY get() const { return key_; }
  // Lets a Key go straight into the registry calls and valueNames wherever an HKEY is wanted.
  operator HKEY() const { return key_; }

  // The size comes from the vector, so an empty vector stores a 0-byte value.
  LSTATUS set(std::string_view name, DWORD type, const std::vector<BYTE>& data) const {
    return RegSetValueEx(key_, name, type, data.data(), static_cast<DWORD>(data.size()));
  }

 private:
  HKEY key_ = nullptr;
};

std::vector<std::string> valueNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    std::string name;
    // Null type, data and size ask for the name alone; 16383 is the name limit, passed in
    // characters.
    LSTATUS e = RegEnumValue(key, i, &name, 16383, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(e, ERROR_SUCCESS);
    // Stops on any other error as well, so a failing enumeration yields only the names read before
    // the failure.
    if (e) break;
    names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(Registry, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  TempRoot root;
  {
    Key key("SOFTWARE\\Korvane\\Ostrel");
    ASSERT_EQ(key.set("Interpoint", REG_DWORD, bytes({1, 0, 0, 0})), ERROR_SUCCESS);
    ASSERT_EQ(key.set("Ärger", REG_DWORD, bytes({2, 0, 0, 0})), ERROR_SUCCESS);
  }
  struct Case {
    const char* key;
    const char* value;
    DWORD expected;
  } cases[] = {
      {"SOFTWARE\\Korvane\\Ostrel", "Interpoint", 1},
      {"software\\KORVANE\\ostrel", "InterPoint", 1},
      {"Software\\Korvane\\Ostrel", "INTERPOINT", 1},
      {"SOFTWARE\\Korvane\\Ostrel", "ärger", 2},  // beyond ASCII too
      {"\\SOFTWARE\\\\Korvane\\Ostrel\\", "interpoint", 1},  // stray separators name the same key
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    // Each spelling must find the same value and leave error at 0.
    EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, c.key, c.value, &error), c.expected) << c.key << " " << c.value;
    EXPECT_EQ(error, 0u);
  }
  // A rewrite under another spelling changes the data, not the name or the number of values.
  Key key("SOFTWARE\\KORVANE\\OSTREL");
  ASSERT_EQ(key.set("INTERPOINT", REG_DWORD, bytes({7, 0, 0, 0})), ERROR_SUCCESS);
  // Enumeration still reports "Interpoint", the spelling of the first write, and no third value
  // appears.
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Interpoint", "Ärger"}));
  EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Ostrel", "interpoint"), 7u);
  std::string sub;
  HKEY korvane = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\korvane", 0, KEY_READ, &korvane), ERROR_SUCCESS);
  // Index 0 under Korvane names the key as it was first created, "Ostrel", even though the handle
  // above was opened as "OSTREL".
  EXPECT_EQ(RegEnumKeyEx(korvane, 0, &sub), ERROR_SUCCESS);
  EXPECT_EQ(sub, "Ostrel");
  RegCloseKey(korvane);
}

TEST(Registry, HivesAndRootsAreSeparate) {
  {
    TempRoot root;
    ASSERT_EQ(plat::reg::writeString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir", "C:\\Korvane"), 0);
    // A value under HKLM is not visible through HKCU, and writing the same path under HKCU leaves
    // the HKLM value alone.
    EXPECT_FALSE(plat::reg::readString(HKEY_CURRENT_USER, "SOFTWARE\\Korvane", "KRDir"));
    ASSERT_EQ(plat::reg::writeString(HKEY_CURRENT_USER, "SOFTWARE\\Korvane", "KRDir", "C:\\User"), 0);
    EXPECT_EQ(plat::reg::readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir"), "C:\\Korvane");
    EXPECT_EQ(plat::reg::readString(HKEY_CURRENT_USER, "SOFTWARE\\Korvane", "KRDir"), "C:\\User");
  }
  TempRoot fresh;  // the next root starts empty
  DWORD error = 0;
  // The first root's folder was removed when its scope closed, so the value is gone and the error
  // is ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(plat::reg::readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir", &error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST(Registry, QueryAnswersNotFoundAndMoreDataWithTheNeededSize) {
  TempRoot root;
  Key key("SOFTWARE\\Korvane");
  const std::vector<BYTE> six = bytes({1, 2, 3, 4, 5, 6});
  ASSERT_EQ(key.set("Six", REG_BINARY, six), ERROR_SUCCESS);
  ASSERT_EQ(key.set("Empty", REG_BINARY, {}), ERROR_SUCCESS);

  struct Case {
    const char* name;
    bool passData;
    DWORD capacity;
    LSTATUS expected;
    DWORD expectedSize;  // *cbData afterwards
    DWORD expectedType;
  } cases[] = {
      {"Six", false, 0, ERROR_SUCCESS, 6, REG_BINARY},    // size probe without a buffer
      {"Six", true, 0, ERROR_MORE_DATA, 6, REG_BINARY},   // 0-size probe with a buffer
      {"Six", true, 5, ERROR_MORE_DATA, 6, REG_BINARY},   // one byte short
      {"Six", true, 6, ERROR_SUCCESS, 6, REG_BINARY},     // exact
      {"Six", true, 64, ERROR_SUCCESS, 6, REG_BINARY},    // roomy
      {"Empty", true, 0, ERROR_SUCCESS, 0, REG_BINARY},   // a 0-byte value into a 0-byte buffer
      {"Empty", false, 0, ERROR_SUCCESS, 0, REG_BINARY},
      {"Empty", true, 8, ERROR_SUCCESS, 0, REG_BINARY},
      {"Missing", true, 64, ERROR_FILE_NOT_FOUND, 64, 0xEEEE},  // nothing touched
  };
  for (const Case& c : cases) {
    // The buffer is filled with 0xCC so that a call which must not write can be caught writing.
    std::vector<BYTE> buffer(64, 0xCC);
    // 0xEEEE is not a type any case stores, so a type left at 0xEEEE shows the call never wrote
    // it.
    DWORD size = c.capacity, type = 0xEEEE;
    // With capacity 5 for the six-byte value, the call answers ERROR_MORE_DATA, sets size to 6 and
    // still reports REG_BINARY. For Missing, size keeps 64 and type keeps 0xEEEE.
    LSTATUS e = RegQueryValueEx(key, c.name, &type, c.passData ? buffer.data() : nullptr, &size);
    SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(c.capacity));
    EXPECT_EQ(e, c.expected);
    EXPECT_EQ(size, c.expectedSize);
    EXPECT_EQ(type, c.expectedType);
    if (e == ERROR_SUCCESS && c.passData) {
      // Only the first size bytes are compared; the rest of the buffer keeps its 0xCC.
      EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), std::string(c.name) == "Six" ? six : bytes({}));
    }
    if (e == ERROR_MORE_DATA) {
      EXPECT_EQ(buffer[0], 0xCC) << "a short buffer is left alone";
    }
  }
  // Existence check without type or size, and a buffer without a size.
  EXPECT_EQ(RegQueryValueEx(key, "Six", nullptr, nullptr, nullptr), ERROR_SUCCESS);
  BYTE one = 0;
  // A data buffer with no size pointer is refused, since the call has no way to know how much room
  // the buffer has.
  EXPECT_EQ(RegQueryValueEx(key, "Six", nullptr, &one, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(Registry, KeepsTheBytesOfEachTypeExactly) {
  TempRoot root;
  Key key("SOFTWARE\\Korvane");
  std::vector<BYTE> sz = plat::toRegSz("Grüße €");
  // Four bytes of UTF-16 with no terminating NUL. They must come back as exactly these four bytes,
  // so nothing is added on store or on query.
  std::vector<BYTE> unterminated = bytes({'A', 0, 'B', 0});
  std::vector<BYTE> multi = plat::toRegMultiSz({"one", "twö"});
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {"Sz", REG_SZ, sz},
      {"Unterminated", REG_SZ, unterminated},
      {"Dword", REG_DWORD, bytes({0x78, 0x56, 0x34, 0x12})},
      {"Binary", REG_BINARY, bytes({0, 0xFF, 0, 0x80, 0})},
      {"Multi", REG_MULTI_SZ, multi},
      {"Qword", REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8})},
  };
  for (const Case& c : cases) ASSERT_EQ(key.set(c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  for (const Case& c : cases) {
    std::vector<BYTE> buffer(256);
    // 256 bytes hold every case, so each query succeeds and size becomes the stored length.
    DWORD size = 256, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, c.name, &type, buffer.data(), &size), ERROR_SUCCESS) << c.name;
    // The buffer is trimmed to the reported size before it is compared with the stored bytes.
    buffer.resize(size);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(buffer, c.data) << c.name;
  }
  // REG_SZ is UTF-16LE with its NUL: "A" is 41 00 00 00.
  ASSERT_EQ(plat::reg::writeString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "A", "A"), 0);
  BYTE raw[8];
  DWORD size = sizeof raw;
  ASSERT_EQ(RegQueryValueEx(key, "A", nullptr, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(raw, raw + size), bytes({0x41, 0, 0, 0}));
  // readString turns the stored UTF-16 back into the same UTF-8 text.
  EXPECT_EQ(plat::reg::readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "Sz"), "Grüße €");
}

TEST(Registry, ValuesEnumerateInCreationOrderAcrossRewritesAndDeletes) {
  TempRoot root;
  Key key("SOFTWARE\\Korvane\\Order");
  // The names are out of alphabetical order, so creation order and sorted order differ.
  for (const char* name : {"Zeta", "alpha", "Mid", "beta"}) ASSERT_EQ(key.set(name, REG_DWORD, bytes({0, 0, 0, 0})), 0);
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Zeta", "alpha", "Mid", "beta"}));
  // Rewrites, with other types and sizes, keep the place.
  ASSERT_EQ(key.set("ALPHA", REG_BINARY, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})), 0);
  ASSERT_EQ(key.set("zeta", REG_SZ, plat::toRegSz("z")), 0);
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Zeta", "alpha", "Mid", "beta"}));
  // A deleted value that comes back is a new value, at the end.
  ASSERT_EQ(RegDeleteValue(key, "mid"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "mid"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(key.set("Mid", REG_DWORD, bytes({0, 0, 0, 0})), 0);
  // Mid moved from third place to last; the other values keep their relative order.
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Zeta", "alpha", "beta", "Mid"}));
  // Subkeys too, each level on its own.
  for (const char* sub : {"b", "A", "c\\deep"}) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key, sub, KEY_ALL_ACCESS, &k), 0);
    RegCloseKey(k);
  }
  std::vector<std::string> subs;
  std::string name;
  // Loops until the first answer other than ERROR_SUCCESS, which is ERROR_NO_MORE_ITEMS at index 3
  // when all goes well.
  for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i) subs.push_back(name);
  // Subkeys also follow creation order, b before A. "c\\deep" shows up at this level only as c.
  EXPECT_EQ(subs, (std::vector<std::string>{"b", "A", "c"}));
}

TEST(Registry, EnumValueLimitsNameAndDataLikeWindows) {
  TempRoot root;
  Key key("SOFTWARE\\Korvane\\Enum");
  ASSERT_EQ(key.set("Name€", REG_BINARY, bytes({9, 8, 7, 6})), 0);  // 5 UTF-16 units, 7 UTF-8 bytes
  ASSERT_EQ(key.set("Zero", REG_BINARY, {}), 0);
  struct Case {
    DWORD index;
    DWORD maxNameChars;
    bool passData;
    DWORD capacity;
    LSTATUS expected;
    DWORD expectedSize;
    const char* expectedName;  // null: name left alone
  } cases[] = {
      {0, 5, true, 4, ERROR_SUCCESS, 4, "Name€"},  // the limit counts UTF-16 units, not bytes
      {0, 4, true, 4, ERROR_MORE_DATA, 4, nullptr},
      {0, 0, true, 4, ERROR_MORE_DATA, 4, nullptr},
      {0, 5, true, 3, ERROR_MORE_DATA, 4, "Name€"},
      {0, 5, true, 0, ERROR_MORE_DATA, 4, "Name€"},
      {0, 5, false, 0, ERROR_SUCCESS, 4, "Name€"},  // size only
      {1, 4, true, 0, ERROR_SUCCESS, 0, "Zero"},
      {2, 100, true, 100, ERROR_NO_MORE_ITEMS, 100, nullptr},
  };
  // Traces the table: "Name€" is 5 UTF-16 units, so a limit of 4 answers ERROR_MORE_DATA and
  // leaves the name untouched. A data capacity of 3 also answers ERROR_MORE_DATA but does write
  // the name, and in both cases size becomes 4. Index 2 lies past the two values and leaves size
  // at 100.
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " name " + std::to_string(c.maxNameChars) + " data " +
                 std::to_string(c.capacity));
    // "untouched" is the sentinel that a null expectedName in the table stands for.
    std::string name = "untouched";
    BYTE data[16] = {};
    DWORD size = c.capacity, type = 0;
    EXPECT_EQ(RegEnumValue(key, c.index, &name, c.maxNameChars, &type, c.passData ? data : nullptr, &size), c.expected);
    EXPECT_EQ(size, c.expectedSize);
    EXPECT_EQ(name, c.expectedName ? c.expectedName : "untouched");
    // Checks the data only when the four-byte value was read in full into a passed buffer.
    if (c.expected == ERROR_SUCCESS && c.passData && c.expectedSize == 4) {
      EXPECT_EQ(std::vector<BYTE>(data, data + 4), bytes({9, 8, 7, 6}));
    }
  }
}

TEST(Registry, HandlesRefuseWhatTheirAccessDoesNotAllow) {
  TempRoot root;
  { Key setup("SOFTWARE\\Korvane\\Access"); ASSERT_EQ(setup.set("V", REG_DWORD, bytes({1, 0, 0, 0})), 0); }
  const std::vector<BYTE> v = bytes({2, 0, 0, 0});
  // Each row gives the expected answer of every call under one access mask, in the order the loop
  // makes the calls.
  struct Case {
    DWORD access;
    LSTATUS query, set, remove, enumValue, enumKey, create;
  } cases[] = {
      // The key has no subkeys, so an allowed RegEnumKeyEx answers ERROR_NO_MORE_ITEMS.
      {KEY_READ, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0, ERROR_NO_MORE_ITEMS, ERROR_ACCESS_DENIED},
      {KEY_QUERY_VALUE, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_WRITE, ERROR_ACCESS_DENIED, 0, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0},
      {KEY_SET_VALUE, ERROR_ACCESS_DENIED, 0, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, 0, 0, 0, 0, ERROR_NO_MORE_ITEMS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("access " + std::to_string(c.access));
    { Key reset("SOFTWARE\\Korvane\\Access"); ASSERT_EQ(reset.set("V", REG_DWORD, bytes({1, 0, 0, 0})), 0); }
    // V was rewritten just above because a case with write access deletes it. This line removes
    // any New key an earlier case created, so create is tested against a missing key; its own
    // answer is not checked.
    RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Access\\New");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Access", 0, c.access, &key), 0);
    DWORD size = 4;
    BYTE data[4];
    EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, data, &size), c.query);
    EXPECT_EQ(RegSetValueEx(key, "W", REG_DWORD, v.data(), 4), c.set);
    EXPECT_EQ(RegDeleteValue(key, "V"), c.remove);
    std::string name;
    size = 4;
    // This runs after the delete. Under KEY_ALL_ACCESS, V is gone, but W, set just before, sits at
    // index 0, so the answer is still 0.
    EXPECT_EQ(RegEnumValue(key, 0, &name, 100, nullptr, data, &size), c.enumValue);
    // KEY_QUERY_VALUE may read values but cannot list subkeys, and the write masks cannot list
    // them either.
    EXPECT_EQ(RegEnumKeyEx(key, 0, &name), c.enumKey);
    HKEY sub = nullptr;
    // KEY_WRITE may create a subkey, but KEY_SET_VALUE alone may not.
    EXPECT_EQ(RegCreateKeyEx(key, "New", KEY_READ, &sub), c.create);
    // Closes only a key that the call handed back.
    if (sub) RegCloseKey(sub);
    RegCloseKey(key);
    // A refused write changed nothing.
    if (c.remove) {
      EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Access", "V"), 1u);
    }
    if (c.set) {
      EXPECT_FALSE(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Access", "W"));
    }
  }
}

TEST(Registry, CreateOpenAndDeleteKeys) {
  TempRoot root;
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Creates each missing level, A, B and C, in one call and reports REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", KEY_ALL_ACCESS, &key, &disposition), 0);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  // Opening a prefix of that path, written in another case, finds the existing B.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\a\\b", KEY_ALL_ACCESS, &key, &disposition), 0);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\AB", "Sibling", 5), 0);
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", "Deep", 6), 0);

  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\Nope"), ERROR_FILE_NOT_FOUND);
  // An empty path names the root key itself, and deleting it is refused.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  // The leaf has no subkeys, so plain RegDeleteKey may remove it, matching the path without case.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "software\\a\\b\\c"), 0);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  // Recreated so that the tree delete below has levels to remove.
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", "Deep", 6), 0);
  EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\A"), 0);
  // Once the tree is gone, repeating the delete finds nothing.
  EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\A"), ERROR_FILE_NOT_FOUND);
  DWORD error = 0;
  EXPECT_FALSE(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", "Deep", &error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  // A key whose name starts like the deleted one is not below it.
  EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\AB", "Sibling"), 5u);

  // RegDeleteTree with no subkey empties the key and keeps it.
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\AB\\Child", "X", 1), 0);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\AB", 0, KEY_ALL_ACCESS, &key), 0);
  EXPECT_EQ(RegDeleteTree(key, ""), 0);
  EXPECT_EQ(valueNames(key), std::vector<std::string>{});
  std::string name;
  EXPECT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\AB", 0, KEY_READ, &key), 0);
  RegCloseKey(key);
}

TEST(Registry, AKeyDeletedUnderAnOpenHandleAnswersKeyDeleted) {
  TempRoot root;
  // Key keeps its handle open across the delete and closes it at the end of the test.
  Key key("SOFTWARE\\Gone");
  ASSERT_EQ(key.set("V", REG_DWORD, bytes({1, 0, 0, 0})), 0);
  ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Gone"), 0);
  DWORD size = 0;
  // Query, set and enumerate through the handle each answer ERROR_KEY_DELETED once its key has
  // been removed.
  EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(key.set("V", REG_DWORD, bytes({1, 0, 0, 0})), ERROR_KEY_DELETED);
  std::string name;
  EXPECT_EQ(RegEnumValue(key, 0, &name, 100, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST(Registry, BadHandlesAreRefusedNotFollowed) {
  TempRoot root;
  HKEY closed = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\K", KEY_ALL_ACCESS, &closed), 0);
  // Closed before the loop, so this handle value is stale when it is used below.
  ASSERT_EQ(RegCloseKey(closed), 0);
  int notAKey = 0;
  // Null, a closed handle, an address that holds no key, and a predefined root value; each must be
  // rejected with ERROR_INVALID_HANDLE rather than followed.
  const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(&notAKey),
                      reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000))};  // HKEY_CLASSES_ROOT
  for (HKEY k : bad) {
    DWORD size = 0;
    HKEY out = nullptr;
    std::string name;
    EXPECT_EQ(RegQueryValueEx(k, "V", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(k, "V", REG_BINARY, nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(k, "", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumValue(k, 0, &name, 10, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // Closing a bad handle is refused the same way, including a second close of the handle that is
    // already closed.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  }
}

TEST(Registry, GetValueRestrictsTypesAndTerminatesStrings) {
  TempRoot root;
  Key key("SOFTWARE\\Get");
  ASSERT_EQ(key.set("Dword", REG_DWORD, bytes({5, 0, 0, 0})), 0);
  ASSERT_EQ(key.set("Bare", REG_SZ, bytes({'h', 0, 'i', 0})), 0);
  struct Case {
    const char* name;
    DWORD flags;
    LSTATUS expected;
    DWORD expectedSize;
  } cases[] = {
      {"Dword", RRF_RT_REG_DWORD, 0, 4},
      {"Dword", RRF_RT_ANY, 0, 4},
      {"Dword", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0},
      {"Bare", RRF_RT_REG_SZ, 0, 6},  // the missing NUL is added
      {"Bare", RRF_RT_REG_DWORD | RRF_RT_REG_BINARY, ERROR_UNSUPPORTED_TYPE, 0},
      {"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE data[16];
    std::memset(data, 0xCC, sizeof data);
    DWORD size = sizeof data, type = 0;
    // The key path is given in lower case under HKLM. On a type mismatch, the table leaves size
    // unchecked.
    EXPECT_EQ(RegGetValue(HKEY_LOCAL_MACHINE, "software\\get", c.name, c.flags, &type, data, &size), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(size, c.expectedSize);
    }
  }
  BYTE small[5];
  DWORD size = sizeof small;
  // An empty subkey reads from the handle's own key. Five bytes cannot hold "hi" plus the added
  // NUL, so the answer is ERROR_MORE_DATA with the needed 6 in size.
  EXPECT_EQ(RegGetValue(key, "", "Bare", RRF_RT_REG_SZ, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  BYTE text[6];
  size = sizeof text;
  ASSERT_EQ(RegGetValue(key, "", "Bare", RRF_RT_REG_SZ, nullptr, text, &size), 0);
  // "h", "i" and the NUL as UTF-16LE: the two stored units plus the terminator that RegGetValue
  // appended.
  EXPECT_EQ(std::vector<BYTE>(text, text + 6), bytes({'h', 0, 'i', 0, 0, 0}));
}

TEST(Registry, Utf8HelpersReportWhatTheyCouldNotRead) {
  TempRoot root;
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "Number", 0xA1B2C3D4), 0);
  ASSERT_EQ(plat::reg::writeString(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "Text", "Ostrel"), 0);
  // Two bytes are stored as REG_DWORD, so readDword must reject this value for its size.
  ASSERT_EQ(plat::reg::writeValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "Short", REG_DWORD, bytes({1, 2})), 0);
  ASSERT_EQ(plat::reg::writeString(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "Empty", ""), 0);
  // 99 is a marker that a successful read must overwrite with 0.
  DWORD error = 99;
  EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "Number", &error), 0xA1B2C3D4u);
  EXPECT_EQ(error, 0u);
  // An empty string reads back as present with error 0, which is how it differs from a missing
  // value.
  EXPECT_EQ(plat::reg::readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "Empty", &error), "");
  EXPECT_EQ(error, 0u);
  struct Case {
    const char* key;
    const char* name;
    bool asString;
    DWORD expected;
  } cases[] = {
      {"SOFTWARE\\H", "Number", true, ERROR_UNSUPPORTED_TYPE},
      {"SOFTWARE\\H", "Text", false, ERROR_UNSUPPORTED_TYPE},
      {"SOFTWARE\\H", "Short", false, ERROR_UNSUPPORTED_TYPE},  // a DWORD of the wrong size
      {"SOFTWARE\\H", "Missing", true, ERROR_FILE_NOT_FOUND},
      {"SOFTWARE\\Nowhere", "Text", false, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Reset for each case so that each expected code comes from its own call.
    error = 0;
    // has_value decides failure here, since a successful read could return 0 or an empty string.
    bool got = c.asString ? plat::reg::readString(HKEY_LOCAL_MACHINE, c.key, c.name, &error).has_value()
                          : plat::reg::readDword(HKEY_LOCAL_MACHINE, c.key, c.name, &error).has_value();
    EXPECT_FALSE(got) << c.name;
    EXPECT_EQ(error, c.expected) << c.name;
  }
}
