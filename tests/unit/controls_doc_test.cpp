// The controls table the help screen shows is the one the game's web page, its man page and the
// README show: every cell on the page, and every key and pad button named in the other two.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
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
  const std::regex name(R"(F[0-9]+|Alt\+Enter|Esc|Start|Back|\b[ABXY]\b)");
  for (const TControlsRow& row : ControlsTable())
    for (const std::string cell : {row.keys, row.pad})
      for (std::sregex_iterator m(cell.begin(), cell.end(), name), end; m != end; ++m) names.insert(m->str());
  ASSERT_TRUE(names.count("F11") && names.count("Y")) << "the table names them";
  for (const char* file : {"data/wynball-vezozozi.6.in", "README.md"}) {
    const std::string text = Source(file);
    ASSERT_FALSE(text.empty()) << file;
    for (const std::string& n : names) EXPECT_NE(text.find(n), std::string::npos) << file << " does not name " << n;
  }
}

}  // namespace
}  // namespace wv
