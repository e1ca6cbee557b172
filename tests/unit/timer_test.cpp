// The frame timer's frame-rate measurement and activity rules, the pacing of frames, and the
// window timer's periods, driven by a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/random.h"
#include "media/timer.h"

namespace wv {
namespace {

struct FakeClock {
  uint32_t now = 5000;
  TMillisecondClock Fn() {
    return [this] { return now; };
  }
};

TEST(FrameTimer, FrameRateIsTicksPerSecondOfTheLastFullPeriod) {
  FakeClock clock;
  TDXTimer timer(clock.Fn());
  int calls = 0;
  timer.OnTimer = [&](int) { ++calls; };
  timer.SetEnabled(true);
  // The period begins at the start; 58 ticks 17 ms apart stay within its first second, the 59th
  // at 1003 ms closes it.
  for (int i = 0; i < 58; ++i) {
    clock.now += 17;
    timer.Idle();
    EXPECT_EQ(timer.FrameRate(), 0) << "no value during the first second";
  }
  clock.now += 17;
  timer.Idle();
  EXPECT_EQ(calls, 59);
  EXPECT_EQ(timer.FrameRate(), 59);  // 59 * 1000 / 1003 = 58.8
}

// A start (the timer enabled, its window active again) begins a new period at that moment and
// keeps the ticks counted before it: the first measurement after it includes them. The start-up
// frame ticked once before the timer was stopped, and a timer started from a key press ticks at
// once, in the millisecond of the start; so at 60 frames a second the first reading of a round
// started three seconds later is 62, and then 60.
TEST(FrameTimer, TheFirstPeriodAfterAStartIncludesTheTicksCountedBefore) {
  FakeClock clock;
  TDXTimer timer(clock.Fn());
  timer.SetEnabled(true);
  timer.Idle();  // the start-up frame
  timer.SetEnabled(false);
  clock.now += 3000;
  timer.SetEnabled(true);
  std::vector<int32_t> rates;
  uint64_t us = uint64_t(clock.now) * 1000;
  for (int frame = 0; frame <= 180; ++frame) {
    clock.now = uint32_t(us / 1000);
    timer.Idle();
    if (rates.empty() || rates.back() != timer.FrameRate()) rates.push_back(timer.FrameRate());
    us += 16667;
  }
  EXPECT_EQ(rates, (std::vector<int32_t>{0, 62, 60}));
}

TEST(FrameTimer, RoundsHalfToEven) {
  struct Case { int ticks; uint32_t elapsed; int32_t want; };
  // ticks*1000/elapsed exactly half: 3 ticks in 1200 ms = 2.5 -> 2, 15 = 12.5 -> 12, 21 = 17.5 -> 18.
  const Case cases[] = {{3, 1200, 2}, {15, 1200, 12}, {21, 1200, 18}, {25, 1000, 25}};
  for (const Case& c : cases) {
    FakeClock clock;
    TDXTimer timer(clock.Fn());
    timer.SetEnabled(true);  // the period begins here
    const uint32_t start = clock.now;
    // All but the last tick within the period's first second, the last one closing it.
    for (int i = 1; i < c.ticks; ++i) {
      clock.now = start + uint32_t(i * 998 / (c.ticks - 1));
      timer.Idle();
    }
    clock.now = start + c.elapsed;
    timer.Idle();
    EXPECT_EQ(timer.FrameRate(), c.want) << c.ticks << " in " << c.elapsed;
  }
}

TEST(FrameTimer, IntervalLimitsTicks) {
  FakeClock clock;
  TDXTimer timer(clock.Fn());
  int calls = 0;
  timer.OnTimer = [&](int) { ++calls; };
  timer.SetInterval(40);
  timer.SetEnabled(true);
  for (int ms = 0; ms < 2000; ++ms) {
    ++clock.now;
    timer.Idle();
  }
  EXPECT_EQ(calls, 50);
  EXPECT_EQ(timer.FrameRate(), 25);
}

TEST(FrameTimer, NoTicksWhileInactiveAndTheMeasurementRestartsOnReturn) {
  FakeClock clock;
  TDXTimer timer(clock.Fn());
  int calls = 0;
  timer.OnTimer = [&](int) { ++calls; };
  timer.SetEnabled(true);
  for (int i = 0; i < 10; ++i) {  // 10 ticks in a period that the deactivation leaves unfinished
    clock.now += 10;
    timer.Idle();
  }
  timer.SetActive(false);
  EXPECT_FALSE(timer.WantsIdle());
  clock.now += 5000;
  timer.Idle();
  EXPECT_EQ(calls, 10);
  timer.SetActive(true);
  for (int i = 0; i < 20; ++i) {
    clock.now += 50;
    timer.Idle();
  }
  // The period restarted at the return and ran 1000 ms: its 20 ticks and the 10 before the
  // deactivation make 30 a second. The 5 s in the background are in no period.
  EXPECT_EQ(timer.FrameRate(), 30);
  timer.SetEnabled(false);
  clock.now += 100;
  timer.Idle();
  EXPECT_EQ(calls, 30);
}

// A loop that got no time for half a second or more (the process stopped, the machine swapping)
// starts the measurement over at the tick after the gap, as a window coming back does: the period
// that follows measures the frames as they come again instead of the gap, whose rate would make
// every frame of the next second advance many times its time. Frames 20 ms apart (50 a second);
// right after a measurement one more tick, then the gap.
TEST(FrameTimer, AGapOfHalfASecondStartsTheMeasurementOver) {
  struct Case { uint32_t gap; bool restarted; int32_t firstRate; };
  const Case cases[] = {
      {120, false, 45},  // a hiccup: the period holds it and measures 45 (47 ticks in 1040 ms)
      {499, false, 26},  // just short of the mark: 27 ticks in 1019 ms, the next second runs twice too fast
      {500, true, 52},   // the period begins after the gap: its 50 ticks and the 2 before make 52
      {3000, true, 52},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    TDXTimer timer(clock.Fn());
    std::vector<uint32_t> restarts;
    timer.OnRestart = [&](uint32_t now) { restarts.push_back(now); };
    timer.SetEnabled(true);
    for (int i = 0; i < 50; ++i) {
      clock.now += 20;
      timer.Idle();
    }
    ASSERT_EQ(timer.FrameRate(), 50);
    clock.now += 20;
    timer.Idle();
    clock.now += c.gap;
    const uint32_t afterGap = clock.now;
    timer.Idle();
    while (timer.FrameRate() == 50) {
      clock.now += 20;
      timer.Idle();
    }
    EXPECT_EQ(timer.FrameRate(), c.firstRate) << c.gap;
    EXPECT_EQ(restarts.size(), c.restarted ? 2u : 1u) << c.gap;
    if (c.restarted && restarts.size() == 2) {
      EXPECT_EQ(restarts[1], afterGap) << c.gap;
    }
  }
}

// Frames paced without a vertical blank, as the game's loop runs them on a simulated clock: the
// frame timer ticks, the frame is composed, waits for the pacer's due time (waking a little
// late), goes out, and presenting it takes a while before the loop ticks again. At random the
// machine stalls (another process, a page fault) in the work, in the wait or in presenting.
// Whatever happens, no frame goes out sooner than a refresh period after the one before; on a
// machine that keeps up the measured frame rate is the refresh rate itself, and stalls can only
// lower it, except that a period opened by a tick that a stall delayed may count one tick more
// than the refresh rate (its frames did not come sooner; its first tick came late).
TEST(FramePacer, NoFrameComesSoonerThanAPeriodAfterTheOneBefore) {
  struct Case {
    uint64_t frequency;
    int hz;
    uint32_t workUs[2];     // a frame's work, uniform in [min, max)
    uint32_t presentUs[2];  // handing the frame to the screen
    uint32_t stallPerMille;  // chance of a stall at each of the three places
    uint32_t stallUs[2];
    bool keepsUp;  // no stalls and work that fits the period: the rate is exactly hz
  };
  const Case cases[] = {
      {1000000000, 60, {1000, 6000}, {2000, 5000}, 0, {0, 1}, true},
      {1000000, 60, {500, 12000}, {1000, 4000}, 0, {0, 1}, true},  // a coarse counter
      {1000000000, 144, {500, 3000}, {500, 2000}, 0, {0, 1}, true},
      {1000000000, 75, {1000, 9000}, {500, 3000}, 0, {0, 1}, true},
      {1000000000, 60, {1000, 6000}, {2000, 5000}, 20, {1000, 40000}, false},
      {1000000000, 60, {500, 2000}, {500, 1500}, 10, {10000, 60000}, false},  // fast, rare long stalls
      {1000000000, 60, {10000, 30000}, {2000, 5000}, 0, {0, 1}, false},  // work beyond the period
      {1000000, 75, {1000, 9000}, {500, 3000}, 50, {100, 20000}, false},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    TRandom rng;
    rng.Seed(seed++);
    auto uniform = [&](const uint32_t range[2]) { return range[0] + uint32_t(rng.Random(int32_t(range[1] - range[0]))); };
    auto stall = [&]() -> uint64_t {
      return uint32_t(rng.Random(1000)) < c.stallPerMille ? uniform(c.stallUs) : 0;
    };
    const uint64_t perUs = c.frequency / 1000000;
    uint64_t now = 987654321 * perUs;
    TDXTimer timer([&] { return uint32_t(now / (perUs * 1000)); });
    TFramePacer pacer;
    pacer.SetRate(c.frequency, c.hz);
    ASSERT_GE(pacer.Period() * uint64_t(c.hz), c.frequency) << "the period is never short";
    std::vector<int32_t> rates;  // every value measured after the first
    std::vector<uint64_t> gapsUs;
    int32_t seen = 0;
    timer.OnTimer = [&](int) {
      if (timer.FrameRate() != seen && seen != 0) rates.push_back(timer.FrameRate());
      if (timer.FrameRate() != seen) seen = timer.FrameRate();
    };
    timer.SetEnabled(true);
    uint64_t lastOut = 0;
    for (int frame = 0; frame < c.hz * 60; ++frame) {
      timer.Idle();
      now += (uniform(c.workUs) + stall()) * perUs;
      const uint64_t due = pacer.Due(now);
      ASSERT_GE(due, now);
      if (due > now) now = due + (uint64_t(rng.Random(30)) + stall()) * perUs;  // a polled wait wakes within 30 us
      pacer.WentOut(now);
      if (frame > 0) {
        ASSERT_GE(now - lastOut, pacer.Period()) << "frame " << frame << " came too soon";
        gapsUs.push_back((now - lastOut) / perUs);
      }
      lastOut = now;
      now += (uniform(c.presentUs) + stall()) * perUs;
    }
    ASSERT_GE(rates.size(), 1u);
    std::sort(gapsUs.begin(), gapsUs.end());
    std::vector<int32_t> sorted = rates;
    std::sort(sorted.begin(), sorted.end());
    const std::string name = std::to_string(c.hz) + "Hz_" + std::to_string(c.frequency) + "_" + std::to_string(seed - 1);
    RecordProperty(name + "_gap_us_min_median_max", std::to_string(gapsUs.front()) + " " +
                                                        std::to_string(gapsUs[gapsUs.size() / 2]) + " " +
                                                        std::to_string(gapsUs.back()));
    RecordProperty(name + "_rate_min_median_max", std::to_string(sorted.front()) + " " +
                                                      std::to_string(sorted[sorted.size() / 2]) + " " +
                                                      std::to_string(sorted.back()));
    if (c.keepsUp) {
      EXPECT_EQ(sorted.front(), c.hz) << name;
      EXPECT_EQ(sorted.back(), c.hz) << name;
    } else {
      EXPECT_LE(sorted.back(), c.hz + 1) << name;
      EXPECT_LE(sorted[sorted.size() / 2], c.hz) << name;
    }
  }
}

TEST(FramePacer, ALateFrameGoesOutAtOnceAndTheNextAWholePeriodAfterIt) {
  TFramePacer pacer;
  pacer.SetRate(1000, 50);  // 20 counter ticks a period
  struct Step { uint64_t ready, due, out; const char* what; };
  const Step steps[] = {
      {1000, 1000, 1000, "the first frame at once"},
      {1005, 1020, 1020, "a period after the one before"},
      {1050, 1050, 1050, "late: out at once"},
      {1051, 1070, 1070, "a whole period after the late one, no catching up"},
      {1075, 1090, 1093, "its wait woke late"},
      {1094, 1113, 1113, "the period counts from when it really went out"},
      {1500, 1500, 1500, "after a stall"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(pacer.Due(s.ready), s.due) << s.what;
    pacer.WentOut(s.out);
  }
  pacer.Restart();
  EXPECT_EQ(pacer.Due(1505), 1505u) << "a new display starts at once";
  pacer.SetRate(1000, 60);
  EXPECT_EQ(pacer.Period(), 17u) << "16.7 rounds up: never sooner than the refresh period";
}

TEST(WindowTimer, TicksEveryIntervalAndRestartsOnlyOnARealChange) {
  FakeClock clock;
  TTimer timer(clock.Fn());
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(1000);
  timer.SetEnabled(true);
  clock.now += 600;
  timer.SetInterval(1000);  // the same value: the period goes on
  clock.now += 400;
  timer.Poll();
  EXPECT_EQ(ticks, 1);
  clock.now += 600;
  timer.SetInterval(100);
  timer.SetInterval(1000);  // a real change: a new period starts now
  clock.now += 999;
  timer.Poll();
  EXPECT_EQ(ticks, 1);
  clock.now += 1;
  timer.Poll();
  EXPECT_EQ(ticks, 2);
}

// Stopping and starting the timer (the round paused and going on) keeps the running second's
// progress: however often it is stopped, it ticks after a second of running time. A new
// interval starts a new second.
TEST(WindowTimer, StoppingKeepsTheSecondsProgress) {
  FakeClock clock;
  TTimer timer(clock.Fn());
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(1000);
  timer.SetEnabled(true);
  // Stopped for 100 ms every 900 ms: 33 times over 33 s of running time.
  for (int i = 0; i < 33; ++i) {
    for (int ms = 0; ms < 900; ms += 10) {
      clock.now += 10;
      timer.Poll();
    }
    timer.SetEnabled(false);
    EXPECT_EQ(timer.ProgressAt(clock.now + 5000), (uint32_t(i + 1) * 900) % 1000);
    clock.now += 100;
    timer.Poll();
    timer.SetEnabled(true);
  }
  EXPECT_EQ(ticks, 29);  // 29.7 s of running time
  timer.SetEnabled(false);
  clock.now += 60000;
  timer.Poll();
  EXPECT_EQ(ticks, 29);
  timer.SetInterval(100);
  timer.SetInterval(1000);
  timer.SetEnabled(true);  // a new interval: a new second from here
  EXPECT_EQ(timer.ProgressAt(clock.now), 0u);
  clock.now += 999;
  timer.Poll();
  EXPECT_EQ(ticks, 29);
  clock.now += 1;
  timer.Poll();
  EXPECT_EQ(ticks, 30);
}

TEST(WindowTimer, ALateLoopGetsOneTickNotABurst) {
  FakeClock clock;
  TTimer timer(clock.Fn());
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetEnabled(true);
  clock.now += 3500;
  for (int i = 0; i < 5; ++i) timer.Poll();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace wv
