/*
 * Checks the platform's Win32-style synchronization calls: events made through the Event wrapper
 * and waited on with WaitForSingleObject, WaitForMultipleObjects and MsgWaitForMultipleObjects,
 * plus critical sections, interlocked arithmetic and per-thread last error and thread ids. Each
 * test creates its own objects. The message-wait tests share the calling thread's queue, so they
 * drain it with DiscardMessages first. Cross-thread cases start helper std::threads that set
 * events, post or send messages after a short Sleep. Where timing cannot be fixed, the tests poll
 * with testing_wait::Until, so the checks look at outcomes rather than exact timings.
 */
#include "platform/win/Sync.h"

#include "platform/win/tests/support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Events, ManualResetStaysSignalledUntilReset) {
    // The first Event argument selects manual reset and the second the initial state, as the
    // checks bear out: this one is manual-reset and starts clear.
    Event e(true, false);
    EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
    e.Set();
    EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);
    // A second zero-timeout wait still succeeds, because satisfying a wait does not clear a
    // manual-reset event.
    EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);
    ResetEvent(e.handle);
    // Once ResetEvent has cleared the event, it stays clear even across a nonzero timeout.
    EXPECT_EQ(WaitForSingleObject(e.handle, 10), WAIT_TIMEOUT);
}

TEST(Events, AutoResetIsClearedByTheWaitItSatisfies) {
    // Auto-reset and created signalled, so exactly one wait can succeed before the event clears
    // itself.
    Event e(false, true);
    EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
    Event e(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // The 30 s bound lets a waiter that is never released still end, and only a successful
            // wait is counted.
            if (WaitForSingleObject(e.handle, 30000) == WAIT_OBJECT_0) ++released;
        });
    // Each Set must release exactly one waiter: after Set number expected, the count reaches
    // expected and goes no further.
    for (int expected = 1; expected <= 3; ++expected) {
        e.Set();
        testing_wait::Until([&] { return released >= expected; });
        Sleep(5); // a second waiter released by the same set would show by now
        EXPECT_EQ(released, expected);
    }
    // The loop released all three waiters, so the joins return, and the third Set was consumed by
    // its waiter, leaving the event clear.
    for (auto& t : waiters) t.join();
    EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
}

TEST(Events, PulseReleasesWaitersAndLeavesTheEventClear) {
    Event manual(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(manual.handle, 30000) == WAIT_OBJECT_0) ++released;
        });
    // PulseEvent releases only threads already waiting, so the pulse is repeated inside the poll
    // until both waiters have reached their wait and been released. A pulse sent before they wait
    // would be lost.
    testing_wait::Until([&] {
        PulseEvent(manual.handle);
        return released == 2;
    });
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released, 2);
    // Unlike Set, a pulse on a manual-reset event leaves it clear afterwards.
    EXPECT_EQ(WaitForSingleObject(manual.handle, 0), WAIT_TIMEOUT);

    // Nobody waiting: the pulse is lost.
    Event automatic(false, false);
    PulseEvent(automatic.handle);
    EXPECT_EQ(WaitForSingleObject(automatic.handle, 0), WAIT_TIMEOUT);
}

TEST(Events, WaitAnyReportsTheLowestSignalledIndex) {
    Event a(true, false), b(false, true), c(true, true);
    HANDLE handles[] = {a.handle, b.handle, c.handle};
    // a is manual and clear, b is auto-reset and signalled, and c is manual and signalled. The
    // wait-any reports index 1 for b even though c is also set.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 0), WAIT_OBJECT_0 + 1);
    // b was auto-reset and is now clear.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 0), WAIT_OBJECT_0 + 2);
    // c is manual-reset, so the wait that reported index 2 left it signalled. Only ResetEvent
    // clears it, after which no handle is signalled and the 15 ms wait times out.
    ResetEvent(c.handle);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 15), WAIT_TIMEOUT);
}

TEST(Events, WaitAnyWakesWhenAnotherThreadSignals) {
    Event a(true, false), b(false, false);
    HANDLE handles[] = {a.handle, b.handle};
    std::thread setter([&] {
        Sleep(10);
        b.Set();
    });
    // a is never set, so the wake must come from the setter's Set on b about 10 ms later, reported
    // as index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 10000), WAIT_OBJECT_0 + 1);
    setter.join();
    // b is auto-reset, so the wait it satisfied also cleared it.
    EXPECT_EQ(WaitForSingleObject(b.handle, 0), WAIT_TIMEOUT);
}

TEST(Events, WaitAllTakesAllOrNone) {
    Event a(false, true), b(false, false);
    HANDLE handles[] = {a.handle, b.handle};
    // a is signalled but b is not, so the wait-all times out after 15 ms.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 15), WAIT_TIMEOUT);
    // The failed wait-all did not consume a.
    EXPECT_EQ(WaitForSingleObject(a.handle, 0), WAIT_OBJECT_0);

    // The single wait above consumed auto-reset a, so it is set again before the real wait-all.
    a.Set();
    std::thread setter([&] {
        Sleep(10);
        b.Set();
    });
    // A satisfied wait-all reports WAIT_OBJECT_0, whichever handle became signalled last.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 10000), WAIT_OBJECT_0);
    setter.join();
    // Both auto-reset events were consumed together.
    EXPECT_EQ(WaitForSingleObject(a.handle, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b.handle, 0), WAIT_TIMEOUT);
}

TEST(Events, WaitAllDoesNotStealFromAnyWaiterWhenIncomplete) {
    Event a(false, false), b(false, false);
    HANDLE both[] = {a.handle, b.handle};
    std::atomic<DWORD> allResult{0};
    // b is never set, so this wait-all can only end by timing out after 60 ms.
    std::thread all([&] { allResult = WaitForMultipleObjects(2, both, true, 60); });
    // The pause lets the wait-all thread start waiting before a is set.
    Sleep(10);
    a.Set();
    // The waiter for all of them must leave a alone while b is clear.
    EXPECT_EQ(WaitForSingleObject(a.handle, 10000), WAIT_OBJECT_0);
    all.join();
    // b stayed clear, so the wait-all ends with a timeout even though a was set while it waited.
    EXPECT_EQ(allResult, WAIT_TIMEOUT);
}

TEST(Events, BadHandlesFail) {
    Event good(true, true);
    HANDLE closed = CreateEvent(nullptr, true, true, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // The second CloseHandle fails because the first one already released the handle.
    EXPECT_FALSE(CloseHandle(closed));

    // Clearing last error first lets the ERROR_INVALID_HANDLE check prove that this wait set it.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE mixed[] = {good.handle, closed};
    // One closed handle fails the whole wait-any, even though good is signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, false, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(closed));
    // Handle value 0 is rejected in the same way as a closed handle.
    EXPECT_FALSE(ResetEvent(0));

    // A zero count is reported as a parameter error, distinct from the invalid-handle error above.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, false, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // One more than MAXIMUM_WAIT_OBJECTS is refused, even though every entry is the same valid
    // handle.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, good.handle);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(tooMany.size()), tooMany.data(), false, 0),
              WAIT_FAILED);
}

TEST(Events, HandlesAreNotReused) {
    std::set<HANDLE> seen;
    // Each event is closed before the next one is made, so a value handed out again would already
    // be in seen. The second member of insert's result tells whether the value was new.
    for (int i = 0; i < 50; ++i) {
        HANDLE h = CreateEvent(nullptr, false, false, nullptr);
        ASSERT_NE(h, 0);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(seen.insert(h).second);
        CloseHandle(h);
    }
}

TEST(MsgWait, ReturnsForAnObjectOrForInput) {
    // A message left on this thread's queue would count as input and end the first wait early.
    DiscardMessages();
    Event e(true, false);
    // With e clear and the queue empty, the call waits out its 10 ms and times out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e.handle, false, 10, 0), WAIT_TIMEOUT);

    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] {
        Sleep(10);
        PostThreadMessage(self, WM_USER, 1, 2);
    });
    // Input is reported as WAIT_OBJECT_0 plus the handle count, so with one handle it is index 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e.handle, false, 10000, 0), WAIT_OBJECT_0 + 1);
    poster.join();
    // It does not take the message.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);

    e.Set();
    PostThreadMessage(self, WM_USER, 0, 0);
    // A signalled object wins over waiting input.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e.handle, false, 0, 0), WAIT_OBJECT_0);
    // Removes the WM_USER message that stayed queued because the object won.
    DiscardMessages();
}

TEST(MsgWait, ServesASendThatArrives) {
    // The window procedure answers with twice wParam, so a send of 21 returns 42.
    TestWindow window([](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w * 2); });
    Event never(true, false);
    std::atomic<LRESULT> answer{0};
    // The main thread only runs MsgWaitForMultipleObjects while this send is pending, so the
    // answer of 42 shows the send was served there.
    std::thread sender([&] { answer = SendMessage(window.handle, WM_USER, 21, 0); });
    bool sawInput = false;
    // The loop makes up to 200 waits of 10 ms each and stops once the answer arrives. never is
    // never set, so each wait either times out or reports input.
    for (int i = 0; i < 200 && answer == 0; ++i)
        sawInput |= MsgWaitForMultipleObjects(1, &never.handle, false, 10, 0) == WAIT_OBJECT_0 + 1;
    sender.join();
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(sawInput);
}

TEST(CriticalSection, IsRecursiveForItsOwnerAndExclusiveForOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // The owner takes the section three times in all, twice here and once through TryEnter, so its
    // count is 3.
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));

    std::atomic<int> otherGot{-1};
    // TryEnter from another thread fails while the owner holds the section. It returns at once, so
    // the join cannot hang.
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(otherGot, 0);

    // Two leaves bring the count down from 3 to 1.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(otherGot, 0); // still held once

    // The third leave frees the section, so the other thread can enter. It leaves again at once,
    // so the section is free when DeleteCriticalSection runs.
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(otherGot, 1);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsSharedDataUnderContention) {
    CRITICAL_SECTION cs;
    long long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                TCriticalSectionLock hold(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads times 20000 locked increments gives 80000, but only if no increment is lost.
    EXPECT_EQ(counter, 80000);
}

TEST(Interlocked, CountersHoldUnderContention) {
    volatile LONG counter = 0;
    volatile LONG sum = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each pass adds a net 1 to counter (up, down, up) and 3 to sum, so 4 threads times
            // 50000 passes give 200000 and 600000.
            for (int i = 0; i < 50000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedExchangeAdd(&sum, 3);
                InterlockedDecrement(&counter);
                InterlockedIncrement(&counter);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 200000);
    EXPECT_EQ(sum, 600000);
}

TEST(Interlocked, ReturnValues) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    // InterlockedExchangeAdd returns the value before the add, whereas Increment and Decrement
    // return the new value.
    EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
    EXPECT_EQ(v, 15);
    // Exchange also returns the old value, 15, and stores 7.
    EXPECT_EQ(InterlockedExchange(&v, 7), 15);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 8), 7); // no match: unchanged
    EXPECT_EQ(v, 7);
    // The comparand 7 matches, so 9 is stored and the old 7 is returned.
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 7), 7);
    EXPECT_EQ(v, 9);
}

TEST(ThreadIdentity, LastErrorAndIdsBelongToEachThread) {
    SetLastError(1234);
    DWORD otherError = 0;
    DWORD otherId = 0;
    std::thread([&] {
        // A new thread starts with last error 0, not the 1234 set on this thread.
        otherError = GetLastError();
        SetLastError(99);
        otherId = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(otherError, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_NE(otherId, 0u);
    EXPECT_NE(otherId, GetCurrentThreadId());
    // Repeated calls on one thread give the same id.
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    // The test program's main thread touched the platform first.
    EXPECT_EQ(MainThreadId(), GetCurrentThreadId());
}

} // namespace
