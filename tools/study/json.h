// A small JSON reader for the report korvelin-prep's check writes with
// --json: the study reads prep's findings from that report rather than from
// prep's internal structures, which may change under it.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin::study {

/// One JSON value. Objects keep their members by name (a repeated name
/// keeps the last); numbers are doubles.
class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Json() = default;

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool isNull() const { return kind_ == Kind::kNull; }

  /// The member `name` of an object; a null value when this is no object
  /// or has no such member, so that lookups can be chained.
  [[nodiscard]] const Json& operator[](const std::string& name) const;
  /// The elements of an array; none when this is no array.
  [[nodiscard]] const std::vector<Json>& items() const;
  /// The text of a string, else `fallback`.
  [[nodiscard]] std::string text(const std::string& fallback = "") const;
  /// The value of true or false, else `fallback`.
  [[nodiscard]] bool flag(bool fallback = false) const;
  /// The value of a number, else `fallback`.
  [[nodiscard]] double number(double fallback = 0.0) const;

  /// Parses one JSON text (RFC 8259), surrounding white space allowed.
  /// \uXXXX escapes become UTF-8; other bytes of a string are kept as they
  /// are. Throws std::runtime_error naming the byte offset of the fault.
  [[nodiscard]] static Json parse(std::string_view text);

 private:
  friend class JsonParser;
  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  double number_ = 0.0;
  std::string string_;
  std::vector<Json> items_;
  std::shared_ptr<std::map<std::string, Json>> members_;
};

}  // namespace korvelin::study
