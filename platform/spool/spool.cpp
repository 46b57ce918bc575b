/*
 * Implements the printer, driver and printer-data calls on a shared SQL store reached through a
 * Session, using the tables in kSchema. Each win call opens a Session and runs enter or enterFor,
 * which make sure the schema exists and take any injected fault, and only then checks its
 * arguments; calls that change things do so inside s.write. A printer handle is a random token
 * stored in printer_handles with the pid that opened it. resolve turns a handle back into its
 * printer row, so handles to deleted printers, or handles used from other processes, fail. Each
 * printer's data lives in a store hive named by hiveOf.
 */
#include "platform/spool/spool.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/store/faults.h"
#include "platform/store/store.h"

namespace win {

namespace {

using plat::store::KeyPath;
using plat::store::Query;
using plat::store::Session;

// Printer handles live in the store, not in this copy's memory: the driver host opens a printer
// and hands the handle to a plug-in that carries its own copy of the platform layer, and both must
// see one handle. A handle is an unguessable token valid only in the process that opened it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS printers(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  fold TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  share TEXT NOT NULL,
  port TEXT NOT NULL,
  driver TEXT NOT NULL,
  driver_fold TEXT NOT NULL,
  comment TEXT NOT NULL,
  location TEXT NOT NULL,
  processor TEXT NOT NULL,
  datatype TEXT NOT NULL,
  attributes INTEGER NOT NULL,
  status INTEGER NOT NULL,
  devmode BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS drivers(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  fold TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  environment TEXT NOT NULL,
  version INTEGER NOT NULL,
  driver_path TEXT NOT NULL,
  data_file TEXT NOT NULL,
  config_file TEXT NOT NULL,
  dependent_files BLOB NOT NULL,
  driver_version INTEGER NOT NULL,
  manufacturer TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS printer_handles(
  token INTEGER PRIMARY KEY,
  pid INTEGER NOT NULL,
  printer INTEGER NOT NULL,
  access INTEGER NOT NULL);
)sql";

// The key GetPrinterData and SetPrinterData use in place of a caller-given one; the Ex calls see
// the same values under this key name.
constexpr std::string_view kPrinterDriverData = "PrinterDriverData";
// GetPrinterDriverDirectory returns this fixed path; nothing here checks that it exists.
constexpr const char* kDriverDirectory = "C:\\Windows\\System32\\spool\\drivers\\x64";
// Windows refuses longer printer names.
constexpr std::size_t kMaxPrinterName = 220;

// Sets the last error and returns FALSE, so BOOL calls can end with return fail(e).
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Names a printer's data hive after its row id; for example, id 12 gives printer:12.
std::string hiveOf(std::int64_t printerId) { return "printer:" + std::to_string(printerId); }

// A session that failed to open reports its status before the schema is touched; otherwise the
// spool tables are created if they are missing.
DWORD openStore(Session& s) {
  if (s.status()) return s.status();
  return s.ensureSchema("spool", kSchema);
}

// The token travels as the handle's pointer value, and handleOf reverses it, so a handle always
// maps back to the same row key.
std::int64_t tokenOf(HANDLE h) { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(h)); }
HANDLE handleOf(std::int64_t token) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(token)); }

// Called with the session held, which serialises it within this copy.
std::int64_t newToken() {
  // One generator per copy of this code. seededFor holds the pid it was seeded in, so a forked
  // child reseeds instead of repeating its parent's tokens.
  static std::mt19937_64 generator;
  static pid_t seededFor = 0;
  if (seededFor != getpid()) {
    std::random_device device;
    // Two 32-bit draws fill 64 bits, which are then mixed with the pid.
    generator.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ static_cast<std::uint64_t>(getpid()));
    seededFor = getpid();
  }
  // Positive, and far from null and INVALID_HANDLE_VALUE.
  return static_cast<std::int64_t>((generator() >> 2) | 0x1000);
}

// Handles left behind by processes that ended without closing them.
void sweepDeadHandles(Session& s) {
  // Remembers the root and pid of the last sweep, so the sweep runs once per process and root
  // rather than on every call.
  static std::string sweptRoot;
  static pid_t sweptPid = 0;
  std::string root = plat::rootDir().string();
  if (sweptPid == plat::store::currentPid() && sweptRoot == root) return;
  std::vector<std::int64_t> dead;
  {
    // Rows of the current process are never swept.
    Query q = s.sql("SELECT DISTINCT pid FROM printer_handles WHERE pid <> ?1");
    q.arg(static_cast<std::int64_t>(plat::store::currentPid()));
    while (q.next()) {
      auto pid = static_cast<pid_t>(q.integer(0));
      // Signal 0 only probes the process. ESRCH means it no longer exists; any other result, such
      // as EPERM for a process owned by another user, keeps its rows.
      if (kill(pid, 0) == -1 && errno == ESRCH) dead.push_back(pid);
    }
  }
  // The deletes run only after the SELECT's Query has gone out of scope.
  for (std::int64_t pid : dead) s.sql("DELETE FROM printer_handles WHERE pid = ?1").arg(pid).run();
  sweptRoot = root;
  sweptPid = plat::store::currentPid();
}

// What resolve learns from a handle: the printer's row id, its name, its data hive and the access
// granted at open.
struct OpenedPrinter {
  std::int64_t id = 0;
  std::string name;
  std::string hive;
  DWORD access = 0;
};

// A handle names a printer only while it is open in this process and its printer exists.
DWORD resolve(Session& s, HANDLE printer, OpenedPrinter* out) {
  // Null and INVALID_HANDLE_VALUE fail before any query runs.
  if (!printer || printer == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  // The join makes a handle fail once its printer is deleted. The pid match makes it fail in any
  // other process, even with the right token.
  Query q = s.sql(
      "SELECT h.printer, h.access, p.name FROM printer_handles h JOIN printers p ON p.id = h.printer "
      "WHERE h.token = ?1 AND h.pid = ?2");
  q.arg(tokenOf(printer)).arg(static_cast<std::int64_t>(plat::store::currentPid()));
  // No row and no query error means the handle is unknown here.
  if (!q.next()) return q.error() ? q.error() : static_cast<DWORD>(ERROR_INVALID_HANDLE);
  out->id = q.integer(0);
  out->access = static_cast<DWORD>(q.integer(1));
  out->name = q.text(2);
  out->hive = hiveOf(out->id);
  return 0;
}

// Opens the store and checks the call's injected fault; 0 when the call goes on.
DWORD enter(Session& s, const char* operation, std::string_view target) {
  // A fault taken here ends the call before its arguments are checked, so callers report the fault
  // even when the arguments are bad.
  if (DWORD e = openStore(s)) return e;
  return plat::store::takeFault(s, operation, target);
}

// The same for calls on a handle that name no value: their fault target is the printer's name.
DWORD enterFor(Session& s, const char* operation, HANDLE printer) {
  if (DWORD e = openStore(s)) return e;
  OpenedPrinter p;
  // resolve's error is ignored here: an unknown handle just leaves the fault target empty, and the
  // caller checks the handle itself afterwards.
  if (s.snapshot() == 0) resolve(s, printer, &p);
  return plat::store::takeFault(s, operation, p.name);
}

// Only PRINTER_ACCESS_ADMINISTER allows changes. A handle opened with the default
// PRINTER_ACCESS_USE can read but cannot change data or delete the printer.
bool canAdminister(const OpenedPrinter& p) { return (p.access & PRINTER_ACCESS_ADMINISTER) != 0; }

DWORD openHandle(Session& s, std::int64_t printerId, DWORD access, HANDLE* out) {
  // INSERT OR IGNORE inserts nothing when the token is already taken, so changes() is 0 and a new
  // token is drawn. Four collisions in a row give ERROR_NOT_ENOUGH_MEMORY.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::int64_t token = newToken();
    Query q = s.sql("INSERT OR IGNORE INTO printer_handles(token, pid, printer, access) VALUES(?1, ?2, ?3, ?4)");
    q.arg(token).arg(static_cast<std::int64_t>(plat::store::currentPid())).arg(printerId).arg(static_cast<std::int64_t>(access));
    if (DWORD e = q.run()) return e;
    Query changes = s.sql("SELECT changes()");
    if (changes.next() && changes.integer(0) == 1) {
      *out = handleOf(token);
      return 0;
    }
  }
  return ERROR_NOT_ENOUGH_MEMORY;
}

// Packs file names as NUL-terminated strings back to back; for example, {"a.dll", "b"} gives the 8
// bytes a.dll\0b\0.
std::vector<BYTE> joinFiles(const std::vector<std::string>& files) {
  std::vector<BYTE> out;
  for (const std::string& f : files) {
    out.insert(out.end(), f.begin(), f.end());
    out.push_back(0);
  }
  return out;
}

// Reverses joinFiles: each 0 ends a name, empty names between two zeros are kept, and any bytes
// after the last 0 are dropped.
std::vector<std::string> splitFiles(const BYTE* data, std::size_t size) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  return out;
}

// Matches on the folded name, so driver names compare without regard to case.
bool driverInstalled(Session& s, std::string_view name) {
  Query q = s.sql("SELECT 1 FROM drivers WHERE fold = ?1");
  q.arg(plat::foldCase(name));
  return q.next();
}

// The column order must match the SELECT lists in GetPrinter and EnumPrinters; the devmode is
// copied out of the row's blob.
PrinterInfo readPrinterRow(const Query& q) {
  PrinterInfo info;
  info.printerName = q.text(0);
  info.shareName = q.text(1);
  info.portName = q.text(2);
  info.driverName = q.text(3);
  info.comment = q.text(4);
  info.location = q.text(5);
  info.printProcessor = q.text(6);
  info.datatype = q.text(7);
  info.attributes = static_cast<DWORD>(q.integer(8));
  info.status = static_cast<DWORD>(q.integer(9));
  const BYTE* dm = q.blobData(10);
  info.devMode.assign(dm, dm + q.blobSize(10));
  return info;
}

// The column order must match kDriverByFold and the SELECT list in EnumPrinterDrivers.
DriverInfo readDriverRow(const Query& q) {
  DriverInfo info;
  info.name = q.text(0);
  info.environment = q.text(1);
  info.version = static_cast<DWORD>(q.integer(2));
  info.driverPath = q.text(3);
  info.dataFile = q.text(4);
  info.configFile = q.text(5);
  info.dependentFiles = splitFiles(q.blobData(6), q.blobSize(6));
  info.driverVersion = static_cast<DWORDLONG>(q.integer(7));
  info.manufacturer = q.text(8);
  return info;
}

// The length is counted in UTF-16 units, so 220 ASCII characters pass and 221 fail. A backslash or
// comma anywhere in the name rejects it.
bool validPrinterName(std::string_view name) {
  if (name.empty() || plat::utf16Length(name) > kMaxPrinterName) return false;
  return name.find_first_of("\\,") == std::string_view::npos;
}

// ---- printer data, shared by the Ex calls and the PrinterDriverData ones ----

DWORD getData(const char* operation, HANDLE printer, std::string_view keyName, std::string_view valueName,
              DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
  Session s;
  // The value name is the fault target for both get calls.
  if (DWORD e = enter(s, operation, valueName)) return e;
  KeyPath key = KeyPath::parse(keyName);
  // The top of the path is not a valid key. A null buffer is allowed only with size 0, which asks
  // for the size alone.
  if (key.isTop() || (!data && size)) return ERROR_INVALID_PARAMETER;
  OpenedPrinter p;
  if (DWORD e = resolve(s, printer, &p)) return e;
  DWORD valueType = 0, valueSize = 0;
  if (DWORD e = plat::store::readValue(s, p.hive, key, valueName, &valueType, data, size, &valueSize)) return e;
  if (type) *type = valueType;
  if (needed) *needed = valueSize;
  // needed gets the full size, so with size 4 and a 10-byte value the call returns ERROR_MORE_DATA
  // and needed is 10.
  return valueSize > size ? static_cast<DWORD>(ERROR_MORE_DATA) : 0;
}

DWORD setData(const char* operation, HANDLE printer, std::string_view keyName, std::string_view valueName,
              DWORD type, const BYTE* data, DWORD size) {
  Session s;
  if (DWORD e = enter(s, operation, valueName)) return e;
  KeyPath key = KeyPath::parse(keyName);
  if (key.isTop() || (!data && size)) return ERROR_INVALID_PARAMETER;
  // The handle and the access check are resolved inside the same write that stores the value.
  return s.write([&]() -> DWORD {
    OpenedPrinter p;
    if (DWORD e = resolve(s, printer, &p)) return e;
    if (!canAdminister(p)) return ERROR_ACCESS_DENIED;
    return plat::store::setValue(s, p.hive, key, valueName, type, data, size, true);
  });
}

}  // namespace

// ---- printers ----------------------------------------------------------------------------------

BOOL OpenPrinter(std::string_view printerName, HANDLE* printer, const PRINTER_DEFAULTS* defaults) {
  // The output is cleared first, so every failure path leaves it null.
  if (printer) *printer = nullptr;
  Session s;
  if (DWORD e = enter(s, "OpenPrinter", printerName)) return fail(e);
  if (!printer) return fail(ERROR_INVALID_PARAMETER);
  if (printerName.empty()) return fail(ERROR_INVALID_PRINTER_NAME);
  // Only the RAW datatype is accepted, in any letter case.
  if (defaults && defaults->pDatatype && !plat::equalsNoCase(defaults->pDatatype, "RAW"))
    return fail(ERROR_INVALID_DATATYPE);
  // With no defaults, or a DesiredAccess of 0, the printer opens with PRINTER_ACCESS_USE.
  DWORD access = defaults && defaults->DesiredAccess ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
  DWORD e = s.write([&]() -> DWORD {
    // Stale handles of dead processes are dropped in the same write that adds the new handle.
    sweepDeadHandles(s);
    Query q = s.sql("SELECT id FROM printers WHERE fold = ?1");
    q.arg(plat::foldCase(printerName));
    if (!q.next()) return q.error() ? q.error() : static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME);
    std::int64_t id = q.integer(0);
    return openHandle(s, id, access, printer);
  });
  // s.write can report an error after the lambda has stored a handle, so the output is cleared
  // again here.
  if (e) {
    *printer = nullptr;
    return fail(e);
  }
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  Session s;
  if (DWORD e = enterFor(s, "ClosePrinter", printer)) return fail(e);
  if (!printer || printer == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
  // A handle whose printer was deleted meanwhile still closes.
  DWORD e = s.write([&]() -> DWORD {
    // Only this process's row is removed. Closing the same handle a second time finds no row and
    // fails with ERROR_INVALID_HANDLE.
    Query q = s.sql("DELETE FROM printer_handles WHERE token = ?1 AND pid = ?2");
    if (DWORD e2 = q.arg(tokenOf(printer)).arg(static_cast<std::int64_t>(plat::store::currentPid())).run()) return e2;
    Query changes = s.sql("SELECT changes()");
    return changes.next() && changes.integer(0) == 1 ? 0 : static_cast<DWORD>(ERROR_INVALID_HANDLE);
  });
  return e ? fail(e) : TRUE;
}

HANDLE AddPrinter(const PrinterInfo& info) {
  HANDLE handle = nullptr;
  Session s;
  // Checks run in order: the fault, the name, the port, and then, inside the write, the driver and
  // the duplicate name. So a taken name with an unknown driver reports
  // ERROR_UNKNOWN_PRINTER_DRIVER.
  DWORD e = enter(s, "AddPrinter", info.printerName);
  if (!e && !validPrinterName(info.printerName)) e = ERROR_INVALID_PRINTER_NAME;
  if (!e && info.portName.empty()) e = ERROR_UNKNOWN_PORT;
  if (!e) {
    e = s.write([&]() -> DWORD {
      sweepDeadHandles(s);
      if (!driverInstalled(s, info.driverName)) return ERROR_UNKNOWN_PRINTER_DRIVER;
      {
        // Duplicates are found by the folded name, so Lab and LAB clash.
        Query q = s.sql("SELECT 1 FROM printers WHERE fold = ?1");
        q.arg(plat::foldCase(info.printerName));
        if (q.next()) return ERROR_PRINTER_ALREADY_EXISTS;
        if (q.error()) return q.error();
      }
      Query insert = s.sql(
          "INSERT INTO printers(fold, name, share, port, driver, driver_fold, comment, location, processor, "
          "datatype, attributes, status, devmode) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
      // Both the folded name and the given spelling are stored; driver_fold lets
      // DeletePrinterDriver find the printers that use a driver.
      insert.arg(plat::foldCase(info.printerName))
          .arg(info.printerName)
          .arg(info.shareName)
          .arg(info.portName)
          .arg(info.driverName)
          .arg(plat::foldCase(info.driverName))
          .arg(info.comment)
          .arg(info.location)
          .arg(info.printProcessor)
          .arg(info.datatype)
          .arg(static_cast<std::int64_t>(info.attributes))
          .arg(static_cast<std::int64_t>(info.status))
          .blob(info.devMode.data(), info.devMode.size());
      if (DWORD e2 = insert.run()) return e2;
      // The new printer's id comes from last_insert_rowid on this same session.
      Query id = s.sql("SELECT last_insert_rowid()");
      if (!id.next()) return id.error() ? id.error() : static_cast<DWORD>(ERROR_GEN_FAILURE);
      // Printer ids are never reused, so no data of a deleted printer can show up here.
      return openHandle(s, id.integer(0), PRINTER_ALL_ACCESS, &handle);
    });
  }
  // A failed add returns null, with the error in the last error.
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  return handle;
}

BOOL DeletePrinter(HANDLE printer) {
  Session s;
  if (DWORD e = enterFor(s, "DeletePrinter", printer)) return fail(e);
  DWORD e = s.write([&]() -> DWORD {
    OpenedPrinter p;
    if (DWORD e2 = resolve(s, printer, &p)) return e2;
    // Deleting needs ADMINISTER. The printer's data hive goes first and then its row, both in one
    // write.
    if (!canAdminister(p)) return ERROR_ACCESS_DENIED;
    if (DWORD e2 = plat::store::deleteHive(s, p.hive)) return e2;
    // Open handles stay until closed, but name nothing any more.
    return s.sql("DELETE FROM printers WHERE id = ?1").arg(p.id).run();
  });
  return e ? fail(e) : TRUE;
}

BOOL GetPrinter(HANDLE printer, PrinterInfo* info) {
  Session s;
  if (DWORD e = enterFor(s, "GetPrinter", printer)) return fail(e);
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  OpenedPrinter p;
  // Reads run outside s.write, unlike the calls that change things.
  if (DWORD e = resolve(s, printer, &p)) return fail(e);
  Query q = s.sql(
      "SELECT name, share, port, driver, comment, location, processor, datatype, attributes, status, devmode "
      "FROM printers WHERE id = ?1");
  q.arg(p.id);
  if (!q.next()) return fail(q.error() ? q.error() : static_cast<DWORD>(ERROR_INVALID_HANDLE));
  *info = readPrinterRow(q);
  return TRUE;
}

BOOL SetPrinter(HANDLE printer, const PrinterInfo& info) {
  Session s;
  if (DWORD e = enterFor(s, "SetPrinter", printer)) return fail(e);
  DWORD e = s.write([&]() -> DWORD {
    OpenedPrinter p;
    if (DWORD e2 = resolve(s, printer, &p)) return e2;
    if (!canAdminister(p)) return ERROR_ACCESS_DENIED;
    // As in AddPrinter, the new driver must be installed and the port must be non-empty.
    if (!driverInstalled(s, info.driverName)) return ERROR_UNKNOWN_PRINTER_DRIVER;
    if (info.portName.empty()) return ERROR_UNKNOWN_PORT;
    // info.printerName is never written, so the printer keeps its name and its folded name.
    Query q = s.sql(
        "UPDATE printers SET share = ?2, port = ?3, driver = ?4, driver_fold = ?5, comment = ?6, location = ?7, "
        "processor = ?8, datatype = ?9, attributes = ?10, status = ?11, devmode = ?12 WHERE id = ?1");
    return q.arg(p.id)
        .arg(info.shareName)
        .arg(info.portName)
        .arg(info.driverName)
        .arg(plat::foldCase(info.driverName))
        .arg(info.comment)
        .arg(info.location)
        .arg(info.printProcessor)
        .arg(info.datatype)
        .arg(static_cast<std::int64_t>(info.attributes))
        .arg(static_cast<std::int64_t>(info.status))
        .blob(info.devMode.data(), info.devMode.size())
        .run();
  });
  return e ? fail(e) : TRUE;
}

BOOL EnumPrinters(std::vector<PrinterInfo>* printers) {
  Session s;
  if (DWORD e = enter(s, "EnumPrinters", "")) return fail(e);
  if (!printers) return fail(ERROR_INVALID_PARAMETER);
  std::vector<PrinterInfo> out;
  Query q = s.sql(
      "SELECT name, share, port, driver, comment, location, processor, datatype, attributes, status, devmode "
      "FROM printers ORDER BY id");
  while (q.next()) out.push_back(readPrinterRow(q));
  if (q.error()) return fail(q.error());
  *printers = std::move(out);
  return TRUE;
}

// ---- drivers -----------------------------------------------------------------------------------

BOOL AddPrinterDriver(const DriverInfo& info) {
  Session s;
  if (DWORD e = enter(s, "AddPrinterDriver", info.name)) return fail(e);
  // Only an empty name is refused; the file names are stored as given.
  if (info.name.empty()) return fail(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> files = joinFiles(info.dependentFiles);
  // Replacing keeps the driver's place in enumeration.
  DWORD e = s.write([&] {
    // On a name clash every column except fold and name is updated, so re-adding a driver with
    // different letter case keeps its first spelling.
    return s
        .sql("INSERT INTO drivers(fold, name, environment, version, driver_path, data_file, config_file, "
             "dependent_files, driver_version, manufacturer) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
             "ON CONFLICT(fold) DO UPDATE SET environment = excluded.environment, version = excluded.version, "
             "driver_path = excluded.driver_path, data_file = excluded.data_file, "
             "config_file = excluded.config_file, dependent_files = excluded.dependent_files, "
             "driver_version = excluded.driver_version, manufacturer = excluded.manufacturer")
        .arg(plat::foldCase(info.name))
        .arg(info.name)
        .arg(info.environment)
        .arg(static_cast<std::int64_t>(info.version))
        .arg(info.driverPath)
        .arg(info.dataFile)
        .arg(info.configFile)
        .blob(files.data(), files.size())
        .arg(static_cast<std::int64_t>(info.driverVersion))
        .arg(info.manufacturer)
        .run();
  });
  return e ? fail(e) : TRUE;
}

namespace {

// Looks up a driver by folded name, reading the columns in the order readDriverRow expects.
constexpr const char* kDriverByFold =
    "SELECT name, environment, version, driver_path, data_file, config_file, dependent_files, driver_version, "
    "manufacturer FROM drivers WHERE fold = ?1";

}  // namespace

BOOL GetPrinterDriver(HANDLE printer, DriverInfo* info) {
  Session s;
  if (DWORD e = enterFor(s, "GetPrinterDriver", printer)) return fail(e);
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  OpenedPrinter p;
  if (DWORD e = resolve(s, printer, &p)) return fail(e);
  std::string driverFold;
  {
    // The printer's driver is found through the folded name stored with the printer.
    Query q = s.sql("SELECT driver_fold FROM printers WHERE id = ?1");
    q.arg(p.id);
    if (!q.next()) return fail(q.error() ? q.error() : static_cast<DWORD>(ERROR_INVALID_HANDLE));
    driverFold = q.text(0);
  }
  Query q = s.sql(kDriverByFold);
  q.arg(driverFold);
  // A missing driver row gives ERROR_UNKNOWN_PRINTER_DRIVER.
  if (!q.next()) return fail(q.error() ? q.error() : static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
  *info = readDriverRow(q);
  return TRUE;
}

BOOL DeletePrinterDriver(std::string_view driverName) {
  Session s;
  if (DWORD e = enter(s, "DeletePrinterDriver", driverName)) return fail(e);
  std::string fold = plat::foldCase(driverName);
  DWORD e = s.write([&]() -> DWORD {
    {
      // A driver that any printer still uses can't be deleted.
      Query used = s.sql("SELECT 1 FROM printers WHERE driver_fold = ?1 LIMIT 1");
      used.arg(fold);
      if (used.next()) return ERROR_PRINTER_DRIVER_IN_USE;
      if (used.error()) return used.error();
    }
    if (DWORD e2 = s.sql("DELETE FROM drivers WHERE fold = ?1").arg(fold).run()) return e2;
    // A changes() count of 1 means the driver existed; 0 gives ERROR_UNKNOWN_PRINTER_DRIVER.
    Query changes = s.sql("SELECT changes()");
    return changes.next() && changes.integer(0) == 1 ? 0 : static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER);
  });
  return e ? fail(e) : TRUE;
}

BOOL EnumPrinterDrivers(std::vector<DriverInfo>* drivers) {
  Session s;
  if (DWORD e = enter(s, "EnumPrinterDrivers", "")) return fail(e);
  if (!drivers) return fail(ERROR_INVALID_PARAMETER);
  std::vector<DriverInfo> out;
  Query q = s.sql(
      "SELECT name, environment, version, driver_path, data_file, config_file, dependent_files, driver_version, "
      "manufacturer FROM drivers ORDER BY id");
  while (q.next()) out.push_back(readDriverRow(q));
  if (q.error()) return fail(q.error());
  *drivers = std::move(out);
  return TRUE;
}

BOOL GetPrinterDriverDirectory(std::string* directory) {
  Session s;
  if (DWORD e = enter(s, "GetPrinterDriverDirectory", "")) return fail(e);
  if (!directory) return fail(ERROR_INVALID_PARAMETER);
  *directory = kDriverDirectory;
  return TRUE;
}

// ---- printer data ------------------------------------------------------------------------------

DWORD GetPrinterDataEx(HANDLE printer, std::string_view keyName, std::string_view valueName, DWORD* type, BYTE* data,
                       DWORD size, DWORD* needed) {
  // Passes the caller's key through; the plain forms below use PrinterDriverData instead.
  return getData("GetPrinterDataEx", printer, keyName, valueName, type, data, size, needed);
}

DWORD SetPrinterDataEx(HANDLE printer, std::string_view keyName, std::string_view valueName, DWORD type,
                       const BYTE* data, DWORD size) {
  return setData("SetPrinterDataEx", printer, keyName, valueName, type, data, size);
}

DWORD GetPrinterData(HANDLE printer, std::string_view valueName, DWORD* type, BYTE* data, DWORD size,
                     DWORD* needed) {
  return getData("GetPrinterData", printer, kPrinterDriverData, valueName, type, data, size, needed);
}

DWORD SetPrinterData(HANDLE printer, std::string_view valueName, DWORD type, const BYTE* data, DWORD size) {
  return setData("SetPrinterData", printer, kPrinterDriverData, valueName, type, data, size);
}

DWORD EnumPrinterDataEx(HANDLE printer, std::string_view keyName, std::vector<PrinterDataValue>* values) {
  Session s;
  // Here the key name, not a value name, is the fault target.
  if (DWORD e = enter(s, "EnumPrinterDataEx", keyName)) return e;
  KeyPath key = KeyPath::parse(keyName);
  if (key.isTop() || !values) return ERROR_INVALID_PARAMETER;
  OpenedPrinter p;
  if (DWORD e = resolve(s, printer, &p)) return e;
  // A missing key gives ERROR_FILE_NOT_FOUND. The output is cleared only after the values have
  // been read, so a failure leaves it as it was.
  if (!plat::store::keyExists(s, p.hive, key)) return ERROR_FILE_NOT_FOUND;
  std::vector<plat::store::Value> found;
  if (DWORD e = plat::store::values(s, p.hive, key, &found)) return e;
  values->clear();
  for (auto& v : found) values->push_back(PrinterDataValue{std::move(v.name), v.type, std::move(v.data)});
  return 0;
}

DWORD EnumPrinterKey(HANDLE printer, std::string_view keyName, std::vector<std::string>* subkeys) {
  Session s;
  if (DWORD e = enter(s, "EnumPrinterKey", keyName)) return e;
  // Unlike the other key calls, this one allows the top key, so the printer's top-level keys can
  // be listed.
  if (!subkeys) return ERROR_INVALID_PARAMETER;
  KeyPath key = KeyPath::parse(keyName);
  OpenedPrinter p;
  if (DWORD e = resolve(s, printer, &p)) return e;
  if (!plat::store::keyExists(s, p.hive, key)) return ERROR_FILE_NOT_FOUND;
  return plat::store::subkeys(s, p.hive, key, subkeys);
}

DWORD DeletePrinterDataEx(HANDLE printer, std::string_view keyName, std::string_view valueName) {
  Session s;
  // Removing a value needs ADMINISTER, which is checked inside the write.
  if (DWORD e = enter(s, "DeletePrinterDataEx", valueName)) return e;
  KeyPath key = KeyPath::parse(keyName);
  if (key.isTop()) return ERROR_INVALID_PARAMETER;
  return s.write([&]() -> DWORD {
    OpenedPrinter p;
    if (DWORD e = resolve(s, printer, &p)) return e;
    if (!canAdminister(p)) return ERROR_ACCESS_DENIED;
    return plat::store::deleteValue(s, p.hive, key, valueName);
  });
}

DWORD DeletePrinterKey(HANDLE printer, std::string_view keyName) {
  Session s;
  if (DWORD e = enter(s, "DeletePrinterKey", keyName)) return e;
  KeyPath key = KeyPath::parse(keyName);
  if (key.isTop()) return ERROR_INVALID_PARAMETER;
  return s.write([&]() -> DWORD {
    OpenedPrinter p;
    if (DWORD e = resolve(s, printer, &p)) return e;
    if (!canAdminister(p)) return ERROR_ACCESS_DENIED;
    // deleteTree removes the key together with everything below it.
    return plat::store::deleteTree(s, p.hive, key);
  });
}

}  // namespace win

namespace plat::spool {

// Returns the access mask of an open handle, or 0 when the store can't be opened or the handle
// doesn't resolve, so 0 covers both no rights and failure. No fault is taken here.
win::DWORD handleAccess(win::HANDLE printer) {
  store::Session s;
  if (win::openStore(s)) return 0;
  win::OpenedPrinter p;
  if (win::resolve(s, printer, &p)) return 0;
  return p.access;
}

}  // namespace plat::spool
