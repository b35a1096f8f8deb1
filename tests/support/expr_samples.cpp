#include "tests/support/expr_samples.h"

#include <limits>
#include <string>

std::vector<ExprCode> expr_samples() {
  std::vector<ExprCode> v;
  const char operators[] = "+-*/%=!><ZSAO^&|";
  const uint16_t a = 1000, b = 1001, c = 1002, d = 1003;
  // One literal of each width, a real, and the limits.
  for (int64_t x : {int64_t{0}, int64_t{-1}, int64_t{300}, int64_t{-70000}, std::numeric_limits<int64_t>::min()})
    v.push_back(ExprCode().integer(x));
  v.push_back(ExprCode().i64(5));
  for (double x : {2.9, -2.9, 1e300, -0.0, std::numeric_limits<double>::quiet_NaN()}) v.push_back(ExprCode().real(x));
  // A variable, a reference, a system variable and one without a record.
  for (uint16_t n : {a, b, uint16_t{10}, uint16_t{49}, uint16_t{100}, uint16_t{999}, uint16_t{60000}}) {
    v.push_back(ExprCode().var(n));
    v.push_back(ExprCode().ref(n));
  }
  // A variable with a literal, a literal with a variable, two variables and
  // two literals, with every operator.
  for (const char* p = operators; *p; ++p) {
    v.push_back(ExprCode().var(a).integer(3).op(*p));
    v.push_back(ExprCode().var(b).integer(0).op(*p));
    v.push_back(ExprCode().var(a).real(0.5).op(*p));
    v.push_back(ExprCode().integer(7).var(b).op(*p));
    v.push_back(ExprCode().var(a).var(b).op(*p));
    v.push_back(ExprCode().integer(-7).integer(2).op(*p));
    v.push_back(ExprCode().var(c).text("x").op(*p));
    v.push_back(ExprCode().text("12").var(c).op(*p));
    v.push_back(ExprCode().var(a).integer(2).op('*').var(b).op(*p).integer(1).op(*p));
  }
  // Index lists.
  v.push_back(ExprCode().element(a, {ExprCode().var(b).integer(1).op('+')}).integer(3).op('*').var(c).op('+'));
  v.push_back(ExprCode().element(a, {expr_integer(2), expr_integer(1)}));
  v.push_back(ExprCode().element(a, {expr_integer(1), expr_integer(2), expr_integer(1)}));
  v.push_back(ExprCode().element(a, {ExprCode().element(b, {expr_integer(1)})}));
  v.push_back(ExprCode().element(a, {expr_real(1.9)}).real(0.5).op('+'));
  v.push_back(ExprCode().element(a, {expr_text("1")}));
  v.push_back(ExprCode().element(a, {expr_integer(-1)}));
  v.push_back(ExprCode().element(a, {expr_integer(9)}));
  v.push_back(ExprCode().element(d, {expr_integer(0)}));
  v.push_back(ExprCode().element(uint16_t{117}, {expr_integer(66)}));
  v.push_back(ExprCode().open_index(a).integer(1));
  v.push_back(ExprCode().integer(4).open_index(a).integer(1).op('+'));
  v.push_back(ExprCode().element(a, {}));
  // Texts: concatenation, comparison, conversions both ways.
  v.push_back(ExprCode().text("name:").var(c).op('+').text("!").op('+'));
  v.push_back(ExprCode().text("abc").text("abc").op('='));
  v.push_back(ExprCode().text("abc").text("abd").op('!'));
  v.push_back(ExprCode().text("a\\b\n\t\x83\x5c").var(c).op('+'));
  v.push_back(ExprCode().text_literal("a\\\"b\\q", '"'));
  for (const char* t : {"12.7", "0xff", "0xFFFFFFFFFFFFFFFF", "0x", "12a", "", "-5", "1.5e3"}) {
    v.push_back(ExprCode().text(t).op('i'));
    v.push_back(ExprCode().text(t).op('i').integer(1).op('+'));
  }
  v.push_back(ExprCode().var(a).op('s'));
  v.push_back(ExprCode().var(b).real(0.25).op('*').op('s').text("x").op('+'));
  v.push_back(ExprCode().var(c).op('i').op('R'));
  v.push_back(ExprCode().var(a).op('R').op('R'));
  v.push_back(ExprCode().text(std::string(4095, 'z')).text("overflow").op('+'));
  v.push_back(ExprCode().var(c).var(c).op('+').var(c).op('+'));
  v.push_back(ExprCode().integer(1).op(',').integer(2).op('+'));
  // Code that the byte-code evaluator refuses, or runs and then refuses.
  v.push_back(ExprCode().op('+'));
  v.push_back(ExprCode().integer(1).op(')'));
  v.push_back(ExprCode().instruction('x', ""));
  v.push_back(ExprCode().instruction('H', "`"));
  v.push_back(ExprCode().instruction('I', "\x01\x02"));
  v.push_back(ExprCode().text_literal("unclosed", '"').bytes({'M', 3, 0, '"', 'a', 'b'}));
  v.push_back(ExprCode().var(a).bytes({'+', 9, 0}));
  v.push_back(ExprCode().var(a).bytes({'+'}));
  v.push_back(ExprCode().op(','));
  ExprCode deep, wide, texts, lists, many;
  for (int k = 0; k < 1030; ++k) deep.integer(k);
  for (int k = 0; k < 1029; ++k) deep.op('+');
  for (int k = 0; k < 130; ++k) lists.open_index(a);
  for (int k = 0; k < 1030; ++k) texts.text("t");
  wide.open_index(a);
  for (int k = 0; k < 9; ++k) wide.integer(0);
  wide.close_index();
  for (int k = 0; k < 200; ++k) many.var(a).integer(k).op('+').op('s').text("-").op('+').op('i');
  v.push_back(deep);
  v.push_back(lists);
  v.push_back(texts);
  v.push_back(wide);
  v.push_back(many);
  return v;
}
