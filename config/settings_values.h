#pragma once
// The printer-data keys "Config" and "FontList": every value the configuration installer writes,
// in its write order, with the installer's defaults, and the defaults the plug-ins use for values
// they find missing. The installer, the rendering plug-in and the user-interface plug-in all take
// their defaults from here, so that the three never drift apart.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace lumora::config {

inline constexpr std::string_view kConfigKey = "Config";
inline constexpr std::string_view kFontListKey = "FontList";

// Registry value types as stored (same numbers as REG_SZ, REG_BINARY, REG_DWORD).
inline constexpr win::DWORD kTypeString = 1;
inline constexpr win::DWORD kTypeBinary = 3;
inline constexpr win::DWORD kTypeDword = 4;

// A double-word print option. `hasUiDefault` is false where the user-interface plug-in does not
// read the value.
struct DwordSetting {
  std::string_view name;
  win::DWORD installerDefault;
  bool hasUiDefault;
  win::DWORD uiDefault;
};

// The 33 double-word print options in the installer's write order.
inline constexpr std::array<DwordSetting, 33> kDwordSettings{{
    {"Brightness", 0, true, 0},
    {"Collate", 0, true, 0},
    {"ColorPattern", 0, true, 0},
    {"Contrast", 0, true, 0},
    {"DebugLevel", 0, false, 0},
    {"Dithering", 0, false, 0},
    {"DotHeight", 1, true, 1},
    {"DotQuality", 0, true, 0},
    {"EmbossMode", 1, true, 1},
    {"EmbossStandardTexts", 0, true, 0},
    {"HorizontalShift", 0, false, 0},
    {"InkMode", 1, true, 1},
    {"InsertEmptyPage", 0, true, 0},
    {"Interpoint", 0, true, 0},
    {"InvertColor", 0, true, 0},
    {"LandscapeMode", 0, true, 0},
    {"Magnification", 1, true, 1},
    {"MaxCustPForce", 9, false, 0},
    {"MediaSurface", 1, true, 1},
    {"MediaType", 268, true, 268},
    {"MinCustPForce", 1, false, 0},
    {"NoWhiteSpaceMagnification", 0, true, 0},
    {"Orientation", 1, true, 1},
    {"OutputVersion", 8, false, 0},
    {"PaperSource", 15, true, 7},
    {"Perforation", 0, false, 0},
    {"Preview", 0, true, 0},
    {"PrintChessboardPattern", 0, true, 0},
    {"PrintOdd", 0, false, 0},
    {"Quality", 1, true, 1},
    {"ThinLineIntensity", 1, true, 1},
    {"TwoInOne", 0, true, 0},
    {"TwoPassPrint", 0, false, 0},
}};

// The one-shot control string: written empty (0 bytes of REG_BINARY) right after `kControlFlagsAfter`.
inline constexpr std::string_view kControlFlags = "ControlFlags";
inline constexpr std::string_view kControlFlagsAfter = "Contrast";

// The value whose presence marks a configured printer.
inline constexpr std::string_view kOutputVersion = "OutputVersion";

// A path written by the installer: `format` holds one "%s" that stands for the Ostrel folder (the
// install root's folder "Ostrel").
struct PathSetting {
  std::string_view name;
  std::string_view format;
};

// The five paths, in write order, after the double words.
inline constexpr std::array<PathSetting, 5> kPathSettings{{
    {"KRDir", "%s\\Common"},
    {"ColorPattern3FileName", "%s\\Common\\Patterns\\pattern3x3.dat"},
    {"ColorPattern4FileName", "%s\\Common\\Patterns\\pattern4x4.dat"},
    {"CustomPatternFileName", "%s\\Common\\Patterns\\default.dat"},
    {"PreviewPrnPath", "%s\\Korvane Borvik\\OstrelViewer.exe"},
}};

// Double words the installer never writes; the plug-ins write these defaults back when missing.
struct UiOnlyDword {
  std::string_view name;
  win::DWORD uiDefault;
};

inline constexpr std::array<UiOnlyDword, 6> kUiOnlyDwords{{
    {"ReduceSize", 1},
    {"OutputFace", 0},
    {"RenderMode", 2},
    {"BindingEdge", 3},
    {"TonerSave", 0},
    {"CenterfoldLine", 0},
}};

// One "FontList" row: a face as applications select it and its device-font file in "DPFonts".
struct FontRow {
  std::string_view face;
  std::string_view file;
};

// The font folder: "%s" stands for the Ostrel folder; the long-path prefix stays in the data.
inline constexpr std::string_view kFontFolderFormat = "\\\\?\\%s\\Common\\DPFonts";

// The installer's 69 default rows, in write order.
inline constexpr std::array<FontRow, 69> kFontList{{
    {"Ostrel Expert", "Dp8std.dp"},
    {"Symbol Ostrel", "Dp6sym.dp"},
    {"Symbol Ostrel Expert", "Dp8sym.dp"},
    {"MT Extra Ostrel", "Dp8mtx.dp"},
    {"Verezod29 ASCII", "Dp6brus.dp"},
    {"Verezod29ASCII", "Dp6brus.dp"},
    {"Verezod29", "Dp6brus.dp"},
    {"dbtBraille", "Dp6brus.dp"},
    {"BrailleOzl_US", "Dp8brus.dp"},
    {"Braille", "Dp6brus.dp"},
    {"Verezod29Ozl", "Dp6brus.dp"},
    {"Ostrel", "Dp6std.dp"},
    {"Ostrel29", "Dp6std.dp"},
    {"Ostrel Euro", "Dp6euro.dp"},
    {"Ostrel29 Euro", "Dp6euro.dp"},
    {"Ostrel Spanish", "Dp6spanish.dp"},
    {"Ostrel29 Spanish", "Dp6spanish.dp"},
    {"Ostrel Portuguese", "Dp6portuguese.dp"},
    {"Ostrel29 Portuguese", "Dp6portuguese.dp"},
    {"Verezod29 DE", "br6deutsch.dp"},
    {"Verezod29 DE ASCII", "br6deutsch.dp"},
    {"Braille DE Computer", "br8deutsch.dp"},
    {"Braille DE Computer ASCII", "br8deutsch.dp"},
    {"Braille FR Computer", "br8fr.dp"},
    {"Braille FR Computer ASCII", "br8fr.dp"},
    {"Verezod29 SE", "dp6brse.dp"},
    {"Verezod29 SE ASCII", "dp6brse.dp"},
    {"Braille EU Computer", "br8EU.dp"},
    {"Braille EU Computer ASCII", "br8EU.dp"},
    {"Braille US Computer", "br8us.dp"},
    {"Braille US Computer ASCII", "br8us.dp"},
    {"Verezod29_8", "br6us.dp"},
    {"Verezod29_8 ASCII", "br6us.dp"},
    {"Braille PL Computer", "br8pl.dp"},
    {"Braille PL Computer ASCII", "br8pl.dp"},
    {"Verezod29 NO", "dp6brno.dp"},
    {"Verezod29 NO ASCII", "dp6brno.dp"},
    {"Verezod29 FR", "br6fr.dp"},
    {"Verezod29 FR ASCII", "br6fr.dp"},
    {"Verezod29 PgN", "br6_PgNum.dp"},
    {"Verezod29 PgN ASCII", "br6_PgNum.dp"},
    {"Verezod29 JP", "Dp6brus.dp"},
    {"Verezod29 JP ASCII", "Dp6brus.dp"},
    {"Braille UK Computer", "br8uk.dp"},
    {"Braille UK Computer ASCII", "br8uk.dp"},
    {"Braille43 ASCII", "br6Jumbo.dp"},
    {"Braille43", "br6Jumbo.dp"},
    {"Braille43 DE", "br6JumboDE.dp"},
    {"Braille43 DE ASCII", "br6JumboDE.dp"},
    {"Braille43 SE", "br6JumboSE.dp"},
    {"Braille43 SE ASCII", "br6JumboSE.dp"},
    {"Braille43 NO", "br6JumboNO.dp"},
    {"Braille43 NO ASCII", "br6JumboNO.dp"},
    {"Braille43 JP", "br6JumboJP.dp"},
    {"Braille43 JP ASCII", "br6JumboJP.dp"},
    {"Verezod29 IT", "br6it.dp"},
    {"Verezod29 IT ASCII", "br6it.dp"},
    {"Braille IT Computer", "br8it.dp"},
    {"Braille IT Computer ASCII", "br8it.dp"},
    {"Verezod29 RU", "br6ru.dp"},
    {"Verezod29 RU ASCII", "br6ru.dp"},
    {"Braille RU Computer", "br8ru.dp"},
    {"Braille RU Computer ASCII", "br8ru.dp"},
    {"Braille NO Computer", "br8no.dp"},
    {"Braille NO Computer ASCII", "br8no.dp"},
    {"Verezod29 PgN FR", "br6_FRPgNum.dp"},
    {"Verezod29 PgN FR ASCII", "br6_FRPgNum.dp"},
    {"Braille DA Computer", "br8da.dp"},
    {"Braille DA Computer ASCII", "br8da.dp"},
}};

// One "Config" value the installer writes by default. `dwordDefault` holds for double words,
// `pathFormat` for paths; `ControlFlags` is written as 0 bytes.
struct InstallerValue {
  std::string_view name;
  win::DWORD type;
  win::DWORD dwordDefault;
  std::string_view pathFormat;
};

inline constexpr std::size_t kInstallerValueCount = kDwordSettings.size() + 1 + kPathSettings.size();

namespace detail {
constexpr std::array<InstallerValue, kInstallerValueCount> buildInstallerValues() {
  std::array<InstallerValue, kInstallerValueCount> out{};
  std::size_t n = 0;
  for (const DwordSetting& s : kDwordSettings) {
    out[n++] = {s.name, kTypeDword, s.installerDefault, {}};
    if (s.name == kControlFlagsAfter) out[n++] = {kControlFlags, kTypeBinary, 0, {}};
  }
  for (const PathSetting& p : kPathSettings) out[n++] = {p.name, kTypeString, 0, p.format};
  return out;
}
}  // namespace detail

// Every "Config" value of the installer's defaults in write order: the double words with
// `ControlFlags` after `Contrast`, then the five paths.
inline constexpr std::array<InstallerValue, kInstallerValueCount> kInstallerValues = detail::buildInstallerValues();

// Lookups; names compare without ASCII case, as printer-data names do ("InterPoint" finds
// "Interpoint").
bool equalsNameNoCase(std::string_view a, std::string_view b);
const DwordSetting* findDwordSetting(std::string_view name);
const PathSetting* findPathSetting(std::string_view name);
const InstallerValue* findInstallerValue(std::string_view name);
// The first row for a face.
const FontRow* findFontRow(std::string_view face);

// The installer's default of a double word; std::nullopt for any other name.
std::optional<win::DWORD> installerDefault(std::string_view name);
// The default the rendering plug-in uses and writes back for a missing double word before a document
// has run: the installer's default, and for the six values the installer never writes their
// user-interface default.
std::optional<win::DWORD> rendererDefault(std::string_view name);
// The user-interface plug-in's default (the six above included); std::nullopt where that plug-in
// does not read the value.
std::optional<win::DWORD> uiDefault(std::string_view name);

// A format above with its "%s" replaced by `ostrelDir` (a plain substitution, never printf).
std::string expandOstrelFormat(std::string_view format, std::string_view ostrelDir);
// The default of a path value for an Ostrel folder; std::nullopt for a name that is no path here.
std::optional<std::string> pathDefault(std::string_view name, std::string_view ostrelDir);
// "\\?\<Ostrel>\Common\DPFonts".
std::string fontFolder(std::string_view ostrelDir);

}  // namespace lumora::config
