/*
 * Labels and a hint component for the form library, plus the tables that publish their properties.
 * TvBigLabel draws its caption with DrawText, and that one routine serves both measuring and
 * painting. Tv3DLabel, TvcURLLabel and TvAngleLabel build on it by drawing offset coloured copies
 * under the main text; the angle label paints turned text inside a square that it resizes itself.
 * TvMouseSpot paints nothing of its own and hands painting and mouse events to its handlers. A
 * single process-wide hint settings record ties the rest together: TvHint writes it through its
 * setters, and every TvHintWindow reads it when it measures, places and paints a hint.
 */
#include "indicator_controls/MystdLabels.h"

#include "indicator_controls/ControlProperties.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/shell/Shell.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowQueries.h"

#include <cmath>
#include <numbers>

namespace {

// True while the component sits in the form designer; the paint routines use it to add the design
// outline.
bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

// The outline a windowless control shows in the designer.
void DrawDesignFrame(TCanvas* Canvas, int Width, int Height) {
    // A dashed black pen over a clear brush draws only the border, so whatever the control painted
    // stays visible inside it.
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Pen()->SetStyle(psDash);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Rectangle(0, 0, Width, Height);
}

// The mouse enter and leave events after the inherited handling.
void NotifyEnterLeave(TObject* Sender, const TMessage& Message, const TNotifyEvent& Enter,
                      const TNotifyEvent& Leave) {
    // Each handler runs only if assigned, and only for its own message; every other message passes
    // without effect.
    if (Message.Msg == CM_MOUSEENTER && Enter) Enter(Sender);
    if (Message.Msg == CM_MOUSELEAVE && Leave) Leave(Sender);
}

} // namespace

// --- TvBigLabel ---------------------------------------------------------------------------------------

TvBigLabel::TvBigLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}

// Flags is in and out: DT_NOPREFIX is added when accelerators are off, so "&" shows literally.
// When measuring, an empty caption or a lone "&" with accelerators shown returns a single space,
// so the label still measures one line's height instead of nothing.
std::string TvBigLabel::TextToDraw(UINT& Flags) const {
    if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
    std::string text = GetLabelText();
    if ((Flags & DT_CALCRECT) && (text.empty() || (ShowAccelChar() && text == "&")))
        return std::string(1, ' ');
    return text;
}

// Serves both measuring (DT_CALCRECT, where DrawText writes the computed size back) and drawing.
// Rect is copied into a RECT and back so that result reaches the caller. A disabled label draws in
// clGrayText.
void TvBigLabel::DoDrawText(TRect& Rect, UINT Flags) {
    const std::string text = TextToDraw(Flags);
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    if (!Enabled()) canvas->Font()->SetColor(clGrayText);
    RECT r = Rect;
    DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, Flags);
    Rect = r;
}

// A caption of 256 characters or more counts as wrapped even with WordWrap off; a 300-character
// caption gives true.
bool TvBigLabel::MeasuresWrapped() const {
    return WordWrap() || GetLabelText().size() >= 256;
}

// The inherited handling finishes first, so enter and leave handlers see the label after the base
// class has reacted.
void TvBigLabel::Dispatch(TMessage& Message) {
    TCustomLabel::Dispatch(Message);
    NotifyEnterLeave(this, Message, OnMouseEnter, OnMouseLeave);
}

// --- Tv3DLabel ----------------------------------------------------------------------------------------

Tv3DLabel::Tv3DLabel(TComponent* AOwner) : Tv3DText<TvBigLabel>(AOwner) {}

// The 3-D copies are drawn only when actually painting, and before the main text so it lands on
// top; measuring gets the plain text's size. A drop shadow of size 2 is one copy at (+2,+2). The
// embossed look is two copies: upper-left colour at (-1,-1), then an offset of 2 puts the
// lower-right colour at (+1,+1).
void Tv3DLabel::DoDrawText(TRect& Rect, UINT Flags) {
    const std::string text = TextToDraw(Flags);
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    const int n = static_cast<int>(text.size());
    auto drawIn = [&](RECT r, TColor color) {
        canvas->Font()->SetColor(color);
        DrawText(canvas->Handle(), text.c_str(), n, &r, Flags);
    };
    if (Use3D() && !(Flags & DT_CALCRECT)) {
        RECT r2 = Rect;
        if (UseDropShadow()) {
            OffsetRect(&r2, DropShadowSize(), DropShadowSize());
            drawIn(r2, ShadowColor());
        } else {
            OffsetRect(&r2, -1, -1);
            drawIn(r2, UpperLeftColor());
            OffsetRect(&r2, 2, 2);
            drawIn(r2, LowerRightColor());
        }
    }
    // The colour is set again because the copies left the canvas font in a shadow colour.
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    RECT r = Rect;
    DrawText(canvas->Handle(), text.c_str(), n, &r, Flags);
    Rect = r;
}

// --- TvcURLLabel --------------------------------------------------------------------------------------

TvcURLLabel::TvcURLLabel(TComponent* AOwner) : Tv3DLabel(AOwner) {
    // A fixed colour, Arial underlined, with a negative height meaning a 16-pixel character
    // height, a hand cursor and no 3-D. The hand cursor and Use3D false match this class's
    // published defaults.
    Font()->SetColor(0x008000);
    Font()->SetHeight(-16);
    Font()->SetName("Arial");
    Font()->SetStyle(TFontStyles{fsUnderline});
    SetCursor(crHandPoint);
    SetUse3D(false);
}

// The inherited click runs first. An empty URL stops here and leaves LastClickOK unchanged.
// Otherwise the shell opens the URL with the application window as owner; a return above 32 is the
// shell's mark of success.
void TvcURLLabel::Click() {
    Tv3DLabel::Click();
    if (URL.empty()) return;
    const HINSTANCE result =
        ShellExecuteA(Application->Handle(), nullptr, URL.c_str(), nullptr, nullptr, SW_SHOW);
    lastClickOK_ = result > 32;
}

// A dialog key matching the caption's accelerator acts as a click on an enabled link, and Result 1
// marks it handled. The message still goes to Tv3DLabel::Dispatch afterwards, so enter and leave
// notification keeps working.
void TvcURLLabel::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_DIALOGCHAR && Enabled() &&
        IsAccel(static_cast<unsigned char>(Message.WParam), Caption())) {
        Click();
        Message.Result = 1;
    }
    Tv3DLabel::Dispatch(Message);
}

// --- TvAngleLabel --------------------------------------------------------------------------------------

TvAngleLabel::TvAngleLabel(TComponent* AOwner) : Tv3DText<TCustomLabel>(AOwner) {
    // Starts transparent and without 3-D, then squares itself to its caption unless it is being
    // loaded.
    SetUse3D(false);
    SetTransparent(true);
    AdjustBounds();
}

// The angle is taken modulo 360, so 370 becomes 10, while -30 stays -30 because % keeps the sign.
// An unchanged angle returns before the cosine and sine that Paint relies on are recomputed.
void TvAngleLabel::SetAngle(TvAngle Value) {
    Value = static_cast<TvAngle>(Value % 360);
    if (Value == angle_) return;
    angle_ = Value;
    // In extended precision: at 30 degrees and its kin the sine or cosine is then half exactly, and
    // the half extents cut toward zero land on the whole number.
    const long double a = angle_ * std::numbers::pi_v<long double> / 180;
    cos_ = std::cos(a);
    sin_ = std::sin(a);
    // The side does not depend on the angle, so this only refreshes the size for the current
    // caption and font.
    Square(Side());
    // The turned picture covers other parts of the square: the parent paints it anew from its
    // background up, whether the label is filled or not.
    if (TWinControl* parent = Parent(); parent && Visible()) {
        const TRect r = BoundsRect();
        parent->InvalidateRect(&r, true);
    }
}

// Measures the caption in the label's font on the screen DC and adds 16; a 100-pixel caption gives
// a 116-pixel square. Without a DC the size stays zero and the side is 16.
int TvAngleLabel::Side() {
    const std::string text = Caption();
    SIZE size{};
    HDC dc = GetDC(0);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(0, dc);
    }
    return size.cx + 16;
}

// Keeps the top-left corner and makes width and height equal.
void TvAngleLabel::Square(int Side) {
    SetBounds(Left(), Top(), Side, Side);
}

// While streaming it returns without resizing; otherwise the square follows the caption.
void TvAngleLabel::AdjustBounds() {
    if (ComponentState().Contains(TComponentStateItem::csLoading)) return;
    Square(Side());
}

// Re-squares from the unturned canvas text width, then rebuilds the canvas font turned:
// lfEscapement and lfOrientation count tenths of a degree, so 45 becomes 450. TrueType output
// precision is asked for because only outline fonts can be turned.
void TvAngleLabel::Paint() {
    TCanvas* canvas = Canvas();
    const std::string text = Caption();
    canvas->SetFont(Font());
    Square(canvas->TextWidth(text) + 16);
    const int cx = Width() / 2, cy = Height() / 2;

    LOGFONT lf;
    GetObject(canvas->Font()->Handle(), sizeof(lf), &lf);
    lf.lfEscapement = lf.lfOrientation = angle_ * 10;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    canvas->Font()->SetHandle(CreateFontIndirect(&lf));

    // Half extents along and across the text, each turned and cut toward zero on its own.
    const auto t = [](long double v) { return static_cast<int>(v); };
    // (x0, y0) is where TextOut starts so that the text's centre lands on (cx, cy). It steps back
    // half the width along the text and half the height across it. At 0 degrees it is (cx - w/2,
    // cy - h/2); at 90 it is (cx - h/2, cy + w/2), so the text runs upward from below the centre.
    int w = canvas->TextWidth(text), h = canvas->TextHeight(text);
    const int x0 = cx - t(w / 2.0L * cos_) - t(h / 2.0L * sin_);
    const int y0 = cy + t(w / 2.0L * sin_) - t(h / 2.0L * cos_);

    // The filled background is the text box grown by 7 and 5 pixels and turned the same way. Each
    // corner is the centre plus or minus the turned half width and half height. The pen matches
    // the fill, so no outline shows.
    if (!Transparent()) {
        w += 7;
        h += 5;
        const int wc = t(w / 2.0L * cos_), ws = t(w / 2.0L * sin_);
        const int hc = t(h / 2.0L * cos_), hs = t(h / 2.0L * sin_);
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Pen()->SetColor(Color());
        canvas->Pen()->SetStyle(psSolid);
        canvas->Polygon({TPoint(cx - wc - hs, cy + ws - hc), TPoint(cx + wc - hs, cy - ws - hc),
                         TPoint(cx + wc + hs, cy + hc - ws), TPoint(cx + hs - wc, cy + ws + hc)});
    }

    canvas->Brush()->SetStyle(bsClear);
    // As in Tv3DLabel, the shadow or emboss copies go under the main text at the same offsets,
    // measured from the turned origin.
    if (Use3D()) {
        if (UseDropShadow()) {
            canvas->Font()->SetColor(ShadowColor());
            canvas->TextOut(x0 + DropShadowSize(), y0 + DropShadowSize(), text);
        } else {
            canvas->Font()->SetColor(UpperLeftColor());
            canvas->TextOut(x0 - 1, y0 - 1, text);
            canvas->Font()->SetColor(LowerRightColor());
            canvas->TextOut(x0 + 1, y0 + 1, text);
        }
    }
    canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    canvas->TextOut(x0, y0, text);

    // The design outline and then OnPaint come last, so both draw over the text.
    if (Designing(this)) DrawDesignFrame(canvas, Width(), Height());
    if (OnPaint) OnPaint(this);
}

// --- TvMouseSpot ---------------------------------------------------------------------------------------

TvMouseSpot::TvMouseSpot(TComponent* AOwner) : TCustomLabel(AOwner) {
    // A 20 by 20 transparent area with no caption; Paint draws nothing of its own outside the
    // designer.
    SetTransparent(true);
    SetAutoSize(false);
    SetBounds(Left(), Top(), 20, 20);
    SetCaption("");
}

void TvMouseSpot::Paint() {
    if (Designing(this)) DrawDesignFrame(Canvas(), Width(), Height());
    if (OnParentPaint) OnParentPaint(this);
}

void TvMouseSpot::Dispatch(TMessage& Message) {
    TCustomLabel::Dispatch(Message);
    NotifyEnterLeave(this, Message, OnMouseEnter, OnMouseLeave);
}

namespace {

using published::Property;

// The 3-D options as both 3-D labels publish them; Use3D's default is each one's own.
// The 3-D label lists its colours first; the angle label lists its drop shadow first.
template <class C> std::vector<TPropInfo> ThreeDProperties(bool use3D, bool dropShadowFirst = false) {
    // Rows joins its arguments in the given order. use3D becomes the Use3D row's default:
    // Tv3DLabel passes true, and the angle label passes false to match its constructor's
    // SetUse3D(false).
    std::vector<TPropInfo> colours = {
        Property<C>(
            "HighlightColor", [](const C& c) { return c.HighlightColor(); },
            [](C& c, TColor v) { c.SetHighlightColor(v); }, clBtnHighlight),
        Property<C>(
            "ShadowColor", [](const C& c) { return c.ShadowColor(); },
            [](C& c, TColor v) { c.SetShadowColor(v); }, clBtnShadow),
        Property<C>(
            "Raised", [](const C& c) { return c.Raised(); }, [](C& c, bool v) { c.SetRaised(v); }, true),
    };
    std::vector<TPropInfo> dropShadow = {
        Property<C>(
            "DropShadowSize", [](const C& c) { return c.DropShadowSize(); },
            [](C& c, int v) { c.SetDropShadowSize(v); }, 2),
        Property<C>(
            "UseDropShadow", [](const C& c) { return c.UseDropShadow(); },
            [](C& c, bool v) { c.SetUseDropShadow(v); }, false),
    };
    const TPropInfo use3DRow = Property<C>(
        "Use3D", [](const C& c) { return c.Use3D(); }, [](C& c, bool v) { c.SetUse3D(v); }, use3D);
    return dropShadowFirst ? Rows(dropShadow, colours, use3DRow) : Rows(colours, dropShadow, use3DRow);
}

// The label properties as the class library's label publishes them; a label's own rows follow and
// take the place of the same name.
template <class C> std::vector<TPropInfo> LabelProperties() {
    using published::Standard;
    return Rows(StandardRows<C>("Left Top Width Height Align"),
                Property<C>(
                    "Alignment", [](const C& c) { return c.Alignment(); },
                    [](C& c, TAlignment v) { c.SetAlignment(v); }, taLeftJustify),
                Standard<C>("Anchors"), WithDefault(Standard<C>("AutoSize"), true),
                StandardRows<C>("BiDiMode Caption Color Constraints DragCursor DragKind DragMode Enabled"),
                Property<C>(
                    "FocusControl", [](const C& c) { return c.FocusControl(); },
                    [](C& c, TWinControl* v) { c.SetFocusControl(v); }),
                StandardRows<C>("Font Hint ParentBiDiMode ParentColor ParentFont ParentShowHint PopupMenu"),
                Property<C>(
                    "ShowAccelChar", [](const C& c) { return c.ShowAccelChar(); },
                    [](C& c, bool v) { c.SetShowAccelChar(v); }, true),
                Standard<C>("ShowHint"),
                Property<C>(
                    "Transparent", [](const C& c) { return c.Transparent(); },
                    [](C& c, bool v) { c.SetTransparent(v); }, false),
                Property<C>(
                    "Layout", [](const C& c) { return c.Layout(); },
                    [](C& c, TTextLayout v) { c.SetLayout(v); }, tlTop),
                Standard<C>("Visible"),
                Property<C>(
                    "WordWrap", [](const C& c) { return c.WordWrap(); },
                    [](C& c, bool v) { c.SetWordWrap(v); }, false),
                StandardRows<C>("OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag "
                                "OnMouseDown OnMouseMove OnMouseUp OnStartDock OnStartDrag"));
}

} // namespace

// Each PublishProperties pairs a class with the base whose rows it extends. Tv3DLabel and
// TvcURLLabel list only what they add; the angle label and the mouse spot start from TComponent
// and repeat the whole label list. The six classes are registered last.
void PublishMystdLabels() {
    using B = TvBigLabel;
    PublishProperties<B, TComponent>(Rows(LabelProperties<B>(),
                                          Property<B>(
                                              "AutoSize", [](const B& b) { return b.AutoSize(); },
                                              [](B& b, bool v) { b.SetAutoSize(v); }, true),
                                          Property<B>(
                                              "WordWrap", [](const B& b) { return b.WordWrap(); },
                                              [](B& b, bool v) { b.SetWordWrap(v); }, false),
                                          EventField<B>("OnMouseEnter", &B::OnMouseEnter),
                                          EventField<B>("OnMouseLeave", &B::OnMouseLeave)));
    PublishProperties<Tv3DLabel, TvBigLabel>(ThreeDProperties<Tv3DLabel>(true));
    using U = TvcURLLabel;
    // The Cursor and Use3D defaults match the constructor, so a freshly dropped link writes
    // neither.
    PublishProperties<U, Tv3DLabel>({
        Property<U>(
            "Cursor", [](const U& u) { return u.Cursor(); }, [](U& u, TCursor v) { u.SetCursor(v); },
            crHandPoint),
        Property<U>(
            "Use3D", [](const U& u) { return u.Use3D(); }, [](U& u, bool v) { u.SetUse3D(v); }, false),
        // The link's own font: a ParentFont set again is written.
        WrittenAtDefault(published::Standard<U>("ParentFont")),
        // Read-only in effect: what the last click did.
        NotStored(Property<U>(
            "LastClickOK", [](const U& u) { return u.LastClickOK(); },
            [](U& u, bool v) { u.SetLastClickOK(v); }, true)),
        Property<U>(
            "URL", [](const U& u) { return u.URL; }, [](U& u, const std::string& v) { u.URL = v; }),
    });

    using A = TvAngleLabel;
    // Angle is streamed as an int; the setter casts it back and goes through SetAngle, so the
    // modulo 360 also applies to loaded values. Transparent defaults to true, matching the
    // constructor.
    PublishProperties<A, TComponent>(Rows(LabelProperties<A>(), ThreeDProperties<A>(false, true),
                                          Property<A>(
                                              "Angle", [](const A& a) { return static_cast<int>(a.Angle()); },
                                              [](A& a, int v) { a.SetAngle(static_cast<TvAngle>(v)); }, 0),
                                          Property<A>(
                                              "Transparent", [](const A& a) { return a.Transparent(); },
                                              [](A& a, bool v) { a.SetTransparent(v); }, true),
                                          EventField<A>("OnPaint", &A::OnPaint)));
    using S = TvMouseSpot;
    // The spot is made transparent and not auto-sized, against the label's declared defaults.
    PublishProperties<S, TComponent>(
        WrittenAtDefault(Rows(LabelProperties<S>(), WidthProperty<S>(20), HeightProperty<S>(20),
                              EventField<S>("OnParentPaint", &S::OnParentPaint),
                              EventField<S>("OnMouseEnter", &S::OnMouseEnter),
                              EventField<S>("OnMouseLeave", &S::OnMouseLeave)),
                         "AutoSize Transparent"));

    using H = TvHint;
    // Each setter writes the shared settings record, so these values belong to every hint in the
    // process, not to one component. Font has a getter only.
    PublishProperties<H, TComponent>({
        Property<H>(
            "HintPosition", [](const H& h) { return h.HintPosition(); },
            [](H& h, TvHintPos v) { h.SetHintPosition(v); }, hpLeftAbove),
        Property<H>(
            "PartOfScreen", [](const H& h) { return static_cast<int>(h.PartOfScreen()); },
            [](H& h, int v) { h.SetPartOfScreen(static_cast<std::uint8_t>(v)); }, 2),
        Property<H>(
            "MoveBeforeOff", [](const H& h) { return static_cast<int>(h.MoveBeforeOff()); },
            [](H& h, int v) { h.SetMoveBeforeOff(static_cast<std::uint8_t>(v)); }, 5),
        Property<H>(
            "MultiLine", [](const H& h) { return h.MultiLine(); }, [](H& h, bool v) { h.SetMultiLine(v); },
            true),
        Property<H>(
            "Use3D", [](const H& h) { return h.Use3D(); }, [](H& h, bool v) { h.SetUse3D(v); }, true),
        Property<H>(
            "HighLightColor", [](const H& h) { return h.HighLightColor(); },
            [](H& h, TColor v) { h.SetHighLightColor(v); }, clBtnHighlight),
        Property<H>(
            "ShadowColor", [](const H& h) { return h.ShadowColor(); },
            [](H& h, TColor v) { h.SetShadowColor(v); }, clBtnShadow),
        Property<H>(
            "Font", [](const H& h) { return h.Font(); }, nullptr),
        Property<H>(
            "OnHintPaint", [](const H& h) { return h.OnHintPaint(); },
            [](H& h, TNotifyEvent v) { h.SetOnHintPaint(v); }),
        Property<H>(
            "OnHintShow", [](const H& h) { return h.OnHintShow(); },
            [](H& h, THintShowEvent v) { h.SetOnHintShow(v); }),
    });

    RegisterClass<TvBigLabel>();
    RegisterClass<Tv3DLabel>();
    RegisterClass<TvcURLLabel>();
    RegisterClass<TvAngleLabel>();
    RegisterClass<TvMouseSpot>();
    RegisterClass<TvHint>();
}

// --- Hint settings ------------------------------------------------------------------------------------

namespace {
// The record is reset by value, but its font object is kept and only its attributes are restored;
// reassigning the whole record would drop the pointer. s.Font must not be null.
void SetDefaults(TvHintSettings& s) {
    TFont* font = s.Font;
    s = TvHintSettings{};
    s.Font = font;
    font->SetName("MS Sans Serif");
    font->SetHeight(-11);
    font->SetColor(clWindowText);
    font->SetPitch(fpDefault);
    font->SetStyle(TFontStyles{});
}
} // namespace

namespace {
// The record's place is fixed for the process, so that what refers to its fields stays valid; the
// record itself lives from the unit's start-up to its shut-down.
TvHintSettings hintSettings;
// Makes allocating and freeing idempotent: a second allocation keeps the first font, and a second
// free does nothing.
bool hintSettingsAllocated = false;
} // namespace

// The record owns the font created here until FreeHintSettings deletes it.
void AllocateHintSettings() {
    if (hintSettingsAllocated) return;
    hintSettings = TvHintSettings{};
    hintSettings.Font = new TFont;
    SetDefaults(hintSettings);
    hintSettingsAllocated = true;
}

// After freeing, the next HintSettings call allocates a fresh record and font.
void FreeHintSettings() {
    if (!hintSettingsAllocated) return;
    delete hintSettings.Font;
    hintSettings = TvHintSettings{};
    hintSettingsAllocated = false;
}

TvHintSettings& HintSettings() {
    // A program that never started the unit gets the record at the first use.
    AllocateHintSettings();
    return hintSettings;
}

// Every setting, the font attributes included, goes back to its default. TvHint's constructor
// calls this, so each new TvHint resets all hints.
void ResetHintSettings() {
    SetDefaults(HintSettings());
}

// hpNormal anchors at the rectangle's top-left; the other positions anchor at the cursor. "Left"
// puts the window's right edge 4 pixels left of that point, and "Under" places it 24 pixels below.
// The window is then held 8 pixels inside the screen. Right and bottom are pulled in first and
// left and top last, so a hint larger than the screen keeps its top-left at 8. With a 1024-wide
// screen, a 200-wide hint and hpRightAbove at x 950: x is 954, 954+208 exceeds 1024, so x becomes
// 816.
TPoint TvHintOrigin(TvHintPos Position, const TRect& Rect, const TPoint& Cursor, int Width, int Height,
                    int ScreenWidth, int ScreenHeight) {
    int x = Position == hpNormal ? Rect.Left : Cursor.X;
    int y = Position == hpNormal ? Rect.Top : Cursor.Y;
    switch (Position) {
    case hpLeftAbove:
        x -= Width + 4;
        y -= Height + 4;
        break;
    case hpLeftUnder:
        x -= Width + 4;
        y += 24;
        break;
    case hpRightAbove:
        x += 4;
        y -= Height + 4;
        break;
    case hpRightUnder:
        x += 4;
        y += 24;
        break;
    case hpNormal:
        break;
    }
    if (y + Height + 8 > ScreenHeight) y = ScreenHeight - Height - 8;
    if (x + Width + 8 > ScreenWidth) x = ScreenWidth - Width - 8;
    if (x < 8) x = 8;
    if (y < 8) y = 8;
    return TPoint(x, y);
}

// --- TvHintWindow -------------------------------------------------------------------------------------

TvHintWindow::TvHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}

// The style is replaced, not added to: a disabled popup takes no input. CS_SAVEBITS lets the
// system restore the pixels underneath when the hint closes.
void TvHintWindow::CreateParams(TCreateParams& Params) {
    THintWindow::CreateParams(Params);
    Params.Style = WS_POPUP | WS_DISABLED;
    Params.WindowClass.style |= CS_SAVEBITS;
}

// 6 leaves room for the two-pixel 3-D frame; 4 suits the plain rectangle.
int TvHintWindow::Margin() const {
    return HintSettings().Use3D ? 6 : 4;
}

// Measuring and painting share these flags, so the text wraps the same way in both.
UINT TvHintWindow::TextFlags() const {
    return DT_NOPREFIX | DT_EXPANDTABS | (HintSettings().MultiLine ? DT_WORDBREAK : 0);
}

// OnHintShow may clear showHint to cancel the hint. The text is measured on the screen DC, with
// the width limited to the screen width divided by PartOfScreen, where 0 counts as 1. On a
// 1280-wide screen with PartOfScreen 2 and margin 4, the limit's right edge is 636. moveCount_
// restarts for this hint.
void TvHintWindow::ActivateHint(const TRect& Rect, const std::string& AHint) {
    const TvHintSettings& s = HintSettings();
    bool showHint = true;
    if (s.OnHintShow) s.OnHintShow(this, showHint);
    if (!showHint) return;
    Canvas()->SetFont(s.Font);
    moveCount_ = 0;
    // The whole text is measured, however long.
    const int margin = Margin();
    const int part = s.PartOfScreen == 0 ? 1 : s.PartOfScreen;
    RECT r{margin, margin, Screen->Width() / part - margin, -margin};
    HDC dc = GetDC(0);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, s.Font->Handle());
        // DT_CALCRECT makes DrawText rewrite the rectangle's right and bottom to the text's
        // extent; inflating it afterwards gives the window size.
        DrawText(dc, AHint.c_str(), static_cast<int>(AHint.size()), &r, DT_CALCRECT | TextFlags());
        SelectObject(dc, old);
        ReleaseDC(0, dc);
    }
    SetCaption(AHint);
    InflateRect(&r, margin, margin);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    POINT cursor{};
    // The cursor is read only for cursor-relative positions; hpNormal leaves it zero, and
    // TvHintOrigin does not use it then.
    if (s.HintPosition != hpNormal) GetCursorPos(&cursor);
    const TPoint at = TvHintOrigin(s.HintPosition, Rect, TPoint(cursor.x, cursor.y), w, h, Screen->Width(),
                                   Screen->Height());
    // Topmost and not activated: the hint shows above other windows without taking focus.
    SetWindowPos(Handle(), HWND_TOPMOST, at.X, at.Y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
}

// Each mouse move is counted. While the count is at most MoveBeforeOff, the base class decides.
// With 5, the sixth move resets the count and returns true without asking the base.
bool TvHintWindow::IsHintMsg(const MSG& Msg) {
    if (Msg.message == WM_MOUSEMOVE) ++moveCount_;
    if (moveCount_ <= HintSettings().MoveBeforeOff) return THintWindow::IsHintMsg(Msg);
    moveCount_ = 0;
    return true;
}

// Over the filled background the 3-D frame is drawn as polylines: black outer right and bottom
// edges, shadow-coloured outer left and top plus inner right and bottom, and a highlight inner
// left and top. Without 3-D a clear rectangle is drawn in the black pen. The text goes inside the
// same margin and flags used when measuring, so it fits the window.
void TvHintWindow::Paint() {
    const TvHintSettings& s = HintSettings();
    TCanvas* canvas = Canvas();
    const TRect c = ClientRect();
    const int L = c.Left, T = c.Top, R = c.Right, B = c.Bottom;
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(c);
    canvas->SetFont(s.Font);
    canvas->Pen()->SetColor(clBlack);
    if (s.Use3D) {
        canvas->Polyline({TPoint(R - 1, T), TPoint(R - 1, B - 1), TPoint(L, B - 1)});
        canvas->Pen()->SetColor(s.ShadowColor);
        canvas->Polyline({TPoint(L, B - 1), TPoint(L, T), TPoint(R - 1, T)});
        canvas->Polyline({TPoint(R - 2, T + 1), TPoint(R - 2, B - 2), TPoint(L, B - 2)});
        canvas->Pen()->SetColor(s.HighLightColor);
        canvas->Polyline({TPoint(L + 1, B - 3), TPoint(L + 1, T + 1), TPoint(R - 2, T + 1)});
    } else {
        canvas->Brush()->SetStyle(bsClear);
        canvas->Rectangle(c);
    }
    canvas->Brush()->SetStyle(bsClear);
    RECT r = c;
    InflateRect(&r, -Margin(), -Margin());
    const std::string text = Caption();
    DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, TextFlags());
    if (s.OnHintPaint) s.OnHintPaint(this);
}

// --- TvHint -------------------------------------------------------------------------------------------

TvHint::TvHint(TComponent* AOwner) : TComponent(AOwner) {
    ResetHintSettings();
}

// Both hooked events are given back here, and also from DestroyingStarted, which runs earlier
// during destruction.
TvHint::~TvHint() {
    GiveBack();
}

void TvHint::DestroyingStarted() {
    TComponent::DestroyingStarted();
    GiveBack();
}

void TvHint::GiveBack() {
    onHintPaint_.GiveBack();
    onHintShow_.GiveBack();
}

void TvHint::Loaded() {
    TComponent::Loaded();
    UpDate();
}

// Installs TvHintWindow as the application's hint window class, so every later hint uses these
// settings.
void TvHint::UpDate() {
    // A hint showing now goes, so the next one comes from the new class.
    if (Application && Application->ShowHint) Application->CancelHint();
    HintWindowClass = MakeHintWindow<TvHintWindow>;
}

namespace {
// An equal value returns early, so setting a property unchanged does not cancel a visible hint.
template <class T> void Change(T& field, T value, TvHint* hint) {
    if (field == value) return;
    field = value;
    hint->UpDate();
}
} // namespace

void TvHint::SetHintPosition(TvHintPos Value) {
    Change(HintSettings().HintPosition, Value, this);
}
void TvHint::SetPartOfScreen(std::uint8_t Value) {
    Change(HintSettings().PartOfScreen, Value, this);
}
void TvHint::SetMoveBeforeOff(std::uint8_t Value) {
    Change(HintSettings().MoveBeforeOff, Value, this);
}
void TvHint::SetMultiLine(bool Value) {
    Change(HintSettings().MultiLine, Value, this);
}
void TvHint::SetUse3D(bool Value) {
    Change(HintSettings().Use3D, Value, this);
}
void TvHint::SetHighLightColor(TColor Value) {
    Change(HintSettings().HighLightColor, Value, this);
}
void TvHint::SetShadowColor(TColor Value) {
    Change(HintSettings().ShadowColor, Value, this);
}

// The given font's attributes are copied into the shared font instead of adopting its pointer, so
// the record keeps owning its own font. Null or the shared font itself is ignored. Size comes
// across through Height only.
void TvHint::SetFont(TFont* Value) {
    TFont* own = HintSettings().Font;
    if (!Value || Value == own) return;
    own->SetName(Value->Name());
    own->SetColor(Value->Color());
    own->SetHeight(Value->Height());
    own->SetPitch(Value->Pitch());
    own->SetStyle(Value->Style());
    UpDate();
}

// The handler is stored and the hint class is installed again, even when the handler did not
// change.
void TvHint::SetOnHintPaint(TNotifyEvent Value) {
    onHintPaint_.Set(Value);
    UpDate();
}

void TvHint::SetOnHintShow(THintShowEvent Value) {
    onHintShow_.Set(Value);
    UpDate();
}
