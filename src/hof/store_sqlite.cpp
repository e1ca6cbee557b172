// The SQLite store: one file in write-ahead-log mode, one writing connection and a few reading
// ones, so that reads never wait behind a write (nor the other way round). A full sync on every
// commit: a result is on disk before the server answers for it.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <optional>
#include <mutex>

#include "hof/recording.h"
#include "hof/store.h"

namespace wv::hof {

namespace {

TStoreFailure FailureOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_FULL: return TStoreFailure::Full;
    case SQLITE_READONLY: return TStoreFailure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return TStoreFailure::TimedOut;
    case SQLITE_CANTOPEN: return TStoreFailure::Unreachable;
    default: return TStoreFailure::Other;
  }
}

// A write that failed for want of room (a full disk, a quota, the file size limit) is a full
// disk to the server, whatever code SQLite gave it.
// SQLite does not always keep the system's reason for a failed write; then the disk and the file
// size limit are asked directly: less than 1 MiB free, or a file of the database at the limit.
bool OutOfRoom(sqlite3* db) {
  const int e = sqlite3_system_errno(db);
  if (e == ENOSPC || e == EFBIG || e == EDQUOT) return true;
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return false;
  const std::string path = file;
  struct statvfs fs{};
  const std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
  if (statvfs(dir.c_str(), &fs) == 0 && uint64_t(fs.f_bavail) * fs.f_frsize < (1u << 20)) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  for (const char* suffix : {"", "-wal", "-journal"}) {
    struct stat st{};
    if (stat((path + suffix).c_str(), &st) == 0 && uint64_t(st.st_size) + 65536 >= uint64_t(limit.rlim_cur)) return true;
  }
  return false;
}

[[noreturn]] void Fail(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_FULL || ((rc & 0xff) == SQLITE_IOERR && OutOfRoom(db)))
    throw TStoreError(std::string("SQLite: database or disk is full (") + sqlite3_errmsg(db) + ")", TStoreFailure::Full);
  std::string why = std::string("SQLite: ") + sqlite3_errmsg(db);
  if ((rc & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) != 0)
    why += std::string(" (") + std::strerror(sqlite3_system_errno(db)) + ", code " + std::to_string(rc) + ")";
  throw TStoreError(why, FailureOf(rc));
}

class TStatement {
 public:
  TStatement(sqlite3* db, const std::string& sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr);
    if (rc != SQLITE_OK) Fail(db, rc);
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
    Fail(db_, sqlite3_extended_errcode(db_));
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

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    sqlite3_free(err);
    Fail(db, sqlite3_extended_errcode(db));
  }
}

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

// The rank of a row: one more than the rows of its board that stand above it.
int64_t RankOf(sqlite3* db, const TStoredRow& r, int64_t sinceMs) {
  if (sinceMs == INT64_MIN) {
    TStatement better(db, "SELECT COALESCE(SUM(n), 0) FROM board_scores WHERE board = ? AND score > ?");
    better.Bind(1, r.Board).Bind(2, r.Score);
    int64_t rank = better.Step() ? better.Int(0) : 0;
    TStatement tied(db, "SELECT COUNT(*) FROM results WHERE board = ? AND score = ? AND id < ?");
    tied.Bind(1, r.Board).Bind(2, r.Score).Bind(3, r.Id);
    return rank + (tied.Step() ? tied.Int(0) : 0) + 1;
  }
  TStatement s(db,
               "SELECT COUNT(*) FROM results WHERE board = ? AND created_ms >= ?"
               " AND (score > ? OR (score = ? AND id < ?))");
  s.Bind(1, r.Board).Bind(2, sinceMs).Bind(3, r.Score).Bind(4, r.Score).Bind(5, r.Id);
  return (s.Step() ? s.Int(0) : 0) + 1;
}

std::optional<TStoredRow> RowOn(sqlite3* db, int64_t id, int64_t sinceMs) {
  TStatement s(db, std::string("SELECT ") + kRowColumns + " FROM results WHERE id = ?");
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  TStoredRow r = ReadRow(s);
  if (r.CreatedMs < sinceMs) return std::nullopt;
  r.Rank = RankOf(db, r, sinceMs);
  return r;
}

sqlite3* Open(const std::string& path, int flags, int64_t timeoutMs) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw TStoreError("cannot open the database " + path + ": " + why, TStoreFailure::Unreachable);
  }
  sqlite3_busy_timeout(db, int(timeoutMs));
  sqlite3_extended_result_codes(db, 1);
  return db;
}

class TSqliteStore : public TStore {
 public:
  TSqliteStore(const std::string& path, const TStoreOptions& options) : options_(options) {
    db_ = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, options.TimeoutMs);
    try {
      if (sqlite3_db_readonly(db_, "main") == 1)
        throw TStoreError("the database " + path + " cannot be written: its file is read-only", TStoreFailure::ReadOnly);
      Exec(db_, "PRAGMA journal_mode=WAL");
      Exec(db_, "PRAGMA synchronous=FULL");
      Migrate();
      // Found now rather than at the first upload: a database that cannot take a write (a
      // read-only file or folder, a full disk).
      TTransaction tx(*this);
      Exec(db_, "UPDATE schema_version SET version = version");
      tx.Commit();
    } catch (const TStoreError& e) {
      sqlite3_close(db_);
      db_ = nullptr;
      if ((e.Kind() == TStoreFailure::ReadOnly || e.Kind() == TStoreFailure::Unreachable) &&
          std::string(e.what()).find("cannot be written") == std::string::npos)
        throw TStoreError("the database " + path + " cannot be written (" + e.what() +
                              "); check the permissions of the file and of its folder",
                          TStoreFailure::ReadOnly);
      throw;
    }
    const bool memory = path == ":memory:" || path.empty() || path.rfind("file::memory:", 0) == 0;
    for (int i = 0; !memory && i < options.Readers; ++i)
      readers_.push_back(Open(path, SQLITE_OPEN_READONLY, options.TimeoutMs));
    free_ = readers_;
  }
  ~TSqliteStore() override {
    for (sqlite3* r : readers_) sqlite3_close(r);
    sqlite3_close(db_);
  }

  // Uploads that arrive while a commit is under way are committed together in the next one: a
  // commit waits for the disk (a full sync), and one sync for many rows keeps the writes from
  // queueing behind the disk. Each row is answered only after the commit that holds it.
  TSubmitResult Submit(const TNewRow& row, int64_t windowMs) override {
    TPending me{&row, windowMs, {}, {}, false};
    std::unique_lock lock(batchMutex_);
    pending_.push_back(&me);
    while (!me.Done) {
      if (leading_) {
        batchDone_.wait(lock);
        continue;
      }
      leading_ = true;
      std::vector<TPending*> batch;
      batch.swap(pending_);
      lock.unlock();
      CommitBatch(batch);
      lock.lock();
      for (TPending* p : batch) p->Done = true;
      leading_ = false;
      batchDone_.notify_all();
    }
    if (me.Error) std::rethrow_exception(me.Error);
    return me.Result;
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
    TReader r(*this);
    TStatement s(r.Db(), "SELECT seed, created_ms, result_id FROM sessions WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return TSessionRecord{uint32_t(s.Int(0)), s.Int(1), !s.Null(2)};
  }

  TScoresPage Scores(const TScoresQuery& q) override {
    TReader r(*this);
    sqlite3* db = r.Db();
    // One snapshot for the rows and their ranks.
    Exec(db, "BEGIN");
    struct TEnd {
      sqlite3* db;
      ~TEnd() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } end{db};
    TScoresPage page;
    const bool backward = q.Before.has_value();
    // Over all time the rows come in the order of the rank index, from the key on; within a period
    // the period's rows are taken by time and sorted (the planner cannot tell from a bound time how
    // few they are, and would walk the whole board in rank order instead).
    const bool period = q.SinceMs != INT64_MIN;
    std::string sql = std::string("SELECT ") + kRowColumns + " FROM results" +
                      (period ? " INDEXED BY results_period WHERE board = ? AND created_ms >= ?" : " WHERE board = ?");
    if (q.After) sql += " AND score <= ? AND (score < ? OR id > ?)";
    if (q.Before) sql += " AND score >= ? AND (score > ? OR id < ?)";
    sql += backward ? " ORDER BY score, id DESC LIMIT ?" : " ORDER BY score DESC, id LIMIT ?";
    if (!q.After && !q.Before) sql += " OFFSET ?";
    TStatement s(db, sql);
    int i = 1;
    s.Bind(i, q.Board);
    ++i;
    if (period) {
      s.Bind(i, q.SinceMs);
      ++i;
    }
    if (const auto& key = q.After ? q.After : q.Before) {
      s.Bind(i, key->Score).Bind(i + 1, key->Score).Bind(i + 2, key->Id);
      i += 3;
    }
    s.Bind(i++, q.Limit + 1);
    if (!q.After && !q.Before) s.Bind(i++, q.Offset);
    while (s.Step()) page.Rows.push_back(ReadRow(s));
    if (int64_t(page.Rows.size()) > q.Limit) {
      page.Rows.pop_back();
      (backward ? page.Earlier : page.More) = true;
    }
    if (backward) {
      std::reverse(page.Rows.begin(), page.Rows.end());
      page.More = true;
    } else {
      page.Earlier = q.After.has_value() || q.Offset > 0;
    }
    if (!page.Rows.empty()) {
      const int64_t first = q.After || q.Before ? RankOf(db, page.Rows.front(), q.SinceMs) : q.Offset + 1;
      for (size_t k = 0; k < page.Rows.size(); ++k) page.Rows[k].Rank = first + int64_t(k);
    }
    return page;
  }

  int64_t Count(const std::string& board, int64_t sinceMs) override {
    TReader r(*this);
    if (sinceMs == INT64_MIN) {
      TStatement s(r.Db(), "SELECT total FROM board_totals WHERE board = ?");
      s.Bind(1, board);
      return s.Step() ? s.Int(0) : 0;
    }
    TStatement s(r.Db(), "SELECT COUNT(*) FROM results WHERE board = ? AND created_ms >= ?");
    s.Bind(1, board).Bind(2, sinceMs);
    return s.Step() ? s.Int(0) : 0;
  }

  std::optional<TStoredRow> Row(int64_t id, int64_t sinceMs) override {
    TReader r(*this);
    Exec(r.Db(), "BEGIN");
    auto row = RowOn(r.Db(), id, sinceMs);
    Exec(r.Db(), "COMMIT");
    return row;
  }

  std::optional<TStoredRow> RowByIdentity(const std::string& identity) override {
    TReader r(*this);
    TStatement s(r.Db(), "SELECT id FROM results WHERE digest = ?");
    s.Bind(1, identity);
    if (!s.Step()) return std::nullopt;
    const int64_t id = s.Int(0);
    return RowOn(r.Db(), id, INT64_MIN);
  }

  std::optional<std::string> ReplayBytes(int64_t id) override {
    TReader r(*this);
    TStatement s(r.Db(), "SELECT replay FROM results WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  int SchemaVersion() override {
    std::lock_guard lock(mutex_);
    return VersionLocked();
  }

 private:
  struct TPending {
    const TNewRow* Row;
    int64_t WindowMs;
    TSubmitResult Result;
    std::exception_ptr Error;
    bool Done = false;
  };

  // One transaction for the batch: every row of it is committed, or none (all get the error).
  void CommitBatch(const std::vector<TPending*>& batch) {
    try {
      std::lock_guard lock(mutex_);
      TTransaction tx(*this);
      for (TPending* p : batch) p->Result = SubmitLocked(*p->Row, p->WindowMs);
      tx.Commit();
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      for (TPending* p : batch) p->Error = e;
    }
  }

  // One row of a batch, inside its transaction.
  TSubmitResult SubmitLocked(const TNewRow& row, int64_t windowMs) {
    TSubmitResult out;
    {
      TStatement s(db_, "SELECT id FROM results WHERE digest = ?");
      s.Bind(1, row.Digest);
      if (s.Step()) {
        out.Row = *RowOn(db_, s.Int(0), INT64_MIN);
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
    Counted(row.Board, row.Score);
    if (!row.Session.empty()) {
      TStatement s(db_, "UPDATE sessions SET result_id = ? WHERE id = ?");
      s.Bind(1, id).Bind(2, row.Session);
      s.Step();
    }
    // Writes are one at a time: the rank counted here is the row's rank when it is committed.
    out.Row = *RowOn(db_, id, INT64_MIN);
    out.Inserted = true;
    return out;
  }


  struct TTransaction {
    explicit TTransaction(TSqliteStore& s) : store(s) { Exec(store.db_, "BEGIN IMMEDIATE"); }
    void Commit() {
      Exec(store.db_, "COMMIT");
      done = true;
    }
    ~TTransaction() {
      if (!done) sqlite3_exec(store.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TSqliteStore& store;
    bool done = false;
  };

  // A reading connection for the time of one call; without any (a database in memory), the
  // writing one under its lock.
  class TReader {
   public:
    explicit TReader(TSqliteStore& s) : store_(s) {
      if (store_.readers_.empty()) {
        writer_.emplace(store_.mutex_);
        db_ = store_.db_;
        return;
      }
      std::unique_lock lock(store_.readMutex_);
      if (!store_.readFree_.wait_for(lock, std::chrono::milliseconds(store_.options_.TimeoutMs),
                                     [&] { return !store_.free_.empty(); }))
        throw TStoreError("SQLite: no reading connection free within the time limit", TStoreFailure::TimedOut);
      db_ = store_.free_.back();
      store_.free_.pop_back();
    }
    ~TReader() {
      // A snapshot that a failed call left open.
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      if (writer_) return;
      std::lock_guard lock(store_.readMutex_);
      store_.free_.push_back(db_);
      store_.readFree_.notify_one();
    }
    sqlite3* Db() const { return db_; }

   private:
    TSqliteStore& store_;
    std::optional<std::lock_guard<std::recursive_mutex>> writer_;
    sqlite3* db_ = nullptr;
  };

  void Counted(const std::string& board, int32_t score) {
    TStatement t(db_, "UPDATE board_totals SET total = total + 1 WHERE board = ?");
    t.Bind(1, board);
    t.Step();
    TStatement s(db_,
                 "INSERT INTO board_scores (board, score, n) VALUES (?, ?, 1)"
                 " ON CONFLICT (board, score) DO UPDATE SET n = n + 1");
    s.Bind(1, board).Bind(2, score);
    s.Step();
  }

  int VersionLocked() {
    TStatement s(db_, "SELECT version FROM schema_version");
    return s.Step() ? int(s.Int(0)) : 0;
  }

  void Migrate() {
    std::lock_guard lock(mutex_);
    TTransaction tx(*this);
    Exec(db_, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = VersionLocked();
    const auto& steps = Migrations();
    if (version > int(steps.size()))
      throw TStoreError("the database has schema version " + std::to_string(version) +
                        ", newer than this program's (" + std::to_string(steps.size()) + ")");
    if (version == int(steps.size())) return;
    for (; version < int(steps.size()); ++version) {
      Exec(db_, steps[size_t(version)].Sqlite);
      if (steps[size_t(version)].Identities) RenameByIdentity();
    }
    Exec(db_, "DELETE FROM schema_version");
    TStatement s(db_, "INSERT INTO schema_version (version) VALUES (?)");
    s.Bind(1, int64_t(version));
    s.Step();
    tx.Commit();
  }

  // Every stored row named by its round's identity; of several rows of one round (uploaded under
  // other names before), the first takes it and the others keep their digest.
  void RenameByIdentity() {
    TStatement rows(db_, "SELECT id, replay FROM results ORDER BY id");
    while (rows.Step()) {
      const std::string identity = StoredIdentity(rows.Text(1));
      if (identity.empty()) continue;
      TStatement u(db_, "UPDATE results SET digest = ? WHERE id = ? AND NOT EXISTS (SELECT 1 FROM results WHERE digest = ?)");
      u.Bind(1, identity).Bind(2, rows.Int(0)).Bind(3, identity);
      u.Step();
    }
  }

  TStoreOptions options_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  std::mutex batchMutex_;
  std::condition_variable batchDone_;
  std::vector<TPending*> pending_;
  bool leading_ = false;
  std::mutex readMutex_;
  std::condition_variable readFree_;
  std::vector<sqlite3*> readers_, free_;
};

}  // namespace

std::unique_ptr<TStore> OpenSqliteStore(const std::string& path, const TStoreOptions& options) {
  return std::make_unique<TSqliteStore>(path, options);
}

}  // namespace wv::hof
