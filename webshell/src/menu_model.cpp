// Menu entries and their GTK views.
#include "menu_model.h"

#include <glib_owners.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace webshell {

namespace {

constexpr const char* kLabelKey = "webshell-menu-label";     // GtkAccelLabel, borrowed
constexpr const char* kImageKey = "webshell-menu-image";     // GtkImage, borrowed
constexpr const char* kAccelKey = "webshell-menu-accel";     // GtkAccelGroup, borrowed
constexpr const char* kInstalledKey = "webshell-menu-keys";  // Accelerator, owned
constexpr const char* kViewsKey = "webshell-menu-views";     // shared_ptr<MenuViews>, owned

constexpr int kIconSize = 16;

// True while views are brought in line with an entry: GTK activates a check item whose state
// is set, and that is no activation by the user.
bool syncing = false;

// What an activate handler needs. The entry is held weakly, so a row still on screen does not keep
// a closed entry alive; the callbacks are shared and live as long as any row uses them.
struct ViewLink {
  std::weak_ptr<MenuEntry> entry;
  std::shared_ptr<MenuViews> views;
};

// Run by GLib when the signal handler goes away, at the latest with its menu item.
void free_link(gpointer data, GClosure*) { delete static_cast<ViewLink*>(data); }

// Hands `value` to the object, which deletes it when the key is set again or the object is
// finalized. The data is untyped, so `owned` must be asked for the same T under the same key.
template <class T>
void set_owned(gpointer object, const char* key, T value) {
  g_object_set_data_full(G_OBJECT(object), key, new T(std::move(value)),
                         [](gpointer p) { delete static_cast<T*>(p); });
}

template <class T>
T* owned(gpointer object, const char* key) {
  return static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
}

// One entry can have a row in several windows, so all its check rows are set together. Without
// `syncing`, each changed row would emit "activate" and enter on_activate again.
void sync_check_views(MenuEntry& entry) {
  syncing = true;
  for (GtkWidget* view : entry.views.live()) {
    if (GTK_IS_CHECK_MENU_ITEM(view)) {
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(view), entry.checked);
    }
  }
  syncing = false;
}

void on_activate(GtkMenuItem* item, gpointer data) {
  if (syncing) return;
  auto* link = static_cast<ViewLink*>(data);
  auto entry = link->entry.lock();
  if (!entry) return;
  if (entry->kind == MenuKind::Check) {
    // GTK has already flipped the clicked row when this handler runs, so its state is copied to
    // the entry and from there to the other rows.
    entry->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    sync_check_views(*entry);
  }
  if (entry->action != MenuAction::None) {
    // An entry with an action is handled here or not at all: with no window or no on_action it
    // does nothing, and it never falls through to on_activate.
    if (GtkWindow* window = window_of_view(GTK_WIDGET(item)); window && link->views->on_action) {
      link->views->on_action(window, entry->action);
    }
    return;
  }
  if (link->views->on_activate) link->views->on_activate(*entry);
}

void apply_icon(MenuEntry& entry, GtkWidget* view) {
  auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), kImageKey));
  if (!image) return;
  if (!entry.icon) {
    gtk_image_clear(GTK_IMAGE(image));
    return;
  }
  // pixbuf_of gives a new reference and the image widget takes its own, so both pixbufs can be
  // released on return.
  glib::Ptr<GdkPixbuf> full(pixbuf_of(entry.icon->data));
  glib::Ptr<GdkPixbuf> small(
      gdk_pixbuf_scale_simple(full.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(GTK_IMAGE(image), small.get());
}

// The accelerator as the window's group knows it: the old one out, the new one in.
void apply_accelerator(MenuEntry& entry, GtkWidget* view, GtkWidget* label) {
  Accelerator shown = entry.accelerator.value_or(Accelerator{});
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), shown.key, shown.mods);
  auto* group = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(view), kAccelKey));
  if (!group) return;
  // GTK removes a shortcut only by its exact key and modifiers, and the entry already holds the
  // new ones. After a change from Ctrl+A to Ctrl+B, this copy on the row is what still says
  // Ctrl+A.
  if (auto* installed = owned<Accelerator>(view, kInstalledKey)) {
    gtk_widget_remove_accelerator(view, group, installed->key, installed->mods);
    g_object_set_data(G_OBJECT(view), kInstalledKey, nullptr);
  }
  if (entry.accelerator) {
    gtk_widget_add_accelerator(view, "activate", group, entry.accelerator->key,
                               entry.accelerator->mods, GTK_ACCEL_VISIBLE);
    set_owned(view, kInstalledKey, *entry.accelerator);
  }
}

// Brings one row in line with its entry. It finds the label, image and accelerator group through
// the keys that build_view set, so those must be in place first.
void apply(MenuEntry& entry, GtkWidget* view) {
  if (entry.kind == MenuKind::Separator) return;
  gtk_widget_set_sensitive(view, entry.enabled);
  auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  if (label) gtk_label_set_text(GTK_LABEL(label), entry.text.c_str());
  if (entry.kind == MenuKind::Check) {
    syncing = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(view), entry.checked);
    syncing = false;
  }
  if (entry.kind == MenuKind::Icon) apply_icon(entry, view);
  // A submenu row only opens its menu and has no activate handler, so it gets no shortcut.
  if (label && entry.kind != MenuKind::Submenu) apply_accelerator(entry, view, label);
}

// Makes a new row for the entry, registers it in the entry's views and returns it for the caller
// to place. A submenu recurses through fill_menu_shell, so an entry that contained itself would
// never finish building.
GtkWidget* build_view(const std::shared_ptr<MenuEntry>& entry, GtkAccelGroup* accel,
                      const std::shared_ptr<MenuViews>& views) {
  if (entry->kind == MenuKind::Separator) {
    GtkWidget* view = gtk_separator_menu_item_new();
    entry->views.add(view);
    return view;
  }
  GtkWidget* view =
      entry->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  GtkWidget* label = gtk_accel_label_new(entry->text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  g_object_set_data(G_OBJECT(view), kLabelKey, label);
  if (accel) g_object_set_data(G_OBJECT(view), kAccelKey, accel);
  if (entry->kind == MenuKind::Icon) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* image = gtk_image_new();
    gtk_widget_set_size_request(image, kIconSize, kIconSize);
    g_object_set_data(G_OBJECT(view), kImageKey, image);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(view), box);
  } else {
    gtk_container_add(GTK_CONTAINER(view), label);
  }
  if (entry->kind == MenuKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    // This also records the new shell with the entry, so later changes to its children reach this
    // submenu.
    fill_menu_shell(entry, GTK_MENU_SHELL(submenu), accel, views);
    if (accel) gtk_menu_set_accel_group(GTK_MENU(submenu), accel);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(view), submenu);
  } else {
    g_signal_connect_data(view, "activate", G_CALLBACK(on_activate), new ViewLink{entry, views},
                          free_link, GConnectFlags(0));
  }
  entry->views.add(view);
  // Last, once the parts are attached and the keys set; it fills in the state, icon and shortcut
  // that the steps above left out.
  apply(*entry, view);
  return view;
}

void append_views(const MenuEntry& menu, GtkMenuShell* shell, GtkAccelGroup* accel,
                  const std::shared_ptr<MenuViews>& views) {
  for (const auto& child : menu.children) {
    GtkWidget* view = build_view(child, accel, views);
    gtk_menu_shell_append(shell, view);
    gtk_widget_show_all(view);
  }
}

// The list is a copy owned by the caller, so rows can be destroyed while it is walked; g_list_free
// then frees only the list.
void clear_shell(GtkMenuShell* shell) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
}

}  // namespace

// A widget may outlive this object. GObject would then write null into a freed slot when the
// widget goes, so the weak pointers still set are withdrawn first.
WidgetRefs::~WidgetRefs() {
  for (auto& slot : slots_) {
    if (*slot)
      g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot.get()));
  }
}

void WidgetRefs::add(GtkWidget* widget) {
  live();  // drops the views that rebuilt menus left behind
  // GObject keeps the slot's address, so each slot has its own heap allocation; it stays put when
  // the vector grows or is compacted.
  auto slot = std::make_unique<GtkWidget*>(widget);
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(slot.get()));
  slots_.push_back(std::move(slot));
}

// Drops dead slots and returns the rest as a separate list, so callers may add or destroy views
// while walking it. The pointers hold no references.
std::vector<GtkWidget*> WidgetRefs::live() {
  std::erase_if(slots_, [](const std::unique_ptr<GtkWidget*>& slot) {
    // A widget being destroyed may still have a non-null slot. It is treated as gone, and its weak
    // pointer is removed before the slot is freed.
    if (*slot && gtk_widget_in_destruction(*slot)) {
      g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot.get()));
      *slot = nullptr;
    }
    return *slot == nullptr;
  });
  std::vector<GtkWidget*> widgets;
  for (const auto& slot : slots_) widgets.push_back(*slot);
  return widgets;
}

namespace {
struct KindWord {
  MenuKind kind;
  std::string_view word;
  std::string_view name;
};
// The lookups by kind use the result without checking for the end, so every MenuKind needs a row
// here.
constexpr KindWord kind_words[] = {
    {MenuKind::Menu, "menu", "a menu"},
    {MenuKind::Submenu, "submenu", "a submenu"},
    {MenuKind::Item, "item", "a menu item"},
    {MenuKind::Check, "check", "a check item"},
    {MenuKind::Icon, "icon", "an icon item"},
    {MenuKind::Separator, "separator", "a separator"},
    {MenuKind::Predefined, "predefined", "a predefined item"},
};
}  // namespace

std::string_view MenuEntry::kind_name() const {
  return std::ranges::find(kind_words, kind, &KindWord::kind)->name;
}

std::string_view menu_kind_word(MenuKind kind) {
  return std::ranges::find(kind_words, kind, &KindWord::kind)->word;
}

// Exact, case-sensitive match: "check" gives Check, while "Check" gives nothing.
std::optional<MenuKind> menu_kind_of_word(std::string_view word) {
  auto it = std::ranges::find(kind_words, word, &KindWord::word);
  if (it == std::end(kind_words)) return std::nullopt;
  return it->kind;
}

bool holds_items(MenuKind kind) { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }

bool has_text(MenuKind kind) { return kind != MenuKind::Menu && kind != MenuKind::Separator; }

namespace {

// One entry may be in many menus, so the walks remember what they have seen: a tree of
// shared submenus has far more paths than entries.
bool contains(const MenuEntry& outer, const MenuEntry& inner,
              std::unordered_set<const MenuEntry*>& seen) {
  if (&outer == &inner) return true;
  // A hit ends the whole walk at once, so an entry met a second time was already entered without
  // one and need not be searched again.
  if (!seen.insert(&outer).second) return false;
  return std::ranges::any_of(outer.children, [&](const std::shared_ptr<MenuEntry>& child) {
    return contains(*child, inner, seen);
  });
}

// Length of the longest chain of living parents. If A holds B and C, and B also holds C, then C
// gets max(1 + 0, 1 + 1) = 2. Results are stored only after the recursion, so a loop of parents
// would not end.
int above(const MenuEntry& entry, std::unordered_map<const MenuEntry*, int>& known) {
  if (auto it = known.find(&entry); it != known.end()) return it->second;
  int levels = 0;
  for (const auto& weak : entry.parents) {
    if (auto parent = weak.lock()) levels = std::max(levels, 1 + above(*parent, known));
  }
  return known[&entry] = levels;
}

// The same measure downwards: 0 for an entry without children, 2 for a menu whose submenu holds
// one plain item.
int below(const MenuEntry& entry, std::unordered_map<const MenuEntry*, int>& known) {
  if (auto it = known.find(&entry); it != known.end()) return it->second;
  int levels = 0;
  for (const auto& child : entry.children) levels = std::max(levels, 1 + below(*child, known));
  return known[&entry] = levels;
}

}  // namespace

// An entry counts as containing itself, so one call covers both a menu put into itself and one put
// into its own descendant.
bool contains_entry(const MenuEntry& outer, const MenuEntry& inner) {
  std::unordered_set<const MenuEntry*> seen;
  return contains(outer, inner, seen);
}

int levels_above(const MenuEntry& entry) {
  // A fresh map for each call, since depths go stale when entries are added or removed.
  std::unordered_map<const MenuEntry*, int> known;
  return above(entry, known);
}

int levels_below(const MenuEntry& entry) {
  std::unordered_map<const MenuEntry*, int> known;
  return below(entry, known);
}

// `position` must be at most the number of children: inserting x, y at 1 into a, b gives a, x, y,
// b. Loops and depth are not checked here; contains_entry and the level counts let the caller do
// that beforehand.
void insert_children(const std::shared_ptr<MenuEntry>& menu, std::size_t position,
                     const std::vector<std::shared_ptr<MenuEntry>>& children) {
  // One parent link per placement, so a child listed twice gets two links, which remove_child
  // takes away one at a time.
  for (const auto& child : children) child->parents.push_back(menu);
  menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(position),
                        children.begin(), children.end());
  refresh_child_views(menu);
}

// `position` must be below the number of children. The local pointer keeps the child alive after
// the erase, so the caller gets it back even if this menu was its last owner.
std::shared_ptr<MenuEntry> remove_child(const std::shared_ptr<MenuEntry>& menu,
                                        std::size_t position) {
  auto child = menu->children[position];
  menu->children.erase(menu->children.begin() + static_cast<std::ptrdiff_t>(position));
  auto& parents = child->parents;
  auto link = std::ranges::find_if(
      parents, [&menu](const std::weak_ptr<MenuEntry>& p) { return p.lock() == menu; });
  // Only one link goes, because the same child may still stand elsewhere in this menu.
  if (link != parents.end()) parents.erase(link);
  std::erase_if(parents, [](const std::weak_ptr<MenuEntry>& p) { return p.expired(); });
  refresh_child_views(menu);
  return child;
}

// Besides adding the rows, this leaves on the shell what a later rebuild needs: the entry's record
// of the shell, the accelerator group and the callbacks.
void fill_menu_shell(const std::shared_ptr<MenuEntry>& menu, GtkMenuShell* shell,
                     GtkAccelGroup* accel, std::shared_ptr<MenuViews> views) {
  menu->shells.add(GTK_WIDGET(shell));
  if (accel) g_object_set_data(G_OBJECT(shell), kAccelKey, accel);
  set_owned(shell, kViewsKey, views);
  append_views(*menu, shell, accel, views);
}

// Updates existing rows in place, for changes to the entry itself; changes to a menu's list of
// children need refresh_child_views.
void refresh_entry_views(MenuEntry& entry) {
  for (GtkWidget* view : entry.views.live()) apply(entry, view);
}

// Rebuilds the rows of each living shell of this menu from its current children. The shells
// themselves stay, so an attached bar or submenu keeps its place.
void refresh_child_views(const std::shared_ptr<MenuEntry>& menu) {
  for (GtkWidget* shell : menu->shells.live()) {
    auto* accel = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(shell), kAccelKey));
    auto* views = owned<std::shared_ptr<MenuViews>>(shell, kViewsKey);
    if (!views) continue;
    auto keep = *views;
    clear_shell(GTK_MENU_SHELL(shell));
    append_views(*menu, GTK_MENU_SHELL(shell), accel, keep);
  }
}

// Climbs from a row to the window that shows it. A menu sits in a popup window of its own, so the
// climb must jump to the widget it is attached to before looking at parents; otherwise it would
// end at the popup. A menu attached to nothing gives null.
GtkWindow* window_of_view(GtkWidget* widget) {
  while (widget) {
    if (GTK_IS_MENU(widget)) {
      widget = gtk_menu_get_attach_widget(GTK_MENU(widget));
      continue;
    }
    if (GTK_IS_WINDOW(widget)) return GTK_WINDOW(widget);
    widget = gtk_widget_get_parent(widget);
  }
  return nullptr;
}

}  // namespace webshell
