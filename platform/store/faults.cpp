/*
 * Keeps injected faults as rows of a faults table in the store and hands them out one count at a
 * time. inject adds a row, clear empties the table, and take opens a session and passes the lookup
 * to store::takeFault. takeFault first looks for a match in the caller's snapshot and takes the
 * write transaction only when there is one. Inside the transaction it reads the first matching row
 * again, then spends one skip, spends one count (deleting the row after its last), or leaves an
 * unlimited row alone. Rows match in id order, so the earliest injected matching row is the one
 * used.
 */
#include "platform/store/faults.h"

#include "platform/core/text.h"
#include "platform/store/store.h"

namespace plat::faults {

using namespace win;

void inject(std::string_view operation, std::string_view target, DWORD error, int count, int skip) {
  // A count of 0, or anything below -1, injects nothing; -1 is stored as is and means unlimited.
  if (count == 0 || count < -1) return;
  store::Session s;
  if (s.status()) return;
  s.write([&] {
    // The target is folded here because takeFault folds its lookup target too, while "*" is stored
    // literally. A negative skip is stored as 0.
    return s.sql("INSERT INTO faults(operation, target, error, remaining, skip) VALUES(?1, ?2, ?3, ?4, ?5)")
        .arg(operation)
        .arg(target == "*" ? std::string("*") : plat::foldCase(target))
        .arg(static_cast<std::int64_t>(error))
        .arg(static_cast<std::int64_t>(count))
        .arg(static_cast<std::int64_t>(skip < 0 ? 0 : skip))
        .run();
  });
}

void clear() {
  store::Session s;
  if (s.status()) return;
  s.write([&] { return s.sql("DELETE FROM faults").run(); });
}

namespace {

constexpr const char* kFirstMatch =
    "SELECT id, error, remaining, skip FROM faults "
    "WHERE operation = ?1 AND (target = ?2 OR target = '*') ORDER BY id LIMIT 1";

}  // namespace

DWORD take(std::string_view operation, std::string_view target) {
  store::Session s;
  if (s.status()) return 0;  // a store that cannot open has no faults to hand out
  return store::takeFault(s, operation, target);
}

}  // namespace plat::faults

namespace plat::store {

using namespace win;

DWORD takeFault(Session& s, std::string_view operation, std::string_view target) {
  std::string folded = plat::foldCase(target);
  // Almost every call finds nothing: look inside the caller's snapshot, without the write lock.
  if (s.snapshot()) return 0;
  {
    Query q = s.sql(faults::kFirstMatch);
    q.arg(operation).arg(folded);
    // Nothing matches in the snapshot, so the call goes on without taking the write lock.
    if (!q.next()) return 0;
  }
  DWORD result = 0;
  // Consuming a count is one transaction, so two processes never both take the last one.
  s.write([&]() -> DWORD {
    result = 0;
    std::int64_t id = 0, remaining = 0, skip = 0;
    DWORD error = 0;
    {
      // The first match is read again inside the transaction, because the row seen in the snapshot
      // may have been consumed or cleared since.
      Query q = s.sql(faults::kFirstMatch);
      q.arg(operation).arg(folded);
      if (!q.next()) return q.error();
      id = q.integer(0);
      error = static_cast<DWORD>(q.integer(1));
      remaining = q.integer(2);
      skip = q.integer(3);
    }
    // While skips remain, this call goes through (result stays 0) and one skip is spent. With
    // count 2 and skip 1: call 1 passes, calls 2 and 3 fail (the row is deleted on 3), and call 4
    // passes.
    if (skip > 0) return s.sql("UPDATE faults SET skip = skip - 1 WHERE id = ?1").arg(id).run();
    result = error;
    // An unlimited row fails the call and is left unchanged.
    if (remaining == -1) return 0;
    if (remaining <= 1) return s.sql("DELETE FROM faults WHERE id = ?1").arg(id).run();
    return s.sql("UPDATE faults SET remaining = remaining - 1 WHERE id = ?1").arg(id).run();
  });
  return result;
}

}  // namespace plat::store
