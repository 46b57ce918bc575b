/*
 * Translates POSIX errno values into Win32 error numbers, keeps a per-thread last-error value, and
 * turns Win32 numbers into message text. Code that fails in a host call passes errno to
 * setLastErrorFromErrno, which maps it through errnoToWin32 and stores the result where
 * GetLastError on the same thread will find it. errorText does not touch that state: it only looks
 * a number up in a fixed table and builds a fallback when the number is absent.
 */
#include "platform/core/error.h"

#include <cerrno>
#include <string_view>

namespace win {

namespace {
// thread_local gives each thread its own slot. A thread that has never stored an error reads
// ERROR_SUCCESS, and one thread's failure never shows up in another thread's GetLastError.
thread_local DWORD tLastError = ERROR_SUCCESS;
}

// Only reads the slot and never clears it, so repeated reads return the same code until the thread
// stores another.
DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

}  // namespace win

namespace plat {

using namespace win;

// Maps one errno value to the closest Win32 number. Several errno values share a code, so the
// mapping cannot be reversed. Any value without a case, for instance EXDEV, falls through to
// ERROR_GEN_FAILURE instead of failing.
DWORD errnoToWin32(int err) {
  switch (err) {
    // Zero means no error, so a cleared errno stores success rather than a failure.
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // Permission failures of every listed kind, including writes to a read-only file system, are
    // reported as one access-denied code.
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_DIRECTORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    // Running out of space and exceeding a quota both appear to the caller as a full disk.
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    // Both the per-process and the system-wide descriptor limits become too many open files.
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY: return ERROR_BUSY;
    // ETXTBSY, a file busy for execution, is the host condition reported here as a sharing
    // violation.
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_IO_DEVICE;
    // Unimplemented calls and unsupported operations are not told apart.
    case ENOSYS:
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    // Socket failures map to the WSA numbers, which kTexts also covers. ENETUNREACH below is the
    // one network case that uses an ERROR_ number instead.
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ECONNRESET: return WSAECONNRESET;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case ELOOP: return ERROR_CANTOPEN;
    // EAGAIN shares ERROR_BUSY with EBUSY, so a caller cannot tell a would-block result from a
    // busy resource by the code alone.
    case EAGAIN: return ERROR_BUSY;
    default: return ERROR_GEN_FAILURE;
  }
}

// Stores the mapped code as the thread's last error and also returns it, so a caller can set and
// test in one step. For example, ENOENT both stores and returns ERROR_FILE_NOT_FOUND.
DWORD setLastErrorFromErrno(int err) {
  DWORD code = errnoToWin32(err);
  SetLastError(code);
  return code;
}

namespace {
// One table row. The text is a view of a string literal, so it lives for the whole program and the
// table can be constexpr.
struct Text {
  DWORD code;
  std::string_view text;
};

// Message texts keyed by Win32 number and searched front to back by errorText. Row order does not
// matter as long as each number appears once, since the first match wins.
constexpr Text kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_NETWORK_BUSY, "The network is busy."},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT, "The registry is corrupted."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_CONNECTION_REFUSED, "The remote computer refused the network connection."},
    {ERROR_NETWORK_UNREACHABLE, "The network location cannot be reached."},
    {ERROR_HOST_UNREACHABLE, "The remote system is not reachable by the transport."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_PRINTER_DRIVER_ALREADY_INSTALLED, "The specified printer driver is already installed."},
    {ERROR_UNKNOWN_PORT, "The specified port is unknown."},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown."},
    {ERROR_UNKNOWN_PRINTPROCESSOR, "The print processor is unknown."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_PRINTER_ALREADY_EXISTS, "The printer already exists."},
    {ERROR_INVALID_PRINTER_COMMAND, "The printer command is invalid."},
    {ERROR_INVALID_DATATYPE, "The specified datatype is invalid."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     "The specified resource language ID cannot be found in the image file."},
    {ERROR_PRINTER_DRIVER_IN_USE, "The specified printer driver is currently in use."},
    {ERROR_SPOOL_FILE_NOT_FOUND, "The spool file was not found."},
    {ERROR_PRINTER_NOT_FOUND, "The printer driver was not found."},
    {WSAECONNRESET, "An existing connection was forcibly closed by the remote host."},
    {WSAETIMEDOUT,
     "A connection attempt failed because the connected party did not properly respond after a period "
     "of time, or established connection failed because connected host has failed to respond."},
    {WSAECONNREFUSED,
     "No connection could be made because the target machine actively refused it."},
    {WSAEHOSTUNREACH, "A socket operation was attempted to an unreachable host."},
    {WSAHOST_NOT_FOUND, "No such host is known."},
};
}  // namespace

// The scan is linear in the table size, and the matched view is copied into a new string for the
// caller.
std::string errorText(DWORD code) {
  for (const Text& t : kTexts) {
    if (t.code == code) return std::string(t.text);
  }
  // An unknown number gets a generic text built from its decimal value, so the result is never
  // empty. For example, 424242 gives "Error 424242.".
  return "Error " + std::to_string(code) + ".";
}

}  // namespace plat
