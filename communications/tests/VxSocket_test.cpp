/*
 * Tests the socket wrapper: exception texts, loading of the socket library's entry points, packing
 * of select and async reply values, start-up, routing of socket window messages to event handlers,
 * error reporting by the I/O wrappers, and name services. TEventLog turns every handler call into
 * a text line, so a test checks which event fired, for which socket, with one vector comparison.
 * Messages posted to a socket's window reach the handlers only while PumpUntil dispatches the
 * queue. Tests that unload the library must reload it and call LoadWinsock again before later
 * tests run.
 */
#include "communications/VxSocket.h"

#include "communications/VxExcept.h"
#include "communications/VxWnsock.h"
#include "communications/Vxwutil.h"
#include "communications/tests/support/SocketPeer.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records each event as "<event> <socket>", and errors also add the code, so order and content are
// compared in one step.
struct TEventLog {
    std::vector<std::string> Calls;
    void Accept(TObject*, TSocket S) { Calls.push_back("accept " + std::to_string(S)); }
    void Connect(TObject*, TSocket S) { Calls.push_back("connect " + std::to_string(S)); }
    void Disconnect(TObject*, TSocket S) { Calls.push_back("disconnect " + std::to_string(S)); }
    void Read(TObject*, TSocket S) { Calls.push_back("read " + std::to_string(S)); }
    void Write(TObject*, TSocket S) { Calls.push_back("write " + std::to_string(S)); }
    void Error(TObject*, TSocket S, int Code) {
        Calls.push_back("error " + std::to_string(S) + " " + std::to_string(Code));
    }

    // Binds all six handlers to this log, so the log must stay alive while the socket can still
    // deliver events.
    void Attach(TVexSocket& Sock) {
        Sock.OnAccept = TSocketNotifyEvent::Bind<&TEventLog::Accept>(this);
        Sock.OnConnect = TSocketNotifyEvent::Bind<&TEventLog::Connect>(this);
        Sock.OnDisconnect = TSocketNotifyEvent::Bind<&TEventLog::Disconnect>(this);
        Sock.OnRead = TSocketNotifyEvent::Bind<&TEventLog::Read>(this);
        Sock.OnWrite = TSocketNotifyEvent::Bind<&TEventLog::Write>(this);
        Sock.OnError = TSocketErrorEvent::Bind<&TEventLog::Error>(this);
    }
};

TEST(EVexSocketException, Texts) {
    const EVexSocketException refused(WSAECONNREFUSED);
    EXPECT_EQ(refused.ErrorCode(), WSAECONNREFUSED);
    EXPECT_EQ(refused.Message, VexoLoadStr(WSAECONNREFUSED));
    EXPECT_FALSE(refused.Message.empty());

    const EVexSocketException noInit = EVexSocketException::CreateNoInit(ecWinsockDllError);
    EXPECT_EQ(noInit.ErrorCode(), ecWinsockDllError);
    const std::string format = VexoLoadStr(ecWinsockNotInitialized);
    // The not-initialized text is a format containing %s; the expected message is the format up to
    // %s followed by the DLL error text, with no '%' left.
    const std::string prefix = format.substr(0, format.find("%s"));
    EXPECT_EQ(noInit.Message, prefix + VexoLoadStr(ecWinsockDllError));
    EXPECT_EQ(noInit.Message.find('%'), std::string::npos);
}

TEST(Vxwutil, LoadWinsockBindsEveryEntryPoint) {
    ASSERT_TRUE(LoadWinsock());
    ASSERT_TRUE(LoadWinsock()); // loaded once, bound again
    // Counts the slots by size, which works only if TSockFuncs holds nothing but function
    // pointers; the copy then lets each slot be checked for a bound address.
    constexpr std::size_t slots = sizeof(TSockFuncs) / sizeof(void (*)());
    EXPECT_EQ(slots, 46u);
    void (*entries[slots])();
    std::memcpy(entries, &SockFuncs, sizeof entries);
    for (std::size_t i = 0; i < slots; ++i) EXPECT_NE(entries[i], nullptr) << "slot " << i;
}

TEST(Vxwutil, SelectReplyPacking) {
    // The standard macro puts the event in the low word and the error in the high word: FD_CONNECT
    // (0x10) with 10061 packs to (10061 << 16) | 0x10.
    const DWORD reply = wsaMakeSelectReply(FD_CONNECT, WSAECONNREFUSED);
    EXPECT_EQ(wsaGetSelectEvent(static_cast<LPARAM>(reply)), FD_CONNECT);
    EXPECT_EQ(wsaGetSelectError(static_cast<LPARAM>(reply)), WSAECONNREFUSED);
    EXPECT_EQ(reply, WSAMAKESELECTREPLY(FD_CONNECT, WSAECONNREFUSED));
    // Same layout for async replies: the buffer length 1234 in the low word and the error in the
    // high word.
    const DWORD sync = wsaMakeSyncReply(1234, WSAHOST_NOT_FOUND);
    EXPECT_EQ(wsaGetAsyncBuflen(static_cast<LPARAM>(sync)), 1234);
    EXPECT_EQ(wsaGetAsyncError(static_cast<LPARAM>(sync)), WSAHOST_NOT_FOUND);
}

TEST(TVexSocket, StartsWinsock11) {
    TVexSocket sock(nullptr);
    EXPECT_TRUE(sock.WinsockLoaded());
    EXPECT_EQ(sock.StartupError(), 0);
    // A nonzero handle shows the socket's message window was created.
    EXPECT_NE(sock.GetHandle(), 0u);
    EXPECT_NO_THROW(sock.CheckLoaded());
    EXPECT_FALSE(sock.GetDescription().empty());
    EXPECT_EQ(VexSocket->TerminalType, "vt100");
}

// Without the socket library nothing starts, and every operation, the window's handle included,
// raises the start-up error.
TEST(TVexSocket, WithoutTheLibraryEveryOperationRaises) {
    // LoadLibrary adds one reference, and FreeLibrary is repeated until it fails, so every
    // reference is dropped and the library leaves the process; unloaded counts how many to
    // restore.
    const HMODULE library = LoadLibrary("WSOCK32");
    ASSERT_NE(library, 0u);
    int unloaded = 0;
    while (FreeLibrary(library)) ++unloaded;
    {
        TVexSocket sock(nullptr);
        EXPECT_FALSE(sock.WinsockLoaded());
        EXPECT_EQ(sock.StartupError(), ecWinsockDllError);
        // ADD_FAILURE, unlike FAIL, lets the remaining operations still be tried.
        for (const auto& operation : std::vector<std::function<void()>>{
                 [&] { sock.GetHandle(); }, [&] { sock.CheckLoaded(); }, [&] { sock.GetLocalHost(); }}) {
            try {
                operation();
                ADD_FAILURE() << "no error";
            } catch (const EVexSocketException& e) {
                EXPECT_EQ(e.ErrorCode(), ecWinsockDllError);
            }
        }
    }
    // Restores the reference count, then rebinds the entry points against the reloaded library for
    // later tests.
    for (int i = 0; i < unloaded; ++i) LoadLibrary("WSOCK32");
    EXPECT_TRUE(LoadWinsock());
}

TEST(TVexSocket, SocketMessagesReachTheirEvents) {
    TVexSocket sock(nullptr);
    TEventLog log;
    log.Attach(sock);
    const struct {
        WORD Event;
        WORD Error;
        const char* Expected;
    } cases[] = {
        {FD_READ, 0, "read 77"},
        {FD_WRITE, 0, "write 77"},
        {FD_ACCEPT, 0, "accept 77"},
        {FD_CONNECT, 0, "connect 77"},
        {FD_CLOSE, 0, "disconnect 77"},
        {FD_CONNECT, WSAECONNREFUSED, "error 77 10061"},
        {FD_READ, WSAECONNRESET, "error 77 10054"},
    };
    // Socket 77 travels in wParam. A nonzero error sends the message to OnError instead of the
    // event's own handler, so FD_READ with 10054 logs "error 77 10054", and FD_CLOSE maps to
    // disconnect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        log.Calls.clear();
        ASSERT_TRUE(PostMessage(sock.GetHandle(), SocketEventMsg, 77, WSAMAKESELECTREPLY(c.Event, c.Error)));
        // PostMessage only queues the message, so the queue is pumped until a handler has logged
        // something.
        ASSERT_TRUE(PumpUntil([&] { return !log.Calls.empty(); }));
        EXPECT_EQ(log.Calls, std::vector<std::string>{c.Expected});
    }
    // Answering 1 lets the session end.
    EXPECT_EQ(SendMessage(sock.GetHandle(), 0x0011 /* WM_QUERYENDSESSION */, 0, 0), 1);
}

TEST(TVexSocket, AnErrorWithoutHandlerRaises) {
    TVexSocket sock(nullptr);
    try {
        // With no OnError bound, an error reply raises an exception that carries the code and its
        // loaded text.
        sock.CMVEXSocketMessage(5, WSAMAKESELECTREPLY(FD_READ, WSAECONNRESET));
        FAIL() << "no exception";
    } catch (const EVexSocketException& e) {
        EXPECT_EQ(e.ErrorCode(), WSAECONNRESET);
        EXPECT_EQ(e.Message, VexoLoadStr(WSAECONNRESET));
    }
}

TEST(TVexSocket, WrappersReportFailuresAndPassOverWouldBlock) {
    TVexSocket sock(nullptr);
    TEventLog log;
    log.Attach(sock);
    char buf[4];
    // 0x7FFFFFF0 (2147483632) is no socket, so the wrapper returns SOCKET_ERROR and reports
    // WSAENOTSOCK (10038) through OnError with that number.
    EXPECT_EQ(sock.ReadSocket(0x7FFFFFF0, buf, 4, 0), SOCKET_ERROR);
    EXPECT_EQ(log.Calls, std::vector<std::string>{"error 2147483632 10038"});

    // A connect in progress answers WSAEWOULDBLOCK, which is no failure.
    TSocketPeer peer;
    const unsigned short port = peer.Listen();
    const TSocket s = sock.CreateSocket();
    // Asking for asynchronous events makes the socket non-blocking, so the connect below cannot
    // complete at once.
    ASSERT_EQ(sock.SetAsyncStyles(s, SocketEventMask), 0);
    TSockAddrIn address{};
    address.sin_family = AF_INET;
    address.sin_port = sock.htons(port);
    address.sin_addr.S_addr = sock.htonl(INADDR_LOOPBACK);
    log.Calls.clear();
    EXPECT_EQ(sock.ConnectSocket(s, address), SOCKET_ERROR);
    EXPECT_EQ(sock.GetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(log.Calls.empty());

    // Once the peer accepts, FD_CONNECT is posted and shows up as a connect event.
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(PumpUntil([&] { return !log.Calls.empty(); }));
    EXPECT_EQ(log.Calls.front(), "connect " + std::to_string(s));
    EXPECT_FALSE(sock.CanReadSocket(s, 10));
    EXPECT_TRUE(sock.CanWriteSocket(s, 10));
    log.Calls.clear();
    EXPECT_EQ(sock.ReadSocket(s, buf, 4, 0), SOCKET_ERROR); // nothing there yet: would block
    EXPECT_TRUE(log.Calls.empty());
    ASSERT_TRUE(peer.Send("ping"));
    // The read check waits until the peer's bytes arrive, so the read that follows returns all
    // four at once.
    EXPECT_TRUE(sock.CanReadSocket(s, 2000));
    EXPECT_EQ(sock.ReadSocket(s, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(sock.CloseSocket(s), 0);
}

TEST(TVexSocket, NameServices) {
    TVexSocket& sock = *VexSocket;
    EXPECT_EQ(sock.String2NetAddr("127.0.0.1"), sock.htonl(INADDR_LOOPBACK));
    EXPECT_EQ(sock.String2NetAddr("no address"), INADDR_NONE);
    // Only the first 15 characters count.
    EXPECT_EQ(sock.String2NetAddr("192.168.100.1009"), sock.String2NetAddr("192.168.100.100"));
    // htonl(0x0A000102) puts the bytes in network order, which prints as 10.0.1.2.
    EXPECT_EQ(sock.NetAddr2String(sock.htonl(0x0A000102)), "10.0.1.2");
    EXPECT_EQ(sock.LookupService("telnet"), 23);
    // An unknown service name yields port 0 rather than an error.
    EXPECT_EQ(sock.LookupService("no-such-service"), 0);
    EXPECT_EQ(sock.LookupPort(23), "telnet");
    EXPECT_EQ(sock.LookupName("127.0.0.1"), sock.htonl(INADDR_LOOPBACK));
    EXPECT_EQ(sock.ntohs(sock.htons(0x1234)), 0x1234);
    EXPECT_EQ(sock.ntohl(sock.htonl(0x12345678)), 0x12345678u);
    EXPECT_FALSE(sock.GetLocalHost().empty());
    // The local address comes back as dotted text that parses to a valid address.
    EXPECT_NE(sock.String2NetAddr(sock.GetLocalAddress()), INADDR_NONE);
}

} // namespace
