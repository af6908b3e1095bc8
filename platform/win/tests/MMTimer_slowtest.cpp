// Multimedia timers on their own threads: periods kept to absolute deadlines, one-shot timers, a
// late tick that fires once, and kills from outside and from the timer's own callback.
#include "platform/win/MMTimer.h"

#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Ticks {
    std::atomic<int> count{0};
    std::atomic<int> slowFirst{0}; // ms the first call sleeps
    std::atomic<bool> killOwn{false}; // the first call kills its own timer
    std::atomic<bool> inside{false};
    std::vector<Clock::time_point> at; // written only by the timer's thread until it is killed
    // Calls that have returned: each call's last touch of this record, so a test that has seen it
    // counted may let the record go even though nothing joined the timer's thread.
    std::atomic<int> finished{0};
};

void Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* t = reinterpret_cast<Ticks*>(user);
    t->inside = true;
    t->at.push_back(Clock::now());
    const int n = ++t->count;
    if (n == 1 && t->slowFirst) std::this_thread::sleep_for(std::chrono::milliseconds(t->slowFirst.load()));
    if (n == 1 && t->killOwn) {
        EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    }
    t->inside = false;
    ++t->finished;
}

// The threads of the process; a timer's own thread is gone once it ended for good.
std::size_t Threads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(MMTimer, PeriodicTicksKeepTheirPhase) {
    Ticks t;
    const Clock::time_point start = Clock::now();
    const UINT id = timeSetEvent(20, 10, Tick, reinterpret_cast<DWORD_PTR>(&t), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // However late a busy machine runs the calls: never more than the periods passed.
    EXPECT_TRUE(testing_wait::Until([&] { return t.count >= 8; }));
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    const Clock::time_point killed = Clock::now();
    EXPECT_FALSE(t.inside) << "no call runs once the kill has returned";
    const int n = t.count;
    EXPECT_LE(n, (killed - start) / 20ms);
    // Deadlines are absolute: the k-th call is never before k periods.
    for (std::size_t k = 0; k < t.at.size(); ++k) EXPECT_GE(t.at[k] - start, (k + 1) * 20ms) << k;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(t.count, n) << "nothing after the kill";
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MMTimer, ALateTickFiresOnce) {
    Ticks t;
    t.slowFirst = 95; // the first call overruns four deadlines
    const UINT id = timeSetEvent(20, 0, Tick, reinterpret_cast<DWORD_PTR>(&t), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(testing_wait::Until([&] { return t.count >= 3; }));
    timeKillEvent(id);
    // The deadlines the first call overran give no calls: each later call has a deadline of its
    // own after the first call's end, one period after the one before.
    ASSERT_GE(t.at.size(), 3u);
    for (std::size_t k = 1; k < t.at.size(); ++k) EXPECT_GE(t.at[k] - t.at[0], 95ms + (k - 1) * 20ms) << k;
}

TEST(MMTimer, OneShotAndKills) {
    const std::size_t threads = Threads();
    Ticks once;
    const UINT id = timeSetEvent(10, 0, Tick, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(testing_wait::Until([&] { return once.finished == 1 && Threads() == threads; }))
        << "the one-shot timer's thread ended";
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM) << "a one-shot timer is gone after its call";

    // Killed from its own callback: the call finishes, nothing follows.
    Ticks own;
    own.killOwn = true;
    ASSERT_NE(timeSetEvent(10, 0, Tick, reinterpret_cast<DWORD_PTR>(&own), TIME_PERIODIC), 0u);
    EXPECT_TRUE(testing_wait::Until([&] { return own.finished >= 1 && Threads() == threads; }))
        << "the timer's thread ended after the kill";
    EXPECT_EQ(own.count, 1);

    // Killed before its first deadline: never called.
    Ticks never;
    const UINT neverId = timeSetEvent(1000, 0, Tick, reinterpret_cast<DWORD_PTR>(&never), TIME_PERIODIC);
    EXPECT_EQ(timeKillEvent(neverId), MMSYSERR_NOERROR);
    EXPECT_EQ(never.count, 0);
    EXPECT_NE(neverId, id) << "ids are not reused";

    // Refused.
    EXPECT_EQ(timeSetEvent(0, 0, Tick, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 0, Tick, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, Tick, 0, 0x100), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);

    // The range the device reports is the range accepted; a finer period changes nothing.
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

} // namespace
