/*
 * Compiles a component pattern into a flat list of elements and matches text against it by
 * backtracking. compile() runs the parser, moves the parts into elements, then scans them from the
 * back for cases that need little or no search. matches() answers the two simple shapes directly
 * and leaves the rest to Run, while exec() goes through Run for every shape because it must fill
 * group spans. In Run, each element tries its candidate ends and calls match() for the next
 * element, so a choice stands only once the remaining text has matched too.
 */
#include "pattern_matcher.h"

#include "code_points.h"

namespace weburl {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

PatternErrorOr<CompiledComponent> CompiledComponent::compile(std::string_view input,
                                                             EncodingCallback encode,
                                                             const PartOptions& options,
                                                             bool ignore_case) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  CompiledComponent out;
  out.ignore_case_ = ignore_case;
  out.delimiter_ = options.delimiter.empty() ? 0 : options.delimiter[0];
  // Has to come before the loop, which moves the strings out of the parts.
  out.pattern_string_ = generate_pattern_string(*parts, options);
  for (Part& part : *parts) {
    if (part.type == PartType::Regexp) {
      // The parser has already turned "(.*)" and the segment expression into wildcard parts, so
      // those spellings compile; other expressions fail the whole component.
      return pattern_error("regular-expression groups are not supported: (" + part.value + ")");
    }
    Element e;
    e.modifier = part.modifier;
    if (part.type == PartType::FixedText) {
      e.kind = Kind::Fixed;
      e.prefix = std::move(part.value);
    } else {
      e.kind = part.type == PartType::SegmentWildcard ? Kind::Segment : Kind::Full;
      e.prefix = std::move(part.prefix);
      e.suffix = std::move(part.suffix);
      e.group = out.names_.size();
      out.names_.push_back(std::move(part.name));
    }
    out.elements_.push_back(std::move(e));
  }
  // Adds up plain fixed text from the back. For "*.png" the wildcard gets 4; whatever precedes a
  // wildcard or a modified text gets -1. After the loop, tail is non-negative only when the whole
  // list is plain text or is empty.
  ptrdiff_t tail = 0;
  for (size_t i = out.elements_.size(); i-- > 0;) {
    Element& e = out.elements_[i];
    e.fixed_tail = tail;
    if (tail >= 0 && e.kind == Kind::Fixed && e.modifier == Modifier::None) {
      tail += static_cast<ptrdiff_t>(e.prefix.size());
    } else {
      tail = -1;
    }
  }
  const auto& els = out.elements_;
  if (els.size() == 1 && els[0].kind == Kind::Full && els[0].modifier == Modifier::None &&
      els[0].prefix.empty() && els[0].suffix.empty()) {
    out.shape_ = Shape::Any;
  } else if (tail >= 0 && !ignore_case) {
    // Case-insensitive components stay General, because exact_ is compared byte for byte. With no
    // elements exact_ stays empty, so only empty text matches.
    out.shape_ = Shape::Exact;
    for (const Element& e : els) out.exact_ += e.prefix;
  }
  return out;
}

template <bool kCapture>
class CompiledComponent::Run {
 public:
  Run(const CompiledComponent& c, std::string_view text, GroupSpan* groups)
      : c_(c), text_(text), groups_(groups) {}

  bool match(size_t e, size_t pos) const {
    if (e == c_.elements_.size()) return pos == text_.size();
    const Element& el = c_.elements_[e];
    if (el.kind == Kind::Fixed) return match_fixed(e, el, pos);
    // repeat() relies on this split: with a prefix or suffix present, each further round consumes
    // at least one byte, so the recursion ends even if a full wildcard's body is empty.
    bool affixed = !el.prefix.empty() || !el.suffix.empty();
    switch (el.modifier) {
      case Modifier::None:
        return affixed ? match_affixed_once(e, el, pos) : match_plain(e, el, pos, true);
      case Modifier::Optional:
        if (affixed ? match_affixed_once(e, el, pos) : match_plain(e, el, pos, false)) {
          return true;
        }
        return skip(e, el, pos);
      case Modifier::ZeroOrMore:
      case Modifier::OneOrMore:
        if (affixed ? match_affixed_repeated(e, el, pos) : match_plain_repeated(e, el, pos)) {
          return true;
        }
        return el.modifier == Modifier::ZeroOrMore && skip(e, el, pos);
    }
    return false;
  }

 private:
  bool literal_at(size_t pos, std::string_view lit) const {
    // Needs pos <= text_.size(), as the unsigned subtraction would wrap otherwise. Callers keep to
    // this by advancing only past text already found.
    if (text_.size() - pos < lit.size()) return false;
    if (!c_.ignore_case_) return text_.compare(pos, lit.size(), lit) == 0;
    for (size_t i = 0; i < lit.size(); ++i) {
      if (to_ascii_lower(text_[pos + i]) != to_ascii_lower(lit[i])) return false;
    }
    return true;
  }

  bool succeed(const Element& el, size_t begin, size_t end, bool rest) const {
    if constexpr (kCapture) {
      // Written while the recursion unwinds from a complete match, so abandoned attempts leave no
      // span behind.
      if (rest) groups_[el.group] = std::pair{begin, end};
    }
    return rest;
  }

  bool skip(size_t e, const Element& el, size_t pos) const {
    if constexpr (kCapture) groups_[el.group].reset();
    return match(e + 1, pos);
  }

  size_t next_code_point(size_t pos) const {
    ++pos;
    while (pos < text_.size() && is_continuation_byte(text_[pos])) ++pos;
    return pos;
  }
  size_t previous_code_point(size_t pos) const {
    --pos;
    while (pos > 0 && is_continuation_byte(text_[pos])) --pos;
    return pos;
  }
  // End of the run of non-delimiter text from `pos`.
  size_t segment_limit(size_t pos) const {
    if (!c_.delimiter_) return text_.size();
    size_t at = text_.find(c_.delimiter_, pos);
    return at == std::string_view::npos ? text_.size() : at;
  }

  // Calls `f(end)` for each end of the element's body from `pos`, in the engine's order: a
  // segment is lazy (shortest first, at least one code point), a full wildcard greedy.
  template <class F>
  bool each_body_end(const Element& el, size_t pos, bool allow_empty, ptrdiff_t tail, F&& f) const {
    if (el.kind == Kind::Segment) {
      size_t limit = segment_limit(pos);
      for (size_t end = pos; end < limit;) {
        end = next_code_point(end);
        if (f(end)) return true;
      }
      return false;
    }
    if (tail >= 0) {
      // Fixed text follows to the end, so only one end can match.
      if (static_cast<ptrdiff_t>(text_.size() - pos) < tail) return false;
      // For "*.png" on "a.png" the tail is 4, so end is 5 - 4 = 1 and the group is "a".
      size_t end = text_.size() - static_cast<size_t>(tail);
      if (end == pos && !allow_empty) return false;
      if (end < text_.size() && is_continuation_byte(text_[end])) return false;
      return f(end);
    }
    // Equality with pos ends the loop before another step back, so pos has to lie on a code point
    // boundary.
    for (size_t end = text_.size();; end = previous_code_point(end)) {
      if (end == pos && !allow_empty) return false;
      if (f(end)) return true;
      if (end == pos) return false;
    }
  }

  bool match_fixed(size_t e, const Element& el, size_t pos) const {
    const std::string& lit = el.prefix;
    switch (el.modifier) {
      case Modifier::None:
        return literal_at(pos, lit) && match(e + 1, pos + lit.size());
      case Modifier::Optional:
        return (literal_at(pos, lit) && match(e + 1, pos + lit.size())) || match(e + 1, pos);
      case Modifier::ZeroOrMore:
      case Modifier::OneOrMore: {
        size_t count = 0;
        if (!lit.empty()) {
          while (literal_at(pos + count * lit.size(), lit)) ++count;
        }
        size_t min = el.modifier == Modifier::OneOrMore ? 1 : 0;
        if (lit.empty()) return match(e + 1, pos);
        // k runs from count down to min: with two copies found, "+" tries 2, then 1. With none
        // found, k starts at 1 and "+" fails at once.
        for (size_t k = count + 1; k-- > min;) {
          if (match(e + 1, pos + k * lit.size())) return true;
        }
        return false;
      }
    }
    return false;
  }

  // (R) and (R)?; an optional group does not match empty.
  bool match_plain(size_t e, const Element& el, size_t pos, bool allow_empty) const {
    return each_body_end(el, pos, allow_empty, el.fixed_tail,
                         [&](size_t end) { return succeed(el, pos, end, match(e + 1, end)); });
  }

  // ((?:R)*) and ((?:R)+): the repeated span, tried from longest to shortest.
  bool match_plain_repeated(size_t e, const Element& el, size_t pos) const {
    size_t limit = el.kind == Kind::Segment ? segment_limit(pos) : text_.size();
    // Adjacent repeats of a segment cover any non-empty stretch without a delimiter, so one span
    // stands for them all. A full wildcard may itself be empty, so "+" demands no code point from
    // it.
    bool need_one = el.modifier == Modifier::OneOrMore && el.kind == Kind::Segment;
    for (size_t end = limit;; end = previous_code_point(end)) {
      if (end == pos && need_one) return false;
      if (succeed(el, pos, end, match(e + 1, end))) return true;
      if (end == pos) return false;
    }
  }

  // (?:P(R)S) and its optional form.
  bool match_affixed_once(size_t e, const Element& el, size_t pos) const {
    if (!literal_at(pos, el.prefix)) return false;
    size_t begin = pos + el.prefix.size();
    // The suffix lies between the body and the fixed text, so it joins the tail. For "{a*b}c" on
    // "axxbc" that is 1 + 1 = 2, and the body is bytes 1 to 3.
    ptrdiff_t tail =
        el.fixed_tail >= 0 ? el.fixed_tail + static_cast<ptrdiff_t>(el.suffix.size()) : -1;
    return each_body_end(el, begin, true, tail, [&](size_t end) {
      return literal_at(end, el.suffix) &&
             succeed(el, begin, end, match(e + 1, end + el.suffix.size()));
    });
  }

  // (?:P((?:R)(?:SP(?:R))*)S), optional as a whole for "*".
  bool match_affixed_repeated(size_t e, const Element& el, size_t pos) const {
    if (!literal_at(pos, el.prefix)) return false;
    size_t begin = pos + el.prefix.size();
    return each_body_end(el, begin, true, -1,
                         [&](size_t end) { return repeat(e, el, begin, end); });
  }

  bool repeat(size_t e, const Element& el, size_t begin, size_t at) const {
    // Another round is tried before finishing, which makes the repetition greedy. For the pathname
    // pattern "/:a+" on "/x/y", the first body ends at 2, the prefix matches there, and the next
    // body ends at 4. The group runs from the first body's start to the last one's end, giving
    // "x/y" with the separator inside.
    if (literal_at(at, el.suffix) && literal_at(at + el.suffix.size(), el.prefix)) {
      size_t next = at + el.suffix.size() + el.prefix.size();
      if (each_body_end(el, next, true, -1,
                        [&](size_t end) { return repeat(e, el, begin, end); })) {
        return true;
      }
    }
    return literal_at(at, el.suffix) && succeed(el, begin, at, match(e + 1, at + el.suffix.size()));
  }

  const CompiledComponent& c_;
  std::string_view text_;
  GroupSpan* groups_;
};

bool CompiledComponent::matches(std::string_view text) const {
  switch (shape_) {
    case Shape::Any:
      return true;
    case Shape::Exact:
      return text == exact_;
    case Shape::General:
      break;
  }
  return Run<false>(*this, text, nullptr).match(0, 0);
}

bool CompiledComponent::exec(std::string_view text, std::vector<GroupSpan>& groups) const {
  groups.assign(names_.size(), std::nullopt);
  // A failed match leaves the groups as they were just assigned, all unmatched.
  return Run<true>(*this, text, groups.data()).match(0, 0);
}

}  // namespace weburl
