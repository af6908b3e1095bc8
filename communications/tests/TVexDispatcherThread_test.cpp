/*
 * Checks a dispatcher in worker mode, whose own thread reads arriving bytes into the ring and
 * sends avail notifications. SetUp opens a fresh memory dispatcher with the test's thread as main
 * thread; a test feeds bytes with Arrive, has the worker notify with NotifyOnWorker, then checks
 * which thread each handler ran on and what it took from the ring. Plain handlers run on the
 * worker, while synchronised and window handlers run on the main thread, which must serve them
 * while it waits. Closing from inside a handler and destroying the dispatcher while the worker is
 * blocked are covered too.
 */
#include "communications/VxUser.h"

#include "communications/VxErrors.h"
#include "communications/VxMisc.h"
#include "communications/tests/support/MemoryDispatcher.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include "tools/testing/QueueWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

// Keeps the thread of the last call and a call count in atomics, since the worker writes them
// while the main thread reads them; Body runs inside the notification, so a test can read the ring
// or close the port from there.
struct TRecorder {
    std::function<void()> Body;
    std::atomic<DWORD> Thread{0};
    std::atomic<int> Calls{0};
    void Notify(UINT, UINT, int) {
        Thread = GetCurrentThreadId();
        ++Calls;
        if (Body) Body();
    }
    TVexNotifyEvent Event() { return TVexNotifyEvent::Bind<&TRecorder::Notify>(this); }
};

struct TOtherRecorder : TRecorder {
    // A method of its own, so the event bound below differs from TRecorder's in method as well as
    // object.
    void NotifyToo(UINT Msg, UINT wParam, int lParam) { Notify(Msg, wParam, lParam); }
    TVexNotifyEvent Event() { return TVexNotifyEvent::Bind<&TOtherRecorder::NotifyToo>(this); }
};

// Serves this thread's messages and synchronised calls until done() or the time runs out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    const std::uint64_t deadline = MonotonicMs() + timeoutMs;
    while (!done()) {
        if (MonotonicMs() >= deadline) return false;
        // When SafeYield returns 0, waiting up to 1 ms for a message keeps the loop from spinning.
        if (SafeYield() == 0) WaitMessageTimeout(1);
    }
    return true;
}

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadId(); // the test's own thread is the main thread
        Disp = std::make_unique<TMemoryDispatcher>(TMemoryDispatcher::TMode::Worker);
        ASSERT_EQ(Disp->Open(), ecOK);
    }

    // Has the worker deliver an avail notification of what the ring holds; returns its result.
    bool NotifyOnWorker() {
        // Stays -1 if the worker never ran the body, so a worker that did not finish counts as
        // false.
        std::atomic<int> result{-1};
        Disp->RunOnWorker([&] {
            WorkerThread = GetCurrentThreadId();
            result = Disp->SendNotify(TriggerAvailMsg, Disp->InBuffUsed(), 0) ? 1 : 0;
        });
        // EXPECT, not ASSERT: after a timeout the caller still checks its handlers.
        EXPECT_TRUE(Disp->WaitWorkerIdle());
        return result == 1;
    }

    // Bytes arrive and the worker's pass reads them into the ring.
    void Arrive(const std::string& bytes) {
        const DWORD before = Disp->InBuffUsed();
        Disp->Receive(bytes);
        // Compared with the count taken before Receive, so bytes already in the ring do not end
        // the wait early.
        ASSERT_TRUE(PumpUntil([&] { return Disp->InBuffUsed() == before + bytes.size(); }));
    }

    std::unique_ptr<TMemoryDispatcher> Disp;
    std::atomic<DWORD> WorkerThread{0};
};

TEST_F(WorkerTest, WorkerIsCountedUntilItHasGone) {
    EXPECT_EQ(Disp->RunningThreads(), 1);
    EXPECT_TRUE(Disp->DispatcherStarted());
    // DonePort from the main thread returns only once the worker is gone, so the counts below are
    // checked at once, with no pumping.
    Disp->DonePort();
    EXPECT_EQ(Disp->RunningThreads(), 0);
    EXPECT_FALSE(Disp->DispatcherStarted());
    EXPECT_EQ(Disp->DispatchThread(), nullptr);
}

TEST_F(WorkerTest, SynchronisedHandlerRunsOnTheMainThread) {
    Arrive("hello");
    TRecorder synced;
    TOtherRecorder direct;
    std::string seen;
    synced.Body = [&] {
        seen.resize(5);
        Disp->GetBlock(seen.data(), 5);
    };
    Disp->RegisterSyncEventTriggerHandler(synced.Event());
    Disp->RegisterEventTriggerHandler(direct.Event());

    EXPECT_TRUE(NotifyOnWorker());
    EXPECT_EQ(synced.Thread, MainThreadId());
    EXPECT_EQ(direct.Thread, WorkerThread.load());
    EXPECT_NE(WorkerThread.load(), MainThreadId());
    EXPECT_EQ(seen, "hello");
    // Empty because the synchronised handler took all five bytes before the notification returned.
    EXPECT_EQ(Disp->InBuffUsed(), 0u);
}

TEST_F(WorkerTest, SyncRunsAnyMethodOnTheMainThread) {
    std::atomic<DWORD> ranOn{0};
    Disp->RunOnWorker([&] { Disp->DispatchThread()->Sync([&] { ranOn = GetCurrentThreadId(); }); });
    EXPECT_TRUE(Disp->WaitWorkerIdle());
    EXPECT_EQ(ranOn, MainThreadId());
}

TEST_F(WorkerTest, WindowHandlerIsReachedFromTheWorker) {
    Arrive("0123456789");
    std::atomic<DWORD> ranOn{0};
    std::string seen(4, '\0');
    const HWND wnd = CreateMessageWindow("PortWindow", [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg == TriggerAvailMsg) {
            ranOn = GetCurrentThreadId();
            // The upper 16 bits of lParam carry the dispatcher's handle.
            EXPECT_EQ(static_cast<int>(lParam) >> 16, Disp->Handle());
            Disp->GetBlock(seen.data(), 4);
        }
        return 0;
    });
    Disp->RegisterWndTriggerHandler(wnd);
    Disp->UpdateHandlerFlags(fuEnablePort);

    EXPECT_FALSE(NotifyOnWorker()) << "4 of 10 announced bytes taken";
    EXPECT_EQ(ranOn, MainThreadId());
    EXPECT_EQ(seen, "0123");
    EXPECT_EQ(Disp->InBuffUsed(), 6u);
    DestroyWindow(wnd);
}

TEST_F(WorkerTest, CloseFromAHandlerIsFinishedAsTheWorkerEnds) {
    Arrive("abc");
    TRecorder closer;
    closer.Body = [&] { Disp->DonePort(); };
    Disp->RegisterEventTriggerHandler(closer.Event());

    EXPECT_FALSE(NotifyOnWorker());
    // DonePort on the worker cannot wait for its own thread, so the close stays pending until the
    // worker ends.
    ASSERT_TRUE(PumpUntil([&] { return Disp->RunningThreads() == 0; }));
    EXPECT_TRUE(Disp->ClosePending());
    EXPECT_FALSE(Disp->DispatcherStarted());
    EXPECT_FALSE(Disp->DeviceOpen());
    EXPECT_EQ(Disp->InBuffUsed(), 0u) << "DonePortPrim ran on the worker's way out";
}

// The destructor waits for the worker, serving the synchronised call it is blocked in meanwhile.
TEST_F(WorkerTest, DestructorServesAWorkerBlockedOnTheMainThread) {
    Arrive("abc");
    TRecorder synced;
    Disp->RegisterSyncEventTriggerHandler(synced.Event());
    // Wait succeeds once the worker's call has been queued to the main thread and it is blocked
    // there.
    const TQueueWatch queued(MainThreadId());
    TMemoryDispatcher* disp = Disp.get();
    // Captures the raw pointer, because Disp is reset below while this call is still waiting.
    disp->RunOnWorker([disp] { disp->SendNotify(TriggerAvailMsg, 3, 0); });
    ASSERT_TRUE(queued.Wait()) << "the worker's call never waited for the main thread";

    // The destructor must serve the queued synchronised call before the worker can end, so the
    // handler has run exactly once by the time reset returns.
    Disp.reset();
    EXPECT_EQ(synced.Calls, 1);
    EXPECT_EQ(synced.Thread, MainThreadId());
}

} // namespace
