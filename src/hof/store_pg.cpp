// The PostgreSQL store: a small pool of connections. Every result is committed before the server
// answers for it; times come from the database's clock, so several servers on one database judge
// sessions and rank rows alike.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

#include "hof/store.h"

namespace wv::hof {

namespace {

constexpr const char* kNowMs = "(extract(epoch from clock_timestamp()) * 1000)::bigint";
constexpr const char* kRowColumns = "id, board, name, score, code, created_ms";
constexpr int kPoolSize = 8;

class TResult {
 public:
  explicit TResult(PGresult* r) : r_(r) {}
  ~TResult() { PQclear(r_); }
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

class TConnection {
 public:
  explicit TConnection(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) {
      std::string why = PQerrorMessage(c_);
      PQfinish(c_);
      c_ = nullptr;
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      throw TStoreError("Die PostgreSQL-Datenbank ist nicht erreichbar: " + why);
    }
    PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
  }
  ~TConnection() { PQfinish(c_); }
  void Repair() {
    if (PQstatus(c_) == CONNECTION_BAD) PQreset(c_);
  }

  // Several statements without parameters.
  void Script(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    const ExecStatusType st = PQresultStatus(r);
    std::string why = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!why.empty()) throw TStoreError("Datenbankfehler: " + why);
  }

  TResult Run(const std::string& sql, const TParams& p = {}, bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < p.Values.size(); ++i) {
      values.push_back(p.Null[i] ? nullptr : p.Values[i].data());
      lengths.push_back(int(p.Values[i].size()));
      formats.push_back(p.Binary[i] ? 1 : 0);
    }
    PGresult* r = PQexecParams(c_, sql.c_str(), int(values.size()), nullptr, values.data(), lengths.data(),
                               formats.data(), binaryResult ? 1 : 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      std::string why = PQresultErrorMessage(r);
      PQclear(r);
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      throw TStoreError("Datenbankfehler: " + why);
    }
    return TResult(r);
  }

 private:
  PGconn* c_;
};

struct TTransaction {
  explicit TTransaction(TConnection& c) : conn(c) { conn.Run("BEGIN"); }
  void Commit() {
    conn.Run("COMMIT");
    done = true;
  }
  ~TTransaction() {
    if (!done) {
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

std::optional<TStoredRow> RowOn(TConnection& c, int64_t id) {
  TResult r = c.Run(std::string("SELECT ") + kRowColumns + " FROM results WHERE id = $1", TParams().Add(id));
  if (r.Rows() == 0) return std::nullopt;
  TStoredRow row = ReadRow(r, 0);
  TResult rank = c.Run(
      "SELECT COUNT(*) FROM results WHERE board = $1 AND (score > $2 OR (score = $2 AND id < $3))",
      TParams().Add(row.Board).Add(row.Score).Add(row.Id));
  row.Rank = rank.Int(0, 0) + 1;
  return row;
}

class TPostgresStore : public TStore {
 public:
  explicit TPostgresStore(const std::string& conninfo) {
    for (int i = 0; i < kPoolSize; ++i) pool_.push_back(std::make_unique<TConnection>(conninfo));
    Migrate();
  }

  TSubmitResult Submit(const TNewRow& row, int64_t windowMs) override {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    TSubmitResult out;
    {
      TTransaction tx(c);
      TResult dup = c.Run("SELECT id FROM results WHERE digest = $1", TParams().Add(row.Digest));
      if (dup.Rows() > 0) {
        out.Row = *RowOn(c, dup.Int(0, 0));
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
        if (!row.Session.empty())
          c.Run("UPDATE sessions SET result_id = $1 WHERE id = $2", TParams().Add(id).Add(row.Session));
        out.Row = *RowOn(c, id);
        tx.Commit();
        out.Inserted = true;
        return out;
      }
    }
    // Another server stored the same recording (or used the session) a moment ago.
    TResult dup = c.Run("SELECT id FROM results WHERE digest = $1", TParams().Add(row.Digest));
    if (dup.Rows() > 0) {
      out.Row = *RowOn(c, dup.Int(0, 0));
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

  TScoresPage Scores(const std::string& board, int64_t sinceMs, int64_t offset, int64_t limit) override {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    TScoresPage page;
    // One snapshot for the count and the rows.
    TTransaction tx(c);
    c.Run("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    page.Total = c.Run("SELECT COUNT(*) FROM results WHERE board = $1 AND created_ms >= $2",
                       TParams().Add(board).Add(sinceMs))
                     .Int(0, 0);
    TResult r = c.Run(std::string("SELECT ") + kRowColumns +
                          " FROM results WHERE board = $1 AND created_ms >= $2 ORDER BY score DESC, id LIMIT $3 OFFSET $4",
                      TParams().Add(board).Add(sinceMs).Add(limit).Add(offset));
    for (int i = 0; i < r.Rows(); ++i) {
      TStoredRow row = ReadRow(r, i);
      row.Rank = offset + i + 1;
      page.Rows.push_back(std::move(row));
    }
    tx.Commit();
    return page;
  }

  std::optional<TStoredRow> Row(int64_t id) override {
    TLease lease(*this);
    return RowOn(lease.Conn(), id);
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
  class TLease {
   public:
    explicit TLease(TPostgresStore& s) : store_(s) {
      std::unique_lock lock(store_.mutex_);
      store_.freed_.wait(lock, [&] { return !store_.pool_.empty(); });
      conn_ = std::move(store_.pool_.back());
      store_.pool_.pop_back();
      conn_->Repair();
    }
    ~TLease() {
      std::lock_guard lock(store_.mutex_);
      store_.pool_.push_back(std::move(conn_));
      store_.freed_.notify_one();
    }
    TConnection& Conn() { return *conn_; }

   private:
    TPostgresStore& store_;
    std::unique_ptr<TConnection> conn_;
  };

  void Migrate() {
    TLease lease(*this);
    TConnection& c = lease.Conn();
    TTransaction tx(c);
    // Servers starting together migrate one after the other.
    c.Run("SELECT pg_advisory_xact_lock(2003264098)");
    c.Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    TResult r = c.Run("SELECT version FROM schema_version");
    int version = r.Rows() ? int(r.Int(0, 0)) : 0;
    const auto& steps = Migrations();
    if (version > int(steps.size()))
      throw TStoreError("Die Datenbank hat das Schema " + std::to_string(version) +
                        ", neuer als dieses Programm (" + std::to_string(steps.size()) + ").");
    if (version == int(steps.size())) return;
    for (; version < int(steps.size()); ++version) c.Script(steps[size_t(version)].Postgres);
    c.Run("DELETE FROM schema_version");
    c.Run("INSERT INTO schema_version (version) VALUES ($1)", TParams().Add(int64_t(version)));
    tx.Commit();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<TConnection>> pool_;
};

}  // namespace

std::unique_ptr<TStore> OpenPostgresStore(const std::string& conninfo) {
  return std::make_unique<TPostgresStore>(conninfo);
}

}  // namespace wv::hof
