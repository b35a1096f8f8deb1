// The desktop audio device on SDL: a driver that exists gives a device whose
// buffers work; no usable driver gives no device, so the engine runs silent.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio.h"

namespace {

TEST(DesktopAudio, OpensThroughSdlOrReportsNoDevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(plat_audio_open(), nullptr);
  EXPECT_EQ(plat_audio_create_buffer({2, 44100, 4, 16}, 176400), 0u);

  // SDL's dummy driver plays into nothing, but plays.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatAudioDevice* d = plat_audio_open();
  ASSERT_NE(d, nullptr);
  const PlatAudioBuffer b = plat_audio_create_buffer({2, 44100, 4, 16}, 176400);
  ASSERT_NE(b, 0u);
  EXPECT_TRUE(plat_audio_play_looping(b));
  EXPECT_TRUE(plat_audio_set_volume(b, -600));
  uint32_t play = 1, write = 1;
  EXPECT_TRUE(plat_audio_get_cursors(b, &play, &write));
  EXPECT_EQ(play % 4, 0u);
  plat_audio_close(d);
  EXPECT_FALSE(plat_audio_play_looping(b));
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
