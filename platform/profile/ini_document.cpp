// The INI reader and writer: bytes to lines to sections and back, and edits on the parsed lines.
#include <algorithm>

#include "platform/core/error.h"
#include "platform/core/text.h"
#include "platform/profile/profile.h"
#include "profile_text.h"

namespace plat::profile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";

std::string decodeUtf16Le(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is no character
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return plat::utf16ToUtf8(units);
}

void appendUtf16Le(std::string& out, std::string_view utf8) {
  for (char16_t u : plat::utf8ToUtf16(utf8)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
}

Entry classify(std::string line) {
  Entry e;
  std::string_view t = trim(line);
  if (!t.empty() && t.front() != ';' && t.front() != '[') {
    std::size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = trim(t.substr(0, eq));
      if (!key.empty()) {
        e.key = std::string(key);
        e.value = std::string(trim(t.substr(eq + 1)));
      }
    }
  }
  e.raw = std::move(line);
  return e;
}

// "[name]" with the name up to the last "]"; false for any other line.
bool sectionName(std::string_view line, std::string* name) {
  std::string_view t = trimLeft(line);
  if (t.empty() || t.front() != '[') return false;
  std::size_t close = t.rfind(']');
  if (close == std::string_view::npos) return false;
  *name = std::string(trim(t.substr(1, close - 1)));
  return true;
}

template <typename Doc>
auto firstSection(Doc& doc, std::string_view name) -> decltype(&doc.sections.front()) {
  for (auto& s : doc.sections)
    if (plat::equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

template <typename Sec>
auto firstEntry(Sec& s, std::string_view key) {
  std::string want = plat::foldCase(key);
  return std::find_if(s.entries.begin(), s.entries.end(),
                      [&](const Entry& e) { return !e.key.empty() && plat::foldCase(e.key) == want; });
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

Document parse(std::string_view bytes) {
  Document doc;
  std::string decoded;
  std::string_view text = bytes;
  if (bytes.substr(0, 2) == kUtf16Bom) {
    doc.utf16 = doc.bom = true;
    decoded = decodeUtf16Le(bytes.substr(2));
    text = decoded;
  } else if (bytes.substr(0, 3) == kUtf8Bom) {
    doc.bom = true;
    text.remove_prefix(3);
  }

  // The first line break sets how lines end; in a "\n" file a "\r" before a break is text.
  std::size_t firstBreak = text.find('\n');
  doc.lfOnly = firstBreak != std::string_view::npos && (firstBreak == 0 || text[firstBreak - 1] != '\r');

  std::vector<Entry>* target = &doc.preamble;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!doc.lfOnly && !line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string name;
    if (sectionName(line, &name)) {
      doc.sections.push_back(Section{std::move(name), std::string(line), {}});
      target = &doc.sections.back().entries;
    } else {
      target->push_back(classify(std::string(line)));
    }
  }
  return doc;
}

std::string serialize(const Document& doc) {
  std::string_view newline = doc.lfOnly ? "\n" : "\r\n";
  std::string text;
  auto addLine = [&](const std::string& line) {
    text += line;
    text += newline;
  };
  for (const Entry& e : doc.preamble) addLine(e.raw);
  for (const Section& s : doc.sections) {
    addLine(s.header);
    for (const Entry& e : s.entries) addLine(e.raw);
  }
  if (!doc.utf16) return doc.bom ? std::string(kUtf8Bom) + text : text;
  std::string out(kUtf16Bom);
  appendUtf16Le(out, text);
  return out;
}

const Entry* findEntry(const Document& doc, std::string_view section, std::string_view key) {
  const Section* s = firstSection(doc, trim(section));
  if (!s) return nullptr;
  auto it = firstEntry(*s, trim(key));
  return it == s->entries.end() ? nullptr : &*it;
}

win::DWORD setValue(Document& doc, std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  // What a read would not give back as written: a line break would split the line, and a key with
  // "=" or that starts like a comment or a section header reads as something else.
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || key.empty() ||
      key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[')
    return win::ERROR_INVALID_PARAMETER;

  Section* s = firstSection(doc, section);
  if (!s) {
    doc.sections.push_back(Section{std::string(section), "[" + std::string(section) + "]", {}});
    s = &doc.sections.back();
  }
  auto it = firstEntry(*s, key);
  if (it != s->entries.end()) {
    // The line is replaced where it stands; the key keeps the spelling it has in the file.
    it->value = std::string(trim(value));
    it->raw = it->key + "=" + std::string(value);
    return 0;
  }
  // A new key goes after the section's last line that is not blank, so blank lines that part it
  // from the next section stay where they are.
  auto pos = s->entries.end();
  while (pos != s->entries.begin() && trim(std::prev(pos)->raw).empty()) --pos;
  s->entries.insert(pos, Entry{std::string(key), std::string(trim(value)), std::string(key) + "=" + std::string(value)});
  return 0;
}

bool removeKey(Document& doc, std::string_view section, std::string_view key) {
  Section* s = firstSection(doc, trim(section));
  if (!s) return false;
  key = trim(key);
  auto removed = std::remove_if(s->entries.begin(), s->entries.end(), [&](const Entry& e) {
    return !e.key.empty() && plat::equalsNoCase(e.key, key);
  });
  bool any = removed != s->entries.end();
  s->entries.erase(removed, s->entries.end());
  return any;
}

bool removeSection(Document& doc, std::string_view section) {
  section = trim(section);
  auto removed = std::remove_if(doc.sections.begin(), doc.sections.end(),
                                [&](const Section& s) { return plat::equalsNoCase(s.name, section); });
  bool any = removed != doc.sections.end();
  doc.sections.erase(removed, doc.sections.end());
  return any;
}

}  // namespace plat::profile
