/*
 * Checks Config_parseControlString against one fixed baseline record. Each case pairs a control
 * string with the fields it should change. The test applies that change to one copy, parses the
 * string into another, and requires settingDifferences to find nothing between them. The second
 * test turns logging on around a single parse. It then reads the log file under a temporary root,
 * expecting the raw string followed by each non-empty token upper-cased on its own tab-indented
 * line.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/base/log.h"
#include "render/settings/config.h"
#include "platform/testkit/temp_root.h"
#include "render/settings/tests/config_fields.h"

using namespace drvrender;
using drvrender::testing::settingDifferences;

namespace {

// A record as a job might hold it before its control string: interpoint with empty pages, ink and
// emboss, magnification 3, some values away from their bounds.
Config baseline() {
  // Value-initialised, so every field not set below starts at zero; for example dwTwoInOne,
  // dwPreview and dwCollate, which several cases expect to become 1.
  Config c{};
  c.dwSize = sizeof(Config);
  c.dwVersion = kConfigVersion;
  // Interpoint and empty pages both start on, so cases that turn either interpoint or two-in-one
  // on can show the empty-page flag being cleared.
  c.dwInterpoint = 1;
  c.dwInsertEmptyPage = 1;
  c.dwEmbossMode = 1;
  c.dwInkMode = 1;
  // Brightness and contrast sit at 5, inside their accepted range, so both an accepted and a
  // rejected value show up as a difference or its absence.
  c.iBrightness = 5;
  c.iContrast = 5;
  c.iMagnification = 3;
  c.iDotHeight = 1;
  c.iInkQuality = 1;
  c.iMediaType = 268;
  c.iMediaSurface = 1;
  c.iPaperSource = 7;
  c.iRenderMode = 2;
  c.iColorPattern = 1;
  // A minimum of 1 and a maximum of 9 leave room for the cases that move either bound, such as
  // MINCUSTPFORCE=0 or MAXCUSTPFORCE=52.
  c.iMinCustPForce = 1;
  c.iMaxCustPForce = 9;
  c.iBindingEdge = 3;
  c.iThinLineIntensity = 1;
  return c;
}

// One row of the table: the string handed to the parser unchanged, and the edit that turns the
// baseline into the record expected afterwards.
struct Case {
  const char* text;
  std::function<void(Config&)> change;  // what the string changes in the baseline
};

// Change for strings that must leave the record exactly as the baseline built it.
void nothing(Config&) {}

}  // namespace

// The cases show the later of two tokens for the same keyword winning. "INTERPOINT=0,INTERPOINT=1"
// ends at 1, the baseline value, so nothing changes. A value with a leading space, out of range or
// overflowing is ignored. Trailing characters after a number are accepted, as "CONTRAST=100x"
// gives 100.
TEST(ControlString, KeywordsValuesAndSeparators) {
  // Read as accepted bounds: brightness accepts -20 but not 150, MAXCUSTPFORCE accepts 52 but not
  // 53, MINCUSTPFORCE accepts 0 but not -1, and MAGNIFICATION accepts 1 and 6 but not 4.
  const Case cases[] = {
      // separators, case, empty tokens
      {"twoinone=true;InkMode=1,,EMBOSSMODE=YES",
       [](Config& c) { c.dwTwoInOne = 1; c.dwInsertEmptyPage = 0; }},
      {";;,,", nothing},
      {"", nothing},
      {"INKMODE", nothing},
      {"UNKNOWN=1,=1,FOO=BEST", nothing},
      {"INTERPOINT=0,INTERPOINT=1", nothing},
      {"INTERPOINT=1,INTERPOINT=0", [](Config& c) { c.dwInterpoint = 0; c.dwInsertEmptyPage = 0; }},
      // booleans: "1", "TRUE", "YES" first, then "0", "FALSE", "NO"
      {"EMBOSSMODE=NO1", nothing},
      {"PREVIEW=yes", [](Config& c) { c.dwPreview = 1; }},
      {"COLLATE=1,PREVIEW=NO", [](Config& c) { c.dwCollate = 1; }},
      {"INKMODE=ON", nothing},
      {"INVERTCOLOR=TRUE;CENTERFOLDLINE=1;LANDSCAPEMODE=1;EMBOSSSTANDARDTEXTS=1;PRINTCHESSBOARDPATTERN=1",
       [](Config& c) {
         // LANDSCAPEMODE lands in dwInverseLandscape and EMBOSSSTANDARDTEXTS in dwStandardText;
         // the chained assignment sets all four to 1.
         c.dwInvertColor = c.dwCenterfoldLine = c.dwInverseLandscape = c.dwStandardText = 1;
         c.dwPrintChessboardPattern = 1;
       }},
      {"INSERTEMPTYPAGE=0", [](Config& c) { c.dwInsertEmptyPage = 0; }},
      // the emboss-only form and the empty-page fix-up
      {"INKMODE=FALSE,EMBOSSMODE=TRUE", [](Config& c) { c.dwEmbossMode = 2; }},
      {"INKMODE=0,TWOINONE=1", [](Config& c) { c.dwInkMode = 0; c.dwTwoInOne = 1; c.dwInsertEmptyPage = 0; }},
      {"EMBOSSMODE=0", [](Config& c) { c.dwEmbossMode = 0; }},
      // ranged integers
      {"BRIGHTNESS=150", nothing},
      {"BRIGHTNESS=-20", [](Config& c) { c.iBrightness = -20; }},
      {"BRIGHTNESS=abc", nothing},
      {"BRIGHTNESS=99999999999", nothing},
      {"BRIGHTNESS=-99999999999999999999", nothing},
      {"BRIGHTNESS= 20", nothing},
      {"CONTRAST=-100,COLORPATTERN=+4", [](Config& c) { c.iContrast = -100; c.iColorPattern = 4; }},
      {"CONTRAST=100x", [](Config& c) { c.iContrast = 100; }},
      {"COLORPATTERN=5", nothing},
      {"MAXCUSTPFORCE=53,MINCUSTPFORCE=-1,THINLINEINTENSITY=7", nothing},
      {"MAXCUSTPFORCE=52,MINCUSTPFORCE=48,THINLINEINTENSITY=0",
       [](Config& c) { c.iMaxCustPForce = 52; c.iMinCustPForce = 48; c.iThinLineIntensity = 0; }},
      {"MAXCUSTPFORCE=4,MINCUSTPFORCE=0", [](Config& c) { c.iMaxCustPForce = 4; c.iMinCustPForce = 0; }},
      {"MAGNIFICATION=4", nothing},
      {"MAGNIFICATION=6", [](Config& c) { c.iMagnification = 6; }},
      {"MAGNIFICATION=1", [](Config& c) { c.iMagnification = 1; }},
      // containment: the longer keyword hides the shorter one it holds
      {"DOTQUALITY=BEST", [](Config& c) { c.iDotQuality = 2; }},
      {"DOTQUALITY=NORMAL", nothing},
      {"DOTQUALITY=xyz", nothing},
      {"QUALITY=BEST", [](Config& c) { c.iInkQuality = 2; }},
      {"QUALITY=draft", [](Config& c) { c.iInkQuality = 0; }},
      {"NOWHITESPACEMAGNIFICATION=1", [](Config& c) { c.dwNoWhiteSpaceMagnification = 1; }},
      {"NOWHITESPACEMAGNIFICATION=6", nothing},
      // ... while any other keyword is found anywhere in the token, value included
      {"PREVIEW=COLLATE1", [](Config& c) { c.dwPreview = 1; c.dwCollate = 1; }},
      {"INKMODE=TWOINONE", [](Config& c) { c.dwInkMode = 0; c.dwTwoInOne = 0; c.dwEmbossMode = 2; c.dwInkMode = 1; }},
      // word values: the first word of the list that the value holds
      {"DITHERING=DIFFUSION1D", [](Config& c) { c.iDithering = 3; }},
      {"DITHERING=DIFFUSION", [](Config& c) { c.iDithering = 2; }},
      {"DITHERING=random", [](Config& c) { c.iDithering = 4; }},
      {"DITHERING=SMOOTH", nothing},
      {"DOTHEIGHT=HIGHLIGHT", [](Config& c) { c.iDotHeight = 2; }},
      {"DOTHEIGHT=heavy", [](Config& c) { c.iDotHeight = 0; }},
      {"MEDIATYPE=LIGHTBRAILLEPAPER", [](Config& c) { c.iMediaType = 269; }},
      {"MEDIATYPE=KRROLLPAPER", [](Config& c) { c.iMediaType = 269; }},
      {"MEDIATYPE=COPYPAPER", [](Config& c) { c.iMediaType = 258; }},
      {"MEDIATYPE=SHEETPLASTIC", [](Config& c) { c.iMediaType = 286; c.iMinCustPForce = 14; c.iMaxCustPForce = 36; }},
      {"MEDIATYPE=TRANSPARENCY", [](Config& c) { c.iMediaType = 286; c.iMinCustPForce = 8; c.iMaxCustPForce = 36; }},
      {"MEDIATYPE=CUSTOM", [](Config& c) { c.iMediaType = 286; }},
      {"MEDIASURFACE=TRANSPARENCY", [](Config& c) { c.iMediaSurface = 2; }},
      {"MEDIASURFACE=CARDSTOCK", [](Config& c) { c.iMediaSurface = 267; }},
      {"MEDIASURFACE=recycled", [](Config& c) { c.iMediaSurface = 256; }},
      {"PAPERSOURCE=tray2", [](Config& c) { c.iPaperSource = 265; }},
      {"PAPERSOURCE=MANUAL", [](Config& c) { c.iPaperSource = 4; }},
      {"BINDINGEDGE=LONGEDGE", [](Config& c) { c.iBindingEdge = 2; }},
      {"BINDINGEDGE=EDGE", nothing},
      {"RENDERMODE=MONOCHROME", [](Config& c) { c.iRenderMode = 1; }},
  };
  // Both copies are rebuilt for every case, so no case sees a change left by an earlier one.
  for (const Case& c : cases) {
    Config actual = baseline();
    Config expected = baseline();
    c.change(expected);
    // Parsed in place into the record; the expected copy was only edited by the lambda.
    Config_parseControlString(&actual, c.text);
    // The quoted string in the failure message tells which row failed, since all rows share one
    // expectation.
    EXPECT_EQ(settingDifferences(actual, expected), "") << '"' << c.text << '"';
  }
}

// The expected text shows that the empty token between ";;" gets no log line.
TEST(ControlString, TokensAreLoggedUpperCased) {
  plat::testing::TempRoot root;
  // Logging is on only for this one call, so the file holds nothing but its output; it is switched
  // off before reading.
  setLogLevel(kLogGeneral);
  Config c = baseline();
  Config_parseControlString(&c, "inkmode=1;;preview=0");
  setLogLevel(kLogOff);
  EXPECT_EQ(plat::testing::readFile(root.host("C:\\ProgramData\\Korvane\\LumoraDriver.log")),
            "Config_parseControlString(): sz=inkmode=1;;preview=0\n\tINKMODE=1\n\tPREVIEW=0\n");
}
