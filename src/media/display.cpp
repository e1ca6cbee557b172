#include "media/display.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include "media/application.h"
#include "media/pixelcopy.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/files.h"
#include "media/window_icon.h"
#include "media/timer.h"

namespace wv {

bool TPictureFrame::Filtered() const { return w != TDXDraw::kWidth * step || h != TDXDraw::kHeight * step; }

TScaling ResolveScaling(TScaling scaling, int ow, int oh) {
  if (scaling != TScaling::Auto) return scaling;
  // An output smaller than the picture (a phone, a small browser window): whole steps would cut
  // the picture off, the fitted scaling shows all of it.
  if (ow > 0 && oh > 0 && (ow < TDXDraw::kWidth || oh < TDXDraw::kHeight)) return TScaling::Fit;
  oh = std::max(oh, 1);
  const int step = std::max(1, std::min(std::max(ow, 1) / TDXDraw::kWidth, oh / TDXDraw::kHeight));
  // Unused rows above a quarter of the height: fitted.
  return int64_t(oh - TDXDraw::kHeight * step) * 4 > int64_t(oh) ? TScaling::Fit : TScaling::Whole;
}

TPictureFrame PictureFrame(TScaling scaling, int ow, int oh) {
  constexpr int kW = TDXDraw::kWidth, kH = TDXDraw::kHeight;
  ow = std::max(ow, 1);
  oh = std::max(oh, 1);
  scaling = ResolveScaling(scaling, ow, oh);
  TPictureFrame f;
  if (scaling == TScaling::Whole) {
    f.step = std::max(1, std::min(ow / kW, oh / kH));
    f.w = kW * f.step;
    f.h = kH * f.step;
  } else {
    // The largest 4:3 box in the output, then the smallest whole factor that reaches it.
    if (int64_t(ow) * 3 <= int64_t(oh) * 4) {
      f.w = ow;
      f.h = std::max(1, int(int64_t(ow) * 3 / 4));
    } else {
      f.h = oh;
      f.w = std::max(1, int(int64_t(oh) * 4 / 3));
    }
    f.step = std::max({1, (f.w + kW - 1) / kW, (f.h + kH - 1) / kH});
  }
  f.x = (ow - f.w) / 2;
  f.y = (oh - f.h) / 2;
  return f;
}

namespace {

// Draws the 640 x 480 picture texture into the renderer's output, centred on black, as the
// scaling asks. A filtered picture is first copied pixel for pixel (nearest) into enlarged, a
// render target of the whole-factor size kept between frames, which is then filtered down once.
void ComposePicture(SDL_Renderer* r, SDL_Texture* picture, SDL_Texture*& enlarged, TScaling scaling) {
  int ow = TDXDraw::kWidth, oh = TDXDraw::kHeight;
  SDL_GetRendererOutputSize(r, &ow, &oh);
  const TPictureFrame f = PictureFrame(scaling, ow, oh);
  const SDL_Rect dst{f.x, f.y, f.w, f.h};
  SDL_Texture* source = picture;
  if (f.Filtered()) {
    const int ew = TDXDraw::kWidth * f.step, eh = TDXDraw::kHeight * f.step;
    int tw = 0, th = 0;
    if (enlarged && (SDL_QueryTexture(enlarged, nullptr, nullptr, &tw, &th) != 0 || tw != ew || th != eh)) {
      SDL_DestroyTexture(enlarged);
      enlarged = nullptr;
    }
    if (!enlarged) {
      enlarged = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, ew, eh);
      if (enlarged) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
    }
    if (enlarged && SDL_SetRenderTarget(r, enlarged) == 0) {
      SDL_RenderCopy(r, picture, nullptr, nullptr);
      SDL_SetRenderTarget(r, nullptr);
      source = enlarged;
    } else {
      // No render target on this renderer: the picture is filtered directly, softer but whole.
      SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
    }
  }
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, source, nullptr, &dst);
  SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
}

// The place of a window with a frame as it may open: at least 640 x 480, and where most of it
// can be seen on one of the screens (a screen that is gone is not looked for); otherwise centred.
SDL_Rect UsablePlace(const TWindowPlace& place) {
  SDL_Rect want{place.x, place.y, std::max(place.w, TDXDraw::kWidth), std::max(place.h, TDXDraw::kHeight)};
  const int centred = int(SDL_WINDOWPOS_CENTERED);
  if (!place.placed) return SDL_Rect{centred, centred, TDXDraw::kWidth, TDXDraw::kHeight};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds, seen;
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&want, &bounds, &seen) &&
        int64_t(seen.w) * seen.h * 2 >= int64_t(want.w) * want.h)
      return want;
  }
  return SDL_Rect{centred, centred, want.w, want.h};
}

// The screen that holds the middle of a kept place; the first screen when none does.
int DisplayOf(const TWindowPlace& place) {
  if (!place.placed) return 0;
  const SDL_Point middle{place.x + place.w / 2, place.y + place.h / 2};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&middle, &bounds)) return i;
  }
  return 0;
}

// WYNBALL_REFRESH_HZ=N (1 to 1000) paces the frames at N per second instead of the display's
// refresh rate: the tests record rounds at the rates of real screens (30 to 240 Hz) on a virtual
// display that reports 60. 0 when unset or not such a number; the display's rate is used then.
int AskedRefreshHz() {
  const char* asked = std::getenv("WYNBALL_REFRESH_HZ");
  if (!asked || !*asked) return 0;
  char* end = nullptr;
  const long hz = std::strtol(asked, &end, 10);
  return (*end == '\0' && hz >= 1 && hz <= 1000) ? int(hz) : 0;
}

}  // namespace

struct TDXDraw::Platform {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Texture* enlarged = nullptr;  // the whole-factor picture that fitted scaling filters down
  std::vector<uint32_t> wide;     // the picture widened to 32 bits for the texture (browser)
  bool texture565 = false;        // the texture takes the 16-bit picture as it is (browser)
  bool vsync = false;
  int refreshHz = 60;
  TFramePacer pacer;
  TWindowPlace place;  // the mode, and the last place of the window with a frame
  uint64_t minimizeAskedAt = 0;  // SDL ticks of a minimise not yet seen; 0 for none
  TLogFile frameLog;             // WYNBALL_FRAME_LOG, see FrameLog
  bool modeChanged = false;      // the browser changed full screen since the game last asked

  Platform() {
    // With WYNBALL_FRAME_LOG naming a file, the refresh rate ("hz N") and the time each paced
    // frame goes out ("out MICROSECONDS") are written there: the tests and the pacing bench
    // read the frame-to-frame intervals from it.
    if (const char* path = std::getenv("WYNBALL_FRAME_LOG"); path && *path)
      frameLog.Open(path);
  }
  void FrameLog(const char* what, uint64_t value) {
    if (!frameLog.IsOpen()) return;
    frameLog.Write(std::string(what) + " " + std::to_string(value) + "\n");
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
#ifdef __EMSCRIPTEN__
    // In a browser every pass of the loop runs at the page's animation frame, which is the
    // display's refresh: the picture goes out with it, and waiting here would stall the page.
    vsync = true;
#endif
    const int askedHz = AskedRefreshHz();
#ifndef __EMSCRIPTEN__
    // A rate asked for by the tests is paced here, whatever the driver could wait for.
    if (askedHz > 0) vsync = false;
#endif
    if (!vsync) SDL_RenderSetVSync(renderer, 0);
    SDL_DisplayMode mode{};
    const int displayIndex = std::max(0, SDL_GetWindowDisplayIndex(window));
    refreshHz = (SDL_GetCurrentDisplayMode(displayIndex, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
    if (askedHz > 0) refreshHz = askedHz;
    pacer.SetRate(SDL_GetPerformanceFrequency(), refreshHz);
    if (!vsync) FrameLog("hz", uint64_t(refreshHz));
#ifdef __EMSCRIPTEN__
    // SDL's WebGL renderer has no 16-bit texture: it would widen each picture to 32 bits pixel
    // by pixel and upload twice the bytes. WebGL itself takes 5-6-5 pixels: SDL's texture is
    // made anew in that format and the picture goes up as it is (see Show). Where that fails
    // the picture is widened here by whole bytes (ExpandRgb565) instead.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    texture565 = false;
    if (texture && SDL_GL_BindTexture(texture, nullptr, nullptr) == 0) {
      while (glGetError() != GL_NO_ERROR) {
      }
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
      texture565 = glGetError() == GL_NO_ERROR;
      SDL_GL_UnbindTexture(texture);
      if (!texture565) {
        // The texture as SDL made it, again in its own format.
        SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
      }
    }
#else
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
#endif
    if (!texture) {
      why = "Surface cannot be made: " + std::string(SDL_GetError());
      DestroyRenderer();
      return false;
    }
    return true;
  }

  // Puts a 640 x 480 picture on the window, scaled as asked, centred on black.
  void Show(const uint16_t* pixels, bool paced, TScaling scaling) {
#ifdef __EMSCRIPTEN__
    if (texture565 && SDL_GL_BindTexture(texture, nullptr, nullptr) == 0) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
      SDL_GL_UnbindTexture(texture);
    } else {
      wide.resize(size_t(kWidth) * kHeight);
      ExpandRgb565(pixels, wide.data(), wide.size());
      SDL_UpdateTexture(texture, nullptr, wide.data(), kWidth * 4);
    }
#else
    SDL_UpdateTexture(texture, nullptr, pixels, kWidth * 2);
#endif
    ComposePicture(renderer, texture, enlarged, scaling);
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

  // The window with a frame where it is now, while it has one. In full screen the kept place
  // moves along to the screen the game covers (its size kept), so the next start and the next
  // window come on that screen.
  void RememberPlace() {
    if (window && place.fullscreen) {
      const int shown = SDL_GetWindowDisplayIndex(window);
      SDL_Rect bounds;
      if (shown >= 0 && shown != DisplayOf(place) && SDL_GetDisplayBounds(shown, &bounds) == 0) {
        place.w = std::min(std::max(place.w, int(kWidth)), bounds.w);
        place.h = std::min(std::max(place.h, int(kHeight)), bounds.h);
        place.x = bounds.x + (bounds.w - place.w) / 2;
        place.y = bounds.y + (bounds.h - place.h) / 2;
        place.placed = true;
      }
    }
    if (!window || place.fullscreen) return;
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN)) return;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    place.placed = true;
  }

  // A window manager puts a new window's frame where the window was asked to be, so its client
  // area would land lower and to the right by the frame's size at every start. Once the frame's
  // size is known (or after a moment without a window manager), the client area is moved to its
  // kept place.
  void SettlePlace() {
    const SDL_Rect at = UsablePlace(place);
    for (int i = 0; i < 25; ++i) {
      SDL_PumpEvents();
      int top = 0, left = 0;
      if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0 && (top > 0 || left > 0)) break;
      SDL_Delay(10);
    }
    SDL_SetWindowPosition(window, at.x, at.y);
  }

  // A window with a frame that the player can resize, never smaller than the picture, at its
  // last place (centred at 640 x 480 when none is known).
  void MakeFramed() {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowResizable(window, SDL_TRUE);
    SDL_SetWindowMinimumSize(window, kWidth, kHeight);
    const SDL_Rect at = UsablePlace(place);
    SDL_SetWindowSize(window, at.w, at.h);
    SDL_SetWindowPosition(window, at.x, at.y);
  }

  void DestroyRenderer() {
    if (enlarged) SDL_DestroyTexture(enlarged);
    enlarged = nullptr;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
  }
  ~Platform() {
    DestroyRenderer();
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
      // Or, when the player left it so, a window with a frame at its last place.
      // Full screen covers the screen the kept place is on (the first one when none is known).
      SDL_Rect desk{0, 0, kWidth, kHeight};
      if (SDL_GetDisplayBounds(DisplayOf(p.place), &desk) != 0) desk = SDL_Rect{0, 0, kWidth, kHeight};
#ifdef __EMSCRIPTEN__
      // In a browser the window is the page's canvas: it follows the size of the browser's
      // window, and full screen is the player's choice (Alt+Enter or the page's button).
      p.window = SDL_CreateWindow("Wynball-Vezozozi", 0, 0, desk.w, desk.h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
      if (!p.window)
        throw EDirectDrawError("Primary Surface cannot be made: " + std::string(SDL_GetError()));
      p.place.fullscreen = false;
      // The mode is what the browser says it is: it also enters and leaves full screen without
      // the game (its own Esc, the page's button), and a request it refuses changes nothing.
      emscripten_set_fullscreenchange_callback(
          EMSCRIPTEN_EVENT_TARGET_DOCUMENT, &p, 0,
          [](int, const EmscriptenFullscreenChangeEvent* e, void* data) -> EM_BOOL {
            Platform& shown = *static_cast<Platform*>(data);
            if (shown.place.fullscreen != bool(e->isFullscreen)) {
              shown.place.fullscreen = e->isFullscreen;
              shown.modeChanged = true;
            }
            return 0;
          });
#else
      const SDL_Rect at = p.place.fullscreen ? desk : UsablePlace(p.place);
      // It stays hidden until its renderer exists: making a GL renderer makes the window anew,
      // and the desktop should see one window, not a first one that vanishes at once.
      p.window = SDL_CreateWindow("Wynball-Vezozozi", at.x, at.y, at.w, at.h,
                                  SDL_WINDOW_HIDDEN | (p.place.fullscreen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE));
      if (!p.window)
        throw EDirectDrawError("Primary Surface cannot be made: " + std::string(SDL_GetError()));
      SetGameWindowIcon(p.window);
      if (p.place.fullscreen) SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      else SDL_SetWindowMinimumSize(p.window, kWidth, kHeight);
#endif
    }
    SDL_ShowCursor(SDL_DISABLE);
    std::string why;
    if (!p.CreateRenderer(why)) {
      Finalize();
      throw EDirectDrawError(why);
    }
    p.pacer.Restart();
    if (SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN) {
      SDL_ShowWindow(p.window);
      if (!p.place.fullscreen && p.place.placed) p.SettlePlace();
    }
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

  p.Show(shown_.data(), true, scaling_);
}

void TDXDraw::Redraw() {
  Platform& p = *platform_;
  if (!initialized_ || headless_ || !p.renderer) return;
  p.Show(shown_.data(), false, scaling_);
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
#ifdef __EMSCRIPTEN__
  // The page's canvas has no frame and no size of its own to set: it follows the browser. What
  // the key does depends on the page's state this moment (its report of a change comes a frame
  // later, see Initialize), whoever brought it about. SDL keeps its own idea of the mode, which
  // the browser's own changes and refusals can leave behind: where it still holds full screen,
  // it is told of the window first, or it would take a request for one already done.
  EmscriptenFullscreenChangeEvent now{};
  const bool full = emscripten_get_fullscreen_status(&now) == EMSCRIPTEN_RESULT_SUCCESS && now.isFullscreen;
  const bool sdlFull = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (full && !sdlFull) {
    emscripten_exit_fullscreen();  // entered by the page's own button
  } else {
    if (sdlFull) SDL_SetWindowFullscreen(p.window, 0);
    if (!full) {
      SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      // Where the page may not have full screen at all (a frame without the permission), SDL
      // hears so at once and takes its mode back; a refusal that comes later the page tells.
      if (!(SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN))
        TApplication::ShowError("Der Browser erlaubt hier kein Vollbild.");
    }
  }
  Redraw();
  return;
#endif
  p.RememberPlace();
  p.place.fullscreen = !p.place.fullscreen;
  if (!p.place.fullscreen) {
    p.MakeFramed();
  } else {
    SDL_SetWindowFullscreen(p.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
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

void TDXDraw::SetWindowPlace(const TWindowPlace& place) {
  Platform& p = *platform_;
  if (p.window) return;  // the open window is the player's now
  p.place = place;
}

bool TDXDraw::TakeModeChange() {
  return std::exchange(platform_->modeChanged, false);
}

TWindowPlace TDXDraw::WindowPlace() const {
  platform_->RememberPlace();
  return platform_->place;
}

void TDXDraw::SetScaling(TScaling scaling) {
  scaling_ = scaling;
  Redraw();
}

TScaling TDXDraw::ShownScaling() const {
  int ow = kWidth, oh = kHeight;
  if (platform_ && platform_->renderer) SDL_GetRendererOutputSize(platform_->renderer, &ow, &oh);
  return ResolveScaling(scaling_, ow, oh);
}

std::vector<uint8_t> TDXDraw::WindowPictureRgb(int w, int h) const {
  std::vector<uint8_t> rgb;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = out ? SDL_CreateSoftwareRenderer(out) : nullptr;
  SDL_Texture* picture = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                           : nullptr;
  if (picture && !shown_.empty()) {
    SDL_UpdateTexture(picture, nullptr, shown_.data(), kWidth * 2);
    SDL_Texture* enlarged = nullptr;
    ComposePicture(r, picture, enlarged, scaling_);
    SDL_RenderFlush(r);
    if (enlarged) SDL_DestroyTexture(enlarged);
    rgb.reserve(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(out->pixels) + size_t(y) * size_t(out->pitch));
      for (int x = 0; x < w; ++x) {
        rgb.push_back(uint8_t(row[x] >> 16));
        rgb.push_back(uint8_t(row[x] >> 8));
        rgb.push_back(uint8_t(row[x]));
      }
    }
  }
  if (picture) SDL_DestroyTexture(picture);
  if (r) SDL_DestroyRenderer(r);
  if (out) SDL_FreeSurface(out);
  return rgb;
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
