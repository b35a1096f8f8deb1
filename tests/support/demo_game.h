// The demo game's compiled program and pictures, written with the fixture
// writers; the demo maker (tools/make_demo.cpp) packs them into a game
// folder and the tests run it.
//
// The program: SYSTEM_START sets the frame rate, declares the counters,
// starts a second task and shows the background (a QCG of two zlib parts),
// a sprite (a 32-bit BMP with alpha), a badge (a PNG with alpha), a photo
// (a JPEG) and a spinner (an animated GIF with a transparent colour, its
// first frame shown) with the layer command; the main
// task then counts frames, calling a subroutine that works out the count's
// parity, moves the sprite along a row, and keeps the last key pressed and
// how long Space has been held, until Escape ends the game; the second task
// counts seconds, writes the count as a text, rolls a die and keeps the
// count in save data, loading it back; a third task, after a second, shows
// a message window and types a Japanese line into it, which stays there.
// Closing the window asks first. Its
// music, an Ogg Vorbis track in the pack, starts from SYSTEM_START with a
// fade-in and loops from a point after its start.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/image_writers.h"
#include "tests/support/program_writer.h"

// Variables of the demo.
enum : uint16_t {
  kDemoFrames = 1000,       // frames since the start
  kDemoSeconds = 1001,      // seconds since the start
  kDemoParity = 1002,       // parity of the frame count, set by PARITY
  kDemoLastKey = 1003,      // virtual-key code of the last key pressed
  kDemoSpaceHold = 1004,    // frames Space has been held (negative: released)
  kDemoSecondsText = 1005,  // the seconds as a text
  kDemoLoaded = 1006,       // the seconds loaded back from the save file
  kDemoDice = 1007,         // a die rolled each second
};

// The pictures in the demo's pack ("bg.png", a QCG; "sprite.bmp";
// "badge.png"; "photo.jpg"; "spinner.gif").
TestImage demo_background_image();
TestImage demo_sprite_image();
// The badge's pixels (alpha 0 or 255), stored as an RGBA PNG.
TestImage demo_badge_image();
// The photo's JPEG file (quality 90, 4:2:0).
std::vector<uint8_t> demo_photo_jpeg();
// The spinner's GIF file (four frames) and its first frame as it is drawn:
// colour index 0 is transparent.
std::vector<uint8_t> demo_spinner_gif();
TestImage demo_spinner_image();
constexpr int32_t kDemoBadgeX = 16, kDemoBadgeY = 16;
constexpr int32_t kDemoPhotoX = 464, kDemoPhotoY = 16;
constexpr int32_t kDemoSpinnerX = 16, kDemoSpinnerY = 400;
// Where the sprite stands after `frames` frames.
int32_t demo_sprite_x(int64_t frames);
constexpr int32_t kDemoSpriteY = 200;
// Where the copy of the sprite loaded from save data stands.
constexpr int32_t kDemoCopyX = 576;
constexpr int32_t kDemoCopyY = 416;
// What window 0 presents once the script has counted `frames` frames: the
// background with the opaque pixels of the others where the script put
// them (the photo as libjpeg decodes its file, the spinner's first frame),
// and the copy of the sprite loaded from save data in its corner.
TestImage demo_expected_picture(int64_t frames);

// The music: its member name, its length, where each loop starts and how
// long the fade-in lasts (ms), and the track itself (44,100 Hz stereo).
constexpr const char* kDemoMusicName = "bgm\\demo.ogg";
constexpr int32_t kDemoMusicLength = 4000;
constexpr int32_t kDemoMusicLoopStart = 1500;
constexpr int32_t kDemoMusicFadeIn = 1000;
std::vector<uint8_t> demo_music();

// The message: "こんにちは、QUOLENです。" (Shift-JIS), typed into a message
// window of its own from kDemoMessageDelay ms on.
constexpr const char* kDemoMessage = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41QUOLEN\x82\xc5\x82\xb7\x81\x42";
constexpr int32_t kDemoMessageDelay = 1000;
// Below the rows of the background that the desktop test compares, between
// the spinner and the copy of the sprite.
constexpr int32_t kDemoMessageX = 96, kDemoMessageY = 420;
constexpr int32_t kDemoMessageWidth = 448, kDemoMessageHeight = 48;

// The demo's window size by default.
GameProgram demo_game_program(int32_t width = 640, int32_t height = 480);
