// The file layer as every platform must keep it: files are bytes (no text translation), a
// replacement is whole or not at all, a new file never replaces one, and folders and files with
// letters outside ASCII work. Runs natively and, cross-built, under Windows.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/places.h"
#include "common/settings.h"
#include "halloffame/config.h"
#include "objects/highscore.h"
#include "rules/replay_files.h"
#include "shell/paths.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

// Bytes a text-mode file would change: Ctrl-Z (end of file for the C runtime), CR LF, a lone LF,
// NUL and high bytes.
const std::vector<uint8_t> kAwkward = {'W', 'V', 0x1A, 'x', '\r', '\n', 0x00, '\n', 0xFF, 0x1A, '\r', 0x80, 0x1A};

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // A folder with umlauts and a space, as in a player's account name.
    root_ = (fs::temp_directory_path() / ("wynball-platform-" + std::to_string(tick))).string();
    dir_ = JoinPath(root_, "J\xC3\xBCrgen \xC3\x84\xC3\x9F\xC3\xB6");
    ASSERT_EQ(MakeOneFolder(root_), 0);
    ASSERT_EQ(MakeOneFolder(dir_), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FsPath(root_), ec);
  }
  std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    const TReadResult r = ReadRegularFile(path, 1 << 20, bytes);
    EXPECT_TRUE(r.ok) << path << ": " << SystemErrorText(r.err);
    return bytes;
  }
  // The names in dir_, to see that nothing temporary is left.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FsPath(dir_))) names.push_back(e.path().filename().string());
    return names;
  }
  std::string root_, dir_;
};

TEST_F(PlatformFiles, EveryWriterKeepsBytesAsTheyAre) {
  const std::string atomic = JoinPath(dir_, "atomic.bin"), fresh = JoinPath(dir_, "new.bin"),
                    replaced = JoinPath(dir_, "replaced.bin");
  WriteFileAtomically(atomic, kAwkward);
  EXPECT_EQ(Read(atomic), kAwkward);
  ASSERT_EQ(CreateNewFile(fresh, kAwkward.data(), kAwkward.size()), 0);
  EXPECT_EQ(Read(fresh), kAwkward);
  const TReplaceResult r = ReplaceFileContents(replaced, kAwkward.data(), kAwkward.size());
  ASSERT_EQ(r.err, 0) << SystemErrorText(r.err);
  EXPECT_EQ(Read(replaced), kAwkward);
  const std::string recording = WriteNewFile(dir_, "ABCD", kAwkward);
  EXPECT_EQ(Read(recording), kAwkward);
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(PlatformFiles, ReplacementsTakeTheWholeNewContentsAndLeaveNothingBehind) {
  const std::string file = JoinPath(dir_, "table.bin");
  const std::vector<uint8_t> longer(10000, 0x41), shorter = {1, 2, 3};
  WriteFileAtomically(file, longer);
  WriteFileAtomically(file, shorter);
  EXPECT_EQ(Read(file), shorter);
  ASSERT_EQ(ReplaceFileContents(file, longer.data(), longer.size()).err, 0);
  ASSERT_EQ(ReplaceFileContents(file, shorter.data(), shorter.size()).err, 0);
  EXPECT_EQ(Read(file), shorter);
  EXPECT_EQ(Names(), std::vector<std::string>{"table.bin"});
}

TEST_F(PlatformFiles, NewFilesNeverReplaceOldOnes) {
  const std::string file = JoinPath(dir_, "kept.bin");
  const std::vector<uint8_t> old = {9, 9, 9};
  ASSERT_EQ(CreateNewFile(file, old.data(), old.size()), 0);
  EXPECT_EQ(CreateNewFile(file, kAwkward.data(), kAwkward.size()), EEXIST);
  const std::string tmp = WriteTemporary(dir_, kAwkward, file);
  EXPECT_EQ(MoveToFreeName(tmp, file), EEXIST);
  EXPECT_EQ(Read(file), old);
  EXPECT_EQ(MoveToFreeName(tmp, JoinPath(dir_, "other.bin")), 0);
  EXPECT_EQ(Read(JoinPath(dir_, "other.bin")), kAwkward);
  // A recording under a taken name goes to the next free one.
  const std::string first = WriteNewFile(dir_, "CODE", kAwkward);
  const std::string second = WriteNewFile(dir_, "CODE", old);
  EXPECT_EQ(FsPath(second).filename().string(), "CODE-2.wvr");
  EXPECT_EQ(Read(first), kAwkward);
}

TEST_F(PlatformFiles, WhatIsNoFileIsToldApart) {
  std::vector<uint8_t> bytes;
  TReadResult r = ReadRegularFile(JoinPath(dir_, "missing"), 100, bytes);
  EXPECT_TRUE(r.missing);
  EXPECT_FALSE(r.ok);
  r = ReadRegularFile(dir_, 100, bytes);
  EXPECT_TRUE(r.notRegular);
  EXPECT_EQ(r.kind, TFileKind::Directory);
  const TReplaceResult w = ReplaceFileContents(dir_, kAwkward.data(), kAwkward.size());
  EXPECT_TRUE(w.notRegular);
  TFileKind found = TFileKind::Other;
  const std::string file = JoinPath(dir_, "plain");
  WriteFileAtomically(file, kAwkward);
  EXPECT_EQ(MakeOneFolder(file, &found), EEXIST);
  EXPECT_EQ(found, TFileKind::Regular);
  EXPECT_EQ(MakeOneFolder(dir_), 0);  // an existing folder is fine
}

TEST_F(PlatformFiles, TheTableLivesInAFolderWithUmlauts) {
  const std::string folder = JoinPath(dir_, "wynball-vezozozi");
  EXPECT_EQ(MakeFolder(folder), "");
  THighscore table;
  table.FileName = JoinPath(folder, "score.hsf");
  table.Load();  // creates the file
  table.Insert(4711);
  for (const char c : std::string("ANNA")) table.Entries[0].Name.append(c);
  table.Save();
  THighscore again;
  again.FileName = table.FileName;
  again.Load();
  EXPECT_EQ(again.Entries[0].Score, 4711);
  EXPECT_EQ(again.Entries[0].Name.Str(), table.FinishedEntries()[0].Name.Str());
  EXPECT_EQ(Read(table.FileName).size(), THighscore::kFileBytes);
}

TEST_F(PlatformFiles, SettingsSurviveTheirOwnFolder) {
  const std::string file = JoinPath(JoinPath(dir_, "neu"), "settings.conf");
  TSettings s;
  s.fullscreen = false;
  s.musicVolume = 30;
  SaveSettings(file, s);
  const TSettingsLoad loaded = LoadSettings(file);
  EXPECT_EQ(loaded.warning, "");
  EXPECT_EQ(loaded.settings, s);
}

// The frame log goes out a line at a time, and a feed file hands over only what was appended
// since it was last read, without waiting when nothing was.
TEST_F(PlatformFiles, LogAndFeedFilesWorkWhileTheyGrow) {
  const std::string log = JoinPath(dir_, "frames.log"), feed = JoinPath(dir_, "pads");
  TLogFile out;
  ASSERT_TRUE(out.Open(log));
  out.Write("hz 60\n");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadRegularFile(log, 100, bytes).ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hz 60\n");

  TLogFile writer;
  ASSERT_TRUE(writer.Open(feed));
  TFeedFile in;
  ASSERT_TRUE(in.Open(feed));
  std::string text;
  in.ReadNew(text);
  EXPECT_EQ(text, "");
  writer.Write("0 attach pad\n");
  in.ReadNew(text);
  EXPECT_EQ(text, "0 attach pad\n");
  writer.Write("0 button 1 1\n");
  in.ReadNew(text);
  EXPECT_EQ(text, "0 attach pad\n0 button 1 1\n");
}

#ifdef _WIN32
// Windows keeps the player's files in the roaming application data, whatever HOME says.
TEST(PlatformPlaces, ThePlayersFilesAreInAppData) {
  const char* appData = std::getenv("APPDATA");
  ASSERT_NE(appData, nullptr);
  const std::string folder = PlayerFolder();
  EXPECT_EQ(folder, std::string(appData) + "\\wynball-vezozozi");
  EXPECT_EQ(SettingsFile(), folder + "\\settings.conf");
  EXPECT_EQ(ShownPlayerPath(SettingsFile()), "%APPDATA%\\wynball-vezozozi\\settings.conf");
  EXPECT_EQ(ShownPlayerPath("C:\\Spiele\\score.hsf"), "C:\\Spiele\\score.hsf");
  EXPECT_EQ(halloffame::ConfigFilePath(), folder + "\\hall-of-fame");
  const TGamePaths paths = CurrentGamePaths();
  EXPECT_TRUE(paths.installed);
  EXPECT_EQ(paths.dataDir, folder + "\\");
  EXPECT_EQ(paths.scoreFile, folder + "\\score.hsf");
  // The program's own folder holds the music and the web page.
  EXPECT_EQ(paths.programDir, DirName(ProgramFile()) + "\\");
  EXPECT_TRUE(fs::exists(FsPath(ProgramFile())));
}

TEST_F(PlatformFiles, AReadOnlyFileIsLeftAlone) {
  const std::string file = JoinPath(dir_, "locked.hsf");
  const std::vector<uint8_t> old = {1, 2, 3};
  WriteFileAtomically(file, old);
  fs::permissions(FsPath(file), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_THROW(WriteFileAtomically(file, kAwkward), std::runtime_error);
  EXPECT_EQ(ReplaceFileContents(file, kAwkward.data(), kAwkward.size()).err, EACCES);
  EXPECT_EQ(Read(file), old);
  fs::permissions(FsPath(file), fs::perms::owner_write, fs::perm_options::add);
}

TEST(PlatformErrors, WindowsErrorsReadAsTheirPosixTwins) {
  EXPECT_EQ(SystemErrorText(EACCES), "Zugriff verweigert");
  // A code without a twin keeps its number.
  EXPECT_EQ(SystemErrorText(-1234).rfind("Systemfehler 1234 (", 0), 0u);
  // The standard library's system errors count in Windows codes (5: access denied).
  EXPECT_EQ(ErrorCodeText(std::error_code(5, std::system_category())), "Zugriff verweigert");
  EXPECT_EQ(ErrorCodeText(std::make_error_code(std::errc::no_space_on_device)), "Kein Platz mehr auf dem Datenträger");
}
#endif

}  // namespace
}  // namespace wv
