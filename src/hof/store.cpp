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
  };
  return steps;
}

std::unique_ptr<TStore> OpenStore(const std::string& spec) {
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0) return OpenPostgresStore(spec);
  if (spec.rfind("sqlite:", 0) == 0) return OpenSqliteStore(spec.substr(7));
  return OpenSqliteStore(spec);
}

}  // namespace wv::hof
