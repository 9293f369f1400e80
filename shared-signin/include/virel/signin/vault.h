#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "virel/signin/record.h"

namespace virel::signin {

// The secret-store entry's (service, user) pair.
struct VaultNames {
  std::string service;
  std::string user;
};

// A secret-store failure with the store's own text. Callers never show the text.
struct VaultError {
  std::string text;
};

VaultNames vault_names();

// A connection to the Secret Service, aimed at one (service, user) entry.
class VaultEntry {
 public:
  // The entry's secret text; none when there is no entry.
  std::expected<std::optional<std::string>, VaultError> secret() const;
  std::expected<void, VaultError> set_secret(std::string_view text) const;
  // Removing an entry that does not exist succeeds.
  std::expected<void, VaultError> remove() const;

 private:
  struct Service;
  VaultEntry(VaultNames names, std::shared_ptr<Service> service);
  friend std::expected<VaultEntry, VaultError> open_vault_entry(const VaultNames& names);

  VaultNames names_;
  std::shared_ptr<Service> service_;
};

std::expected<VaultEntry, VaultError> open_vault_entry(const VaultNames& names);
std::expected<void, VaultError> write_vault(const VaultNames& names, std::string_view text);
std::expected<void, VaultError> delete_vault(const VaultNames& names);

// A store failure, none (no entry, or no valid record in it), or the record.
std::expected<std::optional<SharedRecord>, VaultError> read_shared_record(const VaultNames& names);

}  // namespace virel::signin
