// The one-shot control string: "KEYWORD=value" tokens separated by "," or ";".
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/core/text.h"
#include "render/base/log.h"
#include "render/settings/config.h"

namespace drvrender {

namespace {

// Selects how apply reads a keyword's value: flag words, a number in a range, a magnification, a
// word table, or the DOTQUALITY rule.
enum class Kind { kBoolean, kRange, kMagnification, kWords, kDotQuality };

// A value word and what it sets; forces of -1 leave the custom forces alone.
struct Word {
  const char* word;
  win::DWORD value;
  // Set only by media types that also fix the custom forces: SHEETPLASTIC sets 14 and 36,
  // TRANSPARENCY 8 and 36.
  int minForce = -1;
  int maxForce = -1;
};

struct Keyword {
  const char* name;
  Kind kind;
  std::size_t offset;  // the record field (four bytes, signed or not)
  // min and max are used only by kRange; words and wordCount only by kWords.
  long long min = 0;
  long long max = 0;
  const Word* words = nullptr;
  std::size_t wordCount = 0;
};

// Tables are searched in order and the first word found inside the value wins, so a longer word
// must come before one it contains: DIFFUSION1D precedes DIFFUSION, else it would set 2 instead of
// 3.
constexpr Word kDithering[] = {{"CLUSTERED", 0}, {"ORDERED", 1}, {"DIFFUSION1D", 3}, {"DIFFUSION", 2}, {"RANDOM", 4}};
constexpr Word kDotHeight[] = {{"LOW", 2}, {"LIGHT", 2}, {"NORMAL", 1}, {"HEAVY", 0}, {"HIGH", 0}};
// LIGHTBRAILLEPAPER precedes BRAILLEPAPER, which it contains, so it gives 269 rather than 268.
constexpr Word kMediaType[] = {
    {"CUSTOM", 286},       {"LIGHTBRAILLEPAPER", 269}, {"KRROLLPAPER", 269},         {"BRAILLEPAPER", 268},
    {"COPYPAPER", 258},    {"CARDSTOCK", 267},         {"SYNTHETIC", 270},           {"PREMIUMPAPER", 259},
    {"SHEETPLASTIC", 286, 14, 36}, {"TRANSPARENCY", 286, 8, 36},
};
// MEDIASURFACE has its own TRANSPARENCY and CARDSTOCK words, which set the surface only and never
// the custom forces.
constexpr Word kMediaSurface[] = {{"RECYCLED", 256}, {"TRANSPARENCY", 2}, {"GLOSSY", 3},   {"LETTERHEAD", 4},
                                  {"BOND", 5},       {"ROUGH", 6},        {"CARDSTOCK", 267}, {"PLAIN", 1},
                                  {"STANDARD", 1}};
constexpr Word kPaperSource[] = {{"MANUAL", 4},   {"TRAY1", 264}, {"TRAY2", 265},
                                 {"TRAY3", 266},  {"TRAY4", 267}, {"AUTO", 7}};
constexpr Word kBindingEdge[] = {{"LONGEDGE", 2}, {"SHORTEDGE", 3}};
constexpr Word kQuality[] = {{"DRAFT", 0}, {"NORMAL", 1}, {"BEST", 2}};
constexpr Word kRenderMode[] = {{"COLOR", 2}, {"MONOCHROME", 1}};

// Each macro records the field's offset; WORDS also records the table and its length.
#define FIELD(f) offsetof(Config, f)
#define BOOLEAN(name, f) Keyword{name, Kind::kBoolean, FIELD(f)}
#define RANGE(name, f, lo, hi) Keyword{name, Kind::kRange, FIELD(f), lo, hi}
#define WORDS(name, f, table) Keyword{name, Kind::kWords, FIELD(f), 0, 0, table, std::size(table)}
// In the order they apply.
const Keyword kKeywords[] = {
    RANGE("BRIGHTNESS", iBrightness, -100, 100),
    BOOLEAN("COLLATE", dwCollate),
    RANGE("CONTRAST", iContrast, -100, 100),
    RANGE("COLORPATTERN", iColorPattern, 0, 4),
    WORDS("DITHERING", iDithering, kDithering),
    WORDS("DOTHEIGHT", iDotHeight, kDotHeight),
    Keyword{"DOTQUALITY", Kind::kDotQuality, FIELD(iDotQuality)},
    BOOLEAN("EMBOSSMODE", dwEmbossMode),
    BOOLEAN("EMBOSSSTANDARDTEXTS", dwStandardText),
    BOOLEAN("INKMODE", dwInkMode),
    BOOLEAN("INTERPOINT", dwInterpoint),
    BOOLEAN("INSERTEMPTYPAGE", dwInsertEmptyPage),
    BOOLEAN("INVERTCOLOR", dwInvertColor),
    BOOLEAN("CENTERFOLDLINE", dwCenterfoldLine),
    BOOLEAN("LANDSCAPEMODE", dwInverseLandscape),
    Keyword{"MAGNIFICATION", Kind::kMagnification, FIELD(iMagnification)},
    RANGE("MAXCUSTPFORCE", iMaxCustPForce, 4, 52),
    RANGE("MINCUSTPFORCE", iMinCustPForce, 0, 48),
    WORDS("MEDIATYPE", iMediaType, kMediaType),
    WORDS("MEDIASURFACE", iMediaSurface, kMediaSurface),
    BOOLEAN("NOWHITESPACEMAGNIFICATION", dwNoWhiteSpaceMagnification),
    WORDS("PAPERSOURCE", iPaperSource, kPaperSource),
    BOOLEAN("PRINTCHESSBOARDPATTERN", dwPrintChessboardPattern),
    BOOLEAN("PREVIEW", dwPreview),
    WORDS("BINDINGEDGE", iBindingEdge, kBindingEdge),
    WORDS("QUALITY", iInkQuality, kQuality),
    WORDS("RENDERMODE", iRenderMode, kRenderMode),
    RANGE("THINLINEINTENSITY", iThinLineIntensity, 0, 6),
    BOOLEAN("TWOINONE", dwTwoInOne),
};
#undef FIELD
#undef BOOLEAN
#undef RANGE
#undef WORDS
// Pins the keyword count at 29.
static_assert(std::size(kKeywords) == 29);

// Writes four bytes at offset with memcpy, so a negative range value lands as its bit pattern.
void setField(Config* config, std::size_t offset, win::DWORD value) {
  std::memcpy(reinterpret_cast<char*>(config) + offset, &value, sizeof value);
}

// Plain substring test; callers pass uppercased text, so the match is case-sensitive here.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The decimal number at the start of `value`: an optional sign, then digits. Saturates far outside
// every range, so that a long number is simply out of range.
bool leadingNumber(std::string_view value, long long* out) {
  std::size_t i = 0;
  bool negative = false;
  // At most one sign; a value of only a sign has no digits and is rejected below.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  std::size_t firstDigit = i;
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    if (n < 1000000000000LL) n = n * 10 + (value[i] - '0');
  // No digit right after the optional sign means no number, and the field is left unchanged;
  // trailing text is ignored, so 50% reads as 50.
  if (i == firstDigit) return false;
  *out = negative ? -n : n;
  return true;
}

void apply(Config* config, const Keyword& k, std::string_view value) {
  switch (k.kind) {
    case Kind::kBoolean:
      // Tested by substring with the on words first: 10 or YES1 turns the flag on, NONE turns it
      // off, and a value holding none of these words leaves it unchanged.
      if (contains(value, "1") || contains(value, "TRUE") || contains(value, "YES"))
        setField(config, k.offset, 1);
      else if (contains(value, "0") || contains(value, "FALSE") || contains(value, "NO"))
        setField(config, k.offset, 0);
      break;
    case Kind::kRange: {
      long long n = 0;
      // Out of range leaves the field unchanged: BRIGHTNESS=150 is ignored, while BRIGHTNESS=-20
      // stores 0xFFFFFFEC.
      if (leadingNumber(value, &n) && n >= k.min && n <= k.max) setField(config, k.offset, static_cast<win::DWORD>(n));
      break;
    }
    case Kind::kMagnification: {
      long long n = 0;
      // Magnification accepts only 1, 2, 3 and 6; anything else leaves the field as it was.
      if (leadingNumber(value, &n) && (n == 1 || n == 2 || n == 3 || n == 6))
        setField(config, k.offset, static_cast<win::DWORD>(n));
      break;
    }
    case Kind::kWords:
      // Stops at the first table word the value contains; a value matching none leaves the field
      // unchanged.
      for (std::size_t i = 0; i < k.wordCount; ++i) {
        const Word& w = k.words[i];
        if (!contains(value, w.word)) continue;
        setField(config, k.offset, w.value);
        if (w.minForce >= 0) config->iMinCustPForce = static_cast<win::DWORD>(w.minForce);
        if (w.maxForce >= 0) config->iMaxCustPForce = static_cast<win::DWORD>(w.maxForce);
        break;
      }
      break;
    case Kind::kDotQuality:
      // Any value containing BEST gives 2, every other value 0.
      setField(config, k.offset, contains(value, "BEST") ? 2 : 0);
      break;
  }
}

// Ignores a token without '='; the value is everything after the first '=', but keywords are
// searched in the whole token, value included.
void applyToken(Config* config, const std::string& token) {
  std::size_t eq = token.find('=');
  if (eq == std::string::npos) return;
  std::string_view value = std::string_view(token).substr(eq + 1);
  // Keywords are found anywhere in the token; these two longer keywords hide the shorter ones they hold.
  bool dotQuality = contains(token, "DOTQUALITY");
  bool noWhiteSpace = contains(token, "NOWHITESPACEMAGNIFICATION");
  // Every keyword the token contains is applied to the same value, in table order.
  for (const Keyword& k : kKeywords) {
    if (!contains(token, k.name)) continue;
    if (dotQuality && std::strcmp(k.name, "QUALITY") == 0) continue;
    if (noWhiteSpace && std::strcmp(k.name, "MAGNIFICATION") == 0) continue;
    apply(config, k, value);
  }
}

}  // namespace

// Splits at each comma or semicolon, uppercases each piece as ASCII and applies it; empty pieces,
// as in A,,B, are skipped. Afterwards the emboss-only and empty-page rules of
// Config_readConfigFromRegistry are applied to the result.
void Config_parseControlString(Config* config, std::string_view text) {
  if (!config) return;
  std::string copy(text);
  logGeneral("Config_parseControlString(): sz=%s\n", copy.c_str());
  std::size_t start = 0;
  // The <= lets the last piece after the final separator run; start then becomes size + 1 and ends
  // the loop.
  while (start <= copy.size()) {
    std::size_t end = copy.find_first_of(",;", start);
    if (end == std::string::npos) end = copy.size();
    if (end > start) {
      std::string token = plat::toUpperAscii(std::string_view(copy).substr(start, end - start));
      logGeneral("\t%s\n", token.c_str());
      applyToken(config, token);
    }
    start = end + 1;
  }
  if (config->dwInkMode == 0 && config->dwEmbossMode == 1 && config->dwTwoInOne == 0) {
    config->dwEmbossMode = 2;
    config->dwInkMode = 1;
  }
  if (config->dwInterpoint == 0 || config->dwTwoInOne) config->dwInsertEmptyPage = 0;
}

}  // namespace drvrender
