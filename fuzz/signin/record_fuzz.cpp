// Whatever text the secret store hands back, the reader gives none or a record that passes
// every validity rule, and a record it gives survives being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "virel/signin/record.h"

namespace {

bool user_id_valid(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (unsigned char c : id) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virel::signin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = shared_record_from_json(text);
  if (!record) return 0;
  if (record->v != 1 || !user_id_valid(record->user_id)) std::abort();
  const auto& token = record->refresh_token;
  if (token.size() < 16 || token.size() > 4096 || !token_alphabet_ok(token)) std::abort();
  const std::string written = shared_record_to_json(*record);
  const auto again = shared_record_from_json(written);
  if (!again || !(*again == *record)) std::abort();
  if (written.find_first_of(" \t\r\n") != std::string::npos) std::abort();
  return 0;
}
