/*
 * Checks the log's level gating, its truncation and its path fallbacks against a temporary root,
 * then the counting allocator's running total and its detail-level lines. TearDown sets the level
 * back to off so the process-wide setting does not carry into other tests. Platform faults are
 * injected to force the fallback and failure paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/heap.h"
#include "platform/store/faults.h"
#include "platform/testkit/temp_root.h"
#include "render/base/alloc.h"
#include "render/base/log.h"

using namespace drvrender;

namespace {

// The path the tests expect when the common application-data lookup succeeds.
constexpr const char* kLog = "C:\\ProgramData\\Korvane\\LumoraDriver.log";

class DriverLog : public ::testing::Test {
 protected:
  void TearDown() override { setLogLevel(kLogOff); }
  std::string log() const { return plat::testing::readFile(root.host(kLog)); }
  plat::testing::TempRoot root;
};

}  // namespace

TEST_F(DriverLog, EachWriterWritesOnlyAtItsLevels) {
  struct Case {
    int level;
    bool general, detail, devmode;
  };
  // Levels 4 and -1 lie outside the enum and enable no writer, because each writer compares the
  // level for equality.
  const Case cases[] = {
      {0, false, false, false}, {1, true, false, false}, {2, true, true, false},
      {3, false, false, true},  {4, false, false, false}, {-1, false, false, false},
  };
  for (const Case& c : cases) {
    // Emptied before each case, so the comparison sees only that case's lines.
    plat::testing::writeFile(root.host(kLog), "");
    setLogLevel(c.level);
    logGeneral("general %d\n", c.level);
    logDetail("detail %d\n", c.level);
    logDevMode("devmode %d\n", c.level);
    std::string expected;
    if (c.general) expected += "general " + std::to_string(c.level) + "\n";
    if (c.detail) expected += "detail " + std::to_string(c.level) + "\n";
    if (c.devmode) expected += "devmode " + std::to_string(c.level) + "\n";
    EXPECT_EQ(log(), expected) << "level " << c.level;
  }
}

TEST_F(DriverLog, LongLinesAreCutAtTheFormatBuffer) {
  setLogLevel(kLogGeneral);
  std::string longText(5000, 'x');
  logGeneral("%s", longText.c_str());
  // The 4096-byte buffer minus its NUL leaves 4095 of the 5000 characters.
  EXPECT_EQ(log(), std::string(4095, 'x'));
}

TEST_F(DriverLog, FallsBackToTheDriveRootWithoutCommonAppData) {
  setLogLevel(kLogGeneral);
  // Makes the common application-data lookup fail so the drive-root path is taken.
  plat::faults::inject("SHGetFolderPath", "CommonAppData", 2, -1);
  EXPECT_EQ(driverLogPath(), "C:\\LumoraDriver.log");
  logGeneral("to the root\n");
  plat::faults::clear();
  EXPECT_EQ(plat::testing::readFile(root.host("C:\\LumoraDriver.log")), "to the root\n");
  // The usual log stays empty: the line went only to the root file.
  EXPECT_EQ(log(), "");
}

TEST_F(DriverLog, NothingIsWrittenWhenKorvaneCannotBeMade) {
  setLogLevel(kLogGeneral);
  // A file in the folder's place: the folder can be neither found nor made.
  plat::testing::writeFile(root.host("C:\\ProgramData\\Korvane"), "not a folder");
  EXPECT_EQ(driverLogPath(), "");
  logGeneral("dropped\n");
  // The blocking file is left as it was and no root file appears, so the line was dropped rather
  // than redirected.
  EXPECT_EQ(plat::testing::readFile(root.host("C:\\ProgramData\\Korvane")), "not a folder");
  EXPECT_FALSE(std::filesystem::exists(root.host("C:\\LumoraDriver.log")));
}

TEST_F(DriverLog, MakesTheKorvaneFolderWhenMissing) {
  setLogLevel(kLogGeneral);
  // Nothing in the setup makes the folder, so this first write has to create it before appending.
  logGeneral("first\n");
  EXPECT_EQ(log(), "first\n");
}

TEST_F(DriverLog, AllocatorKeepsTheTotalAndLogsAtDetailOnly) {
  setLogLevel(kLogDetail);
  win::DWORD before = gTotalBytesAlloc.load();
  auto* p = static_cast<unsigned char*>(mymalloc(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << "zero-filled";
  EXPECT_EQ(gTotalBytesAlloc.load(), before + 100);
  myfree(p);
  EXPECT_EQ(gTotalBytesAlloc.load(), before);
  std::string detail = log();
  EXPECT_NE(detail.find("mymalloc(): p=0x"), std::string::npos);
  EXPECT_NE(detail.find(", size=100, total=" + std::to_string(before + 100) + "\n"), std::string::npos);
  EXPECT_NE(detail.find("myfree(): p=0x"), std::string::npos);

  plat::testing::writeFile(root.host(kLog), "");
  setLogLevel(kLogGeneral);
  // At level 1 the allocator's detail lines are filtered out.
  myfree(mymalloc(10));
  EXPECT_EQ(log(), "") << "no allocator lines at level 1";
}

TEST_F(DriverLog, AllocatorEdges) {
  setLogLevel(kLogDetail);
  win::DWORD before = gTotalBytesAlloc.load();
  myfree(nullptr);
  EXPECT_EQ(log(), "myfree(): oops, trying to free NULL\n");
  EXPECT_EQ(gTotalBytesAlloc.load(), before);

  plat::testing::writeFile(root.host(kLog), "");
  // A zero-byte request returns null and logs it instead of allocating.
  EXPECT_EQ(mymalloc(0), nullptr);
  EXPECT_EQ(log(), "mymalloc(): oops, LPVOID=NULL\n");

  plat::testing::writeFile(root.host(kLog), "");
  plat::failAllocations(0, 1);
  EXPECT_EQ(mymalloc(64), nullptr);
  plat::failAllocations(-1, -1);
  EXPECT_EQ(log(), "mymalloc(): oops, NULL=GlobalAlloc( 64 )\n");
  // A failed allocation leaves the running total unchanged.
  EXPECT_EQ(gTotalBytesAlloc.load(), before);

  // SIZE_MAX/4 elements of eight bytes each overflow the byte count, so null is expected rather
  // than a wrapped, too-small block.
  EXPECT_EQ(myallocArray<std::uint64_t>(static_cast<std::size_t>(-1) / 4), nullptr) << "size overflow";
}

TEST_F(DriverLog, WcsdupCopiesWithItsNul) {
  win::DWORD before = gTotalBytesAlloc.load();
  EXPECT_EQ(mywcsdup(nullptr), nullptr);
  // An empty string yields null, the same as a null one.
  EXPECT_EQ(mywcsdup(u""), nullptr);
  char16_t* copy = mywcsdup(u"Braille");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Braille");
  // Seven characters plus the NUL at two bytes each: (7 + 1) × 2 = 16 bytes added to the total.
  EXPECT_EQ(gTotalBytesAlloc.load(), before + 16);
  myfree(copy);
  EXPECT_EQ(gTotalBytesAlloc.load(), before);
}
