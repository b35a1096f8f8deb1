#include "script/math_commands.h"

#include <cmath>
#include <cstring>

#include "core/utilities.h"
#include "script/command_args.h"
#include "script/expression_eval.h"
#include "script/value_arith.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCodeMath = 50;
constexpr uint8_t kCodePlaceCalc = 51;

const uint8_t* operand_code(int id) {
  const int p = args_present(id);
  return p > 0 ? command_args.expr[p] : nullptr;
}
uint32_t operand_length(int id) {
  const int p = args_present(id);
  return p > 0 ? command_args.expr_length[p] : 0;
}
uint8_t operand_type(int id) {
  const int p = args_present(id);
  return p > 0 ? command_args.value_type[p] : uint8_t{kExprModeInt};
}

// An operand evaluated through the entry of its value-type index; an absent
// operand is the empty expression.
double real_operand(int id) { return expr_real_entries[operand_type(id)](operand_code(id), operand_length(id)); }
int64_t int_operand(int id) { return expr_int_entries[operand_type(id)](operand_code(id), operand_length(id)); }
// Always in real arithmetic, whatever the value-type index says.
double forced_real_operand(int id) { return expr_eval_real(operand_code(id), operand_length(id)); }

// How a selector computes its result.
enum class MathKind : uint8_t { unary, unary_real, binary, absolute, random, crc };
struct MathFunction {
  int selector;
  MathKind kind;
  double (*unary)(double);
  double (*binary)(double, double);
};
// The selectors in the order they are tested: the first present one runs.
// sin and cos evaluate their operand in real arithmetic whatever its
// value-type index says.
constexpr MathFunction kMathFunctions[] = {
    {kMathSin, MathKind::unary_real, [](double x) { return std::sin(x); }, nullptr},
    {kMathCos, MathKind::unary_real, [](double x) { return std::cos(x); }, nullptr},
    {kMathTan, MathKind::unary, [](double x) { return std::tan(x); }, nullptr},
    {kMathAsin, MathKind::unary, [](double x) { return std::asin(x); }, nullptr},
    {kMathAcos, MathKind::unary, [](double x) { return std::acos(x); }, nullptr},
    {kMathSinh, MathKind::unary, [](double x) { return std::sinh(x); }, nullptr},
    {kMathCosh, MathKind::unary, [](double x) { return std::cosh(x); }, nullptr},
    {kMathTanh, MathKind::unary, [](double x) { return std::tanh(x); }, nullptr},
    {kMathAtan, MathKind::unary, [](double x) { return std::atan(x); }, nullptr},
    {kMathAtan2, MathKind::binary, nullptr, [](double y, double x) { return std::atan2(y, x); }},
    {kMathSqrt, MathKind::unary, [](double x) { return std::sqrt(x); }, nullptr},
    {kMathAbs, MathKind::absolute, nullptr, nullptr},
    {kMathExp, MathKind::unary, [](double x) { return std::exp(x); }, nullptr},
    {kMathLog, MathKind::unary, [](double x) { return std::log(x); }, nullptr},
    {kMathLog10, MathKind::unary, [](double x) { return std::log10(x); }, nullptr},
    {kMathPow, MathKind::binary, nullptr, [](double x, double y) { return std::pow(x, y); }},
    {kMathRandom, MathKind::random, nullptr, nullptr},
    {kMathCrc, MathKind::crc, nullptr, nullptr},
};

// Absolute value by operand 1's value-type index: 1 and 3 in integer
// arithmetic taken as a double, 2 and 4 in real arithmetic, both stored as
// reals. (Index 0, computed and stored as an integer, never reaches a
// handler: the linker refuses records with index 0.) Indices 2 and 4 store
// their result too, so a real operand is never dropped without a word.
void absolute_value(const ArgVarRef& result) {
  const uint8_t vt = operand_type(kMathOperand1);
  const uint8_t* code = operand_code(kMathOperand1);
  const uint32_t length = operand_length(kMathOperand1);
  const double value = vt == kExprModeInt || vt == kExprModeTextInt     ? expr_eval_int_as_real(code, length)
                       : vt == kExprModeReal || vt == kExprModeTextReal ? expr_eval_real(code, length)
                                                                        : real_operand(kMathOperand1);
  var_set_real(result.number, result.element, std::fabs(value));
}

// lo + (r mod (hi - lo + 1)) with r the generator's next 32-bit number. The
// range is counted in unsigned 64 bits, so the full signed range (where it
// wraps to 0) gives lo + r instead of dividing by zero.
int64_t random_in_range(int64_t a, int64_t b) {
  const int64_t lo = a < b ? a : b;
  const int64_t hi = a < b ? b : a;
  const uint64_t range = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  const uint64_t r = util_mt_next();
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + (range == 0 ? r : r % range));
}

}  // namespace

int cmd_math() {
  if (args_evaluate(kCodeMath) != 0) return -1;
  const ArgVarRef result = args_var_ref(kMathResult);
  for (const MathFunction& f : kMathFunctions) {
    if (!args_present(f.selector)) continue;
    switch (f.kind) {
      case MathKind::unary: var_set_real(result.number, result.element, f.unary(real_operand(kMathOperand1))); break;
      case MathKind::unary_real:
        var_set_real(result.number, result.element, f.unary(forced_real_operand(kMathOperand1)));
        break;
      case MathKind::binary: {
        const double first = real_operand(kMathOperand1);
        const double second = real_operand(kMathOperand2);
        var_set_real(result.number, result.element, f.binary(first, second));
        break;
      }
      case MathKind::absolute: absolute_value(result); break;
      case MathKind::random: {
        const int64_t first = int_operand(kMathOperand1);
        const int64_t second = int_operand(kMathOperand2);
        var_set_int(result.number, result.element, random_in_range(first, second));
        break;
      }
      case MathKind::crc: {
        const int t = args_present(kMathText);
        const char* text = t > 0 && command_args.text[t] ? command_args.text[t] : "";
        var_set_int(result.number, result.element, util_crc32(text, std::strlen(text)));
        break;
      }
    }
    return 0;
  }
  return 0;
}

int cmd_place_calc() {
  if (args_evaluate(kCodePlaceCalc) != 0) return -1;
  if (!args_present(0) || !args_present(1)) return 0;
  const int32_t in = args_var_ref(0).number;
  const int32_t rn = args_var_ref(1).number;
  // Elements are read by each variable's own type (an element beyond the
  // array, or of a text variable, reads 0), so an integer array given as the
  // real one is read as integers, not as storage of another kind.
  auto I = [&](int32_t k) { return var_get_int(in, k); };
  auto R = [&](int32_t k) { return var_get_real(rn, k); };

  double x, y, w, h;
  if (I(7) != 0) {
    x = R(13) - R(18) * R(16) / 100;
    y = R(14) - R(19) * R(17) / 100;
    w = R(16);
    h = R(17);
  } else {
    const double a = R(20) / 100;
    const double b = R(21) / 100;
    const double p = std::exp2((R(27) - R(8) + R(5) + R(30)) / 100);
    double q = std::exp2((R(27) - R(15) + R(5) + R(30)) / 100);
    x = ((R(6) - R(9)) - (R(3) + R(28)) * a) * p + R(11) * a + static_cast<double>(I(5)) * 0.5;
    y = ((R(7) - R(10)) - (R(4) + R(29)) * b) * p + R(12) * b + static_cast<double>(I(6)) * 0.5;
    if (I(1) != I(2)) {
      x += R(9) * p;
      y += R(10) * p;
      if (I(4) == 0) {
        x += (R(13) * a - R(18)) * q;
        y += (R(14) * b - R(19)) * q;
      } else {
        q = std::exp2((R(27) - R(24) + R(5) + R(30)) / 100);
        x += ((R(13) + R(22)) * a - R(18) - R(25)) * q;
        y += ((R(14) + R(23)) * b - R(19) - R(26)) * q;
      }
    }
    x += R(18) * (100 - R(16)) * q / 100;
    y += R(19) * (100 - R(17)) * q / 100;
    w = R(16) * q;
    h = R(17) * q;
  }
  // Each result lands only where the array has that element; the setter
  // converts to the variable's type and reports a text variable.
  const double results[4] = {x, y, w, h};
  const ScriptVariable* v = var_record(rn);
  for (int k = 0; k < 4; ++k)
    if (v != nullptr && v->element_count > 31 + k) var_set_real(rn, 31 + k, results[k]);
  return 0;
}
