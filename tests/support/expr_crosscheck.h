// Holds the compiled form of expressions against the byte-code evaluator,
// its reference: every entry (integer, real, forced real and text, each by
// value-type index, and the assignment's integer run), in declaration mode
// and under the folding table too, in a set of variable worlds (numbers,
// reals, texts, arrays of one to three dimensions, variables never declared,
// a table too short for them, and optionally the variables as they stand).
// For each, the value (bit for bit), the text and the whole caller buffer,
// the state an evaluation leaves (last variable and element, reference flag,
// index count and values, result, text length, mode, next string slot), the
// messages raised (number, severity, text) and the quit flag must be the
// same. A difference is reported only when the byte-code evaluator gives
// the same twice (a value that changes by itself, like the clock, is not a
// difference).
//
// Every expression an ExprCode builds is noted in a corpus of the program
// (up to a limit); a test program that uses them checks the whole corpus
// when its tests have run, so every expression of the test suite's programs
// is held against the reference.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ExprCrossCheckOptions {
  // Also in the variables as they stand (system variables left without a
  // type, since their sources may be gone when a test program ends).
  bool live_state = false;
  // System variables named by an expression get the world's type, so their
  // values are read from the engine's state.
  bool typed_system_variables = false;
};

// Compares every expression of `corpus`: "" when the two forms agree on all
// of them, else a description of the first few differences. `checked`, when
// given, receives the number of evaluations compared.
std::string expr_crosscheck(const std::vector<std::vector<uint8_t>>& corpus, const ExprCrossCheckOptions& options = {},
                            size_t* checked = nullptr);

// The expressions ExprCode has built in this program, each once.
void expr_corpus_note(const std::vector<uint8_t>& code);
std::vector<std::vector<uint8_t>> expr_corpus();
