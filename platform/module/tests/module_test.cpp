/*
 * Tests the run-time library layer against a fresh root holding the sample library at its
 * system-directory path. They cover loading under other spellings, failures and their error codes,
 * export lookup limited to the module itself, and handles that name no module. They also check
 * reference counts across repeated loads and address lookups, paths when the root is named through
 * a link, and injected faults. Each test gives back every reference it takes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/module/module.h"
#include "platform/store/faults.h"
#include "platform/testkit/temp_root.h"

namespace {

using namespace win;
namespace fs = std::filesystem;
using plat::testing::TempRoot;

using AddFn = int (*)(int, int);

// The sample library installed in a fresh root as "C:\Windows\System32\sample.dll".
class ModuleTest : public ::testing::Test {
 protected:
  // Copies the library the LUMORA_SAMPLE_MODULE macro names into the host folder behind
  // C:\Windows\System32, creating that folder first.
  void SetUp() override {
    fs::path dll = root.host("C:\\Windows\\System32\\sample.dll");
    fs::create_directories(dll.parent_path());
    fs::copy_file(LUMORA_SAMPLE_MODULE, dll);
  }
  TempRoot root;
};

// Gives an address inside the test program itself, for the FROM_ADDRESS lookup below.
int localFunction() { return 1; }

TEST_F(ModuleTest, LoadCallFreeThroughAnotherLetterCase) {
  // The request spells folders and name in other letter cases; the reported path must still be the
  // spelling the file was installed with.
  HMODULE module = LoadLibrary("c:\\WINDOWS\\system32\\SAMPLE.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  auto add = reinterpret_cast<AddFn>(GetProcAddress(module, "LumoraSampleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  std::string path;
  DWORD length = GetModuleFileName(module, &path);
  EXPECT_EQ(path, "C:\\Windows\\System32\\sample.dll");
  EXPECT_EQ(length, path.size());

  // The same file again is the same module, with one more reference.
  HMODULE again = LoadLibrary("C:/Windows/System32/sample.dll");
  // Asking the loader again for an already loaded file returns its existing handle, so forward
  // slashes reach the same module.
  EXPECT_EQ(again, module);
  EXPECT_EQ(FreeLibrary(again), TRUE);
  // The first load's reference keeps the module loaded, so it still answers after one FreeLibrary.
  EXPECT_NE(GetProcAddress(module, "LumoraSampleAdd"), nullptr);
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(ModuleTest, LoadFailures) {
  // The file exists but is not a library, so the loader's refusal reads as ERROR_BAD_EXE_FORMAT.
  // The directory case fails earlier, with ERROR_ACCESS_DENIED.
  plat::testing::writeFile(root.host("C:\\Windows\\System32\\text.dll"), "MZ this is not a library\r\n");
  const struct {
    const char* path;
    DWORD error;
  } cases[] = {
      {"C:\\Windows\\System32\\missing.dll", ERROR_MOD_NOT_FOUND},
      {"C:\\Nowhere\\sample.dll", ERROR_MOD_NOT_FOUND},
      {"C:\\Windows\\System32\\text.dll", ERROR_BAD_EXE_FORMAT},
      {"C:\\Windows\\System32", ERROR_ACCESS_DENIED},
      {"", ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a failure setting no error shows as 0, not as a code left by an earlier
    // case.
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(c.path), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(ModuleTest, BareNameIsLookedForInTheSystemDirectory) {
  HMODULE module = LoadLibrary("Sample.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  std::string path;
  GetModuleFileName(module, &path);
  EXPECT_EQ(path, "C:\\Windows\\System32\\sample.dll");
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(ModuleTest, MissingAndHiddenExports) {
  HMODULE module = LoadLibrary("C:\\Windows\\System32\\sample.dll");
  ASSERT_NE(module, nullptr);
  // The hidden function is present but not exported. The loader's search can reach malloc through
  // a dependency, but malloc lies outside this module, so it is refused.
  const char* names[] = {"NoSuchExport", "LumoraSampleHidden", "malloc", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  // Values below 0x10000 count as export numbers and are refused before the handle is checked.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<const char*>(1)), nullptr);  // an export number
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(ModuleTest, HandlesThatNameNoModule) {
  int notAModule = 0;
  // A stack address must be rejected by the loaded-module check before the loader could read
  // through it.
  auto bogus = reinterpret_cast<HMODULE>(&notAModule);
  EXPECT_EQ(GetProcAddress(bogus, "LumoraSampleAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(FreeLibrary(bogus), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(FreeLibrary(nullptr), FALSE);
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
  std::string path;
  // A bogus handle here gives ERROR_MOD_NOT_FOUND and length 0, not ERROR_INVALID_HANDLE.
  EXPECT_EQ(GetModuleFileName(bogus, &path), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModuleTest, ModuleThatHoldsAnAddress) {
  HMODULE module = LoadLibrary("C:\\Windows\\System32\\sample.dll");
  ASSERT_NE(module, nullptr);
  void* add = GetProcAddress(module, "LumoraSampleAdd");

  HMODULE holder = nullptr;
  // With UNCHANGED_REFCOUNT the handle is closed again at once, so no FreeLibrary is owed for it.
  ASSERT_EQ(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              add, &holder),
            TRUE);
  EXPECT_EQ(holder, module);
  std::string path;
  GetModuleFileName(holder, &path);
  EXPECT_EQ(path, "C:\\Windows\\System32\\sample.dll");

  // Without UNCHANGED_REFCOUNT the caller holds a reference of its own: the module stays loaded
  // after the loader's reference is given back.
  ASSERT_EQ(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, add, &holder), TRUE);
  // The holder's own reference keeps the module loaded after the LoadLibrary reference is freed.
  EXPECT_EQ(FreeLibrary(module), TRUE);
  EXPECT_NE(GetProcAddress(holder, "LumoraSampleAdd"), nullptr);
  EXPECT_EQ(FreeLibrary(holder), TRUE);

  // An address in the test program itself: the program's module and path.
  ASSERT_EQ(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<const void*>(&localFunction), &holder),
            TRUE);
  std::string program;
  // The program's path is expected in the host form that /proc/self/exe names.
  EXPECT_GT(GetModuleFileName(nullptr, &program), 0u);
  EXPECT_EQ(fs::path(program), fs::read_symlink("/proc/self/exe"));
  // The program's loader entry has no name, so this falls back to the program path.
  GetModuleFileName(holder, &path);
  EXPECT_EQ(path, program);

  int onTheStack = 0;
  // A stack address lies in no module; the output is reset to null even though it held a handle.
  EXPECT_EQ(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &onTheStack, &holder), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(holder, nullptr);
}

TEST_F(ModuleTest, ModuleByName) {
  HMODULE holder = nullptr;
  // Without FROM_ADDRESS the argument is a name, and a module not yet loaded is not found.
  EXPECT_EQ(GetModuleHandleEx(0, "C:\\Windows\\System32\\sample.dll", &holder), FALSE);  // not loaded
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  HMODULE module = LoadLibrary("C:\\Windows\\System32\\sample.dll");
  ASSERT_EQ(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, "c:\\windows\\system32\\SAMPLE.dll", &holder),
            TRUE);
  EXPECT_EQ(holder, module);
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

TEST_F(ModuleTest, RootNamedThroughALink) {
  // Loaded while the root was named through a link, asked for once it is named directly.
  fs::path link = root.path().parent_path() / (root.path().filename().string() + "-link");
  // The root is named through the link only while loading and is reset before the assertion can
  // stop the test. The path must then be recovered by comparing canonical paths.
  fs::create_directory_symlink(root.path(), link);
  setenv("LUMORA_ROOT", link.c_str(), 1);
  HMODULE module = LoadLibrary("C:\\Windows\\System32\\sample.dll");
  setenv("LUMORA_ROOT", root.path().c_str(), 1);
  ASSERT_NE(module, nullptr);
  std::string path;
  GetModuleFileName(module, &path);
  EXPECT_EQ(path, "C:\\Windows\\System32\\sample.dll");
  FreeLibrary(module);
  fs::remove(link);
}

TEST_F(ModuleTest, InjectedLoadFault) {
  // The injected error is expected only on the first load; the second load succeeds.
  plat::faults::inject("LoadLibrary", "sample.dll", ERROR_ACCESS_DENIED);
  EXPECT_EQ(LoadLibrary("C:\\Windows\\System32\\sample.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HMODULE module = LoadLibrary("C:\\Windows\\System32\\sample.dll");
  EXPECT_NE(module, nullptr);
  FreeLibrary(module);
}

}  // namespace
