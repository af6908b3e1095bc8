/*
 * Checks TWsConnection's telnet handling and its input and output rings over a socket made of
 * memory. TMemoryConnection overrides SocketRead and SocketWrite, so ReadBuf and GetInChars pull
 * from Incoming while WriteBuf and GetOutChars push into Sent; SendLimit and Blocked produce short
 * and would-block sends. Received telnet is unescaped, CR NUL collapsed, option commands answered
 * and subnegotiations dropped, and each case is fed whole and a byte per read. Sent telnet gets
 * IAC doubled and a bare CR followed by NUL until binary is agreed. Writes take all or nothing of
 * the ring space, and queued bytes, replies included, leave in order.
 */
#include "communications/VxWnsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A connection whose socket is memory: Incoming is what the peer sent, Sent what went out. Sends
// take at most SendLimit bytes a call; with Blocked every send would block.
class TMemoryConnection : public TWsConnection {
public:
    // An OutSize of 0 gives a 4096-byte output ring, as the all-or-nothing test relies on.
    explicit TMemoryConnection(bool Telnet, DWORD OutSize = 64, DWORD InSize = 64)
        : TWsConnection(VexSocket, OutSize, InSize) {
        SetModes(true, Telnet);
        SetDataSocket(OwnSocket());
        // Connected from the start; while in wcsInit nothing is sent or read, as
        // NothingIsSentWhileNotConnected shows.
        SetConnectionState(wcsConnected);
    }

    std::string Incoming;
    std::string Sent;
    int SendLimit = INT_MAX;
    bool Blocked = false;
    // Counts SocketRead calls so a test can prove that no read was tried.
    int Reads = 0;

    // Everything the connection hands out for these bytes, each arriving in its own read when
    // OneByOne.
    std::string Feed(const std::string& Raw, bool OneByOne = false) {
        std::string out;
        char buf[256];
        for (std::size_t i = 0; i < Raw.size();) {
            // A byte at a time, a CR or a command split across reads must be carried over to the
            // next read by the connection itself.
            const std::size_t n = OneByOne ? 1 : Raw.size();
            Incoming += Raw.substr(i, n);
            i += n;
            // Drains until ReadBuf returns 0 or less, which happens once Incoming is empty and
            // SocketRead answers -1.
            for (int got; (got = ReadBuf(buf, sizeof buf)) > 0;)
                out.append(buf, static_cast<std::size_t>(got));
        }
        return out;
    }

    std::string Write(const std::string& Bytes) {
        EXPECT_EQ(WriteBuf(Bytes.data(), static_cast<int>(Bytes.size())), static_cast<int>(Bytes.size()));
        return TakeSent();
    }

    std::string TakeSent() {
        std::string s;
        s.swap(Sent);
        return s;
    }

protected:
    int SocketRead(char* Buf, int Count) override {
        ++Reads;
        if (Incoming.empty()) return -1;
        const int n = std::min(Count, static_cast<int>(Incoming.size()));
        Incoming.copy(Buf, static_cast<std::size_t>(n));
        Incoming.erase(0, static_cast<std::size_t>(n));
        return n;
    }
    int SocketWrite(const char* Buf, int Count) override {
        // Refuses before taking any byte, so nothing reaches Sent while blocked.
        if (Blocked) return -1;
        // Caps each push: 3000 queued bytes with a limit of 2000 leave 1000 in the ring.
        const int n = std::min(Count, SendLimit);
        Sent.append(Buf, static_cast<std::size_t>(n));
        return n;
    }
};

// Takes ints so bytes such as 255 can be written without escapes.
std::string Bytes(std::initializer_list<int> Values) {
    std::string s;
    for (int v : Values) s += static_cast<char>(v);
    return s;
}

const std::string IAC = "\xFF"s;

struct TReceiveCase {
    const char* Name;
    std::string In;
    std::string Data;  // handed to the dispatcher
    std::string Reply; // sent back to the peer
};

std::vector<TReceiveCase> ReceiveCases() {
    // IAC SB terminal-type IS "vt100" IAC SE, the answer to the peer's IAC SB 24 SEND (1) IAC SE.
    const std::string vt100Reply = Bytes({255, 250, 24, 0}) + "vt100" + Bytes({255, 240});
    // In the bytes, 251 to 254 are WILL, WONT, DO and DONT: WILL binary, echo and
    // suppress-go-ahead get DO and any other WILL gets DONT; DO binary and terminal type get WILL
    // and any other DO gets WONT.
    return {
        {"plain", "abc", "abc", ""},
        {"doubled IAC", Bytes({255, 255}) + "A",
         "\xFF"
         "A",
         ""},
        {"CR NUL", "a\r\0b"s, "a\rb", ""},
        {"CR LF", "a\r\nb", "a\r\nb", ""},
        {"CR other", "\rx", "\rx", ""},
        {"CR then IAC IAC", "\r" + Bytes({255, 255}), "\r\xFF", ""},
        {"CR CR NUL", "\r\r\0"s, "\r\r", ""},
        {"WILL binary", Bytes({255, 251, 0}), "", Bytes({255, 253, 0})},
        {"WILL echo", Bytes({255, 251, 1}), "", Bytes({255, 253, 1})},
        {"WILL echo twice", Bytes({255, 251, 1, 255, 251, 1}), "", Bytes({255, 253, 1, 255, 253, 1})},
        {"WILL suppress-go-ahead", Bytes({255, 251, 3}), "", Bytes({255, 253, 3})},
        {"WILL other", Bytes({255, 251, 31}), "", Bytes({255, 254, 31})},
        {"WONT echo", Bytes({255, 252, 1}), "", Bytes({255, 254, 1})},
        {"WONT other", Bytes({255, 252, 7}), "", Bytes({255, 254, 7})},
        {"DO binary", Bytes({255, 253, 0}), "", Bytes({255, 251, 0})},
        {"DO terminal type", Bytes({255, 253, 24}), "", Bytes({255, 251, 24})},
        {"DO echo", Bytes({255, 253, 1}), "", Bytes({255, 252, 1})},
        {"DO suppress-go-ahead", Bytes({255, 253, 3}), "", Bytes({255, 252, 3})},
        {"DO other", Bytes({255, 253, 31}), "", Bytes({255, 252, 31})},
        {"DONT suppress-go-ahead", Bytes({255, 254, 3}), "", Bytes({255, 252, 3})},
        {"DONT other", Bytes({255, 254, 9}), "", Bytes({255, 252, 9})},
        {"terminal type asked", Bytes({255, 253, 24, 255, 250, 24, 1, 255, 240}), "",
         Bytes({255, 251, 24}) + vt100Reply},
        {"other subnegotiation dropped", "a" + Bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}) + "b", "ab", ""},
        {"IAC inside a subnegotiation", Bytes({255, 250, 31, 255, 255, 1, 255, 240}) + "z", "z", ""},
        {"other command dropped", "a" + Bytes({255, 241}) + "b" + Bytes({255, 249}), "ab", ""},
        {"data around a command", "a" + Bytes({255, 253, 1}) + "b", "ab", Bytes({255, 252, 1})},
        {"binary ends CR processing", Bytes({255, 253, 0}) + "\r\0\r\n"s, "\r\0\r\n"s, Bytes({255, 251, 0})},
        {"binary refused again", Bytes({255, 253, 0, 255, 254, 0}) + "\r\0"s, "\r",
         Bytes({255, 251, 0, 255, 252, 0})},
    };
}

TEST(TWsConnection, TelnetReceiveWholeAndSplit) {
    for (const TReceiveCase& c : ReceiveCases()) {
        for (bool oneByOne : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (oneByOne ? ", a byte per read" : ""));
            // A fresh connection for each run, so no option state leaks from the whole feed into
            // the split one.
            TMemoryConnection conn(true);
            EXPECT_EQ(conn.Feed(c.In, oneByOne), c.Data);
            EXPECT_EQ(conn.TakeSent(), c.Reply);
        }
    }
}

TEST(TWsConnection, TelnetCommandsByName) {
    TMemoryConnection conn(true);
    const auto find = [&conn](const std::string& Bytes) {
        return conn.FindIAC(Bytes.data(), static_cast<int>(Bytes.size()));
    };
    // In telnet text mode a CR stops the scan too, so the result is the first CR's index 2; with
    // neither byte the result is the length, 3.
    EXPECT_EQ(find("ab\rc" + IAC), 2);
    EXPECT_EQ(find("abc" + IAC + "\r"), 3);
    EXPECT_EQ(find("abc"), 3);

    // A command with an option byte is answered; one without is only logged.
    EXPECT_TRUE(conn.HandleCommand(TelnetDO, TelnetOptBinary));
    EXPECT_EQ(conn.TakeSent(), Bytes({255, 251, 0}));
    EXPECT_FALSE(conn.HandleCommand(241, 0));
    EXPECT_EQ(conn.TakeSent(), "");
    EXPECT_EQ(find("ab\rc" + IAC), 4) << "binary: a CR is data";

    // The command bytes are taken up to the data that follows them.
    const std::string raw = Bytes({255, 253, 24}) + "xyz";
    // Returns 3, the command bytes consumed, leaving "xyz" as data.
    EXPECT_EQ(conn.ProcessCommands(raw.data(), static_cast<int>(raw.size())), 3);
    EXPECT_EQ(conn.TakeSent(), Bytes({255, 251, 24}));

    TMemoryConnection plain(false);
    const std::string bytes = "a\r" + IAC;
    // Without telnet neither byte stops the scan: the result is the whole length 3, not the IAC's
    // index 2.
    EXPECT_EQ(plain.FindIAC(bytes.data(), static_cast<int>(bytes.size())), 3);
}

TEST(TWsConnection, TelnetOptionStates) {
    TMemoryConnection conn(true);
    conn.Feed(Bytes({255, 251, 1, 255, 251, 3}));
    // Echo and suppress-go-ahead stay tnoFalse although the WILLs were answered with DO.
    EXPECT_EQ(conn.OptEcho(), tnoFalse);
    EXPECT_EQ(conn.OptSGA(), tnoFalse);
    EXPECT_EQ(conn.OptBinary(), tnoFalse);
    conn.Feed(Bytes({255, 251, 0}));
    EXPECT_EQ(conn.OptBinary(), tnoTrue);
    conn.Feed(Bytes({255, 252, 0}));
    EXPECT_EQ(conn.OptBinary(), tnoFalse);
}

TEST(TWsConnection, TelnetSend) {
    struct {
        const char* Name;
        std::string In;
        std::string Out;
    } cases[] = {
        {"IAC doubled", Bytes({255, 0x41}), Bytes({255, 255, 0x41})},
        {"CR alone", "\r", "\r\0"s},
        {"CR LF unchanged", "\r\n", "\r\n"},
        {"CR inside", "a\rb", "a\r\0b"s},
        {"CR CR LF", "\r\r\n", "\r\0\r\n"s},
        {"IAC then CR", Bytes({255}) + "\r", Bytes({255, 255}) + "\r\0"s},
        {"nothing to change", "plain text\n", "plain text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryConnection conn(true);
        EXPECT_EQ(conn.Write(c.In), c.Out);
    }

    TMemoryConnection binary(true);
    binary.Feed(Bytes({255, 253, 0}));
    binary.TakeSent();
    // Once the peer asked DO binary the CR passes unchanged, but IAC is still doubled.
    EXPECT_EQ(binary.Write("\r" + Bytes({255})), "\r" + Bytes({255, 255}));
}

TEST(TWsConnection, WithoutTelnetEveryBytePassesUnchanged) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    TMemoryConnection conn(false, 1024, 1024);
    EXPECT_EQ(conn.Feed(all), all);
    EXPECT_EQ(conn.Write(all), all);
}

TEST(TWsConnection, WriteIsAllOrNothingCountingTheDoubledBytes) {
    TMemoryConnection conn(true, 0); // an output ring of 4096 bytes
    conn.Blocked = true;
    const std::string iacs(2049, '\xFF'); // 4098 bytes once doubled
    // Doubled, 2049 bytes need 4098, 2 more than the ring holds, so none are taken and nothing is
    // queued.
    EXPECT_EQ(conn.WriteBuf(iacs.data(), static_cast<int>(iacs.size())), 0);
    EXPECT_EQ(conn.GetOutChars(), 0u);
    const std::string fits(2048, '\xFF'); // exactly 4096
    EXPECT_EQ(conn.WriteBuf(fits.data(), static_cast<int>(fits.size())), 2048);
    EXPECT_EQ(conn.WriteBuf("x", 1), 0); // the ring is full
    conn.Blocked = false;
    conn.GetOutChars();
    // Blocked kept everything queued; once unblocked a single push sends all 4096 bytes.
    EXPECT_EQ(conn.TakeSent(), std::string(4096, '\xFF'));
}

TEST(TWsConnection, ShortAndBlockedSendsKeepTheRestInOrder) {
    TMemoryConnection conn(false, 0);
    std::string expected;
    conn.Blocked = true;
    const std::string first(3000, 'a');
    ASSERT_EQ(conn.WriteBuf(first.data(), 3000), 3000);
    expected += first;
    EXPECT_EQ(conn.TakeSent(), "");
    EXPECT_EQ(conn.GetOutChars(), 3000u);

    conn.Blocked = false;
    conn.SendLimit = 2000;
    // The 1000 left sit at ring offsets 2000 to 2999.
    conn.GetOutChars(); // one push: 2000 of them
    std::string sent = conn.TakeSent();
    EXPECT_EQ(sent.size(), 2000u);

    // The next block wraps round the end of the ring.
    conn.Blocked = true;
    std::string second;
    for (int i = 0; i < 3000; ++i) second += static_cast<char>('0' + i % 10);
    // Written from offset 3000, 1096 bytes fill up to the ring's end and 1904 wrap to the start;
    // with the 1000 still queued, 4000 of 4096 are used.
    ASSERT_EQ(conn.WriteBuf(second.data(), 3000), 3000);
    expected += second;
    conn.Blocked = false;
    conn.SendLimit = 700;
    // At 700 a push, the 4000 bytes take six pushes, well under the 20 allowed.
    for (int i = 0; i < 20 && conn.GetOutChars() != 0; ++i) sent += conn.TakeSent();
    // The last push sends the final bytes, then returns 0 and ends the loop before they are taken.
    sent += conn.TakeSent();
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(conn.GetOutChars(), 0u);
}

TEST(TWsConnection, NothingIsSentWhileNotConnected) {
    TMemoryConnection conn(false);
    conn.SetConnectionState(wcsInit);
    EXPECT_EQ(conn.WriteBuf("abc", 3), 3);
    EXPECT_EQ(conn.GetOutChars(), 3u);
    EXPECT_EQ(conn.TakeSent(), "");
    conn.Incoming = "xyz";
    // In wcsInit GetInChars does not call SocketRead at all, so Reads stays 0.
    EXPECT_EQ(conn.GetInChars(), 0u);
    EXPECT_EQ(conn.Reads, 0);

    conn.SetConnectionState(wcsConnected);
    conn.GetOutChars();
    EXPECT_EQ(conn.TakeSent(), "abc");
    EXPECT_EQ(conn.GetInChars(), 3u);
}

TEST(TWsConnection, InputRingFillsAndHandsOutInOrder) {
    TMemoryConnection conn(false, 64, 8);
    conn.Incoming = "0123456789abcdefghij";
    // The 8-byte ring takes only 8 of the 20 bytes.
    EXPECT_EQ(conn.GetInChars(), 8u);
    char buf[32];
    ASSERT_EQ(conn.ReadBuf(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "01234");
    // After 5 are read, 5 more come in, wrapping round the ring's end to fill it again.
    EXPECT_EQ(conn.GetInChars(), 8u); // refilled across the ring's end
    std::string rest;
    for (int got; (got = conn.ReadBuf(buf, sizeof buf)) > 0;) rest.append(buf, static_cast<std::size_t>(got));
    EXPECT_EQ(rest, "56789abcdefghij");
}

TEST(TWsConnection, RepliesWaitBehindQueuedDataWhenASendWouldBlock) {
    TMemoryConnection conn(true);
    conn.Blocked = true;
    ASSERT_EQ(conn.WriteBuf("abc", 3), 3);
    // The WONT echo reply is queued behind "abc" while sends block, not sent ahead of it.
    conn.Feed(Bytes({255, 253, 1}));
    EXPECT_EQ(conn.TakeSent(), "");
    conn.Blocked = false;
    conn.GetOutChars();
    EXPECT_EQ(conn.TakeSent(), "abc" + Bytes({255, 252, 1}));
}

TEST(TWsConnection, Flushes) {
    TMemoryConnection conn(false);
    conn.Blocked = true;
    conn.WriteBuf("abc", 3);
    conn.Incoming = "xyz";
    conn.GetInChars();
    conn.FlushOutBuffer();
    conn.FlushInBuffer();
    EXPECT_EQ(conn.GetInChars(), 0u);
    EXPECT_EQ(conn.GetOutChars(), 0u);
    conn.Blocked = false;
    // After the flushes both rings are empty and the next write goes straight out.
    EXPECT_EQ(conn.Write("d"), "d");
}

} // namespace
