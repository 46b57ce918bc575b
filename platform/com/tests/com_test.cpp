/*
 * Tests the GUID helpers and the atomic counts from the COM layer. They check the text form of the
 * two well-known interface ids, which strings parseGuid accepts, that RefCount loses no updates
 * across threads, and when ServerCounts allows unloading.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

using namespace win;

TEST(Guid, WellKnownIdsPrintInRegistryForm) {
  EXPECT_EQ(plat::com::toString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(plat::com::toString(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
  EXPECT_FALSE(IID_IUnknown == IID_IClassFactory);
}

TEST(Guid, ParseAcceptsOnlyTheRegistryForm) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Only the first two rows are valid: the same id with braces and upper case, and without braces
  // in lower case. Each other row breaks one rule: a missing closing brace, a missing dash, a
  // short field, extra digits, a non-hex digit, or empty input.
  const Case cases[] = {
      {"{6D6ABF26-9F38-11D1-882A-00C04FB961EC}", true},
      {"6d6abf26-9f38-11d1-882a-00c04fb961ec", true},
      {"{6D6ABF26-9F38-11D1-882A-00C04FB961EC", false},
      {"{6D6ABF26-9F38-11D1-882A00C04FB961EC}", false},
      {"{6D6ABF26-9F38-11D1-882A-00C04FB961E}", false},
      {"{6D6ABF26-9F38-11D1-882A-00C04FB961ECAA}", false},
      {"{6D6ABF2G-9F38-11D1-882A-00C04FB961EC}", false},
      {"", false},
      {"{}", false},
  };
  for (const Case& c : cases) {
    auto g = plat::com::parseGuid(c.text);
    EXPECT_EQ(g.has_value(), c.ok) << c.text;
    // Each accepted spelling must print back as the same upper-case braced id.
    if (g && c.ok) {
      EXPECT_EQ(plat::com::toString(*g), "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}") << c.text;
    }
  }
  auto g = plat::com::parseGuid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
  ASSERT_TRUE(g);
  // Checks that the fields land in the right members, not just that the round trip works.
  EXPECT_EQ(g->Data1, 0x6D6ABF26u);
  EXPECT_EQ(g->Data2, 0x9F38);
  EXPECT_EQ(g->Data3, 0x11D1);
  EXPECT_EQ(g->Data4[0], 0x88);
  EXPECT_EQ(g->Data4[7], 0xEC);
}

TEST(RefCount, ConcurrentChangesLoseNothing) {
  plat::com::RefCount count(1);
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::thread> threads;
  // Each thread adds 20000 references and then removes them, so the count ends back at its
  // starting value of 1 only if no change was lost.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) count.addRef();
      for (int i = 0; i < kRounds; ++i) count.release();
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(count.value(), 1u);
  // Each call returns the new count: 2, then 1, then 0.
  EXPECT_EQ(count.addRef(), 2u);
  EXPECT_EQ(count.release(), 1u);
  EXPECT_EQ(count.release(), 0u);
}

TEST(ServerCounts, UnloadOnlyWithoutObjectsAndLocks) {
  plat::com::ServerCounts counts;
  // A fresh object may unload. After one object is created it may not. A lock alone still blocks
  // unloading after the object is destroyed, and only unlocking leaves both counts at zero.
  EXPECT_EQ(counts.canUnloadNow(), S_OK);
  counts.objectCreated();
  EXPECT_EQ(counts.canUnloadNow(), S_FALSE);
  counts.lock();
  counts.objectDestroyed();
  EXPECT_EQ(counts.canUnloadNow(), S_FALSE);
  counts.unlock();
  EXPECT_EQ(counts.canUnloadNow(), S_OK);
}
