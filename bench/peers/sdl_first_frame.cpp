// The peer of the start-up benchmark: a bare SDL program that opens a window
// of the given size and presents one frame (a streamed texture of that
// size, as the engine presents its picture), then writes the same trace line
// the engine writes after its first present, and waits to be asked to end.
//   sdl_first_frame WIDTH HEIGHT TRACE_FILE
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::atoi(argv[1]),
                                   std::atoi(argv[2]), SDL_WINDOW_SHOWN);
  if (!w) return 1;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
  SDL_Texture* t = nullptr;
  if (r) {
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x40);
    if (t) SDL_UpdateTexture(t, nullptr, pixels.data(), width * 4);
    SDL_RenderClear(r);
    if (t) SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
  }
  if (FILE* f = std::fopen(argv[3], "a")) {
    std::fprintf(f, "frame presented\n");
    std::fclose(f);
  }
  SDL_Event e;
  while (SDL_WaitEvent(&e))
    if (e.type == SDL_QUIT) break;
  if (t) SDL_DestroyTexture(t);
  if (r) SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
