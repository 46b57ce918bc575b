/*
 * Tests the fault table that plat::faults::inject fills and plat::faults::take reads. A row holds
 * an operation, a target, an error, a count and a skip. A matching take first answers 0 for the
 * skipped calls, then answers the error until the count runs out; a count of -1 never runs out.
 * Operations match exactly, targets match without case, and "*" matches any target. Rows are used
 * in injection order, clear drops them all, and they reach a child process on the same root.
 */
#include "platform/store/faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/registry.h"
#include "platform/store/tests/child_process.h"
#include "platform/testkit/temp_root.h"

using namespace win;
using plat::testing::TempRoot;

namespace {

// The answers of `calls` successive take() calls.
std::vector<DWORD> takes(std::string_view operation, std::string_view target, int calls) {
  // Keeps each answer in call order, so one vector shows which calls passed and which failed.
  std::vector<DWORD> out;
  for (int i = 0; i < calls; ++i) out.push_back(plat::faults::take(operation, target));
  return out;
}

}  // namespace

TEST(Faults, CountSkipAndEveryCall) {
  struct Case {
    const char* name;
    int count;
    int skip;
    std::vector<DWORD> expected;
  } cases[] = {
      {"once", 1, 0, {5, 0, 0, 0}},
      {"twice", 2, 0, {5, 5, 0, 0}},
      {"after two good calls", 1, 2, {0, 0, 5, 0}},
      {"twice after one", 2, 1, {0, 5, 5, 0}},
      {"every call", -1, 0, {5, 5, 5, 5}},
      {"every call after one", -1, 1, {0, 5, 5, 5}},
      {"zero count is nothing", 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh root, because otherwise an every-call row from one case would still
    // answer in the next.
    TempRoot root;
    // With count 1 and skip 2, calls one and two answer 0, call three answers 5
    // (ERROR_ACCESS_DENIED) and call four answers 0.
    plat::faults::inject("RegQueryValueEx", "Interpoint", ERROR_ACCESS_DENIED, c.count, c.skip);
    EXPECT_EQ(takes("RegQueryValueEx", "Interpoint", 4), c.expected) << c.name;
  }
}

TEST(Faults, MatchesOperationExactlyAndTargetWithoutCase) {
  TempRoot root;
  plat::faults::inject("GetPrinterDataEx", "Interpoint", ERROR_NOT_READY, -1);
  // Matches any target, including the empty one.
  plat::faults::inject("OpenPrinter", "*", ERROR_INVALID_PRINTER_NAME, -1);
  struct Case {
    const char* operation;
    const char* target;
    DWORD expected;
  } cases[] = {
      {"GetPrinterDataEx", "Interpoint", ERROR_NOT_READY},
      {"GetPrinterDataEx", "INTERPOINT", ERROR_NOT_READY},
      {"GetPrinterDataEx", "Interpoints", 0},
      {"GetPrinterDataEx", "", 0},
      {"SetPrinterDataEx", "Interpoint", 0},
      {"OpenPrinter", "Ostrel Embosser", ERROR_INVALID_PRINTER_NAME},
      {"OpenPrinter", "", ERROR_INVALID_PRINTER_NAME},
      {"ClosePrinter", "Ostrel Embosser", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::faults::take(c.operation, c.target), c.expected) << c.operation << " " << c.target;
  plat::faults::clear();
  EXPECT_EQ(plat::faults::take("GetPrinterDataEx", "Interpoint"), 0u);
  EXPECT_EQ(plat::faults::take("OpenPrinter", "x"), 0u);
}

TEST(Faults, TheFirstMatchingRowIsConsumedFirst) {
  TempRoot root;
  plat::faults::inject("RegSetValueEx", "*", ERROR_DISK_FULL, 1);
  // Both rows match "name". The "*" row was injected first, so it answers first, and the "Name"
  // row answers only after it is spent.
  plat::faults::inject("RegSetValueEx", "Name", ERROR_WRITE_FAULT, 1);
  EXPECT_EQ(takes("RegSetValueEx", "name", 3), (std::vector<DWORD>{ERROR_DISK_FULL, ERROR_WRITE_FAULT, 0}));
}

TEST(Faults, RegistryCallsFailAsInjectedAndChangeNothing) {
  TempRoot root;
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "Interpoint", 1), 0);
  plat::faults::inject("RegSetValueEx", "Interpoint", ERROR_WRITE_FAULT);
  EXPECT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "Interpoint", 2), ERROR_WRITE_FAULT);
  EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "Interpoint"), 1u);

  // The lowercase target still hits the value. This row answers one read only, since the plain
  // read that follows gets the stored 1.
  plat::faults::inject("RegQueryValueEx", "interpoint", ERROR_NOT_READY);
  DWORD error = 0;
  EXPECT_FALSE(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "Interpoint", &error));
  EXPECT_EQ(error, ERROR_NOT_READY);
  EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "Interpoint"), 1u);

  plat::faults::inject("RegOpenKeyEx", "SOFTWARE\\Korvane", ERROR_ACCESS_DENIED);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\korvane", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
}

TEST(Faults, ReachAnotherProcessOnTheSameRoot) {
  TempRoot root;
  plat::faults::inject("LoadLibrary", "drvrender.dll", ERROR_MOD_NOT_FOUND, 2, 1);
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) {
    // Each child runs the probe's take command with the target in another case; 126 is
    // ERROR_MOD_NOT_FOUND.
    plat::testing::ChildProcess child({STORE_PROBE, "take", "LoadLibrary", "DRVRENDER.DLL"});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    answers.push_back(child.output());
  }
  // The skip and the count are shared: each process consumed one.
  EXPECT_EQ(answers, (std::vector<std::string>{"0\n", "126\n", "126\n", "0\n"}));
  EXPECT_EQ(plat::faults::take("LoadLibrary", "drvrender.dll"), 0u);
}
