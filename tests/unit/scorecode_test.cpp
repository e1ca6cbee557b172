/*
 * Checks the 16-letter score code built from a name and a score, and the command-line tool around
 * it. ScoreCodeSteps exposes the intermediate arrays, so tests compare them with hand-worked
 * numbers and with MatrixCode32, an independent 32-bit form of the same computation. Other tests
 * pin down padding, the 16-character cut, case, the letter range for any score and appending to an
 * existing string. CLI tests run RunScoreCodeCli with in-memory streams and check exit code,
 * output and error text.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "scorecode/scorecode.h"

namespace wv {
namespace {

// MakeScoreCode appends to its string argument, so starting empty leaves only the letters.
std::string Code(std::string_view name, int32_t score) {
  std::string code;
  MakeScoreCode(name, score, code);
  return code;
}

// The same code worked out in its matrix form (the sums are the entries of P x Q, read in a
// fixed shuffled order) with 32-bit two's-complement arithmetic, as the code was first defined.
std::string MatrixCode32(std::string_view name, int32_t score) {
  static constexpr uint32_t T[16] = {3, 7, 11, 17, 23, 5, 2, 13, 19, 43, 51, 41, 31, 29, 37, 47};
  std::string s(name);
  // A name shorter than 16 gets the fixed 16 padding characters appended; only the first 16
  // characters are read after that, which also cuts longer names.
  if (s.size() < 16) s += "qzvhtkroxbfwuela";
  uint32_t c[16];
  for (int i = 0; i < 16; ++i) c[i] = uint8_t(s[size_t(i)]);
  // Forward prefix sums, then suffix sums of those: c[15] is the sum of all 16 codes and c[0] the
  // sum of all prefix sums. For A to P that is 1160 and 8840 + 680 = 9520.
  for (int i = 1; i < 16; ++i) c[i] += c[i - 1];
  for (int i = 14; i >= 0; --i) c[i] += c[i + 1];
  uint32_t a[16], b[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = c[i] + T[i];
    b[i] = T[15 - i] + uint32_t(score);
  }
  const int P[4][4] = {{2, 0, 14, 13}, {10, 4, 1, 8}, {3, 12, 6, 11}, {5, 15, 9, 7}};
  const int Q[4][4] = {{13, 12, 4, 2}, {14, 3, 7, 1}, {8, 6, 0, 15}, {5, 9, 11, 10}};
  // Each pair names a 1-based row of P and row of Q; the 16 pairs give the 16 letters in this
  // order.
  const int order[16][2] = {{3, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {2, 1}, {4, 3}, {3, 2},
                            {2, 3}, {4, 2}, {3, 3}, {1, 4}, {2, 2}, {4, 4}, {4, 1}, {1, 1}};
  std::string code;
  for (const auto& [p, q] : order) {
    uint32_t r = 0;
    for (int j = 0; j < 4; ++j) r += a[P[p - 1][j]] * b[Q[q - 1][j]];
    const int32_t rs = int32_t(r);
    // The uint32_t sum wraps modulo 2^32 and the cast reads it as two's complement; the letter is
    // (r div 26) mod 26 from 'A', so r = 2600 gives 100 mod 26 = 22, 'W'.
    code.push_back(char('A' + (rs / 26) % 26));
  }
  return code;
}

// Traces name A to P with score 1234 through every stage and requires the library, its step form
// and MatrixCode32 to agree.
TEST(ScoreCode, WorkedExampleStepByStep) {
  const TScoreCodeSteps s = ScoreCodeSteps("ABCDEFGHIJKLMNOP", 1234);
  const std::array<int64_t, 16> c = {9520, 9455, 9324, 9126, 8860, 8525, 8120, 7644,
                                     7096, 6475, 5780, 5010, 4164, 3241, 2240, 1160};
  const std::array<int64_t, 16> a = {9523, 9462, 9335, 9143, 8883, 8530, 8122, 7657,
                                     7115, 6518, 5831, 5051, 4195, 3270, 2277, 1207};
  const std::array<int64_t, 16> b = {1281, 1271, 1263, 1265, 1275, 1285, 1277, 1253,
                                     1247, 1236, 1239, 1257, 1251, 1245, 1241, 1237};
  EXPECT_EQ(s.c, c);
  EXPECT_EQ(s.a, a);
  EXPECT_EQ(s.b, b);
  // Letter 1 by hand: a3*b13 + a12*b12 + a6*b4 + a11*b2.
  EXPECT_EQ(s.r[0], 9143 * 1245 + 4195 * 1251 + 8122 * 1275 + 5051 * 1263);
  EXPECT_EQ(s.letters, MatrixCode32("ABCDEFGHIJKLMNOP", 1234));
  EXPECT_EQ(Code("ABCDEFGHIJKLMNOP", 1234), s.letters);
}

TEST(ScoreCode, ShortNamesArePaddedToSixteen) {
  struct Case {
    const char* name;
    const char* padded;
  };
  const Case cases[] = {
      {"", "qzvhtkroxbfwuela"},
      {"ABCD", "ABCDqzvhtkroxbfw"},
      {"HANS WURST", "HANS WURSTqzvhtk"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOq"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both the sums and the letters must match the explicitly padded name, so padding happens
    // before any arithmetic.
    EXPECT_EQ(ScoreCodeSteps(k.name, 777).c, ScoreCodeSteps(k.padded, 777).c);
    EXPECT_EQ(Code(k.name, 777), Code(k.padded, 777));
  }
}

TEST(ScoreCode, OnlyTheFirstSixteenCharactersCount) {
  // Characters after the 16th, even 239 bytes of 0xFF, change nothing, while changing the 16th
  // does.
  EXPECT_EQ(Code("ABCDEFGHIJKLMNOP", 500), Code("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 500));
  EXPECT_EQ(Code("ABCDEFGHIJKLMNOP", 500), Code(std::string("ABCDEFGHIJKLMNOP") + std::string(239, '\xFF'), 500));
  EXPECT_NE(Code("ABCDEFGHIJKLMNOP", 500), Code("ABCDEFGHIJKLMNOQ", 500));
}

TEST(ScoreCode, SmallAndCapitalLettersGiveDifferentCodes) {
  // Character codes enter the sums directly, so letter case changes the code.
  EXPECT_NE(Code("ABCD", 100), Code("abcd", 100));
  EXPECT_NE(Code("HANS", 100), Code("Hans", 100));
}

TEST(ScoreCode, AlwaysSixteenCapitals) {
  // Every pairing of these names, empty, control and 0xFF bytes included, with scores across the
  // whole int32 range must give 16 letters A to Z.
  const std::string names[] = {"", "ABCD", "ZZZZZZZZZZZZZZZZ", "    ", std::string(255, '\xFF'),
                               std::string("\x00\x01\x02", 3), "qzvhtkroxbfwuela"};
  const int32_t scores[] = {INT32_MIN, INT32_MIN + 1, -1234567, -48, -47, -1, 0, 1,
                            39720, 39721, 1000000, 99999999, INT32_MAX - 47, INT32_MAX};
  for (const std::string& name : names) {
    for (int32_t score : scores) {
      const std::string code = Code(name, score);
      ASSERT_EQ(code.size(), 16u) << score;
      for (char ch : code) ASSERT_TRUE(ch >= 'A' && ch <= 'Z') << score << " " << code;
      EXPECT_EQ(code, Code(name, score));  // nothing is kept between calls
    }
  }
}

TEST(ScoreCode, GameRangeMatches32BitArithmetic) {
  // Names of codes up to 122 and scores up to 39720 never leave the 32-bit range, so the codes
  // are the ones 32-bit arithmetic gives; the largest sums come from 16 'z' at 39720.
  const TScoreCodeSteps worst = ScoreCodeSteps("zzzzzzzzzzzzzzzz", 39720);
  // Every sum of this case must lie in 0..INT32_MAX; the loop below then compares the library with
  // MatrixCode32.
  for (int64_t r : worst.r) {
    EXPECT_GE(r, 0);
    EXPECT_LE(r, INT32_MAX);
  }
  const char* names[] = {"ABCD", "HANS WURST", "ZZZZZZZZZZZZZZZZ", "zzzzzzzzzzzzzzzz", "ABCDEFGHIJKLMNOP"};
  const int32_t scores[] = {0, 1, 99, 1234, 20000, 39719, 39720};
  for (const char* name : names) {
    for (int32_t score : scores) EXPECT_EQ(Code(name, score), MatrixCode32(name, score)) << name << " " << score;
  }
}

TEST(ScoreCode, ScoresBeyondThe32BitRangeUseTheExactSums) {
  // Here 32-bit sums would wrap around; the exact sums are used instead.
  const TScoreCodeSteps s = ScoreCodeSteps("zzzzzzzzzzzzzzzz", INT32_MAX);
  // At INT32_MAX the first sum already exceeds int32, so the letters must follow the 64-bit
  // values.
  EXPECT_GT(s.r[0], int64_t(INT32_MAX));
  for (size_t k = 0; k < 16; ++k) EXPECT_EQ(s.letters[k], char('A' + (s.r[k] / 26) % 26));
  const TScoreCodeSteps n = ScoreCodeSteps("ABCD", INT32_MIN);
  EXPECT_LT(n.r[0], 0);
  // C++ division truncates toward zero, so a negative r leaves a negative remainder; adding 26 and
  // taking mod 26 again brings it into 0..25.
  EXPECT_EQ(n.letters[0], char('A' + ((n.r[0] / 26) % 26 + 26) % 26));
}

TEST(ScoreCode, AppendsWithinTheMaximumLength) {
  const std::string letters = Code("HANS", 4711);
  struct Case {
    size_t before;
    size_t after;
  };
  // The result is capped at 255 characters: 239 leaves room for all 16 letters, 250 for the first
  // 5, 255 for none. Existing characters stay unchanged.
  const Case cases[] = {{0, 16}, {1, 17}, {239, 255}, {250, 255}, {255, 255}};
  for (const Case& k : cases) {
    std::string code(k.before, '#');
    MakeScoreCode("HANS", 4711, code);
    ASSERT_EQ(code.size(), k.after) << k.before;
    EXPECT_EQ(code.substr(0, k.before), std::string(k.before, '#'));
    EXPECT_EQ(code.substr(k.before), letters.substr(0, k.after - k.before));
  }
}

struct CliResult {
  int rc;
  bool handled;
  std::string out, err;
};

// argv[0] is the program name and a null pointer ends the array, as main receives it; the pointers
// refer into the local copy of args, which outlives the call.
CliResult RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), "wynball");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  CliResult r{};
  r.rc = RunScoreCodeCli(int(args.size()), argv.data(), out, err, r.handled);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(ScoreCodeCli, Commands) {
  // The expected printed line is the code plus a newline; lower has its first letter lowered to
  // show the check is case-sensitive.
  const std::string code = Code("HANS WURST", 1234) + "\n";
  std::string lower = code;
  lower[0] = char(lower[0] - 'A' + 'a');
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string out;  // "*" = anything non-empty
    std::string why;  // for rc 2: what the first line of err says; the usage line follows
  };
  // Exit code 0 is success, 1 a well-formed check that fails, 2 a usage error. Names with lower
  // case, a hyphen and digit, non-ASCII letters, or 3 or 17 characters are refused; scores must be
  // plain decimal int32, a leading minus allowed.
  const Case cases[] = {
      {{"--score-code", "HANS WURST", "1234"}, 0, code, ""},
      {{"--score-code", "ABCDEFGHIJKLMNOP", "1234"}, 0, Code("ABCDEFGHIJKLMNOP", 1234) + "\n", ""},
      {{"--score-code", "XY Z", "-2147483648"}, 0, Code("XY Z", INT32_MIN) + "\n", ""},
      {{"--score-code", "LEER", "2147483647"}, 0, Code("LEER", INT32_MAX) + "\n", ""},
      {{"--check-code", "HANS WURST", "1234", code.substr(0, 16)}, 0, "valid\n", ""},
      {{"--check-code", "HANS WURST", "1235", code.substr(0, 16)}, 1, "invalid\n", ""},
      {{"--check-code", "HANS WURST", "1234", lower.substr(0, 16)}, 1, "invalid\n", ""},
      {{"--check-code", "HANS WURST", "1234", code.substr(0, 15)}, 1, "invalid\n", ""},
      {{"--help"}, 0, "*", ""},
      {{"--version"}, 0, "wynball " WYNBALL_VERSION "\n", ""},
      // names the game cannot make
      {{"--check-code", "Hans Wurst", "1234", code.substr(0, 16)}, 2, "", "NAME \"Hans Wurst\" enthält"},
      {{"--score-code", "", "12"}, 2, "", "NAME \"\" hat 0 Zeichen"},
      {{"--score-code", "ABC", "12"}, 2, "", "NAME \"ABC\" hat 3 Zeichen"},
      {{"--score-code", "ABCDEFGHIJKLMNOPQ", "12"}, 2, "", "hat 17 Zeichen"},
      {{"--score-code", "J\xC3\x9CRGEN", "12"}, 2, "", "enthält andere Zeichen"},
      {{"--score-code", "HANS-1", "12"}, 2, "", "enthält andere Zeichen"},
      // scores
      {{"--score-code", "HANS", "2147483648"}, 2, "", "SCORE \"2147483648\" liegt außerhalb von 32 Bit"},
      {{"--score-code", "HANS", "-2147483649"}, 2, "", "außerhalb von 32 Bit"},
      {{"--score-code", "HANS", "12a"}, 2, "", "SCORE \"12a\" ist keine ganze Zahl"},
      {{"--score-code", "HANS", " 12"}, 2, "", "keine ganze Zahl"},
      {{"--score-code", "HANS", "+12"}, 2, "", "keine ganze Zahl"},
      {{"--score-code", "HANS", "-"}, 2, "", "keine ganze Zahl"},
      {{"--score-code", "HANS", ""}, 2, "", "SCORE \"\" ist leer"},
      {{"--check-code", "HANS", "x", "ABCDEFGHIJKLMNOP"}, 2, "", "SCORE \"x\""},
      // counts and options
      {{"--score-code", "HANS"}, 2, "", "--score-code erwartet NAME und SCORE (2 Argumente), nicht 1"},
      {{"--score-code", "HANS", "12", "extra"}, 2, "", "nicht 3"},
      {{"--check-code", "HANS", "12"}, 2, "", "--check-code erwartet NAME, SCORE und CODE"},
      {{"--help", "me"}, 2, "", "--help erwartet keine Argumente"},
      {{"--verify"}, 2, "", "--verify erwartet FILE (1 Argument), nicht 0"},
      {{"--replay", "a.wvr", "b.wvr"}, 2, "", "--replay erwartet FILE (1 Argument), nicht 2"},
      {{"--frobnicate"}, 2, "", "unbekannte Option \"--frobnicate\""},
      {{"HANS"}, 2, "", "unbekannte Option \"HANS\""},
  };
  for (const Case& k : cases) {
    std::string joined;
    for (const std::string& a : k.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const CliResult r = RunCli(k.args);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.rc, k.rc);
    // For --help the exact text is free, but it must name all four options.
    if (k.out == "*") {
      for (const char* option : {"--score-code", "--check-code", "--replay FILE", "--verify FILE"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    } else {
      EXPECT_EQ(r.out, k.out);
    }
    // A usage error writes exactly two lines to err, the reason after the program name and then
    // the usage line; any other result leaves err empty.
    if (k.rc == 2) {
      const size_t eol = r.err.find('\n');
      ASSERT_NE(eol, std::string::npos);
      EXPECT_EQ(r.err.rfind("wynball: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.substr(0, eol).find(k.why), std::string::npos) << r.err;
      EXPECT_EQ(r.err.substr(eol + 1, 15), "usage: wynball ") << r.err;
      EXPECT_EQ(r.err.find('\n', eol + 1), r.err.size() - 1) << "two lines";
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// Output that cannot be written (a full disk, a closed pipe) fails the call.
TEST(ScoreCodeCli, UnwritableOutputFails) {
  // Having no buffer, every write reaches overflow, which reports failure, so the first output
  // character already fails.
  struct Full : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } full;
  // Even --help and --version must turn a failed write into exit code 2 with a message.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--score-code", "HANS", "12"}, {"--check-code", "HANS", "12", "ABCDEFGHIJKLMNOP"}, {"--version"}, {"--help"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> all = args;
    all.insert(all.begin(), "wynball");
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    std::ostream out(&full);
    std::ostringstream err;
    bool handled = false;
    EXPECT_EQ(RunScoreCodeCli(int(all.size()), argv.data(), out, err, handled), 2);
    EXPECT_NE(err.str().find("Ausgabe kann nicht geschrieben werden"), std::string::npos) << err.str();
  }
}

TEST(ScoreCodeCli, NoArgumentsStartsTheGame) {
  // With no arguments the CLI does not take over: handled stays false, the code is 0 and nothing
  // is written.
  const CliResult r = RunCli({});
  EXPECT_FALSE(r.handled);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out + r.err, "");
}

}  // namespace
}  // namespace wv
