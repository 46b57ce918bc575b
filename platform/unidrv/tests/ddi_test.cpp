/*
 * Checks findFunction on a DRVENABLEDATA table: it returns the first entry with the index,
 * searches only the first count entries, and gives null for an absent index, a null table or a
 * null DRVENABLEDATA.
 */
#include <gtest/gtest.h>

#include "platform/unidrv/ddi.h"

using namespace win;

namespace {
BOOL startDocA(SURFOBJ*, const char16_t*, DWORD) { return TRUE; }
BOOL startDocB(SURFOBJ*, const char16_t*, DWORD) { return FALSE; }
BOOL endDoc(SURFOBJ*, FLONG) { return TRUE; }
}  // namespace

TEST(EnableData, FindFunctionByIndex) {
  // INDEX_DrvStartDoc appears twice with distinct functions, so the test can tell which one is
  // returned.
  DRVFN fns[] = {
      {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&startDocA)},
      {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&endDoc)},
      {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&startDocB)},
  };
  DRVENABLEDATA ded{PRINTER_OEMINTF_VERSION, 3, fns};
  EXPECT_EQ(plat::unidrv::findFunction(&ded, INDEX_DrvStartDoc), reinterpret_cast<PFN>(&startDocA));
  EXPECT_EQ(plat::unidrv::findFunction(&ded, INDEX_DrvEndDoc), reinterpret_cast<PFN>(&endDoc));
  EXPECT_EQ(plat::unidrv::findFunction(&ded, INDEX_DrvTextOut), nullptr);
  DRVENABLEDATA shortTable{PRINTER_OEMINTF_VERSION, 1, fns};
  EXPECT_EQ(plat::unidrv::findFunction(&shortTable, INDEX_DrvEndDoc), nullptr);
  DRVENABLEDATA empty{PRINTER_OEMINTF_VERSION, 5, nullptr};
  EXPECT_EQ(plat::unidrv::findFunction(&empty, INDEX_DrvStartDoc), nullptr);
  EXPECT_EQ(plat::unidrv::findFunction(nullptr, INDEX_DrvStartDoc), nullptr);
}
