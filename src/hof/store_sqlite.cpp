// The SQLite store: one file, one connection shared under a lock. Write-ahead log with a full
// sync on every commit, so a result is on disk before the server answers for it.
#include <sqlite3.h>

#include <mutex>

#include "hof/store.h"

namespace wv::hof {

namespace {

class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw TStoreError(std::string("Datenbankfehler: ") + sqlite3_errmsg(db));
  }
  ~TStatement() { sqlite3_finalize(st_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  TStatement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  TStatement& Bind(int i, const std::string& v) {
    sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& BindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& BindNull(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw TStoreError(std::string("Datenbankfehler: ") + sqlite3_errmsg(db_));
  }
  int64_t Int(int c) { return sqlite3_column_int64(st_, c); }
  bool Null(int c) { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  std::string Text(int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, c));
    return p ? std::string(p, size_t(sqlite3_column_bytes(st_, c))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

constexpr const char* kRowColumns = "id, board, name, score, code, created_ms";

TStoredRow ReadRow(TStatement& s) {
  TStoredRow r;
  r.Id = s.Int(0);
  r.Board = s.Text(1);
  r.Name = s.Text(2);
  r.Score = int32_t(s.Int(3));
  r.Code = s.Text(4);
  r.CreatedMs = s.Int(5);
  return r;
}

class TSqliteStore : public TStore {
 public:
  explicit TSqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "kein Speicher";
      sqlite3_close(db_);
      db_ = nullptr;
      throw TStoreError("Die Datenbank " + path + " lässt sich nicht öffnen: " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=FULL");
      Migrate();
    } catch (...) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
  ~TSqliteStore() override { sqlite3_close(db_); }

  TSubmitResult Submit(const TNewRow& row, int64_t windowMs) override {
    std::lock_guard lock(mutex_);
    TTransaction tx(*this);
    TSubmitResult out;
    {
      TStatement s(db_, "SELECT id FROM results WHERE digest = ?");
      s.Bind(1, row.Digest);
      if (s.Step()) {
        out.Row = *RowLocked(s.Int(0));
        return out;
      }
    }
    if (!row.Session.empty()) {
      std::optional<TSessionRecord> session;
      TStatement s(db_, "SELECT seed, created_ms, result_id FROM sessions WHERE id = ?");
      s.Bind(1, row.Session);
      if (s.Step()) session = TSessionRecord{uint32_t(s.Int(0)), s.Int(1), !s.Null(2)};
      out.Session = JudgeSession(session, row.SessionSeed, row.PlayedMs, NowMillis(), windowMs);
      if (out.Session != TSessionVerdict::Ok) return out;
    }
    const int64_t now = NowMillis();
    {
      TStatement s(db_,
                   "INSERT INTO results (board, name, score, code, created_ms, digest, session, played_ms, replay)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
      s.Bind(1, row.Board).Bind(2, row.Name).Bind(3, row.Score).Bind(4, row.Code).Bind(5, now).Bind(6, row.Digest);
      if (row.Session.empty()) s.BindNull(7); else s.Bind(7, row.Session);
      s.Bind(8, row.PlayedMs).BindBlob(9, row.Bytes);
      s.Step();
    }
    const int64_t id = sqlite3_last_insert_rowid(db_);
    if (!row.Session.empty()) {
      TStatement s(db_, "UPDATE sessions SET result_id = ? WHERE id = ?");
      s.Bind(1, id).Bind(2, row.Session);
      s.Step();
    }
    out.Row = *RowLocked(id);
    tx.Commit();
    out.Inserted = true;
    return out;
  }

  int64_t CreateSession(const std::string& id, uint32_t seed, int64_t windowMs) override {
    std::lock_guard lock(mutex_);
    const int64_t now = NowMillis();
    TTransaction tx(*this);
    {
      // Sessions nobody used are forgotten once they have long run out.
      TStatement s(db_, "DELETE FROM sessions WHERE result_id IS NULL AND created_ms < ?");
      s.Bind(1, now - 2 * windowMs);
      s.Step();
    }
    TStatement s(db_, "INSERT INTO sessions (id, seed, created_ms) VALUES (?, ?, ?)");
    s.Bind(1, id).Bind(2, int64_t(seed)).Bind(3, now);
    s.Step();
    tx.Commit();
    return now;
  }

  std::optional<TSessionRecord> Session(const std::string& id) override {
    std::lock_guard lock(mutex_);
    TStatement s(db_, "SELECT seed, created_ms, result_id FROM sessions WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return TSessionRecord{uint32_t(s.Int(0)), s.Int(1), !s.Null(2)};
  }

  TScoresPage Scores(const std::string& board, int64_t sinceMs, int64_t offset, int64_t limit) override {
    std::lock_guard lock(mutex_);
    TScoresPage page;
    {
      TStatement s(db_, "SELECT COUNT(*) FROM results WHERE board = ? AND created_ms >= ?");
      s.Bind(1, board).Bind(2, sinceMs);
      if (s.Step()) page.Total = s.Int(0);
    }
    TStatement s(db_, (std::string("SELECT ") + kRowColumns +
                       " FROM results WHERE board = ? AND created_ms >= ? ORDER BY score DESC, id LIMIT ? OFFSET ?")
                          .c_str());
    s.Bind(1, board).Bind(2, sinceMs).Bind(3, limit).Bind(4, offset);
    while (s.Step()) {
      TStoredRow r = ReadRow(s);
      r.Rank = offset + int64_t(page.Rows.size()) + 1;
      page.Rows.push_back(std::move(r));
    }
    return page;
  }

  std::optional<TStoredRow> Row(int64_t id) override {
    std::lock_guard lock(mutex_);
    return RowLocked(id);
  }

  std::optional<std::string> ReplayBytes(int64_t id) override {
    std::lock_guard lock(mutex_);
    TStatement s(db_, "SELECT replay FROM results WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  int SchemaVersion() override {
    std::lock_guard lock(mutex_);
    return VersionLocked();
  }

 private:
  struct TTransaction {
    explicit TTransaction(TSqliteStore& s) : store(s) { store.Exec("BEGIN IMMEDIATE"); }
    void Commit() {
      store.Exec("COMMIT");
      done = true;
    }
    ~TTransaction() {
      if (!done) sqlite3_exec(store.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TSqliteStore& store;
    bool done = false;
  };

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw TStoreError("Datenbankfehler: " + why);
    }
  }

  int VersionLocked() {
    TStatement s(db_, "SELECT version FROM schema_version");
    return s.Step() ? int(s.Int(0)) : 0;
  }

  void Migrate() {
    std::lock_guard lock(mutex_);
    TTransaction tx(*this);
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = VersionLocked();
    const auto& steps = Migrations();
    if (version > int(steps.size()))
      throw TStoreError("Die Datenbank hat das Schema " + std::to_string(version) +
                        ", neuer als dieses Programm (" + std::to_string(steps.size()) + ").");
    if (version == int(steps.size())) return;
    for (; version < int(steps.size()); ++version) Exec(steps[size_t(version)].Sqlite);
    Exec("DELETE FROM schema_version");
    TStatement s(db_, "INSERT INTO schema_version (version) VALUES (?)");
    s.Bind(1, int64_t(version));
    s.Step();
    tx.Commit();
  }

  std::optional<TStoredRow> RowLocked(int64_t id) {
    TStatement s(db_, (std::string("SELECT ") + kRowColumns + " FROM results WHERE id = ?").c_str());
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    TStoredRow r = ReadRow(s);
    TStatement rank(db_,
                    "SELECT COUNT(*) FROM results WHERE board = ? AND (score > ? OR (score = ? AND id < ?))");
    rank.Bind(1, r.Board).Bind(2, r.Score).Bind(3, r.Score).Bind(4, r.Id);
    r.Rank = rank.Step() ? rank.Int(0) + 1 : 0;
    return r;
  }

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

}  // namespace

std::unique_ptr<TStore> OpenSqliteStore(const std::string& path) { return std::make_unique<TSqliteStore>(path); }

}  // namespace wv::hof
