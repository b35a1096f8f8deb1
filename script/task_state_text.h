// The state text of a task: its open blocks, calls and loops, its position
// and its script, as a text that a game keeps (in a variable or save data)
// and later restores into the same or another task.
//
// Every number is written as letters, one per 4-bit group, the highest
// first, each 'a' + its value: a byte takes 2 letters, a 32-bit value 8.
//   header        8 bytes 1, 2, 3, 4, 5, 6, 7, 8 (not letters)
//   block count   2       the block depth
//   each block    18      saved loop depth, if position, end position (outermost first)
//   call count    2       the call depth
//   each call     20      block depth, loop depth, return position, "aaaa", script (4)
//   loop count    2       the loop depth
//   each loop     34      saved block depth, start, end, low 32 bits of counter and count
//   task value    8       the first text position value
//   position      8       the next command
//   name length   8       L
//   name          L bytes the current script's source name (not letters)
// Parameters and results are not part of the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ScriptTask;

constexpr size_t kStateTextHeaderSize = 8;
constexpr size_t kStateTextNameLimit = 262;  // bytes of the script name taken when reading

// Writes the task's state text into `out`: its length, or -1 when either is
// missing.
int32_t vm_task_state_to_text(std::string* out, const ScriptTask* task);

// Restores a state text of `length` bytes into the task: its frames,
// position and script (linked). The number of bytes read; 0 after a message
// (900000 for a text that is not a well-formed state text, 102130 when it
// names no script of the program, 100010); -1 when either is missing. The
// task is changed only when the whole text is good.
int32_t vm_task_state_from_text(const char* text, size_t length, ScriptTask* task);
