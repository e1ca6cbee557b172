#include "media/display.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files.h"
#include "media/window_icon.h"
#include "media/timer.h"

namespace wv {

struct TDXDraw::Platform {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool vsync = false;
  int refreshHz = 60;
  TFramePacer pacer;
  bool fullscreen = true;
  uint64_t minimizeAskedAt = 0;  // SDL ticks of a minimise not yet seen; 0 for none
  int frameLog = -1;             // WYNBALL_FRAME_LOG, see FrameLog

  Platform() {
    // With WYNBALL_FRAME_LOG naming a file, the refresh rate ("hz N") and the time each paced
    // frame goes out ("out MICROSECONDS") are written there: the tests and the pacing bench
    // read the frame-to-frame intervals from it.
    if (const char* path = std::getenv("WYNBALL_FRAME_LOG"); path && *path)
      frameLog = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  void FrameLog(const char* what, uint64_t value) {
    if (frameLog < 0) return;
    const std::string line = std::string(what) + " " + std::to_string(value) + "\n";
    WriteAll(frameLog, reinterpret_cast<const uint8_t*>(line.data()), line.size());
  }

  bool CreateRenderer(std::string& why) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
      why = "Primary Surface cannot be made: " + std::string(SDL_GetError());
      return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // Where the driver cannot wait for the vertical blank, SDL stands in for it by waiting whole
    // milliseconds (16 ms at 60 Hz: 62.5 frames a second). Only a swap interval that the GL
    // driver took is a real wait; otherwise the display paces its frames itself.
    vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && info.name && std::strncmp(info.name, "opengl", 6) == 0 &&
            SDL_GL_GetSwapInterval() != 0;
    if (!vsync) SDL_RenderSetVSync(renderer, 0);
    SDL_DisplayMode mode{};
    const int displayIndex = std::max(0, SDL_GetWindowDisplayIndex(window));
    refreshHz = (SDL_GetCurrentDisplayMode(displayIndex, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
    pacer.SetRate(SDL_GetPerformanceFrequency(), refreshHz);
    if (!vsync) FrameLog("hz", uint64_t(refreshHz));
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (!texture) {
      why = "Surface cannot be made: " + std::string(SDL_GetError());
      DestroyRenderer();
      return false;
    }
    return true;
  }

  // Puts a 640 x 480 picture on the window at the largest whole scale that fits, centred on black.
  void Show(const uint16_t* pixels, bool paced) {
    SDL_UpdateTexture(texture, nullptr, pixels, kWidth * 2);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    int ow = kWidth, oh = kHeight;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const int scale = std::max(1, std::min(ow / kWidth, oh / kHeight));
    SDL_Rect dst{(ow - kWidth * scale) / 2, (oh - kHeight * scale) / 2, kWidth * scale, kHeight * scale};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    if (paced && !vsync) {
      // No vertical blank to wait for: the frame waits until a refresh period has passed since
      // the frame before went out. The last millisecond is waited out by polling the counter, so
      // the frame goes out close to its time: lateness delays every later frame, as none is
      // brought forward to make up for it.
      const uint64_t freq = SDL_GetPerformanceFrequency();
      uint64_t now = SDL_GetPerformanceCounter();
      const uint64_t due = pacer.Due(now);
      for (; now < due; now = SDL_GetPerformanceCounter()) {
        const uint64_t ms = (due - now) * 1000 / freq;
        SDL_Delay(ms > 1 ? uint32_t(ms - 1) : 0);
      }
      pacer.WentOut(now);
      FrameLog("out", now / freq * 1000000 + now % freq * 1000000 / freq);
    }
    SDL_RenderPresent(renderer);
  }

  void DestroyRenderer() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
  }
  ~Platform() {
    DestroyRenderer();
    if (frameLog >= 0) close(frameLog);
    if (window) SDL_DestroyWindow(window);
  }
};

TDXDraw::TDXDraw() : platform_(std::make_unique<Platform>()) {}
TDXDraw::~TDXDraw() { Finalize(); }

TCanvas& TDXDraw::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(surface_);
  return *canvas_;
}

void TDXDraw::Initialize() {
  Finalize();
  if (!headless_) {
    Platform& p = *platform_;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw EDirectDrawError("Display mode cannot be changed (640x480 16bit): " + std::string(SDL_GetError()));
    if (!p.window) {
      // A borderless window covering the desktop, then desktop full screen: this covers the
      // screen with and without a window manager, and changes no screen mode.
      SDL_Rect desk{0, 0, kWidth, kHeight};
      if (SDL_GetDisplayBounds(0, &desk) != 0) desk = SDL_Rect{0, 0, kWidth, kHeight};
      // It stays hidden until its renderer exists: making a GL renderer makes the window anew,
      // and the desktop should see one window, not a first one that vanishes at once.
      p.window = SDL_CreateWindow("Wynball-Vezozozi", desk.x, desk.y, desk.w, desk.h,
                                  SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
      if (!p.window)
        throw EDirectDrawError("Primary Surface cannot be made: " + std::string(SDL_GetError()));
      SetGameWindowIcon(p.window);
      SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      p.fullscreen = true;
    }
    SDL_ShowCursor(SDL_DISABLE);
    std::string why;
    if (!p.CreateRenderer(why)) {
      Finalize();
      throw EDirectDrawError(why);
    }
    p.pacer.Restart();
    if (SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN) SDL_ShowWindow(p.window);
  }
  surface_.SetSize(kWidth, kHeight);
  surface_.Fill(0);
  shown_.assign(size_t(kWidth) * kHeight, 0);
  // The text canvas keeps its font, size, colour and brush: a display opened again (after the
  // web page, a restore) draws every text exactly as before.
  if (canvas_) canvas_->Release();
  initialized_ = true;
  lost_ = false;
  if (OnRestore) OnRestore();
}

void TDXDraw::Finalize() {
  if (platform_) platform_->DestroyRenderer();
  initialized_ = false;
  if (canvas_) canvas_->Release();
}

void TDXDraw::Flip() {
  if (!initialized_) return;
  if (canvas_) canvas_->Release();
  if (lost_) {
    // The pictures are converted again. The back surface lives in the program's memory and
    // keeps its frame through the loss, so the screen never turns black for it.
    lost_ = false;
    if (OnRestore) OnRestore();
  }
  ++flips_;
  std::memcpy(shown_.data(), surface_.Pixels().data(), shown_.size() * 2);
  Platform& p = *platform_;
  if (headless_ || !p.renderer) return;

  p.Show(shown_.data(), true);
}

void TDXDraw::Redraw() {
  Platform& p = *platform_;
  if (!initialized_ || headless_ || !p.renderer) return;
  p.Show(shown_.data(), false);
}

void TDXDraw::ResetDevice() {
  Platform& p = *platform_;
  if (!initialized_ || headless_ || !p.window) return;
  // The renderer and its texture are gone: make them anew; the back surface and its canvas stay.
  p.DestroyRenderer();
  std::string why;
  if (!p.CreateRenderer(why)) throw EDirectDrawError(why);
  lost_ = true;
}

void TDXDraw::Minimize() {
  Platform& p = *platform_;
  if (!p.window) return;
  SDL_MinimizeWindow(p.window);
  p.minimizeAskedAt = std::max<uint64_t>(1, SDL_GetTicks64());
}

int64_t TDXDraw::MinimizePendingMs() const {
  const Platform& p = *platform_;
  return p.minimizeAskedAt ? int64_t(SDL_GetTicks64() - p.minimizeAskedAt) : -1;
}

void TDXDraw::MinimizeSettled() { platform_->minimizeAskedAt = 0; }

void TDXDraw::ToggleFullscreen() {
  Platform& p = *platform_;
  if (!p.window) return;
  p.fullscreen = !p.fullscreen;
  SDL_SetWindowFullscreen(p.window, p.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!p.fullscreen) {
    // A window with a frame that the player can resize; never smaller than the picture.
    SDL_SetWindowBordered(p.window, SDL_TRUE);
    SDL_SetWindowResizable(p.window, SDL_TRUE);
    SDL_SetWindowMinimumSize(p.window, kWidth, kHeight);
    SDL_SetWindowSize(p.window, kWidth, kHeight);
    SDL_SetWindowPosition(p.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    SDL_SetWindowResizable(p.window, SDL_FALSE);
    SDL_SetWindowBordered(p.window, SDL_FALSE);
    SDL_Rect desk;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(p.window)), &desk) == 0) {
      SDL_SetWindowPosition(p.window, desk.x, desk.y);
      SDL_SetWindowSize(p.window, desk.w, desk.h);
    }
  }
  // The last picture at once at the new size; the window's own resize events show it again.
  Redraw();
}

bool TDXDraw::WaitsForVerticalBlank() const { return platform_->renderer && platform_->vsync; }

bool TDXDraw::WindowVisible() const {
  return platform_ && platform_->window &&
         !(SDL_GetWindowFlags(platform_->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

std::vector<uint8_t> TDXDraw::ScreenRgb() const {
  std::vector<uint8_t> rgb;
  rgb.reserve(shown_.size() * 3);
  for (uint16_t c : shown_) {
    rgb.push_back(Red8(c));
    rgb.push_back(Green8(c));
    rgb.push_back(Blue8(c));
  }
  return rgb;
}

}  // namespace wv
