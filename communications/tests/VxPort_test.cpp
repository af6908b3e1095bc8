/*
 * Exercises the TVexComPort serial component over three back ends: an in-memory dispatcher whose
 * dispatch passes run only when a test calls ProcessCommunications, a pseudo-terminal served by
 * the serial layer's worker threads, and a simulated line whose modem lines and errors a test can
 * set. TRecorder binds to a port's events and logs each one as a string, so tests compare the
 * order of events as plain vectors. TExceptionSink collects what reaches Application->OnException.
 * PumpUntil drives the message loop so that notifications posted from worker threads are delivered
 * while a test waits. The pseudo-terminal and simulated fixtures close their port in TearDown.
 */
#include "communications/VxPort.h"
#include "communications/tests/support/TestPty.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxMisc.h"
#include "communications/tests/support/MemoryDispatcher.h"
#include "platform/comm/SimulatedComm.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SeamRecorder.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Checks done between message pumps until it holds or timeoutMs passes. The last check at the
// deadline lets a condition met during the final pump still count. When SafeYield returns 0, it
// waits up to 1 ms for a message instead of looping straight back.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    const std::uint64_t deadline = MonotonicMs() + timeoutMs;
    while (!done()) {
        if (MonotonicMs() >= deadline) return done();
        if (SafeYield() == 0) WaitMessageTimeout(1);
    }
    return true;
}

// Pumps messages for ms milliseconds using a condition that never holds, so late notifications get
// the chance to arrive before a test checks that something did not happen.
void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Counts the entries of a directory; the tests point it at /proc/self/task, where each entry is
// one thread of this process.
std::size_t Entries(const char* dir) {
    const std::filesystem::directory_iterator it(dir);
    return static_cast<std::size_t>(std::distance(begin(it), end(it)));
}

// Reads PortList under its lock. A negative or out-of-range handle counts as free, and so does a
// slot holding nullptr.
bool SlotTaken(int handle) {
    LockPortList();
    const bool taken = handle >= 0 && static_cast<std::size_t>(handle) < PortList.size() &&
                       PortList[static_cast<std::size_t>(handle)] != nullptr;
    UnlockPortList();
    return taken;
}

// What a port's events and users were told, in order.
struct TRecorder {
    // Avail reads the announced bytes through this pointer, so a test that moves the events to
    // another port must repoint it, as the Assign test does.
    TVexCustomComPort* Port = nullptr;
    std::vector<std::string> Log;
    std::string Received; // what the avail handler read
    std::string Waited;   // what the string waits consumed
    // When set, Avail takes exactly the announced count with GetBlock and appends it to Received
    // only if the whole count came back.
    bool ReadOnAvail = true;
    // Runs after every avail event. Tests use it to close, reopen or free the port, or to throw,
    // from inside the handler.
    std::function<void()> OnAvail;

    // Logs the generic trigger event with its raw message, handle and data numbers. Most tests
    // drop these entries with Without("trigger") and compare only the specific events.
    void Trigger(TObject*, WORD Msg, WORD Handle, WORD Data) {
        Log.push_back("trigger " + std::to_string(Msg) + " " + std::to_string(Handle) + " " +
                      std::to_string(Data));
    }
    // Reading the announced count here is what empties the receive ring in tests that keep
    // ReadOnAvail set; NotificationsBecomeEvents checks that GetInBuffUsed is 0 afterwards.
    void Avail(TObject*, WORD Count) {
        Log.push_back("avail " + std::to_string(Count));
        if (ReadOnAvail) {
            std::string block(Count, '\0');
            if (Port->GetBlock(block.data(), Count) == Count) Received += block;
        }
        // A copy: the handler may replace itself.
        if (auto then = OnAvail) then();
    }
    void Data(TObject*, WORD Handle) { Log.push_back("data " + std::to_string(Handle)); }
    void Timer(TObject*, WORD Handle) { Log.push_back("timer " + std::to_string(Handle)); }
    void Status(TObject*, WORD Handle) { Log.push_back("status " + std::to_string(Handle)); }
    void LineError(TObject*, WORD Error, bool LineBreak) {
        Log.push_back("line " + std::to_string(Error) + (LineBreak ? " break" : ""));
    }
    void Modem(TObject*) { Log.push_back("modem"); }
    void Opened(TObject*) { Log.push_back("OnPortOpen"); }
    void Closed(TObject*) { Log.push_back("OnPortClose"); }
    void WaitChar(TObject*, char C) { Waited += C; }
    void User(TObject*, bool Opening) { Log.push_back(Opening ? "user open" : "user closed"); }
    // Looks up names by the callback type's numeric value, so the array's order must match the
    // order of the enumeration.
    void UserEx(TObject*, TVexCallbackType Type) {
        static const char* const names[] = {"open", "closing", "closed"};
        Log.push_back(std::string("userEx ") + names[Type]);
    }

    // Binds all seven trigger events plus open, close and wait-char to this recorder and remembers
    // P for Avail. User callbacks are not registered here; tests add them separately.
    void Attach(TVexCustomComPort& P) {
        Port = &P;
        P.SetOnTrigger(TTriggerEvent::Bind<&TRecorder::Trigger>(this));
        P.SetOnTriggerAvail(TTriggerAvailEvent::Bind<&TRecorder::Avail>(this));
        P.SetOnTriggerData(TTriggerDataEvent::Bind<&TRecorder::Data>(this));
        P.SetOnTriggerTimer(TTriggerTimerEvent::Bind<&TRecorder::Timer>(this));
        P.SetOnTriggerStatus(TTriggerStatusEvent::Bind<&TRecorder::Status>(this));
        P.SetOnTriggerLineError(TTriggerLineErrorEvent::Bind<&TRecorder::LineError>(this));
        P.SetOnTriggerModemStatus(TNotifyEvent::Bind<&TRecorder::Modem>(this));
        P.OnPortOpen = TNotifyEvent::Bind<&TRecorder::Opened>(this);
        P.OnPortClose = TNotifyEvent::Bind<&TRecorder::Closed>(this);
        P.OnWaitChar = TWaitCharEvent::Bind<&TRecorder::WaitChar>(this);
    }
    bool Has(const std::string& entry) const {
        for (const auto& e : Log)
            if (e == entry) return true;
        return false;
    }
    // rfind(prefix, 0) can only match at position 0, so this keeps every entry that does not start
    // with prefix.
    std::vector<std::string> Without(const std::string& prefix) const {
        std::vector<std::string> kept;
        for (const auto& e : Log)
            if (e.rfind(prefix, 0) != 0) kept.push_back(e);
        return kept;
    }
};

// Clears all seven trigger events but leaves OnPortOpen, OnPortClose and OnWaitChar bound. With no
// trigger event assigned, received bytes stay in the ring.
void DetachTriggers(TVexCustomComPort& P) {
    P.SetOnTrigger(nullptr);
    P.SetOnTriggerAvail(nullptr);
    P.SetOnTriggerData(nullptr);
    P.SetOnTriggerTimer(nullptr);
    P.SetOnTriggerStatus(nullptr);
    P.SetOnTriggerLineError(nullptr);
    P.SetOnTriggerModemStatus(nullptr);
}

// Exceptions that reach the application from event handlers.
struct TExceptionSink {
    std::vector<std::string> Messages;
    // A null exception is recorded as an empty message, so the count of calls is still right.
    void Handle(TObject*, Exception* E) { Messages.push_back(E != nullptr ? E->Message : std::string()); }
    // Hooks the application on construction and unhooks on destruction, so only one sink should be
    // alive at a time. Copying is deleted because the bound handler points at this object.
    TExceptionSink() { Application->OnException = TExceptionEvent::Bind<&TExceptionSink::Handle>(this); }
    ~TExceptionSink() { Application->OnException = nullptr; }
    TExceptionSink(const TExceptionSink&) = delete;
    TExceptionSink& operator=(const TExceptionSink&) = delete;
};

// --- Over the in-memory device: the dispatch pass runs when the test asks for it ---------------

class TMemoryPort : public TVexComPort {
public:
    using TVexComPort::TVexComPort;

    // Runs on each new dispatcher before the port uses it; tests use it to make the next open fail
    // with a chosen error.
    std::function<void(TMemoryDispatcher&)> Prepare;
    TMemoryDispatcher* Mem = nullptr; // the last one made; valid while the port is open

protected:
    // Builds a manual-mode memory dispatcher, so no dispatch happens until ProcessCommunications
    // is called. Mem is replaced on every open.
    TVexBaseDispatcher* ActivateDeviceLayer() override {
        Mem = new TMemoryDispatcher(TMemoryDispatcher::TMode::Manual, this);
        if (Prepare) Prepare(*Mem);
        return Mem;
    }
};

class VxPortMemory : public ::testing::Test {
protected:
    // Calls MainThreadId before any port work and gives the port COM number 1.
    // NoComNumberRaisesNoPortSelected shows that number 0 with prompting off cannot open.
    void SetUp() override {
        MainThreadId();
        Port.SetComNumber(1);
    }
    // ASSERT_EQ inside a void helper ends only this helper, not the calling test.
    void Open() {
        Port.SetOpen(true);
        ASSERT_EQ(Port.PortState(), psOpen);
    }
    // Bytes reach the device and one dispatch pass runs.
    void Arrive(const std::string& bytes) {
        Port.Mem->Receive(bytes);
        Port.ProcessCommunications();
    }
    bool Busy() { return Port.Mem->EventBusy(); }

    TRecorder Rec; // outlives the port, which tells it of its close
    TMemoryPort Port{nullptr};
};

TEST_F(VxPortMemory, StartsWithItsPublishedDefaults) {
    // A fresh port rather than the fixture's, so the COM number set in SetUp does not hide the
    // default of 0.
    TVexComPort p(nullptr);
    EXPECT_EQ(p.DeviceLayer(), dlWin32);
    EXPECT_EQ(p.ComNumber(), 0);
    EXPECT_EQ(p.Baud(), 19200);
    EXPECT_TRUE(p.PromptForPort());
    EXPECT_EQ(p.Parity(), pNone);
    EXPECT_EQ(p.DataBits(), 8);
    EXPECT_EQ(p.StopBits(), 1);
    EXPECT_EQ(p.InSize(), 4096);
    EXPECT_EQ(p.OutSize(), 4096);
    EXPECT_TRUE(p.AutoOpen());
    EXPECT_FALSE(p.Open());
    EXPECT_TRUE(p.DTR());
    EXPECT_TRUE(p.RTS());
    EXPECT_EQ(p.HWFlowOptions(), 0u);
    EXPECT_EQ(p.SWFlowOptions(), swfNone);
    EXPECT_EQ(p.XOnChar(), 17);
    EXPECT_EQ(p.XOffChar(), 19);
    EXPECT_EQ(p.BufferFull(), 0);
    EXPECT_EQ(p.BufferResume(), 0);
    EXPECT_EQ(p.Tracing(), tlOff);
    EXPECT_EQ(p.TraceSize(), 10000u);
    EXPECT_EQ(p.TraceName(), "VEXO.TRC");
    EXPECT_TRUE(p.TraceHex());
    EXPECT_FALSE(p.TraceAllHex());
    EXPECT_EQ(p.Logging(), tlOff);
    EXPECT_EQ(p.LogSize(), 10000u);
    EXPECT_EQ(p.LogName(), "VEXO.LOG");
    EXPECT_TRUE(p.LogHex());
    EXPECT_FALSE(p.LogAllHex());
    EXPECT_TRUE(p.UseMSRShadow());
    EXPECT_TRUE(p.UseEventWord());
    EXPECT_EQ(p.CommNotificationLevel(), 10);
    EXPECT_EQ(p.TapiMode(), tmAuto);
    EXPECT_FALSE(p.RS485Mode());
    EXPECT_EQ(p.TriggerLength(), 1);
    EXPECT_EQ(p.Tag, 0);
    EXPECT_EQ(p.Version(), "v4.06");
    EXPECT_EQ(p.PortState(), psClosed);
}

TEST_F(VxPortMemory, ClosedPortAnswersNeutralValuesWithoutOpening) {
    // While closed, GetInBuffFree reports ReceiveRingSize rather than InSize, whereas
    // GetOutBuffFree reports OutSize.
    EXPECT_EQ(Port.GetInBuffFree(), ReceiveRingSize);
    EXPECT_EQ(Port.GetInBuffUsed(), 0u);
    EXPECT_EQ(Port.GetOutBuffFree(), Port.OutSize());
    EXPECT_EQ(Port.GetOutBuffUsed(), 0u);
    EXPECT_FALSE(Port.GetCTS());
    EXPECT_FALSE(Port.GetDeltaDCD());
    EXPECT_EQ(Port.GetLineError(), 0);
    EXPECT_FALSE(Port.GetLineBreak());
    EXPECT_EQ(Port.GetFlowState(), fcOff);
    EXPECT_EQ(Port.GetBaseAddress(), 0);
    EXPECT_EQ(Port.PortState(), psClosed);
    // Mem is still null, which shows that none of the queries above opened the device.
    EXPECT_EQ(Port.Mem, nullptr);

    // A data operation opens it.
    Port.PutString("hi");
    EXPECT_EQ(Port.PortState(), psOpen);
    EXPECT_TRUE(Port.Open());
    EXPECT_EQ(Port.Mem->TakeSent(), "hi");
}

TEST_F(VxPortMemory, WithoutAutoOpenDataOperationsRaiseNotOpen) {
    Port.SetAutoOpen(false);
    // With AutoOpen off, GetDispatcher returns null instead of opening, which lets tests inspect
    // the dispatcher without side effects.
    EXPECT_EQ(Port.GetDispatcher(), nullptr);
    try {
        Port.PutString("x");
        FAIL() << "no exception";
    } catch (const ECommNotOpen& e) {
        EXPECT_EQ(e.ErrorCode(), ecCommNotOpen);
    }
    EXPECT_EQ(Port.PortState(), psClosed);
}

// Each way the device can refuse to open raises its own error and leaves no dispatcher behind.
TEST_F(VxPortMemory, OpenFailuresRaiseTheirOwnErrors) {
    struct TCase {
        DWORD SystemError;
        int Code;    // of the EVEXException raised, or 0
        int IoError; // of the EInOutError raised, or 0
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, ecBadId, 0},
        {3, ecBadId, 0}, // path not found
        {ERROR_SHARING_VIOLATION, ecAlreadyOpen, 0},
        {ERROR_ACCESS_DENIED, 0, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.SystemError);
        // Makes the next dispatcher fail its open with this case's system error. Each case expects
        // exactly one of the two exception types, identified by its code.
        Port.Prepare = [&](TMemoryDispatcher& d) { d.FailOpen(-1, c.SystemError); };
        int code = 0, io = 0;
        std::string message;
        try {
            Port.SetOpen(true);
        } catch (const EVEXException& e) {
            code = e.ErrorCode();
            message = e.Message;
        } catch (const EInOutError& e) {
            io = e.ErrorCode;
            message = e.Message;
        }
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(io, c.IoError);
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(Port.Open());
        EXPECT_EQ(Port.PortState(), psClosed);
        // AutoOpen is switched off only to read the dispatcher without reopening the port, then
        // restored for the next case.
        Port.SetAutoOpen(false);
        EXPECT_EQ(Port.GetDispatcher(), nullptr);
        Port.SetAutoOpen(true);
    }
}

TEST_F(VxPortMemory, FailingOpenHandlerLeavesThePortClosed) {
    Port.OnPortOpen = TNotifyEvent(
        +[](void*, TObject*) { throw Exception("not now"); }, nullptr);
    EXPECT_THROW(Port.SetOpen(true), Exception);
    EXPECT_EQ(Port.PortState(), psClosed);
    EXPECT_FALSE(Port.Open());
    // Once the failing handler is removed, the same port opens normally, so the failed attempt
    // left nothing behind.
    Port.OnPortOpen = nullptr;
    Open();
}

TEST_F(VxPortMemory, FailingCloseHandlerStillCloses) {
    Open();
    // Registered after the open, so this callback throws only on the close notices; the close must
    // still finish.
    Port.RegisterUserCallbackEx(TPortCallbackEx(
        +[](void*, TObject*, TVexCallbackType) { throw Exception("busy"); }, nullptr));
    EXPECT_THROW(Port.SetOpen(false), Exception);
    EXPECT_EQ(Port.PortState(), psClosed);
    EXPECT_FALSE(Port.Open());
}

TEST_F(VxPortMemory, NoComNumberRaisesNoPortSelected) {
    Port.SetComNumber(0);
    Port.SetPromptForPort(false);
    try {
        Port.SetOpen(true);
        FAIL() << "no exception";
    } catch (const ENoPortSelected& e) {
        EXPECT_EQ(e.ErrorCode(), ecNoPortSelected);
    }
    EXPECT_FALSE(Port.Open());
    EXPECT_EQ(Port.PortState(), psClosed);
    EXPECT_EQ(Port.Mem, nullptr) << "no dispatcher was made";
}

// Setting dlWinsock has no effect: the layer read back stays dlWin32.
TEST_F(VxPortMemory, OtherDeviceLayersAreRefused) {
    TVexComPort p(nullptr);
    p.SetDeviceLayer(dlWinsock);
    EXPECT_EQ(p.DeviceLayer(), dlWin32);
}

TEST_F(VxPortMemory, LineSettingsApplyAtOnceWhenOpen) {
    // Settings made while closed are kept and applied to the device on the next open.
    Port.SetBaud(4800);
    Port.SetParity(pEven);
    EXPECT_EQ(Port.Baud(), 4800);
    Open();
    DCB dcb = Port.Mem->DeviceDCB();
    EXPECT_EQ(dcb.BaudRate, 4800u);
    EXPECT_EQ(dcb.Parity, EVENPARITY);

    // While the port is open, each setter rewrites the device DCB at once, and parity set earlier
    // survives the later changes.
    Port.SetBaud(57600);
    Port.SetDatabits(7);
    Port.SetStopbits(2);
    dcb = Port.Mem->DeviceDCB();
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(dcb.Parity, EVENPARITY);
}

TEST_F(VxPortMemory, FlowMarksAreDerivedFromTheInputSize) {
    Port.SetBufferFull(5000);
    // The expected 3686 equals 90% of InSize 4096 with the fraction dropped (3686.4).
    EXPECT_EQ(Port.BufferFull(), 3686) << "above InSize 4096";
    Port.SetBufferResume(4000);
    // The expected 368 equals a tenth of the BufferFull of 3686, rounded down.
    EXPECT_EQ(Port.BufferResume(), 368) << "above BufferFull";

    TVexComPort hw(nullptr);
    hw.SetInSize(8192);
    hw.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
    // Choosing hardware flow sets the marks from InSize 8192: 7372 is 90% of it (7372.8 rounded
    // down) and 819 is a tenth (819.2 rounded down).
    EXPECT_EQ(hw.BufferFull(), 7372);
    EXPECT_EQ(hw.BufferResume(), 819);

    TVexComPort sw(nullptr);
    sw.SetSWFlowOptions(swfBoth);
    // Software flow uses quarters instead: 3072 is three quarters of 4096 and 1024 is one quarter.
    EXPECT_EQ(sw.BufferFull(), 3072);
    EXPECT_EQ(sw.BufferResume(), 1024);
    // Set again after the input size shrank: the marks follow it.
    sw.SetInSize(1000);
    sw.SetSWFlowOptions(swfBoth);
    EXPECT_EQ(sw.BufferFull(), 750);
    EXPECT_EQ(sw.BufferResume(), 250);

    // RS-485 takes RTS for the direction.
    hw.SetRS485Mode(true);
    EXPECT_EQ(hw.HWFlowOptions(), 0u);
    EXPECT_FALSE(hw.RTS());
    // Choosing a hardware flow option afterwards turns RS-485 mode off again.
    hw.SetHWFlowOptions(hwfRequireCTS);
    EXPECT_FALSE(hw.RS485Mode());
}

TEST_F(VxPortMemory, FlowControlReachesTheDevice) {
    Port.SetHWFlowOptions(hwfUseDTR | hwfRequireCTS);
    Open();
    DCB dcb = Port.Mem->DeviceDCB();
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_HANDSHAKE);
    EXPECT_TRUE(dcb.fOutxCtsFlow);
    // The expected XoffLim is InSize minus BufferFull, 4096 - 3686 = 410, where BufferFull is the
    // mark derived when the hardware flow options were set.
    EXPECT_EQ(dcb.XoffLim, 4096 - 3686);

    // DTR serves flow control: the line and the property stay.
    Port.SetDTR(false);
    EXPECT_TRUE(Port.DTR());
    // RTS has no flow role here, so the property and the device line both follow the setter.
    Port.SetRTS(false);
    EXPECT_FALSE(Port.RTS());
    EXPECT_FALSE(Port.Mem->RtsOn());

    Port.SetSWFlowOptions(swfTransmit);
    Port.SetXonChar('Q');
    dcb = Port.Mem->DeviceDCB();
    EXPECT_TRUE(dcb.fOutX);
    EXPECT_EQ(dcb.XonChar, 'Q');
    Port.Mem->SetHoldFlags(0x01); // waiting for CTS
    EXPECT_EQ(Port.GetFlowState(), fcCtsHold);
}

TEST_F(VxPortMemory, NotificationsBecomeEvents) {
    Rec.Attach(Port);
    // Attach comes before Open so OnPortOpen is recorded, and the log is cleared before data
    // arrives.
    Open();
    Rec.Log.clear();
    const WORD ok = Port.AddDataTrigger("OK", false);
    // The expected log shows the four bytes announced as two avail events of 2 bytes, with the
    // data trigger between them; Avail reads each part, so Received holds the whole stream.
    Arrive("xyOK");
    EXPECT_EQ(Rec.Received, "xyOK");
    const std::vector<std::string> expected = {
        "trigger 32257 2 2",          "avail 2",           "trigger 32258 " + std::to_string(ok) + " 2",
        "data " + std::to_string(ok), "trigger 32257 2 2", "avail 2"};
    EXPECT_EQ(Rec.Log, expected);
    EXPECT_EQ(Port.GetInBuffUsed(), 0u);

    // A line-status trigger: the break is read before the error code.
    Rec.Log.clear();
    const WORD line = Port.AddStatusTrigger(stLine);
    // The low three bits of a status trigger's handle carry its status type.
    EXPECT_EQ(line & 7, stLine);
    Port.SetStatusTrigger(line, 2 | 8, true); // parity, break
    Port.Mem->SetDeviceErrors(CE_RXPARITY | CE_BREAK);
    Port.ProcessCommunications();
    EXPECT_EQ(Rec.Without("trigger"),
              (std::vector<std::string>{"status " + std::to_string(line), "line 3 break"}));

    // No event assigned: the port's window is not served.
    Rec.Log.clear();
    DetachTriggers(Port);
    Arrive("quiet");
    EXPECT_TRUE(Rec.Log.empty());
    // With no avail handler assigned, nobody reads the five bytes, so they stay in the receive
    // ring.
    EXPECT_EQ(Port.GetInBuffUsed(), 5u);
}

TEST_F(VxPortMemory, HandlerExceptionsReachTheApplication) {
    TExceptionSink sink;
    Rec.Attach(Port);
    // The throw does not escape ProcessCommunications: it reaches the application's exception
    // hook, and the next arrival is still delivered.
    Rec.OnAvail = [] { throw Exception("handler failed"); };
    Open();
    Arrive("a");
    EXPECT_EQ(sink.Messages, std::vector<std::string>{"handler failed"});
    Rec.OnAvail = nullptr;
    Arrive("b");
    EXPECT_EQ(Rec.Received, "ab");
}

// A user that frees the port while being told of its close: the close is completed all the same.
TEST_F(VxPortMemory, FreedByAUserDuringTheClose) {
    // Deletes the port while being told ctClosing. std::exchange clears the pointer before the
    // delete, so the test can see that the port is gone.
    struct TFreer {
        TMemoryPort* Port;
        void Told(TObject*, TVexCallbackType Type) {
            if (Type == ctClosing) delete std::exchange(Port, nullptr);
        }
    } freer{new TMemoryPort(nullptr)};
    freer.Port->SetComNumber(1);
    freer.Port->RegisterUserCallbackEx(TPortCallbackEx::Bind<&TFreer::Told>(&freer));
    freer.Port->SetOpen(true);
    // The handle is read before the close because the port is freed during the close.
    const int handle = freer.Port->GetDispatcher()->Handle();
    freer.Port->SetOpen(false);
    EXPECT_EQ(freer.Port, nullptr);
    EXPECT_FALSE(SlotTaken(handle));
}

TEST_F(VxPortMemory, UsersAreToldLastRegisteredFirst) {
    std::vector<std::string> windowLog;
    auto windowOf = [&](const std::string& name) {
        // Each window logs the messages it receives, prefixed with its name, so the order of
        // delivery between windows can be compared.
        return CreateMessageWindow("user", [&windowLog, name](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            windowLog.push_back(name + " " + std::to_string(msg));
            return 0;
        });
    };
    const HWND plain = windowOf("plain");
    const HWND extended = windowOf("extended");
    Rec.Attach(Port);
    // All four kinds of registration share one numbering, 0 to 3 in registration order.
    EXPECT_EQ(Port.RegisterUser(plain), 0);
    EXPECT_EQ(Port.RegisterUserEx(extended), 1);
    EXPECT_EQ(Port.RegisterUserCallback(TPortCallback::Bind<&TRecorder::User>(&Rec)), 2);
    EXPECT_EQ(Port.RegisterUserCallbackEx(TPortCallbackEx::Bind<&TRecorder::UserEx>(&Rec)), 3);

    Open();
    // On opening, users are told newest first (the extended callback before the plain one), and
    // OnPortOpen comes after all of them. The windows follow the same newest-first order.
    EXPECT_EQ(Rec.Log, (std::vector<std::string>{"userEx open", "user open", "OnPortOpen"}));
    EXPECT_EQ(windowLog, (std::vector<std::string>{"extended 32264", "plain 32264"}));

    Rec.Log.clear();
    windowLog.clear();
    Port.SetOpen(false);
    // Extended users get a closing notice before the closed one, plain users get only the closed
    // notice, and OnPortClose comes last. The windows show the same split: two messages for the
    // extended one, one for the plain one.
    EXPECT_EQ(Rec.Log,
              (std::vector<std::string>{"userEx closing", "userEx closed", "user closed", "OnPortClose"}));
    EXPECT_EQ(windowLog, (std::vector<std::string>{"extended 32266", "extended 32265", "plain 32265"}));

    // A window is deregistered by its handle and a callback by an equal binding. Afterwards only
    // the remaining two users are told.
    Port.DeregisterUser(plain);
    Port.DeregisterUserCallbackEx(TPortCallbackEx::Bind<&TRecorder::UserEx>(&Rec));
    Rec.Log.clear();
    windowLog.clear();
    Open();
    EXPECT_EQ(Rec.Log, (std::vector<std::string>{"user open", "OnPortOpen"}));
    EXPECT_EQ(windowLog, std::vector<std::string>{"extended 32264"});
    Port.SetOpen(false);
    DestroyWindow(plain);
    DestroyWindow(extended);
}

TEST_F(VxPortMemory, OneUserLeavingKeepsAnotherOfTheSameClass) {
    TRecorder first, second;
    Port.RegisterUserCallback(TPortCallback::Bind<&TRecorder::User>(&first));
    Port.RegisterUserCallback(TPortCallback::Bind<&TRecorder::User>(&second));
    // Deregistration matches the bound object as well as the method, so removing first's binding
    // leaves second's binding to the same method in place.
    Port.DeregisterUserCallback(TPortCallback::Bind<&TRecorder::User>(&first));
    Open();
    EXPECT_TRUE(first.Log.empty());
    EXPECT_EQ(second.Log, std::vector<std::string>{"user open"});
    Port.SetOpen(false);
}

TEST_F(VxPortMemory, TriggersSurviveCloseAndReopen) {
    Rec.Attach(Port);
    Open();
    // With true, the lowercase trigger "ok" still fires on the "OK" that arrives after the reopen.
    const WORD ok = Port.AddDataTrigger("ok", true);
    Port.SetTriggerLength(0);
    Port.SetOpen(false);
    Open();
    Rec.Log.clear();
    Arrive("xxOK");
    EXPECT_EQ(Rec.Without("trigger"), std::vector<std::string>{"data " + std::to_string(ok)});

    Port.RemoveAllTriggers();
    // RemoveAllTriggers leaves TriggerLength at the 0 set above.
    EXPECT_EQ(Port.TriggerLength(), 0);
    // The handle is no longer known after RemoveAllTriggers, so removing it again raises.
    EXPECT_THROW(Port.RemoveTrigger(ok), EVEXException);
}

TEST_F(VxPortMemory, ComNumberChangeReopensKeepingTriggersAndTrace) {
    Rec.Attach(Port);
    Port.SetTraceName((std::filesystem::temp_directory_path() / "VxPort_renumber.trc").string());
    Port.SetTracing(tlOn);
    Open();
    const WORD ok = Port.AddDataTrigger("OK", false);
    // Changing the number of an open port closes it and opens the new device: the log shows close
    // and open again, and the trigger and tracing carry over.
    Port.SetComNumber(7);
    EXPECT_EQ(Port.ComNumber(), 7);
    EXPECT_EQ(Port.PortState(), psOpen);
    EXPECT_EQ(Rec.Without("trigger"), (std::vector<std::string>{"OnPortOpen", "OnPortClose", "OnPortOpen"}));
    EXPECT_EQ(Port.Mem->DeviceName, "COM7");
    EXPECT_EQ(Port.Tracing(), tlOn);
    Arrive("OK");
    EXPECT_TRUE(Rec.Has("data " + std::to_string(ok)));
    Port.SetTracing(tlOff);
    // Tracing is turned off before the trace file is deleted.
    std::filesystem::remove(Port.TraceName());
}

TEST_F(VxPortMemory, TraceStatesFollowTheOperations) {
    const auto file = std::filesystem::temp_directory_path() / "VxPort_trace.trc";
    std::filesystem::remove(file);
    Port.SetTraceName(file.string());

    // Closed: only on and off are kept.
    for (TTraceLogState s : {tlDump, tlAppend, tlClear, tlPause}) {
        Port.SetTracing(s);
        EXPECT_EQ(Port.Tracing(), tlOff) << s;
    }
    Port.SetTracing(tlOn);
    Open();
    Port.PutString("AB");
    Port.SetTracing(tlPause);
    EXPECT_EQ(Port.Tracing(), tlPause);
    Port.PutString("C"); // not traced
    Port.SetTracing(tlOn);
    EXPECT_EQ(Port.Tracing(), tlOn);

    // Closing writes the trace.
    Port.SetOpen(false);
    // After the close writes the file, tracing reads back as off.
    EXPECT_EQ(Port.Tracing(), tlOff);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);

    // Oversized requests are capped at MaxTraceSize and MaxLogSize.
    Port.SetTraceSize(5000000);
    EXPECT_EQ(Port.TraceSize(), MaxTraceSize);
    Port.SetLogSize(20000000);
    EXPECT_EQ(Port.LogSize(), MaxLogSize);
    Open();
    // InitLogging(0) turns logging on and leaves the capped LogSize unchanged. StopLogging then
    // pauses it and AbortLogging switches it off.
    Port.InitLogging(0);
    EXPECT_EQ(Port.Logging(), tlOn);
    EXPECT_EQ(Port.LogSize(), MaxLogSize);
    Port.StopLogging();
    EXPECT_EQ(Port.Logging(), tlPause);
    Port.AbortLogging();
    EXPECT_EQ(Port.Logging(), tlOff);
}

// A trace file that cannot be written is reported, and the port closes all the same.
TEST_F(VxPortMemory, UnwritableTraceDoesNotKeepThePortOpen) {
    Port.SetTraceName("/nonexistent/dir/VEXO.TRC");
    Port.SetTracing(tlOn);
    Open();
    Port.PutString("x");
    // Attached only after the open, so the log can show nothing but the close.
    Rec.Attach(Port);
    // The trace write fails during the close and raises out of SetOpen(false), yet OnPortClose has
    // already been told and the port reads as closed.
    EXPECT_THROW(Port.SetOpen(false), Exception);
    EXPECT_EQ(Port.PortState(), psClosed);
    EXPECT_FALSE(Port.Open());
    EXPECT_TRUE(Rec.Has("OnPortClose"));
}

TEST_F(VxPortMemory, AssignCopiesSettingsTriggersAndEvents) {
    Rec.Attach(Port);
    Port.SetBaud(38400);
    Port.SetParity(pOdd);
    Port.SetSWFlowOptions(swfReceive);
    Port.SetTraceName("copy.trc");
    Open();
    const WORD ok = Port.AddDataTrigger("OK", false);

    TMemoryPort copy(nullptr);
    // Assign copies settings, triggers and event bindings, but not the open state.
    copy.Assign(&Port);
    EXPECT_EQ(copy.ComNumber(), 1);
    EXPECT_EQ(copy.Baud(), 38400);
    EXPECT_EQ(copy.Parity(), pOdd);
    EXPECT_EQ(copy.SWFlowOptions(), swfReceive);
    EXPECT_EQ(copy.TraceName(), "copy.trc");
    EXPECT_FALSE(copy.Open());
    EXPECT_TRUE(copy.OnTriggerData() == Port.OnTriggerData());
    Port.SetOpen(false);

    copy.SetOpen(true);
    // Rec's Avail reads through Port, so it must follow the events to the copy.
    Rec.Port = &copy;
    copy.Mem->Receive("OK");
    copy.ProcessCommunications();
    // The trigger handle made on the original also works on the copy.
    EXPECT_TRUE(Rec.Has("data " + std::to_string(ok)));

    TComponent other(nullptr);
    // A source that is not a port raises EConvertError.
    EXPECT_THROW(copy.Assign(&other), EConvertError);
}

TEST(VxPortUnit, ComNameAndSearchComPort) {
    EXPECT_EQ(ComName(1), "COM1");
    EXPECT_EQ(ComName(12), "COM12");

    TComponent form(nullptr);
    // A component with no owned port yields null.
    EXPECT_EQ(SearchComPort(&form), nullptr);
    auto* panel = new TComponent(&form);
    auto* inner = new TVexComPort(panel);
    EXPECT_EQ(SearchComPort(&form), inner) << "found inside a component";
    auto* later = new TVexComPort(&form);
    // The search is depth first and in ownership order: the port inside panel, created first, is
    // found before a later port owned directly by the form.
    EXPECT_EQ(SearchComPort(&form), inner) << "depth first, in order";
    // Searching from a port that owns nothing yields null.
    EXPECT_EQ(SearchComPort(later), nullptr);
}

TEST_F(VxPortMemory, LoadingOpensOnceTheFormHasLoaded) {
    TComponent form(nullptr);
    auto* port = new TMemoryPort(&form);
    // While the owner is loading, SetOpen(true) only records the request; the port opens at
    // EndLoading.
    form.BeginLoading();
    port->SetComNumber(2);
    port->SetOpen(true);
    EXPECT_EQ(port->PortState(), psClosed);
    form.EndLoading();
    EXPECT_EQ(port->PortState(), psOpen);

    // A failure while loading goes to the application; the form loads all the same.
    TExceptionSink sink;
    TComponent other(nullptr);
    auto* failing = new TMemoryPort(&other);
    other.BeginLoading();
    failing->SetComNumber(3);
    failing->Prepare = [](TMemoryDispatcher& d) { d.FailOpen(-1, ERROR_FILE_NOT_FOUND); };
    // The forced open fails at EndLoading. The error goes to the application hook as the text
    // loaded for ecBadId, and nothing is raised to the test.
    failing->ForcePortOpen();
    other.EndLoading();
    EXPECT_EQ(failing->PortState(), psClosed);
    EXPECT_FALSE(failing->Open());
    ASSERT_EQ(sink.Messages.size(), 1u);
    EXPECT_EQ(sink.Messages[0], VexoLoadStr(ecBadId));
}

// --- String waits -------------------------------------------------------------------------------

class VxPortWait : public VxPortMemory {
protected:
    // Clears OnTriggerAvail after Attach so that arriving bytes stay in the ring for the waits
    // instead of being read by Avail.
    void SetUp() override {
        VxPortMemory::SetUp();
        Rec.Attach(Port);
        Port.SetOnTriggerAvail(nullptr);
        Open();
    }
    // Bytes that are in the receive ring when the wait starts.
    void Ring(const std::string& bytes) { Arrive(bytes); }
};

TEST_F(VxPortWait, FindsStringsWhoseStartRepeats) {
    struct TCase {
        const char* Stream;
        const char* Wanted;
        bool IgnoreCase;
        bool Found;
        const char* Left; // what the wait leaves in the ring
    } cases[] = {
        {"OOK", "OK", false, true, ""},        {"aaab!", "aab", false, true, "!"},
        {"ABABAC-", "ABAC", false, true, "-"}, {"xxabcabcabd", "abcabd", false, true, ""},
        {"hello OK", "ok", true, true, ""},    {"hello OK", "ok", false, false, ""},
        {"ABAB", "ABAC", false, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Stream) + " / " + c.Wanted);
        Rec.Waited.clear();
        Ring(c.Stream);
        // Arguments are the string, a timeout, whether to yield, and whether to ignore case. A
        // timeout of 1 still finds bytes already in the ring.
        EXPECT_EQ(Port.WaitForString(c.Wanted, 1, false, c.IgnoreCase), c.Found);
        // Reads whatever the wait left behind. For "aaab!" the wait consumes through "aab" and
        // leaves "!"; an unfound wait consumes everything.
        std::string left(Port.GetInBuffUsed(), '\0');
        if (!left.empty()) Port.GetBlock(left.data(), static_cast<DWORD>(left.size()));
        EXPECT_EQ(left, c.Left);
        // Every byte the wait consumed went to OnWaitChar in order, so the consumed bytes followed
        // by the leftover rebuild the stream.
        EXPECT_EQ(Rec.Waited + left, c.Stream) << "bytes go to OnWaitChar as received";
    }
}

TEST_F(VxPortWait, AnEmptyStringIsFoundAtOnce) {
    Ring("data");
    // An empty string succeeds without consuming anything, so all four bytes remain; the
    // multi-string form answers 0 for it.
    EXPECT_TRUE(Port.WaitForString("", 100, false, false));
    EXPECT_EQ(Port.GetInBuffUsed(), 4u);
    EXPECT_EQ(Port.WaitForMultiString("", 100, false, false, '|'), 0);
}

// The timer may run out on the very pass that completes the match: it was found.
TEST_F(VxPortWait, MatchAtExpiryIsFound) {
    Ring("K");
    // A timeout of 0 still scans what is already in the ring before giving up.
    EXPECT_TRUE(Port.WaitForString("K", 0, false, false));
    Ring("K");
    EXPECT_EQ(Port.WaitForMultiString("X|K", 0, false, false, '|'), 2);
}

TEST_F(VxPortWait, TerminatingApplicationEndsTheWaitUnfound) {
    Application->Terminate();
    const std::uint64_t start = MonotonicMs();
    // With the application terminating, yielding waits return unfound; the elapsed-time check
    // shows that they did not sit out their timeouts.
    EXPECT_FALSE(Port.WaitForString("never", 1000, true, false));
    EXPECT_EQ(Port.WaitForMultiString("a|b", 1000, true, false, '|'), 0);
    EXPECT_LT(MonotonicMs() - start, 5000u);
    // Clears the terminate flag so later tests can wait again.
    Application->ResetTerminated();
}

TEST_F(VxPortWait, MultiStringAnswersTheFirstToArrive) {
    struct TCase {
        const char* Stream;
        const char* Wanted;
        char Sep;
        int Number;
    } cases[] = {
        {"xxERROR", "OK|ERROR", '|', 2},
        {"OK", "OK|ERROR|", '|', 1},
        {"aaab", "zz;aab", ';', 2},
        {"xx", "OK|ERROR", '|', 0},
        {"E", "|E", '|', 2},       // an empty string never arrives, but keeps its
                                   // number
        {"abc", "bc|abc", '|', 1}, // both end on the same byte: the lower number
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Wanted);
        Ring(c.Stream);
        EXPECT_EQ(Port.WaitForMultiString(c.Wanted, 1, false, false, c.Sep), c.Number);
        // Flushing between cases keeps leftover bytes from feeding the next case.
        Port.FlushInBuffer();
    }
}

TEST(VxPortUnit, CheckForStringKeepsItsPlace) {
    TVexComPort port(nullptr);
    auto feed = [&](const std::string& wanted, const std::string& stream, bool ignoreCase) {
        WORD index = 0;
        std::string hits;
        // index carries the match position from one byte to the next, so partial matches survive
        // across calls.
        for (char c : stream) hits += port.CheckForString(index, c, wanted, ignoreCase) ? '1' : '0';
        return hits;
    };
    // Worked case: the first 'O' moves index to 1, the second 'O' fails at 'K' but restarts as a
    // fresh 'O', and 'K' completes the match, giving "001".
    EXPECT_EQ(feed("OK", "OOK", false), "001");
    EXPECT_EQ(feed("aab", "aaab", false), "0001");
    EXPECT_EQ(feed("ABAC", "ABABAC", false), "000001");
    // Ignoring case, "Ok" hits on the third byte and "OK" on the fifth; the index starts over
    // after each hit, so both are found.
    EXPECT_EQ(feed("ok", "xOkOK", true), "00101");
    EXPECT_EQ(feed("", "abc", false), "000");

    WORD wild = 999; // an index beyond the string starts afresh
    EXPECT_TRUE(port.CheckForString(wild, 'A', "A", false));
    // After a hit the index is back at 0, ready for the next match.
    EXPECT_EQ(wild, 0);
}

// Whatever way a wait ends, it gives back the hold that PrepareWait or the wait took, and only
// that one.
TEST_F(VxPortWait, EveryExitReleasesTheHold) {
    // Each closure ends a wait a different way: found, timed out while yielding, empty string,
    // multi-string found, multi-string timed out, and a throwing OnWaitChar handler.
    const std::vector<std::function<void()>> exits = {
        [&] {
            Ring("OK");
            EXPECT_TRUE(Port.WaitForString("OK", 1, false, false));
        },
        [&] { EXPECT_FALSE(Port.WaitForString("OK", 0, true, false)); },
        [&] { EXPECT_TRUE(Port.WaitForString("", 1, false, false)); },
        [&] {
            Ring("2");
            EXPECT_EQ(Port.WaitForMultiString("1|2", 1, false, false, '|'), 2);
        },
        [&] { EXPECT_EQ(Port.WaitForMultiString("1|2", 0, false, false, '|'), 0); },
        [&] {
            Ring("x");
            Port.OnWaitChar = TWaitCharEvent(
                +[](void*, TObject*, char) { throw Exception("wait handler failed"); }, nullptr);
            EXPECT_THROW(Port.WaitForString("y", 1, false, false), Exception);
            Port.OnWaitChar = TWaitCharEvent::Bind<&TRecorder::WaitChar>(&Rec);
        },
    };
    for (std::size_t i = 0; i < exits.size(); ++i) {
        SCOPED_TRACE(i);
        Port.PrepareWait();
        Port.PrepareWait(); // one hold, however often it is asked for
        EXPECT_TRUE(Busy());
        exits[i]();
        EXPECT_FALSE(Busy());

        // The same exit without PrepareWait must also leave no hold behind.
        exits[i]();
        EXPECT_FALSE(Busy()) << "without PrepareWait";

        // A hold of someone else's outlives the wait.
        bool wasBusy = false;
        // SetEventBusy takes a hold outside any wait; the wait must not release it, and the second
        // call releases it.
        Port.Mem->SetEventBusy(wasBusy, true);
        exits[i]();
        EXPECT_TRUE(Busy());
        Port.Mem->SetEventBusy(wasBusy, false);
        EXPECT_FALSE(Busy());
    }
}

TEST_F(VxPortWait, PreparedWaitKeepsAnEarlyReply) {
    Rec.Attach(Port); // OnTriggerAvail would take the reply
    Rec.Log.clear();
    // Taking the hold before the reply arrives keeps the avail event from firing, which leaves the
    // reply in the ring for the wait.
    Port.PrepareWait();
    Arrive("OK");
    EXPECT_TRUE(Rec.Log.empty());
    EXPECT_TRUE(Port.WaitForString("OK", 1, false, false));
    // Once the wait ends, avail events fire again and Avail reads the new bytes.
    Arrive("more");
    EXPECT_EQ(Rec.Received, "more");
}

// --- Over a pseudo-terminal with the serial layer's worker threads ------------------------------

class VxPortPty : public ::testing::Test {
protected:
    // The COM number used by this fixture; TPty is built with the same number.
    static constexpr int Number = 61;
    void SetUp() override {
        MainThreadId();
        Port.SetComNumber(Number);
        Rec.Attach(Port);
    }
    // Closing can finish later on the worker threads, so TearDown pumps until the port reports
    // psClosed.
    void TearDown() override {
        if (Port.Open()) Port.SetOpen(false);
        PumpUntil([&] { return Port.PortState() == psClosed; });
    }

    // What the far end has read once at least Count bytes arrived (or the time ran out).
    std::string FarEndReads(std::size_t Count) {
        std::string out;
        // Keeps draining the far end, because the bytes may arrive in several pieces.
        PumpUntil([&] {
            out += Pty.Drain();
            return out.size() >= Count;
        });
        return out;
    }

    TPty Pty{Number};
    TRecorder Rec;
    TVexComPort Port{nullptr};
};

TEST_F(VxPortPty, DataTravelsBothWays) {
    Port.SetOpen(true);
    ASSERT_EQ(Port.PortState(), psOpen);
    Port.PutString("hello\r");
    EXPECT_EQ(FarEndReads(6), "hello\r");

    const WORD end = Port.AddDataTrigger("END", false);
    Pty.Send("some text END");
    // 13 is the length of "some text END"; the bytes may come in several avail events.
    EXPECT_TRUE(PumpUntil([&] { return Rec.Received.size() >= 13; }));
    EXPECT_EQ(Rec.Received, "some text END");
    EXPECT_TRUE(Rec.Has("data " + std::to_string(end)));
    EXPECT_TRUE(Rec.Has("trigger 32258 " + std::to_string(end) + " 3"));
}

TEST_F(VxPortPty, WaitForStringWithAndWithoutYielding) {
    DetachTriggers(Port);
    Port.SetOpen(true);
    for (bool yield : {false, true}) {
        SCOPED_TRACE(yield);
        Rec.Waited.clear();
        // The far end sends after 50 ms, so the wait must block and see the bytes arrive rather
        // than find them already there.
        std::thread far([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Pty.Send("login: ");
        });
        EXPECT_TRUE(Port.WaitForString("login:", 182, yield, false)); // ten seconds at most
        far.join();
        // The wait stops at the end of the match, leaving the trailing space in the ring; the
        // failed wait for "never" then consumes it, giving "login: ".
        EXPECT_EQ(Rec.Waited, "login:");
        EXPECT_FALSE(Port.WaitForString("never", 1, yield, false));
        EXPECT_EQ(Rec.Waited, "login: ");
    }
}

TEST_F(VxPortPty, OpenErrorsOfTheDevice) {
    Port.SetOpen(true);
    // A second port on a device that is already open raises EAlreadyOpen and stays closed.
    TVexComPort second(nullptr);
    second.SetComNumber(Number);
    try {
        second.SetOpen(true);
        ADD_FAILURE() << "opened twice";
    } catch (const EAlreadyOpen& e) {
        EXPECT_EQ(e.ErrorCode(), ecAlreadyOpen);
    }
    EXPECT_EQ(second.PortState(), psClosed);

    // With VEXO_COM62 set to a missing path, opening COM 62 raises EBadId; the variable is removed
    // afterwards.
    setenv("VEXO_COM62", "/nonexistent/tty", 1);
    TVexComPort missing(nullptr);
    missing.SetComNumber(62);
    try {
        missing.SetOpen(true);
        ADD_FAILURE() << "opened a missing port";
    } catch (const EBadId& e) {
        EXPECT_EQ(e.ErrorCode(), ecBadId);
    }
    unsetenv("VEXO_COM62");
    EXPECT_EQ(missing.PortState(), psClosed);
}

// Closed from its own avail handler, the port tells its users at once and finishes the close when
// the dispatch thread has ended.
TEST_F(VxPortPty, CloseFromInsideTheAvailHandler) {
    // Whatever the platform (or a sanitizer) starts with the first thread stays out of the count.
    Port.SetOpen(true);
    Port.SetOpen(false);
    PumpFor(50);
    // Counts threads only after one open-and-close cycle, so later checks compare against a
    // settled baseline.
    const std::size_t threads = Entries("/proc/self/task");
    Rec.Log.clear();
    Port.RegisterUserCallbackEx(TPortCallbackEx::Bind<&TRecorder::UserEx>(&Rec));
    Port.SetOpen(true);
    const int handle = Port.GetDispatcher()->Handle();
    TPortState inHandler = psOpen;
    std::vector<std::string> toldInHandler;
    // Clears itself first so the close and any later bytes do not reenter it.
    Rec.OnAvail = [&] {
        Rec.OnAvail = nullptr;
        Port.SetOpen(false);
        inHandler = Port.PortState();
        toldInHandler = Rec.Without("trigger");
    };
    Pty.Send("z");
    ASSERT_TRUE(PumpUntil([&] { return Port.PortState() == psClosed; }));
    // Inside the handler the port is still shutting down, yet users and OnPortClose have all been
    // told by then, as the captured log shows.
    EXPECT_EQ(inHandler, psShuttingDown);
    EXPECT_EQ(toldInHandler, (std::vector<std::string>{"userEx open", "OnPortOpen", "avail 1",
                                                       "userEx closing", "userEx closed", "OnPortClose"}));
    EXPECT_FALSE(Port.Open());
    // Once the dispatch thread has ended, the slot is freed and the thread count returns to the
    // baseline.
    EXPECT_FALSE(SlotTaken(handle));
    EXPECT_TRUE(PumpUntil([&] { return Entries("/proc/self/task") <= threads; }));

    // The port opens again on the same device.
    Port.SetOpen(true);
    EXPECT_EQ(Port.PortState(), psOpen);
}

TEST_F(VxPortPty, OpenAskedForDuringADeferredCloseFollowsIt) {
    Port.SetOpen(true);
    // The open requested during the deferred close takes effect after the close completes, so
    // OnPortOpen is logged twice.
    Rec.OnAvail = [&] {
        Rec.OnAvail = nullptr;
        Port.SetOpen(false);
        Port.SetOpen(true);
    };
    Pty.Send("x");
    auto opens = [&] { return std::count(Rec.Log.begin(), Rec.Log.end(), "OnPortOpen"); };
    ASSERT_TRUE(PumpUntil([&] { return opens() == 2; }));
    EXPECT_EQ(Port.PortState(), psOpen);
    EXPECT_TRUE(Port.Open());
    Pty.Send("again");
    // Received "xagain" shows the reopened port delivering new data after the reopen.
    EXPECT_TRUE(PumpUntil([&] { return Rec.Received == "xagain"; }));
}

// A hold taken for a reply that is never waited for does not keep the port from closing: the close
// is done at once, and the port opens and sends again.
TEST_F(VxPortPty, CloseGivesBackAPreparedHold) {
    Port.SetOpen(true);
    Port.PrepareWait();
    // The prepared hold does not defer the close: the port reads as closed immediately.
    Port.SetOpen(false);
    EXPECT_EQ(Port.PortState(), psClosed);
    EXPECT_FALSE(Port.Open());

    Port.SetOpen(true);
    ASSERT_EQ(Port.PortState(), psOpen);
    Port.PutString("sent");
    EXPECT_EQ(FarEndReads(4), "sent");
    Pty.Send("back");
    EXPECT_TRUE(PumpUntil([&] { return Rec.Received == "back"; }));
}

// Whatever a handler on the dispatch thread throws is shown in the error box, and the port goes on
// dispatching.
TEST_F(VxPortPty, HandlerErrorsOnTheDispatchThreadAreShownAndDispatchGoesOn) {
    // The first avail notice throws a standard exception and the second a library Exception. Calls
    // is atomic because Notify runs on the dispatch thread.
    struct TThrower {
        std::atomic<int> Calls{0};
        void Notify(UINT Msg, UINT, int) {
            if (Msg != TriggerAvailMsg) return;
            const int call = ++Calls;
            if (call == 1) throw std::runtime_error("handler failed");
            if (call == 2) throw Exception("handler failed again");
        }
    };
    // The title is set for the error boxes that the seam recorder captures; it is cleared at the
    // end.
    Application->SetTitle("Test");
    TSeamRecorder seam;
    TThrower thrower;
    Port.SetOpen(true);
    Port.GetDispatcher()->RegisterEventTriggerHandler(TVexNotifyEvent::Bind<&TThrower::Notify>(&thrower));
    const std::string sent = "abc";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        Pty.Send(sent.substr(i, 1));
        // Sends one byte at a time and waits for each call, so each byte gets its own notification
        // and its own throw.
        EXPECT_TRUE(PumpUntil([&] { return thrower.Calls.load() > static_cast<int>(i); })) << i;
    }
    EXPECT_TRUE(PumpUntil([&] { return Rec.Received == sent; }));
    // The recorded box texts are the two messages, each followed by a period; the third byte threw
    // nothing.
    EXPECT_EQ(seam.BoxTexts(), (std::vector<std::string>{"handler failed.", "handler failed again."}));
    EXPECT_EQ(Port.PortState(), psOpen);
    Application->SetTitle("");
}

// A port freed by its own handler: the dispatcher is let go once its workers have ended, and
// nothing reaches the freed port.
TEST_F(VxPortPty, FreedFromInsideTheAvailHandler) {
    auto* port = new TVexComPort(nullptr);
    port->SetComNumber(Number);
    TRecorder rec;
    rec.Attach(*port);
    port->SetOpen(true);
    const int handle = port->GetDispatcher()->Handle();
    // Clears itself, deletes the port, and nulls the pointer that the test polls.
    rec.OnAvail = [&] {
        rec.OnAvail = nullptr;
        delete port;
        port = nullptr;
    };
    Pty.Send("first");
    ASSERT_TRUE(PumpUntil([&] { return port == nullptr; }));
    // The second send reaches no handler: the log below has no avail event after the free.
    Pty.Send("second");
    EXPECT_TRUE(PumpUntil([&] { return !SlotTaken(handle); }));
    PumpFor(50);
    // Deleting the open port still reports OnPortClose after the one avail event of five bytes.
    EXPECT_EQ(rec.Without("trigger"), (std::vector<std::string>{"OnPortOpen", "avail 5", "OnPortClose"}));

    // The device is free again.
    Port.SetOpen(true);
    EXPECT_EQ(Port.PortState(), psOpen);
}

// Freed while its dispatch thread waits to deliver a notification: the notification is dropped.
TEST_F(VxPortPty, FreedWhileANotificationWaits) {
    auto* port = new TVexComPort(nullptr);
    port->SetComNumber(Number);
    TRecorder rec;
    rec.Attach(*port);
    port->SetOpen(true);
    const int handle = port->GetDispatcher()->Handle();
    TVexBaseDispatcher* disp = port->GetDispatcher();
    Pty.Send("pending");
    // Not pumping: the dispatch thread's notification waits for this thread.
    const std::uint64_t deadline = MonotonicMs() + 3000;
    while (!disp->EventBusy() && MonotonicMs() < deadline) Sleep(1);
    ASSERT_TRUE(disp->EventBusy());
    delete port;
    EXPECT_TRUE(PumpUntil([&] { return !SlotTaken(handle); }));
    // The pending avail event is never logged, which shows that the notification was dropped.
    EXPECT_EQ(rec.Without("trigger"), (std::vector<std::string>{"OnPortOpen", "OnPortClose"}));
}

// --- The simulated line: modem lines, line errors, flow control ---------------------------------

class VxPortSimulated : public ::testing::Test {
protected:
    // The COM number shared by the port and TSimulatedComm.
    static constexpr int Number = 63;
    void SetUp() override {
        MainThreadId();
        Port.SetComNumber(Number);
        Rec.Attach(Port);
        Port.SetOpen(true);
        ASSERT_EQ(Port.PortState(), psOpen);
    }
    void TearDown() override { Port.SetOpen(false); }

    TSimulatedComm Sim{Number};
    TRecorder Rec;
    TVexComPort Port{nullptr};
};

TEST_F(VxPortSimulated, ModemStatusTriggersFireForMaskedLinesOnly) {
    const WORD modem = Port.AddStatusTrigger(stModem);
    // Only CTS is in the mask, so changes on the other modem lines must not fire.
    Port.SetStatusTrigger(modem, ModemCts, true);
    Sim.SetDsr(false);
    Sim.SetDcd(false);
    PumpFor(200);
    EXPECT_FALSE(Rec.Has("modem"));
    // The DSR change is still visible through GetDSR even though it fired no event.
    EXPECT_FALSE(Port.GetDSR());

    Sim.SetCts(false);
    ASSERT_TRUE(PumpUntil([&] { return Rec.Has("modem"); }));
    EXPECT_EQ(Rec.Without("trigger"),
              (std::vector<std::string>{"OnPortOpen", "status " + std::to_string(modem), "modem"}));
    EXPECT_FALSE(Port.GetCTS());
}

TEST_F(VxPortSimulated, BreakAndParityErrorReachTheLineErrorState) {
    const WORD line = Port.AddStatusTrigger(stLine);
    // The mask is the same parity and break pair used in NotificationsBecomeEvents.
    Port.SetStatusTrigger(line, 2 | 8, true);
    Sim.InjectBreak();
    ASSERT_TRUE(PumpUntil([&] { return Rec.Has("line 0 break"); })) << ::testing::PrintToString(Rec.Log);

    // The same mask is set again before the parity error is injected.
    Port.SetStatusTrigger(line, 2 | 8, true);
    Sim.InjectLineError(CE_RXPARITY);
    ASSERT_TRUE(PumpUntil([&] { return Rec.Has("line 3"); })) << ::testing::PrintToString(Rec.Log);
    EXPECT_EQ(Port.GetLineError(), 0) << "read by the event";
}

TEST_F(VxPortSimulated, HeldByCtsOutputWaitsAndResumes) {
    Port.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
    Sim.SetCts(false);
    // Waits until the port itself sees CTS low before writing, so the write is certain to be held.
    ASSERT_TRUE(PumpUntil([&] { return !Port.GetCTS(); }));
    Port.PutString("held");
    EXPECT_TRUE(PumpUntil([&] { return Port.GetFlowState() == fcCtsHold; }));
    // Pumping for 100 ms shows that nothing leaves while CTS stays low.
    PumpFor(100);
    EXPECT_EQ(Sim.TakeTransmitted(), "");

    Sim.SetCts(true);
    std::string line;
    EXPECT_TRUE(PumpUntil([&] {
        line += Sim.TakeTransmitted();
        return line.size() >= 4;
    }));
    EXPECT_EQ(line, "held");
}

TEST_F(VxPortSimulated, FlushingHeldOutputDropsIt) {
    Port.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
    Sim.SetCts(false);
    ASSERT_TRUE(PumpUntil([&] { return !Port.GetCTS(); }));
    Port.PutString("dropped");
    EXPECT_TRUE(PumpUntil([&] { return Port.GetFlowState() == fcCtsHold; }));
    // Flushing while held empties the output buffer, so raising CTS sends nothing; later writes
    // still go out.
    Port.FlushOutBuffer();
    EXPECT_EQ(Port.GetOutBuffUsed(), 0u);
    Sim.SetCts(true);
    PumpFor(100);
    EXPECT_EQ(Sim.TakeTransmitted(), "");
    Port.PutString("next");
    std::string line;
    EXPECT_TRUE(PumpUntil([&] {
        line += Sim.TakeTransmitted();
        return line.size() >= 4;
    }));
    EXPECT_EQ(line, "next");
}

} // namespace
