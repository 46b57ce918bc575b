/*
 * Converts GUIDs to and from the braced, dashed hex text used in the registry. toString prints the
 * fields in upper case. parseGuid strips optional braces, then takes each field in order with
 * takeHex and takeDash, and rejects any text left over.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace plat::com {

std::string toString(const win::GUID& g) {
  // The text form is 38 characters plus the terminator, so 40 bytes is enough.
  char buf[40];
  // Data1 to Data3 are cast so their types match %X; the Data4 bytes are promoted to int on their
  // own.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

namespace {

// Returns -1 for any character that is not a hex digit, which makes takeHex fail.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `digits` hex digits from the front of `text`.
bool takeHex(std::string_view& text, int digits, unsigned long long* out) {
  // The view shrinks only after every digit has parsed.
  if (text.size() < static_cast<std::size_t>(digits)) return false;
  unsigned long long v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(text[i]);
    if (d < 0) return false;
    // At most 8 digits are read per call, so v never overflows.
    v = v * 16 + static_cast<unsigned>(d);
  }
  text.remove_prefix(digits);
  *out = v;
  return true;
}

bool takeDash(std::string_view& text) {
  if (text.empty() || text.front() != '-') return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<win::GUID> parseGuid(std::string_view text) {
  // A closing '}' with no opening '{' is not stripped, so it fails later as a leftover character.
  if (!text.empty() && text.front() == '{') {
    // "{}" passes this test and becomes empty, then fails at the first takeHex.
    if (text.size() < 2 || text.back() != '}') return std::nullopt;
    text = text.substr(1, text.size() - 2);
  }
  win::GUID g{};
  unsigned long long v = 0;
  if (!takeHex(text, 8, &v)) return std::nullopt;
  g.Data1 = static_cast<win::DWORD>(v);
  if (!takeDash(text) || !takeHex(text, 4, &v)) return std::nullopt;
  g.Data2 = static_cast<win::WORD>(v);
  if (!takeDash(text) || !takeHex(text, 4, &v)) return std::nullopt;
  g.Data3 = static_cast<win::WORD>(v);
  if (!takeDash(text)) return std::nullopt;
  for (int i = 0; i < 8; ++i) {
    // The only dash inside Data4 comes after its first two bytes, as in 882A-00C04FB961EC.
    if (i == 2 && !takeDash(text)) return std::nullopt;
    if (!takeHex(text, 2, &v)) return std::nullopt;
    g.Data4[i] = static_cast<win::BYTE>(v);
  }
  // Extra text is rejected: "...61ECAA}" leaves "AA" here.
  if (!text.empty()) return std::nullopt;
  return g;
}

}  // namespace plat::com
