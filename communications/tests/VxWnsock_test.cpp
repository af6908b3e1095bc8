/*
 * Tests TVexWinsockDispatcher over loopback TCP, with a TSocketPeer as the far end and a
 * fixture-owned message window as the port window that receives the dispatcher's SocketEventMsg
 * notifications. Each test opens the dispatcher as a client or a server, then calls PumpUntil so
 * that socket events and dispatch steps run on the test's thread. It checks the results through
 * the recorded window events, the dispatcher's buffers and TReader trigger handlers. The tests
 * cover data in both directions, handler threading and re-entry, data arriving before a close, a
 * server taking one peer at a time, lookups of closed sockets, Telnet output limits and the
 * dispatch log.
 */
#include "communications/VxWnsock.h"

#include "communications/VxErrors.h"
#include "communications/tests/support/SocketPeer.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The port window seam: records the connection events and answers an accept with AcceptAnswer.
class TPortWindow {
public:
    // The window procedure ignores every message except SocketEventMsg. It records each event
    // before OnEvent runs, so a hook already sees its own event counted in Events.
    TPortWindow() {
        Wnd =
            CreateMessageWindow("TestPort", [this](HWND, UINT Msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (Msg != SocketEventMsg) return 0;
                Events.push_back({wParam, lParam});
                if (OnEvent) OnEvent(wParam, lParam);
                // For an accept, the answer decides whether the dispatcher keeps the peer.
                // ServerClosesAPeerThePortRefuses sets it to 0, and the peer is then closed. Every
                // other event is answered with 0.
                return wParam == wsAcceptEvent ? AcceptAnswer : 0;
            });
    }
    ~TPortWindow() { DestroyWindow(Wnd); }
    // Copying is deleted because the window callback captures this, and a copy would leave that
    // pointer aimed at the original.
    TPortWindow(const TPortWindow&) = delete;
    TPortWindow& operator=(const TPortWindow&) = delete;

    // Counts by event code only and ignores lParam. Tests take a count before an action, so that
    // an earlier event of the same code cannot end their wait.
    int Count(WPARAM Code) const {
        return static_cast<int>(
            std::count_if(Events.begin(), Events.end(), [Code](const auto& e) { return e.first == Code; }));
    }
    bool Got(WPARAM Code) const { return Count(Code) > 0; }

    HWND Wnd = 0;
    // Every event in arrival order. The first value is the event code or a socket error such as
    // WSAECONNREFUSED. For an accept, the second value is the peer's address in network order.
    std::vector<std::pair<WPARAM, LPARAM>> Events;
    // Runs inside the window procedure at the moment of the event. Tests use it to capture what a
    // handler had received when the close arrived.
    std::function<void(WPARAM, LPARAM)> OnEvent;
    LRESULT AcceptAnswer = 1;
};

// Tag is not used in the body; it only makes each reader a distinct type.
template <int Tag> struct TReader {
    std::function<void(UINT, UINT, int)> Body;
    int Calls = 0;
    // Counts every notification, including those the Body ignores, so Calls also counts messages
    // other than TriggerAvailMsg.
    void Notify(UINT Msg, UINT wParam, int lParam) {
        ++Calls;
        if (Body) Body(Msg, wParam, lParam);
    }
    // Binds Notify to this reader, so the reader has to stay alive for as long as the dispatcher
    // may call it.
    TVexNotifyEvent Event() { return TVexNotifyEvent::Bind<&TReader::Notify>(this); }
};

// Sizes the string from InBuffUsed and expects GetBlock to return exactly that count. If the
// buffer is empty, it returns "" without calling GetBlock.
std::string TakeAll(TVexBaseDispatcher& D) {
    std::string s(D.InBuffUsed(), '\0');
    if (!s.empty()) {
        EXPECT_EQ(D.GetBlock(s.data(), static_cast<DWORD>(s.size())), static_cast<int>(s.size()));
    }
    return s;
}

class SocketDispatcherTest : public ::testing::Test {
protected:
    // Every test needs the socket service to have started without error.
    void SetUp() override { ASSERT_EQ(VexSocket->StartupError(), 0); }

    // Points the events at the fixture window before InitSocketData. The loopback address and the
    // port go through SockFuncs htonl/htons, so they are passed in network order.
    int OpenClient(TVexWinsockDispatcher& D, unsigned short Port, bool Telnet = false, DWORD InSize = 4096,
                   DWORD OutSize = 4096) {
        D.SetPortWindow(Window.Wnd);
        D.InitSocketData(0, SockFuncs.htonl(INADDR_LOOPBACK), Telnet, true, SockFuncs.htons(Port));
        return D.InitSocket(InSize, OutSize);
    }
    // The same setup as OpenClient, but with no address and false as the fourth argument. Tests
    // then connect peers to the port, so the dispatcher listens there.
    int OpenServer(TVexWinsockDispatcher& D, unsigned short Port) {
        D.SetPortWindow(Window.Wnd);
        D.InitSocketData(0, 0, false, false, SockFuncs.htons(Port));
        return D.InitSocket(4096, 4096);
    }
    // A client dispatcher connected to Peer.
    void Connect(TVexWinsockDispatcher& D, TSocketPeer& P, bool Telnet = false, DWORD InSize = 4096) {
        // The order matters: the peer listens, the dispatcher connects, the peer accepts, and then
        // pumping runs until a new connect event arrives. Counting first lets a second Connect in
        // the same test wait for its own event.
        const unsigned short port = P.Listen();
        ASSERT_NE(port, 0);
        const int connectsBefore = Window.Count(wsConnectEvent);
        ASSERT_EQ(OpenClient(D, port, Telnet, InSize), ecOK);
        ASSERT_TRUE(P.Accept());
        ASSERT_TRUE(PumpUntil([&] { return Window.Count(wsConnectEvent) > connectsBefore; }));
    }

    TPortWindow Window;
    TSocketPeer Peer;
    std::unique_ptr<TVexWinsockDispatcher> Disp = std::make_unique<TVexWinsockDispatcher>(nullptr);
};

TEST_F(SocketDispatcherTest, ClientCarriesDataBothWays) {
    Connect(*Disp, Peer);
    EXPECT_TRUE(Disp->CheckDCD());
    ASSERT_NE(Disp->Connection(), nullptr);
    EXPECT_TRUE(Disp->Connection()->GetConnected());

    // Peer.Receive waits without serving messages, so these bytes must leave the dispatcher
    // without a pump.
    ASSERT_EQ(Disp->PutString("hello\r"), ecOK);
    EXPECT_EQ(Peer.Receive(6), "hello\r");

    ASSERT_TRUE(Peer.Send("world"));
    // Incoming bytes only reach the input buffer while messages are pumped.
    ASSERT_TRUE(PumpUntil([&] { return Disp->InBuffUsed() == 5; }));
    EXPECT_EQ(TakeAll(*Disp), "world");

    DCB dcb;
    Disp->GetComState(dcb);
    // The socket dispatcher is expected to report these fixed line settings.
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONE5STOPBITS);
}

TEST_F(SocketDispatcherTest, AvailNotificationRunsOnTheMainThread) {
    Connect(*Disp, Peer);
    TReader<1> reader;
    std::string got;
    bool onMain = true;
    // Checks every notification against the main thread's id, not only avail notifications. Once a
    // check fails, the flag stays false.
    reader.Body = [&](UINT Msg, UINT wParam, int) {
        onMain = onMain && GetCurrentThreadId() == MainThreadId();
        if (Msg != TriggerAvailMsg) return;
        std::string s(wParam, '\0');
        // Reads exactly the wParam bytes announced, from inside the notification. InBuffUsed being
        // 0 afterwards shows that nothing was held back.
        EXPECT_EQ(Disp->GetBlock(s.data(), wParam), static_cast<int>(wParam));
        got += s;
    };
    Disp->RegisterEventTriggerHandler(reader.Event());
    Disp->ChangeLengthTrigger(1);

    ASSERT_TRUE(Peer.Send("abc"));
    ASSERT_TRUE(PumpUntil([&] { return got.size() >= 3; }));
    EXPECT_EQ(got, "abc");
    EXPECT_TRUE(onMain);
    EXPECT_EQ(Disp->InBuffUsed(), 0u);
}

// With a 64 KiB input size the connection can take a whole burst from the socket at once, more
// than the receive ring holds; the rest follows at once, not on the timer (held off here).
TEST_F(SocketDispatcherTest, ABurstBeyondTheRingIsDeliveredWithoutTheTimer) {
    // Holds the dispatch timer for the test's whole scope, even when an assertion returns early,
    // and releases it on exit so that later tests get the timer back.
    struct THoldTimer {
        THoldTimer() { HoldDispatchTimerForTesting(true); }
        ~THoldTimer() { HoldDispatchTimerForTesting(false); }
    } held;
    Connect(*Disp, Peer, false, 65536);
    TReader<1> reader;
    std::string got;
    reader.Body = [&](UINT Msg, UINT wParam, int) {
        if (Msg != TriggerAvailMsg) return;
        std::string s(wParam, '\0');
        if (Disp->GetBlock(s.data(), wParam) == static_cast<int>(wParam)) got += s;
    };
    Disp->RegisterEventTriggerHandler(reader.Event());
    Disp->ChangeLengthTrigger(1);
    std::string burst(65536, '\0');
    // The byte pattern repeats every 251 bytes, so a chunk that is dropped, repeated or reordered
    // shows up as a mismatch.
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i % 251);
    ASSERT_TRUE(Peer.Send(burst));
    // On a timeout, the message shows how many bytes did arrive.
    EXPECT_TRUE(PumpUntil([&] { return got.size() >= burst.size(); })) << got.size();
    EXPECT_EQ(got, burst);
}

TEST_F(SocketDispatcherTest, DataSentBeforeThePeerClosedArrivesBeforeTheClose) {
    // 3 bytes fit the 16-byte connection ring at once, while 20000 bytes need many passes. Each
    // round uses a fresh peer and dispatcher and clears Window.Events, so Got(wsCloseEvent) sees
    // only this round's close.
    for (std::size_t size : {std::size_t{3}, std::size_t{20000}}) {
        SCOPED_TRACE(size);
        Window.Events.clear();
        TSocketPeer peer;
        TVexWinsockDispatcher disp(nullptr);
        // A connection ring far smaller than the data: it passes through in many steps.
        Connect(disp, peer, false, 16);
        std::string got;
        std::string gotAtClose = "(no close)";
        TReader<2> reader;
        reader.Body = [&](UINT Msg, UINT wParam, int) {
            if (Msg != TriggerAvailMsg) return;
            std::string s(wParam, '\0');
            disp.GetBlock(s.data(), wParam);
            got += s;
        };
        disp.RegisterEventTriggerHandler(reader.Event());
        disp.ChangeLengthTrigger(1);
        // Snapshots what the handler had taken when the close reached the window. The data must be
        // complete by then, not just by the end of the test.
        Window.OnEvent = [&](WPARAM Code, LPARAM) {
            if (Code == wsCloseEvent) gotAtClose = got;
        };

        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(peer.Send(data));
        // Closing right after sending lets the data and the close reach the socket close together.
        peer.CloseConnection();
        ASSERT_TRUE(PumpUntil([&] { return Window.Got(wsCloseEvent); }, 5000));
        EXPECT_EQ(gotAtClose, data);
        EXPECT_FALSE(disp.CheckDCD());
        EXPECT_FALSE(disp.Connection()->GetConnected());
        // Cleared before got and reader go out of scope, because the window outlives this
        // iteration.
        Window.OnEvent = nullptr;
    }
}

TEST_F(SocketDispatcherTest, ServerTakesOnePeerAtATime) {
    const unsigned short port = TSocketPeer::UnusedPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(OpenServer(*Disp, port), ecOK);
    EXPECT_FALSE(Disp->CheckDCD());

    TSocketPeer first;
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return Window.Got(wsAcceptEvent); }));
    // The accept event carries the peer's address in network order, and it matches RemoteAddress.
    EXPECT_EQ(static_cast<DWORD>(Window.Events.back().second), SockFuncs.htonl(INADDR_LOOPBACK));
    EXPECT_EQ(Disp->RemoteAddress().sin_addr.S_addr, SockFuncs.htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(Disp->CheckDCD());

    ASSERT_EQ(Disp->PutString("hi"), ecOK);
    EXPECT_EQ(first.Receive(2), "hi");
    ASSERT_TRUE(first.Send("yo"));
    ASSERT_TRUE(PumpUntil([&] { return Disp->InBuffUsed() == 2; }));
    EXPECT_EQ(TakeAll(*Disp), "yo");

    TSocketPeer second;
    ASSERT_TRUE(second.Connect(port));
    // While one peer is connected, a second one is closed at once. No second accept reaches the
    // window, and the first connection keeps carrying data.
    ASSERT_TRUE(PumpUntil([&] { return second.SawClose(); }));
    EXPECT_EQ(Window.Count(wsAcceptEvent), 1);
    ASSERT_EQ(Disp->PutString("still"), ecOK);
    EXPECT_EQ(first.Receive(5), "still");

    first.CloseConnection();
    // When a server's peer leaves, the window gets wsPeerLeftEvent rather than wsCloseEvent, and
    // the remote address is reset to 0.
    ASSERT_TRUE(PumpUntil([&] { return Window.Got(wsPeerLeftEvent); }));
    EXPECT_FALSE(Window.Got(wsCloseEvent));
    EXPECT_FALSE(Disp->CheckDCD());
    EXPECT_EQ(Disp->RemoteAddress().sin_addr.S_addr, 0u);

    // Still listening.
    TSocketPeer third;
    ASSERT_TRUE(third.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return Window.Count(wsAcceptEvent) == 2; }));
    ASSERT_EQ(Disp->PutString("again"), ecOK);
    EXPECT_EQ(third.Receive(5), "again");
}

TEST_F(SocketDispatcherTest, ServerClosesAPeerThePortRefuses) {
    const unsigned short port = TSocketPeer::UnusedPort();
    ASSERT_EQ(OpenServer(*Disp, port), ecOK);
    // Set before any peer connects, so the only accept is answered with 0.
    Window.AcceptAnswer = 0;
    TSocketPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return peer.SawClose(); }));
    EXPECT_EQ(Window.Count(wsAcceptEvent), 1);
    EXPECT_FALSE(Disp->CheckDCD());
    // The refused peer leaves no data socket behind.
    EXPECT_EQ(Disp->Connection()->DataSocket(), INVALID_SOCKET);
    EXPECT_EQ(Disp->RemoteAddress().sin_addr.S_addr, 0u);
}

TEST_F(SocketDispatcherTest, ServerTakesTheNextPeerAfterOneWasReset) {
    const unsigned short port = TSocketPeer::UnusedPort();
    ASSERT_EQ(OpenServer(*Disp, port), ecOK);
    TSocketPeer first;
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return Disp->CheckDCD(); }));
    first.ResetConnection();
    // The reset reaches the window with WSAECONNRESET as the event code.
    ASSERT_TRUE(PumpUntil([&] { return Window.Got(WSAECONNRESET); }));
    EXPECT_FALSE(Disp->CheckDCD());

    TSocketPeer second;
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return Window.Count(wsAcceptEvent) == 2; }));
    ASSERT_EQ(Disp->PutString("next"), ecOK);
    EXPECT_EQ(second.Receive(4), "next");
}

TEST_F(SocketDispatcherTest, RefusedConnectReachesThePortWindow) {
    // InitSocket still returns ecOK for a port nothing listens on. The refusal only arrives later,
    // as the event code WSAECONNREFUSED.
    ASSERT_EQ(OpenClient(*Disp, TSocketPeer::UnusedPort()), ecOK);
    ASSERT_TRUE(PumpUntil([&] { return Window.Got(WSAECONNREFUSED); }));
    EXPECT_FALSE(Window.Got(wsConnectEvent));
    EXPECT_FALSE(Disp->CheckDCD());
}

TEST_F(SocketDispatcherTest, LookupsNeverMatchAClosedSocket) {
    const unsigned short port = TSocketPeer::UnusedPort();
    ASSERT_EQ(OpenServer(*Disp, port), ecOK);
    TWsConnection* conn = Disp->Connection();
    ASSERT_NE(conn, nullptr);
    // Kept before DonePort so the old socket can still be looked up afterwards.
    const TSocket own = conn->OwnSocket();
    // A listening server has no data socket: "none" must not match it.
    EXPECT_EQ(conn->DataSocket(), INVALID_SOCKET);
    EXPECT_EQ(VexSocket->FindConnection(INVALID_SOCKET), nullptr);
    EXPECT_EQ(VexSocket->TweakSocket(INVALID_SOCKET), INVALID_SOCKET);
    EXPECT_EQ(VexSocket->FindConnection(own), conn); // and now cached

    Disp->DonePort();
    EXPECT_EQ(Disp->Connection(), nullptr);
    EXPECT_EQ(VexSocket->FindConnection(own), nullptr);
    EXPECT_EQ(VexSocket->TweakSocket(own), INVALID_SOCKET);
    // The closed dispatcher keeps its port window, but neither its old socket nor "none" finds it.
    EXPECT_EQ(VexSocket->DoWsMessage(own, wsConnectEvent, 0), 0);
    EXPECT_EQ(VexSocket->DoWsMessage(INVALID_SOCKET, wsConnectEvent, 0), 0);
    EXPECT_EQ(VexSocket->DoDispMessage(INVALID_SOCKET, 0), 0);
    // None of the calls above reached the port window, and no peer ever connected, so the list
    // stays empty.
    EXPECT_TRUE(Window.Events.empty());
}

TEST_F(SocketDispatcherTest, TelnetBlockIsAcceptedWholeOrNotAtAll) {
    // The peer listens but does not accept yet, so the dispatcher is not connected while the
    // blocks are put.
    const unsigned short port = Peer.Listen();
    // OutSize 8192: an output ring of 12288 bytes.
    ASSERT_EQ(OpenClient(*Disp, port, true, 4096, 8192), ecOK);
    // Not connected yet: the blocks wait in the ring.
    const std::string tooMuch(8192, '\xFF'); // 16384 bytes once doubled
    // 8192 bytes, each doubled, need 16384 bytes in a 12288-byte ring, so the whole block is
    // refused.
    EXPECT_EQ(Disp->PutBlock(tooMuch.data(), 8192), ecPutBlockFail);
    const std::string fits(6144, '\xFF'); // exactly 12288
    EXPECT_EQ(Disp->PutBlock(fits.data(), 6144), ecOK);

    ASSERT_TRUE(Peer.Accept());
    std::string got;
    ASSERT_TRUE(PumpUntil([&] {
        got += Peer.Take();
        return got.size() >= 12288;
    }));
    // After the 12288 bytes, a short pump and a second Take must bring nothing more. This shows
    // the refused block left no partial bytes in the ring.
    PumpFor(20);
    got += Peer.Take();
    EXPECT_EQ(got, std::string(12288, '\xFF'));
}

TEST_F(SocketDispatcherTest, SocketErrorsAreNotLineErrors) {
    ASSERT_EQ(OpenClient(*Disp, TSocketPeer::UnusedPort()), ecOK);
    ASSERT_TRUE(PumpUntil([&] { return Window.Got(WSAECONNREFUSED); }));
    // Left as the last error, with no socket call after it to replace it.
    SockFuncs.WSASetLastError(WSAECONNRESET);
    Disp->RefreshStatus();
    Disp->ProcessCommunications();
    EXPECT_EQ(Disp->GetLineError(), leNone);
    EXPECT_FALSE(Disp->CheckLineBreak());
}

TEST_F(SocketDispatcherTest, BytesPulledBeforeACloseReachTheHandlerFirst) {
    Connect(*Disp, Peer);
    std::string got;
    std::string gotAtClose = "(no close)";
    TReader<7> reader;
    reader.Body = [&](UINT Msg, UINT wParam, int) {
        if (Msg != TriggerAvailMsg) return;
        std::string s(wParam, '\0');
        Disp->GetBlock(s.data(), wParam);
        got += s;
    };
    Disp->RegisterEventTriggerHandler(reader.Event());
    Disp->ChangeLengthTrigger(1);
    Window.OnEvent = [&](WPARAM Code, LPARAM) {
        if (Code == wsCloseEvent) gotAtClose = got;
    };
    // A status refresh outside any step (as PutBlock makes) takes the bytes into the connection;
    // the close is handled before the step their read event would run.
    ASSERT_TRUE(Peer.Send("bye"));
    // Waits until the connection itself holds the three bytes. The ASSERT then tells a timeout
    // apart from a different count.
    testing_wait::Until([&] { return Disp->Connection()->GetInChars() >= 3; });
    ASSERT_EQ(Disp->Connection()->GetInChars(), 3u);
    // Delivers FD_CLOSE directly, with no pump in between. The handler must have received "bye" by
    // the time the close reaches the window.
    VexSocket->CMVEXSocketMessage(Disp->Connection()->OwnSocket(), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    EXPECT_EQ(gotAtClose, "bye");
}

TEST_F(SocketDispatcherTest, BytesStillInTheConnectionAtTheCloseAreNotLost) {
    // No handler takes anything: the receive ring fills, then the connection's 16-byte ring, and the
    // last bytes leave the socket (and the close comes) while the receive ring has no room for them.
    Connect(*Disp, Peer, false, 16);
    // Sized as the receive ring plus the 16-byte connection ring plus 10 bytes, so that with no
    // reader the last 10 bytes have nowhere to go when the close comes.
    std::string data(ReceiveRingSize + 16 + 10, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
    ASSERT_TRUE(Peer.Send(data));
    Peer.CloseConnection();
    std::string got;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Only when the receive ring is full does this take 5 bytes, so room frees up a little
            // at a time while the wait goes on for the close.
            if (Disp->InBuffUsed() == ReceiveRingSize) {
                std::string s(5, '\0');
                Disp->GetBlock(s.data(), 5);
                got += s;
            }
            return Window.Got(wsCloseEvent);
        },
        5000));
    // After the close, drains until every byte has arrived. Comparing with the data then checks
    // both that nothing was lost and that the order held.
    ASSERT_TRUE(PumpUntil([&] {
        got += TakeAll(*Disp);
        return got.size() >= data.size();
    }));
    EXPECT_EQ(got, data);
}

TEST_F(SocketDispatcherTest, EachDispatcherRunsOnlyItsOwnSteps) {
    TSocketPeer otherPeer;
    TVexWinsockDispatcher other(nullptr);
    // Both dispatchers report to the same fixture window, each through its own peer.
    Connect(*Disp, Peer);
    Connect(other, otherPeer);
    TReader<3> mine;
    TReader<4> theirs;
    Disp->RegisterEventTriggerHandler(mine.Event());
    other.RegisterEventTriggerHandler(theirs.Event());
    Disp->ChangeLengthTrigger(1);
    other.ChangeLengthTrigger(1);

    ASSERT_TRUE(Peer.Send("1"));
    ASSERT_TRUE(PumpUntil([&] { return mine.Calls > 0; }));
    PumpFor(60); // a timer tick of each
    // Data for Disp fired only its own handler. The other dispatcher got no call and no bytes.
    EXPECT_EQ(theirs.Calls, 0);
    EXPECT_EQ(other.InBuffUsed(), 0u);
    ASSERT_TRUE(otherPeer.Send("2"));
    ASSERT_TRUE(PumpUntil([&] { return theirs.Calls > 0; }));
    EXPECT_EQ(TakeAll(other), "2");
}

TEST_F(SocketDispatcherTest, ReadingInsideAHandlerFiresNoTrigger) {
    Connect(*Disp, Peer);
    TReader<5> reader;
    int callsInside = -1;
    DWORD usedInside = 0;
    reader.Body = [&](UINT Msg, UINT, int) {
        // Only the first call does the nested work. It sends "b" and drives ProcessCommunications
        // directly until both bytes are buffered. callsInside being 1 proves that this nested step
        // fired no trigger.
        if (Msg != TriggerAvailMsg || reader.Calls > 1) return;
        ASSERT_TRUE(Peer.Send("b"));
        testing_wait::Until([&] {
            Disp->ProcessCommunications();
            return Disp->InBuffUsed() >= 2;
        });
        usedInside = Disp->InBuffUsed();
        callsInside = reader.Calls;
    };
    Disp->RegisterEventTriggerHandler(reader.Event());
    Disp->ChangeLengthTrigger(1);
    ASSERT_TRUE(Peer.Send("a"));
    ASSERT_TRUE(PumpUntil([&] { return reader.Calls > 0; }));
    EXPECT_EQ(usedInside, 2u);
    EXPECT_EQ(callsInside, 1);
    // Both bytes are still buffered, because the handler read nothing.
    EXPECT_EQ(TakeAll(*Disp), "ab");
}

// A read hands out what the connection's input ring holds, filled as far as it has room; the rest
// stays in the socket for the next read.
TEST_F(SocketDispatcherTest, AConnectionReadHandsOutAtMostItsRing) {
    Connect(*Disp, Peer, false, 8);
    TWsConnection* conn = Disp->Connection();
    ASSERT_NE(conn, nullptr);
    const std::string sent = "0123456789abcdefghij";
    ASSERT_TRUE(Peer.Send(sent));
    // Not pumping: no dispatch step reads the socket meanwhile.
    ASSERT_TRUE(testing_wait::Until([&] { return VexSocket->BytesWaiting(conn->DataSocket()) >= sent.size(); }));
    std::string got;
    std::vector<int> reads;
    char buf[32];
    for (int n; (n = conn->ReadBuf(buf, sizeof buf)) > 0;) {
        reads.push_back(n);
        got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, sent);
    // 20 bytes through an 8-byte ring arrive as 8, 8, then 4, and the next read returns 0 and ends
    // the loop. The 32-byte buffer is never the limit.
    EXPECT_EQ(reads, (std::vector<int>{8, 8, 4}));
}

// A step that may not check the triggers says so in the dispatch log, with the value 0.
TEST_F(SocketDispatcherTest, ASkippedStepIsLoggedWithTheValueZero) {
    // The subclass gives the test access to ListLock and DispatchLog.
    class TLogProbe : public TVexWinsockDispatcher {
    public:
        using TVexWinsockDispatcher::TVexWinsockDispatcher;
        std::vector<DWORD> SkippedValues() {
            TCriticalSectionLock lock(ListLock);
            std::vector<DWORD> values;
            TDispatchEntryHeader h;
            // Pops entries from the end while the call returns 0. It keeps the value of each
            // dtError/dstNone entry.
            while (!DispatchLog.PopLastDLEntry(h, nullptr))
                if (h.Type == dtError && h.SubType == dstNone) values.push_back(h.Value);
            return values;
        }
    };
    auto probe = std::make_unique<TLogProbe>(nullptr);
    Connect(*probe, Peer);
    // Logging starts after the connection, so only the steps that follow are logged.
    ASSERT_EQ(probe->InitDispatchLogging(10000), ecOK);
    bool wasBusy = false;
    probe->SetEventBusy(wasBusy, true); // a data step comes while the triggers are held
    ASSERT_TRUE(Peer.Send("x"));
    EXPECT_TRUE(PumpUntil([&] { return probe->InBuffUsed() == 1; }));
    probe->SetEventBusy(wasBusy, false);
    const std::vector<DWORD> values = probe->SkippedValues();
    ASSERT_FALSE(values.empty());
    // Every skipped-step entry carries the value 0.
    EXPECT_EQ(values, std::vector<DWORD>(values.size(), 0));
    probe->DonePort();
}

TEST_F(SocketDispatcherTest, ClosingFromInsideAHandlerFinishesAfterIt) {
    Connect(*Disp, Peer);
    TReader<6> reader;
    // Closes the port from inside the first notification.
    reader.Body = [&](UINT, UINT, int) { Disp->DonePort(); };
    Disp->RegisterEventTriggerHandler(reader.Event());
    Disp->ChangeLengthTrigger(1);
    ASSERT_TRUE(Peer.Send("x"));
    ASSERT_TRUE(PumpUntil([&] { return reader.Calls > 0; }));
    // As soon as the handler has returned, the dispatcher reports itself stopped, with no
    // connection and a ComHandle of -1. The peer then sees the close.
    EXPECT_FALSE(Disp->DispatcherStarted());
    EXPECT_EQ(Disp->Connection(), nullptr);
    EXPECT_EQ(Disp->ComHandle(), -1);
    ASSERT_TRUE(PumpUntil([&] { return Peer.SawClose(); }));
    PumpFor(60); // no step runs for the closed dispatcher
    EXPECT_EQ(reader.Calls, 1);
}

TEST_F(SocketDispatcherTest, StartingTwiceIsRefused) {
    Connect(*Disp, Peer);
    // Starting a running dispatcher again throws an Exception with this message. If nothing is
    // thrown, the test fails.
    try {
        Disp->StartDispatcher();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Dispatcher already started");
    }
}

} // namespace
