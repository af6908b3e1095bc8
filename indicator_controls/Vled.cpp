/*
 * An indicator lamp that paints an ellipse or square in a lit or dark colour, off-screen into a
 * bitmap that is then copied to the control in one draw. Its lit state changes through writeLedOn,
 * which repaints and then raises OnChange. The lamp can blink, where a timer toggles the lit
 * state, or pulse once, where a timer later turns it off. Because OnChange can free the lamp from
 * inside a tick, the shared alive_ flag, cleared by the destructor, lets a tick find out
 * afterwards whether the object still exists.
 */
#include "indicator_controls/Vled.h"

#include "indicator_controls/ControlProperties.h"
#include "indicator_controls/Std2.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Filer.h"
#include "platform/win/Messages.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Both tables are indexed alike by the colour choice, and LampColor clamps the index to
// 0..lctUser. For lctUser the entry is only a starting value, which OnGetOnColor or OnGetOffColor
// may replace.
constexpr TColor LitColors[] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFF00FF,
                                0xC0C0C0, 0xFFFF00, 0xFFFFFF, 0x0000FF};
constexpr TColor DarkColors[] = {0x000080, 0x800000, 0x008000, 0x008080, 0x800080,
                                 0x000000, 0x808000, 0x808080, 0x000080};

} // namespace

// csOpaque holds because Paint covers the whole client rectangle whenever both sides are positive.
TvLed::TvLed(TComponent* AOwner) : TGraphicControl(AOwner) {
    ControlStyle.Include(csOpaque);
    SetBounds(Left(), Top(), 17, 17);
}

// The lamp may be freed from an OnChange inside its timer's tick.
TvLed::~TvLed() {
    *alive_ = false;
    // FTimer is null afterwards.
    FreeTimer();
}

void TvLed::SetSteel(bool Value) {
    FSteelLook = Value;
    Invalidate();
}

void TvLed::SetStyle(LedStyleType Value) {
    if (Value == FLedStyle) return;
    FLedStyle = Value;
    Invalidate();
}

// Refresh repaints at once, with no check for an unchanged value.
void TvLed::WriteLedColor(LedColorType Value) {
    FLEDColor = Value;
    Refresh();
}

// Setting the same value raises no OnChange. The handler runs after the repaint, and it may free
// the lamp or start a pulse or blinking.
void TvLed::writeLedOn(bool Value) {
    if (Value == FLedOn) return;
    FLedOn = Value;
    Refresh();
    if (OnChange) OnChange(this);
}

// FTimer is cleared before the old timer is handed on, so no path can reach the retired timer
// through the field.
void TvLed::FreeTimer() {
    RetireTimer(std::exchange(FTimer, nullptr));
}

void TvLed::CreateBlinkTimer() {
    // The timer is owned by the lamp and ticks every FBlinkInterval milliseconds into DoTheBlink.
    FTimer = new TTimer(this);
    FTimer->SetInterval(static_cast<unsigned>(FBlinkInterval));
    FTimer->OnTimer = TNotifyEvent::Bind<&TvLed::DoTheBlink>(this);
}

// Any timer, including one running a pulse, is dropped first. Turning blinking off leaves no timer
// and keeps the lamp in whatever lit state it had.
void TvLed::SetBlink(bool Value) {
    if (Value == FBlink) return;
    FreeTimer();
    FBlink = Value;
    if (Value) CreateBlinkTimer();
    Refresh();
}

// A new interval restarts blinking with a fresh timer, but only outside the designer.
void TvLed::SetInterval(int Value) {
    if (Value == FBlinkInterval) return;
    FreeTimer();
    FBlinkInterval = Value;
    if (FBlink && !ComponentState().Contains(TComponentStateItem::csDesigning)) CreateBlinkTimer();
    Refresh();
}

// Pulses are ignored while blinking. An existing timer is reused and retargeted, so a second pulse
// restarts the countdown. For example, n = 5 gives 500 ms, and n = 50,000,000 would be
// 5,000,000,000 and is capped at UINT32_MAX.
void TvLed::Pulse(std::uint32_t n) {
    if (FBlink) return;
    if (!FTimer) FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    // Capped rather than wrapped: a very long pulse must not turn into a short one.
    FTimer->SetInterval(static_cast<unsigned>(std::min<std::uint64_t>(std::uint64_t{n} * 100, UINT32_MAX)));
    FTimer->OnTimer = TNotifyEvent::Bind<&TvLed::DoThePulse>(this);
    FTimer->SetEnabled(true);
    // The count lets DoThePulse tell whether a newer pulse began during its OnChange.
    ++FPulseCount;
    writeLedOn(true);
}

void TvLed::DoTheBlink(TObject*) {
    writeLedOn(!FLedOn);
}

// The timer, the count and a copy of the alive flag are taken before writeLedOn, because OnChange
// may destroy this. The local shared_ptr keeps the flag readable even then.
void TvLed::DoThePulse(TObject*) {
    TTimer* const ending = FTimer;
    const unsigned pulses = FPulseCount;
    const std::shared_ptr<bool> alive = alive_;
    writeLedOn(false);
    // An OnChange handler may have freed the lamp (its destructor let the timer go), or started a new
    // pulse or blinking; that timer stays.
    if (!*alive) return;
    if (FTimer == ending && FPulseCount == pulses) FreeTimer();
}

// A lit lamp with a user colour starts from the lit table's last entry and then calls
// OnGetOnColor, which can overwrite the colour by reference.
TColor TvLed::LampColor() {
    const int index = std::clamp(static_cast<int>(FLEDColor), 0, static_cast<int>(lctUser));
    TColor color = FLedOn ? LitColors[index] : DarkColors[index];
    if (FLEDColor == lctUser) {
        const vcGetColor& handler = FLedOn ? OnGetOnColor : OnGetOffColor;
        if (handler) handler(this, color);
    }
    return color;
}

void TvLed::Paint() {
    const int W = Width();
    const int H = Height();
    if (W > 0 && H > 0) {
        TBitmap bitmap;
        bitmap.SetSize(W, H);
        TCanvas* c = bitmap.Canvas();
        // The line width scales with the width. For W = 17, q = 1 and q2 = 1. For W = 51, q = 3
        // and q2 = 1. For W = 200, 200 / 17 = 11 is clamped to 6 and q2 = 3.
        const int q = std::clamp(W / 17, 1, 6);
        const int q2 = std::max(q / 2, 1);

        if (FSteelLook) {
            c->Brush()->SetBitmap(TSteel);
            c->FillRect(Rect(0, 0, W, H));
            c->Brush()->SetBitmap(nullptr);
        } else {
            // The corners outside the ellipse take the parent's brush colour, so the lamp seems to
            // sit on the parent.
            c->Brush()->SetColor(Parent() ? Parent()->Brush()->Color() : Color());
            c->FillRect(Rect(0, 0, W, H));
        }

        // The brush fills the lamp shapes that follow with the current lit or dark colour.
        c->Brush()->SetColor(LampColor());
        c->Pen()->SetColor(clBlack);
        c->Pen()->SetWidth(q);

        // The highlight is drawn as three thin arcs on an ellipse inset by 4q: grey lower right,
        // white and silver upper left.
        auto glint = [&] {
            const int l = 4 * q, t = 4 * q, r = W - 4 * q, b = H - 4 * q;
            c->Pen()->SetWidth(q2);
            c->Pen()->SetColor(clGray);
            c->Arc(l, t, r, b, W - 4 * q, H - 2 * q, W - 4 * q, H - 9 * q);
            c->Pen()->SetColor(clWhite);
            c->Arc(l, t, r, b, 8 * q, 0, 7 * q, 9 * q);
            c->Pen()->SetColor(clSilver);
            c->Arc(l, t, r, b, 8 * q, 0, 7 * q, 8 * q);
        };

        switch (FLedStyle) {
        case lstSimpleRound:
            c->Ellipse(0, 0, W, H);
            glint();
            break;
        // The shape has an outer rim, a silver ring, a grey shaded arc and an inner ellipse, with
        // four short arcs on the rim at top, bottom, left and right, and then the glint.
        case lstRound: {
            c->Ellipse(0, 0, W, H);
            c->Pen()->SetColor(clSilver);
            c->Ellipse(q, q, W - q, H - q);
            c->Pen()->SetColor(clGray);
            c->Arc(q, q, W - q, H - q, q, H - q, W - q, q);
            c->Pen()->SetColor(clBlack);
            c->Ellipse(2 * q, 2 * q, W - 2 * q, H - 2 * q);
            const int l = q, t = q, r = W - q, b = H - q;
            c->Arc(l, t, r, b, W / 2 + 3 * q, q, W / 2 - 3 * q, q);
            c->Arc(l, t, r, b, W / 2 - 3 * q, H - q, W / 2 + 3 * q, H - q);
            c->Arc(l, t, r, b, q, H / 2 - 3 * q, q, H / 2 + 3 * q);
            c->Arc(l, t, r, b, W - q, H / 2 + 3 * q, W - q, H / 2 - 3 * q);
            glint();
            break;
        }
        case lstSquare:
            // The brush still holds the lamp colour, so the whole square is lamp-coloured before
            // the frames are drawn.
            c->FillRect(Rect(0, 0, W, H));
            c->Polyline({Point(q - 1, q - 1), Point(W - 1, q - 1), Point(W - 1, H - 1), Point(q - 1, H - 1),
                         Point(q - 1, q - 1)});
            c->Polyline({Point(3 * q - 1, 3 * q - 1), Point(W - 2 * q - 1, 3 * q - 1),
                         Point(W - 2 * q - 1, H - 2 * q - 1), Point(3 * q - 1, H - 2 * q - 1),
                         Point(3 * q - 1, 3 * q - 1)});
            // Silver on the upper left and grey on the lower right give the bevel.
            c->Pen()->SetColor(clSilver);
            c->Polyline(
                {Point(2 * q - 1, H - q - 1), Point(2 * q - 1, 2 * q - 1), Point(W - 2 * q + 1, 2 * q - 1)});
            c->Pen()->SetColor(clGray);
            c->Polyline(
                {Point(W - q - 1, 3 * q - 1), Point(W - q - 1, H - q - 1), Point(2 * q - 1, H - q - 1)});
            // Mirrored on purpose (right before left, bottom before top); the fill takes them as they come.
            c->Brush()->SetColor(clGray);
            c->FillRect(Rect(W - 4 * q, H - 4 * q, W - 6 * q, H - 5 * q));
            c->FillRect(Rect(W - 7 * q, H - 4 * q, W - 9 * q, H - 5 * q));
            c->Brush()->SetColor(clWhite);
            c->Pen()->SetColor(clWhite);
            c->FillRect(Rect(4 * q, 4 * q, 6 * q, 5 * q));
            c->Brush()->SetColor(clSilver);
            c->Pen()->SetColor(clSilver);
            c->FillRect(Rect(7 * q, 4 * q, 9 * q, 5 * q));
            break;
        }
        // The finished picture is copied to the control only when both sides are positive.
        Canvas()->Draw(0, 0, &bitmap);
    }
    // OnPaint is raised even for a zero-sized lamp, after the bitmap has been copied.
    if (OnPaint) OnPaint(this);
}

// The base handling runs before the user event.
void TvLed::CMMouseEnter(TMessage& Message) {
    TGraphicControl::Dispatch(Message);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TvLed::CMMouseLeave(TMessage& Message) {
    TGraphicControl::Dispatch(Message);
    if (OnMouseLeave) OnMouseLeave(this);
}

void TvLed::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        CMMouseEnter(Message);
        return;
    case CM_MOUSELEAVE:
        CMMouseLeave(Message);
        return;
    default:
        TGraphicControl::Dispatch(Message);
        return;
    }
}

namespace {
int VledCounter = 0;
} // namespace

void InitializeVled() {
    --VledCounter;
}

void FinalizeVled() {
    ++VledCounter;
}

namespace {

using published::Property;
using published::Standard;

// Enabled is the lamp's lit state, dark unless stored.
} // namespace

void PublishVled() {
    using L = TvLed;
    // The stored Enabled row is the lit state, set through writeLedOn and dark by default.
    // LedStyle defaults to lstRound and BlinkInterval to 500 ms.
    PublishProperties<L, TComponent>(Rows(
        StandardRows<L>("Left Top"),
        Property<L>(
            "SteelLook", [](const L& l) { return l.SteelLook(); }, [](L& l, bool v) { l.SetSteel(v); },
            false),
        Property<L>(
            "LedStyle", [](const L& l) { return l.LedStyle(); }, [](L& l, LedStyleType v) { l.SetStyle(v); },
            lstRound),
        Property<L>(
            "LEDColor", [](const L& l) { return l.LEDColor(); },
            [](L& l, LedColorType v) { l.WriteLedColor(v); }),
        Property<L>(
            "Enabled", [](const L& l) { return l.Enabled(); }, [](L& l, bool v) { l.writeLedOn(v); }, false),
        Property<L>(
            "Blink", [](const L& l) { return l.Blink(); }, [](L& l, bool v) { l.SetBlink(v); }, false),
        Property<L>(
            "BlinkInterval", [](const L& l) { return l.BlinkInterval(); },
            [](L& l, int v) { l.SetInterval(v); }, 500),
        WidthProperty<L>(17), HeightProperty<L>(17), EventField<L>("OnChange", &L::OnChange),
        EventField<L>("OnPaint", &L::OnPaint), EventField<L>("OnMouseEnter", &L::OnMouseEnter),
        EventField<L>("OnMouseLeave", &L::OnMouseLeave), EventField<L>("OnGetOnColor", &L::OnGetOnColor),
        EventField<L>("OnGetOffColor", &L::OnGetOffColor),
        StandardRows<L>("Align Anchors DragCursor DragMode Hint ShowHint ParentShowHint Visible OnClick "
                        "OnDblClick OnMouseDown OnMouseUp OnMouseMove OnDragDrop OnDragOver OnEndDrag")));
    RegisterClass<TvLed>();
}
