/*
 * Unit tests that pin down the high-score table: ranking on insert, name editing, the text layout
 * for drawing, the day count used for dates, and the fixed-size file that it loads and saves. The
 * file tests run in the HighscoreFile fixture, which gives each test a scratch folder and removes
 * it afterwards, and they build their data with Filled, ReadBytes and WriteBytes. A saved table is
 * 5280 bytes, ten rows of 528. The tests check its byte layout and what Load does with missing,
 * short, long, damaged or non-regular files. They also check that a failed Save changes nothing on
 * disk and that two concurrent savers leave only whole tables in the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/display.h"
#include "objects/highscore.h"
#include "scorecode/scorecode.h"
#include "scratch.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields no characters, so it
// reads as an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content with exactly these bytes, to plant short, long or damaged table
// files before Load.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class HighscoreFile : public ::testing::Test {
 protected:
  // Each test works in a scratch folder that TearDown removes with all its content, damaged copies
  // and symlinks included.
  void SetUp() override {
    dir_ = test::MakeScratchDir("wynball-hs");
    file_ = dir_ / "score.hsf";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A table whose every row differs in every field.
  static THighscore Filled() {
    // Row k gets "PLAYER " plus the k-th letter, score 100007 minus 1000 k, date 45000 plus k and
    // a code of 16 equal letters; row 4 (k 3), for example, is "PLAYER D", 97007, 45003 and
    // sixteen D. Scores fall from row to row, so the table is sorted.
    THighscore t;
    for (int k = 0; k < 10; ++k) {
      THighscoreEntry& e = t.Entries[size_t(k)];
      e.Name.Assign("PLAYER " + std::string(1, char('A' + k)));
      e.Score = 100000 - 1000 * k + 7;
      e.Date = 45000.0 + k;
      e.Code.Assign(std::string(16, char('A' + k)));
    }
    return t;
  }

  fs::path dir_, file_;
};

// A default row has "LEER" as name and code, score 0 and today's date; the check fails on the
// first row that differs.
bool IsDefaultTable(const THighscore& t) {
  for (const THighscoreEntry& e : t.Entries) {
    if (e.Name.Str() != "LEER" || e.Score != 0 || e.Code.Str() != "LEER" || e.Date != TodayDate()) return false;
  }
  return true;
}

TEST(Highscore, NewTableHasTenDefaultRows) {
  const THighscore t;
  EXPECT_TRUE(IsDefaultTable(t));
  EXPECT_EQ(t.EditRow, 0);
  EXPECT_EQ(t.FileName, "score.hsf");
  // Today as whole days since 1899-12-30: the UTC day count, give or take the time zone.
  const double today = TodayDate();
  EXPECT_EQ(today, std::floor(today));
  // Integer division gives whole UTC days since 1970-01-01, and 25569 is that day's number counted
  // from 1899-12-30, so the two may differ by the one day a time zone can shift.
  const double utcDay = double(std::time(nullptr) / 86400 + 25569);
  EXPECT_LE(std::fabs(today - utcDay), 1.0);
}

TEST(Highscore, InsertPlacesNewScoresBelowEqualOnes) {
  struct Case {
    const char* what;
    std::vector<int32_t> before;  // rows 1.. (the rest stay 0)
    int32_t score;
    int editRow;  // 0: not entered
    std::vector<int32_t> after;
  };
  // Each case fills the given scores into the top rows, inserts one score and expects the row it
  // lands in and all ten scores after. In "among equals", 40 goes to row 4, below the two existing
  // 40s; a score equal to the tenth is not entered, and neither is a zero into an all-zero table.
  const std::vector<int32_t> full = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
  const Case cases[] = {
      {"top", full, 200, 1, {200, 100, 90, 80, 70, 60, 50, 40, 30, 20}},
      {"among equals", {50, 40, 40, 30}, 40, 4, {50, 40, 40, 40, 30, 0, 0, 0, 0, 0}},
      {"tenth row", full, 15, 10, {100, 90, 80, 70, 60, 50, 40, 30, 20, 15}},
      {"equal to tenth", full, 10, 0, full},
      {"below tenth", full, 3, 0, full},
      {"zero into a new table", {}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first result", {}, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    THighscore t;
    for (size_t i = 0; i < k.before.size(); ++i) {
      t.Entries[i].Score = k.before[i];
      t.Entries[i].Name.Assign("ROW " + std::to_string(i + 1));
      t.Entries[i].Code.Assign("CODE" + std::to_string(i + 1));
      t.Entries[i].Date = 40000.0 + double(i);
    }
    // The copy taken before Insert lets the test check that rows above the new one are untouched
    // and rows below are the old ones shifted down by one.
    const THighscore old = t;
    t.Insert(k.score);
    EXPECT_EQ(t.EditRow, k.editRow);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(t.Entries[i].Score, k.after[i]) << "row " << i + 1;
    if (k.editRow == 0) {
      EXPECT_EQ(t.Entries, old.Entries);
      continue;
    }
    const size_t r = size_t(k.editRow - 1);
    // The new row starts with an empty name ready for typing, the code "LEER" and today's date.
    EXPECT_EQ(t.Entries[r].Name.Str(), "");
    EXPECT_EQ(t.Entries[r].Code.Str(), "LEER");
    EXPECT_EQ(t.Entries[r].Date, TodayDate());
    for (size_t i = 0; i < r; ++i) EXPECT_EQ(t.Entries[i], old.Entries[i]);
    for (size_t i = r + 1; i < 10; ++i) EXPECT_EQ(t.Entries[i], old.Entries[i - 1]);  // whole rows move
  }
}

TEST(Highscore, NameEditingStaysWithinTheShortString) {
  ShortString s;
  s.pop_back();  // nothing happens to an empty name
  EXPECT_EQ(s.Str(), "");
  // Appends stop at the 255-character capacity, so 300 appends leave 255 characters; Assign cuts a
  // longer string to the same limit.
  for (int i = 0; i < 300; ++i) s.append('A');
  EXPECT_EQ(s.length(), 255u);
  s.pop_back();
  EXPECT_EQ(s.length(), 254u);
  s.Assign(std::string(300, 'B'));
  EXPECT_EQ(s.Str(), std::string(255, 'B'));
}

TEST(Highscore, TextsStandInTheirColumnsAndLines) {
  THighscore t;
  t.Insert(4711);
  t.Entries[0].Name.Assign("HANS");
  // Texts gives four items per row (rank, name, score and code) in row order, so row n starts at
  // index 4(n-1). With x 25 and y 55, the columns stand at 25, 65, 275 and 395, and row n's line
  // is at 105 plus 25(n-1), so row 10 is at 330.
  const std::vector<THighscoreText> texts = t.Texts(25, 55);
  ASSERT_EQ(texts.size(), 40u);
  for (int n = 1; n <= 10; ++n) {
    const size_t i = size_t(4 * (n - 1));
    const int ty = 105 + 25 * (n - 1);
    EXPECT_EQ(texts[i].x, 25);
    EXPECT_EQ(texts[i + 1].x, 65);
    EXPECT_EQ(texts[i + 2].x, 275);
    EXPECT_EQ(texts[i + 3].x, 395);
    for (size_t j = i; j < i + 4; ++j) EXPECT_EQ(texts[j].y, ty);
    EXPECT_EQ(texts[i].text, std::to_string(n) + ".");
  }
  // Row 1 holds the inserted 4711 with the name set after Insert, and its code is still "LEER".
  // Indexes 37 and 38 are row 10's name and score in the otherwise default table.
  EXPECT_EQ(texts[1].text, "HANS");
  EXPECT_EQ(texts[2].text, "4711");
  EXPECT_EQ(texts[3].text, "LEER");
  EXPECT_EQ(texts[37].text, "LEER");
  EXPECT_EQ(texts[38].text, "0");
  EXPECT_EQ(texts[39].y, 330);
}

TEST(Highscore, DrawReleasesTheCanvas) {
  TDXDraw d;
  d.SetHeadless(true);
  d.Initialize();
  THighscore t;
  t.Insert(5);  // an empty name is drawn too
  t.Draw(d, 25, 55);
  // Draw must give the canvas back when it is done, even with an empty name in a row.
  EXPECT_FALSE(d.Canvas().InUse());
}

TEST_F(HighscoreFile, SavedRowsStandAtTheirOffsets) {
  // Row 4 gets the longest name and row 5 a negative score, to test the end of the name field and
  // the two's complement bytes of the score.
  THighscore t = Filled();
  t.Entries[3].Name.Assign(std::string(255, 'N'));
  t.Entries[4].Score = -2;
  t.FileName = file_.string();
  t.Save();
  const std::vector<uint8_t> bytes = ReadBytes(file_);
  // Ten rows of 528 bytes each make the 5280-byte file.
  ASSERT_EQ(bytes.size(), 5280u);
  for (size_t k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const THighscoreEntry& e = t.Entries[k - 1];
    // Row layout: a length byte, 255 name bytes, the score as 4 little-endian bytes from offset
    // 256, four zero bytes, the date's 8 raw bytes from offset 264, then a length byte at 272 and
    // the code from 273. A score of -2 is written as FE FF FF FF.
    const uint8_t* row = bytes.data() + 528 * (k - 1);
    EXPECT_EQ(row[0], e.Name.length());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row + 1), e.Name.length()), e.Name.Str());
    const uint32_t score = uint32_t(e.Score);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row[256 + i], uint8_t(score >> (8 * i)));  // low byte first
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row[260 + i], 0);
    uint64_t bits;
    std::memcpy(&bits, &e.Date, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row[264 + i], uint8_t(bits >> (8 * i)));
    EXPECT_EQ(row[272], e.Code.length());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row + 273), e.Code.length()), e.Code.Str());
  }
  // Save must not leave a ".tmp" file next to the table.
  EXPECT_FALSE(fs::exists(dir_ / "score.hsf.tmp"));
}

TEST_F(HighscoreFile, TableReadsBackEqual) {
  THighscore saved = Filled();
  // A full-length name of 0xFF bytes checks that bytes above 127 and the whole 255-byte field
  // survive a round trip.
  saved.Entries[9].Name.Assign(std::string(255, '\xFF'));
  saved.FileName = file_.string();
  saved.Save();
  THighscore loaded;
  loaded.FileName = file_.string();
  loaded.Load();
  EXPECT_EQ(loaded.Entries, saved.Entries);
  EXPECT_EQ(ReadBytes(file_).size(), 5280u);  // loading an intact file does not touch it
}

TEST_F(HighscoreFile, MissingFileIsCreatedWithTheDefaultTable) {
  THighscore t;
  t.FileName = file_.string();
  t.Load();
  EXPECT_TRUE(IsDefaultTable(t));
  const std::vector<uint8_t> bytes = ReadBytes(file_);
  ASSERT_EQ(bytes.size(), 5280u);
  // The new file holds exactly the default table that Load put in memory.
  EXPECT_EQ(THighscore::Deserialize(bytes.data()), t.Entries);
  // Row 1 starts with name length 4 and the four name characters.
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1]), 4), "LEER");
  EXPECT_EQ(bytes[5], 0);  // unused name bytes are zero
  EXPECT_FALSE(fs::exists(dir_ / "score.hsf.tmp"));
}

TEST_F(HighscoreFile, ShortFileIsRewrittenWithTheDefaultTable) {
  // The complete 5280-byte image of Filled, which the loop below cuts to each size in turn.
  const std::vector<uint8_t> full = [] {
    const auto image = Filled().Serialize();
    return std::vector<uint8_t>(image.begin(), image.end());
  }();
  // Sizes: empty, one byte, one full row plus part of the next, and one byte short of a whole
  // table.
  for (size_t size : {size_t(0), size_t(1), size_t(600), size_t(5279)}) {
    SCOPED_TRACE(size);
    WriteBytes(file_, std::vector<uint8_t>(full.begin(), full.begin() + ptrdiff_t(size)));
    THighscore t;
    t.FileName = file_.string();
    t.Load();
    EXPECT_TRUE(IsDefaultTable(t));
    const std::vector<uint8_t> bytes = ReadBytes(file_);
    ASSERT_EQ(bytes.size(), 5280u);
    EXPECT_EQ(THighscore::Deserialize(bytes.data()), t.Entries);
    // A cut-off file is kept for the player and reported; an empty one is simply new.
    const std::filesystem::path kept = file_.string() + ".damaged";
    if (size == 0) {
      EXPECT_TRUE(t.Warning.empty());
      EXPECT_FALSE(std::filesystem::exists(kept));
    } else {
      EXPECT_NE(t.Warning.find(kept.string()), std::string::npos) << t.Warning;
      EXPECT_EQ(ReadBytes(kept), std::vector<uint8_t>(full.begin(), full.begin() + ptrdiff_t(size)));
      // Removing the kept copy lets the next size start without one, so its copy gets the plain
      // ".damaged" name again.
      std::filesystem::remove(kept);
    }
  }
}

TEST_F(HighscoreFile, LongFileIsReadInItsFirstTableAndCutBySave) {
  const THighscore source = Filled();
  const auto image = source.Serialize();
  std::vector<uint8_t> bytes(image.begin(), image.end());
  // Load must ignore the 1000 extra bytes after the first table.
  bytes.resize(5280 + 1000, 0xAB);
  bytes[528 * 2] = 255;  // a name length byte used as read: 255 characters, remnants and all
  WriteBytes(file_, bytes);

  THighscore t;
  t.FileName = file_.string();
  t.Load();
  // Rows are read from their fixed offsets, so row 1 is unaffected by row 3's stretched name.
  EXPECT_EQ(t.Entries[0], source.Entries[0]);
  EXPECT_EQ(t.Entries[2].Name.length(), 255u);
  // Row 3's name is now its original eight characters followed by the zero padding of its field.
  EXPECT_EQ(t.Entries[2].Name.Str().substr(0, 8), "PLAYER C");
  EXPECT_EQ(ReadBytes(file_).size(), 5280u + 1000u);  // reading leaves the file alone

  t.Save();
  const std::vector<uint8_t> saved = ReadBytes(file_);
  ASSERT_EQ(saved.size(), 5280u);
  // Save writes back the first 5280 bytes as they were read, the 255 length byte included, and
  // drops the extra 1000.
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), bytes.begin()));
}

TEST_F(HighscoreFile, UnusableFileIsReportedAndTheTableStaysDefault) {
  struct Case {
    const char* what;
    fs::path path;
    const char* reason;
  };
  // A folder standing where the file should be makes the second case.
  fs::create_directory(dir_ / "dir.hsf");
  const Case cases[] = {
      {"folder missing", dir_ / "no-such-folder" / "score.hsf", "Datei oder Verzeichnis nicht gefunden"},
      {"a folder in place of the file", dir_ / "dir.hsf", "ist ein Verzeichnis"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    THighscore t;
    t.FileName = k.path.string();
    try {
      // Load must throw a runtime_error that names the path and carries the system's reason text,
      // and must leave the table at its defaults.
      t.Load();
      ADD_FAILURE() << "Load did not throw";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(k.path.string()), std::string::npos) << message;
      EXPECT_NE(message.find(k.reason), std::string::npos) << message;
    }
    EXPECT_TRUE(IsDefaultTable(t));
  }
  // Load neither removes what stands at the path nor creates missing folders.
  EXPECT_TRUE(fs::is_directory(dir_ / "dir.hsf"));
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

TEST_F(HighscoreFile, FailedSaveLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> arrange;  // returns the table's path
    const char* reason;
  };
  // Each case arranges a path that Save cannot write: a non-empty folder, two symlinks pointing at
  // each other, and a folder that does not exist.
  const Case cases[] = {
      {"a non-empty folder where the file should go",
       [](const fs::path& d) {
         fs::create_directory(d / "blocked.hsf");
         WriteBytes(d / "blocked.hsf" / "keep", {1, 2, 3});
         return d / "blocked.hsf";
       },
       "ein Verzeichnis"},
      {"a loop of symlinks",
       [](const fs::path& d) {
         // The relative targets resolve inside d, so each link points at the other and resolving
         // them never ends.
         fs::create_symlink("loop.b", d / "loop.a");
         fs::create_symlink("loop.a", d / "loop.b");
         return d / "loop.a";
       },
       "symbolischer"},
      {"the folder is missing", [](const fs::path& d) { return d / "gone" / "score.hsf"; },
       "nicht gefunden"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    THighscore t = Filled();
    t.FileName = k.arrange(dir_).string();
    std::vector<fs::path> before;
    // Listing the whole tree before and after Save shows whether Save made or removed anything, a
    // temporary file included.
    for (const auto& e : fs::recursive_directory_iterator(dir_)) before.push_back(e.path());
    try {
      t.Save();
      ADD_FAILURE() << "Save did not throw";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(t.FileName), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(k.reason), std::string::npos) << e.what();
    }
    std::vector<fs::path> after;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) after.push_back(e.path());
    EXPECT_EQ(after, before) << "nothing made, nothing removed";
  }
  // The file inside the blocking folder keeps its content.
  EXPECT_EQ(ReadBytes(dir_ / "blocked.hsf" / "keep"), (std::vector<uint8_t>{1, 2, 3}));

  // The same table saves fine once the way is clear.
  THighscore t = Filled();
  t.FileName = file_.string();
  t.Save();
  THighscore back;
  back.FileName = file_.string();
  back.Load();
  EXPECT_EQ(back.Entries, t.Entries);
}

TEST(Highscore, CalendarDaysCountFromTheLastDaysOf1899) {
  struct Case { int y, m, d; double day; };
  // Day 0 is 1899-12-30, and 1900-03-01 is 61 because 1900 has no 29 February: 31 December is 1, 1
  // January 2, 28 February 60. Earlier dates count negative.
  const Case cases[] = {{1899, 12, 30, 0},     {1900, 3, 1, 61},     {1970, 1, 1, 25569},
                        {2000, 2, 29, 36585},  {2024, 1, 1, 45292},  {2024, 12, 31, 45657},
                        {1600, 1, 1, -109571}};
  for (const Case& k : cases) EXPECT_EQ(CalendarDay(k.y, k.m, k.d), k.day) << k.y << "-" << k.m << "-" << k.d;
}

TEST(Highscore, ARowBeingNamedIsFinishedAsEnterWould) {
  struct Case { const char* typed; const char* name; };
  const Case cases[] = {{"", "LEER"},      {"A", "A   "},     {"AB", "AB  "},
                        {"ABC", "ABC "},   {"ABCD", "ABCD"},   {"HANS WURST", "HANS WURST"},
                        {"   ", "    "}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    THighscore t;
    t.Entries[0].Score = 500;
    // Inserting 700 above the existing 500 puts the new row at row 1, which becomes the row being
    // named.
    t.Insert(700);
    t.Entries[0].Name.Assign(k.typed);
    // FinishedEntries returns a copy with the edited row finished as Enter would do it. A name
    // shorter than four characters is padded with spaces to four, and an empty one becomes "LEER".
    // The code is made from the finished name and the score, and the table itself is not changed.
    const auto rows = t.FinishedEntries();
    EXPECT_EQ(t.EditRow, 1) << "the table itself is still being named";
    EXPECT_EQ(t.Entries[0].Name.Str(), k.typed);
    std::string code;
    MakeScoreCode(k.name, 700, code);
    EXPECT_EQ(rows[0].Name.Str(), k.name);
    EXPECT_EQ(rows[0].Code.Str(), code);
    EXPECT_EQ(rows[1], t.Entries[1]);
    // FinishEntry applies the same finishing to the table and ends editing, after which a second
    // finish has nothing to change.
    t.FinishEntry();
    EXPECT_EQ(t.EditRow, 0);
    EXPECT_EQ(t.Entries, rows);
    EXPECT_EQ(t.FinishedEntries(), rows) << "nothing more to finish";
  }
}

TEST_F(HighscoreFile, AResultIsSavedWithItsRowFinished) {
  THighscore t;
  t.FileName = file_.string();
  t.Load();
  t.Insert(321);
  t.Entries[0].Name.Assign("AB");
  // Save writes the row finished, with padded name and fresh code, while the table in memory stays
  // in name entry.
  t.Save();
  EXPECT_EQ(t.EditRow, 1) << "saving does not end the name entry";
  THighscore back;
  back.FileName = file_.string();
  back.Load();
  std::string code;
  MakeScoreCode("AB  ", 321, code);
  EXPECT_EQ(back.Entries[0].Name.Str(), "AB  ");
  EXPECT_EQ(back.Entries[0].Code.Str(), code);
  EXPECT_EQ(back.Entries[0].Score, 321);
}

TEST_F(HighscoreFile, EveryDamagedFileIsKeptUnderItsOwnName) {
  const auto image = Filled().Serialize();
  WriteBytes(dir_ / "score.hsf.damaged", {9, 9, 9});  // left from an earlier start
  // With "score.hsf.damaged" already taken, each damaged file gets the next free number, .1, .2
  // and .3, and the earlier copy is not overwritten.
  for (size_t size : {size_t(100), size_t(2000), size_t(5279)}) {
    WriteBytes(file_, std::vector<uint8_t>(image.begin(), image.begin() + ptrdiff_t(size)));
    THighscore t;
    t.FileName = file_.string();
    t.Load();
    EXPECT_EQ(ReadBytes(file_).size(), 5280u);
  }
  EXPECT_EQ(ReadBytes(dir_ / "score.hsf.damaged"), (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_EQ(ReadBytes(dir_ / "score.hsf.damaged.1").size(), 100u);
  EXPECT_EQ(ReadBytes(dir_ / "score.hsf.damaged.2").size(), 2000u);
  EXPECT_EQ(ReadBytes(dir_ / "score.hsf.damaged.3"), std::vector<uint8_t>(image.begin(), image.begin() + 5279));
}

TEST_F(HighscoreFile, ASymlinkedTableStaysASymlinkAndKeepsItsPermissions) {
  fs::create_directory(dir_ / "data");
  THighscore old = Filled();
  old.FileName = (dir_ / "data" / "real.hsf").string();
  old.Save();
  // The target gets mode 0640, so the test can see whether Save keeps it.
  fs::permissions(dir_ / "data" / "real.hsf", fs::perms(0640));
  fs::create_symlink("data/real.hsf", file_);

  THighscore t;
  t.FileName = file_.string();
  t.Load();
  EXPECT_EQ(t.Entries, old.Entries);
  t.Insert(999999);
  // Save must write the new table into the link's target, keep the link itself and the target's
  // mode, and leave no ".tmp" file anywhere in the folder.
  t.Save();
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(fs::read_symlink(file_), "data/real.hsf");
  EXPECT_EQ(fs::status(dir_ / "data" / "real.hsf").permissions(), fs::perms(0640));
  THighscore back;
  back.FileName = (dir_ / "data" / "real.hsf").string();
  back.Load();
  EXPECT_EQ(back.Entries[0].Score, 999999);
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Whatever stands under the table's name that is not a regular file is reported, never
// blocks, and is never replaced; a failed save is told once per result.
TEST_F(HighscoreFile, SomethingElseUnderTheTablesNameIsLeftAlone) {
  if (!test::kHasSpecialFiles) GTEST_SKIP() << "no FIFOs, sockets or device files here";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* kind;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_TRUE(test::MakeFifo(p)); }, "FIFO"},
      {"socket", [](const fs::path& p) { ASSERT_TRUE(test::MakeSocket(p)); }, "Socket"},
      {"device through a symlink", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "Gerätedatei"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(file_);
    k.make(file_);
    // symlink_status looks at the link itself, so the device case records a symlink, not the
    // device it points to.
    const auto type = fs::symlink_status(file_).type();
    THighscore t;
    t.FileName = file_.string();
    try {
      t.Load();
      ADD_FAILURE() << "Load did not report";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(k.kind), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(file_.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(IsDefaultTable(t));
    // Save must stay quiet with no new result, throw once for a new result, stay quiet when only
    // that result's name changes, and throw again for the next result.
    EXPECT_NO_THROW(t.Save()) << "nothing new: quitting is quiet";
    t.Insert(10);
    EXPECT_THROW(t.Save(), std::runtime_error) << "a result that cannot be saved is reported";
    t.Entries[0].Name.Assign("ABCD");
    EXPECT_NO_THROW(t.Save()) << "the same result is not reported twice";
    t.Insert(20);
    EXPECT_THROW(t.Save(), std::runtime_error) << "the next result is reported again";
    // Nothing under the table's name was replaced: it keeps its type, and the folder still holds
    // just that one entry.
    EXPECT_EQ(fs::symlink_status(file_).type(), type);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "nothing else made";
  }
}

// Two instances saving at once: every moment the file holds one whole table.
TEST_F(HighscoreFile, ConcurrentSavesNeverPublishAPartialTable) {
  // b is a default table except for row 1's 77, so its image differs from a's and every read can
  // be matched to one of them.
  THighscore a = Filled(), b;
  a.FileName = b.FileName = file_.string();
  b.Entries[0].Score = 77;
  // Saving a first makes sure the file exists before the reader starts.
  a.Save();
  const auto imageA = a.Serialize(), imageB = b.Serialize();
  std::atomic<bool> done{false};
  auto saver = [&done](THighscore& t) {
    for (int i = 0; i < 60; ++i) t.Save();
    done = true;
  };
  std::thread ta(saver, std::ref(a)), tb(saver, std::ref(b));
  int reads = 0;
  // The reader loops until either saver has finished its 60 saves. Every read must be a whole
  // 5280-byte image of a or b, so a Save must replace the file in one step rather than leave it
  // short or mixed.
  while (!done) {
    const std::vector<uint8_t> bytes = ReadBytes(file_);
    ++reads;
    ASSERT_EQ(bytes.size(), 5280u);
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), imageA.begin()) ||
                std::equal(bytes.begin(), bytes.end(), imageB.begin()));
  }
  ta.join();
  tb.join();
  // Checks that the reader got at least one read in while saving was going on.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
}

}  // namespace
}  // namespace wv
