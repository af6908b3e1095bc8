// Data packets over a port whose device is memory: bytes in, packets out.
#include "communications/VxPacket.h"
#include "communications/tests/support/PacketCases.h"
#include "communications/tests/support/PacketRun.h"
#include "communications/tests/support/PacketSetups.h"
#include "communications/tests/support/TestPty.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxPort.h"
#include "communications/tests/support/MemoryDispatcher.h"
#include "platform/ui/Forms.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every event of every packet, as "Name:bytes".
struct TRecorder {
    // One entry per event, in the order the events arrive: "Name:data" for a delivered packet and
    // "Name timed out:data" for a time-out; tests compare the whole vector against the expected
    // list.
    std::vector<std::string> Got;
    // Optional hook run after an event is recorded; tests use it to feed more bytes, change
    // settings or delete the packet from inside a handler.
    std::function<void(TVexDataPacket*, const std::string&)> Then;
    // Thread id of each string-packet event only; time-outs add nothing here, so its length can
    // differ from Got's.
    std::vector<DWORD> Threads;

    // Records name, data and thread before calling Then, and p is not touched after Then, so a
    // hook that deletes the packet leaves nothing to read afterwards.
    void StringPacket(TObject* Sender, const std::string& Data) {
        auto* p = static_cast<TVexDataPacket*>(Sender);
        Got.push_back(p->Name() + ":" + Data);
        Threads.push_back(GetCurrentThreadId());
        if (Then) Then(p, Data);
    }
    // A time-out carries no data, so the bytes are read back from the packet through
    // GetCollectedString before the hook may delete it.
    void Timeout(TObject* Sender) {
        auto* p = static_cast<TVexDataPacket*>(Sender);
        std::string data;
        p->GetCollectedString(data);
        Got.push_back(p->Name() + " timed out:" + data);
        if (Then) Then(p, data);
    }
};

// Collects every exception routed to the application; Codes gets the EVEXException error code, or
// 0 for any other exception type, so Messages and Codes stay index-aligned.
struct TExceptions {
    std::vector<std::string> Messages;
    std::vector<int> Codes;
    void Handle(TObject*, Exception* E) {
        Messages.push_back(E->Message);
        auto* vex = dynamic_cast<EVEXException*>(E);
        Codes.push_back(vex != nullptr ? vex->ErrorCode() : 0);
    }
};

// Fixture owning one memory port, the packets made for it and the recorders; the tests drive
// dispatch by hand through Feed unless they pick the worker mode.
class PacketTest : public ::testing::Test {
public:
    void SetUp() override {
        MainThreadId(); // the test's thread is the main thread
        // Exceptions raised by handlers or by arming at open are recorded in Errors, where tests
        // check them.
        Application->OnException = TExceptionEvent::Bind<&TExceptions::Handle>(&Errors);
    }
    // Closes and waits for psClosed first, since a worker-mode port may finish closing only after
    // synchronised calls are served; packets are then deleted while their port still exists, and
    // the final Pump lets posted messages run before the hook and the pinned ticks are reset.
    void TearDown() override {
        if (Port) {
            Port->SetOpen(false);
            PumpUntil([&] { return Port->PortState() == psClosed; });
        }
        for (TVexDataPacket* p : Made) delete p;
        Made.clear();
        Port.reset();
        Pump();
        Application->OnException = nullptr;
        SetTicksForTesting(std::nullopt);
    }

    // The port is created only if the test has not made one, so a test can build a port, bind
    // packets while it is closed and open it here; ASSERT_EQ in a void helper returns from the
    // helper only, not from the test.
    void OpenPort(TMemoryDispatcher::TMode Mode = TMemoryDispatcher::TMode::Manual) {
        if (!Port) Port = std::make_unique<TMemoryPort>(Mode);
        Port->SetOpen(true);
        ASSERT_EQ(Port->PortState(), psOpen);
    }

    // Settings are applied and events bound before the port is set, and arming comes last, only
    // when s.Enabled, so the packet is armed with its settings and port in place; Made makes
    // TearDown delete it.
    TVexDataPacket* Make(const TPacketSetup& s, TVexCustomComPort* On = nullptr) {
        auto* p = new TVexDataPacket(nullptr);
        Made.push_back(p);
        ApplySetup(*p, s);
        p->OnStringPacket = TStringPacketNotifyEvent::Bind<&TRecorder::StringPacket>(&Rec);
        p->OnTimeout = TNotifyEvent::Bind<&TRecorder::Timeout>(&Rec);
        p->SetComPort(On != nullptr ? On : Port.get());
        if (s.Enabled) p->SetEnabled(true);
        return p;
    }
    // For a test that deletes a packet itself, so TearDown does not delete it a second time.
    void Forget(TVexDataPacket* p) { std::erase(Made, p); }

    // Bytes reach the device and one dispatch pass runs.
    void Feed(const std::string& Bytes) {
        Port->Device()->Receive(Bytes);
        // Each Feed is one arrival, matched in its own pass; the split tests count arrivals this
        // way.
        Port->ProcessCommunications();
    }

    // A fixed number of message rounds, for waits on posted messages that have no condition to
    // poll.
    static void Pump() {
        for (int i = 0; i < 5; ++i) ProcessMessages();
    }
    // Serves messages and synchronised calls until Done or the time runs out.
    static bool PumpUntil(const std::function<bool()>& Done, DWORD Ms = 5000) {
        // Done is tested before each round, so an already true condition returns true at once;
        // false comes back only once the deadline has passed.
        const std::uint64_t deadline = MonotonicMs() + Ms;
        while (!Done()) {
            if (MonotonicMs() > deadline) return false;
            ProcessMessages();
            // Runs calls queued from other threads, which is how a dispatch thread's events reach
            // the main thread here.
            CheckSynchronize(1);
        }
        return true;
    }
    // The collector of the fixture's port, looked up in the global manager list.
    TVexDataPacketManager* Manager() const { return PacketManagerList->GetPortManager(Port.get()); }

    std::unique_ptr<TMemoryPort> Port;
    // Raw pointers owned by the fixture; anything deleted elsewhere must be removed with Forget.
    std::vector<TVexDataPacket*> Made;
    TRecorder Rec;
    TExceptions Errors;
};

// --- Matching -----------------------------------------------------------------------------------

class PacketMatchTest : public PacketTest, public ::testing::WithParamInterface<TPacketCase> {};

// Each arrival of the case goes through its own dispatch pass; the recorded events must equal the
// case's list exactly, with no exceptions reported.
TEST_P(PacketMatchTest, DeliversExactlyTheExpectedPackets) {
    const TPacketCase& c = GetParam();
    OpenPort();
    for (const TPacketSetup& s : c.Packets) Make(s);
    for (const std::string& bytes : c.Arrivals) Feed(bytes);
    EXPECT_EQ(Rec.Got, c.Expected) << c.What;
    EXPECT_TRUE(Errors.Messages.empty());
}

// Test names are "Case" plus the index, for example Case0, Case1, since gtest names must be plain
// identifiers.
INSTANTIATE_TEST_SUITE_P(Conditions, PacketMatchTest, ::testing::ValuesIn(MatchCases),
                         [](const ::testing::TestParamInfo<TPacketCase>& p) {
                             return "Case" + std::to_string(p.index);
                         });

class PacketSplitTest : public PacketTest, public ::testing::WithParamInterface<TPacketCase> {};

// However the bytes are split into arrivals, the same packets come in the same order.
TEST_P(PacketSplitTest, EverySplitDeliversTheSame) {
    // The arrivals are joined into one stream; for a 4-byte stream the loop below checks cuts at
    // 1, 2 and 3, after the whole stream and before the byte-by-byte run.
    const TPacketCase& c = GetParam();
    std::string stream;
    for (const std::string& bytes : c.Arrivals) stream += bytes;
    EXPECT_EQ(RunPackets(c.Packets, {stream}), c.Expected) << c.What << ", whole";
    for (std::size_t at = 1; at < stream.size(); ++at)
        EXPECT_EQ(RunPackets(c.Packets, SplitAt(stream, at)), c.Expected)
            << c.What << ", cut before byte " << at;
    EXPECT_EQ(RunPackets(c.Packets, Bytewise(stream)), c.Expected) << c.What << ", byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Conditions, PacketSplitTest, ::testing::ValuesIn(MatchCases),
                         [](const ::testing::TestParamInfo<TPacketCase>& p) {
                             return "Case" + std::to_string(p.index);
                         });

// "noise<POP" is 9 bytes, five of noise and four of a possible start, and all 9 are still held;
// once the packet completes, the leading noise and the trailing "tail" are gone too.
TEST_F(PacketTest, BytesThatBeginNoMatchLeaveTheCollector) {
    OpenPort();
    Make(PopUpPckt);
    Feed("noise<POP");
    EXPECT_EQ(Manager()->CollectedLength(), 9); // a partial start match keeps them
    Feed("UPMSG>x</POPUPMSG>tail");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt:x"});
    EXPECT_EQ(Manager()->CollectedLength(), 0);
}

TEST_F(PacketTest, APacketCollectedOverManyArrivalsComesWhole) {
    OpenPort();
    Make(Between("<", ">"));
    std::string body;
    // 102400 bytes of a to z repeating, fed as 100 arrivals of 1024 between the "<" and ">"
    // arrivals, so the packet spans 102 passes.
    for (int i = 0; i < 100 * 1024; ++i) body += static_cast<char>('a' + i % 26);
    Feed("<");
    for (std::size_t at = 0; at < body.size(); at += 1024) Feed(body.substr(at, 1024));
    Feed(">");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:<" + body + ">"}); // strings included
}

TEST_F(PacketTest, CapturingPacketKeepsOthersFromMatching) {
    OpenPort();
    TVexDataPacket* popup = Make(PopUpPckt);
    TVexDataPacket* response = Make(ResponseDPkt);
    // Enabling the response packet takes the port's capture at once, before any byte arrives.
    response->SetEnabled(true);
    EXPECT_EQ(response->Mode(), dpCollecting);
    EXPECT_EQ(Manager()->Capture(), response);
    EXPECT_EQ(popup->Mode(), dpWaitStart);
    // The capturing packet takes all of these bytes, so the pop-up's start string is never seen.
    Feed("<POPUPMSG>");
    EXPECT_EQ(popup->Mode(), dpWaitStart); // saw nothing
    Feed("#");
    EXPECT_EQ(Manager()->Capture(), nullptr);
    EXPECT_FALSE(response->Enabled()); // AutoEnable False
    Feed("<POPUPMSG>z</POPUPMSG>");
    // The response packet delivered the ten captured bytes plus its "#", and only the bytes after
    // the capture ended reached the pop-up.
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"ResponseDPkt:<POPUPMSG>#", "PopUpPckt:z"}));
}

TEST_F(PacketTest, AnyDataPacketWaitsForTheCaptureToEnd) {
    OpenPort();
    Make(Between("<", ">"));
    // An any-data packet ending at a size of 2; it is made disabled so it can be enabled while
    // another packet holds the capture.
    TPacketSetup any = AnyData({ecPacketSize}, "", 2);
    any.Name = "Any";
    any.Enabled = false;
    TVexDataPacket* p = Make(any);
    Feed("<ab");
    p->SetEnabled(true); // the capture is taken: it waits
    EXPECT_EQ(p->Mode(), dpIdle);
    // "c>" completes "<abc>", which frees the capture; the waiting packet then takes "xy" as its
    // two bytes and "z" is left over.
    Feed("c>xyz");
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"P:<abc>", "Any:xy"}));
}

TEST_F(PacketTest, StringPacketAndDataPacketSeeTheSameBytes) {
    OpenPort();
    TVexDataPacket* p = Make(PopUpPckt);
    std::string viaData;
    struct TData {
        std::string* Into;
        void Packet(TObject*, void* Data, int Size) { Into->assign(static_cast<char*>(Data), Size); }
    } sink{&viaData};
    p->OnPacket = TPacketNotifyEvent::Bind<&TData::Packet>(&sink);
    // The length is given explicitly because the literal holds a NUL: 10 bytes of start tag, 3 of
    // payload and 11 of end tag make 24.
    Feed(std::string("<POPUPMSG>a\0b</POPUPMSG>", 24));
    EXPECT_EQ(viaData, std::string("a\0b", 3));
    // 13 bytes: "PopUpPckt:" is 10 plus the 3 payload bytes with their NUL.
    EXPECT_EQ(Rec.Got, std::vector<std::string>{std::string("PopUpPckt:a\0b", 13)});
    std::string after;
    p->GetCollectedString(after);
    EXPECT_EQ(after, ""); // the bytes have left the collector
}

TEST_F(PacketTest, AutoEnableFalseDeliversOnce) {
    OpenPort();
    TPacketSetup s = StartOnly("OK");
    s.AutoEnable = false;
    TVexDataPacket* p = Make(s);
    // The first "OK" disables the packet, so the second one in the same arrival is not delivered.
    Feed("OK OK");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:OK"});
    EXPECT_FALSE(p->Enabled());
    // Re-enabling by hand arms it for one more delivery.
    p->SetEnabled(true);
    Feed("OK");
    EXPECT_EQ(Rec.Got.size(), 2u);
}

TEST_F(PacketTest, BytesArrivingDuringAHandlerAreMatchedAfterIt) {
    OpenPort();
    Make(PopUpPckt);
    bool first = true;
    // The first flag makes the hook feed only once; without it every delivery would feed again
    // from inside its own handler.
    Rec.Then = [&](TVexDataPacket*, const std::string&) {
        if (!first) return;
        first = false;
        // The dispatcher is busy delivering: this pass only fills its ring.
        Feed("<POPUPMSG>second</POPUPMSG>");
    };
    Feed("<POPUPMSG>first</POPUPMSG>");
    // The nested bytes are delivered after the current packet, in arrival order, with none lost.
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"PopUpPckt:first", "PopUpPckt:second"}));
}

TEST_F(PacketTest, SettingTheEndStringRearmsAnEnabledPacket) {
    OpenPort();
    TVexDataPacket* p = Make(Between("<", ">"));
    Feed("<ab");
    p->SetEndString("]"); // the partial packet is dropped with the old arming
    // After the change "c]" has no start "<" before it and is dropped; "<d]" is a full packet
    // under the new end string.
    Feed("c]<d]");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:<d]"});
}

// --- Property errors ----------------------------------------------------------------------------

struct TErrorCase {
    // Label printed for the case and used in failure messages.
    const char* What;
    TPacketSetup Setup;
    // Expected error code and message carried by the EInvalidProperty raised on arming.
    int Code;
    const char* Text;
};

// Lets gtest print the case's label instead of the struct's raw bytes when a case fails.
void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << c.What;
}

class PacketErrorTest : public PacketTest, public ::testing::WithParamInterface<TErrorCase> {};

// FAIL returns from the test, so the disabled check below runs only after the expected exception
// was caught.
TEST_P(PacketErrorTest, ArmingRaisesAndLeavesThePacketDisabled) {
    const TErrorCase& c = GetParam();
    OpenPort();
    TPacketSetup s = c.Setup;
    // Made disabled so that Make does not arm it; the arming inside the try is the one under test.
    s.Enabled = false;
    TVexDataPacket* p = Make(s);
    try {
        p->SetEnabled(true);
        FAIL() << c.What << ": no exception";
    } catch (const EInvalidProperty& e) {
        EXPECT_EQ(e.ErrorCode(), c.Code) << c.What;
        EXPECT_EQ(e.Message, c.Text) << c.What;
    }
    EXPECT_FALSE(p->Enabled());
}

// The lone backslash reports the same code as an empty start string, and a negative size the same
// code as zero.
INSTANTIATE_TEST_SUITE_P(
    Settings, PacketErrorTest,
    ::testing::Values(
        TErrorCase{"empty start string", StartOnly(""), ecStartStringEmpty, "Start string is empty"},
        TErrorCase{"a lone backslash matches nothing", StartOnly("\\"), ecStartStringEmpty,
                   "Start string is empty"},
        TErrorCase{"size below the start string",
                   [] {
                       // A 3-byte start string with a packet size of 2.
                       TPacketSetup s = StartOnly("ABC");
                       s.End = {ecPacketSize};
                       s.Size = 2;
                       return s;
                   }(),
                   ecPacketSmallerThanStart, "Packet size cannot be smaller than start string"},
        TErrorCase{"any data without an end", AnyData({}, ""), ecNoEndCondition,
                   "CharCount packets must have an end-condition"},
        TErrorCase{"empty end string", Between("A", ""), ecEndStringEmpty, "End string is empty"},
        TErrorCase{"size zero", AnyData({ecPacketSize}, "", 0), ecPacketSizeZero,
                   "Packet size cannot be zero"},
        TErrorCase{"negative size", AnyData({ecPacketSize}, "", -4), ecPacketSizeZero,
                   "Packet size cannot be zero"}),
    [](const ::testing::TestParamInfo<TErrorCase>& p) { return "Case" + std::to_string(p.index); });

TEST_F(PacketTest, SettingsAreCheckedOnlyWhenThePortIsOpen) {
    // The port is made but not opened, so the packets below are bound to a closed port.
    Port = std::make_unique<TMemoryPort>();
    TVexDataPacket* bad = Make(StartOnly("")); // armed while closed: nothing to check yet
    EXPECT_TRUE(bad->Enabled());
    Make(StartOnly("OK"));
    // Opening does not throw here: OpenPort's own state check passes, and the error is reported
    // through the application's exception hook.
    OpenPort();
    // The bad packet is reported and disabled, the port opens and the others match.
    EXPECT_EQ(Errors.Codes, std::vector<int>{ecStartStringEmpty});
    EXPECT_FALSE(bad->Enabled());
    Feed("OK");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:OK"});
}

// --- Time-outs ----------------------------------------------------------------------------------

TEST_F(PacketTest, TimeOutHandsOverWhatCameAfterTheStartAndDisables) {
    // Ticks are pinned so the time-out can be stepped: nothing at 1099 and a time-out at 1101 put
    // the expiry between 99 and 101 ticks after the start at 1000.
    SetTicksForTesting(1000);
    OpenPort();
    TVexDataPacket* popup = Make(PopUpPckt);
    Feed("<POPUPMSG>half");
    SetTicksForTesting(1099);
    Port->ProcessCommunications();
    EXPECT_TRUE(Rec.Got.empty());
    SetTicksForTesting(1101);
    Port->ProcessCommunications();
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt timed out:half"});
    EXPECT_FALSE(popup->Enabled()); // whatever AutoEnable says
    EXPECT_EQ(Manager()->CollectedLength(), 0);
    // A complete packet after the time-out is not delivered, because the time-out left the packet
    // disabled.
    Feed("<POPUPMSG>x</POPUPMSG>");
    EXPECT_EQ(Rec.Got.size(), 1u);
}

TEST_F(PacketTest, TimeOutWithoutFlushKeepsTheBytesForTheOthers) {
    SetTicksForTesting(1000);
    OpenPort();
    // An any-data packet ending at "#" with a time-out of 10 ticks; the end string never arrives.
    TPacketSetup any = AnyData({ecString}, "#");
    any.Name = "Any";
    any.TimeOut = 10;
    TVexDataPacket* p = Make(any);
    // Without flushing, the bytes this packet held stay in the collector after its time-out.
    p->SetFlushOnTimeout(false);
    Make(StartOnly("OK"));
    Feed("xxOK");
    // 11 ticks after the start, past the 10-tick time-out.
    SetTicksForTesting(1011);
    Port->ProcessCommunications();
    // The time-out comes first, and only then does the "OK" that the any-data packet had held
    // match the other packet.
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"Any timed out:xxOK", "P:OK"}));
}

TEST_F(PacketTest, ZeroTimeOutNeverTimesOut) {
    SetTicksForTesting(1000);
    OpenPort();
    TPacketSetup s = PopUpPckt;
    s.TimeOut = 0;
    Make(s);
    Feed("<POPUPMSG>a");
    // 100000 ticks later a time-out of 0 still has not fired, and the packet completes normally.
    SetTicksForTesting(1000 + 100000);
    Port->ProcessCommunications();
    Feed("</POPUPMSG>");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt:a"});
}

// --- Handlers that pump, close, free ------------------------------------------------------------

TEST_F(PacketTest, DataStaysPutWhileTheHandlerPumpsAndClosesThePort) {
    OpenPort();
    TVexDataPacket* p = Make(PopUpPckt);
    std::string before, after;
    struct TSink {
        std::function<void(void*, int)> Body;
        void Packet(TObject*, void* Data, int Size) { Body(Data, Size); }
    } sink;
    // The handler adds 9000 bytes, pumps, closes the port and pumps again; Data is read before and
    // after, to show that the buffer handed to the handler stays in place throughout.
    sink.Body = [&](void* Data, int Size) {
        before.assign(static_cast<char*>(Data), Size);
        Feed(std::string(9000, 'x')); // more than the collector's first block
        Pump();
        Port->SetOpen(false); // the collector is disabled under the handler
        Pump();
        after.assign(static_cast<char*>(Data), Size);
    };
    p->OnPacket = TPacketNotifyEvent::Bind<&TSink::Packet>(&sink);
    Feed("<POPUPMSG>payload</POPUPMSG>");
    EXPECT_EQ(before, "payload");
    EXPECT_EQ(after, "payload");
    PumpUntil([&] { return Port->PortState() == psClosed; });
    EXPECT_EQ(Port->PortState(), psClosed);
    EXPECT_TRUE(p->Enabled()); // Enabled survives the close

    // Without the sink the second delivery only reaches the recorder; the first delivery was
    // recorded too, so the string event still ran after a handler that closed the port.
    p->OnPacket = nullptr;
    OpenPort();
    Feed("<POPUPMSG>again</POPUPMSG>");
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"PopUpPckt:payload", "PopUpPckt:again"}));
}

TEST_F(PacketTest, PacketFreedInItsOwnHandler) {
    OpenPort();
    // Both packets are named P and Q by their setups; only the first is deleted in its handler.
    TVexDataPacket* doomed = Make(StartOnly("AB"));
    TPacketSetup other = StartOnly("CD");
    other.Name = "Q";
    Make(other);
    Rec.Then = [&](TVexDataPacket* p, const std::string&) {
        if (p != doomed) return;
        Forget(p);
        delete p;
    };
    // "ABCDAB" gives P:AB and Q:CD; the last "AB" finds no packet, since the deleted one is gone.
    Feed("ABCDAB");
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"P:AB", "Q:CD"}));
    Feed("CD");
    // "CD" adds one more Q event, so the deleted packet left the other working.
    EXPECT_EQ(Rec.Got.size(), 3u);
}

TEST_F(PacketTest, PortFreedInsideAPacketHandler) {
    OpenPort();
    const int before = PacketManagerList->Count();
    TVexDataPacket* p = Make(PopUpPckt);
    // The dispatcher is taken before the test starts, because the handler destroys the port and
    // Port is null afterwards.
    auto* disp = static_cast<TStepDispatcher*>(Port->GetDispatcher());
    std::string after;
    struct TSink {
        std::function<void(void*, int)> Body;
        void Packet(TObject*, void* Data, int Size) { Body(Data, Size); }
    } sink;
    sink.Body = [&](void* Data, int Size) {
        Port.reset();
        after.assign(static_cast<char*>(Data), Size);
    };
    p->OnPacket = TPacketNotifyEvent::Bind<&TSink::Packet>(&sink);
    disp->Receive("<POPUPMSG>gone</POPUPMSG>");
    // Receive and dispatch go through the dispatcher directly for the same reason.
    disp->ProcessCommunications(); // the port is gone when it returns; its dispatcher lingers
    EXPECT_EQ(after, "gone");
    EXPECT_EQ(p->ComPort(), nullptr);
    // The collector of the destroyed port frees itself through posted messages, so the count
    // returns only after pumping.
    PumpUntil([&] { return PacketManagerList->Count() == before; });
    EXPECT_EQ(PacketManagerList->Count(), before);
}

TEST_F(PacketTest, PacketFreedInItsTimeOutHandler) {
    SetTicksForTesting(1000);
    OpenPort();
    TVexDataPacket* doomed = Make(PopUpPckt);
    Make(StartOnly("OK"));
    Rec.Then = [&](TVexDataPacket* p, const std::string&) {
        if (p != doomed) return;
        Forget(p);
        delete p;
    };
    // The pop-up starts and captures, so the "OK" after its start is held by it rather than
    // matched.
    Feed("<POPUPMSG>OK");
    // 200 ticks later the pop-up times out, and its handler deletes it.
    SetTicksForTesting(1200);
    Port->ProcessCommunications();
    Feed("OK");
    // After the time-out exactly one "OK" event is recorded, so the delete inside the time-out
    // handler left the other packet working.
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"PopUpPckt timed out:OK", "P:OK"}));
}

TEST_F(PacketTest, HandlerExceptionGoesToTheApplicationAndTheDeliveryCompletes) {
    OpenPort();
    TVexDataPacket* p = Make(StartOnly("OK"));
    struct TThrower {
        int Calls = 0;
        void Packet(TObject*, void*, int) {
            ++Calls;
            // Each delivery throws from OnPacket.
            throw Exception("handler failed");
        }
    } thrower;
    p->OnPacket = TPacketNotifyEvent::Bind<&TThrower::Packet>(&thrower);
    Feed("OKOK");
    // Both "OK"s are delivered although the first handler threw, so a failing handler stops
    // neither the pass nor the next match.
    EXPECT_EQ(thrower.Calls, 2);
    EXPECT_TRUE(Rec.Got.empty()); // a failing OnPacket skips OnStringPacket
    EXPECT_EQ(Errors.Messages, (std::vector<std::string>{"handler failed", "handler failed"}));
    // Both exceptions reach the application hook and the collector is emptied.
    EXPECT_EQ(Manager()->CollectedLength(), 0);
}

TEST_F(PacketTest, RearmingInsideTheHandlerWaitsForItsEnd) {
    OpenPort();
    // Two-byte packets with no re-arming, so only the handler re-arms it.
    TPacketSetup s = AnyData({ecPacketSize}, "", 2);
    s.AutoEnable = false;
    TVexDataPacket* p = Make(s);
    Rec.Then = [&](TVexDataPacket* packet, const std::string& data) {
        if (data != "ab") return;
        // The handler asks for three bytes next time and re-enables the packet.
        packet->SetPacketSize(3);
        packet->SetEnabled(true); // deferred: the packet still sees nothing during the handler
        EXPECT_EQ(packet->Mode(), dpIdle);
    };
    Feed("abcde");
    // "abcde" splits as "ab" then "cde" under the new size; after "cde" the hook does nothing, so
    // the packet stays disabled.
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"P:ab", "P:cde"}));
    EXPECT_FALSE(p->Enabled());
}

TEST_F(PacketTest, BadSettingsMadeInAHandlerAreReportedWhenItEnds) {
    OpenPort();
    TVexDataPacket* p = Make(StartOnly("OK"));
    Make(Between("<", ">"));
    Rec.Then = [&](TVexDataPacket* packet, const std::string&) {
        // Sets an empty start string only on the start-only packet, which re-arms after its
        // handler.
        if (packet == p) packet->SetStartString(""); // takes effect when it is armed again
    };
    Feed("OK<a>OK");
    // The error is raised when the packet re-arms after its handler, and it leaves the packet
    // disabled.
    EXPECT_EQ(Errors.Codes, std::vector<int>{ecStartStringEmpty}); // once: the packet is disabled
    EXPECT_FALSE(p->Enabled());
    // Both packets are named P; the second "OK" is not delivered because the first packet is
    // disabled.
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"P:OK", "P:<a>"}));
}

TEST_F(PacketTest, TimeOutsSurviveThePortLosingItsTriggers) {
    SetTicksForTesting(1000);
    OpenPort();
    Make(PopUpPckt);
    // With the port's triggers removed and the trigger length set to 1, the time-out still fires
    // on the next pass at 1200.
    Port->RemoveAllTriggers();
    Port->SetTriggerLength(1);
    Feed("<POPUPMSG>x");
    SetTicksForTesting(1200);
    Port->ProcessCommunications();
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt timed out:x"});
}

// --- Collectors ---------------------------------------------------------------------------------

TEST_F(PacketTest, OneCollectorPerPortFreedAfterItsLastPacketLeaves) {
    OpenPort();
    const int before = PacketManagerList->Count();
    TVexDataPacket* a = Make(StartOnly("A"));
    TVexDataPacket* b = Make(StartOnly("B"));
    // Both packets on one port share a single collector, and the list grows by exactly one.
    EXPECT_EQ(a->Manager(), b->Manager());
    EXPECT_EQ(PacketManagerList->Count(), before + 1);
    a->SetComPort(nullptr);
    b->SetComPort(nullptr);
    // The collector's freeing is posted; rebinding before Pump lets that message run while the
    // collector has a packet again, so it survives.
    b->SetComPort(Port.get()); // back before the collector's message is handled
    Pump();
    ASSERT_EQ(PacketManagerList->Count(), before + 1);
    EXPECT_EQ(b->Manager(), Manager());
    Feed("B");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:B"});
    // Once the last packet leaves and messages run, the collector is freed and the count returns.
    b->SetComPort(nullptr);
    Pump();
    EXPECT_EQ(PacketManagerList->Count(), before);
}

TEST_F(PacketTest, PortDestroyedUnderItsPackets) {
    OpenPort();
    const int before = PacketManagerList->Count();
    TVexDataPacket* p = Make(PopUpPckt);
    Feed("<POPUPMSG>par");
    // Destroying the port mid-packet unbinds the packet and drops its manager right away; the
    // collector itself goes only after Pump.
    Port.reset();
    EXPECT_EQ(p->ComPort(), nullptr);
    EXPECT_EQ(p->Manager(), nullptr);
    Pump();
    EXPECT_EQ(PacketManagerList->Count(), before);
    // A new port, possibly at the same address, gets a fresh collector; the packet, disarmed when
    // its port went, is armed when the new one opens.
    Port = std::make_unique<TMemoryPort>();
    p->SetComPort(Port.get());
    OpenPort();
    Feed("<POPUPMSG>new</POPUPMSG>");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt:new"});
}

// Binding arms nothing: a packet enabled while it had no port waits on its new, open port until it
// is armed.
TEST_F(PacketTest, BindingDoesNotArm) {
    // The packet is made disabled, unbound, then enabled while it has no port, so it is enabled
    // but idle.
    OpenPort();
    TPacketSetup setup = StartOnly("OK");
    setup.Enabled = false;
    TVexDataPacket* p = Make(setup);
    p->SetComPort(nullptr);
    p->SetEnabled(true);
    EXPECT_EQ(p->Mode(), dpIdle);
    // Binding to an open port leaves it enabled but idle, so "OK" below is not matched.
    p->SetComPort(Port.get());
    EXPECT_TRUE(p->Enabled());
    EXPECT_EQ(p->Mode(), dpIdle);
    Feed("OK");
    EXPECT_TRUE(Rec.Got.empty());

    // Only a fresh arming, here a disable then enable, moves it to waiting for its start.
    p->SetEnabled(false);
    p->SetEnabled(true);
    EXPECT_EQ(p->Mode(), dpWaitStart);
    Feed("OK");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:OK"});
}

// Binding disarms nothing and re-arms nothing: an armed packet moved to another port goes on
// matching there with what it was armed with (a start string changed since takes effect at the
// next arming), and its old port's collector keeps no capture for it.
TEST_F(PacketTest, BindingDoesNotDisarm) {
    OpenPort();
    auto second = std::make_unique<TMemoryPort>();
    second->SetOpen(true);
    ASSERT_EQ(second->PortState(), psOpen);
    // Same as Feed but for the second port.
    const auto feedSecond = [&](const std::string& Bytes) {
        second->Device()->Receive(Bytes);
        second->ProcessCommunications();
    };

    TVexDataPacket* p = Make(StartOnly("AB"));
    // Changed while armed, so the packet keeps matching "AB" until it is next armed.
    p->SetStartString("XY");
    p->SetComPort(second.get());
    EXPECT_EQ(p->Mode(), dpWaitStart);
    // On the second port "XY" is ignored and "AB" is delivered, as armed.
    feedSecond("XYAB");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:AB"});
    Rec.Got.clear();

    // Collecting on the first port (holding its capture) when it leaves: the other packet of that
    // port gets the bytes the capture withheld, and the packet starts again on the second port.
    TPacketSetup tagged = Between("<", ">");
    tagged.Name = "T";
    TVexDataPacket* t = Make(tagged);
    TVexDataPacket* b = Make(StartOnly("b"));
    // "<ab" puts T in collecting with the first port's capture; "b" waits behind it.
    Feed("<ab");
    ASSERT_EQ(t->Mode(), dpCollecting);
    EXPECT_TRUE(Rec.Got.empty());
    // Leaving releases the capture, and b at once matches the "b" from the withheld bytes.
    t->SetComPort(second.get());
    EXPECT_EQ(Manager()->Capture(), nullptr);
    EXPECT_EQ(t->Mode(), dpWaitStart);
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:b"});
    // T starts over on the second port, so "c>" is dropped and only "<d>" is delivered.
    feedSecond("c><d>");
    Feed("b");
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"P:b", "T:<d>", "P:b"}));
    EXPECT_EQ(b->Manager(), Manager());

    // The same for a packet that collects any data: it takes the new port's capture with its
    // first byte there.
    auto* any = Make(AnyData({ecString}, "#"));
    any->SetName("Any");
    // An any-data packet is collecting from the moment it is armed, without a start string.
    ASSERT_EQ(any->Mode(), dpCollecting);
    Feed("x");
    any->SetComPort(second.get());
    EXPECT_EQ(Manager()->Capture(), nullptr);
    // The "x" from the first port is not carried over; only the bytes that came on the second port
    // are delivered.
    feedSecond("yz#");
    EXPECT_EQ(Rec.Got.back(), "Any:yz#");
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(PacketTest, PacketsOwnedWithThePortGoTogether) {
    // The form owns both the port and the packet, so deleting it frees them together.
    auto* form = new TComponent(nullptr);
    auto* port = new TMemoryPort();
    form->InsertComponent(port);
    auto* p = new TVexDataPacket(form);
    p->SetStartString("OK");
    p->SetComPort(port);
    port->SetOpen(true);
    p->SetEnabled(true);
    const int before = PacketManagerList->Count();
    delete form;
    Pump();
    // After the form goes and messages run, the port's collector is gone as well.
    EXPECT_EQ(PacketManagerList->Count(), before - 1);
}

// A packet without a port takes the first one made on its owner after it.
TEST(PacketOnAnOwner, TakesThePortMadeOnItsOwnerAfterIt) {
    {
        // The form is a local of this scope, so it frees the packet and both ports at the closing
        // brace.
        TComponent form(nullptr);
        auto* p = new TVexDataPacket(&form);
        auto* port = new TVexComPort(&form);
        // The binding to the new port happens in message handling, hence the ProcessMessages
        // before the check.
        ProcessMessages();
        EXPECT_EQ(p->ComPort(), port);
        new TVexComPort(&form);
        ProcessMessages();
        EXPECT_EQ(p->ComPort(), port) << "one is enough";
    }
    ProcessMessages(); // the port's collector frees itself once its last packet left
}

TEST_F(PacketTest, ClosingDisarmsAndOpeningArmsAgain) {
    OpenPort();
    TVexDataPacket* p = Make(PopUpPckt);
    // A partial packet that the close below throws away.
    Feed("<POPUPMSG>lost");
    Port->SetOpen(false);
    EXPECT_EQ(p->Mode(), dpIdle);
    EXPECT_TRUE(p->Enabled());
    EXPECT_EQ(Manager()->CollectedLength(), 0);
    // Reopening re-arms the still enabled packet, so the stray end tag is ignored and the next
    // full packet is delivered.
    OpenPort();
    EXPECT_EQ(p->Mode(), dpWaitStart);
    Feed("</POPUPMSG><POPUPMSG>kept</POPUPMSG>");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt:kept"});
}

TEST_F(PacketTest, ClosingDuringACaptureDeliversNothing) {
    OpenPort();
    // Every packet of the Switcher(true) setups is made and armed on the fixture's port.
    for (const TPacketSetup& s : Switcher(true)) Make(s);
    Feed("<POPUPMSG>inside the reply</POPUPMSG>"); // the reply's, which never ends
    Port->SetOpen(false); // the capture is dropped with the bytes, not offered to the pop-up
    EXPECT_TRUE(Rec.Got.empty());
    EXPECT_EQ(Manager()->CollectedLength(), 0);
}

TEST_F(PacketTest, LoadedArmsWhatWasEnabledWhileLoading) {
    OpenPort();
    TComponent form(nullptr);
    // The packet is owned by the form, not listed in Made, and goes when the form does at the end
    // of the test.
    auto* p = new TVexDataPacket(&form);
    form.BeginLoading();
    p->SetName("P");
    p->SetStartString("OK");
    p->SetComPort(Port.get());
    p->OnStringPacket = TStringPacketNotifyEvent::Bind<&TRecorder::StringPacket>(&Rec);
    // Enabled during loading, it stays idle until loading ends.
    p->SetEnabled(true);
    EXPECT_EQ(p->Mode(), dpIdle);
    form.EndLoading();
    EXPECT_EQ(p->Mode(), dpWaitStart);
    Feed("OK");
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"P:OK"});
}

TEST_F(PacketTest, DispatchLogRecordsPacketEvents) {
    OpenPort();
    Port->SetLogging(tlOn);
    Make(PopUpPckt);
    Feed("<POPUPMSG>logged</POPUPMSG>");
    const std::string file = ::testing::TempDir() + "packet_log.txt";
    // The log is written to a temp file, read whole in binary and removed before the checks.
    Port->DumpLog(file, false);
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    // Each check looks only for a substring, so the surrounding layout of the log is free.
    EXPECT_NE(text.find("Packet    Enable"), std::string::npos) << text;
    EXPECT_NE(text.find("Packet:PopUpPckt"), std::string::npos);
    EXPECT_NE(text.find("StringPacket"), std::string::npos);
    EXPECT_NE(text.find("logged"), std::string::npos);
}

// An arming is logged as it happens: the start string, then the mode the packet enters, then the
// end string.
TEST_F(PacketTest, ArmingIsLoggedInItsOrder) {
    OpenPort();
    Port->SetLogging(tlOn);
    // An any-data packet ending at a carriage return, made first so its arming is logged before
    // the pop-up's.
    Make(TPacketSetup{"AnyData", scAnyData, "", {ecString}, "\r"});
    Make(PopUpPckt);
    const std::string file = ::testing::TempDir() + "packet_order.txt";
    Port->DumpLog(file, false);
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> steps;
    // For each line, the word right after the first "Packet" is kept as the step.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        for (std::size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == "Packet") {
                steps.push_back(w[i + 1]);
                break;
            }
    }
    in.close();
    std::remove(file.c_str());
    // The any-data arming logs no StartStr, having no start string; the pop-up logs all four
    // steps.
    EXPECT_EQ(steps, (std::vector<std::string>{"Enable", "Collecting", "EndStr", "Enable", "StartStr", "Waiting",
                                               "EndStr"}));
}

// --- Waiting ------------------------------------------------------------------------------------

PacketTest* TimerTest = nullptr;
std::string TimerBytes;
// When set, the ticks are pinned before the bytes arrive.
std::optional<std::int32_t> TimerTicks;

void FeedLater(HWND, UINT, std::uintptr_t Id, DWORD) {
    // The timer is killed at once, so each SetTimer below feeds exactly once.
    KillTimer(0, Id);
    if (TimerTicks) SetTicksForTesting(*TimerTicks);
    TimerTest->Port->Device()->Receive(TimerBytes);
    TimerTest->Port->ProcessCommunications();
}

TEST_F(PacketTest, WaitForStringReturnsTheDeliveredBytes) {
    OpenPort();
    TPacketSetup s = PopUpPckt;
    s.Enabled = false;
    TVexDataPacket* p = Make(s);
    TimerTest = this;
    TimerBytes = "<POPUPMSG>waited</POPUPMSG>";
    TimerTicks.reset();
    // The timer fires 5 ms later, while WaitForString is waiting, and feeds a full packet.
    SetTimer(0, 0, 5, &FeedLater);
    std::string got;
    EXPECT_TRUE(p->WaitForString(got));
    EXPECT_EQ(got, "waited");
    // The wait leaves the packet with AutoEnable false and disabled once it returns.
    EXPECT_FALSE(p->AutoEnable());
    EXPECT_FALSE(p->Enabled());
    void* data = nullptr;
    int size = 0;
    p->GetCollectedData(data, size); // the packet's own copy
    EXPECT_EQ(std::string(static_cast<char*>(data), size), "waited");
}

TEST_F(PacketTest, WaitForPacketEndsOnTimeOut) {
    SetTicksForTesting(1000);
    OpenPort();
    TPacketSetup s = PopUpPckt;
    s.Enabled = false;
    TVexDataPacket* p = Make(s);
    TimerTest = this;
    TimerBytes = "<POPUPMSG>never closed";
    TimerTicks = 1000;
    // Two one-shot timers: the 5 ms one feeds a start without an end at tick 1000, and the 20 ms
    // one moves the ticks to 1500 and runs a pass, so the packet times out.
    SetTimer(0, 0, 5, &FeedLater);
    struct TLater {
        static void Expire(HWND, UINT, std::uintptr_t Id, DWORD) {
            KillTimer(0, Id);
            SetTicksForTesting(1500);
            TimerTest->Port->ProcessCommunications();
        }
    };
    SetTimer(0, 0, 20, &TLater::Expire);
    void* data = nullptr;
    // Preset to -1 so the check below can see that a failed wait left it alone.
    int size = -1;
    EXPECT_FALSE(p->WaitForPacket(data, size));
    EXPECT_EQ(size, -1); // untouched
    EXPECT_EQ(Rec.Got, std::vector<std::string>{"PopUpPckt timed out:never closed"});
}

TEST_F(PacketTest, WaitEndsOnAQuit) {
    OpenPort();
    TPacketSetup s = PopUpPckt;
    s.Enabled = false;
    TVexDataPacket* p = Make(s);
    // The quit is posted before the wait begins.
    PostQuitMessage(0);
    std::string got = "unchanged";
    EXPECT_FALSE(p->WaitForString(got));
    EXPECT_EQ(got, "unchanged");
    MSG quit;
    // Removing it here keeps the quit from reaching later tests.
    EXPECT_TRUE(PeekMessage(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE)); // left for the program's loop
}

// --- A port with a dispatch thread --------------------------------------------------------------

TEST_F(PacketTest, OnADispatchThreadTheEventsRunOnTheMainThread) {
    // In worker mode the device's bytes are dispatched on another thread, so no
    // ProcessCommunications is called; PumpUntil serves the synchronised events.
    Port = std::make_unique<TMemoryPort>(TMemoryDispatcher::TMode::Worker);
    Make(PopUpPckt);
    Make(ErrorDPckt);
    OpenPort();
    Port->Device()->Receive("<POPUPMSG>one</POPUPMSG>!ERR_ r");
    ASSERT_TRUE(PumpUntil([&] { return Rec.Got.size() == 2; }));
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"PopUpPckt:one", "ErrorDPckt:!ERR_ r"}));
    // Both events ran on the main thread, not on the dispatch thread.
    EXPECT_EQ(Rec.Threads, (std::vector<DWORD>{MainThreadId(), MainThreadId()}));
}

TEST_F(PacketTest, OnADispatchThreadAHandlerMayCloseThePort) {
    Port = std::make_unique<TMemoryPort>(TMemoryDispatcher::TMode::Worker);
    Make(PopUpPckt);
    OpenPort();
    std::string after;
    struct TSink {
        std::function<void(void*, int)> Body;
        void Packet(TObject*, void* Data, int Size) { Body(Data, Size); }
    } sink;
    TVexDataPacket* p = Made.back();
    sink.Body = [&](void* Data, int Size) {
        // The handler closes the port while the dispatch thread is delivering; the payload is read
        // after the close.
        Port->SetOpen(false);
        after.assign(static_cast<char*>(Data), Size);
    };
    p->OnPacket = TPacketNotifyEvent::Bind<&TSink::Packet>(&sink);
    Port->Device()->Receive("<POPUPMSG>bye</POPUPMSG>");
    ASSERT_TRUE(PumpUntil([&] { return Port->PortState() == psClosed; }));
    EXPECT_EQ(after, "bye");
}

TEST_F(PacketTest, ClosingWhileTheDispatchThreadDelivers) {
    Port = std::make_unique<TMemoryPort>(TMemoryDispatcher::TMode::Worker);
    Make(StartOnly("A"));
    OpenPort();
    // Twenty rounds of 200 bytes, each closed and reopened while it may still be in delivery,
    // waiting for the port to be open again each time.
    for (int i = 0; i < 20; ++i) {
        Port->Device()->Receive(std::string(200, 'A'));
        Port->SetOpen(false);
        Port->SetOpen(true);
        PumpUntil([&] { return Port->PortState() == psOpen; });
    }
    // A single "A" after the rounds must still give one more event, so the port still delivers.
    Port->Device()->Receive("A");
    const std::size_t seen = Rec.Got.size();
    ASSERT_TRUE(PumpUntil([&] { return Rec.Got.size() > seen; }));
}

// --- A serial port on a pseudo-terminal ---------------------------------------------------------

TEST_F(PacketTest, OverASerialPortOnAPseudoTerminal) {
    // The pseudo-terminal and the port both use number 9; AutoOpen is off so the port opens only
    // when the test opens it.
    TPty pty(9);
    TVexComPort serial(nullptr);
    serial.SetComNumber(9);
    serial.SetAutoOpen(false);
    Make(PopUpPckt, &serial);
    Make(ErrorDPckt, &serial);
    serial.SetOpen(true);
    ASSERT_EQ(serial.PortState(), psOpen);
    // The packets are sent in pieces across three writes, including noise before the first start
    // and a split start tag.
    pty.Send("noise<POPUP");
    pty.Send("MSG>serial</POPUPMSG>!ERR_ ove");
    pty.Send("r\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Rec.Got.size() == 2; }));
    EXPECT_EQ(Rec.Got, (std::vector<std::string>{"PopUpPckt:serial", "ErrorDPckt:!ERR_ over"}));
    EXPECT_EQ(Rec.Threads, (std::vector<DWORD>{MainThreadId(), MainThreadId()}));
    // The port is closed and the test waits for psClosed before the pseudo-terminal goes out of
    // scope.
    serial.SetOpen(false);
    PumpUntil([&] { return serial.PortState() == psClosed; });
}

} // namespace
