// The controls table the help screen shows is the one the game's web page, its man page and the
// README show: every cell on the page, and every key and pad button named in the other two.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cctype>
#include <set>
#include <string>

#include "media/canvas.h"
#include "shell/help.h"

namespace wv {
namespace {

std::string Source(const std::string& file) {
  std::ifstream in(std::string(WYNBALL_TEST_DATA) + "/../../../" + file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ControlsTable, TheWebPageShowsEveryCell) {
  const std::string page = Source("web/index.html");
  ASSERT_FALSE(page.empty());
  for (const TControlsRow& row : ControlsTable()) {
    const std::string line = "<tr><td>" + TCanvas::ToUtf8(row.action) + "</td><td>" + TCanvas::ToUtf8(row.keys) +
                             "</td><td>" + TCanvas::ToUtf8(row.pad) + "</td></tr>";
    EXPECT_NE(page.find(line), std::string::npos) << line;
  }
}

TEST(ControlsTable, TheManPageAndTheReadmeNameEveryKeyAndButton) {
  // The names the languages share: function keys, Alt+Enter, Esc, the pad's buttons.
  std::set<std::string> names = {"settings.conf"};
  auto shared = [](const std::string& w) {
    const bool functionKey = w.size() >= 2 && w[0] == 'F' && w.find_first_not_of("0123456789", 1) == std::string::npos;
    return functionKey || w == "Alt+Enter" || w == "Esc" || w == "Start" || w == "Back" || w == "A" || w == "B" ||
           w == "X" || w == "Y";
  };
  for (const TControlsRow& row : ControlsTable())
    for (const std::string cell : {row.keys, row.pad}) {
      // The words of the cell (letters, digits and "+"), one by one.
      std::string word;
      for (char c : cell + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+') {
          word += c;
          continue;
        }
        if (shared(word)) names.insert(word);
        word.clear();
      }
    }
  ASSERT_TRUE(names.count("F11") && names.count("Y")) << "the table names them";
  for (const char* file : {"data/wynball-vezozozi.6.in", "README.md"}) {
    const std::string text = Source(file);
    ASSERT_FALSE(text.empty()) << file;
    for (const std::string& n : names) EXPECT_NE(text.find(n), std::string::npos) << file << " does not name " << n;
  }
}

}  // namespace
}  // namespace wv
