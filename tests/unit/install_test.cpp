// Where the game keeps its files, started from the build tree or installed, and the window icon
// the program carries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "media/window_icon.h"
#include "shell/paths.h"
#include "scratch.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

// One scenario for DecideGamePaths: the executable's path, whether the share folder beside it
// exists, the data and home folders from the environment, and the decision expected from them.
struct PathCase {
  const char* name;
  const char* exe;
  bool shareExists;
  const char* xdg;
  const char* home;
  bool installed;
  const char* programDir;
  const char* scoreFile;
};

// The cases show the rule: only an executable named as the command, with an existing share folder,
// counts as installed. Its data folder is the executable's folder joined with binToShare, so
// /usr/bin plus ../share/wynball-vezozozi gives /usr/share/wynball-vezozozi/. Its score file goes
// under an absolute XDG_DATA_HOME, otherwise under HOME/.local/share, and is empty when there is
// neither. In every other case the working directory serves and the score file stays relative.
TEST(GamePaths, FromTheProgramsPlaceAndTheEnvironment) {
  const PathCase cases[] = {
      {"build tree", "/src/build/release/wynball", false, "", "/home/p", false, "/play/here/", "score.hsf"},
      {"installed", "/usr/bin/wynball-vezozozi", true, "", "/home/p", true, "/usr/share/wynball-vezozozi/",
       "/home/p/.local/share/wynball-vezozozi/score.hsf"},
      {"XDG_DATA_HOME", "/usr/bin/wynball-vezozozi", true, "/x/data/", "/home/p", true,
       "/usr/share/wynball-vezozozi/", "/x/data/wynball-vezozozi/score.hsf"},
      {"relative XDG_DATA_HOME is ignored", "/usr/bin/wynball-vezozozi", true, "data", "/home/p", true,
       "/usr/share/wynball-vezozozi/", "/home/p/.local/share/wynball-vezozozi/score.hsf"},
      {"unpacked elsewhere", "/tmp/x/usr/bin/wynball-vezozozi", true, "", "/home/p", true,
       "/tmp/x/usr/share/wynball-vezozozi/", "/home/p/.local/share/wynball-vezozozi/score.hsf"},
      {"installed name, no share folder", "/opt/wynball-vezozozi", false, "", "/home/p", false, "/play/here/",
       "score.hsf"},
      {"share folder, other name", "/src/bin/wynball", true, "", "/home/p", false, "/play/here/", "score.hsf"},
      {"program unknown", "", true, "", "/home/p", false, "/play/here/", "score.hsf"},
      {"no home at all", "/usr/bin/wynball-vezozozi", true, "", "", true, "/usr/share/wynball-vezozozi/", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPathInputs in;
    in.exe = c.exe;
    in.cwd = "/play/here";
    in.xdgDataHome = c.xdg;
    in.home = c.home;
    in.binToShare = "../share/wynball-vezozozi";
    in.command = "wynball-vezozozi";
    in.shareExists = c.shareExists;
    const TGamePaths p = DecideGamePaths(in);
    EXPECT_EQ(p.installed, c.installed);
    EXPECT_EQ(p.programDir, c.programDir);
    EXPECT_EQ(p.scoreFile, c.scoreFile);
  }
}

#ifndef _WIN32
// How a Linux program decides from where it runs; the Windows game always keeps the player's
// files in its folder of the user's profile.
TEST(GamePaths, TheTestProgramIsNotInstalled) {
  // CurrentPathInputs describes the running test binary, which is not named as the command, so the
  // build-tree rule must apply.
  const TGamePaths p = DecideGamePaths(CurrentPathInputs());
  EXPECT_FALSE(p.installed);
  EXPECT_EQ(p.scoreFile, "score.hsf");
  EXPECT_EQ(p.programDir, fs::current_path().string() + "/");
}
#endif

// MakeDataFolder returns an empty string when the folder exists afterwards, otherwise a German
// message naming the reason.
TEST(DataFolder, MadeWithItsParentsOrReportedInGerman) {
  const fs::path root = test::MakeScratchDir("wynball-paths");
  // A plain file and an existing folder set up the failing cases and the already-there case.
  std::ofstream(root / "file") << "x";
  fs::create_directory(root / "there");
  struct Case {
    std::string dir;
    const char* report;  // part of the message, "" when the folder is made
  };
  // An existing folder given with a trailing slash still succeeds. A file as the folder, or as one
  // of its parents, fails. An empty path stands for no XDG_DATA_HOME and no HOME, matching the
  // empty score file of the path decision.
  const Case cases[] = {
      {(root / "a/b/wynball-vezozozi").string(), ""},
      {(root / "there").string() + "/", ""},
      {(root / "file/wynball-vezozozi").string(), "ist eine Datei, kein Ordner"},
      {(root / "file").string(), "ist eine Datei, kein Ordner"},
      {"", "weder XDG_DATA_HOME noch HOME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string message = MakeDataFolder(c.dir);
    if (*c.report == 0) {
      EXPECT_EQ(message, "");
      EXPECT_TRUE(fs::is_directory(c.dir));
    } else {
      EXPECT_NE(message.find(c.report), std::string::npos) << message;
      // Each failure message also says the scores stay in memory for this game only.
      EXPECT_NE(message.find("nur für dieses Spiel im Speicher"), std::string::npos) << message;
    }
  }
  // New folders are the player's own; the ones that were there keep their mode.
  struct stat st {};
  // Both the new folder and its newly made parent "a" get mode 0700.
  ASSERT_EQ(::stat((root / "a/b/wynball-vezozozi").string().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root / "a").string().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(root);
}

TEST(WindowIcon, TheProgramCarriesTheIcon) {
  const TWindowIcon& icon = EmbeddedWindowIcon();
  ASSERT_EQ(icon.width, 128);
  ASSERT_EQ(icon.height, 128);
  ASSERT_EQ(icon.rgba.size(), size_t(128 * 128 * 4));
  // Pixels are row-major RGBA, so the alpha of (x, y) is byte (y*128+x)*4+3.
  auto alpha = [&](int x, int y) { return icon.rgba[size_t(y * 128 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);      // rounded corners are clear
  EXPECT_EQ(alpha(127, 127), 0);
  EXPECT_EQ(alpha(64, 64), 255);  // the tile is solid
}

TEST(WindowIcon, DamagedDataGivesNoIcon) {
  // An eight-byte header is followed by four bytes per pixel. This header describes one pixel, so
  // twelve bytes are whole and any shorter input yields an icon without pixels.
  const uint8_t good[8 + 4] = {1, 0, 0, 0, 1, 0, 0, 0, 10, 20, 30, 255};
  const struct {
    const char* name;
    size_t size;
    bool valid;
  } cases[] = {{"whole", sizeof good, true}, {"cut short", sizeof good - 1, false}, {"header only", 8, false},
               {"nothing", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TWindowIcon icon = ParseWindowIcon(good, c.size);
    EXPECT_EQ(!icon.rgba.empty(), c.valid);
  }
  // With the first header field zeroed, a complete header still gives no pixels.
  const uint8_t zero[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(ParseWindowIcon(zero, 8).rgba.empty());
}

}  // namespace
}  // namespace wv
