// Numbered messages: the catalogue of texts, the raise routines and the
// message window they open.
//
// A message has a number (looked up in `message_catalogue`, falling back to
// the built-in texts) and a severity: 1 is fatal (sets `quit_requested`),
// 2 is a warning. Positioned messages put the running script's file and
// line in front of the text. Only the first message of a run is shown; all
// are logged.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// One typed argument of a numbered message. The text's conversions are
// checked against these kinds, so a text that does not match its arguments
// never reads a wrong or missing one.
struct MsgArg {
  enum Kind : uint8_t { integer, real, text } kind;
  int64_t i = 0;
  double d = 0.0;
  std::string s;
  MsgArg(int v);
  MsgArg(long v);
  MsgArg(long long v);
  MsgArg(unsigned v);
  MsgArg(unsigned long v);
  MsgArg(unsigned long long v);
  MsgArg(double v);
  MsgArg(const char* v);
  MsgArg(std::string_view v);
  MsgArg(const std::string& v);
};

void msg_raise(int32_t number, uint8_t severity);     // unpositioned, no arguments
void msg_raise_at(int32_t number, uint8_t severity);  // positioned (script file/line prefix)
void msg_raise_fmt(int32_t number, uint8_t severity, std::initializer_list<MsgArg> args);
void msg_raise_at_fmt(int32_t number, uint8_t severity, std::initializer_list<MsgArg> args);
// Text of a message number, or null when it has none.
const char* msg_lookup_text(int32_t number);
// Formats and shows a plain box with the given caption; returns the answer.
int msg_box_fmt(const char* caption, const char* format, std::initializer_list<MsgArg> args);

// Every raised message is logged, bounded to the last 256.
struct MsgRecord {
  int32_t number;
  uint8_t severity;
  std::string text;
};
std::vector<MsgRecord> msg_raised_log();
// Clears message_shown, the log and quit_requested: a fresh run.
void msg_reset_run();

// Script position for positioned messages: set by the interpreter; null when
// no script runs. Returns false when there is no current position.
extern bool (*msg_script_position)(std::string* source_file, int32_t* line);
