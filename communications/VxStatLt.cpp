/*
 * Implements a status light control and a controller that drives a set of such lights from a comm
 * port's events. A light paints either one half of a two-frame glyph bitmap or a bevelled square
 * in its lit or unlit colour. The controller replaces the port's trigger handlers with its own,
 * keeps the ones it found and forwards every event to them after its own work. It adds status and
 * timer triggers: a status event turns a light on and arms a timer, and the timer event turns the
 * light off and re-arms the status trigger. It also registers a callback with the port, so that
 * closing the port stops monitoring and opening it resumes any monitoring still wanted.
 */
#include "communications/VxStatLt.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxTrigger.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Side in pixels of a light without a glyph, used by the constructor and by SetGlyph when the
// glyph is cleared.
constexpr int DefaultLightSize = 13;

// The port's line-status values: overrun, parity and framing errors; break.
constexpr WORD LineErrorBits = 7;
// Kept apart from LineErrorBits so that the BREAK and ERROR lights each get their own status
// trigger.
constexpr WORD LineBreakBit = 8;

// Checked before touching a port or light, so that nothing is called on a component whose
// destruction has begun.
bool BeingFreed(const TComponent* Component) {
    return Component->ComponentState().Contains(TComponentStateItem::csDestroying);
}

// Controllers alive now. A port cannot forget a user while it is being freed, so it may still
// call a controller freed before it; such calls are recognised here and dropped.
std::vector<TVexCustomSLController*>& LiveControllers() {
    // A function-local static, so it is built on first use; each controller adds itself in its
    // constructor and erases itself first thing in its destructor.
    static std::vector<TVexCustomSLController*> live;
    return live;
}

// Takes a raw pointer so that PortCallback can test its untyped Self before casting it.
bool IsLive(const void* Controller) {
    const auto& live = LiveControllers();
    return std::find(live.begin(), live.end(), Controller) != live.end();
}

// Runs the controller's own work, then the handler it took over, whatever the first did: an
// application's handler must not miss data because a light could not be updated.
template <class Own, class Chain> void OwnThenChain(Own&& OwnWork, Chain&& ChainOn) {
    // Holds the first exception from OwnWork until ChainOn has run.
    std::exception_ptr error;
    try {
        OwnWork();
    } catch (...) {
        error = std::current_exception();
    }
    // If ChainOn throws, that exception leaves here and the saved one is dropped.
    ChainOn();
    // The caller still sees the controller's own failure once the chained handler has run.
    if (error) std::rethrow_exception(error);
}

} // namespace

// --- Light --------------------------------------------------------------------------------------

TVexCustomStatusLight::TVexCustomStatusLight(TComponent* AOwner)
    : TVexBaseGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
    // Starts as a DefaultLightSize square at its current position.
    SetBounds(Left(), Top(), DefaultLightSize, DefaultLightSize);
}

TVexCustomStatusLight::~TVexCustomStatusLight() = default;

// The glyph holds two frames side by side, the lit one on the left and the unlit one on the right,
// so the light takes half the bitmap's width: a 26x13 bitmap gives a 13x13 light.
void TVexCustomStatusLight::SetGlyph(TBitmap* Value) {
    FGlyph->Assign(Value);
    // Any bitmap sizes the light, an empty one too.
    FHasGlyph = Value != nullptr;
    // FHasGlyph is set before SetBounds, because the override below replaces the requested size
    // with the glyph's size whenever it is true.
    if (FHasGlyph)
        SetBounds(Left(), Top(), FGlyph->Width() / 2, FGlyph->Height());
    else
        SetBounds(Left(), Top(), DefaultLightSize, DefaultLightSize);
    Invalidate();
}

void TVexCustomStatusLight::SetLit(bool Value) {
    // Setting an unchanged value returns early, so no repaint is asked for.
    if (Value == FLit) return;
    FLit = Value;
    Invalidate();
}

void TVexCustomStatusLight::SetLitColor(TColor Value) {
    if (Value == FLitColor) return;
    FLitColor = Value;
    // The colours show only in plain painting, so a repaint is needed only when the changed colour
    // is the one on screen.
    if (!FHasGlyph && FLit) Invalidate();
}

void TVexCustomStatusLight::SetNotLitColor(TColor Value) {
    if (Value == FNotLitColor) return;
    FNotLitColor = Value;
    if (!FHasGlyph && !FLit) Invalidate();
}

// While a glyph is set, every requested size, whether from streaming, the designer or code, is
// replaced by half the glyph's width and its full height.
void TVexCustomStatusLight::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (FHasGlyph) {
        AWidth = FGlyph->Width() / 2;
        AHeight = FGlyph->Height();
    }
    TVexBaseGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TVexCustomStatusLight::Loaded() {
    TVexBaseGraphicControl::Loaded();
    // Recomputed once loading has finished, so a glyph filled in from the stream puts the light in
    // glyph mode.
    FHasGlyph = FGlyph->Handle() != nullptr;
}

void TVexCustomStatusLight::Paint() {
    // With no area there is nothing to copy or draw.
    if (Width() <= 0 || Height() <= 0) return;
    if (FHasGlyph)
        PaintGlyph();
    else
        PaintPlain();
}

void TVexCustomStatusLight::PaintGlyph() {
    const int w = Width();
    const int h = Height();
    TBitmap half;
    half.SetSize(w, h);
    // The lit frame is Rect(0,0,w,h) and the unlit one is Rect(w,0,2w,h); for w = 13 the unlit
    // frame is columns 13 to 25.
    half.Canvas()->CopyRect(Rect(0, 0, w, h), FGlyph->Canvas(),
                            FLit ? Rect(0, 0, w, h) : Rect(w, 0, 2 * w, h));
    // The glyph's top-left pixel is the transparent colour, so those pixels show the background
    // filled below.
    half.SetTransparentColor(FGlyph->Canvas()->Pixels(0, 0));
    half.SetTransparent(true);

    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    // The background is the parent's brush colour, or the light's own Color when it has no parent,
    // so the transparent parts match what lies behind the light.
    c->Brush()->SetColor(Parent() != nullptr ? Parent()->Brush()->Color() : Color());
    c->FillRect(ClientRect());
    c->Draw(0, 0, &half);
}

void TVexCustomStatusLight::PaintPlain() {
    const int w = Width();
    const int h = Height();
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FLit ? FLitColor : FNotLitColor);
    c->FillRect(Rect(0, 0, w, h));
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(clWhite);
    // White top and left edges with gray right and bottom edges make a raised bevel; the gray
    // lines start at 1 so the white corner pixels stay.
    c->MoveTo(0, 0);
    c->LineTo(w, 0);
    c->MoveTo(0, 0);
    c->LineTo(0, h);
    c->Pen()->SetColor(clGray);
    c->MoveTo(w - 1, 1);
    c->LineTo(w - 1, h);
    c->MoveTo(1, h - 1);
    c->LineTo(w, h - 1);
}

// --- Light set ----------------------------------------------------------------------------------

void TLightSet::Assign(const TPersistent* Source) {
    // Only another light set is copied here; any other source goes to the base Assign.
    const auto* other = dynamic_cast<const TLightSet*>(Source);
    if (other == nullptr) {
        TPersistent::Assign(Source);
        return;
    }
    // Each slot goes through SetLight, so every light copied in also gets a free notification.
    for (int i = 0; i < Count; ++i) SetLight(i, other->Light(i));
}

void TLightSet::SetLight(int Index, TVexCustomStatusLight* Value) {
    // at() throws std::out_of_range for an index outside the set.
    FLights.at(static_cast<std::size_t>(Index)) = Value;
    // A light on another form is freed without its owner telling the controller's.
    if (Value != nullptr && FNotifier != nullptr) FNotifier->FreeNotification(Value);
}

// --- Controller ---------------------------------------------------------------------------------

TVexCustomSLController::TVexCustomSLController(TComponent* AOwner)
    : TVexBaseComponent(AOwner), FLights(std::make_unique<TLightSet>(this)) {
    // Listed before anything else, so that port callbacks arriving from here on are not dropped.
    LiveControllers().push_back(this);
    // A handle of 0 means that no trigger is held.
    InitTriggers();
    // The owner's first port, loading or not: a stream that names another port replaces it.
    if (TVexCustomComPort* port = SearchComPort(AOwner)) {
        FComPort = port;
        // Makes the port's removal reach Notification, which then forgets the port.
        port->FreeNotification(this);
        RegisterWithPort();
    }
}

TVexCustomSLController::~TVexCustomSLController() {
    // Erased first, so that port callbacks during or after teardown are dropped, and so that other
    // controllers giving back handlers no longer rewrite this one's saved handlers.
    std::erase(LiveControllers(), this);
    try {
        // While designing or loading this returns at once and leaves FMonitoring unchanged.
        SetMonitoring(false);
    } catch (...) {
        // A trigger the port no longer had; nothing is left to undo.
    }
    // Whatever stopped it short, nothing may go on calling this controller.
    if (FMonitoring) GiveBackHandlers();
    // Tells the port only when the port it was registered with is still current and usable.
    DeregisterFromPort();
}

bool TVexCustomSLController::PortUsable() const {
    // A port whose destruction has begun may already have lost its derived parts.
    return FComPort != nullptr && !BeingFreed(FComPort);
}

// Self is the pointer that PortCloseCallback bound; it is cast back only after the live list
// confirms that the controller still exists.
void TVexCustomSLController::PortCallback(void* Self, TObject* CP, bool Opening) {
    if (IsLive(Self)) static_cast<TVexCustomSLController*>(Self)->StatPortClose(CP, Opening);
}

TPortCallback TVexCustomSLController::PortCloseCallback() {
    // Built from the same function and this pointer on every call, so registering and
    // deregistering pass the same pair.
    return TPortCallback(&PortCallback, this);
}

void TVexCustomSLController::RegisterWithPort() {
    // Returns when already registered with the current port or when that port is going; otherwise
    // it leaves the old port first, so at most one port holds this controller's callback.
    if (FRegisteredPort == FComPort || !PortUsable()) return;
    DeregisterFromPort();
    FComPort->RegisterUserCallback(PortCloseCallback());
    FRegisteredPort = FComPort;
}

void TVexCustomSLController::DeregisterFromPort() {
    // FRegisteredPort is cleared first, so the controller counts as unregistered even when the
    // port is not called.
    TVexCustomComPort* port = std::exchange(FRegisteredPort, nullptr);
    if (port == nullptr || port != FComPort || !PortUsable()) return;
    port->DeregisterUserCallback(PortCloseCallback());
}

void TVexCustomSLController::SetComPort(TVexCustomComPort* Value) {
    if (Value == FComPort) return;
    // A wait for the old port to open stays set, and goes on with the new port.
    const bool resume = FMonitoring;
    DeregisterFromPort();
    // The switch completes even when the old port refuses to let go of a trigger.
    std::exception_ptr error;
    try {
        SetMonitoring(false);
    } catch (...) {
        error = std::current_exception();
    }
    // The old port's free notification is removed only while that port is not itself being freed.
    if (FComPort != nullptr && PortUsable()) FComPort->RemoveFreeNotification(this);
    FComPort = Value;
    FStalePort = nullptr;
    // Stale handles belong to the old port and could not be removed from the new one.
    FStaleTriggers.clear();
    if (Value != nullptr) {
        Value->FreeNotification(this);
        RegisterWithPort();
    }
    // Monitoring goes on with the new port; without one this raises the port-not-assigned error.
    if (resume) SetMonitoring(true);
    // If resuming on the new port throws, that exception leaves instead of this one.
    if (error) std::rethrow_exception(error);
}

// Example: with the port closed, SetMonitoring(true) only sets FMonitoringPending, and
// StatPortClose calls it again when the port opens; SetMonitoring(false) clears the pending flag
// and goes on to give back handlers and park triggers.
void TVexCustomSLController::SetMonitoring(bool Value) {
    const TComponentState state = ComponentState();
    if (state.Contains(TComponentStateItem::csDesigning) || state.Contains(TComponentStateItem::csLoading))
        return;
    if (Value == FMonitoring) return;
    // Reached only when the state would change, so it raises whether monitoring is being turned on
    // or off.
    if (FComPort == nullptr) throw EPortNotAssigned(ecPortNotAssigned);
    if (!PortUsable() || FComPort->PortState() != psOpen) {
        FMonitoringPending = Value;
        if (Value) return;
    } else {
        FMonitoringPending = false;
    }
    FMonitoring = Value;
    if (Value) {
        // Never our own handlers: forwarding to them would not end.
        const TTriggerAvailEvent ownAvail =
            TTriggerAvailEvent::Bind<&TVexCustomSLController::StatTriggerAvail>(this);
        const TTriggerStatusEvent ownStatus =
            TTriggerStatusEvent::Bind<&TVexCustomSLController::StatTriggerStatus>(this);
        const TTriggerTimerEvent ownTimer =
            TTriggerTimerEvent::Bind<&TVexCustomSLController::StatTriggerTimer>(this);
        // A port handler that is already this controller's own is saved as none, since forwarding
        // to it would call this controller again.
        FSaveTriggerAvail = FComPort->OnTriggerAvail() == ownAvail ? nullptr : FComPort->OnTriggerAvail();
        FSaveTriggerStatus = FComPort->OnTriggerStatus() == ownStatus ? nullptr : FComPort->OnTriggerStatus();
        FSaveTriggerTimer = FComPort->OnTriggerTimer() == ownTimer ? nullptr : FComPort->OnTriggerTimer();
        // The handlers are installed before the triggers are added; the catch below undoes both.
        FComPort->SetOnTriggerAvail(ownAvail);
        FComPort->SetOnTriggerStatus(ownStatus);
        FComPort->SetOnTriggerTimer(ownTimer);
        try {
            // Triggers left over from an earlier close of this same port go first, so they do not
            // pile up as the port is closed and reopened.
            RemoveStaleTriggers();
            AddTriggers();
        } catch (...) {
            // Not monitoring after all: the port gets its handlers back.
            FMonitoring = false;
            GiveBackHandlers();
            InitLights();
            throw;
        }
        InitLights();
        return;
    }
    // The handlers go back first, so the port stops calling this controller even if removing a
    // trigger fails; the lights are reset either way.
    GiveBackHandlers();
    std::exception_ptr error;
    try {
        RemoveTriggers();
    } catch (...) {
        error = std::current_exception();
    }
    InitLights();
    if (error) std::rethrow_exception(error);
}

// Controllers on one port form a chain: each forwards to the handlers it found on the port when it
// started, which may be another controller's. One that stops gives back only what is still its own:
// where the port holds its handler, the port gets the saved one again; where a controller started
// after it saved its handler, that controller forwards from now on to what this one had saved. A
// handler assigned to the port directly in the meantime stays.
void TVexCustomSLController::GiveBackHandlers() {
    // Example: A starts and saves the application's handler H while the port gets A; then B
    // starts, saves A and the port gets B. When A stops, the port holds B, so the port is left as
    // it is, and B's saved A becomes H, which leaves the chain as port, then B, then H.
    const auto giveBack = [this](auto Own, auto& Saved, auto Get, auto Set, auto SavedOf) {
        if (PortUsable() && ((*FComPort).*Get)() == Own) ((*FComPort).*Set)(Saved);
        for (TVexCustomSLController* other : LiveControllers())
            if (other != this && other->*SavedOf == Own) other->*SavedOf = Saved;
        // Cleared, so a second call gives nothing back.
        Saved = nullptr;
    };
    using C = TVexCustomSLController;
    using P = TVexCustomComPort;
    giveBack(TTriggerAvailEvent::Bind<&C::StatTriggerAvail>(this), FSaveTriggerAvail, &P::OnTriggerAvail,
             &P::SetOnTriggerAvail, &C::FSaveTriggerAvail);
    giveBack(TTriggerStatusEvent::Bind<&C::StatTriggerStatus>(this), FSaveTriggerStatus, &P::OnTriggerStatus,
             &P::SetOnTriggerStatus, &C::FSaveTriggerStatus);
    giveBack(TTriggerTimerEvent::Bind<&C::StatTriggerTimer>(this), FSaveTriggerTimer, &P::OnTriggerTimer,
             &P::SetOnTriggerTimer, &C::FSaveTriggerTimer);
}

// A null set clears every slot; otherwise the slots are copied one by one.
void TVexCustomSLController::SetLights(const TLightSet* Value) {
    if (Value != nullptr) {
        FLights->Assign(Value);
        return;
    }
    for (int i = 0; i < TLightSet::Count; ++i) FLights->SetLight(i, nullptr);
}

void TVexCustomSLController::Notification(TComponent* AComponent, TOperation Operation) {
    TVexBaseComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opInsert) {
        // A port arriving on the owner is taken up only when the controller has none.
        if (FComPort == nullptr)
            if (auto* port = dynamic_cast<TVexCustomComPort*>(AComponent)) SetComPort(port);
        return;
    }
    if (AComponent == FComPort && FComPort != nullptr) {
        // Monitoring that was wanted stays pending, so assigning another port and opening it
        // starts monitoring again.
        const bool resume = FMonitoring || FMonitoringPending;
        try {
            SetMonitoring(false);
        } catch (...) {
            // The port is going; whatever it still held goes with it.
        }
        // Cleared without calling the port, which is being freed.
        FComPort = nullptr;
        FRegisteredPort = nullptr;
        FStalePort = nullptr;
        FStaleTriggers.clear();
        FMonitoringPending = resume;
    }
    // Any component being removed is cleared from every slot that holds it, including lights on
    // other forms that SetLight asked to be told about.
    for (int i = 0; i < TLightSet::Count; ++i)
        if (FLights->Light(i) == AComponent) FLights->SetLight(i, nullptr);
}

void TVexCustomSLController::Loaded() {
    TVexBaseComponent::Loaded();
    // The stream may have named a port other than the one the constructor found; RegisterWithPort
    // moves the callback to it.
    RegisterWithPort();
}

void TVexCustomSLController::InitTriggers() {
    FModemStatMask = 0;
    FModemStatusTrig = 0;
    FLineErrorTrig = 0;
    FBreakTrig = 0;
    FErrorTimerTrig = 0;
    FBreakTimerTrig = 0;
    FRXDTimerTrig = 0;
    FTXDStatusTrig = 0;
    FTXDTimerTrig = 0;
    FRingTimerTrig = 0;
}

// Modem lights share one status trigger, and the RING light also gets a timer. ERROR and BREAK
// each get a line status trigger and a timer. RXD gets only a timer, which the avail handler
// starts. TXD gets a stOutSent status trigger and a timer. Example: with CTS and RING lights the
// mask is ModemCts | ModemTrailingRi.
void TVexCustomSLController::AddTriggers() {
    InitTriggers();
    if (FComPort == nullptr) return;
    try {
        TVexCustomComPort& port = *FComPort;
        const bool modem = GetHaveCTSLight() || GetHaveDSRLight() || GetHaveDCDLight() || GetHaveRINGLight();
        if (modem) {
            FModemStatusTrig = port.AddStatusTrigger(stModem);
            if (GetHaveRINGLight()) FRingTimerTrig = port.AddTimerTrigger();
        }
        if (GetHaveERRORLight()) {
            FLineErrorTrig = port.AddStatusTrigger(stLine);
            FErrorTimerTrig = port.AddTimerTrigger();
        }
        if (GetHaveBREAKLight()) {
            FBreakTrig = port.AddStatusTrigger(stLine);
            FBreakTimerTrig = port.AddTimerTrigger();
        }
        if (GetHaveRXDLight()) FRXDTimerTrig = port.AddTimerTrigger();
        if (GetHaveTXDLight()) {
            FTXDStatusTrig = port.AddStatusTrigger(stOutSent);
            FTXDTimerTrig = port.AddTimerTrigger();
        }

        if (GetHaveCTSLight()) FModemStatMask |= ModemCts;
        if (GetHaveDSRLight()) FModemStatMask |= ModemDsr;
        if (GetHaveDCDLight()) FModemStatMask |= ModemDcd;
        if (GetHaveRINGLight()) FModemStatMask |= ModemTrailingRi;

        // Status triggers are armed only after every trigger has been added and the mask is
        // complete.
        if (modem) port.SetStatusTrigger(FModemStatusTrig, FModemStatMask, true);
        if (GetHaveERRORLight()) port.SetStatusTrigger(FLineErrorTrig, LineErrorBits, true);
        if (GetHaveBREAKLight()) port.SetStatusTrigger(FBreakTrig, LineBreakBit, true);
        if (GetHaveTXDLight()) port.SetStatusTrigger(FTXDStatusTrig, 0, true);
    } catch (...) {
        // On any failure the mask is cleared, every handle added so far is removed and the first
        // error is raised again.
        FModemStatMask = 0;
        try {
            RemoveTriggers();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

void TVexCustomSLController::RemoveTriggers() {
    // The handles are copied before InitTriggers zeroes them, so the fields read 0 even when a
    // removal fails.
    const WORD handles[] = {FModemStatusTrig, FRingTimerTrig, FLineErrorTrig, FErrorTimerTrig, FBreakTrig,
                            FBreakTimerTrig,  FRXDTimerTrig,  FTXDStatusTrig, FTXDTimerTrig};
    InitTriggers();
    if (!PortUsable()) return;
    if (FComPort->PortState() != psOpen) {
        // The port keeps its triggers over a close and brings them back when it opens.
        if (FStalePort != FComPort) FStaleTriggers.clear();
        FStalePort = FComPort;
        for (WORD h : handles)
            if (h != 0) FStaleTriggers.push_back(h);
        return;
    }
    std::exception_ptr error;
    // Every handle is tried even after a failure, and the first failure is raised at the end.
    for (WORD h : handles) {
        if (h == 0) continue;
        try {
            FComPort->RemoveTrigger(h);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

void TVexCustomSLController::RemoveStaleTriggers() {
    if (FStaleTriggers.empty()) return;
    // Only the port the stale handles came from, and only while it is open, can have brought them
    // back.
    if (FStalePort != FComPort || !PortUsable() || FComPort->PortState() != psOpen) return;
    // Taken out of the list before removal, so a repeated call does nothing; an exception other
    // than EVEXException still leaves the list empty.
    const std::vector<WORD> stale = std::exchange(FStaleTriggers, {});
    FStalePort = nullptr;
    for (WORD h : stale) {
        try {
            FComPort->RemoveTrigger(h);
        } catch (const EVEXException&) {
            // Not brought back: nothing to remove.
        }
    }
}

// Every light goes off first; while monitoring, CTS, DSR and DCD then follow the port's signals,
// and the other lights wait for events.
void TVexCustomSLController::InitLights() {
    for (int i = 0; i < TLightSet::Count; ++i) CheckLight(false, FLights->Light(i));
    if (!FMonitoring || !PortUsable()) return;
    if (GetHaveCTSLight()) CheckLight(FComPort->GetCTS(), FLights->CTSLight());
    if (GetHaveDSRLight()) CheckLight(FComPort->GetDSR(), FLights->DSRLight());
    if (GetHaveDCDLight()) CheckLight(FComPort->GetDCD(), FLights->DCDLight());
}

void TVexCustomSLController::CheckLight(bool State, TVexCustomStatusLight* Light) {
    // Null lights and lights being freed are skipped; SetLit is called only on a change.
    if (Light == nullptr || BeingFreed(Light)) return;
    if (Light->Lit() != State) Light->SetLit(State);
}

// --- Trigger handlers ---------------------------------------------------------------------------

void TVexCustomSLController::StatTriggerAvail(TObject* CP, WORD Count) {
    // Copied on entry, so the event goes to the handler saved when it arrived.
    const TTriggerAvailEvent chain = FSaveTriggerAvail;
    OwnThenChain(
        [&] {
            TVexCustomStatusLight* rxd = FLights->RXDLight();
            // Lit once per burst: new data does not re-arm the timer while the light is on, and
            // the timer handler keeps it lit while input remains.
            if (rxd == nullptr || FRXDTimerTrig == 0 || !PortUsable() || rxd->Lit()) return;
            rxd->SetLit(true);
            FComPort->SetTimerTrigger(FRXDTimerTrig, FRXDOffTimeout, true);
        },
        [&] {
            if (chain) chain(CP, Count);
        });
}

void TVexCustomSLController::StatTriggerStatus(TObject* CP, WORD TriggerHandle) {
    const TTriggerStatusEvent chain = FSaveTriggerStatus;
    OwnThenChain(
        [&] {
            if (TriggerHandle == 0 || !PortUsable()) return;
            TVexCustomComPort& port = *FComPort;
            // Each signal light follows the port's current state; RING lights on a change of RI
            // and goes off with its timer. The modem trigger is re-armed after every event.
            if (TriggerHandle == FModemStatusTrig) {
                if (GetHaveDCDLight()) CheckLight(port.GetDCD(), FLights->DCDLight());
                if (GetHaveCTSLight()) CheckLight(port.GetCTS(), FLights->CTSLight());
                if (GetHaveDSRLight()) CheckLight(port.GetDSR(), FLights->DSRLight());
                TVexCustomStatusLight* ring = FLights->RINGLight();
                if (ring != nullptr && FRingTimerTrig != 0 && port.GetDeltaRI() && !ring->Lit()) {
                    ring->SetLit(true);
                    port.SetTimerTrigger(FRingTimerTrig, FRingOffTimeout, true);
                }
                port.SetStatusTrigger(FModemStatusTrig, FModemStatMask, true);
            } else if (TriggerHandle == FLineErrorTrig) {
                CheckLight(true, FLights->ERRORLight());
                port.SetTimerTrigger(FErrorTimerTrig, FErrorOffTimeout, true);
                port.GetLineError();
            } else if (TriggerHandle == FBreakTrig) {
                CheckLight(true, FLights->BREAKLight());
                port.SetTimerTrigger(FBreakTimerTrig, FBreakOffTimeout, true);
                port.GetLineBreak();
            } else if (TriggerHandle == FTXDStatusTrig) {
                CheckLight(true, FLights->TXDLight());
                port.SetTimerTrigger(FTXDTimerTrig, FTXDOffTimeout, true);
            }
        },
        [&] {
            if (chain) chain(CP, TriggerHandle);
        });
}

void TVexCustomSLController::StatTriggerTimer(TObject* CP, WORD TriggerHandle) {
    const TTriggerTimerEvent chain = FSaveTriggerTimer;
    OwnThenChain(
        [&] {
            if (TriggerHandle == 0 || !PortUsable()) return;
            TVexCustomComPort& port = *FComPort;
            // ERROR and BREAK go off, and their status triggers are armed again for the next
            // event.
            if (TriggerHandle == FErrorTimerTrig) {
                CheckLight(false, FLights->ERRORLight());
                port.SetStatusTrigger(FLineErrorTrig, LineErrorBits, true);
            } else if (TriggerHandle == FBreakTimerTrig) {
                CheckLight(false, FLights->BREAKLight());
                port.SetStatusTrigger(FBreakTrig, LineBreakBit, true);
            } else if (TriggerHandle == FRXDTimerTrig) {
                // Example: if 40 bytes are still waiting when the RXD timer expires, the timer is
                // armed again; the light goes off at the first expiry that finds the buffer empty.
                if (port.GetInBuffUsed() > 0)
                    port.SetTimerTrigger(FRXDTimerTrig, FRXDOffTimeout, true);
                else
                    CheckLight(false, FLights->RXDLight());
            } else if (TriggerHandle == FTXDTimerTrig) {
                if (port.GetOutBuffUsed() > 0) {
                    port.SetTimerTrigger(FTXDTimerTrig, FTXDOffTimeout, true);
                } else {
                    CheckLight(false, FLights->TXDLight());
                    // TXD's status trigger is armed again only once the output buffer is empty.
                    port.SetStatusTrigger(FTXDStatusTrig, 0, true);
                }
            } else if (TriggerHandle == FRingTimerTrig) {
                CheckLight(false, FLights->RINGLight());
            }
        },
        [&] {
            if (chain) chain(CP, TriggerHandle);
        });
}

// Ignored at design time and for any port other than the current one. On close, monitoring stops
// and the wanted state is kept as pending; on open, triggers the port brought back are removed
// before pending monitoring adds new ones.
void TVexCustomSLController::StatPortClose(TObject* CP, bool Opening) {
    if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;
    if (CP != FComPort || FComPort == nullptr) return;
    if (!Opening) {
        const bool resume = FMonitoring || FMonitoringPending;
        SetMonitoring(false);
        FMonitoringPending = resume;
        return;
    }
    RemoveStaleTriggers();
    if (FMonitoringPending) {
        FMonitoringPending = false;
        SetMonitoring(true);
    }
}

// --- Published ----------------------------------------------------------------------------------

void PublishVxStatLt() {
    using namespace published;
    using L = TVexStatusLight;
    // Light properties are published on top of those of the base graphic control.
    PublishProperties<L, TVexBaseGraphicControl>({
        Property<L>(
            "Glyph", [](const L& l) { return l.Glyph(); }, [](L& l, TBitmap* v) { l.SetGlyph(v); }),
        Property<L>(
            "Lit", [](const L& l) { return l.Lit(); }, [](L& l, bool v) { l.SetLit(v); }, false),
        Property<L>(
            "LitColor", [](const L& l) { return l.LitColor(); }, [](L& l, TColor v) { l.SetLitColor(v); },
            255),
        Property<L>(
            "NotLitColor", [](const L& l) { return l.NotLitColor(); },
            [](L& l, TColor v) { l.SetNotLitColor(v); }, 32768),
    });

    using S = TLightSet;
    // Builds the property for one slot, with the index captured by value; the names below take
    // slots 0 to 7 in order.
    auto light = [](const char* name, int index) {
        return Property<S>(
            name, [index](const S& s) { return s.Light(index); },
            [index](S& s, TVexCustomStatusLight* v) { s.SetLight(index, v); });
    };
    PublishProperties<S>({light("CTSLight", 0), light("DSRLight", 1), light("DCDLight", 2),
                          light("RINGLight", 3), light("TXDLight", 4), light("RXDLight", 5),
                          light("ERRORLight", 6), light("BREAKLight", 7)});

    using C = TVexSLController;
    // The setters go through SetComPort and SetLights, so streamed values get the same
    // registration and free notifications as values set from code.
    PublishProperties<C, TVexBaseComponent>({
        Property<C>(
            "ComPort", [](const C& c) { return c.ComPort(); },
            [](C& c, TVexCustomComPort* v) { c.SetComPort(v); }),
        Property<C>(
            "ErrorOffTimeout", [](const C& c) { return c.ErrorOffTimeout(); },
            [](C& c, int v) { c.SetErrorOffTimeout(v); }, 36),
        Property<C>(
            "BreakOffTimeout", [](const C& c) { return c.BreakOffTimeout(); },
            [](C& c, int v) { c.SetBreakOffTimeout(v); }, 36),
        Property<C>(
            "RXDOffTimeout", [](const C& c) { return c.RXDOffTimeout(); },
            [](C& c, int v) { c.SetRXDOffTimeout(v); }, 1),
        Property<C>(
            "TXDOffTimeout", [](const C& c) { return c.TXDOffTimeout(); },
            [](C& c, int v) { c.SetTXDOffTimeout(v); }, 1),
        Property<C>(
            "RingOffTimeout", [](const C& c) { return c.RingOffTimeout(); },
            [](C& c, int v) { c.SetRingOffTimeout(v); }, 8),
        Property<C>(
            "Lights", [](const C& c) { return c.Lights(); }, [](C& c, TLightSet* v) { c.SetLights(v); }),
    });
    RegisterClass<TVexStatusLight>();
    RegisterClass<TVexSLController>();
}
