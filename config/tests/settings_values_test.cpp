/*
 * Table-driven checks of the settings tables and their lookups. They cover each plug-in's default
 * for a missing value, the order and types of the installer's value list, the path defaults built
 * from an Ostrel folder, and the font rows looked up by face name. Each loop sets SCOPED_TRACE, so
 * a failure names the row that broke.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "config/settings_values.h"

namespace lumora::config {
namespace {

using Dw = std::optional<win::DWORD>;

// One row per value name. An empty optional means that plug-in has no default for the name.
struct DefaultCase {
  const char* name;
  Dw installer;
  Dw renderer;
  Dw ui;
};

// Each plug-in's default for a missing value, by any spelling of the name.
TEST(SettingsValues, DefaultsByNameIgnoreCase) {
  // The rows vary only the case of the spelling, never the letters. A name missing one letter
  // ("Interpoin") and the empty name each have no default anywhere.
  const DefaultCase cases[] = {
      {"InterPoint", 0, 0, 0},
      {"interpoint", 0, 0, 0},
      {"PAPERSOURCE", 15, 15, 7},  // the one value where the two defaults differ
      {"MediaType", 268, 268, 268},
      {"DebugLevel", 0, 0, std::nullopt},  // not read by the user-interface plug-in
      {"MaxCustPForce", 9, 9, std::nullopt},
      {"OutputVersion", 8, 8, std::nullopt},
      {"ReduceSize", std::nullopt, 1, 1},  // never written by the installer
      {"OutputFace", std::nullopt, 0, 0},
      {"rendermode", std::nullopt, 2, 2},
      {"BindingEdge", std::nullopt, 3, 3},
      {"TonerSave", std::nullopt, 0, 0},
      {"CenterfoldLine", std::nullopt, 0, 0},
      {"ControlFlags", std::nullopt, std::nullopt, std::nullopt},  // binary, not a double word
      {"KRDir", std::nullopt, std::nullopt, std::nullopt},
      {"Interpoin", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without this trace, a failure would not show which row of the table broke.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.installer, installerDefault(c.name));
    EXPECT_EQ(c.renderer, rendererDefault(c.name));
    EXPECT_EQ(c.ui, uiDefault(c.name));
  }
}

TEST(SettingsValues, InstallerValuesPutControlFlagsAfterContrastAndPathsLast) {
  // The indexes checked below depend on this count.
  ASSERT_EQ(39u, kInstallerValues.size());
  EXPECT_EQ("Contrast", kInstallerValues[3].name);
  EXPECT_EQ("ControlFlags", kInstallerValues[4].name);
  EXPECT_EQ(kTypeBinary, kInstallerValues[4].type);
  EXPECT_EQ("DebugLevel", kInstallerValues[5].name);
  // Indexes 34 to 38 are the last five entries, which must all be strings.
  for (std::size_t i = 34; i < 39; ++i) EXPECT_EQ(kTypeString, kInstallerValues[i].type) << i;
  std::set<std::string> names;
  // Uniqueness here is checked with case kept, since std::set<std::string> compares exactly; the
  // lookup below ignores case.
  for (const auto& v : kInstallerValues) EXPECT_TRUE(names.insert(std::string(v.name)).second) << v.name;
  // An all-lower-case name still finds the entry, and the entry keeps its stored spelling.
  const InstallerValue* found = findInstallerValue("controlflags");
  ASSERT_NE(nullptr, found);
  EXPECT_EQ("ControlFlags", found->name);
}

TEST(SettingsValues, PathDefaultsFollowTheOstrelFolder) {
  struct Case {
    const char* name;
    const char* ostrel;
    std::optional<std::string> path;
  };
  // krdir matches in any case. Each path is built from the folder passed in, and a name with no
  // path default gives an empty optional.
  const Case cases[] = {
      {"krdir", "D:\\K\\Ostrel", "D:\\K\\Ostrel\\Common"},
      {"ColorPattern3FileName", "C:\\O", "C:\\O\\Common\\Patterns\\pattern3x3.dat"},
      {"ColorPattern4FileName", "C:\\O", "C:\\O\\Common\\Patterns\\pattern4x4.dat"},
      {"CustomPatternFileName", "C:\\O", "C:\\O\\Common\\Patterns\\default.dat"},
      {"PreviewPrnPath", "C:\\O", "C:\\O\\Korvane Borvik\\OstrelViewer.exe"},
      // A folder that itself holds "%s" is substituted once, not formatted again.
      {"KRDir", "C:\\100%s", "C:\\100%s\\Common"},
      {"Brightness", "C:\\O", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.path, pathDefault(c.name, c.ostrel));
  }
  // The font folder carries the Windows extended-length prefix "\\?\" in front of the Ostrel path.
  EXPECT_EQ("\\\\?\\C:\\O\\Common\\DPFonts", fontFolder("C:\\O"));
}

TEST(SettingsValues, FontRowsByFace) {
  struct Case {
    const char* face;
    const char* file;  // null: no row
  };
  // The last row is a near spelling of an existing face, and it must give no row.
  const Case cases[] = {
      {"Ostrel Expert", "Dp8std.dp"},
      {"braille43", "br6Jumbo.dp"},
      {"Verezod29 PgN FR ASCII", "br6_FRPgNum.dp"},
      {"Braille DA Computer ASCII", "br8da.dp"},
      {"Verezod29ASCII", "Dp6brus.dp"},
      {"Verezod29 ASCI", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    const FontRow* row = findFontRow(c.face);
    if (!c.file) {
      EXPECT_EQ(nullptr, row);
      continue;
    }
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(c.file, row->file);
  }
  std::set<std::string> faces;
  // Face names must be unique exactly as spelled, so each lookup has one answer.
  for (const auto& row : kFontList) EXPECT_TRUE(faces.insert(std::string(row.face)).second) << row.face;
}

}  // namespace
}  // namespace lumora::config
