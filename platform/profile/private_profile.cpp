// The private-profile calls: INI files on Windows paths, read whole and rewritten whole.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"
#include "profile_text.h"

namespace fs = std::filesystem;
using namespace win;

namespace plat::profile {

namespace {

// Windows drops one pair of matching quotes around a value it hands out.
std::string_view unquote(std::string_view v) {
  // Two bytes at least, so a value that is a single quote mark comes back unchanged. The first and
  // last characters must be the same quote mark, so "x' keeps both of its quotes.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Strips only spaces and tabs from the end, unlike trim, which also drops line breaks and other
// blanks. The default given by the caller keeps its leading blanks.
std::string_view withoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The longest prefix of at most `max` bytes that does not end inside a UTF-8 sequence.
std::size_t utf8Cut(std::string_view s, std::size_t max) {
  // Here max < s.size(), so s[n] is a real byte. Stepping back from a continuation byte (10xxxxxx)
  // at most three times reaches the lead byte of the sequence that max would split. Example: a
  // 4-byte value of two 2-byte characters with max 3 has a continuation byte at s[3], so the cut
  // is 2.
  if (max >= s.size()) return s.size();
  std::size_t n = max;
  for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80; ++i) --n;
  return n;
}

// Needs size >= 1, so size - 1 cannot wrap; both callers check size == 0 first. It sets the last
// error even on success, so a caller that wants ERROR_FILE_NOT_FOUND must set it afterwards.
DWORD copyText(std::string_view text, char* buffer, DWORD size) {
  std::size_t n = utf8Cut(text, size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  SetLastError(n < text.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

// Strings each ending in NUL, then one more NUL; cut to the buffer as Windows cuts a list.
DWORD copyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  std::string all;
  for (const std::string& item : items) {
    all += item;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    // An empty list still gives two NULs when there is room: "Empty" with size 4 yields "\0\0##".
    if (all.empty() && size > 1) buffer[1] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  // Keeps room for two closing NULs and pads the rest of the buffer with NULs. The result is size
  // - 2 even when utf8Cut steps back. Example: "A\0BB\0" (5 bytes) in size 5 keeps 3 bytes,
  // leaving "A\0B\0\0", and returns 3.
  std::size_t n = utf8Cut(all, size - 2);
  std::memcpy(buffer, all.data(), n);
  std::memset(buffer + n, 0, size - n);
  return size - 2;
}

// load resets the document before it fails, so any read error (missing, oversized, unreadable)
// yields an empty document here.
Document readDocument(std::string_view fileName) {
  Document doc;
  load(fileName, &doc);  // a file that cannot be read reads as empty: every lookup gives the default
  return doc;
}

// Names once each (the first spelling), since a lookup only ever reaches the first.
void addOnce(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (plat::equalsNoCase(n, name)) return;
  names.push_back(name);
}

std::vector<std::string> sectionNames(const Document& doc) {
  std::vector<std::string> names;
  for (const Section& s : doc.sections) addOnce(names, s.name);
  return names;
}

// The requested name is trimmed the way the parser trims header names, so " s " finds [S].
const Section* firstSection(const Document& doc, std::string_view name) {
  name = trim(name);
  for (const Section& s : doc.sections)
    if (plat::equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

// Lines without a key (comments, blanks, odd lines) are skipped. Only the first section of the
// name is used, so the keys of a later [config] are never listed.
std::vector<std::string> keyNames(const Document& doc, std::string_view section) {
  std::vector<std::string> names;
  if (const Section* s = firstSection(doc, section))
    for (const Entry& e : s->entries)
      if (!e.key.empty()) addOnce(names, e.key);
  return names;
}

// Serialises writers of one folder, in this process and in others: each write reads, edits and
// replaces the whole file, so two at once would lose one of the edits.
class FolderLock {
 public:
  // Locks the folder rather than the file. The file may not exist yet, and each save replaces it
  // with a new file through a rename, so a lock held on the old file would not hold off the next
  // writer. If the folder cannot be opened, fd_ stays -1 and only the in-process mutex applies.
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // flock is retried while a signal interrupts the wait.
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

std::mutex& writeMutex() {
  static std::mutex m;
  return m;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

// A name is bare when it has no slash, no backslash and no drive colon at index 1. "locale.ini"
// becomes the Windows directory joined with the name, while "C:x.ini" and "a\b.ini" are returned
// as given.
std::string resolveFileName(std::string_view fileName) {
  bool bare = fileName.find_first_of("\\/") == std::string_view::npos &&
              !(fileName.size() >= 2 && fileName[1] == ':');
  if (!bare) return std::string(fileName);
  std::string windows;
  win::GetWindowsDirectory(&windows);
  return plat::joinWindowsPath(windows, fileName);
}

DWORD load(std::string_view fileName, Document* doc) {
  *doc = Document{};
  std::string path = resolveFileName(fileName);
  struct stat st;
  // The size is checked before reading so that an oversized file is never read into memory. A
  // failed stat falls through, and readFile then reports the missing file or path.
  if (::stat(plat::mapPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    SetLastError(ERROR_INVALID_DATA);
    return ERROR_INVALID_DATA;
  }
  std::string bytes;
  // On a read error the document stays empty and the error is returned to the caller.
  if (DWORD err = plat::shell::readFile(path, &bytes)) return err;
  *doc = parse(bytes);
  return 0;
}

DWORD save(std::string_view fileName, const Document& doc) {
  return plat::shell::writeFileAtomic(resolveFileName(fileName), serialize(doc));
}

// Sets the last error the way GetPrivateProfileString does, but returns the text uncut.
std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      std::string_view fileName) {
  Document doc = readDocument(fileName);
  if (const Entry* e = findEntry(doc, section, key)) {
    SetLastError(ERROR_SUCCESS);
    return std::string(unquote(e->value));
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::string(withoutTrailingBlanks(defaultValue));
}

// Values are returned as parsed, so surrounding quotes stay, unlike getString.
std::vector<std::pair<std::string, std::string>> getSection(std::string_view section, std::string_view fileName) {
  Document doc = readDocument(fileName);
  std::vector<std::pair<std::string, std::string>> pairs;
  if (const Section* s = firstSection(doc, section))
    for (const Entry& e : s->entries)
      if (!e.key.empty()) pairs.emplace_back(e.key, e.value);
  return pairs;
}

std::vector<std::string> getSectionNames(std::string_view fileName) { return sectionNames(readDocument(fileName)); }

}  // namespace plat::profile

namespace win {

using namespace plat::profile;

// The fault check runs before the flush and argument checks, so a flush call with a file name is
// also checked against injected faults.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
  if (!fileName) return fail(ERROR_INVALID_PARAMETER);
  if (DWORD err = plat::faults::take("WritePrivateProfileString", plat::windowsFileName(fileName))) return fail(err);
  if (!section && !key && !value) return TRUE;  // a cache flush: nothing is cached
  if (!section) return fail(ERROR_INVALID_PARAMETER);

  std::string path = resolveFileName(fileName);
  // Always takes the mutex first and then the folder lock, in the same order every time, so no
  // thread holds the folder lock while it waits for the mutex.
  std::lock_guard<std::mutex> guard(writeMutex());
  FolderLock lock(plat::mapPath(path).parent_path());

  bool deleting = !key || !value;
  Document doc;
  // load has already reset doc, so a missing file starts from an empty document. Other errors,
  // such as ERROR_INVALID_DATA for an oversized file or ERROR_ACCESS_DENIED for a folder, return
  // before anything is saved.
  if (DWORD err = load(path, &doc)) {
    bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    // Only a file that is not there starts afresh; one that could not be read is left alone.
    if (!missing) return fail(err);
    if (deleting) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    // A missing folder is never created: only a missing file in an existing folder may be written.
    if (err == ERROR_PATH_NOT_FOUND) return fail(err);
  }

  // A set always counts as a change, so it saves even when the value is already the same. Removals
  // that find nothing leave the file untouched.
  bool changed = true;
  if (!key) {
    changed = removeSection(doc, section);
  } else if (!value) {
    changed = removeKey(doc, section, key);
  } else if (DWORD err = setValue(doc, section, key, value)) {
    return fail(err);
  }
  if (changed) {
    if (DWORD err = save(path, doc)) return fail(err);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null file name means win.ini, which resolveFileName places in the Windows directory.
  Document doc = readDocument(fileName ? fileName : "win.ini");
  // A null section lists section names whatever the key is. The default is never used for a list.
  if (!section) return copyList(sectionNames(doc), buffer, size);
  if (!key) return copyList(keyNames(doc, section), buffer, size);
  if (const Entry* e = findEntry(doc, section, key)) return copyText(unquote(e->value), buffer, size);
  // The last error is set after copyText, so a cut default reports ERROR_FILE_NOT_FOUND rather
  // than ERROR_MORE_DATA.
  DWORD n = copyText(withoutTrailingBlanks(defaultValue ? defaultValue : ""), buffer, size);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return n;
}

// Sets no last error. Parsing works on the unquoted value, so "42" in quotes gives 42. The parser
// has already trimmed blanks, so " 7x" gives 7.
UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* fileName) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  Document doc = readDocument(fileName ? fileName : "win.ini");
  const Entry* e = findEntry(doc, section, key);
  if (!e) return static_cast<UINT>(defaultValue);
  std::string_view v = unquote(e->value);
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // A sign with no digit after it ("-" alone) and a non-digit start both give the default.
  if (v.empty() || v.front() < '0' || v.front() > '9') return static_cast<UINT>(defaultValue);
  UINT n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<UINT>(c - '0');
  }
  // Digits accumulate modulo 2^32, so 4294967297 gives 1; "-5" gives 0u - 5 = 0xFFFFFFFB.
  return negative ? 0u - n : n;
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* fileName) {
  if (!buffer || size == 0 || !section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::string> lines;
  // Built from getSection, so quotes stay, and a key repeated without case ("A" and "a") appears
  // twice, unlike the key list.
  for (const auto& [k, v] : getSection(section, fileName ? fileName : "win.ini")) lines.push_back(k + "=" + v);
  return copyList(lines, buffer, size);
}

}  // namespace win
