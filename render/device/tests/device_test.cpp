/*
 * Exercises the device lifecycle against a test printer: hook slots, gamma, reading the debug
 * level under injected read failures, cleanup after allocation failures, freeing an unfinished
 * document, and the reset's move and copy. Each device gets a DEVMODE whose private part is
 * exactly one OEMDEV. enable stores the returned record in the device object, so OEMDisablePDEV
 * and OEMResetPDEV can find it. Allocator totals taken before and after show that each path frees
 * what it made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/heap.h"
#include "platform/store/faults.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/device/device.h"
#include "render/device/oemdev.h"
#include "render/settings/tests/settings_fixture.h"

using namespace drvrender;
using drvrender::testing::kPrinter;

namespace {

// A DEVMODE with the plug-in's section as its whole private part.
struct DevModeBytes {
  alignas(8) win::BYTE bytes[sizeof(win::DEVMODE) + sizeof(OEMDEV)];
  win::DEVMODE* dm() { return reinterpret_cast<win::DEVMODE*>(bytes); }
  void* oem() { return bytes + sizeof(win::DEVMODE); }
};

// The default header declares 12 bytes, the exact size of OEMDEV, so the section passes the size
// checks.
void fillDevMode(DevModeBytes& d, OEMDEV part = {{12, kOemSignature, kOemVersion}}) {
  std::memset(d.bytes, 0, sizeof d.bytes);
  d.dm()->dmSize = sizeof(win::DEVMODE);
  d.dm()->dmDriverExtra = sizeof(OEMDEV);
  std::memcpy(d.oem(), &part, sizeof part);
}

win::BOOL someDriverFunction() { return win::TRUE; }

class Device : public drvrender::testing::PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    fillDevMode(devmode);
    device.dwSize = sizeof device;
    device.hPrinter = printer;
    device.pPublicDM = devmode.dm();
    device.pOEMDM = devmode.oem();
  }
  XPDV* enable(win::DEVOBJ& d, const win::DRVENABLEDATA* ded = nullptr) {
    win::GDIINFO gdi{};
    XPDV* x = OEMEnablePDEV(&d, kPrinter, 0, nullptr, sizeof gdi, &gdi, 0, nullptr, ded);
    d.pdevOEM = x;
    return x;
  }
  DevModeBytes devmode;
  win::DEVOBJ device{};
};

}  // namespace

TEST_F(Device, SlotsFollowTheDriversEnableData) {
  // The driver lists every other hook's index, plus some it has but the plug-in does not hook.
  std::vector<win::DRVFN> fns;
  // Only even slots are listed, so the check below expects exactly those filled; the extra
  // DrvEnablePDEV entry must land in no slot.
  for (int slot = 0; slot < kHookCount; slot += 2)
    fns.push_back({kHookIndexes[slot], reinterpret_cast<win::PFN>(&someDriverFunction)});
  fns.push_back({win::INDEX_DrvEnablePDEV, reinterpret_cast<win::PFN>(&someDriverFunction)});
  win::DRVENABLEDATA ded{win::PRINTER_OEMINTF_VERSION, static_cast<win::ULONG>(fns.size()), fns.data()};
  XPDV* x = enable(device, &ded);
  ASSERT_NE(x, nullptr);
  for (int slot = 0; slot < kHookCount; ++slot)
    EXPECT_EQ(x->driverFunctions[slot] != nullptr, slot % 2 == 0) << "slot " << slot;
  OEMDisablePDEV(&device);
  EXPECT_EQ(device.pdevOEM, nullptr);

  XPDV* bare = enable(device, nullptr);
  ASSERT_NE(bare, nullptr);
  for (int slot = 0; slot < kHookCount; ++slot) EXPECT_EQ(bare->driverFunctions[slot], nullptr);
  OEMDisablePDEV(&device);
}

TEST_F(Device, GammaIsSetOnlyInABlockThatHoldsIt) {
  win::GDIINFO gdi{};
  gdi.ciDevice.RedGamma = 20000;
  XPDV* x = OEMEnablePDEV(&device, kPrinter, 0, nullptr, sizeof gdi, &gdi, 0, nullptr, nullptr);
  device.pdevOEM = x;
  EXPECT_EQ(gdi.ciDevice.RedGamma, 0xffffu);
  EXPECT_EQ(gdi.ciDevice.GreenGamma, 0xffffu);
  EXPECT_EQ(gdi.ciDevice.BlueGamma, 0xffffu);
  EXPECT_EQ(gdi.ulPhysicalPixelGamma, win::PPG_SRGB);
  OEMDisablePDEV(&device);

  win::GDIINFO small{};
  // A block four bytes short of GDIINFO is left untouched.
  x = OEMEnablePDEV(&device, kPrinter, 0, nullptr, sizeof small - 4, &small, 0, nullptr, nullptr);
  device.pdevOEM = x;
  EXPECT_EQ(small.ciDevice.RedGamma, 0u);
  OEMDisablePDEV(&device);
}

TEST_F(Device, LogLevelFromDebugLevel) {
  struct Case {
    const char* what;
    bool stored;
    int fault;  // GetPrinterDataEx failures on "DebugLevel" before the reads
    int level;
  };
  const Case cases[] = {
      {"stored 2", true, 0, 2},
      {"device handle cannot read it: read through the reopened printer", true, 1, 2},
      {"neither can", true, 2, 0},
      {"missing", false, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.stored)
      setDword("DebugLevel", 2);
    else
      deleteValue("DebugLevel");
    setLogLevel(kLogOff);
    // With one failure the device-handle read fails and the reread through the reopened printer
    // succeeds; with two both fail and the level falls to 0.
    if (c.fault) plat::faults::inject("GetPrinterDataEx", "DebugLevel", 5, c.fault);
    ASSERT_NE(enable(device), nullptr) << c.what;
    EXPECT_EQ(logLevel(), c.level) << c.what;
    OEMDisablePDEV(&device);
    plat::faults::clear();
  }
}

TEST_F(Device, AllocationFailuresLeaveNothingBehind) {
  win::DWORD before = gTotalBytesAlloc.load();
  for (int after : {0, 1}) {
    // Each case makes enabling fail at a different allocation; either way the total must return to
    // its starting value.
    plat::failAllocations(after, 1);
    EXPECT_EQ(enable(device), nullptr) << "failure after " << after;
    plat::failAllocations(-1, -1);
    EXPECT_EQ(gTotalBytesAlloc.load(), before);
  }
}

TEST_F(Device, DisableFreesADocumentThatNeverEnded) {
  win::DWORD before = gTotalBytesAlloc.load();
  XPDV* x = enable(device);
  x->pTextPage = TextPage_new(100, 20, kTextPageEmboss);
  x->doc_buffer = myallocArray<DocBufferEntry>(kDocBufferEntries);
  x->doc_buf_size = kDocBufferEntries;
  // An owned entry with a 10-byte ink block and a 20-byte emboss block, matching inkSize 10 and
  // embossSize 20.
  x->doc_buffer[0] = {static_cast<win::BYTE*>(mymalloc(10)), static_cast<win::BYTE*>(mymalloc(20)), 20, 10, 1};
  x->pEmptyInkPage = static_cast<win::BYTE*>(mymalloc(8));
  x->doc_buffer[1] = {x->pEmptyInkPage, nullptr, 0, 8, 0};  // shared: freed once, with the empty page
  x->pPatterns3x3 = mymalloc(64);
  OEMDisablePDEV(&device);
  EXPECT_EQ(gTotalBytesAlloc.load(), before);
}

TEST_F(Device, ResetMovesTheDocumentAndCopiesTheSettings) {
  win::DWORD before = gTotalBytesAlloc.load();
  // The copy shares the printer handle and the DEVMODE, so both devices enable alike.
  win::DEVOBJ deviceB = device;
  XPDV* a = enable(device);
  XPDV* b = enable(deviceB);
  ASSERT_TRUE(a && b);
  a->pTextPage = TextPage_new(100, 20, kTextPageEmboss);
  a->pFullInkPage = TextPage_new(30, 30, kTextPageInk);
  a->doc_buffer = myallocArray<DocBufferEntry>(kDocBufferEntries);
  a->doc_buf_size = kDocBufferEntries;
  a->PageCount = 3;
  a->dwJobId = 42;
  a->dwCenterfoldPage = 5;
  std::memcpy(a->szDocName, u"Letter", sizeof u"Letter");
  a->pConfig->dwTwoInOne = 1;
  a->pConfig->pRects = myallocArray<VoicEyeRectangle>(2);
  a->pConfig->dwRectCount = 2;
  b->pTextPageInk = TextPage_new(10, 10, kTextPageInk);  // a stray layer of B's own is not leaked
  TextPage* layer = a->pTextPage;
  VoicEyeRectangle* rects = a->pConfig->pRects;

  // A second handle lets the test see copySettings give the new record the new device's handle.
  win::HANDLE otherHandle = open();
  deviceB.hPrinter = otherHandle;
  ASSERT_TRUE(OEMResetPDEV(&device, &deviceB));
  EXPECT_EQ(b->pTextPage, layer);
  EXPECT_EQ(a->pTextPage, nullptr);
  EXPECT_EQ(a->pFullInkPage, nullptr);
  EXPECT_EQ(a->doc_buffer, nullptr);
  EXPECT_EQ(b->doc_buf_size, kDocBufferEntries);
  EXPECT_EQ(b->PageCount, 3u);
  EXPECT_EQ(b->dwJobId, 42u);
  EXPECT_EQ(b->dwCenterfoldPage, 5u);
  EXPECT_EQ(std::u16string(b->szDocName), u"Letter");
  EXPECT_EQ(b->pConfig->dwTwoInOne, 1u);
  EXPECT_EQ(b->pConfig->pRects, rects);
  EXPECT_EQ(a->pConfig->pRects, nullptr);
  EXPECT_EQ(b->pConfig->hPrinter, otherHandle);
  // B keeps its own recorded size after the copy.
  EXPECT_EQ(b->pConfig->dwSize, sizeof(Config));

  OEMDisablePDEV(&device);  // frees nothing of the document
  // B's moved layer is still allocated after A is disabled.
  EXPECT_NE(b->pTextPage->dwAllocSize, 0u);
  // The moved document and rectangles now belong to B and are freed only through it; the closing
  // total shows nothing was freed twice or left behind.
  freeMemory(b->pConfig, b);
  OEMDisablePDEV(&deviceB);
  win::ClosePrinter(otherHandle);
  EXPECT_EQ(gTotalBytesAlloc.load(), before);
}

TEST_F(Device, ResetCopiesSettingsOnlyBetweenRecordsOfOneVersion) {
  win::DEVOBJ deviceB = device;
  XPDV* a = enable(device);
  XPDV* b = enable(deviceB);
  a->pConfig->dwTwoInOne = 1;
  // A different version on the old record blocks the settings copy, so B keeps its default of 0.
  a->pConfig->dwVersion = 2;
  EXPECT_TRUE(OEMResetPDEV(&device, &deviceB));
  EXPECT_EQ(b->pConfig->dwTwoInOne, 0u);
  OEMDisablePDEV(&device);
  OEMDisablePDEV(&deviceB);

  win::DEVOBJ none{};
  // A device without a record makes the reset fail.
  EXPECT_FALSE(OEMResetPDEV(&none, &deviceB));
}

TEST(OemPart, FoundOnlyInsideThePrivatePart) {
  struct Case {
    const char* what;
    win::WORD extra;
    long offset;  // of pOEMDM from the end of the public part; -1: null
    win::DWORD headerSize;
    bool found;
  };
  // Worked bounds: 20 + 12 = 32 fits a 32-byte private part exactly; 16 + 12 = 28 runs past 24; a
  // declared 16 exceeds the 12 bytes left; a declared 4 is below sizeof(OEMDEV).
  const Case cases[] = {
      {"the whole private part", 12, 0, 12, true},
      {"further in a longer private part", 32, 20, 12, true},
      {"missing", 12, -1, 12, false},
      {"no private part", 0, 0, 12, false},
      {"inside the public part", 12, -12, 12, false},
      {"runs past the private part", 24, 16, 12, false},
      {"header claims more than there is", 12, 0, 16, false},
      {"header smaller than itself", 12, 0, 4, false},
  };
  for (const Case& c : cases) {
    // 64 spare bytes give room for every case's offset and private-part length.
    alignas(8) win::BYTE bytes[sizeof(win::DEVMODE) + 64] = {};
    auto* dm = reinterpret_cast<win::DEVMODE*>(bytes);
    dm->dmSize = sizeof(win::DEVMODE);
    dm->dmDriverExtra = c.extra;
    win::DEVOBJ d{};
    d.pPublicDM = dm;
    // -1 leaves pOEMDM null; -12 places the section in the last bytes of the public part.
    if (c.offset >= -12 && c.offset != -1) {
      win::BYTE* at = bytes + sizeof(win::DEVMODE) + c.offset;
      OEMDEV part{{c.headerSize, kOemSignature, kOemVersion}};
      std::memcpy(at, &part, sizeof part);
      d.pOEMDM = at;
    }
    OEMDEV out;
    EXPECT_EQ(readOemPart(&d, &out), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(out.dmOEMExtra.dwSignature, kOemSignature) << c.what;
    }
  }
}
