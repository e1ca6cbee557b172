#include "hof/service.h"

#include <sys/random.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "common/files.h"
#include "common/sha256.h"
#include "hof/recording.h"
#include "hof/request.h"

namespace wv::hof {

namespace {

using nlohmann::json;

constexpr int64_t kMaxPerPage = 100;
constexpr int64_t kDefaultPerPage = 20;
constexpr int64_t kMaxPage = 1000000;

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

TResponse Json(int status, const json& j) {
  TResponse r;
  r.Status = status;
  r.ContentType = "application/json; charset=utf-8";
  r.Body = Dump(j) + "\n";
  return r;
}

TResponse JsonError(int status, const std::string& message) { return Json(status, json{{"error", message}}); }

std::string ReplayLink(int64_t id) { return "/replays/" + std::to_string(id) + ".wvr"; }

json RowJson(const TStoredRow& row) {
  return json{{"id", row.Id},        {"board", row.Board}, {"name", row.Name},
              {"score", row.Score},  {"code", row.Code},   {"date", Rfc3339(row.CreatedMs)},
              {"rank", row.Rank},    {"replay", ReplayLink(row.Id)}};
}

bool RandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(p, size, 0);
    if (got <= 0) return false;
    p += got;
    size -= size_t(got);
  }
  return true;
}

std::string Base64Url(const unsigned char* data, size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < size; ++i) {
    acc = (acc << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
  return out;
}

std::string LocalDate(int64_t ms) {
  const time_t t = time_t(ms / 1000);
  tm local{};
  localtime_r(&t, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%d.%m.%Y, %H:%M", &local);
  return buf;
}

// The query's board, period and page, checked; an error message when one is not understood.
struct TListQuery {
  std::string Board = "ranked", Period = "all";
  int64_t Page = 1, PerPage = kDefaultPerPage;
  std::string Error;
};

TListQuery ReadListQuery(const std::map<std::string, std::string>& q) {
  TListQuery out;
  if (auto it = q.find("board"); it != q.end()) {
    if (it->second != "ranked" && it->second != "unranked") out.Error = "Unbekannte Liste: nur ranked oder unranked.";
    out.Board = it->second;
  }
  if (auto it = q.find("period"); it != q.end()) {
    if (it->second != "all" && it->second != "today" && it->second != "week")
      out.Error = "Unbekannter Zeitraum: nur all, today oder week.";
    out.Period = it->second;
  }
  if (auto it = q.find("page"); it != q.end()) {
    auto v = ParseNumber(it->second, 1, kMaxPage);
    if (!v) out.Error = "Die Seite muss eine Zahl von 1 bis " + std::to_string(kMaxPage) + " sein.";
    else out.Page = *v;
  }
  if (auto it = q.find("per_page"); it != q.end()) {
    auto v = ParseNumber(it->second, 1, kMaxPerPage);
    if (!v) out.Error = "per_page muss eine Zahl von 1 bis " + std::to_string(kMaxPerPage) + " sein.";
    else out.PerPage = *v;
  }
  return out;
}

int64_t SinceMs(const std::string& period, int64_t now) {
  if (period == "today") return StartOfToday(now);
  if (period == "week") return StartOfWeek(now);
  return INT64_MIN;
}

std::string BoardTitle(const std::string& board) {
  return board == "ranked" ? "Gewertete Runden" : "Freie Runden";
}

}  // namespace

std::string Rfc3339(int64_t ms) {
  const time_t t = time_t(ms / 1000);
  tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

int64_t StartOfToday(int64_t nowMs) {
  const time_t t = time_t(nowMs / 1000);
  tm local{};
  localtime_r(&t, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return int64_t(mktime(&local)) * 1000;
}

int64_t StartOfWeek(int64_t nowMs) {
  const time_t t = time_t(nowMs / 1000);
  tm local{};
  localtime_r(&t, &local);
  const int sinceMonday = (local.tm_wday + 6) % 7;
  local.tm_mday -= sinceMonday;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return int64_t(mktime(&local)) * 1000;
}

std::string EscapeHtml(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (unsigned char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (c < 0x20) {
          // U+2400 + c: the control picture of the character (3 bytes of UTF-8)
          const unsigned cp = 0x2400 + c;
          out.push_back(char(0xE0 | (cp >> 12)));
          out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
          out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (c == 0x7F) {
          out += "\u2421";
        } else {
          out.push_back(char(c));
        }
    }
  }
  return out;
}

THallOfFame::THallOfFame(TStore& store, TServiceOptions options) : store_(store), options_(options) {
  if (options_.VerifyThreads < 1) options_.VerifyThreads = 1;
}

int64_t THallOfFame::RateLimited(const std::string& peer) {
  if (options_.RatePerMinute <= 0) return 0;
  const int64_t now = NowMillis();
  std::lock_guard lock(rateMutex_);
  if (buckets_.size() > 100000) {
    // Forget addresses whose bucket has filled up again.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double tokens = it->second.Tokens + double(now - it->second.LastMs) * options_.RatePerMinute / 60000.0;
      it = tokens >= options_.RateBurst ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(peer, TBucket{options_.RateBurst, now});
  TBucket& b = it->second;
  b.Tokens = std::min(options_.RateBurst, b.Tokens + double(now - b.LastMs) * options_.RatePerMinute / 60000.0);
  b.LastMs = now;
  if (b.Tokens >= 1) {
    b.Tokens -= 1;
    return 0;
  }
  const double wait = (1 - b.Tokens) * 60.0 / options_.RatePerMinute;
  return std::max<int64_t>(1, int64_t(wait + 0.999));
}

TResponse THallOfFame::Handle(const TRequest& request) {
  try {
    auto target = ParseTarget(request.Target);
    if (!target) return JsonError(400, "Die Adresse der Anfrage ist fehlerhaft.");
    const std::string& path = target->Path;
    const bool get = request.Method == "GET" || request.Method == "HEAD";
    const bool post = request.Method == "POST";
    auto notAllowed = [](const char* allow) {
      TResponse r = JsonError(405, "Diese Methode ist hier nicht erlaubt.");
      r.Headers.emplace_back("Allow", allow);
      return r;
    };
    if (path == "/") return get ? GetPage(target->Query) : notAllowed("GET, HEAD");
    if (path == "/api/scores") return get ? GetScores(target->Query) : notAllowed("GET, HEAD");
    if (path == "/api/replays") return post ? PostReplay(request) : notAllowed("POST");
    if (path == "/api/sessions") return post ? PostSession(request) : notAllowed("POST");
    if (path == "/hochladen") return post ? PostForm(request) : notAllowed("POST");
    if (auto id = ReplayIdFromPath(path)) return get ? GetReplay(*id) : notAllowed("GET, HEAD");
    if (path == "/play" || path.rfind("/play/", 0) == 0) return get ? GetPlayFile(path, request.AcceptEncoding.find("gzip") != std::string::npos,
                                                                                         request.IfNoneMatch)
                                                                             : notAllowed("GET, HEAD");
    return JsonError(404, "Diese Seite gibt es nicht.");
  } catch (const TStoreError& e) {
    return JsonError(503, "Die Datenbank ist gerade nicht erreichbar. Bitte später noch einmal versuchen.");
  }
}

namespace {
// A file name with a digest of 12 or more hex digits before its last extension.
bool HasDigestName(const std::string& rel) {
  const size_t dot = rel.rfind('.');
  if (dot == std::string::npos) return false;
  const size_t before = rel.rfind('.', dot == 0 ? 0 : dot - 1);
  if (before == std::string::npos || dot - before - 1 < 12) return false;
  return std::all_of(rel.begin() + long(before) + 1, rel.begin() + long(dot),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}  // namespace

// The browser version of the game, from PlayDir: /play/ is its index.html, /play/NAME its files.
// Only names of letters, digits, '.', '-' and '_' (no leading dot) in folders of such names are
// served, and only regular files.
TResponse THallOfFame::GetPlayFile(const std::string& path, bool gzip, const std::string& ifNoneMatch) {
  if (options_.PlayDir.empty()) return JsonError(404, "Das Spiel im Browser ist auf diesem Server nicht eingerichtet.");
  if (path == "/play") {
    TResponse r;
    r.Status = 301;
    r.ContentType = "text/plain; charset=utf-8";
    r.Body = "/play/\n";
    r.Headers.emplace_back("Location", "/play/");
    return r;
  }
  std::string rel = path.substr(6);
  if (rel.empty() || rel.back() == '/') rel += "index.html";
  size_t start = 0;
  while (start <= rel.size()) {
    const size_t slash = std::min(rel.find('/', start), rel.size());
    const std::string_view part(rel.data() + start, slash - start);
    const bool plain = !part.empty() && part.front() != '.' &&
                       std::all_of(part.begin(), part.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '.' || c == '-' || c == '_';
                       });
    if (!plain) return JsonError(404, "Diese Seite gibt es nicht.");
    start = slash + 1;
  }
  std::vector<uint8_t> bytes;
  const std::string file = options_.PlayDir + "/" + rel;
  const TReadResult read = ReadRegularFile(file, size_t(64) << 20, bytes);
  if (!read.ok || read.truncated) return JsonError(404, "Diese Seite gibt es nicht.");
  // The compressed copy beside the file (./browser makes them), when the browser takes gzip.
  bool compressed = false;
  if (gzip) {
    std::vector<uint8_t> packed;
    const TReadResult z = ReadRegularFile(file + ".gz", size_t(64) << 20, packed);
    if (z.ok && !z.truncated && packed.size() >= 2 && packed[0] == 0x1f && packed[1] == 0x8b) {
      bytes = std::move(packed);
      compressed = true;
    }
  }
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},         {".data", "application/octet-stream"},
      {".css", "text/css; charset=utf-8"},   {".png", "image/png"},
      {".svg", "image/svg+xml"},             {".webmanifest", "application/manifest+json"}};
  const size_t dot = rel.rfind('.');
  const auto type = dot == std::string::npos ? kTypes.end() : kTypes.find(rel.substr(dot));
  TResponse r;
  r.ContentType = type == kTypes.end() ? "application/octet-stream" : type->second;
  r.Body.assign(bytes.begin(), bytes.end());
  // Files whose names carry their content's digest (game.1a2b3c4d5e6f.wasm, made by ./browser)
  // never change: a browser keeps them for a year without asking. Every other file is asked
  // about on each visit, and its validator (the digest of what is sent) makes the answer a short
  // 304 when the browser's copy is current.
  r.Headers.emplace_back("Cache-Control", HasDigestName(rel) ? "public, max-age=31536000, immutable" : "no-cache");
  r.Headers.emplace_back("Vary", "Accept-Encoding");
  if (compressed) r.Headers.emplace_back("Content-Encoding", "gzip");
  const std::string etag = "\"" + Sha256Hex(bytes.data(), bytes.size()).substr(0, 32) + "\"";
  r.Headers.emplace_back("ETag", etag);
  if (ifNoneMatch.find(etag) != std::string::npos || ifNoneMatch == "*") r.Status = 304;
  // The game's pages run their own scripts and WebAssembly and talk to this server alone; they
  // show nothing of the server's data.
  if (r.ContentType.rfind("text/html", 0) == 0)
    r.Headers.emplace_back("Content-Security-Policy",
                           "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; "
                           "style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; media-src 'self' blob:; "
                           "connect-src 'self'; form-action 'none'; frame-ancestors 'none'");
  return r;
}

THallOfFame::TSubmitted THallOfFame::Submit(const std::string& bytes) {
  TSubmitted out;
  if (bytes.size() > options_.MaxUpload) {
    out.Kind = TSubmitKind::TooLarge;
    out.Message = "Die Aufnahme ist zu groß (höchstens " + std::to_string(options_.MaxUpload / 1024) + " KiB).";
    return out;
  }
  TRecordingCheck check;
  {
    // The verifiers: at most VerifyThreads rounds are replayed at once, at most MaxWaiting wait.
    std::unique_lock lock(verifyMutex_);
    if (verifying_ >= options_.VerifyThreads) {
      if (waiting_ >= options_.MaxWaiting) {
        out.Kind = TSubmitKind::Busy;
        out.Message = "Der Server prüft gerade zu viele Aufnahmen. Bitte gleich noch einmal versuchen.";
        return out;
      }
      ++waiting_;
      verifyFree_.wait(lock, [&] { return verifying_ < options_.VerifyThreads; });
      --waiting_;
    }
    ++verifying_;
  }
  try {
    check = CheckRecording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (...) {
    check.Kind = TRecordingCheck::TKind::Refused;
    check.Message = "Die Aufnahme ließ sich nicht prüfen.";
  }
  {
    std::lock_guard lock(verifyMutex_);
    --verifying_;
  }
  verifyFree_.notify_one();

  if (check.Kind == TRecordingCheck::TKind::NotARecording) {
    out.Kind = TSubmitKind::NotARecording;
    out.Message = check.Message;
    return out;
  }
  if (check.Kind == TRecordingCheck::TKind::Refused) {
    out.Kind = TSubmitKind::Refused;
    out.Message = check.Message;
    return out;
  }
  TNewRow row;
  row.Board = check.Session.empty() ? "unranked" : "ranked";
  row.Name = check.Name;
  row.Score = check.Score;
  row.Code = check.Code;
  row.Digest = check.Digest;
  row.Session = check.Session;
  row.SessionSeed = check.SessionSeed;
  row.PlayedMs = check.PlayedMillis;
  row.Bytes = bytes;
  const TSubmitResult stored = store_.Submit(row, options_.SessionWindowMs);
  if (stored.Session != TSessionVerdict::Ok) {
    out.Kind = TSubmitKind::Refused;
    out.Message = SessionVerdictText(stored.Session);
    return out;
  }
  out.Kind = stored.Inserted ? TSubmitKind::Created : TSubmitKind::Duplicate;
  out.Row = stored.Row;
  return out;
}

TResponse THallOfFame::PostReplay(const TRequest& request) {
  if (const int64_t wait = RateLimited(request.Peer)) {
    TResponse r = JsonError(429, "Zu viele Einsendungen von dieser Adresse. Bitte in " + std::to_string(wait) +
                                     " s noch einmal versuchen.");
    r.Headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  const TSubmitted s = Submit(request.Body);
  switch (s.Kind) {
    case TSubmitKind::Created: return Json(201, RowJson(s.Row));
    case TSubmitKind::Duplicate: return Json(200, RowJson(s.Row));
    case TSubmitKind::NotARecording: return JsonError(400, s.Message);
    case TSubmitKind::Refused: return JsonError(422, s.Message);
    case TSubmitKind::TooLarge: return JsonError(413, s.Message);
    case TSubmitKind::Busy: {
      TResponse r = JsonError(503, s.Message);
      r.Headers.emplace_back("Retry-After", "1");
      return r;
    }
  }
  return JsonError(500, "Interner Fehler.");
}

TResponse THallOfFame::PostSession(const TRequest& request) {
  if (const int64_t wait = RateLimited(request.Peer)) {
    TResponse r = JsonError(429, "Zu viele Anfragen von dieser Adresse. Bitte in " + std::to_string(wait) +
                                     " s noch einmal versuchen.");
    r.Headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  unsigned char id[24];
  uint32_t seed = 0;
  if (!RandomBytes(id, sizeof id) || !RandomBytes(&seed, sizeof seed))
    return JsonError(503, "Der Server kann gerade keine Sitzung beginnen.");
  const std::string session = Base64Url(id, sizeof id);
  const int64_t created = store_.CreateSession(session, seed, options_.SessionWindowMs);
  return Json(201, json{{"session", session},
                        {"seed", seed},
                        {"created", Rfc3339(created)},
                        {"expires_in", options_.SessionWindowMs / 1000}});
}

TResponse THallOfFame::GetScores(const std::map<std::string, std::string>& query) {
  const TListQuery q = ReadListQuery(query);
  if (!q.Error.empty()) return JsonError(400, q.Error);
  const TScoresPage page =
      store_.Scores(q.Board, SinceMs(q.Period, NowMillis()), (q.Page - 1) * q.PerPage, q.PerPage);
  json rows = json::array();
  for (const TStoredRow& row : page.Rows) {
    rows.push_back(json{{"rank", row.Rank},
                        {"name", row.Name},
                        {"score", row.Score},
                        {"code", row.Code},
                        {"date", Rfc3339(row.CreatedMs)},
                        {"id", row.Id},
                        {"replay", ReplayLink(row.Id)}});
  }
  return Json(200, json{{"board", q.Board},
                        {"period", q.Period},
                        {"page", q.Page},
                        {"per_page", q.PerPage},
                        {"total", page.Total},
                        {"rows", rows}});
}

TResponse THallOfFame::GetReplay(int64_t id) {
  auto bytes = store_.ReplayBytes(id);
  if (!bytes) return JsonError(404, "Diese Aufnahme gibt es nicht.");
  TResponse r;
  r.ContentType = "application/octet-stream";
  r.Body = std::move(*bytes);
  r.Headers.emplace_back("Content-Disposition", "attachment; filename=\"wynball-" + std::to_string(id) + ".wvr\"");
  r.Headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
  return r;
}

TResponse THallOfFame::PostForm(const TRequest& request) {
  std::map<std::string, std::string> none;
  if (const int64_t wait = RateLimited(request.Peer)) {
    TResponse r = GetPage(none, 429,
                          "Zu viele Einsendungen von deiner Adresse. Bitte in " + std::to_string(wait) +
                              " Sekunden noch einmal versuchen.",
                          true);
    r.Headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  const auto boundary = MultipartBoundary(request.ContentType);
  const auto file = boundary ? MultipartField(request.Body, *boundary, "aufnahme") : std::nullopt;
  if (!file) return GetPage(none, 400, "Das Formular kam unvollständig an. Bitte eine .wvr-Datei wählen.", true);
  if (file->empty()) return GetPage(none, 400, "Bitte zuerst eine Aufnahme (.wvr) auswählen.", true);
  const TSubmitted s = Submit(*file);
  switch (s.Kind) {
    case TSubmitKind::Created:
    case TSubmitKind::Duplicate: {
      // To the board's page that shows the row, marked.
      TResponse r;
      r.Status = 303;
      const int64_t page = (s.Row.Rank - 1) / kDefaultPerPage + 1;
      r.Headers.emplace_back("Location", "/?board=" + s.Row.Board + "&page=" + std::to_string(page) +
                                             "&eintrag=" + std::to_string(s.Row.Id) +
                                             (s.Kind == TSubmitKind::Created ? "&neu=1" : ""));
      r.ContentType = "text/plain; charset=utf-8";
      r.Body = "Aufgenommen.\n";
      return r;
    }
    case TSubmitKind::NotARecording: return GetPage(none, 400, s.Message, true);
    case TSubmitKind::Refused: return GetPage(none, 422, s.Message, true);
    case TSubmitKind::TooLarge: return GetPage(none, 413, s.Message, true);
    case TSubmitKind::Busy: return GetPage(none, 503, s.Message, true);
  }
  return GetPage(none, 500, "Interner Fehler.", true);
}

TResponse THallOfFame::GetPage(const std::map<std::string, std::string>& query, int status,
                               const std::string& notice, bool error) {
  TListQuery q = ReadListQuery(query);
  std::string problem = notice;
  if (!q.Error.empty()) {
    problem = q.Error;
    error = true;
    status = 400;
    q = TListQuery{};
  }
  std::optional<TStoredRow> marked;
  bool fresh = false;
  if (auto it = query.find("eintrag"); it != query.end()) {
    if (auto id = ParseNumber(it->second, 1, int64_t(1) << 53)) marked = store_.Row(*id);
    fresh = query.count("neu") > 0;
  }
  const int64_t now = NowMillis();
  const TScoresPage page = store_.Scores(q.Board, SinceMs(q.Period, now), (q.Page - 1) * q.PerPage, q.PerPage);
  const int64_t pages = std::max<int64_t>(1, (page.Total + q.PerPage - 1) / q.PerPage);

  auto link = [&](const std::string& board, const std::string& period, int64_t p) {
    std::string s = "/?board=" + board + "&amp;period=" + period;
    if (p > 1) s += "&amp;page=" + std::to_string(p);
    return s;
  };
  std::string h;
  h.reserve(8192);
  h += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<title>Ruhmeshalle – Wynball Vezozozi</title>\n<style>\n"
       "body{margin:0;font-family:'Liberation Sans',Arial,sans-serif;background:#0b1630;color:#e8eefc}\n"
       "header{background:linear-gradient(#1c3d7a,#0b1630);padding:28px 16px 18px;text-align:center}\n"
       "h1{margin:0;font-size:2.2em;letter-spacing:.04em;color:#ffd34d;text-shadow:0 2px 0 #7a4b00}\n"
       "header p{margin:.4em 0 0;color:#9fb6e8}\n"
       "main{max-width:900px;margin:0 auto;padding:16px}\n"
       "nav{display:flex;flex-wrap:wrap;gap:8px;margin:12px 0}\n"
       "nav a{padding:6px 14px;border-radius:16px;background:#17294f;color:#cfe0ff;text-decoration:none}\n"
       "nav a.on{background:#48a4ff;color:#06112a;font-weight:bold}\n"
       "table{width:100%;border-collapse:collapse;margin:8px 0;background:#101f40;border-radius:8px;overflow:hidden}\n"
       "th,td{padding:8px 10px;text-align:left}th{background:#17294f;color:#9fb6e8;font-weight:normal}\n"
       "tr:nth-child(even) td{background:#132550}td.rank{font-weight:bold;color:#ffd34d;width:3em}\n"
       "td.score{text-align:right;font-variant-numeric:tabular-nums}th.score{text-align:right}\n"
       "td.code{font-family:'Liberation Mono',monospace;letter-spacing:.05em}\n"
       "tr.mark td{background:#3a5a12 !important}\n"
       "a{color:#8cc8ff}.empty{padding:24px;text-align:center;color:#9fb6e8}\n"
       ".notice{padding:10px 14px;border-radius:8px;background:#1f4d1f;margin:12px 0}\n"
       ".notice.error{background:#5a1d1d}\n"
       ".pages{display:flex;justify-content:space-between;align-items:center;color:#9fb6e8}\n"
       "section.upload{margin-top:24px;padding:14px;background:#101f40;border-radius:8px}\n"
       "button{padding:6px 16px;border:0;border-radius:6px;background:#ffd34d;color:#2a1a00;font-weight:bold}\n"
       "</style>\n</head>\n<body>\n<header><h1>Ruhmeshalle</h1>"
       "<p>Die besten Runden von Wynball Vezozozi – jede mit ihrer Aufnahme, nachgespielt und geprüft.</p>"
       "</header>\n<main>\n";
  if (!problem.empty()) {
    h += std::string("<p class=\"notice") + (error ? " error" : "") + "\" id=\"meldung\">" + EscapeHtml(problem) +
         "</p>\n";
  } else if (marked) {
    h += "<p class=\"notice\" id=\"meldung\">" +
         std::string(fresh ? "Aufgenommen: " : "Diese Aufnahme war schon da: ") + EscapeHtml(marked->Name) +
         " mit " + std::to_string(marked->Score) + " Punkten, Rang " + std::to_string(marked->Rank) + " der " +
         (marked->Board == "ranked" ? "gewerteten" : "freien") + " Runden.</p>\n";
  }
  h += "<nav aria-label=\"Liste\">";
  for (const char* b : {"ranked", "unranked"})
    h += std::string("<a href=\"") + link(b, q.Period, 1) + "\"" + (q.Board == b ? " class=\"on\"" : "") + ">" +
         BoardTitle(b) + "</a>";
  h += "</nav>\n<nav aria-label=\"Zeitraum\">";
  const std::pair<const char*, const char*> periods[] = {{"all", "Aller Zeiten"}, {"today", "Heute"}, {"week", "Diese Woche"}};
  for (const auto& [p, title] : periods)
    h += std::string("<a href=\"") + link(q.Board, p, 1) + "\"" + (q.Period == p ? " class=\"on\"" : "") + ">" +
         title + "</a>";
  h += "</nav>\n";
  h += q.Board == "ranked"
           ? "<p>Gewertet werden Runden, die mit einem Startwert dieses Servers begonnen und rechtzeitig eingereicht wurden.</p>\n"
           : "<p>Freie Runden wurden ohne Sitzung dieses Servers gespielt: gültig nachgespielt, aber mit selbst gewähltem Start.</p>\n";
  if (page.Rows.empty()) {
    h += "<p class=\"empty\" id=\"leer\">Noch keine Einträge in diesem Zeitraum – die erste gute Runde steht hier ganz oben!</p>\n";
  } else {
    h += "<table id=\"liste\">\n<thead><tr><th>Rang</th><th>Name</th><th class=\"score\">Punkte</th><th>Datum</th>"
         "<th>Code</th><th>Aufnahme</th></tr></thead>\n<tbody>\n";
    for (const TStoredRow& row : page.Rows) {
      h += "<tr id=\"eintrag-" + std::to_string(row.Id) + "\"" +
           (marked && marked->Id == row.Id ? " class=\"mark\"" : "") + "><td class=\"rank\">" +
           std::to_string(row.Rank) + ".</td><td class=\"name\">" + EscapeHtml(row.Name) +
           "</td><td class=\"score\">" + std::to_string(row.Score) + "</td><td class=\"date\">" +
           LocalDate(row.CreatedMs) + "</td><td class=\"code\">" + EscapeHtml(row.Code) + "</td><td><a href=\"" +
           ReplayLink(row.Id) + "\" download>Aufnahme</a></td></tr>\n";
    }
    h += "</tbody>\n</table>\n";
  }
  h += "<div class=\"pages\">";
  h += q.Page > 1 ? "<a rel=\"prev\" href=\"" + link(q.Board, q.Period, q.Page - 1) + "\">« Zurück</a>" : "<span></span>";
  h += "<span>Seite " + std::to_string(q.Page) + " von " + std::to_string(pages) + " · " +
       std::to_string(page.Total) + (page.Total == 1 ? " Runde" : " Runden") + "</span>";
  h += q.Page < pages ? "<a rel=\"next\" href=\"" + link(q.Board, q.Period, q.Page + 1) + "\">Weiter »</a>" : "<span></span>";
  h += "</div>\n";
  h += "<section class=\"upload\"><h2>Eigene Runde einreichen</h2>\n"
       "<p>Jede Runde, die in die Bestenliste kam, liegt als Aufnahme (.wvr) im Ordner <code>replays</code> neben der Bestenliste des Spiels. Der Server spielt sie nach; "
       "nur was sich genau so wieder ergibt, kommt in die Liste.</p>\n"
       "<form method=\"post\" action=\"/hochladen\" enctype=\"multipart/form-data\">"
       "<input type=\"file\" name=\"aufnahme\" accept=\".wvr\" required> "
       "<button type=\"submit\">Hochladen</button></form>\n</section>\n</main>\n</body>\n</html>\n";
  TResponse r;
  r.Status = status;
  r.ContentType = "text/html; charset=utf-8";
  r.Body = std::move(h);
  return r;
}

}  // namespace wv::hof
