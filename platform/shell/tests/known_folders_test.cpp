/*
 * Tests the known-folder and fixed-directory calls, the userName helper and IsUserAnAdmin, giving
 * each folder test its own TempRoot. ScopedEnv sets USER or LUMORA_ADMIN for one scope, so the
 * expected paths and answers are fixed, and puts the old value back when the scope ends. The tests
 * check the returned path strings and, through GetFileAttributes, whether a folder exists in the
 * root after the call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/core/error.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"
#include "platform/testkit/temp_root.h"

namespace {

using namespace win;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A nullopt value unsets the variable for the scope. Only the name pointer is kept, so the name
  // must outlive the object, as the string literals used here do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied first, since the pointer getenv returns may go stale after setenv or
    // unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One row: a CSIDL value, the name folderName must give for it, and its path when USER is tester.
struct FolderCase {
  int csidl;
  const char* name;
  const char* path;
};

TEST(KnownFolders, PathsAndNamesOfEveryFolder) {
  plat::testing::TempRoot root;
  // USER=tester fixes the per-user part of the expected paths.
  ScopedEnv user("USER", "tester");
  const FolderCase cases[] = {
      {CSIDL_COMMON_APPDATA, "CommonAppData", "C:\\ProgramData"},
      {CSIDL_PROGRAM_FILES, "ProgramFiles", "C:\\Program Files"},
      {CSIDL_PROGRAM_FILESX86, "ProgramFilesX86", "C:\\Program Files (x86)"},
      {CSIDL_PROGRAM_FILES_COMMON, "ProgramFilesCommon", "C:\\Program Files\\Common Files"},
      {CSIDL_WINDOWS, "Windows", "C:\\Windows"},
      {CSIDL_SYSTEM, "System", "C:\\Windows\\System32"},
      {CSIDL_SYSTEMX86, "SystemX86", "C:\\Windows\\SysWOW64"},
      {CSIDL_FONTS, "Fonts", "C:\\Windows\\Fonts"},
      {CSIDL_COMMON_STARTMENU, "CommonStartMenu", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
      {CSIDL_COMMON_PROGRAMS, "CommonPrograms", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "CommonDesktopDirectory", "C:\\Users\\Public\\Desktop"},
      {CSIDL_COMMON_DOCUMENTS, "CommonDocuments", "C:\\Users\\Public\\Documents"},
      {CSIDL_PROFILE, "Profile", "C:\\Users\\tester"},
      {CSIDL_DESKTOP, "Desktop", "C:\\Users\\tester\\Desktop"},
      {CSIDL_DESKTOPDIRECTORY, "DesktopDirectory", "C:\\Users\\tester\\Desktop"},
      {CSIDL_PERSONAL, "Personal", "C:\\Users\\tester\\Documents"},
      {CSIDL_APPDATA, "AppData", "C:\\Users\\tester\\AppData\\Roaming"},
      {CSIDL_LOCAL_APPDATA, "LocalAppData", "C:\\Users\\tester\\AppData\\Local"},
      {CSIDL_STARTMENU, "StartMenu", "C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {CSIDL_PROGRAMS, "Programs", "C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::shell::folderName(c.csidl), c.name);
    // Adding CSIDL_FLAG_CREATE leaves the name folderName gives unchanged.
    EXPECT_EQ(plat::shell::folderName(c.csidl | CSIDL_FLAG_CREATE), c.name);
    std::string path;
    ASSERT_EQ(SHGetFolderPath(nullptr, c.csidl, nullptr, 0, &path), S_OK);
    EXPECT_EQ(path, c.path);
    // A Windows machine has these folders; the root gets them on first ask.
    EXPECT_EQ(GetFileAttributes(path), FILE_ATTRIBUTE_DIRECTORY);
  }
}

TEST(KnownFolders, CreateFlagAndDontVerify) {
  plat::testing::TempRoot root;
  std::string path;
  // CSIDL_FLAG_DONT_VERIFY returns the path without making the folder, which is still missing
  // afterwards.
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, &path), S_OK);
  EXPECT_EQ(path, "C:\\ProgramData");
  EXPECT_EQ(GetFileAttributes(path), INVALID_FILE_ATTRIBUTES);

  // CSIDL_FLAG_CREATE makes the folder, and it then reads as a directory.
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, &path), S_OK);
  EXPECT_EQ(path, "C:\\ProgramData");
  EXPECT_EQ(GetFileAttributes(path), FILE_ATTRIBUTE_DIRECTORY);
}

TEST(KnownFolders, UnknownFolderAndNullOutput) {
  plat::testing::TempRoot root;
  std::string path = "stale";
  // For 0x7f the call gives E_FAIL, sets ERROR_INVALID_PARAMETER and clears the stale output.
  EXPECT_EQ(SHGetFolderPath(nullptr, 0x7f, nullptr, 0, &path), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(path, "");
  EXPECT_EQ(plat::shell::folderName(0x7f), "");
  // A null output pointer fails too, even for a valid folder.
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_WINDOWS, nullptr, 0, nullptr), E_FAIL);
}

TEST(KnownFolders, FolderInTheWayIsAFailure) {
  plat::testing::TempRoot root;
  // A file where the folder belongs: the folder cannot be there, so the shell cannot give it.
  plat::testing::writeFile(root.host("C:\\ProgramData"), "not a folder");
  std::string path;
  // A failed lookup also clears the output.
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, &path), E_FAIL);
  EXPECT_EQ(path, "");
  // CSIDL_FLAG_DONT_VERIFY skips the check, so the path is given even with a file in the way.
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, &path), S_OK);
}

TEST(KnownFolders, InjectedFaultFailsOnlyTheNamedFolder) {
  plat::testing::TempRoot root;
  // The fault target is all lower case, yet it hits CommonAppData and no other folder.
  plat::faults::inject("SHGetFolderPath", "commonappdata", ERROR_ACCESS_DENIED);
  std::string path;
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, &path), S_OK);
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, &path), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(path, "");
  // The fault was for one call.
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, &path), S_OK);
  EXPECT_EQ(path, "C:\\ProgramData");
}

TEST(KnownFolders, FixedDirectories) {
  plat::testing::TempRoot root;
  ScopedEnv user("USER", "tester");
  std::string path;
  // The return value is the path length: 19 for C:\Windows\System32 and 10 for C:\Windows.
  EXPECT_EQ(GetSystemDirectory(&path), 19u);
  EXPECT_EQ(path, "C:\\Windows\\System32");
  EXPECT_EQ(GetWindowsDirectory(&path), 10u);
  EXPECT_EQ(path, "C:\\Windows");
  // The temp path ends in a backslash, which counts in the returned length, and the folder exists
  // afterwards.
  std::string temp = "C:\\Users\\tester\\AppData\\Local\\Temp\\";
  EXPECT_EQ(GetTempPath(&path), temp.size());
  EXPECT_EQ(path, temp);
  EXPECT_EQ(GetFileAttributes(temp), FILE_ATTRIBUTE_DIRECTORY);
  // A null output gives 0.
  EXPECT_EQ(GetSystemDirectory(nullptr), 0u);
}

TEST(KnownFolders, UserNameIsAPlainPathComponent) {
  const struct {
    std::optional<std::string> env;
    const char* expected;
  } cases[] = {
      {"alice", "alice"},   {std::nullopt, "user"}, {"", "user"},     {"..", "user"},
      {".", "user"},        {"a\\b", "user"},       {"a/b", "user"},  {"c:", "user"},
      {"x\ny", "user"},     {"J\xC3\xB6rg", "J\xC3\xB6rg"},
  };
  // An unset or empty value, a dot name, a path separator, a drive-like colon or a newline each
  // give the fallback user; a name with non-ASCII bytes is kept as given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    ScopedEnv user("USER", c.env);
    EXPECT_EQ(plat::shell::userName(), c.expected);
  }
}

TEST(KnownFolders, AdministratorAsTheEnvironmentSays) {
  {
    ScopedEnv admin("LUMORA_ADMIN", "1");
    EXPECT_EQ(IsUserAnAdmin(), TRUE);
  }
  {
    ScopedEnv admin("LUMORA_ADMIN", "0");
    EXPECT_EQ(IsUserAnAdmin(), FALSE);
  }
  ScopedEnv admin("LUMORA_ADMIN", std::nullopt);
  // With the variable unset, the answer follows the effective user id, and root counts as an
  // admin.
  EXPECT_EQ(IsUserAnAdmin(), geteuid() == 0 ? TRUE : FALSE);
}

}  // namespace
