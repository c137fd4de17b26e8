/*
 * A recursive-descent JSON reader: Json::parse gives the text to a JsonParser, which walks it with
 * one byte cursor and builds Json values by setting their kind and payload fields directly. Any
 * syntax error throws std::runtime_error naming the byte offset where reading stopped. Objects
 * keep their members in a std::map held through a shared pointer, so names come back sorted;
 * arrays keep a vector of items. The accessors never throw: a wrong kind or a missing member gives
 * a static null value, an empty list or the caller's fallback, so lookups can be chained without
 * checks.
 */
#include "json.h"

#include <charconv>
#include <cstdint>

namespace korvelin::study {

namespace {

// operator[] returns a reference, so a missing member needs a default-constructed (null) value
// that outlives every call.
const Json& nullJson() {
  static const Json kNull;
  return kNull;
}

// The same for items() on a value that is not an array.
const std::vector<Json>& noItems() {
  static const std::vector<Json> kNone;
  return kNone;
}

// Encodes one code point in one to four UTF-8 bytes by its range; for example 0xE9 gives 0xC3
// (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // The whole text must be one value with only whitespace around it; anything after it fails
  // rather than being ignored.
  Json document() {
    Json value = parseValue(0);
    skipSpace();
    if (at_ != text_.size()) {
      fail("text after the value");
    }
    return value;
  }

 private:
  // Deeper nesting than prep writes (five levels) by far, and shallow
  // enough that a hostile text cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;

  // Reports at_ as the position, which is why parseNumber moves at_ back to the value's start
  // before failing.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON, byte " + std::to_string(at_) + ": " +
                             what);
  }

  // Only the four whitespace bytes JSON allows are skipped.
  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
            text_[at_] == '\r')) {
      ++at_;
    }
  }

  // substr clamps at the end of the text, so a word cut off by the end compares unequal; the
  // cursor moves only on a match.
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) == word) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  // Each object or array adds one to depth, so a value more than kMaxDepth levels below the root
  // fails before recursing further.
  Json parseValue(int depth) {
    if (depth > kMaxDepth) {
      fail("nested too deeply");
    }
    skipSpace();
    if (at_ >= text_.size()) {
      fail("a value is missing");
    }
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind_ = Json::Kind::kObject;
      value.members_ = std::make_shared<std::map<std::string, Json>>();
      skipSpace();
      if (take("}")) {
        return value;
      }
      while (true) {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != '"') {
          fail("a member name is missing");
        }
        // A repeated name replaces the earlier member's value in the map.
        std::string name = parseString();
        skipSpace();
        if (!take(":")) {
          fail("':' is missing");
        }
        (*value.members_)[name] = parseValue(depth + 1);
        skipSpace();
        if (take("}")) {
          return value;
        }
        if (!take(",")) {
          fail("',' or '}' is missing");
        }
      }
    }
    if (c == '[') {
      ++at_;
      value.kind_ = Json::Kind::kArray;
      skipSpace();
      if (take("]")) {
        return value;
      }
      while (true) {
        value.items_.push_back(parseValue(depth + 1));
        skipSpace();
        if (take("]")) {
          return value;
        }
        if (!take(",")) {
          fail("',' or ']' is missing");
        }
      }
    }
    if (c == '"') {
      value.kind_ = Json::Kind::kString;
      value.string_ = parseString();
      return value;
    }
    // The literals are tried before numbers; a misspelt one such as "True" falls through to
    // parseNumber and fails there as "not a value".
    if (take("null")) {
      return value;
    }
    if (take("true")) {
      value.kind_ = Json::Kind::kBool;
      value.boolean_ = true;
      return value;
    }
    if (take("false")) {
      value.kind_ = Json::Kind::kBool;
      return value;
    }
    value.kind_ = Json::Kind::kNumber;
    value.number_ = parseNumber();
    return value;
  }

  // The grammar is checked first and from_chars reads only the checked span; for example "-0.5e3"
  // passes, while "01", "1." and "+1" fail.
  double parseNumber() {
    // JSON's grammar is stricter than from_chars's: no leading '+', no
    // leading zeros, digits on both sides of the point.
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        ++at_;
      }
      return at_ - from;
    };
    take("-");
    const std::size_t intStart = at_;
    const std::size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0')) {
      at_ = start;
      fail("not a value");
    }
    if (take(".") && digits() == 0) {
      fail("a digit must follow the decimal point");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (!take("+")) {
        take("-");
      }
      if (digits() == 0) {
        fail("the exponent has no digits");
      }
    }
    double number = 0.0;
    // from_chars accepts the leading '-', so the span from start is handed over whole; stop must
    // reach at_, meaning every checked byte was read.
    const auto [stop, error] =
        std::from_chars(text_.data() + start, text_.data() + at_, number);
    if (stop != text_.data() + at_ ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
      fail("not a number");
    }
    return number;
  }

  // Reads exactly four hexadecimal digits in either case; "00e9" gives 0xE9.
  std::uint32_t hex4() {
    if (at_ + 4 > text_.size()) {
      fail("\\u needs four hexadecimal digits");
    }
    std::uint32_t code = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = text_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9') {
        code |= static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        code |= static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        code |= static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        fail("\\u needs four hexadecimal digits");
      }
    }
    return code;
  }

  // Called with at_ on the opening quote; leaves at_ just past the closing one. Bytes of 0x80 and
  // above are copied unchanged, not checked as UTF-8.
  std::string parseString() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= text_.size()) {
        fail("a string is not closed");
      }
      const char c = text_[at_++];
      if (c == '"') {
        return out;
      }
      // Raw control characters must appear escaped in JSON strings.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("a control character inside a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) {
        fail("a string is not closed");
      }
      const char e = text_[at_++];
      switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t code = hex4();
        // A surrogate pair is one character; a lone surrogate has no UTF-8
        // form and becomes the replacement character.
        if (code >= 0xD800 && code < 0xDC00 && take("\\u")) {
          const std::uint32_t low = hex4();
          code = low >= 0xDC00 && low < 0xE000
                     ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                     : 0xFFFD;
        } else if (code >= 0xD800 && code < 0xE000) {
          code = 0xFFFD;
        }
        appendUtf8(out, code);
        break;
      }
      default: fail("an unknown escape");
      }
    }
  }

  // A view: the caller's text must outlive the parser, which parse guarantees by using it only
  // within the call.
  std::string_view text_;
  std::size_t at_ = 0;
};

// A non-object or a missing name gives the shared null value, whose own lookups give null again.
const Json& Json::operator[](const std::string& name) const {
  if (kind_ != Kind::kObject) {
    return nullJson();
  }
  const auto found = members_->find(name);
  return found == members_->end() ? nullJson() : found->second;
}

const std::vector<Json>& Json::items() const {
  return kind_ == Kind::kArray ? items_ : noItems();
}

// Each accessor returns its payload only for the matching kind and the caller's fallback for every
// other kind, null included.
std::string Json::text(const std::string& fallback) const {
  return kind_ == Kind::kString ? string_ : fallback;
}

bool Json::flag(bool fallback) const {
  return kind_ == Kind::kBool ? boolean_ : fallback;
}

double Json::number(double fallback) const {
  return kind_ == Kind::kNumber ? number_ : fallback;
}

// Throws std::runtime_error on any malformed input; the parser is a temporary for this one call.
Json Json::parse(std::string_view text) { return JsonParser(text).document(); }

}  // namespace korvelin::study
