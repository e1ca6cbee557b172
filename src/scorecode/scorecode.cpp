#include "scorecode/scorecode.h"

#include <cstddef>

namespace wv {
namespace {

// T1 .. T16.
constexpr std::array<int64_t, 16> kT = {3, 7, 11, 17, 23, 5, 2, 13, 19, 43, 51, 41, 31, 29, 37, 47};

// For each letter the four (a index, b index) pairs whose products are summed.
struct TProducts {
  int a[4];
  int b[4];
};
constexpr std::array<TProducts, 16> kSums = {{
    {{3, 12, 6, 11}, {13, 12, 4, 2}},
    {{2, 0, 14, 13}, {14, 3, 7, 1}},
    {{2, 0, 14, 13}, {8, 6, 0, 15}},
    {{10, 4, 1, 8}, {5, 9, 11, 10}},
    {{3, 12, 6, 11}, {5, 9, 11, 10}},
    {{10, 4, 1, 8}, {13, 12, 4, 2}},
    {{5, 15, 9, 7}, {8, 6, 0, 15}},
    {{3, 12, 6, 11}, {14, 3, 7, 1}},
    {{10, 4, 1, 8}, {8, 6, 0, 15}},
    {{5, 15, 9, 7}, {14, 3, 7, 1}},
    {{3, 12, 6, 11}, {8, 6, 0, 15}},
    {{2, 0, 14, 13}, {5, 9, 11, 10}},
    {{10, 4, 1, 8}, {14, 3, 7, 1}},
    {{5, 15, 9, 7}, {5, 9, 11, 10}},
    {{5, 15, 9, 7}, {13, 12, 4, 2}},
    {{2, 0, 14, 13}, {13, 12, 4, 2}},
}};

constexpr size_t kMaxCodeLength = 255;

}  // namespace

// All values are computed exactly in 64 bits. The largest magnitudes stay far inside that
// range: c below 16 * 16 * 255 = 65280, a below 65331, |b| at most 2^31 + 47, so each sum of
// four products stays below 2^50. Codes were first defined with 32-bit arithmetic; for every
// input where that arithmetic does not overflow (every real game result: names of capitals and
// spaces, scores up to 39720 and far beyond) the exact value is the same, so those codes are
// unchanged. For larger or negative scores the exact value is used instead of a wrapped one,
// and the final remainder is brought into 0 .. 25 so that every letter is a capital:
//   letter = (r div 26) mod 26, div cutting toward zero, a negative remainder raised by 26.
TScoreCodeSteps ScoreCodeSteps(std::string_view name, int32_t score) {
  TScoreCodeSteps s;
  std::string text(name);
  if (text.size() < 16) text += kScoreCodePadding;

  for (int i = 0; i < 16; ++i) s.c[size_t(i)] = static_cast<unsigned char>(text[size_t(i)]);
  for (int i = 1; i <= 15; ++i) s.c[size_t(i)] += s.c[size_t(i - 1)];
  for (int i = 14; i >= 0; --i) s.c[size_t(i)] += s.c[size_t(i + 1)];

  for (int i = 0; i < 16; ++i) {
    s.a[size_t(i)] = s.c[size_t(i)] + kT[size_t(i)];
    s.b[size_t(i)] = kT[size_t(15 - i)] + int64_t(score);
  }

  s.letters.reserve(16);
  for (size_t k = 0; k < 16; ++k) {
    int64_t r = 0;
    for (int j = 0; j < 4; ++j) r += s.a[size_t(kSums[k].a[j])] * s.b[size_t(kSums[k].b[j])];
    s.r[k] = r;
    int64_t letter = (r / 26) % 26;
    if (letter < 0) letter += 26;
    s.letters.push_back(char('A' + letter));
  }
  return s;
}

void MakeScoreCode(std::string_view name, int32_t score, std::string& code) {
  const std::string letters = ScoreCodeSteps(name, score).letters;
  for (char ch : letters) {
    if (code.size() >= kMaxCodeLength) break;
    code.push_back(ch);
  }
}

}  // namespace wv
