#include "script/var_conversion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/messages.h"
#include "core/utilities.h"
#include "script/command_args.h"
#include "script/script_task.h"
#include "script/sjis_width_case.h"
#include "script/value_arith.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCodeConvert = 89;
constexpr uint8_t kCodeQuery = 90;

constexpr int32_t kMsgNumberToNumber = 108200;
constexpr int32_t kMsgNotDecimal = 108210;
constexpr int32_t kMsgNotText = 108220;
constexpr int32_t kMsgCutStart = 120010;
constexpr int32_t kMsgCutCount = 120020;
constexpr int32_t kMsgDeleteStart = 120110;
constexpr int32_t kMsgDeleteCount = 120120;
constexpr int32_t kMsgEmptyText = 101450;

// The width conversions build their results in a work buffer of this size;
// a longer result is cut on a character boundary.
constexpr size_t kWorkTextMax = 4095;

// "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"
constexpr char kBoxResizeNotOneDim[] =
    "\x94z\x97\xf1\x83T\x83"
    "C\x83Y\x82\xf0\x95\xcf\x8dX\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82"
    "\xdc\x82\xb9\x82\xf1\x81"
    "B";
// "変更後の配列サイズが不正です。"
constexpr char kBoxBadSize[] =
    "\x95\xcf\x8dX\x8c\xe3\x82\xcc\x94z\x97\xf1\x83T\x83"
    "C\x83Y\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81"
    "B";
// "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"
constexpr char kBoxInsertNotOneDim[] =
    "\x94z\x97\xf1\x91}"
    "\x93\xfc\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82"
    "\xdc\x82\xb9\x82\xf1\x81"
    "B";
// "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"
constexpr char kBoxRemoveNotOneDim[] =
    "\x94z\x97\xf1\x8d\xed\x8f\x9c\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82"
    "\xdc\x82\xb9\x82\xf1\x81"
    "B";

uint8_t type_of(const ArgVarRef& r) {
  const ScriptVariable* v = var_record(r.number);
  return v ? v->type : uint8_t{kVarUndeclared};
}
bool is_text(const ArgVarRef& r) { return type_of(r) == kVarString; }

// The referenced element's text ("" for an element outside the variable).
std::string text_of(const ArgVarRef& r) {
  const char* s = var_get_string(r.number, r.element);
  return s ? s : "";
}
void store_text(const ArgVarRef& r, std::string_view text) {
  var_set_string_bytes(r.number, r.element, text.data(), text.size());
}

int64_t value_of(int id, int64_t absent) {
  const int p = args_present(id);
  return p > 0 ? command_args.value[p] : absent;
}

// Characters of a text, by the shared walker.
int64_t count_characters(std::string_view t) {
  int64_t count = 0;
  for (const char *p = t.data(), *end = p + t.size(); p < end; p += sjis_char_length(p, end)) ++count;
  return count;
}

// The byte range of `count` characters from character `start` (from 1; 1 or
// less is the first). False with the start message when the start lies at
// or past the end, with the count message when the text ends before the
// last character of the run.
bool character_run(std::string_view t, int64_t start, int64_t count, int32_t start_message, int32_t count_message,
                   size_t* from, size_t* to) {
  const char* p = t.data();
  const char* end = p + t.size();
  for (int64_t k = 1; k < start; ++k) {
    p += sjis_char_length(p, end);
    if (p >= end) {
      msg_raise_at(start_message, 1);
      return false;
    }
  }
  *from = static_cast<size_t>(p - t.data());
  for (int64_t k = 0; k < count; ++k) {
    if (p >= end) {
      msg_raise_at(count_message, 1);
      return false;
    }
    p += sjis_char_length(p, end);
  }
  *to = static_cast<size_t>(p - t.data());
  return true;
}

// Number and text, either way round.
int convert_number_text(const ArgVarRef& source, const ArgVarRef& dest, bool has_dest) {
  // The result needs a variable of its own; with none it would land in
  // variable 0.
  if (!has_dest) {
    msg_raise_at(kMsgNotText, 1);
    return -1;
  }
  const uint8_t s = type_of(source);
  const uint8_t d = type_of(dest);
  const bool s_number = s == kVarInt || s == kVarReal;
  const bool d_number = d == kVarInt || d == kVarReal;
  if (s == d || (s_number && d_number) || s == kVarUndeclared || d == kVarUndeclared) {
    msg_raise_at(kMsgNumberToNumber, 1);
    return -1;
  }
  char buffer[kExprRealTextSize];
  if (s == kVarInt) {
    const size_t n = expr_format_int(buffer, var_get_int(source.number, source.element));
    var_set_string_bytes(dest.number, dest.element, buffer, n);
    return 0;
  }
  if (s == kVarReal) {
    const size_t n = expr_format_real(buffer, var_get_real(source.number, source.element));
    var_set_string_bytes(dest.number, dest.element, buffer, n);
    return 0;
  }
  const std::string text = text_of(source);
  ExprNumber number;
  switch (expr_text_to_number(text.data(), text.size(), &number)) {
    case ExprTextNumber::ok: break;
    case ExprTextNumber::bad_hex: return -1;  // no message: the command only ends the turn
    case ExprTextNumber::not_decimal: msg_raise_at(kMsgNotDecimal, 1); return -1;
  }
  if (number.is_real)
    var_set_real(dest.number, dest.element, number.real_value);
  else
    var_set_int(dest.number, dest.element, number.int_value);
  return 0;
}

// Cut (keep the run) or delete (drop the run) of characters.
int edit_characters(const ArgVarRef& source, const ArgVarRef& dest, bool has_dest, bool cut) {
  if (!is_text(source) || (has_dest && !is_text(dest))) {
    msg_raise_at(kMsgNotText, 1);
    return -1;
  }
  const std::string text = text_of(source);
  size_t from = 0, to = 0;
  if (!character_run(text, value_of(kConvStart, 1), value_of(kConvCount, 0), cut ? kMsgCutStart : kMsgDeleteStart,
                     cut ? kMsgCutCount : kMsgDeleteCount, &from, &to))
    return -1;
  const std::string result = cut ? text.substr(from, to - from) : text.substr(0, from) + text.substr(to);
  store_text(has_dest ? dest : source, result);
  return 0;
}

// One of the width and case conversions, from the source into the
// destination.
int convert_text(const ArgVarRef& source, const ArgVarRef& dest, bool has_dest, int id) {
  // Without a destination the result would land in variable 0.
  if (!has_dest || !is_text(source) || !is_text(dest)) {
    msg_raise_at(kMsgNotText, 1);
    return -1;
  }
  std::string text = text_of(source);
  switch (id) {
    case kConvWide: text = sjis_to_wide(text, kWorkTextMax); break;
    case kConvNarrow: text = sjis_to_narrow(text, kWorkTextMax); break;
    case kConvUpper: var_upper_ascii(text); break;
    case kConvUpperMb: sjis_upper_mb(text); break;
    case kConvLower: util_ascii_lower_sjis(text); break;
    case kConvLowerMb: sjis_lower_mb(text); break;
    default: break;
  }
  store_text(dest, text);
  return 0;
}

bool one_dimension(const ArgVarRef& r) {
  const ScriptVariable* v = var_record(r.number);
  return v != nullptr && v->dimension_count == 1;
}

// Element k of a one-dimensional variable made empty (0, 0.0 or "").
void clear_element(ScriptVariable& v, size_t k) {
  switch (v.type) {
    case kVarInt: v.int_elements[k] = 0; break;
    case kVarReal: v.real_elements[k] = 0.0; break;
    case kVarString: v.text_elements[k].clear(); break;
    default: break;
  }
}

// Moves elements [first, last) of the variable's storage one place up
// (toward the end) or down.
template <typename T>
void shift(std::vector<T>& e, size_t first, size_t last, bool up) {
  if (first >= last || last > e.size()) return;
  if (up)
    std::rotate(e.begin() + first, e.begin() + last - 1, e.begin() + last);
  else
    std::rotate(e.begin() + first, e.begin() + first + 1, e.begin() + last);
}
void shift_elements(ScriptVariable& v, size_t first, size_t last, bool up) {
  switch (v.type) {
    case kVarInt: shift(v.int_elements, first, last, up); break;
    case kVarReal: shift(v.real_elements, first, last, up); break;
    case kVarString: shift(v.text_elements, first, last, up); break;
    default: break;
  }
}

// Inserts an empty element at k (the last one is lost) or deletes element
// k (an empty one comes in at the end); the size stays. An index outside
// the array changes nothing.
void insert_or_remove(const ArgVarRef& r, int64_t k, bool insert) {
  ScriptVariable& v = *var_record(r.number);
  const int64_t size = std::min<int64_t>(v.dimension_sizes[0], v.element_count);
  if (k < 0 || k >= size || v.type == kVarUndeclared) return;
  const size_t at = static_cast<size_t>(k);
  const size_t end = static_cast<size_t>(size);
  shift_elements(v, at, end, insert);
  clear_element(v, insert ? at : end - 1);
}

int resize_array(const ArgVarRef& source) {
  if (!one_dimension(source)) {
    msg_box_fmt(nullptr, kBoxResizeNotOneDim, {});
    return -1;
  }
  const int p = args_present(kConvResize);
  const int64_t old_size = var_record(source.number)->dimension_sizes[0];
  const int64_t size = args_apply_operator(command_args.op[p], old_size, command_args.value[p]);
  if (size <= 0) {
    msg_box_fmt(nullptr, kBoxBadSize, {});
    return -1;
  }
  if (size != old_size && var_resize_first_dim(source.number, size) != 0) return -1;
  return 0;
}

}  // namespace

void var_upper_ascii(std::string& text) {
  const char* end = text.data() + text.size();
  for (char* p = text.data(); p < end;) {
    const size_t n = sjis_char_length(p, end);
    if (n == 1 && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    p += n;
  }
}

int cmd_var_convert() {
  if (args_evaluate(kCodeConvert) != 0) return -1;
  const ArgVarRef source = args_var_ref(kConvSource);
  const ArgVarRef dest = args_var_ref(kConvDest);
  const bool has_dest = args_present(kConvDest) != 0;

  if (args_present(kConvNumberText)) return convert_number_text(source, dest, has_dest);
  if (args_present(kConvCut)) return edit_characters(source, dest, has_dest, true);
  if (args_present(kConvDelete)) return edit_characters(source, dest, has_dest, false);

  for (int id : {kConvWide, kConvNarrow, kConvUpper, kConvUpperMb, kConvLower, kConvLowerMb})
    if (args_present(id) && convert_text(source, dest, has_dest, id) != 0) return -1;

  if (args_present(kConvResize) && resize_array(source) != 0) return -1;
  if (args_present(kConvInsert)) {
    if (!one_dimension(source)) {
      msg_box_fmt(nullptr, kBoxInsertNotOneDim, {});
      return -1;
    }
    insert_or_remove(source, value_of(kConvInsert, 0), true);
  }
  if (args_present(kConvRemove)) {
    if (!one_dimension(source)) {
      msg_box_fmt(nullptr, kBoxRemoveNotOneDim, {});
      return -1;
    }
    insert_or_remove(source, value_of(kConvRemove, 0), false);
  }
  return 0;
}

namespace {

// Index of the first of the elements [from, size of dimension 0) equal to
// the value of the source's type, or -1; 0 for a variable of no type.
int64_t find_value(const ArgVarRef& source) {
  const ScriptVariable* v = var_record(source.number);
  if (v == nullptr || v->type == kVarUndeclared) return 0;
  const int64_t size = std::min<int64_t>(v->dimension_sizes[0], v->element_count);
  const int64_t from = value_of(kQueryFrom, 0);
  // A negative start finds nothing rather than reading before the array.
  if (from < 0) return -1;
  const int32_t n = source.number;
  switch (v->type) {
    case kVarInt: {
      const int64_t wanted = value_of(kQueryIntValue, 0);
      for (int64_t k = from; k < size; ++k)
        if (var_get_int(n, static_cast<int32_t>(k)) == wanted) return k;
      return -1;
    }
    case kVarReal: {
      const double wanted = static_cast<double>(value_of(kQueryRealValue, 0));
      for (int64_t k = from; k < size; ++k)
        if (var_get_real(n, static_cast<int32_t>(k)) == wanted) return k;
      return -1;
    }
    default: {
      const int t = args_present(kQueryTextValue);
      const std::string_view wanted = t > 0 && command_args.text[t] ? command_args.text[t] : "";
      for (int64_t k = from; k < size; ++k) {
        const char* e = var_get_string(n, static_cast<int32_t>(k));
        if (e != nullptr && wanted == e) return k;
      }
      return -1;
    }
  }
}

}  // namespace

int cmd_var_query() {
  if (args_evaluate(kCodeQuery) != 0) return -1;
  const ArgVarRef source = args_var_ref(kQuerySource);
  const ArgVarRef dest = args_var_ref(kQueryDest);
  const ScriptVariable* v = var_record(source.number);
  auto answer = [&](int64_t value) {
    var_set_int(dest.number, dest.element, value);
    return 0;
  };

  if (args_present(kQueryType)) return answer(type_of(source));
  if (args_present(kQueryCharClass)) {
    if (!is_text(source)) {
      msg_raise_at(kMsgNotText, 1);
      return -1;
    }
    const std::string text = text_of(source);
    if (text.empty()) {
      msg_raise_at_fmt(kMsgEmptyText, 1,
                       {vm_command_name(kCodeQuery), args_argument_name(kCodeQuery, kQueryCharClass)});
      return -1;
    }
    return answer(sjis_lead_bytes[static_cast<uint8_t>(text[0])] ? 2 : 1);
  }
  if (args_present(kQueryDims)) return answer(v ? v->dimension_count : 0);
  for (int k = 0; k < kVarMaxDimensions; ++k)
    if (args_present(kQueryDim0 + k)) return answer(v ? v->dimension_sizes[k] : 0);
  if (args_present(kQueryLength)) {
    if (!is_text(source)) {
      msg_raise_at(kMsgNotText, 1);
      return -1;
    }
    return answer(count_characters(text_of(source)));
  }
  if (args_present(kQueryFind)) return answer(find_value(source));
  return 0;
}
