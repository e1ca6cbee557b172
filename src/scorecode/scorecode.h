// The score code: sixteen capital letters computed from a highscore row's name and score alone,
// so that a player can quote name, score and code together and anyone can recompute the code.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wv {

// The working values of one code, exposed so the arithmetic can be checked step by step.
struct TScoreCodeSteps {
  std::array<int64_t, 16> c{};  // character codes after the forward and the backward running sums
  std::array<int64_t, 16> a{};  // c[i] + T(i + 1)
  std::array<int64_t, 16> b{};  // T(16 - i) + score
  std::array<int64_t, 16> r{};  // the sixteen sums of four products, letter 1 first
  std::string letters;          // the sixteen letters
};

// The text appended to names shorter than 16 characters.
inline constexpr std::string_view kScoreCodePadding = "qzvhtkroxbfwuela";

TScoreCodeSteps ScoreCodeSteps(std::string_view name, int32_t score);

// Appends the sixteen letters of the code to code, as long as code stays within 255 characters;
// a letter that would make it longer is dropped.
void MakeScoreCode(std::string_view name, int32_t score, std::string& code);

}  // namespace wv
