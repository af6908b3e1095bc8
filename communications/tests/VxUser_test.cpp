/*
 * Tests a serial-port dispatcher through a memory-backed device: bytes are queued on the fake
 * device, pulled into a receive ring, and read back by block, by character and by 1-based peek
 * index. Writes are checked against the free output space. Notifications fan out to event,
 * procedure and window handlers; reads a handler makes during an avail or data delivery are
 * counted per handler, and the tail moves only after the delivery ends. A counted event-busy hold
 * defers deregistrations and closes. Further tests cover the global port list and its look-up
 * cache, opening and line setup, data pointers and options.
 */
#include "communications/VxUser.h"

#include "communications/VxErrors.h"
#include "communications/tests/support/MemoryDispatcher.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include "tools/testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Distinct bytes, so that an offset or wrap mistake shows.
std::string Pattern(std::size_t n, int start = 0) {
    std::string s(n, '\0');
    // Byte i is (start + i) mod 251, so Pattern(3, 250) is 250, 0, 1. A block taken from the
    // middle of a stream equals Pattern(len, offset of its first byte).
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((start + static_cast<int>(i)) % 251);
    return s;
}

// An event handler; each Tag is a method of its own.
template <int Tag> struct TReader {
    // Optional extra work run after the call is recorded, so a test can read, deregister or close
    // from inside a delivery.
    std::function<void(UINT, UINT, int)> Body;
    // Calls and the Last* fields record every delivery, including ones whose Body is empty.
    int Calls = 0;
    UINT LastMsg = 0;
    UINT LastWParam = 0;
    int LastLParam = 0;
    void Notify(UINT Msg, UINT wParam, int lParam) {
        ++Calls;
        LastMsg = Msg;
        LastWParam = wParam;
        LastLParam = lParam;
        if (Body) Body(Msg, wParam, lParam);
    }
    // Notify is a different function for each Tag, so TReader<1> and TReader<2> register different
    // methods. Two TReader<1> objects register the same method and differ only by object.
    TVexNotifyEvent Event() { return TVexNotifyEvent::Bind<&TReader::Notify>(this); }
};

class DispatcherTest : public ::testing::Test {
protected:
    // MainThreadId() runs before Open so the test's thread is the one recorded as main. A failed
    // open stops the test before any test body uses Disp.
    void SetUp() override {
        MainThreadId(); // the test's own thread is the main thread
        ASSERT_EQ(Disp.Open(), ecOK);
    }

    // Bytes arrive at the device and are read into the ring.
    void Arrive(const std::string& bytes) {
        // Receive only queues bytes on the fake device; ExtractData then moves as many as fit from
        // the device into the ring.
        Disp.Receive(bytes);
        Disp.ExtractData();
    }
    // Take expects exactly n bytes back, because reads are all or nothing.
    std::string Take(DWORD n) {
        std::string s(n, '\0');
        EXPECT_EQ(Disp.GetBlock(s.data(), n), static_cast<int>(n));
        return s;
    }
    // Peek returns the same bytes Take would but leaves the tail where it is.
    std::string Peek(DWORD n) {
        std::string s(n, '\0');
        EXPECT_EQ(Disp.PeekBlock(s.data(), n), static_cast<int>(n));
        return s;
    }

    // Each test gets a fresh, opened dispatcher, destroyed at the end of the test, so it leaves no
    // entry in the global port list.
    TMemoryDispatcher Disp;
};

// --- Receive ring -------------------------------------------------------------------------------

TEST_F(DispatcherTest, FullRingReportsEverythingUsedAndExtractsNothingMore) {
    // Ten bytes more than the ring holds: the ring fills, and the extra 10 stay queued on the
    // device.
    Disp.Receive(Pattern(ReceiveRingSize + 10));
    EXPECT_TRUE(Disp.ExtractData());
    EXPECT_EQ(Disp.InBuffUsed(), ReceiveRingSize);
    EXPECT_EQ(Disp.InBuffFree(), 0u);
    EXPECT_EQ(Disp.DeviceInQueue(), 10u);

    // A second extract on a full ring is still reported as success, but must add no device read to
    // the log.
    const std::size_t reads = Disp.ReadSizes().size();
    EXPECT_TRUE(Disp.ExtractData());
    EXPECT_EQ(Disp.ReadSizes().size(), reads) << "a full ring must not read the device";
    EXPECT_EQ(Disp.DeviceInQueue(), 10u);
    EXPECT_EQ(Take(ReceiveRingSize), Pattern(ReceiveRingSize));
    EXPECT_EQ(Disp.InBuffUsed(), 0u);
}

TEST_F(DispatcherTest, ReadsStopAtTheRingEndAndWrapInOrder) {
    // The ring is filled to 192 bytes short of its end and then emptied down to 10 bytes. The head
    // then sits 192 bytes before the end, with the tail 10 bytes behind it.
    constexpr int toEnd = 192;
    Arrive(Pattern(ReceiveRingSize - toEnd));
    EXPECT_EQ(Take(ReceiveRingSize - toEnd - 10), Pattern(ReceiveRingSize - toEnd - 10));
    // The 300 new bytes continue the pattern where the first arrival stopped, so the ring's
    // contents stay one unbroken run.
    Disp.Receive(Pattern(300, ReceiveRingSize - toEnd));
    EXPECT_TRUE(Disp.ExtractData());
    const auto sizes = Disp.ReadSizes();
    ASSERT_GE(sizes.size(), 2u);
    // The 300 bytes arrive as two device reads: 192 up to the end, then 300 - 192 = 108 from index
    // 0. Used is 10 + 300 = 310.
    EXPECT_EQ(sizes[sizes.size() - 2], toEnd) << "first piece: up to the ring's end";
    EXPECT_EQ(sizes.back(), 300 - toEnd) << "second piece: the rest, from the ring's start";
    EXPECT_EQ(Disp.InBuffUsed(), 310u);
    EXPECT_EQ(Peek(310), Pattern(310, ReceiveRingSize - toEnd - 10));
    EXPECT_EQ(Take(310), Pattern(310, ReceiveRingSize - toEnd - 10));
}

TEST_F(DispatcherTest, AnEmptiedRingTakesAFullReadInOnePiece) {
    // Emptied at these places, the ring takes a whole ring's worth next in one read, and every
    // reader (peeks by index, blocks, single bytes) finds the bytes in order.
    int start = 0;
    // The ring is emptied at positions just past the start, at 192, one short of the end, exactly
    // at the end (the wrap point), and beyond one ring's length.
    for (DWORD emptiedAt : {DWORD{1}, DWORD{192}, ReceiveRingSize - 1, ReceiveRingSize, DWORD{5000}}) {
        SCOPED_TRACE(emptiedAt);
        Arrive(Pattern(emptiedAt, start));
        EXPECT_EQ(Take(emptiedAt), Pattern(emptiedAt, start));
        start += static_cast<int>(emptiedAt);
        // A whole ring's worth arrives after each emptying, so head and tail meet again and the
        // ring must tell full from empty.
        Disp.Receive(Pattern(ReceiveRingSize, start));
        EXPECT_TRUE(Disp.ExtractData());
        EXPECT_EQ(Disp.ReadSizes().back(), static_cast<int>(ReceiveRingSize));
        EXPECT_EQ(Disp.InBuffUsed(), ReceiveRingSize);
        char c = 0;
        // Peek index ReceiveRingSize is the last byte in a full ring, which is the pattern value
        // at start + size - 1.
        ASSERT_EQ(Disp.PeekCharPrim(c, ReceiveRingSize), ecOK);
        EXPECT_EQ(c, Pattern(1, start + static_cast<int>(ReceiveRingSize) - 1)[0]);
        ASSERT_EQ(Disp.GetChar(c), ecOK);
        EXPECT_EQ(c, Pattern(1, start)[0]);
        // After GetChar took the first byte, ReceiveRingSize - 1 bytes remain, starting at pattern
        // offset start + 1.
        EXPECT_EQ(Peek(ReceiveRingSize - 1), Pattern(ReceiveRingSize - 1, start + 1));
        EXPECT_EQ(Take(ReceiveRingSize - 1), Pattern(ReceiveRingSize - 1, start + 1));
        start += static_cast<int>(ReceiveRingSize);
    }
}

TEST_F(DispatcherTest, ReadStopsAtTheTail) {
    // With a full ring minus 100 taken, exactly 100 slots are free. Of 200 arriving bytes, one
    // read takes 100 and the device keeps the other 100.
    Arrive(Pattern(ReceiveRingSize));
    EXPECT_EQ(Take(100), Pattern(100));
    Disp.Receive(Pattern(200, 5000));
    Disp.ExtractData();
    EXPECT_EQ(Disp.ReadSizes().back(), 100);
    EXPECT_EQ(Disp.InBuffUsed(), ReceiveRingSize);
    EXPECT_EQ(Disp.DeviceInQueue(), 100u);
    EXPECT_EQ(Take(ReceiveRingSize - 100), Pattern(ReceiveRingSize - 100, 100));
    EXPECT_EQ(Take(100), Pattern(100, 5000));
}

TEST_F(DispatcherTest, FailedOrOverstatedDeviceReadsNeverCorruptTheRing) {
    // The first device read fails; the bytes stay on the device, and ClearErrorCalls counts the
    // error reset that follows.
    Disp.FailReads(-1, 1);
    Disp.Receive("abc");
    EXPECT_TRUE(Disp.ExtractData());
    EXPECT_EQ(Disp.ClearErrorCalls(), 1) << "a failed read clears the device's error state";
    EXPECT_EQ(Disp.InBuffUsed(), 0u);

    // The next extract succeeds and brings in the bytes the failed read left behind.
    Disp.ExtractData();
    EXPECT_EQ(Disp.InBuffUsed(), 3u);
    EXPECT_EQ(Take(3), "abc");

    // A device that claims more than it was asked for must not move the head past the tail.
    Arrive(Pattern(ReceiveRingSize - 3));
    // The ring now has 3 free slots; the device will claim 3 + 50 bytes read.
    Disp.SetReadExcess(50);
    Disp.Receive("xyz");
    Disp.ExtractData();
    // The recorded read size is clamped to the 3 bytes asked for, so the ring reads exactly full
    // and the 3 bytes follow the earlier pattern in order.
    EXPECT_EQ(Disp.ReadSizes().back(), 3);
    EXPECT_EQ(Disp.InBuffUsed(), ReceiveRingSize);
    EXPECT_EQ(Take(ReceiveRingSize - 3), Pattern(ReceiveRingSize - 3));
    EXPECT_EQ(Take(3), "xyz");
}

TEST_F(DispatcherTest, EmptyReadOfAFullRingKeepsItFull) {
    Arrive(Pattern(ReceiveRingSize));
    char none = 0;
    // A zero-length block read on a full ring returns 0 and must not be taken as emptying the
    // ring.
    EXPECT_EQ(Disp.GetBlock(&none, 0), 0);
    EXPECT_EQ(Disp.InBuffUsed(), ReceiveRingSize);
}

TEST_F(DispatcherTest, ReadsAreAllOrNothing) {
    Arrive("hello");
    std::string buf(10, '\0');
    char c = 0;
    // Five bytes are buffered. Each request for 6 fails with ecBufferIsEmpty and takes nothing,
    // and the final InBuffUsed check confirms all 5 remain.
    EXPECT_EQ(Disp.GetBlock(buf.data(), 6), ecBufferIsEmpty);
    EXPECT_EQ(Disp.PeekBlock(buf.data(), 6), ecBufferIsEmpty);
    EXPECT_EQ(Disp.PeekCharPrim(c, 6), ecBufferIsEmpty);
    // Peek indexes start at 1, so index 0 is rejected as a bad argument, not treated as empty.
    EXPECT_EQ(Disp.PeekChar(c, 0), ecBadArgument);
    EXPECT_EQ(Disp.PeekCharPrim(c, 0), ecBadArgument);
    DWORD tail = 0;
    // Offset 0xFFFFFFFF plus count 2 wraps past the 32-bit range. The expected result is the same
    // empty-buffer failure as any request beyond the data.
    EXPECT_EQ(Disp.PeekBlockPrim(buf.data(), 0xFFFFFFFF, tail, 2), ecBufferIsEmpty)
        << "offset + count overflow";
    EXPECT_EQ(Disp.InBuffUsed(), 5u);

    // Index 5 is the fifth and last byte of "hello", the 'o'.
    EXPECT_EQ(Disp.PeekCharPrim(c, 5), ecOK);
    EXPECT_EQ(c, 'o');
    // Offset 1 skips 'h' and copies "ell". The tail is returned as 4, the offset plus the count,
    // ready for a following peek.
    EXPECT_EQ(Disp.PeekBlockPrim(buf.data(), 1, tail, 3), 3);
    EXPECT_EQ(buf.substr(0, 3), "ell");
    EXPECT_EQ(tail, 4u);
    EXPECT_EQ(Disp.GetChar(c), ecOK);
    EXPECT_EQ(c, 'h');
    EXPECT_EQ(Take(4), "ello");
    EXPECT_FALSE(Disp.CharReady());
    EXPECT_EQ(Disp.GetChar(c), ecBufferIsEmpty);
}

TEST_F(DispatcherTest, FlushInBufferEmptiesTheRingAndTheDevice) {
    Arrive("abc");
    Disp.Receive("def");
    // Flushing returns 0 and empties both the ring and the bytes still waiting on the device.
    EXPECT_EQ(Disp.FlushInBuffer(), 0);
    EXPECT_EQ(Disp.InBuffUsed(), 0u);
    EXPECT_EQ(Disp.DeviceInQueue(), 0u);
}

// --- Writes -------------------------------------------------------------------------------------

struct PutCase {
    const char* name;
    // outSize is the output buffer size given to Open, waitingOut the bytes the device reports
    // still unsent, and len the block to write.
    DWORD outSize;
    DWORD waitingOut;
    DWORD len;
    // Either ecOK or the error code PutBlock must return.
    int expected;
};

class PutBlockTest : public ::testing::TestWithParam<PutCase> {};

// Free output space is outSize - waitingOut, and a block fits when len is at most that. For
// example, 100 - 40 = 60 free, so 60 fits and 61 does not.
TEST_P(PutBlockTest, ChecksTheFreeOutputSpace) {
    const PutCase& c = GetParam();
    TMemoryDispatcher disp;
    ASSERT_EQ(disp.Open(c.outSize), ecOK);
    disp.SetBytesWaitingOut(c.waitingOut);
    const std::string block = Pattern(c.len);
    EXPECT_EQ(disp.PutBlock(block.data(), c.len), c.expected);
    // A rejected block must send nothing, so the sent log is expected to be empty.
    EXPECT_EQ(disp.TakeSent(), c.expected == ecOK ? block : std::string());
}

// DeviceHoldsMoreThanTheBuffer has 150 waiting in a 100-byte buffer. Even one byte must be refused
// there, not pass through an unsigned wrap of the free space.
INSTANTIATE_TEST_SUITE_P(
    Cases, PutBlockTest,
    ::testing::Values(PutCase{"Empty", 100, 0, 0, ecOK}, PutCase{"Fits", 100, 0, 60, ecOK},
                      PutCase{"ExactlyFree", 100, 40, 60, ecOK},
                      PutCase{"OneTooMany", 100, 40, 61, ecOutputBufferTooSmall},
                      PutCase{"LargerThanTheBuffer", 100, 0, 101, ecOutputBufferTooSmall},
                      PutCase{"DeviceHoldsMoreThanTheBuffer", 100, 150, 1, ecOutputBufferTooSmall}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PutBlockFailure, ShortOrFailedWritesReportFailure) {
    // Write results 0, -1 and 3 all fall short of the 5 bytes of "hello". Each iteration uses a
    // fresh dispatcher so one failure mode does not carry into the next.
    for (int result : {0, -1, 3}) {
        TMemoryDispatcher disp;
        ASSERT_EQ(disp.Open(), ecOK);
        disp.FailWrites(result);
        EXPECT_EQ(disp.PutString("hello"), ecPutBlockFail) << "write result " << result;
    }
}

TEST_F(DispatcherTest, OutputCountsFollowTheDevice) {
    // Held output stays counted as waiting on the device, so the used and free counts can be read
    // after the bytes are logged as sent.
    Disp.SetHoldOutput(true);
    EXPECT_EQ(Disp.PutString("abc"), ecOK);
    EXPECT_EQ(Disp.PutChar('d'), ecOK);
    EXPECT_EQ(Disp.TakeSent(), "abcd");
    EXPECT_EQ(Disp.OutBuffUsed(), 4u);
    // 4092 is the 4096-byte output buffer less the 4 held bytes.
    EXPECT_EQ(Disp.OutBuffFree(), 4092u);
    EXPECT_EQ(Disp.FlushOutBuffer(), 0);
    EXPECT_EQ(Disp.OutBuffUsed(), 0u);
    DWORD in = 0, out = 0;
    // Open() without arguments gives 4096 bytes for both buffers.
    Disp.BufferSizes(in, out);
    EXPECT_EQ(in, 4096u);
    EXPECT_EQ(out, 4096u);
}

// --- Notifications ------------------------------------------------------------------------------

struct ReadCase {
    // Bytes each of the two handlers takes during one avail delivery, and the value SendNotify is
    // expected to return.
    DWORD first;
    DWORD second;
    bool result;
};

class TwoHandlersTest : public DispatcherTest, public ::testing::WithParamInterface<ReadCase> {};

// Both handlers read from the tail as it was when the delivery began. Afterwards the tail moves by
// the larger read only: reads of 4 and 10 leave 0 bytes, and 4 and 4 leave 6.
TEST_P(TwoHandlersTest, TailMovesByTheLargestRead) {
    const ReadCase& c = GetParam();
    Arrive(Pattern(10));
    TReader<1> a;
    TReader<2> b;
    std::string seenA, seenB;
    a.Body = [&](UINT, UINT, int) { seenA = Take(c.first); };
    b.Body = [&](UINT, UINT, int) { seenB = Take(c.second); };
    Disp.RegisterEventTriggerHandler(a.Event());
    Disp.RegisterEventTriggerHandler(b.Event());

    EXPECT_EQ(Disp.SendNotify(TriggerAvailMsg, 10, 0), c.result);
    EXPECT_EQ(seenA, Pattern(c.first));
    EXPECT_EQ(seenB, Pattern(c.second)) << "each handler starts at the same tail";
    // The bytes left after the delivery continue the pattern at offset taken.
    const DWORD taken = std::max(c.first, c.second);
    EXPECT_EQ(Disp.InBuffUsed(), 10 - taken);
    if (taken < 10) {
        EXPECT_EQ(Take(10 - taken), Pattern(10 - taken, static_cast<int>(taken)));
    }
}

// In these cases SendNotify returns true only where the larger read used up all 10 announced
// bytes.
INSTANTIATE_TEST_SUITE_P(Reads, TwoHandlersTest,
                         ::testing::Values(ReadCase{4, 10, true}, ReadCase{10, 4, true},
                                           ReadCase{4, 4, false}, ReadCase{0, 0, false}));

// Inside an avail delivery, GetChar, blocks, peeks, counts and CharReady all see the ring as
// shrunk by this handler's own reads. After 1 + 2 bytes, 7 of 10 remain.
TEST_F(DispatcherTest, ReadsInsideANotificationCountFromTheHandlersOwnReads) {
    Arrive("0123456789");
    TReader<1> r;
    r.Body = [&](UINT, UINT, int) {
        char c = 0;
        EXPECT_EQ(Disp.GetChar(c), ecOK);
        EXPECT_EQ(c, '0');
        EXPECT_EQ(Take(2), "12");
        // The free count is figured from the same handler-relative tail as the used count.
        EXPECT_EQ(Disp.InBuffUsed(), 7u);
        EXPECT_EQ(Disp.InBuffFree(), ReceiveRingSize - 7);
        EXPECT_TRUE(Disp.CharReady());
        EXPECT_EQ(Disp.PeekChar(c, 1), ecOK);
        EXPECT_EQ(c, '3');
        EXPECT_EQ(Peek(7), "3456789");
        // Index 8 is one past the 7 bytes this handler has not yet read.
        EXPECT_EQ(Disp.PeekChar(c, 8), ecBufferIsEmpty);
        EXPECT_EQ(Take(7), "3456789");
        EXPECT_FALSE(Disp.CharReady());
        EXPECT_EQ(Disp.GetChar(c), ecBufferIsEmpty);
        EXPECT_EQ(Disp.InBuffUsed(), 0u) << "a failed GetChar takes nothing";
    };
    Disp.RegisterEventTriggerHandler(r.Event());
    EXPECT_TRUE(Disp.SendNotify(TriggerAvailMsg, 10, 0));
    EXPECT_EQ(r.Calls, 1);
    // When the delivery ends, the tail moves by the handler's full 10-byte read.
    EXPECT_EQ(Disp.InBuffUsed(), 0u);
}

// A string wait on the main thread that starts while a handler on the dispatch thread is being
// notified reads from the tail, not through that handler's read count: the handler still gets every
// byte it was announced, and the tail ends past what either took.
TEST(ReadCountThreads, AWaitStartedDuringADeliveryLeavesTheHandlersBytes) {
    MainThreadId();
    // Worker mode runs deliveries on a dispatch thread, so the handler below runs while the test
    // thread goes on.
    TMemoryDispatcher disp(TMemoryDispatcher::TMode::Worker);
    ASSERT_EQ(disp.Open(), ecOK);
    struct THandler {
        TMemoryDispatcher* Disp = nullptr;
        std::atomic<bool> InFlight{false};
        std::atomic<bool> WaitHasRead{false};
        std::atomic<bool> Done{false};
        std::string Got;
        int Code = 0;
        void Notify(UINT Msg, UINT wParam, int) {
            // Only the first avail notice is acted on; later ones are ignored while this one is
            // blocked waiting.
            if (Msg != TriggerAvailMsg || InFlight) return;
            InFlight = true;
            // The handler stays inside its delivery until the main thread has made its reads.
            testing_wait::Until([this] { return WaitHasRead.load(); });
            Got.resize(wParam);
            // wParam is the announced byte count, 6 here, and the whole block is read from the
            // handler's own starting point.
            Code = Disp->GetBlock(Got.data(), wParam);
            Done = true;
        }
    } handler;
    handler.Disp = &disp;
    disp.RegisterEventTriggerHandler(TVexNotifyEvent::Bind<&THandler::Notify>(&handler));
    // A length trigger of 1 makes any arrival of bytes produce an avail notification.
    disp.ChangeLengthTrigger(1);
    disp.Receive("abcdef");
    ASSERT_TRUE(testing_wait::Until([&] { return handler.InFlight.load(); }));

    bool held = false;
    // With the hold taken, the GetChar calls below read from the tail on the main thread, not
    // through the handler's read count.
    disp.SetEventBusy(held, true); // the wait holds the port, as WaitForString does
    std::string waited;
    for (int i = 0; i < 3; ++i) {
        char c = 0;
        ASSERT_EQ(disp.GetChar(c), ecOK);
        waited += c;
    }
    // Only now is the handler released to read; the hold is dropped only after it finishes or the
    // wait gives up.
    handler.WaitHasRead = true;
    const bool done = testing_wait::Until([&] { return handler.Done.load(); });
    disp.SetEventBusy(held, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(waited, "abc");
    EXPECT_EQ(handler.Code, 6);
    EXPECT_EQ(handler.Got, "abcdef");
    // The tail ends past both the wait's 3 bytes and the handler's 6, so nothing remains.
    EXPECT_EQ(disp.InBuffUsed(), 0u);
    disp.DonePort();
}

TEST_F(DispatcherTest, FlushInsideANotificationConsumesTheWholeRing) {
    // A small and a completely full ring are tried. The handler is deregistered each time so the
    // next iteration's fresh TReader is the only one called.
    for (DWORD size : {10u, ReceiveRingSize}) {
        Arrive(Pattern(size));
        TReader<1> r;
        r.Body = [&](UINT, UINT, int) {
            Take(2);
            // A flush after a partial read still leaves the ring empty once the delivery ends,
            // instead of moving the tail by only 2.
            Disp.FlushInBuffer();
        };
        Disp.RegisterEventTriggerHandler(r.Event());
        EXPECT_TRUE(Disp.SendNotify(TriggerAvailMsg, size, 0)) << size;
        EXPECT_EQ(Disp.InBuffUsed(), 0u) << size;
        Disp.DeregisterEventTriggerHandler(r.Event());
    }
}

TEST_F(DispatcherTest, OnlyAvailAndDataNotificationsDeferTheirReads) {
    Arrive("abcdef");
    TReader<1> r;
    r.Body = [&](UINT, UINT, int) { Take(2); };
    Disp.RegisterEventTriggerHandler(r.Event());

    // For a data notification wParam 8 is not a byte count. The tail moves only by the handler's 2
    // bytes, from 6 to 4.
    EXPECT_TRUE(Disp.SendNotify(TriggerDataMsg, 8, 3)) << "a data notification's wParam is a handle";
    EXPECT_EQ(Disp.InBuffUsed(), 4u);
    // The timer delivery's read also takes 2, leaving "ef".
    EXPECT_TRUE(Disp.SendNotify(TriggerTimerMsg, 16, 0));
    EXPECT_EQ(Disp.InBuffUsed(), 2u);
    EXPECT_EQ(Take(2), "ef");
}

TEST_F(DispatcherTest, HandlersGetTheHandleInTheHighWord) {
    TReader<1> r;
    Disp.RegisterEventTriggerHandler(r.Event());
    Disp.SendNotify(TriggerStatusMsg, 0x23, 200);
    EXPECT_EQ(r.LastMsg, TriggerStatusMsg);
    EXPECT_EQ(r.LastWParam, 0x23u);
    // Handlers see lParam with the port handle in the high 16 bits and the sent value in the low
    // bits: handle * 65536 + 200.
    EXPECT_EQ(r.LastLParam, Disp.Handle() * 65536 + 200);
}

TEST_F(DispatcherTest, SynchronisedHandlerWithoutADispatchThreadRunsAtOnce) {
    // A socket port has no dispatch thread and checks its triggers on the main thread.
    Arrive("ab");
    TReader<1> r;
    r.Body = [&](UINT, UINT, int) { Take(2); };
    // The sync registration runs the handler during SendNotify itself, and its read of both bytes
    // is applied before SendNotify returns.
    Disp.RegisterSyncEventTriggerHandler(r.Event());
    EXPECT_TRUE(Disp.SendNotify(TriggerAvailMsg, 2, 0));
    EXPECT_EQ(r.Calls, 1);
    EXPECT_EQ(Disp.InBuffUsed(), 0u);
}

// Globals persist across tests, so the test resets ProcCalls before using them.
int ProcCalls = 0;
int ProcLParam = 0;
void CountingProc(UINT, UINT, int lParam) {
    ++ProcCalls;
    ProcLParam = lParam;
}
void OtherProc(UINT, UINT, int) {}

TEST_F(DispatcherTest, ProcedureHandlersAreCalledAndRemoved) {
    // OtherProc is registered too, so deregistering CountingProc must remove only the matching
    // procedure.
    ProcCalls = 0;
    Disp.RegisterProcTriggerHandler(&OtherProc);
    Disp.RegisterProcTriggerHandler(&CountingProc);
    Disp.SendNotify(TriggerTimerMsg, 8, 5);
    EXPECT_EQ(ProcCalls, 1);
    EXPECT_EQ(ProcLParam, Disp.Handle() * 65536 + 5);
    Disp.DeregisterProcTriggerHandler(&CountingProc);
    Disp.SendNotify(TriggerTimerMsg, 8, 5);
    EXPECT_EQ(ProcCalls, 1);
}

// Two objects registering the same method, as two terminals on one port do: each deregistration
// takes away its own object's record, whichever goes first, at once or while a delivery runs.
TEST_F(DispatcherTest, EventHandlersAreFoundByMethodAndObject) {
    // All four orders are tried: either object deregisters first, directly or from inside a
    // delivery.
    for (const bool secondFirst : {true, false}) {
        for (const bool duringDelivery : {false, true}) {
            SCOPED_TRACE(std::string(secondFirst ? "second" : "first") + " goes first" +
                         (duringDelivery ? ", during a delivery" : ""));
            TReader<1> first, second, remover;
            TReader<1>& goes = secondFirst ? second : first;
            TReader<1>& stays = secondFirst ? first : second;
            // The remover is registered first, so it runs before first and second in the same
            // delivery. The one it removes must then be skipped.
            if (duringDelivery) {
                // Called before both, it takes one away while the delivery walks the list.
                remover.Body = [&](UINT, UINT, int) { Disp.DeregisterEventTriggerHandler(goes.Event()); };
                Disp.RegisterEventTriggerHandler(remover.Event());
            }
            Disp.RegisterEventTriggerHandler(first.Event());
            Disp.RegisterEventTriggerHandler(second.Event());
            if (duringDelivery) {
                Disp.SendNotify(TriggerTimerMsg, 8, 0);
                EXPECT_EQ(goes.Calls, 0);
                EXPECT_EQ(stays.Calls, 1);
                // The remover is deregistered and the count reset so the following checks match
                // the direct case.
                Disp.DeregisterEventTriggerHandler(remover.Event());
                stays.Calls = 0;
            } else {
                Disp.DeregisterEventTriggerHandler(goes.Event());
            }
            Disp.SendNotify(TriggerTimerMsg, 8, 0);
            EXPECT_EQ(goes.Calls, 0);
            EXPECT_EQ(stays.Calls, 1);

            // A second deregistration of an object already removed must not take the remaining
            // object's record.
            Disp.DeregisterEventTriggerHandler(goes.Event()); // already gone: the other stays
            Disp.SendNotify(TriggerTimerMsg, 8, 0);
            EXPECT_EQ(stays.Calls, 2);
            Disp.DeregisterEventTriggerHandler(stays.Event());
            Disp.SendNotify(TriggerTimerMsg, 8, 0);
            EXPECT_EQ(stays.Calls, 2);
            EXPECT_EQ(goes.Calls, 0);
        }
    }
}

TEST_F(DispatcherTest, HandlerDeregisteredDuringADeliveryIsSkippedAndFreedAfterIt) {
    // Handler a removes b and itself mid-delivery. b is skipped in that delivery, and a's 5-byte
    // read still moves the tail.
    Arrive(Pattern(5));
    TReader<1> a;
    TReader<2> b;
    a.Body = [&](UINT, UINT, int) {
        Disp.DeregisterEventTriggerHandler(b.Event());
        Disp.DeregisterEventTriggerHandler(a.Event());
        Take(5);
    };
    Disp.RegisterEventTriggerHandler(a.Event());
    Disp.RegisterEventTriggerHandler(b.Event());
    EXPECT_TRUE(Disp.SendNotify(TriggerAvailMsg, 5, 0));
    // The later InBuffUsed of 3 shows a's 5 bytes were taken before the new 3 arrived.
    EXPECT_EQ(b.Calls, 0);

    // Both records are gone, so no handler needs service and nothing is delivered or taken.
    Arrive(Pattern(3));
    EXPECT_TRUE(Disp.SendNotify(TriggerAvailMsg, 3, 0));
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(Disp.InBuffUsed(), 3u);

    Disp.RegisterEventTriggerHandler(b.Event());
    Disp.SendNotify(TriggerTimerMsg, 8, 0);
    // A fresh registration after removal must produce exactly one record.
    EXPECT_EQ(b.Calls, 1) << "registered once more, called once";
}

TEST_F(DispatcherTest, CloseFromInsideAHandlerStopsTheDelivery) {
    Arrive(Pattern(10));
    TReader<1> a;
    TReader<2> b;
    a.Body = [&](UINT, UINT, int) {
        Take(4);
        // Closing from inside a handler stops the delivery at once; b is never called and
        // SendNotify returns false.
        Disp.DonePort();
    };
    Disp.RegisterEventTriggerHandler(a.Event());
    Disp.RegisterEventTriggerHandler(b.Event());

    EXPECT_FALSE(Disp.SendNotify(TriggerAvailMsg, 10, 0));
    EXPECT_EQ(b.Calls, 0);
    EXPECT_TRUE(Disp.ClosePending());
    EXPECT_FALSE(Disp.DeviceOpen());
    EXPECT_EQ(Disp.ComHandle(), -1);
    // The handler's 4-byte read is not applied, because the delivery ended early.
    EXPECT_EQ(Disp.InBuffUsed(), 10u) << "the tail stays where it was";
    EXPECT_FALSE(Disp.EventBusy());

    // DonePortPrim finishes the deferred close, stops the dispatcher and empties the ring.
    Disp.DonePortPrim();
    EXPECT_FALSE(Disp.DispatcherStarted());
    EXPECT_EQ(Disp.InBuffUsed(), 0u);
}

TEST_F(DispatcherTest, AHandlerExceptionReleasesTheDeliverysHold) {
    Arrive(Pattern(4));
    TReader<1> r;
    r.Body = [&](UINT, UINT, int) {
        Take(4);
        throw std::runtime_error("handler failed");
    };
    Disp.RegisterEventTriggerHandler(r.Event());
    // The handler's exception propagates out of SendNotify, but the delivery's busy hold is still
    // released.
    EXPECT_THROW(Disp.SendNotify(TriggerAvailMsg, 4, 0), std::runtime_error);
    EXPECT_FALSE(Disp.EventBusy());
    // The handler's 4-byte read is not applied when the delivery ends by exception.
    EXPECT_EQ(Disp.InBuffUsed(), 4u);
    Disp.DeregisterEventTriggerHandler(r.Event());
    EXPECT_EQ(Take(4), Pattern(4)) << "reads outside a notification move the tail again";
}

// The port's own window, alone, receives notifications only while the port has marked its
// handler installed; any other handler makes deliveries happen.
struct FlagCase {
    const char* name;
    bool otherHandler;
    TApHandlerFlagUpdate update;
    bool serviced;     // SendNotify runs at all (the other handler is called)
    bool windowCalled; // the port's window is sent the notification
};

class HandlerFlagsTest : public ::testing::TestWithParam<FlagCase> {};

// A window that is the only handler is sent the notification only after fuEnablePort. With another
// event handler the delivery always runs, and the window is still called only under fuEnablePort.
TEST_P(HandlerFlagsTest, PortWindowAloneNeedsTheInstalledMark) {
    const FlagCase& c = GetParam();
    TMemoryDispatcher disp;
    ASSERT_EQ(disp.Open(), ecOK);
    int windowCalls = 0;
    const HWND wnd = CreateMessageWindow("PortWindow", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == TriggerTimerMsg) ++windowCalls;
        return 0;
    });
    ASSERT_NE(wnd, 0u);
    TReader<1> other;
    disp.RegisterWndTriggerHandler(wnd);
    if (c.otherHandler) disp.RegisterEventTriggerHandler(other.Event());
    // fuKeepPort and fuDisablePort both leave the window unmarked here.
    disp.UpdateHandlerFlags(c.update);

    EXPECT_TRUE(disp.SendNotify(TriggerTimerMsg, 8, 0));
    // other.Calls is 1 only when an event handler exists and the delivery runs.
    EXPECT_EQ(other.Calls, c.otherHandler && c.serviced ? 1 : 0);
    EXPECT_EQ(windowCalls, c.windowCalled ? 1 : 0);
    DestroyWindow(wnd);
}

INSTANTIATE_TEST_SUITE_P(Modes, HandlerFlagsTest,
                         ::testing::Values(FlagCase{"KeepAlone", false, fuKeepPort, false, false},
                                           FlagCase{"EnableAlone", false, fuEnablePort, true, true},
                                           FlagCase{"DisableAlone", false, fuDisablePort, false, false},
                                           FlagCase{"KeepWithOther", true, fuKeepPort, true, false},
                                           FlagCase{"EnableWithOther", true, fuEnablePort, true, true},
                                           FlagCase{"DisableWithOther", true, fuDisablePort, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Without UpdateHandlerFlags marking the port's handler installed, a lone window handler gets no
// message at all.
TEST_F(DispatcherTest, RegisteringAWindowAloneStillDeliversNothingToIt) {
    int windowCalls = 0;
    const HWND wnd = CreateMessageWindow("PortWindow", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++windowCalls;
        return 0;
    });
    Disp.RegisterWndTriggerHandler(wnd);
    Disp.SendNotify(TriggerTimerMsg, 8, 0);
    EXPECT_EQ(windowCalls, 0);
    DestroyWindow(wnd);
}

// A window handler that has not started when the limit runs out is withdrawn: it never runs, and
// the tail moves only by what the other handlers read.
TEST_F(DispatcherTest, WindowHandlerThatDoesNotAnswerInTimeNeverRuns) {
    // The window-handler limit is set with a free function, so it is not tied to Disp and is set
    // back to 3000 after the delivery.
    SetWndHandlerTimeoutForTesting(100);
    Arrive(Pattern(10));
    std::atomic<HWND> wnd{0};
    std::atomic<bool> ran{false};
    std::atomic<bool> release{false};
    std::thread windowThread([&] {
        // The window is created on its own thread, which then does not process messages until
        // released. The delivery's message cannot start before the limit runs out.
        wnd = CreateMessageWindow("SlowWindow", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == TriggerAvailMsg) {
                ran = true;
                std::string s(10, '\0');
                Disp.GetBlock(s.data(), 10);
            }
            return 0;
        });
        while (!release) Sleep(5); // busy elsewhere: serves nothing
        // Messages are processed only after the delivery has already given up on this window.
        ProcessMessages();
        DestroyWindow(wnd);
    });
    while (wnd == 0u) Sleep(1);

    TReader<1> r;
    r.Body = [&](UINT, UINT, int) { Take(3); };
    Disp.RegisterEventTriggerHandler(r.Event());
    Disp.RegisterWndTriggerHandler(wnd);
    Disp.UpdateHandlerFlags(fuEnablePort);
    // Handler r reads 3 of the 10 announced bytes, and the withdrawn window reads nothing, so
    // SendNotify reports false.
    EXPECT_FALSE(Disp.SendNotify(TriggerAvailMsg, 10, 0));
    release = true;
    windowThread.join();
    SetWndHandlerTimeoutForTesting(3000);

    EXPECT_FALSE(ran);
    // The tail moved by r's 3 bytes only, leaving pattern offsets 3 to 9.
    EXPECT_EQ(Disp.InBuffUsed(), 7u);
    EXPECT_EQ(Take(7), Pattern(7, 3));
}

// --- Event busy -----------------------------------------------------------------------------------

TEST_F(DispatcherTest, EventBusyIsACountedHold) {
    // old receives the busy state from before each call. Two takes need two releases, and an extra
    // release leaves the count at zero.
    bool old = true;
    Disp.SetEventBusy(old, true);
    EXPECT_FALSE(old);
    Disp.SetEventBusy(old, true);
    EXPECT_TRUE(old);
    Disp.SetEventBusy(old, false);
    EXPECT_TRUE(old);
    EXPECT_TRUE(Disp.EventBusy()) << "one hold is left";
    Disp.SetEventBusy(old, false);
    EXPECT_TRUE(old);
    EXPECT_FALSE(Disp.EventBusy());
    Disp.SetEventBusy(old, false);
    EXPECT_FALSE(old);
    EXPECT_FALSE(Disp.EventBusy()) << "an unpaired release takes nothing";
}

// A string wait's hold is taken before the delivery. The delivery's own hold and release must not
// end it.
TEST_F(DispatcherTest, ADeliveryNeverEndsAStringWaitsHold) {
    TReader<1> r;
    TReader<2> gone;
    Disp.RegisterEventTriggerHandler(r.Event());
    Disp.RegisterEventTriggerHandler(gone.Event());
    bool old = false;
    Disp.SetEventBusy(old, true); // a string wait holds the port

    Disp.SendNotify(TriggerTimerMsg, 8, 0);
    EXPECT_EQ(r.Calls, 1);
    EXPECT_TRUE(Disp.EventBusy());

    // Still held: a deregistration only marks, and a close is deferred.
    Disp.DeregisterEventTriggerHandler(gone.Event());
    // The deregistered handler is still called, because while held, deregistration only marks the
    // record.
    Disp.SendNotify(TriggerTimerMsg, 8, 0);
    EXPECT_EQ(gone.Calls, 1);
    Arrive("xy");
    // DonePort while held only marks the close pending and leaves the dispatcher running.
    Disp.DonePort();
    EXPECT_TRUE(Disp.ClosePending());
    EXPECT_TRUE(Disp.DispatcherStarted());

    // Releasing the last hold does not finish the close by itself; DonePortPrim does.
    Disp.SetEventBusy(old, false);
    EXPECT_FALSE(Disp.EventBusy());
    Disp.DonePortPrim();
    EXPECT_FALSE(Disp.DispatcherStarted());
}

TEST_F(DispatcherTest, MarkedHandlersAreFreedWhenTheLastHoldEnds) {
    TReader<1> r;
    Disp.RegisterEventTriggerHandler(r.Event());
    bool old = false;
    Disp.SetEventBusy(old, true);
    Disp.DeregisterEventTriggerHandler(r.Event());
    // Ending the last hold frees the record marked while held.
    Disp.SetEventBusy(old, false);
    // No handler is left, so an avail notification is not delivered and leaves the bytes.
    Arrive("abc");
    EXPECT_TRUE(Disp.SendNotify(TriggerAvailMsg, 3, 0));
    EXPECT_EQ(r.Calls, 0);
    EXPECT_EQ(Disp.InBuffUsed(), 3u);
}

// --- Port list and look-up ------------------------------------------------------------------------

class TOtherDispatcher : public TMemoryDispatcher {};

// Handles are indexes into the global PortList. A destroyed dispatcher leaves a null slot that the
// next one reuses, and null slots at the end are removed.
TEST(PortListTest, HandlesReuseTheFirstFreeSlotAndTrailingSlotsGo) {
    // The list must start empty, which relies on every earlier test having destroyed its
    // dispatchers.
    ASSERT_TRUE(PortList.empty());
    auto a = std::make_unique<TMemoryDispatcher>();
    auto b = std::make_unique<TMemoryDispatcher>();
    auto c = std::make_unique<TMemoryDispatcher>();
    EXPECT_EQ(a->Handle(), 0);
    EXPECT_EQ(b->Handle(), 1);
    EXPECT_EQ(c->Handle(), 2);
    b.reset();
    EXPECT_EQ(PortList.size(), 3u);
    EXPECT_EQ(PortList[1], nullptr);
    auto d = std::make_unique<TMemoryDispatcher>();
    EXPECT_EQ(d->Handle(), 1);
    // Destroying d and then c frees slots 1 and 2, both now trailing, so only a's slot 0 remains.
    d.reset();
    c.reset();
    EXPECT_EQ(PortList.size(), 1u) << "every trailing free slot is deleted";
    a.reset();
    EXPECT_TRUE(PortList.empty());
    auto e = std::make_unique<TMemoryDispatcher>();
    EXPECT_EQ(e->Handle(), 0);
}

// Look-up matches the device id together with the object's class. A derived TOtherDispatcher
// counts as a TMemoryDispatcher, but not the reverse.
TEST(PortListTest, GetTComRecPtrFindsByDeviceIdAndClass) {
    TMemoryDispatcher a;
    TOtherDispatcher b;
    a.SetNextDeviceId(7);
    b.SetNextDeviceId(8);
    ASSERT_EQ(a.Open(), ecOK);
    ASSERT_EQ(b.Open(), ecOK);
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(7), &a);
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(8), &b) << "a derived class is of the class";
    EXPECT_EQ(GetTComRecPtr<TOtherDispatcher>(8), &b);
    EXPECT_EQ(GetTComRecPtr<TOtherDispatcher>(7), nullptr);
    // The repeated miss checks that a failed look-up does not leave a cached hit behind.
    EXPECT_EQ(GetTComRecPtr<TOtherDispatcher>(7), nullptr) << "a miss is not cached as a hit";
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(9), nullptr);
}

TEST(PortListTest, LookUpCacheFollowsClosesAndDestruction) {
    auto a = std::make_unique<TMemoryDispatcher>();
    a->SetNextDeviceId(7);
    ASSERT_EQ(a->Open(), ecOK);
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(7), a.get());
    // Destroying the dispatcher must drop it from the look-up cache, or id 7 would yield a
    // dangling pointer.
    a.reset();
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(7), nullptr) << "the cache forgets a destroyed dispatcher";

    // The device id passes to another dispatcher: the cached entry must not answer for it.
    TMemoryDispatcher b, c;
    b.SetNextDeviceId(7);
    ASSERT_EQ(b.Open(), ecOK);
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(7), &b);
    // After b closes and c opens with id 7, the look-up must find c, not the cached b.
    b.DonePort();
    c.SetNextDeviceId(7);
    ASSERT_EQ(c.Open(), ecOK);
    EXPECT_EQ(GetTComRecPtr<TMemoryDispatcher>(7), &c);
}

// --- Opening, options, data pointers -----------------------------------------------------------

TEST(InitPortTest, AppliesTheLineAndDtrRts) {
    TMemoryDispatcher disp;
    disp.SetModemLines(MS_CTS_ON | MS_DSR_ON);
    // The arguments are port, baud, DTR/RTS flags, input and output sizes, stop bits, data bits
    // and parity. Stop bits 2 is expected to map to TWOSTOPBITS.
    ASSERT_EQ(disp.InitPort("COM1", 19200, InitAssertDtr, 4096, 4096, 2, 7, EVENPARITY), ecOK);
    const DCB line = disp.DeviceDCB();
    EXPECT_EQ(line.BaudRate, 19200u);
    EXPECT_EQ(line.ByteSize, 7);
    EXPECT_EQ(line.Parity, EVENPARITY);
    EXPECT_EQ(line.StopBits, TWOSTOPBITS);
    EXPECT_EQ(line.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(line.fRtsControl, RTS_CONTROL_DISABLE);
    // Asserting DTR also clears RTS, and both are set by escape functions in this order.
    EXPECT_EQ(disp.Escapes(), (std::vector<int>{static_cast<int>(SETDTR), static_cast<int>(CLRRTS)}));
    // GetModemStatusPrim masks the modem lines with the given bits; 0xFF keeps both lines set
    // here.
    EXPECT_EQ(disp.GetModemStatusPrim(0xFF), MS_CTS_ON | MS_DSR_ON);
    EXPECT_TRUE(disp.DispatcherStarted());
    // The dispatcher is already started by InitPort, and starting it a second time throws.
    EXPECT_THROW(disp.StartDispatcher(), Exception);
}

// With automatic DTR and RTS, the device's handshake settings are kept and no escape function is
// issued.
TEST(InitPortTest, AutomaticLinesAreLeftToTheDevice) {
    TMemoryDispatcher disp;
    DCB device;
    device.BaudRate = 9600;
    device.fDtrControl = DTR_CONTROL_HANDSHAKE;
    device.fRtsControl = RTS_CONTROL_HANDSHAKE;
    disp.SetDeviceDCB(device);
    ASSERT_EQ(disp.InitPort("COM1", 38400, InitAutoDtr | InitAutoRts, 4096, 4096, 1, 8, NOPARITY), ecOK);
    EXPECT_EQ(disp.DeviceDCB().fDtrControl, DTR_CONTROL_HANDSHAKE);
    EXPECT_EQ(disp.DeviceDCB().fRtsControl, RTS_CONTROL_HANDSHAKE);
    EXPECT_TRUE(disp.Escapes().empty());
    EXPECT_EQ(disp.SetDtr(false), 1);
}

TEST(InitPortTest, TheDevicesOwnLineIsNotAppliedAgain) {
    TMemoryDispatcher disp;
    ASSERT_EQ(disp.Open(), ecOK);
    // Open() with its default line makes no SetComState call.
    EXPECT_EQ(disp.SetComStateCalls(), 0);
}

TEST(InitPortTest, FailuresCloseAndReportTheSystemError) {
    struct Case {
        int openResult;
        DWORD openError;
        DWORD setupError;
        int expected;
    };
    // An open result of -1 is reported as the negated system error, or -1 when that error is 0.
    // Other open results pass through unchanged. A setup failure after a successful open is
    // reported as the negated setup error. In every case the port is left closed with handle -1
    // and no dispatcher.
    for (const Case& c : {Case{-1, 2, 0, -2}, Case{-1, 5, 0, -5}, Case{ecOutOfMemory, 5, 0, ecOutOfMemory},
                          Case{-1, 0, 0, -1}, Case{0, 0, 87, -87}}) {
        TMemoryDispatcher disp;
        disp.FailOpen(c.openResult, c.openError);
        disp.FailSetup(c.setupError);
        EXPECT_EQ(disp.Open(), c.expected);
        EXPECT_FALSE(disp.DeviceOpen());
        EXPECT_EQ(disp.ComHandle(), -1);
        EXPECT_FALSE(disp.DispatcherStarted());
    }
}

TEST(InitSocketTest, OpensWithTheRingOnly) {
    TMemoryDispatcher disp;
    // A socket opens only the ring buffers, with no line setup and no SetComState call.
    ASSERT_EQ(disp.InitSocket(1024, 2048), ecOK);
    EXPECT_TRUE(disp.DispatcherStarted());
    EXPECT_EQ(disp.SetComStateCalls(), 0);
    disp.Receive("data");
    // A dispatch pass on a socket port moves the received bytes into the ring.
    disp.ProcessCommunications();
    EXPECT_EQ(disp.InBuffUsed(), 4u);
    EXPECT_EQ(disp.PutString("out"), ecOK);
    EXPECT_EQ(disp.TakeSent(), "out");
}

TEST_F(DispatcherTest, DataPointersTakeIndexesOneToThree) {
    int values[3] = {};
    // Indexes 0 and 4 fall outside the valid range 1 to 3, for both setting and getting.
    for (DWORD index : {0u, 4u}) {
        void* p = nullptr;
        EXPECT_EQ(Disp.SetDataPointer(&values[0], index), ecBadArgument);
        EXPECT_EQ(Disp.GetDataPointer(p, index), ecBadArgument);
    }
    for (DWORD index = 1; index <= 3; ++index)
        EXPECT_EQ(Disp.SetDataPointer(&values[index - 1], index), ecOK);
    for (DWORD index = 1; index <= 3; ++index) {
        void* p = nullptr;
        EXPECT_EQ(Disp.GetDataPointer(p, index), ecOK);
        EXPECT_EQ(p, &values[index - 1]);
    }
}

TEST_F(DispatcherTest, OptionsAreOnOnlyWhenEveryBitIs) {
    // OptionsAreOn is true only if every bit in its argument is on; turning bit 1 off fails the
    // combined check but not OptionUseEventWord alone.
    Disp.OptionsOn(OptionUseEventWord | 1);
    EXPECT_TRUE(Disp.OptionsAreOn(OptionUseEventWord | 1));
    Disp.OptionsOff(1);
    EXPECT_TRUE(Disp.OptionsAreOn(OptionUseEventWord));
    EXPECT_FALSE(Disp.OptionsAreOn(OptionUseEventWord | 1));
}

TEST_F(DispatcherTest, DispatchPassReadsTheDevice) {
    Disp.Receive("abc");
    // One dispatch pass returns 0 and pulls the device's bytes into the ring without an explicit
    // ExtractData.
    EXPECT_EQ(Disp.ProcessCommunications(), 0);
    EXPECT_EQ(Disp.InBuffUsed(), 3u);
}

} // namespace
