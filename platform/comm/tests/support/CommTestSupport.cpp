/*
 * Test fixtures for the comm layer. A pseudo-terminal pair publishes its slave path in VEXO_COMn,
 * so the COM port under test opens that slave while the test drives the master. The file also
 * provides an RAII event wrapper and small helpers that set port read time-outs and query queue
 * state. The master is non-blocking, so Send, Receive and Drain poll instead of blocking.
 */
#include "CommTestSupport.h"

#include "platform/win/Sync.h"

#include "tools/testing/Wait.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

// Converts the int milliseconds the tests use into the chrono duration that testing_wait::Until
// takes.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    return testing_wait::Until(cond, std::chrono::milliseconds(timeoutMs));
}

TPtyPair::TPtyPair(int number) : number_(number) {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = name;
    // A non-blocking master lets Drain stop when nothing is waiting, and lets Send and Receive
    // fall back to poll instead of hanging in write or read.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Replaces any earlier value for this number. The destructor removes it again.
    setenv(("VEXO_COM" + std::to_string(number_)).c_str(), slavePath_.c_str(), 1);
}

TPtyPair::~TPtyPair() {
    unsetenv(("VEXO_COM" + std::to_string(number_)).c_str());
    CloseMaster();
    close(slave_);
}

void TPtyPair::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else {
            // A short or failed write waits up to 100 ms for room and then retries. The loop
            // returns only after every byte is written.
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

std::string TPtyPair::Receive(size_t count, int timeoutMs) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        char buffer[4096];
        // Asks for at most the bytes still wanted, so anything past count stays queued for a later
        // Receive or Drain. The result is shorter than count when the deadline passes first.
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
        } else {
            pollfd p{master_, POLLIN, 0};
            poll(&p, 1, 10);
        }
    }
    return got;
}

std::string TPtyPair::Drain() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    return got;
}

void TPtyPair::CloseMaster() {
    if (master_ >= 0) close(master_);
    // Setting -1 lets the destructor skip a second close when a test has already closed the
    // master.
    master_ = -1;
}

// The arguments make the event manual-reset (1) and initially unsignalled (0).
TTestEvent::TTestEvent() : handle_(CreateEvent(nullptr, 1, 0, nullptr)) {}
TTestEvent::~TTestEvent() {
    CloseHandle(handle_);
}
bool TTestEvent::Signalled(DWORD ms) const {
    // With the default of 0 this only tests the state and does not wait.
    return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0;
}

void SetImmediateReads(HANDLE port) {
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(port, &t);
}

COMSTAT QueueState(HANDLE port, DWORD* errors) {
    COMSTAT status;
    DWORD e = 0;
    ClearCommError(port, &e, &status);
    // errors is optional. When it is null, the value ClearCommError reported is dropped.
    if (errors) *errors = e;
    return status;
}
