/*
 * Builds the German lines of the highscore view from an upload's verdict, and fits text to the
 * screen. VerdictLine picks one sentence per TSubmitOutcome, joining a name-and-score part, the
 * board's name and, for outcomes that may succeed later, advice naming the local file.
 * Utf8ToCp1252 decodes UTF-8 by hand into the screen's 8-bit code page. WrapText then breaks text
 * into lines using a width measure supplied by the caller.
 */
#include "halloffame/messages.h"

namespace wv::halloffame {

namespace {

constexpr const char* kPrefix = "Ruhmeshalle: ";

// Any board other than "ranked" is described as the free board.
std::string BoardText(const std::string& board) {
  return board == "ranked" ? "der gewerteten Runden" : "der freien Runden";
}

// With no local file the sentence simply ends; otherwise advice to send the file later with
// --submit is appended.
std::string Later(const std::string& localFile) {
  if (localFile.empty()) return ".";
  return " \xE2\x80\x93 die Aufnahme liegt in " + localFile + " und l\xC3\xA4sst sich mit --submit nachreichen.";
}

// "NAME, 130 Punkte – " (one point: "1 Punkt").
std::string Row(const TSubmitVerdict& v) {
  // The singular is used only for a score of 1 or -1; 0 and every other score take the plural.
  std::string out = v.Name.empty() ? std::string() : v.Name + ", ";
  out += std::to_string(v.Score) + (v.Score == 1 || v.Score == -1 ? " Punkt" : " Punkte");
  return out + " \xE2\x80\x93 ";
}

// Server reasons may lack closing punctuation. A period is added unless the text ends in '.', '!'
// or '?', and empty text stays empty.
std::string Sentence(std::string text) {
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

}  // namespace

std::string PendingLine(bool retrying) {
  return std::string(kPrefix) + (retrying ? "Server nicht erreichbar, neuer Versuch folgt \xE2\x80\xA6"
                                          : "Das Ergebnis wird eingereicht \xE2\x80\xA6");
}

std::string VerdictLine(const TSubmitVerdict& v, const std::string& localFile) {
  const std::string status = "HTTP " + std::to_string(v.Status);
  switch (v.Outcome) {
    case TSubmitOutcome::Created:
      return kPrefix + Row(v) + "Rang " + std::to_string(v.Rank) + " " + BoardText(v.Board) +
             (v.Board == "ranked" ? "." : " (ohne Sitzung gespielt).");
    case TSubmitOutcome::Duplicate:
      return kPrefix + Row(v) + "schon eingereicht, Rang " + std::to_string(v.Rank) + " " + BoardText(v.Board) + ".";
    case TSubmitOutcome::Refused:
      // An empty reason falls back to a text that carries the HTTP status.
      return kPrefix + std::string("Abgelehnt \xE2\x80\x93 ") +
             Sentence(v.Reason.empty() ? "der Server nennt keinen Grund (" + status + ")" : v.Reason);
    case TSubmitOutcome::NotARecording:
      return kPrefix + std::string("Abgelehnt \xE2\x80\x93 ") +
             Sentence(v.Reason.empty() ? "der Server kann die Aufnahme nicht lesen" : v.Reason);
    case TSubmitOutcome::TooLarge:
      return kPrefix + std::string("Abgelehnt \xE2\x80\x93 ") +
             Sentence(v.Reason.empty() ? "die Aufnahme ist dem Server zu gro\xC3\x9F" : v.Reason);
    case TSubmitOutcome::RateLimited:
      // These last four outcomes can succeed later, so they end with Later's advice instead of a
      // reason.
      return kPrefix + std::string("Zu viele Einsendungen von hier") + Later(localFile);
    case TSubmitOutcome::Busy:
      return kPrefix + std::string("Der Server ist \xC3\xBC" "berlastet") + Later(localFile);
    case TSubmitOutcome::Unreachable:
      return kPrefix + std::string("Server nicht erreichbar") + Later(localFile);
    case TSubmitOutcome::BadAnswer:
      return kPrefix + std::string("Unerwartete Antwort des Servers (") + status + ")" + Later(localFile);
  }
  // Reached only for a value outside the enumeration; the bare prefix is returned.
  return kPrefix;
}

std::string Utf8ToCp1252(std::string_view s) {
  // The code points of 0x80 .. 0x9F in Windows-1252 (0 where the code page has none).
  static constexpr uint16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                         0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      out.push_back(char(c));
      ++p;
      continue;
    }
    // The lead byte gives the sequence length: 0xE2, for example, gives 3 with cp starting at 2. A
    // stray continuation byte (0x80..0xBF) becomes a one-byte sequence with cp 0xFFFD, which later
    // maps to '?'.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    uint32_t cp = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : n == 2 ? c & 0x1F : 0xFFFD;
    // A sequence cut off by the end of the input consumes only its lead byte.
    if (size_t(end - p) < n) n = 1, cp = 0xFFFD;
    for (size_t i = 1; i < n; ++i) {
      // On a bad continuation byte, only the lead byte is consumed, so the next pass starts at the
      // offending byte.
      if ((p[i] & 0xC0) != 0x80) {
        n = 1;
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += n;
    char mapped = '?';
    // Code points 0xA0..0xFF are the same byte in this code page. Example: C2 A0 gives cp 0xA0 and
    // byte 0xA0. Everything else is looked up in kHigh, and anything not found stays '?'.
    if (cp >= 0xA0 && cp <= 0xFF) {
      mapped = char(cp);
    } else {
      for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) mapped = char(0x80 + i);
    }
    out.push_back(mapped);
  }
  return out;
}

std::vector<std::string> WrapText(std::string_view text, int maxWidth, size_t maxLines,
                                  const std::function<int(std::string_view)>& width) {
  // The longest start of s that fits a line, at least one character.
  auto fitting = [&](std::string_view s) {
    // The fit shrinks one byte at a time from the whole word and never goes below 1. The caller
    // therefore always advances, even when a single character is wider than maxWidth.
    size_t n = s.size();
    while (n > 1 && width(s.substr(0, n)) > maxWidth) --n;
    return n;
  };
  std::vector<std::string> lines;
  std::string line;
  bool cut = false;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    while (!word.empty()) {
      // Each word is tried on the open line. If it does not fit, the line is closed and the word
      // is tried again on an empty line.
      const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (width(candidate) <= maxWidth) {
        line = candidate;
        break;
      }
      if (line.empty()) {
        // A word wider than a line: as much as fits, the rest on the next line.
        const size_t n = fitting(word);
        line = std::string(word.substr(0, n));
        word = word.substr(n);
      }
      // Example with byte widths and maxWidth 5, text "ab cdefgh": "ab" fits, but "ab cdefgh" does
      // not, so "ab" is pushed. On the empty line "cdefgh" is cut to "cdefg" and pushed, and "h"
      // opens the next line.
      lines.push_back(line);
      line.clear();
      if (lines.size() == maxLines) {
        cut = true;
        break;
      }
    }
    if (cut) break;
  }
  if (!cut && !line.empty()) lines.push_back(line);
  if (cut && !lines.empty()) {
    // The last line keeps as many words (or, for one long word, characters) as fit beside the ellipsis.
    std::string& last = lines.back();
    // Example with byte widths and maxWidth 10: "abc defgh ..." measures 13, so the last word is
    // dropped; "abc ..." measures 7 and fits.
    while (!last.empty() && width(last + " ...") > maxWidth) {
      const size_t space = last.rfind(' ');
      last.resize(space == std::string::npos ? last.size() - 1 : space);
    }
    // If nothing fits beside the marker, the line becomes "..." alone.
    last += last.empty() ? "..." : " ...";
  }
  return lines;
}

}  // namespace wv::halloffame
