// The desktop audio device: SDL2 plays 16-bit stereo at 44,100 Hz and its
// callback runs the mixer core.
#include "platform/audio.h"

#include <SDL.h>

#include "platform/common/audio_mixer.h"
#include "platform/common/backend_hooks.h"

struct PlatAudioDevice {
  SDL_AudioDeviceID id = 0;
};

namespace {

PlatAudioDevice device;

void SDLCALL fill(void*, Uint8* stream, int len) {
  audio_mixer_render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
}

}  // namespace

PlatAudioDevice* plat_audio_open() {
  if (device.id != 0) return &device;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fill;
  SDL_AudioSpec have{};
  // SDL converts to whatever the hardware takes.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // What the callback has mixed is heard about one device buffer later.
  audio_mixer_start(44100, have.samples);
  device.id = id;
  SDL_PauseAudioDevice(id, 0);
  return &device;
}

void plat_audio_close(PlatAudioDevice* d) {
  if (d == nullptr || d->id == 0) return;
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
    SDL_CloseAudioDevice(d->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  d->id = 0;
  audio_mixer_stop();
}

void plat_backend_audio_sync() {}
void plat_backend_audio_unlocked(uint32_t, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t) {}
