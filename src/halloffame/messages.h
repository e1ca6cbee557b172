// What the game says about the hall of fame: the German lines of the highscore view, and the
// helpers that fit them on the screen.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "halloffame/answers.h"

namespace wv::halloffame {

// The line while an upload is on its way; retrying: an earlier attempt found no server or a
// busy one.
std::string PendingLine(bool retrying);
// The line for an upload's final answer. localFile: where the recording lies, for the advice to
// send it later by hand.
std::string VerdictLine(const TSubmitVerdict& verdict, const std::string& localFile);

// UTF-8 to the 8-bit Western code page the screen's text is written in; characters it lacks
// become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// Breaks text at spaces into lines no wider than maxWidth as width() measures them; a word wider
// than a line is broken where the line is full (text in the screen's 8-bit code page, so any byte
// is a character). At most maxLines lines; a cut-off end gets "...".
std::vector<std::string> WrapText(std::string_view text, int maxWidth, size_t maxLines,
                                  const std::function<int(std::string_view)>& width);

}  // namespace wv::halloffame
