// The player's settings that stay from one game to the next: window or full screen, the
// window's place and size, the picture's scaling and the two volumes. They are kept in one small
// text file in the player's config folder, one "name=value" a line. The file is never lost: one
// that cannot be read as settings is kept beside it as "settings.conf.damaged" before the
// defaults (the game's behaviour without any file) replace it; one the game cannot read at all
// is left alone and not written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wv {

// The picture's scaling as the player chose it. Auto (no "scaling" line in the file): whole
// steps where they fill most of the screen, fitted in 4:3 where they would not.
enum class TScalingChoice : uint8_t { Auto, Whole, Fit };

struct TSettings {
  bool fullscreen = true;
  bool windowPlaced = false;  // a place of the window with a frame is known
  int windowX = 0, windowY = 0, windowW = 640, windowH = 480;
  TScalingChoice scaling = TScalingChoice::Auto;  // Whole: sharp; Fit: fitted to the screen in 4:3
  int musicVolume = 100;      // per cent, 0 to 100; 100 is the game's own mix
  int effectsVolume = 100;
  bool operator==(const TSettings&) const = default;
};

constexpr size_t kMaxSettingsBytes = 4096;

struct TSettingsParse {
  bool ok = false;
  TSettings settings;  // the defaults when not ok
  std::string error;   // German, naming the line: "Zeile 3: ..."
};

// Reads the file's bytes. Empty lines and lines starting with '#' are skipped, names the game
// does not know are ignored (a newer version may have written them); every other line must be a
// known name with a valid value. Missing names keep their defaults.
TSettingsParse ParseSettings(const uint8_t* data, size_t size);
// The file's text for a set of settings; ParseSettings reads it back unchanged.
std::string FormatSettings(const TSettings& settings);

// The settings file: $XDG_CONFIG_HOME/wynball-vezozozi/settings.conf, or ~/.config/... when
// XDG_CONFIG_HOME is unset or not absolute; "" when there is no home either.
std::string SettingsFilePath(const std::string& xdgConfigHome, const std::string& home);

struct TSettingsLoad {
  TSettings settings;
  std::string warning;  // German, for the player; "" when the settings were read or there was no file
  bool mayWrite = true; // false: the file is to be left as it is (the game does not save settings)
};
// Reads the settings file (a symbolic link is followed). No file: the defaults, silently. A
// damaged file: the defaults, a warning, the file kept as "<name>.damaged" and replaced by the
// defaults (so the warning comes once). A file that cannot be read (rights, a folder or a FIFO
// under its name): the defaults and a warning saying the game will not save; it is left alone.
TSettingsLoad LoadSettings(const std::string& path);
// Writes the settings file atomically, making its folder (for the owner only) when missing. A
// symbolic link is followed and the file it points to replaced; a read-only file is not replaced.
// Throws std::runtime_error with a German reason.
void SaveSettings(const std::string& path, const TSettings& settings);

}  // namespace wv
