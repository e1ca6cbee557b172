// The highscore table: the ten best results of this computer, each with name, score, date and
// score code, kept in the file "score.hsf" (ten rows of 528 bytes, no header).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wv {

class TDXDraw;

// A string of at most 255 8-bit characters stored as one length byte followed by 255 character
// bytes, exactly as it stands in the highscore file. Bytes after the length are not part of it.
struct ShortString {
  static constexpr size_t kMaxLength = 255;

  uint8_t Len = 0;
  std::array<char, kMaxLength> Chars{};

  ShortString() = default;
  ShortString(std::string_view s) { Assign(s); }  // implicit: a text converts like a string

  std::string Str() const { return std::string(Chars.data(), Len); }
  // Takes at most the first 255 characters; the unused bytes are cleared.
  void Assign(std::string_view s);
  size_t length() const { return Len; }
  bool empty() const { return Len == 0; }
  // Appends one character unless the string is full.
  void append(char c);
  // Removes the last character; nothing happens to an empty string.
  void pop_back();
  // Equal when the texts are equal; bytes after the length do not count.
  bool operator==(const ShortString& o) const { return Str() == o.Str(); }
};
static_assert(sizeof(ShortString) == 256);

// Whether a name is one the name entry can make: 4 to 16 characters, each a capital A to Z or
// a space (a shorter name is filled up with spaces when it is confirmed).
bool ValidRowName(std::string_view name);

// One row of the table. The in-memory layout matches the file: Name at 0, Score at 256, four
// unused bytes at 260, Date at 264, Code at 272, 528 bytes in all. The file is still written
// and read field by field in little-endian order, so it does not depend on the compiler.
struct THighscoreEntry {
  ShortString Name;
  int32_t Score = 0;
  double Date = 0;  // whole days since 30 December 1899, local calendar date
  ShortString Code;

  bool operator==(const THighscoreEntry&) const = default;
};
static_assert(sizeof(THighscoreEntry) == 528);
static_assert(offsetof(THighscoreEntry, Score) == 256);
static_assert(offsetof(THighscoreEntry, Date) == 264);
static_assert(offsetof(THighscoreEntry, Code) == 272);

// Today's local calendar date as whole days since 30 December 1899 (that day is 0).
double TodayDate();
// A calendar date (proleptic Gregorian) as whole days since 30 December 1899.
double CalendarDay(int64_t year, int64_t month, int64_t day);

// One text of the table as Draw writes it.
struct THighscoreText {
  int32_t x = 0, y = 0;
  std::string text;
};

class THighscore {
 public:
  static constexpr size_t kRowBytes = 528;
  static constexpr size_t kFileBytes = 10 * kRowBytes;

  std::array<THighscoreEntry, 10> Entries;  // index 0 = row 1, the best
  uint8_t EditRow = 0;                      // row whose name is being typed, 0 = none
  std::string FileName = "score.hsf";      // relative names are taken from the working directory
  // Set by Load when it had to repair the file: what happened, for the player.
  std::string Warning;

  // All rows "LEER", 0, today, "LEER".
  THighscore();

  // Reads the table from FileName. A missing file is created with the table held in memory; an
  // empty one is written with it; a cut-off one is copied to a name of its own
  // ("<file>.damaged", "<file>.damaged.1", ...) beside it and then rewritten with the table in
  // memory (Warning tells the player); a longer file is read in its first 5280 bytes.
  // A file that exists but cannot be read (permissions, I/O error, not a regular file) is left
  // alone for the rest of the run: Load throws std::runtime_error with a German message naming
  // the file and the reason, the table stays as it was, and Save never writes over that file.
  void Load();
  // Writes the table, with a row still being named finished as FinishEntry would, to FileName.
  // The new table goes to a temporary file of its own beside the file (a symlink is followed to
  // its target, which keeps its permissions), is synced and renamed over it, and the folder is
  // synced; where the folder is not writable but the file is, the file is rewritten in place.
  // A read-only file is not replaced. Throws std::runtime_error with a German message when the
  // table holds something the file lacks and it cannot be written; a failure that loses
  // nothing (the file already holds this table) or that was already reported for the same
  // result and reason passes silently.
  void Save();
  // Finishes the row being named as Enter would: a name of 1 to 3 characters is filled up with
  // spaces to four, an empty one becomes "LEER", and the row gets the score code of that name.
  void FinishEntry();
  // The rows as they are saved: the row being named finished as by FinishEntry.
  std::array<THighscoreEntry, 10> FinishedEntries() const;
  // Puts a new result into the table below every row with the same or a higher score and opens
  // its row for name entry; a score not above row 10 changes nothing.
  void Insert(int32_t score);
  // Writes the 40 texts of the table with the display's canvas, then releases the canvas.
  void Draw(TDXDraw& display, int32_t x, int32_t y) const;
  // The texts Draw writes: row number with ".", name, score, code for rows 1 to 10, each row's
  // top at y + 25 * (row + 1), columns at x, x + 40, x + 250, x + 370.
  std::vector<THighscoreText> Texts(int32_t x, int32_t y) const;

  // The file image of the table and its reverse.
  std::array<uint8_t, kFileBytes> Serialize() const;
  static std::array<THighscoreEntry, 10> Deserialize(const uint8_t* bytes);

 private:
  // Writes one table image to FileName as described at Save; throws with the German reason.
  void WriteFile(const std::array<uint8_t, kFileBytes>& image);
  // Throws the failure unless this very failure was already reported for the same result.
  void ReportFailure(const std::string& message);

  // Why the file is left alone for this run; empty while it may be written.
  std::string untouchable_;
  // The image the file holds as far as this run knows (after a load or a save).
  std::optional<std::array<uint8_t, kFileBytes>> onDisk_;
  uint32_t results_ = 0;                // results inserted in this run
  std::optional<uint32_t> reportedFor_;  // the result whose failed save was reported last
  std::string reportedMessage_;
};

}  // namespace wv
