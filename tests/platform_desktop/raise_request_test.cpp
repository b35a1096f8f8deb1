// A raise request from a second copy, handled by the desktop backend under a
// real display: a window the game keeps hidden stays hidden; a shown one is
// restored when minimised and brought forward.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/single_instance.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

class RaiseRequest : public ::testing::Test {
 protected:
  std::string runtime;
  PlatLock* lock = nullptr;
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !plat_video_init()) GTEST_SKIP() << "no display";
    char tmpl[] = "/tmp/quolen-raise-XXXXXX";
    runtime = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_EQ(plat_lock_try("raise-test", &lock), PlatLockResult::acquired);
    ASSERT_TRUE(plat_instance_listen(lock));
  }
  void TearDown() override {
    plat_lock_release(lock);
    if (!runtime.empty()) {
      std::string cmd = "rm -rf '" + runtime + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
  // The window's messages and SDL's events so far, taken off the queue.
  static void settle() {
    for (int k = 0; k < 20; ++k) {
      PlatMessage m;
      while (plat_peek_message(&m, true)) {
      }
      SDL_Delay(5);
    }
  }
  void raise_from_a_second_copy() {
    ASSERT_TRUE(plat_instance_request_raise("raise-test"));
    ASSERT_EQ(plat_instance_poll(lock), 1);
    settle();
  }
};

TEST_F(RaiseRequest, AHiddenWindowStaysHidden) {
  PlatWindowDesc d;
  d.visible = false;
  PlatWindowId id = plat_window_create(d);
  ASSERT_NE(id, 0u);
  plat_instance_set_window(id);
  raise_from_a_second_copy();
  EXPECT_FALSE(plat_window_is_visible(id));
  plat_window_destroy(id);
}

TEST_F(RaiseRequest, AShownWindowIsRestoredAndStaysShown) {
  PlatWindowDesc d;
  d.visible = true;
  PlatWindowId id = plat_window_create(d);
  ASSERT_NE(id, 0u);
  plat_instance_set_window(id);
  settle();
  plat_window_show(id, SW_MINIMIZE);
  settle();
  const bool minimised = plat_window_is_minimized(id);  // only with a window manager
  raise_from_a_second_copy();
  EXPECT_TRUE(plat_window_is_visible(id));
  if (minimised) {
    EXPECT_FALSE(plat_window_is_minimized(id));
  }
  plat_window_destroy(id);
}

}  // namespace
