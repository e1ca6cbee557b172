// The parts of a request the server reads itself: the target's path and query, form fields and
// the file of an upload form (multipart/form-data). Every function takes outside bytes and never
// throws for them.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Visitors' addresses. Text as inet_ntop writes it; an IPv4-mapped IPv6 address is its IPv4 address.
std::optional<std::string> CanonicalAddress(std::string_view address);
// What a visitor's budgets are kept by: an IPv4 address itself, an IPv6 address by its /64 network
// ("2001:db8:1:2::/64"), since one host or household is handed a whole /64. nullopt for text that
// is no address.
std::optional<std::string> AddressKey(std::string_view address);

// An address or a network in CIDR notation ("10.0.0.0/8", "::1", "2001:db8::/32").
struct TNetwork {
  uint8_t Bytes[16] = {};  // IPv4 as IPv4-mapped IPv6
  int Prefix = 128;        // bits of Bytes that count
};
std::optional<TNetwork> ParseNetwork(std::string_view text);
bool InNetwork(std::string_view address, const TNetwork& network);

// The addresses a request was forwarded for, nearest proxy's entry last: the for= values of the
// Forwarded header when it is present, else the entries of X-Forwarded-For (each header's lines
// joined with commas). Entries that are no address ("unknown", obfuscated names, garbage) are
// kept as "" so that a walk back stops at them.
std::vector<std::string> ForwardedChain(std::string_view forwarded, std::string_view xForwardedFor);
// The visitor behind a request that came from `peer`: while the hop at hand is one of the trusted
// proxies, the next entry of the chain (from the end) is taken instead. Stops at the first hop that
// is not trusted, or at the last trusted one when the chain ends or holds no address there.
std::string VisitorAddress(const std::string& peer, const std::vector<std::string>& chain,
                           const std::vector<TNetwork>& trusted);

}  // namespace wv::hof
