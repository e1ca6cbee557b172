// The PostgreSQL store: a pool of connections, made as they are needed. Every result is committed
// before the server answers for it; times come from the database's clock, so several servers on
// one database judge sessions and rank rows alike. No call waits on the database beyond its time
// limit: connecting, waiting for a free connection and every statement share one deadline, and a
// connection that ran into it is dropped (the database may be stalled; the next call connects
// anew).
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "hof/recording.h"
#include "hof/store.h"

namespace wv::hof {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNowMs = "(extract(epoch from clock_timestamp()) * 1000)::bigint";
constexpr const char* kRowColumns = "id, board, name, score, code, created_ms";

class TResult {
 public:
  explicit TResult(PGresult* r) : r_(r) {}
  ~TResult() { PQclear(r_); }
  TResult(TResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
  int Rows() const { return PQntuples(r_); }
  bool Null(int row, int c) const { return PQgetisnull(r_, row, c); }
  std::string Text(int row, int c) const { return std::string(PQgetvalue(r_, row, c), size_t(PQgetlength(r_, row, c))); }
  int64_t Int(int row, int c) const { return std::stoll(PQgetvalue(r_, row, c)); }

 private:
  PGresult* r_;
};

// Parameters as text, or one bytea as binary.
struct TParams {
  std::vector<std::string> Values;
  std::vector<bool> Null, Binary;
  TParams& Add(const std::string& v, bool binary = false) {
    Values.push_back(v);
    Null.push_back(false);
    Binary.push_back(binary);
    return *this;
  }
  TParams& Add(int64_t v) { return Add(std::to_string(v)); }
  TParams& AddNull() {
    Values.emplace_back();
    Null.push_back(true);
    Binary.push_back(false);
    return *this;
  }
};

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TStoreFailure FailureOf(const char* sqlstate) {
  const std::string st = sqlstate ? sqlstate : "";
  if (st == "53100") return TStoreFailure::Full;                       // disk_full
  if (st == "25006" || st == "42501") return TStoreFailure::ReadOnly;  // read-only transaction, no privilege
  if (st == "57014" || st == "55P03") return TStoreFailure::TimedOut;  // statement or lock timeout
  if (st.rfind("08", 0) == 0 || st.rfind("57P", 0) == 0 || st == "53300") return TStoreFailure::Unreachable;
  return TStoreFailure::Other;
}

class TConnection {
 public:
  TConnection(const std::string& conninfo, int64_t timeoutMs) {
    const std::string seconds = std::to_string(std::max<int64_t>(2, (timeoutMs + 999) / 1000));
    // The server itself cancels a statement that runs past the time limit, too.
    const std::string options = "-c statement_timeout=" + std::to_string(timeoutMs);
    const char* keys[] = {"dbname", "connect_timeout", "options", "keepalives_idle", "application_name", nullptr};
    const char* values[] = {conninfo.c_str(), seconds.c_str(), options.c_str(), "30", "wynball-hof", nullptr};
    c_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c_) != CONNECTION_OK) {
      std::string why = Trimmed(PQerrorMessage(c_));
      PQfinish(c_);
      c_ = nullptr;
      throw TStoreError("PostgreSQL cannot be reached: " + why, TStoreFailure::Unreachable);
    }
    PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
  }
  ~TConnection() { PQfinish(c_); }
  bool Broken() const { return broken_ || PQstatus(c_) != CONNECTION_OK; }
  void SetDeadline(Clock::time_point d) { deadline_ = d; }

  TResult Run(const std::string& sql, const TParams& p = {}, bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < p.Values.size(); ++i) {
      values.push_back(p.Null[i] ? nullptr : p.Values[i].data());
      lengths.push_back(int(p.Values[i].size()));
      formats.push_back(p.Binary[i] ? 1 : 0);
    }
    const int sent = p.Values.empty() && !binaryResult
                         ? PQsendQuery(c_, sql.c_str())
                         : PQsendQueryParams(c_, sql.c_str(), int(values.size()), nullptr, values.data(),
                                             lengths.data(), formats.data(), binaryResult ? 1 : 0);
    if (!sent) Lost("PostgreSQL: " + Trimmed(PQerrorMessage(c_)), TStoreFailure::Unreachable);
    // Waits for the answer until the deadline; the last result of the statements counts, the
    // first error wins.
    PGresult* last = nullptr;
    std::string error;
    TStoreFailure kind = TStoreFailure::Other;
    while (true) {
      while (PQisBusy(c_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) {
          PQclear(last);
          Lost("PostgreSQL gave no answer within the time limit", TStoreFailure::TimedOut);
        }
        pollfd fd{PQsocket(c_), POLLIN, 0};
        const int ready = poll(&fd, 1, int(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
          PQclear(last);
          Lost("PostgreSQL: waiting for the answer failed", TStoreFailure::Unreachable);
        }
        if (ready > 0 && !PQconsumeInput(c_)) {
          PQclear(last);
          Lost("PostgreSQL: " + Trimmed(PQerrorMessage(c_)), TStoreFailure::Unreachable);
        }
      }
      PGresult* r = PQgetResult(c_);
      if (!r) break;
      const ExecStatusType st = PQresultStatus(r);
      if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && error.empty()) {
        error = Trimmed(PQresultErrorMessage(r));
        kind = FailureOf(PQresultErrorField(r, PG_DIAG_SQLSTATE));
      }
      PQclear(last);
      last = r;
    }
    if (!error.empty()) {
      PQclear(last);
      if (PQstatus(c_) != CONNECTION_OK) broken_ = true;
      throw TStoreError("PostgreSQL: " + error, kind);
    }
    if (!last) Lost("PostgreSQL: no result", TStoreFailure::Unreachable);
    return TResult(last);
  }

 private:
  [[noreturn]] void Lost(const std::string& why, TStoreFailure kind) {
    broken_ = true;
    throw TStoreError(why, kind);
  }

  PGconn* c_ = nullptr;
  bool broken_ = false;
  Clock::time_point deadline_ = Clock::time_point::max();
};

struct TTransaction {
  explicit TTransaction(TConnection& c) : conn(c) { conn.Run("BEGIN"); }
  void Commit() {
    conn.Run("COMMIT");
    done = true;
  }
  ~TTransaction() {
    if (!done && !conn.Broken()) {
      try {
        conn.Run("ROLLBACK");
      } catch (const TStoreError&) {
      }
    }
  }
  TConnection& conn;
  bool done = false;
};

TStoredRow ReadRow(const TResult& r, int row) {
  TStoredRow out;
  out.Id = r.Int(row, 0);
  out.Board = r.Text(row, 1);
  out.Name = r.Text(row, 2);
  out.Score = int32_t(r.Int(row, 3));
  out.Code = r.Text(row, 4);
  out.CreatedMs = r.Int(row, 5);
  return out;
}

// A row with its rank, in one statement.
std::optional<TStoredRow> RowOn(TConnection& c, int64_t id, int64_t sinceMs) {
  const bool period = sinceMs != INT64_MIN;
  const std::string rank =
      period ? "(SELECT COUNT(*) FROM results t WHERE t.board = r.board AND t.created_ms >= $2"
               " AND (t.score > r.score OR (t.score = r.score AND t.id < r.id)))"
             : "(SELECT COALESCE(SUM(n), 0) FROM board_scores b WHERE b.board = r.board AND b.score > r.score)"
               " + (SELECT COUNT(*) FROM results t WHERE t.board = r.board AND t.score = r.score AND t.id < r.id)";
  TParams p;
  p.Add(id);
  if (period) p.Add(sinceMs);
  TResult res = c.Run(std::string("SELECT r.id, r.board, r.name, r.score, r.code, r.created_ms, ") + rank +
                          " FROM results r WHERE r.id = $1" + (period ? " AND r.created_ms >= $2" : ""),
                      p);
  if (res.Rows() == 0) return std::nullopt;
  TStoredRow row = ReadRow(res, 0);
  row.Rank = res.Int(0, 6) + 1;
  return row;
}

class TPostgresStore : public TStore {
 public:
  TPostgresStore(const std::string& conninfo, const TStoreOptions& options)
      : conninfo_(conninfo), options_(options), slots_(std::max(1, options.Pool)) {
    // Found now rather than at the first upload: a database this user may not write to (a
    // read-only transaction mode, a standby, missing privileges).
    try {
      Migrate();
      TLease lease(*this);
      TConnection& c = lease.Conn();
      TTransaction tx(c);
      c.Run("UPDATE schema_version SET version = version");
      c.Run("LOCK TABLE results, sessions, board_totals, board_scores IN ROW EXCLUSIVE MODE");
    } catch (const TStoreError& e) {
      if (e.Kind() == TStoreFailure::ReadOnly)
        throw TStoreError(std::string("the PostgreSQL database cannot be written (") + e.what() + ")",
                          TStoreFailure::ReadOnly);
      throw;
    }
  }

  TSubmitResult Submit(const TNewRow& row, int64_t windowMs) override {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    TSubmitResult out;
    {
      TTransaction tx(c);
      TResult dup = c.Run("SELECT id FROM results WHERE digest = $1", TParams().Add(row.Digest));
      if (dup.Rows() > 0) {
        out.Row = *RowOn(c, dup.Int(0, 0), INT64_MIN);
        return out;
      }
      if (!row.Session.empty()) {
        // The session's row stays locked until this transaction ends: two servers taking the same
        // session's rounds at once take them one after the other.
        TResult s = c.Run(std::string("SELECT seed, created_ms, result_id, ") + kNowMs +
                              " FROM sessions WHERE id = $1 FOR UPDATE",
                          TParams().Add(row.Session));
        std::optional<TSessionRecord> session;
        int64_t now = 0;
        if (s.Rows() > 0) {
          session = TSessionRecord{uint32_t(s.Int(0, 0)), s.Int(0, 1), !s.Null(0, 2)};
          now = s.Int(0, 3);
        }
        out.Session = JudgeSession(session, row.SessionSeed, row.PlayedMs, now, windowMs);
        if (out.Session != TSessionVerdict::Ok) return out;
      }
      // The board's row of totals is locked until the commit: the inserts of one board, from all
      // servers, commit one after the other, so that the rank counted below (every row committed
      // before is seen) is the row's rank on the board once committed.
      c.Run("UPDATE board_totals SET total = total + 1 WHERE board = $1", TParams().Add(row.Board));
      TParams p;
      p.Add(row.Board).Add(row.Name).Add(row.Score).Add(row.Code).Add(row.Digest);
      if (row.Session.empty()) p.AddNull(); else p.Add(row.Session);
      p.Add(row.PlayedMs).Add(row.Bytes, true);
      TResult ins = c.Run(std::string("INSERT INTO results (board, name, score, code, digest, session, played_ms,"
                                      " replay, created_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, ") +
                              kNowMs + ") ON CONFLICT DO NOTHING RETURNING id",
                          p);
      if (ins.Rows() > 0) {
        const int64_t id = ins.Int(0, 0);
        c.Run("INSERT INTO board_scores (board, score, n) VALUES ($1, $2, 1)"
              " ON CONFLICT (board, score) DO UPDATE SET n = board_scores.n + 1",
              TParams().Add(row.Board).Add(row.Score));
        if (!row.Session.empty())
          c.Run("UPDATE sessions SET result_id = $1 WHERE id = $2", TParams().Add(id).Add(row.Session));
        out.Row = *RowOn(c, id, INT64_MIN);
        tx.Commit();
        out.Inserted = true;
        return out;
      }
    }
    // Another server stored the same round (or used the session) a moment ago.
    TResult dup = c.Run("SELECT id FROM results WHERE digest = $1", TParams().Add(row.Digest));
    if (dup.Rows() > 0) {
      out.Row = *RowOn(c, dup.Int(0, 0), INT64_MIN);
      return out;
    }
    out.Session = TSessionVerdict::Used;
    return out;
  }

  int64_t CreateSession(const std::string& id, uint32_t seed, int64_t windowMs) override {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    c.Run(std::string("DELETE FROM sessions WHERE result_id IS NULL AND created_ms < ") + kNowMs + " - $1",
          TParams().Add(2 * windowMs));
    TResult r = c.Run(std::string("INSERT INTO sessions (id, seed, created_ms) VALUES ($1, $2, ") + kNowMs +
                          ") RETURNING created_ms",
                      TParams().Add(id).Add(int64_t(seed)));
    return r.Int(0, 0);
  }

  std::optional<TSessionRecord> Session(const std::string& id) override {
    TLease lease(*this);
    TResult r = lease.Conn().Run("SELECT seed, created_ms, result_id FROM sessions WHERE id = $1", TParams().Add(id));
    if (r.Rows() == 0) return std::nullopt;
    return TSessionRecord{uint32_t(r.Int(0, 0)), r.Int(0, 1), !r.Null(0, 2)};
  }

  // One statement, so one snapshot and one round trip: the rows, and with a key the number of
  // rows that stand before it (at or before it for "after"), which gives the page's ranks.
  TScoresPage Scores(const TScoresQuery& q) override {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    TScoresPage page;
    const bool backward = q.Before.has_value();
    const auto& key = q.After ? q.After : q.Before;
    std::string sql = std::string("SELECT ") + kRowColumns;
    if (key) {
      const char* tie = q.After ? "id <= $4" : "id < $4";
      sql += q.SinceMs == INT64_MIN
                 ? std::string(", (SELECT COALESCE(SUM(n), 0) FROM board_scores WHERE board = $1 AND score > $3)"
                               " + (SELECT COUNT(*) FROM results WHERE board = $1 AND score = $3 AND ") + tie + ")"
                 : std::string(", (SELECT COUNT(*) FROM results WHERE board = $1 AND created_ms >= $2"
                               " AND (score > $3 OR (score = $3 AND ") + tie + ")))";
    }
    TParams p;
    p.Add(q.Board).Add(q.SinceMs);
    std::string where;
    if (key) {
      where = q.After ? " AND score <= $3 AND (score < $3 OR id > $4)" : " AND score >= $3 AND (score > $3 OR id < $4)";
      p.Add(key->Score).Add(key->Id);
    }
    const std::string order = backward ? " ORDER BY score, id DESC" : " ORDER BY score DESC, id";
    const std::string limit = " LIMIT " + std::to_string(q.Limit + 1) + (key ? "" : " OFFSET " + std::to_string(q.Offset));
    if (q.SinceMs == INT64_MIN) {
      sql += " FROM results WHERE board = $1 AND created_ms >= $2" + where + order + limit;
    } else {
      // Within a period the period's rows are found by time (their ids and scores from the
      // period index) and sorted, then the page's rows are read: the planner would otherwise walk
      // the whole board in rank order, not knowing how few rows the period holds.
      sql += " FROM results WHERE id IN (SELECT id FROM (WITH p AS MATERIALIZED (SELECT id, score FROM results"
             " WHERE board = $1 AND created_ms >= $2) SELECT id, score FROM p WHERE true" +
             where + order + limit + ") AS k)" + order;
    }
    TResult r = c.Run(sql, p);
    for (int i = 0; i < r.Rows(); ++i) page.Rows.push_back(ReadRow(r, i));
    const int64_t beforeKey = key && r.Rows() > 0 ? r.Int(0, 6) : 0;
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
      const int64_t first = q.After ? beforeKey + 1 : backward ? beforeKey - int64_t(page.Rows.size()) + 1 : q.Offset + 1;
      for (size_t k = 0; k < page.Rows.size(); ++k) page.Rows[k].Rank = first + int64_t(k);
    }
    return page;
  }

  int64_t Count(const std::string& board, int64_t sinceMs) override {
    TLease lease(*this);
    if (sinceMs == INT64_MIN) {
      TResult r = lease.Conn().Run("SELECT total FROM board_totals WHERE board = $1", TParams().Add(board));
      return r.Rows() ? r.Int(0, 0) : 0;
    }
    return lease.Conn()
        .Run("SELECT COUNT(*) FROM results WHERE board = $1 AND created_ms >= $2", TParams().Add(board).Add(sinceMs))
        .Int(0, 0);
  }

  std::optional<TStoredRow> Row(int64_t id, int64_t sinceMs) override {
    TLease lease(*this);
    return RowOn(lease.Conn(), id, sinceMs);
  }

  std::optional<TStoredRow> RowByIdentity(const std::string& identity) override {
    TLease lease(*this);
    TResult r = lease.Conn().Run("SELECT id FROM results WHERE digest = $1", TParams().Add(identity));
    if (r.Rows() == 0) return std::nullopt;
    return RowOn(lease.Conn(), r.Int(0, 0), INT64_MIN);
  }

  std::optional<std::string> ReplayBytes(int64_t id) override {
    TLease lease(*this);
    TResult r = lease.Conn().Run("SELECT replay FROM results WHERE id = $1", TParams().Add(id), true);
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  }

  int SchemaVersion() override {
    TLease lease(*this);
    TResult r = lease.Conn().Run("SELECT version FROM schema_version");
    return r.Rows() ? int(r.Int(0, 0)) : 0;
  }

 private:
  // A connection for one call, within the time limit: a free one, or a new one while fewer than
  // the pool's size are open.
  class TLease {
   public:
    explicit TLease(TPostgresStore& s) : store_(s) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(store_.options_.TimeoutMs);
      {
        std::unique_lock lock(store_.mutex_);
        if (!store_.freed_.wait_until(lock, deadline, [&] { return !store_.pool_.empty() || store_.slots_ > 0; }))
          throw TStoreError("PostgreSQL: all " + std::to_string(store_.options_.Pool) +
                                " connections stayed busy for the time limit",
                            TStoreFailure::TimedOut);
        if (!store_.pool_.empty()) {
          conn_ = std::move(store_.pool_.back());
          store_.pool_.pop_back();
        } else {
          --store_.slots_;
        }
      }
      if (!conn_) {
        try {
          conn_ = std::make_unique<TConnection>(store_.conninfo_, store_.options_.TimeoutMs);
        } catch (...) {
          Give();
          throw;
        }
      }
      conn_->SetDeadline(deadline);
    }
    ~TLease() {
      // A connection that broke or ran out of time is dropped; its place is taken anew.
      if (conn_ && conn_->Broken()) conn_.reset();
      if (conn_) conn_->SetDeadline(Clock::time_point::max());
      Give();
    }
    TConnection& Conn() { return *conn_; }

   private:
    void Give() {
      std::lock_guard lock(store_.mutex_);
      if (conn_) store_.pool_.push_back(std::move(conn_));
      else ++store_.slots_;
      store_.freed_.notify_one();
    }
    TPostgresStore& store_;
    std::unique_ptr<TConnection> conn_;
  };

  void Migrate() {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    // Migrating a large table may take longer than a request may.
    c.SetDeadline(Clock::now() + std::chrono::hours(1));
    c.Run("SET statement_timeout = 0");
    TTransaction tx(c);
    // Servers starting together migrate one after the other.
    c.Run("SELECT pg_advisory_xact_lock(2003264098)");
    c.Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    TResult r = c.Run("SELECT version FROM schema_version");
    int version = r.Rows() ? int(r.Int(0, 0)) : 0;
    const auto& steps = Migrations();
    if (version > int(steps.size()))
      throw TStoreError("the database has schema version " + std::to_string(version) +
                        ", newer than this program's (" + std::to_string(steps.size()) + ")");
    if (version < int(steps.size())) {
      for (; version < int(steps.size()); ++version) {
        c.Run(steps[size_t(version)].Postgres);
        if (steps[size_t(version)].Identities) RenameByIdentity(c);
      }
      c.Run("DELETE FROM schema_version");
      c.Run("INSERT INTO schema_version (version) VALUES ($1)", TParams().Add(int64_t(version)));
      tx.Commit();
    }
    c.Run("RESET statement_timeout");
  }

  // As the SQLite store does: every row named by its round's identity, the first of a round's
  // rows taking it.
  static void RenameByIdentity(TConnection& c) {
    int64_t after = 0;
    while (true) {
      TResult rows = c.Run("SELECT id, replay FROM results WHERE id > $1 ORDER BY id LIMIT 500", TParams().Add(after), true);
      if (rows.Rows() == 0) return;
      for (int i = 0; i < rows.Rows(); ++i) {
        // Binary results: the id is 8 bytes, big-endian.
        const std::string raw = rows.Text(i, 0);
        int64_t id = 0;
        for (unsigned char b : raw) id = id * 256 + b;
        after = id;
        const std::string identity = StoredIdentity(rows.Text(i, 1));
        if (identity.empty()) continue;
        c.Run("UPDATE results SET digest = $1 WHERE id = $2 AND NOT EXISTS (SELECT 1 FROM results WHERE digest = $1)",
              TParams().Add(identity).Add(id));
      }
    }
  }

  std::string conninfo_;
  TStoreOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<TConnection>> pool_;
  int slots_;  // connections that may still be made
};

}  // namespace

std::unique_ptr<TStore> OpenPostgresStore(const std::string& conninfo, const TStoreOptions& options) {
  return std::make_unique<TPostgresStore>(conninfo, options);
}

}  // namespace wv::hof
