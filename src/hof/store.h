// Where the hall of fame keeps its results and sessions: SQLite (one file) or PostgreSQL (several
// servers on one database). Both keep the same schema, migrated by the program itself, and rank
// the same way: higher score first, among equal scores the earlier accepted (smaller id) first.
#pragma once
#include <climits>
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
  std::string Board, Name, Code, Session;
  std::string Digest;  // the round's identity: the same round under any name is the same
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

// A place in a board's order: the row with this score and id. A page "after" it starts with the
// next worse row, a page "before" it ends with the next better one.
struct TPageKey {
  int32_t Score = 0;
  int64_t Id = 0;
};

struct TScoresQuery {
  std::string Board;
  int64_t SinceMs = INT64_MIN;  // rows accepted at or after
  int64_t Limit = 20;
  int64_t Offset = 0;            // used only without a key
  std::optional<TPageKey> After, Before;
};

struct TScoresPage {
  std::vector<TStoredRow> Rows;  // best first; Rank is the place within the asked period
  bool More = false;             // rows follow after the last one
  bool Earlier = false;          // rows stand before the first one
};

// What went wrong with the database, as far as the server can tell; it decides the answer.
enum class TStoreFailure : uint8_t {
  Unreachable,  // cannot connect, or the connection broke
  Full,         // no space left on the disk
  ReadOnly,     // the database or its folder cannot be written
  TimedOut,     // no answer within the database time limit
  Other,
};

class TStoreError : public std::runtime_error {
 public:
  explicit TStoreError(const std::string& message, TStoreFailure kind = TStoreFailure::Other)
      : std::runtime_error(message), kind_(kind) {}
  TStoreFailure Kind() const { return kind_; }

 private:
  TStoreFailure kind_;
};

struct TStoreOptions {
  int64_t TimeoutMs = 5000;  // longest wait for a connection, a lock or one statement
  int Readers = 4;           // SQLite: reading connections beside the writing one
  int Pool = 8;              // PostgreSQL: connections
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
  // One page of a board, best first: after or before a key, else from an offset.
  virtual TScoresPage Scores(const TScoresQuery& query) = 0;
  // How many rows a board holds (accepted at or after sinceMs).
  virtual int64_t Count(const std::string& board, int64_t sinceMs) = 0;
  // A row with its rank over all time, or its rank among the rows accepted at or after sinceMs.
  virtual std::optional<TStoredRow> Row(int64_t id, int64_t sinceMs = INT64_MIN) = 0;
  // The row of a round already stored, by the round's identity.
  virtual std::optional<TStoredRow> RowByIdentity(const std::string& identity) = 0;
  virtual std::optional<std::string> ReplayBytes(int64_t id) = 0;
  // The schema version the database holds.
  virtual int SchemaVersion() = 0;
};

// "sqlite:PATH", "postgresql://..." / "postgres://...", or a bare PATH (SQLite). Opens, creates
// and migrates, and makes sure the database can be written. Throws TStoreError with a message for
// the operator (English).
std::unique_ptr<TStore> OpenStore(const std::string& spec, const TStoreOptions& options = {});
std::unique_ptr<TStore> OpenSqliteStore(const std::string& path, const TStoreOptions& options = {});
std::unique_ptr<TStore> OpenPostgresStore(const std::string& conninfo, const TStoreOptions& options = {});

// The current time, Unix milliseconds.
int64_t NowMillis();

// The schema's steps; step i brings the schema from version i to i + 1. Identities: after its
// statements, the step names every stored row by the identity of its round (see recording.h).
struct TMigration {
  const char* Sqlite;
  const char* Postgres;
  bool Identities = false;
};
const std::vector<TMigration>& Migrations();

}  // namespace wv::hof
