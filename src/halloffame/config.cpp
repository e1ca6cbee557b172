/*
 * Works out where the hall-of-fame setting file lives, checks and normalises a server address, and
 * turns the file's text into a TSetting. ReadConfigFile reads at most kMaxConfigBytes through
 * ReadRegularFile, treats a missing file or folder as no setting, and hands the text to
 * ParseConfigText. ParseConfigText picks the single non-comment line and passes it to
 * NormaliseServerUrl. Each refusal comes back as German text naming the file and the reason, with
 * the address left empty.
 */
#include "halloffame/config.h"

#include <cerrno>
#include <vector>

#include "common/files.h"

namespace wv::halloffame {

namespace {

constexpr size_t kMaxConfigBytes = 4096;
// Addresses longer than this are refused before any other check.
constexpr size_t kMaxUrlBytes = 2000;

// Strips spaces, tabs and carriage returns at both ends, so a file with CRLF line ends gives the
// same line; newlines are not stripped because callers split on them first.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// An XDG_CONFIG_HOME that starts with '/' wins; otherwise an absolute HOME plus ".config" is used,
// so a home of "/home/a" gives "/home/a/.config/wynball-vezozozi/hall-of-fame".
std::string ConfigFilePath(std::string_view xdgConfigHome, std::string_view home) {
  std::string base;
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
    base = xdgConfigHome;
  } else if (!home.empty() && home.front() == '/') {
    base = std::string(home);
    // base is not empty here, so back() is valid; the check keeps a home of "/" from becoming
    // "//.config".
    if (base.back() != '/') base += '/';
    base += ".config";
  } else {
    return "";
  }
  // A trailing slash in XDG_CONFIG_HOME is not doubled.
  if (base.back() != '/') base += '/';
  return base + "wynball-vezozozi/hall-of-fame";
}

std::string NormaliseServerUrl(std::string_view text, std::string& why) {
  why.clear();
  const std::string_view url = Trim(text);
  if (url.empty()) {
    why = "die Adresse ist leer";
    return "";
  }
  if (url.size() > kMaxUrlBytes) {
    why = "die Adresse ist länger als " + std::to_string(kMaxUrlBytes) + " Zeichen";
    return "";
  }
  for (const char c : url) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Every byte up to space, DEL and every byte above ASCII is refused, so an inner space or a
    // UTF-8 host name fails here.
    if (u <= 0x20 || u == 0x7F || u >= 0x80) {
      why = "die Adresse enthält Leerzeichen, Steuerzeichen oder Zeichen außerhalb von ASCII";
      return "";
    }
    if (c == '?' || c == '#') {
      why = "die Adresse darf weder ? noch # enthalten";
      return "";
    }
  }
  size_t schemeLength = 0;
  if (StartsWithNoCase(url, "http://")) {
    schemeLength = 7;
  } else if (StartsWithNoCase(url, "https://")) {
    schemeLength = 8;
  } else {
    why = "die Adresse muss mit http:// oder https:// beginnen";
    return "";
  }
  const std::string_view rest = url.substr(schemeLength);
  const std::string_view authority = rest.substr(0, rest.find('/'));
  const std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  if (host.empty() || host.front() == ':') {
    why = "in der Adresse fehlt der Server";
    return "";
  }
  // A port, when given, is 1 to 65535 (an IPv6 literal is in brackets).
  const size_t bracket = host.rfind(']');
  const size_t colon = host.rfind(':');
  // A colon counts as the port separator only after any closing bracket, so "[::1]" has no port
  // while "[::1]:8080" has port 8080.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    const std::string_view port = host.substr(colon + 1);
    // Five digits at most keep value below 100000, so it cannot overflow; "0" and "70000" still
    // fail the range check.
    bool ok = !port.empty() && port.size() <= 5;
    unsigned value = 0;
    for (const char c : port) {
      if (c < '0' || c > '9') ok = false;
      else value = value * 10 + unsigned(c - '0');
    }
    if (!ok || value < 1 || value > 65535) {
      why = "der Port der Adresse ist keine Zahl von 1 bis 65535";
      return "";
    }
  }
  std::string out(url);
  // The scheme in small letters, as every client spells it.
  for (size_t i = 0; i < schemeLength; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] - 'A' + 'a');
  while (out.size() > schemeLength + host.size() && out.back() == '/') out.pop_back();
  return out;
}

// Only the first content line is kept; any further one just sets second, so two addresses give an
// error even when the first is broken.
TSetting ParseConfigText(std::string_view text, const std::string& path) {
  TSetting setting;
  std::string_view found;
  bool second = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // The last line needs no newline; after it, text becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (found.empty()) {
      found = line;
    } else {
      second = true;
    }
  }
  // A file with only comments and blank lines is no setting and no error.
  if (found.empty()) return setting;
  const std::string where = "Die Ruhmeshalle in \"" + path + "\" wird nicht benutzt: ";
  if (second) {
    setting.Error = where + "die Datei nennt mehr als eine Adresse.";
    return setting;
  }
  std::string why;
  setting.Url = NormaliseServerUrl(found, why);
  if (setting.Url.empty()) setting.Error = where + why + ".";
  return setting;
}

TSetting ReadConfigFile(const std::string& path) {
  TSetting setting;
  if (path.empty()) return setting;
  std::vector<uint8_t> bytes;
  // bytes holds at most kMaxConfigBytes; truncated reports a longer file, which is refused below
  // instead of being read in part.
  const TReadResult read = ReadRegularFile(path, kMaxConfigBytes, bytes);
  if (read.missing) return setting;
  const std::string where = "Die Ruhmeshalle in \"" + path + "\" wird nicht benutzt: ";
  if (read.notRegular) {
    setting.Error = where + "dort steht " + FileKindText(read.kind) + ", keine Datei.";
    return setting;
  }
  if (!read.ok) {
    // A missing folder on the way is no setting either.
    if (read.err == ENOTDIR || read.err == ENOENT) return setting;
    setting.Error = where + "die Datei ist nicht lesbar (" + SystemErrorText(read.err) + ").";
    return setting;
  }
  if (read.truncated) {
    setting.Error = where + "die Datei ist größer als " + std::to_string(kMaxConfigBytes) + " Bytes.";
    return setting;
  }
  // The bytes are taken as text unchanged; non-ASCII bytes matter only on the address line, where
  // NormaliseServerUrl refuses them.
  return ParseConfigText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

}  // namespace wv::halloffame
