// Messages for the player: wrapped for a 640-pixel-wide screen, paths on lines of their own, and
// umlauts that survive the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "common/message.h"
#include "media/application.h"
#include "media/display.h"
#include "shell/paths.h"

namespace wv {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
  return out;
}

TEST(Message, WrapsAtSpacesWithinTheWidth) {
  struct Case { const char* text; size_t columns; std::vector<std::string> lines; };
  const Case cases[] = {
      {"Kurz.", 60, {"Kurz."}},
      {"", 60, {""}},
      {"eins zwei drei vier", 9, {"eins zwei", "drei vier"}},
      {"eins zwei drei vier", 8, {"eins", "zwei", "drei", "vier"}},
      {"eins  zwei", 60, {"eins zwei"}},
      // umlauts are one character each: nine of them fill a line of nine
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC x", 9,
       {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC", "x"}},
      // a word longer than a line stays whole
      {"a Donaudampfschifffahrt b", 8, {"a", "Donaudampfschifffahrt", "b"}},
      // the text's own line breaks are kept
      {"erste Zeile\nzweite", 60, {"erste Zeile", "zweite"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapMessage(c.text, c.columns), c.lines) << c.text;
}

TEST(Message, ALongPathStandsOnItsOwnLine) {
  const std::string dir = "/home/spielerin/.local/share/wynball-vezozozi/";
  // The message of a data folder that cannot be made, as the player gets it.
  const std::string message = MakeDataFolder("/proc/x" + dir);
  ASSERT_FALSE(message.empty());
  const std::vector<std::string> lines = WrapMessage(message);
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& l : lines) EXPECT_LE(Utf8Length(l), kMessageColumns) << l;
  EXPECT_EQ(Joined(lines), message) << "nothing lost, nothing added";
  EXPECT_EQ(lines[0], "Der Ordner f\xC3\xBCr die Spielst\xC3\xA4nde");
  EXPECT_EQ(lines[1], "\"/proc/x" + dir + "\"");

  // An address too long for any line is broken after a "/", nowhere else.
  const std::string url = "file:///usr/local/share/games/wynball-vezozozi/web/deutsch/index.html";
  const std::vector<std::string> parts = WrapMessage("Die Seite: " + url + " fehlt.", 40);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0], "Die Seite:");
  EXPECT_EQ(parts[1] + parts[2], url);
  EXPECT_EQ(parts[1].back(), '/');
  EXPECT_LE(parts[1].size(), 40u);
  EXPECT_EQ(parts[3], "fehlt.");

  // A Windows path is broken after a "\" the same way.
  const std::string windows = "\"C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming\\wynball-vezozozi\\replays\\last.wvr\"";
  const std::vector<std::string> pieces = WrapMessage("Die Datei " + windows + " fehlt.", 40);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[1] + pieces[2], windows);
  EXPECT_EQ(pieces[1].back(), '\\');
  EXPECT_LE(Utf8Length(pieces[1]), 40u);
}

TEST(Message, StderrIndentsTheFollowingLines) {
  EXPECT_EQ(StderrMessage("eins zwei drei", 9), "wynball: eins zwei\n         drei\n");
  EXPECT_EQ(StderrMessage("kurz"), "wynball: kurz\n");
}

TEST(Message, UmlautsSurviveTheCLocale) {
  const std::string text = "Der Ordner f\xC3\xBCr die Spielst\xC3\xA4nde kann nicht angelegt werden.";
  const char* old = std::getenv("LC_ALL");
  const std::string kept = old ? old : "";
  setenv("LC_ALL", "C", 1);
  const TMessageLocale how = MessageLocale();
  // Under "C" the text's characters cannot all be converted: a box drawing in that locale
  // stops at the first umlaut.
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
  EXPECT_EQ(std::mbstowcs(nullptr, text.c_str(), 0), static_cast<size_t>(-1));
  // The locale the box gets instead converts every character.
  if (how.spellOut) {
    EXPECT_EQ(SpellOutUmlauts(text), "Der Ordner fuer die Spielstaende kann nicht angelegt werden.");
  } else {
    ASSERT_FALSE(how.useLocale.empty());
    ASSERT_NE(std::setlocale(LC_ALL, how.useLocale.c_str()), nullptr);
    EXPECT_EQ(std::mbstowcs(nullptr, text.c_str(), 0), Utf8Length(text));
  }
  // A UTF-8 environment keeps its own locale.
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(MessageLocale().useLocale, "");
  EXPECT_FALSE(MessageLocale().spellOut);
  std::setlocale(LC_ALL, "C");
  if (old) setenv("LC_ALL", kept.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(Message, SpellOutUmlauts) {
  EXPECT_EQ(SpellOutUmlauts("\xC3\x84rger \xC3\xBC" "ber Stra\xC3\x9F" "e, \xC3\x96l, \xC3\x9C" "bel \xE2\x82\xAC"),
            "Aerger ueber Strasse, Oel, Uebel ?");
}

}  // namespace
}  // namespace wv

namespace wv {
namespace {

// An error escaping a handler reaches the player in German: the game's own errors as they are,
// a library's in words of the game, its own (English) text kept apart for stderr.
TEST(PlayerText, LibraryErrorsAreToldInGermanTheirTextApart) {
  struct Case { std::function<void()> raise; const char* says; const char* detail; };
  const Case cases[] = {
      {[] { throw std::runtime_error("Die Musikdatei fehlt."); }, "Die Musikdatei fehlt.", ""},
      {[] { std::filesystem::create_directories("/proc/self/nein/replays"); },
       "Ein Zugriff auf \"/proc/self/nein/replays\" ist misslungen (", "filesystem error"},
      {[] { throw std::bad_alloc(); }, "Der Speicher reicht nicht aus", "bad_alloc"},
      {[] { std::string().at(3); }, "Im Spiel ist ein interner Fehler aufgetreten.", "basic_string"},
      {[] { throw EDirectDrawError("Display mode cannot be changed (640x480 16bit): x"); },
       "Die Anzeige lässt sich nicht öffnen.", "Display mode cannot be changed"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.says << ": nothing was raised";
    } catch (const std::exception& e) {
      std::string detail;
      const std::string text = TApplication::PlayerText(e, detail);
      EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
      EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
      if (*c.detail) {
        EXPECT_EQ(text.find(c.detail), std::string::npos) << "no library text for the player: " << text;
      }
    }
  }
}

}  // namespace
}  // namespace wv
