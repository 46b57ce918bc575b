#pragma once
// Text helpers. Text is UTF-8 inside a deliverable; UTF-16 appears only where a stored layout or an
// export holds it. The 8-bit ("ANSI") code page is UTF-8 here, so conversions lose nothing.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
bool isValidUtf8(std::string_view text);
// Length in UTF-16 code units, the unit Windows limits are counted in.
std::size_t utf16Length(std::string_view utf8);

// Case folding as Windows compares names (registry keys and values, printer names, file names):
// simple upper-casing of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters.
std::string foldCase(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool containsAsciiLetter(std::string_view text);

// REG_SZ bytes: UTF-16LE with the terminating NUL.
std::vector<std::uint8_t> toRegSz(std::string_view utf8);
// Reads UTF-16LE bytes up to the first NUL or the end (an odd last byte is ignored).
std::string fromUtf16Le(const std::uint8_t* data, std::size_t size);
// REG_MULTI_SZ bytes: each string with its NUL, then one more NUL.
std::vector<std::uint8_t> toRegMultiSz(const std::vector<std::string>& items);
std::vector<std::string> fromRegMultiSz(const std::uint8_t* data, std::size_t size);

// printf into a string; the arguments are already UTF-8 (no %ws/%S: convert first).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

// Replaces every occurrence of `from` (not empty) by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace plat
