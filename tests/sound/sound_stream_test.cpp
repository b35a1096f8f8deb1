// Streaming on the headless device, byte for byte: what each lock puts into
// the buffer and what the mix plays, for PCM in place, converted ADPCM and
// Ogg Vorbis, with loops, a negative start, an odd half size, pauses and
// the end of the last loop.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound/sound_fixture.h"

namespace {

using Streaming = SoundTest;

// The mix from frame `start` on: `frames` frames of interleaved left and
// right samples.
std::vector<int16_t> mix_from(uint64_t start, size_t frames) {
  // Frame f lies at mix[2 * f] and mix[2 * f + 1], hence the doubled start. Both ends are clamped
  // to the mix, so a mix that is too short gives a shorter vector and the caller's comparison
  // fails, instead of an iterator running past the end.
  const std::vector<int16_t> mix = plat_headless_audio_mix();
  const size_t at = 2 * static_cast<size_t>(start);
  std::vector<int16_t> out(mix.begin() + static_cast<std::ptrdiff_t>(std::min(at, mix.size())),
                           mix.begin() + static_cast<std::ptrdiff_t>(std::min(at + 2 * frames, mix.size())));
  return out;
}

// What the device should play for 16-bit stereo bytes, or 8-bit mono bytes,
// at full volume.
std::vector<int16_t> expected_mix(const std::vector<uint8_t>& bytes, uint16_t channels, uint16_t bits) {
  // One input frame gives one output frame, without resampling, so the bytes passed in have to be
  // at the device's own 44,100 Hz. A trailing partial frame is dropped.
  std::vector<int16_t> out;
  const size_t frame = channels * bits / 8;
  for (size_t k = 0; k + frame <= bytes.size(); k += frame) {
    int16_t l, r;
    if (bits == 16) {
      l = static_cast<int16_t>(bytes[k] | bytes[k + 1] << 8);
      r = channels == 2 ? static_cast<int16_t>(bytes[k + 2] | bytes[k + 3] << 8) : l;
    } else {
      // 8-bit samples are unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
      // 32512. A mono sample goes to both sides.
      l = static_cast<int16_t>((bytes[k] - 128) * 256);
      r = channels == 2 ? static_cast<int16_t>((bytes[k + 1] - 128) * 256) : l;
    }
    out.push_back(l);
    out.push_back(r);
  }
  return out;
}

// Plays 0 to 5 s once and then 1 to 5 s twice, 5 + 4 + 4 = 13 s, and holds both the bytes written
// and the mix against that sequence. The sixth second of the file must not be heard.
TEST_F(Streaming, ThreePlaysWithLoopPointsThenTheSoundEnds) {
  // 16-bit stereo at the device's rate: 176,400 bytes a second.
  const std::vector<uint8_t> pcm = pcm_ramp(2, 16, 6 * 44100);
  WavSpec w;
  w.channels = 2;
  w.rate = 44100;
  file("loop.wav", wav_file(w, pcm));
  ObjectNode* n = sound("loop", "loop.wav");
  SoundChannel* c = channel(n);
  ASSERT_EQ(c->state.load(), snd_state_loaded);
  EXPECT_EQ(c->length, 6000);
  EXPECT_EQ(c->opened_format, snd_opened_pcm);
  post(n, snd_request_loop_start, 1000);
  post(n, snd_request_loop_end, 5000);
  c->loop_count = 3;
  post(n, snd_request_loop_count, 3);
  post(n, snd_request_play, 0);
  cycle(0);
  const PlatAudioBuffer b = c->buffer;
  const uint64_t started_frame = plat_headless_audio_buffer(b).started_frame;
  const uint32_t started = plat_time_ms();
  ASSERT_EQ(c->state.load(), snd_state_playing);  // a fade of 0 ms is done in the same cycle
  // The device counts volume in hundredths of a decibel below full, so 0 is full volume, which the
  // comparison with the mix at the end relies on.
  EXPECT_EQ(plat_headless_audio_buffer(b).volume, 0);

  std::vector<int> loops_seen;
  // The lambda runs before each cycle and notes loops_played when it has changed. It notes before
  // it tests the state, so the counter's return to 0 at the unloading is caught as the last entry.
  ASSERT_TRUE(run_until([&] {
    if (loops_seen.empty() || loops_seen.back() != c->loops_played) loops_seen.push_back(c->loops_played);
    return c->state.load() == snd_state_unloaded;
  }));
  const uint32_t ended = plat_time_ms() - started;
  EXPECT_GE(ended, 13000u);
  // Three loop ends of at most one 20 ms cycle each give the 60 ms of room.
  EXPECT_LE(ended, 13060u);  // the tracker drops up to a cycle at each loop end
  EXPECT_EQ(loops_seen, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(c->buffer, 0u);
  EXPECT_EQ(c->loop_count, 0u);

  const size_t s1 = 176400, s5 = 5 * 176400;
  const std::vector<uint8_t> expected = cat({slice(pcm, 0, s5), slice(pcm, s1, s5), slice(pcm, s1, s5)});
  const std::vector<uint8_t> got = streamed({b});
  // The stream is written a half buffer at a time, so the last locks reach past the final loop
  // end. That excess has to be silence, which is 0 for 16-bit samples.
  ASSERT_GT(got.size(), expected.size());
  EXPECT_TRUE(slice(got, 0, expected.size()) == expected);
  EXPECT_EQ(slice(got, expected.size(), got.size()), std::vector<uint8_t>(got.size() - expected.size(), 0));
  // Every half was written before the mixer reached it: the device played
  // exactly the stream.
  const std::vector<int16_t> played = mix_from(started_frame, expected.size() / 4);
  EXPECT_TRUE(played == expected_mix(expected, 2, 16));
}

TEST_F(Streaming, EightBitMonoPlaysFromTheImageAndEndsInItsOwnSilence) {
  const std::vector<uint8_t> pcm = pcm_ramp(1, 8, 66150);  // 1.5 s
  WavSpec w;
  w.bits = 8;
  w.rate = 44100;
  file("blip.wav", wav_file(w, pcm));
  ObjectNode* n = sound("blip", "blip.wav");
  SoundChannel* c = channel(n);
  EXPECT_EQ(c->length, 1500);
  // The samples are used where they lie in the file image.
  EXPECT_EQ(c->pcm_data, c->file_image.get() + 44);
  uint64_t started_frame = 0;
  const PlatAudioBuffer b = play_to_end(n, &started_frame);
  const std::vector<uint8_t> got = streamed({b});
  // One byte is one frame here, so 88,200 bytes are 2 s: the 66,150 of the sound and at least
  // 22,050 of silence behind them.
  ASSERT_GE(got.size(), 2 * 44100u);
  EXPECT_TRUE(slice(got, 0, pcm.size()) == pcm);
  // Unsigned 8-bit silence is 128.
  EXPECT_EQ(slice(got, pcm.size(), got.size()), std::vector<uint8_t>(got.size() - pcm.size(), 0x80));
  EXPECT_TRUE(mix_from(started_frame, pcm.size()) == expected_mix(pcm, 1, 8));
}

// The first half of 11,025 bytes ends on the low byte of a 16-bit sample and the second opens with
// its high byte. Joined in the order of the locks, the bytes still have to equal the source.
TEST_F(Streaming, OddHalvesKeepTheBytesContinuous) {
  // 16-bit mono at 11,025 Hz: a buffer of 22,050 bytes, halves of 11,025.
  const std::vector<uint8_t> pcm = pcm_ramp(1, 16, 25000);
  WavSpec w;
  w.rate = 11025;
  file("odd.wav", wav_file(w, pcm));
  ObjectNode* n = sound("odd", "odd.wav");
  SoundChannel* c = channel(n);
  ASSERT_EQ(c->buffer_size, 22050u);
  const PlatAudioBuffer b = play_to_end(n);
  const auto locks = locks_of(b);
  ASSERT_GE(locks.size(), 5u);
  for (size_t k = 0; k < locks.size(); ++k) {
    // The locks alternate between the two halves, beginning with the one at offset 0.
    EXPECT_EQ(locks[k].offset, k % 2 ? 11025u : 0u);
    EXPECT_EQ(locks[k].bytes.size(), 11025u);
  }
  // The loop end is a whole number of ms: what lies beyond it is not played.
  EXPECT_EQ(c->length, 2267);
  // 25,000 frames last 2,267.57 ms, cut to 2,267. That makes 49,987 bytes, rounded down to the
  // whole sample at 49,986, so the last 14 of the 50,000 bytes stay unplayed.
  const size_t audible = 2267 * 22050 / 1000 / 2 * 2;
  const std::vector<uint8_t> got = streamed({b});
  EXPECT_TRUE(slice(got, 0, audible) == slice(pcm, 0, audible));
  EXPECT_EQ(slice(got, audible, got.size()), std::vector<uint8_t>(got.size() - audible, 0));
}

TEST_F(Streaming, NegativeStartPlaysSilenceFirstAndCountsFromIt) {
  const std::vector<uint8_t> pcm = pcm_ramp(2, 16, 16000);  // 2 s at 8 kHz
  WavSpec w;
  w.channels = 2;
  file("late.wav", wav_file(w, pcm));
  ObjectNode* n = sound("late", "late.wav");
  SoundChannel* c = channel(n);
  post(n, snd_request_start, -500);
  post(n, snd_request_play, 0);
  cycle(0);
  EXPECT_EQ(c->start, -500);
  // The sound runs at 32,000 bytes a second, so -500 ms stands for a position of -16,000 bytes,
  // and the expected stream below opens with as many zeros.
  EXPECT_EQ(c->bytes_played * 1000 / c->bytes_per_second, -500);
  run_for(1000);
  // One second of cycles from -500 ms leads to 500 ms; the tolerance is one cycle.
  EXPECT_NEAR(static_cast<double>(c->bytes_played * 1000 / c->bytes_per_second), 500.0, 20.0);
  const std::vector<uint8_t> got = streamed({c->buffer});
  const std::vector<uint8_t> expected = cat({std::vector<uint8_t>(16000, 0), pcm});
  // Both sides are cut to the shorter length, so it does not matter how far the file has been
  // streamed by now.
  EXPECT_TRUE(slice(got, 0, std::min(got.size(), expected.size())) == slice(expected, 0, got.size()));
}

// The whole sound is already 16-bit PCM after loading, before any play. A pause gives up the
// device buffer and keeps the position in bytes_played; the resume fills a buffer from there.
TEST_F(Streaming, ConvertedAdpcmPausesAndResumesWhereItWas) {
  const AdpcmWav a = ima_adpcm_wav(sweep_signal(1, 22050, 3 * 22050), 1, 22050);
  file("voice.wav", a.file);
  ObjectNode* n = sound("voice", "voice.wav");
  SoundChannel* c = channel(n);
  ASSERT_EQ(c->state.load(), snd_state_loaded) << (boxes().empty() ? "" : boxes().back());
  EXPECT_EQ(c->opened_format, snd_opened_converted);
  EXPECT_EQ(c->format.tag, 1);
  EXPECT_EQ(c->format.bits, 16);
  EXPECT_EQ(c->format.channels, 1);
  EXPECT_EQ(c->format.rate, 22050u);
  std::vector<uint8_t> decoded(a.decoded.size() * 2);
  std::memcpy(decoded.data(), a.decoded.data(), decoded.size());
  ASSERT_EQ(c->pcm_size, decoded.size());
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), c->pcm_data));

  post(n, snd_request_play, 0);
  cycle(0);
  const PlatAudioBuffer first = c->buffer;
  run_for(1000);
  post(n, snd_request_pause, 1);
  cycle();
  EXPECT_EQ(c->buffer, 0u);
  EXPECT_NE(c->pause_stamp, 0u);
  const int64_t paused_at = c->bytes_played;
  run_for(500);
  EXPECT_EQ(c->bytes_played, paused_at);
  // Counted before the resume, so the check of the first buffer further down covers just the bytes
  // it was given up to then.
  const size_t before = streamed({first}).size();
  post(n, snd_request_pause, 0);
  ASSERT_EQ(cycle(), 0) << (boxes().empty() ? "" : boxes().back());
  ASSERT_NE(c->buffer, 0u);
  EXPECT_EQ(c->pause_stamp, 0u);
  const auto after = locks_of(c->buffer);
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(slice(streamed({first}), 0, before) == slice(decoded, 0, before));
  // The resumed buffer starts at the paused position, in whole ms.
  const int64_t ms = paused_at * 1000 / c->bytes_per_second;
  // At 44,100 bytes a second the offset is rounded down to a whole 2-byte sample: 1,010 ms gives
  // 44,541 and so 44,540. An odd offset would join bytes of two different samples.
  const size_t at = static_cast<size_t>(ms * 44100 / 1000 / 2 * 2);
  EXPECT_TRUE(after[0].bytes == slice(decoded, at, at + after[0].bytes.size()));
}

// A refill has to go on at the very sample where the one before it stopped. A gap, a repeat or a
// decoder started anew would show against the file decoded in one go.
TEST_F(Streaming, OggRefillsEqualOneContinuousDecode) {
  const std::vector<uint8_t> ogg = ogg_vorbis_file(sweep_signal(2, 44100, 3 * 44100), 2, 44100);
  const std::vector<uint8_t> whole = ogg_decode_all(ogg);
  ASSERT_EQ(whole.size(), 3u * 44100 * 4);
  file("music.ogg", ogg);
  ObjectNode* n = sound("music", "music.ogg");
  SoundChannel* c = channel(n);
  EXPECT_EQ(c->opened_format, snd_opened_ogg);
  EXPECT_EQ(c->length, 3000);
  uint64_t started_frame = 0;
  const PlatAudioBuffer b = play_to_end(n, &started_frame);
  const std::vector<uint8_t> got = streamed({b});
  // The decoder stops within one short piece of the loop end.
  const size_t compared = whole.size() - 32;
  // The 32 bytes left out are 8 stereo frames; the comparison of the mix leaves out the same ones.
  EXPECT_TRUE(slice(got, 0, compared) == slice(whole, 0, compared));
  EXPECT_TRUE(mix_from(started_frame, compared / 4) == expected_mix(slice(whole, 0, compared), 2, 16));
}

TEST_F(Streaming, OggResumesAtItsSample) {
  const std::vector<uint8_t> ogg = ogg_vorbis_file(sweep_signal(2, 44100, 4 * 44100), 2, 44100);
  const std::vector<uint8_t> whole = ogg_decode_all(ogg);
  file("music.ogg", ogg);
  ObjectNode* n = sound("music", "music.ogg");
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 0);
  cycle(0);
  // 1,230 is no multiple of the 20 ms step: run_for makes 62 cycles, which is 1,240 ms, and the
  // pausing cycle adds 20 more. The position is therefore read from the channel and not assumed.
  run_for(1230);
  post(n, snd_request_pause, 1);
  cycle();
  const int64_t ms = c->bytes_played * 1000 / c->bytes_per_second;
  run_for(300);
  post(n, snd_request_pause, 0);
  ASSERT_EQ(cycle(), 0);
  const auto after = locks_of(c->buffer);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(c->start, ms);
  // The time becomes a sample index first and a byte offset after: 1,250 ms gives sample 55,125
  // and offset 220,500. Scaling the time to bytes directly could land inside a 4-byte frame.
  const size_t sample = static_cast<size_t>(static_cast<double>(ms) / 1000.0 * 44100);
  EXPECT_TRUE(after[0].bytes == slice(whole, sample * 4, sample * 4 + after[0].bytes.size()));
}

TEST_F(Streaming, AChainedOggIsRefusedWithItsBox) {
  const std::vector<int16_t> s = sweep_signal(1, 22050, 22050);
  file("chain.ogg", cat({ogg_vorbis_file(s, 1, 22050, 1), ogg_vorbis_file(s, 1, 22050, 2)}));
  // The load is posted by hand because sound() drops the result of its cycle, and here the 1 that
  // ends the thread is part of the check.
  ObjectNode* n = node("chain");
  channel(n)->kind = snd_kind_ogg;
  snd_post_request_name(n, snd_request_load, "chain.ogg");
  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(quit_requested.load(), 1);
  // This is the text of code -1045, which carries no error number.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"DEBUG Message: 複数曲連結OGGには対応していません。"}));
}

// Files the opening refuses, each with the box of its code.
struct BadFile {
  const char* name;
  // The extension selects the kind of the channel, and with it the opening that is tested.
  std::string file;
  std::vector<uint8_t> bytes;
  // Negative, as snd_error_text takes it; the box shows it without the sign, 10030 for -10030.
  int32_t code;
};

// Under a default WavSpec these samples run at 8 kHz and 16,000 bytes a second, so 800 frames last
// 100 ms.
std::vector<uint8_t> pcm16(size_t frames) { return pcm_ramp(1, 16, static_cast<uint32_t>(frames)); }
std::vector<uint8_t> wav(WavSpec w, size_t frames = 800) { return wav_file(w, pcm16(frames)); }
// Takes a plain function pointer, so the lambdas given to it cannot capture; each starts from a
// default WavSpec and changes what its case needs.
WavSpec with(void (*f)(WavSpec&)) {
  WavSpec w;
  f(w);
  return w;
}

// Each row has to end the thread with exactly one box, the one of its code. A data chunk in front
// of fmt gets the same code as no data at all, -10080.
TEST_F(Streaming, DamagedFilesGetTheirCodes) {
  const std::vector<BadFile> cases = {
      {"empty file", "a.wav", {}, -10030},
      {"not RIFF", "a.wav", wav(with([](WavSpec& w) { w.riff = "RIFX"; })), -10040},
      {"shorter than a header", "a.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, -10040},
      {"RIFF but not WAVE", "a.wav", wav(with([](WavSpec& w) { w.form = "AVI "; })), -10050},
      {"no fmt", "a.wav", wav(with([](WavSpec& w) { w.omit_fmt = true; })), -10060},
      {"no data", "a.wav", wav(with([](WavSpec& w) { w.omit_data = true; })), -10080},
      {"data before fmt", "a.wav", wav(with([](WavSpec& w) { w.data_before_fmt = true; })), -10080},
      {"fmt of 12 bytes", "a.wav",
       wav(with([](WavSpec& w) { w.fmt_body = std::vector<uint8_t>{1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0}; })),
       -10090},
      {"RIFF size past a short fmt", "a.wav", wav(with([](WavSpec& w) {
         // Four bytes hold just the tag and the channel count, while the RIFF size claims almost 4
         // GB. The code stays that of a short fmt chunk, whatever the outer size says.
         w.fmt_body = std::vector<uint8_t>{1, 0, 1, 0};
         w.riff_size = 0xFFFFFFF0u;
       })),
       -10090},
      {"an unknown format tag", "a.wav", wav(with([](WavSpec& w) { w.tag = 0x1234; })), -10200},
      {"24-bit PCM", "a.wav", wav(with([](WavSpec& w) { w.bits = 24; })), -1120},
      {"three channels", "a.wav", wav(with([](WavSpec& w) { w.channels = 3; })), -1120},
      {"block align that does not fit", "a.wav", wav(with([](WavSpec& w) { w.block_align = 3; })), -1120},
      {"a rate of 0", "a.wav", wav(with([](WavSpec& w) { w.rate = 0; })), -1120},
      {"a rate of 4 GHz", "a.wav", wav(with([](WavSpec& w) { w.rate = 0xFFFFFFFFu; })), -1120},
      {"ADPCM without a block size", "a.wav", wav(with([](WavSpec& w) {
         w.tag = 0x11;
         w.bits = 4;
         w.block_align = 0;
       })),
       -10340},
      {"not Ogg at all", "a.ogg", wav(WavSpec{}), -1030},
      {"Ogg cut after its headers", "a.ogg", slice(ogg_vorbis_file(sweep_signal(1, 8000, 8000), 1, 8000), 0, 200),
       -1030},
  };
  for (const BadFile& bad : cases) {
    SCOPED_TRACE(bad.name);
    // The case before has requested the quit and shown a box, so each one needs a new set-up.
    // TearDown comes first because gtest has already run SetUp, and the last SetUp is left for
    // gtest's own TearDown.
    TearDown();
    SetUp();
    file(bad.file, bad.bytes);
    ObjectNode* n = node("bad");
    channel(n)->kind = bad.file.ends_with(".ogg") ? snd_kind_ogg : snd_kind_wav;
    snd_post_request_name(n, snd_request_load, bad.file);
    EXPECT_EQ(cycle(), 1);
    const std::string text = plat_sjis_to_utf8(msg_format(snd_error_text(bad.code).c_str(), {-bad.code}));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"DEBUG Message: " + text}));
  }
}

TEST_F(Streaming, OddChunksAndShortDataStillPlay) {
  struct Case {
    const char* name;
    WavSpec wav;
    size_t frames;   // in the file
    size_t present;  // samples the channel gets
  };
  std::vector<Case> cases;
  WavSpec odd;
  // These chunks have the odd sizes 3, 1 and 5. RIFF pads a chunk to an even length without
  // counting the pad byte in its size, so a walk that forgets it misses the next chunk.
  odd.before_fmt = {{"LIST", {1, 2, 3}, {}}, {"junk", {9}, {}}};
  odd.before_data = {{"fact", {1, 2, 3, 4, 5}, {}}};
  // What follows the data must not be taken for samples: 801 frames have to give a pcm_size of
  // 1,602.
  odd.after_data = {{"smpl", {7}, {}}};
  cases.push_back({"odd chunks around the data", odd, 801, 801});
  WavSpec extended;
  extended.extended = true;
  cases.push_back({"the 18-byte fmt form", extended, 400, 400});
  WavSpec long_claim;
  // The header claims 1,000,000 bytes where the file holds 600, so the size has to be cut to what
  // is there.
  long_claim.data_size = 1000000;
  cases.push_back({"a data size past the end", long_claim, 300, 300});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    const std::vector<uint8_t> pcm = pcm16(k.frames);
    file("a.wav", wav_file(k.wav, pcm));
    ObjectNode* n = sound("a", "a.wav");
    SoundChannel* c = channel(n);
    ASSERT_EQ(c->state.load(), snd_state_loaded);
    ASSERT_EQ(c->pcm_size, k.present * 2);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), c->pcm_data));
    // Playing ends at a whole ms: 801 samples last 100.125 ms, which gives a length of 100 ms,
    // 1,600 bytes and so 800 samples heard.
    const size_t audible = static_cast<size_t>(c->length * 16000 / 1000) / 2 * 2;
    const PlatAudioBuffer b = play_to_end(n);
    EXPECT_TRUE(slice(streamed({b}), 0, audible) == slice(pcm, 0, audible));
  }
}

TEST_F(Streaming, LoopValuesOutsideTheSoundAreBounded) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm16(8000)));  // 1 s
  ObjectNode* n = sound("a", "a.wav");
  SoundChannel* c = channel(n);
  post(n, snd_request_loop_end, 99999);
  post(n, snd_request_start, 1000);
  post(n, snd_request_loop_start, 5000);
  cycle(0);
  // The loop end is cut to the length, while a start or loop start at or past the end falls back
  // to 0; cut to the end, it would leave nothing to play.
  EXPECT_EQ(c->loop_end, 1000);
  EXPECT_EQ(c->start, 0);
  EXPECT_EQ(c->loop_start, 0);
  // Before loading nothing is taken.
  ObjectNode* m = node("b");
  post(m, snd_request_loop_end, 5);
  post(m, snd_request_loop_count, 5);
  cycle(0);
  EXPECT_EQ(channel(m)->loop_end, 0);
  EXPECT_EQ(channel(m)->loops_left, 0);
}

// A loop that ends at 0 has no bytes to give, so a fill that went round until its half was full
// would never return. The buffer gets silence and the channel stays in the playing state.
TEST_F(Streaming, AnEmptyLoopPlaysSilenceWithoutHanging) {
  WavSpec w;
  const std::vector<uint8_t> pcm = pcm16(8000);
  file("a.wav", wav_file(w, pcm));
  ObjectNode* n = sound("a", "a.wav");
  SoundChannel* c = channel(n);
  post(n, snd_request_loop_end, 0);
  post(n, snd_request_play, 0);
  EXPECT_EQ(run_for(2000), 0);
  EXPECT_EQ(c->state.load(), snd_state_playing);
  const std::vector<uint8_t> got = streamed({c->buffer});
  ASSERT_GE(got.size(), 16000u);
  EXPECT_EQ(got, std::vector<uint8_t>(got.size(), 0));
  // A loop end before the position (set while playing) neither reads a
  // negative length nor passes the samples.
  TearDown();
  SetUp();
  file("a.wav", wav_file(w, pcm));
  // TearDown has freed the sound tree, so the node and channel of the first part are gone and both
  // pointers have to be fetched again.
  n = sound("a", "a.wav");
  c = channel(n);
  post(n, snd_request_play, 0);
  run_for(600);
  post(n, snd_request_loop_end, 100);
  EXPECT_EQ(run_for(2000), 0);
  EXPECT_EQ(c->state.load(), snd_state_playing);
}

// If the three or more plays of a.wav were carried over, they would already exceed the single play
// allowed to b.wav. That play lasts 500 ms, so 2,000 ms are ample for it to end.
TEST_F(Streaming, ANewFileCountsItsPlaysAfresh) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm16(2000)));  // 250 ms
  file("b.wav", wav_file(w, pcm16(4000)));
  ObjectNode* n = sound("a", "a.wav");
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 0);
  run_for(1000);  // endless: about four plays
  EXPECT_GE(c->loops_played, 3);
  snd_post_request_name(n, snd_request_load, "b.wav");
  // Two cycles are needed: the first unloads the old file, the second loads the new one.
  cycle();
  cycle();
  ASSERT_EQ(c->state.load(), snd_state_loaded);
  c->loop_count = 1;
  post(n, snd_request_loop_count, 1);
  post(n, snd_request_play, 0);
  EXPECT_TRUE(run_until([&] { return c->state.load() == snd_state_unloaded; }, 2000));
}

TEST_F(Streaming, APausedChannelLoadedAgainResumesWithoutError) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm16(16000)));
  file("b.wav", wav_file(w, pcm16(16000)));
  ObjectNode* n = sound("a", "a.wav");
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 0);
  run_for(400);
  post(n, snd_request_pause, 1);
  cycle();
  ASSERT_NE(c->pause_stamp, 0u);
  // The load takes two cycles with the play waiting behind it; the five cycles of the next run_for
  // leave room for both before the resume is posted.
  snd_post_request_name(n, snd_request_load, "b.wav");
  post(n, snd_request_play, 0);
  run_for(100);
  post(n, snd_request_pause, 0);
  // The resume answers a pause made under a.wav. It must not end the thread or raise a box, and
  // b.wav, 2 s long, has to be playing afterwards.
  EXPECT_EQ(run_for(400), 0) << (boxes().empty() ? "" : boxes().back());
  EXPECT_EQ(c->state.load(), snd_state_playing);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Streaming, AFolderPausesAndResumesWhatIsBelowIt) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm16(40000)));
  // The folder is made before the sound below it, and node gives it a channel of its own, to which
  // the pause requests are posted.
  ASSERT_NE(node("voice", 1), nullptr);
  ObjectNode* n = sound("voice/a", "a.wav");
  ObjectNode* folder = obj_find_path(sound_tree_root, "S0/voice", 1);
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 0);
  run_for(300);
  post(folder, snd_request_pause, 1);
  EXPECT_EQ(run_for(500), 0) << (boxes().empty() ? "" : boxes().back());
  EXPECT_EQ(c->buffer, 0u);
  const int64_t held = c->bytes_played;
  // The child's own flag stays 0 although its buffer is gone: the pause belongs to the folder, so
  // resuming the folder is enough to bring the child back.
  EXPECT_EQ(c->paused, 0);
  post(folder, snd_request_pause, 0);
  EXPECT_EQ(run_for(300), 0);
  EXPECT_NE(c->buffer, 0u);
  EXPECT_GT(c->bytes_played, held);
}

}  // namespace
