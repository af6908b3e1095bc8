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

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// When each tick ran, by the clock; a tick can carry out one task handed to it (on the GUI thread,
// inside the tick, while the worker waits for it).
struct Stamps : TObject {
    std::vector<std::uint64_t> at;
    std::atomic<int> offMain{0};
    std::function<void()> then;
    void Tick(TObject*) {
        at.push_back(MonotonicMs());
        if (GetCurrentThreadId() != MainThreadId()) ++offMain;
        if (then) std::exchange(then, nullptr)();
    }
    TNotifyEvent Event() { return TNotifyEvent::Bind<&Stamps::Tick>(this); }
    std::size_t Count() const { return at.size(); }
};

TEST(TvcTimer, TicksOnTheGuiThreadOnlyWhileItCanFire) {
    Stamps s;
    TvcTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    const std::uint64_t start = MonotonicMs();
    timer.SetInterval(20);
    timer.SetOnTimer(s.Event());
    EXPECT_TRUE(PumpUntil([&] { return s.Count() >= 7; }));
    // However late a busy machine serves them: never more than the intervals passed.
    EXPECT_LE(s.Count(), (MonotonicMs() - start) / 20);
    EXPECT_EQ(s.offMain, 0);

    struct Case {
        const char* what;
        std::uint32_t interval;
        bool enabled;
        bool handler;
    };
    for (const Case& k : {Case{"interval 0", 0, true, true}, Case{"disabled", 20, false, true},
                          Case{"no handler", 20, true, false}}) {
        // Made unable to fire inside a tick, so that no further tick can be on its way.
        const std::size_t before = s.Count() + 1;
        s.then = [&] {
            timer.SetInterval(k.interval);
            timer.SetEnabled(k.enabled);
            timer.SetOnTimer(k.handler ? s.Event() : TNotifyEvent());
        };
        ASSERT_TRUE(PumpUntil([&] { return s.Count() >= before; })) << k.what;
        Pump(150);
        EXPECT_EQ(s.Count(), before) << k.what;
        timer.SetInterval(20);
        timer.SetEnabled(true);
        timer.SetOnTimer(s.Event());
        EXPECT_TRUE(PumpUntil([&] { return s.Count() > before; })) << k.what << ": fires again once it can";
    }
}

TEST(TvcTimer, ANewIntervalCountsFromTheNextSleep) {
    Stamps s;
    TvcTimer timer;
    timer.SetInterval(50);
    timer.SetOnTimer(s.Event());
    // Changed inside a tick: the sleep that follows it is the first with the new interval.
    s.then = [&] { timer.SetInterval(600); };
    ASSERT_TRUE(PumpUntil([&] { return s.Count() >= 2; }));
    EXPECT_GE(s.at[1], s.at[0] + 600) << "the next sleep is the new interval";
}

// The common one-shot pattern: the handler disables its timer, the program enables it again later.
// The worker stood still inside that tick, so a whole interval passes before the next one, however
// long the timer was off.
TEST(TvcTimer, AHandlerThatDisablesItsTimerGetsAWholeIntervalWhenEnabledAgain) {
    Stamps s;
    TvcTimer timer;
    timer.SetInterval(300);
    timer.SetOnTimer(s.Event());
    s.then = [&] { timer.SetEnabled(false); };
    ASSERT_TRUE(PumpUntil([&] { return s.Count() >= 1; }));
    // Enabled again well after the sleep that followed the tick would have ended.
    ASSERT_TRUE(PumpUntil([&] { return MonotonicMs() >= s.at[0] + 500; }));
    EXPECT_EQ(s.Count(), 1u);
    const std::uint64_t enabled = MonotonicMs();
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return s.Count() >= 2; }));
    EXPECT_GE(s.at[1], enabled + 300);

    // Disabled outside a tick, during a sleep, and enabled after that sleep would have ended: at once,
    // so no tick is lost to a sleep begun again. Judged by a count: the interval is 60 s by then, so
    // a sleep begun again could not end in time. (The worker begins its sleep a moment after a tick
    // returns; a quarter of a second later it is under way.)
    ASSERT_TRUE(PumpUntil([&] { return MonotonicMs() >= s.at[1] + 250; }));
    timer.SetEnabled(false);
    timer.SetInterval(60000);
    ASSERT_TRUE(PumpUntil([&] { return MonotonicMs() >= s.at[1] + 600; }));
    EXPECT_EQ(s.Count(), 2u);
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return s.Count() >= 3; }));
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

// The scheduler's nice value of each thread of this process, from the system's per-thread files.
std::vector<int> ThreadNiceValues() {
    std::vector<int> nice;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        std::getline(in, line);
        // The name in parentheses may hold blanks: the fields are counted after it, from the third.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue; // ended meanwhile
        std::istringstream fields(line.substr(close + 1));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i)
            if (i == 19) nice.push_back(std::stoi(field));
    }
    return nice;
}

// Ends the test program when a scope is not left in time: a hang is a fault to report.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lk(lock_);
              if (!done_cv_.wait_for(lk, 2 * testing_wait::kGenerous, [this] { return done_; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lk(lock_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// The one-shot pattern that frees the timer, or a handler that frees the form owning it: the tick
// returns, the worker ends and frees itself, and nothing ticks any more.
TEST(TvcTimer, FreedByItsOwnTick) {
    for (const bool viaOwner : {false, true}) {
        const Watchdog watchdog(viaOwner ? "freeing the owner from the tick"
                                         : "freeing the timer from its tick");
        const std::size_t threads = ThreadNiceValues().size();
        Stamps s;
        auto* owner = new TComponent(nullptr);
        auto* timer = new TvcTimer(owner);
        timer->SetInterval(20);
        s.then = [&] {
            if (viaOwner)
                delete owner;
            else
                delete timer;
        };
        timer->SetOnTimer(s.Event());
        ASSERT_TRUE(PumpUntil([&] { return s.Count() >= 1; }));
        if (!viaOwner) delete owner;
        EXPECT_TRUE(PumpUntil([&] { return ThreadNiceValues().size() == threads; }))
            << "the worker ended and freed itself";
        Pump(60);
        EXPECT_EQ(s.Count(), 1u);
    }
}

TEST(TvcTimer, ItsWorkerRunsAtItsPriority) {
    const int base = ThreadNiceValues().front(); // the main thread comes first
    const int lowest = std::min(base + 10, 19);
    auto atLowest = [&] {
        const std::vector<int> nice = ThreadNiceValues();
        return std::count(nice.begin(), nice.end(), lowest);
    };
    const auto before = atLowest();
    Stamps s;
    TvcTimer timer;
    timer.SetPriority(TThreadPriority::tpLowest);
    timer.SetInterval(20);
    timer.SetOnTimer(s.Event());
    EXPECT_TRUE(PumpUntil([&] { return atLowest() == before + 1; }));
    EXPECT_TRUE(PumpUntil([&] { return s.Count() >= 1; }));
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
