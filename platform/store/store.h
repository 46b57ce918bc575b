#pragma once
// The store under the registry, printer data and the spooler: one SQLite database, "system.db" in
// the root, shared by every process and every copy of the platform layer that opens the root.
//
// Data lives in hives ("HKLM", "HKCU", one per printer): trees of keys addressed by paths with "\"
// separators, each key holding named values. Key and value names compare without case (folded with
// plat::foldCase) and keep the case they were created with. Values enumerate in creation order; a
// rewrite keeps the place.
//
// A Session is the calling thread's turn at this process's connection for the current root. Write
// through Session::write so that each change is one transaction (BEGIN IMMEDIATE), which is what
// keeps two processes writing at once from losing anything.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat::store {

struct Connection;

// A cached prepared statement in use; it is reset (and its bindings cleared) when the Query ends.
class Query {
 public:
  Query(sqlite3_stmt* stmt, win::DWORD error);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Binds the next parameter (1, 2, ... in call order). Text and blobs are copied.
  Query& arg(std::int64_t value);
  Query& arg(std::string_view text);
  Query& blob(const void* data, std::size_t size);

  // Steps once: true when a row is ready; false at the end or on an error (see error()).
  bool next();
  // Runs the statement to its end; 0 or the Win32 code of the failure.
  win::DWORD run();
  win::DWORD error() const { return error_; }

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  const win::BYTE* blobData(int column) const;
  std::size_t blobSize(int column) const;

 private:
  sqlite3_stmt* stmt_;
  win::DWORD error_;
  int nextParam_ = 1;
};

class Session {
 public:
  // Waits for this process's connection and opens it for the current root when needed (the
  // root changed or the process forked since it was opened).
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // 0 when the store is open; else the Win32 code why not. Nothing else may be called otherwise.
  win::DWORD status() const { return status_; }

  // A prepared statement, compiled once per connection. `text` must be a string literal (its
  // address is the cache key).
  Query sql(const char* text);

  // Runs `body` in one transaction that takes the write lock at once; commits when it returns 0,
  // else rolls back and returns its code.
  template <class Body>
  win::DWORD write(Body&& body) {
    if (win::DWORD e = begin()) return e;
    win::DWORD result = body();
    if (result != 0) {
      rollback();
      return result;
    }
    return commit();
  }

  // Creates a subsystem's tables once per connection (`tag` names the schema; `ddl` may hold
  // several statements and must be idempotent, e.g. CREATE TABLE IF NOT EXISTS).
  win::DWORD ensureSchema(const char* tag, const char* ddl);

  // Reads from here until the next write (or the end of the session) see one snapshot: one read
  // transaction instead of one per statement, which is most of the cost of a small read.
  win::DWORD snapshot();

  win::DWORD begin();
  win::DWORD commit();
  void rollback();

 private:
  std::unique_lock<std::mutex> lock_;
  Connection* conn_ = nullptr;
  win::DWORD status_ = 0;
};

// plat::faults::take inside a session: the fault check of a call and its reads share one snapshot
// when nothing is injected.
win::DWORD takeFault(Session& s, std::string_view operation, std::string_view target);

// This process's id, kept up to date across fork without a system call per use.
int currentPid();

// Maps an SQLite result code onto a Win32 code.
win::DWORD toWin32(int sqliteResult);

// A key path split into its names ("Config\MediaTypes"); empty components are dropped, so "" and
// "\" are the hive's top.
struct KeyPath {
  std::vector<std::string> names;  // as given
  std::string folded;              // folded names joined with "\"
  std::string display;             // names joined with "\"

  static KeyPath parse(std::string_view path);
  KeyPath child(std::string_view subPath) const;
  bool isTop() const { return names.empty(); }
};

struct Value {
  std::string name;
  win::DWORD type = 0;
  std::vector<win::BYTE> data;
};

// The tree operations, inside a Session (writes inside Session::write). Results are Win32 codes:
// ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_NO_MORE_ITEMS past the last index.

bool keyExists(Session& s, std::string_view hive, const KeyPath& key);
// Creates the key and any missing keys above it; *created tells whether the key itself is new.
win::DWORD createKey(Session& s, std::string_view hive, const KeyPath& key, bool* created = nullptr);

// Finds a value: *size gets its size and *type its type; the bytes are copied when they fit in
// `capacity` (data may be null when capacity is 0). Returns 0 when found, whether copied or not.
win::DWORD readValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name, win::DWORD* type,
                     win::BYTE* data, win::DWORD capacity, win::DWORD* size);
win::DWORD getValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name, Value* out);
// Writes a value into an existing key (ERROR_FILE_NOT_FOUND when the key is missing), or creates
// the key first when `createKeys`.
win::DWORD setValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name, win::DWORD type,
                    const win::BYTE* data, win::DWORD size, bool createKeys);
win::DWORD deleteValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name);

// Value `index` of a key in enumeration order.
win::DWORD valueAt(Session& s, std::string_view hive, const KeyPath& key, win::DWORD index, Value* out);
win::DWORD values(Session& s, std::string_view hive, const KeyPath& key, std::vector<Value>* out);
// Direct subkeys in creation order, with the case they were created with.
win::DWORD subkeyAt(Session& s, std::string_view hive, const KeyPath& key, win::DWORD index, std::string* out);
win::DWORD subkeys(Session& s, std::string_view hive, const KeyPath& key, std::vector<std::string>* out);
bool hasSubkeys(Session& s, std::string_view hive, const KeyPath& key);

// Deletes a key, its values and everything below it. With `keepKey` only the key's values and
// subkeys go. The top of a hive is always kept.
win::DWORD deleteTree(Session& s, std::string_view hive, const KeyPath& key, bool keepKey = false);
// Deletes a whole hive.
win::DWORD deleteHive(Session& s, std::string_view hive);

}  // namespace plat::store
