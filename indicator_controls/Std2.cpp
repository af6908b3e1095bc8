#include "indicator_controls/Std2.h"

#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/win/Clock.h"
#include "platform/win/MMTimer.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Version.h"

#include <algorithm>
#include <cstring>

TBitmap* TSteel = nullptr;
long double vcCalcOffSetTime = 0;

namespace {

int Std2Counter = 0;

void BuildSteel() {
    TSteel = new TBitmap;
    TSteel->SetSize(8, 8);
    TCanvas* canvas = TSteel->Canvas();
    canvas->Brush()->SetColor(clSilver);
    canvas->FillRect(Rect(0, 0, 8, 8));
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            if (x % 2 == 1 && y % 2 == 1) canvas->SetPixels(x, y, clWhite);
}

} // namespace

void InitializeStd2() {
    if (Std2Counter-- != 0) return;
    BuildSteel();
    vcCalcOffSetTime = 1.0L / 1440;
}

void FinalizeStd2() {
    if (Std2Counter++ != -1) return;
    delete TSteel;
    TSteel = nullptr;
}

// --- TvcTimer --------------------------------------------------------------------------------------

class TvcTimerThread : public TThread {
public:
    explicit TvcTimerThread(TvcTimer* timer) : timer_(timer) {}
    // Set when the timer goes: from then on the worker never touches it.
    std::atomic<bool> stopping{false};
    // Set on the GUI thread while the tick runs the timer's handler.
    bool inTick = false;

protected:
    void Execute() override {
        for (;;) {
            // Left unable to fire by its last tick (a handler that disabled the timer), the worker
            // stands still there; once the timer can fire again, the next sleep begins.
            if (!WaitUntilArmed()) return;
            Priority = timer_->priority_.load();
            if (!SleepInterval(timer_->interval_)) return;
            Synchronize([this] {
                if (stopping) return; // queued before the timer was freed
                inTick = true;
                try {
                    timer_->Timer();
                } catch (...) {
                    // The handler may have freed the timer before it raised.
                    Application->HandleException(stopping ? nullptr : timer_);
                }
                inTick = false;
            });
            if (stopping) return; // freed by its own tick: the timer is gone
        }
    }

private:
    bool Stopped() const { return Terminated() || stopping; }

    // False when the timer is going.
    bool WaitUntilArmed() {
        while (!Stopped()) {
            if (timer_->armed_) return true;
            WaitForSingleObject(timer_->wake_, INFINITE);
        }
        return false;
    }

    // Sleeps Interval milliseconds, read as the sleep begins: a change counts from the next sleep,
    // so settings changed more often than the interval never hold the ticks back. While the timer
    // cannot fire the worker stands still, the sleep's end kept; taken up again after that end, it
    // ticks at once. False when the timer is going.
    bool SleepInterval(std::uint32_t ms) {
        const std::uint64_t due = MonotonicMs() + ms;
        while (!Stopped()) {
            const bool armed = timer_->armed_;
            const std::uint64_t now = MonotonicMs();
            if (armed && now >= due) return true;
            // Woken early: the settings changed, or the timer is going. The wait is finite whenever
            // the timer can fire (INFINITE itself is one more than the longest interval's wait).
            const DWORD wait =
                armed ? static_cast<DWORD>(std::min<std::uint64_t>(due - now, INFINITE - 1)) : INFINITE;
            WaitForSingleObject(timer_->wake_, wait);
        }
        return false;
    }

    TvcTimer* timer_;
};

TvcTimer::TvcTimer(TComponent* AOwner) : TComponent(AOwner) {
    wake_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    worker_ = std::make_unique<TvcTimerThread>(this);
    worker_->Start();
}

TvcTimer::~TvcTimer() {
    TvcTimerThread* worker = worker_.release();
    worker->stopping = true;
    worker->Terminate();
    SetEvent(wake_);
    if (worker->inTick) {
        // Freed from its own tick: the worker waits for this very call, so it cannot be waited for
        // here. It leaves its loop as soon as the tick returns, without touching the timer, and
        // frees itself; it reads FreeOnTerminate only then.
        worker->FreeOnTerminate = true;
    } else {
        worker->WaitFor();
        delete worker;
    }
    CloseHandle(wake_);
}

void TvcTimer::SetEnabled(bool Value) {
    if (Value == enabled_) return;
    enabled_ = Value;
    UpdateTimer();
}

void TvcTimer::SetInterval(std::uint32_t Value) {
    if (Value == interval_) return;
    interval_ = Value;
    UpdateTimer();
}

void TvcTimer::SetPriority(TThreadPriority Value) {
    if (Value == priority_) return;
    priority_ = Value;
    UpdateTimer();
}

void TvcTimer::SetOnTimer(TNotifyEvent Value) {
    onTimer_ = Value;
    UpdateTimer();
}

void TvcTimer::UpdateTimer() {
    armed_ = interval_ != 0 && enabled_ && onTimer_.Assigned();
    if (armed_) worker_->Priority = priority_.load();
    SetEvent(wake_);
}

void TvcTimer::Timer() {
    if (onTimer_) onTimer_(this);
}

// --- TvcMMTimer ------------------------------------------------------------------------------------

TvcMMTimer::TvcMMTimer(TComponent* AOwner) : TComponent(AOwner) {
    StartTimer();
}

TvcMMTimer::~TvcMMTimer() {
    StopTimer();
}

void TvcMMTimer::StartTimer() {
    id_ = timeSetEvent(interval_, resolution_, &TvcMMTimer::Callback, reinterpret_cast<std::uintptr_t>(this),
                       TIME_PERIODIC);
    if (id_ == 0) throw ERangeError(Format("%d is not within the valid range", {resolution_}));
}

void TvcMMTimer::StopTimer() {
    if (id_ != 0) timeKillEvent(id_);
    id_ = 0;
}

void TvcMMTimer::SetInterval(std::uint32_t Value) {
    if (Value == interval_) return;
    StopTimer();
    interval_ = Value;
    StartTimer();
}

void TvcMMTimer::SetResolution(std::uint32_t Value) {
    if (Value == resolution_) return;
    StopTimer();
    resolution_ = Value;
    StartTimer();
}

TNotifyEvent TvcMMTimer::OnTimer() const {
    std::lock_guard<std::mutex> lk(eventLock_);
    return onTimer_;
}

void TvcMMTimer::SetOnTimer(TNotifyEvent Value) {
    std::lock_guard<std::mutex> lk(eventLock_);
    onTimer_ = Value;
}

void TvcMMTimer::Timer() {
    const TNotifyEvent handler = OnTimer();
    if (enabled_ && handler) handler(this);
}

void TvcMMTimer::Callback(UINT, UINT, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
    try {
        reinterpret_cast<TvcMMTimer*>(user)->Timer();
    } catch (...) {
    }
}

// --- TvcRunProg ------------------------------------------------------------------------------------

TvcRunError RunErrorFromSystemCode(std::uint32_t Code) {
    if (Code == 0) return vre_OK;
    if (Code <= 2) return vre_FileNotFound;
    if (Code == 3) return vre_PathNotFound;
    if (Code == 4) return vre_FileError;
    if (Code == 5) return vre_networkerror;
    if (Code <= 14) return vre_MemoryError;
    if (Code <= 31) return vre_FileError;
    if (Code <= 36) return vre_networkerror;
    if (Code == 37) return vre_UnknownError;
    if (Code <= 52) return vre_FileError;
    if (Code <= 55) return vre_networkerror;
    return vre_UnknownError;
}

void TvcRunProg::Run() {
    RunThis(CmdLine_);
}

void TvcRunProg::RunThis(const std::string& CmdLine) {
    // Every handler, and every message the soft wait lets through, may free the form and the runner
    // with it: from then on nothing of it is touched or told, and a program started runs on by itself.
    const std::shared_ptr<bool> alive = alive_;
    ReturnCode_ = 0;
    STARTUPINFOA si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(Visiblility_);
    if (OnBeforeRun) OnBeforeRun(this);
    if (!*alive) return;
    std::string line = CmdLine; // passed whole, however long
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi)) {
        savedError_ = GetLastError();
        LastResultCode_ = RunErrorFromSystemCode(savedError_);
        if (OnError) OnError(this, LastResultCode_, static_cast<int>(savedError_));
        return;
    }
    const auto closeHandles = [&pi] {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    };
    if (Wait_) {
        if (OnBeforeWait) OnBeforeWait(this);
        if (!*alive) return closeHandles();
        if (HardWait_) {
            WaitForSingleObject(pi.hProcess, INFINITE);
        } else {
            // While the program runs, as what the wait lets through may ask.
            ReturnCode_ = STILL_ACTIVE;
            // Waits on the program itself, not on its exit code: a program may end with any code.
            while (!Application->Terminated()) {
                if (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 50, 0) == WAIT_OBJECT_0) break;
                Application->ProcessMessages();
                if (!*alive) return closeHandles();
            }
        }
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(pi.hProcess, &code);
        ReturnCode_ = static_cast<std::int32_t>(code);
        if (OnFinish) OnFinish(this);
    }
    closeHandles();
    if (!*alive) return;
    LastResultCode_ = vre_OK;
    savedError_ = 0;
}

std::uint32_t TvcRunProg::SavedErrorCode() {
    return savedError_;
}

void Delay(std::uint16_t ms) {
    Sleep(ms);
}

// --- TvcVerInfo ------------------------------------------------------------------------------------

namespace {

// At least `digits` lower-case hexadecimal digits.
std::string LowerHex(std::uint32_t value, int digits) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), hex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
    return s;
}

} // namespace

TvcVerInfo::TvcVerInfo(TComponent* AOwner) : TComponent(AOwner) {
    // At run time the file is read once the form is loaded, or when VerFile is set.
    if (ComponentState().Contains(TComponentStateItem::csDesigning)) DoTheFile();
}

void TvcVerInfo::Loaded() {
    TComponent::Loaded();
    DoTheFile();
}

void TvcVerInfo::SetVerFile(const std::string& Value) {
    verFile_ = Value;
    DoTheFile();
}

void TvcVerInfo::DoTheFile() {
    block_.clear();
    flags_ = 0;
    found_ = false;
    const std::string file = verFile_.empty() ? Application->ExeName() : verFile_;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
    if (size == 0) return;
    block_.resize(size);
    if (!GetFileVersionInfo(file.c_str(), handle, size, block_.data())) {
        block_.clear();
        return;
    }
    found_ = true;
    void* fixed = nullptr;
    UINT len = 0;
    if (VerQueryValue(block_.data(), "\\", &fixed, &len) && len >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, fixed, sizeof info);
        flags_ = info.dwFileFlags;
    }
}

bool TvcVerInfo::Translation(std::uint32_t& entry) const {
    if (!found_) return false;
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValue(block_.data(), "\\VarFileInfo\\Translation", &value, &len) || len < 4) return false;
    const auto* p = static_cast<const unsigned char*>(value);
    entry = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return true;
}

std::string TvcVerInfo::GetString(const std::string& Name) const {
    std::uint32_t entry = 0;
    if (!Translation(entry)) return {};
    const std::uint32_t language = entry & 0xFFFF, codePage = entry >> 16;
    std::string key = "\\StringFileInfo\\" + LowerHex(language << 16 | codePage, 8) + "\\" + Name;
    if (key.size() > 255) key.resize(255);
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValue(block_.data(), key.c_str(), &value, &len)) return {};
    return std::string(static_cast<const char*>(value));
}

std::string TvcVerInfo::LocaleID() const {
    std::uint32_t entry = 0;
    return Translation(entry) ? LowerHex(entry & 0xFFFF, 4) : std::string();
}

std::string TvcVerInfo::CodePage() const {
    std::uint32_t entry = 0;
    return Translation(entry) ? LowerHex(entry >> 16, 4) : std::string();
}

std::string TvcVerInfo::Language() const {
    std::uint32_t entry = 0;
    if (!Translation(entry)) return {};
    char name[255] = {};
    if (VerLanguageName(entry & 0xFFFF, name, sizeof name) == 0) return {};
    return name;
}
