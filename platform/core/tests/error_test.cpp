/*
 * Tests the errno mapping, the message table with its numeric fallback, and that the last error is
 * kept per thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/core/error.h"

using namespace win;

TEST(Errors, ErrnoMapsOntoWin32Numbers) {
  struct Case {
    int err;
    DWORD code;
  } cases[] = {
      {0, ERROR_SUCCESS},          {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED},  {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},   {EINVAL, ERROR_INVALID_PARAMETER}, {ECONNREFUSED, WSAECONNREFUSED},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {EXDEV, ERROR_GEN_FAILURE},
  };
  // EXDEV has no case of its own in the mapping, so it checks the ERROR_GEN_FAILURE default.
  for (const Case& c : cases) EXPECT_EQ(plat::errnoToWin32(c.err), c.code) << "errno " << c.err;
}

TEST(Errors, TextsForKnownCodesAndAFallback) {
  EXPECT_EQ(plat::errorText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
  EXPECT_EQ(plat::errorText(ERROR_MORE_DATA), "More data is available.");
  EXPECT_EQ(plat::errorText(ERROR_CANCELLED), "The operation was canceled by the user.");
  EXPECT_EQ(plat::errorText(ERROR_INVALID_PRINTER_NAME), "The printer name is invalid.");
  EXPECT_EQ(plat::errorText(424242), "Error 424242.");
}

TEST(Errors, LastErrorBelongsToTheThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOther = 1;
  // A fresh thread reads ERROR_SUCCESS, and its own SetLastError leaves the main thread's value as
  // it was.
  std::thread t([&] { seenByOther = GetLastError(); SetLastError(ERROR_MORE_DATA); });
  t.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(plat::setLastErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
