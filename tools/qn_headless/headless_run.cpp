/*
 * Drives the engine through one headless run and gathers what it did into a RunReport. qnh_run
 * sets up the backend, queues the first frame's input and calls app_win_main; from then on the
 * engine has control and calls back observe_tick at both ends of a tick. That observer collects
 * messages and boxes, writes pictures, queues the next frame's input and requests the quit at the
 * frame limit. The helpers share one Run through a file-level pointer, since the observer takes no
 * context argument. Once the engine returns, windows, variables, save files and sound are read
 * from the state it left.
 */
#include "tools/qn_headless/headless_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_message_window.h"
#include "platform/headless/headless_system_status.h"
#include "platform/host_paths.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "script/variables.h"
#include "shell/engine_settings.h"
#include "shell/frame_tick.h"
#include "shell/program_entry.h"
#include "shell/startup_state.h"
#include "shell/window_objects.h"

namespace {

// Bounds the loops over window_objects, ids and written, so all three must have at least this many
// entries.
constexpr int kWindows = 4;

// What the run keeps while the engine runs; the tick observer reaches it.
struct Run {
  const RunOptions* options = nullptr;
  RunReport* report = nullptr;
  // The first failure to write an output; later ones do not replace it.
  std::string error;
  // Index of the first event not yet queued. It only moves forward, which relies on
  // qnh_parse_input having sorted the events by frame.
  size_t next_input = 0;
  int buttons = 0;  // mouse buttons held by the input so far
  bool stopped = false;
  // A running total, not an index into the message log, which may hold fewer records than were
  // raised.
  uint64_t messages_seen = 0;
  size_t boxes_seen = 0;
  // Host window of each window object, as last seen (a closed window keeps
  // its last picture in the backend).
  PlatWindowId ids[kWindows] = {};
  // The last picture written for each window object.
  RunFrameFile written[kWindows];
};
// Points at a local of qnh_run, so the helpers may use it only while that call is in progress.
Run* run = nullptr;

// The main window as the host knows it: the first window the backend makes
// is the main one, so input for the first frame can wait for it in the
// queue before it exists.
PlatWindowId main_window() {
  if (window_objects[0].handle != 0) return window_objects[0].handle;
  // An id noted earlier is still used after the handle has gone back to 0.
  return run->ids[0] != 0 ? run->ids[0] : 1;
}

void deliver(const RunInput& in) {
  PlatWindowId id = main_window();
  switch (in.kind) {
    case RunInputKind::key: plat_headless_key(id, in.key, in.down); break;
    case RunInputKind::mouse: {
      plat_headless_mouse_move(id, in.x, in.y);
      // A negative value means that the event only moves the pointer; the held buttons stay as
      // they are.
      if (in.buttons < 0) break;
      // XOR leaves just the buttons that change. With 1 held and 3 asked for, 1 ^ 3 is 2, so only
      // button 2 goes down; asking for 0 after that releases both.
      for (int b : {1, 2, 4})
        if ((in.buttons ^ run->buttons) & b) plat_headless_mouse_button(id, b, (in.buttons & b) != 0, in.x, in.y);
      run->buttons = in.buttons;
      break;
    }
    case RunInputKind::wheel:
      // The turn travels in the high word of the message's first parameter. Going through uint16_t
      // keeps a negative sign from spreading into the bits above: -120 becomes 0xFF88, then
      // 0xFF880000.
      plat_headless_push_message(
          PlatMessage{id, WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(in.delta)) << 16, 0});
      break;
    case RunInputKind::close: plat_headless_push_message(PlatMessage{id, WM_SYSCOMMAND, SC_CLOSE, 0}); break;
    case RunInputKind::box: plat_headless_queue_box_answer(in.answer); break;
  }
}

// Queues the events of every frame up to `frame` not yet delivered.
void deliver_until(uint64_t frame) {
  const std::vector<RunInput>& inputs = run->options->inputs;
  while (run->next_input < inputs.size() && inputs[run->next_input].frame <= frame) deliver(inputs[run->next_input++]);
}

// A handle of 0 is skipped, so an id stays noted after its window closes, until another window
// takes the same slot.
void note_windows() {
  for (int i = 0; i < kWindows; ++i)
    if (window_objects[i].handle != 0) run->ids[i] = window_objects[i].handle;
}

// New messages and boxes, as raised at `frame`.
void collect(uint64_t frame) {
  uint64_t raised = msg_raised_count();
  if (raised != run->messages_seen) {
    std::vector<MsgRecord> log = msg_raised_log();
    // With 10 messages seen, 15 raised and 3 records in the log, fresh is 5 and kept is 3: two
    // count as lost and the last three records are copied.
    uint64_t fresh = raised - run->messages_seen;
    uint64_t kept = std::min<uint64_t>(fresh, log.size());
    run->report->messages_lost += fresh - kept;
    for (size_t i = log.size() - kept; i < log.size(); ++i)
      run->report->messages.push_back(RunMessage{frame, log[i].number, log[i].severity, log[i].text});
    run->messages_seen = raised;
  }
  std::vector<PlatHeadlessBox> boxes = plat_headless_boxes();
  // The box list is read as one that only grows, so everything past boxes_seen is new.
  for (size_t i = run->boxes_seen; i < boxes.size(); ++i) {
    const PlatHeadlessBox& b = boxes[i];
    run->report->boxes.push_back(RunBox{frame, b.caption_sjis, b.text_sjis, b.style, b.answer});
  }
  run->boxes_seen = boxes.size();
}

// Leaves the file name empty; only write_picture sets it. The digest covers the pixel bytes alone,
// not the width and height.
RunPicture describe(const PlatHeadlessWindow& w) {
  RunPicture p;
  p.width = w.frame_width;
  p.height = w.frame_height;
  p.sha256 = qnh_sha256_hex(w.frame.data(), w.frame.size());
  return p;
}

// Writes window object i's presented picture `w` as frame `frame`.
void write_picture(int i, const PlatHeadlessWindow& w, uint64_t frame) {
  RunFrameFile f;
  f.frame = frame;
  f.window = i;
  f.picture = describe(w);
  char name[96];
  // Window 0 at frame 60 with 800x600 pixels becomes "w0-f000060-800x600.bgra". The zero padding
  // keeps a window's files in frame order when sorted by name, up to frame 999999.
  std::snprintf(name, sizeof name, "w%d-f%06llu-%dx%d.bgra", i, static_cast<unsigned long long>(frame), f.picture.width,
                f.picture.height);
  f.picture.file = name;
  std::ofstream out(run->options->frames_out + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(w.frame.data()), static_cast<std::streamsize>(w.frame.size()));
  if (!out) {
    if (run->error.empty()) run->error = "cannot write " + run->options->frames_out + "/" + name;
    return;
  }
  // The copy must come before the move below. qnh_run looks at it to see whether the last frame
  // already has its file.
  run->written[i] = f;
  run->report->frame_files.push_back(std::move(f));
}

// Writes each window's presented picture as frame `frame`.
void write_pictures(uint64_t frame) {
  for (int i = 0; i < kWindows; ++i) {
    if (run->ids[i] == 0) continue;
    PlatHeadlessWindow w = plat_headless_window(run->ids[i]);
    // A window that has presented nothing yet has no picture to write.
    if (w.present_count != 0) write_picture(i, w, frame);
  }
}

void observe_tick(bool begins) {
  uint64_t frame = frame_counter;
  if (begins) {
    // What came between the frames (window messages, boxes of the main
    // thread) belongs to the frame before.
    collect(frame - 1);
    return;
  }
  // Goes before write_pictures, which finds the windows through the noted ids.
  note_windows();
  collect(frame);
  // An `every` of 0 turns the periodic pictures off and must not reach the modulo. With 10, frames
  // 10, 20, 30 and so on are written.
  if (run->options->every != 0 && frame % run->options->every == 0) write_pictures(frame);
  if (frame >= run->options->frames) {
    // This tick is the last: the engine quits as for any quit request,
    // through its clean-up.
    run->stopped = true;
    quit_requested = 1;
    return;
  }
  // Input is queued one tick ahead, so that it is already waiting when its frame begins: the end
  // of frame 4 queues the events marked 5.
  deliver_until(frame + 1);
}

void read_variable(RunVariable* v) {
  const ScriptVariable* rec = var_record(v->request.number);
  if (rec == nullptr) {
    v->type = "none";
    v->error = "no such variable";
    return;
  }
  static const char* kTypes[] = {"undeclared", "int", "real", "text"};
  // The names are indexed by the record's type, so their order must follow the kVar values. An
  // out-of-range type takes slot 0 instead of reading past the table.
  v->type = kTypes[rec->type <= kVarString ? rec->type : 0];
  if (rec->type == kVarUndeclared || rec->type > kVarString) {
    v->type = "undeclared";
    v->error = "the variable is not declared";
    return;
  }
  static const uint8_t kWanted[] = {kVarInt, kVarReal, kVarString};
  // kWanted is indexed by the requested kind and must keep the order of RunVarKind. Values are not
  // converted: asking for an int of a real variable is an error.
  if (rec->type != kWanted[static_cast<int>(v->request.kind)]) {
    v->error = "the variable holds " + v->type + " values";
    return;
  }
  v->dims.assign(rec->dimension_sizes, rec->dimension_sizes + rec->dimension_count);
  // Without indices the whole variable is reported, from element 0.
  int64_t first = 0, count = rec->element_count;
  const std::vector<int64_t>& ix = v->request.indices;
  // A single index counts elements straight through, whatever the dimensions. In a 3 by 4 variable
  // [5] is the same element as [1][1].
  if (ix.size() == 1) {
    first = ix[0];
    count = 1;
  } else if (!ix.empty()) {
    if (ix.size() != static_cast<size_t>(rec->dimension_count)) {
      v->error = "the variable has " + std::to_string(rec->dimension_count) + " dimensions";
      return;
    }
    for (size_t d = 0; d < ix.size(); ++d) {
      if (ix[d] >= rec->dimension_sizes[d]) {
        v->error = "index " + std::to_string(d + 1) + " is outside the dimension";
        return;
      }
      // The last index runs fastest. For sizes 3 and 4, [2][1] gives 0 * 3 + 2 = 2, then 2 * 4 + 1
      // = 9.
      first = first * rec->dimension_sizes[d] + ix[d];
    }
    count = 1;
  }
  // Needed for the single index, which no dimension check has seen; it also stops a variable with
  // no elements.
  if (first >= rec->element_count) {
    v->error = "the element is outside the variable";
    return;
  }
  v->first = first;
  for (int64_t k = first; k < first + count; ++k) {
    int32_t n = v->request.number, i = static_cast<int32_t>(k);
    switch (v->request.kind) {
      case RunVarKind::integer: v->ints.push_back(var_get_int(n, i)); break;
      case RunVarKind::real: v->reals.push_back(var_get_real(n, i)); break;
      case RunVarKind::text: {
        const char* t = var_get_string(n, i);
        v->texts.emplace_back(t ? t : "");
        break;
      }
    }
  }
}

// A file that cannot be opened counts as empty: size 0 and the digest of no bytes.
std::string file_sha256(const std::filesystem::path& p, uint64_t* size) {
  std::ifstream f(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  *size = bytes.size();
  return qnh_sha256_hex(bytes.data(), bytes.size());
}

// The save folder's files, names relative to it, in name order.
void read_save_folder(RunReport* r) {
  std::string folder = save_path;
  if (folder.empty()) return;
  // A relative save path hangs on the work folder or, when that is empty, on the program folder.
  if (folder.front() != '/') folder = (work_folder.empty() ? program_folder : work_folder) + folder;
  r->save_folder = folder;
  // Inside the game folder the reported name drops that prefix, so it does not depend on where the
  // game lies.
  if (!program_folder.empty() && folder.compare(0, program_folder.size(), program_folder) == 0)
    r->save_folder = folder.substr(program_folder.size());
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Directory iteration has no fixed order; sorting makes the report repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    RunSaveFile f;
    f.name = std::filesystem::relative(p, folder, ec).generic_string();
    f.sha256 = file_sha256(p, &f.size);
    r->save_files.push_back(std::move(f));
  }
}

// The mix as a WAV file: 16-bit PCM, two channels.
std::string wav_file(const std::vector<int16_t>& samples, uint32_t rate) {
  std::string out;
  // Writes the low byte first, as WAV requires, whatever the host's byte order.
  auto put16 = [&](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out += "RIFF";
  // 36 is what follows this size field apart from the samples: 4 for "WAVE", 8 + 16 for the format
  // chunk, 8 for the data header. Four samples make 8 data bytes and a value of 44.
  put32(36 + data);
  out += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(2);
  put32(rate);
  // Bytes per second: two channels of two bytes each.
  put32(rate * 4);
  put16(4);
  put16(16);
  out += "data";
  put32(data);
  out.reserve(out.size() + data);
  for (int16_t v : samples) put16(static_cast<uint16_t>(v));
  return out;
}

// What the headless audio device mixed, when the engine opened one.
void read_audio(const RunOptions& options, RunReport* r, std::string* error) {
  std::vector<int16_t> mix = plat_headless_audio_mix();
  if (mix.empty()) return;
  RunAudio& a = r->audio;
  a.present = true;
  a.rate = plat_headless_audio_rate;
  // Samples are interleaved, so two of them make one frame.
  a.frames = mix.size() / 2;
  std::string wav = wav_file(mix, a.rate);
  // Hashes the whole WAV image, header included, so the digest is the same whether or not a file
  // is written.
  a.sha256 = qnh_sha256_hex(wav.data(), wav.size());
  if (options.frames_out.empty()) return;
  std::ofstream out(options.frames_out + "/audio.wav", std::ios::binary | std::ios::trunc);
  out << wav;
  if (out.flush())
    a.file = "audio.wav";
  else if (error->empty())
    *error = "cannot write " + options.frames_out + "/audio.wav";
}

}  // namespace

RunReport qnh_run(const RunOptions& options, std::string* error) {
  RunReport report;
  report.frames_asked = options.frames;
  report.workers = options.workers;
  Run state;
  state.options = &options;
  state.report = &report;
  run = &state;

  // Done before the engine starts, so that an unusable folder ends the call without running the
  // game.
  if (!options.frames_out.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.frames_out, ec);
    if (ec) {
      *error = "cannot make the folder " + options.frames_out;
      return report;
    }
  }

  plat_headless_set_processor_count(options.workers);
  plat_headless_answer_boxes_by_default(true);
  // A window manager gives the new main window the focus; the events of the
  // first frame follow.
  plat_headless_push_message(PlatMessage{main_window(), WM_ACTIVATE, WA_ACTIVE, 0});
  // This also queues the box answers of frame 0, ready for boxes that open during start-up.
  deliver_until(1);
  frame_tick_observer = observe_tick;

  // As "cd GAME_DIR && quolen" starts it.
  plat_set_current_folder(options.game_dir);
  // A writable array, since argv takes char* and not a string literal.
  char program[] = "quolen";
  char* argv[] = {program, nullptr};
  int exit_code = app_win_main(1, argv);
  frame_tick_observer = nullptr;

  // Picks up what the engine raised while shutting down and books it to the last frame.
  note_windows();
  collect(frame_counter);
  report.frames_run = frame_counter;
  report.exit_code = exit_code;
  report.virtual_ms = plat_time_ms();
  // `stopped` is set only at the frame limit, so it tells that end from a quit by the game itself.
  if (app_start_result == app_start_not_run)
    report.end = "not_started";
  else if (app_start_result != 0)
    report.end = "start_failed";
  else
    report.end = state.stopped ? "frames" : "quit";

  for (const PlatHeadlessMessageWindow& w : plat_headless_message_windows())
    report.message_windows.push_back(RunMessageWindow{w.window.caption_sjis, w.window.text_sjis});

  // Each window's last picture, always written when pictures are asked for.
  for (int i = 0; i < kWindows; ++i) {
    if (state.ids[i] == 0) continue;
    PlatHeadlessWindow w = plat_headless_window(state.ids[i]);
    RunWindow rw;
    rw.index = i;
    rw.title_sjis = w.title_sjis;
    rw.presents = w.present_count;
    rw.has_picture = w.present_count != 0;
    if (rw.has_picture) {
      const RunFrameFile& last = state.written[i];
      // `last` is a reference, so the second call sees what write_picture has just stored. If
      // frame 30 was the last and already written as a periodic picture, no second file is made;
      // with no file, describe supplies the picture without a name.
      auto written_now = [&] { return !last.picture.file.empty() && last.frame == report.frames_run; };
      if (!written_now() && !options.frames_out.empty()) write_picture(i, w, report.frames_run);
      rw.picture = written_now() ? last.picture : describe(w);
    }
    report.windows.push_back(std::move(rw));
  }

  for (const RunVarRequest& request : options.vars) {
    RunVariable v;
    v.request = request;
    read_variable(&v);
    report.variables.push_back(std::move(v));
  }
  read_save_folder(&report);
  read_audio(options, &report, &state.error);

  // Left untouched on success, so the caller can test it for being empty.
  if (!state.error.empty()) *error = state.error;
  run = nullptr;
  return report;
}
