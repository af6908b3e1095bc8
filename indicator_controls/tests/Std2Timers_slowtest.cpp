// The two timers: TvcTimer's ticks on the GUI thread, idle while it cannot fire, a change of its
// settings counting from the next sleep, and freed while a tick waits for the GUI thread; TvcMMTimer
// on its own thread, silenced by Enabled, refused periods.
#include "indicator_controls/Std2.h"

#include "platform/win/Clock.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"

#include "tools/testing/QueueWatch.h"
#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Counter : TObject {
    std::atomic<int> count{0};
    std::atomic<int> offMain{0};
    std::atomic<int> onMain{0};
    void Tick(TObject*) {
        ++(GetCurrentThreadId() == MainThreadId() ? onMain : offMain);
        ++count;
    }
};

// Serves the GUI thread's synchronized calls for ms milliseconds.
void Pump(int ms) {
    const std::uint64_t end = MonotonicMs() + static_cast<std::uint64_t>(ms);
    while (MonotonicMs() < end) CheckSynchronize(5);
}

// Serves them until done() holds (or a generous time has passed); whether it held.
bool PumpUntil(const std::function<bool()>& done) {
    return testing_wait::Until([&] {
        CheckSynchronize(1);
        return done();
    });
}

TEST(TvcTimer, TicksOnTheGuiThreadOnlyWhileItCanFire) {
    Counter c;
    TvcTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    const std::uint64_t start = MonotonicMs();
    timer.SetInterval(20);
    timer.SetOnTimer(TNotifyEvent::Bind<&Counter::Tick>(&c));
    EXPECT_TRUE(PumpUntil([&] { return c.count >= 7; }));
    // However late a busy machine serves them: never more than the intervals passed.
    const int ticks = c.count;
    EXPECT_LE(ticks, static_cast<int>((MonotonicMs() - start) / 20));
    EXPECT_EQ(c.offMain, 0);

    struct Case {
        const char* what;
        std::uint32_t interval;
        bool enabled;
        bool handler;
    };
    for (const Case& k : {Case{"interval 0", 0, true, true}, Case{"disabled", 20, false, true},
                          Case{"no handler", 20, true, false}}) {
        timer.SetInterval(k.interval);
        timer.SetEnabled(k.enabled);
        timer.SetOnTimer(k.handler ? TNotifyEvent::Bind<&Counter::Tick>(&c) : TNotifyEvent());
        Pump(30); // a tick already queued may still land
        const int before = c.count;
        Pump(120);
        EXPECT_EQ(c.count, before) << k.what;
        timer.SetInterval(20);
        timer.SetEnabled(true);
        timer.SetOnTimer(TNotifyEvent::Bind<&Counter::Tick>(&c));
        EXPECT_TRUE(PumpUntil([&] { return c.count > before; })) << k.what << ": fires again once it can";
    }
}

// When each tick ran, by the clock.
struct Stamps : TObject {
    std::vector<std::uint64_t> at;
    void Tick(TObject*) { at.push_back(MonotonicMs()); }
};

TEST(TvcTimer, ANewIntervalCountsFromTheNextSleep) {
    Stamps s;
    TvcTimer timer;
    timer.SetInterval(400);
    timer.SetOnTimer(TNotifyEvent::Bind<&Stamps::Tick>(&s));
    ASSERT_TRUE(PumpUntil([&] { return s.at.size() >= 1; }));

    Pump(150); // the worker is well into its next 400 ms sleep
    const std::uint64_t changed = MonotonicMs();
    timer.SetInterval(1200);
    ASSERT_TRUE(PumpUntil([&] { return s.at.size() >= 3; }));
    EXPECT_LT(s.at[1] - changed, 1200u) << "the sleep in progress ends as it began";
    EXPECT_GE(s.at[2] - s.at[1], 1200u) << "the next sleep is the new interval";
}

// A program that sets its handler (or any setting) again more often than the interval still gets
// its ticks: no change restarts the sleep in progress.
TEST(TvcTimer, SettingsChangedMoreOftenThanTheIntervalDoNotHoldTicksBack) {
    Counter c;
    TvcTimer timer;
    timer.SetInterval(100);
    timer.SetOnTimer(TNotifyEvent::Bind<&Counter::Tick>(&c));
    ASSERT_TRUE(PumpUntil([&] { return c.count >= 1; }));
    const int first = c.count;
    const std::uint64_t end = MonotonicMs() + 10000;
    int flip = 0;
    while (c.count < first + 3 && MonotonicMs() < end) {
        timer.SetOnTimer(TNotifyEvent::Bind<&Counter::Tick>(&c));
        timer.SetEnabled(++flip % 4 != 0); // off and on again now and then
        timer.SetEnabled(true);
        Pump(30);
    }
    EXPECT_GE(c.count, first + 3);
}

TEST(TvcTimer, FreedWhileATickWaitsForTheGuiThread) {
    Counter c;
    const TQueueWatch queued(GetCurrentThreadId());
    auto* timer = new TvcTimer;
    timer->SetInterval(5);
    timer->SetOnTimer(TNotifyEvent::Bind<&Counter::Tick>(&c));
    // The GUI thread does not pump: the worker's tick stands queued when the timer goes.
    EXPECT_TRUE(queued.Wait()) << "no tick was queued";
    delete timer;
    EXPECT_EQ(c.count, 0) << "a tick queued before the timer was freed is dropped";
    Pump(30);
    EXPECT_EQ(c.count, 0);
}

TEST(TvcMMTimer, TicksOnItsOwnThreadAndEnabledOnlySilencesIt) {
    Counter c;
    {
        TvcMMTimer timer;
        EXPECT_EQ(timer.Interval(), 1000u);
        EXPECT_EQ(timer.Resolution(), 10u);
        timer.SetInterval(10);
        timer.SetOnTimer(TNotifyEvent::Bind<&Counter::Tick>(&c));
        EXPECT_TRUE(testing_wait::Until([&] { return c.count >= 6; }));
        EXPECT_GT(c.offMain, 0);
        EXPECT_EQ(c.onMain, 0) << "none on the GUI thread";

        timer.SetEnabled(false);
        std::this_thread::sleep_for(20ms);
        const int silenced = c.count;
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(c.count, silenced);
        timer.SetEnabled(true);
        EXPECT_TRUE(testing_wait::Until([&] { return c.count > silenced; })) << "the timer kept running";

        try {
            timer.SetInterval(0);
            ADD_FAILURE() << "a period of 0 is refused";
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message, "10 is not within the valid range");
        }
        timer.SetInterval(10);
    }
    const int atEnd = c.count;
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(c.count, atEnd) << "freed, it calls nothing more";
}

} // namespace
