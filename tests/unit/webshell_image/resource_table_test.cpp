/*
 * Checks the table that gives numeric ids to shared objects, and the functions that walk menu
 * trees. The table is one owner among others, so closing an id drops only the table's share. Menu
 * entries can sit in several menus at once, which makes the tree a graph; `insert_children` and
 * `remove_child` build it where a test also looks upwards through the parents.
 */
#include "resource_table.h"

#include <gtest/gtest.h>

#include "image_data.h"
#include "menu_model.h"

namespace webshell {
namespace {

// Four bytes are exactly one RGBA pixel, so the result holds an image and can be dereferenced
// unchecked.
std::shared_ptr<ImageResource> tiny_image() {
  return std::make_shared<ImageResource>(*image_from_rgba({1, 2, 3, 4}, 1, 1));
}

// Closing the highest id and clearing the table both leave the counter alone, so an old id never
// comes to mean a newer object.
TEST(ResourceTable, IdsCountUpAndAreNeverGivenTwice) {
  ResourceTable table;
  EXPECT_EQ(table.add(tiny_image()), 1u);
  EXPECT_EQ(table.add(tiny_image()), 2u);
  ASSERT_TRUE(table.close(2));
  EXPECT_EQ(table.add(tiny_image()), 3u);
  table.clear();
  EXPECT_EQ(table.add(tiny_image()), 4u);
  EXPECT_FALSE(table.contains(1));
}

// The numbers in the messages follow from the order of the two `add` calls on a fresh table. A
// closed id reads the same as one that was never given.
TEST(ResourceTable, ClosedUnknownAndWrongKindsAreNamed) {
  ResourceTable table;
  ResourceId image = table.add(tiny_image());
  ResourceId item = table.add(std::make_shared<MenuEntry>(MenuKind::Check));
  EXPECT_TRUE(table.get_as<ImageResource>(image, "an image"));
  EXPECT_EQ(table.get_as<ImageResource>(item, "an image").error(),
            "resource id 2 is a check item, not an image");
  EXPECT_EQ(table.get_as<MenuEntry>(image, "a menu item").error(),
            "resource id 1 is an image, not a menu item");
  EXPECT_EQ(table.get(7).error(), "resource id 7 is unknown or closed");
  ASSERT_TRUE(table.close(image));
  EXPECT_EQ(table.get(image).error(), "resource id 1 is unknown or closed");
  EXPECT_EQ(table.close(image).error(), "resource id 1 is unknown or closed");
}

TEST(ResourceTable, CloseLeavesAnObjectToItsOtherOwners) {
  ResourceTable table;
  auto image = tiny_image();
  ResourceId id = table.add(image);
  std::weak_ptr<ImageResource> weak = image;
  // With the local owner gone the table holds the last reference, so `close` must destroy the
  // image.
  image.reset();
  ASSERT_TRUE(table.close(id));
  EXPECT_TRUE(weak.expired());

  auto menu = std::make_shared<MenuEntry>(MenuKind::Menu);
  auto item = std::make_shared<MenuEntry>(MenuKind::Item);
  menu->children.push_back(item);
  ResourceId item_id = table.add(item);
  std::weak_ptr<MenuEntry> weak_item = item;
  item.reset();
  ASSERT_TRUE(table.close(item_id));
  EXPECT_FALSE(weak_item.expired());  // the menu still holds it
}

// An entry contains itself, and the search goes downwards only.
TEST(MenuEntries, ContainmentAtAnyDepth) {
  auto a = std::make_shared<MenuEntry>(MenuKind::Submenu);
  auto b = std::make_shared<MenuEntry>(MenuKind::Submenu);
  auto c = std::make_shared<MenuEntry>(MenuKind::Item);
  a->children.push_back(b);
  b->children.push_back(c);
  EXPECT_TRUE(contains_entry(*a, *a));
  EXPECT_TRUE(contains_entry(*a, *c));
  EXPECT_FALSE(contains_entry(*c, *a));
  EXPECT_FALSE(contains_entry(*b, *a));
}

TEST(MenuEntries, LevelsCountThroughEveryMenuAnEntryIsIn) {
  auto item = std::make_shared<MenuEntry>(MenuKind::Item);
  auto shallow = std::make_shared<MenuEntry>(MenuKind::Submenu);
  auto deep = std::make_shared<MenuEntry>(MenuKind::Submenu);
  auto root = std::make_shared<MenuEntry>(MenuKind::Menu);
  insert_children(root, 0, {deep});
  insert_children(deep, 0, {shallow});
  insert_children(root, 1, {shallow});  // in two places, at two depths
  insert_children(shallow, 0, {item});
  // The longest way counts: root, deep, shallow, item is 3 steps, while the direct way over
  // shallow is 2. Once shallow is taken out of deep, only the shorter way is left, and root is its
  // single parent.
  EXPECT_EQ(levels_above(*item), 3);
  EXPECT_EQ(levels_below(*root), 3);
  EXPECT_EQ(levels_below(*shallow), 1);

  EXPECT_EQ(remove_child(deep, 0), shallow);
  EXPECT_EQ(levels_above(*item), 2);
  EXPECT_EQ(levels_below(*root), 2);
  EXPECT_EQ(shallow->parents.size(), 1u);
}

TEST(MenuEntries, WalksStayShortOverSharedSubmenus) {
  // Each level holds the next one twice over two submenus: 2^40 paths, 81 entries.
  auto bottom = std::make_shared<MenuEntry>(MenuKind::Item);
  auto level = bottom;
  // Each round puts two levels on top of the old `level`, which both new submenus share, so 40
  // rounds give a depth of 80. A walk that followed every path would not end in reasonable time.
  for (int i = 0; i < 40; ++i) {
    auto a = std::make_shared<MenuEntry>(MenuKind::Submenu);
    auto b = std::make_shared<MenuEntry>(MenuKind::Submenu);
    insert_children(a, 0, {level});
    insert_children(b, 0, {level});
    level = std::make_shared<MenuEntry>(MenuKind::Submenu);
    insert_children(level, 0, {a, b});
  }
  EXPECT_EQ(levels_below(*level), 80);
  EXPECT_EQ(levels_above(*bottom), 80);
  auto stranger = std::make_shared<MenuEntry>(MenuKind::Item);
  // A miss has to look at every entry before it can answer, so it can't get by on finding a short
  // way early.
  EXPECT_FALSE(contains_entry(*level, *stranger));
  EXPECT_TRUE(contains_entry(*level, *bottom));
}

}  // namespace
}  // namespace webshell
