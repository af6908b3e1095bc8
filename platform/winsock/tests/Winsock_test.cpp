/*
 * Exercises the Winsock layer over real loopback TCP connections, with a BSD-socket peer from the
 * support headers acting as the far end. The start-up tests call WSAStartup and WSACleanup
 * themselves and rely on the count they leave behind. The socket tests derive from WinsockTest,
 * whose SetUp and TearDown wrap each test in exactly one start-up and one clean-up. Each test
 * builds its own sockets, usually with peer::Listen and peer::Accept or with ListenOnLoopback for
 * the other end. WSAGetLastError is checked right after the failing call it belongs to.
 */
#include "platform/winsock/Winsock.h"

#include "platform/winsock/WsSockets.h"
#include "platform/winsock/tests/support/BsdPeer.h"
#include "platform/winsock/tests/support/WsTestSupport.h"
#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

// ---- Start-up

TEST(WinsockStartup, NegotiatesVersionOnePointOne) {
    // 0x0101 is version 1.1 in Winsock's word encoding, with the major version in the low byte;
    // TWSAData receives both the negotiated version and the highest version offered.
    TWSAData data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(data.wHighVersion, 0x0101);
    EXPECT_GT(std::strlen(data.szDescription), 0u);
    EXPECT_EQ(WSACleanup(), 0);

    // A later version asked for is answered with the one offered; the caller checks it.
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    // Asking for 2.2 still succeeds, but wVersion reports 1.1, so a caller has to compare wVersion
    // itself instead of trusting the return value.
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(WSACleanup(), 0);

    // 0x0001 asks for 1.0, which is below the one offered. The next test expects no start-up to be
    // outstanding, so these refused calls must not raise the start-up count.
    EXPECT_EQ(WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(0x0101, nullptr), WSAEFAULT);
}

// Runs with no start-up outstanding, which depends on the previous test balancing each of its
// successful start-ups with a clean-up.
TEST(WinsockStartup, SocketCallsNeedStartUp) {
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // The error is reset to 0 so that the next expectation proves socket() itself set
    // WSANOTINITIALISED, rather than the value left by WSACleanup.
    WSASetLastError(0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // Byte order and address texts need no start-up.
    EXPECT_EQ(inet_addr("127.0.0.1"), htonl(INADDR_LOOPBACK));
}

// Two start-ups mean the first clean-up only lowers the count, so s must still work afterwards.
// Only the second clean-up closes s, and the peer sees that as the byte followed by end of stream.
TEST(WinsockStartup, StartUpsAreCountedAndTheLastCleanupClosesEverySocket) {
    TWSAData data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    std::uint16_t port;
    // peer::Listen writes the listener's port into port.
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    // A negative result means no connection was accepted within 2000.
    int pfd = peer::Accept(lfd, 2000);
    ASSERT_GE(pfd, 0);

    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(send(s, "x", 1, 0), 1);
    EXPECT_EQ(WSACleanup(), 0);
    // The byte sent between the two clean-ups must arrive before the end of stream caused by the
    // final clean-up.
    EXPECT_EQ(peer::Receive(pfd, 1, 2000), "x");
    EXPECT_TRUE(peer::AtEndOfStream(pfd, 2000));
    peer::Close(pfd);
    peer::Close(lfd);
}

// ---- Byte order and address texts

TEST(WinsockAddresses, ByteOrder) {
    // These constants assume a little-endian host, where network order reverses the bytes: 0x1234
    // becomes 0x3412.
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(ntohs(0x3412), 0x1234);
    EXPECT_EQ(htonl(0x12345678u), 0x78563412u);
    EXPECT_EQ(ntohl(0x78563412u), 0x12345678u);
}

TEST(WinsockAddresses, InetAddrReadsDottedTexts) {
    struct Case {
        const char* text;
        DWORD hostOrder;
    };
    // Covers forms with fewer than four parts. In "10.1.2" the last part fills the low 16 bits. In
    // "10.65535" it fills the low 24 bits. "16909060" is the whole value 0x01020304. A 0x prefix
    // reads hex and a leading 0 reads octal, so "010" is 8.
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001},     {"192.168.100.100", 0xC0A86464}, {"0.0.0.0", 0},
        {"10.1.2", 0x0A010002},        {"10.65535", 0x0A00FFFF},        {"16909060", 0x01020304},
        {"0x7f.1", 0x7F000001},        {"010.0.0.1", 0x08000001},       {"255.255.255.254", 0xFFFFFFFE},
        {"0xC0.0xA8.0.1", 0xC0A80001},
    };
    for (const Case& c : cases) EXPECT_EQ(ntohl(inet_addr(c.text)), c.hostOrder) << c.text;

    for (const char* bad :
         {"", "abc", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.", ".1.2.3", "1.2.3.4 ", " 1.2.3.4",
          "1.2.3.4x", "08.1.1.1", "0x", "1.70000.1", "99999999999", "1.2.3.256", "switcher.local"})
        EXPECT_EQ(inet_addr(bad), INADDR_NONE) << '"' << bad << '"';
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(WinsockAddresses, InetNtoaWritesDottedText) {
    // inet_addr already returns network order, which is what S_addr holds, so the text comes back
    // unchanged.
    TInAddr a{inet_addr("192.168.1.200")};
    EXPECT_STREQ(inet_ntoa(a), "192.168.1.200");
    // The all-zero and all-one addresses read the same in either byte order.
    a.S_addr = htonl(INADDR_ANY);
    EXPECT_STREQ(inet_ntoa(a), "0.0.0.0");
    a.S_addr = 0xFFFFFFFF;
    EXPECT_STREQ(inet_ntoa(a), "255.255.255.255");
}

// ---- Sockets

class WinsockSockets : public WinsockTest {};

// Only AF_INET with SOCK_STREAM and protocol 0 or IPPROTO_TCP is accepted. A wrong family, type or
// protocol each gets its own error code.
TEST_F(WinsockSockets, OnlyIPv4StreamSocketsAreMade) {
    EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(socket(AF_INET, 2, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 17), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(closesocket(s), 0);
}

// SOCKET values are not Linux descriptors; wsock::DescriptorOf maps a live socket to the
// descriptor behind it.
TEST_F(WinsockSockets, ASocketValueIsNeverReusedEvenWhenItsDescriptorIs) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET first = socket(AF_INET, SOCK_STREAM, 0);
    int fd = wsock::DescriptorOf(first);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(closesocket(first), 0);

    SOCKET second = socket(AF_INET, SOCK_STREAM, 0);
    // The check only means something if the descriptor is reused, so the ASSERT stops the test
    // when the kernel hands out a different one.
    ASSERT_EQ(wsock::DescriptorOf(second), fd); // Linux hands the descriptor out again at once
    EXPECT_NE(second, first);
    ASSERT_EQ(ConnectTo(second, port), 0);
    int pfd = peer::Accept(lfd, 2000);

    // The stale value reaches nothing, however it is used.
    EXPECT_EQ(send(first, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(closesocket(first), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSAAsyncSelect(first, 1, kSocketMsg, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(send(second, "y", 1, 0), 1);
    EXPECT_EQ(peer::Receive(pfd, 1, 2000), "y");
    peer::Close(pfd);
    peer::Close(lfd);
}

TEST_F(WinsockSockets, BlockingSocketsWaitForTheirPeer) {
    std::uint16_t port;
    SOCKET server = ListenOnLoopback(port);
    ASSERT_NE(server, INVALID_SOCKET);
    // The echo thread reads exactly 5 bytes, sends them back with "!" added, then closes. That
    // close is the orderly end seen at 257.
    std::thread echo([port] {
        int fd = peer::Connect(port);
        std::string got = peer::Receive(fd, 5, 5000);
        peer::SendAll(fd, got + "!");
        peer::Close(fd);
    });
    TSockAddrIn from{};
    int fromLen = sizeof from;
    // accept blocks until the echo thread connects.
    SOCKET conn = accept(server, reinterpret_cast<TSockAddr*>(&from), &fromLen);
    ASSERT_NE(conn, INVALID_SOCKET);
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(from.sin_addr.S_addr, htonl(INADDR_LOOPBACK));
    // 16 is the size of an IPv4 socket address.
    EXPECT_EQ(fromLen, 16);
    EXPECT_EQ(send(conn, "hello", 5, 0), 5);
    char buf[16] = {};
    int got = 0;
    // TCP may deliver the 6 bytes in pieces, so reads continue until 6 have arrived, or until recv
    // reports an error or a close.
    for (int n; got < 6 && (n = recv(conn, buf + got, sizeof buf - got, 0)) > 0;) got += n;
    EXPECT_EQ(std::string(buf, got), "hello!");
    EXPECT_EQ(recv(conn, buf, sizeof buf, 0), 0); // the peer's orderly close
    echo.join();
    closesocket(conn);
    closesocket(server);
}

// The reader blocks in recv on s, and closing s from the main thread must wake it.
TEST_F(WinsockSockets, ClosesocketEndsABlockingCallOnAnotherThread) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    int pfd = peer::Accept(lfd, 2000);
    int result = 0;
    int error = 0;
    std::thread reader([&] {
        char c;
        result = recv(s, &c, 1, 0);
        error = WSAGetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it block
    ASSERT_EQ(closesocket(s), 0);
    reader.join();
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_TRUE(error == WSAEINTR || error == WSAENOTSOCK) << error;
    // The peer sees end of stream, which proves the descriptor itself was closed and not just
    // detached from s.
    EXPECT_TRUE(peer::AtEndOfStream(pfd, 2000)); // the descriptor was closed after all
    peer::Close(pfd);
    peer::Close(lfd);
}

TEST_F(WinsockSockets, NonBlockingCallsAnswerWouldBlock) {
    std::uint16_t port;
    SOCKET server = ListenOnLoopback(port);
    DWORD on = 1;
    // A nonzero value with FIONBIO makes the socket non-blocking.
    ASSERT_EQ(ioctlsocket(server, FIONBIO, &on), 0);
    EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    int pfd = peer::Connect(port);
    SOCKET conn = INVALID_SOCKET;
    // The peer's connection arrives asynchronously, so accept is polled until it returns a socket
    // or the wait gives up.
    testing_wait::Until([&] { return (conn = accept(server, nullptr, nullptr)) != INVALID_SOCKET; });
    ASSERT_NE(conn, INVALID_SOCKET);
    char c;
    // No data has been sent, and the accepted socket does not block either: recv answers
    // WSAEWOULDBLOCK at once.
    EXPECT_EQ(recv(conn, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    peer::Close(pfd);
    closesocket(conn);
    closesocket(server);
}

TEST_F(WinsockSockets, SendToAPeerThatLeftFailsWithoutKillingTheProcess) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    peer::Close(peer::Accept(lfd, 2000));
    peer::Close(lfd);

    // The first sends may still be taken; once the peer's reset is back, the next would raise
    // SIGPIPE had it not been suppressed.
    int result = 0;
    // Polls until a send fails. If SIGPIPE were raised, the process would die here instead of
    // reaching the ASSERT.
    testing_wait::Until([&] { return (result = send(s, "data", 4, 0)) == SOCKET_ERROR; });
    ASSERT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(s);
}

TEST_F(WinsockSockets, ShutdownEndsOneDirection) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    int pfd = peer::Accept(lfd, 2000);
    // 3 is outside SD_RECEIVE, SD_SEND and SD_BOTH (0 to 2).
    EXPECT_EQ(shutdown(s, 3), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    ASSERT_EQ(shutdown(s, SD_SEND), 0);
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    EXPECT_TRUE(peer::AtEndOfStream(pfd, 2000));
    // The other direction still carries data.
    peer::SendAll(pfd, "back");
    char buf[8];
    // "back" is 4 bytes.
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 4);
    peer::Close(pfd);
    peer::Close(lfd);
    closesocket(s);
}

TEST_F(WinsockSockets, CallsOnUnconnectedSockets) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    char c;
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(recv(s, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    TSockAddrIn a{};
    int len = sizeof a;
    EXPECT_EQ(getpeername(s, reinterpret_cast<TSockAddr*>(&a), &len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    // accept on a socket that is not listening is WSAEINVAL, not WSAENOTCONN.
    EXPECT_EQ(accept(s, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    // Connecting to INADDR_ANY is refused as an unusable address.
    TSockAddrIn any = Loopback(0);
    any.sin_addr.S_addr = INADDR_ANY;
    any.sin_port = htons(1);
    EXPECT_EQ(connect(s, reinterpret_cast<TSockAddr*>(&any), sizeof any), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    TSockAddrIn loop = Loopback(1);
    // A length of 8 is shorter than the 16-byte IPv4 address, so the call fails with WSAEFAULT.
    EXPECT_EQ(connect(s, reinterpret_cast<TSockAddr*>(&loop), 8), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    loop.sin_family = 23;
    EXPECT_EQ(connect(s, reinterpret_cast<TSockAddr*>(&loop), sizeof loop), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    closesocket(s);
}

// first already holds the loopback port and second has no SO_REUSEADDR, so the bind is refused.
TEST_F(WinsockSockets, BindingAPortInUseFails) {
    std::uint16_t port;
    SOCKET first = ListenOnLoopback(port);
    SOCKET second = socket(AF_INET, SOCK_STREAM, 0);
    TSockAddrIn a = Loopback(port);
    EXPECT_EQ(bind(second, reinterpret_cast<TSockAddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    closesocket(second);
    closesocket(first);
}

TEST_F(WinsockSockets, NamesOfBothEnds) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    TSockAddrIn a{};
    int len = sizeof a;
    ASSERT_EQ(getpeername(s, reinterpret_cast<TSockAddr*>(&a), &len), 0);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(ntohs(a.sin_port), port);
    EXPECT_EQ(a.sin_addr.S_addr, htonl(INADDR_LOOPBACK));
    // LocalPort is nonzero because connect bound s to an ephemeral port.
    EXPECT_NE(LocalPort(s), 0);
    // 15 is one byte short of an IPv4 address.
    len = 15;
    EXPECT_EQ(getsockname(s, reinterpret_cast<TSockAddr*>(&a), &len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    closesocket(s);
    peer::Close(lfd);
}

TEST_F(WinsockSockets, Options) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on), 0);
    int value = 0;
    int len = sizeof value;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_EQ(value, 1);
    // An int option reports its length as 4. The next two gets reuse that len.
    EXPECT_EQ(len, 4);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_EQ(value, SOCK_STREAM);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on), 0);
    ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_EQ(value, 1);

    TLinger linger{1, 7};
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&linger), sizeof linger), 0);
    TLinger back{};
    len = sizeof back;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &len), 0);
    EXPECT_EQ(back.l_onoff, 1);
    EXPECT_EQ(back.l_linger, 7);
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<char*>(&on), sizeof on), 0);
    // len is reset because the SO_LINGER get left it at the TLinger size.
    len = sizeof value;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<char*>(&value), &len), 0);
    EXPECT_EQ(value, 1);

    // An unknown option and the read-only SO_TYPE give WSAENOPROTOOPT, an unknown level gives
    // WSAEINVAL, and a 2-byte buffer gives WSAEFAULT for both set and get.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&on), sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&on), sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(setsockopt(s, 99, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), 2), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    len = 2;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&value), &len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    closesocket(s);
}

TEST_F(WinsockSockets, IoctlCountsWaitingBytes) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    int pfd = peer::Accept(lfd, 2000);
    peer::SendAll(pfd, "twelve bytes");
    DWORD n = 0;
    // Waits until all 12 bytes have arrived. A failing ioctl also ends the wait, so that the
    // ASSERT below reports it.
    testing_wait::Until([&] { return ioctlsocket(s, FIONREAD, &n) != 0 || n >= 12; });
    ASSERT_EQ(ioctlsocket(s, FIONREAD, &n), 0);
    EXPECT_EQ(n, 12u);
    // An unknown command gives WSAEINVAL and a null argument gives WSAEFAULT.
    EXPECT_EQ(ioctlsocket(s, 0x12345, &n), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(ioctlsocket(s, FIONREAD, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    peer::Close(pfd);
    peer::Close(lfd);
    closesocket(s);
}

TEST_F(WinsockSockets, SelectReportsReadyAndRewritesTheSets) {
    std::uint16_t port;
    int lfd = peer::Listen(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ConnectTo(s, port), 0);
    int pfd = peer::Accept(lfd, 2000);

    // TFDSet is a count plus an array of sockets. select rewrites each set to hold only the ready
    // sockets and returns their total.
    TFDSet rd{1, {s}};
    TFDSet wr{1, {s}};
    TTimeVal zero{0, 0};
    // Nothing has been received, so rd empties, while a connected socket is writable, giving 1.
    // The first argument is 0 and limits nothing.
    EXPECT_EQ(select(0, &rd, &wr, nullptr, &zero), 1);
    EXPECT_EQ(rd.fd_count, 0u);
    ASSERT_EQ(wr.fd_count, 1u);
    EXPECT_EQ(wr.fd_array[0], s);

    peer::SendAll(pfd, "x");
    rd = TFDSet{1, {s}};
    TTimeVal twoSeconds{2, 0};
    EXPECT_EQ(select(0, &rd, nullptr, nullptr, &twoSeconds), 1);
    EXPECT_EQ(rd.fd_count, 1u);

    // Sets holding no sockets at all are rejected with WSAEINVAL.
    TFDSet none{0, {}};
    EXPECT_EQ(select(0, &none, nullptr, nullptr, &zero), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // A value that names no socket is rejected with WSAENOTSOCK.
    TFDSet stale{1, {INVALID_SOCKET - 1}};
    EXPECT_EQ(select(0, &stale, nullptr, nullptr, &zero), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    peer::Close(pfd);
    peer::Close(lfd);
    closesocket(s);
}

// No call is ever blocking, so cancelling fails with WSAEINVAL. Installing a hook is refused and
// returns null, and unhooking succeeds with nothing to do.
TEST_F(WinsockSockets, BlockingHooksAreNotOffered) {
    EXPECT_FALSE(WSAIsBlocking());
    EXPECT_EQ(WSACancelBlockingCall(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(WSASetBlockingHook(nullptr), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
    EXPECT_EQ(WSAUnhookBlockingHook(), 0);
}
