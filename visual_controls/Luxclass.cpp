/*
 * Runs many logical timers off one window timer and keeps the library's application-wide services.
 * TLuxTimerPool owns a list of TLuxTimerItem objects, and a hidden message window gets a WM_TIMER
 * every MinInterval milliseconds. On each tick, every enabled item whose Divisor divides the tick
 * count fires its own OnTimer or the pool's. TLuxApplication is created by the first InitLuxclass
 * and deleted by the last matching DoneLuxclass. It owns a pool with a 50 ms step, hands out timer
 * idents from 250 slots, writes a log file, and keeps a checkerboard brush bitmap, a stopwatch, a
 * hand cursor and an instance mutex.
 */
#include "visual_controls/Luxclass.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Mutex.h"
#include "platform/win/Sync.h"
#include "platform/win/SysInfo.h"
#include "visual_controls/LuxHandCursor.h"
#include "visual_controls/LuxIniCtrl.h"
#include "visual_controls/Luxstrings.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <typeinfo>

TLuxApplication* LuxApplication = nullptr;

namespace {

// Application timer idents are kFirstSlot plus a slot number 1..kSlots. slotUsed has kSlots + 1
// entries so slot numbers index it directly; entry 0 is never used, because 0 means no free slot.
constexpr WORD kFirstSlot = 0xFD00;
constexpr int kSlots = 250;
bool slotUsed[kSlots + 1] = {};

const char* const SIntervalNotCompatible = "Interval not compatible with MinInterval property!";

// One more of a count that restarts at 0 where it would pass the largest integer.
int NextCount(int count) {
    return count == std::numeric_limits<int>::max() ? 0 : count + 1;
}

} // namespace

// --- TLuxTimerItem -----------------------------------------------------------------------------------

TLuxTimerItem::TLuxTimerItem(TLuxTimerPool* Pool, std::vector<TLuxTimerItem*>* List, WORD Ident)
    : pool_(Pool), list_(List), ident_(Ident) {
    // The pool gives the step and the list is where the destructor removes the item. The first
    // divisor assumes 1000 ms, such as 20 for a 50 ms step, until SetInterval sets the real one.
    if (!Pool || !List) throw EInvalidOperation(ClassName() + ": Invalid Owner or List");
    divisor_ = 1000 / Pool->MinInterval();
}

TLuxTimerItem::~TLuxTimerItem() {
    // Deleting an item is how it leaves its pool; ClearTimers, RemoveTimer and AddTimer's failure
    // path all rely on this erase.
    std::erase(*list_, this);
}

void TLuxTimerItem::SetCallCount(int Value) {
    if (Value == callCount_) return;
    // Values below -1 become -1. Since counter_ counts up from 0 and never reaches -1, -1 lets the
    // item fire until disabled. 0 disables it at once, and a positive count stops it after that
    // many calls.
    if (Value < -1) Value = -1;
    callCount_ = Value;
    if (Value == 0) enabled_ = false;
}

void TLuxTimerItem::SetEnabled(bool Value) {
    if (Value == enabled_) return;
    // Enabling is refused while the call count is 0; every accepted change restarts counter_ at 0.
    if (!Value || callCount_ != 0) {
        enabled_ = Value;
        counter_ = 0;
    }
}

void TLuxTimerItem::SetInterval(WORD Value) {
    if (Value == interval_) return;
    const WORD min = pool_->MinInterval();
    // Intervals that are not a multiple of the step are ignored without notice, and 0 passes that
    // test and becomes the step. With a 50 ms step, 150 gives divisor 3 and 120 leaves everything
    // as it was.
    if (Value % min != 0) return;
    if (Value == 0) Value = min;
    interval_ = Value;
    divisor_ = Value / min;
    counter_ = 0;
}

void TLuxTimerItem::Timer() {
    if (!enabled_) return;
    // The counter rises before the check. With CallCount 3 the calls come at counts 1, 2 and 3,
    // and the third disables the item yet still reaches a handler. The item's own OnTimer wins;
    // without it, the pool's OnTimer gets the ident and the count.
    counter_ = NextCount(counter_);
    if (counter_ == callCount_) enabled_ = false;
    if (OnTimer)
        OnTimer(pool_);
    else if (pool_->OnTimer)
        pool_->OnTimer(pool_, ident_, counter_);
}

// --- TLuxTimerPool -----------------------------------------------------------------------------------

TLuxTimerPool::TLuxTimerPool(TComponent* AOwner) : TLuxTimerPool(AOwner, 1000) {}

// The step is divided by and taken modulo elsewhere, so 0 becomes 1; the one-argument constructor
// uses 1000.
TLuxTimerPool::TLuxTimerPool(TComponent* AOwner, WORD AMinInterval)
    : TLuxCustomComponent(AOwner), minInterval_(AMinInterval ? AMinInterval : 1) {}

TLuxTimerPool::~TLuxTimerPool() {
    // Items are cleared first, stopping the window timer, and only then is the window destroyed.
    ClearTimers();
    if (wnd_) DestroyWindow(wnd_);
}

void TLuxTimerPool::SetInterval(WORD Value) {
    const TComponentState state = ComponentState();
    // The step changes only while loading or designing, and 0 or the current value is ignored;
    // existing items keep divisors computed from the old step.
    if (Value == 0 || Value == minInterval_) return;
    if (state.Contains(TComponentStateItem::csLoading) || state.Contains(TComponentStateItem::csDesigning))
        minInterval_ = Value;
}

bool TLuxTimerPool::SetMainTimer(UINT Interval) {
    return SetTimer(wnd_, 1, Interval, nullptr) != 0;
}

void TLuxTimerPool::UpdateMainTimer(bool Enable) {
    // Design time runs no timers. The window is made on first use and its timer is always killed
    // first. It is set again only when Enable is true and at least one item is enabled, restarting
    // tick_ at 1. A failed SetTimer raises with active_ left false.
    if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
    if (!wnd_)
        wnd_ = CreateMessageWindow("TLuxTimerPool",
                                   [this](HWND, UINT m, WPARAM w, LPARAM l) { return WndProc(m, w, l); });
    active_ = false;
    KillTimer(wnd_, 1);
    if (Enable && GetActiveTimers() > 0) {
        if (!SetMainTimer(minInterval_)) throw EOutOfResources("Not enough timers available");
        tick_ = 1;
        active_ = true;
    }
}

LRESULT TLuxTimerPool::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Exceptions from the handlers are passed to Application's handler instead of leaving the
    // window procedure.
    if (Msg != WM_TIMER) return DefWindowProc(wnd_, Msg, WParam, LParam);
    // A tick that arrives while the handlers of the last one pump messages, or while the report of
    // a handler's exception does, is dropped.
    if (busy_) return 0;
    busy_ = true;
    try {
        HandleTimers();
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
    busy_ = false;
    return 0;
}

void TLuxTimerPool::HandleTimers() {
    // RemoveTimer sets updating_ while it deletes, and a tick in that span does nothing. An item
    // fires when tick_ is a multiple of its divisor: divisor 3 fires on ticks 3, 6 and 9, counting
    // from 1 after the timer starts.
    if (updating_) return;
    // A handler may remove items: walk a copy, skipping what has gone. The tick counts whatever a
    // handler does, a raise included.
    const std::vector<TLuxTimerItem*> items = items_;
    try {
        for (TLuxTimerItem* item : items) {
            if (std::find(items_.begin(), items_.end(), item) == items_.end()) continue;
            if (item->Enabled() && item->Divisor() > 0 && tick_ % item->Divisor() == 0) item->Timer();
        }
    } catch (...) {
        tick_ = NextCount(tick_);
        throw;
    }
    tick_ = NextCount(tick_);
}

int TLuxTimerPool::AddTimer(WORD Ident, WORD Interval, TNotifyEvent Proc) {
    // Idents must be unique in the pool, and the interval must be a positive multiple of the step:
    // with 50, 100 is taken while 25 and 75 raise.
    if (!items_.empty() && IndexOf(Ident) >= 0) throw Exception("List index out of bounds (%d)");
    if (Interval % minInterval_ != 0 || Interval < minInterval_) throw Exception(SIntervalNotCompatible);
    // The item joins the list before SetInterval sets its divisor, and the main timer is restarted
    // so that the new item is counted.
    auto* item = new TLuxTimerItem(this, &items_, Ident);
    items_.push_back(item);
    item->SetInterval(Interval);
    item->OnTimer = Proc;
    try {
        UpdateMainTimer(true);
    } catch (...) {
        // An item whose timer could not be set would never fire; take it out again.
        delete item;
        throw;
    }
    return IndexOf(Ident);
}

int TLuxTimerPool::AddTimerExt(WORD Ident, WORD Interval, int CallCount, bool Enabled, TNotifyEvent Proc) {
    // Call count and enabled state come after AddTimer, so SetCallCount(0) disables the item and
    // the following SetEnabled(true) is refused.
    const int index = AddTimer(Ident, Interval, Proc);
    TLuxTimerItem* item = items_[static_cast<std::size_t>(index)];
    item->SetCallCount(CallCount);
    item->SetEnabled(Enabled);
    return index;
}

void TLuxTimerPool::RemoveTimer(WORD Ident) {
    // The main timer stops only when no item is left; disabled items that remain keep it running.
    updating_ = true;
    if (TLuxTimerItem* item = GetTimer(Ident)) {
        item->SetEnabled(false);
        item->OnTimer = nullptr;
        delete item;
    }
    updating_ = false;
    if (items_.empty()) UpdateMainTimer(false);
}

void TLuxTimerPool::ClearTimers() {
    // The loop ends because each delete erases the last item from items_ through the item's
    // destructor.
    if (wnd_) UpdateMainTimer(false);
    while (!items_.empty()) delete items_.back();
}

TLuxTimerItem* TLuxTimerPool::GetTimer(WORD Ident) const {
    const int i = IndexOf(Ident);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)];
}

int TLuxTimerPool::IndexOf(WORD Ident) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Ident() == Ident) return static_cast<int>(i);
    return -1;
}

int TLuxTimerPool::GetActiveTimers() const {
    int n = 0;
    for (const TLuxTimerItem* item : items_) n += item->Enabled() ? 1 : 0;
    return n;
}

// --- TLuxApplication ---------------------------------------------------------------------------------

namespace {

bool RegisteredHand(HCURSOR cursor) {
    // The destructor clears crLuxHand only if it still holds this application's cursor.
    return Screen->Cursors(crLuxHand) == cursor;
}

// Answers -1 for a missing or unreadable file, which never exceeds a log size limit.
std::int64_t FileSizeOf(const std::string& name) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(PosixFileName(name), ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

} // namespace

TLuxApplication::TLuxApplication(TComponent* AOwner) : TComponent(AOwner) {
    iniCtrl_ = new TLuxIniCtrl(nullptr);
    if (!ComponentState().Contains(TComponentStateItem::csDesigning) && Application) {
        // GetLastError must be read straight after CreateMutex; an existing mutex named after the
        // program file sets prevInstance_. The pool's 50 ms step makes application timer intervals
        // multiples of 50.
        mutex_ = CreateMutex(nullptr, FALSE, ExtractFileName(Application->ExeName()).c_str());
        if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) prevInstance_ = true;
    }
    pool_ = new TLuxTimerPool(nullptr, 50);
    SetLogName("");
    QueryPerformanceFrequency(&frequency_);
    handCursor_ = LuxCreateHandCursor();
    if (Screen) Screen->SetCursors(crLuxHand, handCursor_);
}

TLuxApplication::~TLuxApplication() {
    delete iniCtrl_;
    delete bitmap_;
    delete brushBitmap_;
    delete pool_;
    if (mutex_) CloseHandle(mutex_);
    if (Screen && RegisteredHand(handCursor_)) Screen->SetCursors(crLuxHand, 0);
    DestroyCursor(handCursor_);
}

WORD TLuxApplication::GetTimerIdent() const {
    // Answers the lowest free slot from 1 to kSlots, or 0 when all are taken.
    for (int n = 1; n <= kSlots; ++n)
        if (!slotUsed[n]) return static_cast<WORD>(n);
    return 0;
}

WORD TLuxApplication::AddTimer(WORD Interval, TNotifyEvent Proc) {
    return AddTimerExt(Interval, -1, true, Proc);
}

WORD TLuxApplication::AddTimerExt(WORD Interval, int CallCount, bool Enabled, TNotifyEvent Proc) {
    const WORD slot = GetTimerIdent();
    // The slot is marked used only after the pool accepts the timer, so a pool exception leaves it
    // free; slot 1 gives ident kFirstSlot + 1.
    if (slot == 0) return 0;
    const WORD ident = static_cast<WORD>(kFirstSlot + slot);
    if (pool_->AddTimerExt(ident, Interval, CallCount, Enabled, Proc) == -1) return 0;
    slotUsed[slot] = true;
    return ident;
}

void TLuxApplication::RemoveTimer(WORD Ident) {
    // Idents outside kFirstSlot + 1 .. kFirstSlot + kSlots are ignored.
    if (Ident <= kFirstSlot || Ident > kFirstSlot + kSlots) return;
    pool_->RemoveTimer(Ident);
    slotUsed[Ident - kFirstSlot] = false;
}

TLuxTimerItem* TLuxApplication::GetTimer(WORD Ident) const {
    return pool_->GetTimer(Ident);
}

TBitmap* TLuxApplication::GetBrushBitmap(TColor Color) {
    // The first bitmap is made whatever the colour: clNone, the start value, must not find "nothing".
    if (brushBitmap_ && Color == brushColor_) return brushBitmap_;
    if (!brushBitmap_) {
        brushBitmap_ = new TBitmap;
        brushBitmap_->SetSize(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) brushBitmap_->Canvas()->SetPixels(x, y, clWhite);
    }
    // Paints a checkerboard over the white start: pixels whose x and y parity differ take Color,
    // so (1, 0) gets Color and (0, 0) stays white. One bitmap is shared and recoloured, so holders
    // of it see the next colour asked for.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x % 2) != (y % 2)) brushBitmap_->Canvas()->SetPixels(x, y, Color);
    brushColor_ = Color;
    return brushBitmap_;
}

TBitmap* TLuxApplication::GetBitmap() {
    // Built once from the black checkerboard; that call also recolours the shared brush bitmap to
    // black.
    if (!bitmap_) {
        bitmap_ = new TBitmap;
        bitmap_->Assign(GetBrushBitmap(clBlack));
    }
    return bitmap_;
}

void TLuxApplication::STWStart() {
    // Starting while running stops the earlier run first. STWStop answers the milliseconds since
    // the start, or 0 when not running, and the DWORD subtraction stays correct across a wrap of
    // GetTickCount.
    if (stwRunning_) STWStop();
    stwStart_ = GetTickCount();
    stwRunning_ = true;
}

DWORD TLuxApplication::STWStop() {
    if (!stwRunning_) return 0;
    stwStop_ = GetTickCount();
    stwRunning_ = false;
    return stwStop_ - stwStart_;
}

void TLuxApplication::SetEditMode(TLuxEditModes Value) {
    if (Value == editMode_) return;
    editMode_ = Value;
    if (OnEditModeChange) OnEditModeChange(this);
}

void TLuxApplication::SetLogName(const std::string& Value) {
    std::string name = Value;
    // An empty name becomes the program name with .LOG, and a name without an extension gets .LOG,
    // so trace becomes trace.LOG. Any prefix but ppFixed keeps only the file name, placed after
    // LuxCreatePathPrefix's path.
    if (name.empty())
        name = ChangeFileExt(Application ? Application->ExeName() : std::string(), ".LOG");
    else if (ExtractFileExt(name).empty())
        name += ".LOG";
    logName_ = logPrefix_ == ppFixed ? name : LuxCreatePathPrefix(logPrefix_, true) + ExtractFileName(name);
}

void TLuxApplication::SetLogPrefix(TLuxPathPrefix Value) {
    if (Value == logPrefix_) return;
    logPrefix_ = Value;
    // The current name is worked out again under the new prefix.
    SetLogName(logName_);
}

std::string TLuxApplication::Header() {
    const TDateTime now = LogClock();
    std::string h = "\r\n";
    h += "LogFile started: " + DateToStr(now) + " " + TimeToStr(now) + "\r\n";
    h += "Application    : " + (Application ? Application->Title() : std::string()) + "\r\n";
    h += "Path/ExeName   : " + (Application ? Application->ExeName() : std::string()) + "\r\n";
    if (!Version.empty()) h += "Version        : " + Version + "\r\n";
    // OnLogHeader may change the text before the row of 80 stars and the Entries line close it.
    if (OnLogHeader) OnLogHeader(this, h);
    h += std::string(80, '*') + "\r\n\r\n";
    h += "Entries:\r\n";
    return h;
}

void TLuxApplication::LogWrite(const std::string& Text) {
    bool recreate = false;
    bool limitHit = false;
    // Limits under 101 bytes are not enforced. Past the limit OnLogFull may cancel, dropping this
    // entry. laClearLog truncates the file, and laBackupLog renames it to the first free name of
    // .l0, .l1 and so on. Either way a new header opens the new file, while other actions let it
    // grow.
    if (LogMaxSize >= 101 && FileSizeOf(logName_) > LogMaxSize) {
        bool cancel = false;
        if (OnLogFull) OnLogFull(this, logName_, cancel);
        if (cancel) return;
        if (LogAction == laClearLog) {
            recreate = limitHit = true;
        } else if (LogAction == laBackupLog) {
            for (int n = 0;; ++n) {
                const std::string backup = ChangeFileExt(logName_, ".l" + IntToStr(n));
                if (!FileExists(PosixFileName(backup))) {
                    std::rename(PosixFileName(logName_).c_str(), PosixFileName(backup).c_str());
                    break;
                }
            }
            if (Application) Application->ProcessMessages();
            recreate = limitHit = true;
        }
    }
    const bool exists = FileExists(PosixFileName(logName_));
    // A missing file is created; with aoLogAlwaysClear the first write of this run truncates it.
    if (!exists || (Options.Contains(aoLogAlwaysClear) && !logOpened_)) recreate = true;
    std::FILE* f = std::fopen(PosixFileName(logName_).c_str(), recreate ? "wb" : "ab");
    if (!f) return; // an entry that cannot be written is dropped
    std::string out;
    // A header comes first after the size limit was hit, or on this run's first write when
    // aoLogHeader is set.
    if (limitHit || (!logOpened_ && Options.Contains(aoLogHeader))) out += Header();
    // #CR, #Header and #Line write an empty line, a header or a row of stars; none counts as an
    // entry.
    if (Text == "#CR") {
        out += "\r\n";
    } else if (Text == "#Header") {
        out += Header();
    } else if (Text == "#Line") {
        out += std::string(80, '*') + "\r\n";
    } else {
        ++entry_;
        const TDateTime now = LogClock();
        std::string line;
        // Each LogFormat character adds one part. '#' gives the five-digit number (7 becomes
        // 00007: ), 't' the time and 'd' the date, each only with its option. 'l' adds the text,
        // and other characters are skipped.
        for (char c : LogFormat) {
            switch (c) {
            case '#':
                if (Options.Contains(aoLogNr)) line += Format("%.5d", {entry_}) + ": ";
                break;
            case 't':
                if (Options.Contains(aoLogTime)) line += " [" + TimeToStr(now) + "]";
                break;
            case 'd':
                if (Options.Contains(aoLogDate)) line += " [" + DateToStr(now) + "]";
                break;
            case 'l':
                line += Text;
                break;
            default:
                break;
            }
        }
        out += line + "\r\n";
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    // From here on the run counts as opened, so later writes append and get no automatic header.
    logOpened_ = true;
}

void TLuxApplication::LogException(TObject* Sender) {
    const std::exception_ptr current = std::current_exception();
    // Works only inside a handler; the message comes from a std::exception and stays empty for
    // anything else.
    if (!current) return;
    std::string message;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    // The run time reported where the exception was raised; there is no such address here.
    const std::string text = Format("%s, Address: %p", {message, nullptr});
    std::string line = text;
    // A named component is shown by class and Name, anything else by class alone.
    if (Sender) {
        const auto* component = dynamic_cast<const TComponent*>(Sender);
        if (component && !component->Name().empty())
            line = Sender->ClassName() + " (Name: " + component->Name() + "): " + text;
        else
            line = Sender->ClassName() + ": " + text;
    }
    LogWrite(line);
}

void TLuxApplication::HandleException(TObject* Sender, Exception* E) {
    bool handled = false;
    // OnException can claim the exception; otherwise it is logged when aoLogException is set, then
    // shown by Application.
    if (OnException) OnException(Sender, E, handled);
    if (handled) return;
    if (Options.Contains(aoLogException)) LogException(Sender);
    if (Application) Application->ShowException(E);
}

std::string TLuxApplication::GetDefaultRegPath() {
    std::string path = "Software\\";
    if (!RegPrefix.empty()) path += LuxSlashAdd(RegPrefix);
    const std::string title = Application ? Application->Title() : std::string();
    path += LuxSlashAdd(title.empty() ? (Application ? Application->ExeName() : std::string()) : title);
    if (!Version.empty()) path += LuxSlashAdd(Version);
    return path;
}

bool TLuxApplication::QuitWindows(TLuxExitCode ExitCode) {
    UINT flags = 0;
    // A restart uses flags 0 and needs no token. Quit and reboot open the process token first,
    // then force the shutdown or reboot. Application is told to terminate only when ExitWindowsEx
    // succeeds.
    if (ExitCode != ecRestart) {
        HANDLE token = 0;
        // The privilege to shut down is not to be had here, so this stops with False.
        if (!OpenProcessToken(GetCurrentProcess(), 0x28, &token)) return false;
        CloseHandle(token);
        flags = (ExitCode == ecQuit ? EWX_SHUTDOWN : EWX_REBOOT) | EWX_FORCE;
    }
    if (!ExitWindowsEx(flags, 0)) return false;
    if (Application) Application->Terminate();
    return true;
}

bool LuxCheckForSameClass(TComponent* AComponent, TLuxClass AClass, bool AllowDataModule) {
    // Owners that are neither a form nor, when allowed, a data module answer true at once.
    // Otherwise the answer is true only when AClass accepts at least two owned components, and
    // false without an AClass.
    if (!dynamic_cast<TCustomForm*>(AComponent) &&
        !(AllowDataModule && dynamic_cast<TDataModule*>(AComponent)))
        return true;
    if (!AClass) return false;
    int count = 0;
    for (int i = 0; i < AComponent->ComponentCount(); ++i)
        if (AClass(AComponent->Components(i))) ++count;
    return count >= 2;
}

LuxEOneInstError::LuxEOneInstError(const std::string& ClassName, BYTE Kind)
    : Exception(ClassName + ":\r" +
                (Kind == 0 ? std::string("Invalid owner (<>TForm) or second instance on a form")
                           : "Already one " + ClassName + " control in this project!")) {}

namespace {
int luxclassInits = 0;
} // namespace

void InitLuxclass() {
    // Counted: only the first Init creates LuxApplication, only the matching last Done deletes it,
    // and a Done without an Init does nothing.
    if (luxclassInits++ == 0) LuxApplication = new TLuxApplication(nullptr);
}

void DoneLuxclass() {
    if (luxclassInits == 0 || --luxclassInits > 0) return;
    delete LuxApplication;
    LuxApplication = nullptr;
}

void PublishLuxclass() {
    // MinInterval is published with default 1000 through SetInterval, so it only changes while
    // loading or designing.
    PublishProperties<TLuxTimerPool, TLuxCustomComponent>({
        LuxAboutProperty<TLuxTimerPool>(),
        published::Property<TLuxTimerPool>(
            "MinInterval", [](const TLuxTimerPool& p) { return p.MinInterval(); },
            [](TLuxTimerPool& p, WORD v) { p.SetInterval(v); }, 1000),
        published::Field<TLuxTimerPool>("OnTimer", &TLuxTimerPool::OnTimer),
    });
    RegisterClass<TLuxTimerPool>();
}
