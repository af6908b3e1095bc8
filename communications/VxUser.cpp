/*
 * Runs a serial or socket port for its owner: opening and closing the device, line, flow-control
 * and modem settings, a receive ring filled by worker threads, writes that go straight to the
 * device, and triggers whose firings become notifications to registered handlers. Each dispatcher
 * holds a slot of PortList, whose index is its handle and the high word of every notification's
 * lParam. A dispatch pass extracts bytes into the ring, then checks timer, status and receive
 * triggers; every delivery takes an event-busy hold and walks the event, procedure and window
 * handlers. ReceiveLock guards the ring and read positions, ListLock triggers, handlers, status
 * and logs.
 */
#include "communications/VxUser.h"

#include "communications/VxErrors.h"
#include "communications/VxMisc.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

// Indexed by dispatcher handle: a constructor takes the first nullptr slot or appends one, a
// destructor empties its own slot and trims trailing empty ones, so the lowest free handle is
// reused first. Read and changed here under the port-list lock.
std::vector<TVexBaseDispatcher*> PortList;

namespace {

// A function-local static, so the lock exists from its first use, even when that first use comes
// during static initialisation.
TRTLCriticalSection& PortListLock() {
    static TRTLCriticalSection lock;
    return lock;
}

// Holds the port-list lock for its scope; it cannot be copied, so each hold unlocks exactly once.
struct TPortListHold {
    TPortListHold() { LockPortList(); }
    ~TPortListHold() { UnlockPortList(); }
    TPortListHold(const TPortListHold&) = delete;
    TPortListHold& operator=(const TPortListHold&) = delete;
};

// GetTComRecPtr's one-entry cache, under the port-list lock.
int LastCid = -1;
// The destructor of the dispatcher named here clears it together with LastCid, so a freed
// dispatcher is not handed out from the cache.
TVexBaseDispatcher* LastDispatcher = nullptr;

// Milliseconds DeliverToHandlers gives each window handler through SendMessageTimeout; atomic
// because worker threads read it while SetWndHandlerTimeoutForTesting may change it.
std::atomic<UINT> WndHandlerTimeout{3000};

// A control block's baud as a rate: 0xFEFF and the codes 0xFF10 to 0xFF27 stand for rates; any
// other value is a rate already.
DWORD BaudRateFromCode(DWORD baud) {
    // Indexed by baud - 0xFF10: 0xFF16 gives index 6 and so 9600, while 0xFF19 gives index 9,
    // whose 0 makes the function return 0xFF19 itself.
    static constexpr DWORD codes[] = {110, 300, 600, 1200,  2400, 4800, 9600, 14400,  19200, 0, 0, 38400,
                                      0,   0,   0,   56000, 0,    0,    0,    128000, 0,     0, 0, 256000};
    if (baud == 0xFEFF) return 115200;
    if (baud >= 0xFF10 && baud <= 0xFF27 && codes[baud - 0xFF10] != 0) return codes[baud - 0xFF10];
    return baud;
}

} // namespace

void LockPortList() {
    EnterCriticalSection(&PortListLock());
}

void UnlockPortList() {
    LeaveCriticalSection(&PortListLock());
}

namespace {
std::atomic<bool> TimerHeld{false};
} // namespace

void HoldDispatchTimerForTesting(bool Hold) {
    TimerHeld = Hold;
}

bool DispatchTimerHeld() {
    return TimerHeld;
}

void SetWndHandlerTimeoutForTesting(UINT Milliseconds) {
    WndHandlerTimeout = Milliseconds;
}

namespace {
std::atomic<bool> ChoiceHookSet{false};
std::mutex ChoiceHookLock;
std::shared_ptr<std::function<void()>> ChoiceHook;

// The relaxed flag test keeps the mutex out of every trigger check while no hook is set. The hook
// is copied as a shared_ptr under the mutex and called after the mutex is released, so a hook
// replaced or cleared meanwhile lives until the call returns, and a hook that calls
// SetTriggerChoiceHookForTesting does not wait on a mutex its caller holds.
void RunChoiceHook() {
    if (!ChoiceHookSet.load(std::memory_order_relaxed)) return;
    std::shared_ptr<std::function<void()>> hook;
    {
        const std::lock_guard<std::mutex> lock(ChoiceHookLock);
        hook = ChoiceHook;
    }
    if (hook && *hook) (*hook)();
}
} // namespace

// Flag and pointer change together under the mutex; an empty function clears both, so
// RunChoiceHook goes back to skipping the mutex.
void SetTriggerChoiceHookForTesting(std::function<void()> Hook) {
    const std::lock_guard<std::mutex> lock(ChoiceHookLock);
    ChoiceHookSet = static_cast<bool>(Hook);
    ChoiceHook = Hook ? std::make_shared<std::function<void()>>(std::move(Hook)) : nullptr;
}

// Finds the dispatcher whose ComHandle is Cid and which DeviceLayerClass accepts, trying the
// one-entry cache before a walk of PortList; a hit from the walk refills the cache, and nullptr
// means no dispatcher matched.
TVexBaseDispatcher* GetTComRecPtr(int Cid, TDispatcherClass DeviceLayerClass) {
    TPortListHold hold;
    // The cached dispatcher may have closed and its id been given to another device since.
    if (LastDispatcher != nullptr && LastCid == Cid && LastDispatcher->ComHandle() == Cid &&
        DeviceLayerClass(LastDispatcher))
        return LastDispatcher;
    for (TVexBaseDispatcher* disp : PortList) {
        // The id first: a dispatcher still being constructed has none and must not be cast.
        if (disp != nullptr && disp->ComHandle() == Cid && DeviceLayerClass(disp)) {
            LastCid = Cid;
            LastDispatcher = disp;
            return disp;
        }
    }
    return nullptr;
}

// --- Dispatcher threads ---------------------------------------------------------------------------

TVexDispatcherThread::TVexDispatcherThread(TVexBaseDispatcher* Disp) : H(Disp) {
    // The thread object frees itself when it ends, so the dispatcher keeps only plain pointers to
    // its workers, which ThreadGone clears.
    FreeOnTerminate = true;
    // Counted from creation, so a destructor cannot see 0 while a worker is starting.
    InterlockedIncrement(&Disp->FRunningThreads);
}

// The arguments go into members because Synchronize runs the lambda on the main thread while this
// worker waits; the lambda reads them there, so they must stay unchanged until Synchronize
// returns.
void TVexDispatcherThread::SyncNotify(UINT Msg, UINT wParam, const TVexNotifyEvent& Method, int lParam) {
    pMsg = Msg;
    pWParam = wParam;
    pLParam = lParam;
    pMethod = Method;
    Synchronize([this] { pMethod(pMsg, pWParam, pLParam); });
}

void TVexDispatcherThread::Sync(const TThreadMethod& Method) {
    Synchronize(Method);
}

// The base's DoTerminate runs first and ThreadGone last: ThreadGone's final decrement may let the
// dispatcher's destructor run, so nothing after it may touch H.
void TVexDispatcherThread::DoTerminate() {
    TThread::DoTerminate();
    H->ThreadGone(this);
}

// --- Life cycle ---------------------------------------------------------------------------------

TVexBaseDispatcher::TVexBaseDispatcher(TComponent* Owner) : FOwner(Owner) {
    // Takes the lowest free slot or appends one, and the slot's index becomes FHandle. Example:
    // with PortList holding {a, nullptr, c} the new dispatcher gets handle 1.
    TPortListHold hold;
    auto slot = std::find(PortList.begin(), PortList.end(), nullptr);
    if (slot == PortList.end()) {
        PortList.push_back(this);
        FHandle = static_cast<int>(PortList.size() - 1);
    } else {
        *slot = this;
        FHandle = static_cast<int>(slot - PortList.begin());
    }
}

// Workers are waited out first, the empty lock scope then waits for a ThreadGone still inside
// ListLock, and only after that is the slot given back, the cache dropped and the triggers,
// buffers and events released.
TVexBaseDispatcher::~TVexBaseDispatcher() {
    WaitForThreads();
    // A worker's ThreadGone may still be leaving the list lock after its last decrement.
    { TCriticalSectionLock barrier(ListLock); }
    {
        TPortListHold hold;
        if (FHandle >= 0 && static_cast<std::size_t>(FHandle) < PortList.size() && PortList[FHandle] == this)
            PortList[FHandle] = nullptr;
        while (!PortList.empty() && PortList.back() == nullptr) PortList.pop_back();
        if (LastDispatcher == this) {
            LastDispatcher = nullptr;
            LastCid = -1;
        }
    }
    RemoveAllTriggers();
    ReleaseBuffers();
    CloseEvents();
}

// A close that DonePort deferred while a delivery held the port is finished directly with
// DonePortPrim; otherwise DonePort closes the device and, unless a delivery still holds the port,
// stops the dispatcher. WaitForThreads then lets every worker end.
void TVexBaseDispatcher::BeforeDestruction() {
    if (FClosePending)
        DonePortPrim();
    else
        DonePort();
    WaitForThreads();
}

// Pumps messages while any worker still runs: an idle SafeYield (0) waits up to 1 ms for a
// message, a result whose low word is WM_QUIT sleeps 1 ms, and any other result yields again at
// once. The count is tested after each yield, as a call just served may have let the last worker
// end.
void TVexBaseDispatcher::WaitForThreads() {
    while (RunningThreads() > 0) {
        // Workers may be waiting for this thread to serve a synchronised call or a send.
        const std::int32_t got = SafeYield();
        if (RunningThreads() <= 0) break;
        if (got == 0)
            WaitMessageTimeout(1);
        else if ((got & 0xFFFF) == static_cast<std::int32_t>(WM_QUIT))
            Sleep(1);
    }
}

// The last system error negated, or Fallback when there is none: a last error of 2 gives -2.
int TVexBaseDispatcher::DeviceErrorCode(int Fallback) const {
    const DWORD error = GetLastError();
    return error != 0 ? -static_cast<int>(error) : Fallback;
}

// Replaces any previous set. Every event but WriteDoneEvent is auto-reset. A handle that could not
// be created is stored as INVALID_HANDLE_VALUE, so CloseEvents skips it, and the result becomes
// false, which InitPort reports as ecOutOfMemory. Both wait arrays pair their own event with
// StopOutputEvent.
bool TVexBaseDispatcher::CreateEvents() {
    TCriticalSectionLock lock(ListLock);
    CloseEvents();
    auto autoReset = [] { return CreateEvent(nullptr, 0, 0, nullptr); };
    ComEvent = autoReset();
    ReadyEvent = autoReset();
    StartedEvent = autoReset();
    OutputReadyEvent = autoReset();
    WriteDoneEvent = CreateEvent(nullptr, 1, 0, nullptr); // manual reset
    StopOutputEvent = autoReset();
    bool ok = true;
    for (HANDLE* event :
         {&ComEvent, &ReadyEvent, &StartedEvent, &OutputReadyEvent, &WriteDoneEvent, &StopOutputEvent}) {
        if (*event == 0) {
            *event = INVALID_HANDLE_VALUE;
            ok = false;
        }
    }
    OutWaitObjects[0] = OutputReadyEvent;
    OutWaitObjects[1] = StopOutputEvent;
    WriteWaitObjects[0] = WriteDoneEvent;
    WriteWaitObjects[1] = StopOutputEvent;
    return ok;
}

void TVexBaseDispatcher::CloseEvents() {
    TCriticalSectionLock lock(ListLock);
    for (HANDLE* event :
         {&ComEvent, &ReadyEvent, &StartedEvent, &OutputReadyEvent, &WriteDoneEvent, &StopOutputEvent}) {
        if (*event != INVALID_HANDLE_VALUE) CloseHandle(*event);
        *event = INVALID_HANDLE_VALUE;
    }
    for (HANDLE& h : OutWaitObjects) h = INVALID_HANDLE_VALUE;
    for (HANDLE& h : WriteWaitObjects) h = INVALID_HANDLE_VALUE;
}

// Read positions are reset under ReceiveLock, status and flags under ListLock; the trace and
// dispatch-log buffers are discarded, so each open through InitPort or InitSocket starts without
// either.
void TVexBaseDispatcher::ResetState() {
    {
        TCriticalSectionLock lock(ReceiveLock);
        InAvail = false;
        ReadCount = 0;
        LargestReadCount = 0;
        RingReceived = 0;
        RingConsumed = 0;
        NextToScan = 0;
        NotifyTail = 0;
        SlotBase = 0;
        DeviceHasMore = false;
    }
    TCriticalSectionLock lock(ListLock);
    LineErrors = 0;
    ComStatus = COMSTAT{};
    ModemStatus = 0;
    RS485Mode = false;
    BaseAddress = 0;
    StatusHit = false;
    OutputSent = false;
    RingTrailingEdge = false;
    FClosePending = false;
    TracingOn = false;
    LoggingOn = false;
    Trace.Abort();
    DispatchLog.Abort();
}

// Any failing step returns through DonePort, which closes the device once opened and releases
// events and buffers. LastBaud is set before SetLine because SetLine's WaitTxSent computes its
// delay from it before SetCommStateFix has stored the real rate.
int TVexBaseDispatcher::InitPort(const char* ComName, DWORD Baud, DWORD Flags, DWORD OutQueue, DWORD InQueue,
                                 BYTE StopBits, BYTE DataBits, BYTE Parity) {
    auto fail = [this](int code) {
        DonePort();
        return code;
    };
    if (!CreateEvents()) return fail(ecOutOfMemory);

    SetLastError(0);
    const int cid = OpenCom(ComName, InQueue, OutQueue);
    // ecOutOfMemory from OpenCom is passed on; any other failure becomes the negated last error,
    // or the OpenCom code itself when there is none.
    if (cid < 0) return fail(cid == ecOutOfMemory ? ecOutOfMemory : DeviceErrorCode(cid));
    FDeviceId = cid;
    InSize = InQueue;
    OutSize = OutQueue;

    int code = SetCommBuffers(InQueue, OutQueue);
    if (code != 0) return fail(code);

    try {
        auto ring = std::make_unique<char[]>(ReceiveRingSize);
        auto out = std::make_unique<char[]>(OutQueue);
        {
            TCriticalSectionLock lock(ReceiveLock);
            Ring = std::move(ring);
        }
        TCriticalSectionLock lock(OutputLock);
        OutBuffer = std::move(out);
        OutHead = 0;
        OutTail = 0;
        OutBufferFull = false;
    } catch (const std::bad_alloc&) {
        return fail(ecOutOfMemory);
    }
    ResetState();

    {
        TCriticalSectionLock lock(ListLock);
        code = GetComState(LineDCB);
        // With automatic DTR the stored DtrState is left as it was; otherwise InitAssertDtr sets
        // it, and SetCommStateFix later drives the line to it. RTS follows the same rule with its
        // own flags.
        DtrAuto = (Flags & InitAutoDtr) != 0;
        if (!DtrAuto) DtrState = (Flags & InitAssertDtr) != 0;
        RtsAuto = (Flags & InitAutoRts) != 0;
        if (!RtsAuto) RtsState = (Flags & InitAssertRts) != 0;
    }
    if (code < 0) return fail(code);
    // Triggers from an earlier open are dropped and the handle counter starts again at 1.
    RemoveAllTriggers();
    // Reads the modem lines into ModemStatus and clears every delta bit, so line changes are
    // counted from this open.
    GetModemStatusPrim(0xF0);
    {
        TCriticalSectionLock lock(ListLock);
        LastBaud = 115200;
    }
    code = SetLine(Baud, Parity, StopBits, DataBits);
    if (code != 0) return fail(code);
    RefreshStatus();
    {
        TCriticalSectionLock lock(ListLock);
        DispatchStartTime = VxTimeGetTime();
    }
    StartDispatcher();
    return ecOK;
}

// A socket open creates no events and no output buffer and sets no line; SetupCom is called with 0
// and 0, and only the receive ring is allocated.
int TVexBaseDispatcher::InitSocket(DWORD InQueue, DWORD OutQueue) {
    auto fail = [this](int code) {
        DonePort();
        return code;
    };
    SetLastError(0);
    const int cid = OpenCom(nullptr, InQueue, OutQueue);
    if (cid < 0) return fail(cid == ecOutOfMemory ? ecOutOfMemory : DeviceErrorCode(cid));
    FDeviceId = cid;
    InSize = InQueue;
    OutSize = OutQueue;
    if (!SetupCom(0, 0)) return fail(DeviceErrorCode(-1));
    try {
        auto ring = std::make_unique<char[]>(ReceiveRingSize);
        TCriticalSectionLock lock(ReceiveLock);
        Ring = std::move(ring);
    } catch (const std::bad_alloc&) {
        return fail(ecOutOfMemory);
    }
    ResetState();
    RefreshStatus();
    {
        TCriticalSectionLock lock(ListLock);
        DispatchStartTime = VxTimeGetTime();
    }
    StartDispatcher();
    return ecOK;
}

// The device is flushed and closed at once; if a delivery holds the port the rest waits:
// FClosePending makes the delivery loops return, and DonePortPrim runs later, as BeforeDestruction
// does while the close is still pending.
void TVexBaseDispatcher::DonePort() {
    if (FDeviceId >= 0) {
        FlushOutBuffer();
        FlushInBuffer();
        CloseCom();
        FDeviceId = -1;
    }
    bool deferred;
    {
        // Checked and marked under the list lock, so a delivery ending meanwhile cannot miss it.
        TCriticalSectionLock lock(ListLock);
        deferred = FEventBusy > 0;
        if (deferred) FClosePending = true;
    }
    if (!deferred) DonePortPrim();
}

// DoneOnThreadExit is cleared first, so ThreadGone does not start DonePortPrim again when the
// dispatcher thread ends.
void TVexBaseDispatcher::DonePortPrim() {
    DoneOnThreadExit = false;
    // Not under the list lock: a worker ending meanwhile takes it in ThreadGone.
    if (FDispatcherStarted) StopDispatcher();
    ReleaseBuffers();
    CloseEvents();
}

// Every stream position returns to 0, so a later open starts its counts and SlotBase afresh.
void TVexBaseDispatcher::ReleaseBuffers() {
    {
        TCriticalSectionLock lock(ReceiveLock);
        Ring.reset();
        RingReceived = RingConsumed = NextToScan = NotifyTail = SlotBase = 0;
        DeviceHasMore = false;
        ReadCount = 0;
        LargestReadCount = 0;
    }
    TCriticalSectionLock lock(OutputLock);
    OutBuffer.reset();
    OutHead = 0;
    OutTail = 0;
    OutBufferFull = false;
}

// Each compare_exchange clears a thread slot only if it still holds this thread, so a newer thread
// in that slot is kept. Only the end of the dispatcher thread may finish a close marked
// DoneOnThreadExit, and that close runs with ListLock released.
void TVexBaseDispatcher::ThreadGone(TVexDispatcherThread* Thread) {
    bool finishClose = false;
    {
        TCriticalSectionLock lock(ListLock);
        TVexDispatcherThread* expected = Thread;
        ComThread.compare_exchange_strong(expected, nullptr);
        expected = Thread;
        OutThread.compare_exchange_strong(expected, nullptr);
        expected = Thread;
        if (DispThread.compare_exchange_strong(expected, nullptr)) finishClose = DoneOnThreadExit;
    }
    if (finishClose) DonePortPrim();
    // The last access to this dispatcher: the destructor may run once the count is 0 and the
    // list lock is free.
    TCriticalSectionLock lock(ListLock);
    if (InterlockedDecrement(&FRunningThreads) == 0) FDispatcherStarted = false;
}

// --- Status and options -------------------------------------------------------------------------

void TVexBaseDispatcher::RecordStatus(const COMSTAT& Stat, int Errors) {
    // Status is overwritten while errors accumulate: bits outside LineErrorMask are dropped and a
    // count of 0 or below adds none. The bits stay until GetLineError or CheckLineBreak clears
    // them.
    TCriticalSectionLock lock(ListLock);
    ComStatus = Stat;
    if (Errors > 0) LineErrors |= static_cast<DWORD>(Errors) & LineErrorMask;
}

int TVexBaseDispatcher::RefreshStatus() {
    COMSTAT stat;
    const int errors = GetComError(stat);
    RecordStatus(stat, errors);
    return errors;
}

int TVexBaseDispatcher::SetCommBuffers(DWORD InQueue, DWORD OutQueue) {
    SetLastError(0);
    if (!SetupCom(static_cast<int>(InQueue), static_cast<int>(OutQueue))) return DeviceErrorCode(-1);
    return ecOK;
}

void TVexBaseDispatcher::OptionsOn(DWORD Bits) {
    TCriticalSectionLock lock(ListLock);
    OptionFlags |= Bits;
}

void TVexBaseDispatcher::OptionsOff(DWORD Bits) {
    TCriticalSectionLock lock(ListLock);
    OptionFlags &= ~Bits;
}

// True only when every requested bit is on, so Bits 0 gives true.
bool TVexBaseDispatcher::OptionsAreOn(DWORD Bits) {
    TCriticalSectionLock lock(ListLock);
    return (OptionFlags & Bits) == Bits;
}

// --- Line ---------------------------------------------------------------------------------------

int TVexBaseDispatcher::SetLine(DWORD Baud, BYTE Parity, BYTE StopBits, BYTE DataBits) {
    // Sentinels keep the current value: Baud 0, Parity 5, StopBits 3, DataBits 9, which ChangeBaud
    // passes to change the rate alone. StopBits 0 or 1 means one stop bit, anything else two; 5
    // data bits give 1.5 unless the stop bits are kept, and an explicit DataBits 5 gives 1.5 even
    // then. An unchanged line returns ecOK at once; otherwise WaitTxSent runs between the two
    // locked parts and the control block is read afresh.
    DWORD newBaud;
    BYTE newParity, newSize, newStop;
    {
        TCriticalSectionLock lock(ListLock);
        const int code = GetComState(LineDCB);
        if (code < 0) return code;
        newBaud = Baud == 0 ? LineDCB.BaudRate : Baud;
        newParity = Parity == 5 ? LineDCB.Parity : Parity;
        newSize = DataBits == 9 ? LineDCB.ByteSize : DataBits;
        if (StopBits == 3)
            newStop = LineDCB.StopBits;
        else
            newStop = StopBits <= 1 ? ONESTOPBIT : TWOSTOPBITS;
        if ((newSize == 5 && StopBits != 3) || DataBits == 5) newStop = ONE5STOPBITS;
        if (newBaud == LineDCB.BaudRate && newParity == LineDCB.Parity && newSize == LineDCB.ByteSize &&
            newStop == LineDCB.StopBits)
            return ecOK;
    }
    WaitTxSent();
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    const int code = GetComState(dcb);
    if (code < 0) return code;
    dcb.BaudRate = newBaud;
    dcb.Parity = newParity;
    dcb.ByteSize = newSize;
    dcb.StopBits = newStop;
    return SetCommStateFix(dcb);
}

// DTR and RTS under manual control are written into the block as plain on or off, so SetComState
// keeps them at the stored state. LineDCB and LastBaud take the block even when SetComState fails,
// the lines are set again after it, and in RS-485 mode RTS is left alone.
int TVexBaseDispatcher::SetCommStateFix(DCB& Dcb) {
    TCriticalSectionLock lock(ListLock);
    if (!DtrAuto) Dcb.fDtrControl = DtrState ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (!RtsAuto) Dcb.fRtsControl = RtsState ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    const int code = SetComState(Dcb);
    LineDCB = Dcb;
    LastBaud = Dcb.BaudRate;
    SetDtr(DtrState);
    if (!RS485Mode) SetRts(RtsState);
    return code;
}

int TVexBaseDispatcher::ChangeBaud(DWORD Baud) {
    return SetLine(Baud, 5, 3, 9);
}

// LineDCB is refreshed when the query succeeds, else the last known block is reported. Any stop
// setting other than one, 1.5 included, reports as 2.
void TVexBaseDispatcher::GetLine(DWORD& Baud, BYTE& Parity, BYTE& StopBits, BYTE& DataBits) {
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    if (GetComState(dcb) >= 0) LineDCB = dcb;
    Baud = BaudRateFromCode(LineDCB.BaudRate);
    Parity = LineDCB.Parity;
    StopBits = LineDCB.StopBits == ONESTOPBIT ? 1 : 2;
    DataBits = LineDCB.ByteSize;
}

// Example: baud 9600, 8 data bits, no parity, one stop bit give bits 10 and 10000000 / 9600 =
// 1041; times 10 times 18 is 187380, not under 10000, so (187380 + 9999) / 10000 = 19 ms. A rate
// of 0 gives no wait.
DWORD TxSentDelayMs(DWORD Baud, const DCB& Dcb) {
    const DWORD rate = BaudRateFromCode(Baud);
    if (rate == 0) return 0;
    const std::uint64_t bits =
        Dcb.ByteSize + 2u + (Dcb.Parity != NOPARITY ? 1u : 0u) + (Dcb.StopBits != ONESTOPBIT ? 1u : 0u);
    std::uint64_t time100ns = (10000000u / rate) * bits * 18u;
    if (time100ns < 10000) time100ns *= 2;
    return static_cast<DWORD>((time100ns + 9999) / 10000);
}

// Polls at most 5000 times 2 ms, about 10 s, for the device's output queue to empty, then drains
// and sleeps for the time computed from LastBaud and the current control block.
void TVexBaseDispatcher::WaitTxSent() {
    for (int poll = 0; poll < 5000 && OutBuffUsed() != 0; ++poll) Sleep(2);
    // What the device and the kernel still queue would otherwise go out with the new settings.
    DrainCom();
    DCB dcb;
    DWORD baud;
    {
        TCriticalSectionLock lock(ListLock);
        GetComState(dcb);
        baud = LastBaud;
    }
    // The device may still be shifting out what it holds.
    const DWORD delay = TxSentDelayMs(baud, dcb);
    if (delay > 0) Sleep(delay);
}

// Under automatic DTR it returns 1 and leaves the line; otherwise DtrState takes the new value
// even when the escape fails, and a failure returns ecBadArgument.
int TVexBaseDispatcher::SetDtr(bool OnOff) {
    if (DtrAuto) return 1;
    const int code = EscapeComFunction(OnOff ? SETDTR : CLRDTR);
    DtrState = OnOff;
    return code < 0 ? ecBadArgument : code;
}

int TVexBaseDispatcher::SetRts(bool OnOff) {
    if (RtsAuto) return 1;
    const int code = EscapeComFunction(OnOff ? SETRTS : CLRRTS);
    RtsState = OnOff;
    return code < 0 ? ecBadArgument : code;
}

// RTS is set only after SetDtr returns ecOK, so with automatic DTR, which returns 1, RTS stays
// unchanged.
int TVexBaseDispatcher::SetModem(bool Dtr, bool Rts) {
    int code = SetDtr(Dtr);
    if (code == ecOK) code = SetRts(Rts);
    return code;
}

// In RS-485 mode RTS turns the transmitter on: a break needs it, and it drops again once nothing
// is left to send.
void TVexBaseDispatcher::SendBreak(std::int32_t Ticks, bool Yield) {
    if (RS485Mode) SetRts(true);
    EscapeComFunction(SETBREAK);
    DelayTicks(Ticks, Yield);
    EscapeComFunction(CLRBREAK);
    if (RS485Mode && OutBuffUsed() == 0) SetRts(false);
}

void TVexBaseDispatcher::SetBreak(bool OnOff) {
    if (OnOff) {
        if (RS485Mode) SetRts(true);
        EscapeComFunction(SETBREAK);
    } else {
        EscapeComFunction(CLRBREAK);
        if (RS485Mode && OutBuffUsed() == 0) SetRts(false);
    }
}

// Every system this runs on counts as NT (IsWinNT), where the device drives the RS-485 direction
// itself: the UART's base address is never needed, only stored for callers that ask.
void TVexBaseDispatcher::SetRS485Mode(bool OnOff) {
    // Priorities are set again because the output thread's extra step depends on this mode.
    TCriticalSectionLock lock(ListLock);
    RS485Mode = OnOff;
    SetPriorities();
}

void TVexBaseDispatcher::SetBaseAddress(WORD NewBaseAddress) {
    TCriticalSectionLock lock(ListLock);
    BaseAddress = NewBaseAddress;
}

WORD TVexBaseDispatcher::GetBaseAddress() {
    TCriticalSectionLock lock(ListLock);
    return BaseAddress;
}

// An unchanged boost returns before priorities are touched.
void TVexBaseDispatcher::SetThreadBoost(BYTE Boost) {
    TCriticalSectionLock lock(ListLock);
    if (Boost == ThreadBoost) return;
    ThreadBoost = Boost;
    SetPriorities();
}

// Each thread present gets tpNormal plus ThreadBoost, the output thread one more in RS-485 mode,
// capped at tpTimeCritical; an absent thread is skipped. Both callers hold ListLock, which
// ThreadGone needs before it can clear a thread pointer.
void TVexBaseDispatcher::SetPriorities() {
    auto set = [](TVexDispatcherThread* thread, int priority) {
        if (thread != nullptr)
            thread->Priority = static_cast<TThreadPriority>(
                std::min(priority, static_cast<int>(TThreadPriority::tpTimeCritical)));
    };
    const int normal = static_cast<int>(TThreadPriority::tpNormal) + ThreadBoost;
    set(ComThread, normal);
    set(DispThread, normal);
    // Sending turns the line round in RS-485 mode: the output thread must not lag.
    set(OutThread, RS485Mode ? normal + 1 : normal);
}

// The high nibble comes fresh from the device, the low nibble keeps the delta bits gathered so
// far, and a pending trailing ring edge is added. The result is taken before ClearMask applies:
// 0xF0 drops every delta bit after the read, 0xFF keeps them all, and each Check function clears
// only its own line's delta bit.
BYTE TVexBaseDispatcher::GetModemStatusPrim(BYTE ClearMask) {
    TCriticalSectionLock lock(ListLock);
    const DWORD lines = GetComModemStatus();
    ModemStatus = (ModemStatus & 0x0F) | (lines & 0xF0);
    if (RingTrailingEdge.exchange(false)) ModemStatus |= ModemTrailingRi;
    const BYTE result = static_cast<BYTE>(ModemStatus);
    ModemStatus &= ClearMask;
    return result;
}

BYTE TVexBaseDispatcher::GetModemStatus() {
    return GetModemStatusPrim(0xF0);
}

// The line nibble before and after a fresh read is compared, and each line that changed sets the
// bit four places lower: a line at bit 6 that changed sets bit 2. EventMask is not used.
void TVexBaseDispatcher::MapEventsToMS(DWORD /*EventMask*/) {
    TCriticalSectionLock lock(ListLock);
    const BYTE before = static_cast<BYTE>(ModemStatus);
    const BYTE now = GetModemStatusPrim(0xFF);
    ModemStatus |= static_cast<DWORD>(((before ^ now) & 0xF0) >> 4);
}

namespace {
constexpr BYTE Without(BYTE Bit) {
    return static_cast<BYTE>(~Bit);
}
} // namespace

bool TVexBaseDispatcher::CheckCTS() {
    return (GetModemStatusPrim(Without(ModemDeltaCts)) & ModemCts) != 0;
}

bool TVexBaseDispatcher::CheckDSR() {
    return (GetModemStatusPrim(Without(ModemDeltaDsr)) & ModemDsr) != 0;
}

bool TVexBaseDispatcher::CheckRI() {
    return (GetModemStatusPrim(Without(ModemTrailingRi)) & ModemRi) != 0;
}

bool TVexBaseDispatcher::CheckDCD() {
    return (GetModemStatusPrim(Without(ModemDeltaDcd)) & ModemDcd) != 0;
}

bool TVexBaseDispatcher::CheckDeltaCTS() {
    return (GetModemStatusPrim(Without(ModemDeltaCts)) & ModemDeltaCts) != 0;
}

bool TVexBaseDispatcher::CheckDeltaDSR() {
    return (GetModemStatusPrim(Without(ModemDeltaDsr)) & ModemDeltaDsr) != 0;
}

bool TVexBaseDispatcher::CheckDeltaRI() {
    return (GetModemStatusPrim(Without(ModemTrailingRi)) & ModemTrailingRi) != 0;
}

bool TVexBaseDispatcher::CheckDeltaDCD() {
    return (GetModemStatusPrim(Without(ModemDeltaDcd)) & ModemDeltaDcd) != 0;
}

// The table order sets priority: the first error found is reported and every error but a break is
// cleared with it, so one call reports one error and drops the rest. Example: overrun and framing
// set without a receive overflow report leOverrun, and both go.
int TVexBaseDispatcher::GetLineError() {
    static constexpr struct {
        DWORD Bit;
        int Code;
    } errors[] = {{CE_RXOVER, leBuffer},
                  {CE_OVERRUN, leOverrun},
                  {CE_RXPARITY, leParity},
                  {CE_FRAME, leFraming},
                  {LineErrorWriteFailed, leWriteFailed},
                  {CE_BREAK, leBreak}};
    TCriticalSectionLock lock(ListLock);
    for (const auto& e : errors) {
        if ((LineErrors & e.Bit) != 0) {
            // A break is told apart by CheckLineBreak, which clears it.
            LineErrors &= ~(CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | LineErrorWriteFailed);
            return e.Code;
        }
    }
    return leNone;
}

bool TVexBaseDispatcher::CheckLineBreak() {
    TCriticalSectionLock lock(ListLock);
    const bool brk = (LineErrors & CE_BREAK) != 0;
    LineErrors &= ~CE_BREAK;
    return brk;
}

// --- Flow control -------------------------------------------------------------------------------

namespace {

// Bits of the control block's packed Flags word that HWFlowState and GetFlowOptions test for DTR
// and RTS handshaking.
constexpr DWORD DtrHandshakeBit = 0x0020;
constexpr DWORD RtsHandshakeBit = 0x2000; // set for toggle as well

// The control block's limits are 16-bit; a larger input queue must not wrap them round.
WORD FlowLimit(DWORD Bytes) {
    // Example: 100000 bytes give 65535.
    return static_cast<WORD>(std::min<DWORD>(Bytes, 0xFFFF));
}

} // namespace

// BufferFull must lie between BufferResume and InSize. Both lines start with automatic control
// off; a requested handshake turns it on, else the stored state is kept, and RS-485 mode puts RTS
// on toggle over either. XoffLim is the room left when the buffer counts as full: InSize 4096 and
// BufferFull 3000 give 1096.
int TVexBaseDispatcher::HWFlowOptions(DWORD BufferFull, DWORD BufferResume, DWORD Options) {
    TCriticalSectionLock lock(ListLock);
    if (BufferFull < BufferResume || BufferFull > InSize) return ecBadArgument;
    DCB dcb;
    const int code = GetComState(dcb);
    if (code < 0) return code;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    DtrAuto = false;
    RtsAuto = false;
    if ((Options & hwfUseDTR) != 0) {
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
        DtrAuto = true;
    } else if (DtrState) {
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
    }
    if ((Options & hwfUseRTS) != 0) {
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        RtsAuto = true;
    } else if (RtsState) {
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    }
    if (RS485Mode) {
        dcb.fRtsControl = RTS_CONTROL_TOGGLE;
        RtsAuto = true;
    }
    dcb.XoffLim = FlowLimit(InSize - BufferFull);
    dcb.XonLim = FlowLimit(BufferResume);
    if ((Options & hwfRequireDSR) != 0) dcb.fOutxDsrFlow = 1;
    if ((Options & hwfRequireCTS) != 0) dcb.fOutxCtsFlow = 1;
    return SetCommStateFix(dcb);
}

// Results are the fc codes plus 1. With no flow control it reports fcOff; flow without a DTR or
// RTS handshake reports fcOn without a status query; otherwise a fresh status shows a CTS hold,
// then a DSR hold.
int TVexBaseDispatcher::HWFlowState() {
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    GetComState(dcb);
    const bool ctsFlow = dcb.fOutxCtsFlow != 0;
    const bool dsrFlow = dcb.fOutxDsrFlow != 0;
    const bool handshake = (dcb.Flags & (DtrHandshakeBit | RtsHandshakeBit)) != 0;
    if (!ctsFlow && !dsrFlow && !handshake) return fcOff + 1;
    if (!handshake) return fcOn + 1;
    RefreshStatus();
    if (ctsFlow && ComStatus.fCtsHold) return fcCtsHold + 1;
    if (dsrFlow && ComStatus.fDsrHold) return fcDsrHold + 1;
    return fcOn + 1;
}

// Only turns options on: flow not named in Options keeps its setting, and the limits change only
// with receive flow. BufferFull is checked as in HWFlowOptions.
int TVexBaseDispatcher::SWFlowEnable(DWORD BufferFull, DWORD BufferResume, DWORD Options) {
    TCriticalSectionLock lock(ListLock);
    if (BufferFull < BufferResume || BufferFull > InSize) return ecBadArgument;
    DCB dcb;
    const int code = GetComState(dcb);
    if (code < 0) return code;
    if ((Options & sfReceiveFlow) != 0) {
        dcb.fInX = 1;
        dcb.XoffLim = FlowLimit(InSize - BufferFull);
        dcb.XonLim = FlowLimit(BufferResume);
    }
    if ((Options & sfTransmitFlow) != 0) dcb.fOutX = 1;
    if ((Options & (sfReceiveFlow | sfTransmitFlow)) != 0) {
        dcb.XonChar = 17;
        dcb.XoffChar = 19;
    }
    return SetCommStateFix(dcb);
}

int TVexBaseDispatcher::SWFlowDisable() {
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    const int code = GetComState(dcb);
    if (code < 0) return code;
    dcb.fInX = 0;
    dcb.fOutX = 0;
    return SetCommStateFix(dcb);
}

int TVexBaseDispatcher::SWFlowChars(char OnChar, char OffChar) {
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    const int code = GetComState(dcb);
    if (code < 0) return code;
    dcb.XonChar = OnChar;
    dcb.XoffChar = OffChar;
    return SetCommStateFix(dcb);
}

// With neither direction enabled no status is queried; an XOFF held and one sent together report
// fcXBothHold.
int TVexBaseDispatcher::SWFlowState() {
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    GetComState(dcb);
    if (!dcb.fInX && !dcb.fOutX) return fcOff + 1;
    RefreshStatus();
    const bool held = ComStatus.fXoffHold != 0;
    const bool sent = ComStatus.fXoffSent != 0;
    if (held && sent) return fcXBothHold + 1;
    if (sent) return fcXInHold + 1;
    if (held) return fcXOutHold + 1;
    return fcOn + 1;
}

// The options are filled from the block whatever GetComState returned, and the return value
// carries its code.
int TVexBaseDispatcher::GetFlowOptions(DWORD& HWOpts, DWORD& SWOpts, char& OnChar, char& OffChar) {
    TCriticalSectionLock lock(ListLock);
    DCB dcb;
    const int code = GetComState(dcb);
    HWOpts = 0;
    if ((dcb.Flags & DtrHandshakeBit) != 0) HWOpts |= hwfUseDTR;
    if ((dcb.Flags & RtsHandshakeBit) != 0) HWOpts |= hwfUseRTS;
    if (dcb.fOutxDsrFlow) HWOpts |= hwfRequireDSR;
    if (dcb.fOutxCtsFlow) HWOpts |= hwfRequireCTS;
    SWOpts = 0;
    if (dcb.fOutX) SWOpts |= sfTransmitFlow;
    if (dcb.fInX) SWOpts |= sfReceiveFlow;
    OnChar = dcb.XonChar;
    OffChar = dcb.XoffChar;
    return code;
}

// --- Data ---------------------------------------------------------------------------------------

bool TVexBaseDispatcher::HandlerReads() const {
    // True on the thread a notification expects to read while an avail or data notice is out:
    // those reads count in ReadCount from DeliveryBase and leave RingConsumed for EndNotify to
    // move. A read on any other thread consumes at once.
    return InAvail && GetCurrentThreadId() == HandlerThread;
}

// Positions are 64-bit counts over the whole stream; Slot maps one to its index in the ring.
std::uint64_t TVexBaseDispatcher::ReadPosition() const {
    return HandlerReads() ? DeliveryBase + ReadCount : RingConsumed;
}

// Zero when the read position has reached or passed what was received.
DWORD TVexBaseDispatcher::Unread() const {
    const std::uint64_t from = ReadPosition();
    return from < RingReceived ? static_cast<DWORD>(RingReceived - from) : 0;
}

bool TVexBaseDispatcher::CharReady() {
    TCriticalSectionLock lock(ReceiveLock);
    return Unread() > 0;
}

// Index 1 is the first byte from the base, not counting the handler's own reads, which PeekChar
// adds. Example: a handler that has read 3 bytes and peeks at 1 reaches index 4, the byte after
// those it read.
int TVexBaseDispatcher::PeekCharPrim(char& C, DWORD Index) {
    TCriticalSectionLock lock(ReceiveLock);
    if (Index < 1) return ecBadArgument;
    const std::uint64_t base = HandlerReads() ? DeliveryBase : RingConsumed;
    if (base + Index > RingReceived) return ecBufferIsEmpty;
    C = Ring[Slot(base + Index - 1)];
    return ecOK;
}

int TVexBaseDispatcher::PeekChar(char& C, DWORD Index) {
    TCriticalSectionLock lock(ReceiveLock);
    if (Index < 1) return ecBadArgument;
    const std::uint64_t index = static_cast<std::uint64_t>(Index) + (HandlerReads() ? ReadCount : 0);
    if (index > ReceiveRingSize) return ecBufferIsEmpty;
    return PeekCharPrim(C, static_cast<DWORD>(index));
}

int TVexBaseDispatcher::GetChar(char& C) {
    TCriticalSectionLock lock(ReceiveLock);
    if (!Ring || Unread() == 0) return ecBufferIsEmpty;
    const std::uint64_t at = ReadPosition();
    C = Ring[Slot(at)];
    if (HandlerReads())
        ++ReadCount;
    else
        RingConsumed = at + 1;
    TCriticalSectionLock listLock(ListLock);
    if (TracingOn) AddTraceEntry('R', C);
    return ecOK;
}

// Copies Len bytes starting Offset past the base without consuming them; a block that wraps is
// copied in two pieces, the first up to the ring's end. NewTail is the slot after the block. Fewer
// than Len unread bytes give ecBufferIsEmpty and copy nothing. Example: starting 2 slots before
// the end, Len 5 copies 2 bytes, then 3 from slot 0.
int TVexBaseDispatcher::PeekBlockPrim(char* Block, DWORD Offset, DWORD& NewTail, DWORD Len) {
    TCriticalSectionLock lock(ReceiveLock);
    const std::uint64_t base = HandlerReads() ? DeliveryBase : RingConsumed;
    const std::uint64_t start = base + Offset;
    if (start + Len > RingReceived) return ecBufferIsEmpty;
    NewTail = Slot(start + Len);
    if (Len == 0) return 0;
    const DWORD at = Slot(start);
    const DWORD first = std::min(Len, ReceiveRingSize - at);
    std::memcpy(Block, Ring.get() + at, first);
    if (first < Len) std::memcpy(Block + first, Ring.get(), Len - first);
    return static_cast<int>(Len);
}

int TVexBaseDispatcher::PeekBlock(char* Block, DWORD Len) {
    TCriticalSectionLock lock(ReceiveLock);
    DWORD newTail;
    return PeekBlockPrim(Block, HandlerReads() ? ReadCount : 0, newTail, Len);
}

// All or nothing: only a whole block advances ReadCount or RingConsumed, and the bytes are traced
// after ReceiveLock is released.
int TVexBaseDispatcher::GetBlock(char* Block, DWORD Len) {
    int code;
    {
        TCriticalSectionLock lock(ReceiveLock);
        DWORD newTail;
        const bool handler = HandlerReads();
        code = PeekBlockPrim(Block, handler ? ReadCount : 0, newTail, Len);
        if (code >= 0) {
            if (handler)
                ReadCount += Len;
            else
                RingConsumed += Len;
        }
    }
    if (code > 0) {
        TCriticalSectionLock lock(ListLock);
        if (TracingOn)
            for (DWORD i = 0; i < Len; ++i) AddTraceEntry('R', Block[i]);
    }
    return code;
}

int TVexBaseDispatcher::PutChar(char C) {
    return PutBlock(&C, 1);
}

int TVexBaseDispatcher::PutString(const std::string& S) {
    return PutBlock(S.data(), static_cast<DWORD>(S.size()));
}

// Writes go straight to the device, with free space taken as OutSize less what the device queues.
// Example: OutSize 4096 with 4000 queued leaves 96, so a block of 100 fails with
// ecOutputBufferTooSmall and nothing is written. A block that fills the space exactly sets
// OutBufferFull. Status is recorded after OutputLock is released, and a send sets OutputSent for
// stOutSent triggers.
int TVexBaseDispatcher::PutBlock(const char* Block, DWORD Len) {
    if (Len == 0) return ecOK;
    COMSTAT stat;
    int errors;
    int code = ecOK;
    {
        TCriticalSectionLock lock(OutputLock);
        errors = GetComError(stat);
        // A device may hold more than the output size (a socket's own queue); nothing is free then.
        const DWORD free = stat.cbOutQue < OutSize ? OutSize - stat.cbOutQue : 0;
        if (free < Len) {
            code = ecOutputBufferTooSmall;
        } else {
            if (Len == free) OutBufferFull = true;
            const int written = WriteCom(Block, static_cast<int>(Len));
            // Part of a block is no more a success than none of it.
            if (written <= 0 || static_cast<DWORD>(written) < Len) code = ecPutBlockFail;
        }
    }
    RecordStatus(stat, errors);
    if (code == ecPutBlockFail) RefreshStatus();
    if (code != ecOK) return code;

    TCriticalSectionLock lock(ListLock);
    OutputSent = true;
    if (LoggingOn) AddDispatchEntry(dtDispatch, dstWriteCom, Len, Block, Len);
    if (TracingOn)
        for (DWORD i = 0; i < Len; ++i) AddTraceEntry('T', Block[i]);
    return ecOK;
}

DWORD TVexBaseDispatcher::InBuffUsed() {
    TCriticalSectionLock lock(ReceiveLock);
    return Unread();
}

// Unread is capped at the ring size, so the subtraction cannot go below 0.
DWORD TVexBaseDispatcher::InBuffFree() {
    TCriticalSectionLock lock(ReceiveLock);
    return ReceiveRingSize - std::min(Unread(), ReceiveRingSize);
}

DWORD TVexBaseDispatcher::OutBuffUsed() {
    COMSTAT stat;
    int errors;
    {
        TCriticalSectionLock lock(OutputLock);
        errors = GetComError(stat);
    }
    RecordStatus(stat, errors);
    return stat.cbOutQue;
}

// 0 when the device queues OutSize bytes or more.
DWORD TVexBaseDispatcher::OutBuffFree() {
    const DWORD used = OutBuffUsed();
    return used < OutSize ? OutSize - used : 0;
}

int TVexBaseDispatcher::FlushOutBuffer() {
    return FlushCom(0);
}

// Inside a notification everything received since DeliveryBase is marked as read, which EndNotify
// then consumes; elsewhere everything received is consumed at once. Data triggers restart, so a
// partial match cannot run across the flushed bytes.
int TVexBaseDispatcher::FlushInBuffer() {
    const int code = FlushCom(1);
    TCriticalSectionLock lock(ReceiveLock);
    if (HandlerReads()) {
        // The notification consumes the whole ring when it ends.
        LargestReadCount = static_cast<DWORD>(RingReceived - DeliveryBase);
    } else {
        RingConsumed = RingReceived;
        if (!InAvail) ReadCount = 0;
    }
    TCriticalSectionLock listLock(ListLock);
    ResetDataTriggers();
    return code;
}

void TVexBaseDispatcher::BufferSizes(DWORD& InQueue, DWORD& OutQueue) const {
    InQueue = InSize;
    OutQueue = OutSize;
}

// Reads into the ring at Pos's slot; callers keep Count within the ring's end. A failed read calls
// GetComEventMask(-1) and counts as nothing read.
DWORD TVexBaseDispatcher::ReadIntoRing(std::uint64_t Pos, DWORD Count) {
    char* into = Ring.get() + Slot(Pos);
    int got = ReadCom(into, static_cast<int>(Count));
    if (got < 0) {
        GetComEventMask(-1);
        got = 0;
    }
    // Never trust a device to stay within what it was asked for.
    const DWORD read = std::min(static_cast<DWORD>(got), Count);
    if (read > 0) {
        TCriticalSectionLock lock(ListLock);
        if (LoggingOn) AddDispatchEntry(dtDispatch, dstReadCom, read, into, read);
    }
    return read;
}

// Reads as much as the device holds and the ring can take, in at most two pieces (to the ring's end,
// then from its start); a device counts what its own queue holds too, so one pass takes it all (a
// device that reads what arrived is simply asked for all the ring can take). Bytes a
// notification in progress has announced are kept even when a reader on another thread has taken them
// meanwhile.
bool TVexBaseDispatcher::ExtractData() {
    // While a notification is out, room is counted from the lower of RingConsumed and
    // DeliveryBase. A full ring reads nothing, sets DeviceHasMore and returns true; otherwise the
    // result is true when the device was asked for a count or any byte arrived. Example for a
    // counted device queuing 100 bytes with room for more: want 100, read 100, and DeviceHasMore
    // stays false since the queue held no more than was asked.
    TCriticalSectionLock lock(ReceiveLock);
    DeviceHasMore = false;
    if (!Ring) return false;
    const std::uint64_t kept = InAvail ? std::min(RingConsumed, DeliveryBase) : RingConsumed;
    const DWORD used = static_cast<DWORD>(RingReceived - kept);
    if (used >= ReceiveRingSize) {
        DeviceHasMore = true;
        return true;
    }
    // An empty ring starts again at its first slot, so a read as large as the ring is one piece.
    if (used == 0) SlotBase = RingReceived;
    DWORD want = ReceiveRingSize - used;
    const bool counted = !ReadsWhatArrived();
    COMSTAT stat{};
    if (counted) {
        const int errors = GetComError(stat);
        RecordStatus(stat, errors);
        if (stat.cbInQue == 0) return false;
        want = std::min(want, stat.cbInQue);
    }
    const DWORD at = Slot(RingReceived);
    const DWORD first = std::min(want, ReceiveRingSize - at);
    const DWORD read = ReadIntoRing(RingReceived, first);
    RingReceived += read;
    DWORD total = read;
    if (read == first && want > first) {
        const DWORD more = ReadIntoRing(RingReceived, want - first);
        RingReceived += more;
        total += more;
    }
    // A read that took all it asked for may have left more behind.
    DeviceHasMore = total == want && (!counted || stat.cbInQue > want);
    return counted || total > 0;
}

// More may be read when the device had more and the ring is not already full of unread bytes.
bool TVexBaseDispatcher::MoreToExtract() const {
    return DeviceHasMore && RingReceived - RingConsumed < ReceiveRingSize;
}

// WasOn tells whether a hold existed before the change; releasing the last hold purges handlers
// marked deleted meanwhile.
void TVexBaseDispatcher::SetEventBusy(bool& WasOn, bool SetOn) {
    TCriticalSectionLock lock(ListLock);
    WasOn = FEventBusy > 0;
    if (SetOn) {
        ++FEventBusy;
    } else if (FEventBusy > 0) {
        --FEventBusy;
        if (FEventBusy == 0) PurgeDeletedHandlers();
    }
}

// Three pointer slots, Index 1 to 3.
int TVexBaseDispatcher::SetDataPointer(void* P, DWORD Index) {
    if (Index < 1 || Index > 3) return ecBadArgument;
    TCriticalSectionLock lock(ListLock);
    DataPointers[Index - 1] = P;
    return ecOK;
}

int TVexBaseDispatcher::GetDataPointer(void*& P, DWORD Index) {
    if (Index < 1 || Index > 3) return ecBadArgument;
    TCriticalSectionLock lock(ListLock);
    P = DataPointers[Index - 1];
    return ecOK;
}

// --- Handlers -----------------------------------------------------------------------------------

void TVexBaseDispatcher::RegisterWndTriggerHandler(HWND HW) {
    // Registration appends and turns handler service on; a list that grows during a delivery does
    // not disturb it, as DeliverToHandlers walks only the length a list had when its turn came.
    TCriticalSectionLock lock(ListLock);
    WndTriggerHandlers.push_back({HW, false});
    HandlerServiceNeeded = true;
    if (LoggingOn) AddDispatchEntry(dtTriggerHandlerAlloc, dstWndHandler, 0, nullptr, HW);
}

void TVexBaseDispatcher::RegisterProcTriggerHandler(TVexNotifyProc NP) {
    TCriticalSectionLock lock(ListLock);
    ProcTriggerHandlers.push_back({NP, false});
    HandlerServiceNeeded = true;
    if (LoggingOn) AddDispatchEntry(dtTriggerHandlerAlloc, dstProcHandler, 0, nullptr, 0);
}

void TVexBaseDispatcher::RegisterEventTriggerHandler(const TVexNotifyEvent& NP) {
    TCriticalSectionLock lock(ListLock);
    EventTriggerHandlers.push_back({NP, false, false});
    HandlerServiceNeeded = true;
    if (LoggingOn) AddDispatchEntry(dtTriggerHandlerAlloc, dstEventHandler, 0, nullptr, 0);
}

void TVexBaseDispatcher::RegisterSyncEventTriggerHandler(const TVexNotifyEvent& NP) {
    TCriticalSectionLock lock(ListLock);
    EventTriggerHandlers.push_back({NP, false, true});
    HandlerServiceNeeded = true;
    if (LoggingOn) AddDispatchEntry(dtTriggerHandlerAlloc, dstEventHandler, 0, nullptr, 1);
}

// Removes the first live record that matches, or only marks it while event busy (a delivery may be
// walking the list). Records already marked are skipped, so a second deregistration finds the next.
template <class Rec, class Match>
void TVexBaseDispatcher::DeregisterHandler(std::vector<Rec>& List, Match Matches, TDispatchSubType Subtype,
                                           DWORD (*Value)(const Rec&)) {
    // A failed search only recomputes HandlerServiceNeeded. The value logged is the window handle
    // for a window, 0 for a procedure and the sync flag for an event.
    TCriticalSectionLock lock(ListLock);
    auto rec = std::find_if(List.begin(), List.end(), [&](const Rec& r) { return !r.Deleted && Matches(r); });
    if (rec == List.end()) {
        UpdateHandlerFlags(fuKeepPort);
        return;
    }
    if (LoggingOn) AddDispatchEntry(dtTriggerHandlerDispose, Subtype, 0, nullptr, Value(*rec));
    if (FEventBusy > 0) {
        rec->Deleted = true;
        HandlerDeletedWhileBusy = true;
    } else {
        List.erase(rec);
    }
}

void TVexBaseDispatcher::DeregisterWndTriggerHandler(HWND HW) {
    DeregisterHandler(
        WndTriggerHandlers, [HW](const TWndTriggerHandler& r) { return r.Wnd == HW; }, dstWndHandler,
        +[](const TWndTriggerHandler& r) -> DWORD { return r.Wnd; });
}

void TVexBaseDispatcher::DeregisterProcTriggerHandler(TVexNotifyProc NP) {
    DeregisterHandler(
        ProcTriggerHandlers, [NP](const TProcTriggerHandler& r) { return r.Proc == NP; }, dstProcHandler,
        +[](const TProcTriggerHandler&) -> DWORD { return 0; });
}

void TVexBaseDispatcher::DeregisterEventTriggerHandler(const TVexNotifyEvent& NP) {
    DeregisterHandler(
        EventTriggerHandlers, [&NP](const TEventTriggerHandler& r) { return r.Event == NP; }, dstEventHandler,
        +[](const TEventTriggerHandler& r) -> DWORD { return r.Sync ? 1 : 0; });
}

// Runs when the last hold ends, from SetEventBusy or ReleaseDeliveryHold: marked records leave all
// three lists and the service flag is recomputed.
void TVexBaseDispatcher::PurgeDeletedHandlers() {
    if (!HandlerDeletedWhileBusy) return;
    auto purge = [](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& r) { return r.Deleted; }),
                   list.end());
    };
    purge(WndTriggerHandlers);
    purge(ProcTriggerHandlers);
    purge(EventTriggerHandlers);
    HandlerDeletedWhileBusy = false;
    UpdateHandlerFlags(fuKeepPort);
}

// A lone window handler does not count as needing service: a second window, any procedure or event
// handler, or the port's own handler does. Example: one window and fuDisablePort leave
// HandlerServiceNeeded false.
void TVexBaseDispatcher::UpdateHandlerFlags(TApHandlerFlagUpdate FlagUpdate) {
    TCriticalSectionLock lock(ListLock);
    const bool others =
        WndTriggerHandlers.size() > 1 || !ProcTriggerHandlers.empty() || !EventTriggerHandlers.empty();
    switch (FlagUpdate) {
    case fuKeepPort:
        HandlerServiceNeeded = others || PortHandlerInstalled;
        break;
    case fuEnablePort:
        PortHandlerInstalled = true;
        HandlerServiceNeeded = true;
        break;
    case fuDisablePort:
        PortHandlerInstalled = false;
        HandlerServiceNeeded = others;
        break;
    }
}

// On the dispatcher thread the call goes through its SyncNotify; any other thread uses
// TThread::Synchronize with no thread object. The lambda captures by reference, which holds
// because Synchronize returns only after it has run.
void TVexBaseDispatcher::DeliverSync(const TVexNotifyEvent& Method, UINT Msg, UINT wParam, int lParam) {
    TVexDispatcherThread* thread = DispThread;
    if (thread != nullptr && thread->ThreadID() == GetCurrentThreadId())
        thread->SyncNotify(Msg, wParam, Method, lParam);
    else
        TThread::Synchronize(nullptr, [&] { Method(Msg, wParam, lParam); });
}

// ReadCount restarts for each handler, and Thread names the thread whose reads count for it.
void TVexBaseDispatcher::StartHandlerRead(DWORD Thread) {
    TCriticalSectionLock lock(ReceiveLock);
    ReadCount = 0;
    HandlerThread = Thread;
}

// The most any one handler read is what the delivery consumes, so handlers that each read the same
// bytes consume them once. Example: handlers reading 4 and 7 bytes consume 7.
void TVexBaseDispatcher::EndHandlerRead() {
    TCriticalSectionLock lock(ReceiveLock);
    LargestReadCount = std::max(LargestReadCount, ReadCount);
}

// Event handlers go first, then procedures, then windows; a sync event handler or a window counts
// its reads on the main thread. A close pending after any handler ends the delivery with false,
// before that handler's reads are recorded.
bool TVexBaseDispatcher::DeliverToHandlers(UINT Msg, UINT wParam, int lParam) {
    // Each list is walked up to the length it had when its turn came; a record is copied under the
    // list lock and called with no lock held. No record is removed while a hold exists.
    std::size_t count;
    {
        TCriticalSectionLock lock(ListLock);
        count = EventTriggerHandlers.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        TEventTriggerHandler rec;
        {
            TCriticalSectionLock lock(ListLock);
            if (i >= EventTriggerHandlers.size()) break;
            rec = EventTriggerHandlers[i];
        }
        StartHandlerRead(rec.Sync ? MainThreadId() : GetCurrentThreadId());
        if (!rec.Deleted && rec.Event) {
            if (rec.Sync)
                DeliverSync(rec.Event, Msg, wParam, lParam);
            else
                rec.Event(Msg, wParam, lParam);
        }
        if (FClosePending) return false;
        EndHandlerRead();
    }

    {
        TCriticalSectionLock lock(ListLock);
        count = ProcTriggerHandlers.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        TProcTriggerHandler rec;
        {
            TCriticalSectionLock lock(ListLock);
            if (i >= ProcTriggerHandlers.size()) break;
            rec = ProcTriggerHandlers[i];
        }
        StartHandlerRead(GetCurrentThreadId());
        if (!rec.Deleted && rec.Proc != nullptr) rec.Proc(Msg, wParam, lParam);
        if (FClosePending) return false;
        EndHandlerRead();
    }

    bool windows;
    {
        TCriticalSectionLock lock(ListLock);
        count = WndTriggerHandlers.size();
        // A lone window without the port's handler gets no notice.
        windows = count > 1 || PortHandlerInstalled;
    }
    if (!windows) return true;
    for (std::size_t i = 0; i < count; ++i) {
        TWndTriggerHandler rec;
        {
            TCriticalSectionLock lock(ListLock);
            if (i >= WndTriggerHandlers.size()) break;
            rec = WndTriggerHandlers[i];
        }
        StartHandlerRead(MainThreadId()); // every window lives on the main thread
        if (!rec.Deleted) {
            // A window that has not started within the limit never runs this notification, so
            // it cannot read after the tail has moved.
            DWORD answer = 0;
            // The window's answer is not used.
            SendMessageTimeout(rec.Wnd, Msg, wParam, static_cast<LPARAM>(lParam), SMTO_BLOCK,
                               WndHandlerTimeout, &answer);
        }
        if (FClosePending) return false;
        EndHandlerRead();
    }
    return true;
}

// Avail and data notices consume what the handlers read, capped at what was received and never
// moving RingConsumed back. Example: 10 bytes announced and a handler reads 4: RingConsumed
// becomes DeliveryBase + 4, and an avail notice returns false since the count read differs from
// the count announced. The delivery's hold is released on every path.
bool TVexBaseDispatcher::EndNotify(UINT Msg, UINT wParam, bool InAvailMsg, bool Delivered) {
    bool result = Delivered;
    {
        TCriticalSectionLock lock(ReceiveLock);
        if (InAvailMsg) {
            InAvail = false;
            if (Delivered) {
                // A reader on another thread may have taken some of these bytes already.
                const std::uint64_t taken =
                    std::min<std::uint64_t>(LargestReadCount, RingReceived - DeliveryBase);
                RingConsumed = std::max(RingConsumed, DeliveryBase + taken);
                if (Msg == TriggerAvailMsg && LargestReadCount != wParam) result = false;
            }
        }
        ReadCount = 0;
        HandlerThread = 0;
    }
    ReleaseDeliveryHold();
    return result;
}

void TVexBaseDispatcher::ReleaseDeliveryHold() {
    TCriticalSectionLock lock(ListLock);
    if (FEventBusy > 0) --FEventBusy;
    if (FEventBusy == 0) PurgeDeletedHandlers();
}

// For callers without a hold; the trigger checks take theirs under ListLock when they choose what
// fires.
bool TVexBaseDispatcher::SendNotify(UINT Msg, UINT wParam, int Data) {
    {
        TCriticalSectionLock lock(ListLock);
        ++FEventBusy;
    }
    return SendHeldNotify(Msg, wParam, Data);
}

// Takes over a hold the caller already has and releases it in every outcome, also when nothing
// needs service. lParam packs the handle in its high word and Data in its low one: handle 2 and
// Data 5 give 0x00020005.
bool TVexBaseDispatcher::SendHeldNotify(UINT Msg, UINT wParam, int Data) {
    if (!HandlerServiceNeeded) {
        ReleaseDeliveryHold();
        return true;
    }
    const bool inAvail = Msg == TriggerAvailMsg || Msg == TriggerDataMsg;
    {
        TCriticalSectionLock lock(ReceiveLock);
        LargestReadCount = 0;
        ReadCount = 0;
        InAvail = inAvail;
        DeliveryBase = RingConsumed;
    }
    const int lParam = static_cast<int>((static_cast<UINT>(FHandle) << 16) + static_cast<UINT>(Data));
    bool delivered;
    try {
        delivered = DeliverToHandlers(Msg, wParam, lParam);
    } catch (...) {
        // The hold must not outlive the delivery; the bytes stay unread.
        EndNotify(Msg, wParam, inAvail, false);
        throw;
    }
    return EndNotify(Msg, wParam, inAvail, delivered);
}

// --- Dispatch pass and triggers -----------------------------------------------------------------

namespace {

// A pass that keeps finding bytes in the device lets other work run after this much.
constexpr std::uint64_t PassByteBudget = 256 * 1024;
constexpr std::uint64_t PassTimeBudgetMs = 20;

} // namespace

// True when a budget ran out while the device still held data, so the caller should come back;
// false when the device is empty, the ring full, a close or stop pending or a hold present.
// Example: data arriving faster than it is read ends the loop once 256 KB have come in.
bool TVexBaseDispatcher::ExtractAndCheck(const std::function<void()>& CheckRound) {
    const std::uint64_t started = MonotonicMs();
    std::uint64_t from;
    {
        TCriticalSectionLock lock(ReceiveLock);
        from = RingReceived;
    }
    for (;;) {
        ExtractData();
        // A string wait holding the port reads for itself; nothing is checked meanwhile.
        if (EventBusy()) return false;
        CheckRound();
        if (FClosePending || KillThreads || EventBusy()) return false;
        TCriticalSectionLock lock(ReceiveLock);
        if (!MoreToExtract()) return false;
        if (RingReceived - from >= PassByteBudget || MonotonicMs() - started >= PassTimeBudgetMs) return true;
    }
}

// CheckTriggers runs until a round fires nothing; a status trigger that fired stays Hit, so each
// fires at most once in the loop, and the Hit marks are cleared after it.
void TVexBaseDispatcher::CheckTriggersWhileDelivered() {
    {
        TCriticalSectionLock lock(ListLock);
        StatusHit = false;
    }
    while (!FClosePending && !EventBusy() && CheckTriggers()) {
    }
    bool hit;
    {
        TCriticalSectionLock lock(ListLock);
        hit = StatusHit;
    }
    if (hit) ResetStatusHits();
}

// Status is refreshed before the first extraction, so errors the device has gathered are in
// LineErrors when status triggers are checked.
bool TVexBaseDispatcher::DispatchPass() {
    RefreshStatus();
    return ExtractAndCheck([this] { CheckTriggersWhileDelivered(); });
}

// Timers come first, then status, then receive triggers; a check that returns true ends the call,
// so the later kinds wait for the next round.
bool TVexBaseDispatcher::CheckTriggers() {
    if (EventBusy()) return false;
    RunChoiceHook();
    return CheckTimerTriggers() || CheckStatusTriggers() || CheckReceiveTriggers();
}

// Each check picks what fires under the list lock and delivers with no lock held: a handler may
// add, arm or remove triggers, so nothing found before a delivery is trusted after it. The choice
// tests event busy again and takes the delivery's hold under that same lock: a string wait that
// began after CheckTriggers' test keeps what arrives for it, and a notice chosen before the wait
// announces only bytes that came before it.

bool TVexBaseDispatcher::CheckTimerTriggers() {
    // The first armed timer that has expired is disarmed and fired, so a timer fires once for each
    // SetTimerTrigger that arms it.
    DWORD handle = 0;
    {
        TCriticalSectionLock lock(ListLock);
        if (FEventBusy > 0) return false;
        for (TTimerTrigger& t : TimerTriggers) {
            if (t.Armed && TimerExpired(t.Timer)) {
                t.Armed = false;
                handle = t.Handle;
                break;
            }
        }
        if (handle == 0) return false;
        if (LoggingOn) AddDispatchEntry(dtTrigger, dstTimer, 0, nullptr, handle);
        ++FEventBusy;
    }
    return SendHeldNotify(TriggerTimerMsg, handle, 0);
}

// A modem trigger fires while any watched line differs from the state SetStatusTrigger remembered
// at arming. Output free fires at or above the threshold and output used at or below it, each
// reporting the count as Data. Output sent fires once per send, as the check clears OutputSent.
bool TVexBaseDispatcher::StatusConditionHolds(TStatusTrigger& T, int& Data) {
    Data = 0;
    switch (T.Type) {
    case stModem: {
        const DWORD mask = T.Value >> 8;
        const DWORD remembered = T.Value & 0xFF;
        return ((remembered ^ ModemStatus) & mask) != 0;
    }
    case stLine: {
        // Lost output is an error of the line for whoever watches errors other than a break.
        const DWORD watched =
            T.Value | ((T.Value & (CE_OVERRUN | CE_RXPARITY | CE_FRAME)) != 0 ? LineErrorWriteFailed : 0);
        return (watched & LineErrors) != 0;
    }
    case stOutBuffFree: {
        const DWORD free = OutBuffFree();
        if (free < T.Value) return false;
        Data = static_cast<int>(free);
        return true;
    }
    case stOutBuffUsed: {
        const DWORD used = OutBuffUsed();
        if (used > T.Value) return false;
        Data = static_cast<int>(used);
        return true;
    }
    case stOutSent:
        return std::exchange(OutputSent, false);
    default:
        return false;
    }
}

// A trigger that fires is disarmed and marked Hit, which keeps it out until ResetStatusHits even
// if its handler arms it again.
bool TVexBaseDispatcher::CheckStatusTriggers() {
    DWORD handle = 0;
    int data = 0;
    {
        TCriticalSectionLock lock(ListLock);
        if (FEventBusy > 0) return false;
        for (TStatusTrigger& t : StatusTriggers) {
            if (!t.Armed || t.Hit) continue;
            if (StatusConditionHolds(t, data)) {
                t.Armed = false;
                t.Hit = true;
                StatusHit = true;
                handle = t.Handle;
                break;
            }
        }
        if (handle == 0) return false;
        if (LoggingOn) AddDispatchEntry(dtTrigger, dstStatus, 0, nullptr, handle);
        ++FEventBusy;
    }
    return SendHeldNotify(TriggerStatusMsg, handle, data);
}

// The scan and the choice are made under both locks, ReceiveLock first. Unscanned bytes go one by
// one through every data trigger until a byte completes at least one, and longest is the longest
// string completed on that byte; a trigger matched earlier keeps its mark and is not fed further
// bytes. Without a match the scan reaches the end, and the length trigger fires when the unread
// bytes reach LengthTrigger and something arrived since the last announcement.
bool TVexBaseDispatcher::CheckReceiveTriggers() {
    bool found = false;
    std::uint64_t matchAt = 0;
    bool sendAvail = false;
    DWORD availCount = 0;
    {
        TCriticalSectionLock receiveLock(ReceiveLock);
        TCriticalSectionLock listLock(ListLock);
        if (!Ring || FEventBusy > 0) return false;
        // A reader outside a notification (a string wait) may have taken bytes past the scan and
        // the last announcement; those bytes are gone and must not be matched or counted.
        const std::uint64_t consumed = RingConsumed;
        if (NextToScan < consumed) {
            NextToScan = consumed;
            ResetDataTriggers(); // a partial match ran into bytes nobody scanned
        }
        if (NotifyTail < consumed) NotifyTail = consumed;

        DWORD longest = 0;
        if (!DataTriggers.empty()) {
            for (std::uint64_t i = NextToScan; i < RingReceived; ++i) {
                const char c = Ring[Slot(i)];
                for (TDataTrigger& t : DataTriggers) {
                    if (t.Len == 0) continue;
                    t.Matched = t.Matched || t.Match(c);
                    if (t.Matched) {
                        found = true;
                        longest = std::max(longest, t.Len);
                    }
                }
                if (found) {
                    matchAt = i;
                    break;
                }
            }
        }

        if (!found) {
            NextToScan = RingReceived;
            if (LengthTrigger == 0 || NotifyTail == RingReceived) return false;
            availCount = static_cast<DWORD>(RingReceived - RingConsumed);
            if (availCount < LengthTrigger) return false;
            NotifyTail = RingReceived;
            if (LoggingOn) AddDispatchEntry(dtTrigger, dstAvail, 0, nullptr, availCount);
        } else if (LengthTrigger != 0 && NotifyTail != matchAt) {
            // The bytes before the string are announced first, so a reader sees them before it
            // hears of the string: every unread byte up to it, announced before or not.
            const std::int64_t before = static_cast<std::int64_t>(matchAt + 1 - RingConsumed) - longest;
            // Example: 100 bytes consumed and a 4-byte string ending at position 109 give before =
            // 110 - 100 - 4 = 6, so with LengthTrigger at 6 or less an avail notice of 6 bytes
            // goes out first.
            if (before >= static_cast<std::int64_t>(LengthTrigger)) {
                sendAvail = true;
                availCount = static_cast<DWORD>(before);
                if (LoggingOn) AddDispatchEntry(dtTrigger, dstAvail, 0, nullptr, availCount);
            }
        }
        ++FEventBusy;
    }
    if (!found) return SendHeldNotify(TriggerAvailMsg, availCount, 0);

    // The first delivery of those chosen here has its hold already; the data notices that follow
    // were chosen with it.
    bool held = true;
    // The avail notice uses the hold taken under the lock, so every data notice then takes its
    // own. NextToScan and NotifyTail move to the string's last byte, so the bytes before it are
    // not announced again.
    if (sendAvail) {
        held = false;
        SendHeldNotify(TriggerAvailMsg, availCount, 0);
        {
            TCriticalSectionLock lock(ReceiveLock);
            NextToScan = matchAt;
            NotifyTail = matchAt;
        }
        if (FClosePending) return false;
    }
    bool result = true;
    for (;;) {
        DWORD handle = 0;
        DWORD len = 0;
        {
            // Last to first; found again after every delivery, as the list may have changed.
            TCriticalSectionLock lock(ListLock);
            auto t = std::find_if(DataTriggers.rbegin(), DataTriggers.rend(),
                                  [](const TDataTrigger& d) { return d.Matched; });
            if (t == DataTriggers.rend()) break;
            t->Matched = false;
            handle = t->Handle;
            len = t->Len;
            if (LoggingOn) AddDispatchEntry(dtTrigger, dstData, 0, nullptr, handle);
            if (!std::exchange(held, false)) ++FEventBusy;
        }
        result = SendHeldNotify(TriggerDataMsg, handle, static_cast<int>(len));
        if (FClosePending) return false;
    }
    // Still held only when no matched trigger was left to notify, so the unused hold is given
    // back.
    if (held) ReleaseDeliveryHold();
    TCriticalSectionLock lock(ReceiveLock);
    // The scan resumes after the string's last byte, or further if it has already moved past it.
    NextToScan = std::max(NextToScan, matchAt + 1);
    return result;
}

void TVexBaseDispatcher::ResetStatusHits() {
    TCriticalSectionLock lock(ListLock);
    for (TStatusTrigger& t : StatusTriggers) t.Hit = false;
    StatusHit = false;
}

void TVexBaseDispatcher::ResetDataTriggers() {
    TCriticalSectionLock lock(ListLock);
    for (TDataTrigger& t : DataTriggers) t.Reset();
}

// --- Trigger lists ------------------------------------------------------------------------------

bool TVexBaseDispatcher::IsTriggerHandleUsed(DWORD Base) const {
    // Timer and data handles are bases; a status handle is compared without its three type bits.
    // Callers hold ListLock.
    for (const TTimerTrigger& t : TimerTriggers)
        if (t.Handle == Base) return true;
    for (const TStatusTrigger& t : StatusTriggers)
        if ((t.Handle & ~DWORD{7}) == Base) return true;
    for (const TDataTrigger& t : DataTriggers)
        if (t.Handle == Base) return true;
    return false;
}

// Handles are multiples of 8: counter 1 gives 8, 2 gives 16, so none equals the length trigger's 1
// and the low three bits stay free for a status type. Once the counter reaches 4096 the search
// starts over from 8 up to MaxReusedTriggerHandle, and 0 means none is free.
DWORD TVexBaseDispatcher::GetTriggerHandle() {
    TCriticalSectionLock lock(ListLock);
    // Restored triggers keep their handles while the count starts again at 1 on every open: a
    // handle in use is passed over rather than handed out twice.
    while (TriggerCounter < 4096) {
        const DWORD handle = TriggerCounter++ * 8;
        if (!IsTriggerHandleUsed(handle)) return handle;
    }
    for (DWORD handle = 8; handle <= MaxReusedTriggerHandle; handle += 8)
        if (!IsTriggerHandleUsed(handle)) return handle;
    return 0;
}

// A new timer starts disarmed with 0 ticks until SetTimerTrigger arms it.
int TVexBaseDispatcher::AddTimerTrigger() {
    TCriticalSectionLock lock(ListLock);
    const DWORD handle = GetTriggerHandle();
    if (handle == 0) return ecNoMoreTriggers;
    TTimerTrigger t;
    t.Handle = handle;
    TimerTriggers.push_back(t);
    if (LoggingOn) AddDispatchEntry(dtTriggerAlloc, dstTimerTrigger, 0, nullptr, handle);
    return static_cast<int>(handle);
}

int TVexBaseDispatcher::AddDataTrigger(const char* Data, bool IgnoreCase) {
    return AddDataTriggerLen(Data, IgnoreCase, Data != nullptr ? static_cast<DWORD>(std::strlen(Data)) : 0);
}

// Length is checked before a null is looked at, and a null string makes a trigger of length 0.
// With IgnoreCase the pattern is stored upper-cased, the form Match compares against.
int TVexBaseDispatcher::AddDataTriggerLen(const char* Data, bool IgnoreCase, DWORD Len) {
    if (Len > MaxTrigData) return ecTriggerTooLong;
    if (Data == nullptr) Len = 0;
    TCriticalSectionLock lock(ListLock);
    const DWORD handle = GetTriggerHandle();
    if (handle == 0) return ecNoMoreTriggers;
    TDataTrigger t;
    t.Handle = handle;
    t.Len = Len;
    t.IgnoreCase = IgnoreCase;
    for (DWORD i = 0; i < Len; ++i) t.Data[i] = IgnoreCase ? TriggerUpCase(Data[i]) : Data[i];
    DataTriggers.push_back(t);
    if (LoggingOn) AddDispatchEntry(dtTriggerAlloc, dstDataTrigger, Len, t.Data, handle);
    return static_cast<int>(handle);
}

// Example: a base of 24 with stLine (2) gives handle 26. stNotActive (0) is accepted and gives a
// handle equal to its base.
int TVexBaseDispatcher::AddStatusTrigger(DWORD SType) {
    if (SType > stOutSent) return ecBadArgument;
    TCriticalSectionLock lock(ListLock);
    const DWORD base = GetTriggerHandle();
    if (base == 0) return ecNoMoreTriggers;
    TStatusTrigger t;
    t.Handle = base + SType;
    t.Type = SType;
    StatusTriggers.push_back(t);
    if (LoggingOn) {
        const char type = static_cast<char>(SType);
        AddDispatchEntry(dtTriggerAlloc, dstStatusTrigger, 1, &type, t.Handle);
    }
    return static_cast<int>(t.Handle);
}

// Handle 1 clears the length trigger; any other removes the trigger FindTriggerFromHandle finds
// first.
int TVexBaseDispatcher::RemoveTrigger(DWORD Handle) {
    if (Handle == LengthTriggerHandle) {
        TCriticalSectionLock lock(ListLock);
        LengthTrigger = 0;
        return ecOK;
    }
    TTriggerRecord record;
    TTriggerType kind;
    return FindTriggerFromHandle(Handle, true, record, kind);
}

// The counter returns to 1, so handles start again at 8.
void TVexBaseDispatcher::RemoveAllTriggers() {
    TCriticalSectionLock lock(ListLock);
    LengthTrigger = 0;
    TimerTriggers.clear();
    DataTriggers.clear();
    StatusTriggers.clear();
    TriggerCounter = 1;
}

void TVexBaseDispatcher::ChangeLengthTrigger(DWORD Length) {
    TCriticalSectionLock lock(ListLock);
    LengthTrigger = Length;
    if (LoggingOn) AddDispatchEntry(dtTriggerDataChange, dstAvailTrigger, 0, nullptr, Length);
}

void TVexBaseDispatcher::LogTriggerChange(TDispatchSubType DST, DWORD Handle, DWORD DataLen,
                                          const void* Data) {
    if (LoggingOn) AddDispatchEntry(dtTriggerDataChange, DST, DataLen, Data, Handle);
}

namespace {

// A number as the log stores it: four bytes, low byte first.
struct TLogNumber {
    // Example: 0x01020304 is stored as 04, 03, 02, 01.
    explicit TLogNumber(DWORD V) {
        for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<char>(V >> (8 * i));
    }
    char Bytes[4];
};

} // namespace

// Arming with Ticks 0 restarts the timer with the ticks of its last arming; disarming keeps Ticks
// and only clears Armed.
int TVexBaseDispatcher::SetTimerTrigger(DWORD Handle, std::int32_t Ticks, bool Activate) {
    TCriticalSectionLock lock(ListLock);
    auto t = std::find_if(TimerTriggers.begin(), TimerTriggers.end(),
                          [Handle](const TTimerTrigger& r) { return r.Handle == Handle; });
    if (t == TimerTriggers.end()) return ecBadTriggerHandle;
    if (Activate) {
        if (Ticks != 0) t->Ticks = static_cast<DWORD>(Ticks);
        NewTimer(t->Timer, static_cast<std::int32_t>(t->Ticks));
        t->Armed = true;
        const TLogNumber ticks(t->Ticks);
        LogTriggerChange(dstTimerTrigger, Handle, sizeof ticks.Bytes, ticks.Bytes);
    } else {
        t->Armed = false;
        static constexpr char deactivated[] = "Deactivated";
        LogTriggerChange(dstTimerTrigger, Handle, sizeof deactivated - 1, deactivated);
    }
    return ecOK;
}

// Adds Ticks to the expiry, clamped to the 32-bit range, and leaves the armed state as it is.
int TVexBaseDispatcher::ExtendTimer(DWORD Handle, std::int32_t Ticks) {
    TCriticalSectionLock lock(ListLock);
    auto t = std::find_if(TimerTriggers.begin(), TimerTriggers.end(),
                          [Handle](const TTimerTrigger& r) { return r.Handle == Handle; });
    if (t == TimerTriggers.end()) return ecBadTriggerHandle;
    const std::int64_t expiry = std::int64_t{t->Timer.ExpireTicks} + Ticks;
    t->Timer.ExpireTicks = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        expiry, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    const TLogNumber added(static_cast<DWORD>(Ticks));
    LogTriggerChange(dstTimerTrigger, Handle, sizeof added.Bytes, added.Bytes);
    return ecOK;
}

int TVexBaseDispatcher::TimerTicksRemaining(DWORD Handle, std::int32_t& TicksRemaining) {
    TCriticalSectionLock lock(ListLock);
    TicksRemaining = 0;
    auto t = std::find_if(TimerTriggers.begin(), TimerTriggers.end(),
                          [Handle](const TTimerTrigger& r) { return r.Handle == Handle; });
    if (t == TimerTriggers.end()) return ecBadTriggerHandle;
    TicksRemaining = RemainingTime(t->Timer);
    return ecOK;
}

// Arming a modem trigger puts the low byte of Value, the watched lines, in the high byte and the
// current state of those lines in the low one. A line trigger maps bits 1, 2, 4 and 8 of Value to
// overrun, parity, framing and break: Value 5 watches overrun and framing. Disarming keeps Value,
// and the raw Value is logged either way.
int TVexBaseDispatcher::SetStatusTrigger(DWORD Handle, WORD Value, bool Activate) {
    TCriticalSectionLock lock(ListLock);
    auto t = std::find_if(StatusTriggers.begin(), StatusTriggers.end(),
                          [Handle](const TStatusTrigger& r) { return r.Handle == Handle; });
    if (t == StatusTriggers.end()) return ecBadTriggerHandle;
    if (Activate) {
        switch (t->Type) {
        case stModem: {
            const DWORD mask = Value & 0xFF;
            t->Value = static_cast<WORD>((mask << 8) | (Value & ModemStatus & 0xFF));
            break;
        }
        case stLine: {
            DWORD watched = 0;
            if ((Value & 1) != 0) watched |= CE_OVERRUN;
            if ((Value & 2) != 0) watched |= CE_RXPARITY;
            if ((Value & 4) != 0) watched |= CE_FRAME;
            if ((Value & 8) != 0) watched |= CE_BREAK;
            t->Value = static_cast<WORD>(watched);
            break;
        }
        default:
            t->Value = Value;
            break;
        }
    }
    t->Armed = Activate;
    const TLogNumber value(Value);
    LogTriggerChange(dstStatusTrigger, Handle, sizeof value.Bytes, value.Bytes);
    return ecOK;
}

// Timer and status triggers must match exactly; a data trigger is found from its base, so type
// bits on a data handle are ignored. Handles below 2, that is 0 and the length trigger's 1, are
// rejected. Record gets a copy taken before any delete.
int TVexBaseDispatcher::FindTriggerFromHandle(DWORD Handle, bool Delete, TTriggerRecord& Record,
                                              TTriggerType& Kind) {
    TCriticalSectionLock lock(ListLock);
    Kind = ttNone;
    Record = std::monostate{};
    if (Handle < 2) return ecBadTriggerHandle;
    auto timer = std::find_if(TimerTriggers.begin(), TimerTriggers.end(),
                              [Handle](const TTimerTrigger& r) { return r.Handle == Handle; });
    if (timer != TimerTriggers.end()) {
        Kind = ttTimer;
        Record = *timer;
        if (Delete) {
            if (LoggingOn) AddDispatchEntry(dtTriggerDispose, dstTimer, 0, nullptr, Handle);
            TimerTriggers.erase(timer);
        }
        return ecOK;
    }
    auto status = std::find_if(StatusTriggers.begin(), StatusTriggers.end(),
                               [Handle](const TStatusTrigger& r) { return r.Handle == Handle; });
    if (status != StatusTriggers.end()) {
        Kind = ttStatus;
        Record = *status;
        if (Delete) {
            if (LoggingOn) {
                const char type = static_cast<char>(status->Type);
                AddDispatchEntry(dtTriggerDispose, dstStatusTrigger, 1, &type, Handle);
            }
            StatusTriggers.erase(status);
        }
        return ecOK;
    }
    const DWORD base = Handle & ~DWORD{7};
    auto data = std::find_if(DataTriggers.begin(), DataTriggers.end(),
                             [base](const TDataTrigger& r) { return r.Handle == base; });
    if (data != DataTriggers.end()) {
        Kind = ttData;
        Record = *data;
        if (Delete) {
            if (LoggingOn) AddDispatchEntry(dtTriggerDispose, dstData, 0, nullptr, Handle);
            DataTriggers.erase(data);
        }
        return ecOK;
    }
    return ecBadTriggerHandle;
}

// The saved lists are copies carrying every trigger's handle and armed state, which
// RestoreTriggers puts back whole.
void TVexBaseDispatcher::SaveTriggers(TTriggerSave& Save) {
    TCriticalSectionLock lock(ListLock);
    Save.LengthTrigger = LengthTrigger;
    Save.TimerTriggers = TimerTriggers;
    Save.DataTriggers = DataTriggers;
    Save.StatusTriggers = StatusTriggers;
}

// Replaces the lists without touching TriggerCounter, which is why GetTriggerHandle passes over
// handles in use.
void TVexBaseDispatcher::RestoreTriggers(const TTriggerSave& Save) {
    TCriticalSectionLock lock(ListLock);
    LengthTrigger = Save.LengthTrigger;
    TimerTriggers = Save.TimerTriggers;
    DataTriggers = Save.DataTriggers;
    StatusTriggers = Save.StatusTriggers;
}

void TVexBaseDispatcher::ClearSaveBuffers(TTriggerSave& Save) {
    Save = TTriggerSave{};
}

// --- Trace --------------------------------------------------------------------------------------

int TVexBaseDispatcher::InitTracing(DWORD NumEntries) {
    // Tracing turns on only when the buffer was set up.
    TCriticalSectionLock lock(ListLock);
    const int code = Trace.Init(NumEntries);
    if (code == ecOK) TracingOn = true;
    return code;
}

void TVexBaseDispatcher::ClearTracing() {
    TCriticalSectionLock lock(ListLock);
    Trace.Clear();
}

void TVexBaseDispatcher::AbortTracing() {
    TCriticalSectionLock lock(ListLock);
    TracingOn = false;
    Trace.Abort();
}

void TVexBaseDispatcher::StartTracing() {
    TCriticalSectionLock lock(ListLock);
    if (Trace.HasBuffer()) TracingOn = true;
}

void TVexBaseDispatcher::StopTracing() {
    TCriticalSectionLock lock(ListLock);
    TracingOn = false;
}

void TVexBaseDispatcher::AddTraceEntry(char CurEntry, char CurCh) {
    TCriticalSectionLock lock(ListLock);
    Trace.Add(CurEntry, CurCh);
}

int TVexBaseDispatcher::DumpTrace(const std::string& FName, bool InHex, bool AllHex) {
    return DumpTracePrim(FName, false, InHex, AllHex);
}

int TVexBaseDispatcher::AppendTrace(const std::string& FName, bool InHex, bool AllHex) {
    return DumpTracePrim(FName, true, InHex, AllHex);
}

// Tracing stops and the buffer is discarded whether or not anything was written, so tracing needs
// InitTracing again.
int TVexBaseDispatcher::DumpTracePrim(const std::string& FName, bool AppendFile, bool InHex, bool AllHex) {
    TCriticalSectionLock lock(ListLock);
    TracingOn = false;
    const int code = Trace.Empty() ? ecOK : Trace.Dump(FName, AppendFile, InHex, AllHex);
    Trace.Abort();
    return code;
}

// --- Dispatch log -------------------------------------------------------------------------------

namespace {
// -1 means the real clock is used; SetDispatchTimeForTesting with no value restores that.
constexpr std::int64_t NoFakeDispatchTime = -1;
std::atomic<std::int64_t> FakeDispatchTime{NoFakeDispatchTime};
} // namespace

void SetDispatchTimeForTesting(std::optional<DWORD> Ms) {
    FakeDispatchTime = Ms ? std::int64_t{*Ms} : NoFakeDispatchTime;
}

// Logging turns on only when no buffer existed before; setting up a present log again leaves
// LoggingOn as it was.
int TVexBaseDispatcher::InitDispatchLogging(DWORD QueueSize) {
    TCriticalSectionLock lock(ListLock);
    const bool present = DispatchLog.HasBuffer();
    const int code = DispatchLog.Init(QueueSize);
    if (code == ecOK && !present) LoggingOn = true;
    return code;
}

void TVexBaseDispatcher::ClearDispatchLogging() {
    TCriticalSectionLock lock(ListLock);
    DispatchLog.Clear();
}

void TVexBaseDispatcher::AbortDispatchLogging() {
    TCriticalSectionLock lock(ListLock);
    LoggingOn = false;
    DispatchLog.Abort();
}

void TVexBaseDispatcher::StartDispatchLogging() {
    TCriticalSectionLock lock(ListLock);
    if (DispatchLog.HasBuffer()) LoggingOn = true;
}

void TVexBaseDispatcher::StopDispatchLogging() {
    TCriticalSectionLock lock(ListLock);
    LoggingOn = false;
}

// Milliseconds since DispatchStartTime; the DWORD subtraction keeps the difference right across
// one wrap of the clock.
DWORD TVexBaseDispatcher::GetDispatchTime() {
    const std::int64_t fake = FakeDispatchTime;
    if (fake != NoFakeDispatchTime) return static_cast<DWORD>(fake);
    TCriticalSectionLock lock(ListLock);
    return VxTimeGetTime() - DispatchStartTime;
}

// A null Data logs a length of 0 whatever DataLen says.
void TVexBaseDispatcher::AddDispatchEntry(TDispatchType DT, TDispatchSubType DST, DWORD DataLen,
                                          const void* Data, DWORD Value) {
    TCriticalSectionLock lock(ListLock);
    if (!LoggingOn) return;
    TDispatchEntryHeader header;
    header.Type = DT;
    header.SubType = DST;
    header.Time = GetDispatchTime();
    header.Value = Value;
    header.DataLen = Data != nullptr ? DataLen : 0;
    DispatchLog.PushDLEntry(header, Data);
}

void TVexBaseDispatcher::AddStringToLog(const std::string& S) {
    AddDispatchEntry(dtUser, dstNone, static_cast<DWORD>(S.size()), S.data(), 0);
}

int TVexBaseDispatcher::DumpDispatchLog(const std::string& FName, bool InHex, bool AllHex) {
    return DumpDispatchLogPrim(FName, false, InHex, AllHex);
}

int TVexBaseDispatcher::AppendDispatchLog(const std::string& FName, bool InHex, bool AllHex) {
    return DumpDispatchLogPrim(FName, true, InHex, AllHex);
}

// A missing or empty log aborts logging and returns ecOK. Otherwise logging stops, and the log is
// discarded only when the file was opened.
int TVexBaseDispatcher::DumpDispatchLogPrim(const std::string& FName, bool AppendFile, bool InHex,
                                            bool AllHex) {
    TCriticalSectionLock lock(ListLock);
    if (!DispatchLog.HasBuffer() || DispatchLog.Empty()) {
        AbortDispatchLogging();
        return ecOK;
    }
    LoggingOn = false;
    bool opened = false;
    const int code = DispatchLog.Dump(FName, AppendFile, InHex, AllHex, DeviceName, opened);
    // A file that could not be opened leaves the log to be dumped elsewhere.
    if (opened) DispatchLog.Abort();
    return code;
}
