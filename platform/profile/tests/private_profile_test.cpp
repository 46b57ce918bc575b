/*
 * Tests the Windows profile calls against real files under a temporary root, with the Windows path
 * kIni mapped onto the host. Each test seeds bytes, calls WritePrivateProfileString or the
 * readers, then compares the file's exact bytes or the returned buffer, result and last error.
 * Further tests cover buffer cutting, list layout, integer parsing, refused and oversized writes,
 * and injected faults. Others run concurrent writers in threads and in child processes, and load
 * and save a whole document.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/profile/profile.h"
#include "platform/store/faults.h"
#include "platform/testkit/temp_root.h"

namespace {

using namespace win;
namespace fs = std::filesystem;
using plat::testing::readFile;
using plat::testing::TempRoot;
using plat::testing::writeFile;

constexpr const char* kIni = "C:\\ProgramData\\Korvane\\test.ini";

std::string utf16le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// SetUp creates the folder of kIni, so writes there never fail with ERROR_PATH_NOT_FOUND. file()
// returns nullopt when no file exists, which keeps "no file created" apart from "empty file".
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root.host("C:\\ProgramData\\Korvane")); }
  fs::path host() const { return root.host(kIni); }
  void seed(const std::string& bytes) const { writeFile(host(), bytes); }
  std::optional<std::string> file() const {
    if (!fs::exists(host())) return std::nullopt;
    return readFile(host());
  }
  TempRoot root;
};

struct Write {
  const char* section;
  const char* key;
  const char* value;
};

TEST_F(ProfileTest, Writes) {
  const struct {
    const char* name;
    std::optional<std::string> initial;
    std::vector<Write> writes;
    std::optional<std::string> expected;
  } cases[] = {
      {"creates file and section", std::nullopt, {{"Config", "DebugLevel", "1"}}, "[Config]\r\nDebugLevel=1\r\n"},
      {"keeps the order of writes",
       std::nullopt,
       {{"Config", "A", "1"}, {"FontList", "F", "x"}, {"Config", "B", "2"}},
       "[Config]\r\nA=1\r\nB=2\r\n[FontList]\r\nF=x\r\n"},
      {"replaces in place", "[S]\r\nA=1\r\nB=2\r\nC=3\r\n", {{"S", "B", "20"}}, "[S]\r\nA=1\r\nB=20\r\nC=3\r\n"},
      {"appends a key before the blank line", "[S]\r\nA=1\r\n\r\n[T]\r\nX=1\r\n", {{"S", "B", "2"}},
       "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nX=1\r\n"},
      {"names without case", "[Config]\r\nDebugLevel=0\r\n", {{"CONFIG", "debuglevel", "2"}},
       "[Config]\r\nDebugLevel=2\r\n"},
      {"blanks around the old line go", "[S]\r\n  A  =  1  \r\n", {{"S", "A", "2"}}, "[S]\r\nA=2\r\n"},
      {"comments and other lines kept", "; head\r\n[S]\r\n; about A\r\nA=1\r\nodd line\r\n",
       {{"S", "A", "2"}, {"S", "B", "3"}}, "; head\r\n[S]\r\n; about A\r\nA=2\r\nodd line\r\nB=3\r\n"},
      {"deletes a key", "[S]\r\nA=1\r\nB=2\r\n", {{"S", "a", nullptr}}, "[S]\r\nB=2\r\n"},
      {"deletes a section", "[S]\r\nA=1\r\n; c\r\n[T]\r\nX=1\r\n", {{"s", nullptr, nullptr}}, "[T]\r\nX=1\r\n"},
      {"first of two sections", "[S]\r\nA=1\r\n[S]\r\nA=2\r\n", {{"S", "A", "9"}}, "[S]\r\nA=9\r\n[S]\r\nA=2\r\n"},
      {"line feeds kept", "[S]\nA=1\n", {{"S", "B", "2"}}, "[S]\nA=1\nB=2\n"},
      {"utf-8 bom kept", "\xEF\xBB\xBF[S]\r\nA=1\r\n", {{"S", "A", "2"}}, "\xEF\xBB\xBF[S]\r\nA=2\r\n"},
      {"deleting from a missing file creates none", std::nullopt, {{"S", "A", nullptr}, {"S", nullptr, nullptr}},
       std::nullopt},
      {"deleting what is missing leaves the file", "[S]\nA=1", {{"T", "A", nullptr}, {"S", "B", nullptr}},
       "[S]\nA=1"},
      {"flush changes nothing", "[S]\r\nA=1\r\n", {{nullptr, nullptr, nullptr}}, "[S]\r\nA=1\r\n"},
  };
  // The file is removed before each case, so cases do not see each other's writes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(host());
    if (c.initial) seed(*c.initial);
    for (const Write& w : c.writes) EXPECT_EQ(WritePrivateProfileString(w.section, w.key, w.value, kIni), TRUE);
    EXPECT_EQ(file(), c.expected);
  }
  // Only test.ini may remain, which shows that every write through a temporary file cleaned up
  // after itself.
  for (const auto& e : fs::directory_iterator(root.host("C:\\ProgramData\\Korvane")))
    EXPECT_EQ(e.path().filename(), "test.ini") << "temporary file left behind";
}

// The file keeps UTF-16LE with its BOM after both writes. The new PrinterName key lands after
// DriverName at the end of [Printer], and the written UTF-8 value comes back as UTF-8 through
// getString.
TEST_F(ProfileTest, Utf16FileRoundTrip) {
  seed(utf16le(u"[Printer]\r\nDriverName=\"Korvane Lumora\"\r\n[Settings]\r\nNVRAM0=12\r\n"));
  EXPECT_EQ(WritePrivateProfileString("Settings", "NVRAM1", "255", kIni), TRUE);
  EXPECT_EQ(WritePrivateProfileString("Printer", "PrinterName", "Pr\xC3\xBC" "fraum \xE2\x82\xAC", kIni), TRUE);
  EXPECT_EQ(file(), utf16le(u"[Printer]\r\nDriverName=\"Korvane Lumora\"\r\nPrinterName=Pr\u00fcfraum \u20ac\r\n"
                            u"[Settings]\r\nNVRAM0=12\r\nNVRAM1=255\r\n"));

  char buffer[64];
  // 14 is the length of the stored value minus its two quote marks.
  EXPECT_EQ(GetPrivateProfileString("Printer", "DriverName", "", buffer, sizeof buffer, kIni), 14u);
  EXPECT_STREQ(buffer, "Korvane Lumora");
  EXPECT_EQ(plat::profile::getString("printer", "printername", "", kIni), "Pr\xC3\xBC" "fraum \xE2\x82\xAC");
  EXPECT_EQ(GetPrivateProfileInt("Settings", "NVRAM1", -1, kIni), 255u);
}

TEST_F(ProfileTest, ReadValues) {
  seed("[S]\r\n"
       "plain = some text \r\n"
       "dq=\"Korvane Lumora\"\r\n"
       "sq='x'\r\n"
       "mixed=\"x'\r\n"
       "one=\"\r\n"
       "empty=\r\n"
       "long=abcdef\r\n"
       "umlaut=\xC3\xA4\xC3\xB6\r\n");
  const struct {
    const char* key;
    const char* def;
    DWORD size;
    std::string text;
    DWORD result;
    DWORD error;
  } cases[] = {
      {"plain", "d", 64, "some text", 9, ERROR_SUCCESS},
      {"PLAIN", "d", 64, "some text", 9, ERROR_SUCCESS},
      {"dq", "d", 64, "Korvane Lumora", 14, ERROR_SUCCESS},
      {"sq", "d", 64, "x", 1, ERROR_SUCCESS},
      {"mixed", "d", 64, "\"x'", 3, ERROR_SUCCESS},
      {"one", "d", 64, "\"", 1, ERROR_SUCCESS},
      {"empty", "d", 64, "", 0, ERROR_SUCCESS},
      {"missing", "default  ", 64, "default", 7, ERROR_FILE_NOT_FOUND},
      {"missing", nullptr, 64, "", 0, ERROR_FILE_NOT_FOUND},
      {"long", "d", 4, "abc", 3, ERROR_MORE_DATA},
      {"long", "d", 7, "abcdef", 6, ERROR_SUCCESS},
      {"long", "d", 1, "", 0, ERROR_MORE_DATA},
      {"missing", "abcdef", 3, "ab", 2, ERROR_FILE_NOT_FOUND},
      {"umlaut", "d", 4, "\xC3\xA4", 2, ERROR_MORE_DATA},  // never half a character
      {"umlaut", "d", 3, "\xC3\xA4", 2, ERROR_MORE_DATA},
      {"umlaut", "d", 2, "", 0, ERROR_MORE_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
    // Four guard bytes of '#' past size show whether anything was written beyond the buffer.
    std::vector<char> buffer(c.size + 4, '#');
    EXPECT_EQ(GetPrivateProfileString("S", c.key, c.def, buffer.data(), c.size, kIni), c.result);
    EXPECT_EQ(std::string(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A missing file reads as empty, so the empty default gives 0, and a missing section gives the
  // default "none" (4).
  char b[8];
  EXPECT_EQ(GetPrivateProfileString("S", "plain", "", b, sizeof b, "C:\\ProgramData\\Korvane\\missing.ini"), 0u);
  EXPECT_EQ(GetPrivateProfileString("Other", "plain", "none", b, sizeof b, kIni), 4u);
  EXPECT_STREQ(b, "none");
  EXPECT_EQ(GetPrivateProfileString("S", "plain", "", nullptr, 8, kIni), 0u);
}

TEST_F(ProfileTest, ListsOfKeysAndSections) {
  // "a=3" repeats "A" without case, and [config] repeats [Config]. Neither adds a name to the
  // lists below.
  seed("[Config]\r\nA=1\r\n; c\r\nbare\r\nBB=2\r\na=3\r\n[FontList]\r\nF=x\r\n[config]\r\nZ=1\r\n[Empty]\r\n");
  const struct {
    const char* section;
    DWORD size;
    std::string bytes;  // the whole buffer after the call
    DWORD result;
  } cases[] = {
      {"Config", 8, std::string("A\0BB\0\0##", 8), 5},
      {"config", 6, std::string("A\0BB\0\0", 6), 5},
      {"Config", 5, std::string("A\0B\0\0", 5), 3},
      {"Config", 4, std::string("A\0\0\0", 4), 2},
      {"Config", 2, std::string("\0\0", 2), 0},
      {"Empty", 4, std::string("\0\0##", 4), 0},
      {"Missing", 4, std::string("\0\0##", 4), 0},
      {nullptr, 24, std::string("Config\0FontList\0Empty\0\0#", 24), 22},
      {nullptr, 10, std::string("Config\0F\0\0", 10), 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section ? c.section : "(sections)") + " size " + std::to_string(c.size));
    std::string buffer(c.size, '#');
    EXPECT_EQ(GetPrivateProfileString(c.section, nullptr, "ignored", buffer.data(), c.size, kIni), c.result);
    EXPECT_EQ(buffer, c.bytes);
  }

  char section[32];
  // 13 = "A=1\0" (4) + "BB=2\0" (5) + "a=3\0" (4). The duplicate "a" stays and Z=1 from [config]
  // is absent.
  EXPECT_EQ(GetPrivateProfileSection("CONFIG", section, sizeof section, kIni), 13u);
  EXPECT_EQ(std::string(section, 14), std::string("A=1\0BB=2\0a=3\0\0", 14));
  EXPECT_EQ(plat::profile::getSectionNames(kIni), (std::vector<std::string>{"Config", "FontList", "Empty"}));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(plat::profile::getSection("fontlist", kIni), (Pairs{{"F", "x"}}));
  EXPECT_EQ(plat::profile::getSection("Missing", kIni), Pairs{});
}

TEST_F(ProfileTest, Integers) {
  seed("[S]\r\na=12\r\nb= 7x\r\nc=-5\r\nd=abc\r\ne=\r\nf=\"42\"\r\ng=+3\r\nh=4294967297\r\ni=-\r\n");
  const struct {
    const char* key;
    UINT value;
  } cases[] = {
      {"a", 12},  {"b", 7},         {"c", 0xFFFFFFFBu}, {"d", 99}, {"e", 99}, {"f", 42},
      {"g", 3},   {"h", 1},         {"i", 99},          {"missing", 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileInt("S", c.key, 99, kIni), c.value);
  }
  // The default -1 is returned cast to UINT, all bits set.
  EXPECT_EQ(GetPrivateProfileInt("S", "missing", -1, kIni), 0xFFFFFFFFu);
}

TEST_F(ProfileTest, FileNameWithoutFolderLiesInTheWindowsDirectory) {
  EXPECT_EQ(plat::profile::resolveFileName("locale.ini"), "C:\\Windows\\locale.ini");
  EXPECT_EQ(plat::profile::resolveFileName("C:\\x\\locale.ini"), "C:\\x\\locale.ini");
  EXPECT_EQ(WritePrivateProfileString("S", "K", "v", "plain.ini"), TRUE);
  EXPECT_EQ(readFile(root.host("C:\\Windows\\plain.ini")), "[S]\r\nK=v\r\n");
  // The test expects the file name to be found whatever its case when it is read back.
  EXPECT_EQ(plat::profile::getString("S", "K", "", "PLAIN.INI"), "v");
}

TEST_F(ProfileTest, RefusedWritesChangeNothing) {
  seed("[S]\r\nA=1\r\n");
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* file;
    DWORD error;
  } cases[] = {
      {"S", "A", "1\r\n[Evil]\r\nX=1", kIni, ERROR_INVALID_PARAMETER},
      {"S", "B=C", "1", kIni, ERROR_INVALID_PARAMETER},
      {"S", ";B", "1", kIni, ERROR_INVALID_PARAMETER},
      {"S", "", "1", kIni, ERROR_INVALID_PARAMETER},
      {nullptr, "A", "1", kIni, ERROR_INVALID_PARAMETER},
      {"S", "A", "1", nullptr, ERROR_INVALID_PARAMETER},
      {"S", "A", "1", "C:\\Nowhere\\x.ini", ERROR_PATH_NOT_FOUND},
      {"S", "A", "1", "C:\\ProgramData\\Korvane", ERROR_ACCESS_DENIED},  // a folder, not a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + (c.file ? c.file : "(null)"));
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, c.file), FALSE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(file(), "[S]\r\nA=1\r\n");
  }
  // A write to a missing folder creates no folders.
  EXPECT_FALSE(fs::exists(root.host("C:\\Nowhere")));
}

TEST_F(ProfileTest, OversizedFileIsNeitherReadNorReplaced) {
  // The seeded file is larger than kMaxFileBytes by the length of its first two lines.
  std::string big = "[S]\r\nA=1\r\n" + std::string(plat::profile::kMaxFileBytes, ';');
  seed(big);
  // The oversized file reads as empty, so the default comes back.
  EXPECT_EQ(plat::profile::getString("S", "A", "default", kIni), "default");
  EXPECT_EQ(WritePrivateProfileString("S", "A", "2", kIni), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(fs::file_size(host()), big.size());
}

TEST_F(ProfileTest, InjectedWriteFaultLeavesTheFileWhole) {
  seed("[S]\r\nA=1\r\n");
  // The name "TEST.INI" must match kIni's file name test.ini without case. The second call is the
  // one that fails, and the key C is never written.
  plat::faults::inject("WritePrivateProfileString", "TEST.INI", ERROR_DISK_FULL, 1, 1);
  EXPECT_EQ(WritePrivateProfileString("S", "B", "2", kIni), TRUE);  // the skipped call
  EXPECT_EQ(WritePrivateProfileString("S", "C", "3", kIni), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(WritePrivateProfileString("S", "D", "4", kIni), TRUE);
  EXPECT_EQ(file(), "[S]\r\nA=1\r\nB=2\r\nD=4\r\n");

  // Another file's name does not match.
  plat::faults::inject("WritePrivateProfileString", "other.ini", ERROR_DISK_FULL, -1);
  EXPECT_EQ(WritePrivateProfileString("S", "E", "5", kIni), TRUE);
}

// 100 distinct keys from four threads must all survive. Each write rereads the file under the
// lock, so none overwrites another's edit.
TEST_F(ProfileTest, WritersInSeveralThreadsLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "T" + std::to_string(t) + "K" + std::to_string(i);
        EXPECT_EQ(WritePrivateProfileString("S", key.c_str(), std::to_string(i).c_str(), kIni), TRUE);
      }
    });
  for (std::thread& th : threads) th.join();
  auto pairs = plat::profile::getSection("S", kIni);
  EXPECT_EQ(pairs.size(), static_cast<std::size_t>(kThreads * kKeys));
}

// Passed to posix_spawn so the children inherit this process's environment.
extern "C" char** environ;

// Three children and the parent write 30 keys each with distinct prefixes. All 120 are present
// only if the folder lock serialises writers across processes.
TEST_F(ProfileTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kChildren = 3;
  constexpr int kKeys = 30;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    std::string prefix = "P" + std::to_string(c) + "K";
    std::string count = std::to_string(kKeys);
    char* argv[] = {const_cast<char*>(LUMORA_PROFILE_WRITER), const_cast<char*>(kIni), prefix.data(), count.data(),
                    nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    children.push_back(pid);
  }
  for (int i = 0; i < kKeys; ++i)
    EXPECT_EQ(WritePrivateProfileString("S", ("Parent" + std::to_string(i)).c_str(), "v", kIni), TRUE);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(plat::profile::getSection("S", kIni).size(), static_cast<std::size_t>((kChildren + 1) * kKeys));
}

TEST_F(ProfileTest, LoadAndSaveAWholeDocument) {
  plat::profile::Document doc;
  // load resets doc even when it fails, so the following edits start from an empty document.
  EXPECT_EQ(plat::profile::load(kIni, &doc), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(plat::profile::load("C:\\Nowhere\\x.ini", &doc), ERROR_PATH_NOT_FOUND);
  // Setting both flags makes save write UTF-16LE with a BOM, which the first two bytes of the file
  // confirm.
  doc.utf16 = doc.bom = true;
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(plat::profile::setValue(doc, "Settings", "NVRAM" + std::to_string(i), std::to_string(i % 256)), 0u);
  EXPECT_EQ(plat::profile::save(kIni, doc), 0u);
  EXPECT_EQ(readFile(host()).substr(0, 2), "\xFF\xFE");
  // NVRAM300 holds 300 % 256 = 44.
  EXPECT_EQ(GetPrivateProfileInt("Settings", "NVRAM300", -1, kIni), 44u);
  plat::profile::Document back;
  EXPECT_EQ(plat::profile::load(kIni, &back), 0u);
  EXPECT_EQ(back, doc);
}

}  // namespace
