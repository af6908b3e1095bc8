// Whether something was queued for a thread (a send, a post, a synchronised call) since the watch
// began: for a test that must wait until another thread's request stands pending before it goes
// on. Takes the thread's wake hook for its lifetime, so only for a thread without Qt's loop.
#pragma once

#include "platform/win/Messages.h"
#include "tools/testing/Wait.h"

#include <atomic>
#include <memory>

class TQueueWatch {
public:
    explicit TQueueWatch(DWORD threadId) : threadId_(threadId) {
        SetQueueWakeHook(threadId_, [queued = queued_] { *queued = true; });
    }
    ~TQueueWatch() { SetQueueWakeHook(threadId_, nullptr); }
    TQueueWatch(const TQueueWatch&) = delete;
    TQueueWatch& operator=(const TQueueWatch&) = delete;

    // Waits (a generous time at most) until something was queued; whether it was.
    bool Wait() const {
        return testing_wait::Until([this] { return queued_->load(); });
    }

private:
    DWORD threadId_;
    // Shared with the hook, which a wake already under way may still run after the watch is gone.
    std::shared_ptr<std::atomic<bool>> queued_ = std::make_shared<std::atomic<bool>>(false);
};
