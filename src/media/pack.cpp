/*
 * Parses the game's binary pack of pictures and sounds into a TPack and throws std::runtime_error
 * at the first sign of damage. In a browser the pack is read from a file that is already in the
 * file system; elsewhere it is the bytes between two linked-in symbols. Reader walks the bytes
 * with a bounds check before every read and assembles multi-byte numbers low byte first.
 * EmbeddedPack parses once into a function-local static, and every later call returns that same
 * object.
 */
#include "media/pack.h"

#include <cstring>
#include <stdexcept>

#ifdef __EMSCRIPTEN__
#include <vector>

#include "common/files.h"

namespace {
// Where the page's data puts the pack (the browser build's --preload-file).
constexpr char kBrowserPackFile[] = "/app/assets.pack";
}  // namespace
#else
extern "C" {
extern const uint8_t wynball_pack_begin[];
extern const uint8_t wynball_pack_end[];
}
#endif

namespace wv {
namespace {

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  // p_ never passes n_, so n_ - p_ is the number of bytes left and cannot wrap, even for a huge k.
  void Need(size_t k) const {
    if (n_ - p_ < k) throw std::runtime_error("Die Bilder und Klänge des Spiels sind beschädigt; installiere das Spiel neu.");
  }
  uint32_t U8() { Need(1); return d_[p_++]; }
  uint32_t U16() { uint32_t lo = U8(); return lo | (U8() << 8); }
  uint32_t U32() { uint32_t lo = U16(); return lo | (U16() << 16); }
  std::string Str(size_t k) {
    Need(k);
    std::string s(reinterpret_cast<const char*>(d_ + p_), k);
    p_ += k;
    return s;
  }
  const uint8_t* Take(size_t k) {
    Need(k);
    const uint8_t* at = d_ + p_;
    p_ += k;
    return at;
  }

 private:
  const uint8_t* d_;
  size_t n_, p_ = 0;
};

}  // namespace

TPack ParsePack(const uint8_t* data, size_t size) {
  Reader r(data, size);
  // Layout: the magic, a 32-bit entry count, then per entry a kind byte, a 16-bit name length and
  // the name.
  if (r.Str(4) != "WVPK") throw std::runtime_error("Die Bilder und Klänge des Spiels sind beschädigt; installiere das Spiel neu.");
  TPack pack;
  const uint32_t count = r.U32();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t kind = r.U8();
    std::string name = r.Str(r.U16());
    if (kind == 0) {
      TPackPicture p;
      p.name = std::move(name);
      p.width = int(r.U32());
      p.height = int(r.U32());
      p.patternWidth = int(r.U32());
      p.patternHeight = int(r.U32());
      p.transparent = r.U8() != 0;
      p.keyR = uint8_t(r.U8());
      p.keyG = uint8_t(r.U8());
      p.keyB = uint8_t(r.U8());
      // The cap keeps n * 3 at most 8192 * 8192 * 3 = 201,326,592, so it cannot overflow before
      // Take checks it.
      if (p.width < 0 || p.height < 0 || p.width > 8192 || p.height > 8192)
        throw std::runtime_error("Die Bilder und Klänge des Spiels sind beschädigt; installiere das Spiel neu.");
      const size_t n = size_t(p.width) * size_t(p.height);
      const uint8_t* rgb = r.Take(n * 3);
      p.pixels.resize(n);
      for (size_t k = 0; k < n; ++k)
        p.pixels[k] = (uint32_t(rgb[3 * k]) << 16) | (uint32_t(rgb[3 * k + 1]) << 8) | rgb[3 * k + 2];
      pack.pictures.push_back(std::move(p));
    } else if (kind == 1) {
      TPackSound s;
      s.name = std::move(name);
      const uint32_t n = r.U32();
      // The 32-bit length is checked by Take against the bytes left.
      const uint8_t* w = r.Take(n);
      s.wave.assign(w, w + n);
      pack.sounds.push_back(std::move(s));
    } else {
      throw std::runtime_error("Die Bilder und Klänge des Spiels sind beschädigt; installiere das Spiel neu.");
    }
  }
  return pack;
}

#ifdef __EMSCRIPTEN__
// In a browser the pack comes with the page's data, which is in the file system before the
// program starts.
const TPack& EmbeddedPack() {
  // If the lambda throws, the static stays uninitialised and the next call tries again.
  static const TPack pack = [] {
    std::vector<uint8_t> bytes;
    // Cap of 1 << 28 bytes (256 MiB); a cut-off read counts as damage.
    const TReadResult r = ReadRegularFile(kBrowserPackFile, size_t(1) << 28, bytes);
    if (!r.ok || r.truncated) throw std::runtime_error("Die Bilder und Klänge des Spiels sind beschädigt; installiere das Spiel neu.");
    return ParsePack(bytes.data(), bytes.size());
  }();
  return pack;
}
#else
const TPack& EmbeddedPack() {
  static const TPack pack =
      ParsePack(wynball_pack_begin, size_t(wynball_pack_end - wynball_pack_begin));
  return pack;
}
#endif

}  // namespace wv
