// Script commands that compute numbers into variables.
//
// cmd_math evaluates one function chosen by which selector argument is
// present (the first in a fixed order): the trigonometric and hyperbolic
// functions, atan2, square root, absolute value, exp, the two logarithms,
// power, a random integer in a range and the CRC-32 of a text. Its operands
// (argument ids 1 and 2) are raw expressions that it evaluates itself, by
// their value-type index; the result goes into the variable element of
// argument 0, converted to that variable's type.
//
// cmd_place_calc computes the position and size of an object on the screen
// from the description held in an integer array (argument 0) and a real
// array (argument 1), with zoom factors of the form 2^(z/100), and stores X,
// Y, W and H into elements 31 to 34 of the real array.
#pragma once

// Argument ids of cmd_math.
enum : int {
  kMathResult = 0,
  kMathOperand1 = 1,
  kMathOperand2 = 2,
  kMathText = 3,
  kMathSin = 4,
  kMathAsin = 5,
  kMathSinh = 6,
  kMathCos = 7,
  kMathAcos = 8,
  kMathCosh = 9,
  kMathTan = 10,
  kMathAtan = 11,
  kMathAtan2 = 12,
  kMathTanh = 13,
  kMathSqrt = 14,
  kMathAbs = 15,
  kMathExp = 16,
  kMathLog = 17,
  kMathLog10 = 18,
  kMathPow = 19,
  kMathRandom = 20,
  kMathCrc = 21,
};

int cmd_math();        // slot 50
int cmd_place_calc();  // slot 51
