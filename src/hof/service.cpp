/*
 * Serves the hall of fame behind the HTTP front: Handle routes each request by path and method to
 * an HTML board page, a JSON list or row, a stored recording, the watch page, or a file of the
 * browser game. Uploads go through Submit, which runs its cheap checks first (size, format,
 * earlier refusals, duplicates, session) and only then spends verifier time. That time is fenced
 * twice: a token bucket per address holding milliseconds of CPU, and TVerifierGate, which caps
 * concurrent and queued verifications and picks the next waiter by its remaining share. Reads and
 * posts each have their own bucket per address. Database failures surface as TStoreError and are
 * turned into 5xx answers in one place.
 */
#include "hof/service.h"

#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "common/files.h"
#include "common/sha256.h"
#include "hof/log.h"
#include "hof/recording.h"
#include "hof/request.h"
#include "rules/replay.h"

namespace wv::hof {

namespace {

using nlohmann::json;

// Rows per page are 1..kMaxPerPage, with kDefaultPerPage when per_page is absent; ReadListQuery
// enforces both.
constexpr int64_t kMaxPerPage = 100;
constexpr int64_t kDefaultPerPage = 20;
// Pages by number reach this far into a board; further on, pages go by key (after=, before=).
constexpr int64_t kMaxOffset = 10000;

// Compact JSON with no indentation; invalid UTF-8 in a name is replaced with U+FFFD instead of
// making the dump throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Every JSON answer ends in a newline; status and body are all that is set, so the caller adds
// headers and a log note where needed.
TResponse Json(int status, const json& j) {
  TResponse r;
  r.Status = status;
  r.ContentType = "application/json; charset=utf-8";
  r.Body = Dump(j) + "\n";
  return r;
}

// Only client-side refusals (400, 413, 422) get a log note here; other statuses, such as 429 and
// 503, set their own Note at the call site.
TResponse JsonError(int status, const std::string& message) {
  TResponse r = Json(status, json{{"error", message}});
  if (status == 400 || status == 413 || status == 422) r.Note = "refused " + std::to_string(status) + ": " + message;
  return r;
}

// Ids are decimal integers, so these links need no escaping when put into HTML or JSON.
std::string ReplayLink(int64_t id) { return "/replays/" + std::to_string(id) + ".wvr"; }
std::string RowLink(int64_t id) { return "/?eintrag=" + std::to_string(id); }
std::string WatchLink(int64_t id) { return "/ansehen/" + std::to_string(id); }

// Hands a stored recording to the game's page at /play/, which plays the recording it finds in the
// tab's session storage (or, where that is blocked, in the window's name) when it starts, as it
// does for one chosen in the page itself.
constexpr const char* kWatchScript = R"JS("use strict";
(async () => {
  const id = location.pathname.split("/").pop();
  const status = document.getElementById("status");
  try {
    const res = await fetch("/replays/" + id + ".wvr");
    if (!res.ok) throw new Error(String(res.status));
    const bytes = new Uint8Array(await res.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    const watch = JSON.stringify({ data: btoa(text) });
    try {
      sessionStorage.setItem("wynball-watch", watch);
    } catch (e) {
      window.name = "wynball-watch:" + watch;
    }
    location.replace("/play/");
  } catch (e) {
    status.textContent = "Die Aufnahme ließ sich nicht laden (" + e.message + ").";
    status.className = "error";
  }
})();
)JS";

// The JSON view of one stored row, shared by the single-row answer; the list in GetScores builds
// its own objects with a few more fields.
json RowJson(const TStoredRow& row) {
  return json{{"id", row.Id},        {"board", row.Board}, {"name", row.Name},
              {"score", row.Score},  {"code", row.Code},   {"date", Rfc3339(row.CreatedMs)},
              {"rank", row.Rank},    {"replay", ReplayLink(row.Id)}};
}

// getrandom may fill fewer bytes than asked, so the loop advances until the buffer is full; any
// zero or negative return gives up with false and leaves the buffer partly written.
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

// Unpadded base64url: bits collect in acc and each full 6-bit group is emitted; a leftover of 2 or
// 4 bits is padded with zeros on the right. Example: one byte 0xFF gives index 63 ('_'), then 0x3
// shifted left 4 = 48 ('w'), so "_w". Only the low bits of acc are read, so its overflow does no
// harm.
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

// "SCORE.ID" -> the key of a page.
std::optional<TPageKey> ParseKey(const std::string& text) {
  // The score may be negative, so the first dot is the separator and the id follows it.
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string_view score(text.data(), dot);
  bool negative = !score.empty() && score.front() == '-';
  if (negative) score.remove_prefix(1);
  // The magnitude may reach 2^31 so that "-2147483648" parses; the positive side is cut back to
  // INT32_MAX two lines further on.
  const auto s = ParseNumber(score, 0, int64_t(1) << 31);
  const auto id = ParseNumber(std::string_view(text).substr(dot + 1), 1, int64_t(1) << 53);
  // Ids are limited to 1..2^53, the same bound as ids in paths, so they stay exact as JSON
  // numbers.
  if (!s || !id || (!negative && *s > INT32_MAX)) return std::nullopt;
  return TPageKey{int32_t(negative ? -*s : *s), *id};
}
// The inverse of ParseKey, used to build the next (after=) and prev (before=) links from the last
// and first row of a page.
std::string KeyText(const TStoredRow& row) { return std::to_string(row.Score) + "." + std::to_string(row.Id); }

// The query's board, period and page, checked; an error message when one is not understood.
struct TListQuery {
  // Defaults when the query is empty: the ranked board over all time, first page, kDefaultPerPage
  // rows, no key.
  std::string Board = "ranked", Period = "all";
  int64_t Page = 1, PerPage = kDefaultPerPage;
  std::optional<TPageKey> After, Before;
  std::string Error;
};

// Checks each parameter in turn; when several are wrong, the message of the last check that failed
// is the one kept. The values are still stored, so callers must look at Error before using Board
// or Period.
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
  if (auto it = q.find("per_page"); it != q.end()) {
    auto v = ParseNumber(it->second, 1, kMaxPerPage);
    if (!v) out.Error = "per_page muss eine Zahl von 1 bis " + std::to_string(kMaxPerPage) + " sein.";
    else out.PerPage = *v;
  }
  if (auto it = q.find("page"); it != q.end()) {
    // per_page is read first because the last allowed page depends on it: with 20 per page, last =
    // 10000/20 + 1 = 501, whose offset (501-1)*20 is exactly kMaxOffset.
    const int64_t last = kMaxOffset / out.PerPage + 1;
    auto v = ParseNumber(it->second, 1, last);
    if (!v)
      out.Error = "Die Seite muss eine Zahl von 1 bis " + std::to_string(last) +
                  " sein; weiter hinten geht es mit after= weiter (siehe \"next\").";
    else out.Page = *v;
  }
  // A key that fails to parse still sets Error, and the slot is left empty because key is nullopt.
  for (const char* name : {"after", "before"}) {
    if (auto it = q.find(name); it != q.end()) {
      auto key = ParseKey(it->second);
      if (!key) out.Error = std::string(name) + " muss PUNKTE.ID sein, etwa 120.42.";
      (std::string(name) == "after" ? out.After : out.Before) = key;
    }
  }
  // Keyset paging goes in one direction at a time.
  if (out.After && out.Before) out.Error = "after und before gehen nicht zusammen.";
  return out;
}

// INT64_MIN stands for no lower bound, so "all" takes every row.
int64_t SinceMs(const std::string& period, int64_t now) {
  if (period == "today") return StartOfToday(now);
  if (period == "week") return StartOfWeek(now);
  return INT64_MIN;
}

// Any board other than "ranked" is given the title of the free board.
std::string BoardTitle(const std::string& board) {
  return board == "ranked" ? "Gewertete Runden" : "Freie Runden";
}

// "heute, 10:04", "gestern, 23:59", "12.12.2026, 10:04" in the server's local time.
std::string ShownDate(int64_t ms, int64_t nowMs) {
  // Split into three cases: times within 24 hours of today's local midnight show "heute", times in
  // the local day before show "gestern", anything else shows the full date.
  const time_t t = time_t(ms / 1000);
  tm local{};
  localtime_r(&t, &local);
  char clock[8];
  strftime(clock, sizeof clock, "%H:%M", &local);
  const int64_t today = StartOfToday(nowMs);
  if (ms >= today && ms < today + 86400000) return std::string("heute, ") + clock;
  // StartOfToday(today - 1) is the midnight of the day before, since one millisecond before
  // today's midnight falls in yesterday.
  if (ms < today && ms >= StartOfToday(today - 1)) return std::string("gestern, ") + clock;
  char day[16];
  strftime(day, sizeof day, "%d.%m.%Y", &local);
  return std::string(day) + ", " + clock;
}

// 1234567 -> "1.234.567"
std::string Grouped(int64_t n) {
  // Inserts a dot before every group of three digits counted from the right: for "1234567" (size
  // 7) dots come before i = 1 and i = 4.
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return (n < 0 ? "-" : "") + out;
}

// Only CPU time of the calling thread counts, so time spent waiting in the gate or on the database
// is not charged to an address.
int64_t ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

// UTC, second precision; the milliseconds are dropped.
std::string Rfc3339(int64_t ms) {
  const time_t t = time_t(ms / 1000);
  tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

// Local midnight of the day containing nowMs, in epoch milliseconds.
int64_t StartOfToday(int64_t nowMs) {
  const time_t t = time_t(nowMs / 1000);
  tm local{};
  localtime_r(&t, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // tm_isdst = -1 leaves it to mktime to decide whether summer time applies at midnight, which may
  // differ from the current hour.
  local.tm_isdst = -1;
  return int64_t(mktime(&local)) * 1000;
}

// Local midnight of the Monday starting the week that contains nowMs.
int64_t StartOfWeek(int64_t nowMs) {
  const time_t t = time_t(nowMs / 1000);
  tm local{};
  localtime_r(&t, &local);
  // tm_wday counts from Sunday = 0, so Monday gives 0 and Sunday 6; for a Wednesday (3) the week
  // began 2 days ago.
  const int sinceMonday = (local.tm_wday + 6) % 7;
  // This may go to zero or below, for example on Sunday the 3rd it becomes -3; mktime normalises
  // that into the previous month.
  local.tm_mday -= sinceMonday;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return int64_t(mktime(&local)) * 1000;
}

// Escapes the five characters that matter in HTML text and attributes, and turns control
// characters into visible symbols so a name cannot break lines or hide text. Bytes from 0x80 up
// are copied as they are, so multibyte UTF-8 passes through unchanged.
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
          // Three-byte UTF-8 of a code point below U+10000; for a line feed (0x0A), cp = 0x240A
          // gives E2 90 8A.
          out.push_back(char(0xE0 | (cp >> 12)));
          out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
          out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (c == 0x7F) {
          // DEL gets its own control picture, U+2421.
          out += "\u2421";
        } else {
          out.push_back(char(c));
        }
    }
  }
  return out;
}

// Admits one verification for key: Go right away, Go after waiting in line, Busy when the line is
// full, or TooMany when key already has perKey_ in progress (running and waiting both count). Each
// Go must be followed by exactly one Leave with the same key.
TVerifierGate::TAdmit TVerifierGate::Enter(const std::string& key) {
  std::unique_lock lock(mutex_);
  // inFlight_ counts running plus waiting verifications per key; operator[] may add a zero entry,
  // which the Busy path removes again.
  int& mine = inFlight_[key];
  if (perKey_ > 0 && mine >= perKey_) return TAdmit::TooMany;
  // A free slot is taken directly only while nobody waits, so a new arrival never overtakes the
  // queue.
  if (running_ < threads_ && turn_.empty()) {
    ++running_;
    ++mine;
    return TAdmit::Go;
  }
  // maxWaiting_ bounds the waiters over all keys; beyond it the caller is sent away instead of
  // blocking another worker thread.
  if (waiting_ >= maxWaiting_) {
    if (mine == 0) inFlight_.erase(key);
    return TAdmit::Busy;
  }
  ++mine;
  ++waiting_;
  TTicket ticket;
  auto& queue = queues_[key];
  // turn_ holds each key that has waiters exactly once; its queue in queues_ keeps that key's
  // tickets oldest first.
  if (queue.empty()) turn_.push_back(key);
  queue.push_back(&ticket);
  // The ticket lives on this stack frame; Leave sets Granted and pops the pointer under the same
  // mutex before notifying, so the pointer is never used after this frame returns. Leave has
  // already counted running_ for this waiter.
  changed_.wait(lock, [&] { return ticket.Granted; });
  --waiting_;
  return TAdmit::Go;
}

// Frees one slot and, when keys are waiting, hands it straight to one of them, so running_ drops
// and rises again within one lock.
void TVerifierGate::Leave(const std::string& key) {
  std::lock_guard lock(mutex_);
  // A missing key or one whose count reaches zero is removed, keeping the map to keys that have
  // verifications in progress or waiting.
  if (auto it = inFlight_.find(key); it != inFlight_.end() && --it->second <= 0) inFlight_.erase(it);
  --running_;
  // The next address in turn gets the free verifier for its oldest recording, and goes to the
  // end of the line when it has more.
  if (turn_.empty()) return;
  auto chosen = turn_.begin();
  // With a priority function, the waiting key with the highest value wins; on ties the strict >
  // keeps the one earliest in turn_. Without one, turn_ is plain round robin. The function is
  // called while mutex_ is held.
  if (priority_) {
    double best = priority_(*chosen);
    for (auto it = std::next(turn_.begin()); it != turn_.end(); ++it) {
      const double p = priority_(*it);
      if (p > best) {
        best = p;
        chosen = it;
      }
    }
  }
  const std::string next = *chosen;
  turn_.erase(chosen);
  auto q = queues_.find(next);
  // Only the oldest ticket of the chosen key is granted; the key goes back to the end of turn_
  // while it still has tickets.
  q->second.front()->Granted = true;
  q->second.pop_front();
  if (q->second.empty()) queues_.erase(q);
  else turn_.push_back(next);
  ++running_;
  // notify_all wakes every waiter, and each rechecks its own Granted flag, so only the one granted
  // proceeds.
  changed_.notify_all();
}

// Brings key's bucket up to date: it refills at perMinute_ tokens per 60000 ms, up to burst_, and
// a new key starts full. Example: perMinute_ 30 and 10 s since LastMs add 5 tokens. Callers hold
// mutex_.
THallOfFame::TBuckets::TBucket& THallOfFame::TBuckets::Refilled(const std::string& key, int64_t now) {
  // Above 100000 keys, buckets that would be full by now are dropped; forgetting them changes
  // nothing, since a new bucket also starts full.
  if (buckets_.size() > 100000) {
    // Forget addresses whose bucket has filled up again.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double tokens = it->second.Tokens + double(now - it->second.LastMs) * perMinute_ / 60000.0;
      it = tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(key, TBucket{burst_, now});
  TBucket& b = it->second;
  b.Tokens = std::min(burst_, b.Tokens + double(now - b.LastMs) * perMinute_ / 60000.0);
  b.LastMs = now;
  return b;
}

int64_t THallOfFame::TBuckets::Take(const std::string& key, double need, double take) {
  if (perMinute_ <= 0) return 0;
  std::lock_guard lock(mutex_);
  TBucket& b = Refilled(key, NowMillis());
  if (b.Tokens >= need) {
    b.Tokens -= take;
    return 0;
  }
  // Tokens may be negative after Charge, which makes the wait longer than one refill.
  const double wait = (need - b.Tokens) * 60.0 / perMinute_;
  return std::max<int64_t>(1, int64_t(wait + 0.999));
}

// The level a bucket would have now, without writing it back; an unknown key is full. With the
// limit off every key reads 0, so the gate's priority falls back to turn order.
double THallOfFame::TBuckets::Level(const std::string& key) {
  if (perMinute_ <= 0) return 0;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) return burst_;
  return std::min(burst_, it->second.Tokens + double(NowMillis() - it->second.LastMs) * perMinute_ / 60000.0);
}

// Subtracts after the fact, once the real cost is known; the balance may go below zero and is then
// paid back by refill time.
void THallOfFame::TBuckets::Charge(const std::string& key, double tokens) {
  if (perMinute_ <= 0) return;
  std::lock_guard lock(mutex_);
  Refilled(key, NowMillis()).Tokens -= tokens;
}

// The verifier bucket counts milliseconds of CPU: it refills VerifyShareMs per minute and holds at
// most that much. The gate's priority is that bucket's level, so among waiters the address with
// the most unused share goes first.
THallOfFame::THallOfFame(TStore& store, TServiceOptions options)
    : store_(store),
      options_(options),
      gate_(std::max(1, options.VerifyThreads), options.MaxWaiting, options.QueuePerAddress,
            [this](const std::string& key) { return verifier_.Level(key); }),
      posts_(options.RatePerMinute, options.RateBurst),
      reads_(options.ReadRatePerMinute, options.ReadBurst),
      verifier_(double(options.VerifyShareMs), double(options.VerifyShareMs)) {
  // The gate already got at least one thread above; this keeps the stored options in step with it.
  if (options_.VerifyThreads < 1) options_.VerifyThreads = 1;
}

// Entry point for every request, called on worker threads. Only TStoreError is answered here; any
// other exception leaves this method.
TResponse THallOfFame::Handle(const TRequest& request) {
  // The rate-limit key is the address key of the peer, or the peer text itself when AddressKey
  // gives none.
  const std::string key = AddressKey(request.Peer).value_or(request.Peer);
  try {
    return Route(request, key);
  } catch (const TStoreError& e) {
    // Said as what it is; the operator finds the database's own words in the log.
    TResponse r;
    // Full becomes 507 and Other 500; the three passing states become 503 with Retry-After, since
    // they may clear on their own.
    switch (e.Kind()) {
      case TStoreFailure::Full:
        r = JsonError(507, "Der Speicher des Servers ist voll: nichts wurde gespeichert. Bitte später noch einmal versuchen.");
        break;
      case TStoreFailure::ReadOnly:
        r = JsonError(503, "Die Datenbank des Servers nimmt gerade nichts an. Bitte später noch einmal versuchen.");
        break;
      case TStoreFailure::TimedOut:
        r = JsonError(503, "Die Datenbank antwortet gerade nicht rechtzeitig. Bitte später noch einmal versuchen.");
        break;
      case TStoreFailure::Unreachable:
        r = JsonError(503, "Die Datenbank ist gerade nicht erreichbar. Bitte später noch einmal versuchen.");
        break;
      case TStoreFailure::Other:
        r = JsonError(500, "Die Datenbank meldet einen Fehler. Bitte später noch einmal versuchen.");
        break;
    }
    if (r.Status == 503) r.Headers.emplace_back("Retry-After", "5");
    r.Note = std::string("database error: ") + e.what();
    return r;
  }
}

// The 429 answer for an exhausted bucket: an HTML board page with the notice for browser paths,
// JSON otherwise, both with Retry-After in seconds.
TResponse THallOfFame::Limited(int64_t wait, bool page) {
  TResponse r = page ? GetPage({}, 429,
                               "Zu viele Anfragen von deiner Adresse. Bitte in " + std::to_string(wait) +
                                   " Sekunden noch einmal versuchen.",
                               true)
                     : JsonError(429, "Zu viele Anfragen von dieser Adresse. Bitte in " + std::to_string(wait) +
                                          " s noch einmal versuchen.");
  r.Headers.emplace_back("Retry-After", std::to_string(wait));
  r.Note = "refused 429: rate limit, retry after " + std::to_string(wait) + " s";
  return r;
}

// Dispatches by exact path or by prefix, in an order where "/api/replays" is tested before
// "/api/replays/". Reads pass through the read lambda (method check, then read bucket); posts are
// charged to posts_ inside their handlers; /ansehen.js and /play files are charged to no bucket.
TResponse THallOfFame::Route(const TRequest& request, const std::string& key) {
  auto target = ParseTarget(request.Target);
  if (!target) return JsonError(400, "Die Adresse der Anfrage ist fehlerhaft.");
  const std::string& path = target->Path;
  // HEAD is routed like GET here.
  const bool get = request.Method == "GET" || request.Method == "HEAD";
  const bool post = request.Method == "POST";
  auto notAllowed = [](const char* allow) {
    TResponse r = JsonError(405, "Diese Methode ist hier nicht erlaubt.");
    r.Headers.emplace_back("Allow", allow);
    return r;
  };
  // Reading costs the database too: pages, lists and recordings count against their own limit.
  auto read = [&](bool page, auto&& answer) -> TResponse {
    // The method is checked before the bucket, so a wrong method costs no token.
    if (!get) return notAllowed("GET, HEAD");
    if (const int64_t wait = reads_.Take(key, 1, 1)) return Limited(wait, page);
    return answer();
  };
  if (path == "/") return read(true, [&] { return GetPage(target->Query); });
  if (path == "/api/scores") return read(false, [&] { return GetScores(target->Query); });
  if (path == "/api/replays") return post ? PostReplay(request, key) : notAllowed("POST");
  if (path.rfind("/api/replays/", 0) == 0) {
    // 13 is the length of "/api/replays/"; ids must be 1..2^53, and anything else is a 404 before
    // any token is spent.
    const auto id = ParseNumber(std::string_view(path).substr(13), 1, int64_t(1) << 53);
    if (!id) return JsonError(404, "Diese Aufnahme gibt es nicht.");
    return read(false, [&] { return GetRow(*id); });
  }
  if (path.rfind("/ansehen/", 0) == 0) {
    // 9 is the length of "/ansehen/".
    const auto id = ParseNumber(std::string_view(path).substr(9), 1, int64_t(1) << 53);
    if (!id) return JsonError(404, "Diese Aufnahme gibt es nicht.");
    return read(true, [&] { return GetWatch(*id); });
  }
  // The watch script is a constant; no-cache makes browsers revalidate it on each use.
  if (path == "/ansehen.js") {
    if (!get) return notAllowed("GET, HEAD");
    TResponse r;
    r.ContentType = "text/javascript; charset=utf-8";
    r.Body = kWatchScript;
    r.Headers.emplace_back("Cache-Control", "no-cache");
    return r;
  }
  if (path == "/api/sessions") return post ? PostSession(request, key) : notAllowed("POST");
  if (path == "/hochladen") return post ? PostForm(request, key) : notAllowed("POST");
  if (auto id = ReplayIdFromPath(path)) return read(false, [&] { return GetReplay(*id); });
  // Only whether the Accept-Encoding header contains "gzip" is checked, not its q-values.
  if (path == "/play" || path.rfind("/play/", 0) == 0)
    return get ? GetPlayFile(path, request.AcceptEncoding.find("gzip") != std::string::npos, request.IfNoneMatch)
               : notAllowed("GET, HEAD");
  return JsonError(404, "Diese Seite gibt es nicht.");
}

// Row count of a board since sinceMs, cached per (board, sinceMs) for CountCacheMs, so the total
// shown may lag behind new rows by up to that long.
int64_t THallOfFame::Count(const std::string& board, int64_t sinceMs) {
  const int64_t now = NowMillis();
  {
    std::lock_guard lock(countMutex_);
    auto it = counts_.find({board, sinceMs});
    // The store is queried outside the lock; two threads that miss at the same time both ask, and
    // the later write wins.
    if (it != counts_.end() && now - it->second.second < options_.CountCacheMs) return it->second.first;
  }
  const int64_t n = store_.Count(board, sinceMs);
  std::lock_guard lock(countMutex_);
  // Each new day or week gives a new sinceMs, so old keys pile up; clearing everything past 64
  // entries keeps the map small.
  if (counts_.size() > 64) counts_.clear();  // periods that began before today's
  counts_[{board, sinceMs}] = {n, now};
  return n;
}

namespace {
// A file name with a digest of 12 or more hex digits before its last extension.
bool HasDigestName(const std::string& rel) {
  // Example: "game.1a2b3c4d5e6f.wasm" has 12 lowercase hex digits between its last two dots, so it
  // counts; "index.html" has only one dot and does not.
  const size_t dot = rel.rfind('.');
  if (dot == std::string::npos) return false;
  // Searches for the dot before the last one, starting one position before it.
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
  // Without PlayDir the game is not served at all, and every /play path is a 404.
  if (options_.PlayDir.empty()) return JsonError(404, "Das Spiel im Browser ist auf diesem Server nicht eingerichtet.");
  if (path == "/play") {
    TResponse r;
    r.Status = 301;
    r.ContentType = "text/plain; charset=utf-8";
    r.Body = "/play/\n";
    r.Headers.emplace_back("Location", "/play/");
    return r;
  }
  // 6 is the length of "/play/"; a path ending in a folder serves that folder's index.html.
  std::string rel = path.substr(6);
  if (rel.empty() || rel.back() == '/') rel += "index.html";
  size_t start = 0;
  // Walks the segments between slashes, the last one included; an empty segment (from "//") or one
  // starting with '.' (".", "..", hidden files) makes the whole path a 404, so no path can leave
  // PlayDir.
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
  // Files up to 64 MiB; a missing file, a file that is not regular, or one longer than that is a
  // 404.
  const TReadResult read = ReadRegularFile(file, size_t(64) << 20, bytes);
  if (!read.ok || read.truncated) return JsonError(404, "Diese Seite gibt es nicht.");
  // The compressed copy beside the file (./browser makes them), when the browser takes gzip.
  bool compressed = false;
  if (gzip) {
    std::vector<uint8_t> packed;
    const TReadResult z = ReadRegularFile(file + ".gz", size_t(64) << 20, packed);
    // The .gz sibling is used only when it begins with the gzip magic bytes 1f 8b; otherwise the
    // plain file is sent.
    if (z.ok && !z.truncated && packed.size() >= 2 && packed[0] == 0x1f && packed[1] == 0x8b) {
      bytes = std::move(packed);
      compressed = true;
    }
  }
  // Types by the last extension of the requested name; anything unlisted is sent as
  // application/octet-stream.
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
  // The validator is taken over the bytes actually sent, so the gzip and plain forms of one file
  // get different ETags, matching Vary: Accept-Encoding.
  const std::string etag = "\"" + Sha256Hex(bytes.data(), bytes.size()).substr(0, 32) + "\"";
  r.Headers.emplace_back("ETag", etag);
  // A substring match accepts a list of tags in If-None-Match, and "*" matches any file that
  // exists.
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

// Decides what becomes of one uploaded recording. Each early return skips all later, costlier
// steps: only a recording that passes every cheap check and has share left in the verifier bucket
// reaches the gate and the replay. Steps that return with only Message set leave Kind at the
// default of TSubmitted.
THallOfFame::TSubmitted THallOfFame::Submit(const std::string& bytes, const std::string& key) {
  TSubmitted out;
  // The size limit comes before parsing, so an oversize body is never inspected.
  if (bytes.size() > options_.MaxUpload) {
    out.Kind = TSubmitKind::TooLarge;
    out.Message = "Die Aufnahme ist zu groß (höchstens " + std::to_string(options_.MaxUpload / 1024) + " KiB).";
    return out;
  }
  // First what costs little: the bytes, the name, the length of play, whether the round is
  // already stored (under any name), and a ranked round's session.
  TReplay replay;
  // InspectRecording fills replay and check for later use by VerifyRecording, which then finishes
  // the check.
  TRecordingCheck check = InspectRecording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), replay);
  if (check.Kind == TRecordingCheck::TKind::NotARecording) {
    out.Kind = TSubmitKind::NotARecording;
    out.Message = check.Message;
    return out;
  }
  if (check.Kind == TRecordingCheck::TKind::Refused) {
    out.Message = check.Message;
    return out;
  }
  {
    // A file already refused once (same FileDigest) gets its earlier message back without being
    // replayed again.
    std::lock_guard lock(refusedMutex_);
    if (auto it = refused_.find(check.FileDigest); it != refused_.end()) {
      out.Message = it->second;
      return out;
    }
  }
  // Duplicates are found by check.Digest, the identity of the round, not by the file's bytes, so
  // the same round under another name is answered with the stored row.
  if (auto stored = store_.RowByIdentity(check.Digest)) {
    out.Kind = TSubmitKind::Duplicate;
    out.Row = *stored;
    return out;
  }
  // A ranked recording names a session; it is judged here against the stored session, its seed,
  // the play time and the window before any verifier time is spent.
  if (!check.Session.empty()) {
    const TSessionVerdict verdict = JudgeSession(store_.Session(check.Session), check.SessionSeed, check.PlayedMillis,
                                                 NowMillis(), options_.SessionWindowMs);
    if (verdict != TSessionVerdict::Ok) {
      out.Message = SessionVerdictText(verdict);
      return out;
    }
  }
  // Then the verifier, within the address's share of its time.
  if (const int64_t wait = verifier_.Take(key, 1, 0)) {
    out.Kind = TSubmitKind::Limited;
    out.RetryAfter = wait;
    out.Message = "Diese Adresse hat die Prüfung des Servers für eine Weile genug beschäftigt. Bitte in " +
                  std::to_string(wait) + " s noch einmal versuchen.";
    return out;
  }
  // May block this worker thread until a verifier is free; Busy and TooMany return without a slot
  // held.
  switch (gate_.Enter(key)) {
    case TVerifierGate::TAdmit::Go: break;
    case TVerifierGate::TAdmit::Busy:
      out.Kind = TSubmitKind::Busy;
      out.Message = "Der Server prüft gerade zu viele Aufnahmen. Bitte gleich noch einmal versuchen.";
      return out;
    case TVerifierGate::TAdmit::TooMany:
      out.Kind = TSubmitKind::Limited;
      out.RetryAfter = 2;
      out.Message = "Von dieser Adresse werden schon mehrere Aufnahmen geprüft. Bitte erst deren Antwort abwarten.";
      return out;
  }
  const int64_t cpuStart = ThreadCpuMicros();
  try {
    // Any exception from the replay is turned into a refusal, so the Leave below is reached after
    // every Go.
    VerifyRecording(replay, check);
  } catch (...) {
    check.Kind = TRecordingCheck::TKind::Refused;
    check.Message = "Die Aufnahme ließ sich nicht prüfen.";
  }
  const int64_t cpu = ThreadCpuMicros() - cpuStart;
  // Rounded to the nearest millisecond: 1499 µs gives 1, 1500 gives 2.
  out.VerifyMillis = (cpu + 500) / 1000;
  // The slot is freed before the charge; the next waiter is chosen by its own bucket's level, not
  // this one's.
  gate_.Leave(key);
  // Charges the measured CPU milliseconds, which may take the bucket below zero and delay this
  // address's next verification.
  verifier_.Charge(key, double(cpu) / 1000.0);
  if (check.Kind != TRecordingCheck::TKind::Valid) {
    out.Message = check.Message;
    std::lock_guard lock(refusedMutex_);
    // Remembers at most 4096 refused files, oldest dropped first; only new digests enter
    // refusedOrder_, so each digest appears there once.
    if (refused_.emplace(check.FileDigest, check.Message).second) refusedOrder_.push_back(check.FileDigest);
    if (refusedOrder_.size() > 4096) {
      refused_.erase(refusedOrder_.front());
      refusedOrder_.pop_front();
    }
    return out;
  }
  TNewRow row;
  // A round with a session goes to the ranked board, one without to the unranked board.
  row.Board = check.Session.empty() ? "unranked" : "ranked";
  row.Name = check.Name;
  row.Score = check.Score;
  row.Code = check.Code;
  row.Digest = check.Digest;
  row.Session = check.Session;
  row.SessionSeed = check.SessionSeed;
  row.PlayedMs = check.PlayedMillis;
  row.Bytes = bytes;
  // The store checks the session again as it stores, since it may have been used or expired while
  // the replay ran.
  const TSubmitResult stored = store_.Submit(row, options_.SessionWindowMs);
  if (stored.Session != TSessionVerdict::Ok) {
    out.Message = SessionVerdictText(stored.Session);
    return out;
  }
  // Inserted false means the same round was stored in the meantime, and the existing row comes
  // back.
  out.Kind = stored.Inserted ? TSubmitKind::Created : TSubmitKind::Duplicate;
  out.Row = stored.Row;
  return out;
}

// JSON upload: the body is the recording itself. One post token is spent before Submit looks at
// anything.
TResponse THallOfFame::PostReplay(const TRequest& request, const std::string& key) {
  if (const int64_t wait = posts_.Take(key, 1, 1)) return Limited(wait, false);
  const TSubmitted s = Submit(request.Body, key);
  TResponse r;
  switch (s.Kind) {
    // 201 for a new row, 200 for one already stored, both with the row's JSON.
    case TSubmitKind::Created: r = Json(201, RowJson(s.Row)); break;
    case TSubmitKind::Duplicate: r = Json(200, RowJson(s.Row)); break;
    case TSubmitKind::NotARecording: r = JsonError(400, s.Message); break;
    case TSubmitKind::Refused: r = JsonError(422, s.Message); break;
    case TSubmitKind::TooLarge: r = JsonError(413, s.Message); break;
    case TSubmitKind::Limited:
      r = JsonError(429, s.Message);
      r.Headers.emplace_back("Retry-After", std::to_string(s.RetryAfter));
      r.Note = "refused 429: " + s.Message;
      break;
    case TSubmitKind::Busy:
      r = JsonError(503, s.Message);
      r.Headers.emplace_back("Retry-After", "1");
      r.Note = "refused 503: verifier queue full";
      break;
  }
  r.VerifyMillis = s.VerifyMillis;
  return r;
}

// Starts a ranked session: a random id and seed that a later recording must carry within
// SessionWindowMs.
TResponse THallOfFame::PostSession(const TRequest&, const std::string& key) {
  if (const int64_t wait = posts_.Take(key, 1, 1)) return Limited(wait, false);
  // 24 random bytes give exactly 32 base64url characters (192 bits, 6 per character), with no
  // padding.
  unsigned char id[24];
  uint32_t seed = 0;
  if (!RandomBytes(id, sizeof id) || !RandomBytes(&seed, sizeof seed))
    return JsonError(503, "Der Server kann gerade keine Sitzung beginnen.");
  // The time of creation comes from the store, so "created" and the expiry window are measured on
  // the same clock as JudgeSession's.
  const std::string session = Base64Url(id, sizeof id);
  const int64_t created = store_.CreateSession(session, seed, options_.SessionWindowMs);
  return Json(201, json{{"session", session},
                        {"seed", seed},
                        {"created", Rfc3339(created)},
                        {"expires_in", options_.SessionWindowMs / 1000}});
}

// JSON board list. A bad query is a 400; a good one reads one page by offset or by key, plus the
// cached total.
TResponse THallOfFame::GetScores(const std::map<std::string, std::string>& query) {
  const TListQuery q = ReadListQuery(query);
  if (!q.Error.empty()) return JsonError(400, q.Error);
  const int64_t since = SinceMs(q.Period, NowMillis());
  TScoresQuery sq;
  sq.Board = q.Board;
  sq.SinceMs = since;
  sq.Limit = q.PerPage;
  // Page and PerPage are bounded by ReadListQuery, so the offset never exceeds kMaxOffset.
  sq.Offset = (q.Page - 1) * q.PerPage;
  sq.After = q.After;
  sq.Before = q.Before;
  const TScoresPage page = store_.Scores(sq);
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
  // Board and period in these links are validated values, so they need no escaping.
  const std::string base = "/api/scores?board=" + q.Board + "&period=" + q.Period + "&per_page=" + std::to_string(q.PerPage);
  // next and prev are null when the store reports no more rows in that direction, or the page is
  // empty; otherwise they carry a key from the last or first row.
  json out{{"board", q.Board},
           {"period", q.Period},
           {"per_page", q.PerPage},
           {"total", Count(q.Board, since)},
           {"rows", rows},
           {"next", page.More && !page.Rows.empty() ? json(base + "&after=" + KeyText(page.Rows.back())) : json()},
           {"prev", page.Earlier && !page.Rows.empty() ? json(base + "&before=" + KeyText(page.Rows.front())) : json()}};
  // A page number is given only for offset paging; with after= or before= the position is known
  // only by key.
  if (!q.After && !q.Before) out["page"] = q.Page;
  return Json(200, out);
}

// One stored row as JSON, with its board link and, when the game is served, its watch link.
TResponse THallOfFame::GetRow(int64_t id) {
  auto row = store_.Row(id);
  if (!row) return JsonError(404, "Diese Aufnahme gibt es nicht.");
  json j = RowJson(*row);
  // Only rounds that replayed to their result are stored: every row's verdict is the same.
  j["verdict"] = "gültig";
  j["link"] = RowLink(row->Id);
  // The watch link is offered only when PlayDir is set, since GetWatch answers 404 without it.
  if (!options_.PlayDir.empty()) j["watch"] = WatchLink(row->Id);
  return Json(200, j);
}

// The page behind a row's watch link: says what is being opened, then hands the recording to the
// game at /play/ (see kWatchScript).
TResponse THallOfFame::GetWatch(int64_t id) {
  // Errors here are HTML pages, since the watch link is opened in a browser.
  if (options_.PlayDir.empty()) return GetPage({}, 404, "Das Spiel im Browser ist auf diesem Server nicht eingerichtet.", true);
  auto row = store_.Row(id);
  if (!row) return GetPage({}, 404, "Diese Aufnahme gibt es nicht.", true);
  // The name is escaped; score, rank and id are integers, and the board wording is chosen from two
  // constants.
  const std::string what = EscapeHtml(row->Name) + ", " + std::to_string(row->Score) + " Punkte, Rang " +
                           std::to_string(row->Rank) + " der " + (row->Board == "ranked" ? "gewerteten" : "freien") +
                           " Runden";
  TResponse r;
  r.ContentType = "text/html; charset=utf-8";
  r.Body = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Aufnahme ansehen – Wynball Vezozozi</title>\n<style>body{margin:0;padding:40px 16px;"
           "font-family:'Liberation Sans',Arial,sans-serif;background:#0b1630;color:#e8eefc;text-align:center}"
           "a{color:#8cc8ff}.error{color:#ff9b9b}</style>\n</head>\n<body>\n<h1>Aufnahme ansehen</h1>\n<p>" + what +
           " – vom Server nachgespielt: gültig.</p>\n<p id=\"status\">Das Spiel wird mit der Aufnahme geöffnet …</p>\n"
           "<p><a href=\"" + RowLink(id) + "#eintrag-" + std::to_string(id) + "\">Zurück zur Ruhmeshalle</a> · <a href=\"" +
           ReplayLink(id) + "\" download>Aufnahme herunterladen</a></p>\n"
           "<script src=\"/ansehen.js\"></script>\n</body>\n</html>\n";
  // This page runs the script above and fetches the recording; nothing else.
  r.Headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
                         "form-action 'none'; frame-ancestors 'none'");
  return r;
}

// The stored file as a download named after its id.
TResponse THallOfFame::GetReplay(int64_t id) {
  auto bytes = store_.ReplayBytes(id);
  if (!bytes) return JsonError(404, "Diese Aufnahme gibt es nicht.");
  TResponse r;
  r.ContentType = "application/octet-stream";
  r.Body = std::move(*bytes);
  r.Headers.emplace_back("Content-Disposition", "attachment; filename=\"wynball-" + std::to_string(id) + ".wvr\"");
  // Browsers and caches may keep the stored bytes of an id for a day without asking again.
  r.Headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
  return r;
}

// Browser upload through the board page's form; answers are HTML pages or a redirect, never JSON.
TResponse THallOfFame::PostForm(const TRequest& request, const std::string& key) {
  if (const int64_t wait = posts_.Take(key, 1, 1)) return Limited(wait, true);
  const auto boundary = MultipartBoundary(request.ContentType);
  // The file is taken from the multipart field "aufnahme", the name the upload form in GetPage
  // uses; a missing boundary or field is a 400 page.
  const auto file = boundary ? MultipartField(request.Body, *boundary, "aufnahme") : std::nullopt;
  if (!file) return GetPage({}, 400, "Das Formular kam unvollständig an. Bitte eine .wvr-Datei wählen.", true);
  if (file->empty()) return GetPage({}, 400, "Bitte zuerst eine Aufnahme (.wvr) auswählen.", true);
  const TSubmitted s = Submit(*file, key);
  TResponse r;
  switch (s.Kind) {
    case TSubmitKind::Created:
    case TSubmitKind::Duplicate: {
      // To the row on its board, marked.
      r.Status = 303;
      // After a successful upload the browser lands on the row's page; &neu=1 marks a new row so
      // GetPage shows the notice that it was taken.
      r.Headers.emplace_back("Location", RowLink(s.Row.Id) + (s.Kind == TSubmitKind::Created ? "&neu=1" : ""));
      r.ContentType = "text/plain; charset=utf-8";
      r.Body = "Aufgenommen.\n";
      break;
    }
    case TSubmitKind::NotARecording: r = GetPage({}, 400, s.Message, true); break;
    case TSubmitKind::Refused: r = GetPage({}, 422, s.Message, true); break;
    case TSubmitKind::TooLarge: r = GetPage({}, 413, s.Message, true); break;
    case TSubmitKind::Busy: r = GetPage({}, 503, s.Message, true); break;
    case TSubmitKind::Limited:
      r = GetPage({}, 429, s.Message, true);
      r.Headers.emplace_back("Retry-After", std::to_string(s.RetryAfter));
      break;
  }
  // Every error page is logged with its status and the message from Submit.
  if (r.Status >= 400) r.Note = "refused " + std::to_string(r.Status) + ": " + s.Message;
  r.VerifyMillis = s.VerifyMillis;
  return r;
}

// Renders the board as HTML. It also serves as the error page: notice, status and error carry the
// message from the caller, and an empty query gives the default board under it.
TResponse THallOfFame::GetPage(const std::map<std::string, std::string>& query, int status,
                               const std::string& notice, bool error) {
  TListQuery q = ReadListQuery(query);
  std::string problem = notice;
  // A query that is not understood is shown as a 400 with its message over the default board, not
  // refused outright.
  if (!q.Error.empty()) {
    problem = q.Error;
    error = true;
    status = 400;
    q = TListQuery{};
  }
  const int64_t now = NowMillis();
  int64_t since = SinceMs(q.Period, now);
  // A row of its own (?eintrag=ID): its board over all time, the rows around it, the row marked.
  std::optional<TStoredRow> marked;
  // "neu" is only a marker; its value is not read.
  const bool fresh = query.count("neu") > 0;
  // ?eintrag=ID shows the row's own board over all time, whatever board and period the query
  // named, with the row in the middle; an unknown or unreadable id gives a 404 notice over the
  // default board.
  if (auto it = query.find("eintrag"); it != query.end() && q.Error.empty()) {
    if (auto id = ParseNumber(it->second, 1, int64_t(1) << 53)) marked = store_.Row(*id);
    if (!marked) {
      problem = "Diesen Eintrag gibt es nicht.";
      error = true;
      status = 404;
    } else {
      q.Board = marked->Board;
      q.Period = "all";
      since = INT64_MIN;
    }
  }
  TScoresPage page;
  // Around the marked row: up to half a page above it (Before=key), the row itself, then the rest
  // of the page below (After=key). With 20 per page: up to 10 above and 9 below; with only 3
  // above, up to 16 below. Page and key parameters are not used here.
  if (marked) {
    const TPageKey key{marked->Score, marked->Id};
    TScoresQuery above{q.Board, since, q.PerPage / 2, 0, std::nullopt, key};
    TScoresQuery below{q.Board, since, q.PerPage - 1, 0, key, std::nullopt};
    const TScoresPage a = store_.Scores(above);
    // Whatever the rows above do not use goes to the rows below, so the page is still at most
    // PerPage long.
    below.Limit = q.PerPage - 1 - int64_t(a.Rows.size());
    const TScoresPage b = store_.Scores(below);
    page.Rows = a.Rows;
    page.Rows.push_back(*marked);
    page.Rows.insert(page.Rows.end(), b.Rows.begin(), b.Rows.end());
    // Ranks from the marked row's, which was counted alone.
    for (size_t k = 0; k < page.Rows.size(); ++k) page.Rows[k].Rank = marked->Rank - int64_t(a.Rows.size()) + int64_t(k);
    page.Earlier = a.Earlier;
    page.More = b.More;
  } else {
    // The plain board: by page number through the offset, or by key when after= or before= was
    // given.
    page = store_.Scores(TScoresQuery{q.Board, since, q.PerPage, (q.Page - 1) * q.PerPage, q.After, q.Before});
  }
  const int64_t total = Count(q.Board, since);
  const bool watchable = !options_.PlayDir.empty();

  // Inside href attributes an ampersand is written as "&amp;"; the board and period passed in are
  // validated values or come from a stored row.
  auto link = [&](const std::string& board, const std::string& period, const std::string& extra = "") {
    return "/?board=" + board + "&amp;period=" + period + extra;
  };
  std::string h;
  h.reserve(16384);
  h += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<title>Ruhmeshalle – Wynball Vezozozi</title>\n<style>\n"
       "*{box-sizing:border-box}\n"
       "body{margin:0;font-family:'Liberation Sans',Arial,sans-serif;background:#0b1630;color:#e8eefc}\n"
       "header{background:linear-gradient(#1c3d7a,#0b1630);padding:28px 16px 18px;text-align:center}\n"
       "h1{margin:0;font-size:2.2em;letter-spacing:.04em;color:#ffd34d;text-shadow:0 2px 0 #7a4b00}\n"
       "header p{margin:.4em 0 0;color:#9fb6e8}\n"
       "main{max-width:920px;margin:0 auto;padding:16px 10px}\n"
       "nav{display:flex;flex-wrap:wrap;gap:8px;margin:12px 0}\n"
       "nav a{padding:6px 14px;border-radius:16px;background:#17294f;color:#cfe0ff;text-decoration:none}\n"
       "nav a.on{background:#48a4ff;color:#06112a;font-weight:bold}\n"
       "table{width:100%;table-layout:fixed;border-collapse:collapse;margin:8px 0;background:#101f40;border-radius:8px;overflow:hidden}\n"
       "th,td{padding:8px 6px;text-align:left;vertical-align:middle}th{background:#17294f;color:#9fb6e8;font-weight:normal}\n"
       "col.rank{width:3.6em}col.score{width:5.5em}col.date{width:9.5em}col.code{width:11.5em}col.act{width:7.5em}\n"
       "tr:nth-child(even) td{background:#132550}\n"
       "td.rank a{font-weight:bold;color:#ffd34d;text-decoration:none}\n"
       "td.name .n{display:block;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}\n"
       "td.name .sub{display:none;font-size:.8em;color:#9fb6e8;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}\n"
       "td.score,th.score{text-align:right;font-variant-numeric:tabular-nums}\n"
       "td.code{font-family:'Liberation Mono',monospace;font-size:.9em;overflow:hidden;text-overflow:ellipsis}\n"
       "td.act a{display:inline-block;margin-right:6px}\n"
       "tr.top1 td{background:#4a3b08 !important}tr.top2 td{background:#3a3f4a !important}tr.top3 td{background:#4a2c14 !important}\n"
       "tr.top1 td.rank a{color:#ffd34d}tr.top2 td.rank a{color:#e6eaf2}tr.top3 td.rank a{color:#f0a060}\n"
       "tr.top1 td.name,tr.top2 td.name,tr.top3 td.name{font-weight:bold;font-size:1.1em}\n"
       "tr.mark td{background:#3a5a12 !important;outline:2px solid #9be15d}\n"
       "a{color:#8cc8ff}.empty{padding:24px;text-align:center;color:#9fb6e8}\n"
       ".notice{padding:10px 14px;border-radius:8px;background:#1f4d1f;margin:12px 0}\n"
       ".notice.error{background:#5a1d1d}\n"
       ".pages{display:flex;justify-content:space-between;align-items:center;gap:8px;color:#9fb6e8}\n"
       "section.upload{margin-top:24px;padding:14px;background:#101f40;border-radius:8px}\n"
       "section.upload input{max-width:100%}\n"
       "button{padding:6px 16px;border:0;border-radius:6px;background:#ffd34d;color:#2a1a00;font-weight:bold}\n"
       "@media (max-width:640px){h1{font-size:1.7em}col.date,col.code,th.date,th.code,td.date,td.code{display:none}"
       "col.code,col.date{width:0}td.name .sub{display:block}col.act{width:4.9em}col.rank{width:2.6em}col.score{width:3.6em}"
       "th,td{padding:7px 4px}th{font-size:.85em}td.act a{margin:0 0 2px}td.act .long{display:none}"
       "td.name .sub .c{display:block;font-family:'Liberation Mono',monospace}}\n"
       "</style>\n</head>\n<body>\n<header><h1>Ruhmeshalle</h1>"
       "<p>Die besten Runden von Wynball Vezozozi – jede mit ihrer Aufnahme, nachgespielt und geprüft.</p>"
       "</header>\n<main>\n";
  // At most one notice: an error or given notice first, then the notice for a newly taken row,
  // then the one for a marked row.
  if (!problem.empty()) {
    h += std::string("<p class=\"notice") + (error ? " error" : "") + "\" id=\"meldung\">" + EscapeHtml(problem) +
         "</p>\n";
  } else if (marked && fresh) {
    h += "<p class=\"notice\" id=\"meldung\">Aufgenommen: " + EscapeHtml(marked->Name) + " mit " +
         std::to_string(marked->Score) + " Punkten, Rang " + std::to_string(marked->Rank) + " der " +
         (marked->Board == "ranked" ? "gewerteten" : "freien") + " Runden.</p>\n";
  } else if (marked) {
    h += "<p class=\"notice\" id=\"meldung\">" + EscapeHtml(marked->Name) + " mit " + std::to_string(marked->Score) +
         " Punkten, Rang " + std::to_string(marked->Rank) + " der " +
         (marked->Board == "ranked" ? "gewerteten" : "freien") + " Runden, vom Server nachgespielt: gültig.</p>\n";
  }
  h += "<nav aria-label=\"Liste\">";
  for (const char* b : {"ranked", "unranked"})
    h += std::string("<a href=\"") + link(b, q.Period) + "\"" + (q.Board == b ? " class=\"on\"" : "") + ">" +
         BoardTitle(b) + "</a>";
  h += "</nav>\n<nav aria-label=\"Zeitraum\">";
  const std::pair<const char*, const char*> periods[] = {{"all", "Aller Zeiten"}, {"today", "Heute"}, {"week", "Diese Woche"}};
  for (const auto& [p, title] : periods)
    h += std::string("<a href=\"") + link(q.Board, p) + "\"" + (q.Period == p ? " class=\"on\"" : "") + ">" + title +
         "</a>";
  h += "</nav>\n";
  h += q.Board == "ranked"
           ? "<p>Gewertet werden Runden, die mit einem Startwert dieses Servers begonnen und rechtzeitig eingereicht wurden.</p>\n"
           : "<p>Freie Runden wurden ohne Sitzung dieses Servers gespielt: gültig nachgespielt, aber mit selbst gewähltem Start.</p>\n";
  // The empty message is shown for any page without rows, including one past the end of a board.
  if (page.Rows.empty()) {
    h += "<p class=\"empty\" id=\"leer\">Noch keine Einträge in diesem Zeitraum – die erste gute Runde steht hier ganz oben!</p>\n";
  } else {
    h += "<table id=\"liste\">\n<colgroup><col class=\"rank\"><col class=\"name\"><col class=\"score\"><col class=\"date\">"
         "<col class=\"code\"><col class=\"act\"></colgroup>\n"
         "<thead><tr><th>Rang</th><th>Name</th><th class=\"score\">Punkte</th><th class=\"date\">Datum</th>"
         "<th class=\"code\">Code</th><th>Aufnahme</th></tr></thead>\n<tbody>\n";
    for (const TStoredRow& row : page.Rows) {
      std::string cls;
      // Ranks 1 to 3 get their own colours; the marked row may carry both a top class and "mark".
      if (row.Rank <= 3) cls = "top" + std::to_string(row.Rank);
      if (marked && marked->Id == row.Id) cls += cls.empty() ? "mark" : " mark";
      const std::string date = ShownDate(row.CreatedMs, now);
      const std::string name = EscapeHtml(row.Name);
      // Each row has the id "eintrag-ID", which the rank link and the links from GetWatch and
      // PostForm aim at with their fragment. Name and code are escaped; they appear twice so
      // narrow screens can show date and code under the name.
      h += "<tr id=\"eintrag-" + std::to_string(row.Id) + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") +
           "><td class=\"rank\"><a href=\"" + RowLink(row.Id) + "#eintrag-" + std::to_string(row.Id) +
           "\" title=\"Link zu diesem Eintrag\">" + std::to_string(row.Rank) + ".</a></td><td class=\"name\" title=\"" +
           name + "\"><span class=\"n\">" + name + "</span><span class=\"sub\"><span class=\"d\">" + date + "</span> <span class=\"c\">" + EscapeHtml(row.Code) +
           "</span></span></td><td class=\"score\">" + std::to_string(row.Score) + "</td><td class=\"date\">" + date +
           "</td><td class=\"code\">" + EscapeHtml(row.Code) + "</td><td class=\"act\">";
      if (watchable)
        h += "<a class=\"watch\" href=\"" + WatchLink(row.Id) + "\" title=\"Im Browser ansehen\">▶<span class=\"long\"> Ansehen</span></a>";
      h += "<a class=\"file\" href=\"" + ReplayLink(row.Id) + "\" download title=\"Aufnahme herunterladen\">⤓<span class=\"long\"> .wvr</span></a></td></tr>\n";
    }
    h += "</tbody>\n</table>\n";
  }
  // Key links keep per_page so the next page has the same length; the page number is left out,
  // since key paging does not use it.
  const std::string keyExtra = "&amp;per_page=" + std::to_string(q.PerPage);
  h += "<div class=\"pages\">";
  // Empty spans keep the flex layout of the pager in place when a direction has no link.
  h += page.Earlier && !page.Rows.empty()
           ? "<a rel=\"prev\" href=\"" + link(q.Board, q.Period, keyExtra + "&amp;before=" + KeyText(page.Rows.front())) + "\">« Zurück</a>"
           : "<span></span>";
  h += "<span id=\"umfang\">";
  // The range shown runs from the first row's rank to the last row's; total is the cached count of
  // the board and period.
  if (!page.Rows.empty())
    h += "Rang " + Grouped(page.Rows.front().Rank) + "–" + Grouped(page.Rows.back().Rank) + " von ";
  h += Grouped(total) + (total == 1 ? " Runde" : " Runden") + "</span>";
  h += page.More && !page.Rows.empty()
           ? "<a rel=\"next\" href=\"" + link(q.Board, q.Period, keyExtra + "&amp;after=" + KeyText(page.Rows.back())) + "\">Weiter »</a>"
           : "<span></span>";
  h += "</div>\n";
  // The form posts multipart data to /hochladen with the field "aufnahme", which PostForm expects.
  h += "<section class=\"upload\"><h2>Eigene Runde einreichen</h2>\n"
       "<p>Jede Runde, die in die Bestenliste kam, liegt als Aufnahme (.wvr) im Ordner <code>replays</code> neben der Bestenliste des Spiels. Der Server spielt sie nach; "
       "nur was sich genau so wieder ergibt, kommt in die Liste.</p>\n"
       "<form method=\"post\" action=\"/hochladen\" enctype=\"multipart/form-data\">"
       "<input type=\"file\" name=\"aufnahme\" accept=\".wvr\" required> "
       "<button type=\"submit\">Hochladen</button></form>\n</section>\n</main>\n</body>\n</html>\n";
  // Headers such as Retry-After are added by callers like Limited and PostForm.
  TResponse r;
  r.Status = status;
  r.ContentType = "text/html; charset=utf-8";
  r.Body = std::move(h);
  return r;
}

}  // namespace wv::hof
