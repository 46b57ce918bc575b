/*
 * Implements the lookups over the header's constant tables. Each find function scans its table
 * linearly through `findRow`, comparing names with ASCII case folded, and returns the first match
 * or null. `installerDefault`, `rendererDefault` and `uiDefault` each check `kDwordSettings`
 * first, and the last two then fall back to `kUiOnlyDwords`. The path queries substitute the
 * Ostrel folder into a table format through `expandOstrelFormat`.
 */
#include "config/settings_values.h"

namespace lumora::config {

namespace {

// Only 'a' to 'z' change, each moved down by 32 to its capital; every other byte, UTF-8 bytes
// included, compares as is.
constexpr char foldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// `key` is a pointer to member, so one loop serves every table; the first matching row in table
// order wins.
template <typename Row, std::size_t N, typename Key>
const Row* findRow(const std::array<Row, N>& rows, std::string_view name, Key key) {
  for (const Row& row : rows)
    if (equalsNameNoCase(row.*key, name)) return &row;
  return nullptr;
}

}  // namespace

// Every name here is ASCII, so ASCII folding is the whole of the comparison.
bool equalsNameNoCase(std::string_view a, std::string_view b) {
  // Names of different lengths are rejected before any character is compared.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

const DwordSetting* findDwordSetting(std::string_view name) {
  return findRow(kDwordSettings, name, &DwordSetting::name);
}

const PathSetting* findPathSetting(std::string_view name) { return findRow(kPathSettings, name, &PathSetting::name); }

const InstallerValue* findInstallerValue(std::string_view name) {
  return findRow(kInstallerValues, name, &InstallerValue::name);
}

const FontRow* findFontRow(std::string_view face) { return findRow(kFontList, face, &FontRow::face); }

std::optional<win::DWORD> installerDefault(std::string_view name) {
  if (const DwordSetting* s = findDwordSetting(name)) return s->installerDefault;
  return std::nullopt;
}

std::optional<win::DWORD> rendererDefault(std::string_view name) {
  // This reads `installerDefault`, not `uiDefault`, so "PaperSource" gives 15 here but 7 from
  // `uiDefault`.
  if (const DwordSetting* s = findDwordSetting(name)) return s->installerDefault;
  if (const UiOnlyDword* u = findRow(kUiOnlyDwords, name, &UiOnlyDword::name)) return u->uiDefault;
  return std::nullopt;
}

std::optional<win::DWORD> uiDefault(std::string_view name) {
  if (const DwordSetting* s = findDwordSetting(name)) {
    // A name found here with `hasUiDefault` false ends in nullopt and is never looked up in
    // `kUiOnlyDwords`.
    if (s->hasUiDefault) return s->uiDefault;
    return std::nullopt;
  }
  if (const UiOnlyDword* u = findRow(kUiOnlyDwords, name, &UiOnlyDword::name)) return u->uiDefault;
  return std::nullopt;
}

std::string expandOstrelFormat(std::string_view format, std::string_view ostrelDir) {
  std::string out;
  std::size_t at = format.find("%s");
  // A format without "%s" comes back unchanged.
  if (at == std::string_view::npos) return std::string(format);
  out.reserve(format.size() + ostrelDir.size());
  out.append(format.substr(0, at));
  out.append(ostrelDir);
  // Only the first "%s" is replaced; `at + 2` skips its two characters, and any later "%s" is kept
  // as written.
  out.append(format.substr(at + 2));
  return out;
}

std::optional<std::string> pathDefault(std::string_view name, std::string_view ostrelDir) {
  if (const PathSetting* p = findPathSetting(name)) return expandOstrelFormat(p->format, ostrelDir);
  return std::nullopt;
}

// For example, "D:\\App" gives "\\\\?\\D:\\App\\Common\\DPFonts".
std::string fontFolder(std::string_view ostrelDir) { return expandOstrelFormat(kFontFolderFormat, ostrelDir); }

}  // namespace lumora::config
