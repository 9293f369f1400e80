/*
 * Reads a parsed record back out, as optional parts, as an origin and as one address string, and
 * holds the entry points that fill a record from text. The has_ flags tell an absent part from an
 * empty one, so serialize tests them and not the strings. Both parse overloads end in
 * UrlParser::run, and origin parses again for the address inside a blob path.
 */
#include "weburl/url.h"

#include "url_parser.h"

namespace weburl {

std::optional<std::string> Url::host() const {
  if (!has_host_) return std::nullopt;
  return host_;
}

std::optional<std::string> Url::query() const {
  if (!has_query_) return std::nullopt;
  return query_;
}

std::optional<std::string> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return fragment_;
}

// Stores the text as given, without encoding it. nullopt removes the query, while an empty text
// leaves a bare '?' in the serialization.
void Url::set_query(std::optional<std::string_view> query) {
  has_query_ = query.has_value();
  query_ = query.value_or("");
}

void Url::set_fragment(std::optional<std::string_view> fragment) {
  has_fragment_ = fragment.has_value();
  fragment_ = fragment.value_or("");
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(path_);
    // The inner scheme is http or https here, so the recursive call takes the tuple branch below
    // and goes no deeper.
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    std::string out = scheme_;
    out += "://";
    out += host_;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
    return out;
  }
  return "null";
}

std::string Url::href() const { return serialize(*this); }

std::string serialize(const Url& url, ExcludeFragment exclude_fragment) {
  std::string out;
  out.reserve(url.scheme_.size() + url.username_.size() + url.password_.size() + url.host_.size() +
              url.path_.size() + url.query_.size() + url.fragment_.size() + 16);
  out += url.scheme_;
  out.push_back(':');
  if (url.has_host_) {
    out += "//";
    if (!url.username_.empty() || !url.password_.empty()) {
      out += url.username_;
      if (!url.password_.empty()) {
        out.push_back(':');
        out += url.password_;
      }
      out.push_back('@');
    }
    out += url.host_;
    if (url.port_) {
      out.push_back(':');
      out += std::to_string(*url.port_);
    }
  } else if (!url.opaque_path_ && url.path_.starts_with("//")) {
    // Keeps an empty first segment from reading as an authority.
    out += "/.";
  }
  out += url.path_;
  if (url.has_query_) {
    out.push_back('?');
    out += url.query_;
  }
  if (exclude_fragment == ExcludeFragment::No && url.has_fragment_) {
    out.push_back('#');
    out += url.fragment_;
  }
  return out;
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // One returned object, built in place, so the record is never moved.
  std::expected<Url, ParseError> url(std::in_place);
  // The run writes straight into the returned object, so a failure can leave it half filled;
  // putting the error in its place discards that record.
  if (auto r = UrlParser::run(input, base, *url, std::nullopt); !r) {
    url = std::unexpected(std::move(r.error()));
  }
  return url;
}

std::expected<Url, ParseError> parse(std::string_view input, std::string_view base) {
  auto base_url = parse(base);
  if (!base_url) return std::unexpected(ParseError{"invalid base address"});
  return parse(input, &*base_url);
}

}  // namespace weburl
