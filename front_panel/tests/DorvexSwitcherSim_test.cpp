// Dorvex's forms, headless, with the program's own TCP link against the switcher simulator: every
// byte the simulator received, in order, for the start-up, the keys, the poll, the layer sync and
// the switcher's own messages, on both models.
#include "support/SimPanelTest.h"

#include "communications/VxPacket.h"
#include "communications/VxWnPort.h"
#include "front_panel/WinsockSwitcherLink.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

namespace {

// Each test starts the forms against the switcher simulator and compares the exact bytes the
// simulator received.
class SwitcherSim : public SimPanelTest {
protected:
    // Each source key with the poll that follows it, then Logo on and off and Freeze on and off.
    void CheckEveryKey(const std::string& model, const std::vector<std::string>& commands,
                       const std::string& transition);
};

// For key i, the command from LabelSlots[i] must be followed by the transition. A poll must then
// show that key lit. The first Logo click resends the last source command before "KP LOGO" and the
// transition; the second resends it with the transition alone. Freeze sends layer B before A.
// Example on the Corvane: last is "KP SDI2\r", and the first Logo click yields "KP SDI2\rKP
// LOGO\rKP Mix\r".
void SwitcherSim::CheckEveryKey(const std::string& model, const std::vector<std::string>& commands,
                                const std::string& transition) {
    StartedWith(model);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        ClickOn(Main()->LabelSlots[i]);
        const std::string expected = commands[i] + "\r" + transition;
        // For example, the third Corvane key gives "KP 3\rKP Mix\r", each part ended by a carriage
        // return.
        EXPECT_EQ(SimTake(expected), expected);
        // The switcher took the key: the poll shows it lit.
        Poll();
        EXPECT_EQ(SimTake("KeyStatus\r"), "KeyStatus\r");
        EXPECT_EQ(Picture(static_cast<int>(i)), "YELLOW_ON") << commands[i];
    }
    ClickOn(Main()->LogoBtnImage);
    const std::string last = commands.back() + "\r";
    // Only the Halverin follows the Logo key with the layer query, which ends in "\r\n" rather
    // than "\r".
    const std::string restore = model == "halverin" ? "KeyStatus\r\n" : "";
    EXPECT_EQ(SimTake(last + "KP LOGO\r" + transition + restore), last + "KP LOGO\r" + transition + restore);
    EXPECT_EQ(Picture(Main()->LogoBtnImage), "GREEN_ON");
    ClickOn(Main()->LogoBtnImage);
    EXPECT_EQ(SimTake(last + transition), last + transition);
    EXPECT_EQ(Picture(Main()->LogoBtnImage), "GREEN_OFF");
    ClickOn(Main()->FreezeBtnImage);
    EXPECT_EQ(SimTake("FREEZ 1 B 1\rFREEZ 1 A 1\r"), "FREEZ 1 B 1\rFREEZ 1 A 1\r");
    ClickOn(Main()->FreezeBtnImage);
    EXPECT_EQ(SimTake("FREEZ 1 B 0\rFREEZ 1 A 0\r"), "FREEZ 1 B 0\rFREEZ 1 A 0\r");
    EXPECT_TRUE(Seam->BoxTexts().empty());
}

// Each model gets a fresh session. DeviceModel is 1 for the Corvane and 2 for the Halverin.
// Closing sends the lockout, ends the application and writes a labels file whose name depends on
// the model.
TEST_F(SwitcherSim, StartUpAndCloseOnEachModel) {
    for (const std::string model : {"corvane", "halverin"}) {
        SCOPED_TRACE(model);
        // The fixture's own end and start, called by hand so the second model does not inherit the
        // first model's session.
        TearDown();
        SetUp();
        ASSERT_TRUE(StartWith(model));
        EXPECT_EQ(SimTake(std::string(ConnectAndIdentify) + FirstCommands),
                  std::string(ConnectAndIdentify) + FirstCommands);
        EXPECT_EQ(Main()->DeviceModel, model == "corvane" ? 1 : 2);
        EXPECT_TRUE(Seam->BoxTexts().empty());
        Close(Main());
        EXPECT_EQ(SimTake("Lockout 0\r\n"), "Lockout 0\r\n");
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(FileExists(model == "corvane" ? "Corvane.ini" : "Tibbet.ini"));
    }
}

// A switcher that stopped reading: the port's output backs up until the lockout cannot be written at
// close. That failure is shown once, and the session's settings are saved all the same.
TEST_F(SwitcherSim, ALockoutThatCannotBeWrittenStillSavesTheSettings) {
    StartedWith("corvane");
    // Changed so the saved file can show them: index 2 is written as Src3Label and slot 4 as
    // Src5Enable, numbered from 1.
    SourceLabels[2] = "ABC";
    Main()->EnabledSlots[4] = 0;
    SimControl("stall");
    const std::string chunk(1024, ' ');
    std::size_t written = 0;
    // Writes 1 KiB chunks, 64 per pump turn, until PutString throws; written reports how far it
    // got if 15 seconds pass first.
    ASSERT_TRUE(PumpUntil(
        [this, &chunk, &written] {
            try {
                for (int i = 0; i < 64; ++i) {
                    Main()->Link->PutString(chunk);
                    written += chunk.size();
                }
            } catch (const Exception&) {
                return true;
            }
            return false;
        },
        15000)) << written;
    // Read before the close so the expected settings text can hold it.
    const int port = Main()->PortNumber;
    Close(Main());
    // The failed lockout yields exactly one box, and it is an error box.
    ASSERT_EQ(Seam->BoxTexts().size(), 1u);
    EXPECT_EQ(Seam->Entries[0].Box.Kind, TMessageBoxRequest::ErrorBox);
    EXPECT_TRUE(Application->Terminated());
    // The settings file gains its section line, and a blank line follows the port entry.
    EXPECT_EQ(ReadFile("Dorvex.ini"),
              "[Orvel IP Parameters]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\n\r\n");
    const std::string labels = ReadFile("Corvane.ini");
    EXPECT_NE(labels.find("Src3Label=ABC\r\n"), std::string::npos) << labels;
    EXPECT_NE(labels.find("Src5Enable=0\r\n"), std::string::npos) << labels;
}

// The flags of a connection attempt and of a query are the port's and the reply packet's own Tag.
TEST_F(SwitcherSim, TheWaitsFlagsAreThePortsAndThePacketsTag) {
    StartedWith("corvane");
    auto* link = dynamic_cast<TWinsockSwitcherLink*>(Main()->Link.get());
    ASSERT_NE(link, nullptr);
    TVexWinsockPort* port = link->VexWinsockPort1;
    EXPECT_EQ(port->Tag, 0);
    // A socket error is told only while the port's Tag says an attempt waits; the connect event
    // clears it.
    Main()->VexWinsockPort1WsError(port, 0x274D);
    // With Tag 0 no attempt waits, so the error shows nothing.
    EXPECT_TRUE(Seam->BoxTexts().empty());
    port->Tag = 1;
    Main()->VexWinsockPort1WsError(port, 0x274D);
    // The code appears in hexadecimal without a prefix: 0x274D gives "274D".
    EXPECT_EQ(Seam->BoxTexts(), std::vector<std::string>{"Socket Error: 274D"});
    Main()->VexWinsockPort1WsConnect(port);
    EXPECT_EQ(port->Tag, 0);

    // The reply packet's Tag is 1 while the poll waits for the status reply, 0 once it came.
    static TVexDataPacket* packet = nullptr;
    // Static because the timer callback is a lambda without captures, which cannot hold references
    // to locals.
    static int seen = 0;
    packet = link->ResponseDPkt;
    seen = 0;
    // Holds the reply back 200 ms so the 5 ms timer samples the Tag during the wait.
    SimControl("delay 200");
    const auto timer =
        SetTimer(0, 0, 5, [](HWND, UINT, std::uintptr_t, DWORD) { seen = std::max(seen, packet->Tag); });
    Poll();
    KillTimer(0, timer);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(packet->Tag, 0);
    EXPECT_EQ(SimTake("KeyStatus\r"), "KeyStatus\r");
}

TEST_F(SwitcherSim, SoftwareGate) {
    struct TCase {
        const char* Version;
        bool Passes;
    };
    // "1.20.A" passes, while "1.20" and "1.1" fail. A failing version gets the identify exchange
    // and a box, but none of the first commands.
    for (const TCase& c : {TCase{"1.20.A", true}, TCase{"1.20", false}, TCase{"1.1", false}}) {
        SCOPED_TRACE(c.Version);
        TearDown();
        SetUp();
        EXPECT_EQ(StartWith("corvane", {"--version", c.Version}), c.Passes);
        if (c.Passes) {
            EXPECT_EQ(SimTake(std::string(ConnectAndIdentify) + FirstCommands),
                      std::string(ConnectAndIdentify) + FirstCommands);
            continue;
        }
        EXPECT_EQ(SimTake(ConnectAndIdentify), ConnectAndIdentify);
        EXPECT_EQ(Seam->BoxTexts(),
                  std::vector<std::string>{std::string("Software version ") + c.Version +
                                           " is not supported.\nPlease upgrade the CorvaneII to "
                                           "version 1.20.A or later."});
    }
}

// Ten keys on the Corvane, two of them SDI, with "KP Mix" as the transition.
TEST_F(SwitcherSim, EveryKeyOnTheCorvane) {
    CheckEveryKey("corvane",
                  {"KP 1", "KP 2", "KP 3", "KP 4", "KP 5", "KP 6", "KP 7", "KP 8", "KP SDI1", "KP SDI2"},
                  "KP Mix\r");
}

// Nine keys on the Halverin, a single SDI key, with "KP Trans" as the transition.
TEST_F(SwitcherSim, EveryKeyOnTheHalverin) {
    CheckEveryKey("halverin", {"KP 1", "KP 2", "KP 3", "KP 4", "KP 5", "KP 6", "KP 7", "KP 8", "KP SDI"},
                  "KP Trans\r");
}

TEST_F(SwitcherSim, PollPicturesOnEachModel) {
    StartedWith("corvane");
    Poll();
    EXPECT_EQ(SimTake("KeyStatus\r"), "KeyStatus\r");
    // Source 1 on program, 2 on preview: the Corvane II shows program state.
    EXPECT_EQ(Pictures(),
              "YELLOW_ON WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF "
              "WHITE_OFF");
    // The poll makes source 1 current: CurrentIdx counts from 0.
    EXPECT_EQ(Main()->LastSourceCmd, "KP 1");
    EXPECT_EQ(Main()->CurrentIdx, 0);

    TearDown();
    SetUp();
    StartedWith("halverin");
    SimControl("set 4 ON OFF");
    Poll();
    EXPECT_EQ(SimTake("KeyStatus\r"), "KeyStatus\r");
    // The Halverin II shows preview state; it has no second SDI key.
    EXPECT_EQ(Pictures(),
              "YELLOW_ON WHITE_OFF WHITE_OFF YELLOW_ON WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF WHITE_OFF "
              "none");
}

// Key 3 is sent, then the simulator turns it off. Polls 1 to 3 still show it lit, and the fourth
// poll drops it, so the panel waits three polls before believing the switcher.
TEST_F(SwitcherSim, GracePollsForAKeyTheSwitcherDoesNotConfirm) {
    StartedWith("corvane");
    Poll();
    ClickOn(Main()->SourceBtnImage3);
    SimTake("KP 3\rKP Mix\r");
    SimControl("set 3 OFF OFF");
    for (int poll = 1; poll <= 3; ++poll) {
        Poll();
        EXPECT_EQ(Picture(2), "YELLOW_ON") << poll;
    }
    Poll();
    EXPECT_EQ(Picture(2), "WHITE_OFF");
    EXPECT_EQ(SimTake("KeyStatus\rKeyStatus\rKeyStatus\rKeyStatus\r"),
              "KeyStatus\rKeyStatus\rKeyStatus\rKeyStatus\r");
}

// With freeze latched, a key sends both freeze commands first and then a cut instead of the
// transition; the Freeze picture shows YELLOW_OFF.
TEST_F(SwitcherSim, FreezeCutsAndUnfreezesByItself) {
    StartedWith("corvane");
    Poll();
    SimTake("KeyStatus\r");
    ClickOn(Main()->FreezeBtnImage);
    ClickOn(Main()->SourceBtnImage4);
    EXPECT_EQ(SimTake("FREEZ 1 B 1\rFREEZ 1 A 1\rKP 4\rKP CUT\r"),
              "FREEZ 1 B 1\rFREEZ 1 A 1\rKP 4\rKP CUT\r");
    EXPECT_EQ(Picture(Main()->FreezeBtnImage), "YELLOW_OFF");
    // The cut put 4 on program and took 1 off it: the panel unfreezes, A before B.
    Poll();
    // Unfreezing sends layer A before B, the reverse of freezing; CurrentIdx 3 is source 4.
    EXPECT_EQ(SimTake("KeyStatus\rFREEZ 1 A 0\rFREEZ 1 B 0\r"), "KeyStatus\rFREEZ 1 A 0\rFREEZ 1 B 0\r");
    EXPECT_EQ(Main()->CurrentIdx, 3);
    EXPECT_FALSE(Main()->FreezeLatched);
}

// Disabling key 6 makes its caption click send nothing, so the first bytes taken are key 7's.
TEST_F(SwitcherSim, DisabledKeysIgnoreClicks) {
    StartedWith("corvane");
    ChoosePopup(Main()->SourceBtnImage6, "Disable");
    ClickOn(Main()->Source6Label);
    ClickOn(Main()->SourceBtnImage7);
    EXPECT_EQ(SimTake("KP 7\rKP Mix\r"), "KP 7\rKP Mix\r");
}

// Simulator state lines, and the bytes expected between the layer query and the next poll.
struct TSyncCase {
    const char* What;
    std::vector<std::string> Set;
    std::string Sent;
};

// Clearing FirstTickDone makes the next tick run the layer sync again. The tick sends the layer
// query, then the case's fix-up commands, then a poll. Timer1 is stopped after each tick so the
// bytes taken are that tick's alone.
TEST_F(SwitcherSim, CorvaneLayerSync) {
    const TSyncCase cases[] = {
        {"split on, both layers on program, A off on preview",
         {"set SPLITLAYER ON N/A", "set LAYERA OFF ON", "set LAYERB ON ON"},
         "KP CUT\rKP SPLITLAYER\r"},
        {"split on, all four off",
         {"set SPLITLAYER ON N/A", "set LAYERA OFF OFF", "set LAYERB OFF OFF"},
         "KP SPLITLAYER\rKP LAYERA\r"},
        {"split on, both on program and preview",
         {"set SPLITLAYER ON N/A", "set LAYERA ON ON", "set LAYERB ON ON"},
         "KP LAYERA\rKP CLEARLAYER\rKP CUT\rKP SPLITLAYER\r"},
        {"split off, layer A on program",
         {"set SPLITLAYER OFF N/A", "set LAYERA OFF ON", "set LAYERB OFF OFF"},
         "KP LAYERB\r"},
        {"split off, layer A selected", {"set SPLITLAYER OFF N/A", "set LAYERA BLINK OFF"}, ""},
    };
    StartedWith("corvane");
    for (const TSyncCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (const std::string& line : c.Set) SimControl(line);
        FirstTickDone = false;
        Tick();
        Main()->Timer1->SetEnabled(false);
        // For example, the fourth case expects "KeyStatus\r\nKP LAYERB\rKeyStatus\r".
        const std::string expected = "KeyStatus\r\n" + c.Sent + "KeyStatus\r";
        EXPECT_EQ(SimTake(expected), expected);
    }
}

TEST_F(SwitcherSim, HalverinLayerSync) {
    const TSyncCase cases[] = {
        {"picture-in-picture selected", {"set PIP BLINK OFF", "set KEY OFF OFF"}, ""},
        {"key selected", {"set PIP OFF OFF", "set KEY BLINK OFF"}, ""},
        {"neither", {"set PIP OFF OFF", "set KEY OFF OFF"}, "PIP 1 1 a a 1 0 0\rKP PIP\r"},
    };
    StartedWith("halverin");
    for (const TSyncCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (const std::string& line : c.Set) SimControl(line);
        FirstTickDone = false;
        Tick();
        Main()->Timer1->SetEnabled(false);
        const std::string expected = "KeyStatus\r\n" + c.Sent + "KeyStatus\r";
        EXPECT_EQ(SimTake(expected), expected);
    }
    // The Halverin sync leaves LayerMode at 0 whichever case ran last.
    EXPECT_EQ(Main()->LayerMode, 0);
}

TEST_F(SwitcherSim, TheSwitchersOwnMessages) {
    StartedWith("halverin");
    SimControl("popup Input 3 signal lost");
    EXPECT_TRUE(PumpUntil([this] { return !PopupTexts.empty(); }));
    EXPECT_EQ(PopupTexts, std::vector<std::string>{"Input 3 signal lost"});
    // The Halverin II sets its layer up again while the message shows.
    EXPECT_EQ(SimTake("PIP 1 1 a a 1 0 0\rKP PIP\r"), "PIP 1 1 a a 1 0 0\rKP PIP\r");

    // The whole report, up to its carriage return.
    SimControl("error SRC_NOT_AVAILABLE");
    // An error report is shown twice: in a box as the raw report with its carriage return, and in
    // the popup with "ERROR: " in front of it.
    EXPECT_TRUE(PumpUntil([this] { return PopupTexts.size() == 2; }));
    EXPECT_EQ(Seam->BoxTexts(), std::vector<std::string>{"!ERR_SRC_NOT_AVAILABLE\r"});
    EXPECT_EQ(PopupTexts.back(), "ERROR: !ERR_SRC_NOT_AVAILABLE\r");

    SimControl("queuefull");
    EXPECT_TRUE(PumpUntil([this] { return PopupTexts.size() == 3; }));
    EXPECT_EQ(PopupTexts.back(), "Waiting for message queue to drain");
    // A full queue shows its popup, and Timer1 still runs afterwards.
    EXPECT_TRUE(Main()->Timer1->Enabled());
}

// After the drop, a click shows one error box and leaves neither KeyBusy set nor the timer
// stopped. The next poll adds one line to Memo1 and clears PollBusy.
TEST_F(SwitcherSim, AClickAfterTheConnectionDropped) {
    StartedWith("corvane");
    SimControl("drop");
    ASSERT_TRUE(PumpUntil([this] { return !Main()->Link->Open(); }));
    ClickOn(Main()->SourceBtnImage2);
    ASSERT_EQ(Seam->Of(TSeamRecorder::kMessageBox).size(), 1u);
    EXPECT_EQ(Seam->Entries[0].Box.Kind, TMessageBoxRequest::ErrorBox);
    EXPECT_FALSE(Main()->KeyBusy);
    EXPECT_TRUE(Main()->Timer1->Enabled());
    Poll();
    EXPECT_EQ(Main()->Memo1->Lines()->Count(), 1);
    EXPECT_FALSE(Main()->PollBusy);
}

// Not a pass mark: reports how long a click takes to reach the switcher.
TEST_F(SwitcherSim, ClickToWireLatency) {
    StartedWith("corvane");
    // Milliseconds since the epoch, the same scale as the simulator's WallMs for each chunk.
    const auto clicked = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    ClickOn(Main()->SourceBtnImage5);
    ASSERT_EQ(SimTake("KP 5\rKP Mix\r"), "KP 5\rKP Mix\r");
    long long arrived = 0;
    // If several chunks hold "KP 5\r", the last one is used.
    for (const TSwitcherSim::TChunk& c : Sim->Chunks())
        if (c.Bytes.find("KP 5\r") != std::string::npos) arrived = c.WallMs;
    ASSERT_NE(arrived, 0);
    const long long latency = arrived - clicked;
    RecordProperty("click_to_wire_ms", std::to_string(latency));
    std::cout << "click to wire: " << latency << " ms\n";
}

} // namespace
