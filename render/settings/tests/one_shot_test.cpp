/*
 * Tests the readers that take one-shot requests from the test printer's "Config" data.
 * ControlFlags is a control string stored as bytes; VoicEyeRect is a header followed by
 * rectangles. Each request is applied to a Config and then emptied, keeping the value's type. The
 * tests use PrinterTest for the printer and its values. They check that gTotalBytesAlloc is back
 * where it started to show every buffer was released, and use plat::faults::inject to make a
 * single spooler call fail. The last test checks Config_rectAppliesToPage, which decides which
 * rectangles apply to which page from the stored flags.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/store/faults.h"
#include "render/base/alloc.h"
#include "render/settings/tests/settings_fixture.h"

using namespace drvrender;
using drvrender::testing::kPrinter;

namespace {

// Fixture with its own name so these tests share PrinterTest's setup and teardown.
class OneShot : public drvrender::testing::PrinterTest {};

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
void putLe32(std::vector<win::BYTE>& out, win::DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<win::BYTE>(v >> (8 * i)));
}

// A VoicEyeRect value: header, then `rects` rectangles of four words each.
std::vector<win::BYTE> voicEye(win::DWORD word, win::DWORD kind, win::DWORD count, win::DWORD flags,
                               const std::vector<VoicEyeRectangle>& rects) {
  // Four header words make 16 bytes, and each rectangle adds 16 more, so one rectangle gives a
  // 32-byte value.
  std::vector<win::BYTE> out;
  putLe32(out, word);
  putLe32(out, kind);
  putLe32(out, count);
  putLe32(out, flags);
  for (const auto& r : rects) {
    // A negative coordinate keeps its bits through the cast, so -5 is written as 0xFFFFFFFB and
    // reads back as -5.
    putLe32(out, static_cast<win::DWORD>(r.left));
    putLe32(out, static_cast<win::DWORD>(r.top));
    putLe32(out, static_cast<win::DWORD>(r.right));
    putLe32(out, static_cast<win::DWORD>(r.bottom));
  }
  return out;
}

}  // namespace

TEST_F(OneShot, ControlFlagsIsAppliedAndErased) {
  Config* c = newConfig();
  setBinaryText("ControlFlags", "TWOINONE=TRUE,INKMODE=TRUE,EMBOSSMODE=TRUE");
  // All three keywords are applied; only dwTwoInOne is checked, as the one that starts at zero in
  // a new record.
  EXPECT_EQ(Config_readControlFlags(c, kPrinter), 0);
  EXPECT_EQ(c->dwTwoInOne, 1u);
  auto v = value("ControlFlags");
  ASSERT_TRUE(v);
  // The value stays present with zero bytes instead of being deleted.
  EXPECT_EQ(v->type, 3u) << "erased with its own type";
  EXPECT_TRUE(v->data.empty());
}

TEST_F(OneShot, ControlFlagsReaderCases) {
  struct Case {
    const char* what;
    bool present;
    win::DWORD type;
    std::string bytes;
    long result;
    bool applied;
    bool erased;
  };
  // "TWOINONE=1," is 11 bytes, so the value exceeds kMaxControlFlagsBytes by 11; the row expects
  // 13, nothing applied, and the bytes still erased.
  const std::string tooLong = "TWOINONE=1," + std::string(kMaxControlFlagsBytes, ',');
  // Per the rows, a missing value returns 2 and a REG_SZ value returns -2 but is still erased.
  // Bytes after a NUL are never parsed, so TWOINONE=1 there stays unapplied.
  const Case cases[] = {
      {"missing", false, 3, "", 2, false, false},
      {"empty", true, 3, "", 0, false, false},
      {"REG_SZ", true, 1, std::string("T\0W\0O\0I\0N\0O\0N\0E\0=\0001\0\0\0", 22), -2, false, true},
      {"stops at a NUL", true, 3, std::string("INKMODE=1\0TWOINONE=1", 20), 0, false, true},
      {"larger than a request may be", true, 3, tooLong, 13, false, true},
      {"applied", true, 3, "twoinone=1", 0, true, true},
  };
  for (const Case& k : cases) {
    Config* c = newConfig();
    // Each row starts without the value, so "missing" really is missing and no row inherits bytes
    // from the last.
    deleteValue("ControlFlags");
    if (k.present) setValue("ControlFlags", k.type, std::vector<win::BYTE>(k.bytes.begin(), k.bytes.end()));
    // Snapshot of the allocation counter; equality afterwards shows the reader freed whatever it
    // allocated, on failure paths too.
    win::DWORD before = gTotalBytesAlloc.load();
    EXPECT_EQ(Config_readControlFlags(c, kPrinter), k.result) << k.what;
    EXPECT_EQ(gTotalBytesAlloc.load(), before) << k.what << ": every buffer released";
    EXPECT_EQ(c->dwTwoInOne, k.applied ? 1u : 0u) << k.what;
    auto v = value("ControlFlags");
    // The reader never deletes the value, so a present value stays present.
    EXPECT_EQ(v.has_value(), k.present) << k.what;
    if (v) {
      // Empty either because the reader erased it or because it was stored with no bytes.
      EXPECT_EQ(v->data.empty(), k.erased || k.bytes.empty()) << k.what;
    }
  }
}

TEST_F(OneShot, AFailedEraseAppliesNothingAndKeepsTheRequest) {
  Config* c = newConfig();
  setBinaryText("ControlFlags", "TWOINONE=1");
  // SetPrinterDataEx fails once on ControlFlags with 5, as the retry below succeeding shows.
  plat::faults::inject("SetPrinterDataEx", "ControlFlags", 5, 1);
  // The erase comes before applying: when it fails, the code is returned, dwTwoInOne stays 0, and
  // all 10 bytes of "TWOINONE=1" remain.
  EXPECT_EQ(Config_readControlFlags(c, kPrinter), 5);
  EXPECT_EQ(c->dwTwoInOne, 0u);
  EXPECT_EQ(value("ControlFlags")->data.size(), 10u);
  // The next job tries again.
  EXPECT_EQ(Config_readControlFlags(c, kPrinter), 0);
  EXPECT_EQ(c->dwTwoInOne, 1u);
}

TEST_F(OneShot, APrinterThatCannotBeOpenedChangesNothing) {
  Config* c = newConfig();
  setBinaryText("ControlFlags", "TWOINONE=1");
  // An unknown name fails at OpenPrinter with ERROR_INVALID_PRINTER_NAME, before any value is
  // read.
  EXPECT_EQ(Config_readControlFlags(c, "No Such Printer"), static_cast<long>(win::ERROR_INVALID_PRINTER_NAME));
  // This fault makes only OpenPrinter on the real printer fail, so a failure to open changes
  // neither the record nor the stored request.
  plat::faults::inject("OpenPrinter", kPrinter, 5, 1);
  EXPECT_EQ(Config_readControlFlags(c, kPrinter), 5);
  EXPECT_EQ(c->dwTwoInOne, 0u);
  EXPECT_EQ(value("ControlFlags")->data.size(), 10u);
}

TEST_F(OneShot, VoicEyeRectReaderCases) {
  // Two rectangles whose fields differ, b holding a negative left, so memcmp tells them apart
  // after the round trip.
  const VoicEyeRectangle a{10, 20, 30, 40}, b{-5, 0, 100, 200};
  struct Case {
    const char* what;
    std::vector<win::BYTE> bytes;
    long result;
    win::DWORD count;
    bool erased;
  };
  // 32 bytes, trimmed to 31 on the next line: one short of a header plus one rectangle.
  std::vector<win::BYTE> short31 = voicEye(1, kVoicEyeKind, 1, 0, {a});
  short31.pop_back();
  // A count larger than the bytes is cut to the whole rectangles present, as 5 or 0xFFFFFFFF over
  // two rectangles gives 2. A zero first word, a kind other than kVoicEyeKind, or count 0 reads
  // nothing but still erases.
  const Case cases[] = {
      {"one rectangle", voicEye(1, kVoicEyeKind, 1, 0, {a}), 0, 1, true},
      {"31 bytes: neither read nor erased", short31, static_cast<long>(win::ERROR_INVALID_DATA), 0, false},
      {"count beyond the bytes: only those there", voicEye(7, kVoicEyeKind, 5, 1, {a, b}), 0, 2, true},
      {"huge count", voicEye(7, kVoicEyeKind, 0xFFFFFFFF, 1, {a, b}), 0, 2, true},
      {"word 0", voicEye(0, kVoicEyeKind, 1, 0, {a}), 0, 0, true},
      {"other kind", voicEye(1, 17751, 1, 0, {a}), 0, 0, true},
      {"count 0", voicEye(1, kVoicEyeKind, 0, 0, {a}), 0, 0, true},
      {"trailing half rectangle",
       [&] {
         // A count of 2 over one rectangle plus 8 stray bytes; only the one whole rectangle is
         // read.
         auto v = voicEye(1, kVoicEyeKind, 2, 0, {a});
         v.resize(v.size() + 8);
         return v;
       }(),
       0, 1, true},
  };
  for (const Case& k : cases) {
    Config* c = newConfig();
    setValue("VoicEyeRect", 3, k.bytes);
    win::DWORD before = gTotalBytesAlloc.load();
    EXPECT_EQ(Config_readVoicEyeRect(c, kPrinter), k.result) << k.what;
    EXPECT_EQ(c->dwRectCount, k.count) << k.what;
    if (k.count >= 1) {
      // Byte comparison, so the order of the four fields and the sign of negative values must both
      // survive.
      EXPECT_EQ(std::memcmp(&c->pRects[0], &a, sizeof a), 0) << k.what;
    }
    if (k.count >= 2) {
      EXPECT_EQ(std::memcmp(&c->pRects[1], &b, sizeof b), 0) << k.what;
    }
    // The rectangles cost exactly count times sizeof(VoicEyeRectangle) bytes until released, and
    // nothing when none were read.
    EXPECT_EQ(gTotalBytesAlloc.load(), before + k.count * sizeof(VoicEyeRectangle)) << k.what;
    EXPECT_EQ(value("VoicEyeRect")->data.empty(), k.erased) << k.what;
    // Releasing brings the counter back to the snapshot, so that is the only allocation the reader
    // made.
    Config_releaseRects(c);
    EXPECT_EQ(gTotalBytesAlloc.load(), before) << k.what;
  }
}

TEST_F(OneShot, NewRectanglesReplaceTheOldOnes) {
  Config* c = newConfig();
  win::DWORD before = gTotalBytesAlloc.load();
  auto three = voicEye(1, kVoicEyeKind, 3, 1, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}});
  // Three rectangles with flags 1.
  Config_parseVoicEyeData(c, three.data(), three.size());
  EXPECT_EQ(c->dwRectCount, 3u);
  EXPECT_EQ(c->dwRectFlags, 1u);
  auto one = voicEye(1, kVoicEyeKind, 1, 0, {{7, 7, 8, 8}});
  // A second value replaces both the count and the flags rather than adding to them.
  Config_parseVoicEyeData(c, one.data(), one.size());
  EXPECT_EQ(c->dwRectCount, 1u);
  EXPECT_EQ(c->dwRectFlags, 0u);
  EXPECT_EQ(c->pRects[0].left, 7);
  // Only one rectangle's worth stays allocated, so the three earlier ones were freed on
  // replacement.
  EXPECT_EQ(gTotalBytesAlloc.load(), before + sizeof(VoicEyeRectangle));
  Config_parseVoicEyeData(c, one.data(), 15);  // not even a header: ignored
  EXPECT_EQ(c->dwRectCount, 1u);
}

// With flags 1, rectangle r applies where r + page is odd. Page 1 takes rectangles 0 and 2, page 2
// takes 1 and 3. With flags 0, every rectangle applies to every page.
TEST(VoicEyeParity, WhichRectanglesApplyToWhichPage) {
  VoicEyeRectangle rects[4] = {};
  // Built by hand over a stack array, not through Config_new, so nothing is allocated and nothing
  // needs releasing.
  Config c{};
  c.pRects = rects;
  c.dwRectCount = 4;
  struct Case {
    win::DWORD flags;
    const char* applies;  // per page 1..4: four characters per page, one per rectangle 0..3
  };
  const Case cases[] = {
      {0, "1111" "1111" "1111" "1111"},
      {1, "1010" "0101" "1010" "0101"},
  };
  for (const Case& k : cases) {
    c.dwRectFlags = k.flags;
    for (win::DWORD page = 1; page <= 4; ++page)
      for (win::DWORD r = 0; r < 4; ++r)
        EXPECT_EQ(Config_rectAppliesToPage(&c, r, page), k.applies[(page - 1) * 4 + r] == '1')
            << "flags " << k.flags << " page " << page << " rectangle " << r;
  }
  // Index 4 equals dwRectCount, so it applies to no page whatever the flags.
  EXPECT_FALSE(Config_rectAppliesToPage(&c, 4, 1)) << "beyond the count";
}
