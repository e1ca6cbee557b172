// The frame timer's frame-rate measurement and activity rules, and the window timer's periods,
// driven by a fake millisecond clock.
#include <gtest/gtest.h>

#include <set>
#include <vector>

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
  // 59 ticks 17 ms apart: 1003 ms after the start the 59th tick closes the period.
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

TEST(FrameTimer, RoundsHalfToEven) {
  struct Case { int ticks; uint32_t elapsed; int32_t want; };
  // 41 ticks over 1000 ms... ticks*1000/elapsed exactly half: 5 ticks in 2000 ms = 2.5 -> 2,
  // 7 ticks in 2000 ms = 3.5 -> 4.
  const Case cases[] = {{5, 2000, 2}, {7, 2000, 4}, {25, 1000, 25}, {1, 1000, 1}};
  for (const Case& c : cases) {
    FakeClock clock;
    TDXTimer timer(clock.Fn());
    timer.SetEnabled(true);
    for (int i = 0; i < c.ticks - 1; ++i) {
      clock.now += 1;
      timer.Idle();
    }
    clock.now += c.elapsed - uint32_t(c.ticks - 1);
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
  for (int i = 0; i < 10; ++i) {  // 10 ticks in the unfinished period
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
  // The period restarted at reactivation; the 10 earlier ticks count in the first new value.
  EXPECT_EQ(timer.FrameRate(), 30);
  timer.SetEnabled(false);
  clock.now += 100;
  timer.Idle();
  EXPECT_EQ(calls, 30);
}

// Frames paced without a vertical blank: the loop ticks the frame timer, does the frame's work,
// sleeps until the pacer's due time (a real sleep comes back a little late) and presents. The
// frame rate the timer measures is the refresh rate itself, whatever the work per frame.
TEST(FramePacer, PacedFramesHitTheRefreshRate) {
  struct Case { uint64_t frequency; int hz; std::vector<uint64_t> workUs; uint64_t oversleepUs; };
  const Case cases[] = {
      {1000000000, 60, {3000}, 0},
      {1000000000, 60, {2000, 25000}, 400},  // every other frame late, made up by the next
      {1000000000, 60, {16000}, 700},
      {1000000, 60, {5000, 9000, 1000}, 100},  // a coarse counter: the period's remainder is carried
      {1000000000, 144, {3000}, 200},
      {1000000000, 75, {12000, 1000}, 0},
  };
  for (const Case& c : cases) {
    const uint64_t perUs = c.frequency / 1000000;
    uint64_t now = 123456789 * perUs;
    TDXTimer timer([&] { return uint32_t(now / (perUs * 1000)); });
    TFramePacer pacer;
    pacer.SetRate(c.frequency, c.hz);
    std::set<int32_t> rates;  // the values shown after the first two seconds (the first
    int frame = 0;            // measurement also counts the tick that opened it)
    timer.OnTimer = [&](int) {
      if (frame >= 2 * c.hz + c.hz / 2) rates.insert(timer.FrameRate());
    };
    timer.SetEnabled(true);
    for (; frame < c.hz * 10; ++frame) {
      timer.Idle();
      now += c.workUs[size_t(frame) % c.workUs.size()] * perUs;
      const uint64_t due = pacer.Due(now);
      ASSERT_GE(due, now);
      if (due > now) now = due + c.oversleepUs * perUs;
    }
    EXPECT_EQ(rates, std::set<int32_t>{c.hz}) << c.hz << " Hz, counter " << c.frequency;
  }
}

TEST(FramePacer, AStallStartsANewTimelineWithoutABurst) {
  TFramePacer pacer;
  pacer.SetRate(1000, 50);  // 20 ticks a frame
  EXPECT_EQ(pacer.Due(1000), 1000u);
  EXPECT_EQ(pacer.Due(1005), 1020u);
  EXPECT_EQ(pacer.Due(1050), 1050u) << "late by less than a period: out at once, the timeline holds";
  EXPECT_EQ(pacer.Due(1051), 1060u);
  EXPECT_EQ(pacer.Due(1300), 1300u) << "a stall: out at once";
  EXPECT_EQ(pacer.Due(1301), 1320u) << "and the next a whole period later, not at once";
  pacer.Restart();
  EXPECT_EQ(pacer.Due(1305), 1305u);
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
  timer.SetEnabled(false);
  clock.now += 5000;
  timer.Poll();
  EXPECT_EQ(ticks, 2);
  timer.SetEnabled(true);  // enabling starts a new period
  clock.now += 999;
  timer.Poll();
  EXPECT_EQ(ticks, 2);
  clock.now += 1;
  timer.Poll();
  EXPECT_EQ(ticks, 3);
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
