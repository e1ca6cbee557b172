/*
 * Lays out player messages in lines of a fixed width counted in code points. WrapMessage cuts the
 * text into paragraphs at newlines and packs each paragraph's words, handing long paths to
 * LongPath and SplitPath. WrappedMessage and StderrMessage join its lines, and PrintMessage writes
 * the stderr form. Utf8Length and BytesOfChars do all the counting, so a multibyte character
 * counts once, and SpellOutUmlauts works apart from the wrapping.
 */
#include "common/message.h"

#include <algorithm>
#include <cstdio>

namespace wv {
namespace {

// Continuation bytes have the bit pattern 10xxxxxx; any other byte starts a character.
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first count characters of text (whole UTF-8 sequences).
size_t BytesOfChars(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; at < text.size() && n < count; ++n) {
    ++at;
    while (at < text.size() && Continuation(static_cast<unsigned char>(text[at]))) ++at;
  }
  return at;
}

// A path or an address in a word: it begins (after quotes or a bracket) with "/" or "~/", with a
// drive ("C:\") or a network share ("\\server"), or holds "://". Short ones wrap like any word.
bool LongPath(std::string_view word) {
  if (Utf8Length(word) < 20) return false;
  // Leading quotes and brackets are skipped, and a word made only of them is no path.
  const size_t start = word.find_first_not_of("\"'(<[");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = word.substr(start);
  const bool drive = rest.size() >= 3 && rest[1] == ':' && (rest[2] == '\\' || rest[2] == '/') &&
                     ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  return rest.front() == '/' || rest.substr(0, 2) == "~/" || rest.substr(0, 2) == "\\\\" || drive ||
         rest.find("://") != std::string_view::npos;
}

// A path too long for a line, in pieces that each end after a "/" (or a Windows "\") where one
// is within reach.
void SplitPath(std::string_view path, size_t columns, std::vector<std::string>& lines) {
  while (Utf8Length(path) > columns) {
    const size_t limit = BytesOfChars(path, columns);
    // Searching only below limit keeps each piece within columns. A separator found only at index
    // 0 would give a one-character piece, so the full width is cut instead. With columns 10,
    // "/usr/share/wynball/data" becomes "/usr/", "share/", "wynball/" and "data".
    size_t cut = path.find_last_of("/\\", limit - 1);
    cut = (cut == std::string_view::npos || cut == 0) ? limit : cut + 1;
    lines.emplace_back(path.substr(0, cut));
    path.remove_prefix(cut);
  }
  if (!path.empty()) lines.emplace_back(path);
}

}  // namespace

size_t Utf8Length(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += !Continuation(c);
  return n;
}

std::vector<std::string> WrapMessage(std::string_view utf8, size_t columns) {
  if (columns == 0) columns = 1;
  std::vector<std::string> lines;
  size_t from = 0;
  for (;;) {
    const size_t end = utf8.find('\n', from);
    const std::string_view paragraph = utf8.substr(from, end == std::string_view::npos ? end : end - from);
    std::string line;
    size_t length = 0;
    auto flush = [&] {
      lines.push_back(std::move(line));
      line.clear();
      length = 0;
    };
    size_t at = 0;
    bool any = false;
    while (at < paragraph.size()) {
      if (paragraph[at] == ' ') {
        ++at;
        continue;
      }
      const size_t stop = std::min(paragraph.find(' ', at), paragraph.size());
      const std::string_view word = paragraph.substr(at, stop - at);
      at = stop;
      any = true;
      const size_t wordLength = Utf8Length(word);
      if (LongPath(word)) {
        // The words gathered so far are finished first, so the path starts a line. Length stays 0
        // afterwards, so the next word also starts a fresh line.
        if (length > 0) flush();
        SplitPath(word, columns, lines);
        continue;
      }
      // Only a non-empty line is broken, so an overlong word lands whole on a line of its own.
      // With columns 10, "hello" plus " world" needs 11, so "world" moves down.
      if (length > 0 && length + 1 + wordLength > columns) flush();
      if (length > 0) {
        line += ' ';
        ++length;
      }
      line += word;
      length += wordLength;
    }
    // A paragraph without words still gives one empty line, which keeps the text's blank lines; a
    // paragraph ending in a path adds none.
    if (length > 0 || !any) flush();
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return lines;
}

std::string WrappedMessage(std::string_view utf8, size_t columns) {
  std::string out;
  for (const std::string& line : WrapMessage(utf8, columns)) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

std::string StderrMessage(std::string_view utf8, size_t columns) {
  std::string out;
  bool first = true;
  for (const std::string& line : WrapMessage(utf8, columns)) {
    // Nine spaces, the width of the prefix, line up the following lines under the first.
    out += first ? "wynball: " : "         ";
    out += line;
    out += '\n';
    first = false;
  }
  return out;
}

void PrintMessage(std::string_view utf8) {
  const std::string text = StderrMessage(utf8);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string SpellOutUmlauts(std::string_view utf8) {
  struct Letter { const char* utf8; const char* ascii; };
  static const Letter letters[] = {{"\xC3\xA4", "ae"}, {"\xC3\xB6", "oe"}, {"\xC3\xBC", "ue"}, {"\xC3\x84", "Ae"},
                                   {"\xC3\x96", "Oe"}, {"\xC3\x9C", "Ue"}, {"\xC3\x9F", "ss"}};
  std::string out;
  size_t at = 0;
  while (at < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x80) {
      out += char(c);
      ++at;
      continue;
    }
    // A non-ASCII character is taken as its whole sequence and looked up. A run of stray
    // continuation bytes counts as one character and gives a single "?".
    const size_t next = at + BytesOfChars(utf8.substr(at), 1);
    const std::string_view ch = utf8.substr(at, next - at);
    const char* spelled = "?";
    for (const Letter& l : letters)
      if (ch == l.utf8) spelled = l.ascii;
    out += spelled;
    at = next;
  }
  return out;
}

}  // namespace wv
