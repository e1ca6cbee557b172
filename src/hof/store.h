// Where the hall of fame keeps its results and sessions: SQLite (one file) or PostgreSQL (several
// servers on one database). Both keep the same schema, migrated by the program itself, and rank
// the same way: higher score first, among equal scores the earlier accepted (smaller id) first.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wv::hof {

struct TStoredRow {
  int64_t Id = 0;
  std::string Board;  // "ranked" or "unranked"
  std::string Name;
  int32_t Score = 0;
  std::string Code;
  int64_t CreatedMs = 0;  // when the server accepted it, Unix milliseconds
  int64_t Rank = 0;       // place on its board over all time
};

struct TNewRow {
  std::string Board, Name, Code, Digest, Session;
  int32_t Score = 0;
  uint32_t SessionSeed = 0;
  int64_t PlayedMs = 0;
  std::string Bytes;  // the uploaded file
};

// A session as stored.
struct TSessionRecord {
  uint32_t Seed = 0;
  int64_t CreatedMs = 0;
  bool Used = false;
};

enum class TSessionVerdict : uint8_t { Ok, Unknown, Used, OtherSeed, TooEarly, TooLate };
// Whether a ranked round may be accepted for its session now: the session exists and is unused,
// the round started from its seed, the round's recorded time has passed since the session began
// (nobody plays faster than real time), and the session has not run out.
TSessionVerdict JudgeSession(const std::optional<TSessionRecord>& session, uint32_t seed, int64_t playedMs,
                             int64_t nowMs, int64_t windowMs);
// The German sentence for a refused verdict.
std::string SessionVerdictText(TSessionVerdict verdict);

struct TSubmitResult {
  bool Inserted = false;  // false: the same recording was already stored (Row is that row)
  TSessionVerdict Session = TSessionVerdict::Ok;  // not Ok: refused, nothing stored
  TStoredRow Row;
};

struct TScoresPage {
  int64_t Total = 0;
  std::vector<TStoredRow> Rows;  // Rank is the place within the asked period
};

class TStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStore {
 public:
  virtual ~TStore() = default;
  // Stores a verified recording unless the same one is already there; a ranked one only when
  // JudgeSession allows it, and then its session is used up in the same transaction. The row is
  // on disk (committed) when this returns.
  virtual TSubmitResult Submit(const TNewRow& row, int64_t windowMs) = 0;
  // A new session; returns its creation time.
  virtual int64_t CreateSession(const std::string& id, uint32_t seed, int64_t windowMs) = 0;
  virtual std::optional<TSessionRecord> Session(const std::string& id) = 0;
  // One page of a board, rows accepted at or after sinceMs, best first.
  virtual TScoresPage Scores(const std::string& board, int64_t sinceMs, int64_t offset, int64_t limit) = 0;
  virtual std::optional<TStoredRow> Row(int64_t id) = 0;
  virtual std::optional<std::string> ReplayBytes(int64_t id) = 0;
  // The schema version the database holds.
  virtual int SchemaVersion() = 0;
};

// "sqlite:PATH", "postgresql://..." / "postgres://...", or a bare PATH (SQLite). Opens, creates
// and migrates. Throws TStoreError with a German message.
std::unique_ptr<TStore> OpenStore(const std::string& spec);
std::unique_ptr<TStore> OpenSqliteStore(const std::string& path);
std::unique_ptr<TStore> OpenPostgresStore(const std::string& conninfo);

// The current time, Unix milliseconds.
int64_t NowMillis();

// The schema's steps; step i brings the schema from version i to i + 1.
struct TMigration {
  const char* Sqlite;
  const char* Postgres;
};
const std::vector<TMigration>& Migrations();

}  // namespace wv::hof
