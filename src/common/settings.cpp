/*
 * Reads, writes and locates the player's settings file. ParseSettings walks the text line by line
 * and gives each name=value pair to ReadLine, stopping at the first bad line with a German
 * message; FormatSettings writes text that ParseSettings accepts. LoadSettings reads the file
 * through the file helpers. A damaged file is copied beside itself and then replaced with the
 * defaults. SaveSettings makes any missing folders and writes atomically.
 */
#include "common/settings.h"

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/files.h"

namespace wv {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole decimal number within [lo, hi], nothing else around it.
bool Number(std::string_view s, int lo, int hi, int& out) {
  // Longer text is refused before conversion. from_chars takes no leading '+', so "-5" is read but
  // "+5" is not.
  if (s.empty() || s.size() > 8) return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use the whole view, so "50%" fails; the range check follows.
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

constexpr int kMaxCoordinate = 1000000;
constexpr int kMaxWindowSize = 65535;

// Reads one "name=value" into s; "" when it is good, otherwise why not.
std::string ReadLine(std::string_view name, std::string_view value, TSettings& s) {
  if (name == "fullscreen") {
    if (value == "yes") s.fullscreen = true;
    else if (value == "no") s.fullscreen = false;
    else return "'fullscreen' ist 'yes' oder 'no'";
  } else if (name == "scaling") {
    if (value == "whole") s.scaling = TScalingChoice::Whole;
    else if (value == "fit") s.scaling = TScalingChoice::Fit;
    else if (value == "auto") s.scaling = TScalingChoice::Auto;
    else return "'scaling' ist 'auto', 'whole' oder 'fit'";
  } else if (name == "music" || name == "effects") {
    int v = 0;
    if (!Number(value, 0, 100, v)) {
      std::string why = "'";
      why += name;
      why += "' ist eine Zahl von 0 bis 100";
      return why;
    }
    (name == "music" ? s.musicVolume : s.effectsVolume) = v;
  } else if (name == "window") {
    // For example, "10 -20 800 600": the place may run from -1000000 to 1000000, the size from 1
    // to 65535.
    int v[4] = {};
    std::string_view rest = value;
    for (int i = 0; i < 4; ++i) {
      rest = Trim(rest);
      // cut is the first blank or the end of the rest; any text left after the fourth number is
      // caught after the loop.
      const size_t cut = std::min(rest.find_first_of(" \t"), rest.size());
      const bool place = i < 2;
      if (!Number(rest.substr(0, cut), place ? -kMaxCoordinate : 1, place ? kMaxCoordinate : kMaxWindowSize, v[i]))
        return "'window' ist 'X Y BREITE HÖHE'";
      rest.remove_prefix(cut);
    }
    if (!Trim(rest).empty()) return "'window' ist 'X Y BREITE HÖHE'";
    // s changes only after all four numbers pass, so a bad line leaves the earlier window
    // untouched.
    s.windowPlaced = true;
    s.windowX = v[0], s.windowY = v[1], s.windowW = v[2], s.windowH = v[3];
  }
  // Other names are a newer version's: ignored.
  return "";
}

}  // namespace

TSettingsParse ParseSettings(const uint8_t* data, size_t size) {
  TSettingsParse r;
  // Larger input is refused before any line is looked at.
  if (size > kMaxSettingsBytes) {
    r.error = "die Datei ist zu groß";
    return r;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TSettings s;
  size_t at = 0;
  // Lines count from 1 for the messages. A last line without '\n' is read too, and at = end + 1
  // then passes the end and stops the loop.
  for (int line = 1; at < text.size(); ++line) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view l = text.substr(at, end - at);
    at = end + 1;
    // Windows line ends are accepted by dropping one carriage return.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // A control character other than tab fails the whole file, even inside a comment line.
    for (char c : l)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        r.error = "Zeile " + std::to_string(line) + ": ein Steuerzeichen";
        return r;
      }
    l = Trim(l);
    // Comments are recognised after trimming, so an indented '#' line is skipped too.
    if (l.empty() || l.front() == '#') continue;
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos) {
      r.error = "Zeile " + std::to_string(line) + ": kein 'Name=Wert'";
      return r;
    }
    // Both sides of '=' are trimmed, so "music = 50" is read. A name given twice keeps its later
    // value.
    const std::string why = ReadLine(Trim(l.substr(0, eq)), Trim(l.substr(eq + 1)), s);
    if (!why.empty()) {
      r.error = "Zeile " + std::to_string(line) + ": " + why;
      return r;
    }
  }
  // Settings are handed over only when every line was good; after an error r.settings keeps the
  // defaults.
  r.ok = true;
  r.settings = s;
  return r;
}

std::string FormatSettings(const TSettings& s) {
  std::string t = "# Wynball Vezozozi: Einstellungen. Das Spiel schreibt diese Datei selbst.\n";
  t += "fullscreen=" + std::string(s.fullscreen ? "yes" : "no") + "\n";
  if (s.windowPlaced)
    t += "window=" + std::to_string(s.windowX) + " " + std::to_string(s.windowY) + " " + std::to_string(s.windowW) +
         " " + std::to_string(s.windowH) + "\n";
  // The automatic choice has no line, so that a version of the game that knows only "whole" and
  // "fit" reads the file too (and keeps its own default).
  if (s.scaling == TScalingChoice::Auto) t += "# scaling=whole (scharf) oder fit (4:3 füllend); ohne: je nach Bildschirm\n";
  else t += "scaling=" + std::string(s.scaling == TScalingChoice::Fit ? "fit" : "whole") + "\n";
  t += "music=" + std::to_string(s.musicVolume) + "\n";
  t += "effects=" + std::to_string(s.effectsVolume) + "\n";
  return t;
}

std::string SettingsFilePath(const std::string& xdgConfigHome, const std::string& home) {
  std::string base;
  // XDG_CONFIG_HOME counts only when absolute: "conf" with home "/home/p" gives
  // "/home/p/.config/wynball-vezozozi/settings.conf". Trailing slashes are trimmed, but a lone "/"
  // stays.
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') base = xdgConfigHome;
  else if (!home.empty()) base = home + "/.config";
  else return "";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/wynball-vezozozi/settings.conf";
}

TSettingsLoad LoadSettings(const std::string& path) {
  TSettingsLoad r;
  std::vector<uint8_t> bytes;
  const TReadResult read = ReadRegularFile(path, kMaxSettingsBytes, bytes);
  // No file: the defaults, no warning, and writing stays allowed.
  if (read.missing) return r;
  const std::string where = "Die Einstellungen in '" + path + "' ";
  // What the game cannot read it leaves alone: it plays on the defaults and saves nothing.
  const std::string noSave = " Das Spiel nutzt die Vorgaben und speichert keine Einstellungen; ";
  const std::string again = ", dann speichert es sie ab dem nächsten Start wieder.";
  if (read.notRegular) {
    r.mayWrite = false;
    r.warning = where + "sind " + FileKindText(read.kind) + ", keine Datei." + noSave + "benenne es um" + again;
    return r;
  }
  if (!read.ok) {
    r.mayWrite = false;
    r.warning = where + "können nicht gelesen werden (" + SystemErrorText(read.err) + ")." + noSave +
                "mach die Datei lesbar" + RightsHint() + " oder entferne sie" + again;
    return r;
  }
  // A file longer than kMaxSettingsBytes is treated as damaged without being parsed.
  const TSettingsParse parsed = read.truncated ? TSettingsParse{false, {}, "die Datei ist zu groß"}
                                               : ParseSettings(bytes.data(), bytes.size());
  if (parsed.ok) {
    r.settings = parsed.settings;
    return r;
  }
  // A damaged file is kept beside its place (the player may have edited it by hand) before the
  // defaults take that place; the warning then comes once.
  const std::string file = FollowLinks(path);
  // The copy is named after FollowLinks(path), and the rename below moves that same file.
  const std::string kept = file + ".damaged";
  try {
    // When the file was cut short, the bytes in memory are not the whole file, so the file itself
    // is renamed; otherwise the bytes read are written out as the copy.
    if (read.truncated) {
      // Only the first bytes were read: the whole file is kept by renaming it.
      if (const int err = RenameReplacing(file, kept); err != 0)
        throw std::runtime_error("'" + kept + "' kann nicht angelegt werden: " + SystemErrorText(err));
    } else {
      WriteFileAtomically(kept, bytes);
    }
  } catch (const std::exception& e) {
    // Without a kept copy the damaged file must not be overwritten, so saving is turned off.
    r.mayWrite = false;
    r.warning = where + "sind beschädigt (" + parsed.error + ") und können nicht aufgehoben werden (" + e.what() +
                ")." + noSave + "berichtige die Datei oder entferne sie" + again;
    return r;
  }
  r.warning = where + "sind beschädigt (" + parsed.error + "). Es gelten die Vorgaben; die alte Datei liegt als '" +
              kept + "' daneben.";
  try {
    // Writing the defaults over the damaged file makes the warning come only once. A failure here
    // is only added to the warning, because the copy already exists.
    SaveSettings(path, r.settings);
  } catch (const std::exception& e) {
    r.warning += " " + std::string(e.what());
  }
  return r;
}

void SaveSettings(const std::string& path, const TSettings& settings) {
  const std::string dir = DirName(path);
  // Missing folders are made for the owner only, as the XDG rules ask.
  std::string made;
  // Each prefix ending before a separator is created in turn: "/h/.c/w" tries "/h", "/h/.c", then
  // "/h/.c/w". Starting at 1 skips the leading separator, and folders that already exist are
  // passed over.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && !IsPathSeparator(dir[at])) continue;
    made = dir.substr(0, at);
    if (const int err = MakeOneFolder(made); err != 0 && err != EEXIST)
      throw std::runtime_error("Der Ordner '" + made + "' für die Einstellungen kann nicht angelegt werden: " +
                               SystemErrorText(err));
  }
  const std::string text = FormatSettings(settings);
  WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace wv
