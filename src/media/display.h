// The display: a 640 x 480 back surface in 16-bit RGB565 with its text canvas, shown once per
// frame by Flip. With a window it is a borderless full-screen window scaled by the largest whole
// factor; headless (tests, tools) it is the back surface alone.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/canvas.h"
#include "media/surface.h"

namespace wv {

// Errors raised by the display, with the display's fixed messages.
class EDirectDrawError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDXDraw {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  TDXDraw();
  ~TDXDraw();
  TDXDraw(const TDXDraw&) = delete;
  TDXDraw& operator=(const TDXDraw&) = delete;

  // Opens the display. Creates the window on first use unless headless. Raises EDirectDrawError.
  void Initialize();
  void Finalize();
  void Flip();
  bool Initialized() const { return initialized_; }

  TSurface& Surface() { return surface_; }
  // The back surface's text canvas, created with its defaults at its first use. Its settings
  // last for the display's whole life, through Finalize and Initialize.
  TCanvas& Canvas();
  int Height() const { return kHeight; }

  // Headless displays never open a window; Flip only counts.
  void SetHeadless(bool headless) { headless_ = headless; }
  bool Headless() const { return headless_; }
  uint64_t FlipCount() const { return flips_; }

  // Told when the surfaces were initialised or restored, so pictures are converted again.
  std::function<void()> OnRestore;

  // Window operations of the platform (no-ops headless).
  // Minimises the window. The window changes that come before the desktop has carried it out
  // (MinimizeSettled) are the minimise's own, not the player's.
  void Minimize();
  // Milliseconds since a minimise was asked for that has not been seen yet; -1 when none is.
  int64_t MinimizePendingMs() const;
  void MinimizeSettled();
  // Alt+Enter: full screen or a resizable window.
  void ToggleFullscreen();
  // Shows the last flipped picture again at the window's present size: after an expose, a
  // restore, a change of size or of mode. No frame is counted and none is paced.
  void Redraw();
  // Whether presenting waits for the vertical blank; otherwise Flip paces frames itself.
  bool WaitsForVerticalBlank() const;
  bool WindowVisible() const;
  // Handles a lost render target: the next Flip converts the pictures again; the last frame is
  // kept and shown again (Redraw).
  void DeviceLost() { lost_ = true; }
  // The render device itself was reset: it is made anew; the back surface and its canvas stay.
  void ResetDevice();
  // Writes what the player sees now (the last flipped picture) as RGB, 3 bytes a pixel.
  std::vector<uint8_t> ScreenRgb() const;

  struct Platform;  // the SDL side, defined in display.cpp

 private:
  bool initialized_ = false;
  bool headless_ = false;
  bool lost_ = false;
  uint64_t flips_ = 0;
  TSurface surface_;
  std::vector<uint16_t> shown_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace wv
