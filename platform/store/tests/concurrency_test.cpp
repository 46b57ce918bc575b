/*
 * Checks that concurrent writers lose nothing. Three helper processes are released together and
 * each writes its own values into one key. Four threads share this process's connection, and a
 * forked child opens its own connection and writes beside its parent. Each test runs in a fresh
 * TempRoot, and valuesOf lists a key's value names through the registry calls.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/registry.h"
#include "platform/store/tests/child_process.h"
#include "platform/testkit/temp_root.h"

using namespace win;
using plat::testing::TempRoot;

namespace {

// A key that cannot be opened gives an empty set; enumeration stops at the first index that fails.
std::set<std::string> valuesOf(std::string_view path) {
  std::set<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key)) return names;
  std::string name;
  for (DWORD i = 0; RegEnumValue(key, i, &name, 16383, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
    names.insert(name);
  RegCloseKey(key);
  return names;
}

}  // namespace

TEST(StoreConcurrency, ProcessesWritingOneKeyAtOnceLoseNothing) {
  TempRoot root;
  // Written before the children start; it is the +1 in the expected total.
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Before", 1), 0);
  constexpr int kEach = 300;
  plat::testing::StartLine start;
  std::vector<std::unique_ptr<plat::testing::ChildProcess>> children;
  for (const char* prefix : {"a", "b", "c"}) {
    children.push_back(std::make_unique<plat::testing::ChildProcess>(
        std::vector<std::string>{STORE_PROBE, "write", std::to_string(kEach), prefix}, start.gate()));
    ASSERT_TRUE(children.back()->started());
  }
  start.release();
  for (auto& child : children) EXPECT_EQ(child->wait(), 0) << child->output();

  std::set<std::string> names = valuesOf("SOFTWARE\\Shared");
  // The 300 values from each of the three prefixes, plus "Before", with none lost or overwritten.
  EXPECT_EQ(names.size(), 3u * kEach + 1);
  for (const char* prefix : {"a", "b", "c"})
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(names.count(prefix + std::to_string(i))) << prefix << i;
}

TEST(StoreConcurrency, ThreadsShareTheProcessConnectionSafely) {
  TempRoot root;
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Threads", name, static_cast<DWORD>(i)), 0);
        // Each thread reads back its own write at once, so a mix-up between threads sharing the
        // connection would show here.
        EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Threads", name), static_cast<DWORD>(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(valuesOf("SOFTWARE\\Threads").size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(StoreConcurrency, AForkedChildOpensItsOwnConnection) {
  TempRoot root;
  ASSERT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fork", "Parent", 1), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child gets a new ProcessState, because its pid differs from the one stored before fork.
  if (pid == 0) {
    // The child must not touch the parent's connection; it reads and writes through its own.
    bool ok = plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fork", "Parent") == 1u &&
              plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fork", "Child", 2) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child's write, made through its own connection, is visible to the parent.
  EXPECT_EQ(plat::reg::readDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fork", "Child"), 2u);
  // The parent's connection still works after the child has exited.
  EXPECT_EQ(plat::reg::writeDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fork", "After", 3), 0);
}
