// Any bytes as score.hsf: Load, Save and Load again in a scratch folder. What was loaded must
// survive the round trip exactly, a cut-off file must be kept whole as its damaged copy, and a
// result entered into any loaded table must be saved as a row the game could have made.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "objects/highscore.h"
#include "scorecode/scorecode.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "round trip broken: %s\n", what);
  std::abort();
}

void EmptyScratch();
void RemoveScratch();

const std::string& Scratch() {
  // A memory file system where there is one: the saves sync every file.
  static const std::string dir = [] {
    std::string t = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/wynball-fuzz-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    return t;
  }();
  static const bool cleaned = std::atexit(RemoveScratch) == 0;
  (void)cleaned;
  return dir;
}

void RemoveScratch() {
  EmptyScratch();
  rmdir(Scratch().c_str());
}

void EmptyScratch() {
  DIR* d = opendir(Scratch().c_str());
  if (!d) std::abort();
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    unlink((Scratch() + "/" + e->d_name).c_str());
  }
  closedir(d);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

void WriteAllBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using wv::THighscore;
  EmptyScratch();
  const std::string file = Scratch() + "/score.hsf";
  WriteAllBytes(file, data, size);

  THighscore first;
  first.FileName = file;
  const THighscore fresh = first;
  try {
    first.Load();
  } catch (const std::runtime_error&) {
    Check(false, "a regular file in a writable folder must load");
  }
  const auto loaded = first.Serialize();
  if (size >= THighscore::kFileBytes) {
    // The first table as read: only the four unused bytes of each row are written as zero.
    for (size_t i = 0; i < THighscore::kFileBytes; ++i) {
      const size_t inRow = i % THighscore::kRowBytes;
      Check(loaded[i] == (inRow >= 260 && inRow < 264 ? 0 : data[i]), "loaded bytes differ from the file");
    }
  } else {
    Check(loaded == fresh.Serialize(), "a short file gives the default table");
    if (size > 0) Check(ReadAll(file + ".damaged") == std::vector<uint8_t>(data, data + size), "damaged copy");
  }

  first.Save();
  Check(ReadAll(file).size() == THighscore::kFileBytes, "saved file size");
  THighscore second;
  second.FileName = file;
  second.Load();
  Check(second.Serialize() == loaded, "Load, Save, Load changed the table");

  // A result in the loaded table, saved while its name is being typed: a row the game makes.
  int32_t score = 0;
  if (size >= 4) std::memcpy(&score, data + size - 4, 4);
  second.Insert(score);
  if (second.EditRow != 0) {
    const uint8_t row = second.EditRow;
    // As the name entry types it: up to 16 capitals or spaces.
    const size_t typed = size > 0 ? data[0] % 17 : 0;
    for (size_t i = 0; i < typed; ++i) {
      const int v = data[i % size] % 27;
      second.Entries[row - 1].Name.append(v == 26 ? ' ' : char('A' + v));
    }
    second.Save();
    THighscore third;
    third.FileName = file;
    third.Load();
    const wv::THighscoreEntry& e = third.Entries[row - 1];
    Check(e.Name.length() >= 4 && e.Name.length() <= 16, "saved name length");
    for (char c : e.Name.Str()) Check((c >= 'A' && c <= 'Z') || c == ' ', "saved name characters");
    std::string code;
    wv::MakeScoreCode(e.Name.Str(), e.Score, code);
    Check(e.Code.Str() == code && e.Score == score, "saved row has its own code");
  }
  return 0;
}
