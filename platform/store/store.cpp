/*
 * Keeps a tree of hives, keys and values in one SQLite database, reached through one connection
 * per process that a Session locks for the calling thread. processState finds or creates the state
 * for the current pid, a Session opens or reuses that state's connection to the root's system.db,
 * and sql hands out cached prepared statements wrapped in a Query. A Query binds parameters in
 * call order and resets its statement when it ends. The tree functions run those queries against
 * the keys and vals tables. Each key row stores its folded full path, so lookups, enumeration and
 * subtree deletes are single queries.
 */
#include "platform/store/store.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <system_error>
#include <unordered_map>

#include "platform/core/paths.h"
#include "platform/core/text.h"

namespace plat::store {

using namespace win;

// Owns the handle and every statement prepared on it. Statements are keyed by the address of their
// SQL literal, and schemas holds the tags ensureSchema has already applied on this connection.
struct Connection {
  std::string path;
  sqlite3* db = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  std::unordered_set<const char*> schemas;

  ~Connection() {
    // Finalizing first lets sqlite3_close_v2 release the handle at once instead of deferring until
    // the statements are gone.
    for (auto& [text, stmt] : statements) sqlite3_finalize(stmt);
    if (db) sqlite3_close_v2(db);
  }
};

namespace {

// Writers queue behind each other for up to this long before a write gives up with ERROR_BUSY.
constexpr int kBusyTimeoutMs = 15000;

// This process's connection. A forked child gets a state of its own: the parent's connection and
// lock must not be touched there (SQLite forbids using a connection across fork), so the old state
// is left alone rather than closed.
struct ProcessState {
  // The process that created this state; processState replaces any state whose pid differs from
  // the current one.
  pid_t pid;
  // A Session holds this for its whole life, so one thread at a time uses conn.
  std::mutex mutex;
  Connection* conn = nullptr;
};

// Set on first use of currentPid and refreshed in a forked child by the atfork handler.
std::atomic<pid_t> cachedPid{0};

void refreshPid() { cachedPid.store(getpid(), std::memory_order_relaxed); }

// The live state, replaced by compare-exchange. A state inherited across fork is never freed in
// the child.
std::atomic<ProcessState*> current{nullptr};

// Each deliverable that links this layer has a connection of its own; when a library such as
// periphinst is freed after its one call, its connection must go with it rather than leak once per
// call in a long-lived process.
struct CloseOnUnload {
  ~CloseOnUnload() {
    // Runs at static destruction. The exchange means only one caller ever gets a non-null state to
    // delete.
    ProcessState* s = current.exchange(nullptr, std::memory_order_acq_rel);
    if (!s || s->pid != getpid()) return;  // a forked child never touches its parent's connection
    {
      // Taking the lock waits for a Session that still holds the connection in another thread.
      std::lock_guard lock(s->mutex);
      delete s->conn;
      s->conn = nullptr;
    }
    delete s;
  }
} closeOnUnload;

// Returns the state for this pid, installing a new one when there is none or the stored one came
// from before a fork. On a lost race, compare_exchange_strong loads the winner into s, and the
// loop checks that one instead.
ProcessState* processState() {
  ProcessState* s = current.load(std::memory_order_acquire);
  pid_t pid = currentPid();
  while (!s || s->pid != pid) {
    auto* fresh = new ProcessState{pid, {}, nullptr};
    if (current.compare_exchange_strong(s, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;  // another thread got there first; `s` now holds its state
  }
  return s;
}

// Each key row holds its folded full path, with '' for a hive's top, and parent points at the row
// above. UNIQUE(hive, path) serves findKey and the range scans of deleteTree. A value is unique
// per key id and folded name, and name keeps the spelling it was first written with.
constexpr const char* kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  hive TEXT NOT NULL,
  parent INTEGER,
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  UNIQUE(hive, path));
CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent, id);
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  fold TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
CREATE TABLE IF NOT EXISTS faults(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  operation TEXT NOT NULL,
  target TEXT NOT NULL,
  error INTEGER NOT NULL,
  remaining INTEGER NOT NULL,
  skip INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS faults_operation ON faults(operation, id);
)sql";

DWORD execAll(sqlite3* db, const char* sql) {
  // sqlite3_exec runs every statement in sql in order and stops at the first that fails.
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? 0 : toWin32(rc);
}

// *out is set only when every step succeeds. On any earlier return the unique_ptr destroys the
// half-built Connection, which closes the handle.
DWORD openConnection(const std::string& path, Connection** out) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Any failure to create the directory is reported as a missing path, whatever its cause.
  if (ec) return ERROR_PATH_NOT_FOUND;
  auto conn = std::make_unique<Connection>();
  conn->path = path;
  int rc = sqlite3_open_v2(path.c_str(), &conn->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return toWin32(rc);
  sqlite3_busy_timeout(conn->db, kBusyTimeoutMs);
  // Results come back as primary codes; toWin32 masks to the low byte as well.
  sqlite3_extended_result_codes(conn->db, 0);
  // WAL lets readers go on while one process writes; NORMAL syncs at checkpoints, which keeps
  // every committed write safe from a crashed process.
  if (DWORD e = execAll(conn->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")) return e;
  // Taking the write lock before the CREATE statements makes processes that open a new database at
  // once apply the schema one after another.
  if (DWORD e = execAll(conn->db, "BEGIN IMMEDIATE")) return e;
  if (DWORD e = execAll(conn->db, kBaseSchema)) {
    execAll(conn->db, "ROLLBACK");
    return e;
  }
  if (DWORD e = execAll(conn->db, "COMMIT")) {
    execAll(conn->db, "ROLLBACK");
    return e;
  }
  *out = conn.release();
  return 0;
}

}  // namespace

int currentPid() {
  // The lambda runs once, on the first call; after that only the atfork child handler changes
  // cachedPid.
  static const bool registered = [] {
    refreshPid();
    pthread_atfork(nullptr, nullptr, refreshPid);
    return true;
  }();
  (void)registered;
  return cachedPid.load(std::memory_order_relaxed);
}

DWORD toWin32(int rc) {
  // The low byte of an extended code is its primary code, so for example SQLITE_IOERR_READ maps as
  // SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      // A ready row and a finished statement are both successes.
      return 0;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_IOERR:
      return ERROR_IO_DEVICE;
    case SQLITE_TOOBIG:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---- Query -----------------------------------------------------------------------------------

Query::Query(sqlite3_stmt* stmt, DWORD error) : stmt_(stmt), error_(error) {}

Query::~Query() {
  if (stmt_) {
    // Resetting returns the cached statement to its start so the next sql() call with the same
    // text can reuse it. Clearing bindings keeps old values from carrying over into that use.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Query& Query::arg(std::int64_t value) {
  // Once error_ is set, later binds are skipped but nextParam_ still advances, and next and run
  // report the first error.
  if (stmt_ && !error_) {
    if (int rc = sqlite3_bind_int64(stmt_, nextParam_, value); rc != SQLITE_OK) error_ = toWin32(rc);
  }
  ++nextParam_;
  return *this;
}

Query& Query::arg(std::string_view text) {
  if (stmt_ && !error_) {
    // The null data of a default string_view is bound as empty text, not NULL.
    int rc = sqlite3_bind_text64(stmt_, nextParam_, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    if (rc != SQLITE_OK) error_ = toWin32(rc);
  }
  ++nextParam_;
  return *this;
}

Query& Query::blob(const void* data, std::size_t size) {
  if (stmt_ && !error_) {
    // A 0-byte value is a value: bind an empty blob, never NULL.
    static const char kEmpty = 0;
    // With size 0, any non-null pointer gives a zero-length blob. A null pointer would bind NULL,
    // which the NOT NULL data column rejects.
    int rc = sqlite3_bind_blob64(stmt_, nextParam_, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) error_ = toWin32(rc);
  }
  ++nextParam_;
  return *this;
}

bool Query::next() {
  // A Query whose prepare failed, or that already met an error, never steps.
  if (!stmt_ || error_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) error_ = toWin32(rc);
  return false;
}

DWORD Query::run() {
  // Rows of a statement run this way are discarded.
  while (next()) {
  }
  return error_;
}

// Column readers are valid only after next returned true, and only until the next step or the end
// of the Query.
std::int64_t Query::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Query::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // NULL text reads as an empty string. The byte count is taken after sqlite3_column_text, so it
  // matches the text as converted.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

const BYTE* Query::blobData(int column) const {
  return static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
}

std::size_t Query::blobSize(int column) const { return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)); }

// ---- Session ---------------------------------------------------------------------------------

Session::Session() {
  ProcessState* state = processState();
  // The lock is taken before the connection is checked or replaced, so no other thread of this
  // process uses it meanwhile. It is held until the Session ends.
  lock_ = std::unique_lock<std::mutex>(state->mutex);
  // The path is worked out each time, so a change of root is noticed here.
  std::string path = (plat::rootDir() / "system.db").string();
  if (state->conn && state->conn->path == path) {
    conn_ = state->conn;
    return;
  }
  // Tests move between roots: the previous root's connection is closed, never kept open twice.
  delete state->conn;
  state->conn = nullptr;
  // On failure state->conn stays null and status_ holds the code, so the next Session tries to
  // open again.
  status_ = openConnection(path, &state->conn);
  conn_ = state->conn;
}

Session::~Session() {
  // Only a read snapshot can still be open here: writes always finish inside write().
  if (conn_ && !sqlite3_get_autocommit(conn_->db)) sql("ROLLBACK").run();
}

Query Session::sql(const char* text) {
  // Statements stay prepared until the connection closes. Two live Queries built from the same
  // text share one statement.
  auto it = conn_->statements.find(text);
  if (it != conn_->statements.end()) return Query(it->second, 0);
  sqlite3_stmt* stmt = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times.
  int rc = sqlite3_prepare_v3(conn_->db, text, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  // The failed Query has no statement and carries the error through every later call.
  if (rc != SQLITE_OK) return Query(nullptr, toWin32(rc));
  conn_->statements.emplace(text, stmt);
  return Query(stmt, 0);
}

DWORD Session::ensureSchema(const char* tag, const char* ddl) {
  if (conn_->schemas.count(tag)) return 0;
  DWORD e = write([&] { return execAll(conn_->db, ddl); });
  // The tag is recorded only after the DDL commits, so a failed attempt is tried again by the next
  // call.
  if (!e) conn_->schemas.insert(tag);
  return e;
}

DWORD Session::snapshot() {
  // Inside an open transaction this does nothing. A plain BEGIN is deferred, so the snapshot
  // starts with the first read that follows.
  if (!sqlite3_get_autocommit(conn_->db)) return 0;
  return sql("BEGIN").run();
}

DWORD Session::begin() {
  // A snapshot cannot become a write safely (another process may have written since): end it.
  if (!sqlite3_get_autocommit(conn_->db)) sql("ROLLBACK").run();
  // IMMEDIATE takes the write lock now, waiting up to the busy timeout, so the transaction never
  // has to upgrade from read to write partway through.
  return sql("BEGIN IMMEDIATE").run();
}

DWORD Session::commit() {
  DWORD e = sql("COMMIT").run();
  // A failed COMMIT can leave the transaction open, for example on SQLITE_BUSY. Rolling back
  // returns the connection to autocommit.
  if (e) rollback();
  return e;
}

void Session::rollback() {
  if (!sqlite3_get_autocommit(conn_->db)) sql("ROLLBACK").run();
}

// ---- Key paths -------------------------------------------------------------------------------

KeyPath KeyPath::parse(std::string_view path) { return KeyPath{}.child(path); }

// Appends each nonempty name of subPath to a copy of this path. For example, child "\b\\C" of "A"
// gives names A, b, C, display "A\b\C", and folded holding the folded names joined the same way.
KeyPath KeyPath::child(std::string_view subPath) const {
  KeyPath out = *this;
  std::size_t start = 0;
  // The <= visits the name after the last separator once, even when subPath is empty; start then
  // passes the size and the loop ends.
  while (start <= subPath.size()) {
    std::size_t end = subPath.find('\\', start);
    if (end == std::string_view::npos) end = subPath.size();
    std::string_view name = subPath.substr(start, end - start);
    if (!name.empty()) {
      if (!out.names.empty()) {
        out.folded += '\\';
        out.display += '\\';
      }
      out.names.emplace_back(name);
      out.folded += plat::foldCase(name);
      out.display += name;
    }
    start = end + 1;
  }
  return out;
}

// ---- Tree ------------------------------------------------------------------------------------

namespace {

// The id of a key, 0 when missing (ids start at 1).
std::int64_t findKey(Session& s, std::string_view hive, std::string_view folded, DWORD* error = nullptr) {
  Query q = s.sql("SELECT id FROM keys WHERE hive = ?1 AND path = ?2");
  q.arg(hive).arg(folded);
  // UNIQUE(hive, path) allows at most one row. Without an error pointer, a failed query and a
  // missing key both give 0.
  std::int64_t id = q.next() ? q.integer(0) : 0;
  if (error) *error = q.error();
  return id;
}

}  // namespace

bool keyExists(Session& s, std::string_view hive, const KeyPath& key) {
  // A hive's top always exists, even before anything was written to it.
  return key.isTop() || findKey(s, hive, key.folded) != 0;
}

DWORD createKey(Session& s, std::string_view hive, const KeyPath& key, bool* created) {
  if (created) *created = false;
  DWORD error = 0;
  // The hive's top row (path '') is created on demand as the parent of every first-level key.
  std::int64_t parent = findKey(s, hive, "", &error);
  if (error) return error;
  if (parent == 0) {
    Query q = s.sql("INSERT INTO keys(hive, parent, path, name) VALUES(?1, NULL, '', '')");
    if (DWORD e = q.arg(hive).run()) return e;
    // The id is read back after the insert because the INSERT itself returns none here.
    parent = findKey(s, hive, "", &error);
    if (error) return error;
    if (key.isTop() && created) *created = true;
  }
  std::string folded;
  // Builds each ancestor's folded path in turn, for example a, a\b, a\b\c. It inserts the missing
  // rows, each with the previous row's id as parent.
  for (std::size_t i = 0; i < key.names.size(); ++i) {
    if (i) folded += '\\';
    folded += plat::foldCase(key.names[i]);
    std::int64_t id = findKey(s, hive, folded, &error);
    if (error) return error;
    if (id == 0) {
      Query q = s.sql("INSERT INTO keys(hive, parent, path, name) VALUES(?1, ?2, ?3, ?4)");
      if (DWORD e = q.arg(hive).arg(parent).arg(folded).arg(key.names[i]).run()) return e;
      id = findKey(s, hive, folded, &error);
      if (error) return error;
      // Only the insert of the last name marks the key itself as new.
      if (i + 1 == key.names.size() && created) *created = true;
    }
    parent = id;
  }
  return 0;
}

DWORD readValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name, DWORD* type, BYTE* data,
                DWORD capacity, DWORD* size) {
  Query q = s.sql(
      "SELECT v.type, v.data FROM keys k JOIN vals v ON v.key = k.id "
      "WHERE k.hive = ?1 AND k.path = ?2 AND v.fold = ?3");
  q.arg(hive).arg(key.folded).arg(plat::foldCase(name));
  // No row means the key or the value is missing; both give ERROR_FILE_NOT_FOUND.
  if (!q.next()) return q.error() ? q.error() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
  std::size_t bytes = q.blobSize(1);
  // A size that does not fit a DWORD cannot be reported through *size, so it is refused.
  if (bytes > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
  if (type) *type = static_cast<DWORD>(q.integer(0));
  if (size) *size = static_cast<DWORD>(bytes);
  // When the buffer is too small, only type and size are set and 0 is still returned; the caller
  // compares *size with capacity.
  if (bytes && data && bytes <= capacity) std::memcpy(data, q.blobData(1), bytes);
  return 0;
}

DWORD getValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name, Value* out) {
  Query q = s.sql(
      "SELECT v.name, v.type, v.data FROM keys k JOIN vals v ON v.key = k.id "
      "WHERE k.hive = ?1 AND k.path = ?2 AND v.fold = ?3");
  q.arg(hive).arg(key.folded).arg(plat::foldCase(name));
  if (!q.next()) return q.error() ? q.error() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
  out->name = q.text(0);
  out->type = static_cast<DWORD>(q.integer(1));
  const BYTE* p = q.blobData(2);
  out->data.assign(p, p + q.blobSize(2));
  return 0;
}

DWORD setValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name, DWORD type,
               const BYTE* data, DWORD size, bool createKeys) {
  if (createKeys) {
    if (DWORD e = createKey(s, hive, key)) return e;
  } else if (key.isTop() && !keyExists(s, hive, KeyPath{})) {
    if (DWORD e = createKey(s, hive, key)) return e;
  }
  DWORD error = 0;
  std::int64_t id = findKey(s, hive, key.folded, &error);
  if (error) return error;
  if (id == 0) return ERROR_FILE_NOT_FOUND;
  // The conflict branch rewrites in place, so the value keeps its id and with it its place in
  // enumeration, and keeps the name's first spelling as Windows does.
  Query q = s.sql(
      "INSERT INTO vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  // The binds follow ?1 to ?5: key id, folded name, spelling, type, bytes.
  q.arg(id).arg(plat::foldCase(name)).arg(name).arg(static_cast<std::int64_t>(type)).blob(data, size);
  return q.run();
}

DWORD deleteValue(Session& s, std::string_view hive, const KeyPath& key, std::string_view name) {
  DWORD error = 0;
  std::int64_t id = findKey(s, hive, key.folded, &error);
  if (error) return error;
  if (id == 0) return ERROR_FILE_NOT_FOUND;
  Query q = s.sql("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  if (DWORD e = q.arg(id).arg(plat::foldCase(name)).run()) return e;
  // changes() gives the rows removed by the DELETE just run on this connection, which tells a
  // deleted value from a missing one.
  Query changes = s.sql("SELECT changes()");
  return changes.next() && changes.integer(0) > 0 ? 0 : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
}

DWORD valueAt(Session& s, std::string_view hive, const KeyPath& key, DWORD index, Value* out) {
  Query q = s.sql(
      "SELECT v.name, v.type, v.data FROM keys k JOIN vals v ON v.key = k.id "
      "WHERE k.hive = ?1 AND k.path = ?2 ORDER BY v.id LIMIT 1 OFFSET ?3");
  q.arg(hive).arg(key.folded).arg(static_cast<std::int64_t>(index));
  if (!q.next()) return q.error() ? q.error() : static_cast<DWORD>(ERROR_NO_MORE_ITEMS);
  out->name = q.text(0);
  out->type = static_cast<DWORD>(q.integer(1));
  const BYTE* p = q.blobData(2);
  out->data.assign(p, p + q.blobSize(2));
  return 0;
}

DWORD values(Session& s, std::string_view hive, const KeyPath& key, std::vector<Value>* out) {
  out->clear();
  Query q = s.sql(
      "SELECT v.name, v.type, v.data FROM keys k JOIN vals v ON v.key = k.id "
      "WHERE k.hive = ?1 AND k.path = ?2 ORDER BY v.id");
  q.arg(hive).arg(key.folded);
  while (q.next()) {
    Value v;
    v.name = q.text(0);
    v.type = static_cast<DWORD>(q.integer(1));
    const BYTE* p = q.blobData(2);
    v.data.assign(p, p + q.blobSize(2));
    out->push_back(std::move(v));
  }
  // A failure partway leaves the rows read so far in *out.
  return q.error();
}

DWORD subkeyAt(Session& s, std::string_view hive, const KeyPath& key, DWORD index, std::string* out) {
  Query q = s.sql(
      "SELECT c.name FROM keys p JOIN keys c ON c.parent = p.id "
      "WHERE p.hive = ?1 AND p.path = ?2 ORDER BY c.id LIMIT 1 OFFSET ?3");
  q.arg(hive).arg(key.folded).arg(static_cast<std::int64_t>(index));
  if (!q.next()) return q.error() ? q.error() : static_cast<DWORD>(ERROR_NO_MORE_ITEMS);
  *out = q.text(0);
  return 0;
}

DWORD subkeys(Session& s, std::string_view hive, const KeyPath& key, std::vector<std::string>* out) {
  out->clear();
  Query q = s.sql(
      "SELECT c.name FROM keys p JOIN keys c ON c.parent = p.id "
      "WHERE p.hive = ?1 AND p.path = ?2 ORDER BY c.id");
  q.arg(hive).arg(key.folded);
  while (q.next()) out->push_back(q.text(0));
  return q.error();
}

bool hasSubkeys(Session& s, std::string_view hive, const KeyPath& key) {
  Query q = s.sql(
      "SELECT 1 FROM keys p JOIN keys c ON c.parent = p.id WHERE p.hive = ?1 AND p.path = ?2 LIMIT 1");
  q.arg(hive).arg(key.folded);
  // An error reads as false, the same as having no subkeys.
  return q.next();
}

DWORD deleteTree(Session& s, std::string_view hive, const KeyPath& key, bool keepKey) {
  if (key.isTop()) {
    // The top stays; its values and every key below go.
    if (DWORD e = s.sql("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE hive = ?1)").arg(hive).run())
      return e;
    return s.sql("DELETE FROM keys WHERE hive = ?1 AND path <> ''").arg(hive).run();
  }
  if (!keyExists(s, hive, key)) return ERROR_FILE_NOT_FOUND;
  // Keys below "A\B" sort between "A\B\" and "A\B]" (']' follows '\'), so one index range finds them.
  std::string below = key.folded + "\\";
  std::string after = key.folded + "]";
  if (DWORD e = s.sql("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE hive = ?1 AND "
                      "(path = ?2 OR (path > ?3 AND path < ?4)))")
                    .arg(hive)
                    .arg(key.folded)
                    .arg(below)
                    .arg(after)
                    .run())
    return e;
  if (keepKey) {
    // The key row and its values stay out of this delete; its values were already removed above.
    return s.sql("DELETE FROM keys WHERE hive = ?1 AND path > ?2 AND path < ?3").arg(hive).arg(below).arg(after).run();
  }
  return s.sql("DELETE FROM keys WHERE hive = ?1 AND (path = ?2 OR (path > ?3 AND path < ?4))")
      .arg(hive)
      .arg(key.folded)
      .arg(below)
      .arg(after)
      .run();
}

// Unlike deleteTree on the top, this also removes the top row itself.
DWORD deleteHive(Session& s, std::string_view hive) {
  if (DWORD e = s.sql("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE hive = ?1)").arg(hive).run()) return e;
  return s.sql("DELETE FROM keys WHERE hive = ?1").arg(hive).run();
}

}  // namespace plat::store
