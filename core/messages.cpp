#include "core/messages.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "core/process_state.h"
#include "platform/message_box.h"

MsgArg::MsgArg(int v) : kind(integer), i(v) {}
MsgArg::MsgArg(long v) : kind(integer), i(v) {}
MsgArg::MsgArg(long long v) : kind(integer), i(v) {}
MsgArg::MsgArg(unsigned v) : kind(integer), i(v) {}
MsgArg::MsgArg(unsigned long v) : kind(integer), i(static_cast<int64_t>(v)) {}
MsgArg::MsgArg(unsigned long long v) : kind(integer), i(static_cast<int64_t>(v)) {}
MsgArg::MsgArg(double v) : kind(real), d(v) {}
MsgArg::MsgArg(const char* v) : kind(text), s(v ? v : "") {}
MsgArg::MsgArg(std::string_view v) : kind(text), s(v) {}
MsgArg::MsgArg(const std::string& v) : kind(text), s(v) {}

bool (*msg_script_position)(std::string* source_file, int32_t* line) = nullptr;

namespace {

std::mutex log_lock;
std::deque<MsgRecord> raised_log;

void record(int32_t number, uint8_t severity, const std::string& text) {
  std::lock_guard<std::mutex> hold(log_lock);
  raised_log.push_back({number, severity, text});
  while (raised_log.size() > 256) raised_log.pop_front();
}

std::string expand(const char* format, std::initializer_list<MsgArg> args) {
  std::string out;
  auto it = args.begin();
  for (const char* p = format; p && *p; ++p) {
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    ++p;
    if (*p == '%') {
      out += '%';
      continue;
    }
    if (it == args.end()) continue;
    char buf[64];
    switch (it->kind) {
      case MsgArg::integer:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(it->i));
        out += buf;
        break;
      case MsgArg::real:
        std::snprintf(buf, sizeof buf, "%g", it->d);
        out += buf;
        break;
      case MsgArg::text: out += it->s; break;
    }
    ++it;
  }
  return out;
}

void raise(int32_t number, uint8_t severity, bool positioned, std::initializer_list<MsgArg> args) {
  const char* text = msg_lookup_text(number);
  std::string body = text ? expand(text, args) : std::to_string(number);
  if (positioned && msg_script_position) {
    std::string file;
    int32_t line = 0;
    if (msg_script_position(&file, &line)) body = file + "(" + std::to_string(line) + ") : " + body;
  }
  record(number, severity, body);
  if (severity == 1) quit_requested.store(1);
}

}  // namespace

void msg_raise(int32_t number, uint8_t severity) { raise(number, severity, false, {}); }
void msg_raise_at(int32_t number, uint8_t severity) { raise(number, severity, true, {}); }
void msg_raise_fmt(int32_t number, uint8_t severity, std::initializer_list<MsgArg> args) {
  raise(number, severity, false, args);
}
void msg_raise_at_fmt(int32_t number, uint8_t severity, std::initializer_list<MsgArg> args) {
  raise(number, severity, true, args);
}

const char* msg_lookup_text(int32_t) { return nullptr; }

int msg_box_fmt(const char* caption, const char* format, std::initializer_list<MsgArg> args) {
  return plat_message_box(caption ? caption : "", expand(format, args), MB_OK);
}

std::vector<MsgRecord> msg_raised_log() {
  std::lock_guard<std::mutex> hold(log_lock);
  return {raised_log.begin(), raised_log.end()};
}

void msg_reset_run() {
  {
    std::lock_guard<std::mutex> hold(log_lock);
    raised_log.clear();
  }
  quit_requested.store(0);
}
