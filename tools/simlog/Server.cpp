/*
 * Runs a single-threaded poll loop around a Unit core. Each pass feeds pending control lines from
 * standard input and from the script to the core, closes or resets the links the core names,
 * appends each link's output to its buffer, and writes as much as pacing and the kernel take. It
 * then polls the listener, the control input and every link until the next due time. Core times
 * come from Clock in milliseconds, while pacing uses Ns(), nanoseconds since StartTime. Link ids
 * start at 1 and only grow; poll owners 0 and -1 stand for the listener and the control input.
 */
#include "tools/simlog/Server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace simlog {

size_t LinePace::Allowance(int64_t nowNs, size_t wanted) const {
    if (!Paced()) return wanted;
    // Credit runs from FreeAt, or from at most BurstNs back when the line has been idle longer. At
    // 400,000 bytes a second an idle line allows 0.02 * 400,000 = 8,000 bytes; while FreeAt is
    // still ahead of now the result is negative and clamps to 0.
    const int64_t carried = (nowNs - Start(nowNs)) * Rate / 1'000'000'000;
    return static_cast<size_t>(std::clamp<int64_t>(carried, 0, static_cast<int64_t>(wanted)));
}

void LinePace::Took(size_t n, int64_t nowNs) {
    if (!Paced()) return;
    // Moves FreeAt to when n bytes finish, rounding up. At 400,000 bytes a second, 4,096 bytes on
    // an idle line end 10.24 ms after the burst start, which leaves 9.76 ms (3,904 bytes) of
    // credit.
    FreeAt = Start(nowNs) + (static_cast<int64_t>(n) * 1'000'000'000 + Rate - 1) / Rate;
}

// Must only be called on a paced line, since a zero Rate would divide by zero; Run calls it only
// where Paced() holds or Allowance returned 0.
int64_t LinePace::ReadyAt(size_t wanted) const {
    const int64_t chunk = std::max<int64_t>(1, ChunkNs * Rate / 1'000'000'000);
    // At 400,000 bytes a second a chunk is 4,000 bytes, so asking for 10,000 gives FreeAt + 10 ms.
    const int64_t bytes = std::clamp<int64_t>(static_cast<int64_t>(wanted), 1, chunk);
    return FreeAt + (bytes * 1'000'000'000 + Rate - 1) / Rate;
}

Server::Server(Unit& unit, int controlFd, std::chrono::steady_clock::time_point start, std::string program)
    : Core(unit), ControlFd(controlFd), StartTime(start), Clock(start), Program(std::move(program)) {
    // Standard input's lines run from the start; the script waits for the first link.
    Input.Running = true;
}

Server::~Server() {
    // ControlFd is not closed here; it is only read.
    for (auto& [id, l] : Links) ::close(l.Fd);
    if (ListenFd >= 0) ::close(ListenFd);
}

int64_t Server::Ns() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - StartTime)
        .count();
}

bool Server::Listen(const std::string& address, int port, std::string& error) {
    ListenFd = ListenIPv4(address, port, BoundPort, error);
    return ListenFd >= 0;
}

void Server::SetScript(std::vector<std::string> lines) {
    Script.Lines.assign(lines.begin(), lines.end());
}

// Only the first link starts the script; later links and reconnects leave it where it is.
void Server::StartScript(int64_t now) {
    if (Script.Running) return;
    Script.Running = true;
    Script.ResumeAt = now;
}

int Server::AddLink(int fd, std::string peer, LinkKind kind) {
    const int id = NextId++;
    Link& l = Links[id];
    l.Fd = fd;
    l.Kind = kind;
    l.In = LinePace(kind.BytesPerSecond);
    l.OutPace = LinePace(kind.BytesPerSecond);
    // The core learns of the link before the script starts, so the script's first lines already
    // see it.
    const int64_t now = Clock.Elapsed();
    Core.Connect(id, std::move(peer), now);
    StartScript(now);
    return id;
}

void Server::Accept(int64_t now) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd =
        ::accept4(ListenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A failed accept is ignored, and the listener is polled again on the next pass.
    if (fd < 0) return;
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    const int id = NextId++;
    // Accepted connections keep the default LinkKind: a socket without pacing.
    Links[id].Fd = fd;
    Core.Connect(id, std::string(text) + ":" + std::to_string(ntohs(peer.sin_port)), now);
    StartScript(now);
}

void Server::CloseLink(int id, int64_t now) {
    const auto it = Links.find(id);
    if (it == Links.end()) return;
    // Kind is read before erase destroys the Link.
    const bool terminal = it->second.Kind.Terminal;
    // The core is told before the fd is closed and the entry removed.
    Core.Disconnect(id, now);
    ::close(it->second.Fd);
    Links.erase(it);
    if (terminal && HangUp) HangUp(now);
}

void Server::ResetLink(int id, int64_t now) {
    const auto it = Links.find(id);
    if (it == Links.end()) return;
    // Closed with a zero linger time, a connection ends with a reset; a terminal simply hangs up.
    if (!it->second.Kind.Terminal) {
        const linger abortive{1, 0};
        ::setsockopt(it->second.Fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    CloseLink(id, now);
}

void Server::ReadLink(int id, int64_t now) {
    Link& l = Links[id];
    char buf[4096];
    const int64_t ns = Ns();
    // The read size is capped by the input pace, and a zero allowance skips the read, leaving the
    // bytes in the kernel.
    const size_t allowed = l.In.Allowance(ns, sizeof buf);
    if (allowed == 0) return;
    const ssize_t n = ::read(l.Fd, buf, allowed);
    if (n > 0) {
        l.In.Took(static_cast<size_t>(n), ns);
        Core.Receive(id, std::string_view(buf, static_cast<size_t>(n)), now);
    } else if (!l.Kind.Terminal && (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))) {
        CloseLink(id, now);
    }
}

void Server::WriteLink(int id, int64_t now) {
    Link& l = Links[id];
    while (!l.Out.empty()) {
        const int64_t ns = Ns();
        const size_t allowed = l.OutPace.Allowance(ns, l.Out.size());
        if (allowed == 0) return;
        const ssize_t n = l.Kind.Terminal ? ::write(l.Fd, l.Out.data(), allowed)
                                          : ::send(l.Fd, l.Out.data(), allowed, MSG_NOSIGNAL);
        if (n > 0) {
            l.OutPace.Took(static_cast<size_t>(n), ns);
            l.Out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        } else {
            // A terminal that fails keeps its unsent output; a failing socket is closed.
            if (!l.Kind.Terminal) CloseLink(id, now);
            return;
        }
    }
}

int Server::Run() {
    for (;;) {
        int64_t now = Clock.Elapsed();
        // When standard input asks to quit, the script is not run on this pass, because || stops
        // at the first false.
        const bool quit = !Input.Run(Core, now, Diagnostics, Program) || !Script.Run(Core, now, Diagnostics, Program);
        // Drops and resets run before output is collected, so a closed link gets no more output.
        for (int id : Core.TakeDrops()) CloseLink(id, now);
        for (int id : Core.TakeResets()) ResetLink(id, now);
        for (auto& [id, l] : Links) l.Out += Core.TakeOutput(id, now);
        // The ids are copied because WriteLink may close a link and erase it from Links in
        // mid-loop.
        std::vector<int> ids;
        for (auto& [id, l] : Links) ids.push_back(id);
        for (int id : ids) {
            const auto it = Links.find(id);
            if (it != Links.end() && !it->second.Out.empty()) WriteLink(id, now);
        }
        // What was due before the quit still goes out, as far as the links take it without waiting.
        if (quit) return 0;

        int64_t wake = NextWake(Core.NextDue(), {&Input, &Script});
        const auto wakeAt = [&](int64_t ns) {
            // Rounded up to whole milliseconds so the wake never comes before the line is ready:
            // 12,300,001 ns becomes 13.
            const int64_t ms = (ns + 999'999) / 1'000'000;
            wake = wake < 0 ? ms : std::min(wake, ms);
        };
        PollSet poll;
        // Owner 0 marks the listener and -1 the control input; real links use their ids, which
        // start at 1.
        if (ListenFd >= 0) poll.Add(ListenFd, POLLIN, 0);
        if (ControlFd >= 0) poll.Add(ControlFd, POLLIN, -1);
        const int64_t ns = Ns();
        for (auto& [id, l] : Links) {
            // While stalled nothing is read, so the peer's output backs up as behind a stuck unit;
            // a paced line is read once it has carried a chunk's worth.
            short events = 0;
            if (!Core.Stalled()) {
                if (!l.In.Paced() || ns >= l.In.ReadyAt(SIZE_MAX))
                    events |= POLLIN;
                else
                    wakeAt(l.In.ReadyAt(SIZE_MAX));
            }
            if (!l.Out.empty()) {
                if (l.OutPace.Allowance(ns, l.Out.size()) > 0)
                    events |= POLLOUT;
                else
                    wakeAt(l.OutPace.ReadyAt(l.Out.size()));
            }
            // A link is added even with no events, because poll still reports POLLHUP and POLLERR
            // for it.
            poll.Add(l.Fd, events, id);
        }
        // A failed wait ends the server with status 1.
        if (!poll.Wait(wake, now)) return 1;
        now = Clock.Arrival();
        poll.ForEachReady([&](int owner, short ev) {
            if (owner == 0) {
                Accept(now);
            } else if (owner == -1) {
                ControlSplitter.Read(ControlFd, Input.Lines); // its end does not stop the simulator
            } else if (Links.count(owner)) {
                // A hang-up or error goes to ReadLink, where a socket's read then returns 0 or
                // fails and closes it.
                if (ev & (POLLIN | POLLHUP | POLLERR)) ReadLink(owner, now);
                // ReadLink may have closed the link, so it is looked up again.
                if (Links.count(owner) && (ev & POLLOUT)) WriteLink(owner, now);
            }
        });
    }
}

} // namespace simlog
