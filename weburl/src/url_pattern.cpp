/*
 * Compiles URL patterns into one matcher per URL component and tests addresses against them. Both
 * create overloads end in the one taking a PatternInit, which repairs the text, normalises it
 * through process_init, fills the gaps with wildcards and compiles the components in order.
 * Matching turns the input, whether a Url, a string or a PatternInit, into eight texts and
 * requires each to match the component at the same index. UrlPatternAccess::exec also copies out
 * the captured groups, while compile_remote_pattern widens a parsed pattern before handing it to
 * create.
 */
#include "weburl/url_pattern.h"

#include <charconv>

#include "pattern_canonicalize.h"
#include "pattern_matcher.h"
#include "url_parser.h"
#include "url_pattern_exec.h"
#include "utf8.h"

namespace weburl {

namespace {

// The numeric value of a Component is its slot in components_, so the enumerators must keep the
// order in which url_components and the texts arrays list their entries.
size_t index_of(Component c) { return static_cast<size_t>(c); }

// Looks only at the opening characters: "[::1]", "{[" and "\[" all count as IPv6. A lone "[" is
// too short and goes to the ordinary hostname canonicalizer.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// Gives canonicalize_port the one-argument form that is passed as an EncodingCallback.
PatternErrorOr<std::string> canonicalize_port_of_pattern(std::string_view value) {
  return canonicalize_port(value);
}

// An absent field stays absent, because later steps treat absent and empty differently. Valid text
// is left as it is.
void repair(std::optional<std::string>& field) {
  if (field && !is_valid_utf8(*field)) field = repair_utf8(*field);
}

// The components of an address as a pattern sees them. The port text lives in `port_buffer`.
std::array<std::string_view, kComponentCount> url_components(const Url& url,
                                                             std::array<char, 8>& port_buffer) {
  // Without a port the text stays empty, so the port component is matched against "". Eight
  // characters leave room for 65535, and to_chars adds no terminator, so the length comes from
  // r.ptr.
  std::string_view port;
  if (url.port()) {
    auto r =
        std::to_chars(port_buffer.data(), port_buffer.data() + port_buffer.size(), *url.port());
    port = std::string_view(port_buffer.data(), static_cast<size_t>(r.ptr - port_buffer.data()));
  }
  // These views borrow from `url` and `port_buffer`, so both must outlive the returned array.
  return {url.scheme(), url.username(), url.password(),   url.host_view(),
          port,         url.path(),     url.query_view(), url.fragment_view()};
}

}  // namespace

UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

// Compiled components are held by unique_ptr, so a copy clones each one. Every slot of `other`
// must be filled, as create leaves it; a moved-from pattern can't be copied.
UrlPattern::UrlPattern(const UrlPattern& other) {
  for (size_t i = 0; i < kComponentCount; ++i) {
    components_[i] = std::make_unique<CompiledComponent>(*other.components_[i]);
  }
}

UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  // The copy is finished before the move assignment, so an exception while cloning leaves this
  // pattern unchanged.
  if (this != &other) *this = UrlPattern(other);
  return *this;
}

PatternErrorOr<UrlPattern> UrlPattern::create(const PatternInit& raw_init, PatternOptions options) {
  PatternInit init = raw_init;
  // Repair comes before process_init, so the canonicalizers behind it see well-formed UTF-8. It
  // works on the local copy and leaves the caller's init alone.
  for (auto* f : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                  &init.pathname, &init.search, &init.hash, &init.base_url}) {
    repair(*f);
  }
  auto processed = process_init(init, InitType::Pattern);
  if (!processed) return std::unexpected(processed.error());
  PatternInit& p = *processed;
  // A component still absent after processing matches anything, whereas an empty string is kept
  // and matches only empty text. From here on all eight fields can be dereferenced.
  for (auto* f : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                  &p.search, &p.hash}) {
    if (!*f) *f = "*";
  }
  // A default port is written as empty, the form a URL without an explicit port has: protocol
  // "https" with port "443" becomes port "". The comparison needs a literal scheme, so a protocol
  // pattern such as "http{s}?" keeps its port.
  if (is_special_scheme(*p.protocol) && default_port(*p.protocol) &&
      *p.port == std::to_string(*default_port(*p.protocol))) {
    p.port = "";
  }

  UrlPattern pattern;
  // Compiles one component and stores it in its slot only on success. The chain of `if (r)` checks
  // below stops at the first error, and the half-filled pattern is then dropped.
  auto set = [&](Component c, const std::string& input, EncodingCallback encode,
                 const PartOptions& part_options, bool ignore_case) -> PatternErrorOr<void> {
    auto compiled = CompiledComponent::compile(input, encode, part_options, ignore_case);
    if (!compiled) return std::unexpected(compiled.error());
    pattern.components_[index_of(c)] = std::make_unique<CompiledComponent>(std::move(*compiled));
    return {};
  };
  // Only pathname, search and hash follow the caller's ignore_case; the other five pass false.
  const bool ic = options.ignore_case;
  PatternErrorOr<void> r =
      set(Component::Protocol, *p.protocol, canonicalize_protocol, kDefaultPartOptions, false);
  if (r)
    r = set(Component::Username, *p.username, canonicalize_username, kDefaultPartOptions, false);
  if (r)
    r = set(Component::Password, *p.password, canonicalize_password, kDefaultPartOptions, false);
  if (r) {
    r = set(
        Component::Hostname, *p.hostname,
        is_ipv6_hostname_pattern(*p.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname,
        kHostnamePartOptions, false);
  }
  if (r)
    r = set(Component::Port, *p.port, canonicalize_port_of_pattern, kDefaultPartOptions, false);
  if (r) {
    // The pathname rules depend on the compiled protocol, so Protocol must be set before this
    // point. One matching special scheme is enough: "*" matches "ftp" and gets the hierarchical
    // path rules, while a protocol matching only "data" gets the opaque ones.
    bool special = false;
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      special = special || pattern.components_[index_of(Component::Protocol)]->matches(scheme);
    }
    r = special
            ? set(Component::Pathname, *p.pathname, canonicalize_pathname, kPathnamePartOptions, ic)
            : set(Component::Pathname, *p.pathname, canonicalize_opaque_pathname,
                  kDefaultPartOptions, ic);
  }
  if (r) r = set(Component::Search, *p.search, canonicalize_search, kDefaultPartOptions, ic);
  if (r) r = set(Component::Hash, *p.hash, canonicalize_hash, kDefaultPartOptions, ic);
  if (!r) return std::unexpected(r.error());
  return pattern;
}

PatternErrorOr<UrlPattern> UrlPattern::create(std::string_view constructor_string,
                                              std::optional<std::string_view> base,
                                              PatternOptions options) {
  auto parsed = parse_constructor_string(constructor_string);
  if (!parsed) return std::unexpected(parsed.error());
  PatternInit init = std::move(*parsed);
  // A pattern with neither a base nor its own protocol has nothing to resolve against, so it is
  // refused instead of being given a wildcard protocol.
  if (!base && !init.protocol) return pattern_error("a relative pattern needs a base address");
  if (base) init.base_url = std::string(*base);
  return create(init, options);
}

bool UrlPattern::test(const Url& url) const {
  std::array<char, 8> port_buffer;
  auto texts = url_components(url, port_buffer);
  // Stops at the first component that fails to match.
  for (size_t i = 0; i < kComponentCount; ++i) {
    if (!components_[i]->matches(texts[i])) return false;
  }
  return true;
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  auto url = base ? parse(input, *base) : parse(input);
  // An input that doesn't parse counts as no match, not as an error.
  return url && test(*url);
}

std::string UrlPattern::component(Component which) const {
  return components_[index_of(which)]->pattern_string();
}

namespace {

// Returns nullopt as soon as one component fails, discarding the results gathered so far. Texts
// are copied into the result, so it doesn't depend on the views passed in.
std::optional<PatternMatch> exec_texts(const std::array<CompiledComponent*, kComponentCount>& cs,
                                       const std::array<std::string_view, kComponentCount>& texts) {
  PatternMatch result;
  std::vector<GroupSpan> groups;
  for (size_t i = 0; i < kComponentCount; ++i) {
    if (!cs[i]->exec(texts[i], groups)) return std::nullopt;
    result[i].input = std::string(texts[i]);
    for (size_t g = 0; g < groups.size(); ++g) {
      std::optional<std::string> value;
      // A group that took no part in the match stays nullopt, distinct from one that captured "".
      // Spans are begin and end offsets: (1, 4) takes three characters starting at offset 1.
      if (groups[g]) {
        value =
            std::string(texts[i].substr(groups[g]->first, groups[g]->second - groups[g]->first));
      }
      result[i].groups.emplace_back(cs[i]->group_names()[g], std::move(value));
    }
  }
  return result;
}

}  // namespace

std::optional<PatternMatch> UrlPatternAccess::exec(const UrlPattern& pattern,
                                                   const PatternInit& input) {
  auto processed = process_init(input, InitType::Url);
  if (!processed) return std::nullopt;
  const PatternInit& p = *processed;
  // Dereferencing all eight fields relies on process_init having set each of them for
  // InitType::Url. The views point into `processed`, which lives until matching is done.
  std::array<std::string_view, kComponentCount> texts = {
      *p.protocol, *p.username, *p.password, *p.hostname, *p.port, *p.pathname, *p.search, *p.hash};
  std::array<CompiledComponent*, kComponentCount> cs;
  for (size_t i = 0; i < kComponentCount; ++i) cs[i] = pattern.components_[i].get();
  return exec_texts(cs, texts);
}

std::optional<PatternMatch> UrlPatternAccess::exec(const UrlPattern& pattern,
                                                   std::string_view input,
                                                   std::optional<std::string_view> base) {
  auto url = base ? parse(input, *base) : parse(input);
  if (!url) return std::nullopt;
  std::array<char, 8> port_buffer;
  auto texts = url_components(*url, port_buffer);
  std::array<CompiledComponent*, kComponentCount> cs;
  for (size_t i = 0; i < kComponentCount; ++i) cs[i] = pattern.components_[i].get();
  return exec_texts(cs, texts);
}

bool UrlPatternAccess::test(const UrlPattern& pattern, const PatternInit& input) {
  auto processed = process_init(input, InitType::Url);
  if (!processed) return false;
  const PatternInit& p = *processed;
  std::array<std::string_view, kComponentCount> texts = {
      *p.protocol, *p.username, *p.password, *p.hostname, *p.port, *p.pathname, *p.search, *p.hash};
  for (size_t i = 0; i < kComponentCount; ++i) {
    if (!pattern.components_[i]->matches(texts[i])) return false;
  }
  return true;
}

PatternErrorOr<UrlPattern> compile_remote_pattern(std::string_view text) {
  auto parsed = parse_constructor_string(text);
  if (!parsed) return std::unexpected(parsed.error());
  PatternInit init = std::move(*parsed);
  if (!init.protocol) return pattern_error("a page-address pattern needs a scheme");
  // create would turn a port that is still absent into "*". Setting it to empty ties a pattern
  // that names a host to the scheme's default port.
  if (init.hostname && !init.port) init.port = "";
  // Unlike create, this widens empty fields as well as absent ones, so an empty query or fragment
  // in the pattern accepts any.
  auto wildcard_if_empty = [](std::optional<std::string>& field) {
    if (!field || field->empty()) field = "*";
  };
  wildcard_if_empty(init.search);
  wildcard_if_empty(init.hash);
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
  return UrlPattern::create(init);
}

}  // namespace weburl
