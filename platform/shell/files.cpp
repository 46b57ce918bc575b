// File attributes and file operations on Windows paths, answered with Win32 error codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// Either slash counts as a separator, since Windows paths accept both.
bool isSep(char c) { return c == '\\' || c == '/'; }

// The last component of a Windows path, ignoring trailing separators ("C:\A\B\" gives "B").
std::string_view lastComponent(std::string_view path) {
  while (!path.empty() && isSep(path.back())) path.remove_suffix(1);
  return plat::windowsFileName(path);
}

// A bare name has an empty parent_path; "." stands for it so that stat() and the temporary file
// look in the current folder. For example, "a.txt" gives ".", while "/r/a.txt" gives "/r".
fs::path parentOf(const fs::path& p) {
  fs::path parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// stat() follows links, so a symbolic link to a folder counts as a folder.
bool isDir(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows tells a missing file from a missing folder on the way to it.
DWORD missingError(const fs::path& p) { return isDir(parentOf(p)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// Turns errno into a Win32 code. ENOENT is split by whether the parent folder exists. ENOTDIR
// means a component on the way is a file, which Windows reports as a missing path. Other errors go
// through the shared table.
DWORD errnoError(int err, const fs::path& p) {
  if (err == ENOENT) return missingError(p);
  if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return plat::errnoToWin32(err);
}

// The failure shape of the win:: BOOL calls: the code goes to the last error and the call returns
// FALSE.
BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Zero leaves the last error as it was. The code is returned as well, so the plat::shell calls can
// both set the last error and return it.
DWORD report(DWORD code) {
  if (code) SetLastError(code);
  return code;
}

// Sole owner of a descriptor: copying is deleted, so only one object ever closes it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failed close can be reported.
  int close() {
    // fd_ is dropped even when close() fails, so the destructor never closes the same number
    // twice.
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }
  // The old descriptor is closed before the new one is adopted.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// write() may take only part of the bytes, so the loop continues from where the last write
// stopped. EINTR retries. A write that makes no progress ends with ERROR_WRITE_FAULT instead of
// looping forever.
DWORD writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return plat::errnoToWin32(errno);
    }
    if (n == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The name is 8 hex digits from the generator plus 6 from the counter. For example, 0x1a2b3c4d and
// counter 5 give "1a2b3c4d000005". The counter keeps names from one process apart; the pid-mixed
// seed separates processes. The counter wraps after 0xFFFFFF.
std::string randomSuffix() {
  static std::atomic<unsigned> counter{0};
  // Each thread has its own generator, so no lock is needed.
  thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%06x", static_cast<unsigned>(rng()), counter.fetch_add(1) & 0xFFFFFF);
  return buf;
}

// A new file beside `target` that a rename can later put in its place.
class TempFile {
 public:
  // Unless commit() cleared path_, the half-written file is removed. Any early return in a caller
  // therefore leaves nothing behind.
  ~TempFile() {
    fd_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // exactMode: the file gets `mode` as it is (the permissions of a file it stands in for); else the
  // umask applies as to any new file.
  DWORD create(const fs::path& target, mode_t mode, bool exactMode) {
    // A long name is cut to 200 characters so that the whole temp name fits in 255: 1 + 200 + 1 +
    // 14 + 4 = 220.
    std::string base = target.filename().string();
    if (base.size() > 200) base.resize(200);  // the suffix must still fit in a file name
    // O_EXCL makes a name collision fail with EEXIST, which is retried with a fresh suffix up to
    // 64 times. Any other error ends the attempt at once.
    for (int attempt = 0; attempt < 64; ++attempt) {
      // The temp file sits in the target's own folder, so the final rename stays on one file
      // system and can replace the target in one step.
      fs::path p = parentOf(target) / ("." + base + "." + randomSuffix() + ".tmp");
      int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        fd_.reset(fd);
        path_ = p;
        // open() applies the umask to `mode`, so fchmod sets the exact bits again.
        if (exactMode) ::fchmod(fd, mode);
        return 0;
      }
      if (errno != EEXIST) return errnoError(errno, p);
    }
    return ERROR_FILE_EXISTS;
  }

  int fd() const { return fd_.get(); }

  // Flushes, closes and renames over the target. noReplace: an existing target is left alone and
  // ERROR_FILE_EXISTS returned.
  DWORD commit(const fs::path& target, bool noReplace) {
    // Data reaches the disk before the rename, so the target name never refers to a file whose
    // bytes are not yet written. A failed close is also reported.
    if (::fsync(fd_.get()) != 0) return plat::errnoToWin32(errno);
    if (fd_.close() != 0) return plat::errnoToWin32(errno);
    if (noReplace) {
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // EINVAL or ENOSYS means the flag is unsupported. Any other error, including EEXIST for a
        // taken name, is final.
        if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? ERROR_FILE_EXISTS : errnoError(errno, target);
        // A file system without RENAME_NOREPLACE: link() refuses an existing name just as well.
        if (::link(path_.c_str(), target.c_str()) != 0)
          return errno == EEXIST ? ERROR_FILE_EXISTS : errnoError(errno, target);
        ::unlink(path_.c_str());
      }
    } else if (::rename(path_.c_str(), target.c_str()) != 0) {
      // rename() over a folder gives EISDIR, which Windows reports as access denied.
      return errno == EISDIR ? ERROR_ACCESS_DENIED : errnoError(errno, target);
    }
    // The temp name is now the target, so the destructor must not unlink it.
    path_.clear();
    return 0;
  }

 private:
  Fd fd_;
  fs::path path_;
};

// Copies a regular file's bytes, permissions and time of last write through a file beside `to`.
DWORD copyHost(const fs::path& from, const fs::path& to, bool noReplace) {
  // The type check uses fstat on the opened descriptor, so it inspects the very file that will be
  // read.
  Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.get() < 0) return errnoError(errno, from);
  struct stat st;
  if (::fstat(src.get(), &st) != 0) return plat::errnoToWin32(errno);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  // Checked first, so that a missing folder gives ERROR_PATH_NOT_FOUND before a temp file is
  // attempted.
  if (!isDir(parentOf(to))) return ERROR_PATH_NOT_FOUND;

  TempFile tmp;
  // 07777 keeps every permission bit, setuid and sticky included. exactMode gives the copy those
  // bits despite the umask.
  if (DWORD err = tmp.create(to, st.st_mode & 07777, true)) return err;
  // A 64 KiB buffer, on the heap.
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(src.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return plat::errnoToWin32(errno);
    }
    if (n == 0) break;
    if (DWORD err = writeAll(tmp.fd(), std::string_view(buf.data(), static_cast<std::size_t>(n)))) return err;
  }
  // Times are set only after the last write, since any later write would change the modification
  // time again.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(tmp.fd(), times);
  return tmp.commit(to, noReplace);
}

}  // namespace

namespace win {

// stat() follows links, so a link reports what it points to. For example, mode 0644 gives ARCHIVE
// (0x20), and 0444 gives ARCHIVE|READONLY (0x21).
DWORD GetFileAttributes(std::string_view path) {
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  fs::path host = plat::mapPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    SetLastError(errnoError(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return FILE_ATTRIBUTE_ARCHIVE | ((st.st_mode & S_IWUSR) ? DWORD{0} : DWORD{FILE_ATTRIBUTE_READONLY});
}

BOOL DeleteFile(std::string_view path) {
  // The fault is taken before any check, so an injected error wins even for an empty path. The
  // fault target is the last name in the path.
  if (DWORD err = plat::faults::take("DeleteFile", lastComponent(path))) return fail(err);
  if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
  fs::path host = plat::mapPath(path);
  struct stat st;
  // lstat() makes a symbolic link deleted as itself, even when it points at a folder.
  if (::lstat(host.c_str(), &st) != 0) return fail(errnoError(errno, host));
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (::unlink(host.c_str()) != 0) return fail(errnoError(errno, host));
  return TRUE;
}

BOOL CreateDirectory(std::string_view path, const void*) {
  if (DWORD err = plat::faults::take("CreateDirectory", lastComponent(path))) return fail(err);
  // When no final name comes back, an empty path is a missing path. Anything else, such as a path
  // of separators only, names a folder that already exists.
  if (lastComponent(path).empty()) return fail(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_ALREADY_EXISTS);
  fs::path host = plat::mapPath(path);
  // 0777 is narrowed by the umask.
  if (::mkdir(host.c_str(), 0777) != 0) {
    // A missing parent is a missing path to Windows, never a missing file.
    return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errnoError(errno, host));
  }
  return TRUE;
}

BOOL RemoveDirectory(std::string_view path) {
  if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
  fs::path host = plat::mapPath(path);
  if (::rmdir(host.c_str()) != 0) {
    int err = errno;
    struct stat st;
    // ENOTDIR with a successful stat() means the path itself is a file, which gives
    // ERROR_DIRECTORY. When stat() fails, a folder on the way was the file, and errnoError reports
    // a missing path.
    if (err == ENOTDIR && ::stat(host.c_str(), &st) == 0) return fail(ERROR_DIRECTORY);
    // POSIX lets rmdir() report a non-empty folder as either ENOTEMPTY or EEXIST.
    if (err == ENOTEMPTY || err == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
    return fail(errnoError(err, host));
  }
  return TRUE;
}

BOOL CopyFile(std::string_view from, std::string_view to, BOOL failIfExists) {
  if (from.empty() || to.empty()) return fail(ERROR_PATH_NOT_FOUND);
  fs::path src = plat::mapPath(from);
  fs::path dst = plat::mapPath(to);
  struct stat sst, dst_st;
  if (::stat(src.c_str(), &sst) != 0) return fail(errnoError(errno, src));
  // An existing folder target is refused. With failIfExists, an existing file is refused too. When
  // both names reach one inode, the call succeeds without copying.
  if (::stat(dst.c_str(), &dst_st) == 0) {
    if (S_ISDIR(dst_st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (failIfExists) return fail(ERROR_FILE_EXISTS);
    if (sst.st_dev == dst_st.st_dev && sst.st_ino == dst_st.st_ino) return TRUE;  // already the same file
  }
  // failIfExists also becomes noReplace for the rename, so a target created after the stat() above
  // is still not overwritten.
  if (DWORD err = copyHost(src, dst, failIfExists != FALSE)) return fail(err);
  return TRUE;
}

BOOL MoveFileEx(std::string_view from, std::string_view to, DWORD flags) {
  if (from.empty() || to.empty()) return fail(ERROR_PATH_NOT_FOUND);
  fs::path src = plat::mapPath(from);
  fs::path dst = plat::mapPath(to);
  struct stat sst, dst_st;
  // lstat() makes a symbolic link move as the link itself.
  if (::lstat(src.c_str(), &sst) != 0) return fail(errnoError(errno, src));
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  if (::lstat(dst.c_str(), &dst_st) == 0) {
    // Same device and inode: the target is the source under another name.
    if (sst.st_dev == dst_st.st_dev && sst.st_ino == dst_st.st_ino) {
      // The target names the source itself, perhaps in another letter case: take the name as given.
      dst = parentOf(dst) / std::string(lastComponent(to));
      if (::rename(src.c_str(), dst.c_str()) != 0) return fail(errnoError(errno, dst));
      return TRUE;
    }
    if (!replace) return fail(ERROR_ALREADY_EXISTS);
    // A folder is never replaced and never replaces a file.
    if (S_ISDIR(dst_st.st_mode) || S_ISDIR(sst.st_mode)) return fail(ERROR_ACCESS_DENIED);
  }
  // Checked first, so a missing folder gives ERROR_PATH_NOT_FOUND rather than an errno from
  // rename.
  if (!isDir(parentOf(dst))) return fail(ERROR_PATH_NOT_FOUND);

  // Without replacement, RENAME_NOREPLACE refuses a target that appeared after the lstat() above.
  int rc = replace ? ::rename(src.c_str(), dst.c_str())
                   : ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  // The flag is unsupported here. A plain rename is used only if the target is still absent.
  if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS) && ::lstat(dst.c_str(), &dst_st) != 0)
    rc = ::rename(src.c_str(), dst.c_str());
  if (rc == 0) return TRUE;
  int err = errno;
  if (err == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  // Only EXDEV, a move across file systems, goes on to the copy below.
  if (err != EXDEV) return fail(errnoError(err, dst));
  // For example, a folder moved across file systems gives 17 even with MOVEFILE_COPY_ALLOWED.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(sst.st_mode)) return fail(plat::shell::kErrorNotSameDevice);
  // A taken name is reported as ERROR_ALREADY_EXISTS, as the other MoveFileEx refusals are.
  if (DWORD copyErr = copyHost(src, dst, !replace)) return fail(copyErr == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : copyErr);
  // The source is removed only after the copy has been committed. If unlinking fails, both files
  // remain and the error is returned.
  if (::unlink(src.c_str()) != 0) return fail(errnoError(errno, src));
  return TRUE;
}

}  // namespace win

namespace plat::shell {

// Walks up from the path, collecting each missing folder, then creates them from the top down. For
// example, for /r/a/b/c with only /r/a present, missing is [c, b]; b is made first, then c.
DWORD createDirectories(std::string_view path) {
  if (path.empty()) return report(ERROR_PATH_NOT_FOUND);
  fs::path host = plat::mapPath(path);
  std::vector<fs::path> missing;
  for (fs::path p = host;;) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      // A file in the way: at the path itself the name is taken; higher up, the path cannot be
      // reached.
      if (!S_ISDIR(st.st_mode)) return report(p == host ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
      break;
    }
    // Errors other than a missing entry, such as EACCES or ENOTDIR, stop the walk.
    if (errno != ENOENT) return report(errnoError(errno, p));
    missing.push_back(p);
    fs::path parent = p.parent_path();
    // A root is its own parent, and a relative path ends with an empty parent.
    if (parent.empty() || parent == p) break;
    p = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // One fault per folder made, named by that folder's last component.
    if (DWORD err = faults::take("CreateDirectory", it->filename().string())) return report(err);
    // EEXIST is accepted when a folder is there, so another process creating the same folder at
    // the same time is no failure.
    if (::mkdir(it->c_str(), 0777) != 0 && !(errno == EEXIST && isDir(*it))) return report(errnoError(errno, *it));
  }
  return 0;
}

DWORD appendToFile(std::string_view path, std::string_view bytes) {
  if (path.empty()) return report(ERROR_PATH_NOT_FOUND);
  fs::path host = plat::mapPath(path);
  // O_APPEND moves every write to the end of the file. 0666 is narrowed by the umask for a new
  // file.
  Fd fd(::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (fd.get() < 0) return report(errno == EISDIR ? ERROR_ACCESS_DENIED : errnoError(errno, host));
  // One write() with O_APPEND lands whole at the end, whoever else appends at the same time.
  if (DWORD err = writeAll(fd.get(), bytes)) return report(err);
  if (fd.close() != 0) return report(plat::errnoToWin32(errno));
  return 0;
}

DWORD readFile(std::string_view path, std::string* bytes) {
  // A null output is refused before anything else.
  if (!bytes) return report(ERROR_INVALID_PARAMETER);
  // Cleared first, so every failure leaves the string empty.
  bytes->clear();
  if (path.empty()) return report(ERROR_PATH_NOT_FOUND);
  fs::path host = plat::mapPath(path);
  Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return report(errnoError(errno, host));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return report(plat::errnoToWin32(errno));
  if (S_ISDIR(st.st_mode)) return report(ERROR_ACCESS_DENIED);
  // The size only reserves space. The loop reads until end of file, so a file that grows or
  // shrinks meanwhile is still read whole.
  if (st.st_size > 0) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A read error drops the part already read.
      bytes->clear();
      return report(plat::errnoToWin32(errno));
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<std::size_t>(n));
  }
  return 0;
}

DWORD writeFileAtomic(std::string_view path, std::string_view bytes) {
  if (path.empty()) return report(ERROR_PATH_NOT_FOUND);
  fs::path host = plat::mapPath(path);
  mode_t mode = 0666;
  bool existing = false;
  struct stat st;
  // For an existing file, its permission bits are kept exactly. A new file gets 0666 narrowed by
  // the umask.
  if (::stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return report(ERROR_ACCESS_DENIED);
    // A file its owner made read-only stays unchanged, as on Windows, though the folder would let a
    // rename replace it.
    if (::access(host.c_str(), W_OK) != 0) return report(errnoError(errno, host));
    mode = st.st_mode & 07777;
    existing = true;
  } else if (errno != ENOENT) {
    return report(errnoError(errno, host));
  }
  if (!isDir(parentOf(host))) return report(ERROR_PATH_NOT_FOUND);
  TempFile tmp;
  if (DWORD err = tmp.create(host, mode, existing)) return report(err);
  if (DWORD err = writeAll(tmp.fd(), bytes)) return report(err);
  // Replaces any existing target, since writability was checked above.
  return report(tmp.commit(host, false));
}

}  // namespace plat::shell
