#include "platform/win/Thread.h"

#include "platform/win/Sync.h"
#include "platform/win/WinCore.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace wincore;

namespace {

// The scheduler weight (nice value) for a priority: the levels around normal are relative to the
// process (its main thread), idle and time-critical are the ends of the range.
int NiceFor(TThreadPriority priority) {
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0) base = 0;
    int nice = base;
    switch (priority) {
    case TThreadPriority::tpIdle:
        return 19;
    case TThreadPriority::tpLowest:
        nice = base + 10;
        break;
    case TThreadPriority::tpLower:
        nice = base + 5;
        break;
    case TThreadPriority::tpNormal:
        break;
    case TThreadPriority::tpHigher:
        nice = base - 5;
        break;
    case TThreadPriority::tpHighest:
        nice = base - 10;
        break;
    case TThreadPriority::tpTimeCritical:
        return -20;
    }
    return std::clamp(nice, -20, 19);
}

// Gives the thread (its kernel id) the weight; a raise the process may not make leaves it as it is.
void ApplyPriority(pid_t tid, TThreadPriority priority) {
    const int saved = errno;
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
    errno = saved;
}

} // namespace

struct TThread::Impl {
    std::thread thread;
    // Held by Resume until the std::thread is stored, so a self-freeing thread cannot run ahead.
    std::mutex startLock;
    HANDLE handle = 0;
    DWORD id = 0;
    std::atomic<bool> started{false};
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    // The priority, and the kernel's id of the running thread (0 before it runs and after it ended),
    // under one lock so an assignment and the thread's start cannot miss each other.
    std::mutex priorityLock;
    TThreadPriority priority = TThreadPriority::tpNormal;
    pid_t tid = 0;
};

struct ThreadRunner {
    static void Run(TThread* t) {
        { std::lock_guard<std::mutex> gate(t->impl_->startLock); }
        AdoptThreadId(t->impl_->id);
        {
            std::lock_guard<std::mutex> lk(t->impl_->priorityLock);
            t->impl_->tid = gettid();
            // Also at normal: a thread starts with the weight of the thread that made it.
            ApplyPriority(t->impl_->tid, t->impl_->priority);
        }
        if (!t->Terminated()) {
            try {
                t->Execute();
            } catch (...) {
                // As in the class library, an exception that leaves Execute ends the thread quietly.
            }
        }
        const bool freeIt = t->FreeOnTerminate;
        try {
            if (t->OnTerminate) t->Synchronize([t] { t->OnTerminate(t); });
        } catch (...) {
        }
        try {
            t->DoTerminate();
        } catch (...) {
        }
        RetireCurrentThread();
        {
            std::lock_guard<std::mutex> lk(t->impl_->priorityLock);
            t->impl_->tid = 0;
        }
        t->impl_->finished = true;
        SignalThreadObject(t->impl_->handle);
        if (freeIt) delete t;
    }
};

TThread::TThread() : impl_(std::make_unique<Impl>()) {
    impl_->handle = CreateThreadObject();
    impl_->id = AllocateThreadId();
}

TThread::~TThread() {
    if (impl_->thread.joinable()) {
        if (impl_->thread.get_id() == std::this_thread::get_id()) {
            impl_->thread.detach();
        } else {
            if (!impl_->finished) {
                Terminate();
                WaitFor();
            }
            impl_->thread.join();
        }
    }
    CloseHandle(impl_->handle);
}

void TThread::Resume() {
    bool expected = false;
    if (!impl_->started.compare_exchange_strong(expected, true)) return;
    std::lock_guard<std::mutex> gate(impl_->startLock);
    impl_->thread = std::thread(&ThreadRunner::Run, this);
}

void TThread::Terminate() {
    impl_->terminated = true;
}

int TThread::WaitFor() {
    // Waiting for itself could never end (a self-freeing thread's destructor runs on it).
    if (GetCurrentThreadId() == impl_->id) return ReturnValue;
    const HANDLE handle = impl_->handle;
    auto ts = CurrentThreadState();
    Lock lk(GlobalLock());
    if (!IsMainThread(*ts)) {
        WaitObjects(lk, *ts, &handle, 1, false, INFINITE, WakeOn::Nothing, false);
        return ReturnValue;
    }
    // A worker blocked in Synchronize or in a send to the main thread must be able to finish.
    for (;;) {
        const DWORD r = WaitObjects(lk, *ts, &handle, 1, false, INFINITE, WakeOn::Incoming, false);
        if (r != WAIT_OBJECT_0 + 1) break;
        ServeIncoming(lk, *ts);
    }
    return ReturnValue;
}

bool TThread::Terminated() const {
    return impl_->terminated;
}
bool TThread::Finished() const {
    return impl_->finished;
}
bool TThread::Suspended() const {
    return !impl_->started;
}
DWORD TThread::ThreadID() const {
    return impl_->id;
}
HANDLE TThread::Handle() const {
    return impl_->handle;
}

void TThread::Synchronize(const TThreadMethod& method) {
    Synchronize(this, method);
}

void TThread::Synchronize(TThread*, const TThreadMethod& method) {
    if (GetCurrentThreadId() == MainThreadId()) {
        method();
        return;
    }
    auto ts = CurrentThreadState();
    auto req = std::make_shared<SyncRequest>();
    req->method = method;
    req->sender = ts;
    Lock lk(GlobalLock());
    SyncQueue().push_back(req);
    {
        WakeList wakes;
        WakeMain(wakes);
        lk.unlock();
        wakes.Run();
        lk.lock();
    }
    ts->cv.wait(lk, [&] { return req->done; });
    if (req->error) std::rethrow_exception(req->error);
}

void TThread::DoTerminate() {}

TThreadPriorityProperty& TThreadPriorityProperty::operator=(TThreadPriority value) {
    TThread::Impl& impl = *owner_->impl_;
    std::lock_guard<std::mutex> lk(impl.priorityLock);
    if (impl.priority == value) return *this;
    impl.priority = value;
    if (impl.tid != 0) ApplyPriority(impl.tid, value);
    return *this;
}

TThreadPriority TThreadPriorityProperty::Get() const {
    TThread::Impl& impl = *owner_->impl_;
    std::lock_guard<std::mutex> lk(impl.priorityLock);
    return impl.priority;
}

TThreadPriority CurrentThreadPriority() {
    const int saved = errno;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const bool failed = nice == -1 && errno != 0;
    errno = saved;
    if (failed) return TThreadPriority::tpNormal;
    // The level whose weight is nearest; normal first, then outwards, so where two levels share a
    // weight (the process itself runs near an end of the range) the one nearer normal is the answer.
    TThreadPriority best = TThreadPriority::tpNormal;
    int bestDistance = 100;
    for (TThreadPriority p : {TThreadPriority::tpNormal, TThreadPriority::tpLower, TThreadPriority::tpHigher,
                              TThreadPriority::tpLowest, TThreadPriority::tpHighest, TThreadPriority::tpIdle,
                              TThreadPriority::tpTimeCritical}) {
        const int distance = std::abs(NiceFor(p) - nice);
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

bool CheckSynchronize(DWORD timeoutMs) {
    auto ts = CurrentThreadState();
    Lock lk(GlobalLock());
    if (!IsMainThread(*ts)) return false;
    if (SyncQueue().empty() && timeoutMs > 0)
        BlockUntil(lk, *ts, DeadlineAfter(timeoutMs), false, false, [] { return !SyncQueue().empty(); });
    bool ran = false;
    while (ServeOneSync(lk, *ts)) ran = true;
    return ran;
}
