// The player's settings: the file's text read and written, damaged and odd files, where the file
// lives, and the menu's settings keys of a headless game with a settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/settings.h"
#include "shell/form.h"
#include "scratch.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

// Hands the string's bytes to the parser unchanged, so tests can feed NUL bytes and other control
// characters as the file would hold them.
TSettingsParse Parse(const std::string& text) {
  return ParseSettings(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads the whole file in binary mode, so line endings come back exactly as written; a file that
// cannot be opened gives an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// Fixture with a fresh scratch folder for each test, removed with everything in it afterwards.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeScratchDir("wynball-settings");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(SettingsText, WrittenSettingsReadBackUnchanged) {
  TSettings windowed;
  windowed.fullscreen = false;
  windowed.windowPlaced = true;
  windowed.windowX = -300, windowed.windowY = 40, windowed.windowW = 1000, windowed.windowH = 700;
  TSettings fitted;
  fitted.scaling = TScalingChoice::Fit;
  TSettings sharp;
  sharp.scaling = TScalingChoice::Whole;
  fitted.musicVolume = 0;
  fitted.effectsVolume = 30;
  // Four cases: the defaults, a placed window with a negative X, fit scaling with volumes 0 and
  // 30, and whole scaling. Each must format and parse back equal.
  for (const TSettings& s : {TSettings{}, windowed, fitted, sharp}) {
    const TSettingsParse back = Parse(FormatSettings(s));
    ASSERT_TRUE(back.ok) << back.error << "\n" << FormatSettings(s);
    EXPECT_EQ(back.settings, s) << FormatSettings(s);
  }
  // The default text is compared to the byte: no window line, because windowPlaced is false by
  // default, and both volumes at 100.
  EXPECT_EQ(FormatSettings(TSettings{}),
            "# Wynball Vezozozi: Einstellungen. Das Spiel schreibt diese Datei selbst.\n"
            "fullscreen=yes\n"
            "# scaling=whole (scharf) oder fit (4:3 füllend); ohne: je nach Bildschirm\n"
            "music=100\neffects=100\n");
}

TEST(SettingsText, WhatIsReadAndWhatIsDamaged) {
  struct Case { const char* text; bool ok; const char* error; };
  const Case cases[] = {
      {"", true, ""},
      {"# nur ein Kommentar\n\n   \n", true, ""},
      {"music=40\r\neffects = 70 \r\n", true, ""},        // written on another system, spaces
      {"colour=blue\nmusic=40\n", true, ""},              // a newer version's name: ignored
      {"window=\t-5  7 800\t600\n", true, ""},
      {"scaling=auto\nscaling=fit\n", true, ""},       // the last line of a name counts
      {"fullscreen=maybe\n", false, "Zeile 1: 'fullscreen'"},
      {"scaling=\n", false, "Zeile 1: 'scaling'"},
      {"\nmusic=101\n", false, "Zeile 2: 'music'"},
      {"effects=-1\n", false, "Zeile 1: 'effects'"},
      {"music=5x\n", false, "Zeile 1: 'music'"},
      {"music=0x10\n", false, "Zeile 1: 'music'"},
      {"music=99999999999999999999\n", false, "Zeile 1: 'music'"},
      {"window=1 2 800\n", false, "Zeile 1: 'window'"},
      {"window=1 2 800 600 5\n", false, "Zeile 1: 'window'"},
      {"window=1 2 0 600\n", false, "Zeile 1: 'window'"},
      {"window=1 2 800 99999\n", false, "Zeile 1: 'window'"},
      {"fullscreen=yes\nKaputt\n", false, "Zeile 2: kein 'Name=Wert'"},
      {"music=4\x01" "0\n", false, "Zeile 1: ein Steuerzeichen"},
  };
  // Every damaged case must also report the line number and the name in the error, and fall back
  // to all the defaults.
  for (const Case& c : cases) {
    const TSettingsParse r = Parse(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text << " -> " << r.error;
    if (!c.ok) {
      // rfind(prefix, 0) == 0 checks only that the error starts with the expected text, so the
      // message may add detail after it.
      EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.text << " -> " << r.error;
      EXPECT_EQ(r.settings, TSettings{}) << "a damaged file gives the defaults";
    }
  }
  const TSettingsParse r = Parse("window=\t-5  7 800\t600\nmusic=40\n");
  EXPECT_TRUE(r.settings.windowPlaced && r.settings.windowX == -5 && r.settings.windowY == 7);
  // Width and height are packed into one number so one check covers both: 800 * 10000 + 600 =
  // 8000600.
  EXPECT_EQ(r.settings.windowW * 10000 + r.settings.windowH, 800 * 10000 + 600);
  EXPECT_EQ(r.settings.musicVolume, 40);
  EXPECT_TRUE(r.settings.fullscreen) << "missing names keep their defaults";
  // Two hundred zero bytes must not parse as settings.
  std::string binary(200, '\0');
  EXPECT_FALSE(Parse(binary).ok);
  // One byte over kMaxSettingsBytes is refused even though every byte is a comment character.
  EXPECT_FALSE(Parse(std::string(kMaxSettingsBytes + 1, '#')).ok) << "too big";
}

// An absolute configuration folder is used as given, with or without a trailing slash; an empty or
// relative one falls back to .config under the home folder; with neither, the path is empty.
TEST(SettingsText, WhereTheFileLives) {
  EXPECT_EQ(SettingsFilePath("/x/conf", "/home/p"), "/x/conf/wynball-vezozozi/settings.conf");
  EXPECT_EQ(SettingsFilePath("/x/conf/", "/home/p"), "/x/conf/wynball-vezozozi/settings.conf");
  EXPECT_EQ(SettingsFilePath("", "/home/p"), "/home/p/.config/wynball-vezozozi/settings.conf");
  EXPECT_EQ(SettingsFilePath("relative", "/home/p"), "/home/p/.config/wynball-vezozozi/settings.conf");
  EXPECT_EQ(SettingsFilePath("", ""), "");
}

// Loading a missing file gives the defaults without a warning or a file. Saving then makes the
// missing folders with mode 0700 and leaves only the settings file behind. A folder that cannot be
// made throws.
TEST_F(Settings, SavedIntoNewFoldersAtomicallyAndLoaded) {
  const fs::path file = dir_ / "config/wynball-vezozozi/settings.conf";
  EXPECT_EQ(LoadSettings(file.string()).settings, TSettings{});
  EXPECT_TRUE(LoadSettings(file.string()).warning.empty()) << "no file is no fault";
  EXPECT_FALSE(fs::exists(file)) << "loading writes nothing";
  TSettings s;
  s.scaling = TScalingChoice::Fit;
  s.musicVolume = 60;
  SaveSettings(file.string(), s);
  struct stat st{};
  ASSERT_EQ(stat(file.parent_path().string().c_str(), &st), 0);
  // 0777 masks off the file-type bits, leaving only the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a new folder is the owner's alone";
  const TSettingsLoad back = LoadSettings(file.string());
  EXPECT_EQ(back.settings, s);
  EXPECT_TRUE(back.warning.empty());
  // Only the settings file may remain, so any temporary file used while saving must be gone.
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(e.path().filename(), "settings.conf") << "no temporary file is left";
  // A folder that cannot be made: a German reason.
  WriteText(dir_ / "plain", "x");
  // plain is a regular file, so no folder can be made below it; SaveSettings must throw a
  // runtime_error whose text holds the German reason.
  try {
    SaveSettings((dir_ / "plain/wynball-vezozozi/settings.conf").string(), s);
    ADD_FAILURE() << "saved below a plain file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("kann nicht angelegt werden"), std::string::npos) << e.what();
  }
}

TEST_F(Settings, DamagedFileIsKeptBesideReportedOnceAndReplacedByTheDefaults) {
  const fs::path file = dir_ / "settings.conf";
  WriteText(file, "# von Hand\nmusic=loud\n");
  const TSettingsLoad first = LoadSettings(file.string());
  EXPECT_EQ(first.settings, TSettings{});
  EXPECT_TRUE(first.mayWrite);
  EXPECT_NE(first.warning.find("beschädigt (Zeile 2: 'music'"), std::string::npos) << first.warning;
  EXPECT_NE(first.warning.find("settings.conf.damaged' daneben"), std::string::npos) << first.warning;
  // The load itself already rewrote the file with the default text.
  EXPECT_EQ(ReadText(file), FormatSettings(TSettings{}));
  EXPECT_EQ(ReadText(dir_ / "settings.conf.damaged"), "# von Hand\nmusic=loud\n") << "the player's text is kept";
  EXPECT_TRUE(LoadSettings(file.string()).warning.empty()) << "reported once";
}

// A settings file that is a symbolic link (kept with the player's other configuration files):
// the file it points to is read and replaced, the link stays a link, and the target keeps its
// permissions. Links to links and relative links are followed alike; a link to a file not yet
// there makes it.
TEST_F(Settings, SymbolicLinksAreFollowedAndTheirTargetReplaced) {
  // The real file lives in one tree and the link in the configuration tree, so following the link
  // crosses folders.
  fs::create_directories(dir_ / "dotfiles/wynball");
  fs::create_directories(dir_ / "config/wynball-vezozozi");
  const fs::path real = dir_ / "dotfiles/wynball/settings.conf";
  const fs::path link = dir_ / "config/wynball-vezozozi/settings.conf";
  // target is what the link holds; twoHops puts an extra link in between; exists says whether the
  // real file is written first.
  struct Case { const char* what; std::string target; bool twoHops; bool exists; };
  const Case cases[] = {
      {"absolute", real.string(), false, true},
      {"relative", "../../dotfiles/wynball/settings.conf", false, true},
      {"link to a link", real.string(), true, true},
      {"target not there yet", real.string(), false, false},
  };
  for (const Case& c : cases) {
    // Each case starts from nothing: the link, the middle hop and the real file are removed.
    fs::remove(link);
    fs::remove(dir_ / "config/hop");
    fs::remove(real);
    if (c.exists) {
      WriteText(real, "music=30\n");
      // 0600 is not the mode a new file gets here, so the mode check after saving shows whether
      // the target kept its own permissions.
      ASSERT_EQ(chmod(real.string().c_str(), 0600), 0);
    }
    if (c.twoHops) {
      fs::create_symlink(c.target, dir_ / "config/hop");
      // The hop sits in config, one folder above the link, so the relative ../hop reaches it; the
      // hop then points at the absolute target.
      fs::create_symlink("../hop", link);
    } else {
      fs::create_symlink(c.target, link);
    }
    const TSettingsLoad loaded = LoadSettings(link.string());
    EXPECT_TRUE(loaded.warning.empty()) << c.what << ": " << loaded.warning;
    // A link whose target is missing loads without a warning and gives the default music volume of
    // 100.
    EXPECT_EQ(loaded.settings.musicVolume, c.exists ? 30 : 100) << c.what;
    TSettings s = loaded.settings;
    s.musicVolume = 70;
    SaveSettings(link.string(), s);
    EXPECT_TRUE(fs::is_symlink(link)) << c.what << ": the link stays";
    EXPECT_EQ(LoadSettings(real.string()).settings.musicVolume, 70) << c.what << ": the target has the new settings";
    struct stat st{};
    ASSERT_EQ(stat(real.string().c_str(), &st), 0);
    // A target that existed keeps 0600; one made by the save gets 0644.
    EXPECT_EQ(st.st_mode & 0777, c.exists ? 0600u : 0644u) << c.what;
    for (const auto& e : fs::directory_iterator(real.parent_path()))
      EXPECT_EQ(e.path().filename(), "settings.conf") << c.what << ": no temporary file is left";
  }
  // A loop of links is an error with a German reason, and nothing is written.
  fs::remove(link);
  // A link named settings.conf that points at settings.conf resolves to itself, so following it
  // never ends.
  fs::create_symlink("settings.conf", link);
  EXPECT_THROW(SaveSettings(link.string(), TSettings{}), std::runtime_error);
  EXPECT_TRUE(fs::is_symlink(link));
}

// A folder under the settings name gives the defaults and a warning, and stays a folder. Where
// special files exist, a FIFO is reported in the same way without reading from it.
TEST_F(Settings, SomethingElseUnderTheNameIsReportedAndLeftAlone) {
  const fs::path folder = dir_ / "settings.conf";
  fs::create_directory(folder);
  const TSettingsLoad dirLoad = LoadSettings(folder.string());
  EXPECT_EQ(dirLoad.settings, TSettings{});
  EXPECT_NE(dirLoad.warning.find("ein Verzeichnis"), std::string::npos) << dirLoad.warning;
  EXPECT_TRUE(fs::is_directory(folder));
  const fs::path fifo = dir_ / "fifo.conf";
  // Where FIFOs cannot be made, the test ends after the folder checks.
  if (!test::kHasSpecialFiles) return;
  ASSERT_TRUE(test::MakeFifo(fifo));
  const TSettingsLoad fifoLoad = LoadSettings(fifo.string());  // never blocks
  EXPECT_NE(fifoLoad.warning.find("FIFO"), std::string::npos) << fifoLoad.warning;
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A headless game with a settings file: it starts with the file's volumes and scaling, the
// menu's keys change them (shown in the description line) and the file follows at once.
TEST_F(Settings, MenuKeysChangeAndKeepTheSettings) {
  // A headless game started on a settings file with music at 50 and whole scaling. Each menu key
  // must change the sound or picture, the notice and the saved file together.
  const fs::path file = dir_ / "conf/settings.conf";
  fs::create_directories(file.parent_path());
  WriteText(file, "music=50\neffects=100\nscaling=whole\n");
  const fs::path old = fs::current_path();
  // Files the game writes in its working folder land in the scratch folder; the old folder is
  // restored at the end.
  fs::current_path(dir_);
  {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    // A fixed clock makes the frame timing the same on every run.
    o.clock = [] { return uint32_t(10000); };
    o.settingsFile = file.string();
    TForm1 form(o);
    form.Load();
    // One frame takes the game from start-up into the menu, where the settings keys act.
    form.DXTimerTimer(1);
    EXPECT_EQ(form.DXSound.MusicPercent(), 50);
    EXPECT_EQ(form.DXDraw.Scaling(), TScaling::Whole);
    // F5 and F6 lower and raise the music by 10, F7 and F8 do the same for the effects, and F9
    // switches the scaling to fit.
    struct Step { uint16_t key; int music, effects; bool fit; const char* notice; };
    const Step steps[] = {
        {VK_F5, 40, 100, false, "Musik: 40 %"},
        {VK_F6, 50, 100, false, "Musik: 50 %"},
        {VK_F8, 50, 100, false, "Effekte: 100 %"},  // already the loudest
        {VK_F7, 50, 90, false, "Effekte: 90 %"},
        {VK_F9, 50, 90, true, "Bild: bildschirmf\xFCllend in 4:3"},
        {VK_DOWN, 50, 90, true, ""},  // any other key: the entry's description again
    };
    // After each key the sound, the picture, the notice and the file on disk must all agree with
    // the step.
    for (const Step& s : steps) {
      form.FormKeyDown(s.key);
      EXPECT_EQ(form.DXSound.MusicPercent(), s.music) << s.key;
      EXPECT_EQ(form.DXSound.EffectsPercent(), s.effects) << s.key;
      EXPECT_EQ(form.DXDraw.Scaling(), s.fit ? TScaling::Fit : TScaling::Whole) << s.key;
      EXPECT_EQ(form.GameMenue->Notice.rfind(s.notice, 0), 0u) << form.GameMenue->Notice;
      const TSettingsLoad saved = LoadSettings(file.string());
      // Both volumes are packed into one number, for example music 50 and effects 90 give 50090.
      EXPECT_EQ(saved.settings.musicVolume * 1000 + saved.settings.effectsVolume, s.music * 1000 + s.effects);
      EXPECT_EQ(saved.settings.scaling, s.fit ? TScalingChoice::Fit : TScalingChoice::Whole);
    }
    EXPECT_EQ(form.GameState, gsMenu) << "no settings key leaves the menu";
    // The help screen: H opens it (as F1 does, a media key on many laptops); up from the music goes round to the window, up again to the
    // picture, whose scaling goes round automatic, whole steps, fitted; F5 works there too.
    form.FormKeyDown('H');
    // The help steps below assume the help screen, so the test stops here if it did not open.
    ASSERT_EQ(form.GameState, gsHelp);
    struct HelpStep { uint16_t key; TScalingChoice scaling; int music; const char* value; };
    const HelpStep helpSteps[] = {
        {VK_UP, TScalingChoice::Fit, 50, "Vollbild"},
        {VK_UP, TScalingChoice::Fit, 50, "bildschirmf\xFCllend in 4:3"},
        {VK_RIGHT, TScalingChoice::Auto, 50, "automatisch: in ganzen Stufen, scharf"},
        {VK_RETURN, TScalingChoice::Whole, 50, "in ganzen Stufen vergr\xF6\xDF" "ert, scharf"},
        {VK_LEFT, TScalingChoice::Auto, 50, "automatisch: in ganzen Stufen, scharf"},
        {VK_F5, TScalingChoice::Auto, 40, "automatisch: in ganzen Stufen, scharf"},
    };
    for (const HelpStep& h : helpSteps) {
      form.FormKeyDown(h.key);
      EXPECT_EQ(form.GameState, gsHelp);
      // While the music row is selected, the picture row's value is compared, so the last step
      // shows that F5 left the scaling text alone.
      const uint8_t row = form.HelpScreen().Selected;
      EXPECT_EQ(form.HelpScreen().Values[row == hsMusic ? uint8_t(hsPicture) : row], h.value) << h.key;
      const TSettingsLoad saved = LoadSettings(file.string());
      EXPECT_EQ(saved.settings.scaling, h.scaling) << h.key;
      EXPECT_EQ(saved.settings.musicVolume, h.music) << h.key;
    }
    // The last notice, from F5, is shown on the help screen too, and the help names the file the
    // settings were saved to.
    EXPECT_EQ(form.HelpScreen().Notice.rfind("Musik: 40 %", 0), 0u) << form.HelpScreen().Notice;
    EXPECT_EQ(form.HelpScreen().FileLine, "Gespeichert in " + file.string());
    form.FormKeyDown(VK_ESCAPE);
    EXPECT_EQ(form.GameState, gsMenu) << "Esc leaves the help, not the game";
    EXPECT_FALSE(form.Terminated());
  }
  // The form was destroyed at the end of the block above, before the working folder changes back.
  fs::current_path(old);
}

}  // namespace
}  // namespace wv
