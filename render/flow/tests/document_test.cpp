/*
 * Drives the document hooks end to end against a fixture that enables a device context over a
 * DEVMODE carrying the plug-in's private part. The driver's own start and end functions are
 * replaced by recorders, and its spool writer by an object that captures bytes. Each test enables
 * the device, then calls OEMStartDoc and OEMEndDoc (or InitPaperSize, or WriteSpoolerBuffer) and
 * checks the device record, the settings record, the recorded driver calls and the printer values.
 * The allocator's byte counter is read after setup and must be back at that figure at teardown, so
 * whatever the hooks allocate has to be freed by OEMEndDoc or OEMDisablePDEV.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/store/faults.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/device/device.h"
#include "render/device/oemdev.h"
#include "render/flow/document.h"
#include "render/settings/tests/settings_fixture.h"

using namespace drvrender;
using drvrender::testing::kPrinter;

namespace {

// What the driver's own document functions saw.
struct DriverCalls {
  int startDoc = 0;
  int endDoc = 0;
  // Kept apart from `name` because a null name and an empty one both leave `name` empty.
  bool nameWasNull = false;
  std::u16string name;
  win::DWORD jobId = 0;
  win::FLONG endFlags = 0;
} gCalls;

// Stands in for the driver's DrvStartDoc through fns[0] and always answers TRUE, so any FALSE from
// OEMStartDoc comes from the plug-in itself.
win::BOOL recordStartDoc(win::SURFOBJ*, const char16_t* name, win::DWORD jobId) {
  ++gCalls.startDoc;
  gCalls.nameWasNull = name == nullptr;
  gCalls.name = name ? name : u"";
  gCalls.jobId = jobId;
  return win::TRUE;
}

// Stands in for DrvEndDoc through fns[1]; the flags are recorded to check that they pass through
// unchanged.
win::BOOL recordEndDoc(win::SURFOBJ*, win::FLONG flags) {
  ++gCalls.endDoc;
  gCalls.endFlags = flags;
  return win::TRUE;
}

// The driver's side of the spool: keeps every byte it is given.
class CapturingDriver : public win::IPrintOemDriverUni {
 public:
  win::HRESULT QueryInterface(win::REFIID, void** ppv) override {
    *ppv = nullptr;
    return win::E_NOINTERFACE;
  }
  // Fixed counts, because the object is a fixture member and is never freed through Release.
  win::ULONG AddRef() override { return 1; }
  win::ULONG Release() override { return 1; }
  // Appends the bytes and reports all of them written with S_OK, so the results in the last test
  // come from this path.
  win::HRESULT DrvWriteSpoolBuf(win::PDEVOBJ, void* buffer, win::DWORD size, win::DWORD* written) override {
    bytes.append(static_cast<const char*>(buffer), size);
    *written = size;
    return win::S_OK;
  }
  std::string bytes;
};

// One block holding a DEVMODE with the plug-in's private part right after it, the layout that
// dmDriverExtra describes; alignas(8) keeps the cast to DEVMODE aligned.
struct DevModeBytes {
  alignas(8) win::BYTE bytes[sizeof(win::DEVMODE) + sizeof(OEMDEV)];
  win::DEVMODE* dm() { return reinterpret_cast<win::DEVMODE*>(bytes); }
  void* oem() { return bytes + sizeof(win::DEVMODE); }
};

class Document : public drvrender::testing::PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    // Reset here because gCalls is global and outlives each test.
    gCalls = DriverCalls{};
    std::memset(devmode.bytes, 0, sizeof devmode.bytes);
    win::DEVMODE* dm = devmode.dm();
    dm->dmSize = sizeof(win::DEVMODE);
    dm->dmDriverExtra = sizeof(OEMDEV);
    // Only these fields count as set, so the paper falls back to Letter: 2159 by 2794 tenths of a
    // millimetre, or 850 by 1100 pixels at 100 dpi.
    dm->dmFields = win::DM_ORIENTATION | win::DM_YRESOLUTION | win::DM_PRINTQUALITY | win::DM_COPIES;
    dm->dmOrientation = win::DMORIENT_PORTRAIT;
    dm->dmPrintQuality = 100;
    dm->dmYResolution = 100;
    dm->dmCopies = 1;
    // A private part whose size field 12 matches dmDriverExtra and whose signature and version are
    // the plug-in's; the refusal cases change one of these at a time.
    setOem({{12, kOemSignature, kOemVersion}});
    device.dwSize = sizeof device;
    device.hPrinter = printer;
    device.pPublicDM = dm;
    device.pOEMDM = devmode.oem();
    // The driver's start and end of document, reached through the DRVENABLEDATA that enable()
    // hands to OEMEnablePDEV.
    fns[0] = {win::INDEX_DrvStartDoc, reinterpret_cast<win::PFN>(&recordStartDoc)};
    fns[1] = {win::INDEX_DrvEndDoc, reinterpret_cast<win::PFN>(&recordEndDoc)};
    // Read after the base setup, so TearDown compares only what the device context and its
    // documents allocate.
    before = gTotalBytesAlloc.load();
  }
  void TearDown() override {
    // Disabled before the check so that the device record's own blocks are freed and counted.
    if (device.pdevOEM) OEMDisablePDEV(&device);
    EXPECT_EQ(gTotalBytesAlloc.load(), before) << "every allocation returned";
    PrinterTest::TearDown();
  }
  void setOem(OEMDEV part) { std::memcpy(devmode.oem(), &part, sizeof part); }
  // Enables the device context and points its spool writer at `driver`; passing false leaves out
  // the driver's document functions.
  XPDV* enable(bool withDriverFunctions = true) {
    win::DRVENABLEDATA ded{win::PRINTER_OEMINTF_VERSION, 2, fns};
    XPDV* x = OEMEnablePDEV(&device, kPrinter, 0, nullptr, 0, nullptr, 0, nullptr,
                            withDriverFunctions ? &ded : nullptr);
    device.pdevOEM = x;
    if (x) x->pDriverUni = &driver;
    surface.dhpdev = &device;
    // An 850 by 100 bitmap; the layer widths checked below follow from its 850 columns.
    surface.sizlBitmap = {850, 100};
    return x;
  }

  DevModeBytes devmode;
  win::DEVOBJ device{};
  win::SURFOBJ surface{};
  win::DRVFN fns[2];
  CapturingDriver driver;
  win::DWORD before = 0;
};

}  // namespace

TEST_F(Document, StartAllocatesTheDocumentAndEndFreesIt) {
  XPDV* x = enable();
  // The baseline for this document: start must add to it and end must bring it back exactly.
  win::DWORD enabled = gTotalBytesAlloc.load();
  ASSERT_TRUE(OEMStartDoc(&surface, u"Report", 17));
  EXPECT_EQ(gCalls.startDoc, 1);
  EXPECT_EQ(gCalls.name, u"Report");
  EXPECT_EQ(gCalls.jobId, 17u);
  EXPECT_EQ(x->dwJobId, 17u);
  EXPECT_EQ(std::u16string(x->szDocName), u"Report");
  ASSERT_NE(x->pTextPage, nullptr);
  EXPECT_EQ(x->pTextPage->m_Width, 850);
  // The bitmap's 100 rows plus 11 times rfy, which is 5 at 100 dpi: 100 + 55 = 155.
  EXPECT_EQ(x->pTextPage->m_Height, 100 + 11 * 5);
  ASSERT_NE(x->pTextPageInk, nullptr);
  // Three bytes per pixel, one per colour channel: 850 * 3 = 2550, at the bitmap's own height.
  EXPECT_EQ(x->pTextPageInk->m_Width, 850 * 3);
  EXPECT_EQ(x->pTextPageInk->m_Height, 100);
  ASSERT_NE(x->doc_buffer, nullptr);
  EXPECT_EQ(x->doc_buf_size, 1000u);
  EXPECT_EQ(x->textOnly, 1u);
  EXPECT_EQ(x->dwCenterfoldPage, 1u);
  EXPECT_GT(gTotalBytesAlloc.load(), enabled);

  // Flags 3 reach the driver unchanged, and the layers and buffer are freed and set to null.
  ASSERT_TRUE(OEMEndDoc(&surface, 3));
  EXPECT_EQ(gCalls.endDoc, 1);
  EXPECT_EQ(gCalls.endFlags, 3u);
  EXPECT_EQ(x->pTextPage, nullptr);
  EXPECT_EQ(x->pTextPageInk, nullptr);
  EXPECT_EQ(x->doc_buffer, nullptr);
  EXPECT_EQ(gTotalBytesAlloc.load(), enabled);
}

TEST_F(Document, JobsWithoutThePluginsPrivatePartAreRefused) {
  struct Case {
    const char* what;
    OEMDEV part;
    win::WORD driverExtra;
    bool pointer;
  };
  // Each case breaks one check on the private part: its signature, its version, its size field
  // against dmDriverExtra (16 over 12, or 12 over 8 and over 0), or the pointer itself.
  const Case cases[] = {
      {"another signature", {{12, 0x41424344, kOemVersion}}, 12, true},
      {"another version", {{12, kOemSignature, 2}}, 12, true},
      {"size beyond the private part", {{16, kOemSignature, kOemVersion}}, 12, true},
      {"private part too small", {{12, kOemSignature, kOemVersion}}, 8, true},
      {"no private part", {{12, kOemSignature, kOemVersion}}, 0, true},
      {"no section handed over", {{12, kOemSignature, kOemVersion}}, 12, false},
  };
  XPDV* x = enable();
  // Logging at general level so that the refusal line can be found.
  setLogLevel(kLogGeneral);
  for (const Case& c : cases) {
    setOem(c.part);
    devmode.dm()->dmDriverExtra = c.driverExtra;
    device.pOEMDM = c.pointer ? devmode.oem() : nullptr;
    clearLog();
    // A refused job never reaches the driver and allocates neither the layers nor the buffer.
    EXPECT_FALSE(OEMStartDoc(&surface, u"Doc", 5)) << c.what;
    EXPECT_EQ(gCalls.startDoc, 0) << c.what;
    EXPECT_EQ(x->pTextPage, nullptr) << c.what;
    EXPECT_EQ(x->doc_buffer, nullptr) << c.what;
    EXPECT_NE(log().find("OEMStartDoc(): returns E_FAIL\n"), std::string::npos) << c.what;
  }
  // Without a public DEVMODE the job is refused too; the pointer is restored afterwards.
  device.pPublicDM = nullptr;
  EXPECT_FALSE(OEMStartDoc(&surface, u"Doc", 5)) << "no DEVMODE at all";
  device.pPublicDM = devmode.dm();
}

TEST_F(Document, PageGeometryFromTheDevMode) {
  using namespace win;
  struct Case {
    const char* what;
    DWORD fields;
    short width, length, printQuality, yResolution, orientation;
    bool ok;
    DWORD rfx, rfy, gdiWidth, gdiHeight, embossWidth, embossHeight, landscape;
  };
  // The rf values are the resolution divided by 20 (600 dpi gives 30). Pixels are tenths of a
  // millimetre times dpi over 254, cut down (2970 * 600 / 254 = 7015.7 gives 7015). Cells are
  // pixels over rf, rounded up (826 / 5 = 165.2 gives 166). A print quality of 0 or below falls
  // back to the y resolution, and a zero width or a paper number alone leaves Letter.
  const Case cases[] = {
      {"Letter by default at 100 dpi", 0, 0, 0, 100, 100, 1, true, 5, 5, 850, 1100, 170, 220, 0},
      {"A4 at 600 dpi", DM_PAPERWIDTH | DM_PAPERLENGTH, 2100, 2970, 600, 600, 1, true, 30, 30, 4960, 7015, 166, 234, 0},
      {"odd cell count rounds up", DM_PAPERWIDTH | DM_PAPERLENGTH, 2100, 2794, 100, 100, 1, true, 5, 5, 826, 1100, 166,
       220, 0},
      {"no x resolution: the y resolution", 0, 0, 0, 0, 200, 1, true, 10, 10, 1700, 2200, 170, 220, 0},
      {"negative x resolution", 0, 0, 0, -3, 300, 1, true, 15, 15, 2550, 3300, 170, 220, 0},
      {"a width of 0 names no paper", DM_PAPERWIDTH, 0, 2970, 100, 100, 1, true, 5, 5, 850, 1100, 170, 220, 0},
      {"a paper number is not looked up yet", DM_PAPERSIZE, 0, 0, 100, 100, 1, true, 5, 5, 850, 1100, 170, 220, 0},
      {"landscape", 0, 0, 0, 100, 100, 2, true, 5, 5, 850, 1100, 170, 220, 1},
      {"larger than 32767 pixels", DM_PAPERWIDTH | DM_PAPERLENGTH, 8410, 11890, 1200, 1200, 1, false,
       0, 0, 0, 0, 0, 0, 0},
      {"less than a pixel per cell", 0, 0, 0, 19, 19, 1, false, 0, 0, 0, 0, 0, 0, 0},
  };
  XPDV* x = enable();
  for (const Case& c : cases) {
    DEVMODE* dm = devmode.dm();
    // Orientation, print quality and y resolution always count as set; only the paper fields vary
    // between cases.
    dm->dmFields = c.fields | DM_ORIENTATION | DM_PRINTQUALITY | DM_YRESOLUTION;
    dm->dmPaperWidth = c.width;
    dm->dmPaperLength = c.length;
    dm->dmPrintQuality = c.printQuality;
    dm->dmYResolution = c.yResolution;
    dm->dmOrientation = c.orientation;
    // The failing cases are 8410 * 1200 / 254 = 39732 pixels, above kMaxPagePixels, and 19 / 20 =
    // 0 pixels per cell.
    EXPECT_EQ(InitPaperSize(&surface), c.ok) << c.what;
    // Any page that InitPaperSize rejects also makes OEMStartDoc refuse the job.
    if (!c.ok) {
      EXPECT_FALSE(OEMStartDoc(&surface, u"Big", 1)) << c.what;
      continue;
    }
    EXPECT_EQ(x->rfx, c.rfx) << c.what;
    EXPECT_EQ(x->rfy, c.rfy) << c.what;
    EXPECT_EQ(x->gdiPaperWidth, c.gdiWidth) << c.what;
    EXPECT_EQ(x->gdiPaperHeight, c.gdiHeight) << c.what;
    EXPECT_EQ(x->embossWidth, c.embossWidth) << c.what;
    EXPECT_EQ(x->embossHeight, c.embossHeight) << c.what;
    EXPECT_EQ(x->landscape, c.landscape) << c.what;
  }
  // None of the refused starts called the driver.
  EXPECT_EQ(gCalls.startDoc, 0);
}

TEST_F(Document, OneShotValuesAreTakenAtStartAndRectanglesReleasedAtEnd) {
  XPDV* x = enable();
  setBinaryText("ControlFlags", "TWOINONE=1,INTERPOINT=1,LANDSCAPEMODE=1");
  // 32 bytes, the kMinVoicEyeBytes smallest: a 16-byte header followed by one 16-byte rectangle.
  std::vector<win::BYTE> rect = {1, 0, 0, 0, 0x56, 0x45, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                 10, 0, 0, 0, 10, 0, 0, 0, 50, 0, 0, 0, 50, 0, 0, 0};
  // Type 3 is REG_BINARY; Config_readVoicEyeRect answers -2 for any other type.
  setValue("VoicEyeRect", 3, rect);
  ASSERT_TRUE(OEMStartDoc(&surface, u"Doc", 1));
  EXPECT_EQ(x->pConfig->dwTwoInOne, 1u);
  // LANDSCAPEMODE sets the inverse landscape flag here because INTERPOINT is also set.
  EXPECT_EQ(x->pConfig->dwInverseLandscape, 1u);
  EXPECT_EQ(x->pConfig->dwRectCount, 1u);
  // Both one-shot values are erased once read, so the next document starts without them.
  EXPECT_TRUE(value("ControlFlags")->data.empty());
  EXPECT_TRUE(value("VoicEyeRect")->data.empty());
  ASSERT_TRUE(OEMEndDoc(&surface, 0));
  // OEMEndDoc releases the rectangles and zeroes their count.
  EXPECT_EQ(x->pConfig->dwRectCount, 0u);
  EXPECT_EQ(x->pConfig->pRects, nullptr);
}

TEST_F(Document, StartOfDocumentFixUps) {
  struct Case {
    const char* flags;
    win::DWORD ink, emboss, inverseLandscape, outputBin;
  };
  // Ink turned off is turned back on. With emboss also off, emboss becomes 1; with emboss on, it
  // becomes 2 (emboss only) unless TWOINONE is set. LANDSCAPEMODE inverts only together with
  // INTERPOINT, and the bin is 1 whenever emboss is not 0.
  const Case cases[] = {
      {"INKMODE=0,EMBOSSMODE=0", 1, 1, 0, 1},
      {"INKMODE=1,EMBOSSMODE=0", 1, 0, 0, 0},
      {"TWOINONE=1,INKMODE=0,EMBOSSMODE=1", 1, 1, 0, 1},
      {"INTERPOINT=0,LANDSCAPEMODE=1", 1, 1, 0, 1},
      {"INTERPOINT=1,LANDSCAPEMODE=1", 1, 1, 1, 1},
      {"INKMODE=0,EMBOSSMODE=1", 1, 2, 0, 1},
  };
  XPDV* x = enable();
  for (const Case& c : cases) {
    setBinaryText("ControlFlags", c.flags);
    ASSERT_TRUE(OEMStartDoc(&surface, u"Doc", 1)) << c.flags;
    EXPECT_EQ(x->pConfig->dwInkMode, c.ink) << c.flags;
    EXPECT_EQ(x->pConfig->dwEmbossMode, c.emboss) << c.flags;
    EXPECT_EQ(x->pConfig->dwInverseLandscape, c.inverseLandscape) << c.flags;
    EXPECT_EQ(x->pConfig->iOutputBin, c.outputBin) << c.flags;
    // Each case ends its document, so the next start is a fresh one and the allocation count
    // balances.
    ASSERT_TRUE(OEMEndDoc(&surface, 0));
  }
}

TEST_F(Document, ResetDCRestartResizesTheLayersAndKeepsTheDocument) {
  XPDV* x = enable();
  ASSERT_TRUE(OEMStartDoc(&surface, u"Doc", 9));
  // Kept to show that the restart reuses the same buffer.
  DocBufferEntry* buffer = x->doc_buffer;
  x->DocPageCount = 2;
  // An empty ink page from the counting allocator; the restart must free it or TearDown's balance
  // check fails.
  x->pEmptyInkPage = static_cast<win::BYTE*>(mymalloc(16));
  x->emptyInkPageSize = 16;
  setBinaryText("ControlFlags", "TWOINONE=1");
  devmode.dm()->dmYResolution = 200;
  devmode.dm()->dmPrintQuality = 200;
  devmode.dm()->dmFields |= win::DM_COPIES;
  devmode.dm()->dmCopies = 3;
  surface.sizlBitmap = {1700, 50};
  // A second start while the document is open, with no name and job 0, as a ResetDC restart sends
  // it.
  ASSERT_TRUE(OEMStartDoc(&surface, nullptr, 0));
  EXPECT_EQ(gCalls.startDoc, 2);
  EXPECT_TRUE(gCalls.nameWasNull);
  EXPECT_EQ(gCalls.jobId, 0u);
  // Copies come from the DEVMODE again, but ControlFlags is not read on a restart.
  EXPECT_EQ(x->pConfig->iCopies, 3u);
  EXPECT_EQ(x->pConfig->dwTwoInOne, 0u) << "one-shot values wait for the next document";
  EXPECT_EQ(x->gdiPaperWidth, 1700u);
  EXPECT_EQ(x->pTextPage->m_Width, 1700);
  // The layers follow the new bitmap and an rfy of 10 at 200 dpi: 50 + 110 = 160 rows, and 1700 *
  // 3 ink bytes per row.
  EXPECT_EQ(x->pTextPage->m_Height, 50 + 11 * 10);
  EXPECT_EQ(x->pTextPageInk->m_Width, 1700 * 3);
  // The buffer, page count and job id survive the restart; only the empty ink page is freed.
  EXPECT_EQ(x->doc_buffer, buffer);
  EXPECT_EQ(x->DocPageCount, 2u);
  EXPECT_EQ(x->dwJobId, 9u);
  EXPECT_EQ(x->pEmptyInkPage, nullptr);
  ASSERT_TRUE(OEMEndDoc(&surface, 0));
}

TEST_F(Document, ADriverWithoutDocumentFunctionsIsNeverCalled) {
  enable(false);
  // Without the driver's functions the hooks still answer TRUE for a new start, a restart and an
  // end.
  EXPECT_TRUE(OEMStartDoc(&surface, u"Doc", 1));
  EXPECT_TRUE(OEMStartDoc(&surface, nullptr, 0));
  EXPECT_TRUE(OEMEndDoc(&surface, 0));
  EXPECT_EQ(gCalls.startDoc + gCalls.endDoc, 0);
}

TEST_F(Document, LongDocumentNamesAreCut) {
  XPDV* x = enable();
  std::u16string name(400, u'n');
  ASSERT_TRUE(OEMStartDoc(&surface, name.c_str(), 1));
  // The stored name keeps 259 of the 400 characters.
  EXPECT_EQ(std::u16string(x->szDocName), name.substr(0, 259));
  EXPECT_EQ(gCalls.name, name) << "the driver gets the name as given";
  ASSERT_TRUE(OEMEndDoc(&surface, 0));
}

TEST_F(Document, WriteSpoolerBufferHandsBytesToTheDriver) {
  XPDV* x = enable();
  win::DWORD written = 99;
  // A size of 0 gives 87 with written set to 0, and a null buffer also gives 87; neither reaches
  // the driver, since only the 9 bytes appear below.
  EXPECT_EQ(WriteSpoolerBuffer(&device, "abc", 0, &written), 87u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(WriteSpoolerBuffer(&device, nullptr, 3, &written), 87u);
  EXPECT_EQ(WriteSpoolerBuffer(&device, "\x1b%-12345X", 9, &written), 0u);
  EXPECT_EQ(written, 9u);
  EXPECT_EQ(driver.bytes, "\x1b%-12345X");
  // Without the driver interface the write fails and reports nothing written.
  x->pDriverUni = nullptr;
  EXPECT_NE(WriteSpoolerBuffer(&device, "abc", 3, &written), 0u);
  EXPECT_EQ(written, 0u);
}
