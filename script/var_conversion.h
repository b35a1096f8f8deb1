// Script commands that work on whole variables: conversion between numbers
// and texts, cutting and editing texts by character, width and case of
// texts, resizing and editing one-dimensional arrays (cmd_var_convert), and
// questions about a variable: its type and shape, a text's length and first
// character, the index of a value in an array (cmd_var_query).
//
// Both choose what to do by which of their arguments are present; texts are
// walked as Shift-JIS, a lead byte and the byte after it being one
// character.
#pragma once
#include <string>

// Argument ids of cmd_var_convert.
enum : int {
  kConvSource = 0,      // variable reference
  kConvDest = 1,        // variable reference
  kConvDelete = 2,      // delete characters (uses start and count)
  kConvCut = 3,         // cut out characters (uses start and count)
  kConvStart = 4,       // first character, counted from 1
  kConvCount = 5,       // number of characters
  kConvNumberText = 6,  // number to text or text to number
  kConvUpper = 7,       // A-Z only
  kConvUpperMb = 8,     // also the full-width letters
  kConvLower = 9,
  kConvLowerMb = 10,
  kConvWide = 11,    // single-byte characters to their double-byte forms
  kConvNarrow = 12,  // and back
  kConvResize = 13,  // new size of a one-dimensional array, with its operator
  kConvInsert = 14,  // insert an empty element at this index
  kConvRemove = 15,  // delete the element at this index
};

// Argument ids of cmd_var_query.
enum : int {
  kQuerySource = 0,
  kQueryDest = 1,
  kQueryType = 2,
  kQueryCharClass = 3,  // 2 when the text starts with a lead byte, else 1
  kQueryDims = 4,
  kQueryDim0 = 5,     // 5..12: size of dimension 0..7
  kQueryLength = 13,  // characters of a text
  kQueryFind = 14,    // index of the first element equal to the value
  kQueryIntValue = 15,
  kQueryRealValue = 16,  // given as an integer, compared as a double
  kQueryTextValue = 17,
  kQueryFrom = 18,  // first index searched
};

int cmd_var_convert();  // slot 89
int cmd_var_query();    // slot 90

// Upper-cases a-z in place, leaving both bytes of each double-byte
// character as they are.
void var_upper_ascii(std::string& text);
