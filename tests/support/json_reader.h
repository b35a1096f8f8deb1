// A small JSON reader for tests that check what qn_headless wrote: objects
// keep their members in order, numbers keep 64-bit integers exact.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

struct JsonValue {
  enum Kind : uint8_t { null, boolean, integer, real, string, array, object } kind = null;
  bool b = false;
  int64_t i = 0;
  double d = 0.0;
  std::string s;
  std::vector<JsonValue> items;     // array
  std::vector<JsonMember> members;  // object, in order

  bool is_null() const { return kind == null; }
  // The member of an object (a null value when there is none).
  const JsonValue& operator[](std::string_view name) const;
  // The element of an array (a null value when there is none).
  const JsonValue& operator[](size_t index) const;
  // Elements of an array or members of an object (0 for anything else).
  size_t size() const;
  // A number as a double, an integer as itself (0 for anything else).
  double number() const { return kind == integer ? static_cast<double>(i) : kind == real ? d : 0.0; }
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

inline size_t JsonValue::size() const { return kind == array ? items.size() : kind == object ? members.size() : 0; }

// Parses a whole document; false (and `error` set) when it is not JSON.
bool json_parse(std::string_view text, JsonValue* out, std::string* error);
