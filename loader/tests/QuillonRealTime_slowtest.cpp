// Real time over TCP: the keep-alive's line ends every 6.11 s while nothing else happens, until a
// key is typed; the command time-out, which reconnects twice before it ends the script; "_SR" to a
// unit that takes a second to accept the new connection; and the pause of 2.6 s between an upload's
// header and its body. Over a pseudo-terminal: a raw send whose wait for a block to leave spends
// longer than its time in one pass of messages.
#include "support/LoaderTest.h"

#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "tools/testing/LoopbackPeers.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class QuillonRealTime : public LoaderTest {
protected:
    QuillonRealTime() { Scale = 1.0; }
};

// Shortened waits, except that a guard keeps its floor of ten seconds, which a test here outlasts.
class QuillonLongPass : public LoaderTest {};

// A relay in front of the unit, as a unit that restarts: it takes the first connection at once and
// passes it on; once that one has ended, its queue stays full until Release, so a new connection's
// handshake goes unanswered (the connecting side asks again a second later) until then.
class TRestartingUnit {
public:
    explicit TRestartingUnit(int target) : target_(target) {
        listener_ = loopback_detail::ListenOnFreePort(0, port_);
        if (listener_ < 0 || ::pipe(wake_) != 0) return;
        thread_ = std::thread([this] { Run(); });
    }
    ~TRestartingUnit() {
        stop_ = true;
        Wake();
        if (thread_.joinable()) thread_.join();
        for (int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    TRestartingUnit(const TRestartingUnit&) = delete;
    TRestartingUnit& operator=(const TRestartingUnit&) = delete;

    unsigned short Port() const { return port_; }
    // Connections are taken again from now on.
    void Release() {
        released_ = true;
        Wake();
    }
    // The first connection has ended and the queue is full.
    bool Holding() const { return holding_; }

private:
    void Wake() {
        if (wake_[1] >= 0 && ::write(wake_[1], "w", 1) < 0) {
        }
    }
    // Waits until fd is readable (true) or the relay is woken (false).
    bool WaitFor(int fd) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) return false;
        char c;
        if (p[1].revents && ::read(wake_[0], &c, 1) < 0) return false;
        return p[0].revents != 0;
    }
    // Passes bytes both ways until either side ends.
    void Relay(int client) {
        const int unit = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = LoopbackAddress(static_cast<unsigned short>(target_));
        if (unit >= 0 && ::connect(unit, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            char buffer[4096];
            bool ended = false;
            while (!ended && !stop_) {
                pollfd p[3] = {{client, POLLIN, 0}, {unit, POLLIN, 0}, {wake_[0], POLLIN, 0}};
                if (::poll(p, 3, -1) < 0) break;
                if (p[2].revents && ::read(wake_[0], buffer, 1) < 0) break;
                for (const auto& [from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
                    if (ended || !p[from].revents) continue;
                    const ssize_t n = ::read(p[from].fd, buffer, sizeof buffer);
                    ended =
                        n <= 0 || ::send(p[to].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n;
                }
            }
        }
        if (unit >= 0) ::close(unit);
        ::close(client);
    }
    void Run() {
        while (!stop_ && !WaitFor(listener_)) {
        }
        if (stop_) return;
        const int first = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (first < 0) return;
        Relay(first);
        // Connections of its own fill the queue: the kernel then drops further requests. It is full
        // once one of them is no longer made at once.
        std::vector<int> fillers;
        std::vector<unsigned short> fillerPorts;
        bool full = false;
        while (!full && !stop_) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            fillers.push_back(fd);
            full = !loopback_detail::ConnectsWithin(fd, port_, 200);
            sockaddr_in self{};
            socklen_t len = sizeof self;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len);
            fillerPorts.push_back(ntohs(self.sin_port));
        }
        holding_ = full;
        while (!released_ && !stop_) WaitFor(-1);
        // The request still waiting goes first, or it could take the place meant for the client.
        if (full) {
            ::close(fillers.back());
            fillers.pop_back();
        }
        while (!stop_) {
            if (!WaitFor(listener_)) continue;
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd < 0) continue;
            bool filler = false;
            for (const unsigned short p : fillerPorts) filler = filler || ntohs(peer.sin_port) == p;
            if (!filler) {
                for (const int f : fillers) ::close(f);
                fillers.clear();
                Relay(fd);
                break;
            }
            ::close(fd);
        }
        for (const int f : fillers) ::close(f);
    }

    int target_;
    int listener_ = -1;
    unsigned short port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> holding_{false};
    std::thread thread_;
};

} // namespace

TEST_F(QuillonRealTime, KeepAliveEvery6110MsUntilAKeyIsTyped) {
    StartTcp();
    Connect();
    ASSERT_TRUE(Main()->SocketActive());
    TakeReceived(8); // the connection's prompt checks
    Main()->CCHECKTimer1->SetEnabled(true);
    const std::size_t before = Sim->Chunks().size();
    std::vector<long long> times;
    const auto twoKeepAlives = [&] {
        times.clear();
        const auto chunks = Sim->Chunks();
        for (std::size_t i = before; i < chunks.size(); ++i)
            if (chunks[i].Bytes == "\r\n") times.push_back(chunks[i].WallMs);
        return times.size() >= 2;
    };
    ASSERT_TRUE(PumpUntil(twoKeepAlives, 20000));
    EXPECT_EQ(TakeReceived(), "\r\n\r\n");
    EXPECT_NEAR(static_cast<double>(times[1] - times[0]), 6110.0, 400.0);

    // Typed: no line end comes in more than a keep-alive's period.
    const std::size_t typed = Sim->Chunks().size();
    char key = 'k';
    Main()->VxTerminal1CharTyped(Main()->VxTerminal1, key);
    PumpUntil([] { return false; }, 7000);
    std::string after;
    const auto later = Sim->Chunks();
    for (std::size_t i = typed; i < later.size(); ++i) after += later[i].Bytes;
    EXPECT_EQ(after, "k");
}

TEST_F(QuillonRealTime, CommandTimeOutsReconnectTwiceThenEndTheScript) {
    StartTcp();
    Connect();
    ASSERT_TRUE(Main()->SocketActive());
    // The unit answers everything but the query.
    Sim->Command("ignore VER");
    // The command time-out, 38 s as the window sets it, made shorter than a query's own wait of
    // 2000 passes, so that it runs out first; the unit's prompts come back within it.
    Main()->CommandTimer->SetInterval(1000);
    EXPECT_TRUE(RunScript("_QC \"VER\"\r\n_QC \"VER\"\r\n_QC \"VER\"\r\n_SC \"after\"\r\n"));
    const std::string none = "Error! No response detected with _QC command";
    EXPECT_EQ(
        Boxes(),
        (std::vector<std::string>{
            none, none,
            "Timeout error! Connection failure! Please check RS232/Ethernet connection. Exiting script.",
            none}));
    EXPECT_EQ(RetryCount, 2);
    EXPECT_EQ(ProgressForm->AbortFlag, 1);
    EXPECT_EQ(Main()->InfoStatusBar->SimpleText(), "Script file reading terminated by user/error(s).");
    EXPECT_TRUE(Main()->SocketActive());
    // Two reconnections, each followed by the line ends that ask for the prompt again.
    EXPECT_EQ(SimConnections(), 3);
    const std::string received = Sim->Received();
    std::size_t queries = 0;
    for (std::size_t at = received.find("VER"); at != std::string::npos; at = received.find("VER", at + 1))
        ++queries;
    EXPECT_EQ(queries, 3u);
    EXPECT_EQ(received.find("after"), std::string::npos);
}

// The unit restarts after "_SR" and takes the new connection only 0.8 s after the loader asked for
// it: the reconnect waits for it, and the script goes on.
TEST_F(QuillonRealTime, SrWaitsForAUnitThatTakesTheNewConnectionLate) {
    StartTcp();
    TRestartingUnit unit(Sim->Port());
    ASSERT_NE(unit.Port(), 0);
    FillAddress("127.0.0.1", unit.Port());
    Connect();
    ASSERT_TRUE(Main()->SocketActive());

    // Watched from a timer, so while the loader handles messages.
    static struct {
        TRestartingUnit* Unit;
        TQuillonForm* Main;
        std::uint64_t Asked, Released, Connected;
        bool Held;
    } watch;
    watch = {&unit, Main(), 0, 0, 0, false};
    const auto timer = SetTimer(0, 0, 5, [](HWND, UINT, std::uintptr_t, DWORD) {
        const std::uint64_t now = GetTickCount64();
        if (!watch.Asked && watch.Main->ClientSocket1->Tag == 1 && !watch.Main->SocketActive())
            watch.Asked = now;
        if (watch.Asked && !watch.Released && now - watch.Asked >= 800) {
            watch.Held = watch.Unit->Holding();
            watch.Unit->Release();
            watch.Released = now;
        }
        if (watch.Released && !watch.Connected && watch.Main->SocketActive()) watch.Connected = now;
    });
    EXPECT_TRUE(RunScript("_SR \"REBOOT\"\r\n_SC \"after\"\r\n"));
    KillTimer(0, timer);
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_TRUE(watch.Held) << "the unit's queue was not full";
    ASSERT_NE(watch.Connected, 0u);
    EXPECT_GE(watch.Connected - watch.Asked, 800u);
    EXPECT_TRUE(Main()->SocketActive());
    EXPECT_EQ(Main()->InfoStatusBar->SimpleText(), "SUCCESS. Reading script file complete");
    EXPECT_TRUE(PumpUntil([this] { return Sim->Received().find("after\r") != std::string::npos; }, 15000));
    EXPECT_LT(Sim->Received().find("REBOOT\r"), Sim->Received().find("after\r"));
    EXPECT_EQ(SimConnections(), 2);
    // Closed before the relay goes, which would otherwise look like a lost connection.
    Main()->EnetDisconnect1->Click();
}

TEST_F(QuillonRealTime, TheBodyFollowsItsHeaderAfter2600Ms) {
    StartSim(4, {"--flash", "100"});
    Start();
    std::string body(3000, 'b');
    WriteFile("image.bin", body);
    UploadPause = 100;
    EXPECT_TRUE(RunScript("_TC \"LOADR^M\"\r\n_LF " + Dir() + "/image.bin\r\n_LA 1\r\n_LV 1\r\n_LD\r\n"));
    EXPECT_TRUE(Boxes().empty());
    long long header = 0, first = 0;
    for (const auto& chunk : Sim->Chunks()) {
        if (header == 0 && chunk.Bytes.find("LF 1 3000") != std::string::npos) header = chunk.WallMs;
        if (header != 0 && first == 0 && chunk.Bytes.find('b') != std::string::npos) first = chunk.WallMs;
    }
    ASSERT_NE(first, 0);
    EXPECT_GE(first - header, 2600);
    EXPECT_EQ(Sim->Image(1), body);
}

TEST_F(QuillonLongPass, ABlockThatLeftDuringALongPassOfMessagesIsNotFailed) {
    StartSim(4);
    Start();
    // The unit takes nothing at first, so the terminal's buffer fills and the send waits for a
    // chunk to leave. In that wait one message keeps the program past the wait's time (as a
    // terminal drawing a long echo on a busy machine does); meanwhile the unit reads everything.
    std::string raw;
    for (int i = 0; i < 60000; ++i) raw += static_cast<char>('a' + i % 23);
    RawSendToALateUnit(raw, 300, [] {
        const std::uint64_t until = GetTickCount64() + TQuillonForm::GuardFloor + 500;
        while (GetTickCount64() < until) Sleep(10);
    });
    ExpectDelivered(raw);
}
