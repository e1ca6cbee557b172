// The parts of a request the server reads itself: the target's path and query, form fields and
// the file of an upload form (multipart/form-data). Every function takes outside bytes and never
// throws for them.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wv::hof {

// "%41+b" -> "A b" (plus as space when plusIsSpace); nullopt for a broken escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace);

struct TTarget {
  std::string Path;                           // decoded
  std::map<std::string, std::string> Query;  // decoded; the first of repeated names counts
};
// nullopt when the target is not an origin-form path or its escapes are broken.
std::optional<TTarget> ParseTarget(std::string_view target);

// A decimal number in [lo, hi]; nullopt otherwise (signs, spaces and other characters included).
std::optional<int64_t> ParseNumber(std::string_view s, int64_t lo, int64_t hi);

// "/replays/12.wvr" -> 12.
std::optional<int64_t> ReplayIdFromPath(std::string_view path);

// The boundary of a "multipart/form-data; boundary=..." content type.
std::optional<std::string> MultipartBoundary(std::string_view contentType);
// The content of the part whose form name is `field` (the first such part); nullopt when the body
// is not a well-formed multipart body or has no such part.
std::optional<std::string> MultipartField(std::string_view body, std::string_view boundary, std::string_view field);

}  // namespace wv::hof
