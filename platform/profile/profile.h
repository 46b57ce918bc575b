#pragma once
// INI files as the Windows private-profile functions treat them. Paths are Windows paths (mapped onto
// the root); a file name without a folder lies in the Windows directory. Section and key names
// compare without case. Writing creates the file and the section on first use, replaces a key in
// place, appends a new key at the end of its section and keeps every other line (comments
// included) as it was. The file is rewritten through a temporary file and a rename, so a failed
// write leaves the old file whole. Files are read as UTF-8 (a UTF-8 BOM is skipped) or, with a
// UTF-16LE BOM, as UTF-16LE, and written back in the encoding they were read in; new files are
// UTF-8 without BOM, lines ending in "\r\n". A file whose first line ends in a bare "\n" keeps its
// lines byte for byte; otherwise every line is written back ending in "\r\n".
//
// Reading: a line whose first non-blank character is ";" is a comment; "[name]" opens a section
// (the name runs to the last "]" and is trimmed); "key=value" splits at the first "=", both sides
// trimmed of blanks; any other line is kept but is no key. Lookups take the first section of a name
// and the first key in it. The Windows reads drop one pair of matching quotes (" or ') around a
// value.
//
// Writing refuses (ERROR_INVALID_PARAMETER) what could not be read back as written: a line break in
// any name or value, a key that is empty or holds "=" or starts with ";" or "[".
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/types.h"

namespace win {

// key null: deletes the section; value null: deletes the key; all three null: flushes the cache
// (nothing is cached here). Deleting from a missing file succeeds and creates nothing. A file that
// exists but cannot be read is never replaced. Writers in several threads or processes are
// serialised per folder. Fault target: the file name.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);
// Windows semantics for the buffer: the text is cut to size - 1 characters and NUL-terminated; the
// result is the number of bytes copied without the NUL. key null lists the section's keys, each
// NUL-terminated, with a second NUL at the end; section null lists the section names. A list that
// does not fit is cut, ends in two NULs and the result is size - 2. A cut never splits a UTF-8
// sequence. The last error: 0, ERROR_MORE_DATA when cut, ERROR_FILE_NOT_FOUND when the default was
// used. The default loses its trailing blanks.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName);
// The leading decimal number of the value (default when missing or not a number). A "-" before the
// digits gives the negative number in two's complement, as Windows does; digits beyond 32 bits wrap.
UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* fileName);
// The key=value lines of the first section of the name, each NUL-terminated, with a second NUL at
// the end (blanks around "=" dropped, quotes kept); the buffer is cut as for a list above.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* fileName);

}  // namespace win

namespace plat::profile {

// One parsed INI file. Lines before the first section belong to no section.
struct Entry {
  std::string key;    // empty for a line that is not key=value (comment, blank, other)
  std::string value;  // for key=value lines; `raw` keeps the line as read
  std::string raw;
  bool operator==(const Entry&) const = default;
};
struct Section {
  std::string name;
  std::string header;  // the line as read ("[Config]")
  std::vector<Entry> entries;
  bool operator==(const Section&) const = default;
};
struct Document {
  std::vector<Entry> preamble;
  std::vector<Section> sections;
  bool utf16 = false;  // read from a UTF-16LE file
  bool bom = false;
  bool lfOnly = false;  // lines end in a bare "\n" (else "\r\n")
  bool operator==(const Document&) const = default;
};

// Never fails: any bytes give a document, and serialize(parse(x)) parses to the same document.
Document parse(std::string_view bytes);
std::string serialize(const Document& doc);

// Files larger than this are refused (ERROR_INVALID_DATA) rather than read whole.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;

// The Windows path of a profile file: a name without a folder lies in the Windows directory.
std::string resolveFileName(std::string_view fileName);

// Reads and parses a file: 0, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when it is missing, or the
// error that kept it from being read.
win::DWORD load(std::string_view fileName, Document* doc);
// Writes a whole document through a temporary file and a rename (a failed save leaves the old file
// whole); 0 or the error. Many values are written faster this way than one call at a time.
win::DWORD save(std::string_view fileName, const Document& doc);

// Edits in memory, as WritePrivateProfileString edits the file; names are trimmed as a read trims
// them. The entry of the key in the first section of the name, or null:
const Entry* findEntry(const Document& doc, std::string_view section, std::string_view key);
// 0, or ERROR_INVALID_PARAMETER (and no change) for what a write refuses.
win::DWORD setValue(Document& doc, std::string_view section, std::string_view key, std::string_view value);
bool removeKey(Document& doc, std::string_view section, std::string_view key);  // false: nothing to remove
bool removeSection(Document& doc, std::string_view section);                    // every section of the name

// UTF-8 conveniences.
// As GetPrivateProfileString, without a buffer to cut to.
std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      std::string_view fileName);
// The key=value pairs of a section in file order (empty when missing); values as stored, quotes kept.
std::vector<std::pair<std::string, std::string>> getSection(std::string_view section, std::string_view fileName);
std::vector<std::string> getSectionNames(std::string_view fileName);

}  // namespace plat::profile
