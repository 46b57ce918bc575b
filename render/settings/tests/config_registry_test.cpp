/*
 * Tests the per-document read and the write helpers against the printer that the PrinterTest
 * fixture provides, checking both the record and the stored double words read back with dword().
 * Whole records are compared with settingDifferences, which names each field that differs. Faults
 * come from plat::faults::inject, which these tests use to make GetPrinterDataEx or
 * SetPrinterDataEx fail with error 5 for one value name; with a last argument of 2 both the first
 * write and its retry fail. Expected numbers are the defaults of a new record unless a test stores
 * something else.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "config/settings_values.h"
#include "platform/core/text.h"
#include "platform/store/faults.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/settings/tests/config_fields.h"
#include "render/settings/tests/settings_fixture.h"

using namespace drvrender;
using drvrender::testing::settingDifferences;

namespace {

// configure stores every value from kDwordSettings with its installer default, plus an empty
// ControlFlags, so OutputVersion exists and the read does not call the installer.
class ConfigRead : public drvrender::testing::PrinterTest {
 protected:
  // Writes every value the installer writes, with its default.
  void configure() {
    for (const auto& s : lumora::config::kDwordSettings) setDword(std::string(s.name), s.installerDefault);
    setBinaryText("ControlFlags", "");
  }
};

// Every value Config_readConfigFromRegistry reads and the default it takes on a first document.
const char* const kReadNames[] = {
    "NoWhiteSpaceMagnification", "InvertColor", "Collate", "EmbossMode", "InkMode", "EmbossStandardTexts",
    "TwoInOne", "Preview", "ReduceSize", "OutputFace", "DebugLevel", "OutputVersion", "Dithering",
    "LandscapeMode", "Quality", "DotQuality", "MediaSurface", "MediaType", "Magnification", "Brightness",
    "Contrast", "ColorPattern", "ThinLineIntensity", "DotHeight", "MinCustPForce", "MaxCustPForce",
    "RenderMode", "PaperSource", "BindingEdge", "TonerSave", "InterPoint", "InsertEmptyPage",
    "PrintChessboardPattern", "CenterfoldLine"};

// A zeroed DEVMODE with only the given bits in dmFields, so every field the caller does not set is
// zero and unmarked.
win::DEVMODE devmode(win::DWORD fields) {
  win::DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = fields;
  return dm;
}

}  // namespace

// Every setting not listed must be zero in a new record, and settingDifferences names any field
// that is not.
TEST_F(ConfigRead, NewRecordHoldsTheFirstDocumentDefaults) {
  Config* c = newConfig();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->dwSize, sizeof(Config));
  // The version stamp, kConfigVersion, is expected to be 1.
  EXPECT_EQ(c->dwVersion, 1u);
  Config expected{};
  expected.dwEmbossMode = expected.dwInkMode = 1;
  expected.iDotHeight = 1;
  expected.iMagnification = 1;
  expected.iMaxCustPForce = 9;
  expected.iMinCustPForce = 1;
  expected.iMediaSurface = 1;
  expected.iMediaType = 268;
  expected.iOutputVersion = 8;
  expected.iPaperSource = 15;
  expected.iInkQuality = 1;
  expected.iThinLineIntensity = 1;
  expected.dwReduceSize = 1;   // the six the installer never writes take the user-interface defaults
  expected.iRenderMode = 2;
  expected.iBindingEdge = 3;
  expected.iOrientation = 1;   // portrait until a DEVMODE says otherwise
  expected.iCopies = 1;
  EXPECT_EQ(settingDifferences(*c, expected), "");
  EXPECT_EQ(c->hPreviewFile, win::INVALID_HANDLE_VALUE);
}

// With nothing stored, the OutputVersion probe asks for a repair, the installer call finds no
// library and is skipped, and each of the 34 values is then written back with its renderer
// default.
TEST_F(ConfigRead, MissingValuesAreWrittenBackWithTheirDefaults) {
  // No periphinst in this root: the installer is skipped and every value is missing.
  Config* c = newConfig();
  Config fresh = *c;
  setLogLevel(kLogGeneral);
  Config_readConfigFromRegistry(c, nullptr);
  EXPECT_NE(log().find("Config_readConfigFromRegistry(): testRegistry failed\n"), std::string::npos);
  EXPECT_NE(log().find("Config_restorePrinterKeys(): hModule=0x0000000000000000\n"), std::string::npos);
  for (const char* name : kReadNames) {
    auto d = lumora::config::rendererDefault(name);
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(dword(name), d) << name;
  }
  EXPECT_EQ(dword("ReduceSize"), 1u);
  EXPECT_EQ(dword("RenderMode"), 2u);
  EXPECT_EQ(dword("BindingEdge"), 3u);
  EXPECT_EQ(dword("OutputFace"), 0u);
  EXPECT_EQ(dword("TonerSave"), 0u);
  EXPECT_EQ(dword("CenterfoldLine"), 0u);
  // Ink and emboss are both 1, which is not ink-only, so the read sets the output bin to 1; no
  // other field moves.
  fresh.iOutputBin = 1;
  EXPECT_EQ(settingDifferences(*c, fresh), "");
}

// The second read finds TwoInOne and Brightness missing, so it takes the record's values from the
// control string as defaults and writes them back; Brightness is stored as the bit pattern of -20.
TEST_F(ConfigRead, LaterDocumentsTakeTheRecordsPreviousValues) {
  configure();
  Config* c = newConfig();
  Config_readConfigFromRegistry(c, nullptr);
  Config_parseControlString(c, "TWOINONE=1,BRIGHTNESS=-20");
  deleteValue("TwoInOne");
  deleteValue("Brightness");
  Config_readConfigFromRegistry(c, nullptr);
  EXPECT_EQ(c->dwTwoInOne, 1u);
  EXPECT_EQ(dword("TwoInOne"), 1u);
  EXPECT_EQ(c->iBrightness, -20);
  EXPECT_EQ(dword("Brightness"), static_cast<win::DWORD>(-20));
}

// Brightness fails with error 5, a keep failure, so the record keeps 11 and the stored -20 stays.
// Collate as REG_SZ, Contrast of two bytes and Dithering as REG_BINARY are repaired with the
// record's default 0; Quality of eight bytes fails with ERROR_MORE_DATA and is repaired with 1.
TEST_F(ConfigRead, OnlyMissingOrMistypedValuesAreRepaired) {
  configure();
  setDword("Brightness", static_cast<win::DWORD>(-20));
  setValue("Collate", 1 /* REG_SZ */, {'1', 0, 0, 0});
  setValue("Contrast", 4, {7, 0});  // a double word of two bytes
  setValue("Dithering", 3 /* REG_BINARY */, {2, 0, 0, 0});
  setValue("Quality", 4, {2, 0, 0, 0, 0, 0, 0, 0});
  Config* c = newConfig();
  c->iBrightness = 11;
  plat::faults::inject("GetPrinterDataEx", "Brightness", 5, 1);
  Config_readConfigFromRegistry(c, nullptr);
  EXPECT_EQ(c->iBrightness, 11) << "the default for this job";
  EXPECT_EQ(dword("Brightness"), static_cast<win::DWORD>(-20)) << "not overwritten";
  EXPECT_EQ(dword("Collate"), 0u);
  EXPECT_EQ(dword("Contrast"), 0u);
  EXPECT_EQ(dword("Dithering"), 0u);
  EXPECT_EQ(dword("Quality"), 1u);
}

// Error 5 on the probe is not missing data, so the installer is not run.
TEST_F(ConfigRead, AnUnreadableOutputVersionDoesNotReconfigure) {
  configure();
  setLogLevel(kLogGeneral);
  plat::faults::inject("GetPrinterDataEx", "OutputVersion", 5, 1);
  Config* c = newConfig();
  Config_readConfigFromRegistry(c, nullptr);
  EXPECT_EQ(log().find("testRegistry failed"), std::string::npos);
}

// One injected failure: the write is retried on a reopened handle and succeeds, logging exactly
// these three lines in this order.
TEST_F(ConfigRead, AFailedWriteIsRetriedAfterReopeningThePrinter) {
  setLogLevel(kLogGeneral);
  Config* c = newConfig();
  plat::faults::inject("SetPrinterDataEx", "ReduceSize", 5, 1);
  EXPECT_EQ(Config_setIntToRegistry(c, "ReduceSize", 1), 0u);
  EXPECT_EQ(dword("ReduceSize"), 1u);
  std::string expected =
      "Config_setIntToRegistry(): [failed] after first attempt, ReduceSize=1\n"
      "Config_setIntToRegistry(): reopen printer and try again.\n"
      "Config_setIntToRegistry(): SetPrinterDataEx()=0, ReduceSize=1\n";
  EXPECT_EQ(log(), expected);

  clearLog();
  // Two failures: the retry's error 5 is what the call returns, and nothing is stored.
  plat::faults::inject("SetPrinterDataEx", "RenderMode", 5, 2);
  EXPECT_EQ(Config_setIntToRegistry(c, "RenderMode", 2), 5u);
  EXPECT_FALSE(dword("RenderMode")) << "both attempts failed: only logged";

  clearLog();
  // The string write shares the retry path; the stored value has type 1, REG_SZ.
  plat::faults::inject("SetPrinterDataEx", "PreviewPrnPath", 5, 1);
  EXPECT_EQ(Config_setStringToRegistry(c, "C:\\Viewer\\OstrelViewer.exe"), 0u);
  auto v = value("PreviewPrnPath");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, 1u);
  EXPECT_EQ(plat::fromUtf16Le(v->data.data(), v->data.size()), "C:\\Viewer\\OstrelViewer.exe");
  EXPECT_EQ(log(),
            "Config_setStringToRegistry(): [failed] after first attempt\n"
            "Config_setStringToRegistry(): reopen printer and try again.\n"
            "Config_setStringToRegistry(): 0=SetPrinterDataEx(), PreviewPrnPath=C:\\Viewer\\OstrelViewer.exe\n");
}

// With a use-only handle the missing TonerSave is read, its default is written back, and the test
// checks that 0 ends up stored.
TEST_F(ConfigRead, AUseOnlyHandleWritesBackThroughTheReopenedPrinter) {
  Config* c = newConfig();
  win::HANDLE useOnly = open(win::PRINTER_ACCESS_USE);
  c->hPrinter = useOnly;
  EXPECT_EQ(Config_getIntFromRegistry(c, "TonerSave", 0), 0u);
  EXPECT_EQ(dword("TonerSave"), 0u);
  win::ClosePrinter(useOnly);
}

// 87 is ERROR_INVALID_PARAMETER; without a handle the stored 50 is neither read nor changed.
TEST_F(ConfigRead, WithoutAPrinterHandleNothingIsReadOrWritten) {
  Config* c = newConfig();
  c->hPrinter = nullptr;
  setDword("Brightness", 50);
  EXPECT_EQ(Config_getIntFromRegistry(c, "Brightness", 3), 3u);
  EXPECT_EQ(Config_setIntToRegistry(c, "Brightness", 4), 87u);
  EXPECT_EQ(dword("Brightness"), 50u);
}

TEST_F(ConfigRead, PrinterDataTimesDevModeGivesTheRecord) {
  // duplex x orientation x set bits, on a printer with interpoint off and empty pages on.
  struct Case {
    win::DWORD fields;
    short duplex;
    short orientation;
    win::DWORD interpointStored;
    win::DWORD interpoint, bindingEdge, insertEmpty, orientationTaken;
  };
  using namespace win;
  // Traced row: DM_DUPLEX and DM_ORIENTATION with vertical duplex and orientation 2 give
  // interpoint 1, binding edge 3 for vertical in landscape, and leave empty pages at 1. In the
  // first row no bit is set, so the stored interpoint 0 clears empty pages and the edge keeps its
  // default 3.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 3, 0, 1},
      {0, 0, 0, 1, 1, 3, 1, 1},
      {DM_DUPLEX, DMDUP_SIMPLEX, 0, 1, 0, 3, 0, 1},
      {DM_DUPLEX, DMDUP_VERTICAL, 0, 0, 1, 2, 1, 1},
      {DM_DUPLEX, DMDUP_HORIZONTAL, 0, 0, 1, 3, 1, 1},
      {DM_DUPLEX | DM_ORIENTATION, DMDUP_SIMPLEX, 2, 1, 0, 2, 0, 2},
      {DM_DUPLEX | DM_ORIENTATION, DMDUP_VERTICAL, 2, 0, 1, 3, 1, 2},
      {DM_DUPLEX | DM_ORIENTATION, DMDUP_HORIZONTAL, 2, 0, 1, 2, 1, 2},
      {DM_DUPLEX | DM_ORIENTATION, DMDUP_VERTICAL, 1, 0, 1, 2, 1, 1},
      {DM_DUPLEX | DM_ORIENTATION, DMDUP_HORIZONTAL, 1, 0, 1, 3, 1, 1},
      {DM_ORIENTATION, DMDUP_VERTICAL, 2, 1, 1, 3, 1, 2},  // duplex bit clear: the field is ignored
      {DM_DUPLEX, 7, 0, 0, 1, 3, 1, 1},                     // an unknown duplex value still means two-sided
  };
  for (const Case& k : cases) {
    configure();
    setDword("InterPoint", k.interpointStored);
    setDword("InsertEmptyPage", 1);
    Config* c = newConfig();
    DEVMODE dm = devmode(k.fields);
    dm.dmDuplex = k.duplex;
    dm.dmOrientation = k.orientation;
    Config_readConfigFromRegistry(c, &dm);
    std::string what = "fields " + std::to_string(k.fields) + " duplex " + std::to_string(k.duplex) +
                       " orientation " + std::to_string(k.orientation);
    EXPECT_EQ(c->dwInterpoint, k.interpoint) << what;
    EXPECT_EQ(c->iBindingEdge, k.bindingEdge) << what;
    EXPECT_EQ(c->dwInsertEmptyPage, k.insertEmpty) << what;
    EXPECT_EQ(c->iOrientation, k.orientationTaken) << what;
    // The DEVMODE changes only the record, never printer data.
    EXPECT_EQ(dword("InterPoint"), k.interpointStored) << what << ": the DEVMODE never changes printer data";
  }
}

TEST_F(ConfigRead, OtherDevModeFieldsOverrideOnlyWhenMarked) {
  using namespace win;
  struct Case {
    DWORD fields;
    short collate;
    DWORD mediaType;
    short copies;
    DWORD collateTaken, mediaTypeTaken, copiesTaken;
  };
  // Collate 5 is not DMCOLLATE_TRUE and gives 0; copies of 0 or -3 are ignored so the record keeps
  // 1; unmarked fields keep the stored values, such as media type 268.
  const Case cases[] = {
      {0, 1, 300, 4, 0, 268, 1},
      {DM_COLLATE, DMCOLLATE_TRUE, 300, 4, 1, 268, 1},
      {DM_COLLATE, 5, 300, 4, 0, 268, 1},
      {DM_MEDIATYPE, 1, 300, 4, 0, 300, 1},
      {DM_COPIES, 1, 300, 4, 0, 268, 4},
      {DM_COPIES, 1, 300, 0, 0, 268, 1},
      {DM_COPIES, 1, 300, -3, 0, 268, 1},
  };
  for (const Case& k : cases) {
    configure();
    Config* c = newConfig();
    DEVMODE dm = devmode(k.fields);
    dm.dmCollate = k.collate;
    dm.dmMediaType = k.mediaType;
    dm.dmCopies = k.copies;
    Config_readConfigFromRegistry(c, &dm);
    EXPECT_EQ(c->dwCollate, k.collateTaken) << k.fields;
    EXPECT_EQ(c->iMediaType, k.mediaTypeTaken) << k.fields;
    EXPECT_EQ(c->iCopies, k.copiesTaken) << k.fields << " copies " << k.copies;
  }
}

TEST_F(ConfigRead, FixUpsAfterTheRead) {
  struct Case {
    win::DWORD ink, emboss, twoInOne, interpoint, insertEmpty, centerfold, magnification, outputFace;
    win::DWORD inkAfter, embossAfter, insertEmptyAfter, centerfoldAfter, magnificationAfter, outputBin;
  };
  // The last row is emboss-only but with two-in-one on, so the emboss-only rule does not apply,
  // and its magnification 0 reads as 1.
  const Case cases[] = {
      {0, 1, 0, 1, 1, 0, 1, 1, /**/ 1, 2, 1, 0, 1, 1},  // emboss only: ink 1, emboss 2
      {1, 0, 0, 1, 1, 0, 2, 0, /**/ 1, 0, 1, 0, 2, 0},  // ink only: no output bin
      {1, 1, 1, 1, 1, 5, 3, 0, /**/ 1, 1, 0, 1, 3, 1},  // two-in-one clears empty pages; centrefold 5 is 1
      {1, 1, 0, 0, 1, 0, 6, 0, /**/ 1, 1, 0, 0, 6, 1},  // no interpoint, no empty pages
      {0, 0, 0, 0, 0, 0, 4, 0, /**/ 0, 0, 0, 0, 1, 1},  // magnification 4 is used as 1
      {0, 1, 1, 0, 0, 0, 0, 0, /**/ 0, 1, 0, 0, 1, 1},
  };
  for (const Case& k : cases) {
    configure();
    setDword("InkMode", k.ink);
    setDword("EmbossMode", k.emboss);
    setDword("TwoInOne", k.twoInOne);
    setDword("Interpoint", k.interpoint);
    setDword("InsertEmptyPage", k.insertEmpty);
    setDword("CenterfoldLine", k.centerfold);
    setDword("Magnification", k.magnification);
    setDword("OutputFace", k.outputFace);
    Config* c = newConfig();
    Config_readConfigFromRegistry(c, nullptr);
    std::string what = "ink " + std::to_string(k.ink) + " emboss " + std::to_string(k.emboss) + " 2in1 " +
                       std::to_string(k.twoInOne);
    EXPECT_EQ(c->dwInkMode, k.inkAfter) << what;
    EXPECT_EQ(c->dwEmbossMode, k.embossAfter) << what;
    EXPECT_EQ(c->dwInsertEmptyPage, k.insertEmptyAfter) << what;
    EXPECT_EQ(c->dwCenterfoldLine, k.centerfoldAfter) << what;
    EXPECT_EQ(c->iMagnification, k.magnificationAfter) << what;
    EXPECT_EQ(c->dwOutputFace, 0u) << what;
    EXPECT_EQ(c->iOutputBin, k.outputBin) << what;
    EXPECT_EQ(dword("CenterfoldLine"), k.centerfold) << what << ": stored values stay as they are";
  }
}

// DebugLevel 2 takes effect only after the values are read, so their lines still appear at
// kLogGeneral; CenterfoldLine is missing after configure and logs rc 2 with its default.
TEST_F(ConfigRead, DebugLevelSetsTheLogLevel) {
  configure();
  setDword("DebugLevel", 2);
  setLogLevel(kLogGeneral);
  Config* c = newConfig();
  Config_readConfigFromRegistry(c, nullptr);
  EXPECT_EQ(logLevel(), 2);
  EXPECT_NE(log().find("Config_getIntFromRegistry(): 0=GetPrinterDataEx(), dwType=4, DotHeight, 1\n"),
            std::string::npos);
  EXPECT_NE(log().find("Config_getIntFromRegistry(): 2=GetPrinterDataEx(), dwType=0, CenterfoldLine, 0\n"),
            std::string::npos)
      << "a missing value logs its default";
}

// The dump starts with the handle line and has 26 lines; a new record shows iPaperSource 15.
TEST_F(ConfigRead, DumpWritesTheRecordInItsOrder) {
  Config* c = newConfig();
  setLogLevel(kLogGeneral);
  Config_dump(c);
  std::string dump = log();
  EXPECT_EQ(dump.rfind("Config->hPrinter=0x", 0), 0u);
  std::size_t first = dump.find("Config->dwNoWhiteSpaceMagnification: 0\n");
  std::size_t last = dump.find("Config->iPaperSource: 15\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 26);
}
