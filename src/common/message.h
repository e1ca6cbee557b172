// Messages for the player (message boxes and stderr): wrapped into lines that a 640-pixel-wide
// screen shows whole, and kept readable whatever locale the environment names.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wv {

// Characters of message text in one line: a message box's font is about 9 pixels a character,
// so its box stays inside 640 pixels with its frame, and a line of stderr with the "wynball: "
// in front stays inside 80 columns (640 pixels of an 8-pixel terminal font).
constexpr size_t kMessageColumns = 60;

// The UTF-8 text in lines of at most columns characters, broken at spaces; line breaks in the
// text are kept. A long path (or address) stands on a line of its own, whole where it fits and
// otherwise broken after a "/"; a word longer than a line stays whole.
std::vector<std::string> WrapMessage(std::string_view utf8, size_t columns = kMessageColumns);
// The same lines joined by "\n".
std::string WrappedMessage(std::string_view utf8, size_t columns = kMessageColumns);
// The lines as stderr shows them: "wynball: " before the first, the others indented to match.
std::string StderrMessage(std::string_view utf8, size_t columns = kMessageColumns);

// Writes the message to stderr as StderrMessage lays it out.
void PrintMessage(std::string_view utf8);

// Characters (code points) in UTF-8 text.
size_t Utf8Length(std::string_view utf8);

// The German letters outside ASCII spelled out (ä ae, ß ss, ...), for a display that cannot
// show them; other characters outside ASCII become "?".
std::string SpellOutUmlauts(std::string_view utf8);

// How a message box that draws its text in the environment's locale shows UTF-8 text: the
// environment's own locale when it is a UTF-8 one; otherwise another, UTF-8 locale that the
// system has (useLocale); where there is none, the text spelled out (spellOut).
struct TMessageLocale {
  std::string useLocale;
  bool spellOut = false;
};
TMessageLocale MessageLocale();

// While it lives, the environment names the locale how.useLocale (when there is one) for a
// message box drawn now; the locale the environment named before comes back at the end.
class TScopedMessageLocale {
 public:
  explicit TScopedMessageLocale(const TMessageLocale& how);
  ~TScopedMessageLocale();
  TScopedMessageLocale(const TScopedMessageLocale&) = delete;
  TScopedMessageLocale& operator=(const TScopedMessageLocale&) = delete;

 private:
  bool set_ = false;
  bool hadAll_ = false;
  std::string keptAll_;
};

}  // namespace wv
