// The frame timer's frame-rate measurement and activity rules, and the window timer's periods,
// driven by a fake millisecond clock.
#include <gtest/gtest.h>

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
