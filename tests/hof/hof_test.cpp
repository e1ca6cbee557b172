// The hall of fame's parts without the network: sessions, request parsing, the SQLite store and
// the service answering requests with the recorded round of tests/unit/data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "hof/recording.h"
#include "hof/request.h"
#include "hof/service.h"
#include "hof/store.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"
#include "scorecode/scorecode.h"

namespace wv::hof {
namespace {

using nlohmann::json;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// decoding tests then treat as not a recording.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The recorded round under the folder that the WYNBALL_TEST_DATA definition names; the store and
// service tests build their inputs from it.
std::string Recording() { return ReadFile(std::string(WYNBALL_TEST_DATA) + "/round.wvr"); }

// A decoding failure is recorded as a non-fatal test failure, and the test goes on with whatever
// replay the result holds.
TReplay Decoded(const std::string& bytes) {
  TReplayReadResult r = DecodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(r.Error, TReplayError::None) << r.Message;
  return r.Replay;
}

std::string Encoded(const TReplay& replay) {
  const std::vector<uint8_t> bytes = EncodeReplay(replay);
  return std::string(bytes.begin(), bytes.end());
}

// The recorded round with another name on its row (and the code that name makes).
std::string Renamed(const std::string& name) {
  // The code is cleared and made anew from the new name and the unchanged score, so that the row
  // stays consistent and only the name differs from the recorded round.
  TReplay replay = Decoded(Recording());
  replay.Row->Name = name;
  replay.Row->Code.clear();
  MakeScoreCode(name, replay.Row->Score, replay.Row->Code);
  return Encoded(replay);
}

// Another round of the same score: F2 (music, which the rules do not read) before frame `frame`.
std::string OtherRound(uint32_t frame) {
  TReplay replay = Decoded(Recording());
  size_t at = 0;
  while (at < replay.Events.size() && replay.Events[at].Frame < frame) ++at;
  replay.Events.insert(replay.Events.begin() + long(at), TReplayEvent{frame, TReplayEventKind::Key, 113, 0});
  return Encoded(replay);
}

// A fresh folder per test; mkdtemp replaces the six X's with a unique suffix, and the destructor
// removes the folder with everything in it.
class TTempDir {
 public:
  TTempDir() {
    char tmpl[] = "/tmp/wynball-hof-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TTempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Session 77 created at 1000000 ms: a round played for 30000 ms cannot end before 1030000, so
// 1029999 is TooEarly. The window's last millisecond (1060000) is still Ok and 1060001 is TooLate.
TEST(HofSession, JudgedByUseSeedAndTime) {
  const TSessionRecord fresh{77, 1000000, false};
  const int64_t window = 60000;
  struct TCase {
    const char* what;
    std::optional<TSessionRecord> session;
    uint32_t seed;
    int64_t played, now;
    TSessionVerdict want;
  } cases[] = {
      {"in time", fresh, 77, 30000, 1000000 + 30000, TSessionVerdict::Ok},
      {"at the window's end", fresh, 77, 30000, 1000000 + window, TSessionVerdict::Ok},
      {"unknown", std::nullopt, 77, 30000, 1040000, TSessionVerdict::Unknown},
      {"used", TSessionRecord{77, 1000000, true}, 77, 30000, 1040000, TSessionVerdict::Used},
      {"other seed", fresh, 78, 30000, 1040000, TSessionVerdict::OtherSeed},
      {"faster than played", fresh, 77, 30000, 1000000 + 29999, TSessionVerdict::TooEarly},
      {"before the session", fresh, 77, 0, 999999, TSessionVerdict::TooEarly},
      {"after the window", fresh, 77, 30000, 1000000 + window + 1, TSessionVerdict::TooLate},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(JudgeSession(c.session, c.seed, c.played, c.now, window), c.want) << c.what;
    // Only the Ok verdict has no text to show.
    EXPECT_EQ(SessionVerdictText(c.want).empty(), c.want == TSessionVerdict::Ok) << c.what;
  }
}

TEST(HofRequest, TargetsAndNumbers) {
  // The first of a repeated name wins, and both %20 and + decode to a space.
  auto t = ParseTarget("/api/scores?board=ranked&period=week&page=2&x=a%20b+c&board=unranked");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Path, "/api/scores");
  EXPECT_EQ(t->Query["board"], "ranked");  // the first of repeated names counts
  EXPECT_EQ(t->Query["x"], "a b c");
  EXPECT_EQ(ParseTarget("/%7e?")->Path, "/~");
  // Refused: an empty target, one without a leading slash, an absolute URL, and percent escapes
  // that are cut short or not hexadecimal.
  for (const char* bad : {"", "api", "http://x/", "/%", "/%4", "/%zz", "/?a=%G0"}) EXPECT_FALSE(ParseTarget(bad)) << bad;

  EXPECT_EQ(ParseNumber("20", 1, 100), 20);
  // Only plain decimal digits within the bounds pass; a sign, a space, a fraction, an exponent or
  // a value too large for the number type is refused.
  for (const char* bad : {"", "0", "101", "-1", "+1", " 1", "1.0", "1e2", "99999999999999999999"})
    EXPECT_FALSE(ParseNumber(bad, 1, 100)) << bad;
  EXPECT_EQ(ReplayIdFromPath("/replays/12.wvr"), 12);
  // The id must be positive and the name must end in exactly ".wvr".
  for (const char* bad : {"/replays/.wvr", "/replays/0.wvr", "/replays/-1.wvr", "/replays/1.wvrx", "/replays/1"})
    EXPECT_FALSE(ReplayIdFromPath(bad)) << bad;
}

TEST(HofRequest, VisitorsAndTheirKeys) {
  struct TCase {
    const char* address;
    const char* key;  // nullptr: no address
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:DB8:1:2::1", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"192.0.2.300", nullptr},
      {"", nullptr},
      {"unknown", nullptr},
  };
  // An IPv4 address is its own key, an IPv4-mapped IPv6 address becomes the IPv4 one, and any
  // other IPv6 address becomes its lower-case /64; text that is no address has no key.
  for (const TCase& c : cases) {
    const auto key = AddressKey(c.address);
    if (c.key) EXPECT_EQ(key, c.key) << c.address;
    else EXPECT_FALSE(key) << c.address;
  }

  const auto net = ParseNetwork("10.0.0.0/8");
  ASSERT_TRUE(net);
  EXPECT_TRUE(InNetwork("10.200.1.1", *net));
  EXPECT_TRUE(InNetwork("::ffff:10.0.0.1", *net));
  EXPECT_FALSE(InNetwork("11.0.0.1", *net));
  EXPECT_TRUE(InNetwork("2001:db8::5", *ParseNetwork("2001:db8::/32")));
  EXPECT_FALSE(InNetwork("2001:db9::5", *ParseNetwork("2001:db8::/32")));
  // An address without a prefix length is a single host, and an IPv4-mapped address matches an
  // IPv4 network.
  EXPECT_TRUE(InNetwork("127.0.0.1", *ParseNetwork("127.0.0.1")));
  EXPECT_FALSE(InNetwork("127.0.0.2", *ParseNetwork("127.0.0.1")));
  for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "proxy", "10.0.0.0/-1"}) EXPECT_FALSE(ParseNetwork(bad)) << bad;

  // The chain as the headers give it, and the visitor found by walking back over trusted proxies.
  using V = std::vector<std::string>;
  EXPECT_EQ(ForwardedChain("for=192.0.2.60;proto=http;by=203.0.113.43, For=\"[2001:db8:cafe::17]:4711\"", ""),
            (V{"192.0.2.60", "2001:db8:cafe::17"}));
  EXPECT_EQ(ForwardedChain("for=unknown, for=_hidden, for=198.51.100.17:80", "1.1.1.1"), (V{"", "", "198.51.100.17"}));
  EXPECT_EQ(ForwardedChain("", "203.0.113.195, 2001:db8:85a3::8a2e:370:7334 , 198.51.100.178:443, junk"),
            (V{"203.0.113.195", "2001:db8:85a3::8a2e:370:7334", "198.51.100.178", ""}));
  EXPECT_EQ(ForwardedChain("", ""), V{});
  const std::vector<TNetwork> trusted = {*ParseNetwork("127.0.0.1"), *ParseNetwork("10.0.0.0/8")};
  struct TWalk {
    const char* peer;
    V chain;
    const char* visitor;
  } walks[] = {
      {"127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
      {"127.0.0.1", {"6.6.6.6", "198.51.100.1"}, "198.51.100.1"},      // what the visitor sent itself is not believed
      {"127.0.0.1", {"6.6.6.6", "198.51.100.1", "10.1.1.1"}, "198.51.100.1"},  // through two proxies
      {"127.0.0.1", {}, "127.0.0.1"},
      {"127.0.0.1", {""}, "127.0.0.1"},
      {"192.0.2.9", {"6.6.6.6"}, "192.0.2.9"},                          // not a proxy: the header is ignored
      {"::ffff:127.0.0.1", {"2001:db8::1"}, "2001:db8::1"},
  };
  // The walk ends at the first address the trusted networks do not hold, checked from the right of
  // the chain. An empty chain or an empty entry leaves the peer, and an untrusted peer ignores the
  // chain.
  for (const TWalk& w : walks) EXPECT_EQ(VisitorAddress(w.peer, w.chain, trusted), w.visitor) << w.peer;
}

TEST(HofRequest, MultipartUploadForm) {
  const std::string body =
      "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nnot it\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"aufnahme\"; filename=\"a \\\"b\\\".wvr\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nWYN\r\nBYTES\r\n--XyZ--\r\n";
  const std::string full(body.data(), body.size());
  auto boundary = MultipartBoundary("multipart/form-data; charset=utf-8; boundary=XyZ");
  ASSERT_EQ(boundary, "XyZ");
  // The media type matches without case, and a quoted boundary loses its quotes.
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data; boundary=\"q r\""), "q r");
  // The field's bytes keep their inner CR LF; only the CR LF before the next delimiter is cut off.
  // The quoted file name with escaped quotes does not end the header early.
  EXPECT_EQ(MultipartField(full, "XyZ", "aufnahme"), std::string("WYN\r\nBYTES", 10));
  EXPECT_EQ(MultipartField(full, "XyZ", "other"), "not it");
  EXPECT_FALSE(MultipartField(full, "XyZ", "missing"));
  for (const char* ct : {"application/octet-stream", "multipart/form-data", "multipart/form-data; boundary=",
                         "multipart/form-data; boundary=\"open"})
    EXPECT_FALSE(MultipartBoundary(ct)) << ct;
  // Cut anywhere before the closing delimiter of its part, the file is not found.
  const size_t end = full.find("\r\n--XyZ--");
  // Every prefix up to the closing delimiter is tried: the field is only returned once the
  // delimiter that ends it is present.
  for (size_t cut = 0; cut < end; ++cut) EXPECT_FALSE(MultipartField(full.substr(0, cut), "XyZ", "aufnahme")) << cut;
}

TEST(HofPage, NamesAreShownAsText) {
  EXPECT_EQ(EscapeHtml("<script>alert('x')</script> & \"q\""),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;");
  // Control bytes are shown as Unicode control pictures: NUL as U+2400, 0x1B as U+241B, and DEL as
  // U+2421.
  EXPECT_EQ(EscapeHtml(std::string("a\0b\x1b\x7f", 5)), "a\u2400b\u241b\u2421");
  // A byte above 0x7F becomes a two-byte UTF-8 sequence; ASCII passes unchanged.
  EXPECT_EQ(Latin1ToUtf8("\xe4X"), "\xc3\xa4X");
}

TEST(HofRecording, ChecksTheRecordedRound) {
  const std::string bytes = Recording();
  const TReplay replay = Decoded(bytes);
  ASSERT_TRUE(replay.Row) << "the recorded round of tests/unit/data has a row";
  const TRecordingCheck ok = CheckRecording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(ok.Kind, TRecordingCheck::TKind::Valid) << ok.Message;
  EXPECT_EQ(ok.Score, replay.Row->Score);
  EXPECT_EQ(ok.Code, replay.Row->Code);
  // The digest has 64 characters, and the same round encoded again gives the same digest, so it
  // follows the recording's content.
  EXPECT_EQ(ok.Digest.size(), 64u);
  EXPECT_GT(ok.PlayedMillis, 0);
  // The same round written again is the same recording.
  const std::string again = Encoded(replay);
  EXPECT_EQ(CheckRecording(reinterpret_cast<const uint8_t*>(again.data()), again.size()).Digest, ok.Digest);

  TReplay forged = replay;
  // A final score that the replayed round does not reach is refused as invalid, and a recording
  // without a name row is refused too.
  forged.FinalScore += 1;
  const std::string f = Encoded(forged);
  const TRecordingCheck bad = CheckRecording(reinterpret_cast<const uint8_t*>(f.data()), f.size());
  EXPECT_EQ(bad.Kind, TRecordingCheck::TKind::Refused);
  EXPECT_NE(bad.Message.find("ungültig"), std::string::npos) << bad.Message;

  TReplay nameless = replay;
  nameless.Row.reset();
  const std::string n = Encoded(nameless);
  EXPECT_EQ(CheckRecording(reinterpret_cast<const uint8_t*>(n.data()), n.size()).Kind, TRecordingCheck::TKind::Refused);

  // Empty bytes, text and half a recording are not recordings at all, which is a different answer
  // from a refusal.
  for (const std::string& junk : {std::string(), std::string("hello"), bytes.substr(0, bytes.size() / 2)})
    EXPECT_EQ(CheckRecording(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()).Kind,
              TRecordingCheck::TKind::NotARecording);
}

// A stored row with a fixed code. Its bytes are derived from the digest so that ReplayBytes can be
// checked against it, and the session fields default to none.
TNewRow Row(const std::string& board, const std::string& name, int32_t score, const std::string& digest,
            const std::string& session = "", uint32_t seed = 0, int64_t played = 0) {
  TNewRow r;
  r.Board = board;
  r.Name = name;
  r.Score = score;
  r.Code = "ABCDEFGHIJKLMNOP";
  r.Digest = digest;
  r.Session = session;
  r.SessionSeed = seed;
  r.PlayedMs = played;
  r.Bytes = "bytes of " + digest;
  return r;
}

TEST(HofStore, RanksKeepsAndMigrates) {
  TTempDir dir;
  const std::string path = dir.Path() + "/hof.sqlite";
  {
    auto store = OpenStore("sqlite:" + path);
    EXPECT_EQ(store->SchemaVersion(), int(Migrations().size()));
    // Higher score first; among equal scores the earlier one.
    EXPECT_EQ(store->Submit(Row("unranked", "A", 50, "d1"), 1000).Row.Rank, 1);
    // Ranks after each insert: A 50 is 1; B 70 takes 1 and A drops to 2; C 50 ties with A but came
    // later, so it is 3.
    EXPECT_EQ(store->Submit(Row("unranked", "B", 70, "d2"), 1000).Row.Rank, 1);
    EXPECT_EQ(store->Submit(Row("unranked", "C", 50, "d3"), 1000).Row.Rank, 3);
    EXPECT_EQ(store->Submit(Row("ranked", "R", 10, "d4"), 1000).Row.Rank, 1);  // another board
    // The digest d1 is stored already, so nothing is inserted and the stored row A comes back with
    // its present rank, 2.
    const TSubmitResult dup = store->Submit(Row("unranked", "X", 99, "d1"), 1000);
    EXPECT_FALSE(dup.Inserted);
    EXPECT_EQ(dup.Row.Name, "A");
    EXPECT_EQ(dup.Row.Rank, 2);
  }
  // Reopened: the rows are there, the schema is not migrated twice.
  auto store = OpenStore(path);
  TScoresQuery q;
  q.Board = "unranked";
  // Offset 1 skips B, leaving A (rank 2) and C (rank 3).
  q.Offset = 1;
  const TScoresPage page = store->Scores(q);
  EXPECT_EQ(store->Count("unranked", INT64_MIN), 3);
  ASSERT_EQ(page.Rows.size(), 2u);
  EXPECT_EQ(page.Rows[0].Name, "A");
  EXPECT_EQ(page.Rows[0].Rank, 2);
  EXPECT_EQ(page.Rows[1].Name, "C");
  EXPECT_EQ(store->ReplayBytes(page.Rows[1].Id), "bytes of d3");
  EXPECT_FALSE(store->ReplayBytes(999));
  // A period starting in the future holds no rows.
  EXPECT_EQ(store->Count("unranked", NowMillis() + 60000), 0);
}

// Pages by key give the same rows and ranks as pages by number, forwards and backwards, on the
// whole board and within a period; a row's rank counts the rows above it.
TEST(HofStore, PagesByKey) {
  TTempDir dir;
  auto store = OpenStore(dir.Path() + "/hof.sqlite");
  for (int i = 0; i < 23; ++i) {
    const std::string n = std::to_string(i);
    // Scores (i*7)%10 give many ties, for example i = 0, 10 and 20 all score 0, yet ranks still
    // run from 1 to 23 without gaps.
    store->Submit(Row("unranked", std::string("N").append(n), (i * 7) % 10, std::string("d").append(n)), 1000);
  }
  store->Submit(Row("ranked", "R", 99, "r1"), 1000);
  // INT64_MIN is the whole board; 0 is a period from the epoch, which still holds every row
  // submitted now.
  for (int64_t since : {INT64_MIN, int64_t(0)}) {
    TScoresQuery all{"unranked", since, 100, 0, std::nullopt, std::nullopt};
    const TScoresPage whole = store->Scores(all);
    ASSERT_EQ(whole.Rows.size(), 23u);
    EXPECT_FALSE(whole.More);
    EXPECT_EQ(store->Count("unranked", since), 23);
    for (size_t k = 0; k < whole.Rows.size(); ++k) {
      EXPECT_EQ(whole.Rows[k].Rank, int64_t(k) + 1);
      EXPECT_EQ(store->Row(whole.Rows[k].Id, since)->Rank, int64_t(k) + 1) << k;
    }
    // Forwards by 5 from the start, then back again from the last page.
    std::vector<int64_t> ids;
    TScoresQuery q{"unranked", since, 5, 0, std::nullopt, std::nullopt};
    while (true) {
      const TScoresPage p = store->Scores(q);
      for (const TStoredRow& r : p.Rows) {
        EXPECT_EQ(r.Rank, int64_t(ids.size()) + 1);
        ids.push_back(r.Id);
      }
      EXPECT_EQ(p.Earlier, ids.size() > p.Rows.size());
      if (!p.More) break;
      // The last row's score and id are the key after which the next page starts.
      q.After = TPageKey{p.Rows.back().Score, p.Rows.back().Id};
    }
    ASSERT_EQ(ids.size(), 23u);
    for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(ids[k], whole.Rows[k].Id);
    // The last field pages backwards from row 20: it gives the five rows before it, ranks 16 to
    // 20, with rows both before and after the page.
    TScoresQuery back{"unranked", since, 5, 0, std::nullopt, TPageKey{whole.Rows[20].Score, whole.Rows[20].Id}};
    const TScoresPage p = store->Scores(back);
    ASSERT_EQ(p.Rows.size(), 5u);
    EXPECT_EQ(p.Rows.front().Rank, 16);
    EXPECT_EQ(p.Rows.back().Id, whole.Rows[19].Id);
    EXPECT_TRUE(p.Earlier);
    EXPECT_TRUE(p.More);
  }
}

TEST(HofStore, SessionTakesOneRound) {
  TTempDir dir;
  auto store = OpenStore(dir.Path() + "/hof.sqlite");
  // The creation time comes back in milliseconds, close to now; Submit's last argument is the
  // window that JudgeSession uses.
  const int64_t created = store->CreateSession("s1", 4242, 60000);
  EXPECT_LE(std::llabs(created - NowMillis()), 5000);
  // A claimed play time of an hour on a session created just now is TooEarly, a wrong seed is
  // OtherSeed and an unknown id is Unknown, and none of these rounds is stored.
  EXPECT_EQ(store->Submit(Row("ranked", "A", 5, "d1", "s1", 4242, 3600000), 60000).Session, TSessionVerdict::TooEarly);
  EXPECT_EQ(store->Submit(Row("ranked", "A", 5, "d1", "s1", 4243, 0), 60000).Session, TSessionVerdict::OtherSeed);
  EXPECT_EQ(store->Submit(Row("ranked", "A", 5, "d1", "s2", 4242, 0), 60000).Session, TSessionVerdict::Unknown);
  EXPECT_EQ(store->Count("ranked", INT64_MIN), 0) << "refused rounds are not stored";
  const TSubmitResult first = store->Submit(Row("ranked", "A", 5, "d1", "s1", 4242, 0), 60000);
  EXPECT_TRUE(first.Inserted);
  EXPECT_EQ(first.Session, TSessionVerdict::Ok);
  EXPECT_TRUE(store->Session("s1")->Used);
  // The same recording again is the same row; another one for the used session is refused.
  EXPECT_EQ(store->Submit(Row("ranked", "A", 5, "d1", "s1", 4242, 0), 60000).Row.Id, first.Row.Id);
  EXPECT_EQ(store->Submit(Row("ranked", "B", 9, "d2", "s1", 4242, 0), 60000).Session, TSessionVerdict::Used);
}

// Upgrading names every stored row by its round; of two rows of one round (stored under two names
// by an older version), the first takes the name and both stay.
TEST(HofStore, MigrationNamesRowsByTheirRound) {
  TTempDir dir;
  const std::string path = dir.Path() + "/hof.sqlite";
  {
    auto store = OpenStore(path);
    TNewRow first = Row("unranked", "ERSTER", 5, "old-1");
    first.Bytes = Recording();
    TNewRow second = Row("unranked", "ZWEITER", 5, "old-2");
    second.Bytes = Renamed("ZWEITER");
    store->Submit(first, 1000);
    store->Submit(second, 1000);
  }
  // The sqlite3 command-line program sets the stored version back to 2, so the reopen runs the
  // later migrations; the test needs that program on the path.
  ASSERT_EQ(std::system(("sqlite3 " + path + " 'UPDATE schema_version SET version = 2'").c_str()), 0);
  auto store = OpenStore(path);
  EXPECT_EQ(store->SchemaVersion(), int(Migrations().size()));
  // After the migration the round's identity finds one row, the one stored first, under its own
  // name; the second row is kept as well.
  const auto row = store->RowByIdentity(RoundIdentity(Decoded(Recording())));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Name, "ERSTER");
  EXPECT_EQ(store->Count("unranked", INT64_MIN), 2);
}

TEST(HofStore, RefusesANewerSchema) {
  TTempDir dir;
  const std::string path = dir.Path() + "/hof.sqlite";
  OpenStore(path);
  ASSERT_EQ(std::system(("sqlite3 " + path + " 'UPDATE schema_version SET version = 99'").c_str()), 0);
  // A version above the number of migrations this program has makes opening throw.
  EXPECT_THROW(OpenStore(path), TStoreError);
}

// The verifiers' gate: one address's many recordings wait their turn behind another address's one;
// beyond the queue, or beyond an address's share of it, the answer comes at once.
TEST(HofVerifierGate, TakesAddressesInTurn) {
  TVerifierGate gate(1, 16, 0);
  // "a" takes the only place, so every thread below waits until it leaves.
  ASSERT_EQ(gate.Enter("a"), TVerifierGate::TAdmit::Go);
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<std::thread> threads;
  // Each thread is started and then waited for until the gate counts one more waiter. This fixes
  // the queue order to the call order, which the expected order depends on.
  auto queue = [&](const std::string& key, const std::string& name) {
    const int before = gate.Waiting();
    threads.emplace_back([&, key, name] {
      ASSERT_EQ(gate.Enter(key), TVerifierGate::TAdmit::Go);
      {
        std::lock_guard lock(mutex);
        order.push_back(name);
      }
      gate.Leave(key);
    });
    while (gate.Waiting() == before) std::this_thread::yield();
  };
  for (const char* name : {"a1", "a2", "a3"}) queue("a", name);
  queue("b", "b1");
  queue("c", "c1");
  gate.Leave("a");
  for (auto& t : threads) t.join();
  // Addresses take turns: after a1, b and c go before a's remaining waiters, which keep their own
  // order.
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "a3"}));

  // With priorities, an address that has used the verifier less goes first.
  TVerifierGate fair(1, 16, 0, [](const std::string& key) { return key == "hog" ? 0.0 : 10.0; });
  ASSERT_EQ(fair.Enter("hog"), TVerifierGate::TAdmit::Go);
  order.clear();
  threads.clear();
  auto wait = [&](const std::string& key, const std::string& name) {
    const int before = fair.Waiting();
    threads.emplace_back([&, key, name] {
      ASSERT_EQ(fair.Enter(key), TVerifierGate::TAdmit::Go);
      {
        std::lock_guard lock(mutex);
        order.push_back(name);
      }
      fair.Leave(key);
    });
    while (fair.Waiting() == before) std::this_thread::yield();
  };
  wait("hog", "hog1");
  wait("hog", "hog2");
  wait("player", "player1");
  fair.Leave("hog");
  for (auto& t : threads) t.join();
  // player1 queued last but goes before both of hog's waiters, which stay in their order.
  EXPECT_EQ(order, (std::vector<std::string>{"player1", "hog1", "hog2"}));

  TVerifierGate full(1, 0, 1);
  ASSERT_EQ(full.Enter("a"), TVerifierGate::TAdmit::Go);
  // With these arguments a second Enter from "a" is TooMany and one from "b" is Busy; once "a"
  // leaves, "b" gets in.
  EXPECT_EQ(full.Enter("a"), TVerifierGate::TAdmit::TooMany);
  EXPECT_EQ(full.Enter("b"), TVerifierGate::TAdmit::Busy);
  full.Leave("a");
  EXPECT_EQ(full.Enter("b"), TVerifierGate::TAdmit::Go);
}

class HofService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a new store in its own folder; RatePerMinute 0 lets the tests post repeatedly
    // from one address.
    store_ = OpenStore(dir_.Path() + "/hof.sqlite");
    TServiceOptions o;
    o.RatePerMinute = 0;
    hall_ = std::make_unique<THallOfFame>(*store_, o);
  }
  TResponse Post(const std::string& target, const std::string& body, const std::string& type = "application/octet-stream") {
    // The request's fields are the method, target, content type, body and peer address, then
    // Accept-Encoding and If-None-Match as the tests below use them.
    return hall_->Handle(TRequest{"POST", target, type, body, "127.0.0.1", "", ""});
  }
  TResponse Get(const std::string& target) { return hall_->Handle(TRequest{"GET", target, "", "", "127.0.0.1", "", ""}); }

  // dir_ is declared before store_ and so destroyed after it, which closes the database before its
  // folder is removed.
  TTempDir dir_;
  std::unique_ptr<TStore> store_;
  std::unique_ptr<THallOfFame> hall_;
};

TEST_F(HofService, UploadListDownload) {
  const std::string bytes = Recording();
  const TReplay replay = Decoded(bytes);
  const TResponse created = Post("/api/replays", bytes);
  ASSERT_EQ(created.Status, 201) << created.Body;
  const json row = json::parse(created.Body);
  // A recording uploaded without a session goes to the unranked board with the row's own name,
  // score and code.
  EXPECT_EQ(row["board"], "unranked");
  EXPECT_EQ(row["name"], replay.Row->Name);
  EXPECT_EQ(row["score"], replay.Row->Score);
  EXPECT_EQ(row["code"], replay.Row->Code);
  EXPECT_EQ(row["rank"], 1);
  const TResponse again = Post("/api/replays", bytes);
  // The same bytes again answer 200 with the identical row instead of 201.
  EXPECT_EQ(again.Status, 200);
  EXPECT_EQ(json::parse(again.Body), row);

  const json list = json::parse(Get("/api/scores?board=unranked&period=today").Body);
  EXPECT_EQ(list["total"], 1);
  EXPECT_EQ(list["rows"][0]["id"], row["id"]);
  EXPECT_EQ(list["rows"][0]["replay"], "/replays/" + std::to_string(int64_t(row["id"])) + ".wvr");
  // The ranked board is the default and holds nothing here.
  EXPECT_EQ(json::parse(Get("/api/scores").Body)["total"], 0) << "ranked is the default board";
  const TResponse download = Get(list["rows"][0]["replay"].get<std::string>());
  EXPECT_EQ(download.Status, 200);
  EXPECT_EQ(download.Body, bytes);
  EXPECT_EQ(Get("/replays/99.wvr").Status, 404);
}

TEST_F(HofService, AnswersEveryKindOfUpload) {
  TReplay forged = Decoded(Recording());
  forged.FinalScore += 100;
  TReplay otherFormat = Decoded(Recording());
  std::string future = Encoded(otherFormat);
  future[8] = char(0x7f);  // a format this program does not know (the header's checksum is off too)
  struct TCase {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"empty", "", 400},
      {"text", "hello, world", 400},
      {"cut short", Recording().substr(0, 40), 400},
      {"forged score", Encoded(forged), 422},
      {"too large", std::string((1 << 20) + 1, 'x'), 413},
  };
  for (const TCase& c : cases) {
    const TResponse r = Post("/api/replays", c.body);
    EXPECT_EQ(r.Status, c.status) << c.what << ": " << r.Body;
    EXPECT_FALSE(json::parse(r.Body)["error"].get<std::string>().empty()) << c.what;
  }
  // A refused round sent again is refused as before, without a second replay.
  const TResponse again = Post("/api/replays", Encoded(forged));
  EXPECT_EQ(again.Status, 422);
  // The refusal is remembered, so the second answer takes no verifier time.
  EXPECT_EQ(again.VerifyMillis, 0);
  EXPECT_EQ(json::parse(Get("/api/scores?board=unranked").Body)["total"], 0);
}

// Names the game's name entry cannot make are refused with the reason, before any replay; the same
// round under another name is the round already stored.
TEST_F(HofService, NamesAndIdentity) {
  // Empty, three letters, 17 and 255 characters, control bytes, lower case, digits and punctuation
  // all fail the name check and are refused before any replay.
  for (const std::string& name :
       {std::string(""), std::string("ABC"), std::string(17, 'A'), std::string(255, 'B'), std::string("ABCD\0E", 6),
        std::string("AB\x1b[2J"), std::string("ABCD\r\nX"), std::string("AB\x85\x9b" "CD"), std::string("abcd"),
        std::string("R2D2 ROBOT"), std::string("Robert'); DROP TABLE results;--")}) {
    const TResponse r = Post("/api/replays", Renamed(name));
    EXPECT_EQ(r.Status, 422) << json(name).dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_NE(json::parse(r.Body)["error"].get<std::string>().find("Name"), std::string::npos) << r.Body;
    EXPECT_EQ(r.VerifyMillis, 0) << "refused before the replay";
  }
  const TResponse first = Post("/api/replays", Renamed("ERSTER SPIELER"));
  ASSERT_EQ(first.Status, 201) << first.Body;
  const TResponse thief = Post("/api/replays", Renamed("THIEF"));
  EXPECT_EQ(thief.Status, 200);
  // The same round under another name is the stored row under its first name, and the board still
  // counts one row.
  EXPECT_EQ(json::parse(thief.Body), json::parse(first.Body)) << "the stored row, under its first name";
  EXPECT_EQ(json::parse(Get("/api/scores?board=unranked").Body)["total"], 1);
}

TEST_F(HofService, RoutesAndQueries) {
  struct TCase {
    const char* method;
    const char* target;
    int status;
  } cases[] = {
      {"GET", "/", 200},
      {"HEAD", "/", 200},
      {"GET", "/?board=unranked&period=week&page=3", 200},
      {"GET", "/?board=nope", 400},
      {"GET", "/api/scores?period=today&per_page=100", 200},
      {"GET", "/api/scores?per_page=101", 400},
      {"GET", "/api/scores?page=0", 400},
      {"GET", "/api/scores?period=month", 400},
      {"GET", "/api/scores?board=%ZZ", 400},
      {"DELETE", "/api/scores", 405},
      {"GET", "/api/replays", 405},
      {"GET", "/api/sessions", 405},
      {"GET", "/nowhere", 404},
      {"GET", "/replays/../../etc/passwd", 404},
  };
  // HEAD is answered like GET. Bad query values are 400, a known path with the wrong method is
  // 405, and unknown paths, dot segments included, are 404.
  for (const TCase& c : cases)
    EXPECT_EQ(hall_->Handle(TRequest{c.method, c.target, "", "", "::1", "", ""}).Status, c.status) << c.method << " " << c.target;
}

// The browser version's folder at /play/: its files with their types, nothing outside it and no
// hidden file; without the option, no page at all.
TEST_F(HofService, ServesTheBrowserVersion) {
  TTempDir play;
  std::filesystem::create_directories(play.Path() + "/web");
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"/index.html", "<p>Spiel</p>"}, {"/game.wasm", "WASM"}, {"/web/index.html", "<p>Seite</p>"},
           {"/.hidden", "x"}})
    std::ofstream(play.Path() + name) << text;
  // A named pipe is not a regular file, so it must not be served.
  mkfifo((play.Path() + "/fifo.js").c_str(), 0600);
  // Without PlayDir there is no /play/ page.
  EXPECT_EQ(Get("/play/").Status, 404);  // not set up
  TServiceOptions o;
  o.RatePerMinute = 0;
  o.PlayDir = play.Path();
  // A new service with the folder set replaces the fixture's one.
  hall_ = std::make_unique<THallOfFame>(*store_, o);
  struct TCase {
    const char* target;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/play/", 200, "text/html; charset=utf-8", "<p>Spiel</p>"},
      {"/play/index.html", 200, "text/html; charset=utf-8", "<p>Spiel</p>"},
      {"/play/game.wasm", 200, "application/wasm", nullptr},
      {"/play/web/", 200, "text/html; charset=utf-8", "<p>Seite</p>"},
      {"/play", 301, nullptr, nullptr},
      {"/play/.hidden", 404, nullptr, nullptr},
      {"/play/../hof.sqlite", 404, nullptr, nullptr},
      {"/play/%2e%2e/hof.sqlite", 404, nullptr, nullptr},
      {"/play/web/../../hof.sqlite", 404, nullptr, nullptr},
      {"/play//etc/passwd", 404, nullptr, nullptr},
      {"/play/missing.js", 404, nullptr, nullptr},
      {"/play/fifo.js", 404, nullptr, nullptr},
  };
  // A folder URL serves its index.html and /play without the slash redirects. Hidden files, dot
  // segments (raw or percent-encoded), a double slash, missing files and the pipe are all 404.
  for (const TCase& c : cases) {
    const TResponse r = Get(c.target);
    EXPECT_EQ(r.Status, c.status) << c.target;
    if (c.type) {
      EXPECT_EQ(r.ContentType, c.type) << c.target;
    }
    if (c.body) {
      EXPECT_EQ(r.Body, c.body) << c.target;
    }
  }
  // /play/ only answers reads.
  EXPECT_EQ(Post("/play/", "x").Status, 405);
  // A compressed copy goes to a browser that takes gzip, the file itself to one that does not.
  const std::string packed("\x1f\x8b\x08\x00packed", 10);
  std::ofstream(play.Path() + "/game.wasm.gz") << packed;
  // Accept-Encoding containing gzip gets the .gz sibling's bytes with a Content-Encoding header;
  // without it the plain file is sent.
  const TResponse zipped = hall_->Handle(TRequest{"GET", "/play/game.wasm", "", "", "::1", "gzip, deflate, br", ""});
  EXPECT_EQ(zipped.Body, packed);
  EXPECT_NE(std::find(zipped.Headers.begin(), zipped.Headers.end(), std::pair<std::string, std::string>{"Content-Encoding", "gzip"}),
            zipped.Headers.end());
  EXPECT_EQ(Get("/play/game.wasm").Body, "WASM");
  // The page may run its scripts and WebAssembly and reach this server only.
  const TResponse page = Get("/play/");
  bool policy = false;
  // The page's policy header must allow WebAssembly and limit connections to this server.
  for (const auto& [name, value] : page.Headers)
    if (name == "Content-Security-Policy")
      policy = value.find("'wasm-unsafe-eval'") != std::string::npos && value.find("connect-src 'self'") != std::string::npos;
  EXPECT_TRUE(policy);
}

// Return visits: a file named by its content's digest is kept for a year; every file carries a
// validator, and a browser holding the current copy gets a bodiless 304 instead of the file.
TEST_F(HofService, BrowserVersionIsCachedByDigest) {
  TTempDir play;
  std::ofstream(play.Path() + "/index.html") << "<p>Spiel</p>";
  std::ofstream(play.Path() + "/game.0123456789ab.wasm") << "WASM";
  std::ofstream(play.Path() + "/game.0123456789ab.wasm.gz") << std::string("\x1f\x8b\x08\x00packed", 10);
  std::ofstream(play.Path() + "/page.abc.js") << "js";
  TServiceOptions o;
  o.RatePerMinute = 0;
  o.PlayDir = play.Path();
  hall_ = std::make_unique<THallOfFame>(*store_, o);
  auto header = [](const TResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.Headers)
      if (n == name) return v;
    return std::string();
  };
  auto get = [&](const std::string& target, const std::string& encoding, const std::string& ifNoneMatch) {
    return hall_->Handle(TRequest{"GET", target, "", "", "::1", encoding, ifNoneMatch});
  };
  const struct {
    const char* target;
    const char* cache;
  } cases[] = {
      {"/play/", "no-cache"},
      {"/play/game.0123456789ab.wasm", "public, max-age=31536000, immutable"},
      {"/play/page.abc.js", "no-cache"},  // too short to be a digest
  };
  for (const auto& c : cases) {
    for (const char* encoding : {"", "gzip"}) {
      const TResponse full = get(c.target, encoding, "");
      EXPECT_EQ(full.Status, 200) << c.target;
      EXPECT_EQ(header(full, "Cache-Control"), c.cache) << c.target;
      const std::string etag = header(full, "ETag");
      // The ETag is quoted and at least 18 characters long.
      ASSERT_GE(etag.size(), 18u) << c.target;
      EXPECT_EQ(etag.front(), '"');
      // An If-None-Match list holding the current ETag gets 304 with the same ETag; a list without
      // it gets the full file.
      const TResponse again = get(c.target, encoding, "\"other\", " + etag);
      EXPECT_EQ(again.Status, 304) << c.target;
      EXPECT_EQ(header(again, "ETag"), etag);
      EXPECT_EQ(get(c.target, encoding, "\"other\"").Status, 200) << c.target;
    }
  }
  // The compressed copy and the file are different bytes, with validators of their own.
  EXPECT_NE(header(get("/play/game.0123456789ab.wasm", "gzip", ""), "ETag"),
            header(get("/play/game.0123456789ab.wasm", "", ""), "ETag"));
}

TEST_F(HofService, SessionsAndRateLimit) {
  const json s = json::parse(Post("/api/sessions", "").Body);
  const std::string id = s["session"];
  EXPECT_GE(id.size(), 16u);
  EXPECT_LE(id.size(), 64u);
  // The session id is 16 to 64 characters from the URL-safe alphabet, and the seed that is sent is
  // the one stored.
  EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"), std::string::npos);
  EXPECT_TRUE(s["seed"].is_number_unsigned());
  EXPECT_EQ(s["expires_in"], 1800);
  EXPECT_EQ(store_->Session(id)->Seed, s["seed"].get<uint32_t>());

  TServiceOptions o;
  // Six a minute with a burst of two: the third post at once is 429, with Retry-After as the first
  // header and at least one second.
  o.RatePerMinute = 6;
  o.RateBurst = 2;
  THallOfFame limited(*store_, o);
  auto post = [&](const char* peer) { return limited.Handle(TRequest{"POST", "/api/sessions", "", "", peer, "", ""}); };
  EXPECT_EQ(post("10.0.0.1").Status, 201);
  EXPECT_EQ(post("10.0.0.1").Status, 201);
  const TResponse third = post("10.0.0.1");
  EXPECT_EQ(third.Status, 429);
  ASSERT_FALSE(third.Headers.empty());
  EXPECT_EQ(third.Headers[0].first, "Retry-After");
  EXPECT_GE(std::stoi(third.Headers[0].second), 1);
  // The budget is per address, so another peer still gets 201.
  EXPECT_EQ(post("10.0.0.2").Status, 201) << "another address has its own budget";
}

// An address that used up its share of the verifier's time waits, and is told for how long; a
// round already stored costs no verifier time and is answered at once.
TEST_F(HofService, VerifierShare) {
  TServiceOptions o;
  o.RatePerMinute = 0;
  // A share of 1 ms is used up by one verification, so the next new round from that address waits.
  o.VerifyShareMs = 1;
  THallOfFame hall(*store_, o);
  auto post = [&](const std::string& body, const char* peer) {
    return hall.Handle(TRequest{"POST", "/api/replays", "application/octet-stream", body, peer, "", ""});
  };
  const TResponse first = post(OtherRound(3), "192.0.2.1");
  ASSERT_EQ(first.Status, 201) << first.Body;
  const TResponse second = post(OtherRound(4), "192.0.2.1");
  EXPECT_EQ(second.Status, 429) << second.Body;
  ASSERT_FALSE(second.Headers.empty());
  EXPECT_EQ(second.Headers[0].first, "Retry-After");
  // A stored round costs no verifier time and comes back at once with 200.
  EXPECT_EQ(post(OtherRound(3), "192.0.2.1").Status, 200) << "a stored round is answered without the verifier";
  EXPECT_EQ(post(OtherRound(4), "192.0.2.2").Status, 201) << "another address has its own share";
  EXPECT_EQ(post(OtherRound(5), "2001:db8:1:2::1").Status, 201);
  // Addresses in one IPv6 /64 share one budget, as AddressKey joins them.
  EXPECT_EQ(post(OtherRound(6), "2001:db8:1:2::99").Status, 429) << "an IPv6 /64 is one address";
}

TEST_F(HofService, UploadForm) {
  const std::string bytes = Recording();
  const std::string body = "--b0undary\r\nContent-Disposition: form-data; name=\"aufnahme\"; filename=\"r.wvr\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           bytes + "\r\n--b0undary--\r\n";
  const TResponse r = Post("/hochladen", body, "multipart/form-data; boundary=b0undary");
  // The form upload redirects to the board page with the new entry, which is announced and marked
  // in the table.
  ASSERT_EQ(r.Status, 303) << r.Body;
  std::string location;
  for (auto& [k, v] : r.Headers)
    if (k == "Location") location = v;
  EXPECT_EQ(location.rfind("/?eintrag=", 0), 0u) << location;
  const TResponse page = Get(location);
  EXPECT_NE(page.Body.find("Aufgenommen: "), std::string::npos);
  EXPECT_NE(page.Body.find("class=\"top1 mark\""), std::string::npos);

  const TResponse broken = Post("/hochladen", "--b0undary\r\nnothing", "multipart/form-data; boundary=b0undary");
  // A body without the field gets a 400 HTML page with an error notice.
  EXPECT_EQ(broken.Status, 400);
  EXPECT_NE(broken.Body.find("class=\"notice error\""), std::string::npos);
}

}  // namespace
}  // namespace wv::hof
