// Expressions that exercise every path of the expression evaluator, for the
// tests and the fuzz seeds that hold the compiled form against the byte
// code: each opcode, each shape the compiled form has a direct path for,
// each fused step, index lists of one to three dimensions (nested, left
// open, with a text among the indices), texts and their conversions, system
// variables, and code that every check of the byte-code evaluator refuses.
// The variables named are 1000 to 1003 and a few system variables.
#pragma once
#include <vector>

#include "tests/support/expr_encoder.h"

std::vector<ExprCode> expr_samples();
