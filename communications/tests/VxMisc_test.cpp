/*
 * Covers the library's helper routines: conversions between seconds, milliseconds and clock ticks,
 * the performance-counter divisor, and event timers driven by a tick count the tests inject or by
 * a real clock shifted past its 32-bit wrap. Message pumping is tested through a hidden window
 * whose handler counts pings and can post a quit, with helper threads moving the injected tick
 * count while DelayTicks waits. Further groups check platform detection, the version published by
 * the base components, starting programs with a Windows-style command line of at most 255
 * characters, zero-terminated path and number routines, flag and buffer helpers, the paged line
 * reader and the growable string TVxStr.
 */
#include "communications/VxMisc.h"
#include "platform/win/Process.h"

#include "platform/rtl/Streams.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"
#include "platform/win/SysInfo.h"

#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

// --- Conversions ----------------------------------------------------------------------------------

TEST(VxMiscConversions, TruncateTowardZeroOnTheirBoundaries) {
    struct Case {
        std::int32_t (*fn)(std::int32_t);
        std::int32_t in, out;
    };
    // The cases pin where truncation cuts: 54 ms is still 0 ticks and 55 ms is 1; 9 ticks are 0
    // seconds and 10 ticks are 1; 10 seconds give 182 ticks, not 180, so the factor is not a whole
    // 18. Negative inputs mirror positive ones toward zero.
    const Case cases[] = {
        {Secs2Ticks, 1, 18},     {Secs2Ticks, 10, 182}, {Secs2Ticks, -1, -18}, {Secs2Ticks, 0, 0},
        {MSecs2Ticks, 1000, 18}, {MSecs2Ticks, 54, 0},  {MSecs2Ticks, 55, 1},  {Ticks2Secs, 18, 1},
        {Ticks2Secs, 9, 0},      {Ticks2Secs, 10, 1},   {Ticks2Secs, -9, 0},   {Ticks2Secs, 182, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << "input " << c.in;
}

// 2,000,000 ms gives 36,413 ticks and 30 days of seconds 47,191,304 ticks, both from products far
// beyond 32 bits, so the conversions must compute the product in a wider type.
TEST(VxMiscConversions, LargeValuesDoNotOverflowInTheProduct) {
    // 2,000,000 ms (33 minutes) overflows a 32-bit ms * 1675.
    EXPECT_EQ(MSecs2Ticks(2000000), 36413);
    EXPECT_EQ(Ticks2Secs(30000000), 1647761);
    EXPECT_EQ(Secs2Ticks(3600 * 24 * 30), 47191304);
    // Beyond 32 bits the result saturates instead of changing sign.
    EXPECT_EQ(Secs2Ticks(INT32_MAX), INT32_MAX);
    EXPECT_EQ(Secs2Ticks(INT32_MIN), INT32_MIN);
}

// The divisor is the frequency in thousands, rounded half down: 3579545 leaves 545 and rounds up
// to 3580, while 1500 leaves exactly 500 and stays 1. It is 0 when the counter is reported
// unusable, when the frequency is 0, and when it is 2^32 or more.
TEST(VxMiscClock, PerfDivisorRoundsAndRejectsUnusableCounters) {
    struct Case {
        bool ok;
        std::int64_t frequency;
        DWORD divisor;
    };
    const Case cases[] = {
        {true, 1000000, 1000},
        {true, 3579545, 3580}, // remainder 545 rounds up
        {true, 1193182, 1193},
        {true, 1500, 1}, // remainder 500 does not
        {true, 1501, 2},
        {false, 1000000, 0},
        {true, 0, 0},
        {true, std::int64_t{1} << 32, 0},
        {true, (std::int64_t{1} << 32) + 1000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VxPerfDivisor(c.ok, c.frequency), c.divisor) << c.frequency;
}

TEST(VxMiscClock, TimeGetTimeIsTheMonotonicClockCutTo32Bits) {
    const std::uint64_t before = MonotonicMs();
    const DWORD t = VxTimeGetTime();
    const std::uint64_t after = MonotonicMs();
    // The 32-bit difference is taken as signed, so the check holds even if the clock wraps between
    // the readings; 1 ms of slack is allowed on each side.
    const auto sinceBefore = static_cast<std::int32_t>(t - static_cast<DWORD>(before));
    EXPECT_GE(sinceBefore, -1);
    EXPECT_LE(sinceBefore, static_cast<std::int32_t>(after - before) + 1);
}

// --- Timers on an injected tick count -------------------------------------------------------------

class VxMiscTimer : public ::testing::Test {
protected:
    // The injected tick count is process-wide, so it is released after every timer test.
    void TearDown() override { SetTicksForTesting(std::nullopt); }
    static void At(std::int32_t tick) { SetTicksForTesting(tick); }
};

// A timer of 20 started at 100 expires at 120 but only counts as expired once the count passes it:
// at 120 the remaining time is 0 yet the timer has not expired, and at 121 it has.
TEST_F(VxMiscTimer, ExpiresAfterTheExpiryTickNotAtIt) {
    At(100);
    EventTimer t;
    NewTimer(t, 20);
    EXPECT_EQ(t.StartTicks, 100);
    EXPECT_EQ(t.ExpireTicks, 120);

    At(110);
    EXPECT_FALSE(TimerExpired(t));
    EXPECT_EQ(ElapsedTime(t), 10);
    EXPECT_EQ(RemainingTime(t), 10);

    At(120);
    EXPECT_FALSE(TimerExpired(t));
    EXPECT_EQ(RemainingTime(t), 0);

    At(121);
    EXPECT_TRUE(TimerExpired(t));
    EXPECT_EQ(ElapsedTime(t), 21);
    EXPECT_EQ(RemainingTime(t), 0);
}

// A reading below the start is taken as a wrap, so elapsed time counts as the reading plus
// 39045157 minus the start, and the timer is expired.
TEST_F(VxMiscTimer, ReadingBelowTheStartCountsAsAWrap) {
    At(100);
    EventTimer t;
    NewTimer(t, 20);
    At(90);
    EXPECT_TRUE(TimerExpired(t));
    EXPECT_EQ(ElapsedTime(t), 90 + 39045157 - 100);
    EXPECT_EQ(RemainingTime(t), 0);
}

// Started 5 ticks before the wrap with a length of 10, at 2 the elapsed time is 5 + 2 = 7 and 3
// remain; the expiry falls at 5, which is not yet expired, and 6 is.
TEST_F(VxMiscTimer, TimerSpanningTheTickWrapRunsItsLength) {
    At(TickWrap - 5);
    EventTimer t;
    NewTimer(t, 10);
    At(2);
    EXPECT_FALSE(TimerExpired(t));
    EXPECT_EQ(ElapsedTime(t), 7);
    EXPECT_EQ(RemainingTime(t), 3);
    At(5);
    EXPECT_FALSE(TimerExpired(t));
    At(6);
    EXPECT_TRUE(TimerExpired(t));
    EXPECT_EQ(RemainingTime(t), 0);
}

// Any length above 39045157 is cut to it, so the expiry can never lie more than one wrap ahead of
// the start.
TEST_F(VxMiscTimer, LengthIsCappedAtTheWrapConstant) {
    At(5);
    EventTimer t;
    NewTimer(t, 50000000);
    EXPECT_EQ(t.ExpireTicks, 5 + 39045157);
    NewTimer(t, 39045157);
    EXPECT_EQ(t.ExpireTicks, 5 + 39045157);
}

// 10 seconds convert to 182 ticks, so the expiry is 1000 + 182 = 1182; at 1091, 91 ticks have
// passed and 91 remain, and both convert to 5 seconds.
TEST_F(VxMiscTimer, SecondsVariantsConvertThroughTicks) {
    At(1000);
    EventTimer t;
    NewTimerSecs(t, 10);
    EXPECT_EQ(t.ExpireTicks, 1182);
    At(1000 + 91);
    EXPECT_EQ(ElapsedTimeInSecs(t), 5);   // (91 + 9) * 92 / 1675
    EXPECT_EQ(RemainingTimeInSecs(t), 5); // (91 + 9) * 92 / 1675
    At(1183);
    EXPECT_EQ(RemainingTimeInSecs(t), 0);
}

// --- The real clock across the 32-bit millisecond wrap ---------------------------------------------

// Moves the clock forward so that it reads about targetMs now.
void ClockTo(std::uint64_t targetMs) {
    // The offset is kept across calls so the unshifted clock can be recovered by subtracting the
    // last offset; each call sets a new offset that makes the shifted clock read the target now.
    static std::uint64_t offset = 0;
    const std::uint64_t unshifted = MonotonicMs() - offset;
    // The target must lie ahead of the shifted clock, so the clock only ever moves forward and
    // stays monotonic for the code under test.
    ASSERT_GT(targetMs, MonotonicMs());
    offset = targetMs - unshifted;
    SetClockOffsetForTesting(offset);
}

TEST(VxMiscRealClock, TimerAcrossThe32BitMillisecondWrap) {
    // The next wrap ahead, so that the test can run again in the same process.
    const std::uint64_t wrap = (MonotonicMs() / (std::uint64_t{1} << 32) + 1) << 32;
    // The timer of 4 ticks starts 130 ms before the wrap; 190 ms later it has run 2 to 4 ticks and
    // is not yet expired, and 530 ms after the start it has run 7 to 10. The ranges allow for real
    // time passing and tick rounding between steps.
    ClockTo(wrap - 130);
    EventTimer t;
    NewTimer(t, 4);

    ClockTo(wrap + 60);
    EXPECT_LT(VxTimeGetTime(), 1000u) << "the 32-bit clock has wrapped";
    EXPECT_FALSE(TimerExpired(t));
    EXPECT_GE(ElapsedTime(t), 2);
    EXPECT_LE(ElapsedTime(t), 4);

    ClockTo(wrap + 400);
    EXPECT_TRUE(TimerExpired(t));
    EXPECT_GE(ElapsedTime(t), 7);
    EXPECT_LE(ElapsedTime(t), 10);
    EXPECT_EQ(RemainingTime(t), 0);
}

// --- Message pumping ------------------------------------------------------------------------------

constexpr UINT WmPing = WM_USER + 1;
// Both messages go to the test window: one counts a ping, the other makes the handler post a quit
// with wParam as its exit code.
constexpr UINT WmQuitMe = WM_USER + 2;

class VxMiscPump : public ::testing::Test {
protected:
    void SetUp() override {
        // Any message left by an earlier test, quits included, is removed before the window
        // exists, so it cannot be counted here.
        Drain();
        wnd = CreateMessageWindow("VxMiscTest", [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WmPing) {
                ++pings;
                // The handling thread is recorded so a test can check that a message posted from
                // another thread was dispatched on the waiting thread.
                pingThread = GetCurrentThreadId();
                return 0;
            }
            if (msg == WmQuitMe) {
                PostQuitMessage(static_cast<int>(wp));
                return 0;
            }
            return DefWindowProc(w, msg, wp, lp);
        });
        ASSERT_NE(wnd, 0u);
    }
    void TearDown() override {
        SetTicksForTesting(std::nullopt);
        DestroyWindow(wnd);
        // The window is destroyed before draining, so messages it would post while closing are
        // removed as well.
        Drain();
    }
    // Leaves nothing, not even a quit, for the next test.
    static void Drain() {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
    }
    HWND wnd = 0;
    std::atomic<int> pings{0};
    std::atomic<DWORD> pingThread{0};
};

TEST_F(VxMiscPump, SafeYieldWithAnEmptyQueueReturnsZero) {
    EXPECT_EQ(SafeYield(), 0);
}

// Each call dispatches one message only, so two pings need two calls. The result packs the low 16
// bits of the window handle into the high half and the message number into the low half; with the
// queue empty it is 0.
TEST_F(VxMiscPump, SafeYieldDispatchesOneMessageAndPacksWindowAndNumber) {
    ASSERT_TRUE(PostMessage(wnd, WmPing, 0, 0));
    ASSERT_TRUE(PostMessage(wnd, WmPing, 0, 0));
    EXPECT_EQ(SafeYield(), static_cast<std::int32_t>(((wnd & 0xFFFFu) << 16) | WmPing));
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(SafeYield(), static_cast<std::int32_t>(((wnd & 0xFFFFu) << 16) | WmPing));
    EXPECT_EQ(pings, 2);
    EXPECT_EQ(SafeYield(), 0);
}

// A message posted to no window returns its number alone, since the window half is zero.
TEST_F(VxMiscPump, SafeYieldOnAThreadMessageGivesTheNumberAlone) {
    ASSERT_TRUE(PostMessage(0, 0x7E01, 0, 0));
    EXPECT_EQ(SafeYield(), 0x7E01);
}

// SafeYield reports a quit as 18 without removing it, so every later call sees it again and the
// queue still holds it with its exit code 7.
TEST_F(VxMiscPump, SafeYieldLeavesTheQuitPending) {
    PostQuitMessage(7);
    EXPECT_EQ(SafeYield(), 18);
    EXPECT_EQ(SafeYield(), 18);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

// A tick count of zero or less returns 0 at once; the ping still unhandled shows that no message
// was pumped.
TEST_F(VxMiscPump, DelayTicksBelowOneReturnsAtOnceWithoutPumping) {
    ASSERT_TRUE(PostMessage(wnd, WmPing, 0, 0));
    EXPECT_EQ(DelayTicks(0, true), 0);
    EXPECT_EQ(DelayTicks(-5, true), 0);
    EXPECT_EQ(DelayTicks(INT32_MIN, false), 0);
    EXPECT_EQ(pings, 0);
}

// On the real clock a wait of n ticks must cross more than n boundaries of the test's 55 ms ticks,
// with and without pumping.
TEST_F(VxMiscPump, DelayTicksLastsMoreThanItsTicks) {
    for (std::int32_t n : {1, 2}) {
        for (bool yield : {false, true}) {
            const std::uint64_t before = MonotonicMs() / 55;
            DelayTicks(n, yield);
            const std::uint64_t after = MonotonicMs() / 55;
            EXPECT_GT(after, before + static_cast<std::uint64_t>(n)) << n << (yield ? " yielding" : "");
        }
    }
}

// The wait ends at the first tick past start + n: with the tick count held by the test, a two-tick
// wait begun at 100 is still running at 102 and ends at 103.
TEST_F(VxMiscPump, DelayTicksEndsAtTheFirstTickPastStartPlusTicks) {
    SetTicksForTesting(100);
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedEarly{false};
    std::thread clock([&] {
        PostMessage(wnd, WmPing, 0, 0); // handled inside the wait, so its timer has started
        testing_wait::Until([&] { return pings.load() == 1; });
        // The count moves to 101 and then 102, after which the waiter gets 20 ms to return too
        // early; only then does the count reach 103.
        SetTicksForTesting(101);
        SetTicksForTesting(102);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returnedEarly = returned.load();
        SetTicksForTesting(103);
        // If the waiter has not returned, the count jumps far ahead so the wait ends and the join
        // cannot hang the test run.
        if (!testing_wait::Until([&] { return returned.load(); })) SetTicksForTesting(1000000);
    });
    // A wait that runs its full length returns 0.
    const std::int32_t result = DelayTicks(2, true);
    returned = true;
    clock.join();
    EXPECT_EQ(pings, 1);
    EXPECT_FALSE(returnedEarly);
    EXPECT_EQ(result, 0);
}

TEST_F(VxMiscPump, DelayTicksDispatchesMessagesPostedDuringTheWait) {
    SetTicksForTesting(100);
    std::atomic<bool> returned{false};
    std::thread poster([&] {
        PostMessage(wnd, WmPing, 0, 0);
        testing_wait::Until([&] { return pings.load() == 1; });
        // Once the ping has been handled inside the wait, the count jumps to 200, far past the end
        // of the 5-tick wait.
        SetTicksForTesting(200);
        if (!testing_wait::Until([&] { return returned.load(); })) SetTicksForTesting(1000000);
    });
    DelayTicks(5, true);
    returned = true;
    poster.join();
    EXPECT_EQ(pings, 1);
    // The window belongs to the test thread, so the ping posted from the helper thread must be
    // handled on the thread that is waiting.
    EXPECT_EQ(pingThread, GetCurrentThreadId());
}

TEST_F(VxMiscPump, DelayTicksReturnsEarlyOnAQuitAndLeavesItPending) {
    SetTicksForTesting(100);
    std::atomic<bool> returned{false};
    std::thread poster([&] {
        // The window's handler posts the quit on the waiting thread.
        PostMessage(wnd, WmQuitMe, 3, 0);
        if (!testing_wait::Until([&] { return returned.load(); })) SetTicksForTesting(1000000);
    });
    // The quit ends the 100-tick wait early with the result 18, the same value SafeYield gives,
    // and stays queued with its exit code 3.
    const std::int32_t result = DelayTicks(100, true);
    returned = true;
    poster.join();
    EXPECT_EQ(result, 18);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

// Without pumping, neither the ping nor the quit is touched: the wait runs its tick and returns 0.
TEST_F(VxMiscPump, DelayTicksWithoutYieldLeavesMessagesQueued) {
    ASSERT_TRUE(PostMessage(wnd, WmPing, 0, 0));
    PostQuitMessage(1);
    EXPECT_EQ(DelayTicks(1, false), 0);
    EXPECT_EQ(pings, 0);
}

TEST(VxMiscDelayMS, WaitsAtLeastTheGivenTime) {
    const std::uint64_t before = MonotonicMs();
    // DelayMS returns the time it was asked to wait; a wait of 0 returns 0.
    EXPECT_EQ(DelayMS(30), 30u);
    EXPECT_GE(MonotonicMs() - before, 30u);
    EXPECT_EQ(DelayMS(0), 0u);
}

// --- Platform and component bases -----------------------------------------------------------------

TEST(VxMiscPlatform, Win2000IsTheNtPlatformWithMinorVersionZero) {
    // IsWin2000 is decided by the kernel release's minor number alone: "5.0.2195" and "6.0.1" are
    // true, "5.1.2600" and "6.18.44-generic" are false.
    EXPECT_TRUE(IsWinNT());
    const struct {
        const char* Release;
        bool Win2000;
    } cases[] = {{"5.0.2195", true}, {"6.0.1", true}, {"6.18.44-generic", false}, {"5.1.2600", false}};
    for (const auto& c : cases) {
        SetKernelReleaseForTesting(c.Release);
        EXPECT_EQ(IsWin2000(), c.Win2000) << c.Release;
    }
    // A null release restores the real one, and the answer must then match the minor version that
    // GetVersionEx reports.
    SetKernelReleaseForTesting(nullptr);
    OSVERSIONINFO info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(IsWin2000(), info.dwMinorVersion == 0);
}

TEST(VxMiscBase, ComponentPublishesTheLibraryVersionReadOnly) {
    EXPECT_STREQ(VxVersionText(), "v4.06");
    TVexBaseComponent owner(nullptr);
    auto* child = new TVexBaseComponent(&owner);
    // SetVersion is ignored: every component reports the library's own version text.
    child->SetVersion("v9.99");
    EXPECT_EQ(child->Version(), "v4.06");
    // Counted before the four controls below are created with the same owner, so only the child is
    // included.
    EXPECT_EQ(owner.ComponentCount(), 1);

    TVexBaseWinControl windowed(&owner);
    TVexBaseGraphicControl windowless(&owner);
    TVexBaseScrollingWinControl scrolling(&owner);
    TVexBaseOleControl ole(&owner);
    EXPECT_EQ(windowed.Version(), "v4.06");
    EXPECT_EQ(windowless.Version(), "v4.06");
    EXPECT_EQ(scrolling.Version(), "v4.06");
    EXPECT_EQ(ole.Version(), "v4.06");
    EXPECT_NE(scrolling.HorzScrollBar(), nullptr);
    // The OLE control also derives from TWinControl, so it is reachable from a TOleControl pointer
    // by dynamic_cast.
    EXPECT_NE(dynamic_cast<TWinControl*>(static_cast<TOleControl*>(&ole)), nullptr);
}

// --- Processes ------------------------------------------------------------------------------------

TEST(VxMiscExec, SplitsParametersByTheWindowsRules) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    // Blanks and tabs separate arguments outside quotes; quotes group text and are dropped, and ""
    // gives an empty argument. Backslashes are literal unless they come before a quote: 2n of them
    // give n backslashes and the quote groups, 2n+1 give n and a literal quote, so a\\"b c" gives
    // a\b c. Inside quotes a doubled quote gives one quote, and an unclosed quote runs to the end.
    const Case cases[] = {
        {"", {}},
        {"  a\tb   c  ", {"a", "b", "c"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(ab"c d"e)", {"abc de"}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"(a\b a\\b)", {R"(a\b)", R"(a\\b)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("C:\dir\\")", {R"(C:\dir\)"}},
        {R"("a""b")", {R"(a"b)"}},
        {R"("open)", {"open"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineToArgv(c.in), c.out) << c.in;
}

// The exit code is returned as it is; a bare program name is looked up on the search path, and a
// quoted one loses its quotes.
TEST(VxMiscExec, ReturnsTheProgramsExitCode) {
    EXPECT_EQ(ApWinExecAndWait32("/bin/sh", R"(-c "exit 3")", 1), 3);
    EXPECT_EQ(ApWinExecAndWait32("sh", R"(-c "exit 0")", 1), 0);
    EXPECT_EQ(ApWinExecAndWait32(R"("/bin/sh")", R"(-c "exit 5")", 1), 5);
    EXPECT_EQ(ApWinExecAndWait32("true", "", 1), 0);
}

// -1 means the program never started: a missing file, a name not found on the path, or an empty
// name.
TEST(VxMiscExec, AProgramThatCannotStartGivesMinusOne) {
    EXPECT_EQ(ApWinExecAndWait32("/nonexistent/vx-no-such-program", "", 1), -1);
    EXPECT_EQ(ApWinExecAndWait32("vx-no-such-program-on-path", "a b", 1), -1);
    EXPECT_EQ(ApWinExecAndWait32("", "", 1), -1);
    // A program that runs and exits 127 is not a failed start.
    EXPECT_EQ(ApWinExecAndWait32("/bin/sh", R"(-c "exit 127")", 1), 127);
}

TEST(VxMiscExec, QuotedArgumentWithBlanksArrivesWhole) {
    // The first argument after the script becomes $0, so "a b" and c make $# equal 2; the quoted
    // argument with two blanks arrives as one.
    EXPECT_EQ(ApWinExecAndWait32("/bin/sh", R"(-c "exit $#" x "a b" c)", 1), 2);
    EXPECT_EQ(ApWinExecAndWait32("/bin/sh", R"(-c "[ \"$1\" = 'a  b' ]" x "a  b")", 1), 0);
    // No shell in between: its special characters arrive as they are.
    EXPECT_EQ(ApWinExecAndWait32("/bin/sh", R"(-c "[ \"$1\" = '$HOME;*' ]" x $HOME;*)", 1), 0);
}

// Program, a blank and the parameters make a command line of at most 255 characters. A longer one
// is not started: cut to fit, it would run a command nobody asked for (here, without its last
// argument, one that still touches the file).
TEST(VxMiscExec, CommandLineOfAtMost255Characters) {
    const std::string marker = ::testing::TempDir() + "vx_exec_marker_" + std::to_string(::getpid());
    std::remove(marker.c_str());
    const std::string program = "/bin/sh";
    // The script touches the marker only when it has fewer than three arguments, which would
    // happen if a long line were cut down, and exits with its argument count.
    const std::string head = R"(-c "[ $# -lt 3 ] && touch )" + marker + R"(; exit $#" x)";
    std::string params = head;
    while (program.size() + 1 + params.size() + 5 <= 255) params += " abcd";
    // The padding below is appended to the last " abcd" without a blank, so the argument count
    // stays the number of " abcd" pieces added.
    const std::size_t args = (params.size() - head.size()) / 5;
    params.append(255 - program.size() - 1 - params.size(), 'p'); // the last argument fills the line
    ASSERT_EQ(program.size() + 1 + params.size(), 255u);
    EXPECT_EQ(ApWinExecAndWait32(program, params, 1), static_cast<std::int32_t>(args));

    // One character over the limit and the program is not run at all, as the absent marker
    // confirms.
    EXPECT_EQ(ApWinExecAndWait32(program, params + "q", 1), -1);
    EXPECT_EQ(ApWinExecAndWait32(program, head + " " + std::string(300, 'a'), 1), -1);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // A program name of 256 characters exceeds the limit even with no parameters.
    EXPECT_EQ(ApWinExecAndWait32(std::string(256, 'x'), "", 1), -1);
}

// --- Zero-terminated strings and paths ------------------------------------------------------------

TEST(VxMiscPaths, ZeroTerminatedPathRoutines) {
    using Fn = char* (*)(char*, const char*);
    struct Case {
        Fn fn;
        const char* name;
        const char* in;
        const char* out;
    };
    // Both '\' and '/' separate directories. A root keeps its separator, "C:FILE.TXT" keeps the
    // drive, and a name with no directory gives an empty text. JustFilenameZ of a path ending in a
    // separator is empty, and AddBackSlashZ adds nothing to an empty text or a bare drive.
    const Case cases[] = {
        {JustPathnameZ, "JustPathnameZ", R"(C:\DIR\FILE.TXT)", R"(C:\DIR)"},
        {JustPathnameZ, "JustPathnameZ", R"(C:\FILE.TXT)", R"(C:\)"},
        {JustPathnameZ, "JustPathnameZ", "FILE.TXT", ""},
        {JustPathnameZ, "JustPathnameZ", "C:FILE.TXT", "C:"},
        {JustPathnameZ, "JustPathnameZ", R"(C:\)", R"(C:\)"},
        {JustPathnameZ, "JustPathnameZ", "C:", "C:"},
        {JustPathnameZ, "JustPathnameZ", R"(\FILE.TXT)", R"(\)"},
        {JustPathnameZ, "JustPathnameZ", "/usr/lib/x.so", "/usr/lib"},
        {JustPathnameZ, "JustPathnameZ", "/x", "/"},
        {JustFilenameZ, "JustFilenameZ", R"(C:\DIR\FILE.TXT)", "FILE.TXT"},
        {JustFilenameZ, "JustFilenameZ", "C:FILE", "FILE"},
        {JustFilenameZ, "JustFilenameZ", "FILE", "FILE"},
        {JustFilenameZ, "JustFilenameZ", R"(C:\DIR\)", ""},
        {JustFilenameZ, "JustFilenameZ", "/tmp/a.b", "a.b"},
        {AddBackSlashZ, "AddBackSlashZ", R"(C:\DIR)", R"(C:\DIR\)"},
        {AddBackSlashZ, "AddBackSlashZ", R"(C:\DIR\)", R"(C:\DIR\)"},
        {AddBackSlashZ, "AddBackSlashZ", "C:", "C:"},
        {AddBackSlashZ, "AddBackSlashZ", "/tmp/", "/tmp/"},
        {AddBackSlashZ, "AddBackSlashZ", "", ""},
    };
    for (const Case& c : cases) {
        char dest[fnBuffSize];
        // Filling with 'Z' makes a result written without its terminator show up as trailing 'Z's.
        std::memset(dest, 'Z', sizeof dest);
        EXPECT_STREQ(c.fn(dest, c.in), c.out) << c.name << "(" << c.in << ")";
    }
}

TEST(VxMiscPaths, JustExtensionGivesAtMostThreeCharactersAfterTheDot) {
    // At most three characters follow the last dot: "HTML" gives "HTM" and "A.B.C" gives "C"; a
    // trailing dot gives an empty extension, still written into dest.
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\DIR\FILE.TXT)", "TXT"}, {"FILE.HTML", "HTM"}, {"A.B.C", "C"}, {"FILE.", ""}};
    for (const auto& [in, out] : cases) {
        char dest[fnBuffSize];
        std::memset(dest, 'Z', sizeof dest);
        const char* got = JustExtensionZ(dest, in);
        EXPECT_EQ(got, dest) << in;
        EXPECT_STREQ(dest, out) << in;
    }
}

// Without an extension the result is an empty text, and dest keeps what it held.
TEST(VxMiscPaths, JustExtensionLeavesDestUnwrittenWhenThereIsNone) {
    // A dot in a directory name is not an extension, and dest is not written at all: the empty
    // text returned is not dest, which still holds "old".
    for (const char* in : {"NOEXT", R"(C:\DIR.X\FILE)", "/tmp/a.d/b", ""}) {
        char dest[4] = "old";
        EXPECT_STREQ(JustExtensionZ(dest, in), "") << in;
        EXPECT_STREQ(dest, "old") << in;
    }
}

TEST(VxMiscPaths, ExtensionsAreForcedOrDefaulted) {
    struct Case {
        const char* path;
        const char* forced;
        const char* defaulted;
    };
    // Force replaces whatever follows the last dot of the file name, Default only adds an
    // extension when there is none; a dot in a directory, as in "D.X", is ignored by both.
    const Case cases[] = {
        {R"(C:\DIR\FILE.TXT)", R"(C:\DIR\FILE.LOG)", R"(C:\DIR\FILE.TXT)"},
        {R"(C:\DIR\FILE)", R"(C:\DIR\FILE.LOG)", R"(C:\DIR\FILE.LOG)"},
        {R"(C:\D.X\FILE)", R"(C:\D.X\FILE.LOG)", R"(C:\D.X\FILE.LOG)"},
        {"A.B.C", "A.B.LOG", "A.B.C"},
    };
    for (const Case& c : cases) {
        char dest[fnBuffSize];
        EXPECT_STREQ(ForceExtensionZ(dest, c.path, "LOG"), c.forced);
        EXPECT_STREQ(DefaultExtensionZ(dest, c.path, "LOG"), c.defaulted);
    }
    // The result may be built over its own source.
    char same[fnBuffSize] = "NAME.OLD";
    EXPECT_STREQ(ForceExtensionZ(same, same, "NEW"), "NAME.NEW");
}

// Every result is cut to 255 characters, and the eight bytes past fnBuffSize keep their 'Z', so
// nothing is written beyond the buffer.
TEST(VxMiscPaths, ResultsStayWithinTheBuffer) {
    const std::string longDir = std::string(300, 'd') + "\\" + std::string(300, 'f') + ".txt";
    char dest[fnBuffSize + 8];
    std::memset(dest, 'Z', sizeof dest);
    EXPECT_EQ(std::strlen(JustPathnameZ(dest, longDir.c_str())), 255u);
    EXPECT_EQ(std::strlen(JustFilenameZ(dest, longDir.c_str())), 255u);
    EXPECT_EQ(std::strlen(ForceExtensionZ(dest, longDir.c_str(), "LOG")), 255u);
    EXPECT_EQ(std::strlen(AddBackSlashZ(dest, std::string(400, 'a').c_str())), 255u);
    for (std::size_t i = fnBuffSize; i < sizeof dest; ++i) EXPECT_EQ(dest[i], 'Z');
}

// Positions start at 0 here: position 2 with count 3 gives "cde". The count is clipped at the end
// of the source, and a start at or beyond its length gives an empty text.
TEST(VxMiscPaths, StrStCopy) {
    char dest[8];
    EXPECT_STREQ(StrStCopy(dest, "abcdef", 2, 3), "cde");
    EXPECT_STREQ(StrStCopy(dest, "abcdef", 4, 7), "ef");
    EXPECT_STREQ(StrStCopy(dest, "abcdef", 6, 1), "");
    EXPECT_STREQ(StrStCopy(dest, "abcdef", 60, 1), "");
    EXPECT_STREQ(StrStCopy(dest, "abcdef", 0, 0), "");
}

TEST(VxMiscPaths, StringPathRoutines) {
    // The name stops at the first dot of the file name, so "FILE.TAR.GZ" gives "FILE", while the
    // dot in "DIR.D" does not count.
    EXPECT_EQ(JustName(R"(C:\DIR.D\FILE.TAR.GZ)"), "FILE");
    EXPECT_EQ(JustName("FILE"), "FILE");
    EXPECT_EQ(JustName("/a/b"), "b");
    EXPECT_EQ(AddBackSlash(R"(C:\DIR)"), R"(C:\DIR\)");
    // For a quoted path the separator goes inside the closing quote; a path that already ends with
    // one is left as it is.
    EXPECT_EQ(AddBackSlash(R"("C:\DIR")"), R"("C:\DIR\")");
    EXPECT_EQ(AddBackSlash(R"("C:\DIR\")"), R"("C:\DIR\")");
    EXPECT_EQ(AddBackSlash(""), "");
    EXPECT_EQ(AddBackSlash("C:"), "C:");
}

TEST(VxMiscPaths, ExistFile) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto file =
        dir / ("vxmisc_exist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The file name carries the test's random seed, so separate runs are unlikely to share it.
    std::ofstream(file) << "x";
    EXPECT_TRUE(ExistFileZ(file.c_str()));
    std::filesystem::remove(file);
    EXPECT_FALSE(ExistFileZ(file.c_str()));
    // A directory is not a file, and neither is an empty path.
    EXPECT_FALSE(ExistFileZ(dir.c_str()));
    EXPECT_FALSE(ExistFileZ(""));
}

TEST(VxMiscNumbers, LongToTextAndBack) {
    char dest[12];
    EXPECT_STREQ(Long2StrZ(dest, 0), "0");
    EXPECT_STREQ(Long2StrZ(dest, -2147483647 - 1), "-2147483648");
    EXPECT_STREQ(Long2StrZ(dest, 2147483647), "2147483647");

    struct Case {
        const char* text;
        bool ok;
        std::int32_t n;
    };
    // Parsing takes the full 32-bit range with an optional sign; overflow, an empty text, a lone
    // sign, trailing characters or a leading blank fail, and on failure the output is set to 0
    // rather than left at 42.
    const Case cases[] = {
        {"0", true, 0},
        {"-17", true, -17},
        {"+17", true, 17},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {" 12", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t n = 42;
        EXPECT_EQ(Str2LongZ(c.text, n), c.ok) << c.text;
        EXPECT_EQ(n, c.n) << c.text;
    }
}

// --- Flags and memory -----------------------------------------------------------------------------

TEST(VxMiscFlags, SetClearAndTest) {
    std::uint32_t f = 0x10;
    SetFlag(f, 0x81000000);
    EXPECT_EQ(f, 0x81000010u);
    ClearFlag(f, 0x01000010);
    EXPECT_EQ(f, 0x80000000u);
    // FlagIsSet is true when any bit of the mask is set, not all of them: 0x80000001 shares only
    // the top bit with the value.
    EXPECT_TRUE(FlagIsSet(f, 0x80000001));
    EXPECT_FALSE(FlagIsSet(f, 0x7FFFFFFF));

    std::uint8_t b = 0x01;
    SetByteFlag(b, 0x80);
    ClearByteFlag(b, 0x01);
    EXPECT_EQ(b, 0x80);
    EXPECT_TRUE(ByteFlagIsSet(b, 0xC0));
    EXPECT_FALSE(ByteFlagIsSet(b, 0x7F));

    EXPECT_EQ(MinWord(65535, 3), 3);
    char buf[16];
    EXPECT_EQ(AddWordToPtr(buf, 5), buf + 5);
    // The offset may be negative, moving the pointer backwards.
    EXPECT_EQ(GetPtr(buf + 8, -3), buf + 5);
}

TEST(VxMiscFlags, NotBufferInvertsExactlySizeBytes) {
    unsigned char buf[16];
    for (int i = 0; i < 16; ++i) buf[i] = static_cast<unsigned char>(i * 17);
    NotBuffer(buf + 1, 7); // one word, three bytes, off alignment
    for (int i = 0; i < 16; ++i) {
        const auto plain = static_cast<unsigned char>(i * 17);
        EXPECT_EQ(buf[i], i >= 1 && i < 8 ? static_cast<unsigned char>(~plain) : plain) << i;
    }
    // A size of zero changes nothing: buf[0] is still 0, where an inverted byte would be 0xFF.
    NotBuffer(buf, 0);
    EXPECT_EQ(buf[0], 0);
}

// --- Line reader ----------------------------------------------------------------------------------

std::vector<std::string> ReadLines(const std::string& data, int count) {
    TLineReader reader(new TMemoryStream(data));
    std::vector<std::string> lines;
    // The reader is asked for a fixed count of lines, so reads past the end of the data show what
    // it returns there.
    for (int i = 0; i < count; ++i) lines.push_back(reader.NextLine());
    return lines;
}

TEST(VxMiscLineReader, LineEndsInOnePage) {
    struct Case {
        std::string data;
        std::vector<std::string> lines; // then empty texts for ever
    };
    // CR and CRLF both end a line, and CR followed by CRLF ends two. An LF is dropped only when it
    // comes right after a line end or at the very start, otherwise it is text. A ^Z as the last
    // byte is dropped, elsewhere it is text, and NUL bytes stay in the line.
    const Case cases[] = {
        {"", {""}},
        {"abc\rdef", {"abc", "def", ""}},
        {"abc\r\ndef\r", {"abc", "def", ""}},
        {"abc\r\ndef\r\n", {"abc", "def", "", ""}},
        {"abc\r\r\ndef", {"abc", "", "def", ""}},
        {"abc\r\ndef\x1a", {"abc", "def", ""}},
        {"abc\r\x1a", {"abc", ""}},
        {"ab\x1a"
         "cd",
         {"ab\x1a"
          "cd",
          ""}},
        {"a\nb\r", {"a\nb", ""}},
        {"\nabc", {"abc", ""}},
        {std::string("a\0b\r", 4), {std::string("a\0b", 3), ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.lines;
        // Two further reads past the end must give empty texts, showing the reader keeps returning
        // them.
        expected.push_back("");
        expected.push_back("");
        EXPECT_EQ(ReadLines(c.data, static_cast<int>(expected.size())), expected) << c.data;
    }
}

TEST(VxMiscLineReader, LinesAcrossPageBoundaries) {
    // 4095 characters put the CR as the last byte of the first 4096-byte page.
    const std::string x(4095, 'x');
    // CR at byte 4096, its LF at byte 4097 opens the second page.
    EXPECT_EQ(ReadLines(x + "\r\nnext\r", 3), (std::vector<std::string>{x, "next", ""}));
    // CR at byte 4096 without LF.
    EXPECT_EQ(ReadLines(x + "\rnext", 3), (std::vector<std::string>{x, "next", ""}));
    // A line longer than a page.
    const std::string y(5000, 'y');
    EXPECT_EQ(ReadLines(y + "\r\nz", 3), (std::vector<std::string>{y, "z", ""}));
    // A full last page without CR, then a ^Z alone on the next page.
    const std::string q(4096, 'q');
    EXPECT_EQ(ReadLines(q, 2), (std::vector<std::string>{q, ""}));
    EXPECT_EQ(ReadLines(q + "\x1a", 2), (std::vector<std::string>{q, ""}));
}

TEST(VxMiscLineReader, ManyPagesOfLinesComeBackWhole) {
    std::vector<std::string> lines;
    std::string data;
    // Line lengths run from 0 to 300 with mixed CR and CRLF ends, so many line ends fall across
    // page boundaries; the data spans more than three pages.
    for (int i = 0; i < 200; ++i) {
        lines.push_back(std::string(static_cast<std::size_t>(i * 37 % 301), static_cast<char>('a' + i % 26)));
        data += lines.back() + (i % 3 == 0 ? "\r" : "\r\n");
    }
    ASSERT_GT(data.size(), 3u * 4096);
    TLineReader reader(new TMemoryStream(data));
    // ASSERT stops at the first line that differs, so one misread does not bury the failure under
    // a cascade.
    for (const std::string& line : lines) ASSERT_EQ(reader.NextLine(), line);
}

// --- Growable string ------------------------------------------------------------------------------

std::string Text(const TVxStr& s) {
    // Copy counts from 1, so positions 1 to the length give the whole text.
    return s.Copy(1, s.GetLen());
}

// The text is appended to a string of the given capacity, which grows when the text is longer.
TVxStr Make(const std::string& text, std::int32_t capacity) {
    TVxStr s(capacity);
    s.Append(text);
    return s;
}

TEST(VxMiscVxStr, CopyIsLimitedToTheText) {
    const TVxStr s = Make("0123456789", 10);
    struct Case {
        std::int32_t pos, count;
        const char* out;
    };
    // Positions are 1-based and the count is clipped at the end: position 3 with count 20 gives
    // "23456789". A position of 0, a negative one, one past the end, or a count of zero or less
    // gives an empty text.
    const Case cases[] = {
        {3, 20, "23456789"}, {1, 10, "0123456789"}, {10, 5, "9"}, {0, 5, ""},   {-1, 5, ""},
        {1, 0, ""},          {2, -1, ""},           {11, 1, ""},  {4, 2, "34"},
    };
    for (const Case& c : cases) EXPECT_EQ(s.Copy(c.pos, c.count), c.out) << c.pos << "," << c.count;
}

TEST(VxMiscVxStr, EditingOperations) {
    struct Case {
        const char* name;
        std::function<void(TVxStr&)> op;
        const char* out;
    };
    // Edit positions are 1-based: Insert at 6 goes before the last character, while 7 or 0 changes
    // nothing, and Delete reaching past the end cuts to it. Resize(4) keeps three characters and
    // setting the same capacity clears the text. SetChar alone counts from 0, so index 0 changes
    // 'a' and indexes 6 and -1 are ignored.
    const Case cases[] = {
        {"Append grows", [](TVxStr& s) { s.Append("ghij"); }, "abcdefghij"},
        {"AppendBuff", [](TVxStr& s) { s.AppendBuff("g"); }, "abcdefg"},
        {"AppendBuff nil", [](TVxStr& s) { s.AppendBuff(nullptr); }, "abcdef"},
        {"AppendTAdStr self", [](TVxStr& s) { s.AppendTAdStr(s); }, "abcdefabcdef"},
        {"Insert inside", [](TVxStr& s) { s.Insert("XY", 3); }, "abXYcdef"},
        {"Insert at last", [](TVxStr& s) { s.Insert("XY", 6); }, "abcdeXYf"},
        {"Insert past end", [](TVxStr& s) { s.Insert("XY", 7); }, "abcdef"},
        {"Insert at 0", [](TVxStr& s) { s.Insert("XY", 0); }, "abcdef"},
        {"Prepend", [](TVxStr& s) { s.Prepend("X"); }, "Xabcdef"},
        {"Delete inside", [](TVxStr& s) { s.Delete(3, 2); }, "abef"},
        {"Delete past end cuts", [](TVxStr& s) { s.Delete(4, 100); }, "abc"},
        {"Delete outside", [](TVxStr& s) { s.Delete(7, 1); }, "abcdef"},
        {"Delete at 0", [](TVxStr& s) { s.Delete(0, 1); }, "abcdef"},
        {"Resize smaller", [](TVxStr& s) { s.Resize(4); }, "abc"},
        {"Resize larger", [](TVxStr& s) { s.Resize(20); }, "abcdef"},
        {"SetMaxLen same", [](TVxStr& s) { s.SetMaxLen(s.GetMaxLen()); }, ""},
        {"Clear", [](TVxStr& s) { s.Clear(); }, ""},
        {"SetLen cut", [](TVxStr& s) { s.SetLen(2); }, "ab"},
        {"SetChar",
         [](TVxStr& s) {
             s.SetChar(0, 'A');
             s.SetChar(6, 'Z');
             s.SetChar(-1, 'Z');
         },
         "Abcdef"},
    };
    for (const Case& c : cases) {
        TVxStr s = Make("abcdef", 6);
        c.op(s);
        EXPECT_EQ(Text(s), c.out) << c.name;
        // Every operation keeps the length within the capacity.
        EXPECT_LE(s.GetLen(), s.GetMaxLen()) << c.name;
    }
}

TEST(VxMiscVxStr, PrependingToAnEmptyTextDoesNothing) {
    TVxStr s(10);
    // Unlike Append, Prepend on an empty text adds nothing.
    s.Prepend("abc");
    EXPECT_EQ(s.GetLen(), 0);
}

TEST(VxMiscVxStr, CapacityFollowsGrowthAndResize) {
    TVxStr s(4);
    // The buffer holds one byte more than the capacity. Append grows the capacity to the new
    // length of 6, Resize(4) shrinks it and keeps "abc", and SetMaxLen sets it and empties the
    // text.
    EXPECT_EQ(s.GetBuffLen(), 5);
    s.Append("abcdef");
    EXPECT_EQ(s.GetMaxLen(), 6);
    s.Resize(4);
    EXPECT_EQ(s.GetMaxLen(), 4);
    EXPECT_EQ(Text(s), "abc");
    s.SetMaxLen(12);
    EXPECT_EQ(s.GetMaxLen(), 12);
    EXPECT_EQ(s.GetLen(), 0);

    // A string with no capacity reads '\0', cannot be lengthened with SetLen, and still grows when
    // text is appended.
    TVxStr none(0);
    EXPECT_EQ(none.GetMaxLen(), 0);
    EXPECT_EQ(none.GetChar(0), '\0');
    none.SetLen(5);
    EXPECT_EQ(none.GetLen(), 0);
    none.Append("xy");
    EXPECT_EQ(Text(none), "xy");
}

// Lengthening shows zeros rather than the old "cde", and the length is clamped to the capacity of
// 8; a negative length becomes 0.
TEST(VxMiscVxStr, GrowingTheLengthShowsZerosUpToTheCapacity) {
    TVxStr s = Make("abcdef", 8);
    s.SetLen(2);
    s.SetLen(5); // the buffer still held "cde" there
    EXPECT_EQ(s.GetLen(), 5);
    EXPECT_EQ(Text(s), std::string("ab\0\0\0", 5));
    s.SetLen(50);
    EXPECT_EQ(s.GetLen(), 8);
    EXPECT_EQ(Text(s), std::string("ab\0\0\0\0\0\0", 8));
    s.SetLen(-1);
    EXPECT_EQ(s.GetLen(), 0);
}

// Pos returns the 1-based place of the match and moves the cursor there; PosIdx starts searching
// at a 1-based index. A miss, a start outside the text or an empty pattern returns 0 and leaves
// the cursor where it was.
TEST(VxMiscVxStr, PosFindsAndMovesTheCursor) {
    TVxStr s = Make("abcabc", 6);
    EXPECT_EQ(s.Pos("ca"), 3);
    EXPECT_EQ(s.GetCurChar(), 'c');
    EXPECT_EQ(s.PosIdx("bc", 3), 5);
    EXPECT_EQ(s.GetCurChar(), 'b');
    EXPECT_EQ(s.Pos("zz"), 0);
    EXPECT_EQ(s.GetCurChar(), 'b') << "a miss leaves the cursor";
    EXPECT_EQ(s.PosIdx("a", 7), 0);
    EXPECT_EQ(s.PosIdx("a", 0), 0);
    EXPECT_EQ(s.Pos(""), 0);
}

// Moving before the start stops at the first character, and moving past the end reads '\0'. After
// Delete leaves only "a", Prev from beyond the end lands on that last character.
TEST(VxMiscVxStr, CursorMovesWithinTheText) {
    TVxStr s = Make("abcdef", 6);
    s.Last();
    EXPECT_EQ(s.GetCurChar(), 'f');
    s.Prev();
    EXPECT_EQ(s.GetCurChar(), 'e');
    s.First();
    EXPECT_EQ(s.GetCurChar(), 'a');
    s.Next();
    EXPECT_EQ(s.GetCurChar(), 'b');
    s.GotoPos(4);
    EXPECT_EQ(s.GetCurChar(), 'd');
    s.MoveBy(-2);
    EXPECT_EQ(s.GetCurChar(), 'b');
    s.MoveBy(-10);
    EXPECT_EQ(s.GetCurChar(), 'a');
    s.MoveBy(100);
    EXPECT_EQ(s.GetCurChar(), '\0');
    s.Delete(2, 10);
    s.Prev();
    EXPECT_EQ(s.GetCurChar(), 'a');
}

// The destination takes the source's capacity, text and cursor, and has its own copy of the text:
// changing the source afterwards leaves it unchanged.
TEST(VxMiscVxStr, AssignCopiesCapacityTextAndCursor) {
    TVxStr src = Make("hello", 9);
    src.GotoPos(2);
    TVxStr dst(3);
    dst.Assign(src);
    EXPECT_EQ(dst.GetMaxLen(), 9);
    EXPECT_EQ(Text(dst), "hello");
    EXPECT_EQ(dst.GetCurChar(), 'e');
    src.SetChar(0, 'J');
    EXPECT_EQ(dst.GetChar(0), 'h');
}

} // namespace
