/*
 * Keeps a text secret for a service and user pair in the desktop's secret store, through
 * libsecret's blocking calls. Opening an entry connects to the service; the entry then holds the
 * names and a shared handle, and reading, storing and removing build the same attribute table from
 * those names, so they address the same item. The free functions at the end open a fresh entry for
 * a single operation and pass its error on. An absent item is a normal result, not an error, for
 * reading and removing alike.
 */
#include "virel/signin/vault.h"

#include <glib_owners.h>
#include <libsecret/secret.h>

#include "lib/text.h"

namespace virel::signin {
namespace {

// Drops the reference to a secret value on every way out of a function, early error returns
// included.
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The generic schema, so that `secret-tool lookup service … username …` finds the entry.
const SecretSchema* entry_schema() {
  // Built once and kept for the life of the process, as callers get a plain pointer to it. The
  // zeroed remainder of the attribute array marks the end of the list.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.freedesktop.Secret.Generic";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The table borrows the name texts, which outlive every call that uses it.
glib::HashTablePtr entry_attributes(const VaultNames& names) {
  // No destroy functions are given, so freeing the table leaves keys and values alone; that is
  // what makes the const_casts on borrowed text workable.
  glib::HashTablePtr table{g_hash_table_new(g_str_hash, g_str_equal)};
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(names.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"),
                      const_cast<char*>(names.user.c_str()));
  return table;
}

// Tolerates a failure that came without an error object or message, so that callers can pass on
// whatever they have.
VaultError store_error(const glib::ErrorPtr& error) {
  return VaultError{error && error->message ? error->message : "secret store failure"};
}

}  // namespace

// Held through a shared_ptr, so copies of an entry use the same service connection.
struct VaultEntry::Service {
  glib::Ptr<SecretService> service;
};

VaultNames vault_names() { return VaultNames{"virel.desktop.signin", "shared"}; }

VaultEntry::VaultEntry(VaultNames names, std::shared_ptr<Service> service)
    : names_(std::move(names)), service_(std::move(service)) {}

std::expected<VaultEntry, VaultError> open_vault_entry(const VaultNames& names) {
  glib::ErrorPtr error;
  glib::Ptr<SecretService> service{
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, glib::out(error))};
  if (!service) return std::unexpected(store_error(error));
  auto owned = std::make_shared<VaultEntry::Service>();
  owned->service = std::move(service);
  return VaultEntry(names, std::move(owned));
}

std::expected<std::optional<std::string>, VaultError> VaultEntry::secret() const {
  const auto attributes = entry_attributes(names_);
  glib::ErrorPtr error;
  SecretValuePtr value{secret_service_lookup_sync(service_->service.get(), entry_schema(),
                                                  attributes.get(), nullptr, glib::out(error))};
  // The error has to be looked at before the value: a null value comes back both for a failed
  // lookup and for an entry that does not exist.
  if (error) return std::unexpected(store_error(error));
  if (!value) return std::optional<std::string>{};
  // Raw bytes rather than the text getter: that one hides items of another content type, which
  // would look like no entry at all.
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The bytes belong to the secret value, so they are copied before it is released. An entry with
  // no bytes becomes an empty string, which stays distinct from the empty optional for no entry.
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  if (!valid_utf8(text)) return std::unexpected(VaultError{"secret is not valid UTF-8 text"});
  return std::optional<std::string>{std::move(text)};
}

std::expected<void, VaultError> VaultEntry::set_secret(std::string_view text) const {
  const auto attributes = entry_attributes(names_);
  // The length is passed explicitly, since a string_view need not end in a null byte.
  SecretValuePtr value{
      secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain")};
  const std::string label = names_.service + " (" + names_.user + ")";
  glib::ErrorPtr error;
  if (!secret_service_store_sync(service_->service.get(), entry_schema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                 glib::out(error))) {
    return std::unexpected(store_error(error));
  }
  return {};
}

std::expected<void, VaultError> VaultEntry::remove() const {
  const auto attributes = entry_attributes(names_);
  glib::ErrorPtr error;
  // False without an error means there was nothing to remove.
  secret_service_clear_sync(service_->service.get(), entry_schema(), attributes.get(), nullptr,
                            glib::out(error));
  if (error) return std::unexpected(store_error(error));
  return {};
}

std::expected<void, VaultError> write_vault(const VaultNames& names, std::string_view text) {
  const auto entry = open_vault_entry(names);
  if (!entry) return std::unexpected(entry.error());
  return entry->set_secret(text);
}

std::expected<void, VaultError> delete_vault(const VaultNames& names) {
  const auto entry = open_vault_entry(names);
  if (!entry) return std::unexpected(entry.error());
  return entry->remove();
}

// Gives an error when the store fails or the secret is not UTF-8, and an empty optional when there
// is no entry; only text that was really found reaches the JSON reader.
std::expected<std::optional<SharedRecord>, VaultError> read_shared_record(const VaultNames& names) {
  const auto entry = open_vault_entry(names);
  if (!entry) return std::unexpected(entry.error());
  const auto text = entry->secret();
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<SharedRecord>{};
  return shared_record_from_json(**text);
}

}  // namespace virel::signin
