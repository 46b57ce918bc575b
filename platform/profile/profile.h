#pragma once
// INI files as the Windows private-profile functions treat them. Paths are Windows paths (mapped onto
// the root); a file name without a folder lies in the Windows directory. Section and key names
// compare without case. Writing creates the file and the section on first use, replaces a key in
// place, appends a new key at the end of its section and keeps every other line (comments
// included) as it was. The file is rewritten through a temporary file and a rename, so a failed
// write leaves the old file whole. Files are read as UTF-8 (a UTF-8 BOM is skipped) or, with a
// UTF-16LE BOM, as UTF-16LE, and written back in the encoding they were read in; new files are
// UTF-8 without BOM, lines ending in "\r\n".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/types.h"

namespace win {

// key null: deletes the section; value null: deletes the key; all three null: flushes the cache
// (nothing is cached here). Fault target: the file name.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);
// Windows semantics for the buffer: the text is cut to size - 1 characters and NUL-terminated; the
// result is the number of bytes copied without the NUL. key null lists the section's keys, each
// NUL-terminated, with a second NUL at the end; section null lists the section names.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName);
// The leading decimal number of the value (default when missing or not a number).
UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* fileName);

}  // namespace win

namespace plat::profile {

// One parsed INI file. Lines before the first section belong to no section.
struct Entry {
  std::string key;    // empty for a line that is not key=value (comment, blank, other)
  std::string value;  // for key=value lines; `raw` keeps the line as read
  std::string raw;
};
struct Section {
  std::string name;
  std::string header;  // the line as read ("[Config]")
  std::vector<Entry> entries;
};
struct Document {
  std::vector<Entry> preamble;
  std::vector<Section> sections;
  bool utf16 = false;  // read from a UTF-16LE file
  bool bom = false;
};

Document parse(std::string_view bytes);
std::string serialize(const Document& doc);

// UTF-8 conveniences.
std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      std::string_view fileName);
// The key=value pairs of a section in file order (empty when missing).
std::vector<std::pair<std::string, std::string>> getSection(std::string_view section, std::string_view fileName);
std::vector<std::string> getSectionNames(std::string_view fileName);

}  // namespace plat::profile
