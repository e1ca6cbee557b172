#include "hof/request.h"

#include <cctype>

namespace wv::hof {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of a parameter `name=` in a header value such as `form-data; name="file"`.
std::optional<std::string> HeaderParam(std::string_view value, std::string_view name) {
  size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = Trim(value.substr(pos + 1));
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string key = Lower(Trim(rest.substr(0, eq)));
    rest = Trim(rest.substr(eq + 1));
    std::string v;
    size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      end = 1;
      while (end < rest.size() && rest[end] != '"') {
        if (rest[end] == '\\' && end + 1 < rest.size()) ++end;
        v.push_back(rest[end]);
        ++end;
      }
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
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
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
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    auto key = PercentDecode(pair.substr(0, eq), true);
    auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!key || !value) return std::nullopt;
    out.Query.emplace(std::move(*key), std::move(*value));
  }
  return out;
}

std::optional<int64_t> ParseNumber(std::string_view s, int64_t lo, int64_t hi) {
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
  if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
      path.substr(path.size() - suffix.size()) != suffix)
    return std::nullopt;
  return ParseNumber(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()), 1,
                     int64_t(1) << 53);
}

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
  const size_t semi = contentType.find(';');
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
    const size_t lineEnd = body.find("\r\n", pos);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    size_t p = lineEnd + 2;
    std::optional<std::string> name;
    while (true) {
      const size_t e = body.find("\r\n", p);
      if (e == std::string_view::npos) return std::nullopt;
      const std::string_view line = body.substr(p, e - p);
      p = e + 2;
      if (line.empty()) break;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      if (Lower(Trim(line.substr(0, colon))) == "content-disposition") {
        const std::string_view value = Trim(line.substr(colon + 1));
        if (Lower(value.substr(0, value.find(';'))) != "form-data") return std::nullopt;
        name = HeaderParam(value, "name");
      }
    }
    const size_t end = body.find(next, p);
    if (end == std::string_view::npos) return std::nullopt;
    if (name && *name == field) return std::string(body.substr(p, end - p));
    pos = end + next.size();
  }
}

}  // namespace wv::hof
