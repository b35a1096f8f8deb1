/*
 * Answers message boxes at once and records each with its answer. A queued answer comes first,
 * then the default button's if that mode is on, else IDOK.
 */
#include "platform/message_box.h"

#include "platform/headless/headless_state.h"

int plat_headless_default_answer(int style) {
  // Indexed by box type, then by default button; a box with fewer than three buttons repeats its
  // last one.
  static const int kButtons[6][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  int type = style & MB_TYPEMASK;
  // Larger types would index past the table, so they count as a plain OK box.
  if (type > MB_RETRYCANCEL) type = MB_OK;
  // MB_YESNOCANCEL with MB_DEFBUTTON2 picks row 3, column 1: IDNO.
  int choice = (style & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (style & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
  return kButtons[type][choice];
}

int plat_message_box(const std::string& caption, const std::string& text, int style) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Called with the state's lock held, which works because that function takes no lock.
  int answer = s.answer_boxes_by_default ? plat_headless_default_answer(style) : IDOK;
  if (!s.box_answers.empty()) {
    answer = s.box_answers.front();
    s.box_answers.pop_front();
  }
  s.boxes.push_back(PlatHeadlessBox{caption, text, style, answer});
  return answer;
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

void plat_headless_answer_boxes_by_default(bool on) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.answer_boxes_by_default = on;
}
