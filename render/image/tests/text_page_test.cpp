/*
 * Checks TextPage against the counting allocator: a new page's block size and blank value for each
 * kind, the sizes it refuses, the 255 read outside the image, block maxima, and a copy that does
 * not share the original's bytes.
 */
#include <gtest/gtest.h>

#include "platform/testkit/temp_root.h"
#include "render/base/alloc.h"
#include "render/image/text_page.h"

using namespace drvrender;

TEST(TextPage, NewIsBlankForItsKindAndCountsItsBytes) {
  plat::testing::TempRoot root;
  win::DWORD before = gTotalBytesAlloc.load();
  struct Case {
    win::INT kind;
    win::BYTE blank;
  };
  for (Case c : {Case{kTextPageInk, 0xFF}, Case{kTextPageEmboss, 0}}) {
    TextPage* page = TextPage_new(30, 10, c.kind);
    ASSERT_NE(page, nullptr);
    // 30 by 10 with 16 spare rows and columns: (30 + 16) * (10 + 16) = 1196 image bytes after the
    // header.
    EXPECT_EQ(page->dwAllocSize, sizeof(TextPage) + 46u * 26u);
    EXPECT_EQ(gTotalBytesAlloc.load(), before + page->dwAllocSize);
    EXPECT_EQ(TextPage_get(page, 0, 0), c.blank);
    EXPECT_EQ(TextPage_get(page, 29, 9), c.blank);
    EXPECT_EQ(page->minw, -1);
    EXPECT_EQ(page->maxh, 0);
    TextPage_delete(page);
    EXPECT_EQ(gTotalBytesAlloc.load(), before);
  }
}

TEST(TextPage, RefusesBadSizes) {
  plat::testing::TempRoot root;
  EXPECT_EQ(TextPage_new(0, 10, kTextPageInk), nullptr);
  EXPECT_EQ(TextPage_new(10, -1, kTextPageInk), nullptr);
  // Kind 3 is neither ink nor emboss; the last size passes the sign checks but exceeds
  // kMaxTextPageBytes.
  EXPECT_EQ(TextPage_new(10, 10, 3), nullptr);
  EXPECT_EQ(TextPage_new(0x7FFFFFF0, 0x7FFFFFF0, kTextPageEmboss), nullptr);
}

TEST(TextPage, ReadsOutsideGive255AndBlocksTakeTheMaximum) {
  plat::testing::TempRoot root;
  TextPage* page = TextPage_new(8, 4, kTextPageEmboss);
  ASSERT_NE(page, nullptr);
  TextPage_bits(page)[1 * TextPage_stride(page) + 2] = 2;
  TextPage_bits(page)[2 * TextPage_stride(page) + 3] = 1;
  struct Case {
    win::INT x, y, w, h;
    win::BYTE max;
  };
  // The bytes set are 2 at (2,1) and 1 at (3,2). A block reaching column 8, column -1 or past
  // INT_MAX reads 255, and the last case must not let x + 1 wrap to a negative.
  const Case cases[] = {
      {0, 0, 2, 2, 0}, {2, 1, 1, 1, 2}, {2, 1, 2, 2, 2}, {3, 2, 2, 2, 1}, {7, 3, 2, 1, 255}, {-1, 0, 1, 1, 255},
      {0x7FFFFFFF, 0, 2, 1, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextPage_maxBlock(page, c.x, c.y, c.w, c.h), c.max) << c.x << "," << c.y;
  // Column 8 and row 4 lie in the spare area, yet reads there still give 255.
  EXPECT_EQ(TextPage_get(page, 8, 0), 255);
  EXPECT_EQ(TextPage_get(page, 0, 4), 255);

  TextPage* copy = TextPage_getCopy(page);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TextPage_get(copy, 2, 1), 2);
  TextPage_clear(page);
  EXPECT_EQ(TextPage_get(page, 2, 1), 0);
  EXPECT_EQ(TextPage_get(copy, 2, 1), 2) << "the copy is its own block";
  TextPage_delete(copy);
  TextPage_delete(page);
}
