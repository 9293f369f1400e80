#include "update/base64_lenient.h"

#include <array>

namespace virel::shell {
namespace {

constexpr std::int8_t kBad = -1;
constexpr std::int8_t kBlank = -2;
constexpr std::int8_t kEnd = -3;

constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(kBad);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<std::int8_t>(i);
    t['a' + i] = static_cast<std::int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::int8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  for (unsigned char c : {'\t', '\n', '\r', ' '}) t[c] = kBlank;
  t['='] = kEnd;
  return t;
}();

}  // namespace

std::expected<std::vector<std::uint8_t>, BadBase64> decode_base64_lenient(std::string_view text) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  // Every four characters give at most three bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  std::uint32_t pending = 0;
  int pending_bits = 0;
  for (const unsigned char* p = begin; p < end;) {
    if (pending_bits == 0) {
      // On a byte boundary whole quads of plain letters need no bit bookkeeping; this is
      // nearly all of a chunk, so it carries the speed.
      while (end - p >= 4) {
        const int a = kValues[p[0]], b = kValues[p[1]], c = kValues[p[2]], d = kValues[p[3]];
        if ((a | b | c | d) < 0) break;
        const auto quad = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        o[0] = static_cast<std::uint8_t>(quad >> 16);
        o[1] = static_cast<std::uint8_t>(quad >> 8);
        o[2] = static_cast<std::uint8_t>(quad);
        o += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const int v = kValues[*p];
    if (v >= 0) {
      pending = pending << 6 | static_cast<std::uint32_t>(v);
      pending_bits += 6;
      if (pending_bits >= 8) {
        pending_bits -= 8;
        *o++ = static_cast<std::uint8_t>(pending >> pending_bits);
        pending &= (1u << pending_bits) - 1;
      }
    } else if (v == kEnd) {
      break;
    } else if (v == kBad) {
      return std::unexpected(BadBase64{static_cast<std::size_t>(p - begin)});
    }
    ++p;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace virel::shell
