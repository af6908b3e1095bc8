/*
 * Serial-port component that keeps its settings in fields while closed and pushes them to a
 * device-layer dispatcher while open. InitPort creates the dispatcher, applies every setting with
 * FForceApply set and creates a message window. The dispatcher's notifications arrive at that
 * window and are turned into the port's events. DonePort closes at once, or, when closed from
 * inside a notification, leaves the dispatcher to the window (or, once the port is freed, to an
 * orphan timer) until its workers end. The shared FAlive flag lets each method that runs user code
 * notice afterwards that the port was freed. The string waits read bytes one at a time through a
 * dispatcher hold and match them with a byte-wise matcher.
 */
#include "communications/VxPort.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxSelCom.h"
#include "communications/VxWin32.h"
#include "platform/comm/Comm.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Scope guard for the port-list lock: the destructor unlocks on every exit, exceptions included,
// and copying is deleted so one lock is never released twice.
struct TPortListHold {
    TPortListHold() { LockPortList(); }
    ~TPortListHold() { UnlockPortList(); }
    TPortListHold(const TPortListHold&) = delete;
    TPortListHold& operator=(const TPortListHold&) = delete;
};

// The port behind each port window, under the port-list lock. A notification names its dispatcher
// by PortList slot; the window tells whose port it was meant for, so a slot taken over by another
// port's dispatcher meanwhile is not mistaken for this one.
std::map<HWND, TVexCustomComPort*>& PortWindows() {
    // Allocated once and never deleted, so the map is still there for a port destroyed during
    // static destruction. Entries are added in RegisterComPort and removed before the window is
    // destroyed, so a lookup never finds a dead window.
    static auto* windows = new std::map<HWND, TVexCustomComPort*>;
    return *windows;
}

// Dispatchers whose port was freed while a notification or its close was still under way. They
// are freed from a timer once their workers have ended: the port's destructor may run inside a
// handler that a worker is waiting for, so it cannot wait itself.
std::mutex& OrphanLock() {
    // Guards Orphans() and OrphanTimer; allocated once and never freed, like the map above.
    static auto* lock = new std::mutex;
    return *lock;
}
// Dispatchers waiting to be deleted by FreeFinishedOrphans; each pointer is owned by this list
// from ReleaseLater until it is deleted.
std::vector<TVexBaseDispatcher*>& Orphans() {
    static auto* orphans = new std::vector<TVexBaseDispatcher*>;
    return *orphans;
}
// Id of the thread timer that polls the orphans, or 0 when none runs; read and written only under
// OrphanLock.
std::uintptr_t OrphanTimer = 0;
constexpr UINT OrphanPollMs = 10;
// The port window's timer that looks again at a close still waiting for its dispatcher.
constexpr std::uintptr_t DeferredCloseTimer = 1;
// Delay before the port window looks again at a deferred close whose dispatcher has not finished.
constexpr UINT DeferredCloseRetryMs = 10;

// Nothing runs on the dispatcher any more, and nobody holds it (a handler that closed its port from
// inside a notification still holds it until the handler returns).
bool Finished(const TVexBaseDispatcher* Disp) {
    return !Disp->DispatcherStarted() && Disp->RunningThreads() == 0 && !Disp->EventBusy();
}

// Timer callback for the orphan list. The unfinished dispatchers stay at the front in their old
// order; the finished ones are moved into a local list and deleted only after the mutex is
// released, so their destructors do not run under it. The timer is stopped once no orphan is left.
void FreeFinishedOrphans(HWND, UINT, std::uintptr_t, DWORD) {
    std::vector<TVexBaseDispatcher*> done;
    {
        std::lock_guard<std::mutex> lock(OrphanLock());
        auto& orphans = Orphans();
        // stable_partition keeps the unfinished ones first; rest points at the first finished one,
        // or at end when none is.
        auto rest = std::stable_partition(orphans.begin(), orphans.end(),
                                          [](const TVexBaseDispatcher* d) { return !Finished(d); });
        done.assign(rest, orphans.end());
        orphans.erase(rest, orphans.end());
        // A timer made with no window is known by the id SetTimer returned, so KillTimer needs
        // that id, and the 0 marks that a new one must be started.
        if (orphans.empty() && OrphanTimer != 0) {
            KillTimer(0, OrphanTimer);
            OrphanTimer = 0;
        }
    }
    for (TVexBaseDispatcher* d : done) delete d;
}

// Takes ownership of Disp. A finished dispatcher is deleted at once; any other is queued, and the
// poll timer is started only if none runs, so many orphans share one timer.
void ReleaseLater(TVexBaseDispatcher* Disp) {
    if (Finished(Disp)) {
        delete Disp;
        return;
    }
    std::lock_guard<std::mutex> lock(OrphanLock());
    Orphans().push_back(Disp);
    if (OrphanTimer == 0) OrphanTimer = SetTimer(0, 0, OrphanPollMs, &FreeFinishedOrphans);
}

// ASCII-only upper-casing, so the result does not depend on the locale and bytes outside a to z
// pass unchanged.
char UpCase(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// A string to look for in a stream of bytes, one byte at a time. A mismatch falls back to the
// longest start of the string that the bytes seen still end with, so a string whose start repeats
// is found however it is preceded ("aab" in "aaab").
class TStreamMatch {
public:
    // Builds the fallback table: Fallback[i] is the length of the longest proper start of the
    // pattern that also ends at position i. For "aab" the loop gives [0, 1, 0]: at i=1 'a' matches
    // Pattern[0], so k becomes 1; at i=2 'b' fails against Pattern[1], k falls back to 0 and fails
    // again. With case ignored, the pattern is upper-cased once here and each fed byte in Feed.
    TStreamMatch(const std::string& S, bool AnyCase) : Pattern(S), IgnoreCase(AnyCase) {
        if (IgnoreCase) std::transform(Pattern.begin(), Pattern.end(), Pattern.begin(), UpCase);
        Fallback.assign(Pattern.size(), 0);
        std::size_t k = 0;
        for (std::size_t i = 1; i < Pattern.size(); ++i) {
            while (k > 0 && Pattern[i] != Pattern[k]) k = Fallback[k - 1];
            if (Pattern[i] == Pattern[k]) ++k;
            Fallback[i] = k;
        }
    }

    // Matched: bytes of the string matched so far, below its length. True when C completes it;
    // Matched is then 0 again.
    bool Feed(std::size_t& Matched, char C) const {
        // An empty string never matches.
        if (Pattern.empty()) return false;
        if (IgnoreCase) C = UpCase(C);
        // A Matched count at or past the length would index beyond the pattern, so it restarts at
        // 0.
        if (Matched >= Pattern.size()) Matched = 0;
        while (Matched > 0 && Pattern[Matched] != C) Matched = Fallback[Matched - 1];
        // Tracing "aab" over "aaab": the first two bytes give 2; the third 'a' misses 'b', falls
        // back to Fallback[1] = 1 and matches again to 2; the final 'b' makes 3, the full length.
        if (Pattern[Matched] == C) ++Matched;
        if (Matched < Pattern.size()) return false;
        // After a match the next byte starts from scratch, so overlapping matches are not
        // continued: "aa" over "aaa" reports once, at the second byte.
        Matched = 0;
        return true;
    }

private:
    std::string Pattern;
    bool IgnoreCase;
    // One entry per pattern byte; it is empty for an empty pattern, which Feed rejects before
    // using it.
    std::vector<std::size_t> Fallback;
};

// Upper bound on the strings WaitForMultiString splits from its list; pieces past the 126th are
// ignored.
constexpr std::size_t MaxWaitStrings = 126;

// A wait ends as soon as the application has been told to terminate.
bool Terminating() {
    return Application != nullptr && Application->Terminated();
}

// Uses the application's message pump when there is an application object, else the free-standing
// one.
void YieldToMessages() {
    if (Application != nullptr)
        Application->ProcessMessages();
    else
        ProcessMessages();
}

// One pass of a string wait that found no byte: serve messages when asked to, and give the
// receiving side a moment.
void IdleWait(bool Yield) {
    if (Yield)
        WaitMessageTimeout(1);
    else
        Sleep(1);
}

} // namespace

// No padding and no range check: 3 gives "COM3", 0 gives "COM0".
std::string ComName(WORD ComNumber) {
    return "COM" + std::to_string(ComNumber);
}

// Depth-first over the owned components: each direct component is tested before its own components
// are searched, and the first port found is returned. A null owner or no port gives null.
TVexCustomComPort* SearchComPort(TComponent* Owner) {
    if (Owner == nullptr) return nullptr;
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        TComponent* c = Owner->Components(i);
        if (auto* port = dynamic_cast<TVexCustomComPort*>(c)) return port;
        if (TVexCustomComPort* port = SearchComPort(c)) return port;
    }
    return nullptr;
}

// --- Life cycle ---------------------------------------------------------------------------------

TVexCustomComPort::TVexCustomComPort(TComponent* AOwner) : TVexBaseComponent(AOwner) {}

// Destroying() comes first so that csDestroying is set, which HandleTrigger and the Deregister
// methods look for when user code runs during the close below.
TVexCustomComPort::~TVexCustomComPort() {
    Destroying();
    // Only DonePort's rethrown error is swallowed; the close steps themselves have run by then.
    if (IsOpen()) {
        try {
            DonePort();
        } catch (...) {
            // A trace or log file that could not be written; the port closes all the same.
        }
    }
    // DonePort leaves FDispatcher set when it deferred the close, so a non-null dispatcher here
    // means its workers may still be running and it cannot be deleted directly.
    if (FDispatcher != nullptr) {
        // A close still under way: the window goes now, and with it the posted close and any
        // notification still waiting to be sent to it. A close that a user cut short by freeing
        // the port is completed here.
        RegisterComPort(false);
        if (!FDispatcher->ClosePending()) FDispatcher->DonePort();
        FWaitPrepared = false;
        ReleaseLater(std::exchange(FDispatcher, nullptr));
    } else if (FWindow != 0) {
        RegisterComPort(false);
    }
    *FAlive = false;
}

bool TVexCustomComPort::Designing() const {
    return ComponentState().Contains(TComponentStateItem::csDesigning);
}

bool TVexCustomComPort::Loading() const {
    return ComponentState().Contains(TComponentStateItem::csLoading);
}

bool TVexCustomComPort::DesigningOrLoading() const {
    return Designing() || Loading();
}

// Returns the code when CheckException does not throw; callers rely on it (SetDTR compares it to
// 0, InitTracing tests for a negative one).
int TVexCustomComPort::Check(int Code) {
    return CheckException(this, Code);
}

// Flow settings are reconciled before anything opens, since the stream may have set them in any
// order. An open recorded while loading (SetOpen or ForcePortOpen) is done here; a failure leaves
// the port closed and is reported through the application instead of aborting the load.
void TVexCustomComPort::Loaded() {
    TVexBaseComponent::Loaded();
    CheckLoadedFlowSettings();
    if (Designing()) return;
    if (FOpenAtLoad) FOpen = true;
    if (!FOpen) return;
    FOpenAtLoad = false;
    try {
        InitPort();
    } catch (...) {
        FOpen = false;
        if (Application != nullptr) Application->HandleException(this);
    }
}

// The file names start as "VEXO.TRC" and "VEXO.LOG": an empty one is written too.
void TVexCustomComPort::DefineProperties(TFiler* Filer) {
    TVexBaseComponent::DefineProperties(Filer);
    DefineExplicitDefaults(Filer, this, {"TraceName", "LogName"});
}

// At design time or while loading only the wish is recorded, and Loaded opens the port later. A
// close clears a pending reopen; an open while the state is not yet closed is only recorded, and
// FinishDeferredClose runs it when the deferred close ends.
void TVexCustomComPort::SetOpen(bool Enable) {
    // An open asked for while a close is finishing counts as a change: it runs once the close is
    // done.
    if (Enable == FOpen && !(Enable && ShuttingDown())) return;
    if (DesigningOrLoading()) {
        FOpen = Enable;
        if (Enable) FOpenAtLoad = true;
        return;
    }
    if (!Enable) {
        FOpenRequested = false;
        DonePort();
    } else if (FPortState != psClosed) {
        FOpenRequested = true;
    } else {
        InitPort();
    }
}

// Has effect only with AutoOpen set; Loaded then opens the port.
void TVexCustomComPort::ForcePortOpen() {
    if (FAutoOpen) FOpenAtLoad = true;
}

// Opens the port on first use when AutoOpen is set and it is neither designing nor loading;
// otherwise, or when the open is only recorded, the result may be null.
TVexBaseDispatcher* TVexCustomComPort::GetDispatcher() {
    if (FDispatcher == nullptr && !DesigningOrLoading() && FPortState != psOpen && FAutoOpen) SetOpen(true);
    return FDispatcher;
}

// Used by every operation that needs a live port: a missing dispatcher becomes ECommNotOpen
// instead of a null pointer.
TVexBaseDispatcher* TVexCustomComPort::ValidDispatcher() {
    TVexBaseDispatcher* disp = GetDispatcher();
    if (disp == nullptr) throw ECommNotOpen(ecCommNotOpen);
    return disp;
}

// Only the Win32 layer is supported; any other layer throws ENullApi. The new dispatcher is owned
// by FDispatcher, and later freed by FreeDispatcher or ReleaseLater.
TVexBaseDispatcher* TVexCustomComPort::ActivateDeviceLayer() {
    if (FDeviceLayer != dlWin32) throw ENullApi(ecNullApi);
    if (FTapiMode == tmOn) return new TVexTAPI32Dispatcher(this, FTapiHandle);
    return new TVexWin32Dispatcher(this);
}

// Hook that SetDeviceLayer calls after a change outside loading; it does nothing here.
void TVexCustomComPort::DeviceLayerChanged() {}

// A port number already set is used as it is. With 0, the user is asked through the selection form
// when PromptForPort is set; a cancelled form or a 0 choice throws ENoPortSelected, and the form
// is freed on every path by the unique_ptr's deleter.
void TVexCustomComPort::ValidateComport() {
    if (FComNumber != 0) return;
    if (!FPromptForPort) throw ENoPortSelected(ecNoPortSelected);
    struct TFormFree {
        void operator()(TCustomForm* Form) const {
            Form->BeforeDestruction();
            delete Form;
        }
    };
    const std::unique_ptr<TComSelectForm, TFormFree> form(new TComSelectForm(nullptr));
    const WORD chosen = form->ShowModal() == mrOk ? form->SelectedComNum() : 0;
    if (chosen == 0) throw ENoPortSelected(ecNoPortSelected);
    FComNumber = chosen;
}

// Startup flags: DTR and RTS are asserted as configured, and a line used for hardware flow control
// is handed to automatic control.
int TVexCustomComPort::InitializePort() {
    DWORD flags = 0;
    if (FDTR) flags |= InitAssertDtr;
    if (FRTS) flags |= InitAssertRts;
    if ((FHWFlowOptions & hwfUseDTR) != 0) flags |= InitAutoDtr;
    if ((FHWFlowOptions & hwfUseRTS) != 0) flags |= InitAutoRts;
    // The "\\.\COMn" device form is what Windows needs for port numbers above 9, e.g. 12 gives
    // \\.\COM12. In TAPI mode the name is null because the line already has an open handle.
    const std::string name = FTapiMode == tmOn ? std::string() : "\\\\.\\COM" + std::to_string(FComNumber);
    return FDispatcher->InitPort(FTapiMode == tmOn ? nullptr : name.c_str(), static_cast<DWORD>(FBaud), flags,
                                 FOutSize, FInSize, static_cast<BYTE>(FStopBits),
                                 static_cast<BYTE>(FDataBits), static_cast<BYTE>(FParity));
}

// Takes the line settings from the handle TAPI opened, so the fields match the device; if
// GetCommState fails the fields are left as they were. Parity values above pSpace become pSpace;
// any stop-bit setting other than ONESTOPBIT is stored as 2. Software flow is both when XON/XOFF
// is on in both directions, else the one direction that has it.
void TVexCustomComPort::ReadTapiSettings() {
    DCB dcb;
    if (!GetCommState(FTapiHandle, &dcb)) return;
    FBaud = static_cast<int>(dcb.BaudRate);
    FParity = static_cast<TParity>(std::min<BYTE>(dcb.Parity, pSpace));
    FDataBits = dcb.ByteSize;
    FStopBits = dcb.StopBits == ONESTOPBIT ? 1 : 2;
    THWFlowOptionSet hw = 0;
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) hw |= hwfUseDTR;
    if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) hw |= hwfUseRTS;
    if (dcb.fOutxDsrFlow) hw |= hwfRequireDSR;
    if (dcb.fOutxCtsFlow) hw |= hwfRequireCTS;
    FHWFlowOptions = hw;
    FSWFlowOptions = dcb.fOutX && dcb.fInX ? swfBoth
                     : dcb.fOutX           ? swfTransmit
                     : dcb.fInX            ? swfReceive
                                           : swfNone;
    FXOnChar = dcb.XonChar;
    FXOffChar = dcb.XoffChar;
}

// Creates the dispatcher, opens it, then pushes every stored setting. The serial rises with each
// new dispatcher, so a string wait can tell it from an earlier one that happened to get the same
// address.
void TVexCustomComPort::InitPort() {
    if (FTapiMode != tmOn) ValidateComport();
    FDispatcher = ActivateDeviceLayer();
    ++FDispatcherSerial;
    FDispatcher->DeviceName = ComName(FComNumber);

    // The catch below may run after a handler in PortOpen freed the port; the copied flag tells
    // whether this port's members may still be touched.
    const auto alive = FAlive;
    // Undoes a failed open: clears the flags and frees the dispatcher, which also removes the
    // window if one was made.
    auto closeAgain = [this] {
        FForceApply = false;
        FOpen = false;
        FPortState = psClosed;
        FreeDispatcher();
    };
    try {
        int code = ecOK;
        if (FTapiMode == tmOn) {
            if (FTapiHandle == 0 || FTapiHandle == INVALID_HANDLE_VALUE)
                code = ecNotOpenedByTapi;
            else
                ReadTapiSettings();
        }
        // An earlier TAPI error is kept and the port is not opened.
        if (code == ecOK) code = InitializePort();
        // The device layer answers with the negated system error. A port the user may not open
        // (-5) keeps its own error, "File access denied".
        if (code == -static_cast<int>(ERROR_SHARING_VIOLATION))
            code = ecAlreadyOpen;
        else if (code == -static_cast<int>(ERROR_FILE_NOT_FOUND) || code == ecPathNotFound)
            code = ecBadId;
        if (code != ecOK) {
            closeAgain();
            Check(code);
            return; // while loading, a failure comes back as a code
        }

        // The state turns to open before the settings are pushed, while FOpen turns true only
        // after all of them have gone through, so a failure in between leaves the port reported as
        // closed.
        FPortState = psOpen;
        UpdateHandlerFlag();
        // Forced so that setters which skip an unchanged value (flow, tracing, logging) still send
        // it: the stored value equals the new one, but the fresh dispatcher has never received it.
        FForceApply = true;
        SetTracing(FTracing);
        SetLogging(FLogging);
        SetHWFlowOptions(FHWFlowOptions);
        SetSWFlowOptions(FSWFlowOptions);
        SetXonChar(FXOnChar);
        SetXoffChar(FXOffChar);
        SetTriggerLength(FTriggerLength);
        SetDTR(FDTR);
        SetRTS(FRTS);
        SetUseEventWord(FUseEventWord);
        SetRS485Mode(FRS485Mode);
        SetThreadBoost(FThreadBoost);
        FForceApply = false;
        FOpen = true;
        // The window is registered before the triggers are restored and before users are told, so
        // notifications from the restored triggers have somewhere to go.
        RegisterComPort(true);
        // Triggers saved by the last close or copied by Assign are given to the new dispatcher
        // once, and the saved copy is then cleared.
        if (FTriggersSaved) {
            FTriggersSaved = false;
            FDispatcher->RestoreTriggers(FSavedTriggers);
            FDispatcher->ClearSaveBuffers(FSavedTriggers);
        }
        PortOpen();
    } catch (...) {
        if (*alive) closeAgain();
        throw;
    }
}

// The window is removed before the delete so the dispatcher no longer has a handler registered on
// it; a prepared wait hold belonged to this dispatcher and goes with it.
void TVexCustomComPort::FreeDispatcher() {
    if (FWindow != 0) RegisterComPort(false);
    FWaitPrepared = false;
    delete std::exchange(FDispatcher, nullptr);
}

// Order of the close: trace and log are dumped, the state turns to shutting down, users are told
// the port is closing, a pending wait hold is given back, the triggers are saved for the next
// open, and the dispatcher is closed. Then it is freed at once, or left to the window while a
// notification is still being delivered.
void TVexCustomComPort::DonePort() {
    if (!IsOpen()) return;
    // A trace or log file that cannot be written must not keep the port open: the close goes on
    // and the first such error is raised at its end.
    std::exception_ptr error;
    auto attempt = [&error](auto&& Step) {
        try {
            Step();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    };
    attempt([this] { SetTracing(tlDump); });
    attempt([this] { SetLogging(tlDump); });
    FPortState = psShuttingDown;
    auto alive = FAlive;
    attempt([this] { PortClosing(); });
    // A closing handler freed the port: nothing more may be touched, and any trace or log error
    // held so far is dropped.
    if (!*alive) return;
    // A hold that PrepareWait took for a wait that never came is given back: only a notification
    // still being delivered keeps the close waiting.
    if (std::exchange(FWaitPrepared, false)) ReleaseWaitHold(FDispatcher);
    // Saved on every close so that the next InitPort, or an Assign from this port, gets them back.
    FDispatcher->SaveTriggers(FSavedTriggers);
    FTriggersSaved = true;
    FDispatcher->DonePort();
    if (FDispatcher->EventBusy()) {
        // Closed from inside a notification: the workers end after it, and the window finishes
        // the close.
        PostMessage(FWindow, PortClosingMsg, 0, static_cast<LPARAM>(FDispatcher->Handle()) << 16);
        // While the port is being freed no messages are served; the destructor takes the still-set
        // dispatcher over.
        if (!ComponentState().Contains(TComponentStateItem::csDestroying)) {
            // SafeYield can run user code, so the port may be gone afterwards.
            SafeYield();
            if (!*alive) return;
        }
    } else {
        FreeDispatcher();
        FPortState = psClosed;
        FOpen = false;
    }
    // Users are told the port closed in both branches, even though the deferred one is not yet
    // finished.
    attempt([this] { PortClose(); });
    if (error) std::rethrow_exception(error);
}

// Ends a close that DonePort left to the window. A late or repeated message finds the port no
// longer shutting down, or without a dispatcher, and does nothing. Once the dispatcher has
// finished, it is freed and an open asked for meanwhile is run.
void TVexCustomComPort::FinishDeferredClose(HWND Wnd, LPARAM) {
    if (!ShuttingDown() || FDispatcher == nullptr) return;
    if (!Finished(FDispatcher)) {
        // Looked at again a little later, not re-posted at once: a message that posts itself keeps
        // the queue from ever running empty, so the timers that let the dispatcher finish (and
        // every other timer) would never fire.
        SetTimer(Wnd, DeferredCloseTimer, DeferredCloseRetryMs, nullptr);
        return;
    }
    FreeDispatcher();
    FPortState = psClosed;
    FOpen = false;
    if (FOpenRequested) {
        FOpenRequested = false;
        InitPort();
    }
}

// --- Port window --------------------------------------------------------------------------------

void TVexCustomComPort::RegisterComPort(bool Enabling) {
    if (Enabling) {
        if (FWindow == 0) {
            const HWND wnd = CreateMessageWindow("vxComWindow", &PortWindowProc);
            if (wnd == 0) throw EInternal(ecInternal);
            TPortListHold hold;
            PortWindows()[wnd] = this;
            FWindow = wnd;
        }
        FDispatcher->RegisterWndTriggerHandler(FWindow);
        return;
    }
    if (FWindow == 0) return;
    if (FDispatcher != nullptr) FDispatcher->DeregisterWndTriggerHandler(FWindow);
    {
        TPortListHold hold;
        PortWindows().erase(FWindow);
    }
    DestroyWindow(std::exchange(FWindow, 0));
}

// Shared window procedure for all ports: the port is found by window, not by dispatcher, so a
// dispatcher slot reused by another port's dispatcher is not taken for this one.
LRESULT TVexCustomComPort::PortWindowProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // The deferred-close timer fires once per arming and is killed here; the retry is posted with
    // the current dispatcher's handle, as DonePort does.
    if (Msg == WM_TIMER && wParam == DeferredCloseTimer) {
        KillTimer(Wnd, DeferredCloseTimer);
        TPortListHold hold;
        const auto found = PortWindows().find(Wnd);
        if (found != PortWindows().end() && found->second->FDispatcher != nullptr)
            PostMessage(Wnd, PortClosingMsg, 0,
                        static_cast<LPARAM>(found->second->FDispatcher->Handle()) << 16);
        return 0;
    }
    // Only the trigger messages and the close message are handled; everything else goes to the
    // default procedure.
    if ((Msg < TriggerAvailMsg || Msg > TriggerStatusMsg) && Msg != PortClosingMsg)
        return DefWindowProc(Wnd, Msg, wParam, lParam);
    // Held while the events run, as the port list's users expect.
    TPortListHold hold;
    // The slot comes from bits 16 to 31 of lParam, read as unsigned so a sign bit in LPARAM cannot
    // leak in: 0x00050000 gives slot 5.
    const auto slot = static_cast<std::size_t>((static_cast<std::uint64_t>(lParam) >> 16) & 0xFFFF);
    // An empty slot, or one whose dispatcher has no owner, means the notification outlived its
    // port, so it is dropped.
    if (slot >= PortList.size() || PortList[slot] == nullptr || PortList[slot]->Owner() == nullptr) return 0;
    const auto found = PortWindows().find(Wnd);
    if (found == PortWindows().end() || PortList[slot]->Owner() != found->second) return 0;
    TVexCustomComPort* port = found->second;
    const auto alive = port->FAlive;
    try {
        if (Msg == PortClosingMsg)
            port->FinishDeferredClose(Wnd, lParam);
        else
            port->HandleTrigger(Msg, wParam, lParam);
    } catch (...) {
        // Every exception ends here and none leaves through the system's message dispatch. It is
        // reported only on the main thread, and a port that a handler freed is not passed as the
        // sender.
        if (GetCurrentThreadId() == MainThreadId() && Application != nullptr)
            Application->HandleException(*alive ? port : nullptr);
    }
    return 0;
}

// Raises OnTrigger first for every notification, then the event of its kind; each call into user
// code is followed by a check that the port still exists.
void TVexCustomComPort::HandleTrigger(UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A notification served while the port is being freed has nobody left to go to.
    if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
    const auto alive = FAlive;
    const auto handle = static_cast<WORD>(wParam);
    // For an availability notification wParam carries the byte count, which goes out as both
    // handle and data and is what TriggerAvail receives; for the others data is the low word of
    // lParam.
    const auto data = Msg == TriggerAvailMsg ? handle : static_cast<WORD>(lParam & 0xFFFF);
    Trigger(static_cast<WORD>(Msg), handle, data);
    if (!*alive) return;
    switch (Msg) {
    case TriggerAvailMsg:
        TriggerAvail(handle);
        return;
    case TriggerDataMsg:
        TriggerData(handle);
        return;
    case TriggerTimerMsg:
        TriggerTimer(handle);
        return;
    default:
        break;
    }
    // Every notification that is not avail, data or timer is treated as a status one; its kind is
    // then looked up from the trigger handle.
    TriggerStatus(handle);
    if (!*alive) return;
    switch (TVexBaseDispatcher::ClassifyStatusTrigger(handle)) {
    case stModem:
        TriggerModemStatus();
        break;
    case stLine: {
        // The break first: reading the error code afterwards never reports the break.
        const bool lineBreak = GetLineBreak();
        TriggerLineError(GetLineError(), lineBreak);
        break;
    }
    case stOutBuffFree:
        TriggerOutbuffFree();
        break;
    case stOutBuffUsed:
        TriggerOutbuffUsed();
        break;
    case stOutSent:
        TriggerOutSent();
        break;
    default:
        break;
    }
}

// Each of these event raisers calls its handler only when one is assigned.
void TVexCustomComPort::Trigger(WORD Msg, WORD TriggerHandle, WORD Data) {
    if (FOnTrigger) FOnTrigger(this, Msg, TriggerHandle, Data);
}

void TVexCustomComPort::TriggerAvail(WORD Count) {
    if (FOnTriggerAvail) FOnTriggerAvail(this, Count);
}

void TVexCustomComPort::TriggerData(WORD TriggerHandle) {
    if (FOnTriggerData) FOnTriggerData(this, TriggerHandle);
}

void TVexCustomComPort::TriggerStatus(WORD TriggerHandle) {
    if (FOnTriggerStatus) FOnTriggerStatus(this, TriggerHandle);
}

void TVexCustomComPort::TriggerTimer(WORD TriggerHandle) {
    if (FOnTriggerTimer) FOnTriggerTimer(this, TriggerHandle);
}

void TVexCustomComPort::TriggerLineError(WORD Error, bool LineBreak) {
    if (FOnTriggerLineError) FOnTriggerLineError(this, Error, LineBreak);
}

void TVexCustomComPort::TriggerModemStatus() {
    if (FOnTriggerModemStatus) FOnTriggerModemStatus(this);
}

void TVexCustomComPort::TriggerOutbuffFree() {
    if (FOnTriggerOutbuffFree) FOnTriggerOutbuffFree(this);
}

void TVexCustomComPort::TriggerOutbuffUsed() {
    if (FOnTriggerOutbuffUsed) FOnTriggerOutbuffUsed(this);
}

void TVexCustomComPort::TriggerOutSent() {
    if (FOnTriggerOutSent) FOnTriggerOutSent(this);
}

// Raised by the string waits for each byte they read, before it is matched.
void TVexCustomComPort::WaitChar(char C) {
    if (OnWaitChar) OnWaitChar(this, C);
}

// Tells the dispatcher whether any trigger handler is assigned at all; only done while open, and
// InitPort calls it after each open. OnPortOpen and OnPortClose do not count.
void TVexCustomComPort::UpdateHandlerFlag() {
    if (!IsOpen()) return;
    const bool any = FOnTrigger || FOnTriggerAvail || FOnTriggerData || FOnTriggerStatus || FOnTriggerTimer ||
                     FOnTriggerLineError || FOnTriggerModemStatus || FOnTriggerOutbuffFree ||
                     FOnTriggerOutbuffUsed || FOnTriggerOutSent;
    FDispatcher->UpdateHandlerFlags(any ? fuEnablePort : fuDisablePort);
}

// Each trigger-event setter stores the handler and then updates the dispatcher's handler flag, so
// assigning or clearing one while open takes effect at once.
void TVexCustomComPort::SetOnTrigger(TTriggerEvent Value) {
    FOnTrigger = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerAvail(TTriggerAvailEvent Value) {
    FOnTriggerAvail = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerData(TTriggerDataEvent Value) {
    FOnTriggerData = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerStatus(TTriggerStatusEvent Value) {
    FOnTriggerStatus = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerTimer(TTriggerTimerEvent Value) {
    FOnTriggerTimer = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerLineError(TTriggerLineErrorEvent Value) {
    FOnTriggerLineError = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerModemStatus(TNotifyEvent Value) {
    FOnTriggerModemStatus = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerOutbuffFree(TNotifyEvent Value) {
    FOnTriggerOutbuffFree = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerOutbuffUsed(TNotifyEvent Value) {
    FOnTriggerOutbuffUsed = Value;
    UpdateHandlerFlag();
}

void TVexCustomComPort::SetOnTriggerOutSent(TNotifyEvent Value) {
    FOnTriggerOutSent = Value;
    UpdateHandlerFlag();
}

// --- Users --------------------------------------------------------------------------------------

int TVexCustomComPort::RegisterUser(HWND H) {
    // The returned index is the entry's place in FUsers; it shifts when an earlier entry is
    // deregistered. The Ex variants set Extended, which is what makes a user receive closing
    // notes.
    FUsers.push_back({H, {}, {}, false});
    return static_cast<int>(FUsers.size() - 1);
}

int TVexCustomComPort::RegisterUserEx(HWND H) {
    FUsers.push_back({H, {}, {}, true});
    return static_cast<int>(FUsers.size() - 1);
}

int TVexCustomComPort::RegisterUserCallback(TPortCallback CallBack) {
    FUsers.push_back({0, CallBack, {}, false});
    return static_cast<int>(FUsers.size() - 1);
}

int TVexCustomComPort::RegisterUserCallbackEx(TPortCallbackEx CallBackEx) {
    FUsers.push_back({0, {}, CallBackEx, true});
    return static_cast<int>(FUsers.size() - 1);
}

// Ignored while the port is being freed. Every entry with this window is removed; a 0 handle never
// matches, so callback entries stay.
void TVexCustomComPort::DeregisterUser(HWND H) {
    if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
    std::erase_if(FUsers, [H](const TPortUser& u) { return u.Handle != 0 && u.Handle == H; });
}

void TVexCustomComPort::DeregisterUserCallback(TPortCallback CallBack) {
    if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
    // The object is compared too: two components of one class may both use the port, and one
    // leaving must not take the other's registration with it.
    std::erase_if(FUsers, [&](const TPortUser& u) { return u.Callback && u.Callback == CallBack; });
}

void TVexCustomComPort::DeregisterUserCallbackEx(TPortCallbackEx CallBackEx) {
    if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
    std::erase_if(FUsers, [&](const TPortUser& u) { return u.CallbackEx && u.CallbackEx == CallBackEx; });
}

// Each user is copied before it is called, and an index past the current end is skipped, so the
// list may shrink during a call. E.g. with three users, if the third removes the first and itself,
// the next index 1 is skipped and index 0, the old second user, is still told. Returns false once
// the port has been freed.
bool TVexCustomComPort::NotifyUsers(TUserNote Note) {
    const auto alive = FAlive;
    // Last registered first; a user may deregister itself (or others) while being told.
    for (std::size_t i = FUsers.size(); i-- > 0;) {
        if (i >= FUsers.size()) continue;
        const TPortUser user = FUsers[i];
        switch (Note) {
        case unOpen:
            // A window user is told by SendMessage, synchronously; an extended callback is
            // preferred to a plain one.
            if (user.Handle != 0)
                SendMessage(user.Handle, PortOpenMsg, 0, 0);
            else if (user.CallbackEx)
                user.CallbackEx(this, ctOpen);
            else if (user.Callback)
                user.Callback(this, true);
            break;
        case unClosed:
            if (user.Handle != 0)
                SendMessage(user.Handle, PortCloseMsg, 0, 0);
            else if (user.CallbackEx)
                user.CallbackEx(this, ctClosed);
            else if (user.Callback)
                user.Callback(this, false);
            break;
        case unClosing:
            // Closing notes go only to users registered through an Ex method.
            if (!user.Extended) break;
            if (user.Handle != 0)
                SendMessage(user.Handle, PortClosingMsg, 0, 0);
            else if (user.CallbackEx)
                user.CallbackEx(this, ctClosing);
            break;
        }
        if (!*alive) return false;
    }
    return true;
}

void TVexCustomComPort::PortOpen() {
    // The port's own event follows the users only if none of them freed the port.
    if (NotifyUsers(unOpen) && OnPortOpen) OnPortOpen(this);
}

void TVexCustomComPort::PortClose() {
    if (NotifyUsers(unClosed) && OnPortClose) OnPortClose(this);
}

void TVexCustomComPort::PortClosing() {
    NotifyUsers(unClosing);
}

// --- Settings -----------------------------------------------------------------------------------

void TVexCustomComPort::Assign(const TPersistent* Source) {
    const auto* src = dynamic_cast<const TVexCustomComPort*>(Source);
    if (src == nullptr) {
        TVexBaseComponent::Assign(Source);
        return;
    }
    SetOpen(false);
    FUsers = src->FUsers;
    FSavedTriggers = TTriggerSave{};
    FTriggersSaved = false;
    if (src->IsOpen()) {
        src->FDispatcher->SaveTriggers(FSavedTriggers);
        FTriggersSaved = true;
    } else if (src->FTriggersSaved) {
        FSavedTriggers = src->FSavedTriggers;
        FTriggersSaved = true;
    }
    FDeviceLayer = src->FDeviceLayer;
    FComNumber = src->FComNumber;
    FBaud = src->FBaud;
    FPromptForPort = src->FPromptForPort;
    FParity = src->FParity;
    FDataBits = src->FDataBits;
    FStopBits = src->FStopBits;
    FInSize = src->FInSize;
    FOutSize = src->FOutSize;
    FAutoOpen = src->FAutoOpen;
    FDTR = src->FDTR;
    FRTS = src->FRTS;
    FHWFlowOptions = src->FHWFlowOptions;
    FSWFlowOptions = src->FSWFlowOptions;
    FXOnChar = src->FXOnChar;
    FXOffChar = src->FXOffChar;
    FBufferFull = src->FBufferFull;
    FBufferResume = src->FBufferResume;
    FTracing = src->FTracing == tlOn ? tlOn : tlOff;
    FTraceSize = src->FTraceSize;
    FTraceName = src->FTraceName;
    FTraceHex = src->FTraceHex;
    FTraceAllHex = src->FTraceAllHex;
    FLogging = src->FLogging == tlOn ? tlOn : tlOff;
    FLogSize = src->FLogSize;
    FLogName = src->FLogName;
    FLogHex = src->FLogHex;
    FLogAllHex = src->FLogAllHex;
    FUseMSRShadow = src->FUseMSRShadow;
    FUseEventWord = src->FUseEventWord;
    FCommNotificationLevel = src->FCommNotificationLevel;
    FRS485Mode = src->FRS485Mode;
    FThreadBoost = src->FThreadBoost;
    FBaseAddress = src->FBaseAddress;
    FTriggerLength = src->FTriggerLength;
    FOnTrigger = src->FOnTrigger;
    FOnTriggerAvail = src->FOnTriggerAvail;
    FOnTriggerData = src->FOnTriggerData;
    FOnTriggerStatus = src->FOnTriggerStatus;
    FOnTriggerTimer = src->FOnTriggerTimer;
    OnPortOpen = src->OnPortOpen;
    OnPortClose = src->OnPortClose;
    FTapiMode = src->FTapiMode;
}

void TVexCustomComPort::SetDeviceLayer(TDeviceLayer NewLayer) {
    // A change is ignored unless the port is fully closed and the layer is among those offered.
    if (FPortState != psClosed || !FDeviceLayers.Contains(NewLayer)) return;
    FDeviceLayer = NewLayer;
    // A stream holds the settings the change made as they were written, whichever it reads first.
    if (!Loading()) DeviceLayerChanged();
}

// While closed the number is only stored. While open the port is closed and reopened at the new
// number; the trace and log states are put back after the close dumped them to off, so the open
// applies them again.
void TVexCustomComPort::SetComNumber(WORD NewNumber) {
    if (!IsOpen()) {
        FComNumber = NewNumber;
        return;
    }
    // Closing dumps and ends the trace and the log; the new port starts them again. The triggers
    // are carried over by the close and the open.
    const TTraceLogState tracing = FTracing;
    const TTraceLogState logging = FLogging;
    SetOpen(false);
    FComNumber = NewNumber;
    FTracing = tracing;
    FLogging = logging;
    SetOpen(true);
}

// All four line values go to the dispatcher together, whichever one changed; a closed port only
// keeps them.
void TVexCustomComPort::ApplyLineSettings() {
    if (!IsOpen()) return;
    Check(FDispatcher->SetLine(static_cast<DWORD>(FBaud), static_cast<BYTE>(FParity),
                               static_cast<BYTE>(FStopBits), static_cast<BYTE>(FDataBits)));
}

void TVexCustomComPort::SetBaud(int NewBaud) {
    FBaud = NewBaud;
    ApplyLineSettings();
}

void TVexCustomComPort::SetParity(TParity NewParity) {
    FParity = NewParity;
    ApplyLineSettings();
}

void TVexCustomComPort::SetDatabits(WORD NewBits) {
    FDataBits = NewBits;
    ApplyLineSettings();
}

void TVexCustomComPort::SetStopbits(WORD NewBits) {
    FStopBits = NewBits;
    ApplyLineSettings();
}

void TVexCustomComPort::SetInSize(WORD NewSize) {
    FInSize = NewSize;
    // Both sizes are always sent together.
    if (IsOpen()) Check(FDispatcher->SetCommBuffers(FInSize, FOutSize));
}

void TVexCustomComPort::SetOutSize(WORD NewSize) {
    FOutSize = NewSize;
    if (IsOpen()) Check(FDispatcher->SetCommBuffers(FInSize, FOutSize));
}

void TVexCustomComPort::SetDTR(bool NewDTR) {
    if (!IsOpen()) {
        FDTR = NewDTR;
        return;
    }
    // 1: the line serves hardware flow control and was left alone.
    if (Check(FDispatcher->SetDtr(NewDTR)) == 0) FDTR = NewDTR;
}

void TVexCustomComPort::SetRTS(bool NewRTS) {
    if (!IsOpen()) {
        FRTS = NewRTS;
        return;
    }
    if (Check(FDispatcher->SetRts(NewRTS)) == 0) FRTS = NewRTS;
}

// Skips an unchanged value unless forced and keeps only the four known bits. With any flow bit
// set, marks that are 0 or out of range get defaults: InSize 4096 gives full 3686 (90 percent) and
// resume 409 (10 percent). RS-485 is turned off when RTS or CTS joins the flow control;
// SetRS485Mode(false) only stores and returns, so this does not recurse.
void TVexCustomComPort::SetHWFlowOptions(THWFlowOptionSet NewOpts) {
    if (NewOpts == FHWFlowOptions && !FForceApply) return;
    NewOpts &= hwfUseDTR | hwfUseRTS | hwfRequireDSR | hwfRequireCTS;
    // The flow settings depend on one another: a stream holds them as they were written, and
    // Loaded checks them once all are read, whatever the order they came in.
    if (Loading()) {
        FHWFlowOptions = NewOpts;
        return;
    }
    const DWORD options = NewOpts;
    if (options != 0) {
        if (FBufferFull == 0 || FBufferFull > FInSize) FBufferFull = static_cast<WORD>(FInSize * 9 / 10);
        if (FBufferResume == 0 || FBufferResume > FBufferFull)
            FBufferResume = static_cast<WORD>(FInSize / 10);
    }
    if (IsOpen()) Check(FDispatcher->HWFlowOptions(FBufferFull, FBufferResume, options));
    FHWFlowOptions = NewOpts;
    if ((NewOpts & (hwfUseRTS | hwfRequireCTS)) != 0) SetRS485Mode(false);
}

void TVexCustomComPort::SetSWFlowOptions(TSWFlowOptions NewOpts) {
    // Applied even when unchanged: the marks follow an input size that changed meanwhile.
    if (Loading()) {
        FSWFlowOptions = NewOpts;
        return;
    }
    // swfNone leaves options at 0, which disables software flow on an open port.
    DWORD options = 0;
    switch (NewOpts) {
    case swfReceive:
        options = sfReceiveFlow;
        break;
    case swfTransmit:
        options = sfTransmitFlow;
        break;
    case swfBoth:
        options = sfReceiveFlow | sfTransmitFlow;
        break;
    case swfNone:
        break;
    }
    if (options != 0) {
        // Software flow gets its own defaults for marks still 0 or out of range: InSize 4096 gives
        // full 3072 (75 percent) and resume 1024 (25 percent); marks already set by hardware flow
        // are kept.
        if (FBufferFull == 0 || FBufferFull > FInSize) FBufferFull = static_cast<WORD>(FInSize * 3 / 4);
        if (FBufferResume == 0 || FBufferResume > FBufferFull) FBufferResume = static_cast<WORD>(FInSize / 4);
    }
    if (IsOpen()) {
        if (options != 0)
            Check(FDispatcher->SWFlowEnable(FBufferFull, FBufferResume, options));
        else
            Check(FDispatcher->SWFlowDisable());
    }
    FSWFlowOptions = NewOpts;
}

// A mark above the input size becomes 90 percent of it: InSize 4096 and 5000 give 3686. Both flow
// setters are then rerun with FForceApply set so the new mark reaches the dispatcher, and the old
// flag comes back even when one of them throws.
void TVexCustomComPort::SetBufferFull(WORD NewFull) {
    if (Loading()) {
        FBufferFull = NewFull;
        return;
    }
    if (NewFull > FInSize) NewFull = static_cast<WORD>(FInSize * 9 / 10);
    FBufferFull = NewFull;
    const bool force = std::exchange(FForceApply, true);
    try {
        SetHWFlowOptions(FHWFlowOptions);
        SetSWFlowOptions(FSWFlowOptions);
    } catch (...) {
        FForceApply = force;
        throw;
    }
    FForceApply = force;
}

void TVexCustomComPort::SetBufferResume(WORD NewResume) {
    if (Loading()) {
        FBufferResume = NewResume;
        return;
    }
    // A resume mark above the full one becomes a tenth of it: full 3686 and 4000 give 368.
    if (NewResume > FBufferFull) NewResume = static_cast<WORD>(FBufferFull / 10);
    FBufferResume = NewResume;
    const bool force = std::exchange(FForceApply, true);
    try {
        SetHWFlowOptions(FHWFlowOptions);
        SetSWFlowOptions(FSWFlowOptions);
    } catch (...) {
        FForceApply = force;
        throw;
    }
    FForceApply = force;
}

void TVexCustomComPort::SetXonChar(char NewChar) {
    FXOnChar = NewChar;
    // Both characters are sent together, whichever changed.
    if (IsOpen()) Check(FDispatcher->SWFlowChars(FXOnChar, FXOffChar));
}

void TVexCustomComPort::SetXoffChar(char NewChar) {
    FXOffChar = NewChar;
    if (IsOpen()) Check(FDispatcher->SWFlowChars(FXOnChar, FXOffChar));
}

// Turning the mode on takes RTS away from flow control and drops it. While loading the cascade is
// left to CheckLoadedFlowSettings, since the other flow values may not be read yet.
void TVexCustomComPort::SetRS485Mode(bool NewMode) {
    FRS485Mode = NewMode;
    if (IsOpen()) FDispatcher->SetRS485Mode(NewMode);
    if (!NewMode || Loading()) return;
    // RTS gives the direction now: it cannot serve flow control too.
    SetHWFlowOptions(FHWFlowOptions & ~(hwfUseRTS | hwfRequireCTS));
    SetRTS(false);
}

// The flow settings a stream held, read in whatever order: what the setters would have made of
// values that do not fit together (a mark above the input size, a resume mark above the full one, a
// mark flow control needs left 0, RTS flow control beside RS-485), made once all are read. Values
// written from a port always fit and stay as they were.
void TVexCustomComPort::CheckLoadedFlowSettings() {
    // Example: InSize 1024, BufferFull 2000, BufferResume 0 and hardware flow on give full 921 and
    // resume 102. Hardware defaults are filled before software ones, so with both on the 90 and 10
    // percent marks win.
    if (FBufferFull > FInSize) FBufferFull = static_cast<WORD>(FInSize * 9 / 10);
    if (FBufferResume > FBufferFull) FBufferResume = static_cast<WORD>(FBufferFull / 10);
    if (FRS485Mode) FHWFlowOptions &= ~(hwfUseRTS | hwfRequireCTS);
    if (FHWFlowOptions != 0) {
        if (FBufferFull == 0) FBufferFull = static_cast<WORD>(FInSize * 9 / 10);
        if (FBufferResume == 0) FBufferResume = static_cast<WORD>(FInSize / 10);
    }
    if (FSWFlowOptions != swfNone) {
        if (FBufferFull == 0) FBufferFull = static_cast<WORD>(FInSize * 3 / 4);
        if (FBufferResume == 0) FBufferResume = static_cast<WORD>(FInSize / 4);
    }
}

void TVexCustomComPort::SetTriggerLength(WORD NewLength) {
    FTriggerLength = NewLength;
    // Closed, the length is only stored and applied by the next InitPort.
    if (IsOpen()) FDispatcher->ChangeLengthTrigger(NewLength);
}

void TVexCustomComPort::SetUseMSRShadow(bool NewUse) {
    // Only stored; nothing is sent to the dispatcher here.
    FUseMSRShadow = NewUse;
}

void TVexCustomComPort::SetUseEventWord(bool NewUse) {
    FUseEventWord = NewUse;
    if (!IsOpen()) return;
    if (NewUse)
        FDispatcher->OptionsOn(OptionUseEventWord);
    else
        FDispatcher->OptionsOff(OptionUseEventWord);
}

void TVexCustomComPort::SetThreadBoost(TApThreadBoost NewBoost) {
    FThreadBoost = NewBoost;
    if (IsOpen()) FDispatcher->SetThreadBoost(static_cast<BYTE>(NewBoost));
}

void TVexCustomComPort::SetBaseAddress(WORD NewBaseAddress) {
    FBaseAddress = NewBaseAddress;
    if (IsOpen()) FDispatcher->SetBaseAddress(NewBaseAddress);
}

// --- Trace and dispatch log ---------------------------------------------------------------------

namespace {

// The trace and the dispatch log move between their states alike; Ops names one of them.
template <typename Ops> void ApplyTraceLogState(TTraceLogState& state, TTraceLogState NewState, Ops ops) {
    const bool on = state == tlOn;
    const bool paused = state == tlPause;
    switch (NewState) {
    case tlOff:
        if (on || paused) ops.Abort();
        break;
    case tlOn:
        if (paused)
            ops.Start();
        else
            ops.Init();
        break;
    case tlDump:
    case tlAppend:
        // A paused buffer is started again before being written; nothing is written when neither
        // running nor paused.
        if (on || paused) {
            ops.Start();
            ops.Write(NewState == tlAppend);
        }
        state = tlOff;
        break;
    case tlClear:
        if (on || paused) ops.Clear();
        break;
    case tlPause:
        if (on) ops.Stop();
        break;
    }
}

} // namespace

void TVexCustomComPort::SetTracing(TTraceLogState NewState) {
    // Skips an unchanged state unless forced. While closed only on or off is kept, since the other
    // states need a running dispatcher.
    if (NewState == FTracing && !FForceApply) return;
    if (!IsOpen()) {
        FTracing = NewState == tlOn ? tlOn : tlOff;
        return;
    }
    struct Ops {
        TVexCustomComPort* P;
        void Abort() { P->AbortTracing(); }
        void Start() { P->StartTracing(); }
        void Init() { P->InitTracing(P->FTraceSize); }
        void Clear() { P->ClearTracing(); }
        void Stop() { P->StopTracing(); }
        void Write(bool append) {
            if (append)
                P->AppendTrace(P->FTraceName, P->FTraceHex);
            else
                P->DumpTrace(P->FTraceName, P->FTraceHex);
        }
    };
    ApplyTraceLogState(FTracing, NewState, Ops{this});
}

// Capped at MaxTraceSize. A running or paused trace is restarted with the new size: its entries
// are lost and a paused one comes back running.
void TVexCustomComPort::SetTraceSize(DWORD NewSize) {
    FTraceSize = std::min(NewSize, MaxTraceSize);
    if (IsOpen() && (FTracing == tlOn || FTracing == tlPause)) {
        AbortTracing();
        InitTracing(FTraceSize);
    }
}

void TVexCustomComPort::SetLogging(TTraceLogState NewState) {
    // Same rules as SetTracing, for the dispatch log.
    if (NewState == FLogging && !FForceApply) return;
    if (!IsOpen()) {
        FLogging = NewState == tlOn ? tlOn : tlOff;
        return;
    }
    struct Ops {
        TVexCustomComPort* P;
        void Abort() { P->AbortLogging(); }
        void Start() { P->StartLogging(); }
        void Init() { P->InitLogging(P->FLogSize); }
        void Clear() { P->ClearLogging(); }
        void Stop() { P->StopLogging(); }
        void Write(bool append) {
            if (append)
                P->AppendLog(P->FLogName, P->FLogHex);
            else
                P->DumpLog(P->FLogName, P->FLogHex);
        }
    };
    ApplyTraceLogState(FLogging, NewState, Ops{this});
}

void TVexCustomComPort::SetLogSize(DWORD NewSize) {
    // Capped at MaxLogSize; a running or paused log restarts empty and running, as for the trace.
    FLogSize = std::min(NewSize, MaxLogSize);
    if (IsOpen() && (FLogging == tlOn || FLogging == tlPause)) {
        AbortLogging();
        InitLogging(FLogSize);
    }
}

void TVexCustomComPort::InitTracing(DWORD NumEntries) {
    // While shutting down this and every operation below it does nothing and returns 0, false or
    // nothing, rather than reaching a dispatcher being closed.
    if (ShuttingDown()) return;
    // 0 means the current size. A failure that Check returns rather than throws leaves both size
    // and state unchanged.
    const DWORD size = NumEntries != 0 ? NumEntries : FTraceSize;
    if (Check(ValidDispatcher()->InitTracing(size)) < 0) return;
    FTraceSize = size;
    FTracing = tlOn;
}

void TVexCustomComPort::DumpTrace(const std::string& FName, bool InHex) {
    if (ShuttingDown()) return;
    const int code = ValidDispatcher()->DumpTrace(FName, InHex, FTraceAllHex);
    // Off even if the write failed; the failure is then raised by Check.
    FTracing = tlOff;
    Check(code);
}

void TVexCustomComPort::AppendTrace(const std::string& FName, bool InHex) {
    if (ShuttingDown()) return;
    const int code = ValidDispatcher()->AppendTrace(FName, InHex, FTraceAllHex);
    FTracing = tlOff;
    Check(code);
}

void TVexCustomComPort::ClearTracing() {
    if (ShuttingDown()) return;
    ValidDispatcher()->ClearTracing();
}

void TVexCustomComPort::AbortTracing() {
    if (ShuttingDown()) return;
    ValidDispatcher()->AbortTracing();
    FTracing = tlOff;
}

void TVexCustomComPort::StartTracing() {
    if (ShuttingDown()) return;
    ValidDispatcher()->StartTracing();
    FTracing = tlOn;
}

void TVexCustomComPort::StopTracing() {
    if (ShuttingDown()) return;
    ValidDispatcher()->StopTracing();
    FTracing = tlPause;
}

void TVexCustomComPort::AddTraceEntry(char CurEntry, char CurCh) {
    if (ShuttingDown()) return;
    ValidDispatcher()->AddTraceEntry(CurEntry, CurCh);
}

void TVexCustomComPort::InitLogging(DWORD Size) {
    if (ShuttingDown()) return;
    const DWORD size = Size != 0 ? Size : FLogSize;
    if (Check(ValidDispatcher()->InitDispatchLogging(size)) < 0) return;
    FLogSize = size;
    FLogging = tlOn;
}

void TVexCustomComPort::DumpLog(const std::string& FName, bool InHex) {
    if (ShuttingDown()) return;
    const int code = ValidDispatcher()->DumpDispatchLog(FName, InHex, FLogAllHex);
    FLogging = tlOff;
    Check(code);
}

void TVexCustomComPort::AppendLog(const std::string& FName, bool InHex) {
    if (ShuttingDown()) return;
    const int code = ValidDispatcher()->AppendDispatchLog(FName, InHex, FLogAllHex);
    FLogging = tlOff;
    Check(code);
}

void TVexCustomComPort::ClearLogging() {
    if (ShuttingDown()) return;
    ValidDispatcher()->ClearDispatchLogging();
}

void TVexCustomComPort::AbortLogging() {
    if (ShuttingDown()) return;
    ValidDispatcher()->AbortDispatchLogging();
    FLogging = tlOff;
}

void TVexCustomComPort::StartLogging() {
    if (ShuttingDown()) return;
    ValidDispatcher()->StartDispatchLogging();
    FLogging = tlOn;
}

void TVexCustomComPort::StopLogging() {
    if (ShuttingDown()) return;
    ValidDispatcher()->StopDispatchLogging();
    FLogging = tlPause;
}

void TVexCustomComPort::AddStringToLog(const std::string& S) {
    if (ShuttingDown()) return;
    ValidDispatcher()->AddStringToLog(S);
}

// --- Status -------------------------------------------------------------------------------------

BYTE TVexCustomComPort::GetModemStatus() {
    // Closed, this throws through ValidDispatcher (or opens the port when AutoOpen is set), unlike
    // the line getters below.
    if (ShuttingDown()) return 0;
    return ValidDispatcher()->GetModemStatus();
}

bool TVexCustomComPort::GetDSR() {
    // Each line and delta getter reads false on a closed port instead of throwing.
    return IsOpen() && FDispatcher->CheckDSR();
}

bool TVexCustomComPort::GetCTS() {
    return IsOpen() && FDispatcher->CheckCTS();
}

bool TVexCustomComPort::GetRI() {
    return IsOpen() && FDispatcher->CheckRI();
}

bool TVexCustomComPort::GetDCD() {
    return IsOpen() && FDispatcher->CheckDCD();
}

bool TVexCustomComPort::GetDeltaDSR() {
    return IsOpen() && FDispatcher->CheckDeltaDSR();
}

bool TVexCustomComPort::GetDeltaCTS() {
    return IsOpen() && FDispatcher->CheckDeltaCTS();
}

bool TVexCustomComPort::GetDeltaRI() {
    return IsOpen() && FDispatcher->CheckDeltaRI();
}

bool TVexCustomComPort::GetDeltaDCD() {
    return IsOpen() && FDispatcher->CheckDeltaDCD();
}

WORD TVexCustomComPort::GetLineError() {
    return IsOpen() ? static_cast<WORD>(FDispatcher->GetLineError()) : 0;
}

bool TVexCustomComPort::GetLineBreak() {
    return IsOpen() && FDispatcher->CheckLineBreak();
}

DWORD TVexCustomComPort::GetInBuffUsed() {
    return IsOpen() ? FDispatcher->InBuffUsed() : 0;
}

DWORD TVexCustomComPort::GetInBuffFree() {
    // A closed port reports the full ReceiveRingSize free on input and the configured OutSize free
    // on output.
    return IsOpen() ? FDispatcher->InBuffFree() : ReceiveRingSize;
}

DWORD TVexCustomComPort::GetOutBuffUsed() {
    return IsOpen() ? FDispatcher->OutBuffUsed() : 0;
}

DWORD TVexCustomComPort::GetOutBuffFree() {
    return IsOpen() ? FDispatcher->OutBuffFree() : FOutSize;
}

TFlowControlState TVexCustomComPort::GetFlowState() {
    if (!IsOpen()) return fcOff;
    // The dispatcher's states are one above the enum. The software state is asked only when
    // hardware reports off, and the result is clamped into the enum's range, so a negative error
    // code ends at fcOff.
    int state = FDispatcher->HWFlowState() - 1;
    if (state == fcOff) state = FDispatcher->SWFlowState() - 1;
    return static_cast<TFlowControlState>(
        std::clamp(state, static_cast<int>(fcOff), static_cast<int>(fcXBothHold)));
}

WORD TVexCustomComPort::GetBaseAddress() {
    return IsOpen() ? FDispatcher->GetBaseAddress() : 0;
}

// --- Data and triggers --------------------------------------------------------------------------

void TVexCustomComPort::PutChar(char C) {
    if (ShuttingDown()) return;
    Check(ValidDispatcher()->PutChar(C));
}

void TVexCustomComPort::PutString(const std::string& S) {
    if (ShuttingDown()) return;
    Check(ValidDispatcher()->PutString(S));
}

int TVexCustomComPort::PutBlock(const void* Block, DWORD Len) {
    if (ShuttingDown()) return 0;
    // Returns the dispatcher's code as Check left it.
    return Check(ValidDispatcher()->PutBlock(static_cast<const char*>(Block), Len));
}

char TVexCustomComPort::GetChar() {
    if (ShuttingDown()) return 0;
    // 0 is returned when shutting down, and also when Check returns a failure instead of throwing.
    char c = 0;
    Check(ValidDispatcher()->GetChar(c));
    return c;
}

char TVexCustomComPort::PeekChar(DWORD Count) {
    if (ShuttingDown()) return 0;
    char c = 0;
    Check(ValidDispatcher()->PeekChar(c, Count));
    return c;
}

DWORD TVexCustomComPort::GetBlock(void* Block, DWORD Len) {
    if (ShuttingDown()) return 0;
    const int got = Check(ValidDispatcher()->GetBlock(static_cast<char*>(Block), Len));
    // A negative code that Check returns is reported as 0 bytes.
    return got > 0 ? static_cast<DWORD>(got) : 0;
}

DWORD TVexCustomComPort::PeekBlock(void* Block, DWORD Len) {
    if (ShuttingDown()) return 0;
    const int got = Check(ValidDispatcher()->PeekBlock(static_cast<char*>(Block), Len));
    return got > 0 ? static_cast<DWORD>(got) : 0;
}

bool TVexCustomComPort::CharReady() {
    if (ShuttingDown()) return false;
    return ValidDispatcher()->CharReady();
}

void TVexCustomComPort::FlushInBuffer() {
    if (ShuttingDown()) return;
    Check(ValidDispatcher()->FlushInBuffer());
}

void TVexCustomComPort::FlushOutBuffer() {
    if (ShuttingDown()) return;
    Check(ValidDispatcher()->FlushOutBuffer());
}

int TVexCustomComPort::ProcessCommunications() {
    if (ShuttingDown()) return 0;
    return Check(ValidDispatcher()->ProcessCommunications());
}

WORD TVexCustomComPort::AddDataTrigger(const std::string& Data, bool IgnoreCase) {
    if (ShuttingDown()) return 0;
    // The trigger's handle is returned cut to a WORD; 0 when shutting down.
    return static_cast<WORD>(Check(ValidDispatcher()->AddDataTrigger(Data.c_str(), IgnoreCase)));
}

WORD TVexCustomComPort::AddTimerTrigger() {
    if (ShuttingDown()) return 0;
    return static_cast<WORD>(Check(ValidDispatcher()->AddTimerTrigger()));
}

WORD TVexCustomComPort::AddStatusTrigger(WORD SType) {
    if (ShuttingDown()) return 0;
    return static_cast<WORD>(Check(ValidDispatcher()->AddStatusTrigger(SType)));
}

void TVexCustomComPort::SetTimerTrigger(WORD Handle, int Ticks, bool Activate) {
    if (ShuttingDown()) return;
    Check(ValidDispatcher()->SetTimerTrigger(Handle, Ticks, Activate));
}

void TVexCustomComPort::SetStatusTrigger(WORD Handle, WORD Value, bool Activate) {
    if (ShuttingDown()) return;
    Check(ValidDispatcher()->SetStatusTrigger(Handle, Value, Activate));
}

void TVexCustomComPort::RemoveTrigger(WORD Handle) {
    // A closed port has nothing to remove.
    if (IsOpen()) Check(FDispatcher->RemoveTrigger(Handle));
}

void TVexCustomComPort::RemoveAllTriggers() {
    if (!IsOpen()) return;
    FDispatcher->RemoveAllTriggers();
    // Reset so that the next open does not set up a length trigger again through SetTriggerLength.
    FTriggerLength = 0;
}

// Yield is handed to the dispatcher as it is.
void TVexCustomComPort::SendBreak(WORD Ticks, bool Yield) {
    if (ShuttingDown()) return;
    ValidDispatcher()->SendBreak(Ticks, Yield);
}

void TVexCustomComPort::SetBreak(bool BreakOn) {
    if (ShuttingDown()) return;
    ValidDispatcher()->SetBreak(BreakOn);
}

// --- Waits --------------------------------------------------------------------------------------

void TVexCustomComPort::PrepareWait() {
    if (ShuttingDown() || FWaitPrepared) return;
    bool wasBusy = false;
    ValidDispatcher()->SetEventBusy(wasBusy, true);
    FWaitPrepared = true;
}

void TVexCustomComPort::ReleaseWaitHold(TVexBaseDispatcher* Disp) {
    bool wasBusy = false;
    Disp->SetEventBusy(wasBusy, false);
}

// Stateless form of the matcher for one byte at a time: Index carries the progress between calls
// and starts at 0. For "ab", 'a' gives Index 1 and false, then 'b' gives true and Index 0. The
// fallback table is rebuilt on each call.
bool TVexCustomComPort::CheckForString(WORD& Index, char C, const std::string& S, bool IgnoreCase) {
    const TStreamMatch match(S, IgnoreCase);
    std::size_t matched = Index;
    const bool found = match.Feed(matched, C);
    Index = static_cast<WORD>(matched);
    return found;
}

namespace {

// The hold of one string wait on its dispatcher: taken (or taken over from PrepareWait) when the
// wait starts, released however it ends, unless the port or its dispatcher went meanwhile.
class TWaitHold {
public:
    // With Prepared the hold was already taken by PrepareWait and is not taken a second time.
    TWaitHold(TVexBaseDispatcher* Held, bool Prepared, std::shared_ptr<bool> PortAliveFlag,
              TVexBaseDispatcher* const& PortDispatcher, const unsigned& PortSerial)
        : Disp(Held), Alive(std::move(PortAliveFlag)), Current(PortDispatcher), CurrentSerial(PortSerial),
          Serial(PortSerial) {
        if (!Prepared) {
            bool wasBusy = false;
            Disp->SetEventBusy(wasBusy, true);
        }
    }
    // Released only if the same dispatcher is still the port's; one that was freed or replaced
    // meanwhile is not touched.
    ~TWaitHold() {
        if (!Exists()) return;
        bool wasBusy = false;
        Disp->SetEventBusy(wasBusy, false);
    }
    TWaitHold(const TWaitHold&) = delete;
    TWaitHold& operator=(const TWaitHold&) = delete;

    bool PortAlive() const { return *Alive; }
    // The alive flag is read first, so the references into the port are not read once it has been
    // freed. The serial tells a new dispatcher from an old one at the same address.
    bool Exists() const { return *Alive && Current == Disp && CurrentSerial == Serial; }

private:
    TVexBaseDispatcher* Disp;
    std::shared_ptr<bool> Alive;
    // Refers to the port's own fields, read whenever Exists runs; Serial is the value copied at
    // the start.
    TVexBaseDispatcher* const& Current;
    const unsigned& CurrentSerial;
    unsigned Serial;
};

} // namespace

// An empty string or a port shutting down succeeds at once and gives back a prepared hold.
// Otherwise bytes are read one at a time: each raises WaitChar and is fed to the matcher. The wait
// ends true on a match, and false on timeout, application termination, a freed port or a closed or
// replaced dispatcher.
bool TVexCustomComPort::WaitForString(const std::string& S, int Timeout, bool Yield, bool IgnoreCase) {
    if (S.empty() || ShuttingDown()) {
        if (FWaitPrepared && FDispatcher != nullptr) ReleaseWaitHold(FDispatcher);
        FWaitPrepared = false;
        return true;
    }
    TVexBaseDispatcher* disp = ValidDispatcher();
    // Taking the prepared flag over means PrepareWait's hold is released by this wait's hold and
    // not again by DonePort.
    const TWaitHold hold(disp, std::exchange(FWaitPrepared, false), FAlive, FDispatcher, FDispatcherSerial);
    const TStreamMatch match(S, IgnoreCase);
    std::size_t matched = 0;
    EventTimer timer;
    NewTimer(timer, Timeout);
    for (;;) {
        bool gotChar = false;
        char c = 0;
        if (disp->CharReady() && disp->GetChar(c) == ecOK) {
            gotChar = true;
            WaitChar(c);
            // Only the port's existence matters before matching: the byte just read is still
            // matched if a WaitChar handler closed the port without freeing it.
            if (!hold.PortAlive()) return false;
            if (match.Feed(matched, c)) return true;
            if (!hold.Exists() || !IsOpen()) return false;
        }
        if (TimerExpired(timer) || Terminating()) return false;
        if (Yield) {
            YieldToMessages();
            if (!hold.Exists() || !IsOpen()) return false;
        }
        // After a byte has been read the loop goes on without pausing, so bytes already buffered
        // are drained at once.
        if (!gotChar) IdleWait(Yield);
    }
}

// Returns the 1-based place of the first string completed, or 0. Strings are split at SepChar:
// "OK|ERROR" with '|' gives "OK" and "ERROR", and receiving ERROR returns 2. An empty piece from
// two adjacent separators never matches but keeps its place, and a trailing separator adds no
// piece. When two strings complete on the same byte, the earlier one in the list wins.
int TVexCustomComPort::WaitForMultiString(const std::string& S, int Timeout, bool Yield, bool IgnoreCase,
                                          char SepChar) {
    if (S.empty() || ShuttingDown()) {
        if (FWaitPrepared && FDispatcher != nullptr) ReleaseWaitHold(FDispatcher);
        FWaitPrepared = false;
        return 0;
    }
    std::vector<TStreamMatch> strings;
    std::size_t start = 0;
    while (start < S.size() && strings.size() < MaxWaitStrings) {
        std::size_t end = S.find(SepChar, start);
        if (end == std::string::npos) end = S.size();
        strings.emplace_back(S.substr(start, end - start), IgnoreCase);
        start = end + 1;
    }
    std::vector<std::size_t> matched(strings.size(), 0);

    TVexBaseDispatcher* disp = ValidDispatcher();
    const TWaitHold hold(disp, std::exchange(FWaitPrepared, false), FAlive, FDispatcher, FDispatcherSerial);
    EventTimer timer;
    NewTimer(timer, Timeout);
    for (;;) {
        bool gotChar = false;
        char c = 0;
        if (disp->CharReady() && disp->GetChar(c) == ecOK) {
            gotChar = true;
            WaitChar(c);
            if (!hold.PortAlive()) return 0;
            for (std::size_t i = 0; i < strings.size(); ++i)
                if (strings[i].Feed(matched[i], c)) return static_cast<int>(i + 1);
            if (!hold.Exists() || !IsOpen()) return 0;
        }
        if (TimerExpired(timer) || Terminating()) return 0;
        if (Yield) {
            YieldToMessages();
            if (!hold.Exists() || !IsOpen()) return 0;
        }
        if (!gotChar) IdleWait(Yield);
    }
}

// --- Published ----------------------------------------------------------------------------------

std::vector<TPropInfo> VexComPortProperties() {
    using namespace published;
    using C = TVexCustomComPort;
    // Built separately so its type can be set to a set of the four flow bits.
    TPropInfo hwFlow = Property<C>(
        "HWFlowOptions", [](const C& c) { return c.HWFlowOptions(); },
        [](C& c, THWFlowOptionSet v) { c.SetHWFlowOptions(v); }, 0);
    hwFlow.Kind = TTypeKind::tkSet; // hwfUseDTR, hwfUseRTS, hwfRequireDSR, hwfRequireCTS as bits 0 to 3
    hwFlow.MinValue = 0;
    hwFlow.MaxValue = 3;
    // The trace and log names are built apart so that under VX_SHORT_FILE_NAMES their type can be
    // set to a string.
    TPropInfo traceName = Property<C>(
        "TraceName", [](const C& c) { return c.TraceName(); },
        [](C& c, const std::string& v) { c.SetTraceName(v); });
    TPropInfo logName = Property<C>(
        "LogName", [](const C& c) { return c.LogName(); },
        [](C& c, const std::string& v) { c.SetLogName(v); });
#if VX_SHORT_FILE_NAMES
    traceName.Kind = logName.Kind = TTypeKind::tkString;
#endif
    return {
        Property<C>(
            "DeviceLayer", [](const C& c) { return c.DeviceLayer(); },
            [](C& c, TDeviceLayer v) { c.SetDeviceLayer(v); }, dlWin32),
        Property<C>(
            "ComNumber", [](const C& c) { return c.ComNumber(); }, [](C& c, WORD v) { c.SetComNumber(v); },
            0),
        Property<C>(
            "Baud", [](const C& c) { return c.Baud(); }, [](C& c, int v) { c.SetBaud(v); }, 19200),
        Property<C>(
            "PromptForPort", [](const C& c) { return c.PromptForPort(); },
            [](C& c, bool v) { c.SetPromptForPort(v); }, true),
        Property<C>(
            "Parity", [](const C& c) { return c.Parity(); }, [](C& c, TParity v) { c.SetParity(v); }, pNone),
        Property<C>(
            "DataBits", [](const C& c) { return c.DataBits(); }, [](C& c, WORD v) { c.SetDatabits(v); }, 8),
        Property<C>(
            "StopBits", [](const C& c) { return c.StopBits(); }, [](C& c, WORD v) { c.SetStopbits(v); }, 1),
        Property<C>(
            "InSize", [](const C& c) { return c.InSize(); }, [](C& c, WORD v) { c.SetInSize(v); }, 4096),
        Property<C>(
            "OutSize", [](const C& c) { return c.OutSize(); }, [](C& c, WORD v) { c.SetOutSize(v); }, 4096),
        Property<C>(
            "AutoOpen", [](const C& c) { return c.AutoOpen(); }, [](C& c, bool v) { c.SetAutoOpen(v); },
            true),
        Property<C>(
            "Open", [](const C& c) { return c.Open(); }, [](C& c, bool v) { c.SetOpen(v); }, false),
        Property<C>(
            "DTR", [](const C& c) { return c.DTR(); }, [](C& c, bool v) { c.SetDTR(v); }, true),
        Property<C>(
            "RTS", [](const C& c) { return c.RTS(); }, [](C& c, bool v) { c.SetRTS(v); }, true),
        hwFlow,
        Property<C>(
            "SWFlowOptions", [](const C& c) { return c.SWFlowOptions(); },
            [](C& c, TSWFlowOptions v) { c.SetSWFlowOptions(v); }, swfNone),
        Property<C>(
            "XOnChar", [](const C& c) { return c.XOnChar(); }, [](C& c, char v) { c.SetXonChar(v); }, 17),
        Property<C>(
            "XOffChar", [](const C& c) { return c.XOffChar(); }, [](C& c, char v) { c.SetXoffChar(v); }, 19),
        Property<C>(
            "BufferFull", [](const C& c) { return c.BufferFull(); }, [](C& c, WORD v) { c.SetBufferFull(v); },
            0),
        Property<C>(
            "BufferResume", [](const C& c) { return c.BufferResume(); },
            [](C& c, WORD v) { c.SetBufferResume(v); }, 0),
        Property<C>(
            "Tracing", [](const C& c) { return c.Tracing(); },
            [](C& c, TTraceLogState v) { c.SetTracing(v); }, tlOff),
        Property<C>(
            "TraceSize", [](const C& c) { return c.TraceSize(); }, [](C& c, DWORD v) { c.SetTraceSize(v); },
            10000),
        traceName,
        Property<C>(
            "TraceHex", [](const C& c) { return c.TraceHex(); }, [](C& c, bool v) { c.SetTraceHex(v); },
            true),
        Property<C>(
            "TraceAllHex", [](const C& c) { return c.TraceAllHex(); },
            [](C& c, bool v) { c.SetTraceAllHex(v); }, false),
        Property<C>(
            "Logging", [](const C& c) { return c.Logging(); },
            [](C& c, TTraceLogState v) { c.SetLogging(v); }, tlOff),
        Property<C>(
            "LogSize", [](const C& c) { return c.LogSize(); }, [](C& c, DWORD v) { c.SetLogSize(v); }, 10000),
        logName,
        Property<C>(
            "LogHex", [](const C& c) { return c.LogHex(); }, [](C& c, bool v) { c.SetLogHex(v); }, true),
        Property<C>(
            "LogAllHex", [](const C& c) { return c.LogAllHex(); }, [](C& c, bool v) { c.SetLogAllHex(v); },
            false),
        Property<C>(
            "UseMSRShadow", [](const C& c) { return c.UseMSRShadow(); },
            [](C& c, bool v) { c.SetUseMSRShadow(v); }, true),
        Property<C>(
            "UseEventWord", [](const C& c) { return c.UseEventWord(); },
            [](C& c, bool v) { c.SetUseEventWord(v); }, true),
        Property<C>(
            "CommNotificationLevel", [](const C& c) { return c.CommNotificationLevel(); },
            [](C& c, WORD v) { c.SetCommNotificationLevel(v); }, 10),
        Property<C>(
            "TapiMode", [](const C& c) { return c.TapiMode(); }, [](C& c, TTapiMode v) { c.SetTapiMode(v); },
            tmAuto),
        Property<C>(
            "RS485Mode", [](const C& c) { return c.RS485Mode(); }, [](C& c, bool v) { c.SetRS485Mode(v); },
            false),
        Field<C>("OnPortOpen", &C::OnPortOpen),
        Field<C>("OnPortClose", &C::OnPortClose),
        Property<C>(
            "OnTrigger", [](const C& c) { return c.OnTrigger(); },
            [](C& c, TTriggerEvent v) { c.SetOnTrigger(v); }),
        Property<C>(
            "OnTriggerAvail", [](const C& c) { return c.OnTriggerAvail(); },
            [](C& c, TTriggerAvailEvent v) { c.SetOnTriggerAvail(v); }),
        Property<C>(
            "OnTriggerData", [](const C& c) { return c.OnTriggerData(); },
            [](C& c, TTriggerDataEvent v) { c.SetOnTriggerData(v); }),
        Property<C>(
            "OnTriggerStatus", [](const C& c) { return c.OnTriggerStatus(); },
            [](C& c, TTriggerStatusEvent v) { c.SetOnTriggerStatus(v); }),
        Property<C>(
            "OnTriggerTimer", [](const C& c) { return c.OnTriggerTimer(); },
            [](C& c, TTriggerTimerEvent v) { c.SetOnTriggerTimer(v); }),
        Property<C>(
            "OnTriggerLineError", [](const C& c) { return c.OnTriggerLineError(); },
            [](C& c, TTriggerLineErrorEvent v) { c.SetOnTriggerLineError(v); }),
        Property<C>(
            "OnTriggerModemStatus", [](const C& c) { return c.OnTriggerModemStatus(); },
            [](C& c, TNotifyEvent v) { c.SetOnTriggerModemStatus(v); }),
        Property<C>(
            "OnTriggerOutbuffFree", [](const C& c) { return c.OnTriggerOutbuffFree(); },
            [](C& c, TNotifyEvent v) { c.SetOnTriggerOutbuffFree(v); }),
        Property<C>(
            "OnTriggerOutbuffUsed", [](const C& c) { return c.OnTriggerOutbuffUsed(); },
            [](C& c, TNotifyEvent v) { c.SetOnTriggerOutbuffUsed(v); }),
        Property<C>(
            "OnTriggerOutSent", [](const C& c) { return c.OnTriggerOutSent(); },
            [](C& c, TNotifyEvent v) { c.SetOnTriggerOutSent(v); }),
    };
}

// Publishes the table for TVexComPort on top of the base component's properties, then registers
// the class.
void PublishVxPort() {
    PublishProperties<TVexComPort, TVexBaseComponent>(VexComPortProperties());
    RegisterClass<TVexComPort>();
}
