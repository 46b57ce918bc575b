/*
 * Converts between UTF-8 and UTF-16, folds case for comparing names, builds and reads the UTF-16LE
 * byte layouts of registry strings, and provides printf-style formatting and substring
 * replacement. decodeUtf8 is the one UTF-8 reader: conversion, validation, length counting and
 * case folding all go through it. They therefore agree on what is invalid, and each bad byte
 * becomes one U+FFFD. appendUtf8 is the one UTF-8 writer, shared by the UTF-16 converter and
 * foldCase.
 */
#include "platform/core/text.h"

#include <cstdio>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point; advances i. Rejects overlongs, surrogates and values above U+10FFFF.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  // Precondition: i < s.size(). Every caller loops only while that holds.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte gives the sequence length and its payload bits. min is the smallest value that
  // needs that length, and anything below it is an overlong encoding.
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    // A lone continuation byte, or a lead byte of 0xF8 and up, cannot start a sequence.
    ++i;
    return kReplacement;
  }
  // For a truncated sequence only the lead byte is consumed, so the bytes after it are decoded
  // afresh.
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // For example, C0 AF decodes to 0x2F, which is below min 0x80, so it is rejected. The AF then
  // fails on its own as a lead byte, giving two U+FFFD in all.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Assumes cp <= 0x10FFFF, which both decoders in this file guarantee.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Uppercases the letters of a few scripts by fixed offsets. Everything else, including ß (0xDF),
// comes back unchanged, so foldCase folds only these ranges.
char32_t upperCase(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;  // Latin-1 (0xF7 is the division sign)
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: pairs, with a few odd runs
    // In these runs the capital is odd and the small letter even, so ł 0x142 goes to Ł 0x141.
    // Elsewhere in this block the capital is even.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  // Final sigma 0x3C2 is skipped, because subtracting 32 would land on an unassigned code point.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;  // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 32;                // Cyrillic
  // This run maps down by 80, from 0x450–0x45F to 0x400–0x40F.
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 input has bytes, so this reserve is enough.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = decodeUtf8(text, i);
    if (cp >= 0x10000) {
      // Traced for U+1F600: subtracting 0x10000 gives 0xF600. The high unit is D83D (0xD800 +
      // 0x3D) and the low unit is DE00 (0xDC00 + 0x200).
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        // A high surrogate without a following low surrogate becomes U+FFFD, and so does a low
        // surrogate on its own.
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t cp = decodeUtf8(text, i);
    // The decoder consumes exactly one byte whenever it produces a replacement. A three-byte
    // U+FFFD can therefore only be a real one in the input.
    if (cp == kReplacement && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) n += decodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // ASCII is uppercased directly without decoding.
      out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
      ++i;
      continue;
    }
    // Non-ASCII input is decoded, uppercased and re-encoded, so an invalid byte comes out as EF BF
    // BD.
    appendUtf8(out, upperCase(decodeUtf8(text, i)));
  }
  return out;
}

// Both sides are folded to the same uppercase form and compared bytewise; each call makes a full
// copy of each side.
bool equalsNoCase(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool containsAsciiLetter(std::string_view text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

std::vector<std::uint8_t> toRegSz(std::string_view utf8) {
  std::u16string w = utf8ToUtf16(utf8);
  std::vector<std::uint8_t> out;
  // Room for two bytes per unit, plus two for the terminating NUL.
  out.reserve((w.size() + 1) * 2);
  for (char16_t c : w) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::string fromUtf16Le(const std::uint8_t* data, std::size_t size) {
  std::u16string w;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Stops at the first NUL unit. A trailing odd byte is never read, because the loop needs two
    // bytes per step.
    if (c == 0) break;
    w.push_back(c);
  }
  return utf16ToUtf8(w);
}

std::vector<std::uint8_t> toRegMultiSz(const std::vector<std::string>& items) {
  std::vector<std::uint8_t> out;
  for (const std::string& s : items) {
    std::vector<std::uint8_t> one = toRegSz(s);
    out.insert(out.end(), one.begin(), one.end());
  }
  // Each item already ends in its own NUL; this extra pair ends the list.
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::vector<std::string> fromRegMultiSz(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> out;
  std::u16string cur;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c != 0) {
      cur.push_back(c);
      continue;
    }
    if (cur.empty()) break;  // the empty string ends the list
    out.push_back(utf16ToUtf8(cur));
    cur.clear();
  }
  // Data that ends without the closing NUL still yields its last item.
  if (!cur.empty()) out.push_back(utf16ToUtf8(cur));
  return out;
}

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // vsnprintf consumes a va_list, so the measuring pass works on a copy and args stays usable for
  // the write.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // A formatting error and empty output both give an empty string.
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  // Passing size + 1 leaves room for the NUL that vsnprintf writes; std::string keeps that slot
  // after its last character.
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vformat(fmt, args);
  va_end(args);
  return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty pattern would match at every position without advancing, so the text is returned
  // unchanged.
  if (from.empty()) return std::string(text);
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Matches are taken left to right without overlap, and inserted text is never rescanned.
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace plat
