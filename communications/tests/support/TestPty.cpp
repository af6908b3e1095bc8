/*
 * Opens a pseudo-terminal pair and exports the slave's path as VEXO_COMn for the object's
 * lifetime, so the port under test opens the slave while the test reads and writes the master
 * without blocking.
 */
#include "communications/tests/support/TestPty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

TPty::TPty(int number) : number_(number) {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    // With a non-blocking master, Drain stops as soon as read finds nothing waiting, and Send
    // waits in poll rather than blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    setenv(("VEXO_COM" + std::to_string(number)).c_str(), name, 1);
}

TPty::~TPty() {
    unsetenv(("VEXO_COM" + std::to_string(number_)).c_str());
    CloseMaster();
    close(slave_);
}

void TPty::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else {
            pollfd p{master_, POLLOUT, 0};
            // A failed or empty write waits up to 10 ms for room and then retries, so Send returns
            // only once every byte is written.
            poll(&p, 1, 10);
        }
    }
}

std::string TPty::Drain() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

std::size_t TPty::Pending() const {
    int toPort = 0, fromPort = 0;
    // The slave's count is bytes sent toward the port; the master's count is skipped once
    // CloseMaster has set it to -1.
    ioctl(slave_, FIONREAD, &toPort);
    if (master_ >= 0) ioctl(master_, FIONREAD, &fromPort);
    return static_cast<std::size_t>(toPort) + static_cast<std::size_t>(fromPort);
}

void TPty::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}
