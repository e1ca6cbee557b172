/*
 * Keeps the ten-row high-score table in memory and in a fixed-size binary file, one row after
 * another. Load reads the file once. It creates the file when it is missing or empty, and keeps a
 * copy of a cut-off file beside it before overwriting it; an unreadable file marks the table
 * untouchable, so later saves only report. Insert places a new score and opens its row for editing
 * through EditRow, and FinishedEntries pads that row's name and computes its code. Save writes the
 * finished table through WriteFile, which records in onDisk_ what the file holds, so unchanged
 * tables and repeated failures are not reported again.
 */
#include "objects/highscore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "common/clock.h"
#include "common/files.h"
#include "scorecode/scorecode.h"

namespace wv {

// Bytes past the new length are zeroed, so two strings with the same text serialize to the same
// bytes and Save's comparison with onDisk_ sees no change; text longer than kMaxLength is cut.
void ShortString::Assign(std::string_view s) {
  const size_t n = std::min(s.size(), kMaxLength);
  Chars.fill(0);
  std::copy_n(s.data(), n, Chars.begin());
  Len = uint8_t(n);
}

// A character past kMaxLength is dropped silently.
void ShortString::append(char c) {
  if (Len >= kMaxLength) return;
  Chars[Len] = c;
  ++Len;
}

void ShortString::pop_back() {
  if (Len == 0) return;
  --Len;
  Chars[Len] = 0;
}

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months 10 and 11 of the year before, so the leap day falls at
  // the end of the shifted year. For m = 3, doy is (153*0+2)/5 + d - 1 = d - 1.
  y -= m <= 2;
  // Floor division for years below 0, so each 400-year era has exactly 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// 1970-01-01 is day 25569 counted from 1899-12-30.
constexpr int64_t kUnixEpochDay = 25569;

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// A field takes 256 bytes: the length byte, then all character bytes, including those past Len.
void PutShortString(uint8_t* p, const ShortString& s) {
  p[0] = s.Len;
  std::memcpy(p + 1, s.Chars.data(), s.Chars.size());
}
ShortString GetShortString(const uint8_t* p) {
  ShortString s;
  s.Len = p[0];  // any length byte is valid: the 255 character bytes always follow
  std::memcpy(s.Chars.data(), p + 1, s.Chars.size());
  return s;
}

// Screen positions far off the screen are pinned to the int32 range instead of overflowing.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

double CalendarDay(int64_t year, int64_t month, int64_t day) {
  return double(DaysFromCivil(year, month, day) + kUnixEpochDay);
}

double TodayDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!LocalTime(now, local)) {
    // No local time to be had: fall back to the UTC day.
    return double(int64_t(now) / 86400 + kUnixEpochDay);
  }
  const int64_t days = DaysFromCivil(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday);
  return double(days + kUnixEpochDay);
}

THighscore::THighscore() {
  THighscoreEntry row;
  row.Name.Assign("LEER");
  row.Score = 0;
  row.Date = TodayDate();
  row.Code.Assign("LEER");
  Entries.fill(row);
}

// Each row starts at k * kRowBytes: name at 0, score at 256, four zero bytes, the date's raw
// double bits at 264, code at 272, with every integer little-endian.
std::array<uint8_t, THighscore::kFileBytes> THighscore::Serialize() const {
  std::array<uint8_t, kFileBytes> out{};
  for (size_t k = 0; k < Entries.size(); ++k) {
    uint8_t* p = out.data() + k * kRowBytes;
    const THighscoreEntry& e = Entries[k];
    PutShortString(p, e.Name);
    PutU32(p + 256, uint32_t(e.Score));
    // bytes 260 .. 263 stay zero
    uint64_t bits = 0;
    // The date is copied bit for bit, so it reads back as exactly the same double.
    std::memcpy(&bits, &e.Date, sizeof bits);
    PutU64(p + 264, bits);
    PutShortString(p + 272, e.Code);
  }
  return out;
}

std::array<THighscoreEntry, 10> THighscore::Deserialize(const uint8_t* bytes) {
  std::array<THighscoreEntry, 10> rows;
  for (size_t k = 0; k < rows.size(); ++k) {
    const uint8_t* p = bytes + k * kRowBytes;
    THighscoreEntry& e = rows[k];
    e.Name = GetShortString(p);
    e.Score = int32_t(GetU32(p + 256));
    const uint64_t bits = GetU64(p + 264);
    std::memcpy(&e.Date, &bits, sizeof bits);
    e.Code = GetShortString(p + 272);
  }
  return rows;
}

void THighscore::Load() {
  untouchable_.clear();
  Warning.clear();
  std::vector<uint8_t> bytes;
  const TReadResult r = ReadRegularFile(FileName, kFileBytes, bytes);
  if (r.missing) {
    // First start: create the file with the table held in memory.
    WriteFile(Serialize());
    return;
  }
  if (!r.ok) {
    // Never replaced, truncated, renamed or removed by this run: nothing of it is known.
    untouchable_ = r.notRegular ? "ist " + FileKindText(r.kind) + ", keine gewöhnliche Datei"
                                : "kann nicht gelesen werden (" + SystemErrorText(r.err) + ")";
    // onDisk_ is set to the table held in memory, so a Save before any new result finds nothing
    // new and reports nothing.
    onDisk_ = Serialize();
    // Fail throws, so the caller gets this message while untouchable_ keeps every later Save from
    // writing.
    Fail("Die Highscore-Datei " + Quoted(FileName) + " " + untouchable_ +
         ". Sie bleibt unverändert; Ergebnisse dieses Spiels können nicht gespeichert werden." +
         (r.notRegular ? " Benenne es um, dann legt das Spiel beim nächsten Start eine neue Tabelle an."
                       : " Mach sie lesbar" + RightsHint() + " oder benenne sie um, dann speichert das Spiel ab dem "
                         "nächsten Start."));
  }
  if (bytes.size() == kFileBytes) {
    // Bytes past the first table are ignored; the next Save leaves exactly one table.
    Entries = Deserialize(bytes.data());
    onDisk_ = Serialize();
    // Without a known disk image the next Save always writes, which cuts the file back to one
    // table.
    if (r.truncated) onDisk_.reset();  // the file is longer than its table
    return;
  }
  if (bytes.empty()) {
    // Created but never written: a new table.
    WriteFile(Serialize());
    return;
  }
  // A cut-off table: its bytes are kept under a name of their own beside the file, then the
  // table held in memory is written over it. Without a kept copy the file is left alone.
  std::string target;
  int err = ResolveLinks(FileName, target);
  if (err != 0) {
    untouchable_ = "ist beschädigt und kann nicht gesichert werden (" + SystemErrorText(err) + ")";
    onDisk_ = Serialize();
    Fail("Die Highscore-Datei " + Quoted(FileName) + " " + untouchable_ + ". Sie bleibt unverändert.");
  }
  std::string kept;
  // Tries .damaged, then .damaged.1 up to .damaged.999. Only a name that exists already (EEXIST)
  // moves on, so after 1000 taken names err stays EEXIST and the load fails.
  for (int n = 0; n < 1000; ++n) {
    kept = target + ".damaged";
    if (n > 0) kept.append(".").append(std::to_string(n));
    err = CreateNewFile(kept, bytes.data(), bytes.size());
    if (err != EEXIST) break;
  }
  if (err != 0) {
    untouchable_ = "ist beschädigt (" + std::to_string(bytes.size()) + " von " + std::to_string(kFileBytes) +
                   " Bytes) und kann nicht gesichert werden (" + SystemErrorText(err) + ")";
    onDisk_ = Serialize();
    Fail("Die Highscore-Datei " + Quoted(FileName) + " " + untouchable_ +
         ". Sie bleibt unverändert; Ergebnisse dieses Spiels können nicht gespeichert werden.");
  }
  SyncFolder(DirName(kept));
  const std::string damaged = "Die Highscore-Datei " + Quoted(FileName) + " war beschädigt (" +
                              std::to_string(bytes.size()) + " von " + std::to_string(kFileBytes) +
                              " Bytes); sie wurde als " + Quoted(kept) + " aufbewahrt";
  try {
    WriteFile(Serialize());
  } catch (const std::runtime_error& e) {
    // The copy exists but the table could not be written; the message names both.
    Fail(damaged + ". " + e.what());
  }
  Warning = damaged + " und durch eine neue Tabelle ersetzt.";
}

std::array<THighscoreEntry, 10> THighscore::FinishedEntries() const {
  std::array<THighscoreEntry, 10> rows = Entries;
  // EditRow is 1-based. 0 or any value past the table means no row is being edited, and the rows
  // come back unchanged.
  if (EditRow < 1 || EditRow > rows.size()) return rows;
  THighscoreEntry& row = rows[EditRow - 1];
  std::string name = row.Name.Str();
  if (name.empty()) name = "LEER";
  // A name shorter than four characters is padded with spaces, so "AB" becomes "AB" plus two
  // spaces, before the code is made from it.
  if (name.size() < 4) name.resize(4, ' ');
  row.Name.Assign(name);
  std::string code;
  MakeScoreCode(row.Name.Str(), row.Score, code);
  row.Code.Assign(code);
  return rows;
}

void THighscore::FinishEntry() {
  Entries = FinishedEntries();
  EditRow = 0;
}

void THighscore::ReportFailure(const std::string& message) {
  // results_ grows with each Insert, so a failure is raised once per new result and again only
  // when its message changes.
  if (reportedFor_ == results_ && reportedMessage_ == message) return;  // told already
  reportedFor_ = results_;
  reportedMessage_ = message;
  Fail(message);
}

void THighscore::Save() {
  std::array<THighscoreEntry, 10> rows = FinishedEntries();
  // The two swaps let Serialize encode the finished rows without leaving them in Entries, whose
  // edit row stays open.
  std::swap(rows, Entries);
  const std::array<uint8_t, kFileBytes> image = Serialize();
  std::swap(rows, Entries);
  // news is true when nothing is known of the file or when it holds a different table.
  const bool news = !onDisk_ || *onDisk_ != image;
  if (!untouchable_.empty()) {
    if (!news) return;
    ReportFailure("Das Ergebnis kann nicht gespeichert werden: Die Highscore-Datei " + Quoted(FileName) + " " +
                  untouchable_ + " und bleibt unverändert.");
    return;
  }
  try {
    WriteFile(image);
  } catch (const std::runtime_error& e) {
    if (!news) return;  // the file already holds this table: nothing is lost
    ReportFailure(e.what());
  }
}

void THighscore::WriteFile(const std::array<uint8_t, kFileBytes>& image) {
  const std::string failed = "Die Highscore-Tabelle kann nicht in " + Quoted(FileName) + " geschrieben werden";
  // What the player can do about it, after the reason.
  const std::string fix = " Gib dir Schreibrechte an der Datei und ihrem Ordner; bis dahin gilt die Tabelle nur in "
                          "diesem Spiel.";
  // A symlinked table stays a symlink: its target is replaced.
  const TReplaceResult r = ReplaceFileContents(FileName, image.data(), image.size());
  if (r.notRegular) Fail(failed + ": dort steht " + FileKindText(r.kind) + ". Benenne es um, dann legt das Spiel die Tabelle neu an.");
  if (r.err != 0) Fail(failed + " (" + SystemErrorText(r.err) + ")." + fix);
  onDisk_ = image;
}

void THighscore::Insert(int32_t score) {
  size_t k = 0;
  while (k < Entries.size() && Entries[k].Score >= score) ++k;
  // k is the first row with a lower score, so a tie goes below the rows that already have it. A
  // score no higher than all ten rows is not entered.
  if (k == Entries.size()) return;

  // Rows k to 8 move down one place and row 9 is dropped. A score of 85 among 100, 90, 80 and so
  // on lands at k = 2, with EditRow 3.
  std::move_backward(Entries.begin() + ptrdiff_t(k), Entries.end() - 1, Entries.end());
  THighscoreEntry& row = Entries[k];
  row.Score = score;
  row.Date = TodayDate();
  row.Name.Assign("");
  row.Code.Assign("LEER");
  EditRow = uint8_t(k + 1);
  ++results_;
}

std::vector<THighscoreText> THighscore::Texts(int32_t x, int32_t y) const {
  std::vector<THighscoreText> texts;
  texts.reserve(4 * Entries.size());
  for (int32_t n = 1; n <= int32_t(Entries.size()); ++n) {
    const THighscoreEntry& e = Entries[size_t(n - 1)];
    // Row n sits 25*(n+1) below y, so the first row is at y + 50; the columns are at x, x + 40, x
    // + 250 and x + 370.
    const int32_t ty = Clamp32(int64_t(y) + 25 * (n + 1));
    texts.push_back({x, ty, std::to_string(n) + "."});
    texts.push_back({Clamp32(int64_t(x) + 40), ty, e.Name.Str()});
    texts.push_back({Clamp32(int64_t(x) + 250), ty, std::to_string(e.Score)});
    texts.push_back({Clamp32(int64_t(x) + 370), ty, e.Code.Str()});
  }
  return texts;
}

bool ValidRowName(std::string_view name) {
  // A valid name has 4 to 16 characters, each an uppercase A to Z or a space.
  if (name.size() < 4 || name.size() > 16) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || c == ' ')) return false;
  return true;
}

}  // namespace wv
