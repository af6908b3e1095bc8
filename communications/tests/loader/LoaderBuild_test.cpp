// The library as the firmware loader carries it: where its build differs from the front panel's.
// Its version text; a dispatch pass that leaves the modem status as its modem events left it;
// trace and log names held as short strings; a terminal cell that is the font's; an emulator
// without the cursor-shape commands that does nothing for ecAnswerback.
#include "communications/VXTerm.h"
#include "communications/VxPort.h"
#include "communications/tests/support/PumpUntil.h"
#include "communications/tests/support/TerminalOnPty.h"
#include "platform/comm/SimulatedComm.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/rtl/tests/support/TempDir.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// A port on a simulated line, with the port's events recorded.
struct LoaderPort : ::testing::Test {
    static constexpr int kCom = 44;
    TSimulatedComm Sim{kCom};
    TVexComPort Port{nullptr};
    TempDir Dir;
    std::vector<WORD> StatusHits;
    int Avails = 0;

    void OnStatus(TObject*, WORD Handle) { StatusHits.push_back(Handle); }
    void OnAvail(TObject*, WORD Count) {
        Avails += Count;
        Port.FlushInBuffer();
    }
    void SetUp() override {
        Application->Initialize();
        Port.SetComNumber(kCom);
        Port.SetOnTriggerStatus(TTriggerStatusEvent::Bind<&LoaderPort::OnStatus>(this));
        Port.SetOnTriggerAvail(TTriggerAvailEvent::Bind<&LoaderPort::OnAvail>(this));
    }
    void TearDown() override { Port.SetOpen(false); }
};

TEST_F(LoaderPort, EveryComponentAndTheDispatchLogReadTheLoadersVersion) {
    EXPECT_STREQ(VxVersionText(), "v4.05");
    TForm form(nullptr);
    auto* term = new TVxTerminal(&form);
    auto* emu = new TVxVT100Emulator(&form);
    EXPECT_EQ(Port.Version(), "v4.05");
    EXPECT_EQ(term->Version(), "v4.05");
    EXPECT_EQ(emu->Version(), "v4.05");
    EXPECT_EQ(term->BuiltInEmulator()->Version(), "v4.05");
    const TPropInfo* version = GetPropInfo(&Port, "Version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetStr(&Port), "v4.05");

    Port.SetLogName(Dir.File("port.log"));
    Port.SetLogging(tlOn);
    Port.SetOpen(true);
    Port.PutString("x");
    Port.SetLogging(tlDump);
    const std::string log = TempDir::Read(Dir.File("port.log"));
    EXPECT_EQ(log.substr(0, log.find('\r')), "VEXO v4.05");
}

// The change bits a modem event set stay until they are read: the pass does not read the status
// again before its triggers.
TEST_F(LoaderPort, APassKeepsTheModemChangeBitsItsEventsSet) {
    Port.SetOpen(true);
    ASSERT_TRUE(Port.GetCTS());
    const WORD cts = Port.AddStatusTrigger(stModem);
    Port.SetStatusTrigger(cts, ModemCts, true);
    Sim.SetCts(false);
    ASSERT_TRUE(PumpUntil([&] { return !StatusHits.empty(); }));
    // A later pass, with bytes to announce, runs every step.
    Sim.Receive("x");
    ASSERT_TRUE(PumpUntil([&] { return Avails == 1; }));
    EXPECT_TRUE(Port.GetDeltaCTS());
    EXPECT_FALSE(Port.GetDeltaCTS()); // reading took it
    EXPECT_FALSE(Port.GetCTS());
}

// TraceName and LogName are short strings: a longer name is cut at 255 bytes, however it is set,
// and a trace is written under the name as cut.
TEST_F(LoaderPort, TraceAndLogNamesAreCutAt255Bytes) {
    const std::string longName(300, 'n');
    for (const char* name : {"TraceName", "LogName"}) {
        const TPropInfo* p = GetPropInfo(&Port, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->Kind, TTypeKind::tkString) << name;
        p->SetStr(&Port, longName);
        EXPECT_EQ(p->GetStr(&Port), longName.substr(0, 255)) << name;
    }
    Port.SetLogName(std::string(255, 'l'));
    EXPECT_EQ(Port.LogName().size(), 255u);

    const std::string full = Dir.Path() + "/" + std::string(280 - Dir.Path().size(), 't');
    const std::string cut = full.substr(0, 255);
    Port.SetTraceName(full);
    EXPECT_EQ(Port.TraceName(), cut);
    Port.SetTracing(tlOn);
    Port.SetOpen(true);
    Port.PutString("traced");
    Port.SetOpen(false); // writes the trace
    EXPECT_TRUE(std::filesystem::exists(cut));
}

template <class T>
concept PadsItsCell = requires(T& t) { t.tmSetCharHPadding(1); } || requires(T& t) { t.tmSetCharVPadding(1); };
template <class E>
concept NamesCursorShapes =
    requires { E::ecCursorOff; } || requires { E::ecCursorUnderline; } || requires { E::ecCursorBlock; };

TEST(LoaderTerminal, TheCellIsTheFontsCell) {
    EXPECT_FALSE(PadsItsCell<TVxCustomTerminal>);
    Application->Initialize();
    TForm form(nullptr);
    auto* term = new TVxTerminal(&form);
    term->SetParent(&form);
    term->SetBounds(0, 0, 300, 200);
    form.Show();
    ASSERT_TRUE(term->HandleAllocated());

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, term->Font()->Handle());
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(term->GetTotalCharWidth(), tm.tmMaxCharWidth);
    EXPECT_EQ(term->GetTotalCharHeight(), tm.tmHeight + tm.tmExternalLeading);
}

// The console's terminal on a pseudo-terminal, with the built-in TTY emulator turning ENQ into
// ecAnswerback and "?" into ecDeviceStatusReport.
struct LoaderConsole : ::testing::Test {
    TVT100OnPty Console{45, 400, 300};

    void OnChar(TObject*, char C, std::string& ReplaceWith, TVxEmuCommandList* Commands, TVxCharSource) {
        if (C == '\x05') Commands->AddCommand(ecAnswerback);
        if (C == '?') Commands->AddCommand(ecDeviceStatusReport);
        ReplaceWith.clear();
    }
    void SetUp() override {
        ASSERT_TRUE(Console.Attach());
        Console.Term->tmSetEmulator(nullptr);
        Console.Term->BuiltInEmulator()->OnProcessChar = TVxOnProcessChar::Bind<&LoaderConsole::OnChar>(this);
    }
    // Everything the port sends until it has sent `until`.
    std::string FarEndUntil(const std::string& until) {
        std::string got;
        PumpUntil([&] {
            got += Console.Pty.Drain();
            return got.find(until) != std::string::npos;
        });
        return got;
    }
};

TEST_F(LoaderConsole, AnswerbackSendsNothingWhileOtherRepliesGo) {
    Console.Pty.Send("\x05?");
    EXPECT_EQ(FarEndUntil("\033[0n"), "\033[0n");
}

// Values 94 to 96 are no commands of this build: they leave the caret's shape alone.
TEST_F(LoaderConsole, KnowsNoCursorShapeCommands) {
    EXPECT_FALSE(NamesCursorShapes<TVxEmuCommand>);
    EXPECT_EQ(ecDeviceStatusReport, 93);
    TVxTerminalEmulator* emu = Console.Term->CurrentEmulator();
    for (TVxCursorType shape : {ctBlock, ctUnderline}) {
        Console.Term->tmSetCursorType(shape);
        for (int value = 94; value <= 96; ++value) {
            emu->teProcessCommand(static_cast<TVxEmuCommand>(value), nullptr);
            EXPECT_EQ(Console.Term->CursorType(), shape) << value;
        }
    }
}

} // namespace
