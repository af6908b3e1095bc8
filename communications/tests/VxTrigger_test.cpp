/*
 * Tests the receive, timer and status triggers of TMemoryDispatcher, an in-memory device whose
 * received bytes, modem lines, errors and output queue the tests set directly. The first part
 * drives TDataTrigger::Match one byte at a time, then feeds the same streams through a dispatcher.
 * The TriggerTest fixture registers a TRecorder as the trigger handler, and each Pass call runs
 * one DispatchPass. Later tests cover the order of delivery, the event-busy hold that a string
 * wait takes, how handles are numbered and reused, keeping triggers across a reopen, and list
 * changes made from a second thread.
 */
#include "communications/VxTrigger.h"

#include "communications/VxErrors.h"
#include "communications/VxMisc.h"
#include "communications/VxUser.h"
#include "communications/tests/support/MemoryDispatcher.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

// --- The slot matcher ---------------------------------------------------------------------------

TDataTrigger MakeTrigger(const std::string& pattern, bool ignoreCase) {
    // When case is ignored, the pattern is stored already upper-cased with TriggerUpCase. The loop
    // writes into Data without a bound, so the patterns used here are at most the 21 bytes of
    // Longest.
    TDataTrigger t;
    t.Len = static_cast<DWORD>(pattern.size());
    t.IgnoreCase = ignoreCase;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        t.Data[i] = ignoreCase ? TriggerUpCase(pattern[i]) : pattern[i];
    return t;
}

// The 1-based positions of the bytes that complete a match.
std::vector<int> Firings(TDataTrigger t, const std::string& stream) {
    // t is taken by value, so each call starts from the record's slot state as built and leaves
    // the caller's copy untouched.
    std::vector<int> at;
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (t.Match(stream[i])) at.push_back(static_cast<int>(i) + 1);
    return at;
}

// One matcher scenario: the pattern, whether case is ignored, the input, and the 1-based positions
// where Match must return true. The name becomes the test name.
struct MatchCase {
    const char* name;
    std::string pattern;
    bool ignoreCase;
    std::string stream;
    std::vector<int> firings;
};

// AddDataTrigger accepts these 21 bytes and refuses one byte more, as AdditionsCheckTheirArguments
// shows.
const std::string Longest = "abcdefghijklmnopqrstu"; // 21 bytes

class MatcherTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatcherTest, FiresWhereTheStreamCompletesTheString) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(Firings(MakeTrigger(c.pattern, c.ignoreCase), c.stream), c.firings);
}

// The same stream arriving in one read gives one data notification per firing.
TEST_P(MatcherTest, TheDispatcherNotifiesEachFiring) {
    const MatchCase& c = GetParam();
    MainThreadId();
    TMemoryDispatcher disp;
    ASSERT_EQ(disp.Open(), ecOK);
    // The call takes an explicit length, so the empty pattern can be registered too; a positive
    // handle is required even then.
    const int handle =
        disp.AddDataTriggerLen(c.pattern.data(), c.ignoreCase, static_cast<DWORD>(c.pattern.size()));
    ASSERT_GT(handle, 0);
    int notified = 0;
    struct TCounter {
        int* Count;
        // Only TriggerDataMsg is counted, so any other notification in the pass leaves the total
        // unchanged.
        void Notify(UINT Msg, UINT, int) { *Count += Msg == TriggerDataMsg ? 1 : 0; }
    } counter{&notified};
    disp.RegisterEventTriggerHandler(TVexNotifyEvent::Bind<&TCounter::Notify>(&counter));
    // The whole stream arrives in one receive, so a single DispatchPass has to deliver every
    // firing, which means one data trigger can fire several times in a pass.
    disp.Receive(c.stream);
    disp.DispatchPass();
    EXPECT_EQ(notified, static_cast<int>(c.firings.size()));
}

// Each case runs through both the bare matcher and the dispatcher. In TwentyOneBytes, the first
// match ends at 2 + 21 = 23 and the second at 23 + 3 + 21 = 47. In IgnoreCaseEightBit, the case
// fold also applies to bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatcherTest,
    ::testing::Values(
        MatchCase{"OverlapFiresAtThreeAndFive", "ABA", false, "ABABA", {3, 5}},
        // A completed match clears every slot, so the candidate begun on the fifth byte is lost.
        MatchCase{"OverlapNotAtSeven", "ABA", false, "ABABABA", {3, 5}},
        MatchCase{"StartInsidePartialMatch", "aab", false, "aaab", {4}},
        MatchCase{"RepeatedByte", "AA", false, "AAAAA", {2, 3, 5}},
        MatchCase{"AfterOtherBytes", "OK", false, "xyOK", {4}},
        MatchCase{"CaseMatters", "ok", false, "OKokOk", {4}},
        MatchCase{"IgnoreCase", "ok", true, "xOkOK", {3, 5}},
        MatchCase{"IgnoreCaseEightBit", "\xe9t\xe9", true, "\xc9T\xc9t\xe9", {3, 5}},
        MatchCase{"TwentyOneBytes", Longest, false, "xx" + Longest + "abc" + Longest, {23, 47}},
        MatchCase{"EmptyNeverMatches", "", false, "anything", {}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Dispatcher fixture -------------------------------------------------------------------------

struct TNote {
    UINT Msg;
    UINT WParam;
    int Data;
};

// Records every notification; Body runs inside the delivery.
struct TRecorder {
    std::vector<TNote> Notes;
    std::function<void(const TNote&)> Body;
    void Notify(UINT Msg, UINT wParam, int lParam) {
        // lParam is masked to its low 16 bits. For a data note this leaves the matched string's
        // length, which the handlers use to read back exactly that many bytes.
        Notes.push_back({Msg, wParam, lParam & 0xFFFF});
        // Body runs after the note is stored, so it can look at Notes.back() and call back into
        // the dispatcher (read, remove, rearm) from inside the delivery.
        if (Body) Body(Notes.back());
    }
    TVexNotifyEvent Event() { return TVexNotifyEvent::Bind<&TRecorder::Notify>(this); }
};

class TriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadId();
        ASSERT_EQ(Disp.Open(), ecOK);
        // Every test starts with an opened dispatcher and the recorder already registered as its
        // trigger handler.
        Disp.RegisterEventTriggerHandler(Rec.Event());
    }
    // Tests that fix the tick count rely on this line to hand the clock back before the next test.
    void TearDown() override { SetTicksForTesting(std::nullopt); }

    std::string Take(DWORD n) {
        std::string s(n, '\0');
        // Fails the test if GetBlock returns fewer than n bytes; handlers call this to consume
        // what a note announced.
        EXPECT_EQ(Disp.GetBlock(s.data(), n), static_cast<int>(n));
        return s;
    }
    std::vector<TNote> Pass() {
        // Earlier notes are cleared first, so the result holds only what this one pass delivered.
        Rec.Notes.clear();
        Disp.DispatchPass();
        return Rec.Notes;
    }

    TMemoryDispatcher Disp;
    TRecorder Rec;
};

// --- Receive triggers ---------------------------------------------------------------------------

TEST_F(TriggerTest, BytesBeforeTheStringAreAnnouncedFirst) {
    // With the length trigger at 1, any unread byte is announced. In "xyOK" the two bytes ahead of
    // the string come as an avail of 2, before the data note.
    Disp.ChangeLengthTrigger(1);
    const int ok = Disp.AddDataTrigger("OK", false);
    std::string readOnAvail, readOnData;
    // Each handler reads what its note announces: WParam bytes for an avail, Data bytes for a data
    // match. Because everything is consumed, the last pass is empty.
    Rec.Body = [&](const TNote& n) {
        if (n.Msg == TriggerAvailMsg) readOnAvail += Take(n.WParam);
        if (n.Msg == TriggerDataMsg) readOnData += Take(static_cast<DWORD>(n.Data));
    };
    Disp.Receive("xyOK");
    const auto notes = Pass();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].Msg, TriggerAvailMsg);
    EXPECT_EQ(notes[0].WParam, 2u);
    EXPECT_EQ(notes[0].Data, 0);
    EXPECT_EQ(notes[1].Msg, TriggerDataMsg);
    EXPECT_EQ(notes[1].WParam, static_cast<UINT>(ok));
    EXPECT_EQ(notes[1].Data, 2);
    EXPECT_EQ(readOnAvail, "xy");
    EXPECT_EQ(readOnData, "OK");
    EXPECT_TRUE(Pass().empty());
}

// Bytes announced earlier and left unread are still unread when a string arrives after them: the
// avail before the string counts from the ring's tail, whatever the length trigger.
TEST(TriggerUnread, AvailBeforeAStringCountsEveryUnreadByte) {
    MainThreadId();
    // Both length settings must give the same result. "xyO" is announced as 3 and nobody reads it.
    // After "zOK" arrives, the avail ahead of the data note counts "xyOz" as 4, not just the new
    // byte.
    for (DWORD length : {1u, 2u}) {
        SCOPED_TRACE(length);
        TMemoryDispatcher disp;
        ASSERT_EQ(disp.Open(), ecOK);
        TRecorder rec;
        disp.RegisterEventTriggerHandler(rec.Event());
        disp.ChangeLengthTrigger(length);
        const int ok = disp.AddDataTrigger("OK", false);
        disp.Receive("xyO");
        disp.DispatchPass();
        ASSERT_EQ(rec.Notes.size(), 1u);
        EXPECT_EQ(rec.Notes[0].WParam, 3u);
        rec.Notes.clear();
        disp.Receive("zOK");
        disp.DispatchPass();
        ASSERT_GE(rec.Notes.size(), 2u);
        EXPECT_EQ(rec.Notes[0].Msg, TriggerAvailMsg);
        EXPECT_EQ(rec.Notes[0].WParam, 4u) << "\"xyOz\": nobody read the first three";
        EXPECT_EQ(rec.Notes[1].Msg, TriggerDataMsg);
        EXPECT_EQ(rec.Notes[1].WParam, static_cast<UINT>(ok));
    }
}

TEST_F(TriggerTest, AvailIsAnnouncedOncePerArrivalAndAtTheLength) {
    // Traced: "abc" is 3, below 5, so nothing is announced. "de" brings the unread count to 5,
    // announced once. No new bytes means no note. "f" makes 6 and is announced because a byte
    // arrived while the count is at or above 5.
    Disp.ChangeLengthTrigger(5);
    Disp.Receive("abc");
    EXPECT_TRUE(Pass().empty()) << "fewer bytes than the length trigger";
    Disp.Receive("de");
    auto notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].WParam, 5u);
    EXPECT_TRUE(Pass().empty()) << "unread bytes are not announced again without new ones";
    Disp.Receive("f");
    notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].WParam, 6u);

    // Removing the length trigger's fixed handle stops avail notes altogether.
    EXPECT_EQ(Disp.RemoveTrigger(LengthTriggerHandle), ecOK);
    Disp.Receive("g");
    EXPECT_TRUE(Pass().empty()) << "handle 1 switches avail notifications off";
}

TEST_F(TriggerTest, LaterTriggersInTheListAreNotifiedFirst) {
    // "K" completes both triggers on the same byte. The one added later is notified first, and
    // each note's Data is the length of its own pattern: 1, then 2.
    const int first = Disp.AddDataTrigger("OK", false);
    const int second = Disp.AddDataTrigger("K", false);
    Disp.Receive("OK");
    const auto notes = Pass();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].WParam, static_cast<UINT>(second));
    EXPECT_EQ(notes[0].Data, 1);
    EXPECT_EQ(notes[1].WParam, static_cast<UINT>(first));
    EXPECT_EQ(notes[1].Data, 2);
}

TEST_F(TriggerTest, ATriggerRemovedByAHandlerIsNotNotified) {
    const int first = Disp.AddDataTrigger("OK", false);
    const int second = Disp.AddDataTrigger("K", false);
    // The older trigger is removed from inside the newer one's handler, so its match, already
    // found in this pass, must not be delivered.
    Rec.Body = [&](const TNote& n) {
        if (n.WParam == static_cast<UINT>(second)) {
            EXPECT_EQ(Disp.RemoveTrigger(first), ecOK);
        }
    };
    Disp.Receive("OK");
    const auto notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].WParam, static_cast<UINT>(second));
}

TEST_F(TriggerTest, FlushResetsPartialMatches) {
    // No length trigger is set in this test, so a pass with no completed match is empty; after the
    // flush, "K" alone completes nothing.
    Disp.AddDataTrigger("OK", false);
    Disp.Receive("O");
    EXPECT_TRUE(Pass().empty());
    Disp.FlushInBuffer();
    Disp.Receive("K");
    EXPECT_TRUE(Pass().empty());
}

// A string wait holds the port and reads outside any notification; what it took is neither matched
// nor announced afterwards.
TEST_F(TriggerTest, BytesTakenByAStringWaitAreNotMatchedAgain) {
    Disp.ChangeLengthTrigger(1);
    Disp.AddDataTrigger("OK", false);
    bool held = false;
    // While the hold is set, the pass delivers nothing. The four bytes read during the hold are
    // dropped both from matching and from later avail counts.
    Disp.SetEventBusy(held, true);
    Disp.Receive("abOK");
    Disp.DispatchPass();
    EXPECT_EQ(Take(4), "abOK");
    Disp.SetEventBusy(held, false);
    EXPECT_TRUE(Pass().empty());

    // Bytes that arrive after the hold are announced on their own: 2, not 6.
    Disp.Receive("cd");
    auto notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Msg, TriggerAvailMsg);
    EXPECT_EQ(notes[0].WParam, 2u);
    Take(2);

    // A wait that took a partly matched string leaves no half match behind.
    Disp.Receive("O");
    Pass();
    Take(1);
    Disp.SetEventBusy(held, true);
    // The "O" arriving here is taken while the hold is set. The "K" that follows must not pair
    // with it, so the pass gives only an avail.
    Disp.Receive("xO");
    Disp.DispatchPass();
    Take(2);
    Disp.SetEventBusy(held, false);
    Disp.Receive("K");
    notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Msg, TriggerAvailMsg) << "\"O\" was taken by the wait: no \"OK\"";
}

TEST_F(TriggerTest, AFullRingIsScannedAndAnnounced) {
    Disp.ChangeLengthTrigger(1);
    Disp.AddDataTrigger("END", false);
    // The filler plus "END" fills the ring exactly. The pass gives the filler's avail, then the
    // data note, then an avail of the full ring, because the recorder reads nothing.
    std::string stream(ReceiveRingSize - 3, 'x');
    stream += "END";
    Disp.Receive(stream);
    const auto notes = Pass();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].WParam, ReceiveRingSize - 3);
    EXPECT_EQ(notes[1].Msg, TriggerDataMsg);
    EXPECT_EQ(notes[2].WParam, ReceiveRingSize) << "nobody read: the whole ring is announced";
}

// --- Timer and status triggers ------------------------------------------------------------------

TEST_F(TriggerTest, TimerFiresAfterItsTicksOnceAndOnlyWhenArmed) {
    // Tick values come from SetTicksForTesting. A new timer is not armed, so it stays silent
    // however much time passes.
    SetTicksForTesting(1000);
    const int t = Disp.AddTimerTrigger();
    ASSERT_GT(t, 0);
    SetTicksForTesting(2000);
    EXPECT_TRUE(Pass().empty()) << "new timers are disarmed";

    SetTicksForTesting(1000);
    // Traced: armed at 1000 for 5 ticks, two ticks are left at 1003. It is still silent at 1005
    // and fires at 1006, so it needs more than 5 ticks to have passed.
    ASSERT_EQ(Disp.SetTimerTrigger(t, 5, true), ecOK);
    std::int32_t left = 0;
    SetTicksForTesting(1003);
    EXPECT_EQ(Disp.TimerTicksRemaining(t, left), ecOK);
    EXPECT_EQ(left, 2);
    SetTicksForTesting(1005);
    EXPECT_TRUE(Pass().empty());
    SetTicksForTesting(1006);
    auto notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Msg, TriggerTimerMsg);
    EXPECT_EQ(notes[0].WParam, static_cast<UINT>(t));
    SetTicksForTesting(1100);
    EXPECT_TRUE(Pass().empty()) << "firing disarms";

    // Re-armed with 0 ticks it runs for the ticks it had; an extension moves the expiry.
    ASSERT_EQ(Disp.SetTimerTrigger(t, 0, true), ecOK);
    ASSERT_EQ(Disp.ExtendTimer(t, 10), ecOK);
    SetTicksForTesting(1115);
    EXPECT_TRUE(Pass().empty());
    SetTicksForTesting(1116);
    EXPECT_EQ(Pass().size(), 1u);

    ASSERT_EQ(Disp.SetTimerTrigger(t, 1, true), ecOK);
    // Setting the timer disarmed right after arming it cancels the pending firing.
    ASSERT_EQ(Disp.SetTimerTrigger(t, 0, false), ecOK);
    SetTicksForTesting(5000);
    EXPECT_TRUE(Pass().empty()) << "disarmed";
}

// notYet sets up a state where the condition does not hold before arming, meet makes it hold, and
// data is the Data expected in the status note.
struct StatusCase {
    const char* name;
    DWORD type;
    WORD value;
    std::function<void(TMemoryDispatcher&)> notYet; // the condition does not hold
    std::function<void(TMemoryDispatcher&)> meet;   // now it does
    int data;
};

class StatusTriggerTest : public TriggerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTriggerTest, FiresOnceAtItsConditionAndAgainOnlyWhenRearmed) {
    const StatusCase& c = GetParam();
    const int h = Disp.AddStatusTrigger(c.type);
    ASSERT_GT(h, 0);
    // Handles are multiples of eight, and a status handle carries its type in the low three bits.
    EXPECT_EQ(static_cast<DWORD>(h) & 7, c.type) << "the handle carries the type";
    c.notYet(Disp);
    // Arming comes after notYet, so the first pass, made before meet, must stay quiet.
    ASSERT_EQ(Disp.SetStatusTrigger(h, c.value, true), ecOK);
    EXPECT_TRUE(Pass().empty());

    c.meet(Disp);
    auto notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Msg, TriggerStatusMsg);
    EXPECT_EQ(notes[0].WParam, static_cast<UINT>(h));
    EXPECT_EQ(notes[0].Data, c.data);
    // Meeting the condition again without rearming gives nothing, so firing has disarmed the
    // trigger.
    c.meet(Disp);
    EXPECT_TRUE(Pass().empty()) << "fired once; needs arming again";

    c.notYet(Disp);
    ASSERT_EQ(Disp.SetStatusTrigger(h, c.value, true), ecOK);
    c.meet(Disp);
    EXPECT_EQ(Pass().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, StatusTriggerTest,
    ::testing::Values(StatusCase{"ModemLine", stModem, ModemCts,
                                 [](TMemoryDispatcher& d) {
                                     d.ChangeModemLines(MS_DSR_ON);
                                     // The modem status is read after the lines are set to DSR
                                     // only, before the trigger is armed.
                                     d.GetModemStatus();
                                 },
                                 [](TMemoryDispatcher& d) { d.ChangeModemLines(MS_DSR_ON | MS_CTS_ON); }, 0},
                      StatusCase{"LineError", stLine, 1 | 8,
                                 [](TMemoryDispatcher& d) {
                                     d.SetDeviceErrors(CE_RXPARITY);
                                     d.RefreshStatus();
                                 },
                                 [](TMemoryDispatcher& d) { d.SetDeviceErrors(CE_OVERRUN); }, 0},
                      StatusCase{"OutputBufferFree", stOutBuffFree, 100,
                                 [](TMemoryDispatcher& d) { d.SetBytesWaitingOut(4000); },
                                 [](TMemoryDispatcher& d) { d.SetBytesWaitingOut(3896); }, 200},
                      StatusCase{"OutputBufferUsed", stOutBuffUsed, 10,
                                 [](TMemoryDispatcher& d) { d.SetBytesWaitingOut(50); },
                                 [](TMemoryDispatcher& d) { d.SetBytesWaitingOut(5); }, 5},
                      StatusCase{"OutputSent", stOutSent, 0, [](TMemoryDispatcher&) {},
                                 [](TMemoryDispatcher& d) { d.PutString("b"); }, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TriggerTest, ALineTriggerWatchesOnlyItsErrors) {
    const int h = Disp.AddStatusTrigger(stLine);
    // Only the parity bit of the mask is watched, so overrun, framing and break errors together
    // leave the trigger quiet.
    ASSERT_EQ(Disp.SetStatusTrigger(h, 2, true), ecOK); // parity
    Disp.SetDeviceErrors(CE_OVERRUN | CE_FRAME | CE_BREAK);
    EXPECT_TRUE(Pass().empty());
    Disp.SetDeviceErrors(CE_RXPARITY);
    EXPECT_EQ(Pass().size(), 1u);
}

TEST_F(TriggerTest, AStatusTriggerRearmedByItsHandlerWaitsForTheNextPass) {
    const int h = Disp.AddStatusTrigger(stOutBuffFree);
    ASSERT_EQ(Disp.SetStatusTrigger(h, 1, true), ecOK);
    // The condition holds from the start, so each pass fires once. Rearming inside the handler
    // does not fire again in the same pass, only in the next one.
    Rec.Body = [&](const TNote&) { Disp.SetStatusTrigger(h, 1, true); };
    EXPECT_EQ(Pass().size(), 1u);
    EXPECT_EQ(Pass().size(), 1u);
}

TEST_F(TriggerTest, TimersThenStatusThenReceivedData) {
    SetTicksForTesting(100);
    const int timer = Disp.AddTimerTrigger();
    Disp.SetTimerTrigger(timer, 1, true);
    const int status = Disp.AddStatusTrigger(stOutBuffFree);
    Disp.SetStatusTrigger(status, 1, true);
    Disp.ChangeLengthTrigger(1);
    Disp.Receive("z");
    // The received byte is taken in before the clock moves, and the notes are cleared so that only
    // deliveries made by CheckTriggers are counted.
    Disp.ExtractData();
    SetTicksForTesting(200);
    Rec.Notes.clear();
    // Each CheckTriggers call delivers one note, choosing timers first, then status, then received
    // data. The third call returns false, which the message ties to the avail handler reading
    // nothing.
    EXPECT_TRUE(Disp.CheckTriggers());
    EXPECT_TRUE(Disp.CheckTriggers());
    EXPECT_FALSE(Disp.CheckTriggers()) << "the avail's handler read nothing";
    ASSERT_EQ(Rec.Notes.size(), 3u);
    EXPECT_EQ(Rec.Notes[0].Msg, TriggerTimerMsg);
    EXPECT_EQ(Rec.Notes[1].Msg, TriggerStatusMsg);
    EXPECT_EQ(Rec.Notes[2].Msg, TriggerAvailMsg);
}

TEST_F(TriggerTest, NothingIsCheckedWhileEventBusy) {
    Disp.ChangeLengthTrigger(1);
    Disp.Receive("z");
    Disp.ExtractData();
    bool held = false;
    // While the hold is set, CheckTriggers delivers nothing and returns false. After release it
    // delivers the avail, still returning false because the byte stays unread.
    Disp.SetEventBusy(held, true);
    EXPECT_FALSE(Disp.CheckTriggers());
    Disp.SetEventBusy(held, false);
    EXPECT_FALSE(Disp.CheckTriggers()); // delivered, but nobody read
    EXPECT_EQ(Rec.Notes.size(), 1u);
}

// A string wait that takes the port between CheckTriggers' test of event busy and the choice (the
// hook stands for the moment where the other thread came in) keeps what would have fired: nothing
// is delivered, nothing is read, and all of it fires once the wait has let go.
TEST_F(TriggerTest, AWaitThatBeginsAfterTheBusyTestHoldsOffTheChoice) {
    SetTicksForTesting(100);
    const int timer = Disp.AddTimerTrigger();
    const int status = Disp.AddStatusTrigger(stOutBuffFree);
    // Each case arms one kind of trigger. A hook that runs at the moment CheckTriggers chooses
    // takes the hold; that check must deliver nothing and leave only the wait's hold set. After
    // release, the next check delivers the same kind.
    const int data = Disp.AddDataTrigger("\r\n%", false);
    const struct {
        const char* name;
        std::function<void()> arm;
        UINT msg;
    } cases[] = {
        {"timer",
         [&] {
             Disp.SetTimerTrigger(timer, 1, true);
             SetTicksForTesting(200);
         },
         TriggerTimerMsg},
        {"status", [&] { Disp.SetStatusTrigger(status, 1, true); }, TriggerStatusMsg},
        {"avail",
         [&] {
             Disp.ChangeLengthTrigger(1);
             Disp.Receive("\r\n");
             Disp.ExtractData();
         },
         TriggerAvailMsg},
        {"data",
         [&] {
             // With the length trigger at 0, no avail follows the match, so the single note is the
             // data note.
             Disp.ChangeLengthTrigger(0);
             Disp.Receive("\r\n%");
             Disp.ExtractData();
         },
         TriggerDataMsg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        Rec.Notes.clear();
        bool held = false;
        SetTriggerChoiceHookForTesting([&] { Disp.SetEventBusy(held, true); });
        EXPECT_FALSE(Disp.CheckTriggers());
        // The hook is cleared so that the next check, made after release, runs without
        // interference.
        SetTriggerChoiceHookForTesting({});
        EXPECT_TRUE(Rec.Notes.empty());
        EXPECT_TRUE(Disp.EventBusy()) << "only the wait's hold";
        Disp.SetEventBusy(held, false);
        EXPECT_FALSE(Disp.EventBusy());

        Disp.CheckTriggers();
        ASSERT_EQ(Rec.Notes.size(), 1u);
        EXPECT_EQ(Rec.Notes[0].Msg, c.msg);
        // The flush drops unread bytes and partial matches, so the next case starts clean.
        Disp.FlushInBuffer();
    }
    // The notes from the last case, "data", remain, so this checks that the data note names the
    // data trigger.
    EXPECT_EQ(Rec.Notes[0].WParam, static_cast<UINT>(data));
}

// --- Handles ------------------------------------------------------------------------------------

TEST_F(TriggerTest, HandlesAreMultiplesOfEightAndFoundByKind) {
    // On a fresh dispatcher, handles go up in steps of eight in order of addition, whatever the
    // kind. A status handle also adds its type, stOutSent, in the low bits.
    const int timer = Disp.AddTimerTrigger();
    const int data = Disp.AddDataTrigger("x", false);
    const int status = Disp.AddStatusTrigger(stOutSent);
    EXPECT_EQ(timer, 8);
    EXPECT_EQ(data, 16);
    EXPECT_EQ(status, 24 + 5);
    EXPECT_EQ(TVexBaseDispatcher::ClassifyStatusTrigger(status), stOutSent);

    TTriggerType kind = ttNone;
    TTriggerRecord record;
    // With false the trigger is only looked up. record is a variant that holds the record of
    // whichever kind matched.
    EXPECT_EQ(Disp.FindTriggerFromHandle(timer, false, record, kind), ecOK);
    EXPECT_EQ(kind, ttTimer);
    ASSERT_TRUE(std::holds_alternative<TTimerTrigger>(record));
    EXPECT_EQ(std::get<TTimerTrigger>(record).Handle, static_cast<DWORD>(timer));
    // Only status handles use the low three bits, so data + 3 still finds the data trigger.
    EXPECT_EQ(Disp.FindTriggerFromHandle(data + 3, false, record, kind), ecOK)
        << "a data handle's low bits are ignored";
    EXPECT_EQ(kind, ttData);
    ASSERT_TRUE(std::holds_alternative<TDataTrigger>(record));
    EXPECT_EQ(std::string(std::get<TDataTrigger>(record).Data, std::get<TDataTrigger>(record).Len), "x");
    EXPECT_EQ(Disp.FindTriggerFromHandle(status, false, record, kind), ecOK);
    EXPECT_EQ(kind, ttStatus);
    ASSERT_TRUE(std::holds_alternative<TStatusTrigger>(record));
    EXPECT_EQ(std::get<TStatusTrigger>(record).Type, stOutSent);
    // On failure, kind is reset to ttNone and record to monostate.
    EXPECT_EQ(Disp.FindTriggerFromHandle(24, false, record, kind), ecBadTriggerHandle) << "type bits belong to it";
    EXPECT_EQ(kind, ttNone);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(record));

    // Calls made for one kind reject the handles of the other kinds. TimerTicksRemaining also sets
    // its output to zero on failure.
    EXPECT_EQ(Disp.SetTimerTrigger(data, 1, true), ecBadTriggerHandle);
    EXPECT_EQ(Disp.ExtendTimer(status, 1), ecBadTriggerHandle);
    std::int32_t left = 7;
    EXPECT_EQ(Disp.TimerTicksRemaining(data, left), ecBadTriggerHandle);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(Disp.SetStatusTrigger(timer, 1, true), ecBadTriggerHandle);

    // A deleted trigger's record comes back as it was.
    ASSERT_EQ(Disp.SetTimerTrigger(timer, 18, true), ecOK);
    // With true the trigger is removed and its record is returned with its last settings, 18 ticks
    // and armed. After that the handle is unknown.
    EXPECT_EQ(Disp.FindTriggerFromHandle(timer, true, record, kind), ecOK);
    ASSERT_TRUE(std::holds_alternative<TTimerTrigger>(record));
    EXPECT_EQ(std::get<TTimerTrigger>(record).Ticks, 18u);
    EXPECT_TRUE(std::get<TTimerTrigger>(record).Armed);
    EXPECT_EQ(Disp.FindTriggerFromHandle(timer, false, record, kind), ecBadTriggerHandle);
    EXPECT_EQ(Disp.SetTimerTrigger(timer, 1, true), ecBadTriggerHandle);

    // 4000 is a multiple of eight that was never handed out, 0 is not a handle, and removing the
    // same handle twice fails the second time.
    EXPECT_EQ(Disp.RemoveTrigger(4000), ecBadTriggerHandle);
    EXPECT_EQ(Disp.RemoveTrigger(0), ecBadTriggerHandle);
    EXPECT_EQ(Disp.RemoveTrigger(data), ecOK);
    EXPECT_EQ(Disp.RemoveTrigger(data), ecBadTriggerHandle);
}

TEST_F(TriggerTest, AdditionsCheckTheirArguments) {
    // The first addition gets 8. The too-long string and type 6 are refused. stNotActive is
    // accepted and gets 16, so the timer after them gets 24.
    EXPECT_EQ(Disp.AddDataTrigger(Longest.c_str(), false), 8);
    const std::string tooLong = Longest + "v";
    EXPECT_EQ(Disp.AddDataTrigger(tooLong.c_str(), false), ecTriggerTooLong);
    EXPECT_EQ(Disp.AddStatusTrigger(6), ecBadArgument);
    EXPECT_EQ(Disp.AddStatusTrigger(stNotActive), 16) << "accepted, never fires";
    EXPECT_EQ(Disp.AddTimerTrigger(), 24) << "failed additions keep no handle";
}

TEST_F(TriggerTest, HandlesAreReusedOnceTheCountIsSpent) {
    // 4095 additions take the handles 8 through 32760. After that, an addition of any kind fails.
    for (int i = 1; i < 4096; ++i) ASSERT_EQ(Disp.AddTimerTrigger(), i * 8);
    EXPECT_EQ(Disp.AddTimerTrigger(), ecNoMoreTriggers);
    EXPECT_EQ(Disp.AddDataTrigger("x", false), ecNoMoreTriggers);

    ASSERT_EQ(Disp.RemoveTrigger(16), ecOK);
    ASSERT_EQ(Disp.RemoveTrigger(4096), ecOK);
    ASSERT_EQ(Disp.RemoveTrigger(4104), ecOK);
    // Once the count is spent, freed handles are reused lowest first, but only up to a limit: 4096
    // is within it and 4104 is not.
    EXPECT_EQ(Disp.AddStatusTrigger(stLine), 16 + stLine);
    EXPECT_EQ(Disp.AddTimerTrigger(), 4096);
    EXPECT_EQ(Disp.AddTimerTrigger(), ecNoMoreTriggers) << "4104 is above the reuse limit";

    // RemoveAllTriggers resets the counter, so numbering starts again at 8.
    Disp.RemoveAllTriggers();
    EXPECT_EQ(Disp.AddTimerTrigger(), 8) << "the count starts again";
}

TEST_F(TriggerTest, TriggersSurviveAReopen) {
    Disp.ChangeLengthTrigger(3);
    const int data = Disp.AddDataTrigger("OK", false);
    const int status = Disp.AddStatusTrigger(stOutBuffFree);
    TTriggerSave save;
    // The save holds the length setting and both triggers. After DonePort and a new Open,
    // RestoreTriggers brings them back under their old handles, and ClearSaveBuffers empties the
    // save.
    Disp.SaveTriggers(save);
    Disp.DonePort();
    ASSERT_EQ(Disp.Open(), ecOK);
    Disp.RestoreTriggers(save);
    Disp.ClearSaveBuffers(save);
    EXPECT_TRUE(save.DataTriggers.empty());

    TTriggerType kind;
    TTriggerRecord record;
    EXPECT_EQ(Disp.FindTriggerFromHandle(status, false, record, kind), ecOK);
    // Handles 8 and 16 were restored, so the counter goes past them to 24.
    EXPECT_EQ(Disp.AddTimerTrigger(), 24) << "a restored handle is never handed out again";

    // With a length of 3, "abc" is announced as 3, then "OK" gives the data note, then an avail of
    // 5, because no handler reads.
    Disp.Receive("abcOK");
    const auto notes = Pass();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].Msg, TriggerAvailMsg);
    EXPECT_EQ(notes[0].WParam, 3u);
    EXPECT_EQ(notes[1].WParam, static_cast<UINT>(data));
    EXPECT_EQ(notes[2].Msg, TriggerAvailMsg);
    EXPECT_EQ(notes[2].WParam, 5u) << "nothing was read";
}

// --- Threads ------------------------------------------------------------------------------------

// Triggers added and removed by another thread while the dispatch thread checks and delivers them.
TEST(TriggerThreads, ListsChangeSafelyDuringDispatch) {
    MainThreadId();
    // In Worker mode delivery happens on the dispatcher's own thread. This thread feeds data while
    // the changer thread and the handler both change the trigger lists.
    TMemoryDispatcher disp(TMemoryDispatcher::TMode::Worker);
    ASSERT_EQ(disp.Open(), ecOK);
    std::atomic<int> notes{0};
    struct TCounter {
        std::atomic<int>* Count;
        TMemoryDispatcher* Disp;
        void Notify(UINT Msg, UINT wParam, int) {
            ++*Count;
            // wParam is the data trigger's handle, so the handler removes the trigger that just
            // fired, while the changer may be removing it at the same time.
            if (Msg == TriggerDataMsg) Disp->RemoveTrigger(wParam); // the handler changes the list too
            if (Msg == TriggerAvailMsg) {
                std::string s(wParam, '\0');
                // Reading every announced byte is what lets InBuffUsed reach zero at the end.
                Disp->GetBlock(s.data(), wParam);
            }
        }
    } counter{&notes, &disp};
    disp.RegisterEventTriggerHandler(TVexNotifyEvent::Bind<&TCounter::Notify>(&counter));
    disp.ChangeLengthTrigger(1);

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        while (!stop) {
            const int a = disp.AddDataTrigger("ab", false);
            const int b = disp.AddStatusTrigger(stOutSent);
            disp.SetStatusTrigger(static_cast<DWORD>(b), 0, true);
            disp.RemoveTrigger(static_cast<DWORD>(a));
            disp.RemoveTrigger(static_cast<DWORD>(b));
        }
    });
    // The deadline bounds every wait below, so a stalled dispatch ends the test instead of hanging
    // it.
    const std::uint64_t deadline = MonotonicMs() + 5000;
    for (int i = 0; i < 100; ++i) {
        disp.Receive("xxabab");
        disp.PutString("y");
        // One pass per arrival, each racing the changer.
        while (disp.DeviceInQueue() > 0 && MonotonicMs() < deadline) std::this_thread::yield();
    }
    // After the feed, this thread keeps yielding until both the device queue and the buffer are
    // empty, waiting up to 1 ms for a message when SafeYield returns 0.
    while ((disp.DeviceInQueue() > 0 || disp.InBuffUsed() > 0) && MonotonicMs() < deadline) {
        if (SafeYield() == 0) WaitMessageTimeout(1);
    }
    // The changer is stopped only after the feed has drained, so its list changes race every
    // delivery.
    stop = true;
    changer.join();
    EXPECT_EQ(disp.InBuffUsed(), 0u) << "every byte was announced and read";
    EXPECT_GT(notes.load(), 0);
}

} // namespace
