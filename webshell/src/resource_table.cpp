// The table of page-created objects.
#include "resource_table.h"

namespace webshell {

namespace {
// Keeps shared objects under rising ids, with one mutex around each use of the map and the
// counter. Lookups hand out a shared copy, so an object survives a close on another thread while
// its caller works on it; close and clear let go of objects only after the mutex is free.
std::string unknown(ResourceId id) {
  return "resource id " + std::to_string(id) + " is unknown or closed";
}
}  // namespace

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_id_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

Result<std::shared_ptr<Resource>> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  if (it == resources_.end()) return std::unexpected(unknown(id));
  return it->second;
}

Result<> ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> dropped;  // released outside the lock: it may free GTK objects
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  if (it == resources_.end()) return std::unexpected(unknown(id));
  dropped = std::move(it->second);
  resources_.erase(it);
  return {};
}

bool ResourceTable::contains(ResourceId id) const {
  std::lock_guard lock(mutex_);
  return resources_.contains(id);
}

void ResourceTable::clear() {
  // Destroyed after the lock, being declared before it: a destructor that calls the table would
  // otherwise lock a mutex its own thread holds.
  std::map<ResourceId, std::shared_ptr<Resource>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(resources_);
}

std::string ResourceTable::wrong_kind(ResourceId id, const Resource& found,
                                      std::string_view wanted) {
  return "resource id " + std::to_string(id) + " is " + std::string(found.kind_name()) + ", not " +
         std::string(wanted);
}

}  // namespace webshell
