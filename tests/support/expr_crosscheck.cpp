#include "tests/support/expr_crosscheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/headless/headless_message_window.h"
#include "script/expression_compiled.h"
#include "script/expression_eval.h"
#include "script/script_task.h"
#include "script/variables.h"

namespace {

constexpr size_t kCorpusLimit = 4000;        // expressions noted per program
constexpr size_t kCorpusLengthLimit = 4096;  // longest expression noted
constexpr int kReportLimit = 5;              // differences described

// ---- the variable worlds ----

enum World : int {
  kSmallInts,     // integers 0..4: indices that are mostly valid
  kExtremeInts,   // the integer limits and neighbours
  kReals,         // ordinary reals, -0.0 among them
  kSpecialReals,  // NaN and the infinities
  kTexts,         // decimal, hexadecimal, plain and empty texts
  kIntArrays,     // integers of dimensions (3, 4)
  kRealArrays,    // reals of dimension 5
  kTextArrays,    // texts of dimension 4
  kIntCubes,      // integers of dimensions (2, 3, 2)
  kUndeclared,    // records without a type
  kShortTable,    // a table that ends before the script variables
  kMixed,         // a kind by variable number
  kLive,          // the variables as they stand
  kWorldCount,
};

const char* world_name(int w) {
  static const char* names[] = {"small integers",
                                "extreme integers",
                                "reals",
                                "special reals",
                                "texts",
                                "integer arrays",
                                "real arrays",
                                "text arrays",
                                "integer cubes",
                                "undeclared",
                                "short table",
                                "mixed",
                                "live"};
  return names[w];
}

void declare_ints(int32_t n, std::initializer_list<int32_t> sizes, int64_t seed, bool extreme) {
  std::vector<int32_t> s(sizes);
  var_set_dimensions(n, static_cast<int>(s.size()), s.data());
  var_alloc_ints(n, 0);
  const ScriptVariable& v = variable_table[static_cast<size_t>(n)];
  static const int64_t extremes[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -1,
                                     int64_t{1} << 53 | 1};
  for (int64_t k = 0; k < v.element_count; ++k)
    var_set_int(n, static_cast<int32_t>(k), extreme ? extremes[(seed + k) % 4] : (seed + k * 5) % 7 - 1);
}

void declare_reals(int32_t n, std::initializer_list<int32_t> sizes, int64_t seed, bool special) {
  std::vector<int32_t> s(sizes);
  var_set_dimensions(n, static_cast<int>(s.size()), s.data());
  var_alloc_reals(n, 0.0);
  const ScriptVariable& v = variable_table[static_cast<size_t>(n)];
  static const double ordinary[] = {2.5, -0.5, 1e20, -0.0, 3.0, 0.75};
  static const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 9.3e18};
  for (int64_t k = 0; k < v.element_count; ++k)
    var_set_real(n, static_cast<int32_t>(k), special ? specials[(seed + k) % 4] : ordinary[(seed + k) % 6]);
}

void declare_texts(int32_t n, std::initializer_list<int32_t> sizes, int64_t seed) {
  static const char* texts[] = {"12", "abc", "0x1F", "-3.5", "", "\x83\x41\x5c", "7"};
  std::vector<int32_t> s(sizes);
  var_set_dimensions(n, static_cast<int>(s.size()), s.data());
  var_alloc_strings(n, "", 0);
  const ScriptVariable& v = variable_table[static_cast<size_t>(n)];
  for (int64_t k = 0; k < v.element_count; ++k) var_set_string(n, static_cast<int32_t>(k), texts[(seed + k) % 7]);
}

void fill_variable(int w, int32_t n) {
  switch (w) {
    case kSmallInts: declare_ints(n, {}, n, false); break;
    case kExtremeInts: declare_ints(n, {}, n, true); break;
    case kReals: declare_reals(n, {}, n, false); break;
    case kSpecialReals: declare_reals(n, {}, n, true); break;
    case kTexts: declare_texts(n, {}, n); break;
    case kIntArrays: declare_ints(n, {3, 4}, n, false); break;
    case kRealArrays: declare_reals(n, {5}, n, false); break;
    case kTextArrays: declare_texts(n, {4}, n); break;
    case kIntCubes: declare_ints(n, {2, 3, 2}, n, false); break;
    case kMixed:
      switch (n % 4) {
        case 0: declare_ints(n, {}, n, false); break;
        case 1: declare_reals(n, {}, n, false); break;
        case 2: declare_texts(n, {}, n); break;
        default: declare_ints(n, {6}, n, false); break;
      }
      break;
    default: break;
  }
}

// The variable numbers the H, V and v instructions of the code name.
void collect_variables(std::span<const uint8_t> code, std::set<int32_t>* out) {
  size_t p = 0;
  while (p + 3 <= code.size()) {
    const uint8_t opcode = code[p];
    const size_t length = code[p + 1] | code[p + 2] << 8;
    if ((opcode == 'H' || opcode == 'V' || opcode == 'v') && length >= 3 && p + 6 <= code.size())
      out->insert(code[p + 4] | code[p + 5] << 8);
    p += 3 + length;
  }
}

// The tables the worlds are built in, kept from check to check so that a
// world only declares the variables the expressions name: one as long as
// the highest number needs, and one that ends before the script variables.
std::vector<ScriptVariable>& sandbox_table(int w) {
  static auto* full = new std::vector<ScriptVariable>;
  static auto* is_short = new std::vector<ScriptVariable>(static_cast<size_t>(kVarFirstScriptVariable));
  return w == kShortTable ? *is_short : *full;
}

// Gives the named variables of the table in variable_table no type again.
void clear_variables(const std::set<int32_t>& numbers) {
  for (int32_t n : numbers)
    if (static_cast<size_t>(n) < variable_table.size()) variable_table[static_cast<size_t>(n)] = ScriptVariable();
}

// Puts world w's table in variable_table (the table there before is kept in
// `saved`) and declares its variables.
void build_world(int w, const std::set<int32_t>& numbers, const ExprCrossCheckOptions& options) {
  std::vector<ScriptVariable>& table = sandbox_table(w);
  const size_t needed = numbers.empty() ? 1 : static_cast<size_t>(*numbers.rbegin()) + 1;
  if (w != kShortTable && table.size() < needed) table.resize(needed);
  variable_table.swap(table);
  clear_variables(numbers);
  if (w == kUndeclared || w == kShortTable) return;
  for (int32_t n : numbers)
    if (n >= kVarFirstScriptVariable || options.typed_system_variables) fill_variable(w, n);
}

// Takes world w's table back out of variable_table, its variables cleared.
void leave_world(int w, const std::set<int32_t>& numbers) {
  clear_variables(numbers);
  variable_table.swap(sandbox_table(w));
}

// ---- one evaluation ----

enum class Kind { integer, real, forced, text, run };

struct Entry {
  Kind kind;
  uint8_t value_type;
  uint8_t declaring = 0;
  bool folding = false;
};

const Entry kEntries[] = {
    {Kind::integer, 1}, {Kind::integer, 2},    {Kind::integer, 3},       {Kind::integer, 4},
    {Kind::integer, 0}, {Kind::integer, 7},    {Kind::real, 1},          {Kind::real, 2},
    {Kind::real, 3},    {Kind::real, 4},       {Kind::real, 0},          {Kind::forced, 1},
    {Kind::forced, 2},  {Kind::forced, 5},     {Kind::text, 1},          {Kind::text, 2},
    {Kind::text, 3},    {Kind::text, 4},       {Kind::text, 0},          {Kind::run, 1},
    {Kind::run, 1, 1},  {Kind::integer, 1, 1}, {Kind::text, 3, 0, true}, {Kind::integer, 1, 0, true},
};

std::string entry_name(const Entry& e) {
  static const char* kinds[] = {"integer", "real", "forced real", "text", "assignment target"};
  std::string name = std::string(kinds[static_cast<int>(e.kind)]) + " entry " + std::to_string(e.value_type);
  if (e.declaring) name += " in declaration mode";
  if (e.folding) name += " under the folding table";
  return name;
}

struct Outcome {
  int64_t integer = 0;
  uint64_t real_bits = 0;
  int32_t text_length = 0;
  std::string buffer;
  int32_t last_variable = 0;
  int64_t last_element = 0;
  uint8_t reference_seen = 0;
  uint8_t index_count = 0;
  int64_t index_values[kExprMaxIndices] = {};
  int last_result = 0;
  int32_t out_length = 0;
  uint8_t mode = 0;
  uint16_t string_next = 0;
  std::vector<std::string> messages;
  uint8_t quit = 0;
};

bool same(const Outcome& a, const Outcome& b) {
  return a.integer == b.integer && a.real_bits == b.real_bits && a.text_length == b.text_length &&
         a.buffer == b.buffer && a.last_variable == b.last_variable && a.last_element == b.last_element &&
         a.reference_seen == b.reference_seen && a.index_count == b.index_count &&
         std::memcmp(a.index_values, b.index_values, sizeof a.index_values) == 0 && a.last_result == b.last_result &&
         a.out_length == b.out_length && a.mode == b.mode && a.string_next == b.string_next &&
         a.messages == b.messages && a.quit == b.quit;
}

// What differs between two outcomes ("" when nothing).
std::string difference(const Outcome& a, const Outcome& b) {
  if (same(a, b)) return "";
  std::string d;
  auto field = [&d](const char* name, const std::string& x, const std::string& y) {
    if (x != y) d += std::string("  ") + name + ": byte code " + x + ", compiled " + y + "\n";
  };
  auto num = [](auto v) { return std::to_string(v); };
  field("integer value", num(a.integer), num(b.integer));
  field("real value bits", num(a.real_bits), num(b.real_bits));
  field("text length", num(a.text_length), num(b.text_length));
  if (a.buffer != b.buffer) {
    field("caller's buffer", "\"" + std::string(a.buffer.c_str()) + "\"", "\"" + std::string(b.buffer.c_str()) + "\"");
    if (d.empty()) d += "  caller's buffer differs behind its text\n";
  }
  field("expr_last_variable", num(a.last_variable), num(b.last_variable));
  field("expr_last_element", num(a.last_element), num(b.last_element));
  field("expr_reference_seen", num(a.reference_seen), num(b.reference_seen));
  field("expr_index_count", num(a.index_count), num(b.index_count));
  for (int k = 0; k < kExprMaxIndices; ++k)
    field(("expr_index_values[" + num(k) + "]").c_str(), num(a.index_values[k]), num(b.index_values[k]));
  field("expr_last_result", num(a.last_result), num(b.last_result));
  field("expr_out_length", num(a.out_length), num(b.out_length));
  field("expr_mode", num(a.mode), num(b.mode));
  field("expr_string_next", num(a.string_next), num(b.string_next));
  std::string ma, mb;
  for (const std::string& m : a.messages) ma += "[" + m + "]";
  for (const std::string& m : b.messages) mb += "[" + m + "]";
  field("messages", ma, mb);
  field("quit flag", num(a.quit), num(b.quit));
  return d;
}

char buffer[kExprTextSize];

// Runs one entry on `code` with the byte code, or with the compiled form
// `compiled`, from the same starting state. The messages it raised are those
// the log holds behind the first `logged`.
Outcome evaluate(const Entry& e, std::span<const uint8_t> code, const ExprCompiled* compiled, size_t logged) {
  quit_requested.store(0);
  expr_last_variable = 31337;
  expr_last_element = 4242;
  expr_reference_seen = 1;
  expr_index_count = 5;
  for (int k = 0; k < kExprMaxIndices; ++k) expr_index_values[k] = 100 + k;
  expr_last_result = 7;
  expr_out_length = 77;
  expr_mode = 9;
  expr_string_next = 555;
  const bool text = e.kind == Kind::text;
  if (text) {
    std::memset(buffer, 'Q', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
  }
  expr_declaring = e.declaring;
  if (e.folding) expr_install_opcodes(false);

  const uint8_t* p = code.data();
  const uint32_t n = static_cast<uint32_t>(code.size());
  const uint8_t vt = e.value_type;
  Outcome o;
  double real = 0.0;
  switch (e.kind) {
    case Kind::integer: o.integer = compiled ? expr_compiled_int(*compiled, vt) : expr_int_entries[vt](p, n); break;
    case Kind::real: real = compiled ? expr_compiled_real(*compiled, vt) : expr_real_entries[vt](p, n); break;
    case Kind::forced:
      real = compiled ? expr_compiled_real_forced(*compiled, vt) : expr_real_forced_entries[vt](p, n);
      break;
    case Kind::text:
      o.text_length = compiled ? expr_compiled_string(buffer, *compiled, vt) : expr_string_entries[vt](buffer, p, n);
      break;
    case Kind::run:
      if (compiled) {
        o.integer = expr_compiled_run_int(*compiled);
      } else {
        expr_mode = kExprModeInt;
        o.integer = expr_run(p, n);
      }
      break;
  }
  std::memcpy(&o.real_bits, &real, sizeof real);
  if (e.folding) expr_install_opcodes(true);
  expr_declaring = 0;
  if (text) o.buffer.assign(buffer, sizeof buffer);
  o.last_variable = expr_last_variable;
  o.last_element = expr_last_element;
  o.reference_seen = expr_reference_seen;
  o.index_count = expr_index_count;
  std::memcpy(o.index_values, expr_index_values, sizeof o.index_values);
  o.last_result = expr_last_result;
  o.out_length = expr_out_length;
  o.mode = expr_mode;
  o.string_next = expr_string_next;
  const std::vector<MsgRecord> log = msg_raised_log();
  for (size_t k = logged; k < log.size(); ++k)
    o.messages.push_back(std::to_string(log[k].number) + " " + std::to_string(log[k].severity) + " " + log[k].text);
  o.quit = quit_requested.load();
  return o;
}

std::string hex(std::span<const uint8_t> code) {
  std::string s;
  char b[4];
  for (size_t k = 0; k < code.size() && k < 96; ++k) {
    std::snprintf(b, sizeof b, "%02x", code[k]);
    s += b;
  }
  if (code.size() > 96) s += "...";
  return s;
}

// The evaluator's own state, kept across a check.
struct SavedState {
  ScriptTask* task = current_task;
  int32_t command = current_command_index;
  int32_t last_variable = expr_last_variable;
  int64_t last_element = expr_last_element;
  uint8_t reference_seen = expr_reference_seen;
  uint8_t index_count = expr_index_count;
  int64_t index_values[kExprMaxIndices];
  int last_result = expr_last_result;
  int32_t out_length = expr_out_length;
  uint8_t mode = expr_mode;
  uint8_t declaring = expr_declaring;
  bool normal = expr_normal_opcodes;
  SavedState() { std::memcpy(index_values, expr_index_values, sizeof index_values); }
  ~SavedState() {
    current_task = task;
    current_command_index = command;
    expr_last_variable = last_variable;
    expr_last_element = last_element;
    expr_reference_seen = reference_seen;
    expr_index_count = index_count;
    std::memcpy(expr_index_values, index_values, sizeof index_values);
    expr_last_result = last_result;
    expr_out_length = out_length;
    expr_mode = mode;
    expr_declaring = declaring;
    expr_install_opcodes(normal);
  }
};

std::set<std::string>& corpus_store() {
  static auto* store = new std::set<std::string>;  // kept to the end of the program
  return *store;
}

}  // namespace

std::string expr_crosscheck(const std::vector<std::vector<uint8_t>>& corpus, const ExprCrossCheckOptions& options,
                            size_t* checked) {
  SavedState saved;
  current_task = nullptr;
  expr_install_opcodes(true);
  std::vector<ScriptVariable> live;
  live.swap(variable_table);

  // Every expression as its own block of exactly its size, compiled once.
  std::vector<std::vector<uint8_t>> codes(corpus.begin(), corpus.end());
  ExprCompiledSet set;
  for (const auto& c : codes) set.add(c.data(), static_cast<uint32_t>(c.size()));
  set.finish();
  std::set<int32_t> numbers;
  for (const auto& c : codes) collect_variables(c, &numbers);

  std::string report;
  int reported = 0;
  size_t count = 0;
  // The live variables, with system variables left without a type.
  std::vector<ScriptVariable> live_view;
  if (options.live_state) {
    live_view = live;
    for (size_t n = 0; n < live_view.size() && n < static_cast<size_t>(kVarFirstScriptVariable); ++n)
      live_view[n] = ScriptVariable();
  }
  for (int w = 0; w < kWorldCount && reported < kReportLimit; ++w) {
    if (w == kLive) {
      if (!options.live_state) continue;
      variable_table.swap(live_view);
    } else {
      build_world(w, numbers, options);
    }
    for (size_t k = 0; k < codes.size() && reported < kReportLimit; ++k) {
      for (const Entry& e : kEntries) {
        // Each evaluation raises at most one message: the log of a fresh run
        // holds the reference's and then the compiled form's. (The headless
        // message window forgets the window the first of them opens.)
        msg_reset_run();
        plat_headless_message_window_reset();
        const Outcome reference = evaluate(e, codes[k], nullptr, 0);
        const Outcome compiled = evaluate(e, codes[k], &set[static_cast<uint32_t>(k)], reference.messages.size());
        ++count;
        if (same(reference, compiled)) continue;
        // A byte-code result that changes by itself is no difference.
        msg_reset_run();
        if (!same(reference, evaluate(e, codes[k], nullptr, 0))) continue;
        const std::string d = difference(reference, compiled);
        report += "expression " + hex(codes[k]) + ", " + world_name(w) + ", " + entry_name(e) + ":\n" + d;
        if (++reported >= kReportLimit) break;
      }
    }
    if (w == kLive) {
      variable_table.swap(live_view);
    } else {
      leave_world(w, numbers);
    }
  }
  msg_reset_run();
  variable_table.swap(live);
  if (checked) *checked = count;
  return report;
}

void expr_corpus_note(const std::vector<uint8_t>& code) {
  auto& store = corpus_store();
  if (store.size() < kCorpusLimit && code.size() <= kCorpusLengthLimit) store.emplace(code.begin(), code.end());
}

std::vector<std::vector<uint8_t>> expr_corpus() {
  std::vector<std::vector<uint8_t>> corpus;
  for (const std::string& c : corpus_store()) corpus.emplace_back(c.begin(), c.end());
  return corpus;
}

namespace {

// At the end of a test program, every expression its tests built.
class CorpusCheck : public testing::Environment {
 public:
  void TearDown() override {
    const auto corpus = expr_corpus();
    if (corpus.empty()) return;
    ExprCrossCheckOptions options;
    options.live_state = true;
    const std::string report = expr_crosscheck(corpus, options);
    if (!report.empty())
      ADD_FAILURE() << "the compiled form of expressions built by these tests differs from the byte code:\n" << report;
  }
};

[[maybe_unused]] testing::Environment* const corpus_check = testing::AddGlobalTestEnvironment(new CorpusCheck);

}  // namespace
