/*
 * Tests the spooler's public calls through the Spooler fixture. Each test gets its own TempRoot
 * member, and SetUp installs one driver and adds one printer, keeping an all-access handle in
 * admin_ that TearDown closes. Most tests are tables of cases that check return values, last-error
 * codes and untouched out-parameters. The helpers set, get and names wrap the printer data calls
 * so that tests can compare whole byte vectors. Later tests cross boundaries: they run the probe
 * as a child process, load a second copy of the layer with dlopen, query the store with SQL,
 * inject faults, and race three writers on one key.
 */
#include "platform/spool/spool.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/store/faults.h"
#include "platform/store/store.h"
#include "platform/store/tests/child_process.h"
#include "platform/testkit/temp_root.h"

using namespace win;
using plat::testing::TempRoot;

namespace {

constexpr const char* kPrinter = "Ostrel Colour Embosser";
constexpr const char* kDriver = "Korvane Ostrel Driver";

// Narrows each int to a BYTE so that byte lists can be written as literals; values above 255 would
// wrap.
std::vector<BYTE> bytes(std::initializer_list<int> list) {
  std::vector<BYTE> out;
  for (int b : list) out.push_back(static_cast<BYTE>(b));
  return out;
}

// Splits a DWORD lowest byte first: dword(0x01020304) gives {4, 3, 2, 1}, the same bytes the tests
// store and expect back.
std::vector<BYTE> dword(DWORD v) { return bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); }

// The files are bare names inside the driver directory's "3" folder. driverVersion reads as the
// 16-bit parts 3, 2, 1, 0 from high to low.
DriverInfo driver(const std::string& name = kDriver) {
  DriverInfo d;
  d.name = name;
  d.driverPath = "drvrender.dll";
  d.configFile = "drvui.dll";
  d.dataFile = "ostrel.gpd";
  d.dependentFiles = {"dotfonts.dll", "uilocale.dll"};
  d.driverVersion = 0x0003000200010000ull;
  d.manufacturer = "Korvane";
  return d;
}

// Uses kDriver, so AddPrinter succeeds only once that driver is installed. The port is non-empty
// because an empty port gives ERROR_UNKNOWN_PORT.
PrinterInfo printer(const std::string& name = kPrinter) {
  PrinterInfo p;
  p.printerName = name;
  p.portName = "IP_10.0.0.7";
  p.driverName = kDriver;
  return p;
}

// A root with the driver installed and one printer, and a handle with all access to it.
class Spooler : public ::testing::Test {
 protected:
  // The driver goes in first because AddPrinter refuses a printer whose driver is not installed.
  // An ASSERT failing here stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(AddPrinterDriver(driver()));
    admin_ = AddPrinter(printer());
    ASSERT_NE(admin_, nullptr) << GetLastError();
  }
  // admin_ can be null if a test re-adds the printer and that fails, so it is checked before
  // closing.
  void TearDown() override {
    if (admin_) ClosePrinter(admin_);
  }

  // Uses EXPECT rather than ASSERT so that it can return a value. On failure it returns nullptr,
  // and later calls on that handle report ERROR_INVALID_HANDLE instead of crashing.
  HANDLE open(DWORD access, const char* name = kPrinter) {
    PRINTER_DEFAULTS d;
    d.DesiredAccess = access;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinter(name, &h, &d)) << GetLastError();
    return h;
  }

  // An empty vector may pass a null data pointer with size 0, which stores a valid 0-byte value.
  DWORD set(HANDLE h, std::string_view key, std::string_view name, DWORD type, const std::vector<BYTE>& data) {
    return SetPrinterDataEx(h, key, name, type, data.data(), static_cast<DWORD>(data.size()));
  }

  // The whole value, or the error.
  DWORD get(HANDLE h, std::string_view key, std::string_view name, std::vector<BYTE>* out, DWORD* type = nullptr) {
    // The first call probes with a null buffer of size 0 to learn the size. It returns
    // ERROR_MORE_DATA for a non-empty value, or 0 for a 0-byte one. The buffer is then sized
    // exactly to needed and the value is read again; *type is written only after the second call.
    DWORD needed = 0, t = 0;
    DWORD e = GetPrinterDataEx(h, key, name, &t, nullptr, 0, &needed);
    if (e != ERROR_MORE_DATA && e != 0) return e;
    out->assign(needed, 0);
    e = GetPrinterDataEx(h, key, name, &t, out->data(), needed, &needed);
    if (type) *type = t;
    return e;
  }

  // A failed enumeration is reported by the EXPECT, and the function then returns an empty list.
  std::vector<std::string> names(HANDLE h, std::string_view key) {
    std::vector<PrinterDataValue> values;
    EXPECT_EQ(EnumPrinterDataEx(h, key, &values), 0u);
    std::vector<std::string> out;
    for (auto& v : values) out.push_back(v.name);
    return out;
  }

  TempRoot root_;
  HANDLE admin_ = nullptr;
};

}  // namespace

// Every case must fail with a null handle and a specific last error. The length cases show that
// 221 characters are refused while 220 are accepted further down.
TEST_F(Spooler, AddPrinterChecksNameDriverPortAndDuplicates) {
  struct Case {
    const char* what;
    PrinterInfo info;
    DWORD expected;
  } cases[] = {
      {"same name, other case", printer("OSTREL colour EMBOSSER"), ERROR_PRINTER_ALREADY_EXISTS},
      {"unknown driver", [] { auto p = printer("Second"); p.driverName = "Nope"; return p; }(),
       ERROR_UNKNOWN_PRINTER_DRIVER},
      {"empty name", printer(""), ERROR_INVALID_PRINTER_NAME},
      {"backslash", printer("a\\b"), ERROR_INVALID_PRINTER_NAME},
      {"comma", printer("a,b"), ERROR_INVALID_PRINTER_NAME},
      {"too long", printer(std::string(221, 'x')), ERROR_INVALID_PRINTER_NAME},
      {"no port", [] { auto p = printer("Third"); p.portName.clear(); return p; }(), ERROR_UNKNOWN_PORT},
  };
  // Clears the last error first, so a code left over from an earlier call cannot satisfy the
  // check.
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(AddPrinter(c.info), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.expected) << c.what;
  }
  // Exactly one printer, the fixture's, shows that no refused case left a partial record behind.
  std::vector<PrinterInfo> all;
  ASSERT_TRUE(EnumPrinters(&all));
  ASSERT_EQ(all.size(), 1u);

  HANDLE second = AddPrinter(printer(std::string(220, 'y')));
  ASSERT_NE(second, nullptr);
  // A handle returned by AddPrinter carries PRINTER_ALL_ACCESS even though no access was
  // requested.
  EXPECT_EQ(plat::spool::handleAccess(second), static_cast<DWORD>(PRINTER_ALL_ACCESS));
  ClosePrinter(second);
  ASSERT_TRUE(EnumPrinters(&all));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].printerName, kPrinter);  // creation order
  EXPECT_EQ(all[1].printerName, std::string(220, 'y'));
}

// Both a null defaults pointer and DesiredAccess 0 give PRINTER_ACCESS_USE. The datatype "raw" is
// accepted regardless of case, while any datatype other than RAW is refused.
TEST_F(Spooler, OpenPrinterByNameWithAnAccessLevel) {
  struct Case {
    const char* name;
    const char* datatype;
    bool passDefaults;
    DWORD desired;
    DWORD expectedError;  // 0: opens
    DWORD expectedAccess;
  } cases[] = {
      {kPrinter, nullptr, false, 0, 0, PRINTER_ACCESS_USE},
      {"ostrel colour embosser", nullptr, true, 0, 0, PRINTER_ACCESS_USE},  // 0 means use
      {kPrinter, "RAW", true, PRINTER_ACCESS_USE, 0, PRINTER_ACCESS_USE},
      {kPrinter, "raw", true, PRINTER_ACCESS_ADMINISTER, 0, PRINTER_ACCESS_ADMINISTER},
      {kPrinter, nullptr, true, PRINTER_ALL_ACCESS, 0, PRINTER_ALL_ACCESS},
      {kPrinter, "NT EMF 1.008", true, 0, ERROR_INVALID_DATATYPE, 0},
      {"No Such Printer", nullptr, true, 0, ERROR_INVALID_PRINTER_NAME, 0},
      {"", nullptr, true, 0, ERROR_INVALID_PRINTER_NAME, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + (c.datatype ? c.datatype : "null"));
    PRINTER_DEFAULTS d;
    d.pDatatype = c.datatype;
    d.DesiredAccess = c.desired;
    // Preset to a non-null value, so the error rows prove that a failed open writes nullptr.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    BOOL ok = OpenPrinter(c.name, &h, c.passDefaults ? &d : nullptr);
    if (c.expectedError) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.expectedError);
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(plat::spool::handleAccess(h), c.expectedAccess);
    PrinterInfo info;
    ASSERT_TRUE(GetPrinter(h, &info));
    EXPECT_EQ(info.printerName, kPrinter);
    EXPECT_TRUE(ClosePrinter(h));
  }
  // A null out-pointer is refused with ERROR_INVALID_PARAMETER rather than being written through.
  EXPECT_FALSE(OpenPrinter(kPrinter, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The list includes a closed handle, an arbitrary number and the address of a stack int. Each one
// must be rejected against the layer's own record of handles, without ever being dereferenced.
TEST_F(Spooler, BadHandlesAreRefusedNeverFollowed) {
  HANDLE closed = open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(ClosePrinter(closed));
  int local = 0;
  const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed, reinterpret_cast<HANDLE>(0x1234),
                        reinterpret_cast<HANDLE>(&local)};
  for (HANDLE h : bad) {
    DWORD needed = 0;
    BYTE data[4] = {};
    std::vector<PrinterDataValue> values;
    std::vector<std::string> keys;
    PrinterInfo info;
    DriverInfo d;
    EXPECT_EQ(GetPrinterDataEx(h, "Config", "V", nullptr, data, 4, &needed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetPrinterDataEx(h, "Config", "V", REG_BINARY, data, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(EnumPrinterDataEx(h, "Config", &values), ERROR_INVALID_HANDLE);
    EXPECT_EQ(EnumPrinterKey(h, "", &keys), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DeletePrinterKey(h, "Config"), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(GetPrinter(h, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetPrinterDriver(h, &d));
    EXPECT_FALSE(DeletePrinter(h));
    // Closing a bad handle fails too, and the check below confirms that this last failure sets
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat::spool::handleAccess(h), 0u);
  }
}

// The child receives the same numeric handle as decimal text and parses it with strtoull. It must
// still get ERROR_INVALID_HANDLE, because a handle is valid only in the process that opened it.
TEST_F(Spooler, AHandleBelongsToTheProcessThatOpenedIt) {
  ASSERT_EQ(set(admin_, "Config", "V", REG_DWORD, dword(1)), 0u);
  plat::testing::ChildProcess child(
      {SPOOL_PROBE, "get", std::to_string(reinterpret_cast<std::uintptr_t>(admin_)), "V"});
  ASSERT_EQ(child.wait(), 0);
  EXPECT_EQ(child.output(), std::to_string(ERROR_INVALID_HANDLE) + "\n");
}

TEST_F(Spooler, AHandleWorksInEveryCopyOfTheLayer) {
  // The driver host opens the printer and its plug-in, with a copy of the layer of its own, reads
  // printer data through that handle.
  ASSERT_EQ(set(admin_, "Config", "Interpoint", REG_DWORD, dword(11)), 0u);
  // RTLD_LOCAL stops the module's symbols from binding to this program's copy of the layer, so its
  // calls really go through a second copy.
  void* module = dlopen(SPOOL_SECOND_COPY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using GetFn = DWORD (*)(HANDLE, const char*, const char*, DWORD*);
  using CloseFn = BOOL (*)(HANDLE);
  auto get = reinterpret_cast<GetFn>(dlsym(module, "SecondCopyGetDword"));
  auto close = reinterpret_cast<CloseFn>(dlsym(module, "SecondCopyClose"));
  ASSERT_TRUE(get && close);
  DWORD value = 0;
  // The lower-case key and value names also show that case is ignored through the other copy. The
  // DWORD out-parameter receives the stored 4 bytes directly.
  EXPECT_EQ(get(admin_, "config", "interpoint", &value), 0u);
  EXPECT_EQ(value, 11u);
  HANDLE user = open(PRINTER_ACCESS_USE);
  // A close made in the second copy must invalidate the handle in both copies, so neither copy can
  // read through it afterwards.
  EXPECT_TRUE(close(user));  // closed by the other copy: closed for this one too
  EXPECT_EQ(get(user, "Config", "Interpoint", &value), ERROR_INVALID_HANDLE);
  std::vector<BYTE> got;
  // this-> is needed because the local variable get shadows the fixture's get method.
  EXPECT_EQ(this->get(user, "Config", "Interpoint", &got), ERROR_INVALID_HANDLE);
  dlclose(module);
}

TEST_F(Spooler, GetAndSetPrinter) {
  PrinterInfo info;
  ASSERT_TRUE(GetPrinter(admin_, &info));
  EXPECT_EQ(info.printerName, kPrinter);
  EXPECT_EQ(info.driverName, kDriver);
  EXPECT_EQ(info.portName, "IP_10.0.0.7");
  EXPECT_EQ(info.datatype, "RAW");
  EXPECT_EQ(info.printProcessor, "winprint");

  // SetPrinter ignores the name field, so the printer stays kPrinter when read back.
  info.printerName = "Renamed";  // not taken
  info.portName = "FILE:";
  info.attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  info.devMode = bytes({1, 2, 3});
  info.comment = "Braille room";
  ASSERT_TRUE(SetPrinter(admin_, info));
  PrinterInfo back;
  // Reading back through a separate use-only handle shows the change was stored for the printer,
  // not kept on admin_.
  HANDLE user = open(PRINTER_ACCESS_USE);
  ASSERT_TRUE(GetPrinter(user, &back));
  EXPECT_EQ(back.printerName, kPrinter);
  EXPECT_EQ(back.portName, "FILE:");
  EXPECT_EQ(back.attributes, info.attributes);
  EXPECT_EQ(back.devMode, bytes({1, 2, 3}));
  EXPECT_EQ(back.comment, "Braille room");

  back.portName = "LPT1:";
  // A use-only handle cannot rewrite the printer.
  EXPECT_FALSE(SetPrinter(user, back));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  back.driverName = "Not Installed";
  // An uninstalled driver is refused. The read-back below still shows "FILE:", so neither refused
  // call wrote the "LPT1:" port.
  EXPECT_FALSE(SetPrinter(admin_, back));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  ASSERT_TRUE(GetPrinter(user, &back));
  EXPECT_EQ(back.portName, "FILE:");
  ClosePrinter(user);
}

TEST_F(Spooler, Drivers) {
  DriverInfo got;
  ASSERT_TRUE(GetPrinterDriver(admin_, &got));
  EXPECT_EQ(got.name, kDriver);
  EXPECT_EQ(got.version, 3u);
  EXPECT_EQ(got.environment, "Windows x64");
  EXPECT_EQ(got.driverPath, "drvrender.dll");
  EXPECT_EQ(got.dependentFiles, (std::vector<std::string>{"dotfonts.dll", "uilocale.dll"}));
  EXPECT_EQ(got.driverVersion, 0x0003000200010000ull);

  ASSERT_TRUE(AddPrinterDriver(driver("Second Driver")));
  // Upper case still matches the installed driver, so this replaces it instead of adding a third.
  // The entry keeps its first position and its stored name kDriver.
  DriverInfo replacement = driver("KORVANE OSTREL DRIVER");
  replacement.driverVersion = 0x0003000300000000ull;
  replacement.dependentFiles = {};
  ASSERT_TRUE(AddPrinterDriver(replacement));
  std::vector<DriverInfo> all;
  ASSERT_TRUE(EnumPrinterDrivers(&all));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, kDriver);  // replaced in place
  EXPECT_EQ(all[0].driverVersion, 0x0003000300000000ull);
  EXPECT_TRUE(all[0].dependentFiles.empty());
  EXPECT_EQ(all[1].name, "Second Driver");

  // The fixture's printer still uses this driver, so deleting it fails with
  // ERROR_PRINTER_DRIVER_IN_USE.
  EXPECT_FALSE(DeletePrinterDriver(kDriver));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
  // Deletion matches names without case. The second attempt finds nothing and fails with
  // ERROR_UNKNOWN_PRINTER_DRIVER.
  EXPECT_TRUE(DeletePrinterDriver("second driver"));
  EXPECT_FALSE(DeletePrinterDriver("second driver"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);

  std::string dir;
  ASSERT_TRUE(GetPrinterDriverDirectory(&dir));
  EXPECT_EQ(dir, "C:\\Windows\\System32\\spool\\drivers\\x64");
}

// Shows that reading needs only use access.
TEST_F(Spooler, PrinterDataAnswersNotFoundAndMoreDataWithTheNeededSize) {
  ASSERT_EQ(set(admin_, "Config", "Interpoint", REG_DWORD, dword(0x01020304)), 0u);
  ASSERT_EQ(set(admin_, "Config", "Nothing", REG_BINARY, {}), 0u);
  HANDLE user = open(PRINTER_ACCESS_USE);  // reading needs no more than use
  struct Case {
    const char* key;
    const char* name;
    bool passData;
    DWORD size;
    DWORD expected;
    // 0xEEEE is preset in type and needed; it proves that errors raised before a value is found
    // leave both out-parameters untouched.
    DWORD expectedNeeded;  // 0xEEEE: untouched
    DWORD expectedType;
  } cases[] = {
      {"Config", "Interpoint", true, 4, 0, 4, REG_DWORD},
      {"config", "INTERPOINT", true, 64, 0, 4, REG_DWORD},  // names without case
      {"Config", "Interpoint", true, 3, ERROR_MORE_DATA, 4, REG_DWORD},
      {"Config", "Interpoint", false, 0, ERROR_MORE_DATA, 4, REG_DWORD},  // 0-size probe
      {"Config", "Nothing", false, 0, 0, 0, REG_BINARY},                 // 0-byte value, 0-byte buffer
      {"Config", "Nothing", true, 16, 0, 0, REG_BINARY},
      {"Config", "Missing", true, 64, ERROR_FILE_NOT_FOUND, 0xEEEE, 0xEEEE},
      {"NoKey", "Interpoint", true, 64, ERROR_FILE_NOT_FOUND, 0xEEEE, 0xEEEE},
      {"Config\\Deeper", "Interpoint", true, 64, ERROR_FILE_NOT_FOUND, 0xEEEE, 0xEEEE},
      {"", "Interpoint", true, 64, ERROR_INVALID_PARAMETER, 0xEEEE, 0xEEEE},
  };
  // Rows to note: a size of 3 against the 4-byte value gives ERROR_MORE_DATA with needed 4, and
  // the 0-byte value read with a null buffer of size 0 succeeds with needed 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.name + " / " + std::to_string(c.size));
    std::vector<BYTE> buffer(64, 0xCC);
    DWORD type = 0xEEEE, needed = 0xEEEE;
    EXPECT_EQ(GetPrinterDataEx(user, c.key, c.name, &type, c.passData ? buffer.data() : nullptr, c.size, &needed),
              c.expected);
    EXPECT_EQ(needed, c.expectedNeeded);
    EXPECT_EQ(type, c.expectedType);
    // The bytes are compared only in rows that actually read the 4-byte value.
    if (c.expected == 0 && c.expectedNeeded == 4) {
      EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 4), dword(0x01020304));
    }
    // On ERROR_MORE_DATA the caller's buffer must stay at its 0xCC fill, so no partial value is
    // ever copied.
    if (c.expected == ERROR_MORE_DATA && c.passData) {
      EXPECT_EQ(buffer[0], 0xCC);
    }
  }
  ClosePrinter(user);
}

TEST_F(Spooler, PrinterDataKeepsBytesAcrossKeysAndSubkeys) {
  // These helpers produce the REG_SZ and REG_MULTI_SZ byte forms. The test only checks that those
  // bytes come back unchanged.
  const std::vector<BYTE> sz = plat::toRegSz("A4 Braille");
  const std::vector<BYTE> multi = plat::toRegMultiSz({"Paper", "Plastic"});
  struct Case {
    const char* key;
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {"Config", "MediaName", REG_SZ, sz},
      {"Config\\MediaTypes", "List", REG_MULTI_SZ, multi},
      {"Config\\MediaTypes\\Paper", "Weight", REG_DWORD, dword(160)},
      {"Status", "Raw", REG_BINARY, bytes({0, 1, 0, 2, 0})},
      {"PrinterDriverData", "Legacy", REG_DWORD, dword(7)},
  };
  for (const Case& c : cases) ASSERT_EQ(set(admin_, c.key, c.name, c.type, c.data), 0u) << c.key;
  for (const Case& c : cases) {
    std::vector<BYTE> got;
    DWORD type = 0;
    // Reading with upper-cased key names shows that every key level matches without case.
    ASSERT_EQ(get(admin_, plat::toUpperAscii(c.key), c.name, &got, &type), 0u) << c.key;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(got, c.data) << c.key;
  }
  // GetPrinterData and SetPrinterData work in "PrinterDriverData".
  DWORD type = 0, needed = 0;
  BYTE buffer[4];
  // GetPrinterData reads "PrinterDriverData", so it finds "Legacy" as written by SetPrinterDataEx,
  // even though it is asked for "legacy".
  EXPECT_EQ(GetPrinterData(admin_, "legacy", &type, buffer, 4, &needed), 0u);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), dword(7));
  const std::vector<BYTE> eight = dword(8);
  EXPECT_EQ(SetPrinterData(admin_, "Other", REG_DWORD, eight.data(), 4), 0u);
  // "Other" follows "Legacy", which shows the values are listed in creation order.
  EXPECT_EQ(names(admin_, "PrinterDriverData"), (std::vector<std::string>{"Legacy", "Other"}));

  std::vector<std::string> keys;
  ASSERT_EQ(EnumPrinterKey(admin_, "", &keys), 0u);
  // The top-level keys are listed in the order their first value created them.
  EXPECT_EQ(keys, (std::vector<std::string>{"Config", "Status", "PrinterDriverData"}));
  ASSERT_EQ(EnumPrinterKey(admin_, "config", &keys), 0u);
  // Only the direct subkey is listed; "Paper" lies one level deeper and is left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"MediaTypes"}));
  ASSERT_EQ(EnumPrinterKey(admin_, "Status", &keys), 0u);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(EnumPrinterKey(admin_, "Nope", &keys), ERROR_FILE_NOT_FOUND);

  // Enumeration keeps creation order across rewrites.
  ASSERT_EQ(set(admin_, "Config", "Second", REG_DWORD, dword(2)), 0u);
  // Rewriting in another case keeps the stored name "MediaName" and its first position. Values of
  // subkeys are not counted, so "Config" holds just two.
  ASSERT_EQ(set(admin_, "CONFIG", "medianame", REG_SZ, plat::toRegSz("Letter")), 0u);
  std::vector<PrinterDataValue> values;
  ASSERT_EQ(EnumPrinterDataEx(admin_, "Config", &values), 0u);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "MediaName");
  EXPECT_EQ(values[0].data, plat::toRegSz("Letter"));
  EXPECT_EQ(values[1].name, "Second");
  EXPECT_EQ(EnumPrinterDataEx(admin_, "Nope", &values), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(EnumPrinterDataEx(admin_, "Config\\MediaTypes\\Paper", &values), 0u);
  EXPECT_EQ(values.size(), 1u);
}

// Each row opens a handle with the given access and tries every kind of write and delete. A row
// with administer access also deletes the printer, which is then put back.
TEST_F(Spooler, WritesAndDeletesNeedAdministerAccess) {
  ASSERT_EQ(set(admin_, "Config", "V", REG_DWORD, dword(1)), 0u);
  const std::vector<BYTE> two = dword(2);
  struct Case {
    DWORD access;
    DWORD expected;
  } cases[] = {
      {PRINTER_ACCESS_USE, ERROR_ACCESS_DENIED},
      {PRINTER_ACCESS_MANAGE_LIMITED | PRINTER_ACCESS_USE, ERROR_ACCESS_DENIED},
      {PRINTER_ACCESS_ADMINISTER, 0},
      {PRINTER_ALL_ACCESS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("access " + std::to_string(c.access));
    HANDLE h = open(c.access);
    EXPECT_EQ(SetPrinterDataEx(h, "Config", "V", REG_DWORD, two.data(), 4), c.expected);
    EXPECT_EQ(SetPrinterData(h, "V", REG_DWORD, two.data(), 4), c.expected);
    // In the denied rows "V" does not exist in "PrinterDriverData", yet the result is
    // ERROR_ACCESS_DENIED. So access is checked before the value is looked up.
    EXPECT_EQ(DeletePrinterDataEx(h, "PrinterDriverData", "V"), c.expected);
    EXPECT_EQ(SetPrinterDataEx(h, "Config\\Sub", "W", REG_DWORD, two.data(), 4), c.expected);
    EXPECT_EQ(DeletePrinterKey(h, "Config\\Sub"), c.expected);
    std::vector<BYTE> got;
    EXPECT_EQ(get(h, "Config", "V", &got), 0u);  // reading is always allowed
    // Denied rows leave the value at 1, while allowed rows see the 2 they wrote.
    EXPECT_EQ(got, c.expected ? dword(1) : two);
    SetLastError(0);
    EXPECT_EQ(DeletePrinter(h), c.expected ? FALSE : TRUE);
    if (c.expected) {
      EXPECT_EQ(GetLastError(), c.expected);
    }
    ClosePrinter(h);
    if (!c.expected) {
      // Put the printer back for the next row.
      ClosePrinter(admin_);
      admin_ = AddPrinter(printer());
      ASSERT_NE(admin_, nullptr);
      ASSERT_EQ(set(admin_, "Config", "V", REG_DWORD, dword(1)), 0u);
    }
  }
}

TEST_F(Spooler, DeletingValuesAndKeys) {
  ASSERT_EQ(set(admin_, "Config", "A", REG_DWORD, dword(1)), 0u);
  ASSERT_EQ(set(admin_, "Config", "B", REG_DWORD, dword(2)), 0u);
  ASSERT_EQ(set(admin_, "Config\\MediaTypes", "C", REG_DWORD, dword(3)), 0u);
  ASSERT_EQ(set(admin_, "Config\\MediaTypes\\Deep", "D", REG_DWORD, dword(4)), 0u);
  ASSERT_EQ(set(admin_, "ConfigX", "E", REG_DWORD, dword(5)), 0u);

  // Names match without case, so deleting "a" removes "A", and the second delete reports
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(DeletePrinterDataEx(admin_, "config", "a"), 0u);
  EXPECT_EQ(DeletePrinterDataEx(admin_, "Config", "A"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataEx(admin_, "Nope", "B"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataEx(admin_, "", "B"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(names(admin_, "Config"), std::vector<std::string>{"B"});

  // Removes "MediaTypes" together with its subkey "Deep" and their values.
  EXPECT_EQ(DeletePrinterKey(admin_, "CONFIG\\MEDIATYPES"), 0u);
  EXPECT_EQ(DeletePrinterKey(admin_, "Config\\MediaTypes"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterKey(admin_, ""), ERROR_INVALID_PARAMETER);
  std::vector<BYTE> got;
  EXPECT_EQ(get(admin_, "Config\\MediaTypes\\Deep", "D", &got), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(names(admin_, "Config"), std::vector<std::string>{"B"});
  // Deleting "Config" must not catch "ConfigX", whose name merely begins with the same letters.
  EXPECT_EQ(get(admin_, "ConfigX", "E", &got), 0u);  // a key that only starts alike stays
  EXPECT_EQ(DeletePrinterKey(admin_, "Config"), 0u);
  std::vector<std::string> keys;
  ASSERT_EQ(EnumPrinterKey(admin_, "", &keys), 0u);
  EXPECT_EQ(keys, std::vector<std::string>{"ConfigX"});
}

// A second printer is kept alongside, to show that deleting one printer leaves another printer's
// data alone.
TEST_F(Spooler, DeletingAPrinterDeletesItsData) {
  HANDLE neighbour = AddPrinter(printer("Neighbour"));
  ASSERT_NE(neighbour, nullptr);
  ASSERT_EQ(set(neighbour, "Config", "Kept", REG_DWORD, dword(9)), 0u);
  ASSERT_EQ(set(admin_, "Config", "Interpoint", REG_DWORD, dword(1)), 0u);
  ASSERT_EQ(set(admin_, "Config\\MediaTypes", "Paper", REG_DWORD, dword(1)), 0u);
  HANDLE reader = open(PRINTER_ACCESS_USE);

  ASSERT_TRUE(DeletePrinter(admin_));
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinter(kPrinter, &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // Handles to the deleted printer name nothing, yet still close.
  std::vector<BYTE> got;
  // A use-only handle opened before the delete now gets ERROR_INVALID_HANDLE on reads, but
  // ClosePrinter on it still succeeds.
  EXPECT_EQ(get(reader, "Config", "Interpoint", &got), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(ClosePrinter(reader));
  EXPECT_TRUE(ClosePrinter(admin_));

  // Re-adding the same name creates a printer with no keys at all.
  admin_ = AddPrinter(printer());  // same name, a new printer: no data of the old one
  ASSERT_NE(admin_, nullptr);
  std::vector<std::string> keys;
  ASSERT_EQ(EnumPrinterKey(admin_, "", &keys), 0u);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(get(admin_, "Config", "Interpoint", &got), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(get(neighbour, "Config", "Kept", &got), 0u);
  EXPECT_EQ(got, dword(9));
  ClosePrinter(neighbour);
  // Nothing of the deleted printer is left in the store: only the neighbour's two keys (its top
  // and "Config") and one value remain.
  plat::store::Session s;
  ASSERT_EQ(s.status(), 0u);
  // Key rows whose hive begins with "printer:" belong to printers. Here only the neighbour's top
  // key and its "Config" key remain.
  plat::store::Query keyCount = s.sql("SELECT COUNT(*) FROM keys WHERE hive LIKE 'printer:%'");
  ASSERT_TRUE(keyCount.next());
  EXPECT_EQ(keyCount.integer(0), 2);
  plat::store::Query values = s.sql("SELECT COUNT(*) FROM vals");
  ASSERT_TRUE(values.next());
  EXPECT_EQ(values.integer(0), 1);
}

TEST_F(Spooler, SpoolerCallsFailAsInjected) {
  ASSERT_EQ(set(admin_, "Config", "Interpoint", REG_DWORD, dword(1)), 0u);
  // The fault target is matched against the printer name without case. This injection fails one
  // call, and the next open succeeds.
  plat::faults::inject("OpenPrinter", "OSTREL COLOUR EMBOSSER", ERROR_NOT_READY);
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinter(kPrinter, &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(h, nullptr);
  h = open(PRINTER_ACCESS_USE);  // the count is used up

  // Here the target is the value name. With these counts the first matching call passes, the
  // second fails with ERROR_INVALID_DATA, and the third passes again.
  plat::faults::inject("GetPrinterDataEx", "interpoint", ERROR_INVALID_DATA, 1, 1);
  DWORD type = 0, needed = 0;
  BYTE data[4];
  EXPECT_EQ(GetPrinterDataEx(h, "Config", "Interpoint", &type, data, 4, &needed), 0u);
  EXPECT_EQ(GetPrinterDataEx(h, "Config", "Interpoint", &type, data, 4, &needed), ERROR_INVALID_DATA);
  EXPECT_EQ(GetPrinterDataEx(h, "Config", "Interpoint", &type, data, 4, &needed), 0u);

  // "*" with -1 fails every SetPrinterDataEx, whatever the value name, until clear is called.
  plat::faults::inject("SetPrinterDataEx", "*", ERROR_DISK_FULL, -1);
  const std::vector<BYTE> two = dword(2);
  EXPECT_EQ(SetPrinterDataEx(admin_, "Config", "Interpoint", REG_DWORD, two.data(), 4), ERROR_DISK_FULL);
  EXPECT_EQ(SetPrinterDataEx(admin_, "Config", "Other", REG_DWORD, two.data(), 4), ERROR_DISK_FULL);
  std::vector<BYTE> got;
  // The refused write left the stored value at 1.
  EXPECT_EQ(get(h, "Config", "Interpoint", &got), 0u);
  EXPECT_EQ(got, dword(1));
  plat::faults::clear();
  EXPECT_EQ(SetPrinterDataEx(admin_, "Config", "Interpoint", REG_DWORD, two.data(), 4), 0u);
  ClosePrinter(h);
}

TEST_F(Spooler, TwoProcessesWritingOnePrintersDataLoseNothing) {
  constexpr int kEach = 400;
  // Each probe opens the printer and then waits at the start line. release lets all three writers
  // begin together while this process writes too.
  plat::testing::StartLine start;
  std::vector<std::unique_ptr<plat::testing::ChildProcess>> children;
  for (const char* prefix : {"first", "second"}) {
    children.push_back(std::make_unique<plat::testing::ChildProcess>(
        std::vector<std::string>{SPOOL_PROBE, "write", kPrinter, prefix, std::to_string(kEach)}, start.gate()));
    ASSERT_TRUE(children.back()->started());
  }
  start.release();
  // This process writes too, at the same time.
  for (int i = 0; i < kEach; ++i) ASSERT_EQ(set(admin_, "Config", "third" + std::to_string(i), REG_DWORD, dword(i)), 0u);
  for (auto& child : children) EXPECT_EQ(child->wait(), 0) << child->output();

  std::vector<PrinterDataValue> values;
  ASSERT_EQ(EnumPrinterDataEx(admin_, "Config", &values), 0u);
  // The three prefixes give 1200 distinct names, so a lost write shows up as a short count or a
  // missing value.
  EXPECT_EQ(values.size(), 3u * kEach);
  for (const char* prefix : {"first", "second", "third"}) {
    for (int i = 0; i < kEach; ++i) {
      std::vector<BYTE> got;
      ASSERT_EQ(get(admin_, "Config", prefix + std::to_string(i), &got), 0u) << prefix << i;
      EXPECT_EQ(got, dword(i));
    }
  }
}
