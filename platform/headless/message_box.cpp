#include "platform/headless/headless_state.h"
#include "platform/message_box.h"

int plat_message_box(const std::string& caption, const std::string& text, int style) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.boxes.push_back(PlatHeadlessBox{caption, text, style});
  if (s.box_answers.empty()) return IDOK;
  int a = s.box_answers.front();
  s.box_answers.pop_front();
  return a;
}

std::vector<PlatHeadlessBox> plat_headless_boxes() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.boxes;
}

void plat_headless_queue_box_answer(int answer) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.box_answers.push_back(answer);
}
