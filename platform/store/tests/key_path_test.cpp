/*
 * Tests KeyPath::parse and a store Session. KeyPath::parse drops empty components between
 * backslashes and keeps a display spelling beside an upper-cased folded form. A Session's write
 * runs a body as one unit and keeps its changes only when the body returns 0.
 */
#include <gtest/gtest.h>

#include "platform/store/store.h"
#include "platform/testkit/temp_root.h"

using plat::store::KeyPath;

TEST(KeyPath, DropsEmptyComponentsAndFoldsCase) {
  struct Case {
    const char* path;
    const char* display;
    const char* folded;
  } cases[] = {
      {"", "", ""},
      {"\\", "", ""},
      {"Config", "Config", "CONFIG"},
      {"Config\\MediaTypes", "Config\\MediaTypes", "CONFIG\\MEDIATYPES"},
      {"\\Config\\\\MediaTypes\\", "Config\\MediaTypes", "CONFIG\\MEDIATYPES"},
      {"a/b", "a/b", "A/B"},  // only "\" separates registry keys
  };
  for (const Case& c : cases) {
    KeyPath p = KeyPath::parse(c.path);
    EXPECT_EQ(p.display, c.display) << c.path;
    EXPECT_EQ(p.folded, c.folded) << c.path;
    // The top path is exactly the one with no components left, so "" and "\\" both count as top.
    EXPECT_EQ(p.isTop(), std::string(c.display).empty()) << c.path;
  }
  // child parses its argument, so a multi-component name appends each of its parts.
  EXPECT_EQ(KeyPath::parse("Config").child("Sub\\Deep").display, "Config\\Sub\\Deep");
}

TEST(StoreTree, HivesAreIndependentAndDeletingOneLeavesTheOthers) {
  plat::testing::TempRoot root;
  plat::store::Session s;
  ASSERT_EQ(s.status(), 0u);
  const win::BYTE one = 1;
  KeyPath key = KeyPath::parse("Config");
  ASSERT_EQ(s.write([&] { return plat::store::setValue(s, "printer:1", key, "V", 3, &one, 1, true); }), 0u);
  ASSERT_EQ(s.write([&] { return plat::store::setValue(s, "printer:10", key, "V", 3, &one, 1, true); }), 0u);
  // Deleting hive "printer:1" must not touch "printer:10", whose name starts the same way.
  ASSERT_EQ(s.write([&] { return plat::store::deleteHive(s, "printer:1"); }), 0u);
  plat::store::Value v;
  EXPECT_EQ(plat::store::getValue(s, "printer:1", key, "V", &v), win::ERROR_FILE_NOT_FOUND);
  // Value names match without case but come back with their stored spelling.
  EXPECT_EQ(plat::store::getValue(s, "printer:10", key, "v", &v), 0u);
  EXPECT_EQ(v.name, "V");
  // A failed body rolls its writes back.
  EXPECT_EQ(s.write([&]() -> win::DWORD {
    plat::store::setValue(s, "printer:10", key, "W", 3, &one, 1, true);
    return win::ERROR_CANCELLED;
  }),
            win::ERROR_CANCELLED);
  EXPECT_EQ(plat::store::getValue(s, "printer:10", key, "W", &v), win::ERROR_FILE_NOT_FOUND);
}
