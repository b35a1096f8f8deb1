// The audio layer on the headless device: which buffers it takes, how the
// cursors move with the clock and the frequency, the gains of volume and pan
// measured on constant signals, sample conversion, locks at any offset, and
// the in-step clock that the sound thread sleeps on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"

namespace {

// Plays known sample data through the audio layer on a headless device and compares cursors, mix
// and lock records with numbers worked out by hand. A typical test creates a looping buffer, moves
// the headless clock by some milliseconds, and then reads the 16-bit stereo mix made for that
// time. The headless state is shared by the whole process, so the fixture resets it before opening
// the device and again after closing it. The last test leaves the fixture and the device out and
// checks the clock alone, with a second thread sleeping on it.
class AudioLayer : public ::testing::Test {
 protected:
  PlatAudioDevice* device = nullptr;
  void SetUp() override {
    plat_headless_reset();
    device = plat_audio_open();
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    plat_audio_close(device);
    plat_headless_reset();
  }

  // A playing buffer holding `bytes`.
  static PlatAudioBuffer playing(const PlatAudioFormat& f, const std::vector<uint8_t>& bytes) {
    PlatAudioBuffer b = plat_audio_create_buffer(f, static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(b, 0u);
    write(b, 0, bytes);
    EXPECT_TRUE(plat_audio_play_looping(b));
    return b;
  }
  // Returns void because the ASSERT macros leave the function with a plain return.
  static void write(PlatAudioBuffer b, uint32_t offset, const std::vector<uint8_t>& bytes) {
    PlatAudioLock l;
    ASSERT_TRUE(plat_audio_lock(b, offset, static_cast<uint32_t>(bytes.size()), &l));
    std::memcpy(l.part1, bytes.data(), l.size1);
    // The second part is there only when the locked range runs past the end of the buffer and goes
    // on at its start.
    if (l.part2) std::memcpy(l.part2, bytes.data() + l.size1, l.size2);
    ASSERT_TRUE(plat_audio_unlock(b, l));
  }
  // Low byte first: -1234 is 0xFB2E and becomes 2E FB.
  static std::vector<uint8_t> s16(std::initializer_list<int> samples) {
    std::vector<uint8_t> w;
    for (int s : samples) {
      w.push_back(static_cast<uint8_t>(s));
      w.push_back(static_cast<uint8_t>(s >> 8));
    }
    return w;
  }
  // Counts samples, not frames: a stereo frame would take two of them.
  static std::vector<uint8_t> repeat16(int value, size_t samples) {
    std::vector<uint8_t> w;
    for (size_t k = 0; k < samples; ++k) {
      w.push_back(static_cast<uint8_t>(value));
      w.push_back(static_cast<uint8_t>(value >> 8));
    }
    return w;
  }
};

TEST_F(AudioLayer, TakesOnlyPcmItCanPlay) {
  // The format fields are channels, rate, bytes per frame and bits. Among the refused, stereo at
  // 16 bits needs 4 bytes a frame and not 2, 201 bytes are not a whole number of 2-byte frames,
  // and 99 and 200001 lie just outside the accepted rates of 100 and 200000.
  struct Case {
    PlatAudioFormat f;
    uint32_t bytes;
    bool taken;
  } cases[] = {
      {{1, 44100, 2, 16}, 88200, true},   {{2, 8000, 2, 8}, 16000, true},   {{1, 11025, 1, 8}, 11025, true},
      {{2, 200000, 4, 16}, 800000, true}, {{1, 100, 2, 16}, 200, true},     {{0, 44100, 0, 16}, 100, false},
      {{6, 44100, 12, 16}, 120, false},   {{1, 44100, 3, 24}, 300, false},  {{2, 44100, 2, 16}, 400, false},
      {{1, 99, 2, 16}, 200, false},       {{1, 200001, 2, 16}, 200, false}, {{1, 44100, 2, 16}, 201, false},
      {{1, 44100, 2, 16}, 0, false},
  };
  for (const Case& c : cases) {
    PlatAudioBuffer b = plat_audio_create_buffer(c.f, c.bytes);
    EXPECT_EQ(b != 0, c.taken) << c.f.channels << " ch " << c.f.bits << " bits " << c.f.rate << " Hz";
    // Also reached with 0 for the refused formats, so releasing 0 has to be harmless.
    plat_audio_release_buffer(b);
  }
  plat_audio_close(device);
  EXPECT_EQ(plat_audio_create_buffer({1, 44100, 2, 16}, 100), 0u);  // no device
  EXPECT_FALSE(plat_audio_play_looping(1));
  // Keeps TearDown from closing the same device a second time.
  device = nullptr;
}

TEST_F(AudioLayer, CursorsFollowTheClockAtTheBuffersFrequency) {
  const PlatAudioFormat f{1, 8000, 2, 16};
  PlatAudioBuffer b = playing(f, repeat16(0, 8000));
  // Start at 1 so that a call that leaves them unwritten does not pass for a cursor at 0.
  uint32_t play = 1, write = 1;
  ASSERT_TRUE(plat_audio_get_cursors(b, &play, &write));
  EXPECT_EQ(play, 0u);
  plat_headless_advance(250);
  ASSERT_TRUE(plat_audio_get_cursors(b, &play, &write));
  EXPECT_EQ(play, 2000u * 2);  // 250 ms at 8,000 frames a second
  EXPECT_EQ(write, play);      // nothing is on its way to the speakers here
  // The position reached so far stays: 2,000 frames plus 1,000 ms at 4,000 a second give 6,000.
  ASSERT_TRUE(plat_audio_set_frequency(b, 4000));
  plat_headless_advance(1000);
  ASSERT_TRUE(plat_audio_get_cursors(b, &play, nullptr));
  EXPECT_EQ(play, 6000u * 2);
  EXPECT_EQ(plat_headless_audio_buffer(b).frames_played, 6000u);
  plat_headless_advance(500);  // wraps: 8,000 frames taken
  ASSERT_TRUE(plat_audio_get_cursors(b, &play, nullptr));
  EXPECT_EQ(play, 0u);
  // Were it still playing, the next 500 ms would bring the cursor to frame 2,000.
  ASSERT_TRUE(plat_audio_stop(b));
  plat_headless_advance(500);
  ASSERT_TRUE(plat_audio_get_cursors(b, &play, nullptr));
  EXPECT_EQ(play, 0u);
  EXPECT_TRUE(plat_audio_set_frequency(b, 0));  // the buffer's own rate
  EXPECT_EQ(plat_headless_audio_buffer(b).frequency, 8000u);
  EXPECT_FALSE(plat_audio_set_frequency(b, 99));
  EXPECT_FALSE(plat_audio_set_frequency(b, 200001));
}

TEST_F(AudioLayer, VolumeAndPanGainsOnAConstantSignal) {
  // Volume and pan are hundredths of a decibel, so a gain is 10^(v / 2000). A positive pan lowers
  // the left side and a negative one the right, on top of the volume. In the last case the left
  // gets -600 - 2000 = -2600, a gain of about 0.05 (16384 becomes about 821), and the right keeps
  // -600, about 0.5 (8211).
  struct Case {
    int32_t volume, pan;
    double left, right;  // gains
  } cases[] = {
      {0, 0, 1.0, 1.0},
      {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
      {-2408, 0, std::pow(10.0, -1.204), std::pow(10.0, -1.204)},
      {-10000, 0, 0.0, 0.0},
      {0, -1204, 1.0, std::pow(10.0, -0.602)},
      {0, 1204, std::pow(10.0, -0.602), 1.0},
      {0, -10000, 1.0, 0.0},
      {0, 10000, 0.0, 1.0},
      {-600, 2000, std::pow(10.0, -1.3), std::pow(10.0, -0.3)},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty mix, so that index 0 is its own first frame and no earlier
    // buffer adds to it.
    plat_headless_reset();
    device = plat_audio_open();
    PlatAudioBuffer b = playing({1, 44100, 2, 16}, repeat16(16384, 4410));
    ASSERT_TRUE(plat_audio_set_volume(b, c.volume));
    ASSERT_TRUE(plat_audio_set_pan(b, c.pan));
    plat_headless_advance(10);
    const std::vector<int16_t> mix = plat_headless_audio_mix();
    // 10 ms at 44,100 Hz are 441 frames of two samples; index 880 below is the left sample of the
    // last one.
    ASSERT_EQ(mix.size(), 2u * 441);
    EXPECT_NEAR(mix[0], 16384 * c.left, 0.5) << c.volume << " cB, pan " << c.pan;
    EXPECT_NEAR(mix[1], 16384 * c.right, 0.5) << c.volume << " cB, pan " << c.pan;
    EXPECT_EQ(mix[880], mix[0]);
  }
  PlatAudioBuffer b = playing({1, 44100, 2, 16}, repeat16(0, 4));
  EXPECT_FALSE(plat_audio_set_volume(b, 1));
  EXPECT_FALSE(plat_audio_set_volume(b, -10001));
  EXPECT_FALSE(plat_audio_set_pan(b, 10001));
}

TEST_F(AudioLayer, SamplesReachTheMixExactlyAndSaturate) {
  // 8-bit stereo: (x - 128) x 256; 16-bit mono feeds both sides.
  playing({2, 44100, 2, 8}, {200, 60, 128, 255});
  playing({1, 44100, 2, 16}, s16({-1234, 100}));
  plat_headless_advance(1);  // 44 frames
  std::vector<int16_t> mix = plat_headless_audio_mix();
  ASSERT_GE(mix.size(), 4u);
  // Both buffers are two frames long and add up: 18432 - 1234 = 17198 on the left. The largest sum
  // here, 32512 + 100 = 32612, still fits in 16 bits, so nothing is clipped yet.
  EXPECT_EQ(mix[0], (200 - 128) * 256 - 1234);
  EXPECT_EQ(mix[1], (60 - 128) * 256 - 1234);
  EXPECT_EQ(mix[2], 0 + 100);
  EXPECT_EQ(mix[3], (255 - 128) * 256 + 100);
  // Two loud buffers together stay within 16 bits.
  plat_headless_reset();
  device = plat_audio_open();
  std::vector<uint8_t> loud = repeat16(30000, 1);
  std::vector<uint8_t> quiet = repeat16(-30000, 1);
  // Left is 30000 and right -30000 in both buffers, so the sums of 60000 and -60000 must stop at
  // the limits and not wrap around.
  for (int k = 0; k < 2; ++k) playing({2, 44100, 4, 16}, {loud[0], loud[1], quiet[0], quiet[1]});
  plat_headless_advance(1);
  mix = plat_headless_audio_mix();
  EXPECT_EQ(mix[0], 32767);
  EXPECT_EQ(mix[1], -32768);
}

TEST_F(AudioLayer, OtherRatesAreInterpolatedLinearly) {
  // At half the device rate each frame is met twice: once as itself, once
  // half way to the next.
  playing({1, 22050, 2, 16}, s16({0, 1000, 2000, 3000}));
  plat_headless_advance(1);
  const std::vector<int16_t> mix = plat_headless_audio_mix();
  // The last frame blends with the first one because the buffer loops: half way from 3000 to 0 is
  // 1500, and then the sequence starts again.
  const int expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(mix[2 * k], expected[k]) << "frame " << k;
}

TEST_F(AudioLayer, LocksAtAnyOffsetWrapAndAreRecorded) {
  const PlatAudioFormat f{1, 44100, 1, 8};
  PlatAudioBuffer b = plat_audio_create_buffer(f, 9);
  ASSERT_NE(b, 0u);
  PlatAudioLock l;
  // Bytes 7 and 8 make the first part, and the other three go on at offsets 0 to 2.
  ASSERT_TRUE(plat_audio_lock(b, 7, 5, &l));
  EXPECT_EQ(l.size1, 2u);
  EXPECT_EQ(l.size2, 3u);
  PlatAudioLock again;
  EXPECT_FALSE(plat_audio_lock(b, 0, 1, &again));  // one lock at a time
  const uint8_t bytes[] = {10, 11, 12, 13, 14};
  std::memcpy(l.part1, bytes, 2);
  std::memcpy(l.part2, bytes + 2, 3);
  ASSERT_TRUE(plat_audio_unlock(b, l));
  // An offset equal to the size is already outside, and a lock may not be longer than the buffer.
  EXPECT_FALSE(plat_audio_lock(b, 9, 1, &l));
  EXPECT_FALSE(plat_audio_lock(b, 0, 10, &l));
  // The refused locks leave no record, and the two parts are recorded as one run in the order they
  // were written.
  const auto locks = plat_headless_audio_locks();
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].buffer, b);
  EXPECT_EQ(locks[0].offset, 7u);
  EXPECT_EQ(locks[0].bytes, std::vector<uint8_t>(bytes, bytes + 5));
  ASSERT_TRUE(plat_audio_play_looping(b));
  plat_headless_advance(1);
  const std::vector<int16_t> mix = plat_headless_audio_mix();
  // The bytes that were not written read as 128, which is silence in 8-bit samples.
  const int ring[] = {12, 13, 14, 128, 128, 128, 128, 10, 11};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(mix[2 * k], (ring[k] - 128) * 256) << k;
  uint8_t frame = 0;
  plat_headless_advance(1);  // 88 frames: the play cursor is at frame 88 mod 9 = 7
  EXPECT_EQ(plat_audio_read_frame(b, &frame, 1), 1u);
  EXPECT_EQ(frame, 10);
  plat_audio_release_buffer(b);
  EXPECT_EQ(plat_audio_read_frame(b, &frame, 1), 0u);
}

TEST(HeadlessClock, PacedThreadsWakeAtTheirOwnTimes) {
  plat_headless_reset();
  // Read by the main thread without a lock, so the test relies on the advance returning only once
  // the paced thread sleeps again.
  std::vector<uint32_t> woke;
  std::atomic<bool> registered{false}, stop{false};
  std::thread t([&] {
    plat_clock_pace_thread(true);
    // Set after pacing is on: an advance made earlier could pass the wake times without waiting
    // for this thread.
    registered = true;
    while (!stop) {
      plat_sleep_ms(20);
      woke.push_back(plat_time_ms());
    }
    plat_clock_pace_thread(false);
  });
  while (!registered) std::this_thread::yield();
  plat_headless_advance(70);  // wakes at 20, 40 and 60, then the clock stands at 70
  EXPECT_EQ(plat_time_ms(), 70u);
  EXPECT_EQ(woke, (std::vector<uint32_t>{20, 40, 60}));
  for (int k = 0; k < 3; ++k) plat_sleep_ms(5);  // 75, 80 (a wake), 85
  EXPECT_EQ(woke.back(), 80u);
  // Set while the thread sleeps until 100. The advance from 85 to 105 wakes it, it records 100,
  // and only then does it see the flag and leave.
  stop = true;
  plat_headless_advance(20);
  t.join();
  EXPECT_EQ(woke.back(), 100u);
  plat_headless_set_time(10);  // back: nobody wakes
  EXPECT_EQ(plat_time_ms(), 10u);
}

}  // namespace
