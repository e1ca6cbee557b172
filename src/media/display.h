// The display: a 640 x 480 back surface in 16-bit RGB565 with its text canvas, shown once per
// frame by Flip. With a window it is a borderless window covering the desktop (or, after
// Alt+Enter, a window the player sizes), the picture scaled by the largest whole factor or fitted
// to the window in 4:3; headless (tests, tools) it is the back surface alone.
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

// How the picture is scaled to the window. Whole: the largest whole factor that fits, every
// pixel a sharp square, black around it. Fit: as large as the window allows in 4:3; the picture
// is first enlarged by the smallest whole factor that reaches that size and then filtered down
// once, so an edge between two pixels is blended over at most one pixel of the screen.
// Auto: whole steps where they fill most of the output, Fit where whole steps would leave more
// than a quarter of its height unused (a 1024 x 768 or 1280 x 800 screen holds the picture only
// once, 480 of its 768 or 800 rows).
enum class TScaling : uint8_t { Whole, Fit, Auto };
// The scaling Auto comes to in an output of w x h pixels (Whole and Fit stay as they are).
TScaling ResolveScaling(TScaling scaling, int outWidth, int outHeight);

// Where the picture goes in an output of w x h pixels, and the whole factor it is enlarged by
// first (equal to the final size only when no filtering is needed).
struct TPictureFrame {
  int x = 0, y = 0, w = 0, h = 0;
  int step = 1;
  bool Filtered() const;
};
TPictureFrame PictureFrame(TScaling scaling, int outWidth, int outHeight);

// The window's mode and, for the window with a frame, its place and size (client area, desktop
// coordinates). placed is false while no place is known: the window is centred at 640 x 480.
struct TWindowPlace {
  bool fullscreen = true;
  bool placed = false;
  int x = 0, y = 0, w = 640, h = 480;
  bool operator==(const TWindowPlace&) const = default;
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
  // Whether the mode changed since the last call without the game asking at that moment: in a
  // browser full screen begins and ends when the browser says so (a request is answered later,
  // and the browser leaves full screen by itself on Esc). Always false on the desktop.
  bool TakeModeChange();
  // The window's mode and place: set before the first Initialize, it decides how the window
  // opens (later it is ignored); read, it is the window's present state (with the last place of
  // the window with a frame while it covers the desktop).
  void SetWindowPlace(const TWindowPlace& place);
  TWindowPlace WindowPlace() const;
  // The picture's scaling; a change shows at once.
  void SetScaling(TScaling scaling);
  TScaling Scaling() const { return scaling_; }
  // The scaling the picture is shown with now: Auto resolved for the window's present size
  // (a headless display shows 640 x 480, whole).
  TScaling ShownScaling() const;
  // What a window of w x h pixels shows of the last flipped picture with the present scaling,
  // as RGB, 3 bytes a pixel (drawn by SDL's software renderer the way the window draws it).
  std::vector<uint8_t> WindowPictureRgb(int w, int h) const;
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
  TScaling scaling_ = TScaling::Whole;
  uint64_t flips_ = 0;
  TSurface surface_;
  std::vector<uint16_t> shown_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace wv
