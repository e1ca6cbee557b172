#include "objects/highscore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "media/display.h"

namespace wv {

void ShortString::Assign(std::string_view s) {
  const size_t n = std::min(s.size(), kMaxLength);
  Chars.fill(0);
  std::copy_n(s.data(), n, Chars.begin());
  Len = uint8_t(n);
}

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
  y -= m <= 2;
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

[[noreturn]] void Fail(const std::string& what, int err) {
  throw std::runtime_error(what + ": " + std::strerror(err));
}

// Screen positions far off the screen are pinned to the int32 range instead of overflowing.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Writes all bytes, going on after partial writes and interruptions. Returns 0 or an errno.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= size_t(n);
  }
  return 0;
}

}  // namespace

double TodayDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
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

std::array<uint8_t, THighscore::kFileBytes> THighscore::Serialize() const {
  std::array<uint8_t, kFileBytes> out{};
  for (size_t k = 0; k < Entries.size(); ++k) {
    uint8_t* p = out.data() + k * kRowBytes;
    const THighscoreEntry& e = Entries[k];
    PutShortString(p, e.Name);
    PutU32(p + 256, uint32_t(e.Score));
    // bytes 260 .. 263 stay zero
    uint64_t bits = 0;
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
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err != ENOENT) Fail("cannot open highscore file '" + FileName + "'", err);
    // First start: create the file with the table held in memory.
    WriteFile();
    return;
  }

  std::array<uint8_t, kFileBytes> buffer{};
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      Fail("cannot read highscore file '" + FileName + "'", err);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  ::close(fd);

  if (got == buffer.size()) {
    // Bytes past the first table are ignored; the next Save leaves exactly one table.
    Entries = Deserialize(buffer.data());
    return;
  }
  // An empty file (created but never written) or a cut-off one: its bytes do not make a table.
  // Keep the table held in memory and write it over the file from its start.
  // A cut-off file is kept beside the new one, so nothing the player had is lost.
  if (got > 0) {
    const std::string kept = FileName + ".damaged";
    if (::rename(FileName.c_str(), kept.c_str()) == 0) {
      Warning = "Die Highscore-Datei '" + FileName + "' war beschädigt (" + std::to_string(got) + " von " +
                std::to_string(buffer.size()) + " Bytes); sie wurde als '" + kept +
                "' aufbewahrt und durch eine neue Tabelle ersetzt.";
    } else {
      Warning = "Die Highscore-Datei '" + FileName + "' war beschädigt und wurde durch eine neue Tabelle ersetzt.";
    }
  }
  WriteFile();
}

void THighscore::Save() const { WriteFile(); }

void THighscore::WriteFile() const {
  const std::array<uint8_t, kFileBytes> image = Serialize();
  const std::string tmp = FileName + ".tmp";

  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    Fail("cannot write highscore file '" + FileName + "' (creating '" + tmp + "')", err);
  }

  int err = WriteAll(fd, image.data(), image.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), FileName.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    Fail("cannot write highscore file '" + FileName + "'", err);
  }

  // Make the rename itself durable; a failure here no longer endangers the data.
  const size_t slash = FileName.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : FileName.substr(0, slash));
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void THighscore::Insert(int32_t score) {
  size_t k = 0;
  while (k < Entries.size() && Entries[k].Score >= score) ++k;
  if (k == Entries.size()) return;

  std::move_backward(Entries.begin() + ptrdiff_t(k), Entries.end() - 1, Entries.end());
  THighscoreEntry& row = Entries[k];
  row.Score = score;
  row.Date = TodayDate();
  row.Name.Assign("");
  row.Code.Assign("LEER");
  EditRow = uint8_t(k + 1);
}

std::vector<THighscoreText> THighscore::Texts(int32_t x, int32_t y) const {
  std::vector<THighscoreText> texts;
  texts.reserve(4 * Entries.size());
  for (int32_t n = 1; n <= int32_t(Entries.size()); ++n) {
    const THighscoreEntry& e = Entries[size_t(n - 1)];
    const int32_t ty = Clamp32(int64_t(y) + 25 * (n + 1));
    texts.push_back({x, ty, std::to_string(n) + "."});
    texts.push_back({Clamp32(int64_t(x) + 40), ty, e.Name.Str()});
    texts.push_back({Clamp32(int64_t(x) + 250), ty, std::to_string(e.Score)});
    texts.push_back({Clamp32(int64_t(x) + 370), ty, e.Code.Str()});
  }
  return texts;
}

void THighscore::Draw(TDXDraw& display, int32_t x, int32_t y) const {
  TCanvas& canvas = display.Canvas();
  for (const THighscoreText& t : Texts(x, y)) canvas.TextOut(t.x, t.y, t.text);
  canvas.Release();
}

}  // namespace wv
