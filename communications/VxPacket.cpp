/*
 * Splits the byte stream a com port receives into packets framed by a start string, an end string,
 * a size or a time-out, and hands each one to its handlers. One collector per port, found through
 * the global list, registers with the port's dispatcher: each arrival is pulled into its buffer
 * and offered to its packets, where the packet whose event lies earliest in the stream acts, and a
 * packet that has found its start takes the capture and collects alone until its end. Start and
 * end strings are found by a bit-parallel pattern that keeps its partial match between arrivals,
 * with '?' as a one-byte wildcard. While a handler runs, arrivals go to a second buffer and the
 * packets stand idle; afterwards the consumed bytes leave the buffer, the packets are armed again
 * and the rest is offered anew. Counters of nested calls, deliveries and running handlers let a
 * collector whose last packet has left free itself later, through a message to its own window.
 */
#include "communications/VxPacket.h"

#include "communications/VxDispatchLog.h"
#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxUser.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

// Created on first use by List() and deleted by the unit object at exit; it stays null afterwards,
// so its users test it first.
TVexDataPacketManagerList* PacketManagerList = nullptr;

namespace {

// How long a close waits for a delivery running on the dispatch thread.
constexpr DWORD HandlerWaitMs = 5000;
// The collector keeps this much room once emptied; a long packet's room goes back.
constexpr std::size_t KeptRoom = 1 << 20;
// The smallest room Extend allocates, so the first arrivals do not each grow the buffer.
constexpr std::size_t FirstRoom = 16 * 1024;

// Folds only ASCII a-z; every other byte, including those above 127, comes back unchanged.
char UpCase(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// The pattern and its mask ('1' where any byte matches). A backslash makes the next character a
// literal and is dropped, also when nothing follows it; an unescaped '?' is the wildcard.
void PreparePattern(const std::string& Source, bool IgnoreCase, std::string& Pattern, std::string& Mask) {
    Pattern.clear();
    Mask.clear();
    // Example: Source a\?b? with IgnoreCase gives Pattern A?B? and Mask 0001: the escaped ? is a
    // literal byte, the last one the wildcard.
    for (std::size_t i = 0; i < Source.size(); ++i) {
        char c = Source[i];
        bool wild = false;
        if (c == '\\') {
            // A backslash as the last character ends the loop with nothing added.
            if (++i == Source.size()) break;
            c = Source[i];
        } else {
            wild = c == '?';
        }
        // Wildcards are stored too, so Pattern and Mask always grow together; Prepare reads Mask
        // by Pattern's index.
        Pattern += IgnoreCase ? UpCase(c) : c;
        Mask += wild ? '1' : '0';
    }
}

// A prepared pattern remembers the string and case it came from.
std::string SourceKey(const std::string& Source, bool IgnoreCase) {
    // Example: OK with IgnoreCase gives OK1; Enable compares this key to decide whether a pattern
    // must be prepared again.
    return Source + (IgnoreCase ? '1' : '0');
}

bool SameSource(const std::string& Key, const std::string& Source, bool IgnoreCase) {
    // The length test keeps a source that itself ends in 0 or 1 from passing: key OK1 against
    // source OK1 fails on length alone.
    return Key.size() == Source.size() + 1 && Key.back() == (IgnoreCase ? '1' : '0') &&
           Key.compare(0, Source.size(), Source) == 0;
}

bool OnMainThread() {
    return GetCurrentThreadId() == MainThreadId();
}

// Hands the exception being handled to the application, on the main thread.
void ReportException(TObject* Sender) {
    // On the main thread the exception is already current and is handed over directly.
    if (OnMainThread()) {
        Application->HandleException(Sender);
        return;
    }
    // Must run inside a catch handler. The exception is captured here and rethrown inside the
    // synchronized call, so HandleException on the main thread finds it current there.
    const std::exception_ptr error = std::current_exception();
    TThread::Synchronize(nullptr, [&] {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Application->HandleException(Sender);
        }
    });
}

[[noreturn]] void RaiseProperty(int Code) {
    // Enable raises its setting errors through this, each with its own error code.
    throw EInvalidProperty(Code);
}

// Set at exit so that List() creates no new list after the old one is gone; List() then returns
// null and its callers skip the list.
bool Finalized = false;

TVexDataPacketManagerList* List() {
    if (PacketManagerList == nullptr && !Finalized) PacketManagerList = new TVexDataPacketManagerList;
    return PacketManagerList;
}

struct TUnit {
    // Creates the list during static initialisation; the destructor clears the global before
    // deleting, so nothing reaches a list being destroyed.
    TUnit() { List(); }
    ~TUnit() {
        Finalized = true;
        delete std::exchange(PacketManagerList, nullptr);
    }
} Unit;

} // namespace

// --- Buffer and pattern ----------------------------------------------------------------------------

TPacketBuffer::~TPacketBuffer() {
    // The memory comes from realloc in Extend, so it goes back with free.
    std::free(FMem);
}

char* TPacketBuffer::Extend(std::size_t Count) {
    if (FHead + FSize + Count > FCapacity) {
        // Moving the bytes to the front costs no more than the consumed bytes cost to collect.
        if (FHead > 0 && (FHead >= FSize || FSize + Count > FCapacity)) {
            std::memmove(FMem, FMem + FHead, FSize);
            FHead = 0;
        }
        if (FSize + Count > FCapacity) {
            // Growth at least doubles and never goes below FirstRoom: an empty buffer asked for
            // 100 bytes gets 16384. On failure the old block stays and bad_alloc is thrown.
            const std::size_t room = std::max({FCapacity * 2, FSize + Count, FirstRoom});
            char* mem = static_cast<char*>(std::realloc(FMem, room));
            if (mem == nullptr) throw std::bad_alloc();
            FMem = mem;
            FCapacity = room;
        }
    }
    // The caller fills the Count bytes at the returned address, which holds only until the next
    // Extend or Release, since either may move the block.
    char* const at = FMem + FHead + FSize;
    FSize += Count;
    return at;
}

void TPacketBuffer::Truncate(std::size_t Count) {
    // Takes bytes back from the end, clamped to Size: undoes an Extend whose bytes were not
    // filled.
    FSize -= std::min(Count, FSize);
}

void TPacketBuffer::Append(const char* Bytes, std::size_t Count) {
    if (Count > 0) std::memcpy(Extend(Count), Bytes, Count);
}

void TPacketBuffer::Consume(std::size_t Count) {
    Count = std::min(Count, FSize);
    FHead += Count;
    FSize -= Count;
    // An emptied buffer starts again at the front, so the next Extend needs no move.
    if (FSize == 0) FHead = 0;
}

void TPacketBuffer::Clear() {
    // Keeps the memory; Release gives it back.
    FHead = 0;
    FSize = 0;
}

void TPacketBuffer::Release() {
    std::free(std::exchange(FMem, nullptr));
    FHead = 0;
    FSize = 0;
    FCapacity = 0;
}

void TPacketPattern::Prepare(const std::string& Pattern, const std::string& Mask, bool IgnoreCase) {
    FLength = static_cast<int>(Pattern.size());
    // One 64-bit word per 64 pattern positions, at least one: a length of 64 takes one word, 65
    // takes two.
    FWords = std::max<std::size_t>(1, (Pattern.size() + 63) / 64);
    FTable.assign(256 * FWords, 0);
    // Shift-and table: bit j of byte c's row is set when pattern position j accepts c. Example: AB
    // ignoring case sets bit 0 in the rows of A and a, bit 1 in those of B and b.
    for (std::size_t j = 0; j < Pattern.size(); ++j) {
        const std::uint64_t bit = std::uint64_t{1} << (j % 64);
        const std::size_t word = j / 64;
        if (Mask[j] == '1') {
            // A wildcard position accepts every byte value.
            for (std::size_t c = 0; c < 256; ++c) FTable[c * FWords + word] |= bit;
            continue;
        }
        const auto c = static_cast<unsigned char>(Pattern[j]);
        FTable[c * FWords + word] |= bit;
        // The pattern is upper case already; the bytes are compared upper-cased.
        if (IgnoreCase && c >= 'A' && c <= 'Z') FTable[(c - 'A' + 'a') * FWords + word] |= bit;
    }
    FFirstCount = 0;
    int firsts = 0;
    // Counts the byte values accepted at position 0; only with one or two does Find skip ahead
    // with memchr. A leading wildcard gives 256 and turns skipping off, a case-insensitive letter
    // gives two.
    for (std::size_t c = 0; c < 256; ++c) {
        if ((FTable[c * FWords] & 1) == 0) continue;
        if (firsts < 2) FFirst[firsts] = static_cast<unsigned char>(c);
        ++firsts;
    }
    if (firsts <= 2) FFirstCount = firsts;
    // No partial match is carried into the first Find.
    FState.assign(FWords, 0);
}

void TPacketPattern::Reset() {
    // Drops any partial match; the table stays.
    std::fill(FState.begin(), FState.end(), 0);
}

bool TPacketPattern::Pending() const {
    for (const std::uint64_t w : FState)
        if (w != 0) return true;
    return false;
}

int TPacketPattern::PendingLength() const {
    // The highest live bit tells how many pattern bytes the last bytes searched already match.
    // Example: bits 0 and 2 set in the only word give 3.
    for (std::size_t w = FState.size(); w-- > 0;)
        if (FState[w] != 0) return static_cast<int>(w * 64) + std::bit_width(FState[w]);
    return 0;
}

int TPacketPattern::Skip(const char* Data, int From, int To) const {
    // Called only with FFirstCount of 1 or 2. Returns the index of the first byte in [From, To)
    // that can begin a match, or To when there is none.
    const char* const from = Data + From;
    const auto n = static_cast<std::size_t>(To - From);
    const void* a = std::memchr(from, FFirst[0], n);
    if (FFirstCount == 2) {
        // The second byte value is sought only before the first one's hit, so the earlier of the
        // two wins.
        const std::size_t upTo = a != nullptr ? static_cast<std::size_t>(static_cast<const char*>(a) - from) : n;
        if (const void* b = std::memchr(from, FFirst[1], upTo)) a = b;
    }
    return a != nullptr ? static_cast<int>(static_cast<const char*>(a) - Data) : To;
}

int TPacketPattern::Find(const char* Data, int From, int To) {
    // An empty pattern never matches.
    if (FLength == 0 || From >= To) return -1;
    const std::uint64_t* const table = FTable.data();
    const bool skips = FFirstCount != 0;
    int i = From;
    if (FWords == 1) {
        // Bit j is set while the bytes ending at i match pattern positions 0..j; the state comes
        // from the previous call, so a match may span arrivals.
        std::uint64_t state = FState[0];
        const std::uint64_t done = std::uint64_t{1} << (FLength - 1);
        while (i < To) {
            // With no partial match alive a match can only begin at a first byte, so the bytes
            // before one are passed over.
            if (state == 0 && skips) {
                i = Skip(Data, i, To);
                if (i >= To) break;
            }
            // Shifting in a 1 begins a new match at this byte. Example, AB on xAB: skipping lands
            // on A, giving 1; B gives 2, the done bit, so 2 is returned, the index of the match's
            // last byte.
            state = ((state << 1) | 1) & table[static_cast<unsigned char>(Data[i])];
            if ((state & done) != 0) {
                // The state is kept on a hit too, so a later Find from i + 1 can report an
                // overlapping match.
                FState[0] = state;
                return i;
            }
            ++i;
        }
        FState[0] = state;
        return -1;
    }
    const std::size_t last = static_cast<std::size_t>(FLength - 1) / 64;
    const std::uint64_t done = std::uint64_t{1} << ((FLength - 1) % 64);
    for (; i < To; ++i) {
        if (skips && !Pending()) {
            i = Skip(Data, i, To);
            if (i >= To) break;
        }
        const std::uint64_t* const row = table + static_cast<unsigned char>(Data[i]) * FWords;
        std::uint64_t carry = 1;
        // Each word's top bit carries into the next word's bit 0, so the words shift as one long
        // bit string.
        for (std::size_t w = 0; w < FWords; ++w) {
            const std::uint64_t next = (FState[w] << 1) | carry;
            carry = FState[w] >> 63;
            FState[w] = next & row[w];
        }
        // Returns the index of the match's last byte; FState keeps the state for the next call.
        if ((FState[last] & done) != 0) return i;
    }
    return -1;
}

// Tells the collector when its port is gone: free notifications arrive once the port's own
// destructor has finished, so from then on the port calls nobody.
class TVexDataPacketManager::TPortWatch : public TComponent {
public:
    // Owned by its manager and by no component; it only registers for the port's free
    // notification.
    TPortWatch(TVexDataPacketManager* Manager, TComponent* Port) : TComponent(nullptr), FManager(Manager) {
        Port->FreeNotification(this);
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        // Compared with FPort, so a watch whose manager has already let go of the port does
        // nothing.
        if (Operation == TOperation::opRemove && AComponent == FManager->FPort) FManager->PortGone();
    }

private:
    TVexDataPacketManager* FManager;
};

// --- Collector list -----------------------------------------------------------------------------

TVexDataPacketManagerList::~TVexDataPacketManagerList() {
    // Taken out first, so the deletes below do not touch the sequence being walked. Each manager's
    // links to port, dispatcher, handler, callback and timer are cleared, so its destructor calls
    // none of them at exit.
    const auto managers = std::move(FList);
    for (TVexDataPacketManager* m : managers) {
        m->FPort = nullptr;
        m->FDispatcher = nullptr;
        m->FHandlerRegistered = false;
        m->FHoldsUserCallback = false;
        m->FTimerHandle = 0;
        delete m;
    }
}

void TVexDataPacketManagerList::Insert(TVexDataPacketManager* Value) {
    // The manager constructor inserts itself; SetComPort creates a manager only when
    // GetPortManager finds none for the port.
    FList.push_back(Value);
}

void TVexDataPacketManagerList::Remove(TVexDataPacketManager* Value) {
    // Removes every entry for the manager; removing an absent one does nothing.
    std::erase(FList, Value);
}

TVexDataPacketManager* TVexDataPacketManagerList::GetPortManager(TVexCustomComPort* Port) const {
    // A linear search; null when no manager serves the port.
    for (TVexDataPacketManager* m : FList)
        if (m->FPort == Port) return m;
    return nullptr;
}

// --- Collector ----------------------------------------------------------------------------------

TVexDataPacketManager::TVexDataPacketManager(TVexCustomComPort* Port) : FPort(Port) {
    // The open/close callback arms and disarms the collector with the port; the watch tells it
    // when the port is freed.
    if (FPort != nullptr) {
        FPort->RegisterUserCallbackEx(TPortCallbackEx::Bind<&TVexDataPacketManager::PortOpenCloseEx>(this));
        FHoldsUserCallback = true;
        FWatch = std::make_unique<TPortWatch>(this, FPort);
    }
    if (TVexDataPacketManagerList* list = List()) list->Insert(this);
    // An open port enables the collector at once unless designing or loading. While loading
    // FEnabled stays false and the enable waits for a packet's Loaded, through EnableIfPending.
    if (FPort != nullptr && FPort->Open()) {
        const TComponentState state = FPort->ComponentState();
        const bool designing = state.Contains(TComponentStateItem::csDesigning);
        if (!designing && !state.Contains(TComponentStateItem::csLoading)) SetEnabled(true);
        if (!designing && !FEnabled) FEnablePending = true;
    }
    // The posted free message is handled by this window, so the collector ends from the message
    // loop and not inside a call still using it.
    FWindow = CreateMessageWindow("TVexDataPacketManager",
                                  [this](HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
                                      return WndProc(Wnd, Msg, wParam, lParam);
                                  });
}

TVexDataPacketManager::~TVexDataPacketManager() {
    // Set first: Remove and PortGone then post no free for this collector, and a free message
    // still queued does nothing.
    FDestroying = true;
    if (PacketManagerList != nullptr) PacketManagerList->Remove(this);
    Unregister();
    RemoveTimer();
    FDispatcher = nullptr;
    // The port is called only while it is not being destroyed.
    if (FHoldsUserCallback && PortUsable())
        FPort->DeregisterUserCallbackEx(TPortCallbackEx::Bind<&TVexDataPacketManager::PortOpenCloseEx>(this));
    // Packets outlive the collector: their link is cleared here, and their methods test FManager
    // before using it.
    for (TVexDataPacket* p : FPackets) {
        p->FManager = nullptr;
        p->FHoldsCapture = false;
    }
    FWatch.reset();
    if (FWindow != 0) DestroyWindow(FWindow);
}

bool TVexDataPacketManager::PortUsable() const {
    // A port whose destruction has begun may already have lost its derived parts.
    return FPort != nullptr && !FPort->ComponentState().Contains(TComponentStateItem::csDestroying);
}

TVexBaseDispatcher* TVexDataPacketManager::Dispatcher() const {
    // An enabled collector keeps the dispatcher it registered with; otherwise the port is asked,
    // and the result is null when the port is gone, being destroyed or closed.
    if (FDispatcher != nullptr) return FDispatcher;
    // The port's state belongs to the main thread.
    if (!OnMainThread() || !PortUsable() || FPort->PortState() == psClosed) return nullptr;
    return FPort->GetDispatcher();
}

void TVexDataPacketManager::Insert(TVexDataPacket* Value) {
    // A packet is listed with one collector at a time: SetComPort leaves the old one before
    // joining.
    FPackets.push_back(Value);
    Value->FManager = this;
}

void TVexDataPacketManager::Remove(TVexDataPacket* Value) {
    const auto it = std::find(FPackets.begin(), FPackets.end(), Value);
    if (it == FPackets.end()) return;
    // A packet leaving with the capture gives it up and stops its time-out; offering the bytes
    // again is left to LeaveCollector.
    if (FCapture == Value) {
        DisarmTimer();
        FCapture = nullptr;
    }
    Value->FHoldsCapture = false;
    FPackets.erase(it);
    Value->FManager = nullptr;
    // With its last packet gone the collector frees itself later.
    if (FPackets.empty() && !FDestroying) PostFree();
}

void TVexDataPacketManager::PostFree() {
    // Inside an event or a call scope the free is only marked; SetInEvent(false) or the outermost
    // TCallScope posts it.
    if (FInEvent || FCallDepth > 0) {
        FFreePending = true;
        return;
    }
    FFreePending = false;
    // Posted, not done: the message is handled from the message loop once the present calls have
    // returned.
    if (FWindow != 0) PostMessage(FWindow, PacketManagerFreeMsg, 0, 0);
}

LRESULT TVexDataPacketManager::WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == PacketManagerFreeMsg) {
        // A packet may have joined since the message was posted.
        if (!FPackets.empty() || FDestroying) return 0;
        if (FDeliveries > 0 && FDeliveryThread != GetCurrentThreadId() && FSyncedHandlers == 0) {
            // A delivery running on the dispatch thread ends shortly.
            PostMessage(FWindow, PacketManagerFreeMsg, 0, 0);
            return 0;
        }
        // Otherwise a delivery or call below us on this stack (or blocked on it) sees the mark.
        if (FInEvent || FCallDepth > 0 || FDeliveries > 0) {
            FFreePending = true;
            return 0;
        }
        // A port being destroyed may still call us; its watch posts again once it is gone.
        if (FPort != nullptr && !PortUsable()) return 0;
        // Nothing of the collector is touched after this; its window goes with the destructor.
        delete this;
        return 0;
    }
    // Returns nonzero so this window does not hold up the end of a session.
    if (Msg == WM_QUERYENDSESSION) return 1;
    return DefWindowProc(Wnd, Msg, wParam, lParam);
}

void TVexDataPacketManager::PortGone() {
    // The port's destructor has run, so its links are dropped without calling it. Leaving the list
    // keeps GetPortManager from handing this collector to a new binding.
    FPort = nullptr;
    FHoldsUserCallback = false;
    FHandlerRegistered = false;
    FDispatcher = nullptr;
    FTimerHandle = 0;
    FEnabled = false;
    if (PacketManagerList != nullptr) PacketManagerList->Remove(this);
    if (FPackets.empty() && !FDestroying) PostFree();
}

void TVexDataPacketManager::SetEnabled(bool Value) {
    // Enable may find no dispatcher and register nothing; FEnabled is set all the same, and the
    // port's open callback registers later.
    if (Value) {
        Enable();
        FEnabled = true;
    } else if (FEnabled || FHandlerRegistered) {
        Disable();
        FEnabled = false;
    }
}

void TVexDataPacketManager::Enable() {
    // AddTimer comes before Register, so the timer exists when deliveries start.
    if (FHandlerRegistered) return;
    TVexBaseDispatcher* disp = Dispatcher();
    if (disp == nullptr) return;
    FDispatcher = disp;
    AddTimer();
    Register();
}

void TVexDataPacketManager::Register() {
    FDispatcher->RegisterEventTriggerHandler(
        TVexNotifyEvent::Bind<&TVexDataPacketManager::PacketTriggerHandler>(this));
    FHandlerRegistered = true;
}

void TVexDataPacketManager::Unregister() {
    if (FHandlerRegistered && FDispatcher != nullptr)
        FDispatcher->DeregisterEventTriggerHandler(
            TVexNotifyEvent::Bind<&TVexDataPacketManager::PacketTriggerHandler>(this));
    FHandlerRegistered = false;
}

void TVexDataPacketManager::AddTimer() {
    // A handle of 0 or less means no timer; FTimerHandle stays 0 and ArmTimer tries again.
    if (FTimerHandle != 0 || FDispatcher == nullptr) return;
    const int handle = FDispatcher->AddTimerTrigger();
    if (handle > 0) FTimerHandle = static_cast<DWORD>(handle);
}

void TVexDataPacketManager::RemoveTimer() {
    // Cleared whether or not the dispatcher could be told.
    if (FTimerHandle != 0 && FDispatcher != nullptr) FDispatcher->RemoveTrigger(FTimerHandle);
    FTimerHandle = 0;
}

void TVexDataPacketManager::ArmTimer(int Ticks) {
    TVexBaseDispatcher* disp = Dispatcher();
    if (disp == nullptr) return;
    // The port's RemoveAllTriggers may have taken our timer; a new one keeps the time-outs going.
    if (FTimerHandle != 0 && disp->SetTimerTrigger(FTimerHandle, Ticks, true) == ecOK) return;
    FTimerHandle = 0;
    // Without a registered handler nobody would receive the timer message, so no new trigger is
    // made.
    if (!FHandlerRegistered) return;
    const int handle = disp->AddTimerTrigger();
    if (handle <= 0) return;
    FTimerHandle = static_cast<DWORD>(handle);
    disp->SetTimerTrigger(FTimerHandle, Ticks, true);
}

void TVexDataPacketManager::DisarmTimer() {
    if (FTimerHandle == 0) return;
    TVexBaseDispatcher* disp = Dispatcher();
    // Zero ticks and false stop the timer. When the dispatcher refuses, the handle is dropped and
    // ArmTimer makes a new one.
    if (disp != nullptr && disp->SetTimerTrigger(FTimerHandle, 0, false) != ecOK) FTimerHandle = 0;
}

void TVexDataPacketManager::Disable() {
    Unregister();
    RemoveTimer();
    FDispatcher = nullptr;
    // Bytes in either buffer are dropped; the buffer's memory is kept while a handler still reads
    // it.
    FIntake.Release();
    FDataPending = false;
    DisposeBuffer();
    if (!FDisposePending) FBuffer.Release();
}

void TVexDataPacketManager::EnableIfPending() {
    // Called from a packet's Loaded, to finish the enable the constructor deferred while loading.
    if (!FEnablePending) return;
    FEnablePending = false;
    SetEnabled(true);
}

void TVexDataPacketManager::EnablePackets() {
    // Indexed and sized anew on each pass: an arming may release the capture and offer the buffer,
    // whose handlers can add or remove packets.
    for (std::size_t i = 0; i < FPackets.size(); ++i)
        if (FPackets[i]->FEnabled) FPackets[i]->Rearm();
    // Inside a call scope the errors wait for the scope's end.
    if (FCallDepth == 0) ReportArmingErrors();
}

void TVexDataPacketManager::ArmingFailed(TVexDataPacket* Packet) {
    // Must be called inside a catch handler. The packet's alive flag goes with the error, so a
    // packet freed before the report is not named as sender.
    FArmingErrors.push_back({Packet->FAlive, Packet, std::current_exception()});
}

void TVexDataPacketManager::ReportArmingErrors() {
    // Taken out before reporting, so errors added while the application handles one are kept for a
    // later report.
    const std::vector<TArmingError> errors = std::move(FArmingErrors);
    FArmingErrors.clear();
    for (const TArmingError& e : errors) {
        try {
            std::rethrow_exception(e.Error);
        } catch (...) {
            ReportException(*e.Alive ? e.Packet : nullptr);
        }
    }
}

void TVexDataPacketManager::DisablePackets() {
    // Each packet goes idle with FEnabled left as it is, so the next open arms the same packets
    // again.
    for (std::size_t i = 0; i < FPackets.size(); ++i) FPackets[i]->Disable();
}

void TVexDataPacketManager::WaitForHandler() {
    if (FDeliveries == 0 || FDeliveryThread == GetCurrentThreadId()) return;
    // A handler of ours running here for the dispatch thread: that thread waits for us.
    if (FSyncedHandlers > 0 && OnMainThread()) return;
    // Waits at most HandlerWaitMs, running the calls queued for the main thread meanwhile, so a
    // dispatch thread blocked in a synchronized call can finish.
    const std::uint64_t deadline = MonotonicMs() + HandlerWaitMs;
    while (FDeliveries > 0 && MonotonicMs() < deadline) CheckSynchronize(1);
}

void TVexDataPacketManager::PortOpenCloseEx(TObject*, TVexCallbackType CallbackType) {
    // The scope defers a free and the arming reports until the callback has finished.
    TCallScope scope(this);
    // Any callback type other than ctOpen is handled as a close.
    if (CallbackType == ctOpen) {
        if (FHandlerRegistered) return;
        TVexBaseDispatcher* disp = Dispatcher();
        if (disp == nullptr) return;
        // Armed before the handler is registered: a serial port's dispatch thread may deliver as
        // soon as it is.
        FDispatcher = disp;
        FEnabled = true;
        AddTimer();
        EnablePackets();
        Register();
        return;
    }
    // Deregistered first, and a delivery in progress on the dispatch thread waited out, so no
    // two threads work on the packets at once.
    Unregister();
    WaitForHandler();
    // While closing, NotifyData offers nothing, so packets going idle set off no deliveries.
    FClosing = true;
    DisablePackets();
    FClosing = false;
    SetEnabled(false);
}

TVexDataPacketManager::TCallScope::TCallScope(TVexDataPacketManager* Manager) : M(Manager) {
    // Counts nested entries; PostFree and the arming reports wait while the depth is above zero.
    ++M->FCallDepth;
}

TVexDataPacketManager::TCallScope::~TCallScope() {
    if (M->FCallDepth == 1 && !M->FArmingErrors.empty()) {
        try {
            M->ReportArmingErrors();
        } catch (...) {
            // The application's handler itself failed; nothing is left to tell.
        }
    }
    // Only the outermost scope posts a deferred free, and not while an event still runs.
    if (--M->FCallDepth == 0 && M->FFreePending && !M->FInEvent) M->PostFree();
}

void TVexDataPacketManager::PacketTriggerHandler(UINT Msg, UINT wParam, int) {
    // Counted before anything else and uncounted on every exit, exceptions included, so
    // WaitForHandler and WndProc see that a delivery runs and on which thread.
    if (FDeliveries++ == 0) FDeliveryThread = GetCurrentThreadId();
    struct TDeliveryEnd {
        TVexDataPacketManager* M;
        ~TDeliveryEnd() {
            if (M->FDeliveries == 1) M->FDeliveryThread = 0;
            --M->FDeliveries;
        }
    } deliveryEnd{this};
    // A close that has deregistered us waits only for deliveries it can see.
    if (!FHandlerRegistered) return;
    TCallScope scope(this);
    try {
        if (Msg == TriggerAvailMsg) {
            TVexBaseDispatcher* disp = FDispatcher;
            // wParam is taken as the byte count; 0 brings nothing.
            if (disp == nullptr || wParam == 0) return;
            // Never more than the ring holds for us, whatever the count says.
            const DWORD count = std::min<DWORD>(wParam, disp->InBuffUsed());
            if (count == 0) return;
            // During an event arrivals go to FIntake, so the bytes a handler reads in FBuffer do
            // not move; SetInEvent(false) appends them.
            TPacketBuffer& into = FInEvent ? FIntake : FBuffer;
            const int old = into.Size();
            // The room is reserved before reading; a short read takes it back and offers nothing.
            if (disp->GetBlock(into.Extend(count), count) != static_cast<int>(count)) {
                into.Truncate(count);
                return;
            }
            // Taken in when the event ends, and offered from there.
            if (FInEvent) return;
            // Offered from the first new byte. Example: 10 bytes held and 5 arriving give old 10,
            // so packets search from index 10.
            NotifyData(old);
        } else if (Msg == TriggerTimerMsg && wParam == FTimerHandle && FTimerHandle != 0 &&
                   FCapture != nullptr && !FInEvent) {
            FCapture->TimedOut();
        }
    } catch (...) {
        // An exception escaping the delivery goes to the application, with the port as sender
        // while it is usable.
        ReportException(PortUsable() ? FPort : nullptr);
    }
}

void TVexDataPacketManager::NotifyData(int Start) {
    if (FClosing) return;
    if (FInEvent) {
        // Keeps the lowest start among the bytes that came during the event; SetInEvent(false)
        // offers from there.
        if (!FDataPending || Start < FPendingStart) FPendingStart = Start;
        FDataPending = true;
        return;
    }
    // Bytes are offered in stream order by the running offer, whoever asks.
    if (FOffering) {
        if (!FReoffer || Start < FReofferStart) FReofferStart = Start;
        FReoffer = true;
        return;
    }
    if (FBuffer.Empty()) return;
    struct TOffer {
        TVexDataPacketManager* M;
        explicit TOffer(TVexDataPacketManager* Manager) : M(Manager) { M->FOffering = true; }
        ~TOffer() { M->FOffering = false; }
        TOffer(const TOffer&) = delete;
        TOffer& operator=(const TOffer&) = delete;
    };
    {
        const TOffer offer(this);
        // Each pass lets one packet act; when none does, the loop ends unless a nested NotifyData
        // asked for another offer, which resumes from the lowest start asked.
        int from = std::max(Start, 0);
        for (;;) {
            FReoffer = false;
            // After an event every packet starts afresh on what is left, from its front.
            if (!FBuffer.Empty() && OfferStep(from)) {
                from = 0;
                continue;
            }
            if (!FReoffer) break;
            from = std::max(FReofferStart, 0);
        }
    }
    // With no capture and no packet holding a partial start match, no byte held can still belong
    // to a packet, so the buffer is dropped.
    if (FCapture != nullptr || FBuffer.Empty()) return;
    for (TVexDataPacket* p : FPackets)
        if (p->FEnabled && p->FMode != dpIdle && p->FStartIndex != -1) return;
    DisposeBuffer();
}

bool TVexDataPacketManager::OfferStep(int From) {
    // The capture owner collects alone; the other packets are offered nothing until it ends.
    if (FCapture != nullptr) return FCapture->Collect(From);
    // The packet whose event comes first in the stream acts; at the same byte, the first listed.
    // Each later packet searches only up to the earliest event found so far.
    TVexDataPacket* first = nullptr;
    int at = FBuffer.Size();
    // Example: starts found at 20 and then 12 give 12, and a third packet searches only below 12;
    // at equal bytes the strict < keeps the earlier-listed packet.
    for (std::size_t i = 0; i < FPackets.size(); ++i) {
        const int event = FPackets[i]->NextEvent(From, at);
        if (event >= 0 && event < at) {
            first = FPackets[i];
            at = event;
        }
    }
    if (first == nullptr) return false;
    // TakeEvent may deliver and free packets, so the loop is not resumed here; NotifyData calls
    // again.
    first->TakeEvent(at);
    return true;
}

void TVexDataPacketManager::RemoveData(int Start, int Size) {
    // Everything in front of Start + Size goes, not only the range, clamped to the bytes held.
    // Example: Start 5, Size 10 and 12 bytes held remove all 12.
    long long end = static_cast<long long>(Start) + Size;
    end = std::min<long long>(end, FBuffer.Size());
    if (end <= 0) return;
    FBuffer.Consume(static_cast<std::size_t>(end));
    // Counts every byte ever removed, so FRemovedTotal + index is a stream offset that outlasts
    // consumption; StartScan relies on it.
    FRemovedTotal += static_cast<std::uint64_t>(end);
    // Pending offer starts move down with the bytes, never below 0.
    if (FDataPending) FPendingStart = std::max(0, FPendingStart - static_cast<int>(end));
    if (FReoffer) FReofferStart = std::max(0, FReofferStart - static_cast<int>(end));
    if (FBuffer.Empty()) DisposeBuffer();
    // Each packet then moves its positions or re-arms, as NotifyRemove decides.
    for (std::size_t i = 0; i < FPackets.size(); ++i) FPackets[i]->NotifyRemove(static_cast<int>(end));
}

void TVexDataPacketManager::SetCapture(TVexDataPacket* Packet, int Ticks) {
    FCapture = Packet;
    // A TimeOut of 0 arms no timer.
    if (Ticks != 0) ArmTimer(Ticks);
    Packet->FHoldsCapture = true;
    // Every other packet's partial match is dropped and re-armed at once; OfferStep offers them
    // nothing until the capture ends.
    for (std::size_t i = 0; i < FPackets.size(); ++i)
        if (FPackets[i] != Packet) FPackets[i]->CancelMatch();
    if (FCallDepth == 0) ReportArmingErrors();
}

void TVexDataPacketManager::ReleaseCapture(TVexDataPacket* Packet) {
    DisarmTimer();
    // The whole buffer is offered again from its front.
    FCapture = nullptr;
    Packet->FHoldsCapture = false;
    NotifyData(0);
}

void TVexDataPacketManager::SetInEvent(bool Value) {
    if (Value == FInEvent) return;
    FInEvent = Value;
    if (Value) {
        // Entering an event idles every enabled packet; an Enable meanwhile only sets its pending
        // mark.
        for (std::size_t i = 0; i < FPackets.size(); ++i)
            if (FPackets[i]->FEnabled) FPackets[i]->Disable();
        return;
    }
    // A disposal deferred for a handler happens now, intake included, once no handler runs.
    if (FDisposePending && FHandlerDepth == 0) {
        FDisposePending = false;
        FIntake.Clear();
        FDataPending = false;
        DisposeBuffer();
    }
    // Bytes that arrived during the event join the buffer's end and are offered from their first
    // byte, or from an earlier pending start.
    if (!FIntake.Empty()) {
        const int old = FBuffer.Size();
        FBuffer.Append(FIntake.Data(), static_cast<std::size_t>(FIntake.Size()));
        FIntake.Clear();
        if (!FDataPending || old < FPendingStart) FPendingStart = old;
        FDataPending = true;
    }
    // Settings changed during the event are checked now.
    EnablePackets();
    if (FDataPending) {
        FDataPending = false;
        if (!FBuffer.Empty()) NotifyData(FPendingStart);
    }
    if (FFreePending && FCallDepth == 0) PostFree();
}

void TVexDataPacketManager::DisposeBuffer() {
    // The bytes of the packet being delivered stay where its handler sees them.
    if (FHandlerDepth > 0) {
        FDisposePending = true;
        return;
    }
    const int dropped = FBuffer.Size();
    FRemovedTotal += static_cast<std::uint64_t>(dropped);
    // Dropped bytes count into FRemovedTotal, and scan positions move down with them, never below
    // 0.
    for (TVexDataPacket* p : FPackets)
        if (p->FScanPos >= 0) p->FScanPos = std::max(0, p->FScanPos - dropped);
    // A steady stream keeps its room; a long packet's goes back.
    if (FBuffer.Capacity() > KeptRoom)
        FBuffer.Release();
    else
        FBuffer.Clear();
}

// --- Packet -------------------------------------------------------------------------------------

TVexDataPacket::TVexDataPacket(TComponent* AOwner) : TVexBaseComponent(AOwner) {
    // At design time a new packet shows as enabled and binds to whatever SearchComPort returns for
    // its owner.
    if (Designing()) {
        FEnabled = true;
        if (AOwner != nullptr) SetComPort(SearchComPort(AOwner));
    }
}

TVexDataPacket::~TVexDataPacket() {
    // Leaving the collector first; then the copies of FAlive held by deliveries, waits and error
    // reports read false.
    SetComPort(nullptr);
    *FAlive = false;
}

bool TVexDataPacket::Designing() const {
    return ComponentState().Contains(TComponentStateItem::csDesigning);
}

bool TVexDataPacket::Loading() const {
    return ComponentState().Contains(TComponentStateItem::csLoading);
}

void TVexDataPacket::SetEnabled(bool Value) {
    // FEnabled is stored only after Enable returns, so a failing Enable leaves it unchanged.
    if (Value == FEnabled) return;
    if (Value)
        Enable();
    else
        Disable();
    FEnabled = Value;
}

void TVexDataPacket::SetEndCond(TPacketEndSet Value) {
    // Disarmed before the change and armed again afterwards when it was enabled, so an armed
    // packet never runs with a pattern of the old setting.
    const bool wasEnabled = FEnabled;
    Disable();
    FEndCond = Value;
    if (wasEnabled) Enable();
}

void TVexDataPacket::SetEndString(const std::string& Value) {
    const bool wasEnabled = FEnabled;
    Disable();
    FEndString = Value;
    if (wasEnabled) Enable();
}

// Binding neither arms nor disarms: an armed packet stays armed and matches on its new port, one
// that is not armed stays so until it is armed (Enabled set, or its port opening).
void TVexDataPacket::SetComPort(TVexCustomComPort* Value) {
    if (Value == FComPort) return;
    if (FManager != nullptr) LeaveCollector();
    // The old port's free notification is no longer wanted.
    if (FComPort != nullptr) FComPort->RemoveFreeNotification(this);
    FComPort = Value;
    if (Value == nullptr) return;
    // Without a list, at exit, the packet keeps the port but joins no collector.
    TVexDataPacketManagerList* list = List();
    if (list == nullptr) return;
    TVexDataPacketManager* manager = list->GetPortManager(Value);
    // The new collector inserts itself into the list.
    if (manager == nullptr) manager = new TVexDataPacketManager(Value);
    manager->Insert(this);
    // Notification then unbinds the packet when this port is freed.
    Value->FreeNotification(this);
}

// What the packet has matched lies in the old collector's bytes, and goes no further: it starts
// again on the new port as armed. The old collector keeps no capture for a packet it no longer
// offers bytes to, and offers the bytes it withheld to its other packets.
void TVexDataPacket::LeaveCollector() {
    TVexDataPacketManager* const old = FManager;
    // Read before Remove, which clears the capture without offering the bytes again.
    const bool heldCapture = old->FCapture == this;
    if (FMode == dpCollecting) {
        // A start-string packet that was collecting searches for its start again.
        if (FStartCond == scString && FStartArmed) {
            FMode = dpWaitStart;
        } else {
            // Any data: it takes the new collector's capture with the first byte offered there.
            FMode = dpIdle;
            FStartPending = true;
        }
    }
    ForgetMatch();
    // Stream offsets of the old collector mean nothing in the new one.
    FSearchedFrom = 0;
    FSearchedTo = 0;
    // Remove may post the old collector's free when this was its last packet.
    old->Remove(this);
    // The bytes the capture withheld go to the remaining packets.
    if (heldCapture) old->NotifyData(0);
}

void TVexDataPacket::Loaded() {
    TVexBaseComponent::Loaded();
    // The collector's deferred enable comes first, so the packet's own enable finds it enabled.
    if (FManager != nullptr) FManager->EnableIfPending();
    if (FEnablePending) {
        FEnablePending = false;
        Enable();
    }
}

void TVexDataPacket::Notification(TComponent* AComponent, TOperation Operation) {
    TVexBaseComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) {
        if (AComponent == FComPort) SetComPort(nullptr);
    } else if (FComPort == nullptr) {
        // Any other operation on a port binds a packet that has none.
        if (auto* port = dynamic_cast<TVexCustomComPort*>(AComponent)) SetComPort(port);
    }
}

void TVexDataPacket::Enable() {
    if (Designing()) return;
    if (Loading()) {
        // While loading, the arming waits for Loaded.
        FEnablePending = true;
        return;
    }
    if (FManager != nullptr && FManager->FEnabled) {
        // During an event the arming waits for SetInEvent(false), which re-arms every enabled
        // packet.
        if (FManager->FInEvent) {
            FEnablePending = true;
            return;
        }
        FEnablePending = false;
        LogPacketEvent(dstEnable, nullptr, 0);
        // Everything is checked and prepared before the mode changes: leaving dpCollecting offers
        // the buffer again, and this packet must not meet it half armed.
        // A pattern armed before from the same string is prepared already (and was not empty).
        std::string startPattern, startMask, endPattern, endMask;
        // True only when the string or the case changed since the pattern was last prepared.
        const bool newStart = FStartCond == scString && !SameSource(FStartKey, FStartString, FIgnoreCase);
        const bool newEnd = FEndCond.Contains(ecString) && !SameSource(FEndKey, FEndString, FIgnoreCase);
        if (FStartCond == scString) {
            LogPacketEvent(dstStartStr, FStartString.data(), static_cast<int>(FStartString.size()));
            // A failing check throws before any state changes, so the packet keeps its earlier
            // mode and patterns.
            if (FStartString.empty()) RaiseProperty(ecStartStringEmpty);
            if (FEndCond.Contains(ecPacketSize) && static_cast<int>(FStartString.size()) > FPacketSize)
                RaiseProperty(ecPacketSmallerThanStart);
            if (newStart) PreparePattern(FStartString, FIgnoreCase, startPattern, startMask);
            // "\" alone prepares to nothing, which no byte could ever match.
            if (newStart && startPattern.empty()) RaiseProperty(ecStartStringEmpty);
        } else if (FEndCond.Empty()) {
            // Without a start string a packet needs some end condition.
            RaiseProperty(ecNoEndCondition);
        }
        if (FEndCond.Contains(ecString)) {
            if (FEndString.empty()) RaiseProperty(ecEndStringEmpty);
            if (newEnd) PreparePattern(FEndString, FIgnoreCase, endPattern, endMask);
            if (newEnd && endPattern.empty()) RaiseProperty(ecEndStringEmpty);
        }
        if (FEndCond.Contains(ecPacketSize) && FPacketSize <= 0) RaiseProperty(ecPacketSizeZero);

        if (newStart) {
            FStartMatch.Prepare(startPattern, startMask, FIgnoreCase);
            FStartKey = SourceKey(FStartString, FIgnoreCase);
            // What the start search has learnt holds only for the same pattern.
            FSearchedFrom = 0;
            FSearchedTo = 0;
        }
        if (newEnd) {
            FEndMatch.Prepare(endPattern, endMask, FIgnoreCase);
            FEndKey = SourceKey(FEndString, FIgnoreCase);
        }
        // Whether the packet was armed with a start string; Packet and TimedOut strip the start
        // string only then.
        FStartArmed = FStartCond == scString;
        ResetMatch();
        if (FStartCond == scString) {
            SetMode(dpWaitStart);
        } else if (FManager != nullptr) {
            // Any data: collecting starts at once when the capture is free or its own; otherwise
            // NextEvent gives it the first byte offered after the capture is released.
            if (FManager->FCapture == nullptr || FManager->FCapture == this)
                SetMode(dpCollecting);
            else
                FStartPending = true;
        }
        // Recorded once the packet has entered its mode.
        if (FEndCond.Contains(ecString))
            LogPacketEvent(dstEndStr, FEndString.data(), static_cast<int>(FEndString.size()));
        return;
    }
    // Without an enabled collector the packet only forgets its match; EnablePackets arms it when
    // the port opens.
    ResetMatch();
}

void TVexDataPacket::ResetMatch() {
    // The size is copied at arming; TakeEvent and Collect read only the copy.
    FEffectiveSize = FPacketSize;
    ForgetMatch();
}

void TVexDataPacket::ForgetMatch() {
    // -1 marks each position as unknown, and both pattern states restart.
    FStartIndex = -1;
    FScanPos = -1;
    FHitPos = -1;
    FStartMatch.Reset();
    FEndMatch.Reset();
}

void TVexDataPacket::Disable() {
    // An idle packet with nothing pending is left alone, which also keeps repeated disables out of
    // the log.
    if (!FEnablePending && !FStartPending && FMode == dpIdle) return;
    FEnablePending = false;
    FStartPending = false;
    if (FManager != nullptr) {
        // Only the mode changes; FEnabled stays, so re-arming brings the packet back.
        SetMode(dpIdle);
        LogPacketEvent(dstDisable, nullptr, 0);
    }
}

void TVexDataPacket::CancelMatch() {
    // Packets that are not enabled, or have no collector, are left alone.
    if (!FEnabled || FManager == nullptr) return;
    Disable();
    Rearm();
}

void TVexDataPacket::Rearm() {
    try {
        // An arming that throws turns the packet off, and its error is kept for the collector to
        // report instead of reaching the caller.
        Enable();
    } catch (...) {
        Disable();
        FEnabled = false;
        if (FManager != nullptr) FManager->ArmingFailed(this);
    }
}

void TVexDataPacket::SetMode(TPacketMode Value) {
    if (Value == FMode) return;
    const TPacketMode old = FMode;
    // Stored first: releasing the capture offers the buffer again, this packet included.
    FMode = Value;
    if (Value == dpCollecting) {
        // Entering collecting takes the capture and starts its time-out.
        if (FManager != nullptr) FManager->SetCapture(this, FTimeOut);
    } else if (old == dpCollecting && FHoldsCapture && FManager != nullptr) {
        FManager->ReleaseCapture(this);
    }
    static constexpr TDispatchSubType names[] = {dstIdle, dstWaiting, dstCollecting};
    LogPacketEvent(names[FMode], nullptr, 0);
}

void TVexDataPacket::StartScan(int From) {
    // A search that already went past From on an earlier arming resumes where a match could still
    // begin; no match begins before that and ends before where it got to.
    const std::uint64_t base = FManager->FRemovedTotal;
    const std::uint64_t origin = base + static_cast<std::uint64_t>(From);
    const auto reach = static_cast<std::uint64_t>(FStartMatch.Length() - 1);
    std::uint64_t at = origin;
    if (FSearchedFrom <= origin && FSearchedTo > origin) {
        if (FSearchedTo - origin > reach) at = FSearchedTo - reach;
    } else {
        // No earlier search covers the origin, so the searched span restarts there.
        FSearchedTo = origin;
    }
    FSearchedFrom = origin;
    FStartMatch.Reset();
    FStartIndex = -1;
    FScanPos = static_cast<int>(at - base);
}

int TVexDataPacket::NextEvent(int From, int Limit) {
    if (!FEnabled || FManager == nullptr) return -1;
    if (FMode == dpIdle) {
        // Waiting for the capture: its packet begins with the first byte it is offered.
        if (!FStartPending) return -1;
        const int at = FScanPos >= 0 ? FScanPos : From;
        return at < Limit ? at : -1;
    }
    if (FMode != dpWaitStart) return -1;
    // A hit found on an earlier pass is reported again until TakeEvent clears it.
    if (FHitPos >= 0) return FHitPos < Limit ? FHitPos : -1;
    if (FScanPos < 0) StartScan(From);
    if (FScanPos >= Limit) return -1;
    const std::uint64_t base = FManager->FRemovedTotal;
    // Limit is the earliest event found so far among the packets, so the search stops there.
    const int hit = FStartMatch.Find(FManager->FBuffer.Data(), FScanPos, Limit);
    if (hit >= 0) {
        FHitPos = hit;
        FScanPos = hit + 1;
        // Example: a 3-byte start string ending at 9 begins at 7, and the next search begins at
        // 10.
        FStartIndex = hit - FStartMatch.Length() + 1;
        FSearchedTo = std::max(FSearchedTo, base + static_cast<std::uint64_t>(hit));
        return hit;
    }
    FScanPos = Limit;
    const int pending = FStartMatch.PendingLength();
    // A partial match still alive fixes where a start may begin: Limit 50 with 2 bytes pending
    // gives 48, which also keeps NotifyData from dropping the buffer.
    FStartIndex = pending > 0 ? Limit - pending : -1;
    FSearchedTo = std::max(FSearchedTo, base + static_cast<std::uint64_t>(Limit));
    return -1;
}

bool TVexDataPacket::TakeEvent(int At) {
    // An any-data packet's collection starts at the byte offered.
    if (FMode == dpIdle) {
        FStartPending = false;
        FScanPos = At;
        SetMode(dpCollecting);
        return true;
    }
    FHitPos = -1;
    const int length = FStartMatch.Length();
    // No end condition, or a size that the start string already fills: the packet ends here.
    if (FEndCond.Empty() || (FEndCond.Contains(ecPacketSize) && length >= FEffectiveSize)) {
        FCollectedSize = length;
        // Delivered at once, sized by the start string; the result tells whether the packet
        // survived its handlers.
        return Packet(ecPacketSize);
    }
    // Otherwise the end search starts after the start string, where NextEvent left FScanPos.
    FEndMatch.Reset();
    SetMode(dpCollecting);
    return true;
}

bool TVexDataPacket::Collect(int From) {
    if (!FEnabled || FManager == nullptr || FMode != dpCollecting) return false;
    const TPacketBuffer& buffer = FManager->FBuffer;
    const int length = buffer.Size();
    // A fresh collection begins at the first byte offered, which is also the packet's start when
    // no start string set one.
    if (FScanPos < 0) FScanPos = From;
    if (FScanPos >= length) return false;
    if (FStartIndex == -1) FStartIndex = FScanPos;
    // The size is tested before the end string: the byte that fills it ends the packet.
    long long sizeAt = LLONG_MAX;
    if (FEndCond.Contains(ecPacketSize))
        sizeAt = std::max<long long>(static_cast<long long>(FStartIndex) + FEffectiveSize - 1, FScanPos);
    const int limit = static_cast<int>(std::min<long long>(length, sizeAt));
    if (FEndCond.Contains(ecString)) {
        const int hit = FEndMatch.Find(buffer.Data(), FScanPos, limit);
        if (hit >= 0) {
            FScanPos = hit + 1;
            FCollectedSize = hit - FStartIndex + 1;
            // True whether or not the packet survived: the bytes changed, so the offer starts
            // over.
            Packet(ecString);
            return true;
        }
    }
    FScanPos = limit;
    // The size byte has not arrived yet; the scan resumes at limit with the next bytes.
    if (sizeAt >= length) return false;
    FScanPos = static_cast<int>(sizeAt) + 1;
    FCollectedSize = static_cast<int>(sizeAt) - FStartIndex + 1;
    Packet(ecPacketSize);
    return true;
}

bool TVexDataPacket::Packet(TPacketEndCond EndBy) {
    TVexDataPacketManager* const manager = FManager;
    // Kept in locals because a handler may free this packet; members are used after it only when
    // the flag says the packet lives.
    const std::shared_ptr<bool> alive = FAlive;
    manager->SetInEvent(true);
    // Delivering switches the packet off; AutoEnable switches it on again after the handler.
    SetEnabled(false);

    const TPacketBuffer& buffer = manager->FBuffer;
    const int n = FCollectedSize;
    const int start = std::clamp(FStartIndex, 0, buffer.Size());
    int offset = start;
    int size = n;
    // Example: start <, end > and the bytes <abc> at 0 give offset 1 and size 5 - 1 - 1 = 3
    // without the strings.
    if (FStartCond == scString && FStartArmed && !FIncludeStrings) {
        offset += FStartMatch.Length();
        size -= FStartMatch.Length();
    }
    if (!FIncludeStrings && EndBy == ecString) size -= FEndMatch.Length();
    // Clamped to the bytes held, so the size is not negative and the range stays inside the
    // buffer.
    offset = std::min(offset, buffer.Size());
    size = std::clamp(size, 0, buffer.Size() - offset);
    const char* data = buffer.Data() + offset;

    LogPacketEvent(dstStringPacket, nullptr, 0);
    LogPacketEvent(EndBy == ecString ? dstStringPacket : dstSizePacket, data, size);
    FDataPointer = data;
    FDataSize = size;
    // A waiter gets its own copy, since the bytes leave the collector below.
    if (FWaiting) FWaitCopy.assign(data, static_cast<std::size_t>(size));
    FDelivered = true;
    // The handler reads the bytes in place; FHandlerDepth keeps the buffer from being disposed
    // meanwhile.
    RunEvent(manager, &TVexDataPacket::DoPacket);

    const bool survived = *alive;
    // The delivered bytes, and any before them, leave the buffer even when the handler freed the
    // packet.
    manager->RemoveData(start, n);
    if (survived) {
        KeepWaitCopy();
        if (FAutoEnable) SetEnabled(true);
    }
    // Leaving the event takes in the intake, re-arms the enabled packets and offers what is left.
    manager->SetInEvent(false);
    return survived;
}

void TVexDataPacket::TimedOut() {
    TVexDataPacketManager* const manager = FManager;
    const std::shared_ptr<bool> alive = FAlive;
    manager->SetInEvent(true);
    LogPacketEvent(dstPacketTimeout, nullptr, 0);
    SetEnabled(false);
    FTimedOut = true;

    // What came after the start string; nothing when not a byte has come.
    const TPacketBuffer& buffer = manager->FBuffer;
    const int length = buffer.Size();
    const int startLength = FStartCond == scString && FStartArmed ? FStartMatch.Length() : 0;
    // With no start found yet the result is empty, at the buffer's end.
    const int from = FStartIndex < 0 ? length : std::min(FStartIndex + startLength, length);
    FDataPointer = buffer.Data() + from;
    FDataSize = length - from;
    if (FWaiting) FWaitCopy.assign(FDataPointer, static_cast<std::size_t>(FDataSize));
    // Read before the handler in case it frees the packet; a living packet's setting after the
    // handler wins.
    bool flush = FFlushOnTimeout;
    RunEvent(manager, &TVexDataPacket::DoTimeout);

    const bool survived = *alive;
    if (survived) {
        flush = FFlushOnTimeout;
        KeepWaitCopy();
    }
    // A flush drops every byte held, not only this packet's.
    if (flush) manager->RemoveData(0, buffer.Size());
    manager->SetInEvent(false);
}

void TVexDataPacket::KeepWaitCopy() {
    // The delivered bytes leave the collector now; a waiter keeps its copy.
    FDataPointer = FWaiting ? FWaitCopy.data() : nullptr;
    FDataSize = FWaiting ? static_cast<int>(FWaitCopy.size()) : 0;
}

void TVexDataPacket::RunEvent(TVexDataPacketManager* Manager, void (TVexDataPacket::*Handler)()) {
    // Counted while a handler runs, so DisposeBuffer keeps the bytes it reads.
    ++Manager->FHandlerDepth;
    auto run = [this, Handler] {
        const std::shared_ptr<bool> alive = FAlive;
        try {
            (this->*Handler)();
        } catch (...) {
            // A handler's exception goes to the application, naming the packet only if it still
            // exists.
            Application->HandleException(*alive ? this : nullptr);
        }
    };
    // With FSyncEvents the handler runs on the main thread while the delivering thread waits;
    // FSyncedHandlers tells WaitForHandler and WndProc that this is so.
    if (FSyncEvents && !OnMainThread()) {
        TThread::Synchronize(nullptr, [&] {
            ++Manager->FSyncedHandlers;
            run();
            --Manager->FSyncedHandlers;
        });
    } else {
        run();
    }
    --Manager->FHandlerDepth;
}

void TVexDataPacket::DoPacket() {
    const std::shared_ptr<bool> alive = FAlive;
    // Read before the handlers, which may change or free the packet.
    void* const data = const_cast<char*>(FDataPointer);
    const int size = FDataSize;
    if (OnPacket) OnPacket(this, data, size);
    // OnStringPacket gets the same bytes as a string, unless OnPacket freed the packet.
    if (!*alive || !OnStringPacket) return;
    OnStringPacket(this, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
}

void TVexDataPacket::DoTimeout() {
    if (OnTimeout) OnTimeout(this);
}

void TVexDataPacket::NotifyRemove(int Removed) {
    if (!FEnabled || FMode == dpIdle) return;
    // Bytes the match began in are gone, so the packet re-arms from scratch; otherwise its
    // positions only move down.
    if (FStartIndex != -1 && FStartIndex < Removed)
        Rearm();
    else
        Resync(Removed);
}

void TVexDataPacket::Resync(int Removed) {
    // The matched bytes are unchanged, only earlier by what was removed; the search state follows
    // them.
    if (FStartIndex != -1) FStartIndex -= Removed;
    if (FScanPos >= 0) FScanPos = std::max(0, FScanPos - Removed);
    if (FHitPos >= 0) FHitPos -= Removed;
}

void TVexDataPacket::LogPacketEvent(BYTE SubType, const void* Data, int Size) {
    // Nothing is logged without a collector or a dispatcher.
    if (FManager == nullptr) return;
    TVexBaseDispatcher* disp = FManager->Dispatcher();
    if (disp == nullptr) return;
    const auto subType = static_cast<TDispatchSubType>(SubType);
    if (Data != nullptr) {
        disp->AddDispatchEntry(dtPacket, subType, static_cast<DWORD>(Size), Data, 0);
        return;
    }
    // Made once per name: every arming logs it several times.
    const std::string& name = Name();
    // Rebuilt only when the name changed: the cache holds Packet: (7 characters) followed by the
    // name.
    if (FLogText.size() != name.size() + 7 || FLogText.compare(7, name.size(), name) != 0)
        FLogText = "Packet:" + name;
    disp->AddDispatchEntry(dtPacket, subType, static_cast<DWORD>(FLogText.size()), FLogText.data(), 0);
}

void TVexDataPacket::GetCollectedString(std::string& Data) const {
    // Null after a delivery when not waiting, as KeepWaitCopy leaves it, so the result is empty
    // then.
    if (FDataPointer == nullptr)
        Data.clear();
    else
        Data.assign(FDataPointer, static_cast<std::size_t>(FDataSize));
}

void TVexDataPacket::GetCollectedData(void*& Data, int& Size) const {
    Data = const_cast<char*>(FDataPointer);
    Size = FDataPointer == nullptr ? 0 : FDataSize;
}

int TVexDataPacket::Wait() {
    // A wait takes one packet: with AutoEnable off the packet stays disabled once delivered.
    FAutoEnable = false;
    FDelivered = false;
    FTimedOut = false;
    FWaitCopy.clear();
    FWaiting = true;
    const std::shared_ptr<bool> alive = FAlive;
    // An arming error clears the wait flag and reaches the caller.
    try {
        SetEnabled(true);
    } catch (...) {
        FWaiting = false;
        throw;
    }
    while (!FDelivered && !FTimedOut) {
        const std::int32_t r = SafeYield();
        // -1 when a handler freed the packet; nothing of it is touched then.
        if (!*alive) return -1;
        // A quit ends the wait with 0 and stays pending for the caller's own loop.
        if ((r & 0xFFFF) == static_cast<std::int32_t>(WM_QUIT)) break;
        if (r == 0) WaitMessageTimeout(1);
    }
    FWaiting = false;
    // 1 for a delivery, 0 for a time-out or a quit.
    return FDelivered ? 1 : 0;
}

bool TVexDataPacket::WaitForString(std::string& Data) {
    if (Wait() != 1) return false;
    // The copy made at delivery, kept after the bytes left the collector.
    Data = FWaitCopy;
    return true;
}

bool TVexDataPacket::WaitForPacket(void*& Data, int& Size) {
    if (Wait() != 1) return false;
    // Points into the packet's own copy, which the packet's next wait clears.
    Data = FWaitCopy.data();
    Size = static_cast<int>(FWaitCopy.size());
    return true;
}

// --- Published ----------------------------------------------------------------------------------

void PublishVxPacket() {
    using namespace published;
    using C = TVexDataPacket;
    // Registers the streamed properties and event fields under these names, each with the default
    // given after its setter, where there is one.
    PublishProperties<C, TVexBaseComponent>({
        // No default declared: always stored.
        Property<C>(
            "Enabled", [](const C& c) { return c.Enabled(); }, [](C& c, bool v) { c.SetEnabled(v); }),
        Property<C>(
            "AutoEnable", [](const C& c) { return c.AutoEnable(); }, [](C& c, bool v) { c.SetAutoEnable(v); },
            true),
        Property<C>(
            "StartCond", [](const C& c) { return c.StartCond(); },
            [](C& c, TPacketStartCond v) { c.SetStartCond(v); }, scString),
        Property<C>(
            "EndCond", [](const C& c) { return c.EndCond(); }, [](C& c, TPacketEndSet v) { c.SetEndCond(v); },
            0),
        Property<C>(
            "StartString", [](const C& c) { return c.StartString(); },
            [](C& c, const std::string& v) { c.SetStartString(v); }),
        Property<C>(
            "EndString", [](const C& c) { return c.EndString(); },
            [](C& c, const std::string& v) { c.SetEndString(v); }),
        Property<C>(
            "IgnoreCase", [](const C& c) { return c.IgnoreCase(); }, [](C& c, bool v) { c.SetIgnoreCase(v); },
            true),
        Property<C>(
            "ComPort", [](const C& c) { return c.ComPort(); },
            [](C& c, TVexCustomComPort* v) { c.SetComPort(v); }),
        Property<C>(
            "PacketSize", [](const C& c) { return c.PacketSize(); }, [](C& c, int v) { c.SetPacketSize(v); }),
        Property<C>(
            "IncludeStrings", [](const C& c) { return c.IncludeStrings(); },
            [](C& c, bool v) { c.SetIncludeStrings(v); }, true),
        Property<C>(
            "TimeOut", [](const C& c) { return c.TimeOut(); }, [](C& c, int v) { c.SetTimeOut(v); }, 2184),
        Field<C>("OnPacket", &C::OnPacket),
        Field<C>("OnStringPacket", &C::OnStringPacket),
        Field<C>("OnTimeout", &C::OnTimeout),
    });
    // Lets streamed forms create the packet by its class name.
    RegisterClass<TVexDataPacket>();
}
