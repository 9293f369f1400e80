// Domain to ASCII: UTS #46 processing with the URL Standard's options (not transitional, no
// hyphen or length checks, joiners and bidi checked, UseSTD3ASCIIRules false). An all-ASCII
// domain is only lower-cased, as browsers do. Otherwise the domain is mapped and normalized
// (ASCII lower-cased, code points beyond ASCII mapped, normalized and checked by libidn2), broken
// into labels, and each label converted and validated: "xn--" labels, judged only once mapped,
// by decoding them; then the bidi rule, and labels beyond ASCII are encoded here.
#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bidi_classes.h"
#include "code_points.h"
#include "host_parser.h"
#include "punycode.h"
#include "utf8.h"

namespace weburl {

namespace {

using IdnText = std::unique_ptr<char, decltype([](char* p) { idn2_free(p); })>;

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (!is_ascii(c)) return false;
  }
  return true;
}

// Replaces each '.'-separated label of `text` with what `f` makes of it.
template <class F>
std::expected<std::string, ParseError> map_labels(std::string_view text, F f) {
  std::string out;
  while (true) {
    size_t dot = text.find('.');
    auto label = f(text.substr(0, dot));
    if (!label) return label;
    out += *label;
    if (dot == std::string_view::npos) return out;
    out.push_back('.');
    text.remove_prefix(dot + 1);
  }
}

// Mappings that current Unicode has and libidn2's older tables lack: capital letters whose
// small forms were added later, and fillers and format characters that are now ignored.
std::string apply_newer_mappings(std::string_view run) {
  std::string out;
  for (size_t i = 0; i < run.size();) {
    uint32_t cp;
    i += decode_code_point(run, i, cp);
    if (cp == 0x1E9E) {
      cp = 0xDF;  // capital sharp s, mapped to "ss" before
    } else if ((cp >= 0x10A0 && cp <= 0x10C5) || cp == 0x10C7 || cp == 0x10CD) {
      cp += 0x2D00 - 0x10A0;  // Georgian capitals
    } else if (cp == 0x2F868 || cp == 0x2F874 || cp == 0x2F91F || cp == 0x2F95F || cp == 0x2F9BF) {
      // CJK compatibility ideographs whose decompositions were corrected.
      cp = cp == 0x2F868   ? 0x36FC
           : cp == 0x2F874 ? 0x5F53
           : cp == 0x2F91F ? 0x243AB
           : cp == 0x2F95F ? 0x7AEE
                           : 0x45D7;
    } else if (cp == 0x04C0) {
      cp = 0x04CF;
    } else if (cp == 0x2132) {
      cp = 0x214E;
    } else if (cp == 0x2183) {
      cp = 0x2184;
    } else if (cp == 0x115F || cp == 0x1160 || cp == 0x17B4 || cp == 0x17B5 || cp == 0x180E ||
               (cp >= 0x206A && cp <= 0x206F) || cp == 0x3164 || cp == 0xFFA0 ||
               (cp >= 0x1D173 && cp <= 0x1D17A)) {
      continue;
    }
    append_utf8(out, cp);
  }
  return out;
}

// libidn2 on one piece of a run; `mode` picks the transitional processing or not.
std::expected<std::string, ParseError> lookup(const std::string& piece, int mode) {
  char* out = nullptr;
  // libidn2's round trip would check the A-label it made by the IDNA2008 rules, which refuse
  // the ASCII symbols that hosts allow ('=', '<', '>' and others) beside other code points.
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(piece.c_str()),
                          reinterpret_cast<uint8_t**>(&out),
                          IDN2_NFC_INPUT | IDN2_NO_ALABEL_ROUNDTRIP | mode);
  IdnText owned(out);
  if (rc != IDN2_OK) return parse_failure("invalid international domain name");
  return map_labels(out, [](std::string_view label) -> std::expected<std::string, ParseError> {
    if (!label.starts_with("xn--")) return std::string(label);
    auto decoded = punycode_decode(label.substr(4));
    if (!decoded) return parse_failure("invalid international domain name");
    return to_utf8(*decoded);
  });
}

// Code points that need no processing and that libidn2 handles wrongly: sharp s and final
// sigma (which its transitional mode would map), and the ideographs of CJK Extensions I, H and
// J, newer than its tables.
bool kept_as_is(uint32_t cp) {
  return cp == 0xDF || cp == 0x3C2 || (cp >= 0x2EBF0 && cp <= 0x2EE5D) ||
         (cp >= 0x31350 && cp <= 0x33479);
}

// Whether the text begins with a combining mark, which no label may; libidn2 says so of the first
// code point alone.
bool begins_with_combining_mark(std::string_view text) {
  if (text.empty()) return false;
  uint32_t first;
  std::string alone(text.substr(0, decode_code_point(text, 0, first)));
  char* out = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(alone.c_str()),
                          reinterpret_cast<uint8_t**>(&out),
                          IDN2_TRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
  IdnText owned(out);
  return rc == IDN2_LEADING_COMBINING;
}

// Mapping, normalization and validation of a run of code points beyond ASCII, into Unicode
// text. libidn2's non-transitional mode adds the IDNA2008 code point checks, which refuse
// symbols that UTS #46 admits, while its transitional mode applies the UTS #46 rules only; the
// modes differ only on the deviation characters. So the code points kept as they are (which
// compose with nothing) cut the run into pieces that go through the transitional mode, unless a
// piece holds a joiner, whose context rules only the non-transitional mode checks.
std::expected<std::string, ParseError> process_run(std::string_view original, bool starts_label) {
  std::string run = apply_newer_mappings(original);
  std::string out;
  auto process_piece = [&](std::string_view piece) -> std::expected<void, ParseError> {
    if (piece.empty()) return {};
    bool joiner = piece.find("\xE2\x80\x8C") != std::string_view::npos ||
                  piece.find("\xE2\x80\x8D") != std::string_view::npos;
    if (!joiner) {
      // libidn2 takes a piece for a whole label and would check the hyphens at its ends and in
      // its third and fourth places, and take one that maps to "xn--" text for an A-label.
      // Digits around it, which join nothing, keep those places out of the piece; whether the
      // piece begins the label with a combining mark is then asked apart.
      auto processed = lookup("000" + std::string(piece) + "0", IDN2_TRANSITIONAL);
      if (!processed || !processed->starts_with("000") || !processed->ends_with('0')) {
        return parse_failure("invalid international domain name");
      }
      std::string_view body = std::string_view(*processed).substr(3, processed->size() - 4);
      if (starts_label && begins_with_combining_mark(body)) {
        return parse_failure("invalid international domain name");
      }
      out += body;
      return {};
    }
    // The non-transitional mode also applies the bidi rule to what it sees, so a joiner's piece
    // gets no digits after it, and at the start of a label none in front either, unless it
    // fails there: a '0' in front keeps a leading combining mark from being taken for one that
    // begins the label.
    if (starts_label) {
      auto processed = lookup(std::string(piece), IDN2_NONTRANSITIONAL);
      if (processed) {
        out += *processed;
        return {};
      }
    }
    // A piece that maps to ASCII text beginning with "xn--" is taken by libidn2 for an A-label
    // and refused; behind the '0' it is not, and one that maps to ASCII begins with no
    // combining mark, so at the start of a label that second try is only taken then.
    auto processed = lookup("0" + std::string(piece), IDN2_NONTRANSITIONAL);
    if (!processed || !processed->starts_with('0') ||
        (starts_label && (processed->size() < 2 || !is_ascii((*processed)[1])))) {
      return parse_failure("invalid international domain name");
    }
    out.append(*processed, 1);
    return {};
  };
  size_t piece_start = 0;
  for (size_t i = 0; i < run.size();) {
    uint32_t cp;
    size_t n = decode_code_point(run, i, cp);
    if (kept_as_is(cp)) {
      if (auto r = process_piece(std::string_view(run).substr(piece_start, i - piece_start)); !r) {
        return std::unexpected(r.error());
      }
      out.append(run, i, n);
      piece_start = i + n;
      starts_label = false;
    }
    i += n;
  }
  if (auto r = process_piece(std::string_view(run).substr(piece_start)); !r) {
    return std::unexpected(r.error());
  }
  return out;
}

// ASCII that a following combining mark may join: letters, and '<', '=', '>' (with U+0338).
bool may_compose(char c) { return is_ascii_alpha(c) || c == '<' || c == '=' || c == '>'; }

// UTS #46 processing of a label with code points beyond ASCII, into Unicode text. libidn2 sees
// only the runs beyond ASCII, so that its hyphen checks, which browsers do not make, never see
// the label's ASCII, and its label length check only a run. A run takes the ASCII character
// before it along when a combining mark may join that.
std::expected<std::string, ParseError> process_label(std::string_view label) {
  std::string out;
  size_t i = 0;
  while (i < label.size()) {
    size_t start = i;
    if (is_ascii(label[i])) {
      bool run_follows = i + 1 < label.size() && !is_ascii(label[i + 1]);
      if (!run_follows || !may_compose(label[i])) {
        out.push_back(to_ascii_lower(label[i++]));
        continue;
      }
      ++i;
    }
    while (i < label.size() && !is_ascii(label[i])) ++i;
    auto processed = process_run(label.substr(start, i - start), start == 0);
    if (!processed) return processed;
    out += *processed;
  }
  return out;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// An "xn--" label of the mapped domain converts to what it encodes, which must be a valid label
// beyond ASCII that is already in its processed form.
std::optional<std::vector<uint32_t>> decode_ace_label(std::string_view label) {
  if (!is_ascii(label)) return std::nullopt;
  auto decoded = punycode_decode(label.substr(4));
  if (!decoded || decoded->empty()) return std::nullopt;
  std::string unicode = to_utf8(*decoded);
  if (is_ascii(unicode) || unicode.find('.') != std::string::npos) return std::nullopt;
  auto again = process_label(unicode);
  if (!again || *again != unicode) return std::nullopt;
  return decoded;
}

// The full stops that UTS #46 maps to '.': U+3002, U+FF0E, U+FF61.
std::string map_full_stops(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (size_t i = 0; i < domain.size(); ++i) {
    std::string_view rest = domain.substr(i);
    if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
        rest.starts_with("\xEF\xBD\xA1")) {
      out.push_back('.');
      i += 2;
    } else {
      out.push_back(domain[i]);
    }
  }
  return out;
}

// The bidi rule for one label of a domain with right-to-left text: the label reads one way.
bool satisfies_bidi_rule(const std::vector<uint32_t>& label) {
  using B = BidiClass;
  if (label.empty()) return true;
  size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == B::NSM) --end;
  if (end == 0) return false;
  B first = bidi_class(label[0]), last = bidi_class(label[end - 1]);
  auto any_of = [](B c, std::initializer_list<B> set) {
    return std::find(set.begin(), set.end(), c) != set.end();
  };
  if (first == B::R || first == B::AL) {
    bool en = false, an = false;
    for (uint32_t cp : label) {
      B c = bidi_class(cp);
      if (!any_of(c, {B::R, B::AL, B::AN, B::EN, B::ES, B::CS, B::ET, B::ON, B::BN, B::NSM})) {
        return false;
      }
      en = en || c == B::EN;
      an = an || c == B::AN;
    }
    return any_of(last, {B::R, B::AL, B::EN, B::AN}) && !(en && an);
  }
  if (first != B::L) return false;
  for (uint32_t cp : label) {
    if (!any_of(bidi_class(cp), {B::L, B::EN, B::ES, B::CS, B::ET, B::ON, B::BN, B::NSM})) {
      return false;
    }
  }
  return any_of(last, {B::L, B::EN});
}

bool is_right_to_left(const std::vector<uint32_t>& label) {
  for (uint32_t cp : label) {
    BidiClass c = bidi_class(cp);
    if (c == BidiClass::R || c == BidiClass::AL || c == BidiClass::AN) return true;
  }
  return false;
}

// Steps 1 and 2, map and normalize: ASCII is lower-cased (with UseSTD3ASCIIRules false every
// other ASCII code point is valid), and each label's code points beyond ASCII are mapped,
// normalized and checked; a mapping may add full stops.
std::expected<std::string, ParseError> map_and_normalize(std::string_view domain) {
  return map_labels(map_full_stops(domain),
                    [](std::string_view label) -> std::expected<std::string, ParseError> {
                      if (!is_ascii(label)) return process_label(label);
                      std::string lowered(label);
                      for (char& c : lowered) c = to_ascii_lower(c);
                      return lowered;
                    });
}

std::expected<std::string, ParseError> process_domain(std::string_view domain) {
  if (!is_valid_utf8(domain)) return parse_failure("invalid international domain name");
  auto mapped = map_and_normalize(domain);
  if (!mapped) return mapped;
  // Steps 3 and 4: break into labels, convert and validate each, then encode for ASCII.
  std::vector<std::vector<uint32_t>> labels;
  auto encoded =
      map_labels(*mapped, [&](std::string_view label) -> std::expected<std::string, ParseError> {
        if (starts_with_ace_prefix(label)) {
          auto decoded = decode_ace_label(label);
          if (!decoded) return parse_failure("invalid international domain name");
          labels.push_back(std::move(*decoded));
          return std::string(label);
        }
        labels.push_back(to_code_points(label));
        if (is_ascii(label)) return std::string(label);
        auto punycode = punycode_encode(labels.back());
        if (!punycode) return parse_failure("invalid international domain name");
        return "xn--" + *punycode;
      });
  if (!encoded) return encoded;
  if (std::any_of(labels.begin(), labels.end(), is_right_to_left) &&
      !std::all_of(labels.begin(), labels.end(), satisfies_bidi_rule)) {
    return parse_failure("international domain name that breaks the bidi rule");
  }
  return encoded;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    result.resize(domain.size());
    for (size_t i = 0; i < domain.size(); ++i) result[i] = to_ascii_lower(domain[i]);
  } else {
    auto processed = process_domain(domain);
    if (!processed) return processed;
    result = std::move(*processed);
  }
  for (char c : result) {
    if (is_forbidden_domain_code_point(c)) return parse_failure("forbidden code point in domain");
  }
  if (result.empty()) return parse_failure("empty domain");
  return result;
}

}  // namespace weburl
