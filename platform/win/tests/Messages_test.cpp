/*
 * Exercises the message-queue layer: windows and their handles, posted and thread messages,
 * PeekMessage filters, PostMessageOnce merging, replaceable window procedures, the quit message,
 * timers and sends between threads. The fixture empties the calling thread's queue before and
 * after each test and clears the clock offset. Timer tests move that offset with Advance so timers
 * fall due without real waiting; only a few tests rely on real time. Cross-thread tests use Events
 * and queue watches to fix the order in which one thread sends and the other pumps or ends.
 */
#include "platform/win/Messages.h"

#include "platform/win/tests/support/WinTestSupport.h"
#include "tools/testing/QueueWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class Messages : public ::testing::Test {
protected:
    // Messages left by an earlier test would otherwise show up in this test's GetMessage and
    // PeekMessage calls.
    void SetUp() override { DiscardMessages(); }
    void TearDown() override {
        SetClockOffsetForTesting(0);
        DiscardMessages();
    }

    // Moves the clock forward so timers fall due without waiting.
    void Advance(std::uint64_t ms) {
        // SetClockOffsetForTesting takes the whole offset, so the running total is passed each
        // time. Advance(6000) twice sets 12000.
        offset_ += ms;
        SetClockOffsetForTesting(offset_);
    }

    std::uint64_t offset_ = 0;
};

// ---- Windows and posted messages on one thread

TEST_F(Messages, WindowsHaveDistinctHandlesThatAreNotReused) {
    // A window may be created with no procedure at all.
    HWND first = CreateMessageWindow("A", static_cast<WNDPROC>(nullptr));
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(IsWindow(first));
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(first, &pid), GetCurrentThreadId());
    EXPECT_NE(pid, 0u);
    ASSERT_TRUE(DestroyWindow(first));
    EXPECT_FALSE(IsWindow(first));
    // A second destroy fails and reports the handle as invalid.
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    HWND second = CreateMessageWindow("B", static_cast<WNDPROC>(nullptr));
    EXPECT_NE(second, first);
    DestroyWindow(second);
}

TEST_F(Messages, PostedMessagesArriveInOrderWithTheirParameters) {
    TestWindow window;
    for (WPARAM i = 0; i < 5; ++i)
        ASSERT_TRUE(PostMessage(window.handle, WM_USER + static_cast<UINT>(i), i, -1));
    // Posting to handle 0 makes a thread message. It is queued after the five window messages.
    ASSERT_TRUE(PostMessage(0, WM_APP, 7, 8));
    MSG msg;
    for (WPARAM i = 0; i < 5; ++i) {
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        EXPECT_EQ(msg.hwnd, window.handle);
        EXPECT_EQ(msg.message, WM_USER + i);
        EXPECT_EQ(msg.wParam, i);
        EXPECT_EQ(msg.lParam, -1);
        DispatchMessage(&msg);
    }
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.hwnd, 0u); // a thread message
    EXPECT_EQ(msg.message, WM_APP);
    // A thread message with no timer callback has no procedure to run, so dispatching it returns 0
    // and adds nothing to the window's log.
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_EQ(window.Log().size(), 5u);
}

TEST_F(Messages, PeekMessageLeavesOrTakesAndFilters) {
    TestWindow a, b;
    PostMessage(a.handle, WM_USER + 1, 0, 0);
    PostMessage(b.handle, WM_USER + 2, 0, 0);
    PostMessage(a.handle, WM_USER + 3, 0, 0);
    MSG msg;
    // Walks the filters: PM_NOREMOVE leaves WM_USER+1 first; filtering on b takes WM_USER+2 out of
    // turn; the range WM_USER+3..+9 skips over WM_USER+1. Afterwards only WM_USER+1 is left.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, b.handle, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 3, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_FALSE(PeekMessage(&msg, b.handle, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(Messages, PostOnceAddsNothingWhileTheSameMessageWaits) {
    TestWindow a, b;
    const struct {
        HWND wnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // A post is merged only if window, message, wParam and lParam all match a message still
        // waiting. Tracing the table, 5 of the 7 posts queue.
        bool queued; // a message of its own, or the waiting one stands for it
    } posts[] = {
        {a.handle, WM_USER, 1, 2, true},      {a.handle, WM_USER, 1, 2, false},
        {a.handle, WM_USER + 1, 1, 2, true},  {a.handle, WM_USER, 9, 2, true},
        {a.handle, WM_USER, 1, 9, true},      {b.handle, WM_USER, 1, 2, true},
        {a.handle, WM_USER + 1, 1, 2, false},
    };
    std::size_t expected = 0;
    for (const auto& p : posts) {
        ASSERT_TRUE(PostMessageOnce(p.wnd, p.msg, p.wParam, p.lParam));
        expected += p.queued ? 1 : 0;
    }
    EXPECT_EQ(ProcessMessages(), true);
    EXPECT_EQ(a.Log().size() + b.Log().size(), expected);
    // Taken off the queue, it no longer stands for a new one.
    ASSERT_TRUE(PostMessageOnce(a.handle, WM_USER, 1, 2));
    ProcessMessages();
    // a received WM_USER with (1,2), (9,2) and (1,9) from the table, and (1,2) once more from the
    // repost after the queue emptied: 4 in all.
    EXPECT_EQ(a.Count(WM_USER), 4u);
    // An unknown handle is refused rather than merged or queued.
    EXPECT_FALSE(PostMessageOnce(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Messages, DestroyedWindowLosesItsMessages) {
    TestWindow keep;
    HWND gone = CreateMessageWindow("gone", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ADD_FAILURE() << "a destroyed window's procedure ran";
        return 0;
    });
    PostMessage(gone, WM_USER, 0, 0);
    PostMessage(keep.handle, WM_USER + 1, 0, 0);
    MSG early;
    PostMessage(gone, WM_USER + 2, 0, 0);
    // early is a copy of a message taken while the window still existed.
    ASSERT_TRUE(PeekMessage(&early, gone, 0, 0, PM_NOREMOVE));
    SetTimer(gone, 1, 10, nullptr);
    DestroyWindow(gone);

    EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);
    // Dispatching a copy made before the window was destroyed reaches no procedure and returns 0.
    EXPECT_EQ(DispatchMessage(&early), 0); // taken before the window went: dropped
    // Moves past the 10 ms timer, so it would be due had the destroy not removed it.
    Advance(100);
    EXPECT_TRUE(ProcessMessages());
    EXPECT_EQ(keep.Log().size(), 1u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)); // nor its timer
    EXPECT_FALSE(KillTimer(gone, 1));
}

TEST_F(Messages, SameThreadSendCallsTheProcedureDirectly) {
    // A same-thread send runs the procedure in place and returns its result: 40 + 2.
    TestWindow window([](UINT msg, WPARAM w, LPARAM l) -> LRESULT { return msg == WM_USER ? w + l : 0; });
    EXPECT_EQ(SendMessage(window.handle, WM_USER, 40, 2), 42);
    DWORD result = 0;
    // A time-out of 0 still succeeds, because no wait is involved on the owning thread.
    EXPECT_TRUE(SendMessageTimeout(window.handle, WM_USER, 1, 2, SMTO_BLOCK, 0, &result));
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(SendMessageTimeout(999999, WM_USER, 0, 0, SMTO_BLOCK, 10, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// ---- Window procedures (subclassing)

TEST_F(Messages, SubclassedWindowRunsTheNewProcedureWhichChainsToThePrevious) {
    TestWindow window([](UINT msg, WPARAM w, LPARAM) -> LRESULT { return msg == WM_USER ? 1 + w : 0; });
    void* own = GetWindowProcedure(window.handle);
    ASSERT_NE(own, nullptr);
    // A full pointer: the value does not fit 32 bits.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(own), std::uintptr_t{0xFFFFFFFF});
    void* previous = nullptr;
    // previous is captured by reference and set before any message arrives. The new procedure adds
    // 100 to whatever the old one returns, so w = 1 gives 100 + (1 + 1) = 102.
    void* instance = MakeObjectInstance([&previous](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return 100 + CallWindowProc(previous, h, m, w, l);
    });
    previous = SetWindowProcedure(window.handle, instance);
    EXPECT_EQ(previous, own);
    EXPECT_EQ(GetWindowProcedure(window.handle), instance);
    // Sent, posted and dispatched messages all run the new procedure.
    EXPECT_EQ(SendMessage(window.handle, WM_USER, 1, 0), 102);
    ASSERT_TRUE(PostMessage(window.handle, WM_USER, 2, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessage(&msg), 103);
    std::atomic<LRESULT> fromOther{0};
    std::thread other([&] { fromOther = SendMessage(window.handle, WM_USER, 3, 0); });
    while (fromOther == 0) PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE); // serves the send
    other.join();
    EXPECT_EQ(fromOther, 104);

    EXPECT_EQ(SetWindowProcedure(window.handle, previous), instance);
    EXPECT_EQ(SendMessage(window.handle, WM_USER, 1, 0), 2);
    FreeObjectInstance(instance);
    // Freeing the window's own procedure has no effect; the send afterwards still answers 2.
    FreeObjectInstance(own); // a window's own procedure stays with its window
    EXPECT_EQ(SendMessage(window.handle, WM_USER, 1, 0), 2);
}

TEST_F(Messages, ValuesThatAreNoProcedureAreRefusedAndFreedOnesFallBackToTheWindowsOwn) {
    TestWindow window([](UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_USER ? 7 : 0; });
    void* own = GetWindowProcedure(window.handle);
    // A value cut to 32 bits, a made-up one, a bad handle.
    void* cut = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(own) & 0xFFFFFFFF);
    // Refused values return nullptr and leave the installed procedure unchanged.
    EXPECT_EQ(SetWindowProcedure(window.handle, cut), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetWindowProcedure(window.handle, nullptr), nullptr);
    EXPECT_EQ(GetWindowProcedure(window.handle), own);
    EXPECT_EQ(SetWindowProcedure(999999, own), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetWindowProcedure(999999), nullptr);

    // A procedure freed while installed: the window's own handles its messages; installing the
    // freed value again is refused.
    int calls = 0;
    void* instance =
        MakeObjectInstance([&calls](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls, 50; });
    ASSERT_EQ(SetWindowProcedure(window.handle, instance), own);
    EXPECT_EQ(SendMessage(window.handle, WM_USER, 0, 0), 50);
    FreeObjectInstance(instance);
    // With the installed procedure freed, sends fall back to the window's own procedure (7), and
    // calls is not incremented.
    EXPECT_EQ(SendMessage(window.handle, WM_USER, 0, 0), 7);
    // Calling the freed value directly also reaches the window's own procedure.
    EXPECT_EQ(CallWindowProc(instance, window.handle, WM_USER, 0, 0), 7);
    EXPECT_EQ(SetWindowProcedure(window.handle, instance), nullptr);
    EXPECT_EQ(calls, 1);
    // A new procedure never gets a freed one's value.
    void* next = MakeObjectInstance(nullptr);
    EXPECT_NE(next, instance);
    FreeObjectInstance(next);
}

TEST_F(Messages, ProceduresOfADestroyedWindowAnswerZero) {
    int calls = 0;
    HWND wnd =
        CreateMessageWindow("Gone", [&calls](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    void* own = GetWindowProcedure(wnd);
    ASSERT_TRUE(DestroyWindow(wnd));
    // The procedure value outlives the window, but calling it answers 0 without running the
    // lambda.
    EXPECT_EQ(CallWindowProc(own, wnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetWindowProcedure(wnd), nullptr);
    EXPECT_EQ(calls, 0);
}

// ---- The quit

TEST_F(Messages, QuitIsReportedAfterPostedMessagesAndOnlyOnce) {
    TestWindow window;
    PostMessage(window.handle, WM_USER + 1, 0, 0);
    // The quit is recorded rather than queued in place: messages posted after it are still
    // delivered before it.
    PostQuitMessage(3);
    PostMessage(window.handle, WM_USER + 2, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // GetMessage returns false for the quit but still fills in its exit code. The quit is then
    // gone, so the next Peek finds nothing.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(Messages, QuitStaysPendingThroughATakeAndRepostCycle) {
    PostQuitMessage(5);
    for (int round = 0; round < 3; ++round) {
        // What a yielding wait does: take the quit, put it back for the main loop.
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, WM_QUIT);
        // Posting again with the taken code keeps the exit code 5 for the final loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
    }
    // ProcessMessages returns false on a pending quit and does not consume it; RunMessageLoop then
    // takes it and returns its code.
    EXPECT_FALSE(ProcessMessages()); // leaves it pending
    EXPECT_EQ(RunMessageLoop(), 5);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(Messages, ProcessMessagesDispatchesWhatWaitsAndReturns) {
    int reposts = 0;
    HWND handle = 0;
    TestWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        // A handler that always queues more must not keep ProcessMessages busy forever.
        if (msg == WM_USER) {
            ++reposts;
            // The repost made during dispatch waits for the next call. Each ProcessMessages call
            // therefore handles only what was queued when it began, and reposts goes up by one per
            // call.
            PostMessage(handle, WM_USER, 0, 0);
        }
        return 0;
    });
    handle = window.handle;
    PostMessage(handle, WM_USER, 0, 0);
    PostMessage(handle, WM_USER + 1, 0, 0);
    EXPECT_TRUE(ProcessMessages());
    EXPECT_EQ(window.Count(WM_USER + 1), 1u);
    EXPECT_EQ(reposts, 1);
    EXPECT_TRUE(ProcessMessages());
    EXPECT_EQ(reposts, 2);
    PostQuitMessage(0);
    // A pending quit makes every call return false, because none of them consumes it.
    EXPECT_FALSE(ProcessMessages());
    EXPECT_FALSE(ProcessMessages());
}

// ---- Timers

// Periods long beside what real time a busy machine adds between two steps.
TEST_F(Messages, TimerFiresWhenDueAndIsRestartedAndKilled) {
    TestWindow window;
    // INFINITE means no timer exists on this thread.
    EXPECT_EQ(NextTimerDueMs(), INFINITE);
    ASSERT_NE(SetTimer(window.handle, 7, 10000, nullptr), 0u);
    EXPECT_LE(NextTimerDueMs(), 10000u);
    // The lower bound leaves room for real time passing between SetTimer and this check.
    EXPECT_GT(NextTimerDueMs(), 9000u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));

    // Trace: set at 0 and due at 10000; restarted at 6000 and due at 16000; nothing at 12000; at
    // 17000 it is overdue, so NextTimerDueMs reports 0.
    Advance(6000);
    SetTimer(window.handle, 7, 10000, nullptr); // restarts
    Advance(6000);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    Advance(5000);
    EXPECT_EQ(NextTimerDueMs(), 0u);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window.handle);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    DispatchMessage(&msg);
    EXPECT_EQ(window.Count(WM_TIMER), 1u);

    // The timer is due again at 27000, but KillTimer also removes the pending WM_TIMER, so nothing
    // can be peeked.
    Advance(10000);
    ASSERT_TRUE(KillTimer(window.handle, 7));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(window.handle, 7));
    EXPECT_EQ(NextTimerDueMs(), INFINITE);
}

TEST_F(Messages, LateTimerFiresOnce) {
    TestWindow window;
    SetTimer(window.handle, 1, 5000, nullptr);
    // Missed periods are not queued one by one: a single WM_TIMER stands for all twenty. A
    // PM_NOREMOVE peek does not add a second one.
    Advance(100000); // twenty periods missed
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // After the late tick, the next one needs another full period.
    Advance(5000);
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(Messages, PostedMessagesAndQuitComeBeforeTimers) {
    TestWindow window;
    // At 20 ms the timer is due before the post and the quit, yet the order still puts posts
    // first, then the quit, then timers.
    SetTimer(window.handle, 1, 10, nullptr);
    Advance(20);
    PostMessage(window.handle, WM_USER, 0, 0);
    PostQuitMessage(1);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
}

// Records each callback as (window, id); cleared at the start of the test that uses it.
std::vector<std::pair<HWND, std::uintptr_t>> threadTimerCalls;
void OnThreadTimer(HWND wnd, UINT msg, std::uintptr_t id, DWORD) {
    EXPECT_EQ(msg, WM_TIMER);
    threadTimerCalls.emplace_back(wnd, id);
}

TEST_F(Messages, ThreadTimerCallsItsCallback) {
    threadTimerCalls.clear();
    // With no window, id 0 asks SetTimer to choose an id; the next call gets a different one.
    const std::uintptr_t id = SetTimer(0, 0, 100, OnThreadTimer);
    ASSERT_NE(id, 0u);
    const std::uintptr_t other = SetTimer(0, 0, 100, OnThreadTimer);
    EXPECT_NE(other, id);
    KillTimer(0, other);
    // Restarting at 200 ms replaces the 100 ms deadline, so at 250 ms the callback has run exactly
    // once.
    EXPECT_EQ(SetTimer(0, id, 200, OnThreadTimer), id); // names an existing one: restarted
    Advance(250);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, 0u);
    DispatchMessage(&msg);
    ASSERT_EQ(threadTimerCalls.size(), 1u);
    EXPECT_EQ(threadTimerCalls[0], std::make_pair(HWND{0}, id));
    KillTimer(0, id);
}

TEST_F(Messages, GetMessageWakesForATimerInRealTime) {
    TestWindow window;
    // Uses no Advance: GetMessage has to sleep until 20 ms of real time have passed.
    SetTimer(window.handle, 3, 20, nullptr);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 3u);
    // Taken, not left queued (stopped first: on a busy machine the next tick may be due already).
    KillTimer(window.handle, 3);
    // False means no second WM_TIMER was left queued.
    EXPECT_FALSE(WaitMessageTimeout(5));
}

// ---- Across threads

TEST_F(Messages, PostOrderIsKeptAcrossThreads) {
    std::map<WPARAM, LPARAM> last;
    bool inOrder = true;
    int received = 0;
    // wParam names the sender and lParam its sequence number. A gap in any sender's numbers clears
    // inOrder.
    TestWindow window([&](UINT, WPARAM sender, LPARAM seq) -> LRESULT {
        auto it = last.find(sender);
        if (it != last.end() && seq != it->second + 1) inOrder = false;
        last[sender] = seq;
        ++received;
        return 0;
    });
    constexpr int perThread = 2000;
    std::vector<std::thread> posters;
    for (WPARAM t = 0; t < 3; ++t)
        posters.emplace_back([&, t] {
            for (LPARAM i = 0; i < perThread; ++i) PostMessage(window.handle, WM_USER, t, i);
        });
    EXPECT_TRUE(PumpUntil([&] { return received == 3 * perThread; }));
    for (auto& p : posters) p.join();
    EXPECT_TRUE(inOrder);
    // Each sender's last number is 1999, so none of its messages was lost.
    for (const auto& [sender, seq] : last) EXPECT_EQ(seq, perThread - 1) << sender;
}

TEST_F(Messages, WorkerThreadQueueAndWindowsEndWithTheThread) {
    HWND workerWindow = 0;
    DWORD workerId = 0;
    Event created, release;
    std::atomic<LRESULT> sendResult{-1};
    std::thread worker([&] {
        // This worker never pumps, so the send below stays pending until the thread ends.
        workerWindow = CreateMessageWindow("worker", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            ADD_FAILURE() << "the worker never pumps";
            return 0;
        });
        workerId = GetCurrentThreadId();
        PostMessage(workerWindow, WM_USER, 0, 0);
        created.Set();
        release.Wait();
    });
    ASSERT_TRUE(created.Wait());
    // Watches the worker's queue; queued.Wait() returns once the send is pending there.
    const TQueueWatch queued(workerId);
    std::thread sender([&] { sendResult = SendMessage(workerWindow, WM_USER, 0, 0); });
    EXPECT_TRUE(queued.Wait()) << "the send is pending";
    EXPECT_EQ(GetWindowThreadProcessId(workerWindow, nullptr), workerId);
    release.Set();
    worker.join();
    sender.join();
    // The pending send is answered with 0 when its target's thread ends.
    EXPECT_EQ(sendResult, 0); // the pending send failed with the thread
    EXPECT_FALSE(IsWindow(workerWindow));
    EXPECT_FALSE(PostMessage(workerWindow, WM_USER, 0, 0));
    // Once the thread has ended, its id no longer takes thread messages.
    EXPECT_FALSE(PostThreadMessage(workerId, WM_USER, 0, 0));
}

TEST_F(Messages, PostThreadMessageReachesTheThreadQueue) {
    Event ready;
    DWORD workerId = 0;
    std::atomic<UINT> got{0};
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        MSG msg;
        // The queue exists only after a first look, so the post from the main thread has somewhere
        // to land.
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE); // makes the queue
        ready.Set();
        if (GetMessage(&msg, 0, 0, 0)) got = msg.message;
    });
    ASSERT_TRUE(ready.Wait());
    EXPECT_TRUE(PostThreadMessage(workerId, WM_APP + 1, 0, 0));
    worker.join();
    EXPECT_EQ(got, WM_APP + 1);
}

TEST_F(Messages, SendThatTimesOutBeforeItStartsNeverRuns) {
    std::atomic<int> handled{0};
    HWND target = 0;
    Event created, startPumping, pumped;
    std::thread worker([&] {
        target = CreateMessageWindow("busy", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER) ++handled;
            return 1;
        });
        created.Set();
        // The worker stays away from its queue, so the 20 ms send below times out before it can
        // start.
        startPumping.Wait(); // busy: not pumping
        for (int i = 0; i < 5; ++i) ProcessMessages();
        WaitMessageTimeout(10);
        ProcessMessages();
        pumped.Set();
        DestroyWindow(target);
    });
    ASSERT_TRUE(created.Wait());
    DWORD result = 77;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeout(target, WM_USER, 0, 0, SMTO_BLOCK, 20, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // A timed-out send leaves the result variable untouched.
    EXPECT_EQ(result, 77u);
    startPumping.Set();
    ASSERT_TRUE(pumped.Wait());
    worker.join();
    // The worker pumps after the time-out, yet the handler never sees the withdrawn send.
    EXPECT_EQ(handled, 0);
}

TEST_F(Messages, SendThatStartedIsWaitedOut) {
    std::atomic<bool> finished{false};
    HWND target = 0;
    Event created;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        // Runs on past the sender's time-out however late a busy machine starts it.
        target = CreateMessageWindow("slow", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            // Sleeps longer than the sender's 1000 ms time-out. A send that has started is waited
            // out and returns the handler's 1234.
            Sleep(1100);
            finished = true;
            return 1234;
        });
        created.Set();
        while (!stop) WaitMessageTimeout(5);
        DestroyWindow(target);
    });
    ASSERT_TRUE(created.Wait());
    DWORD result = 0;
    EXPECT_NE(SendMessageTimeout(target, WM_USER, 0, 0, SMTO_BLOCK, 1000, &result), 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 1234u);
    stop = true;
    worker.join();
}

TEST_F(Messages, PumpInsideAHandlerServesASendFromAWorker) {
    std::atomic<bool> sendServed{false};
    int depth = 0;
    int depthAtSend = 0;
    std::thread worker;
    HWND handle = 0;
    TestWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        ++depth;
        if (msg == WM_USER) {
            // The worker sends while this handler is still running. The pump inside it serves the
            // send at depth 2.
            worker = std::thread([&] { SendMessage(handle, WM_USER + 1, 0, 0); });
            while (!sendServed) WaitMessageTimeout(50);
        } else if (msg == WM_USER + 1) {
            depthAtSend = depth;
            sendServed = true;
        }
        --depth;
        return 0;
    });
    handle = window.handle;
    PostMessage(handle, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    DispatchMessage(&msg);
    // The worker is started inside the handler, so it can only be joined after the dispatch
    // returns.
    worker.join();
    EXPECT_TRUE(sendServed);
    EXPECT_EQ(depthAtSend, 2);
}

TEST_F(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
    std::atomic<int> mainHandled{0};
    TestWindow mine([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        ++mainHandled;
        return static_cast<LRESULT>(w + 1);
    });
    HWND theirs = 0;
    Event created, go;
    std::atomic<LRESULT> workerGot{0};
    std::thread worker([&] {
        theirs = CreateMessageWindow("peer", [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            // Sends back while the main thread is still blocked in its own send.
            if (msg == WM_USER + 1) return SendMessage(mine.handle, WM_USER, w * 10, 0);
            return static_cast<LRESULT>(w + 100);
        });
        created.Set();
        go.Wait();
        // Both threads send at the same moment.
        workerGot = SendMessage(mine.handle, WM_USER, 5, 0);
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
        DestroyWindow(theirs);
    });
    ASSERT_TRUE(created.Wait());
    go.Set();
    EXPECT_EQ(SendMessage(theirs, WM_USER, 1, 0), 101);
    EXPECT_EQ(SendMessage(theirs, WM_USER + 1, 2, 0), 21); // a send answered by a nested send back
    PumpUntil([&] { return workerGot != 0; });
    EXPECT_EQ(workerGot, 6);
    EXPECT_EQ(mainHandled, 2);
    // WM_QUIT ends the worker's GetMessage loop so the thread can be joined.
    PostThreadMessage(GetWindowThreadProcessId(theirs, nullptr), WM_QUIT, 0, 0);
    worker.join();
}

TEST_F(Messages, BlockingSenderServesNothingWhileItWaits) {
    std::atomic<int> mainHandled{0};
    TestWindow mine([&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++mainHandled;
        return 1;
    });
    HWND theirs = 0;
    Event created;
    std::atomic<bool> stop{false};
    std::atomic<LRESULT> innerOk{-1};
    std::atomic<DWORD> innerError{0};
    std::thread worker([&] {
        // Sends back with the flags in wParam and the time-out in lParam.
        theirs = CreateMessageWindow("peer", [&](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
            DWORD r = 0;
            innerOk = SendMessageTimeout(mine.handle, WM_USER, 0, 0, static_cast<UINT>(w),
                                         static_cast<UINT>(l), &r);
            innerError = GetLastError();
            return 1;
        });
        created.Set();
        while (!stop) WaitMessageTimeout(5);
        DestroyWindow(theirs);
    });
    ASSERT_TRUE(created.Wait());
    DWORD r = 0;
    // The main thread blocks: the worker's send back times out, never having run.
    EXPECT_NE(SendMessageTimeout(theirs, WM_USER, SMTO_BLOCK, 200, SMTO_BLOCK, 60000, &r), 0);
    EXPECT_EQ(innerOk, 0);
    EXPECT_EQ(innerError, ERROR_TIMEOUT);
    // The timed-out send is not left queued: pumping afterwards handles nothing.
    EXPECT_TRUE(ProcessMessages());
    EXPECT_EQ(mainHandled, 0);
    // Without SMTO_BLOCK the main thread serves it.
    EXPECT_NE(SendMessageTimeout(theirs, WM_USER, SMTO_NORMAL, 10000, SMTO_NORMAL, 60000, &r), 0);
    EXPECT_NE(innerOk, 0);
    EXPECT_EQ(mainHandled, 1);
    stop = true;
    worker.join();
}

TEST_F(Messages, DestroyingAWindowFailsItsPendingSendsAtOnce) {
    std::atomic<int> handled{0};
    HWND target = 0;
    Event created, release;
    std::thread owner([&] {
        target = CreateMessageWindow("owner", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            ++handled;
            return 1;
        });
        created.Set();
        release.Wait(); // not pumping
        for (int i = 0; i < 3; ++i) ProcessMessages();
    });
    ASSERT_TRUE(created.Wait());
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    Event sent;
    // Watches the owner's queue so the destroy happens only once the send is pending.
    const TQueueWatch queued(GetWindowThreadProcessId(target, nullptr));
    std::thread sender([&] {
        DWORD r = 0;
        result = SendMessageTimeout(target, WM_USER, 0, 0, SMTO_BLOCK, 60000, &r);
        error = GetLastError();
        sent.Set();
    });
    EXPECT_TRUE(queued.Wait()) << "the send is pending";
    ASSERT_TRUE(DestroyWindow(target)); // from a third thread
    EXPECT_TRUE(sent.Wait()) << "long before the send's own time-out";
    EXPECT_EQ(result, 0);
    // The destroy fails the waiting send at once, as an invalid handle rather than a time-out.
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
    release.Set();
    owner.join();
    sender.join();
    // The owner pumps after the destroy, but the failed send never reaches its procedure.
    EXPECT_EQ(handled, 0);
}

TEST_F(Messages, ExceptionInACrossThreadSendReleasesTheSender) {
    HWND target = 0;
    Event created;
    std::atomic<bool> caught{false};
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        target = CreateMessageWindow("thrower", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            throw std::runtime_error("handler failed");
        });
        created.Set();
        while (!stop) {
            try {
                WaitMessageTimeout(5);
            } catch (const std::runtime_error&) {
                // The handler's exception is thrown out of WaitMessageTimeout on the owner's
                // thread, which keeps the loop running.
                caught = true; // the exception stays on the window's thread
            }
        }
        DestroyWindow(target);
    });
    ASSERT_TRUE(created.Wait());
    DWORD r = 99;
    // Across threads, the throwing handler counts as an answered send with result 0, and the plain
    // send also returns 0.
    EXPECT_NE(SendMessageTimeout(target, WM_USER, 0, 0, SMTO_BLOCK, 60000, &r), 0);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(SendMessage(target, WM_USER, 0, 0), 0);
    stop = true;
    owner.join();
    EXPECT_TRUE(caught);
}

TEST_F(Messages, WaitMessageTimeoutWakesForAPostFromAnotherThread) {
    TestWindow window;
    // Nothing is queued, so the 10 ms wait returns false.
    EXPECT_FALSE(WaitMessageTimeout(10));
    std::thread poster([&] {
        Sleep(10);
        PostMessage(window.handle, WM_USER, 0, 0);
    });
    EXPECT_TRUE(WaitMessageTimeout(10000));
    poster.join();
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

} // namespace

namespace {

// Freed as its thread ends, after the thread's own message queue is gone (it was made first, so it
// goes last), as a component a thread keeps to itself can be: it still posts and pumps.
struct TLateUser {
    // Left null, the destructor does nothing; only the instance the test sets reports back.
    bool* heard = nullptr;
    ~TLateUser() {
        if (!heard) return;
        // As any thread, it makes its queue with a first look at it, then posts to it.
        MSG msg{};
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
        PostThreadMessage(GetCurrentThreadId(), WM_USER + 7, 0, 0);
        *heard = PeekMessage(&msg, 0, WM_USER + 7, WM_USER + 7, PM_REMOVE) && msg.message == WM_USER + 7;
    }
};

} // namespace

// A thread's messages work to its very end: what runs after its queue was taken down gets a new one.
TEST(MessagesAtThreadEnd, ObjectsFreedAfterTheQueueStillPostAndPump) {
    bool heard = false;
    std::thread([&] {
        // Constructed at its declaration, before ProcessMessages touches the queue. Thread-local
        // objects are destroyed in reverse order, so its destructor runs after the queue is taken
        // down.
        thread_local TLateUser late;
        late.heard = &heard;
        ProcessMessages();
    }).join();
    EXPECT_TRUE(heard);
}
