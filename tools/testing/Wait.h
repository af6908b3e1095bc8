// How a test waits for what another thread, process, device or server does: it looks again until
// the condition holds or a generous clock deadline has passed. Never a fixed time or a count of
// passes: a busy machine stretches both.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_wait {

// Enough for what comes at once on an idle machine to come on one under full load.
inline constexpr std::chrono::milliseconds kGenerous{10000};

// Looks at the condition every `every` until it holds or timeout has passed; whether it held.
inline bool Until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kGenerous,
                  std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace testing_wait
