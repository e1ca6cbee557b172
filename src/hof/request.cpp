/*
 * Turns the raw text of an HTTP request into values: the decoded path and query of a target,
 * bounded decimal numbers, a replay number from its path, and one named field of a
 * multipart/form-data body. It also turns visitor addresses into canonical text, per-visitor
 * budget keys and CIDR networks, each read through a 16-byte form where IPv4 is IPv4-mapped.
 * ForwardedChain collects the addresses the proxy headers name, and VisitorAddress walks them back
 * from the end for as long as each hop is a trusted network. No state is shared between calls.
 */
#include "hof/request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace wv::hof {

namespace {

// Returns -1 for anything that is not a hex digit, which PercentDecode treats as a broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
  // which would be undefined.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only spaces and tabs are trimmed; CR and LF stay.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of a parameter `name=` in a header value such as `form-data; name="file"`.
std::optional<std::string> HeaderParam(std::string_view value, std::string_view name) {
  // The search starts after the first ';', so the leading value (such as "form-data") is never
  // taken for a parameter. Keys are lower-cased but `name` is compared as given, so callers pass
  // it in lower case. For `form-data; name="file"; filename="a.wvr"` and name "name", the result
  // is "file".
  size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = Trim(value.substr(pos + 1));
    const size_t eq = rest.find('=');
    // A parameter without '=' ends the search for every later parameter.
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string key = Lower(Trim(rest.substr(0, eq)));
    rest = Trim(rest.substr(eq + 1));
    std::string v;
    size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      end = 1;
      while (end < rest.size() && rest[end] != '"') {
        // Inside quotes a backslash makes the next character literal, so `\"` does not end the
        // string.
        if (rest[end] == '\\' && end + 1 < rest.size()) ++end;
        v.push_back(rest[end]);
        ++end;
      }
      // An unclosed quoted string makes the whole header unreadable.
      if (end >= rest.size()) return std::nullopt;
      ++end;
    } else {
      end = rest.find(';');
      if (end == std::string_view::npos) end = rest.size();
      v = std::string(Trim(rest.substr(0, end)));
    }
    if (key == name) return v;
    const size_t next = rest.find(';', end);
    if (next == std::string_view::npos) return std::nullopt;
    // `rest` is a view into `value`, so the pointer difference gives the next ';' as an offset
    // into `value`.
    pos = size_t(rest.data() + next - value.data());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // An escape needs two more characters: "%4" (size 2, i 0) fails because 2 >= 2, and "%41"
      // passes.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Decoded bytes are not checked, so "%00" or "%2F" put a NUL or a '/' into the result.
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<TTarget> ParseTarget(std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  TTarget out;
  const size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  const size_t hash = path.find('#');
  if (hash != std::string_view::npos) path = path.substr(0, hash);
  // The path keeps '+' as it is; only the query reads it as a space.
  auto decoded = PercentDecode(path, false);
  if (!decoded) return std::nullopt;
  out.Path = std::move(*decoded);
  if (q == std::string_view::npos) return out;
  std::string_view query = target.substr(q + 1);
  const size_t qhash = query.find('#');
  if (qhash != std::string_view::npos) query = query.substr(0, qhash);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pairs, as in "a&&b", are skipped.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    auto key = PercentDecode(pair.substr(0, eq), true);
    // A key without '=' gets an empty value.
    auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!key || !value) return std::nullopt;
    // emplace leaves an existing key alone, so the first of repeated names wins.
    out.Query.emplace(std::move(*key), std::move(*value));
  }
  return out;
}

std::optional<int64_t> ParseNumber(std::string_view s, int64_t lo, int64_t hi) {
  // Eighteen digits at most keep v * 10 from overflowing: 999999999999999999 is below the int64
  // maximum of about 9.2e18.
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<int64_t> ReplayIdFromPath(std::string_view path) {
  constexpr std::string_view prefix = "/replays/", suffix = ".wvr";
  // The `<=` demands at least one character between prefix and suffix, so "/replays/.wvr" (13 = 9
  // + 4) is refused.
  if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
      path.substr(path.size() - suffix.size()) != suffix)
    return std::nullopt;
  // Only numbers from 1 up to 2^53 are accepted, so "/replays/0.wvr" is refused.
  return ParseNumber(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()), 1,
                     int64_t(1) << 53);
}

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
  const size_t semi = contentType.find(';');
  // The media type is compared without regard to case, and only the part before the first ';'.
  if (Lower(Trim(contentType.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  auto b = HeaderParam(contentType, "boundary");
  // A boundary is 1 to 70 characters.
  if (!b || b->empty() || b->size() > 70) return std::nullopt;
  return b;
}

std::optional<std::string> MultipartField(std::string_view body, std::string_view boundary, std::string_view field) {
  const std::string delimiter = "--" + std::string(boundary);
  // The first delimiter starts the body or follows a preamble line.
  size_t pos;
  // A body that does not start with the delimiter must carry it after a CRLF, which skips a
  // preamble.
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find("\r\n" + delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += 2 + delimiter.size();
  }
  const std::string next = "\r\n" + delimiter;
  while (true) {
    // After a delimiter: "--" ends the body, otherwise the line ends and a part follows.
    if (body.substr(pos, 2) == "--") return std::nullopt;
    // Whatever follows the delimiter on its line is skipped up to its CRLF.
    const size_t lineEnd = body.find("\r\n", pos);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    size_t p = lineEnd + 2;
    std::optional<std::string> name;
    while (true) {
      const size_t e = body.find("\r\n", p);
      if (e == std::string_view::npos) return std::nullopt;
      const std::string_view line = body.substr(p, e - p);
      p = e + 2;
      // An empty line ends the part's headers; what follows is its content.
      if (line.empty()) break;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      if (Lower(Trim(line.substr(0, colon))) == "content-disposition") {
        const std::string_view value = Trim(line.substr(colon + 1));
        // A disposition other than form-data makes the whole body unreadable, not just this part.
        if (Lower(value.substr(0, value.find(';'))) != "form-data") return std::nullopt;
        name = HeaderParam(value, "name");
      }
    }
    // The content ends at the CRLF that comes before the next delimiter; that CRLF is not part of
    // it.
    const size_t end = body.find(next, p);
    if (end == std::string_view::npos) return std::nullopt;
    if (name && *name == field) return std::string(body.substr(p, end - p));
    pos = end + next.size();
  }
}

namespace {

// 16 bytes of an address (IPv4 as IPv4-mapped IPv6); false when the text is no address.
bool AddressBytes(std::string_view text, uint8_t out[16]) {
  // The copy into a std::string gives inet_pton the NUL-terminated text it needs.
  if (text.empty() || text.size() > 64) return false;
  const std::string s(text);
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    std::memset(out, 0, 10);
    out[10] = out[11] = 0xff;
    std::memcpy(out + 12, &v4, 4);
    return true;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out, &v6, 16);
    return true;
  }
  return false;
}

bool IsMapped(const uint8_t b[16]) {
  static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(b, kPrefix, 12) == 0;
}

std::string AddressText(const uint8_t b[16]) {
  // The zeroed buffer makes the result "" if inet_ntop writes nothing.
  char buf[INET6_ADDRSTRLEN] = {};
  if (IsMapped(b)) inet_ntop(AF_INET, b + 12, buf, sizeof buf);
  else inet_ntop(AF_INET6, b, buf, sizeof buf);
  return buf;
}

// A node of a forwarding header: "192.0.2.1", "192.0.2.1:80", "[2001:db8::1]", "[2001:db8::1]:80",
// "2001:db8::1" (X-Forwarded-For writes IPv6 bare). "" when it names no address.
std::string NodeAddress(std::string_view node) {
  node = Trim(node);
  if (!node.empty() && node.front() == '[') {
    const size_t close = node.find(']');
    if (close == std::string_view::npos) return "";
    node = node.substr(1, close - 1);
  } else if (std::count(node.begin(), node.end(), ':') == 1) {
    node = node.substr(0, node.find(':'));
  }
  return CanonicalAddress(node).value_or("");
}

// Splits at commas that stand outside quoted strings.
std::vector<std::string_view> SplitList(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash inside quotes skips the next character, so an escaped quote does not toggle
    // `quoted`.
    if (s[i] == '"') quoted = !quoted;
    else if (s[i] == '\\' && quoted) ++i;
    else if (s[i] == ',' && !quoted) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last piece is always added, so even an empty string yields one empty element.
  out.push_back(s.substr(start));
  return out;
}

}  // namespace

std::optional<std::string> CanonicalAddress(std::string_view address) {
  uint8_t b[16];
  if (!AddressBytes(address, b)) return std::nullopt;
  return AddressText(b);
}

std::optional<std::string> AddressKey(std::string_view address) {
  uint8_t b[16];
  if (!AddressBytes(address, b)) return std::nullopt;
  if (IsMapped(b)) return AddressText(b);
  // Zeroing the last 8 bytes keeps the /64. For example, "2001:db8:1:2:3:4:5:6" becomes
  // "2001:db8:1:2::/64".
  std::memset(b + 8, 0, 8);
  return AddressText(b) + "/64";
}

std::optional<TNetwork> ParseNetwork(std::string_view text) {
  TNetwork n;
  const size_t slash = text.find('/');
  if (!AddressBytes(text.substr(0, slash), n.Bytes)) return std::nullopt;
  const bool v4 = IsMapped(n.Bytes) && text.substr(0, slash).find(':') == std::string_view::npos;
  // Without a slash, Prefix stays 128: the one address alone.
  if (slash == std::string_view::npos) return n;
  const auto bits = ParseNumber(text.substr(slash + 1), 0, v4 ? 32 : 128);
  if (!bits) return std::nullopt;
  n.Prefix = int(*bits) + (v4 ? 96 : 0);
  return n;
}

bool InNetwork(std::string_view address, const TNetwork& network) {
  uint8_t b[16];
  if (!AddressBytes(address, b)) return false;
  // Bits past the prefix are never compared, so host bits written in the network text do not
  // matter. A prefix of 0 matches every address that parses. For bit 9 the test uses byte 1 with
  // mask 0x40.
  for (int bit = 0; bit < network.Prefix; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((b[bit / 8] & mask) != (network.Bytes[bit / 8] & mask)) return false;
  }
  return true;
}

std::vector<std::string> ForwardedChain(std::string_view forwarded, std::string_view xForwardedFor) {
  std::vector<std::string> chain;
  // A non-blank Forwarded header wins, and X-Forwarded-For is then ignored.
  if (!Trim(forwarded).empty()) {
    for (std::string_view element : SplitList(forwarded)) {
      std::string node;
      bool found = false;
      size_t start = 0;
      // The `<=` lets the last pair be read even when the element ends without a ';'.
      while (start <= element.size()) {
        size_t end = element.find(';', start);
        if (end == std::string_view::npos) end = element.size();
        const std::string_view pair = Trim(element.substr(start, end - start));
        start = end + 1;
        const size_t eq = pair.find('=');
        // Only the first for= pair of an element counts. An element without one is recorded as "".
        if (eq == std::string_view::npos || Lower(Trim(pair.substr(0, eq))) != "for") continue;
        std::string_view value = Trim(pair.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        node = NodeAddress(value);
        found = true;
        break;
      }
      chain.push_back(found ? node : "");
    }
    return chain;
  }
  if (Trim(xForwardedFor).empty()) return chain;
  for (std::string_view entry : SplitList(xForwardedFor)) chain.push_back(NodeAddress(entry));
  return chain;
}

std::string VisitorAddress(const std::string& peer, const std::vector<std::string>& chain,
                           const std::vector<TNetwork>& trusted) {
  auto isTrusted = [&](const std::string& a) {
    return std::any_of(trusted.begin(), trusted.end(), [&](const TNetwork& n) { return InNetwork(a, n); });
  };
  // A peer that is no address is kept as raw text and matches no trusted network.
  std::string visitor = CanonicalAddress(peer).value_or(peer);
  for (size_t i = chain.size(); i > 0 && isTrusted(visitor); --i) {
    if (chain[i - 1].empty()) break;
    visitor = chain[i - 1];
  }
  return visitor;
}

}  // namespace wv::hof
