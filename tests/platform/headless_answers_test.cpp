// The headless backend's stand-ins for the user at a message box and for the
// calendar clock.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/headless/headless_system_status.h"
#include "platform/message_box.h"
#include "platform/system_status.h"

namespace {

// Checks the answers that headless message boxes give without a user, and the calendar time
// derived from a local time that the test sets. A box takes a queued answer first, then the
// default button of its style if that was asked for, and otherwise IDOK. These settings outlast a
// single test, so the box test resets them and the calendar test puts the old time back.
TEST(HeadlessBoxes, DefaultButtonOfEachStyle) {
  struct Case {
    int style;
    int answer;
  };
  for (Case c : {
           Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDOK}, Case{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
           Case{MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE}, Case{MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
           Case{MB_YESNO | MB_ICONINFORMATION, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
           Case{MB_RETRYCANCEL | MB_SYSTEMMODAL, IDRETRY},
           Case{MB_YESNO | MB_DEFBUTTON3, IDNO},  // no third button: the last one
           Case{0x9, IDOK},                       // no such type: a plain box
       }) {
    EXPECT_EQ(plat_headless_default_answer(c.style), c.answer) << std::hex << c.style;
  }
}

TEST(HeadlessBoxes, QueuedAnswersComeFirstThenTheDefaultWhenAskedForAndEachIsRecorded) {
  plat_headless_reset();
  EXPECT_EQ(plat_message_box("c", "t", MB_YESNO), IDOK) << "IDOK unless default answers are asked for";
  plat_headless_answer_boxes_by_default(true);
  // Serves one box only: the same call made twice below gives IDNO and then IDYES, the default
  // button of MB_YESNO.
  plat_headless_queue_box_answer(IDNO);
  EXPECT_EQ(plat_message_box("c", "t", MB_YESNO), IDNO);
  EXPECT_EQ(plat_message_box("c", "t", MB_YESNO), IDYES);
  // Every box since the reset is listed in order, whichever way its answer was chosen.
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].answer, IDOK);
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_EQ(boxes[2].answer, IDYES);
  plat_headless_reset();
  EXPECT_EQ(plat_message_box("c", "t", MB_YESNO), IDOK) << "a reset turns default answers off";
  plat_headless_reset();
}

TEST(HeadlessCalendar, CalendarTimeIsTheSetLocalTimeReadAsUtc) {
  struct Case {
    PlatLocalTime t;
    int64_t seconds;
  };
  auto at = [](int y, int mo, int d, int h, int mi, int s) {
    PlatLocalTime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    return t;
  };
  // The local time set below stays in force for later tests, so it is kept here and restored at
  // the end.
  PlatLocalTime saved;
  plat_local_time(&saved);
  // The leap day case worked out: 29 February is 59 days after 1 January 2000, so 946684800 + 59 x
  // 86400 + 45015 (12:30:15) = 951827415.
  for (const Case& c : {
           Case{at(1970, 1, 1, 0, 0, 0), 0}, Case{at(2000, 1, 1, 0, 0, 0), 946684800},
           Case{at(2000, 2, 29, 12, 30, 15), 951827415},  // a leap day
           Case{at(2024, 3, 1, 0, 0, 0), 1709251200},
           Case{at(2100, 3, 1, 0, 0, 0), 4107542400},  // 2100 has no leap day
       }) {
    plat_headless_set_local_time(c.t);
    EXPECT_EQ(plat_calendar_time(), c.seconds) << c.t.year << "-" << c.t.month << "-" << c.t.day;
  }
  plat_headless_set_local_time(saved);
}

}  // namespace
