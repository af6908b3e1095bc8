/*
 * A terminal control that shows an emulator's screen buffer and drains bytes into that emulator
 * from one locked queue. The queue is filled by WriteChar and WriteString, and by the port
 * dispatcher's trigger handler. Each producer posts TermStuffMsg, and the window side copies the
 * queue out, records it to an optional capture file, hands it to the emulator, and paints at once
 * or leaves the paint to the 100 ms beat timer. A built-in TTY emulator is current whenever no
 * external emulator is linked, and a unit-wide list pairs terminals with their external emulators.
 * Around this sit port attach and detach through posted messages, view origin and scroll bars,
 * caret, mouse selection, clipboard, and the published property list.
 */
#include "communications/VXTerm.h"

#include "communications/VxPort.h"
#include "communications/VxUser.h"
#include "platform/gdi/Draw.h"
#include "platform/gdi/Region.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/ui/Caret.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PublishedRows.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Messages.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The unit's list of terminals and the external emulators they use.
std::vector<std::pair<TVxCustomTerminal*, TVxTerminalEmulator*>>& Links() {
    // Function-local static, built on first use. Each entry pairs a terminal with the external,
    // non-TTY emulator that LinkEmulator linked to it.
    static std::vector<std::pair<TVxCustomTerminal*, TVxTerminalEmulator*>> links;
    return links;
}

// Erases every entry for Terminal. A second call, or a call for a terminal with no link, leaves
// the list unchanged.
void RemoveLink(TVxCustomTerminal* Terminal) {
    auto& l = Links();
    l.erase(std::remove_if(l.begin(), l.end(), [Terminal](const auto& e) { return e.first == Terminal; }), l.end());
}

// Keypad codes for the navigation keys the keypad sends while Num Lock is off.
WORD KeypadCode(WORD Key) {
    // Non-extended keys with Num Lock off come from the keypad as navigation codes. Each is mapped
    // back to the numeric-keypad code of its key position, for example VK_HOME to VK_NUMPAD0 + 7
    // and VK_DELETE to VK_DECIMAL. Any other key passes through unchanged.
    switch (Key) {
    case VK_CLEAR:
        return VK_NUMPAD0 + 5;
    case VK_PRIOR:
        return VK_NUMPAD0 + 9;
    case VK_NEXT:
        return VK_NUMPAD0 + 3;
    case VK_END:
        return VK_NUMPAD0 + 1;
    case VK_HOME:
        return VK_NUMPAD0 + 7;
    case VK_LEFT:
        return VK_NUMPAD0 + 4;
    case VK_UP:
        return VK_NUMPAD0 + 8;
    case VK_RIGHT:
        return VK_NUMPAD0 + 6;
    case VK_DOWN:
        return VK_NUMPAD0 + 2;
    case VK_INSERT:
        return VK_NUMPAD0;
    case VK_DELETE:
        return VK_DECIMAL;
    default:
        return Key;
    }
}

// The keypad's Enter, told apart from the main Return key.
constexpr WORD KeypadEnterCode = 0x2B;

// These shorthands drive the design-time and loading branches below. Design time gets default text
// and no port traffic, and loading defers capture and font work.
bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}
bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csLoading);
}

} // namespace

// The built-in TTY emulator is created and made current before anything else, so FEmulator has a
// value from construction on. The beat timer ticks every 100 ms, the step tmBeat adds to its blink
// and lazy counters.
TVxCustomTerminal::TVxCustomTerminal(TComponent* AOwner)
    : TVexBaseWinControl(AOwner), FCanvas(new TControlCanvas(this)), FTTYEmulator(new TVxTTYEmulator(nullptr)),
      FEmulator(FTTYEmulator), FBeat(new TTimer(nullptr)) {
    // Marks the built-in emulator as belonging to the terminal; the destructor deletes it.
    FTTYEmulator->FOwnedByTerminal = true;
    FTTYEmulator->teSetTerminal(this);
    // The timer stays off until CreateHandle, because its work needs a window.
    FBeat->SetEnabled(false);
    FBeat->SetInterval(100);
    FBeat->OnTimer = TNotifyEvent::Bind<&TVxCustomTerminal::tmBeat>(this);
    // With WM_ERASEBKGND answered as done, PaintWindow covers the whole client itself: margins
    // with the colour, the text area through the emulator.
    ControlStyle.Include(csOpaque);
    SetColor(0);
    Font()->SetName("Terminal");
    Font()->SetSize(9);
    Font()->SetColor(0xC0C0C0);
    SetBounds(Left(), Top(), 300, 200);
    // FActive starts out false, so this call takes effect. With no port bound yet it only marks an
    // attach as pending.
    tmSetActive(true);
}

// Teardown order: capture closed, the external emulator unlinked, and the port handler
// deregistered while the dispatcher is still known. The timer is deleted before DestroyHandle,
// whose FBeat check then skips it. The TTY emulator and the canvas go last, since DestroyHandle
// still reaches the current emulator's buffer.
TVxCustomTerminal::~TVxCustomTerminal() {
    Destroying();
    StopCapture();
    if (FEmulator != FTTYEmulator) UnlinkEmulator();
    RemoveLink(this);
    tmDetachFromComPort();
    // The port outlives us: it must not go on naming us as the terminal that answers for it.
    if (FComPort && FComPort->Terminal() == this) FComPort->SetTerminal(nullptr);
    delete FBeat;
    FBeat = nullptr;
    DestroyHandle();
    delete FTTYEmulator;
    FTTYEmulator = nullptr;
    FEmulator = nullptr;
    delete FCanvas;
    FCanvas = nullptr;
}

// --- Sizes kept by the buffer --------------------------------------------------------------------

TVxTerminalBuffer* TVxCustomTerminal::tmBuffer() const {
    // Null only when the current emulator has no buffer. The size getters then give 0, and the
    // cell accessors give defaults or do nothing.
    return FEmulator ? FEmulator->Buffer() : nullptr;
}

int TVxCustomTerminal::Columns() const {
    const TVxTerminalBuffer* b = tmBuffer();
    return b ? b->ColCount() : 0;
}

int TVxCustomTerminal::Rows() const {
    const TVxTerminalBuffer* b = tmBuffer();
    return b ? b->RowCount() : 0;
}

int TVxCustomTerminal::ScrollbackRows() const {
    const TVxTerminalBuffer* b = tmBuffer();
    return b ? b->SVRowCount() : 0;
}

void TVxCustomTerminal::tmSetColumns(int Value) {
    // Ignores non-positive or unchanged values, and does nothing without a buffer. The selection
    // is dropped before the buffer changes shape, because its cells would move. The view returns
    // to column 1 and row 1, since the old origin may lie past the new width.
    if (Value <= 0 || Value == Columns() || !tmBuffer()) return;
    CancelSelection();
    tmBuffer()->tbSetColCount(Value);
    FOriginCol = FOriginRow = 1;
    tmCalcExtent();
    Invalidate();
}

void TVxCustomTerminal::tmSetRows(int Value) {
    // Unlike the column setter, this keeps the origin; tmCalcExtent recomputes visible and whole
    // rows for the new height.
    if (Value <= 0 || Value == Rows() || !tmBuffer()) return;
    CancelSelection();
    tmBuffer()->tbSetRowCount(Value);
    tmCalcExtent();
    Invalidate();
}

void TVxCustomTerminal::tmSetScrollbackRows(int Value) {
    // The value goes to the buffer even when it is unchanged; the selection is cancelled only on a
    // real change.
    if (Value <= 0 || !tmBuffer()) return;
    if (Value != ScrollbackRows()) CancelSelection();
    tmBuffer()->tbSetSVRowCount(Value);
}

// --- Simple properties ---------------------------------------------------------------------------

void TVxCustomTerminal::tmSetBlinkTime(int Value) {
    // Zero or less turns blinking off, and positive values are raised to at least 250 ms, so 100
    // becomes 250. tmBeat toggles the phase once the elapsed time exceeds the blink time; with 500
    // that is every sixth tick, 600 ms.
    if (Value <= 0)
        FBlinkTime = 0;
    else
        FBlinkTime = std::max(Value, 250);
}

void TVxCustomTerminal::tmSetLazyByteDelay(int Value) {
    // Values outside 1..1024 are ignored and the previous delay stays. tmBeat compares this
    // against the bytes received since the last lazy paint.
    if (Value >= 1 && Value <= 1024) FLazyByteDelay = Value;
}

void TVxCustomTerminal::tmSetLazyTimeDelay(int Value) {
    // Values outside 1..1000 are ignored. FLazyTime grows by 100 per tick and must exceed this, so
    // a delay of 100 lets the second tick paint.
    if (Value >= 1 && Value <= 1000) FLazyTimeDelay = Value;
}

void TVxCustomTerminal::tmSetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    // CreateParams turns the style into window border bits, so only a new window shows the change.
    RecreateWnd();
}

void TVxCustomTerminal::tmSetCursorType(TVxCursorType Value) {
    if (Value == FCursorType) return;
    FCursorType = Value;
    // A focused control gets the new shape at once, also when it had no caret (ctNone).
    tmFreeCaret();
    if (HandleAllocated() && Focused()) tmMakeCaret();
}

void TVxCustomTerminal::tmSetMouseSelect(bool Value) {
    if (Value == FMouseSelect) return;
    FMouseSelect = Value;
    // A drag in progress stops; turning selection off also clears the highlighted cells.
    FSelecting = false;
    if (!Value) HideSelection();
}

void TVxCustomTerminal::tmSetFollowCursor(bool Value) {
    FFollowCursor = Value;
    // Turning following on scrolls to the cursor at once instead of waiting for the next cursor
    // move.
    if (Value) tmFollowCursor();
}

void TVxCustomTerminal::tmSetScrollback(bool Value) {
    if (Value == FScrollback) return;
    FScrollback = Value;
    // With history off, the view may not start above row 1, so a view showing history rows moves
    // back to the first screen row.
    if (!Value && FOriginRow < 1) tmSetOriginRow(1);
    // Scrollback changes VertBarNeeded and the vertical range, so the bars are refreshed without
    // recreating the window.
    RecreateForBars();
}

void TVxCustomTerminal::tmSetAutoScrollback(bool Value) {
    FAutoScrollback = Value;
    RecreateForBars();
}

void TVxCustomTerminal::tmSetHideScrollbars(bool Value) {
    if (Value == FHideScrollbars) return;
    FHideScrollbars = Value;
    RecreateForBars();
}

#if VX_TERMINAL_CELL_PADDING
// Re-measuring recomputes the cell size and extent. Without a window, CreateHandle does this
// later.
void TVxCustomTerminal::tmSetCharHPadding(int Value) {
    FCharHPadding = Value;
    if (HandleAllocated()) tmGetFontInfo();
}

void TVxCustomTerminal::tmSetCharVPadding(int Value) {
    FCharVPadding = Value;
    if (HandleAllocated()) tmGetFontInfo();
}
#endif

// At least one pixel, so the cell divisions in extent, scroll, caret and mouse code never divide
// by zero, for example when no text metrics could be read.
int TVxCustomTerminal::GetTotalCharWidth() const {
    return std::max(FCharWidth + FCharHPadding, 1);
}

int TVxCustomTerminal::GetTotalCharHeight() const {
    return std::max(FCharHeight + FCharVPadding, 1);
}

// --- Operations ----------------------------------------------------------------------------------

void TVxCustomTerminal::Clear() {
    // Clears through the emulator, which owns the buffer, then repaints the whole control.
    FEmulator->teClear();
    Invalidate();
}

void TVxCustomTerminal::ClearAll() {
    FEmulator->teClearAll();
    Invalidate();
}

void TVxCustomTerminal::WriteChar(char C) {
    // Written text takes the same queued path as port data, so it is shown when TermStuffMsg is
    // handled, not during this call.
    QueueBytes(&C, 1, csWriteChar);
}

void TVxCustomTerminal::WriteString(const std::string& S) {
    if (!S.empty()) QueueBytes(S.data(), static_cast<DWORD>(S.size()), csWriteChar);
}

// The lock covers only the append, because tmTriggerHandler and ApwTermStuff use the same queue
// under FQueueLock. The message is posted after unlocking. Without a window the bytes wait, and
// CreateHandle posts for them once a handle exists.
void TVxCustomTerminal::QueueBytes(const char* Data, DWORD Count, TVxCharSource Source) {
    {
        TCriticalSectionLock hold(FQueueLock);
        FQueue.Put(Data, Count);
    }
    // Without a window yet, the bytes wait for it.
    if (HandleAllocated()) PostMessage(Handle(), TermStuffMsg, Source, 0);
}

// Row goes to the buffer's line accessor, which may return null. Col is 1-based and checked
// against Columns(), so column 80 of 80 gives element 79 and column 0 or 81 gives null. The
// getters then return their defaults and the setters do nothing.
template <class T> T* TVxCustomTerminal::CellPtr(T* (TVxTerminalBuffer::*Line)(int), int Row, int Col) {
    TVxTerminalBuffer* b = tmBuffer();
    T* p = b ? (b->*Line)(Row) : nullptr;
    return p && Col >= 1 && Col <= Columns() ? p + (Col - 1) : nullptr;
}

// Turns the caller's row into the buffer's internal row and the 1-based columns into 0-based ones.
// The buffer then marks that one-row area for repaint, with the same row as top and bottom.
void TVxCustomTerminal::InvalidateCells(int Row, int FirstCol, int LastCol) {
    TVxTerminalBuffer* b = tmBuffer();
    if (!b) return;
    const int r = b->tbCvtToInternalRow(Row, true);
    b->tbInvalidateRect(r, FirstCol - 1, LastCol - 1, r);
}

TVxTerminalCharAttrs TVxCustomTerminal::tmGetAttributes(int Row, int Col) {
    const BYTE* p = CellPtr(&TVxTerminalBuffer::GetLineAttrPtr, Row, Col);
    return p ? ByteToCharAttrs(*p) : TVxTerminalCharAttrs{};
}

void TVxCustomTerminal::tmSetAttributes(int Row, int Col, TVxTerminalCharAttrs Value) {
    if (BYTE* p = CellPtr(&TVxTerminalBuffer::GetLineAttrPtr, Row, Col)) {
        *p = CharAttrsToByte(Value);
        InvalidateCells(Row, Col, Col);
    }
}

BYTE TVxCustomTerminal::tmGetCharSet(int Row, int Col) {
    const BYTE* p = CellPtr(&TVxTerminalBuffer::GetLineCharSetPtr, Row, Col);
    return p ? *p : 0;
}

void TVxCustomTerminal::tmSetCharSet(int Row, int Col, BYTE Value) {
    if (BYTE* p = CellPtr(&TVxTerminalBuffer::GetLineCharSetPtr, Row, Col)) {
        *p = Value;
        InvalidateCells(Row, Col, Col);
    }
}

TColor TVxCustomTerminal::tmGetForeColor(int Row, int Col) {
    const TColor* p = CellPtr(&TVxTerminalBuffer::GetLineForeColorPtr, Row, Col);
    return p ? *p : 0xFFFFFF;
}

void TVxCustomTerminal::tmSetForeColor(int Row, int Col, TColor Value) {
    if (TColor* p = CellPtr(&TVxTerminalBuffer::GetLineForeColorPtr, Row, Col)) {
        *p = Value;
        InvalidateCells(Row, Col, Col);
    }
}

TColor TVxCustomTerminal::tmGetBackColor(int Row, int Col) {
    const TColor* p = CellPtr(&TVxTerminalBuffer::GetLineBackColorPtr, Row, Col);
    return p ? *p : 0;
}

void TVxCustomTerminal::tmSetBackColor(int Row, int Col, TColor Value) {
    if (TColor* p = CellPtr(&TVxTerminalBuffer::GetLineBackColorPtr, Row, Col)) {
        *p = Value;
        InvalidateCells(Row, Col, Col);
    }
}

// Works only for single-byte buffers; a wide-character buffer gives an empty string. Exactly
// Columns() bytes are taken, trailing blanks and any zero bytes included.
std::string TVxCustomTerminal::tmGetLine(int Row) {
    TVxTerminalBuffer* b = tmBuffer();
    if (!b || b->UseWideChars()) return {};
    const auto* p = static_cast<const char*>(b->GetLineCharPtr(Row));
    return p ? std::string(p, static_cast<std::size_t>(Columns())) : std::string();
}

// Value is cut or space-padded to exactly Columns(), so the copy stays within the row and clears
// what was there. For example, "ok" on an 80-column row writes "ok" and 78 spaces. Attributes and
// colours stay as they were.
void TVxCustomTerminal::tmSetLine(int Row, const std::string& Value) {
    TVxTerminalBuffer* b = tmBuffer();
    if (!b || b->UseWideChars()) return;
    auto* p = static_cast<char*>(b->GetLineCharPtr(Row));
    if (!p) return;
    std::string line = Value.substr(0, static_cast<std::size_t>(Columns()));
    line.resize(static_cast<std::size_t>(Columns()), ' ');
    std::memcpy(p, line.data(), line.size());
    InvalidateCells(Row, 1, Columns());
}

// --- Emulator -----------------------------------------------------------------------------------

void TVxCustomTerminal::UnlinkEmulator() {
    // The built-in emulator is never unlinked. An external one gives up the window handle on its
    // buffer, leaves the link list and forgets the terminal, and the TTY emulator becomes current;
    // registering a buffer with the window is left to LinkEmulator.
    TVxTerminalEmulator* old = FEmulator;
    if (old == FTTYEmulator) return;
    if (old->Buffer()) old->Buffer()->DeregisterTerminalHandle();
    RemoveLink(this);
    old->FTerminal = nullptr;
    FEmulator = FTTYEmulator;
}

// An external emulator is recorded in the link list and asked for a free notification, so
// Notification hears of its destruction. The built-in one is not recorded. Either way, a buffer
// gets the window handle when a window exists.
void TVxCustomTerminal::LinkEmulator(TVxTerminalEmulator* Emu) {
    FEmulator = Emu;
    if (Emu != FTTYEmulator) {
        Links().emplace_back(this, Emu);
        Emu->FTerminal = this;
        Emu->FreeNotification(this);
    }
    if (HandleAllocated() && Emu->Buffer()) Emu->Buffer()->RegisterTerminalHandle(Handle());
}

// Null selects the built-in emulator. The beat is stopped so no blink or lazy paint runs
// mid-switch. The outgoing buffer's history, rows and columns are read before unlinking, then
// copied into the incoming buffer, so an 80x24 screen with 200 history rows keeps that shape.
void TVxCustomTerminal::tmSetEmulator(TVxTerminalEmulator* Value) {
    if (!Value) Value = FTTYEmulator;
    if (!FEmulator || Value == FEmulator) return;
    FBeat->SetEnabled(false);
    CancelSelection();
    // An emulator without a buffer shows nothing and keeps no sizes; the next one keeps its own.
    const TVxTerminalBuffer* old = FEmulator->Buffer();
    const int history = old ? old->SVRowCount() : 0, rows = old ? old->RowCount() : 0,
              cols = old ? old->ColCount() : 0;
    UnlinkEmulator();
    // A terminal has one external emulator, an emulator one terminal.
    if (Value != FTTYEmulator && Value->FTerminal && Value->FTerminal != this) Value->FTerminal->tmSetEmulator(nullptr);
    LinkEmulator(Value);
    // Sizes are copied only when both buffers exist; an emulator without a buffer has none to
    // give.
    if (TVxTerminalBuffer* b = Value->Buffer(); b && old) {
        b->tbSetSVRowCount(history);
        b->tbSetRowCount(rows);
        b->tbSetColCount(cols);
    }
    // The new emulator may draw with fonts of its own: the cell fits them all.
    if (HandleAllocated()) tmGetFontInfo();
    // The beat runs again only if a window exists, as in CreateHandle.
    FBeat->SetEnabled(HandleAllocated());
    if (Designing(this)) tmDrawDefaultText();
    Invalidate();
}

// Fills the design-time screen. One empty line per history row pushes the text past the
// scrollback, then each screen row gets a two-digit numbered line. For a VT100 emulator, each line
// first resets attributes and picks colour code 31 + (row-1) mod 7, so row 1 uses 31, row 7 uses
// 37 and row 8 wraps back to 31. The last row ends with a carriage return only, with no line feed
// after it.
void TVxCustomTerminal::tmDrawDefaultText() {
    TVxTerminalBuffer* b = FEmulator->Buffer();
    if (!b) return;
    const bool vt100 = dynamic_cast<TVxVT100Emulator*>(FEmulator) != nullptr;
    std::string text;
    for (int i = 0; i < ScrollbackRows(); ++i) text += "\r\n";
    for (int row = 1; row <= Rows(); ++row) {
        const std::string end = row < Rows() ? "\r\n" : "\r";
        if (vt100)
            text += Format("\033[0;%dmDesign mode; line %.2d", {31 + (row - 1) % 7, row}) + end;
        else
            text += Format("Design mode; line %.2d", {row}) + end;
    }
    FEmulator->ProcessBlock(text.data(), static_cast<int>(text.size()), csWriteChar);
    Invalidate();
}

// --- Port binding --------------------------------------------------------------------------------

void TVxCustomTerminal::tmSetActive(bool Value) {
    // Any change clears the pending flag first. With a port, design time changes only the flag;
    // otherwise attaching or detaching follows. With no port, activating only marks an attach as
    // pending, for a later PortOpenMsg to act on.
    if (Value == FActive) return;
    FAttachPending = false;
    FActive = Value;
    if (FComPort) {
        if (Designing(this)) return;
        if (Value)
            tmAttachToComPort();
        else
            tmDetachFromComPort();
    } else if (Value) {
        FAttachPending = true;
    }
}

// The attach runs from a posted message, after the current handling and possibly after the port
// has finished loading. Without a window only the pending flag records it.
void TVxCustomTerminal::tmAttachToComPort() {
    FAttachPending = true;
    if (HandleAllocated()) PostMessage(Handle(), TermWaitForPortMsg, 0, 0);
}

// A re-entry guard clears FInAttach on every return. While the port is still loading, the message
// is posted again and the wait repeats.
void TVxCustomTerminal::AwpWaitForPort() {
    if (FInAttach || !FComPort) return;
    FInAttach = true;
    struct Guard {
        bool& f;
        ~Guard() { f = false; }
    } guard{FInAttach};
    if (Loading(FComPort)) {
        PostMessage(Handle(), TermWaitForPortMsg, 0, 0);
        return;
    }
    // A handler already registered, or a port that neither opens by itself nor is open, ends the
    // attempt. The attach then stays pending for as long as the terminal is active.
    if (FHandlerRegistered || (!FComPort->AutoOpen() && !FComPort->Open())) {
        FAttachPending = FActive;
        return;
    }
    FAttachPending = false;
    // Reaching this line means the port auto-opens or is already open, so only an auto-opening,
    // closed port is opened here.
    if (!FComPort->Open()) FComPort->SetOpen(true);
    // An inactive terminal leaves the port open but registers no handler.
    if (!FActive) return;
    TVexBaseDispatcher* d = FComPort->GetDispatcher();
    if (!d) return;
    // The trigger handler posts to FNotifyWindow rather than reading Handle(), so the handle is
    // stored here. The dispatcher is published only after the handler is registered.
    FNotifyWindow = Handle();
    d->RegisterEventTriggerHandler(TVexNotifyEvent::Bind<&TVxCustomTerminal::tmTriggerHandler>(this));
    FDispatcher = d;
    FHandlerRegistered = true;
    // What loading does for the screen; the capture mode was applied once, when the form loaded,
    // and a capture goes on across a close and reopen of the port.
    tmLoadScreen();
}

// Does nothing unless a handler is registered. The dispatcher is swapped out first, so
// tmTriggerHandler finds null and reads no more. The handler is deregistered only while the port
// is open with that same dispatcher. An active terminal stays pending, ready for the next
// PortOpenMsg.
void TVxCustomTerminal::tmDetachFromComPort() {
    if (!FHandlerRegistered) return;
    FHandlerRegistered = false;
    TVexBaseDispatcher* d = FDispatcher.exchange(nullptr);
    // A closed port is not opened again only to be left.
    if (FComPort && d && FComPort->Open() && FComPort->GetDispatcher() == d)
        d->DeregisterEventTriggerHandler(TVexNotifyEvent::Bind<&TVxCustomTerminal::tmTriggerHandler>(this));
    if (FActive) FAttachPending = true;
}

// wParam carries the number of available bytes; other messages and zero counts are ignored. Room
// is reserved and committed only after GetBlock succeeds, under the same lock as QueueBytes and
// ApwTermStuff, so blocks never interleave. The window is told after unlocking, with csPort as the
// source.
void TVxCustomTerminal::tmTriggerHandler(UINT Msg, UINT wParam, int) {
    if (Msg != TriggerAvailMsg || wParam == 0) return;
    TVexBaseDispatcher* d = FDispatcher.load();
    if (!d) return;
    bool got = false;
    {
        TCriticalSectionLock hold(FQueueLock);
        char* into = FQueue.Reserve(wParam);
        // A failed read leaves the reserved room unused: it is never taken for data.
        if (d->GetBlock(into, wParam) >= 0) {
            FQueue.Advance(wParam);
            got = true;
        }
    }
    if (got) PostMessage(FNotifyWindow, TermStuffMsg, csPort, 0);
}

// Without a window only the association changes. The old port stops naming this terminal, and the
// new one gets a free notification and takes this terminal if it has none. With a window, the old
// port is also detached and loses this handle as a user. The new port registers the handle, and an
// active terminal starts an attach.
void TVxCustomTerminal::tmSetComPort(TVexCustomComPort* Value) {
    if (Value == FComPort) return;
    if (!HandleAllocated()) {
        if (FComPort && FComPort->Terminal() == this) FComPort->SetTerminal(nullptr);
        FComPort = Value;
        if (FComPort) {
            FComPort->FreeNotification(this);
            if (!FComPort->Terminal()) FComPort->SetTerminal(this);
        }
        return;
    }
    if (FComPort) {
        tmDetachFromComPort();
        FComPort->DeregisterUser(Handle());
        if (FComPort->Terminal() == this) FComPort->SetTerminal(nullptr);
    }
    FComPort = Value;
    if (FComPort) {
        FComPort->FreeNotification(this);
        FComPort->RegisterUserEx(Handle());
        if (!FComPort->Terminal()) FComPort->SetTerminal(this);
        if (FActive) tmAttachToComPort();
    }
}

// The constructor sets the colour, the font and the capture file name, so a new terminal differs
// from what the filer assumes of one: the parent's colour and font, the class library's colour and
// font colour, an empty file name. Those values are written too.
void TVxCustomTerminal::DefineProperties(TFiler* Filer) {
    TVexBaseWinControl::DefineProperties(Filer);
    DefineExplicitDefaults(Filer, this, {"CaptureFile", "Color", "Font.Color", "ParentColor", "ParentFont"});
}

// When the linked external emulator is removed, its buffer releases the window and the TTY
// emulator takes over and is registered again. When the port is removed, every port reference is
// dropped without calling into it and the terminal becomes inactive. On insertion, an emulator is
// adopted only while the built-in one is in use, and a port only if none is bound.
void TVxCustomTerminal::Notification(TComponent* AComponent, TOperation Operation) {
    TVexBaseWinControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) {
        if (FEmulator && AComponent == FEmulator && FEmulator != FTTYEmulator) {
            if (FEmulator->Buffer()) FEmulator->Buffer()->DeregisterTerminalHandle();
            RemoveLink(this);
            FEmulator = FTTYEmulator;
            if (HandleAllocated()) FTTYEmulator->Buffer()->RegisterTerminalHandle(Handle());
            Invalidate();
        }
        if (AComponent == FComPort) {
            FHandlerRegistered = false;
            FDispatcher.store(nullptr);
            FActive = false;
            FComPort = nullptr;
        }
    } else {
        if (auto* e = dynamic_cast<TVxTerminalEmulator*>(AComponent); e && FEmulator == FTTYEmulator && e != FTTYEmulator)
            tmSetEmulator(e);
        if (auto* p = dynamic_cast<TVexCustomComPort*>(AComponent); p && !FComPort) tmSetComPort(p);
    }
}

// --- Window --------------------------------------------------------------------------------------

void TVxCustomTerminal::CreateParams(TCreateParams& Params) {
    // Bars follow the Needed tests. A single border becomes a client edge under Ctl3D and a plain
    // border otherwise, which is why CM_CTL3DCHANGED recreates the window.
    TVexBaseWinControl::CreateParams(Params);
    if (HorzBarNeeded()) Params.Style |= WS_HSCROLL;
    if (VertBarNeeded()) Params.Style |= WS_VSCROLL;
    if (FBorderStyle == bsSingle) {
        if (Ctl3D)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
}

// A caret left from an earlier window is freed first. With no port bound, the first port component
// on the parent form is bound. With a port, outside design, the new handle is registered as a user
// and an active terminal attaches. Bytes queued before the window existed are announced under the
// queue lock.
void TVxCustomTerminal::CreateHandle() {
    tmFreeCaret();
    TVexBaseWinControl::CreateHandle();
    if (!FComPort) {
        if (TCustomForm* form = GetParentForm(this))
            for (int i = 0; i < form->ComponentCount(); ++i)
                if (auto* p = dynamic_cast<TVexCustomComPort*>(form->Components(i))) {
                    tmSetComPort(p);
                    break;
                }
    } else if (!Designing(this)) {
        FComPort->RegisterUserEx(Handle());
        if (FActive) tmAttachToComPort();
    }
    tmGetFontInfo();
    FBeat->SetEnabled(true);
    if (Designing(this)) tmDrawDefaultText();
    if (TVxTerminalBuffer* b = tmBuffer()) b->RegisterTerminalHandle(Handle());
    TCriticalSectionLock hold(FQueueLock);
    if (FQueue.Count() > 0) PostMessage(Handle(), TermStuffMsg, csWriteChar, 0);
}

// Undoes CreateHandle's registrations while the handle is still valid. The beat stops, and
// FNotifyWindow is cleared so it names no window.
void TVxCustomTerminal::DestroyHandle() {
    if (HandleAllocated()) {
        tmDetachFromComPort();
        if (FComPort) FComPort->DeregisterUser(Handle());
        if (FEmulator && FEmulator->Buffer()) FEmulator->Buffer()->DeregisterTerminalHandle();
    }
    if (FBeat) FBeat->SetEnabled(false);
    tmFreeCaret();
    FNotifyWindow = 0;
    TVexBaseWinControl::DestroyHandle();
}

// Re-measures the font and puts the buffer's cursor row at 1. It runs after loading and after each
// attach.
void TVxCustomTerminal::tmLoadScreen() {
    tmGetFontInfo();
    if (TVxTerminalBuffer* b = tmBuffer()) b->tbSetRow(1);
}

// While loading, tmSetCapture only stored the mode. Resetting it to off and applying it again, now
// that CaptureFile has been read too, makes a stored cmOn or cmAppend open the file.
void TVxCustomTerminal::Loaded() {
    TVexBaseWinControl::Loaded();
    tmLoadScreen();
    if (const TVxCaptureMode stored = FCapture; stored != cmOff) {
        FCapture = cmOff;
        tmSetCapture(stored);
    }
}

// Shows or hides each bar on the existing window and then refreshes the ranges. tmCalcExtent runs
// first, because it can change both bar wishes.
void TVxCustomTerminal::RecreateForBars() {
    if (!HandleAllocated()) return;
    tmCalcExtent();
    const bool h = HorzBarNeeded(), v = VertBarNeeded();
    ShowScrollBar(Handle(), SB_HORZ, h);
    ShowScrollBar(Handle(), SB_VERT, v);
    UpdateScrollBars();
}

// --- Receiving -----------------------------------------------------------------------------------

template <class F> void TVxCustomTerminal::PaintCells(F&& paint) {
    // Paints outside WM_PAINT. The caret is hidden and drawing is clipped to the visible cells; 80
    // columns of 8-pixel cells clip at x 640. The device context is restored even if the painter
    // throws, and the caret is shown again in either case.
    if (!HandleAllocated()) return;
    tmHideCaret();
    TCanvas* c = FCanvas;
    const int saved = SaveDC(c->Handle());
    IntersectClipRect(c->Handle(), 0, 0, FVisibleCols * GetTotalCharWidth(), FVisibleRows * GetTotalCharHeight());
    try {
        paint();
    } catch (...) {
        RestoreDC(c->Handle(), saved);
        tmShowCaret();
        throw;
    }
    RestoreDC(c->Handle(), saved);
    tmPositionCaret();
    tmShowCaret();
}

void TVxCustomTerminal::ApwTermStuff(TVxCharSource Source) {
    // A handler that pumps may bring the next message here while a block is still being processed;
    // the block in progress takes what arrives meanwhile, so bytes keep their order.
    if (FInTermStuff) return;
    FInTermStuff = true;
    struct Guard {
        bool& f;
        ~Guard() { f = false; }
    } guard{FInTermStuff};
    // Loops until the queue is empty. Each round copies everything queued under the lock and
    // clears it, so producers wait only for that copy, and bytes queued meanwhile are taken by the
    // next round.
    for (;;) {
        {
            TCriticalSectionLock hold(FQueueLock);
            const DWORD n = FQueue.Count();
            if (n == 0) return;
            FTaken.assign(FQueue.Peek(n), n);
            FQueue.Clear();
        }
        const int n = static_cast<int>(FTaken.size());
        // Raw bytes are recorded before the emulator sees them. Only cmOn is tested, because
        // outside loading tmSetCapture stores any non-off mode as cmOn.
        if (FCapture == cmOn && FCaptureStream) FCaptureStream->WriteBuffer(FTaken.data(), n);
        const std::string block = std::move(FTaken);
        FEmulator->ProcessBlock(block.data(), n, Source);
        // Without lazy display, each block is painted at once. With it, only the byte count grows,
        // and tmBeat decides when to paint.
        if (!FUseLazyDisplay && FEmulator->teGetNeedsUpdate()) PaintCells([this] { FEmulator->LazyPaint(); });
        FLazyBytes += static_cast<DWORD>(n);
    }
}

// Runs every 100 ms once a window exists and does three independent jobs: drag auto-scroll, the
// blink phase, and lazy painting.
void TVxCustomTerminal::tmBeat(TObject*) {
    if (!HandleAllocated()) return;
    if (FSelecting) {
        // A drag past an edge keeps scrolling the view while the pointer stays there, so the
        // selection can reach what the window does not show.
        POINT screen{};
        GetCursorPos(&screen);
        const TPoint at = ScreenToClient(TPoint(screen.x, screen.y));
        const TRect client = ClientRect();
        if (HorzBarNeeded()) {
            if (at.X < 0)
                Perform(WM_HSCROLL, SB_LINELEFT, 0);
            else if (at.X >= client.Width())
                Perform(WM_HSCROLL, SB_LINERIGHT, 0);
        }
        if (at.Y < 0)
            Perform(WM_VSCROLL, SB_LINEUP, 0);
        else if (at.Y >= client.Height())
            Perform(WM_VSCROLL, SB_LINEDOWN, 0);
        // A move at the current pointer position extends the selection after the view scrolled,
        // even while the mouse stays still.
        MouseMove(TShiftState{ssLeft}, at.X, at.Y);
    }
    // Elapsed time counts in 100 ms steps and resets after each toggle. Only emulators reporting
    // blinking text are repainted.
    if (FBlinkTime > 0) {
        FBlinkElapsed += 100;
        if (FBlinkElapsed > FBlinkTime) {
            FBlinkPhase ^= 1;
            FBlinkElapsed = 0;
            if (FEmulator->HasBlinkingText()) PaintCells([this] { FEmulator->BlinkPaint(FBlinkPhase); });
        }
    }
    // Paints once more than FLazyTimeDelay ms or FLazyByteDelay bytes have built up and the
    // emulator has pending changes. Both counters reset only after a paint. With 100 ms and 200
    // bytes, 300 bytes arriving in one tick paint at that tick.
    if (FUseLazyDisplay) {
        FLazyTime += 100;
        if ((FLazyTime > FLazyTimeDelay || FLazyBytes > static_cast<DWORD>(FLazyByteDelay)) &&
            FEmulator->teGetNeedsUpdate()) {
            PaintCells([this] { FEmulator->LazyPaint(); });
            FLazyTime = 0;
            FLazyBytes = 0;
        }
    }
}

// --- Capture -------------------------------------------------------------------------------------

void TVxCustomTerminal::StopCapture() {
    // Releasing the stream object closes the capture file.
    FCaptureStream.reset();
}

// Appending opens the existing file for reading and writing and seeks to its end. Otherwise the
// file is opened with fmCreate.
void TVxCustomTerminal::StartCapture(bool Append) {
    if (Append) {
        FCaptureStream = std::make_unique<TFileStream>(FCaptureFile, fmOpenReadWrite);
        FCaptureStream->Seek(0, TSeekOrigin::soEnd);
    } else {
        FCaptureStream = std::make_unique<TFileStream>(FCaptureFile, fmCreate);
    }
}

void TVxCustomTerminal::tmSetCapture(TVxCaptureMode Value) {
    // Read from a stream, the mode waits for Loaded, when the capture file's name has been read too.
    if (Loading(this)) {
        FCapture = Value;
        return;
    }
    // Asking for the current mode, or for cmAppend while already capturing, keeps the file as it
    // is. An empty name gets a fixed default. At design time the mode is recorded but no file
    // opens, and any non-off mode is stored as cmOn.
    if (Value == FCapture || (Value == cmAppend && FCapture == cmOn)) return;
    if (FCapture == cmOn) StopCapture();
    if (FCaptureFile.empty()) FCaptureFile = "VEXOTERM.CAP";
    if (Value != cmOff && !Designing(this)) StartCapture(Value == cmAppend);
    FCapture = Value == cmOff ? cmOff : cmOn;
}

// Changing the name while capturing closes the old file and starts the new one with cmOn, which
// creates it rather than appending. While loading, or when not capturing, only the name is kept.
void TVxCustomTerminal::tmSetCaptureFile(const std::string& Value) {
    if (Value == FCaptureFile) return;
    if (FCapture == cmOn && !Loading(this)) {
        tmSetCapture(cmOff);
        FCaptureFile = Value;
        tmSetCapture(cmOn);
    } else {
        FCaptureFile = Value;
    }
}

// --- Font, extent, scroll bars -------------------------------------------------------------------

void TVxCustomTerminal::tmGetFontInfo() {
    // Measures on a memory DC compatible with the screen, so it works before a window exists. The
    // cell is as high as the tallest font plus its external leading; fonts 16 and 18 high give 18.
    // Each mapped font copies the control's font, takes the mapped face unless that is the default
    // name, and uses DEFAULT_CHARSET.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRIC tm;
    FCharHeight = 0;
    FCharWidth = 0;
    auto measure = [&] {
        if (GetTextMetrics(dc, &tm)) {
            FCharHeight = std::max(FCharHeight, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
            FCharWidth = tm.tmMaxCharWidth;
        }
    };
    TVxCharSetMapping* sets = FEmulator ? FEmulator->CharSetMap() : nullptr;
    if (!sets) {
        measure();
    } else {
        // Every font the character sets draw with, in the map's order; the cell is as high as the
        // highest and as wide as the last.
        TStringList names;
        sets->GetFontNames(&names);
        TFont font;
        for (int i = 0; i < names.Count(); ++i) {
            font.Assign(Font());
            if (names.Strings(i) != VxDefaultFontName) font.SetName(names.Strings(i));
            font.SetCharset(DEFAULT_CHARSET);
            SelectObject(dc, font.Handle());
            measure();
        }
        // The control's font is selected again before the temporary TFont is destroyed at the end
        // of the block, so that font is no longer selected in the DC.
        SelectObject(dc, Font()->Handle());
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    // Extent and repaint need a client area, so they wait for a window.
    if (HandleAllocated()) {
        tmCalcExtent();
        Invalidate();
    }
}

// With HideScrollbars, a bar shows only while the cursor is outside the whole cells in that
// direction. Otherwise it follows FWantHorzBar, which tmCalcExtent sets.
bool TVxCustomTerminal::HorzBarNeeded() const {
    return (FWantHorzBar && !FHideScrollbars) || (FHideScrollbars && FCursorOutsideH);
}

// The vertical bar is also needed while scrollback is on and the history is larger than the
// screen, for example 200 history rows against 24 screen rows.
bool TVxCustomTerminal::VertBarNeeded() const {
    return (FWantVertBar && !FHideScrollbars) || (ScrollbackRows() > Rows() && FScrollback) ||
           (FHideScrollbars && FCursorOutsideV);
}

// The first row the view may start at. With scrollback on, or no vertical bar wanted, it reaches
// back through the history: 24 rows and 200 history rows give -175. Otherwise it is 1.
int TVxCustomTerminal::LowestOriginRow() const {
    return (!FWantVertBar || FScrollback) ? Rows() - ScrollbackRows() + 1 : 1;
}

// Visible counts round partial cells up and whole counts round down, and both are capped by what
// lies past the origin. A 645-pixel client with 8-pixel cells, at origin 1 of 80 columns, gives 80
// visible and 80 whole columns; at origin 5 it gives 76 of each.
void TVxCustomTerminal::tmCalcExtent() {
    const TRect client = ClientRect();
    const int cw = GetTotalCharWidth(), ch = GetTotalCharHeight();
    FVisibleCols = std::min((client.Width() + cw - 1) / cw, Columns() - FOriginCol + 1);
    FWholeCols = std::min(client.Width() / cw, Columns() - FOriginCol + 1);
    FVisibleRows = std::min((client.Height() + ch - 1) / ch, Rows() - FOriginRow + 1);
    FWholeRows = std::min(client.Height() / ch, Rows() - FOriginRow + 1);
    // Bar wishes flip when whole cells stop fitting or fit again. A posted TermForceSizeMsg
    // applies the change later through RecreateForBars, which itself calls this method.
    if (HandleAllocated()) {
        if (client.Width() / cw < Columns() && !FWantHorzBar && !FHideScrollbars) {
            FWantHorzBar = true;
            PostMessage(Handle(), TermForceSizeMsg, 0, 0);
        } else if (client.Width() / cw >= Columns() && FWantHorzBar) {
            FWantHorzBar = false;
            PostMessage(Handle(), TermForceSizeMsg, 0, 0);
        }
        if (client.Height() / ch < Rows() && !FWantVertBar && !FHideScrollbars) {
            FWantVertBar = true;
            // No message is posted when the history is larger than the screen, the case in which
            // VertBarNeeded can already hold through scrollback.
            if (ScrollbackRows() <= Rows()) PostMessage(Handle(), TermForceSizeMsg, 0, 0);
        } else if (client.Height() / ch >= Rows() && FWantVertBar) {
            FWantVertBar = false;
            PostMessage(Handle(), TermForceSizeMsg, 0, 0);
        }
    }
    // The text rect is the cell area cut to the client. The right and bottom margins are the
    // leftover strips that PaintWindow fills with the background colour.
    FTextRect = Rect(0, 0, std::min(FVisibleCols * cw, client.Width()), std::min(FVisibleRows * ch, client.Height()));
    FRightMargin = Rect(FTextRect.Right, 0, client.Width(), FTextRect.Bottom);
    FBottomMargin = Rect(0, FTextRect.Bottom, client.Width(), client.Height());
    UpdateScrollBars();
}

// Positions are 0-based origins. The horizontal range is 0..Columns()-1, with a page of whole
// columns. The vertical range starts at the lowest origin minus one, -176 for 24 rows and 200
// history rows, and ends at Rows()-1.
void TVxCustomTerminal::UpdateScrollBars() {
    if (!HandleAllocated()) return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = Columns() - 1;
    si.nPage = static_cast<UINT>(std::max(FWholeCols, 0));
    si.nPos = FOriginCol - 1;
    SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
    si.nMin = (!FWantVertBar || FScrollback) ? Rows() - ScrollbackRows() : 0;
    si.nMax = Rows() - 1;
    si.nPage = static_cast<UINT>(std::max(FWholeRows, 0));
    si.nPos = FOriginRow - 1;
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
}

int TVxCustomTerminal::VertScrollPos() const {
    return FOriginRow - 1;
}

void TVxCustomTerminal::tmSetOriginCol(int Value) {
    // Clamped so the last page of whole cells still fits: 80 columns with 76 whole allow origins
    // 1..5. The window contents scroll by the change in pixels before the extent is recomputed.
    Value = std::clamp(Value, 1, std::max(Columns() - FWholeCols + 1, 1));
    if (Value == FOriginCol) return;
    const int delta = FOriginCol - Value;
    FOriginCol = Value;
    if (HandleAllocated()) ScrollWindow(Handle(), delta * GetTotalCharWidth(), 0, nullptr, nullptr);
    tmCalcExtent();
    tmPositionCaret();
}

void TVxCustomTerminal::tmSetOriginRow(int Value) {
    // The same clamp for rows, with the lowest origin from LowestOriginRow. With 24 rows, all 24
    // whole and 200 history rows under scrollback, the range is -175..1.
    Value = std::clamp(Value, LowestOriginRow(), std::max(Rows() - FWholeRows + 1, LowestOriginRow()));
    if (Value == FOriginRow) return;
    const int delta = FOriginRow - Value;
    FOriginRow = Value;
    if (HandleAllocated()) ScrollWindow(Handle(), 0, delta * GetTotalCharHeight(), nullptr, nullptr);
    tmCalcExtent();
    tmPositionCaret();
}

// The thumb position is read as the signed high word, so negative positions from a scrollback
// range stay negative. It is 0-based and becomes origin thumb+1. Unknown codes leave the view as
// it is.
void TVxCustomTerminal::DoScroll(UINT Msg, WPARAM WParam) {
    const int code = static_cast<int>(WParam & 0xFFFF);
    const int thumb = static_cast<std::int16_t>((WParam >> 16) & 0xFFFF);
    if (Msg == WM_HSCROLL) {
        int v = FOriginCol;
        switch (code) {
        case SB_LINELEFT:
            --v;
            break;
        case SB_LINERIGHT:
            ++v;
            break;
        case SB_PAGELEFT:
            v -= FWholeCols;
            break;
        case SB_PAGERIGHT:
            v += FWholeCols;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            v = thumb + 1;
            break;
        default:
            return;
        }
        tmSetOriginCol(v);
        return;
    }
    // With auto scrollback and a vertical bar, a line-up at row 1 turns history on. Any scroll
    // while the origin is past row 1 with history on turns it off again.
    if (FWantVertBar && FAutoScrollback) {
        if (code == SB_LINEUP && FOriginRow == 1 && !FScrollback)
            tmSetScrollback(true);
        else if (FOriginRow > 1 && FScrollback)
            tmSetScrollback(false);
    }
    int v = FOriginRow;
    switch (code) {
    case SB_LINEUP:
        --v;
        break;
    case SB_LINEDOWN:
        ++v;
        break;
    case SB_PAGEUP:
        v -= FWholeRows;
        break;
    case SB_PAGEDOWN:
        v += FWholeRows;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        v = thumb + 1;
        break;
    default:
        return;
    }
    tmSetOriginRow(v);
}

// When the buffer addresses the cursor relative to its own origin, that origin is added. Cursor
// row 3 with buffer origin 5 is row 7. Without a buffer the result is row 1, column 1.
void TVxCustomTerminal::CursorCell(int& Row, int& Col) const {
    const TVxTerminalBuffer* b = tmBuffer();
    if (!b) {
        Row = Col = 1;
        return;
    }
    Col = b->tbGetCol();
    Row = b->tbGetRow();
    if (!b->UseAbsAddress()) {
        Col += b->tbGetOriginCol() - 1;
        Row += b->tbGetOriginRow() - 1;
    }
}

// Scrolls only as far as needed to bring the cursor into the whole cells. With 76 whole columns
// from origin 1, a cursor in column 80 sets origin 5.
void TVxCustomTerminal::tmFollowCursor() {
    if (!FFollowCursor) return;
    int row = 0, col = 0;
    CursorCell(row, col);
    if (col < FOriginCol)
        tmSetOriginCol(col);
    else if (FWholeCols > 0 && col >= FOriginCol + FWholeCols)
        tmSetOriginCol(col - FWholeCols + 1);
    if (row < FOriginRow)
        tmSetOriginRow(row);
    else if (FWholeRows > 0 && row >= FOriginRow + FWholeRows)
        tmSetOriginRow(row - FWholeRows + 1);
}

// The cursor counts as outside when it lies beyond the number of whole cells in either direction.
// Only a change in either flag refreshes the bars, and that matters when HideScrollbars is set.
void TVxCustomTerminal::tmCursorOutsideView(int Row, int Col) {
    const bool h = Col > FWholeCols, v = Row > FWholeRows;
    if (h == FCursorOutsideH && v == FCursorOutsideV) return;
    FCursorOutsideH = h;
    FCursorOutsideV = v;
    RecreateForBars();
}

// --- Caret ---------------------------------------------------------------------------------------

void TVxCustomTerminal::tmMakeCaret() {
    // An underline caret is 2 pixels high and a block caret fills the cell. FCaretCreated records
    // whether CreateCaret succeeded, so a failed creation is tried again on the next focus.
    if (!HandleAllocated() || FCaretCreated || FCursorType == ctNone) return;
    const int height = FCursorType == ctUnderline ? 2 : GetTotalCharHeight();
    FCaretCreated = CreateCaret(Handle(), nullptr, GetTotalCharWidth(), height) != FALSE;
    FCaretShown = false;
    tmPositionCaret();
    tmShowCaret();
}

void TVxCustomTerminal::tmFreeCaret() {
    if (!FCaretCreated) return;
    DestroyCaret();
    FCaretCreated = false;
    FCaretShown = false;
}

// Places the caret relative to the view origin: column 3 at origin 1 with 8-pixel cells gives x
// 16. An underline caret sits on the cell's last 2 pixels. The caret is hidden when it leaves the
// client and shown again when it returns.
void TVxCustomTerminal::tmPositionCaret() {
    if (!FCaretCreated) return;
    int row = 0, col = 0;
    CursorCell(row, col);
    const int x = (col - FOriginCol) * GetTotalCharWidth();
    int y = (row - FOriginRow) * GetTotalCharHeight();
    if (FCursorType == ctUnderline) y += GetTotalCharHeight() - 2;
    SetCaretPos(x, y);
    const TRect client = ClientRect();
    const bool inside = x >= 0 && y >= 0 && x < client.Right && y < client.Bottom;
    if (!inside && FCaretShown) tmHideCaret();
    else if (inside && !FCaretShown) tmShowCaret();
}

// Shown only when the control is focused, outside design, and the caret lies within the client.
// FCaretShown keeps ShowCaret and HideCaret paired, since the system counts them.
void TVxCustomTerminal::tmShowCaret() {
    if (!FCaretCreated || FCaretShown || !Focused() || Designing(this)) return;
    POINT p{};
    GetCaretPos(&p);
    const TRect client = ClientRect();
    if (p.x < 0 || p.y < 0 || p.x >= client.Right || p.y >= client.Bottom) return;
    ShowCaret(Handle());
    FCaretShown = true;
}

void TVxCustomTerminal::tmHideCaret() {
    if (!FCaretCreated || !FCaretShown) return;
    HideCaret(Handle());
    FCaretShown = false;
}

// --- Painting ------------------------------------------------------------------------------------

void TVxCustomTerminal::PaintWindow(HDC DC) {
    // Background erasing is suppressed, so the margins that meet the clip are filled here. The
    // emulator paints only when the text area meets the clip, and only within that overlap.
    tmHideCaret();
    PaintOnCanvas(*FCanvas, DC, [this] {
        const TRect clip = FCanvas->ClipRect();
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        for (const TRect& m : {FRightMargin, FBottomMargin}) {
            RECT r = m, c = clip, hit;
            if (IntersectRect(&hit, &r, &c)) FillRect(FCanvas->Handle(), &hit, brush);
        }
        DeleteObject(brush);
        RECT text = FTextRect, c = clip, part;
        if (IntersectRect(&part, &text, &c)) {
            const int saved = SaveDC(FCanvas->Handle());
            IntersectClipRect(FCanvas->Handle(), part.left, part.top, part.right, part.bottom);
            FEmulator->Paint();
            RestoreDC(FCanvas->Handle(), saved);
        }
    });
    tmShowCaret();
}

// --- Messages ------------------------------------------------------------------------------------

void TVxCustomTerminal::Dispatch(TMessage& Message) {
    // The terminal's own messages come first: port open and close, queued data, deferred bar
    // changes, attach retries and emulator paint requests. Anything not returned here reaches the
    // base class.
    switch (Message.Msg) {
    case PortOpenMsg:
        if (FAttachPending) tmAttachToComPort();
        return;
    case PortCloseMsg:
    case PortClosingMsg:
        tmDetachFromComPort();
        return;
    case TermStuffMsg:
        ApwTermStuff(static_cast<TVxCharSource>(Message.WParam));
        return;
    case TermForceSizeMsg:
        RecreateForBars();
        return;
    case TermWaitForPortMsg:
        AwpWaitForPort();
        return;
    case TermNeedsUpdateMsg:
        // The same immediate paint as in ApwTermStuff. The caret is always repositioned, since the
        // cursor may have moved.
        if (!FUseLazyDisplay && FEmulator->teGetNeedsUpdate()) PaintCells([this] { FEmulator->LazyPaint(); });
        tmPositionCaret();
        return;
    case CM_FONTCHANGED:
        // The base class handles the change first, then the cell is re-measured, but not while
        // loading or without a window.
        TVexBaseWinControl::Dispatch(Message);
        if (!Loading(this) && HandleAllocated()) tmGetFontInfo();
        return;
    case CM_CTL3DCHANGED:
        if (FBorderStyle == bsSingle) RecreateWnd();
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        Message.Result = CNKeyDown(static_cast<WORD>(Message.WParam), Message.LParam) ? 1 : 0;
        return;
    case WM_CANCELMODE:
        CancelSelection();
        return;
    case WM_COPY:
        CopyToClipboard();
        Message.Result = 1;
        return;
    case WM_PASTE:
        PasteFromClipboard();
        return;
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case WM_GETDLGCODE:
        // Only with FWantAllKeys does the dialog manager leave arrows, Tab and characters to the
        // control; otherwise the base class answers.
        if (FWantAllKeys) {
            Message.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS | DLGC_HASSETSEL;
            return;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        DoScroll(Message.Msg, Message.WParam);
        return;
    case WM_SETFOCUS:
        TVexBaseWinControl::Dispatch(Message);
        tmMakeCaret();
        return;
    // A caret belongs to the focused window, so it is hidden and destroyed before focus handling
    // goes on.
    case WM_KILLFOCUS:
        tmHideCaret();
        tmFreeCaret();
        TVexBaseWinControl::Dispatch(Message);
        return;
    // After a resize, an origin that would leave empty cells past the last column or row is pulled
    // back. With 80 columns at origin 10, a window now 76 cells wide moves the origin to 5.
    case WM_SIZE: {
        TVexBaseWinControl::Dispatch(Message);
        tmCalcExtent();
        const TRect client = ClientRect();
        if (FOriginCol > 1 && client.Width() / GetTotalCharWidth() > Columns() - FOriginCol + 1)
            tmSetOriginCol(Columns() - client.Width() / GetTotalCharWidth() + 1);
        if (FOriginRow > 1 && client.Height() / GetTotalCharHeight() > Rows() - FOriginRow + 1)
            tmSetOriginRow(Rows() - client.Height() / GetTotalCharHeight() + 1);
        return;
    }
    default:
        break;
    }
    TVexBaseWinControl::Dispatch(Message);
}

// --- Keys ----------------------------------------------------------------------------------------

bool TVxCustomTerminal::CNKeyDown(WORD Key, LPARAM KeyData) {
    // Modifier state is read from the keyboard as it is now. Escape during a drag cancels it.
    // Ctrl+C or Ctrl+Insert with no other modifier copies an existing selection. Bare modifier
    // keys are not passed to the emulator.
    TShiftState shift;
    if (GetKeyState(VK_SHIFT) & 0x8000) shift.Include(ssShift);
    if (GetKeyState(VK_CONTROL) & 0x8000) shift.Include(ssCtrl);
    if (GetKeyState(VK_MENU) & 0x8000) shift.Include(ssAlt);
    if (Key == VK_ESCAPE && FSelecting) {
        Perform(WM_CANCELMODE, 0, 0);
        return true;
    }
    if ((Key == 'C' || Key == VK_INSERT) && shift.Contains(ssCtrl) && !shift.Contains(ssShift) &&
        !shift.Contains(ssAlt) && FHasSelection) {
        CopyToClipboard();
        return true;
    }
    if (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return false;
    const bool extended = (KeyData & KF_EXTENDED_BIT) != 0;
    // Non-extended keys with Num Lock off come from the keypad and are remapped; an extended
    // Return is the keypad Enter and gets its own code.
    if (!extended && (GetKeyState(VK_NUMLOCK) & 1) == 0) Key = KeypadCode(Key);
    if (extended && Key == VK_RETURN) Key = KeypadEnterCode;
    // Auto-repeat reaches the emulator as the key code plus 0x8000.
    if (KeyData & KF_REPEAT_BIT) Key = static_cast<WORD>(Key + 0x8000);
    FEmulator->KeyDown(Key, shift);
    return Key == 0;
}

// Without FWantAllKeys, the emulator gets keys here, after the base handler, unless a handler set
// Key to 0.
void TVxCustomTerminal::KeyDown(WORD& Key, TShiftState Shift) {
    TVexBaseWinControl::KeyDown(Key, Shift);
    if (!FWantAllKeys && Key != 0) FEmulator->KeyDown(Key, Shift);
}

// Characters reach the emulator after OnKeyPress, which can drop one by setting it to 0. The echo
// is painted at once unless display is lazy.
void TVxCustomTerminal::KeyPress(char& Key) {
    TVexBaseWinControl::KeyPress(Key);
    if (Key == 0) return;
    FEmulator->CharTyped(Key);
    if (!FUseLazyDisplay && FEmulator->teGetNeedsUpdate()) PaintCells([this] { FEmulator->LazyPaint(); });
}

// --- Mouse selection and clipboard ---------------------------------------------------------------

void TVxCustomTerminal::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Any left press takes focus and sets FSelecting, which also drives drag scrolling in tmBeat.
    // The anchor is set only with MouseSelect. The press is clamped to the visible cells, so a
    // click in a margin anchors at the last cell.
    TVexBaseWinControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    if (CanFocus())
        SetFocus();
    else
        ::SetFocus(Handle());
    FSelecting = true;
    if (!FMouseSelect) return;
    const int cw = GetTotalCharWidth(), ch = GetTotalCharHeight();
    X = std::clamp(X, 0, std::max(FVisibleCols * cw - 1, 0));
    Y = std::clamp(Y, 0, std::max(FVisibleRows * ch - 1, 0));
    HideSelection();
    FAnchorCol = X / cw + FOriginCol;
    FAnchorRow = Y / ch + FOriginRow;
    MarkSelection(FAnchorCol, FAnchorRow, FAnchorCol, FAnchorRow);
}

void TVxCustomTerminal::MouseMove(TShiftState Shift, int X, int Y) {
    TVexBaseWinControl::MouseMove(Shift, X, Y);
    if (FSelecting && FMouseSelect) SelectTo(X, Y);
}

void TVxCustomTerminal::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TVexBaseWinControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !FSelecting) return;
    // A finished drag copies its selection when AutoCopy is set.
    if (FMouseSelect && FAutoCopy && FHasSelection) CopyToClipboard();
    FSelecting = false;
}

// The end row may reach into history, down to Rows()-ScrollbackRows(), which is -176 for 24 rows
// and 200 history rows. The ends are ordered by row and then column, so dragging backward marks
// the same range as dragging forward.
void TVxCustomTerminal::SelectTo(int X, int Y) {
    if (!tmBuffer()) return;
    const int cw = GetTotalCharWidth(), ch = GetTotalCharHeight();
    X = std::clamp(X, 0, std::max(FVisibleCols * cw - 1, 0));
    Y = std::clamp(Y, 0, std::max(FVisibleRows * ch - 1, 0));
    const int col = std::clamp(X / cw + FOriginCol, 1, Columns());
    const int row = std::clamp(Y / ch + FOriginRow, Rows() - ScrollbackRows(), Rows());
    int sc = FAnchorCol, sr = FAnchorRow, ec = col, er = row;
    if (er < sr || (er == sr && ec < sc)) {
        std::swap(sc, ec);
        std::swap(sr, er);
    }
    MarkSelection(sc, sr, ec, er);
}

// Scans the rows covered by the old and new ranges together, flipping tcaSelected only where
// membership differs. Going from columns 5..10 to 5..12 of row 2 touches two cells. Rows without
// an attribute line are skipped.
void TVxCustomTerminal::MarkSelection(int StartCol, int StartRow, int EndCol, int EndRow) {
    auto inside = [](int col, int row, int sc, int sr, int ec, int er) {
        return row >= sr && row <= er && !(row == sr && col < sc) && !(row == er && col > ec);
    };
    TVxTerminalBuffer* b = tmBuffer();
    if (!b) return;
    const int top = FHasSelection ? std::min(FSelStartRow, StartRow) : StartRow;
    const int bottom = FHasSelection ? std::max(FSelEndRow, EndRow) : EndRow;
    // Only the cells whose membership changes are touched, and only their rows repainted.
    for (int row = top; row <= bottom; ++row) {
        BYTE* attrs = b->GetLineAttrPtr(row);
        if (!attrs) continue;
        bool changed = false;
        for (int col = 1; col <= Columns(); ++col) {
            const bool was = FHasSelection && inside(col, row, FSelStartCol, FSelStartRow, FSelEndCol, FSelEndRow);
            const bool want = inside(col, row, StartCol, StartRow, EndCol, EndRow);
            if (was == want) continue;
            TVxTerminalCharAttrs a = ByteToCharAttrs(attrs[col - 1]);
            if (want)
                a.Include(tcaSelected);
            else
                a.Exclude(tcaSelected);
            attrs[col - 1] = CharAttrsToByte(a);
            changed = true;
        }
        if (changed) InvalidateCells(row, 1, Columns());
    }
    FSelStartCol = StartCol;
    FSelStartRow = StartRow;
    FSelEndCol = EndCol;
    FSelEndRow = EndRow;
    FHasSelection = true;
}

void TVxCustomTerminal::HideSelection() {
    // An empty range: every cell leaves the selection.
    if (FHasSelection) MarkSelection(0, FSelStartRow, 0, FSelStartRow - 1);
    FSelStartCol = FSelStartRow = FSelEndCol = FSelEndRow = 0;
    FAnchorCol = FAnchorRow = 0;
    FHasSelection = false;
}

// The cells under a selection move or go when the screen changes size (or another buffer takes
// over): the selection goes first, a drag in progress with it.
void TVxCustomTerminal::CancelSelection() {
    HideSelection();
    FSelecting = false;
}

// Each row contributes its selected part followed by CR LF, the last row included. A selection
// from column 5 of row 2 to column 3 of row 3 gives row 2 from column 5 to its end, then columns
// 1..3 of row 3. A wide-character buffer yields only the line breaks.
std::string TVxCustomTerminal::SelectionText() {
    std::string text;
    if (!FHasSelection) return text;
    for (int row = FSelStartRow; row <= FSelEndRow; ++row) {
        const std::string line = tmGetLine(row);
        const int first = row == FSelStartRow ? FSelStartCol : 1;
        // Never past the row, whatever the range says.
        const int last = std::min(row == FSelEndRow ? FSelEndCol : Columns(), static_cast<int>(line.size()));
        if (first <= last)
            text += line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
        text += "\r\n";
    }
    return text;
}

// The text goes on the clipboard as CF_TEXT, with its terminating zero. Nothing is copied when the
// clipboard cannot be opened.
void TVxCustomTerminal::CopyToClipboard() {
    const std::string text = SelectionText();
    if (!OpenClipboard(HandleAllocated() ? Handle() : 0)) return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (mem) {
        std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, reinterpret_cast<HANDLE>(mem));
    }
    CloseClipboard();
}

void TVxCustomTerminal::PasteFromClipboard() {
    // The clipboard text is read as a zero-terminated string and copied out before the clipboard
    // is closed.
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(HandleAllocated() ? Handle() : 0)) return;
    std::string text;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(reinterpret_cast<HGLOBAL>(h)));
        GlobalUnlock(reinterpret_cast<HGLOBAL>(h));
    }
    CloseClipboard();
    // With both screen and port enabled, each character goes to the screen queue and then to the
    // port in turn. Otherwise the whole string goes to each enabled target.
    if (FPasteToScreen && FPasteToPort && FComPort) {
        for (const char c : text) {
            WriteChar(c);
            FComPort->PutChar(c);
        }
        return;
    }
    if (FPasteToScreen) WriteString(text);
    if (FPasteToPort && FComPort) FComPort->PutString(text);
}

// --- Published ----------------------------------------------------------------------------------

void PublishVXTerm() {
    using namespace published;
    using C = TVxTerminal;
    // Each entry pairs a getter with the setter the class uses. The last argument is the default
    // value, and a property without one, like Scrollback, is always stored.
    std::vector<TPropInfo> props = {
        Property<C>(
            "Active", [](const C& c) { return c.Active(); }, [](C& c, bool v) { c.tmSetActive(v); }, true),
        Property<C>(
            "AutoCopy", [](const C& c) { return c.AutoCopy(); }, [](C& c, bool v) { c.SetAutoCopy(v); },
            true),
        Property<C>(
            "AutoScrollback", [](const C& c) { return c.AutoScrollback(); },
            [](C& c, bool v) { c.tmSetAutoScrollback(v); }, true),
        Property<C>(
            "BlinkTime", [](const C& c) { return c.BlinkTime(); }, [](C& c, int v) { c.tmSetBlinkTime(v); },
            500),
        Property<C>(
            "BorderStyle", [](const C& c) { return c.BorderStyle(); },
            [](C& c, TBorderStyle v) { c.tmSetBorderStyle(v); }, bsSingle),
        Property<C>(
            "Capture", [](const C& c) { return c.Capture(); },
            [](C& c, TVxCaptureMode v) { c.tmSetCapture(v); }, cmOff),
        Property<C>(
            "CaptureFile", [](const C& c) { return c.CaptureFile(); },
            [](C& c, const std::string& v) { c.tmSetCaptureFile(v); }),
        Property<C>(
            "Columns", [](const C& c) { return c.Columns(); }, [](C& c, int v) { c.tmSetColumns(v); }, 80),
        Property<C>(
            "ComPort", [](const C& c) { return c.ComPort(); },
            [](C& c, TVexCustomComPort* v) { c.tmSetComPort(v); }),
        Property<C>(
            "CursorType", [](const C& c) { return c.CursorType(); },
            [](C& c, TVxCursorType v) { c.tmSetCursorType(v); }, ctBlock),
        Property<C>(
            "FollowCursor", [](const C& c) { return c.FollowCursor(); },
            [](C& c, bool v) { c.tmSetFollowCursor(v); }, true),
        Property<C>(
            "HalfDuplex", [](const C& c) { return c.HalfDuplex(); }, [](C& c, bool v) { c.SetHalfDuplex(v); },
            false),
        Property<C>(
            "HideScrollbars", [](const C& c) { return c.HideScrollbars(); },
            [](C& c, bool v) { c.tmSetHideScrollbars(v); }, false),
        Property<C>(
            "LazyByteDelay", [](const C& c) { return c.LazyByteDelay(); },
            [](C& c, int v) { c.tmSetLazyByteDelay(v); }, 200),
        Property<C>(
            "LazyTimeDelay", [](const C& c) { return c.LazyTimeDelay(); },
            [](C& c, int v) { c.tmSetLazyTimeDelay(v); }, 100),
        Property<C>(
            "MouseSelect", [](const C& c) { return c.MouseSelect(); },
            [](C& c, bool v) { c.tmSetMouseSelect(v); }, true),
        Property<C>(
            "PasteToPort", [](const C& c) { return c.PasteToPort(); },
            [](C& c, bool v) { c.SetPasteToPort(v); }, false),
        Property<C>(
            "PasteToScreen", [](const C& c) { return c.PasteToScreen(); },
            [](C& c, bool v) { c.SetPasteToScreen(v); }, false),
        Property<C>(
            "Rows", [](const C& c) { return c.Rows(); }, [](C& c, int v) { c.tmSetRows(v); }, 24),
        Property<C>(
            "ScrollbackRows", [](const C& c) { return c.ScrollbackRows(); },
            [](C& c, int v) { c.tmSetScrollbackRows(v); }, 200),
        // No default declared: always stored.
        Property<C>(
            "Scrollback", [](const C& c) { return c.Scrollback(); },
            [](C& c, bool v) { c.tmSetScrollback(v); }),
        Property<C>(
            "UseLazyDisplay", [](const C& c) { return c.UseLazyDisplay(); },
            [](C& c, bool v) { c.tmSetUseLazyDisplay(v); }, true),
        Property<C>(
            "WantAllKeys", [](const C& c) { return c.WantAllKeys(); },
            [](C& c, bool v) { c.SetWantAllKeys(v); }, true),
        Property<C>(
            "FreezeScrollBack", [](const C& c) { return c.FreezeScrollBack(); },
            [](C& c, bool v) { c.SetFreezeScrollBack(v); }, true),
        Field<C>("OnCursorMoved", &C::OnCursorMoved),
        Property<C>(
            "Emulator", [](const C& c) { return c.Emulator(); },
            [](C& c, TVxTerminalEmulator* v) { c.tmSetEmulator(v); }),
    };
    // The inherited control properties are appended by name after the terminal's own.
    for (TPropInfo& p :
         Standard<C>({"Align",      "Color",       "Ctl3D",       "Enabled",     "Font",      "Height",
                      "Width",      "ParentColor", "ParentCtl3D", "ParentFont",  "PopupMenu", "TabOrder",
                      "TabStop",    "Visible",     "OnClick",     "OnDblClick",  "OnExit",    "OnKeyDown",
                      "OnKeyPress", "OnKeyUp",     "OnMouseDown", "OnMouseMove", "OnMouseUp"}))
        props.push_back(std::move(p));
    // The list is published against TVexBaseWinControl as the base, and the class is registered so
    // that a stream naming TVxTerminal can be read.
    PublishProperties<C, TVexBaseWinControl>(std::move(props));
    RegisterClass<TVxTerminal>();
}
