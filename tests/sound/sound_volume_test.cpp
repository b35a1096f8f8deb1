// Volumes along the tree, pan and pitch as device values, and fades on the
// virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/sound/sound_fixture.h"

namespace {

TEST(SoundLaws, VolumePanAndPitchValues) {
  // The expected values fit 4000 x log10(v / 256) with the fraction dropped: 64 gives 4000 x
  // log10(1/4) = -2408.2, so -2408. Zero and below give the floor of -10000, and anything above
  // 256 counts as 256.
  const struct {
    int32_t v, centibels;
  } volumes[] = {{256, 0}, {64, -2408}, {128, -1204}, {1, -9632}, {2, -8428}, {0, -10000}, {-5, -10000}, {300, 0}};
  for (const auto& c : volumes) EXPECT_EQ(snd_volume_centibels(c.v), c.centibels) << c.v;
  // Pan mirrors the volume law around 256: 128 gives -1204, and 384, equally far on the other
  // side, gives 1204. Values outside 0 to 512 give the centre, 0, and not the nearer end.
  const struct {
    int64_t p;
    int32_t centibels;
  } pans[] = {{0, -10000}, {128, -1204}, {256, 0}, {384, 1204}, {511, 9632}, {512, 10000}, {513, 0}, {600, 0}, {-1, 0}};
  for (const auto& c : pans) EXPECT_EQ(snd_pan_centibels(c.p), c.centibels) << c.p;
  // Pitch runs from half the rate at 0 to one and a half times at 512, that is rate x (256 + p) /
  // 512. Fractions go up here: 11025 at 255 is 11003.47 and gives 11004. Outside 0 to 512 the rate
  // stays as it is.
  const struct {
    uint32_t rate;
    int64_t p;
    uint32_t hz;
  } pitches[] = {{44100, 0, 22050},   {44100, 128, 33075}, {44100, 256, 44100}, {44100, 512, 66150},
                 {44100, 600, 44100}, {44100, -3, 44100},  {11025, 0, 5513},    {11025, 255, 11004}};
  for (const auto& c : pitches) EXPECT_EQ(snd_pitch_frequency(c.rate, c.p), c.hz) << c.rate << " " << c.p;
}

// Helpers that bring a sound either to full-volume playback or just to a node with its file, so
// that a test can post the first play itself.
class Volumes : public SoundTest {
 protected:
  ObjectNode* playing(const std::string& path, uint32_t rate = 44100) {
    WavSpec w;
    w.rate = rate;
    std::string name = path + ".wav";
    // The path may name a folder, so "music/a" gets the flat file name "music_a.wav".
    std::replace(name.begin(), name.end(), '/', '_');
    // Four seconds of one constant sample, so a level in the mix depends on volume alone and not
    // on the play position.
    file(name, wav_file(w, pcm_constant(1, 16, rate * 4, 16384)));
    ObjectNode* n = sound(path, name);
    post(n, snd_request_play, 0);
    // The posted play is carried out by a cycle; without this one the channel would have no buffer
    // for device_of to read.
    cycle();
    return n;
  }
  // Returns the device state by value, so it has to be called again after each cycle.
  static PlatHeadlessAudioBuffer device_of(const ObjectNode* n) {
    return plat_headless_audio_buffer(snd_channel(n)->buffer);
  }
  // A loaded sound "a" of four seconds at 8 kHz.
  ObjectNode* loaded() {
    WavSpec w;
    file("a.wav", wav_file(w, pcm_constant(1, 16, 32000, 1000)));
    return sound("a", "a.wav");
  }
};

TEST_F(Volumes, FoldersScaleWhatIsBelowThem) {
  ObjectNode* music = node("music", 1);
  ObjectNode* a = playing("music/a");
  ObjectNode* b = playing("b");
  post(music, snd_request_volume, 128);
  post(a, snd_request_volume, 128);
  cycle();
  // 128 of 256 in the folder times 128 of 256 in the sound: 128 x 128 / 256 = 64.
  EXPECT_EQ(snd_effective_volume(a), 64);
  EXPECT_EQ(device_of(a).volume, -2408);
  EXPECT_EQ(device_of(b).volume, 0);
  // A folder that does not count silences everything below it, and a sound
  // that does not count is silent too.
  channel(music)->group_enable = 0;
  // The flag was written straight into the channel, so the same volume is posted again before the
  // device value is checked.
  post(music, snd_request_volume, 128);
  cycle();
  EXPECT_EQ(snd_effective_volume(a), 0);
  EXPECT_EQ(device_of(a).volume, -10000);
  channel(b)->group_enable = 0;
  post(b, snd_request_volume, 256);
  cycle();
  EXPECT_EQ(device_of(b).volume, 0);  // a sound's own request applies its value
  EXPECT_EQ(snd_effective_volume(b), 0);
  // The mix follows: a at -2408 cB plays 16,384 at 10^(-2408/2000).
  channel(music)->group_enable = 1;
  post(music, snd_request_volume, 128);
  cycle();
  plat_headless_advance(10);
  const std::vector<int16_t> mix = plat_headless_audio_mix();
  // b adds its full 16,384 and a about 1,024, a sixteenth, so the sample is near 17,408.
  EXPECT_NEAR(mix[mix.size() - 2], 16384 + 16384 * std::pow(10.0, -2408 / 2000.0), 1.0);
}

TEST_F(Volumes, PanAndPitchReachTheDevice) {
  ObjectNode* a = playing("a", 22050);
  post(a, snd_request_pan, 384);
  post(a, snd_request_pitch, 0);
  cycle();
  EXPECT_EQ(device_of(a).pan, 1204);
  EXPECT_EQ(device_of(a).frequency, 11025u);
  EXPECT_EQ(channel(a)->pan, 384u);
  EXPECT_EQ(channel(a)->pitch, 0u);
  post(a, snd_request_pitch, 700);
  cycle();
  // 700 is out of range, which brings back the file's own 22,050 Hz instead of keeping the earlier
  // 11,025.
  EXPECT_EQ(device_of(a).frequency, 22050u);
  // A channel that is not loaded keeps them as they were.
  ObjectNode* b = node("b");
  post(b, snd_request_pan, 10);
  cycle();
  EXPECT_EQ(channel(b)->pan, 256u);
}

TEST_F(Volumes, AFadeInFollowsTheClock) {
  ObjectNode* n = loaded();
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 1000);
  // A cycle of 0 ms takes the request without moving the fade, so the level is still 0.
  cycle(0);
  EXPECT_EQ(c->state.load(), snd_state_fading);
  // Integer division makes this 262, not 262.144, which is why the fade ends slightly after its
  // 1,000 ms.
  EXPECT_EQ(c->fade_rate, 256 * 1024 / 1000);
  EXPECT_EQ(c->volume, 0);
  EXPECT_EQ(plat_headless_audio_buffer(c->buffer).volume, -10000);
  cycle(500);
  EXPECT_EQ(c->volume, 500 * 262 / 1024);
  EXPECT_EQ(plat_headless_audio_buffer(c->buffer).volume, snd_volume_centibels(127));
  cycle(500);
  EXPECT_EQ(c->state.load(), snd_state_fading);  // 1,000 x 262 / 1,024 is 255
  // At 1,020 ms the product is 260, past the target, so the level is held at 256 and the fade
  // ends.
  cycle(20);
  EXPECT_EQ(c->state.load(), snd_state_playing);
  EXPECT_EQ(c->volume, 256);
  EXPECT_EQ(plat_headless_audio_buffer(c->buffer).volume, 0);
}

TEST_F(Volumes, AFadeWithoutTimeIsDoneInItsCycle) {
  ObjectNode* n = playing("a");
  SoundChannel* c = channel(n);
  post(n, snd_request_fade_target, 100);
  post(n, snd_request_play, 0);
  cycle(0);
  EXPECT_EQ(c->state.load(), snd_state_playing);
  EXPECT_EQ(c->volume, 100);
  post(n, snd_request_fade_out, 0);
  cycle(0);
  EXPECT_EQ(c->state.load(), snd_state_unloaded);
  EXPECT_EQ(c->buffer, 0u);
  // Unloading puts the volume back to 256; neither the 100 nor the faded-out 0 remains.
  EXPECT_EQ(c->volume, 256);
}

TEST_F(Volumes, FadingOutWhileFadingInUsesTheLevel) {
  ObjectNode* n = loaded();
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 1000);
  cycle(0);
  cycle(500);
  ASSERT_EQ(c->volume, 127);
  // Rate -256 per 1,000 ms from 127: down in about half the time.
  post(n, snd_request_fade_out, 1000);
  cycle(0);
  EXPECT_EQ(c->state.load(), snd_state_fading_out);
  EXPECT_EQ(c->fade_rate, -256 * 1024 / 1000);
  // 480 x 262 / 1,024 is 122, which leaves about 5 of the 127; the next 20 ms use that up.
  cycle(480);
  EXPECT_EQ(c->state.load(), snd_state_fading_out);
  cycle(20);
  EXPECT_EQ(c->state.load(), snd_state_unloaded);
}

TEST_F(Volumes, PlayingDuringAFadeOutStartsOverOneCycleLater) {
  ObjectNode* n = playing("a");
  SoundChannel* c = channel(n);
  post(n, snd_request_volume, 200);
  run_for(300);
  post(n, snd_request_fade_out, 1000);
  cycle();
  run_for(200);
  ASSERT_EQ(c->state.load(), snd_state_fading_out);
  const int32_t request = post(n, snd_request_play, 400);
  cycle();
  EXPECT_EQ(c->state.load(), snd_state_unloaded);  // stopped at once
  EXPECT_EQ(c->buffer, 0u);
  // The first cycle just stops the old playback and leaves the play request in the ring, so the
  // second cycle can start it on an unloaded channel.
  EXPECT_EQ(sound_ring[request].done.load(), 0);
  cycle();
  EXPECT_EQ(sound_ring[request].done.load(), 1);
  EXPECT_EQ(c->state.load(), snd_state_fading);  // from the start again
  // 16-bit mono at 44,100 Hz is about 88 bytes per ms, so this allows one 20 ms cycle of playback
  // and rules out the old position.
  EXPECT_LE(c->bytes_played, 20 * 88);
  EXPECT_EQ(c->fade_target, 200);  // the volume at which the fade-out began
  run_for(420);
  EXPECT_EQ(c->state.load(), snd_state_playing);
  EXPECT_EQ(c->volume, 200);
}

TEST_F(Volumes, AFadeHeldByAPauseGoesOnWhereItStopped) {
  ObjectNode* n = playing("a");
  SoundChannel* c = channel(n);
  post(n, snd_request_fade_out, 1000);
  cycle(0);
  cycle(200);
  const int32_t at = c->volume;
  post(n, snd_request_pause, 1);
  // Longer than the rest of the fade, so a fade that counted paused time would have ended here.
  run_for(2000);
  EXPECT_EQ(c->volume, at);
  EXPECT_EQ(c->state.load(), snd_state_fading_out);
  post(n, snd_request_pause, 0);
  cycle(20);
  // 20 ms at 262 / 1,024 per ms is about 5 steps; 12 leaves room for rounding and one more such
  // cycle.
  EXPECT_LE(at - c->volume, 12);
  EXPECT_GT(at - c->volume, 0);
}

TEST_F(Volumes, PlayingAgainWhileFadingToTheLevelStillArrives) {
  ObjectNode* n = loaded();
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 1000);
  cycle(0);
  cycle(300);
  // The target equals the level: a rate from the level would be 0.
  post(n, snd_request_play, 1000);
  cycle(0);
  EXPECT_GT(c->fade_rate, 0);
  run_for(1100);
  EXPECT_EQ(c->state.load(), snd_state_playing);
  // The level was 76 (300 x 262 / 1,024) when the second play came; the fade must still end at 256
  // and not stay there.
  EXPECT_EQ(c->volume, 256);
}

TEST_F(Volumes, AFolderFadesAndItsSoundsFollow) {
  ObjectNode* music = node("music", 1);
  ObjectNode* a = playing("music/a");
  // A folder in state 0 has no fade to end; played, it can fade out.
  post(music, snd_request_fade_out, 200);
  cycle(0);
  EXPECT_EQ(channel(music)->state.load(), snd_state_unloaded);
  post(music, snd_request_play, 0);
  cycle(0);
  EXPECT_EQ(channel(music)->state.load(), snd_state_playing);
  post(music, snd_request_fade_out, 200);
  cycle(0);
  EXPECT_EQ(channel(music)->state.load(), snd_state_fading_out);
  cycle(100);
  // The folder's sounds follow its volume one cycle later.
  const int32_t half = channel(music)->volume;
  // The rate is -256 x 1,024 / 200 = -1310, so 100 ms take off 127 and leave about 129.
  EXPECT_NEAR(half, 128, 2);
  cycle(20);
  // The sound's own volume is 256, so its effective volume equals the folder's.
  EXPECT_EQ(plat_headless_audio_buffer(channel(a)->buffer).volume, snd_volume_centibels(half));
  EXPECT_EQ(run_for(200), 0);
  EXPECT_EQ(channel(music)->state.load(), snd_state_unloaded);
  // Its sounds end silent and keep playing.
  EXPECT_EQ(channel(a)->state.load(), snd_state_playing);
  EXPECT_EQ(plat_headless_audio_buffer(channel(a)->buffer).volume, -10000);
  EXPECT_TRUE(boxes().empty());
  // And in again.
  post(music, snd_request_play, 100);
  EXPECT_EQ(run_for(200), 0);
  EXPECT_EQ(channel(music)->state.load(), snd_state_playing);
  EXPECT_EQ(plat_headless_audio_buffer(channel(a)->buffer).volume, 0);
}

}  // namespace
