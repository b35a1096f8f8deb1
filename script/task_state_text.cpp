/*
 * Turns a task's control state into one flat text and back: its open block, call and loop frames,
 * one position value, the next command and the script's name. Writer and reader go through the
 * same fields in the same order and widths, so a change to one needs the same change to the other.
 * The reader parses and checks the whole text, links the script and obtains the frames before it
 * assigns any of the task's fields. Parameters, waits and the enabled and running flags are not
 * part of the text.
 */
#include "script/task_state_text.h"

#include <algorithm>

#include "core/messages.h"
#include "core/utilities.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/script_task.h"

namespace {

constexpr int32_t kMsgBadStateText = 900000;
constexpr int32_t kMsgNoSuchScript = 102130;
constexpr uint8_t kCodeTaskStart = 82;

// Writes the low 4 * `letters` bits of `value`, highest four first, with a for 0 up to p for 15.
// In two letters 82 (0x52) becomes "fc"; in eight letters -1 becomes "pppppppp".
void put_letters(std::string* out, uint32_t value, int letters) {
  for (int k = letters - 1; k >= 0; --k) out->push_back(static_cast<char>('a' + ((value >> (4 * k)) & 15)));
}

// Reads the text front to back; any read past its end or of a character
// that is no letter a..p marks the text bad.
class LetterReader {
 public:
  LetterReader(const char* text, size_t length) : p_(text), end_(text + length) {}
  bool good() const { return good_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  const char* here() const { return p_; }
  void skip(size_t n) {
    if (n > remaining()) {
      good_ = false;
      return;
    }
    p_ += n;
  }
  // The length is tested before the loop, so a short text is never read past its end. After a
  // failure each call gives 0 and consumes nothing, which lets callers read on and test good()
  // later.
  uint32_t letters(int count) {
    if (!good_ || remaining() < static_cast<size_t>(count)) {
      good_ = false;
      return 0;
    }
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) {
      const char c = *p_++;
      if (c < 'a' || c > 'p') good_ = false;
      v = v << 4 | static_cast<uint32_t>((c - 'a') & 15);
    }
    return v;
  }
  // A count or depth: a byte of at most 63, the most that can be open.
  uint8_t depth() {
    // Two letters can spell up to 255. A value above the limit marks the text bad, and the frame
    // loops test good() before they index their arrays.
    const uint32_t v = letters(2);
    if (v > kTaskMaxDepth) good_ = false;
    return static_cast<uint8_t>(v);
  }
  int32_t i32() { return static_cast<int32_t>(letters(8)); }

 private:
  const char* p_;
  const char* end_;
  bool good_ = true;
};

// What a state text holds, read in full before the task is touched.
struct StateText {
  uint8_t block_count = 0, call_count = 0, loop_count = 0;
  BlockFrame blocks[kTaskMaxDepth];
  struct Call {
    uint8_t block_depth, loop_depth;
    int32_t return_position;
    uint16_t script;
  } calls[kTaskMaxDepth];
  LoopFrame loops[kTaskMaxDepth];
  int32_t task_value = 0;
  int32_t position = 0;
  std::string name;
};

// Gives 0, the "reported" result, so a caller can raise the message and leave in one statement.
int refuse() {
  msg_raise(kMsgBadStateText, 1);
  return 0;
}

// The script whose source name equals `name`, A-Z compared without case;
// -1 when there is none.
int32_t script_named(const std::string& name) {
  std::string wanted = name;
  util_ascii_lower_sjis(wanted);
  for (size_t n = 0; n < script_source_names.size(); ++n) {
    std::string candidate = script_source_names[n];
    util_ascii_lower_sjis(candidate);
    if (candidate == wanted) return static_cast<int32_t>(n);
  }
  return -1;
}

}  // namespace

int32_t vm_task_state_to_text(std::string* out, const ScriptTask* t) {
  if (out == nullptr || t == nullptr) return -1;
  out->clear();
  // The header is the raw bytes 1 to 8, not letters; the reader compares them one by one.
  for (char b = 1; b <= 8; ++b) out->push_back(b);
  put_letters(out, t->block_depth, 2);
  for (int k = 0; k < t->block_depth; ++k) {
    // A missing frame is written as a default one, because the depth already written promises that
    // many records.
    const BlockFrame f = t->block_frames[k] ? *t->block_frames[k] : BlockFrame{};
    put_letters(out, f.saved_loop_depth, 2);
    put_letters(out, static_cast<uint32_t>(f.if_position), 8);
    put_letters(out, static_cast<uint32_t>(f.end_position), 8);
  }
  put_letters(out, t->call_depth, 2);
  for (int k = 0; k < t->call_depth; ++k) {
    const CallFrame* f = t->call_frames[k].get();
    put_letters(out, f ? f->block_depth : 0, 2);
    put_letters(out, f ? f->loop_depth : 0, 2);
    put_letters(out, f ? static_cast<uint32_t>(f->return_position) : 0, 8);
    put_letters(out, f ? f->script : 0, 8);  // "aaaa" and the 16-bit number
  }
  put_letters(out, t->loop_depth, 2);
  for (int k = 0; k < t->loop_depth; ++k) {
    const LoopFrame f = t->loop_frames[k] ? *t->loop_frames[k] : LoopFrame{};
    put_letters(out, f.saved_block_depth, 2);
    put_letters(out, static_cast<uint32_t>(f.start_position), 8);
    put_letters(out, static_cast<uint32_t>(f.end_position), 8);
    put_letters(out, static_cast<uint32_t>(f.counter), 8);
    put_letters(out, static_cast<uint32_t>(f.count), 8);
  }
  put_letters(out, static_cast<uint32_t>(t->text_position_values[0]), 8);
  put_letters(out, static_cast<uint32_t>(t->next_command), 8);
  static const std::string kNoName;
  // The script is stored by name, while callers' scripts above are stored by number. An index
  // without a source name gives length 0 and no name.
  const std::string& name = t->script < script_source_names.size() ? script_source_names[t->script] : kNoName;
  put_letters(out, static_cast<uint32_t>(name.size()), 8);
  out->append(name);
  return static_cast<int32_t>(out->size());
}

int32_t vm_task_state_from_text(const char* text, size_t length, ScriptTask* t) {
  if (text == nullptr || t == nullptr) return -1;
  if (length < kStateTextHeaderSize) return refuse();
  for (size_t k = 0; k < kStateTextHeaderSize; ++k)
    if (static_cast<uint8_t>(text[k]) != k + 1) return refuse();
  LetterReader r(text + kStateTextHeaderSize, length - kStateTextHeaderSize);
  auto s = std::make_unique<StateText>();
  s->block_count = r.depth();
  for (int k = 0; r.good() && k < s->block_count; ++k) {
    BlockFrame& f = s->blocks[k];
    f.saved_loop_depth = r.depth();
    f.if_position = r.i32();
    f.end_position = r.i32();
  }
  s->call_count = r.depth();
  for (int k = 0; r.good() && k < s->call_count; ++k) {
    StateText::Call& c = s->calls[k];
    c.block_depth = r.depth();
    c.loop_depth = r.depth();
    c.return_position = r.i32();
    const uint32_t script = r.letters(8);
    // The caller's script must be one of the program's.
    if (script >= script_source_names.size()) return refuse();
    c.script = static_cast<uint16_t>(script);
  }
  s->loop_count = r.depth();
  for (int k = 0; r.good() && k < s->loop_count; ++k) {
    LoopFrame& f = s->loops[k];
    f.saved_block_depth = r.depth();
    f.start_position = r.i32();
    f.end_position = r.i32();
    // Counter and count come back sign-extended, so an endless loop (-1)
    // stays endless.
    f.counter = r.i32();
    f.count = r.i32();
  }
  s->task_value = r.i32();
  s->position = r.i32();
  const uint32_t name_length = r.letters(8);
  // One test covers every earlier read, since a bad mark is never cleared. The length must also
  // fit in what is left before the name is copied.
  if (!r.good() || name_length > r.remaining()) return refuse();
  // Only the copy is limited; the skip below passes the full stated length, so the returned count
  // stays right.
  s->name.assign(r.here(), std::min<size_t>(name_length, kStateTextNameLimit));
  r.skip(name_length);

  const int32_t script = script_named(s->name);
  if (script < 0) {
    msg_raise_fmt(kMsgNoSuchScript, 1, {vm_command_name(kCodeTaskStart), s->name});
    return 0;
  }
  // Linking comes before the script's record is read for its command count.
  if (vm_link_script(static_cast<uint16_t>(script)) != 1) return 0;
  // The position must lie inside the restored script.
  if (s->position < 0 || s->position >= script_table[script]->command_count) return refuse();
  // All frames are obtained before the first is filled, so a failure here returns with the depths,
  // script and position still unassigned.
  for (int k = 0; k < s->block_count; ++k)
    if (!vm_block_frame(t, k)) return 0;
  for (int k = 0; k < s->call_count; ++k)
    if (!vm_call_frame(t, k)) return 0;
  for (int k = 0; k < s->loop_count; ++k)
    if (!vm_loop_frame(t, k)) return 0;

  for (int k = 0; k < s->block_count; ++k) *t->block_frames[k] = s->blocks[k];
  for (int k = 0; k < s->call_count; ++k) {
    CallFrame& f = *t->call_frames[k];
    f.block_depth = s->calls[k].block_depth;
    f.loop_depth = s->calls[k].loop_depth;
    f.return_position = s->calls[k].return_position;
    f.script = s->calls[k].script;
  }
  for (int k = 0; k < s->loop_count; ++k) *t->loop_frames[k] = s->loops[k];
  // The depths are raised only once the frames below them hold their restored values.
  t->block_depth = s->block_count;
  t->call_depth = s->call_count;
  t->loop_depth = s->loop_count;
  t->text_position_values[0] = s->task_value;
  vm_task_set_script(t, static_cast<uint16_t>(script));
  t->next_command = s->position;
  // Bytes consumed, header included; text after the name is ignored and not counted. With no open
  // frames and a 4-byte name that is 8 + 6 + 24 + 4 = 42.
  return static_cast<int32_t>(length - r.remaining());
}
