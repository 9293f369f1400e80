#pragma once
// Objects that pages create (images, menus, menu items), reached by numeric ids. The
// application owns the table; an id lives until `resources|close` or the application's end.
#include <webshell/result.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace webshell {

using ResourceId = std::uint64_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // How errors name it: "an image", "a menu item".
  virtual std::string_view kind_name() const = 0;
};

class ResourceTable {
 public:
  // Ids count up from 1 and are never given twice.
  ResourceId add(std::shared_ptr<Resource> resource);
  Result<std::shared_ptr<Resource>> get(ResourceId id) const;
  // The resource as T; `wanted` names T in the wrong-kind error ("an image").
  template <class T>
  Result<std::shared_ptr<T>> get_as(ResourceId id, std::string_view wanted) const {
    auto found = get(id);
    if (!found) return std::unexpected(found.error());
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) return std::unexpected(wrong_kind(id, **found, wanted));
    return typed;
  }
  // Drops the table's reference; an object still used elsewhere (an item in a menu, a menu
  // shown in a window) lives on there, but the id no longer reaches it.
  Result<> close(ResourceId id);
  bool contains(ResourceId id) const;
  void clear();

  static std::string wrong_kind(ResourceId id, const Resource& found, std::string_view wanted);

 private:
  mutable std::mutex mutex_;  // guards next_id_ and resources_
  ResourceId next_id_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace webshell
