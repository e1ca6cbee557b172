#include "hof/store.h"

#include <chrono>

namespace wv::hof {

TSessionVerdict JudgeSession(const std::optional<TSessionRecord>& session, uint32_t seed, int64_t playedMs,
                             int64_t nowMs, int64_t windowMs) {
  if (!session) return TSessionVerdict::Unknown;
  if (session->Used) return TSessionVerdict::Used;
  if (session->Seed != seed) return TSessionVerdict::OtherSeed;
  const int64_t since = nowMs - session->CreatedMs;
  if (since < playedMs) return TSessionVerdict::TooEarly;
  if (since > windowMs) return TSessionVerdict::TooLate;
  return TSessionVerdict::Ok;
}

std::string SessionVerdictText(TSessionVerdict verdict) {
  switch (verdict) {
    case TSessionVerdict::Ok: return "";
    case TSessionVerdict::Unknown: return "Diese Runde gehört zu keiner Sitzung dieses Servers.";
    case TSessionVerdict::Used: return "Für diese Sitzung wurde schon eine Runde eingereicht.";
    case TSessionVerdict::OtherSeed: return "Die Runde begann nicht mit dem Startwert ihrer Sitzung.";
    case TSessionVerdict::TooEarly:
      return "Die Runde kam früher an, als sie seit Beginn der Sitzung gespielt werden konnte.";
    case TSessionVerdict::TooLate: return "Die Sitzung dieser Runde ist abgelaufen.";
  }
  return "";
}

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const std::vector<TMigration>& Migrations() {
  static const std::vector<TMigration> steps = {
      {// 1: results and sessions
       "CREATE TABLE results ("
       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
       " board TEXT NOT NULL CHECK (board IN ('ranked','unranked')),"
       " name TEXT NOT NULL, score INTEGER NOT NULL, code TEXT NOT NULL,"
       " created_ms INTEGER NOT NULL, digest TEXT NOT NULL UNIQUE, session TEXT UNIQUE,"
       " played_ms INTEGER NOT NULL, replay BLOB NOT NULL);"
       "CREATE INDEX results_rank ON results (board, score DESC, id);"
       "CREATE INDEX results_time ON results (board, created_ms);"
       "CREATE TABLE sessions (id TEXT PRIMARY KEY, seed INTEGER NOT NULL, created_ms INTEGER NOT NULL,"
       " result_id INTEGER);"
       "CREATE INDEX sessions_time ON sessions (created_ms);",
       "CREATE TABLE results ("
       " id BIGSERIAL PRIMARY KEY,"
       " board TEXT NOT NULL CHECK (board IN ('ranked','unranked')),"
       " name TEXT NOT NULL, score INTEGER NOT NULL, code TEXT NOT NULL,"
       " created_ms BIGINT NOT NULL, digest TEXT NOT NULL UNIQUE, session TEXT UNIQUE,"
       " played_ms BIGINT NOT NULL, replay BYTEA NOT NULL);"
       "CREATE INDEX results_rank ON results (board, score DESC, id);"
       "CREATE INDEX results_time ON results (board, created_ms);"
       "CREATE TABLE sessions (id TEXT PRIMARY KEY, seed BIGINT NOT NULL, created_ms BIGINT NOT NULL,"
       " result_id BIGINT);"
       "CREATE INDEX sessions_time ON sessions (created_ms);"},
      {// 2: what makes boards cheap to read with many rows: the number of rows per board and per
       // score (a rank is a sum over the better scores, a total a sum over all), an index that
       // ranks the rows of a period, and the round's identity (without its row) as the digest.
       // The row of board_totals is also what the inserts of one board line up on, so that a
       // row's rank is counted when no other insert can come between it and its commit.
       "CREATE TABLE board_totals (board TEXT PRIMARY KEY, total INTEGER NOT NULL);"
       "INSERT INTO board_totals SELECT b, (SELECT COUNT(*) FROM results WHERE board = b)"
       " FROM (SELECT 'ranked' AS b UNION ALL SELECT 'unranked');"
       "CREATE TABLE board_scores (board TEXT NOT NULL, score INTEGER NOT NULL, n INTEGER NOT NULL,"
       " PRIMARY KEY (board, score));"
       "INSERT INTO board_scores SELECT board, score, COUNT(*) FROM results GROUP BY board, score;"
       "DROP INDEX results_time;"
       "CREATE INDEX results_period ON results (board, created_ms, score, id);",
       "CREATE TABLE board_totals (board TEXT PRIMARY KEY, total BIGINT NOT NULL);"
       "INSERT INTO board_totals SELECT b, (SELECT COUNT(*) FROM results WHERE board = b)"
       " FROM (VALUES ('ranked'), ('unranked')) AS v(b);"
       "CREATE TABLE board_scores (board TEXT NOT NULL, score INTEGER NOT NULL, n BIGINT NOT NULL,"
       " PRIMARY KEY (board, score));"
       "INSERT INTO board_scores SELECT board, score, COUNT(*) FROM results GROUP BY board, score;"
       "DROP INDEX results_time;"
       "CREATE INDEX results_period ON results (board, created_ms, score, id);",
       true},
      {// 3: the identity is taken from the recording's payload itself, without packing it first
       "SELECT 1", "SELECT 1", true},
  };
  return steps;
}

std::unique_ptr<TStore> OpenStore(const std::string& spec, const TStoreOptions& options) {
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0) return OpenPostgresStore(spec, options);
  if (spec.rfind("sqlite:", 0) == 0) return OpenSqliteStore(spec.substr(7), options);
  return OpenSqliteStore(spec, options);
}

}  // namespace wv::hof
