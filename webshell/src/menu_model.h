#pragma once
// Menus that pages build. An entry is the page's object (kept in the resource table); GTK
// widgets are views of it, built wherever the menu is shown, so one menu can be a popup and
// the menu bar of several windows at once. Changes to an entry reach every live view.
// Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accelerator.h"
#include "image_data.h"
#include "resource_table.h"

namespace webshell {

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Separator, Predefined };

// What a predefined item does in the window where it is activated.
enum class MenuAction { None, CloseWindow, Minimize, Undo, Redo, Cut, Copy, Paste, SelectAll };

// Weak references to live widgets; a destroyed widget drops out.
class WidgetRefs {
 public:
  WidgetRefs() = default;
  WidgetRefs(const WidgetRefs&) = delete;
  WidgetRefs& operator=(const WidgetRefs&) = delete;
  ~WidgetRefs();
  void add(GtkWidget* widget);
  std::vector<GtkWidget*> live();

 private:
  std::vector<std::unique_ptr<GtkWidget*>> slots_;
};

struct MenuEntry : Resource {
  explicit MenuEntry(MenuKind k) : kind(k) {}
  std::string_view kind_name() const override;

  const MenuKind kind;
  ResourceId id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;                              // check items
  std::optional<Accelerator> accelerator;            // items, check, icon and predefined items
  std::shared_ptr<ImageResource> icon;               // icon items
  MenuAction action = MenuAction::None;              // predefined items
  std::vector<std::shared_ptr<MenuEntry>> children;  // menus and submenus
  std::vector<std::weak_ptr<MenuEntry>> parents;     // the menus it is in, once per place

  WidgetRefs views;   // the GtkMenuItems that show this entry
  WidgetRefs shells;  // the GtkMenuShells that show its children
};

std::string_view menu_kind_word(MenuKind kind);  // "check", as pages name kinds
std::optional<MenuKind> menu_kind_of_word(std::string_view word);
bool holds_items(MenuKind kind);  // menus and submenus
bool has_text(MenuKind kind);

// Whether `inner` is `outer` or is inside it at any depth.
bool contains_entry(const MenuEntry& outer, const MenuEntry& inner);

// Levels from a menu to its deepest item, at most: deeper trees would make every walk over
// them (views, destruction) a deep recursion.
inline constexpr int kMaxMenuLevels = 16;
// The levels of menus above `entry`, through every menu it is in, and below it.
int levels_above(const MenuEntry& entry);
int levels_below(const MenuEntry& entry);

// Puts `children` into `menu` at `position` and links them back to it; views follow.
void insert_children(const std::shared_ptr<MenuEntry>& menu, std::size_t position,
                     const std::vector<std::shared_ptr<MenuEntry>>& children);
// Takes the child at `position` out; views follow. Gives the child.
std::shared_ptr<MenuEntry> remove_child(const std::shared_ptr<MenuEntry>& menu,
                                        std::size_t position);

// How views report activations: the event (with the entry's id) and predefined actions.
struct MenuViews {
  std::function<void(const MenuEntry&)> on_activate;      // items that are not predefined
  std::function<void(GtkWindow*, MenuAction)> on_action;  // predefined items
};

// Fills `shell` with views of `menu`'s children. `accel` (borrowed, may be null) takes the
// items' accelerators, so that they work while the shell is in a window.
void fill_menu_shell(const std::shared_ptr<MenuEntry>& menu, GtkMenuShell* shell,
                     GtkAccelGroup* accel, std::shared_ptr<MenuViews> views);
// After a change of the entry's own fields.
void refresh_entry_views(MenuEntry& entry);
// After its children changed.
void refresh_child_views(const std::shared_ptr<MenuEntry>& menu);

// The window that shows the view `widget`, following popups to the widget they belong to.
GtkWindow* window_of_view(GtkWidget* widget);

}  // namespace webshell
