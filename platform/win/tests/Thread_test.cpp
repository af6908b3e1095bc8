/*
 * Tests TThread through LambdaThread, a subclass whose Execute runs a supplied lambda and whose
 * destructor terminates a started thread and waits for it. The tests follow the life cycle: a
 * thread is created suspended, started once with Start, and ended by WaitFor, by Terminate or by
 * destruction, and FreeOnTerminate makes it delete itself. Work that must run on the main thread
 * goes through Synchronize, which the main thread serves while it is in WaitFor or calling
 * CheckSynchronize, and exceptions thrown there reach the worker. The priority tests read the
 * running thread's priority with CurrentThreadPriority and use POSIX getpriority/setpriority to
 * learn whether raising is allowed.
 */
#include "platform/win/Thread.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win/tests/support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A thread whose Execute runs a lambda.
class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    // A thread that was never started is still Suspended and has never run body_, so it is freed
    // without any wait.
    ~LambdaThread() override {
        // Execute uses body_, so the thread must end before it goes.
        if (!Suspended()) {
            Terminate();
            WaitFor();
        }
        // destroyed is set last, so a test that sees it knows the whole destructor, including the
        // wait, has run.
        if (destroyed) *destroyed = true;
    }
    using TThread::Synchronize;
    // These are optional test hooks, left null unless a test points them at its own flag or log.
    std::atomic<bool>* destroyed = nullptr;
    std::vector<std::string>* order = nullptr;

protected:
    void Execute() override { body_(*this); }
    // Logs into order so the FreeOnTerminate test can check where this call falls relative to
    // OnTerminate.
    void DoTerminate() override {
        if (order) order->push_back("DoTerminate");
    }

private:
    std::function<void(LambdaThread&)> body_;
};

TEST(TThread, IsCreatedSuspendedAndStartsOnce) {
    std::atomic<int> runs{0};
    LambdaThread t([&](LambdaThread& self) {
        ++runs;
        self.ReturnValue = 17;
    });
    EXPECT_TRUE(t.Suspended());
    // The thread already has its own id before Start, while it is still suspended.
    EXPECT_NE(t.ThreadID(), 0u);
    EXPECT_NE(t.ThreadID(), GetCurrentThreadId());
    // The pause gives a thread that had wrongly started time to run, yet runs must still be 0 and
    // the handle unsignalled.
    Sleep(20);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(WaitForSingleObject(t.Handle(), 0), WAIT_TIMEOUT);

    t.Start();
    t.Resume(); // does nothing more
    EXPECT_FALSE(t.Suspended());
    // WaitFor returns the ReturnValue set by the body, 17.
    EXPECT_EQ(t.WaitFor(), 17);
    EXPECT_TRUE(t.Finished());
    // The thread's handle is signalled once the thread has finished.
    EXPECT_EQ(WaitForSingleObject(t.Handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(runs, 1);
}

TEST(TThread, RunsWithItsOwnThreadId) {
    std::atomic<DWORD> seen{0};
    LambdaThread t([&](LambdaThread& self) {
        seen = GetCurrentThreadId();
        self.ReturnValue = 8;
        self.WaitFor(); // for itself: returns at once
    });
    t.Start();
    EXPECT_EQ(t.WaitFor(), 8);
    // The id seen inside the body is the one ThreadID reported from outside.
    EXPECT_EQ(seen, t.ThreadID());
}

TEST(TThread, NeverStartedThreadIsFreedWithoutWaiting) {
    std::atomic<bool> ran{false};
    auto* t = new LambdaThread([&](LambdaThread&) { ran = true; });
    // Deleting a thread that was never started returns without running the body.
    delete t;
    EXPECT_FALSE(ran);
}

TEST(TThread, DestructorTerminatesAndWaits) {
    std::atomic<bool> running{false};
    std::atomic<bool> sawTerminated{false};
    auto* t = new LambdaThread([&](LambdaThread& self) {
        // running tells the test the body has started, and the loop ends only when the
        // destructor's Terminate is seen.
        running = true;
        while (!self.Terminated()) Sleep(1);
        sawTerminated = true;
    });
    t->Start();
    // A thread terminated before it began never runs Execute: free it only once it is inside.
    while (!running) Sleep(1);
    delete t;
    // sawTerminated being true shows that delete waited for the body to leave its loop.
    EXPECT_TRUE(sawTerminated);
}

TEST(TThread, SynchronizeRunsOnTheMainThreadWhileItWaitsInWaitFor) {
    std::vector<DWORD> ranOn;
    LambdaThread t([&](LambdaThread& self) {
        // Each call blocks the worker until the main thread has run the lambda, so ranOn is only
        // touched on the main thread.
        for (int i = 0; i < 3; ++i) self.Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); });
    });
    t.Start();
    // WaitFor is where the main thread serves the three queued calls.
    t.WaitFor();
    ASSERT_EQ(ranOn.size(), 3u);
    for (DWORD id : ranOn) EXPECT_EQ(id, GetCurrentThreadId());
}

TEST(TThread, SynchronizeOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    // Called on the main thread with no thread object, the lambda runs immediately.
    TThread::Synchronize(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(TThread, ExceptionsComeBackThroughSynchronize) {
    std::string message;
    std::atomic<bool> rightType{false};
    LambdaThread t([&](LambdaThread& self) {
        try {
            // The lambda throws on the main thread. The exception comes back and is thrown again
            // on the worker, with its type and Message intact.
            self.Synchronize([] { throw EConvertError("'x' is not a valid integer value"); });
        } catch (const EConvertError& e) {
            rightType = true;
            message = e.Message;
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(rightType);
    EXPECT_EQ(message, "'x' is not a valid integer value");
}

TEST(TThread, WaitForServesSendsToMainThreadWindows) {
    // The window answers wParam + 1, so 41 gives 42. The send can only complete if the main thread
    // serves it while blocked in WaitFor.
    TestWindow window([](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w + 1); });
    std::atomic<LRESULT> got{0};
    LambdaThread t([&](LambdaThread&) { got = SendMessage(window.handle, WM_USER, 41, 0); });
    t.Start();
    t.WaitFor();
    EXPECT_EQ(got, 42);
}

TEST(TThread, CheckSynchronizeServesWaitingCalls) {
    // Nothing is queued yet, so there is nothing to serve.
    EXPECT_FALSE(CheckSynchronize());
    std::atomic<bool> ran{false};
    LambdaThread t([&](LambdaThread& self) { self.Synchronize([&] { ran = true; }); });
    t.Start();
    const std::uint64_t limit = MonotonicMs() + 2000;
    // Polls until a pending call has been served or two seconds have passed.
    while (!CheckSynchronize(10) && MonotonicMs() < limit) {
    }
    EXPECT_TRUE(ran);
    t.WaitFor();

    bool fromWorker = true;
    LambdaThread asker([&](LambdaThread&) { fromWorker = CheckSynchronize(); });
    asker.Start();
    asker.WaitFor();
    EXPECT_FALSE(fromWorker); // only the main thread serves them
}

TEST(TThread, FreeOnTerminateDeletesItselfAfterOnTerminate) {
    std::atomic<bool> destroyed{false};
    std::vector<std::string> order;
    DWORD onTerminateThread = 0;
    auto* t = new LambdaThread([&](LambdaThread&) { order.push_back("Execute"); });
    t->destroyed = &destroyed;
    t->order = &order;
    // With FreeOnTerminate set the thread deletes itself, so the test never deletes t and learns
    // of its end through destroyed.
    t->FreeOnTerminate = true;
    // sender is the finishing thread itself, and the handler records which thread it ran on.
    t->OnTerminate = [&](TThread* sender) {
        EXPECT_EQ(sender, t);
        onTerminateThread = GetCurrentThreadId();
        order.push_back("OnTerminate");
    };
    t->Start();
    const std::uint64_t limit = MonotonicMs() + 2000;
    while (!destroyed && MonotonicMs() < limit) CheckSynchronize(5);
    ASSERT_TRUE(destroyed);
    EXPECT_EQ(onTerminateThread, GetCurrentThreadId());
    // DoTerminate is logged after OnTerminate, and both happen before destroyed is set.
    EXPECT_EQ(order, (std::vector<std::string>{"Execute", "OnTerminate", "DoTerminate"}));
}

TEST(TThread, ExceptionLeavingExecuteEndsTheThread) {
    LambdaThread t([](LambdaThread& self) {
        self.ReturnValue = 3;
        // The exception ends the thread, but the ReturnValue set before it still comes back from
        // WaitFor.
        throw std::runtime_error("lost");
    });
    t.Start();
    EXPECT_EQ(t.WaitFor(), 3);
    EXPECT_TRUE(t.Finished());
}

TEST(TThread, HandleCanBeWaitedOnWithOtherObjects) {
    Event go;
    LambdaThread t([&](LambdaThread&) { go.Wait(); });
    t.Start();
    HANDLE handles[] = {go.handle, t.Handle()};
    // Neither go nor the running thread is signalled yet.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 10), WAIT_TIMEOUT);
    go.Set();
    HANDLE threadOnly = t.Handle();
    EXPECT_EQ(WaitForSingleObject(threadOnly, 10000), WAIT_OBJECT_0);
    // go is still signalled after the body's wait, and the finished thread's handle is signalled
    // too, so the wait-all succeeds at once.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(SetEvent(threadOnly)); // not an event
}

// Whether this process may raise a thread above normal (a privileged one may).
bool MayRaiseThreads() {
    bool may = false;
    // The probe runs on a throwaway thread so that the main thread's own priority is never
    // changed.
    std::thread probe([&] {
        const id_t self = static_cast<id_t>(gettid());
        const int nice = getpriority(PRIO_PROCESS, self);
        // A lower nice value means a higher priority, so success here means raising is allowed.
        may = setpriority(PRIO_PROCESS, self, nice - 1) == 0;
    });
    probe.join();
    return may;
}

TEST(TThread, RunsWithThePriorityItIsGivenBeforeAndAfterItStarts) {
    std::atomic<int> step{0};
    std::atomic<TThreadPriority> atStart{TThreadPriority::tpNormal};
    std::atomic<TThreadPriority> later{TThreadPriority::tpNormal};
    LambdaThread t([&](LambdaThread&) {
        atStart = CurrentThreadPriority();
        step = 1;
        // The body pauses here so the test can change the priority while it runs.
        testing_wait::Until([&] { return step == 2; });
        later = CurrentThreadPriority();
    });
    // A priority set before Start already applies on the body's first line.
    t.Priority = TThreadPriority::tpLower;
    t.Start();
    ASSERT_TRUE(testing_wait::Until([&] { return step == 1; }));
    t.Priority = TThreadPriority::tpLowest; // while it runs, from another thread
    step = 2;
    t.WaitFor();
    EXPECT_EQ(atStart, TThreadPriority::tpLower);
    EXPECT_EQ(later, TThreadPriority::tpLowest);
    EXPECT_EQ(t.Priority, TThreadPriority::tpLowest);
    EXPECT_EQ(CurrentThreadPriority(), TThreadPriority::tpNormal) << "the main thread is left alone";

    // A thread started from a lowered one still runs at normal when that is its priority.
    std::atomic<TThreadPriority> child{TThreadPriority::tpIdle};
    LambdaThread parent([&](LambdaThread&) {
        LambdaThread inner([&](LambdaThread&) { child = CurrentThreadPriority(); });
        inner.Start();
        inner.WaitFor();
    });
    parent.Priority = TThreadPriority::tpIdle;
    parent.Start();
    parent.WaitFor();
    // Bringing a child of the idle parent back to normal is a raise, so that check also waits on
    // MayRaiseThreads.
    if (MayRaiseThreads()) {
        EXPECT_EQ(child, TThreadPriority::tpNormal);
        // Above normal where the process may raise its threads.
        std::atomic<TThreadPriority> raised{TThreadPriority::tpNormal};
        LambdaThread high([&](LambdaThread&) { raised = CurrentThreadPriority(); });
        high.Priority = TThreadPriority::tpHighest;
        high.Start();
        high.WaitFor();
        EXPECT_EQ(raised, TThreadPriority::tpHighest);
    }
}

} // namespace
