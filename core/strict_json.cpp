/*
 * Parses JSON text into a tree through the library's SAX events, refusing repeated keys and
 * excessive nesting and telling trailing text apart from other syntax errors. The iterator that
 * feeds the lexer writes the number of bytes read into a counter, and the builder reads that
 * counter to place its errors. A callback that returns false stops the parse, and finish then
 * turns the builder's state into either the document or the recorded error.
 */
#include "core/strict_json.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace grazeling_core {

// The meaning of detail depends on the kind: the reason for a syntax error, the key for a
// duplicate, the depth limit as text for excess nesting. Trailing text doesn't use it.
std::string JsonError::message() const {
  switch (kind) {
    case JsonErrorKind::Syntax:
      return fmt::format("invalid JSON at byte {}: {}", position, detail);
    case JsonErrorKind::DuplicateKey:
      return fmt::format("duplicate key \"{}\" at byte {}", detail, position);
    case JsonErrorKind::TrailingText:
      return fmt::format("unexpected text after the JSON value at byte {}", position);
    case JsonErrorKind::TooDeep:
      return fmt::format("JSON nested deeper than {} levels at byte {}", detail, position);
  }
  return "invalid JSON";
}

namespace {

// The library's messages start with "[json.exception.parse_error.101] "; the code is noise
// to a reader of our logs.
std::string strip_exception_prefix(std::string_view what) {
  if (!what.empty() && what.front() == '[') {
    const std::size_t close = what.find("] ");
    // Without a closing bracket and space the message is kept whole.
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return std::string(what);
}

// Walks the input for the lexer and remembers how far it has read, so that refusals
// raised from the callbacks can say where they happened.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char* base, std::size_t* consumed)
      : at_(at), base_(base), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    // The parser advances its own copy of the iterator, so the count lives outside and is reached
    // by pointer. The end iterator has a null pointer and never writes to it.
    if (consumed_ != nullptr) *consumed_ = static_cast<std::size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  // Only the position counts, so the end iterator matches despite its missing counter.
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ == b.at_;
  }

 private:
  const char* at_ = nullptr;
  const char* base_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Builds the document like the library's own DOM parser, with the extra refusals.
template <typename Json>
class StrictBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  // Keeps a view of the text and a reference to the live counter, so both must outlive the
  // builder.
  StrictBuilder(std::string_view text, StrictJsonLimits limits, const std::size_t& consumed)
      : text_(text), limits_(limits), consumed_(consumed) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  // Numbers are flagged because the lexer has usually read beyond them by the time this is called.
  bool number_integer(number_integer_t v) { return put(Json(v), true); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v), true); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v), true); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t&) { return fail(JsonErrorKind::Syntax, "binary value"); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool key(string_t& k) {
    // The set belongs to the innermost open object, so the same key may recur in other objects.
    // The insert copies k, which is still needed below. In {"a":1,"a":2} the second key is refused
    // at byte 10, just past its closing quote.
    if (!keys_.back().insert(k).second) return fail(JsonErrorKind::DuplicateKey, k);
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    // A refusal recorded earlier takes precedence.
    if (error_) return false;
    // With the root already complete, the failure can only concern what follows it. For "{} x" the
    // value ends at 2 and skipping the space reports byte 3.
    if (done_) {
      std::size_t at = std::min(value_end_, text_.size());
      while (at < text_.size() && is_json_whitespace(text_[at])) ++at;
      error_ = JsonError{JsonErrorKind::TrailingText, at, {}};
    } else {
      error_ = JsonError{JsonErrorKind::Syntax, position, strip_exception_prefix(ex.what())};
    }
    return false;
  }

  std::expected<Json, JsonError> finish(bool ok) {
    // Checked first, because a refused document may leave a partly built root. The error is moved
    // out, so finish is meant to be called once.
    if (error_) return std::unexpected(std::move(*error_));
    if (!ok || !done_) {
      return std::unexpected(JsonError{JsonErrorKind::Syntax, text_.size(), "incomplete value"});
    }
    return std::move(root_);
  }

 private:
  // Places a finished scalar as the root, as the next array element, or under the key saved by the
  // last key event.
  bool put(Json v, bool is_number = false) {
    if (stack_.empty()) {
      root_ = std::move(v);
      done_ = true;
      value_end_ = is_number ? number_end() : consumed_;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(v));
    } else {
      (*stack_.back())[std::move(pending_key_)] = std::move(v);
    }
    return true;
  }

  bool open(typename Json::value_t type) {
    // Counts the containers already open: a limit of 2 accepts [[1]] and refuses a third bracket,
    // while 0 still accepts a bare scalar.
    if (stack_.size() >= limits_.max_depth) {
      return fail(JsonErrorKind::TooDeep, std::to_string(limits_.max_depth));
    }
    Json* slot;
    if (stack_.empty()) {
      root_ = Json(type);
      slot = &root_;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(Json(type));
      slot = &stack_.back()->back();
    } else {
      // Only the innermost container grows, so the pointers below it stay valid.
      slot = &((*stack_.back())[std::move(pending_key_)] = Json(type));
    }
    // These pointers lead into root_, so it must stay in place until parsing ends.
    stack_.push_back(slot);
    if (type == Json::value_t::object) keys_.emplace_back();
    return true;
  }

  bool close() {
    // Must come before the pop below, which removes the container whose type decides whether a key
    // set goes too.
    if (stack_.back()->is_object()) keys_.pop_back();
    stack_.pop_back();
    if (stack_.empty()) {
      done_ = true;
      // A closing bracket needs no lookahead, so the counter is exactly the end of the value.
      value_end_ = consumed_;
    }
    return true;
  }

  // The lexer reads one byte past a number to see where it ends, unless the input ends.
  std::size_t number_end() const {
    // For "1 x" two bytes are read and the second is a space, so the end is 1. For "12" the input
    // stops on a digit and the end is 2.
    if (consumed_ > 0 && !is_number_char(text_[consumed_ - 1])) return consumed_ - 1;
    return consumed_;
  }

  bool fail(JsonErrorKind kind, std::string detail) {
    error_ = JsonError{kind, consumed_, std::move(detail)};
    return false;
  }

  std::string_view text_;
  StrictJsonLimits limits_;
  const std::size_t& consumed_;
  Json root_;
  std::vector<Json*> stack_;
  std::vector<std::unordered_set<std::string>> keys_;
  // Set by key and used up by the next put or open.
  string_t pending_key_;
  std::optional<JsonError> error_;
  // Meaningful only once done_ is set.
  std::size_t value_end_ = 0;
  bool done_ = false;
};

template <typename Json>
std::expected<Json, JsonError> parse_with(std::string_view text, StrictJsonLimits limits) {
  // Declared ahead of the builder and the iterators, which all refer to it.
  std::size_t consumed = 0;
  StrictBuilder<Json> builder(text, limits, consumed);
  const char* base = text.data();
  CountingIterator first(base, base, &consumed);
  CountingIterator last(base + text.size(), base, nullptr);
  // Strict mode demands the end of input after the value, which is how trailing text reaches
  // parse_error; comments count as syntax errors.
  const bool ok = Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  return builder.finish(ok);
}

}  // namespace

// Objects in this document type iterate in sorted key order.
std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text,
                                                           StrictJsonLimits limits) {
  return parse_with<nlohmann::json>(text, limits);
}

// Same rules and errors, but objects keep their keys in the order of the text.
std::expected<nlohmann::ordered_json, JsonError> parse_strict_ordered_json(
    std::string_view text, StrictJsonLimits limits) {
  return parse_with<nlohmann::ordered_json>(text, limits);
}

}  // namespace grazeling_core
