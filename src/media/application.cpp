#include "media/application.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "common/message.h"
#include "common/open_url.h"

namespace wv {
namespace {

// SIGHUP (a closed terminal, a logout) ends the game like SIGTERM: the message loop sees the
// flag and runs the close handler, which saves the table.
volatile std::sig_atomic_t hangupPending = 0;
extern "C" void OnHangup(int) { hangupPending = 1; }

// Windows has no hang-up signal: closing the window or logging off reaches the game as a quit.
[[maybe_unused]] void CatchHangup() {
#ifdef SIGHUP
  struct sigaction old{};
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;  // nohup stays in force
  struct sigaction sa{};
  sa.sa_handler = OnHangup;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
#endif
}

}  // namespace

bool TApplication::StartVideo(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    error = SDL_GetError();
    return false;
  }
  // SDL falls back to an invisible driver when there is no display at all; the game would then
  // run where nobody can see it. Only a run that asks for such a driver gets one.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    error = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  // Optional: without joystick support the game goes on with the keyboard. Gamepads are known by
  // SDL's game-controller mappings (its own database, and SDL_GAMECONTROLLERCONFIG).
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  return true;
}

void TApplication::StartAudio() {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) SDL_InitSubSystem(SDL_INIT_AUDIO);
}

void TApplication::Shutdown() { SDL_Quit(); }

void TApplication::ShowError(const std::string& message, const std::string& detail) {
  PrintMessage(message);
  if (!detail.empty()) PrintMessage("Einzelheiten: " + detail);
#ifdef __EMSCRIPTEN__
  // The page shows it beside the game, without stopping it as a dialog would.
  EM_ASM({ if (Module["showMessage"]) Module["showMessage"](UTF8ToString($0)); }, message.c_str());
  return;
#endif
  // A message box only where a desktop can show one; never in a run without a display.
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen")) return;
  if (const char* off = std::getenv("WYNBALL_NO_DIALOGS"); off && *off && std::strcmp(off, "0")) return;
  // The box draws its text in the character set of the locale the environment names; under
  // "C" it would end at the first umlaut. It then gets a UTF-8 locale for the time it shows.
  const TMessageLocale how = MessageLocale();
  std::string text = WrappedMessage(message);
  if (how.spellOut) text = SpellOutUmlauts(text);
  const TScopedMessageLocale locale(how);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Wynball-Vezozozi", text.c_str(), nullptr);
}

std::string TApplication::PlayerText(const std::exception& error, std::string& detail, bool playsOn) {
  detail.clear();
  const std::string goesOn = playsOn ? " Das Spiel läuft weiter; tritt der Fehler wieder auf, starte es neu." : "";
  if (dynamic_cast<const EDirectDrawError*>(&error)) {
    detail = error.what();
    return "Die Anzeige lässt sich nicht öffnen. Prüfe, ob die grafische Oberfläche (X11 oder Wayland) läuft "
           "und ihr Grafiktreiber arbeitet." + goesOn;
  }
  if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    detail = fs->what();
    std::string text = "Ein Zugriff auf ";
    if (fs->path1().empty()) {
      text += "eine Datei";
    } else {
      text += '"';
      text += fs->path1().string();
      text += '"';
    }
    text += " ist misslungen (";
    text += ErrorCodeText(fs->code());
    text += ").";
    return text + " Prüfe, ob du dort lesen und schreiben darfst." + goesOn;
  }
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    detail = error.what();
    return "Der Speicher reicht nicht aus; schließe andere Programme." + goesOn;
  }
  if (const auto* sys = dynamic_cast<const std::system_error*>(&error)) {
    detail = sys->what();
    return "Ein Systemaufruf ist misslungen (" + ErrorCodeText(sys->code()) + ")." + goesOn;
  }
  // The game's own errors are runtime errors with German text; everything else (a logic error,
  // a range error, a library's own type) is the program's fault and said so.
  if (dynamic_cast<const std::logic_error*>(&error) || !dynamic_cast<const std::runtime_error*>(&error) ||
      dynamic_cast<const std::range_error*>(&error) || dynamic_cast<const std::overflow_error*>(&error)) {
    detail = error.what();
    return "Im Spiel ist ein interner Fehler aufgetreten." + goesOn;
  }
  return error.what();
}

void TApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    std::string detail;
    const std::string text = PlayerText(e, detail);
    ShowError(text, detail);
  } catch (...) {
    ShowError("Im Spiel ist ein unbekannter Fehler aufgetreten. Das Spiel läuft weiter; tritt der Fehler wieder "
              "auf, starte es neu.");
  }
}

bool TApplication::OpenUrl(const std::string& url) {
#ifdef __EMSCRIPTEN__
  return SDL_OpenURL(url.c_str()) == 0;
#else
  return OpenInBrowser(url);
#endif
}

std::string TApplication::ExecutableDir() {
  char* base = SDL_GetBasePath();
  std::string dir = base ? base : "./";
  SDL_free(base);
  return dir;
}

uint16_t TApplication::KeyPressToVk(int sym, int scancode) {
  if (sym >= SDLK_a && sym <= SDLK_z) return uint16_t('A' + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9) return uint16_t(sym);
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return uint16_t(97 + (scancode - SDL_SCANCODE_KP_1));
  if (scancode == SDL_SCANCODE_KP_0) return VK_NUMPAD0;
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_TAB: return 9;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return uint16_t(VK_F1 + (sym - SDLK_F1));
  // Other keys by position (modifiers, navigation keys); unknown keys give 0.
  return TDXInput::ScancodeToVk(scancode);
}

namespace {

// Alt+Enter switches between full screen and a window.
bool IsAltEnter(const SDL_Keysym& key) {
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
}

// The keys that switch between full screen and a window: Alt+Enter, and on the desktop F11 as
// other programs have it (in a browser F11 is the browser's own).
bool IsWindowModeKey(const SDL_Keysym& key) {
#ifndef __EMSCRIPTEN__
  if (key.sym == SDLK_F11) return true;
#endif
  return IsAltEnter(key);
}

// One pass of the message loop: the messages waiting (or, with none and no frame due, the next
// one within the wait), then a window change, the one-second timer and the frame timer's idle tick.
// The desktop runs it back to back; the browser once per animation frame.
struct TMessageLoop {
  TDXDraw& display;
  TDXTimer& frameTimer;
  TTimer& clockTimer;
  TDXInput& input;
  TAppHandlers handlers;  // a copy: in a browser the loop outlives the call that set it up
  const bool& terminated;
  bool focused = true, minimized = false, active = true;

  static void Guard(const std::function<void()>& handler) { TApplication::Guard(handler); }

  void Activity() {
    input.SetForeground(focused && !minimized);
    frameTimer.SetActive(focused && !minimized);
  }

  void Step(bool mayWait) {
    // A window that the desktop does not minimise within this time (no window manager) is taken
    // as restored at once, so the game never stays behind a released, black display.
    constexpr int64_t kMinimizeWaitMs = 1500;
    if (hangupPending) {
      hangupPending = 0;
      TApplication::Guard(handlers.CloseRequested);
      if (terminated) return;
    }
    // Wait for the next message unless frames are due: no core is spun while idle.
    uint32_t wait = std::min<uint32_t>(clockTimer.MillisecondsToNextTick(), 50);
    if (frameTimer.WantsIdle()) wait = std::min(wait, frameTimer.MillisecondsToNextTick());
    wait = std::min(wait, input.MillisecondsToPadRepeat(SDL_GetTicks()));
    if (!mayWait) wait = 0;
    input.PumpTestPads();
    SDL_Event e;
    bool have = wait == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, int(wait));
    bool redraw = false, resized = false;
    while (have && !terminated) {
      switch (e.type) {
        case SDL_QUIT:
          TApplication::Guard(handlers.CloseRequested);
          break;
        case SDL_KEYDOWN: {
          const uint16_t vk = TApplication::KeyPressToVk(e.key.keysym.sym, e.key.keysym.scancode);
          if (!e.key.repeat) input.KeyReleased(vk);  // a new press ends what an earlier one was
          if (IsWindowModeKey(e.key.keysym)) {
            // Alt+Enter (or F11) belongs to the window: full screen or a window. The key stays
            // out of the key commands and the held states until it is released.
            input.IgnoreUntilReleased(vk);
#ifndef __EMSCRIPTEN__
            // (In a browser the key switched as it came, and the mode changes when the browser
            // says so: see below.)
            if (!e.key.repeat) {
              display.ToggleFullscreen();
              if (handlers.WindowModeChanged) TApplication::Guard(handlers.WindowModeChanged);
            }
#endif
            break;
          }
          if (e.key.repeat && input.Ignored(vk)) break;
          TApplication::Guard([&] { handlers.KeyDown(vk, e.key.repeat != 0); });
          break;
        }
        case SDL_KEYUP:
          input.KeyReleased(TApplication::KeyPressToVk(e.key.keysym.sym, e.key.keysym.scancode));
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              TApplication::Guard(handlers.CloseRequested);
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              focused = true;
              resized = true;
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              focused = false;
              break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
              minimized = true;
              display.MinimizeSettled();
              break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              resized = true;
              redraw = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED:
              redraw = true;
              break;
            default:
              break;
          }
          break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_JOYAXISMOTION:
        case SDL_JOYHATMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
          std::vector<TPadPress> presses;
          input.HandlePadEvent(&e, SDL_GetTicks(), presses);
          PadPresses(presses);
          break;
        }
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
          if (e.type == SDL_RENDER_DEVICE_RESET) TApplication::Guard([&] { display.ResetDevice(); });
          display.DeviceLost();
          redraw = true;
          break;
        default:
          break;
      }
      have = !terminated && SDL_PollEvent(&e);
    }
    if (terminated) return;
    // The window's own flags tell whether it is minimised now, whatever order the events of a
    // minimise and a restore came in. While the game's own minimise is under way, nothing the
    // window does is a restore by the player.
    if (display.MinimizePendingMs() >= kMinimizeWaitMs) {
      display.MinimizeSettled();  // the desktop did not minimise the window: it stays shown
      resized = true;
    }
    const bool nowMinimized = !display.WindowVisible();
    if (minimized && !nowMinimized) resized = redraw = true;  // restored by the player
    minimized = nowMinimized;
    Activity();
    // The player left the window: the game hears of it once, when it happens.
    const bool nowActive = focused && !minimized;
    if (active && !nowActive && handlers.Deactivate) TApplication::Guard(handlers.Deactivate);
    active = nowActive;
    if (resized && !minimized && display.MinimizePendingMs() < 0) TApplication::Guard(handlers.Resize);
    if (redraw && !minimized) display.Redraw();
    // A browser entered or left full screen (asked by Alt+Enter, or by itself): the game hears of it.
    if (display.TakeModeChange() && handlers.WindowModeChanged) TApplication::Guard(handlers.WindowModeChanged);
    // A direction held on the leading pad repeats as a held arrow key does.
    std::vector<TPadPress> repeats;
    input.PadRepeats(SDL_GetTicks(), repeats);
    PadPresses(repeats);
    if (terminated) return;
    clockTimer.Poll();
    if (!terminated && frameTimer.WantsIdle()) frameTimer.Idle();
  }

  // Pad presses become commands while the window is in front (a held direction keeps being
  // tracked, so its repeats stop when it is let go elsewhere).
  void PadPresses(const std::vector<TPadPress>& presses) {
    if (!handlers.PadButton || !input.Foreground()) return;
    for (const TPadPress& p : presses) {
      if (terminated) return;
      Guard([&] { handlers.PadButton(p.button, p.repeated); });
    }
  }
};

}  // namespace

void TApplication::Run(TDXDraw& display, TDXTimer& frameTimer, TTimer& clockTimer, TDXInput& input,
                       const TAppHandlers& handlers, const bool& terminated) {
#ifdef __EMSCRIPTEN__
  // The browser owns the loop: a pass runs at each animation frame, so frames go out with the
  // page's refresh, and the tab's own loop stays free between them. The loop object lives on for
  // the page's life (the call below never returns here); the page is told when the game ended.
  static TMessageLoop* loop = nullptr;
  loop = new TMessageLoop{display, frameTimer, clockTimer, input, handlers, terminated};
  // A browser grants full screen only while its handler of a key press runs. The loop's pass
  // comes later, at the next animation frame, where the request would wait for the next key
  // (and never come when Alt and Enter were both let go before that frame). SDL hands every
  // event to its watchers the moment it arrives, inside the page's key handler: Alt+Enter
  // switches there.
  SDL_AddEventWatch(
      [](void* data, SDL_Event* e) {
        const TMessageLoop& running = *static_cast<TMessageLoop*>(data);
        // (Once the game has ended its canvas is hidden behind the page's last screen.)
        if (e->type == SDL_KEYDOWN && !e->key.repeat && IsAltEnter(e->key.keysym) && !running.terminated) {
          TDXDraw& shown = running.display;
          TApplication::Guard([&] { shown.ToggleFullscreen(); });
        }
        return 0;
      },
      loop);
  emscripten_set_main_loop(
      [] {
        const double passStart = emscripten_get_now();
        loop->Step(false);
        if (loop->terminated) {
          emscripten_cancel_main_loop();
          EM_ASM({ if (Module["onGameEnded"]) Module["onGameEnded"](); });
          return;
        }
        // Frames on an interval of their own (the credits' 40 ms) come when it is due, not at
        // the next animation frame after it; all others with the page's refresh. The browser's
        // loop counts the wait from the start of this pass, so the pass's own time is added: a
        // pass woken before its frame is due finds nothing to do and waits again, and a chain
        // of timeouts in a browser waits 4 ms at least, making every frame that much late.
        TDXTimer& timer = loop->frameTimer;
        if (timer.WantsIdle() && timer.Interval() > 1) {
          const int spent = int(std::ceil(emscripten_get_now() - passStart));
          emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT,
                                          spent + int(std::max<uint32_t>(1, timer.MillisecondsToNextTick())));
        } else {
          emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
        }
      },
      0, 1);
#else
  TMessageLoop loop{display, frameTimer, clockTimer, input, handlers, terminated};
  CatchHangup();
  while (!terminated) loop.Step(true);
#endif
}

}  // namespace wv
