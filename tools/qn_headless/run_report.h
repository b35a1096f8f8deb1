// What a headless run showed, said and saved, and its JSON form.
//
// Texts are kept as the engine has them (CP932); the JSON gives each as
// UTF-8 and as the bytes in hex. Pictures are BGRA, width * 4 bytes a row,
// top row first; the JSON gives their size and SHA-256, and the file they
// were written to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qn_headless/run_options.h"

struct RunMessage {
  uint64_t frame = 0;  // the frame counter when it was raised (0: start-up)
  int32_t number = 0;
  uint8_t severity = 0;
  std::string text_sjis;
};

struct RunMessageWindow {
  std::string caption_sjis, text_sjis;
};

struct RunBox {
  uint64_t frame = 0;
  std::string caption_sjis, text_sjis;
  int style = 0;
  int answer = 0;
};

struct RunPicture {
  int width = 0, height = 0;
  std::string sha256;
  std::string file;  // name inside the frames-out folder, empty when not written
};

struct RunWindow {
  int index = 0;  // window object 0..3
  std::string title_sjis;
  uint64_t presents = 0;
  bool has_picture = false;
  RunPicture picture;  // the last presented picture
};

struct RunFrameFile {
  uint64_t frame = 0;
  int window = 0;
  RunPicture picture;
};

struct RunVariable {
  RunVarRequest request;
  std::string error;  // empty when the values were read
  std::string type;   // "int", "real", "text", "undeclared" or "none"
  std::vector<int32_t> dims;
  int64_t first = 0;  // element number of the first value
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;  // CP932
};

struct RunSaveFile {
  std::string name;  // relative to the save folder, '/' between folders
  uint64_t size = 0;
  std::string sha256;
};

struct RunAudio {
  bool present = false;  // the engine opened the audio device
  uint32_t rate = 0;
  uint64_t frames = 0;  // stereo sample frames of the mix (at most its first three minutes)
  std::string sha256;   // of the WAV file's bytes
  std::string file;     // name inside the frames-out folder, empty when not written
};

struct RunReport {
  uint64_t frames_asked = 0;
  uint64_t frames_run = 0;
  // "frames" (the runner ended it after the frames asked for), "quit" (the
  // game or the engine ended), "start_failed" (the start-up refused to run
  // the game), "not_started" (another copy of the game is running).
  std::string end;
  int exit_code = 0;
  uint32_t virtual_ms = 0;
  int workers = 1;
  std::vector<RunMessage> messages;
  uint64_t messages_lost = 0;  // raised so fast that the engine's log dropped them
  std::vector<RunMessageWindow> message_windows;
  std::vector<RunBox> boxes;
  std::vector<RunVariable> variables;
  std::vector<RunWindow> windows;
  std::vector<RunFrameFile> frame_files;
  std::string save_folder;  // relative to the game folder when inside it
  std::vector<RunSaveFile> save_files;
  RunAudio audio;
};

std::string qnh_report_json(const RunReport& report);

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string qnh_sha256_hex(const void* data, size_t size);
