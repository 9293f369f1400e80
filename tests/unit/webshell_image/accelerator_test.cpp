/*
 * Runs `parse_accelerator` over two tables of texts: accepted ones, compared by key and modifier
 * mask, and refused ones, compared by the whole error text.
 */
#include "accelerator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace webshell {
namespace {

// A letter gives the lower-case key symbol even with Shift: `ctrl+shift+s` expects GDK_KEY_s plus
// the Shift bit, not GDK_KEY_S. Spaces around the plus sign do not count, and `Option` gives the
// same mask as `Alt`.
TEST(ParseAccelerator, ModifiersAndKeysAsPagesWriteThem) {
  struct Case {
    const char* text;
    guint key;
    int mods;
  };
  for (auto c : std::initializer_list<Case>{
           {"Ctrl+S", GDK_KEY_s, GDK_CONTROL_MASK},
           {"ctrl+shift+s", GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
           {"CmdOrCtrl+Q", GDK_KEY_q, GDK_CONTROL_MASK},
           {"CommandOrControl+Alt+Delete", GDK_KEY_Delete, GDK_CONTROL_MASK | GDK_MOD1_MASK},
           {"Super+Space", GDK_KEY_space, GDK_SUPER_MASK},
           {"Alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
           {"F24", GDK_KEY_F24, 0},
           {"Shift+PageDown", GDK_KEY_Page_Down, GDK_SHIFT_MASK},
           {"Ctrl + Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
           {"Ctrl+1", GDK_KEY_1, GDK_CONTROL_MASK},
           {"Ctrl+,", GDK_KEY_comma, GDK_CONTROL_MASK},
           {"Option+ArrowUp", GDK_KEY_Up, GDK_MOD1_MASK},
       }) {
    auto accel = parse_accelerator(c.text);
    ASSERT_TRUE(accel) << c.text << ": " << accel.error();
    EXPECT_EQ(accel->key, c.key) << c.text;
    EXPECT_EQ(int(accel->mods), c.mods) << c.text;
  }
}

// The last part is read as the key and those before it as modifiers, so `Shift` at the end is an
// unknown key and `Enter` in the middle an unknown modifier. F0 and F25 lie just outside the
// function keys.
TEST(ParseAccelerator, SaysWhatIsWrong) {
  struct Case {
    const char* text;
    const char* why;
  };
  for (auto c : std::initializer_list<Case>{
           {"", "no key"},
           {"Ctrl+", "no key"},
           {"Ctrl+Shift", "unknown key `Shift`"},
           {"Hyper+K", "unknown modifier `Hyper`"},
           {"Ctrl+F25", "unknown key `F25`"},
           {"Ctrl+F0", "unknown key `F0`"},
           {"Ctrl+Enter+K", "unknown modifier `Enter`"},
           {"Ctrl+Banana", "unknown key `Banana`"},
       }) {
    auto accel = parse_accelerator(c.text);
    ASSERT_FALSE(accel) << c.text;
    EXPECT_EQ(accel.error(), "invalid accelerator `" + std::string(c.text) + "`: " + c.why);
  }
}

}  // namespace
}  // namespace webshell
