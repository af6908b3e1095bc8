// The TCP port over loopback: against in-test peers, a scripted proxy, and the real SOCKS and
// telnet servers (dante, microsocks, socat, telnetd) when they are installed.
#include "communications/VxWnPort.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxPacket.h"
#include "communications/VxWnsock.h"
#include "communications/tests/support/SocketPeer.h"
#include "platform/ui/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tools/testing/SourceTree.h"

using namespace std::string_literals;

namespace {

// Each of the 256 byte values once, in ascending order, so a round trip shows at once whether any
// value was dropped, altered or escaped on the way.
std::string AllByteValues() {
    std::string s(256, '\0');
    for (int i = 0; i < 256; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return s;
}

// Each int becomes one byte through a char conversion, so protocol messages can be written as
// number lists; for example, Bytes({5, 0}) is the two-byte reply "no authentication".
std::string Bytes(std::initializer_list<int> Values) {
    std::string s;
    for (int v : Values) s += static_cast<char>(v);
    return s;
}

// The port in network byte order, high byte first: 4000 is 15 * 256 + 160, giving the bytes {15,
// 160}, and 0xFF0D gives {255, 13}.
std::string PortBytes(unsigned short Port) {
    return Bytes({Port >> 8, Port & 0xFF});
}

const std::string Loopback = Bytes({127, 0, 0, 1});

// The port's events in the order they came.
struct TEventLog {
    // Event names in arrival order; errors appear as "error " plus the code, so a whole sequence
    // can be compared with one vector.
    std::vector<std::string> Seen;
    // Runs after each event is noted, so a test can act at the very moment of an event: read
    // Open() during the error, copy the data at the close, or delete the port.
    std::function<void(const std::string&)> Then;
    // What Accept answers the port. The server test switches it between connections to refuse one
    // peer and accept the next.
    bool AcceptAnswer = true;
    // The address of the last peer offered to Accept, as the port passed it; tests compare it with
    // htonl(INADDR_LOOPBACK).
    DWORD AcceptedFrom = 0;

    // The name is stored before Then runs, so Then already finds its own event in Seen.
    void Note(const std::string& What) {
        Seen.push_back(What);
        if (Then) Then(What);
    }
    void PortOpen(TObject*) { Note("open"); }
    void PortClose(TObject*) { Note("close"); }
    void Connect(TObject*) { Note("connect"); }
    void Disconnect(TObject*) { Note("disconnect"); }
    void Error(TObject*, int Code) { Note("error " + std::to_string(Code)); }
    // Hands AcceptAnswer back through the reference and records which answer was given, "accept"
    // or "refuse".
    void Accept(TObject*, TInAddr Addr, bool& Accept) {
        AcceptedFrom = Addr.S_addr;
        Accept = AcceptAnswer;
        Note(AcceptAnswer ? "accept" : "refuse");
    }
    int Count(const std::string& What) const {
        return static_cast<int>(std::count(Seen.begin(), Seen.end(), What));
    }
    bool Got(const std::string& What) const { return Count(What) > 0; }

    // Binds every port event to this log. Tests that expect SetOpen to raise pass WithErrors =
    // false, so OnWsError stays unassigned.
    void Watch(TVexCustomWinsockPort& P, bool WithErrors = true) {
        P.OnPortOpen = TNotifyEvent::Bind<&TEventLog::PortOpen>(this);
        P.OnPortClose = TNotifyEvent::Bind<&TEventLog::PortClose>(this);
        P.OnWsConnect = TNotifyEvent::Bind<&TEventLog::Connect>(this);
        P.OnWsDisconnect = TNotifyEvent::Bind<&TEventLog::Disconnect>(this);
        P.OnWsAccept = TWsAcceptEvent::Bind<&TEventLog::Accept>(this);
        if (WithErrors) P.OnWsError = TWsErrorEvent::Bind<&TEventLog::Error>(this);
    }
};

// Everything the port received, as its avail events announced it.
struct TReceived {
    // Everything the avail events announced, appended in order.
    std::string Data;
    TVexCustomComPort* Port = nullptr;
    // Reads exactly the Count bytes the event announced. Port must already be set by Watch,
    // because the handler dereferences it.
    void Avail(TObject*, WORD Count) {
        std::string s(Count, '\0');
        Port->GetBlock(s.data(), Count);
        Data += s;
    }
    // Remembers the port for GetBlock, then installs the avail handler.
    void Watch(TVexCustomComPort& P) {
        Port = &P;
        P.SetOnTriggerAvail(TTriggerAvailEvent::Bind<&TReceived::Avail>(this));
    }
};

// Collects the messages of exceptions handed to Application->OnException; the port-freed test
// expects none.
struct TExceptions {
    std::vector<std::string> Messages;
    void Handle(TObject*, Exception* E) { Messages.push_back(E->Message); }
};

// A program the test starts and stops: a proxy, an echo or a telnet server on loopback.
class TPeerProcess {
public:
    TPeerProcess() = default;
    ~TPeerProcess() { Stop(); }
    // Not copyable: two copies holding one pid would both signal and wait for it.
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    // Only checks that the file exists and may be executed; callers skip their test when it does
    // not.
    static bool Installed(const std::string& Path) { return ::access(Path.c_str(), X_OK) == 0; }

    // Starts Argv in its own process group and waits until it takes connections on Port.
    bool Start(const std::vector<std::string>& Argv, unsigned short Port) {
        // The argv pointers point into Argv. The child gets its own copy of memory at fork, so
        // they stay valid until execv.
        std::vector<char*> args;
        for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        FPid = ::fork();
        if (FPid < 0) return false;
        // In the child, the program gets a process group of its own, which lets Stop kill forked
        // workers with it. Its output goes to /dev/null, and if execv fails the child leaves with
        // _exit(127), so it runs none of the test binary's cleanup.
        if (FPid == 0) {
            ::setpgid(0, 0);
            if (std::FILE* f = std::freopen("/dev/null", "w", stderr)) (void)f;
            if (std::FILE* f = std::freopen("/dev/null", "w", stdout)) (void)f;
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::setpgid(FPid, FPid);
        // Waits up to 20 s for the program to accept connections, probing every 50 ms.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            TSocketPeer probe;
            // A successful connect within 100 ms means the program is listening; the probe socket
            // is closed again when it goes out of scope.
            if (probe.Connect(Port, 100)) return true;
            int status = 0;
            // If the program has already exited (bad configuration, port taken), it is reaped at
            // once. FPid = -1 then keeps Stop from signalling a pid that no longer belongs to it.
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Timed out while still running: FPid stays set, so the destructor's Stop ends it.
        return false;
    }

    // The program first, then whatever of its group (forked workers) is left; reaped.
    void Stop() {
        // Nothing was started, the start failed, or the program was already stopped.
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        // SIGTERM goes to the program and waitpid blocks until it has exited. Only then is the
        // whole group killed, which also reaches workers that outlive it, such as the copies socat
        // starts with its fork option.
        int status = 0;
        ::waitpid(FPid, &status, 0);
        ::kill(-FPid, SIGKILL);
        FPid = -1;
    }

private:
    // -1 whenever there is no running child to stop.
    pid_t FPid = -1;
};

std::filesystem::path PeerConfigDir() {
    return SourceTree() / "tools" / "peers";
}

// A copy of a file from tools/peers with @PORT@ filled in, removed again with this object.
class TPeerFile {
public:
    // Fills in every @PORT@ placeholder; the search starts from the beginning after each
    // replacement. With port 3000, "port = @PORT@" becomes "port = 3000".
    TPeerFile(const std::string& Name, unsigned short Port) {
        std::ifstream in(PeerConfigDir() / Name);
        std::stringstream text;
        text << in.rdbuf();
        std::string conf = text.str();
        for (std::size_t at; (at = conf.find("@PORT@")) != std::string::npos;)
            conf.replace(at, 6, std::to_string(Port));
        // The file name carries the test process id and the port, so parallel test runs, or two
        // files with different ports, do not overwrite each other.
        FPath = "/tmp/vexo-" + std::to_string(::getpid()) + "-" + std::to_string(Port) + "-" + Name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the peer program reads it.
        std::ofstream(FPath) << conf;
    }
    // Removed when the object goes, even when the test fails part way.
    ~TPeerFile() { std::remove(FPath.c_str()); }
    TPeerFile(const TPeerFile&) = delete;
    TPeerFile& operator=(const TPeerFile&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// A proxy played by a script on its own thread: each step reads exactly the request the port must
// send and answers with the reply; then it echoes, holds the connection open, or closes it.
class TScriptedProxy {
public:
    // One exchange. An empty Request reads nothing and only sends Reply, which lets a script send
    // data after an earlier reply; an empty Reply sends nothing.
    struct TStep {
        std::string Request;
        std::string Reply;
    };
    // What the proxy does after its last step: echo every byte back, read and discard until the
    // port closes, or close the connection at once.
    enum TAfter { Echo, Hold, Close };

    // The listening port is chosen before the thread starts, so Port() is valid as soon as the
    // constructor returns.
    TScriptedProxy(std::vector<TStep> Steps, TAfter After) : FSteps(std::move(Steps)), FAfter(After) {
        FPort = FPeer.Listen();
        FThread = std::thread([this] { Run(); });
    }
    // Run checks FStop between 20 to 50 ms receive waits, so the join returns soon even while the
    // script is holding or echoing.
    ~TScriptedProxy() {
        FStop = true;
        FThread.join();
    }
    TScriptedProxy(const TScriptedProxy&) = delete;
    TScriptedProxy& operator=(const TScriptedProxy&) = delete;

    unsigned short Port() const { return FPort; }
    // What the port sent for each step; complete once the script has ended.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(FLock);
        return FRequests;
    }

private:
    // Takes a single connection, polling in 50 ms steps until a port connects or the proxy is
    // stopped.
    void Run() {
        bool accepted = false;
        while (!FStop && !accepted) accepted = FPeer.Accept(50);
        if (!accepted) return;
        // Each step reads exactly as many bytes as the expected request, in pieces, until it has
        // them all, the port closes, or the proxy is stopped.
        for (const TStep& step : FSteps) {
            std::string got;
            while (!FStop && got.size() < step.Request.size() && !FPeer.SawClose())
                got += FPeer.Receive(step.Request.size() - got.size(), 50);
            {
                // Recorded even when short or wrong, so ExpectRequests can show what the port
                // actually sent.
                std::lock_guard<std::mutex> lock(FLock);
                FRequests.push_back(got);
            }
            // A request that differs ends the script without a reply, and the port's negotiation
            // then fails or waits.
            if (got != step.Request) return;
            if (!step.Reply.empty()) FPeer.Send(step.Reply);
        }
        // Close mode shuts the connection right after the last reply, with no chance to echo.
        if (FAfter == Close) {
            FPeer.CloseConnection();
            return;
        }
        // Hold and Echo both read one byte at a time until the port closes; only Echo sends it
        // back.
        while (!FStop && !FPeer.SawClose()) {
            const std::string got = FPeer.Receive(1, 20);
            if (FAfter == Echo && !got.empty()) FPeer.Send(got);
        }
    }

    // Accepts one connection and carries every exchange of the script.
    TSocketPeer FPeer;
    std::vector<TStep> FSteps;
    TAfter FAfter;
    unsigned short FPort = 0;
    // Written by the test thread in the destructor and read by Run, hence atomic.
    std::atomic<bool> FStop{false};
    // Guards FRequests, which Run fills while the test thread may call Requests().
    std::mutex FLock;
    std::vector<std::string> FRequests;
    std::thread FThread;
};

// Gives each test a working socket layer, ports owned by the fixture, and a collector for
// application exceptions.
class WinsockPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadId();
        // Fails the test at once when the socket layer did not start, since every test here needs
        // it.
        ASSERT_EQ(VexSocket->StartupError(), 0);
        Application->OnException = TExceptionEvent::Bind<&TExceptions::Handle>(&Errors);
    }
    // The events are unhooked before closing, because closing can still fire close and disconnect
    // events into logs and receivers that lived in the ended test body. The short pump afterwards
    // runs whatever work is still queued for the closed ports.
    void TearDown() override {
        // The handlers belong to the test body, which has ended.
        for (auto& p : Ports) {
            p->OnPortOpen = nullptr;
            p->OnPortClose = nullptr;
            p->OnWsAccept = nullptr;
            p->OnWsConnect = nullptr;
            p->OnWsDisconnect = nullptr;
            p->OnWsError = nullptr;
            p->SetOnTriggerAvail(nullptr);
            Close(*p);
        }
        Ports.clear();
        PumpFor(20);
        Application->OnException = nullptr;
    }

    // Ports live in the fixture's vector of unique_ptrs, so the returned reference stays valid for
    // the whole test even as more ports are added. AutoOpen is off, so only SetOpen(true) opens
    // the port.
    TVexWinsockPort& MakePort(const std::string& Address = "127.0.0.1", const std::string& Service = "telnet",
                              bool Telnet = false) {
        Ports.push_back(std::make_unique<TVexWinsockPort>(nullptr));
        TVexWinsockPort& p = *Ports.back();
        p.SetDeviceLayer(dlWinsock);
        p.SetWsAddress(Address);
        p.SetWsPort(Service);
        p.SetWsTelnet(Telnet);
        p.SetAutoOpen(false);
        return p;
    }
    // Closing may finish asynchronously; PumpUntil serves messages until the state reads psClosed.
    static void Close(TVexCustomComPort& P) {
        P.SetOpen(false);
        PumpUntil([&] { return P.PortState() == psClosed; });
    }
    // The dispatcher exists only while the port is open, and the cast gives null if it is not a
    // Winsock dispatcher; tests call this only after opening.
    static TVexWinsockDispatcher* Disp(TVexCustomComPort& P) {
        return dynamic_cast<TVexWinsockDispatcher*>(P.GetDispatcher());
    }
    // A client port connected to Peer.
    TVexWinsockPort& Connected(TSocketPeer& Peer, TEventLog& Log, bool Telnet = false) {
        // The peer listens on a fresh port first. After SetOpen, the peer's Accept completes the
        // TCP connect, and the port's connect event arrives only while messages are pumped.
        const unsigned short port = Peer.Listen();
        TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(port), Telnet);
        Log.Watch(p);
        p.SetOpen(true);
        EXPECT_TRUE(Peer.Accept());
        EXPECT_TRUE(PumpUntil([&] { return Log.Got("connect"); }));
        return p;
    }

    // A server port opened on Port, its events in Log and its data in In.
    TVexWinsockPort& Listening(unsigned short Port, TEventLog& Log, TReceived& In) {
        // An empty address with wsServer mode listens on Port rather than connecting anywhere.
        TVexWinsockPort& p = MakePort("", std::to_string(Port));
        p.SetWsMode(wsServer);
        Log.Watch(p);
        In.Watch(p);
        p.SetOpen(true);
        return p;
    }

    // Every port the test made; TearDown closes each one and then drops it.
    std::vector<std::unique_ptr<TVexWinsockPort>> Ports;
    TExceptions Errors;
};

// --- Settings -----------------------------------------------------------------------------------

TEST_F(WinsockPortTest, DefaultsAndTheDeviceLayer) {
    // A fresh port starts on the Win32 layer. Switching to Winsock turns TAPI mode and the MSR
    // shadow off, and SetUseMSRShadow(true) is ignored while Winsock is chosen. Switching back
    // restores tmAuto and lets the shadow be enabled again.
    TVexWinsockPort p(nullptr);
    EXPECT_EQ(p.DeviceLayer(), dlWin32);
    EXPECT_EQ(p.WsAddress(), "");
    EXPECT_EQ(p.WsPort(), "telnet");
    EXPECT_EQ(p.WsMode(), wsClient);
    EXPECT_TRUE(p.WsTelnet());
    EXPECT_EQ(p.WsLocalAddressIndex(), 0);
    EXPECT_EQ(p.WsSocksServerInfo()->SocksVersion(), svNone);
    EXPECT_EQ(p.WsSocksServerInfo()->Port(), 0);
    EXPECT_EQ(p.TapiMode(), tmAuto);
    EXPECT_TRUE(p.UseMSRShadow());

    p.SetDeviceLayer(dlWinsock);
    EXPECT_EQ(p.DeviceLayer(), dlWinsock);
    EXPECT_EQ(p.TapiMode(), tmOff);
    EXPECT_FALSE(p.UseMSRShadow());
    p.SetUseMSRShadow(true);
    EXPECT_FALSE(p.UseMSRShadow());

    p.SetDeviceLayer(dlWin32);
    EXPECT_EQ(p.TapiMode(), tmAuto);
    p.SetUseMSRShadow(true);
    EXPECT_TRUE(p.UseMSRShadow());
}

// The trailing %c only matches if something follows the fourth number; sscanf would then return 5,
// so 4 proves a bare dotted quad.
TEST_F(WinsockPortTest, LocalAddressesAreDottedQuads) {
    TVexWinsockPort p(nullptr);
    TStringList* list = p.WsLocalAddresses();
    for (int i = 0; i < list->Count(); ++i) {
        unsigned a, b, c, d;
        char rest;
        EXPECT_EQ(std::sscanf(list->Strings(i).c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest), 4)
            << list->Strings(i);
    }
    TStringList mine;
    mine.Add("10.1.2.3");
    p.SetWsLocalAddresses(&mine);
    // The index is kept even though the assigned list has one entry; it is not checked against the
    // list here.
    p.SetWsLocalAddressIndex(3);
    EXPECT_EQ(p.WsLocalAddressIndex(), 3);
}

// Spaces, tabs, CR and LF around the address and the service are stripped when they are set.
TEST_F(WinsockPortTest, ConnectionSettingsAreTrimmedAndFixedWhileOpen) {
    TSocketPeer peer;
    TEventLog log;
    TVexWinsockPort& p = MakePort(" \t127.0.0.1 \r\n", "  3000 ");
    EXPECT_EQ(p.WsAddress(), "127.0.0.1");
    EXPECT_EQ(p.WsPort(), "3000");

    TVexWinsockPort& open = Connected(peer, log);
    const std::string address = open.WsAddress();
    const std::string port = open.WsPort();
    // While connected, changing the address, the port or the mode raises 9006 and leaves the old
    // value in place.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { open.SetWsAddress("10.0.0.1"); },
             [&] { open.SetWsPort("4000"); },
             [&] { open.SetWsMode(wsServer); },
         }) {
        try {
            change();
            ADD_FAILURE() << "changed while open";
        } catch (const EVexSocketException& e) {
            EXPECT_EQ(e.ErrorCode(), 9006);
            EXPECT_EQ(e.Message, "Cannot change parameter while socket is connected");
        }
    }
    EXPECT_EQ(open.WsAddress(), address);
    EXPECT_EQ(open.WsPort(), port);
    EXPECT_EQ(open.WsMode(), wsClient);
    // Setting the current value again, or changing WsTelnet, raises nothing while connected.
    open.SetWsAddress(address); // unchanged: no error
    open.SetWsTelnet(true);     // not a connection setting
}

// --- Opening ------------------------------------------------------------------------------------

TEST_F(WinsockPortTest, ServiceNamesAndNumbersGiveThePort) {
    // Numbers with leading zeros ("00080" gives 80), the largest port 65535, and the service name
    // telnet (23) all resolve. The state is checked right after SetOpen, before any connection can
    // finish.
    struct TCase {
        const char* Service;
        WORD Port;
    };
    for (const TCase& c :
         {TCase{"3000", 3000}, TCase{"telnet", 23}, TCase{"00080", 80}, TCase{"65535", 65535}}) {
        SCOPED_TRACE(c.Service);
        TVexWinsockPort& p = MakePort("127.0.0.1", c.Service);
        p.SetOpen(true);
        ASSERT_EQ(p.PortState(), psOpen);
        // sin_port holds network order, so it is compared with htons of the expected number.
        EXPECT_EQ(Disp(p)->RemoteAddress().sin_port, VexSocket->htons(c.Port));
        EXPECT_EQ(Disp(p)->RemoteAddress().sin_addr.S_addr, VexSocket->htonl(INADDR_LOOPBACK));
        EXPECT_EQ(Disp(p)->DeviceName, "Winsock client, connect to 127.0.0.1 on port "s + c.Service);
        Close(p);
    }
}

TEST_F(WinsockPortTest, OpenFailuresRaiseAndLeaveThePortClosed) {
    struct TCase {
        const char* What;
        std::string Address;
        std::string Service;
        int Code;
        const char* Text;
    };
    // Port 0, ports above 65535 and unknown names all give 9005. An empty address gives 10039, and
    // a name that cannot be resolved gives 9007.
    const TCase cases[] = {
        {"port 0", "127.0.0.1", "0", 9005, "Specified port is not valid"},
        {"port beyond range", "127.0.0.1", "70000", 9005, "Specified port is not valid"},
        {"unknown service", "127.0.0.1", "no-such-service", 9005, "Specified port is not valid"},
        {"no address", "", "3000", 10039, "The destination address is required for this operation"},
        {"unresolvable", "a..b", "3000", 9007, "Cannot resolve destination address"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TEventLog log;
        TVexWinsockPort& p = MakePort(c.Address, c.Service);
        log.Watch(p, false);
        try {
            p.SetOpen(true);
            ADD_FAILURE() << "opened";
        } catch (const EVexSocketException& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.Message, c.Text);
        }
        EXPECT_EQ(p.PortState(), psClosed);
        EXPECT_FALSE(p.Open());
        // An open that raises fires no events at all, not even open and close.
        EXPECT_TRUE(log.Seen.empty());
    }
}

// With OnWsError assigned, the handler hears 9007, and SetOpen still raises, but as a plain
// EVEXException rather than an EVexSocketException.
TEST_F(WinsockPortTest, UnresolvableAddressGoesToOnWsErrorAndStillRaises) {
    TEventLog log;
    TVexWinsockPort& p = MakePort("a..b", "3000");
    log.Watch(p);
    try {
        p.SetOpen(true);
        ADD_FAILURE() << "opened";
    } catch (const EVEXException&) {
        // -9007, raised by the port as a code without a class of its own
    }
    EXPECT_EQ(log.Seen, std::vector<std::string>{"error 9007"});
    EXPECT_EQ(p.PortState(), psClosed);
}

// --- Client -------------------------------------------------------------------------------------

TEST_F(WinsockPortTest, EveryByteValueBothWays) {
    struct TCase {
        bool Telnet;
        std::string Wire; // what 0..255 looks like on the wire
    };
    // With telnet, CR is followed by NUL and 0xFF (IAC) is doubled on the wire, so the 256 bytes
    // become 258; the reverse decoding must give back the plain 256.
    std::string telnetWire;
    for (int i = 0; i < 256; ++i) {
        telnetWire += static_cast<char>(i);
        if (i == 13) telnetWire += '\0';
        if (i == 255) telnetWire += '\xFF';
    }
    for (const TCase& c : {TCase{false, AllByteValues()}, TCase{true, telnetWire}}) {
        SCOPED_TRACE(c.Telnet ? "telnet" : "plain");
        TSocketPeer peer;
        TEventLog log;
        TVexWinsockPort& p = Connected(peer, log, c.Telnet);
        TReceived in;
        in.Watch(p);

        // PutBlock answers 0 when it accepted the whole block.
        EXPECT_EQ(p.PutBlock(AllByteValues().data(), 256), 0);
        EXPECT_EQ(peer.Receive(c.Wire.size()), c.Wire);
        ASSERT_TRUE(peer.Send(c.Wire));
        ASSERT_TRUE(PumpUntil([&] { return in.Data.size() >= 256; }));
        EXPECT_EQ(in.Data, AllByteValues());
        Close(p);
        EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect", "close", "disconnect"}));
    }
}

// 10061 is the Winsock "connection refused" code. The port is still open while the error event
// runs and closes after it, with neither connect nor disconnect.
TEST_F(WinsockPortTest, RefusedConnectionReportsAndClosesWithoutDisconnect) {
    TEventLog log;
    TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(TSocketPeer::UnusedPort()));
    log.Watch(p);
    bool openAtError = false;
    log.Then = [&](const std::string& What) {
        if (What == "error 10061") openAtError = p.Open();
    };
    p.SetOpen(true);
    ASSERT_TRUE(PumpUntil([&] { return p.PortState() == psClosed; }));
    EXPECT_TRUE(openAtError); // the close comes after the error event
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "error 10061", "close"}));
    EXPECT_FALSE(p.Open());
}

// Data sent just before the peer's close reaches the avail handler before the close event fires.
TEST_F(WinsockPortTest, PeerCloseDeliversTheDataThenCloses) {
    TSocketPeer peer;
    TEventLog log;
    TVexWinsockPort& p = Connected(peer, log);
    TReceived in;
    in.Watch(p);
    std::string atClose;
    log.Then = [&](const std::string& What) {
        if (What == "close") atClose = in.Data;
    };
    ASSERT_TRUE(peer.Send("last words"));
    peer.CloseConnection();
    ASSERT_TRUE(PumpUntil([&] { return p.PortState() == psClosed; }));
    EXPECT_EQ(atClose, "last words");
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect", "close", "disconnect"}));
}

// A reset is reported as 10054 before the close, and disconnect comes last.
TEST_F(WinsockPortTest, PeerResetReportsTheErrorThenCloses) {
    TSocketPeer peer;
    TEventLog log;
    TVexWinsockPort& p = Connected(peer, log);
    peer.ResetConnection();
    ASSERT_TRUE(PumpUntil([&] { return p.PortState() == psClosed; }));
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect", "error 10054", "close", "disconnect"}));
}

// The first connection's close is still queued when the port is closed and reopened to a second
// peer. The stale close must not take down the new connection; the 100 ms pump gives it time to
// run.
TEST_F(WinsockPortTest, ACloseMeantForAnEarlierConnectionLeavesTheNextOneOpen) {
    TSocketPeer first;
    TEventLog log;
    TVexWinsockPort& p = Connected(first, log);
    first.CloseConnection();
    // The close event has arrived (and the port's own close is queued) once the line drops.
    ASSERT_TRUE(PumpUntil([&] { return !p.GetDCD(); }));
    p.SetOpen(false);
    TSocketPeer second;
    p.SetWsPort(std::to_string(second.Listen()));
    p.SetOpen(true);
    ASSERT_TRUE(second.Accept());
    ASSERT_TRUE(PumpUntil([&] { return log.Count("connect") == 2; }));
    PumpFor(100);
    EXPECT_TRUE(p.Open());
    p.PutString("still here");
    EXPECT_EQ(second.Receive(10), "still here");
}

// The error handler deletes the port. std::exchange clears p, so the wait sees the deletion, and
// the further pumping shows that nothing queued for the freed port runs into an exception.
TEST_F(WinsockPortTest, PortFreedInsideItsErrorHandler) {
    TEventLog log;
    auto* p = new TVexWinsockPort(nullptr);
    p->SetDeviceLayer(dlWinsock);
    p->SetWsAddress("127.0.0.1");
    p->SetWsPort(std::to_string(TSocketPeer::UnusedPort()));
    log.Watch(*p);
    log.Then = [&](const std::string& What) {
        if (What.rfind("error", 0) == 0) delete std::exchange(p, nullptr);
    };
    p->SetOpen(true);
    ASSERT_TRUE(PumpUntil([&] { return p == nullptr; }));
    PumpFor(150);
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "error 10061", "close"}));
    EXPECT_TRUE(Errors.Messages.empty());
}

// After each port has its data, 120 ms more pumping gives misrouted avail events a chance to
// appear before the contents are compared.
TEST_F(WinsockPortTest, TwoPortsEachGetOnlyTheirOwnData) {
    TSocketPeer peerA, peerB;
    TEventLog logA, logB;
    TVexWinsockPort& a = Connected(peerA, logA);
    TVexWinsockPort& b = Connected(peerB, logB);
    TReceived inA, inB;
    inA.Watch(a);
    inB.Watch(b);
    ASSERT_TRUE(peerA.Send("for a"));
    ASSERT_TRUE(PumpUntil([&] { return inA.Data == "for a"; }));
    ASSERT_TRUE(peerB.Send("for b"));
    ASSERT_TRUE(PumpUntil([&] { return inB.Data == "for b"; }));
    PumpFor(120);
    EXPECT_EQ(inA.Data, "for a");
    EXPECT_EQ(inB.Data, "for b");
    a.PutString("from a");
    b.PutString("from b");
    EXPECT_EQ(peerA.Receive(6), "from a");
    EXPECT_EQ(peerB.Receive(6), "from b");
}

// --- Server -------------------------------------------------------------------------------------

TEST_F(WinsockPortTest, ServerAcceptsRefusesAndGoesOnListening) {
    // One listening port taken through a sequence: a refused peer, an accepted one, a second peer
    // turned away while the first is connected, the first peer leaving, and a new one accepted.
    const unsigned short port = TSocketPeer::UnusedPort();
    TEventLog log;
    TReceived in;
    TVexWinsockPort& p = Listening(port, log, in);
    ASSERT_EQ(p.PortState(), psOpen);
    EXPECT_EQ(Disp(p)->DeviceName, "Winsock server on port " + std::to_string(port));

    log.AcceptAnswer = false;
    TSocketPeer refused;
    ASSERT_TRUE(refused.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return refused.SawClose(); }));
    // The refused peer's address is loopback in network order.
    EXPECT_EQ(log.AcceptedFrom, VexSocket->htonl(INADDR_LOOPBACK));

    log.AcceptAnswer = true;
    TSocketPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return log.Got("accept"); }));
    ASSERT_TRUE(peer.Send("hello server"));
    ASSERT_TRUE(PumpUntil([&] { return in.Data == "hello server"; }));
    p.PutString("hello peer");
    EXPECT_EQ(peer.Receive(10), "hello peer");

    // While one peer is connected, a second connection is closed at once.
    TSocketPeer second; // one peer at a time
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return second.SawClose(); }));

    peer.CloseConnection();
    ASSERT_TRUE(PumpUntil([&] { return log.Got("disconnect"); }));
    // The server keeps listening after its peer leaves.
    EXPECT_TRUE(p.Open());

    TSocketPeer next;
    ASSERT_TRUE(next.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return log.Count("accept") == 2; }));
    Close(p);
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "refuse", "accept", "disconnect", "accept", "close",
                                                  "disconnect"}));
}

// A peer that resets the connection (SO_LINGER 0) ends it once: one OnWsDisconnect, however the
// reset reaches the socket layer (as an error of the close, of a read, or both).
TEST_F(WinsockPortTest, ServerPeerResetDisconnectsOnce) {
    // Forty peers, each accepted then reset in one of three ways by i % 3: reset alone, send a
    // byte then reset (the reset may meet a read first), or reset and then let the port write (it
    // may meet a send first).
    const unsigned short port = TSocketPeer::UnusedPort();
    TEventLog log;
    TReceived in;
    TVexWinsockPort& p = Listening(port, log, in);
    ASSERT_EQ(p.PortState(), psOpen);
    constexpr int Peers = 40;
    std::vector<std::string> expected = {"open"};
    for (int i = 0; i < Peers; ++i) {
        SCOPED_TRACE(i);
        TSocketPeer peer;
        ASSERT_TRUE(peer.Connect(port));
        // A peer not let go would turn this one away (one peer at a time).
        ASSERT_TRUE(PumpUntil([&] { return log.Count("accept") == i + 1; }));
        // Some peers reset right after sending, so the reset may reach a read first; for others the
        // port writes at once, so it reaches a send first.
        if (i % 3 == 1) {
            ASSERT_TRUE(peer.Send("x"));
        }
        peer.ResetConnection();
        if (i % 3 == 2) p.PutString("y");
        ASSERT_TRUE(PumpUntil([&] { return log.Count("disconnect") >= i + 1; }));
        expected.push_back("accept");
        expected.push_back("disconnect");
    }
    Close(p);
    expected.push_back("close");
    expected.push_back("disconnect");
    // Error events are left out of the order check, because whether a reset shows one depends on
    // timing.
    std::vector<std::string> seen;
    for (const std::string& e : log.Seen)
        if (e.rfind("error", 0) != 0) seen.push_back(e);
    EXPECT_EQ(seen, expected);
    // A reset is reported as such, at most once for each peer.
    int errorsOfPeer = 0;
    for (const std::string& e : log.Seen) {
        if (e == "accept") errorsOfPeer = 0;
        if (e.rfind("error", 0) == 0) {
            EXPECT_EQ(e, "error 10054");
            EXPECT_EQ(++errorsOfPeer, 1);
        }
    }
}

// --- Proxy, scripted ----------------------------------------------------------------------------

using TStep = TScriptedProxy::TStep;

// A scripted proxy exchange, the expected result (0 for connected, otherwise the error code), and
// whether the proxy closes after its last reply.
struct TSocksCase {
    const char* What;
    TVexSocksVersion Version;
    std::vector<TStep> Steps;
    int Code;            // 0: connected
    bool Closes = false; // the proxy closes after its last reply
};

// Lets gtest print the case's name rather than the bytes of its steps.
void PrintTo(const TSocksCase& c, std::ostream* os) {
    *os << c.What;
}

// The destination the scripted cases name; the script plays it too.
constexpr unsigned short Dest = 4000;
// SOCKS4 CONNECT: version 4, command 1, destination port and address, then the user id ending in
// NUL.
const std::string Socks4Request = Bytes({4, 1}) + PortBytes(Dest) + Loopback + "alice" + '\0';
// SOCKS5 greeting offering two methods: 0 (no authentication) and 2 (user name and password).
const std::string Socks5Greeting = Bytes({5, 2, 0, 2});
// SOCKS5 CONNECT: version 5, command 1, a reserved 0, address type 1 (IPv4), then the address and
// the port.
const std::string Socks5Connect = Bytes({5, 1, 0, 1}) + Loopback + PortBytes(Dest);
// User name and password sub-negotiation, version 1, with each field preceded by its length: 5 for
// "alice", 6 for "secret".
const std::string Socks5Auth = Bytes({1, 5}) + "alice" + Bytes({6}) + "secret";

// Eight bytes: reply version 0, the code, then six bytes of port and address that the tests leave
// zero.
std::string Socks4Reply(int Code) {
    return Bytes({0, Code, 0, 0, 0, 0, 0, 0});
}
// Ten bytes: version 5, the status, reserved 0, address type 1, then four address bytes and two
// port bytes.
std::string Socks5Reply(int Status) {
    return Bytes({5, Status, 0, 1, 0, 0, 0, 0, 0, 0});
}

// The proxy chooses method 0, so no authentication step comes between the greeting and the
// connect.
std::vector<TStep> Socks5Steps(const std::string& ConnectReply) {
    return {{Socks5Greeting, Bytes({5, 0})}, {Socks5Connect, ConnectReply}};
}

std::vector<TSocksCase> SocksGranted() {
    return {
        {"socks4", svSocks4, {{Socks4Request, Socks4Reply(90)}}, 0},
        {"socks4a",
         svSocks4a,
         {{Bytes({4, 1}) + PortBytes(Dest) + Bytes({0, 0, 0, 1}) + "alice" + '\0' + "localhost" + '\0',
           Socks4Reply(90)}},
         0},
        {"socks5 without authentication", svSocks5, Socks5Steps(Socks5Reply(0)), 0},
        {"socks5 with user and password",
         svSocks5,
         {{Socks5Greeting, Bytes({5, 2})}, {Socks5Auth, Bytes({1, 0})}, {Socks5Connect, Socks5Reply(0)}},
         0},
        {"socks5 IPv6 bound address", svSocks5,
         Socks5Steps(Bytes({5, 0, 0, 4}) + std::string(16, '\x20') + "pp"), 0},
        {"socks5 named bound address", svSocks5, Socks5Steps(Bytes({5, 0, 0, 3, 9}) + "localhost" + "pp"), 0},
    };
}

// SOCKS4 codes 91, 92 and 93 give 9008, 9009 and 9010, and any other code gives 9011. A refused
// password, no acceptable method (0xFF), an unknown status or a truncated reply give 9011; an
// unknown address type gives 9021.
std::vector<TSocksCase> SocksRefused() {
    std::vector<TSocksCase> cases = {
        {"socks4 rejected", svSocks4, {{Socks4Request, Socks4Reply(91)}}, 9008},
        {"socks4 no identd", svSocks4, {{Socks4Request, Socks4Reply(92)}}, 9009},
        {"socks4 other user-id", svSocks4, {{Socks4Request, Socks4Reply(93)}}, 9010},
        {"socks4 unknown reply", svSocks4, {{Socks4Request, Socks4Reply(17)}}, 9011},
        {"socks5 password refused",
         svSocks5,
         {{Socks5Greeting, Bytes({5, 2})}, {Socks5Auth, Bytes({1, 1})}},
         9011},
        {"socks5 no acceptable method", svSocks5, {{Socks5Greeting, Bytes({5, 0xFF})}}, 9011},
        {"socks5 unknown status", svSocks5, Socks5Steps(Socks5Reply(9)), 9011},
        {"socks5 unknown address type", svSocks5, Socks5Steps(Bytes({5, 0, 0, 7, 0, 0})), 9021},
        {"socks5 truncated reply, then the proxy closes", svSocks5, Socks5Steps(Bytes({5, 0, 0})), 9011,
         true},
    };
    // SOCKS5 statuses 1 through 8 map in order to 9012 through 9019.
    for (int status = 1; status <= 8; ++status)
        cases.push_back({"socks5 status", svSocks5, Socks5Steps(Socks5Reply(status)), 9011 + status});
    return cases;
}

class SocksTest : public WinsockPortTest, public ::testing::WithParamInterface<TSocksCase> {
protected:
    // SOCKS4a is given the name localhost so that a name, not an address, goes to the proxy. The
    // password is set for every case but is only sent when the proxy asks for authentication.
    TVexWinsockPort& ProxiedPort(TVexSocksVersion Version, unsigned short ProxyPort) {
        TVexWinsockPort& p = MakePort(Version == svSocks4a ? "localhost" : "127.0.0.1", std::to_string(Dest));
        p.WsSocksServerInfo()->SetSocksVersion(Version);
        p.WsSocksServerInfo()->SetAddress("127.0.0.1");
        p.WsSocksServerInfo()->SetPort(ProxyPort);
        p.WsSocksServerInfo()->SetUserCode("alice");
        p.WsSocksServerInfo()->SetPassword("secret");
        return p;
    }
    // The port sent exactly one request per step, each byte for byte as the script expects.
    static void ExpectRequests(TScriptedProxy& Proxy, const TSocksCase& C) {
        const std::vector<std::string> sent = Proxy.Requests();
        ASSERT_EQ(sent.size(), C.Steps.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], C.Steps[i].Request) << "request " << i;
    }
};

using SocksGrantedTest = SocksTest;
using SocksRefusedTest = SocksTest;

TEST_P(SocksGrantedTest, ConnectsAndCarriesData) {
    const TSocksCase& c = GetParam();
    TScriptedProxy proxy(c.Steps, TScriptedProxy::Echo);
    TVexWinsockPort& p = ProxiedPort(c.Version, proxy.Port());
    TEventLog log;
    log.Watch(p);
    p.SetOpen(true);
    // The whole negotiation has finished inside SetOpen: open and connect are both logged without
    // any pumping.
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect"}));
    TReceived in;
    in.Watch(p);
    p.PutString("through");
    ASSERT_TRUE(PumpUntil([&] { return in.Data == "through"; }));
    ExpectRequests(proxy, c);
}

// Without OnWsError the refusal raises the code and its text with no events. With OnWsError the
// error comes first and only then the open and close events.
TEST_P(SocksRefusedTest, RaisedOrReportedAndClosed) {
    const TSocksCase& c = GetParam();
    const auto after = c.Closes ? TScriptedProxy::Close : TScriptedProxy::Hold;
    {
        SCOPED_TRACE("raised without OnWsError");
        TScriptedProxy proxy(c.Steps, after);
        TVexWinsockPort& p = ProxiedPort(c.Version, proxy.Port());
        TEventLog log;
        log.Watch(p, false);
        try {
            p.SetOpen(true);
            ADD_FAILURE() << "opened";
        } catch (const EVexSocketException& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.Message, SocksErrorText(c.Code));
        }
        EXPECT_EQ(p.PortState(), psClosed);
        EXPECT_TRUE(log.Seen.empty());
        ExpectRequests(proxy, c);
    }
    {
        SCOPED_TRACE("reported to OnWsError");
        TScriptedProxy proxy(c.Steps, after);
        TVexWinsockPort& p = ProxiedPort(c.Version, proxy.Port());
        TEventLog log;
        log.Watch(p);
        p.SetOpen(true);
        ASSERT_TRUE(PumpUntil([&] { return p.PortState() == psClosed; }));
        EXPECT_EQ(log.Seen, (std::vector<std::string>{"error " + std::to_string(c.Code), "open", "close"}));
    }
}

// Names built from the index, since the cases' descriptions contain spaces.
const auto CaseName = [](const ::testing::TestParamInfo<TSocksCase>& p) {
    return "Case" + std::to_string(p.index);
};
INSTANTIATE_TEST_SUITE_P(Replies, SocksGrantedTest, ::testing::ValuesIn(SocksGranted()), CaseName);
INSTANTIATE_TEST_SUITE_P(Replies, SocksRefusedTest, ::testing::ValuesIn(SocksRefused()), CaseName);

// Bytes that arrive in the same read as the proxy's reply are delivered as the connection's first
// data rather than lost with the reply.
TEST_F(WinsockPortTest, BytesRightBehindTheProxyReplyAreKept) {
    TScriptedProxy proxy({{Socks4Request, Socks4Reply(90) + "banner\r\n"}}, TScriptedProxy::Hold);
    TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(Dest));
    p.WsSocksServerInfo()->SetSocksVersion(svSocks4);
    p.WsSocksServerInfo()->SetAddress("127.0.0.1");
    p.WsSocksServerInfo()->SetPort(proxy.Port());
    p.WsSocksServerInfo()->SetUserCode("alice");
    TReceived in;
    in.Watch(p);
    p.SetOpen(true);
    ASSERT_TRUE(PumpUntil([&] { return in.Data.size() >= 8; }));
    EXPECT_EQ(in.Data, "banner\r\n");
}

// A proxy that grants and closes at once, with the server's last bytes sent with its reply or right
// after it: the bytes reach the port's triggers and packets before it closes, as without a proxy.
TEST_F(WinsockPortTest, ProxyClosingAtOnceDeliversTheDataThenCloses) {
    // Each case runs twice: once read through the avail trigger, once through a data packet from
    // "by" to "\r". In both, "bye\r" must be complete when the close event fires.
    struct TCase {
        const char* What;
        TVexSocksVersion Version;
        std::vector<TStep> Steps;
    };
    const std::string socks4aRequest =
        Bytes({4, 1}) + PortBytes(Dest) + Bytes({0, 0, 0, 1}) + "alice" + '\0' + "localhost" + '\0';
    const TCase cases[] = {
        {"socks4, with the reply", svSocks4, {{Socks4Request, Socks4Reply(90) + "bye\r"}}},
        {"socks4, after the reply", svSocks4, {{Socks4Request, Socks4Reply(90)}, {"", "bye\r"}}},
        {"socks4a, with the reply", svSocks4a, {{socks4aRequest, Socks4Reply(90) + "bye\r"}}},
        {"socks5, with the reply", svSocks5, Socks5Steps(Socks5Reply(0) + "bye\r")},
        {"socks5, after the reply",
         svSocks5,
         {{Socks5Greeting, Bytes({5, 0})}, {Socks5Connect, Socks5Reply(0)}, {"", "bye\r"}}},
    };
    struct TPackets {
        std::string Got;
        void Packet(TObject*, const std::string& Data) { Got += Data; }
    };
    for (const TCase& c : cases) {
        for (const bool byPacket : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (byPacket ? ", to a packet" : ", to the avail trigger"));
            TScriptedProxy proxy(c.Steps, TScriptedProxy::Close);
            TVexWinsockPort& p =
                MakePort(c.Version == svSocks4a ? "localhost" : "127.0.0.1", std::to_string(Dest));
            p.WsSocksServerInfo()->SetSocksVersion(c.Version);
            p.WsSocksServerInfo()->SetAddress("127.0.0.1");
            p.WsSocksServerInfo()->SetPort(proxy.Port());
            p.WsSocksServerInfo()->SetUserCode("alice");
            TEventLog log;
            log.Watch(p);
            TReceived in;
            TPackets packets;
            TVexDataPacket packet(nullptr);
            if (byPacket) {
                packet.SetStartString("by");
                packet.SetEndCond({ecString});
                packet.SetEndString("\r");
                packet.OnStringPacket = TStringPacketNotifyEvent::Bind<&TPackets::Packet>(&packets);
                packet.SetComPort(&p);
                packet.SetEnabled(true);
            } else {
                in.Watch(p);
            }
            std::string atClose = "(no close)";
            log.Then = [&](const std::string& What) {
                if (What == "close") atClose = byPacket ? packets.Got : in.Data;
            };
            p.SetOpen(true);
            ASSERT_TRUE(PumpUntil([&] { return p.PortState() == psClosed; }));
            EXPECT_EQ(atClose, "bye\r");
            EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect", "close", "disconnect"}));
            // The packet is destroyed at the end of this iteration while the port lives on in the
            // fixture, so it is detached first.
            packet.SetComPort(nullptr);
        }
    }
}

// With WsTelnet the proxy still gets its bytes raw: a 0xFF or CR in the destination port, the user
// name, the password or the proxy's replies is neither doubled nor padded. Telnet starts after.
TEST_F(WinsockPortTest, ProxyNegotiatesRawThenTelnetStarts) {
    // 0xFF0D puts 255 and 13 into the port bytes of the connect request. The user name and
    // password also hold 0xFF and CR, all sent with plain length bytes (4 and 4).
    const unsigned short dest = 0xFF0D; // port bytes 0xFF, CR
    const std::string user = "a\xFF\rb";
    const std::string password = "\r\xFF\xFF\r";
    const std::vector<TStep> steps = {
        {Socks5Greeting, Bytes({5, 2})},
        {Bytes({1, 4}) + user + Bytes({4}) + password, Bytes({1, 0})},
        {Bytes({5, 1, 0, 1}) + Loopback + PortBytes(dest), Bytes({5, 0, 0, 1, 255, 255, 13, 0, 255, 13})},
        // Telnet now: the port's IAC is doubled and its lone CR padded; the peer's IAC IAC is one byte.
        {Bytes({'x', 255, 255, 13, 0}), Bytes({'y', 255, 255, 13, 0, 'z'})},
    };
    // The proxy's bound address in the connect reply also holds 255 and CR bytes, which must be
    // read raw. After that, 'x',255,13 goes out as 'x',255,255,13,0, and the peer's doubled IAC
    // and CR NUL come back as single bytes.
    TScriptedProxy proxy(steps, TScriptedProxy::Hold);
    TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(dest), true);
    p.WsSocksServerInfo()->SetSocksVersion(svSocks5);
    p.WsSocksServerInfo()->SetAddress("127.0.0.1");
    p.WsSocksServerInfo()->SetPort(proxy.Port());
    p.WsSocksServerInfo()->SetUserCode(user);
    p.WsSocksServerInfo()->SetPassword(password);
    TEventLog log;
    log.Watch(p);
    p.SetOpen(true);
    ASSERT_EQ(log.Seen, (std::vector<std::string>{"open", "connect"}));
    EXPECT_TRUE(Disp(p)->Telnet());
    TReceived in;
    in.Watch(p);
    p.PutString(Bytes({'x', 255, 13}));
    ASSERT_TRUE(PumpUntil([&] { return in.Data.size() >= 4; }));
    EXPECT_EQ(in.Data, Bytes({'y', 255, 13, 'z'}));
    const std::vector<std::string> sent = proxy.Requests();
    ASSERT_EQ(sent.size(), steps.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], steps[i].Request) << "request " << i;
}

// The server may speak before the port has read the proxy's reply: what came with the reply was
// received raw, and is decoded once telnet starts (the option request answered too).
TEST_F(WinsockPortTest, TelnetDecodesWhatCameWithTheProxyReply) {
    // Server data packed behind the proxy reply: a doubled IAC, a CR with its NUL, and IAC DO
    // TERMTYPE. The reply's own port and address bytes (255, 13, ...) stay raw; the rest is
    // decoded once telnet starts.
    const std::string afterReply =
        "ban" + Bytes({255, 255}) + "ner\r" + Bytes({0, 255, TelnetDO, TelnetOptTermType});
    // The second step waits for the port's IAC WILL TERMTYPE answer and sends nothing back.
    TScriptedProxy proxy({{Socks4Request, Bytes({0, 90, 255, 13, 255, 255, 0, 13}) + afterReply},
                          {Bytes({255, TelnetWILL, TelnetOptTermType}), ""}},
                         TScriptedProxy::Hold);
    TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(Dest), true);
    p.WsSocksServerInfo()->SetSocksVersion(svSocks4);
    p.WsSocksServerInfo()->SetAddress("127.0.0.1");
    p.WsSocksServerInfo()->SetPort(proxy.Port());
    p.WsSocksServerInfo()->SetUserCode("alice");
    TReceived in;
    in.Watch(p);
    p.SetOpen(true);
    ASSERT_EQ(p.PortState(), psOpen);
    ASSERT_TRUE(PumpUntil([&] { return proxy.Requests().size() == 2 && in.Data.size() >= 8; }));
    // Eight decoded bytes: the doubled IAC becomes one 0xFF, the NUL after CR is removed, and the
    // option request yields no data.
    EXPECT_EQ(in.Data, "ban\xFFner\r");
    EXPECT_EQ(proxy.Requests()[1], Bytes({255, TelnetWILL, TelnetOptTermType}));
}

// Nothing listens on the proxy port, so the connect to it is refused with 10061: raised without
// OnWsError, or reported first and followed by open and close with OnWsError.
TEST_F(WinsockPortTest, RefusingProxyEndsTheNegotiationWithItsError) {
    TVexWinsockPort& p = MakePort("127.0.0.1", "4000");
    p.WsSocksServerInfo()->SetSocksVersion(svSocks5);
    p.WsSocksServerInfo()->SetAddress("127.0.0.1");
    p.WsSocksServerInfo()->SetPort(TSocketPeer::UnusedPort());
    try {
        p.SetOpen(true);
        ADD_FAILURE() << "opened";
    } catch (const EVexSocketException& e) {
        EXPECT_EQ(e.ErrorCode(), 10061);
    }
    EXPECT_EQ(p.PortState(), psClosed);

    TEventLog log;
    log.Watch(p);
    p.SetOpen(true);
    ASSERT_TRUE(PumpUntil([&] { return p.PortState() == psClosed; }));
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"error 10061", "open", "close"}));
}

// The proxy's port left at 0: its socket cannot connect (10049). OnWsError hears of it as 9007 and
// the port raises -9007; without OnWsError the socket's error is raised.
TEST_F(WinsockPortTest, ProxySocketThatCannotBeSetUpGoesToOnWsErrorAs9007) {
    // The proxy's port is never set here, so it stays 0.
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "OnWsError assigned" : "no OnWsError");
        TVexWinsockPort& p = MakePort("127.0.0.1", "4000");
        p.WsSocksServerInfo()->SetSocksVersion(svSocks4);
        p.WsSocksServerInfo()->SetAddress("127.0.0.1");
        TEventLog log;
        log.Watch(p, handled);
        try {
            p.SetOpen(true);
            ADD_FAILURE() << "opened";
        } catch (const EVexSocketException& e) {
            EXPECT_FALSE(handled);
            EXPECT_EQ(e.ErrorCode(), 10049);
        } catch (const EVEXException&) {
            EXPECT_TRUE(handled); // -9007, raised by the port as a code without a class of its own
        }
        EXPECT_EQ(log.Seen, handled ? std::vector<std::string>{"error 9007"} : std::vector<std::string>{});
        EXPECT_EQ(p.PortState(), psClosed);
        EXPECT_FALSE(p.Open());
    }
}

// An empty script: the proxy expects no request, and the open fails with 9007 because the
// destination name cannot be resolved.
TEST_F(WinsockPortTest, UnresolvableDestinationEndsTheNegotiation) {
    TScriptedProxy proxy({}, TScriptedProxy::Hold);
    TVexWinsockPort& p = MakePort("a..b", "4000");
    p.WsSocksServerInfo()->SetSocksVersion(svSocks4);
    p.WsSocksServerInfo()->SetAddress("127.0.0.1");
    p.WsSocksServerInfo()->SetPort(proxy.Port());
    try {
        p.SetOpen(true);
        ADD_FAILURE() << "opened";
    } catch (const EVexSocketException& e) {
        EXPECT_EQ(e.ErrorCode(), 9007);
    }
    EXPECT_EQ(p.PortState(), psClosed);
}

// --- Real peers ---------------------------------------------------------------------------------

class RealPeerTest : public WinsockPortTest {
protected:
    // socat on loopback starts one cat per connection, so each connection gets its own input back.
    // GTEST_SKIP here only leaves this helper, which is why callers check IsSkipped.
    void StartEcho() {
        if (!TPeerProcess::Installed("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed";
        EchoPort = TSocketPeer::UnusedPort();
        ASSERT_TRUE(Echo.Start({"/usr/bin/socat",
                                "TCP-LISTEN:" + std::to_string(EchoPort) + ",bind=127.0.0.1,reuseaddr,fork",
                                "EXEC:/bin/cat"},
                               EchoPort));
    }
    // The destination is the echo server, reached through the proxy on ProxyPort.
    TVexWinsockPort& ThroughProxy(TVexSocksVersion Version, unsigned short ProxyPort) {
        TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(EchoPort));
        p.WsSocksServerInfo()->SetSocksVersion(Version);
        p.WsSocksServerInfo()->SetAddress("127.0.0.1");
        p.WsSocksServerInfo()->SetPort(ProxyPort);
        return p;
    }
    // All 256 byte values go out and must come back unchanged. The avail handler is removed
    // because in is destroyed when this helper returns.
    void ExpectEcho(TVexWinsockPort& P) {
        TReceived in;
        in.Watch(P);
        EXPECT_EQ(P.PutBlock(AllByteValues().data(), 256), 0);
        EXPECT_TRUE(PumpUntil([&] { return in.Data.size() >= 256; }));
        EXPECT_EQ(in.Data, AllByteValues());
        P.SetOnTriggerAvail(nullptr);
    }

    TPeerProcess Echo;
    unsigned short EchoPort = 0;
};

// dante runs with the shared configuration, its port filled in, and carries the echo for SOCKS4
// and then SOCKS5 in turn, opening synchronously in each case.
TEST_F(RealPeerTest, Socks4And5ThroughDante) {
    if (!TPeerProcess::Installed("/usr/sbin/danted"))
        GTEST_SKIP() << "danted is not installed (dante-server)";
    StartEcho();
    if (IsSkipped()) return;
    const unsigned short proxyPort = TSocketPeer::UnusedPort();
    const TPeerFile conf("danted.conf", proxyPort);
    TPeerProcess dante;
    ASSERT_TRUE(dante.Start({"/usr/sbin/danted", "-f", conf.Path()}, proxyPort));
    for (TVexSocksVersion version : {svSocks4, svSocks5}) {
        SCOPED_TRACE(version);
        TEventLog log;
        TVexWinsockPort& p = ThroughProxy(version, proxyPort);
        p.WsSocksServerInfo()->SetUserCode("alice");
        log.Watch(p);
        p.SetOpen(true);
        EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect"}));
        ExpectEcho(p);
        Close(p);
    }
}

// microsocks demands the user name and password. The wrong password is refused with 9011, the code
// the scripted "password refused" case also gives.
TEST_F(RealPeerTest, Socks5WithUserAndPasswordThroughMicrosocks) {
    if (!TPeerProcess::Installed("/usr/bin/microsocks")) GTEST_SKIP() << "microsocks is not installed";
    StartEcho();
    if (IsSkipped()) return;
    const unsigned short proxyPort = TSocketPeer::UnusedPort();
    TPeerProcess microsocks;
    ASSERT_TRUE(microsocks.Start({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxyPort),
                                  "-u", "alice", "-P", "secret"},
                                 proxyPort));

    TVexWinsockPort& p = ThroughProxy(svSocks5, proxyPort);
    p.WsSocksServerInfo()->SetUserCode("alice");
    p.WsSocksServerInfo()->SetPassword("secret");
    p.SetOpen(true);
    ASSERT_EQ(p.PortState(), psOpen);
    ExpectEcho(p);
    Close(p);

    p.WsSocksServerInfo()->SetPassword("wrong");
    try {
        p.SetOpen(true);
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const EVexSocketException& e) {
        EXPECT_EQ(e.ErrorCode(), 9011);
    }
}

// dante refuses the SOCKS4a request for a name, and the port reports it as 9008. No echo server is
// needed, since no connection is made.
TEST_F(RealPeerTest, Socks4aRefusedByDanteMapsTo9008) {
    if (!TPeerProcess::Installed("/usr/sbin/danted"))
        GTEST_SKIP() << "danted is not installed (dante-server)";
    const unsigned short proxyPort = TSocketPeer::UnusedPort();
    const TPeerFile conf("danted.conf", proxyPort);
    TPeerProcess dante;
    ASSERT_TRUE(dante.Start({"/usr/sbin/danted", "-f", conf.Path()}, proxyPort));
    TVexWinsockPort& p = MakePort("localhost", "4000");
    p.WsSocksServerInfo()->SetSocksVersion(svSocks4a);
    p.WsSocksServerInfo()->SetAddress("127.0.0.1");
    p.WsSocksServerInfo()->SetPort(proxyPort);
    try {
        p.SetOpen(true);
        ADD_FAILURE() << "opened";
    } catch (const EVexSocketException& e) {
        EXPECT_EQ(e.ErrorCode(), 9008);
    }
}

// For each connection, socat starts telnetd with the script from tools/peers in place of a login.
// The port's telnet negotiation must give the terminal type vt100, and the sent line must come
// back twice.
TEST_F(RealPeerTest, TelnetNegotiationWithTelnetd) {
    if (!TPeerProcess::Installed("/usr/sbin/telnetd"))
        GTEST_SKIP() << "telnetd is not installed (inetutils-telnetd)";
    if (!TPeerProcess::Installed("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed";
    const unsigned short port = TSocketPeer::UnusedPort();
    // In place of a login the server runs a script that prints the terminal type it negotiated,
    // then copies its input.
    const TPeerFile script("telnet-term.sh", port);
    // The copied script must be executable for telnetd to run it.
    ASSERT_EQ(::chmod(script.Path().c_str(), 0755), 0);
    TPeerProcess telnetd;
    ASSERT_TRUE(telnetd.Start({"/usr/bin/socat",
                               "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                               "EXEC:/usr/sbin/telnetd -h -E " + script.Path() + ",nofork"},
                              port));
    TEventLog log;
    TVexWinsockPort& p = MakePort("127.0.0.1", std::to_string(port), true);
    log.Watch(p);
    TReceived in;
    in.Watch(p);
    p.SetOpen(true);
    // Up to 10 s for the first line, since the telnet option exchange comes before the script
    // runs.
    ASSERT_TRUE(PumpUntil([&] { return in.Data.find('\n') != std::string::npos; }, 10000));
    EXPECT_EQ(in.Data, "TERM=vt100\r\n");
    in.Data.clear();
    p.PutString("ping\r");
    ASSERT_TRUE(PumpUntil([&] { return in.Data.find("ping\r\nping\r\n") != std::string::npos; }));
    Close(p);
    EXPECT_EQ(log.Seen, (std::vector<std::string>{"open", "connect", "close", "disconnect"}));
}

} // namespace
