// Parses arbitrary bytes as an address (before the first NUL byte: a base address) and checks
// that what parses serializes to an address that parses back to the same serialization.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace {

void check_round_trip(const weburl::Url& url) {
  std::string href = url.href();
  auto again = weburl::parse(href);
  if (!again) {
    std::fprintf(stderr, "serialization does not parse: \"%s\" (%s)\n", href.c_str(),
                 again.error().message.c_str());
    std::abort();
  }
  if (again->href() != href) {
    std::fprintf(stderr, "serialization changes on parsing: \"%s\" -> \"%s\"\n", href.c_str(),
                 again->href().c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t nul = bytes.find('\0');
  std::expected<weburl::Url, weburl::ParseError> url = std::unexpected(weburl::ParseError{});
  if (nul == std::string_view::npos) {
    url = weburl::parse(bytes);
  } else if (auto base = weburl::parse(bytes.substr(0, nul))) {
    check_round_trip(*base);
    url = weburl::parse(bytes.substr(nul + 1), &*base);
  }
  if (url) {
    check_round_trip(*url);
    (void)url->origin();
  }
  return 0;
}
