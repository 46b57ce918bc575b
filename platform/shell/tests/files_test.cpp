#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"
#include "platform/testkit/temp_root.h"

namespace {

using namespace win;
namespace fs = std::filesystem;
using plat::testing::readFile;
using plat::testing::TempRoot;
using plat::testing::writeFile;

// Returns the permission bits, including the setuid, setgid and sticky bits (07777), or 0 when
// stat fails, so a missing file never matches a real mode such as 0640.
mode_t modeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names are sorted bytewise so listings can be compared with fixed vectors; upper-case names sort
// first, as in {"Full", "New", "Sub", "file.txt"}.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small tree: C:\Data\file.txt, C:\Data\Sub\ (empty) and C:\Data\Full\inner.txt.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root.host("C:\\Data\\file.txt"), "file");
    fs::create_directories(root.host("C:\\Data\\Sub"));
    writeFile(root.host("C:\\Data\\Full\\inner.txt"), "inner");
  }
  // A new fixture, and so a new TempRoot, is built for each test.
  TempRoot root;
};

TEST_F(FilesTest, Attributes) {
  const struct {
    const char* path;
    DWORD attributes;
    DWORD error;
  } cases[] = {
      {"C:\\Data\\file.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"c:\\DATA\\FILE.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"C:/Data/file.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"\\\\?\\C:\\Data\\file.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"C:\\Data", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\Data\\Sub\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"\\\\?\\C:\\Data\\Sub", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\Data\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"C:\\Missing\\file.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt\\below", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"\\\\?\\C:\\Data\\missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The last error is cleared before each call, so a 0 in the table checks that a successful
    // call sets no error.
    SetLastError(0);
    DWORD attributes = GetFileAttributes(c.path);
    EXPECT_EQ(attributes, c.attributes);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // With only the owner read bit set, the file reports read-only on top of archive.
  fs::permissions(root.host("C:\\Data\\file.txt"), fs::perms::owner_read);
  EXPECT_EQ(GetFileAttributes("C:\\Data\\file.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
}

TEST_F(FilesTest, DeleteFile) {
  const struct {
    const char* path;
    BOOL ok;
    DWORD error;
  } cases[] = {
      {"C:\\DATA\\File.Txt", TRUE, 0},
      {"C:\\Data\\file.txt", FALSE, ERROR_FILE_NOT_FOUND},  // gone with the line above
      {"C:\\Data\\Sub", FALSE, ERROR_ACCESS_DENIED},
      {"C:\\Nowhere\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DeleteFile(c.path), c.ok);
    // The last error is checked only on failure; success is not required to clear it.
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // Refusing a directory with ERROR_ACCESS_DENIED must leave that directory on disk.
  EXPECT_TRUE(fs::is_directory(root.host("C:\\Data\\Sub")));
}

TEST_F(FilesTest, DeleteFileFault) {
  // A fault named FILE.TXT is expected to hit C:\Data\file.txt, so fault targets are matched
  // without regard to case.
  plat::faults::inject("DeleteFile", "FILE.TXT", ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DeleteFile("C:\\Data\\file.txt"), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The failed call must leave the file and its content untouched.
  EXPECT_EQ(readFile(root.host("C:\\Data\\file.txt")), "file");
  // The fault lasts for one call, so the same delete now succeeds.
  EXPECT_EQ(DeleteFile("C:\\Data\\file.txt"), TRUE);
}

TEST_F(FilesTest, CreateAndRemoveDirectory) {
  const struct {
    const char* path;
    BOOL ok;
    DWORD error;
  } creates[] = {
      {"C:\\Data\\New", TRUE, 0},
      {"C:\\Data\\new", FALSE, ERROR_ALREADY_EXISTS},  // names compare without case
      {"C:\\Data\\file.txt", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\Data\\A\\B", FALSE, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt\\B", FALSE, ERROR_PATH_NOT_FOUND},
  };
  // Creating a directory needs an existing parent. A\B fails because A is missing, and file.txt\B
  // fails because its parent is a file; both give ERROR_PATH_NOT_FOUND.
  for (const auto& c : creates) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CreateDirectory(c.path), c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_TRUE(fs::is_directory(root.host("C:\\Data\\New")));
  // Only New was added; the failed rows created nothing, not even the missing parent A.
  EXPECT_EQ(entriesOf(root.host("C:\\Data")), (std::vector<std::string>{"Full", "New", "Sub", "file.txt"}));

  const struct {
    const char* path;
    BOOL ok;
    DWORD error;
  } removes[] = {
      {"C:\\Data\\Full", FALSE, ERROR_DIR_NOT_EMPTY},
      {"C:\\Data\\file.txt", FALSE, ERROR_DIRECTORY},
      {"C:\\Data\\Gone", FALSE, ERROR_FILE_NOT_FOUND},
      {"C:\\Data\\NEW", TRUE, 0},
  };
  // A directory with content gives ERROR_DIR_NOT_EMPTY, a file gives ERROR_DIRECTORY, and NEW
  // removes New through a different letter case.
  for (const auto& c : removes) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RemoveDirectory(c.path), c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(entriesOf(root.host("C:\\Data")), (std::vector<std::string>{"Full", "Sub", "file.txt"}));
}

TEST_F(FilesTest, CreateDirectoryFault) {
  plat::faults::inject("CreateDirectory", "Korvane", ERROR_ACCESS_DENIED);
  // The fault hits before anything is made, so no Korvane appears on disk.
  EXPECT_EQ(CreateDirectory("C:\\Data\\Korvane"), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(root.host("C:\\Data\\Korvane")));
  // The first fault was used up by the call above, so a second one is set for createDirectories.
  plat::faults::inject("CreateDirectory", "Korvane", ERROR_ACCESS_DENIED);
  EXPECT_EQ(plat::shell::createDirectories("C:\\Data\\Korvane\\Logs"), ERROR_ACCESS_DENIED);
  // createDirectories returns the error of the level that failed, and neither level exists
  // afterwards.
  EXPECT_FALSE(fs::exists(root.host("C:\\Data\\Korvane")));
}

TEST_F(FilesTest, CreateDirectories) {
  // Returns 0 on success and makes each missing level: x, y and z.
  EXPECT_EQ(plat::shell::createDirectories("C:\\Data\\x\\y\\z"), 0u);
  EXPECT_TRUE(fs::is_directory(root.host("C:\\Data\\x\\y\\z")));
  EXPECT_EQ(plat::shell::createDirectories("c:\\data\\X\\Y"), 0u);  // there already, in another case
  // No second X appears next to x, so the existing directory was reused.
  EXPECT_EQ(entriesOf(root.host("C:\\Data\\x")), std::vector<std::string>{"y"});
  // A file at the final path is not a directory, so the helper gives ERROR_ALREADY_EXISTS.
  EXPECT_EQ(plat::shell::createDirectories("C:\\Data\\file.txt"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(plat::shell::createDirectories("C:\\Data\\file.txt\\below"), ERROR_PATH_NOT_FOUND);
  // The helper also leaves its error in the last error.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CopyFile) {
  writeFile(root.host("C:\\Data\\target.txt"), "old");
  // An unusual mode is set so the mode check on the copy shows the source mode was carried over.
  fs::permissions(root.host("C:\\Data\\file.txt"), fs::perms(0640));

  // With the fail-if-exists flag TRUE, an existing target is refused and its content is kept.
  EXPECT_EQ(CopyFile("C:\\Data\\file.txt", "C:\\Data\\target.txt", TRUE), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(readFile(root.host("C:\\Data\\target.txt")), "old");

  // With FALSE the target is overwritten, and it is found even through a different letter case.
  EXPECT_EQ(CopyFile("C:\\Data\\file.txt", "C:\\DATA\\TARGET.TXT", FALSE), TRUE);
  EXPECT_EQ(readFile(root.host("C:\\Data\\target.txt")), "file");

  EXPECT_EQ(CopyFile("C:\\Data\\file.txt", "C:\\Data\\Sub\\copy.txt", TRUE), TRUE);
  EXPECT_EQ(readFile(root.host("C:\\Data\\Sub\\copy.txt")), "file");
  // The copy keeps both the mode and the last write time of its source.
  EXPECT_EQ(modeOf(root.host("C:\\Data\\Sub\\copy.txt")), 0640u);
  EXPECT_EQ(fs::last_write_time(root.host("C:\\Data\\Sub\\copy.txt")),
            fs::last_write_time(root.host("C:\\Data\\file.txt")));

  const struct {
    const char* from;
    const char* to;
    DWORD error;
  } failures[] = {
      {"C:\\Data\\missing.txt", "C:\\Data\\x.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\a.txt", "C:\\Data\\x.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt", "C:\\Nowhere\\x.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt", "C:\\Data\\Sub", ERROR_ACCESS_DENIED},
      {"C:\\Data\\Sub", "C:\\Data\\x.txt", ERROR_ACCESS_DENIED},
  };
  // Each pair fails on one side: a missing source file or parent, a missing target parent, or a
  // directory as target or source.
  for (const auto& c : failures) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(CopyFile(c.from, c.to, FALSE), FALSE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Nothing half-written is left behind.
  EXPECT_EQ(entriesOf(root.host("C:\\Data")), (std::vector<std::string>{"Full", "Sub", "file.txt", "target.txt"}));
}

TEST_F(FilesTest, MoveFileEx) {
  writeFile(root.host("C:\\Data\\other.txt"), "other");

  // Without MOVEFILE_REPLACE_EXISTING, an existing target gives ERROR_ALREADY_EXISTS, not the
  // ERROR_FILE_EXISTS that CopyFile gives.
  EXPECT_EQ(MoveFileEx("C:\\Data\\file.txt", "C:\\Data\\other.txt", 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(readFile(root.host("C:\\Data\\other.txt")), "other");

  // With the flag, the move replaces other.txt, reached here as OTHER.txt, and the source is gone.
  EXPECT_EQ(MoveFileEx("C:\\Data\\file.txt", "C:\\Data\\OTHER.txt", MOVEFILE_REPLACE_EXISTING), TRUE);
  EXPECT_EQ(readFile(root.host("C:\\Data\\other.txt")), "file");
  EXPECT_FALSE(fs::exists(root.host("C:\\Data\\file.txt")));

  // Only the letter case changes: the file takes the new spelling.
  EXPECT_EQ(MoveFileEx("C:\\Data\\other.txt", "C:\\Data\\Other.TXT", 0), TRUE);
  EXPECT_EQ(entriesOf(root.host("C:\\Data")), (std::vector<std::string>{"Full", "Other.TXT", "Sub"}));

  // A file can't replace a directory, even with the replace flag.
  EXPECT_EQ(MoveFileEx("C:\\Data\\Other.TXT", "C:\\Data\\Sub", MOVEFILE_REPLACE_EXISTING), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MoveFileEx("C:\\Data\\missing", "C:\\Data\\x", 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(MoveFileEx("C:\\Data\\Other.TXT", "C:\\Nowhere\\x", 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // A directory moves with its content, here to a different parent.
  EXPECT_EQ(MoveFileEx("C:\\Data\\Full", "C:\\Moved", 0), TRUE);
  EXPECT_EQ(readFile(root.host("C:\\Moved\\inner.txt")), "inner");
}

TEST_F(FilesTest, ReadFile) {
  // The output starts non-empty to show it is replaced, not appended to.
  std::string bytes = "stale";
  EXPECT_EQ(plat::shell::readFile("C:\\DATA\\FILE.TXT", &bytes), 0u);
  EXPECT_EQ(bytes, "file");
  EXPECT_EQ(plat::shell::readFile("C:\\Data\\missing", &bytes), ERROR_FILE_NOT_FOUND);
  // A failed read leaves the output empty.
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(plat::shell::readFile("C:\\Nowhere\\missing", &bytes), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plat::shell::readFile("C:\\Data\\Sub", &bytes), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, WriteFileAtomic) {
  // A 300000-byte payload checks that large data arrives whole.
  std::string big(300000, 'x');
  EXPECT_EQ(plat::shell::writeFileAtomic("C:\\Data\\new.bin", big), 0u);
  EXPECT_EQ(readFile(root.host("C:\\Data\\new.bin")), big);

  fs::permissions(root.host("C:\\Data\\file.txt"), fs::perms(0604));
  // The embedded NUL checks that data is taken by its length and not cut at the first zero. The
  // path differs in case from the existing file it replaces.
  EXPECT_EQ(plat::shell::writeFileAtomic("c:\\data\\FILE.txt", std::string("\0ab", 3)), 0u);
  EXPECT_EQ(readFile(root.host("C:\\Data\\file.txt")), std::string("\0ab", 3));
  // Replacing a file keeps its mode of 0604.
  EXPECT_EQ(modeOf(root.host("C:\\Data\\file.txt")), 0604u);

  EXPECT_EQ(plat::shell::writeFileAtomic("C:\\Data\\Sub", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(plat::shell::writeFileAtomic("C:\\Nowhere\\x.txt", "x"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // No temporary file stays behind, after success or failure.
  EXPECT_EQ(entriesOf(root.host("C:\\Data")), (std::vector<std::string>{"Full", "Sub", "file.txt", "new.bin"}));
}

TEST_F(FilesTest, WriteFileAtomicLeavesReadOnlyFileAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  // With only owner read set, the atomic write must refuse rather than replace the file, and the
  // old content stays.
  fs::permissions(root.host("C:\\Data\\file.txt"), fs::perms::owner_read);
  EXPECT_EQ(plat::shell::writeFileAtomic("C:\\Data\\file.txt", "new"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readFile(root.host("C:\\Data\\file.txt")), "file");
}

TEST_F(FilesTest, AppendToFileKeepsLinesWholeAcrossThreads) {
  // 8 threads times 200 lines gives 1600 lines to find.
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  // Lines of different lengths per thread, long enough that split writes would show.
  auto lineOf = [](int thread, int i) {
    // For thread 3 the filler is 40 + 3*37 = 151 'd' characters, so each thread's lines differ
    // from the others in both length and letter.
    return "T" + std::to_string(thread) + " line " + std::to_string(i) + " " +
           std::string(static_cast<std::size_t>(40 + thread * 37), static_cast<char>('a' + thread)) + "\r\n";
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // All threads append to one file, and the test takes no lock, so any order of whole lines is
      // accepted.
      for (int i = 0; i < kLines; ++i) ASSERT_EQ(plat::shell::appendToFile("C:\\Data\\log.txt", lineOf(t, i)), 0u);
    });
  for (std::thread& th : threads) th.join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) expected.insert(lineOf(t, i));
  std::string all = readFile(root.host("C:\\Data\\log.txt"));
  std::multiset<std::string> seen;
  // Splits on CRLF; a tail without CRLF would be a partial line and fails the test.
  for (std::size_t pos = 0; pos < all.size();) {
    std::size_t end = all.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    seen.insert(all.substr(pos, end + 2 - pos));
    pos = end + 2;
  }
  // Equal counts, every line being in the expected set, and the distinct lines equalling that set
  // together mean each of the 1600 lines appears exactly once.
  EXPECT_EQ(seen.size(), expected.size());
  for (const std::string& line : seen) EXPECT_EQ(expected.count(line), 1u) << line;
  std::set<std::string> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct, expected);
}

TEST_F(FilesTest, AppendToFileErrors) {
  EXPECT_EQ(plat::shell::appendToFile("C:\\Nowhere\\log.txt", "x"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plat::shell::appendToFile("C:\\Data\\Sub", "x"), ERROR_ACCESS_DENIED);
  // Appending through a different letter case adds the bytes right after the old content, with no
  // separator.
  EXPECT_EQ(plat::shell::appendToFile("C:\\Data\\FILE.TXT", "+more"), 0u);
  EXPECT_EQ(readFile(root.host("C:\\Data\\file.txt")), "file+more");
}

}  // namespace
