// Load on the hall-of-fame server over loopback: clients that each keep one connection and post
// distinct valid recordings (the recorded round of the tests under other names), with the
// verifier's own rate measured in the same run for comparison.
//
//   wynball_hof_load --url http://127.0.0.1:PORT [--clients 50] [--count 500] [--seconds 30]
//                    [--rate R]     sends R requests per second in all, on a fixed schedule
//                                   (without it every client sends as soon as it has its answer)
//                    [--log FILE]   appends "id<TAB>name<TAB>rank" of every 201
//                    [--get FILE]   reads instead: FILE holds "label<TAB>path" lines, which the
//                                   clients GET in turn; latency is reported per label
//                    [--forwarded]  each client sends X-Forwarded-For with an address of its own
//                                   (10.0.X.Y, or --visitors A.B: A.B.X.Y), as a trusted proxy would
//                    [--costly N]   sends costly recordings (N paused frames) that are refused
//   wynball_hof_load --make NAME OUT  writes the recorded round under NAME to OUT
//   wynball_hof_load --make-forged OUT  writes it with one point more than it replays to
//   wynball_hof_load --verifier-rate   prints the verifier's rounds per second on all cores
#include <algorithm>
#include <utility>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hof/recording.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"
#include "scorecode/scorecode.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string Recording() {
  std::ifstream in(std::string(WYNBALL_BENCH_DATA) + "/round.wvr", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The recorded round made another round (of the same score): F2 (music on or off, which the rules
// do not read) pressed before the frames that the bits of `variant` name. A round is named by
// its play, not by its row, so distinct submissions need distinct play.
wv::TReplay Variant(const wv::TReplay& base, uint64_t variant) {
  wv::TReplay r = base;
  std::vector<wv::TReplayEvent> events;
  size_t next = 0;
  for (uint32_t frame = 0; frame < 40 && frame < r.States.size(); ++frame) {
    while (next < r.Events.size() && r.Events[next].Frame < frame) events.push_back(r.Events[next++]);
    if (variant >> frame & 1) events.push_back({frame, wv::TReplayEventKind::Key, 113, 0});
  }
  while (next < r.Events.size()) events.push_back(r.Events[next++]);
  r.Events = std::move(events);
  return r;
}

std::string Renamed(const wv::TReplay& base, const std::string& name, uint64_t variant = 0) {
  wv::TReplay r = Variant(base, variant);
  r.Row->Name = name;
  r.Row->Code.clear();
  wv::MakeScoreCode(name, r.Row->Score, r.Row->Code);
  const std::vector<uint8_t> bytes = wv::EncodeReplay(r);
  return std::string(bytes.begin(), bytes.end());
}

// The recorded round with F4 (pause) pressed before frame 5 and `extra` more frames played in
// pause before F4 again: a small file that the verifier takes long over, and refuses.
std::string Costly(const wv::TReplay& base, size_t extra) {
  wv::TReplay r = base;
  const uint32_t at = 5;
  std::vector<wv::TReplayEvent> events;
  for (const auto& e : r.Events)
    if (e.Frame < at) events.push_back(e);
  events.push_back({at, wv::TReplayEventKind::Key, 115, 0});
  events.push_back({uint32_t(at + extra), wv::TReplayEventKind::Key, 115, 0});
  for (auto e : r.Events)
    if (e.Frame >= at) {
      e.Frame += uint32_t(extra);
      events.push_back(e);
    }
  r.Events = std::move(events);
  r.States.insert(r.States.begin() + at, extra, r.States[at]);
  r.Millis.insert(r.Millis.begin() + at, extra, 28);
  const std::vector<uint8_t> bytes = wv::EncodeReplay(r);
  return std::string(bytes.begin(), bytes.end());
}

// Names of capitals only, as the game makes them: LAST + a number in letters.
std::string NameFor(size_t i, uint64_t salt) {
  std::string s = "LOAD";
  uint64_t v = salt * 1000003u + i;
  for (int k = 0; k < 10; ++k) {
    s.push_back(char('A' + v % 26));
    v /= 26;
  }
  return s;
}

double VerifierSecondsPerRound(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  wv::hof::CheckRecording(p, bytes.size());
  int n = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < 2.0 || n < 20) {
    if (wv::hof::CheckRecording(p, bytes.size()).Kind != wv::hof::TRecordingCheck::TKind::Valid) {
      std::cerr << "the recorded round does not verify\n";
      std::exit(1);
    }
    ++n;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return elapsed / n;
}

// Readers: each client GETs the next path of the list on its kept-alive connection.
int Read(const std::string& host, const std::string& port, const std::string& hostport, const std::string& file,
         size_t clients, size_t count, double seconds, double pace) {
  std::vector<std::pair<std::string, std::string>> paths;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) paths.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  if (paths.empty()) {
    std::cerr << file << " holds no paths\n";
    return 2;
  }
  std::atomic<size_t> nextIndex{0};
  std::mutex mutex;
  std::map<std::string, std::vector<double>> latencies;
  std::map<int, size_t> statuses;
  size_t failures = 0;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (size_t c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      asio::io_context ioc;
      std::optional<beast::tcp_stream> stream;
      beast::flat_buffer buffer;
      while (Clock::now() < deadline) {
        const size_t i = nextIndex.fetch_add(1);
        if (i >= count) break;
        if (pace > 0) std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                                std::chrono::duration<double>(double(i) / pace)));
        const auto& [label, path] = paths[i % paths.size()];
        try {
          if (!stream) {
            stream.emplace(ioc);
            tcp::resolver resolver(ioc);
            stream->connect(resolver.resolve(host, port));
          }
          http::request<http::empty_body> req(http::verb::get, path, 11);
          req.set(http::field::host, hostport);
          const auto t0 = Clock::now();
          stream->expires_after(std::chrono::seconds(30));
          http::write(*stream, req);
          http::response<http::string_body> res;
          http::read(*stream, buffer, res);
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          std::lock_guard lock(mutex);
          latencies[label].push_back(ms);
          ++statuses[res.result_int()];
          if (!res.keep_alive()) stream.reset();
        } catch (const std::exception&) {
          std::lock_guard lock(mutex);
          ++failures;
          stream.reset();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  size_t total = 0;
  for (auto& [label, l] : latencies) {
    std::sort(l.begin(), l.end());
    auto pct = [&](double p) { return l[std::min(l.size() - 1, size_t(p * double(l.size())))]; };
    std::printf("GET %-28s n=%-6zu p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms\n", label.c_str(), l.size(), pct(0.5), pct(0.99),
                pct(1.0));
    total += l.size();
  }
  std::printf("readers: %zu requests in %.1f s (%.0f/s) from %zu clients; answers:", total, elapsed,
              double(total) / elapsed, clients);
  for (auto& [status, n] : statuses) std::printf(" %d x%zu", status, n);
  std::printf(", connection failures %zu\n", failures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string url, log;
  size_t clients = 50, count = 500;
  double seconds = 30, pace = 0;
  bool forwarded = false;
  std::string getFile;
  size_t costly = 0;           // > 0: every recording is made costly with this many paused frames
  std::string visitors = "10.0";  // the first two parts of the addresses sent with --forwarded
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string base = Recording();
  wv::TReplayReadResult read = wv::DecodeReplay(reinterpret_cast<const uint8_t*>(base.data()), base.size());
  if (read.Error != wv::TReplayError::None || !read.Replay.Row) {
    std::cerr << "tests/unit/data/round.wvr is no recording with a row\n";
    return 1;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        std::cerr << a << " needs a value\n";
        std::exit(2);
      }
      return args[++i];
    };
    if (a == "--make") {
      const std::string name = next(), out = next();
      std::ofstream(out, std::ios::binary) << Renamed(read.Replay, name);
      return 0;
    }
    if (a == "--make-variant") {
      // Another round (the variant's number), under NAME.
      const uint64_t variant = std::stoull(next());
      const std::string name = next(), out = next();
      std::ofstream(out, std::ios::binary) << Renamed(read.Replay, name, variant);
      return 0;
    }
    if (a == "--make-forged") {
      // The recorded round claiming one point more than it replays to.
      wv::TReplay r = read.Replay;
      r.FinalScore += 1;
      r.Row->Score += 1;
      r.Row->Code.clear();
      wv::MakeScoreCode(r.Row->Name, r.Row->Score, r.Row->Code);
      const std::vector<uint8_t> bytes = wv::EncodeReplay(r);
      std::ofstream(next(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      return 0;
    }
    if (a == "--make-costly") {
      const size_t extra = std::stoul(next());
      std::ofstream(next(), std::ios::binary) << Costly(read.Replay, extra);
      return 0;
    }
    if (a == "--check") {
      // How the server's check takes a file, and how long the verifier needs for it.
      std::ifstream in(next(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      const auto t0 = Clock::now();
      const wv::hof::TRecordingCheck c = wv::hof::CheckRecording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      std::printf("%zu bytes, kind %d, %.1f ms: %s\n", bytes.size(), int(c.Kind),
                  std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), c.Message.c_str());
      return 0;
    }
    if (a == "--verifier-rate") {
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      std::printf("%.2f\n", cores / VerifierSecondsPerRound(base));
      return 0;
    }
    if (a == "--url") url = next();
    else if (a == "--clients") clients = std::stoul(next());
    else if (a == "--count") count = std::stoul(next());
    else if (a == "--seconds") seconds = std::stod(next());
    else if (a == "--log") log = next();
    else if (a == "--rate") pace = std::stod(next());
    else if (a == "--forwarded") forwarded = true;
    else if (a == "--get") getFile = next();
    else if (a == "--costly") costly = std::stoul(next());
    else if (a == "--visitors") visitors = next();
    else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  const std::string prefix = "http://";
  if (url.rfind(prefix, 0) != 0) {
    std::cerr << "--url http://HOST:PORT is needed\n";
    return 2;
  }
  const std::string hostport = url.substr(prefix.size(), url.find('/', prefix.size()) - prefix.size());
  const std::string host = hostport.substr(0, hostport.rfind(':')), port = hostport.substr(hostport.rfind(':') + 1);

  if (!getFile.empty()) return Read(host, port, hostport, getFile, clients, count, seconds, pace);

  const uint64_t salt = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  std::vector<std::string> bodies(count), names(count);
  for (size_t i = 0; i < count; ++i) {
    names[i] = NameFor(i, salt);
    const uint64_t variant = (salt * 2654435761u + i) & ((uint64_t(1) << 40) - 1);
    bodies[i] = costly ? Costly(Variant(read.Replay, variant), costly) : Renamed(read.Replay, names[i], variant);
  }

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const double perRound = VerifierSecondsPerRound(base);

  std::atomic<size_t> nextIndex{0};
  std::mutex mutex;
  std::vector<double> latencies;
  std::map<int, size_t> statuses;
  size_t failures = 0;
  FILE* logFile = log.empty() ? nullptr : std::fopen(log.c_str(), "a");
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (size_t c = 0; c < clients; ++c) {
    const std::string visitor = visitors + "." + std::to_string(c / 250) + "." + std::to_string(c % 250 + 1);
    threads.emplace_back([&, visitor] {
      asio::io_context ioc;
      std::optional<beast::tcp_stream> stream;
      beast::flat_buffer buffer;
      while (Clock::now() < deadline) {
        const size_t i = nextIndex.fetch_add(1);
        if (i >= count) break;
        if (pace > 0) std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                                std::chrono::duration<double>(double(i) / pace)));
        try {
          if (!stream) {
            stream.emplace(ioc);
            tcp::resolver resolver(ioc);
            stream->connect(resolver.resolve(host, port));
          }
          http::request<http::string_body> req(http::verb::post, "/api/replays", 11);
          req.set(http::field::host, hostport);
          req.set(http::field::content_type, "application/octet-stream");
          if (forwarded) req.set("X-Forwarded-For", visitor);
          req.body() = bodies[i];
          req.prepare_payload();
          const auto t0 = Clock::now();
          stream->expires_after(std::chrono::seconds(30));
          http::write(*stream, req);
          http::response<http::string_body> res;
          http::read(*stream, buffer, res);
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          std::lock_guard lock(mutex);
          latencies.push_back(ms);
          ++statuses[res.result_int()];
          if (res.result_int() == 201 && logFile) {
            const size_t at = res.body().find("\"id\":");
            const size_t rankAt = res.body().find("\"rank\":");
            std::fprintf(logFile, "%s\t%s\t%s\n", res.body().substr(at + 5, res.body().find(',', at) - at - 5).c_str(),
                         names[i].c_str(), res.body().substr(rankAt + 7, res.body().find_first_of(",}", rankAt) - rankAt - 7).c_str());
            std::fflush(logFile);
          }
          if (!res.keep_alive()) stream.reset();
        } catch (const std::exception&) {
          std::lock_guard lock(mutex);
          ++failures;
          stream.reset();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  if (logFile) std::fclose(logFile);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * double(latencies.size())))]; };
  const size_t verified = statuses[201] + statuses[200];
  const double rate = double(verified) / elapsed, verifierRate = cores / perRound;
  std::printf("verifier: %.2f ms per round, %.1f rounds/s on %u cores\n", perRound * 1000, verifierRate, cores);
  std::printf("server: %zu verified submissions in %.2f s = %.1f/s (%.0f %% of the verifier's rate), %zu clients",
              verified, elapsed, rate, 100 * rate / verifierRate, clients);
  if (pace > 0) std::printf(", offered %.1f/s", pace);
  std::printf("\n");
  std::printf("latency: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", pct(0.50), pct(0.99), pct(1.0));
  std::printf("answers:");
  for (auto& [status, n] : statuses) std::printf(" %d x%zu", status, n);
  std::printf(", connection failures %zu\n", failures);
  return 0;
}
