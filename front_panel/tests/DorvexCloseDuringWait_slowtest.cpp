// The program in a real window, closed by the window manager (openbox on a virtual X server; Alt+F4
// as a user presses it, which openbox turns into WM_DELETE_WINDOW) while the panel is inside one of
// its waits: a poll waiting for a reply that the switcher simulator holds back, and a key's
// half-second pause after its transition. Beside CPU-bound processes, one per processor. Each close
// must end the program, send "Lockout 0" and write both settings files. Skipped without Xvfb,
// openbox, xdotool or Xlib (Debian packages xvfb, openbox, xdotool, libx11-dev, libxext-dev).
#include "support/SwitcherSim.h"

#include "tools/testing/RealDisplay.h"
#ifdef VX_HAVE_XSHAPE
#include "tools/testing/XShapeProbe.h"
#endif

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testing_display;

const char* const PanelTitle = " Marveth Corvane II / Halverin II Virtual Front Panel    Rev 1.00";
const char* const DialogTitle = "Please enter the IP Address of the Device";

// One spinning child per processor for as long as the test runs; a child also ends when the test
// process dies.
class TBusyLoad {
public:
    TBusyLoad() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        const pid_t parent = ::getpid();
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(0);
                volatile unsigned long spins = 0;
                for (;;) spins = spins + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~TBusyLoad() {
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    TBusyLoad(const TBusyLoad&) = delete;
    TBusyLoad& operator=(const TBusyLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Polls ("KeyStatus\r" alone; the layer sync's query ends in "\r\n") received so far.
int Polls(const TSwitcherSim& sim) {
    const std::string received = sim.Received();
    return Count(received, "KeyStatus\r") - Count(received, "KeyStatus\r\n");
}

// When the simulator last received a chunk holding what, in wall-clock milliseconds; empty when it
// did not.
std::optional<std::int64_t> LastReceivedAt(const TSwitcherSim& sim, const std::string& what) {
    const std::vector<TSwitcherSim::TChunk> chunks = sim.Chunks();
    for (auto c = chunks.rbegin(); c != chunks.rend(); ++c)
        if (c->Bytes.find(what) != std::string::npos) return c->WallMs;
    return std::nullopt;
}

struct TDesktop {
    std::string Display;
    TChild Server;
    TChild Manager;
#ifdef VX_HAVE_XSHAPE
    std::optional<xshape_probe::Connection> X;
#endif
};

// How the close met the wait it was meant for, or why it could not be told.
struct TCloseResult {
    bool Began = false;
    bool Exited = false;
    std::string Received;
    std::string DorvexIni;
    bool LabelsWritten = false;
    // Whether the close came while the wait was certainly still running.
    bool InTheWait = false;
};

class DorvexCloseDuringWait : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty() || FindProgram("openbox").empty() || FindProgram("xdotool").empty())
            GTEST_SKIP() << "needs Xvfb, openbox and xdotool (Debian packages xvfb, openbox, xdotool)";
#ifndef VX_HAVE_XSHAPE
        GTEST_SKIP() << "needs Xlib (Debian packages libx11-dev, libxext-dev)";
#else
        const std::optional<int> number =
            StartXvfb(xvfb, "1024x600x24", "dorvex_close_xvfb.log", desktop_.Server);
        ASSERT_TRUE(number) << "Xvfb did not start; see dorvex_close_xvfb.log";
        desktop_.Display = ":" + std::to_string(*number);
        desktop_.X.emplace(desktop_.Display);
        ASSERT_TRUE(desktop_.X->Open());
        ASSERT_TRUE(xshape_probe::StartOpenbox(*desktop_.X, desktop_.Display, "dorvex_close_openbox.log",
                                               desktop_.Manager))
            << "openbox did not start; see dorvex_close_openbox.log";
#endif
    }

    bool Xdotool(const std::vector<std::string>& args) {
        return RunOnDisplay(desktop_.Display, FindProgram("xdotool"), args, "dorvex_close_xdotool.log") == 0;
    }

    unsigned long WindowNamed(const std::string& name) {
#ifdef VX_HAVE_XSHAPE
        unsigned long window = 0;
        WaitUntil([&] { return (window = desktop_.X->FindWindow(name)) != 0; }, 60);
        return window;
#else
        (void)name;
        return 0;
#endif
    }

    // Starts the panel against the simulator, connects through the address dialog and waits for
    // the first poll; act() then brings the panel into its wait and returns the moment (the
    // simulator's wall clock) the wait began, or empty. The window is closed as soon as act()
    // returns, and the program must end.
    TCloseResult
    CloseDuring(const std::string& name,
                const std::function<std::optional<std::int64_t>(TSwitcherSim&, unsigned long window)>& act,
                std::int64_t waitMs) {
        TCloseResult result;
        TSwitcherSim sim("corvane");
        EXPECT_TRUE(sim.Running());
        if (!sim.Running()) return result;
        const std::string dir = std::filesystem::absolute("dorvex_close_" + name).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Without its section line, so that the file written at the close can be told from it.
        std::ofstream(dir + "/Dorvex.ini", std::ios::binary)
            << "IP=127.0.0.1\r\nPort=" << sim.Port() << "\r\n";

        const std::string log = std::filesystem::absolute("dorvex_close_" + name + ".log").string();
        TChild dorvex;
        dorvex.Pid = Spawn(DORVEX_PATH, {}, {"DISPLAY=" + desktop_.Display, "QT_QPA_PLATFORM=xcb"}, dir, log);
        EXPECT_GT(dorvex.Pid, 0);
        if (dorvex.Pid <= 0) return result;

        const unsigned long dialog = WindowNamed(DialogTitle);
        EXPECT_NE(dialog, 0ul) << "no address dialog; see " << log;
        if (!dialog) return result;
        EXPECT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(dialog), "key", "Return"}));
        EXPECT_TRUE(WaitUntil([&] { return Polls(sim) >= 1; }, 60)) << "no poll; see " << log;
        const unsigned long panel = WindowNamed(PanelTitle);
        EXPECT_NE(panel, 0ul);
        if (!panel || Polls(sim) < 1) return result;
        EXPECT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(panel)}));

        const std::optional<std::int64_t> began = act(sim, panel);
        if (!began) return result;
        result.Began = true;
        // To the focused window through the server, where the window manager's binding takes it.
        EXPECT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(panel), "key", "alt+F4"}));

        int status = 0;
        result.Exited = WaitUntil([&] { return ::waitpid(dorvex.Pid, &status, WNOHANG) == dorvex.Pid; }, 60);
        if (result.Exited) dorvex.Pid = -1;
        result.Received = sim.Received();
        result.DorvexIni = ReadFile(dir + "/Dorvex.ini");
        result.LabelsWritten = std::filesystem::exists(dir + "/Corvane.ini");
        const std::optional<std::int64_t> lockout = LastReceivedAt(sim, "Lockout 0\r\n");
        result.InTheWait = lockout && *lockout - *began < waitMs;
        return result;
    }

    TDesktop desktop_;
};

TEST_F(DorvexCloseDuringWait, EveryCloseEndsThePanel) {
    struct TCase {
        const char* Name;
        std::function<std::optional<std::int64_t>(TSwitcherSim&, unsigned long)> Act;
        // How long after its start the wait is certainly still running.
        std::int64_t WaitMs;
    };
    const TCase cases[] = {
        {"poll",
         [](TSwitcherSim& sim, unsigned long) -> std::optional<std::int64_t> {
             // The next poll's reply never comes: the panel waits for it about 6.6 seconds.
             sim.Command("mute");
             auto unanswered = [&] {
                 for (const std::string& e : sim.Events())
                     if (e.find("muted, no answer") != std::string::npos) return true;
                 return false;
             };
             if (!WaitUntil(unanswered, 60)) return std::nullopt;
             return LastReceivedAt(sim, "KeyStatus\r");
         },
         6000},
        {"key",
         [this](TSwitcherSim& sim, unsigned long panel) -> std::optional<std::int64_t> {
             // Key 3; its transition goes out just before the key's pause of 9 ticks (at least 8
             // ticks, 439 ms, by the clock). A click while a poll waits is dropped: clicked again.
             std::optional<std::int64_t> at;
             const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             while (!at && std::chrono::steady_clock::now() < end) {
                 if (!Xdotool({"mousemove", "--window", std::to_string(panel), "161", "91", "click", "1"}))
                     return std::nullopt;
                 WaitUntil([&] { return (at = LastReceivedAt(sim, "KP Mix\r")).has_value(); }, 2);
             }
             return at;
         },
         430},
    };
    TBusyLoad load;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Under load the close may come only after a short wait has ended; such a try shows
        // nothing, and another is made, until the clock runs out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        TCloseResult r;
        int tries = 0;
        do {
            ++tries;
            r = CloseDuring(c.Name, c.Act, c.WaitMs);
            if (::testing::Test::HasFatalFailure()) return;
            if (r.Began && (!r.Exited || r.InTheWait)) break;
        } while (std::chrono::steady_clock::now() < end);
        ASSERT_TRUE(r.Began) << "the wait never began, in " << tries << " tries";
        EXPECT_TRUE(r.Exited) << "the window stayed after the close (try " << tries << ")";
        EXPECT_TRUE(r.InTheWait) << "no close came during the wait in " << tries << " tries";
        EXPECT_NE(r.Received.find("Lockout 0\r\n"), std::string::npos) << r.Received;
        EXPECT_EQ(r.DorvexIni.rfind("[Orvel IP Parameters]\r\nIP=127.0.0.1\r\n", 0), 0u) << r.DorvexIni;
        EXPECT_TRUE(r.LabelsWritten);
    }
}

} // namespace
