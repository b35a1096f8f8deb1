// Numbered messages: the catalogue of texts, the raise routines and the
// message window they open.
//
// A message has a number (its text is looked up in `message_catalogue`; a few
// built-in texts take precedence) and a severity: 1 is fatal and sets
// `quit_requested`, 0 reports and goes on. Positioned messages put the
// running script's file and line in front of the text. Only the first
// message of a run is shown; every message is logged.
//
// Threads: a message may be raised on any thread. Composing it and the
// shown-once test are serialised by a lock of their own (never
// `engine_lock`). The window itself is only ever opened on the main thread
// and never while `engine_lock` is held: a message raised elsewhere (or
// while the lock is held) is queued and shown by msg_drain_pending(), which
// the main loop calls on each turn. The raise routines never wait for it.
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
// Shows the message window with `text` (and the editor target of the last
// raise) unless a window was already shown in this run.
void msg_show_dialog(const std::string& text);
// Text of a message number: a built-in text, else the catalogue's, else the
// internal-error text. Never null.
const char* msg_lookup_text(int32_t number);
// Formats (bounded to 1023 bytes) and shows a plain system-modal box with the
// caption (null: none); returns the answer. Off the main thread, or while
// `engine_lock` is held, the box is queued for the main thread and IDOK is
// returned at once.
int msg_box_fmt(const char* caption, const char* format, std::initializer_list<MsgArg> args);

// Renders `format` with the typed arguments: %d %i %u %o %x %X %c %s %f %F
// %e %E %g %G %a %A and %% with flags, width and precision (also '*') and
// any length modifier. A conversion given an argument of another kind shows
// that argument converted; a missing argument shows nothing; %n writes
// nothing; an unknown conversion is copied as it stands. The result is cut
// to `limit` bytes without splitting a double-byte character.
std::string msg_format(const char* format, std::initializer_list<MsgArg> args, size_t limit = 1023);

// The message texts of the compiled program (filled by its loader): at most
// 256 entries, searched in order.
constexpr int message_catalogue_capacity = 256;
struct MessageCatalogueEntry {
  int32_t number = 0;
  std::string text;  // Shift-JIS
};
struct MessageCatalogue {
  MessageCatalogueEntry entries[message_catalogue_capacity];
  int32_t count = 0;
};
extern MessageCatalogue message_catalogue;

// Caption of the message window; "QUOLEN Debug Info." unless start-up
// changes it (the licence notice uses "License Information").
extern std::string message_caption;

// Every raised message is logged, bounded to the last 256.
struct MsgRecord {
  int32_t number;
  uint8_t severity;
  std::string text;
};
std::vector<MsgRecord> msg_raised_log();
// Messages raised since the last msg_reset_run, all of them counted (the log
// keeps only the last 256): a watcher that remembers the count knows how
// many of the log's records are new.
uint64_t msg_raised_count();
// Clears message_shown, the log, the queue of windows and boxes waiting for
// the main thread, and quit_requested; the caption goes back to its default:
// a fresh run.
void msg_reset_run();

// Marks the calling thread as the main thread, the one that shows windows.
// Until it is called, the thread that started the program is the main one.
void msg_set_main_thread();
// Shows the windows and boxes queued for the main thread. Call it on the main
// thread, without `engine_lock`, on each turn of the main loop and once more
// before the program ends. Elsewhere it does nothing.
void msg_drain_pending();
// True while a window or box waits for msg_drain_pending().
bool msg_pending();

// What the message path needs from the layers above it; each is set by its
// owner at start-up. Null means: no running script / not in debug mode / no
// folder / no main window / nothing to do.
// Script position for positioned messages: the running script's source file
// name (Shift-JIS) and the line of its current command; false when no script
// runs (or the position is unknown).
extern bool (*msg_script_position)(std::string* source_file, int32_t* line);
// True when the engine configuration's debug mode is 1 (the Edit button).
extern bool (*msg_debug_mode)();
// Host folder (UTF-8, '/'-separated) that script source names are relative
// to: the game folder.
extern std::string (*msg_source_folder)();
// Id of the main window (the owner of the window), 0 while none exists.
extern uint32_t (*msg_owner_window)();
// Asks for the mouse cursor to be visible while the window is open.
extern void (*msg_cursor_request_show)();

// The outside editor's arguments for opening `path` at `line`, chosen by the
// editor's program file name (compared without case; a host program may drop
// the ".exe"). `parameters` is the editor's command-line text; `args` the
// same split into arguments (the path always whole, never split at spaces
// or quotes).
struct MsgEditorCommand {
  std::string parameters;
  std::vector<std::string> args;
};
MsgEditorCommand msg_editor_command(const std::string& program_name, const std::string& path, int32_t line);
