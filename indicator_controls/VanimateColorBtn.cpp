/*
 * Paints coloured push buttons off-screen. Paint builds a 24-bit bitmap the size of the button and
 * fills it through the virtual PaintFace. It then draws the 3-D edge and, in the dlFrame look, a
 * black frame, hands an inset caption rectangle to the virtual PaintContent, and copies the bitmap
 * to the control in one draw. TvGradBtn overrides only PaintFace, while TvBitColBtn and
 * TvIconColBtn override only PaintContent and place their picture with BesideCaption. Pressed, hot
 * and pointer state come from the push-button base under ColorBtnRules. PublishVanimateColorBtn
 * describes the published rows and registers all four classes.
 */
#include "indicator_controls/VanimateColorBtn.h"

#include "indicator_controls/ColorBtnProperties.h"
#include "indicator_controls/ControlProperties.h"

#include "platform/gdi/Icon.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Icons.h"
#include "platform/ui/TypInfo.h"

#include <memory>
#include <vector>

namespace {

// Down while the pointer is inside the client rectangle; hot only in flat mode, by the control
// under the pointer; repaints at once, except when the pointer leaves.
const TPushRules ColorBtnRules{.Tracking = TDownTracking::ClientRect,
                               .PressArea = TPressArea::ClientRect,
                               .MouseIn = TMouseInWhen::FlatAndEnabled,
                               .MouseInByRegion = false,
                               .TracksHot = true,
                               .HotNeedsFlat = true,
                               .ClickNeedsDown = false,
                               .RepaintNow = {peEnter, peMove, peRightUp, peDown, peUp, peKey, peClick}};

// True while the control sits in the form designer; Paint then draws the edge even on a flat
// button, so the button stays visible there.
bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

} // namespace

// Worked example for an 89 x 33 button with a 16 x 16 glyph, margin 5, on the right: x = 89-1-16-5
// = 67 and y = (33-1-16)/2+1 = 9, which gives (68, 10) while Down. On the left, x is simply the
// margin, 5.
TPoint BesideCaption(int Width, int Height, int w, int h, tBitWhere Where, int Margin, bool Down) {
    const int shift = Down ? 1 : 0;
    const int x = Where == v_BWRight ? Width - 1 - w - Margin : Margin;
    return TPoint(x + shift, (Height - 1 - h) / 2 + 1 + shift);
}

// --- TvColorBtn ------------------------------------------------------------------------------------

TvColorBtn::TvColorBtn(TComponent* AOwner) : TvCaptionOptions(AOwner, ColorBtnRules) {
    SetTabStop(true);
    // Assigning the set replaces whatever styles the base chose; csOpaque fits because Paint
    // covers every pixel with the full-size bitmap.
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
    // Keeps the current position and sets only the starting size.
    SetBounds(Left(), Top(), 89, 33);
}

// There is no equality check, so setting the same value still repaints.
void TvColorBtn::SetShowFocus(bool Value) {
    showFocus_ = Value;
    Invalidate();
}

void TvColorBtn::SetFlat(bool Value) {
    if (Value == flat_) return;
    flat_ = Value;
    // The pointer state is checked again, because ColorBtnRules tracks the pointer only while the
    // button is flat and enabled.
    SetMouseIn();
    Invalidate();
}

void TvColorBtn::SetHighLightColor(TColor Value) {
    if (Value == highLight_) return;
    highLight_ = Value;
    Invalidate();
}

void TvColorBtn::SetShadowColor(TColor Value) {
    if (Value == shadow_) return;
    shadow_ = Value;
    Invalidate();
}

bool TvColorBtn::IsKin(const TControl* Control) const {
    // Any TvColorBtn, including the gradient, glyph and icon variants, counts as kin.
    return dynamic_cast<const TvColorBtn*>(Control) != nullptr;
}

void TvColorBtn::MouseEntered() {
    // Takes focus on hover only when AutoFocus is on and the button is not yet focused but can be.
    if (autoFocus_ && !Focused() && CanFocus()) SetFocus();
}

void TvColorBtn::PaintFace(TCanvas* Canvas) {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color());
    Canvas->FillRect(Rect(0, 0, Width(), Height()));
}

void TvColorBtn::PaintContent(TCanvas* Canvas, const TRect& Caption) {
    PaintCaption(Canvas, Caption);
}

void TvColorBtn::PaintCaption(TCanvas* Canvas, const TRect& Rect, const std::function<void()>& Between) {
    DrawCaption(Canvas, Rect, Caption(), CaptionFlags(), Enabled(), Between);
}

void TvColorBtn::Paint() {
    const int X = Width() - 1;
    const int Y = Height() - 1;
    const bool marked = Marked();
    // The black frame appears only in the dlFrame look while the button is focused or the default;
    // o then moves the edge and the focus rectangle one pixel inwards.
    const bool framed = DefaultLook() == dlFrame && marked;
    const int o = framed ? 1 : 0;
    // The content offset uses DrawnDown, so a disabled button never looks shifted, while the edge
    // below follows the raw down_ flag.
    const bool down = DrawnDown();
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(Width(), Height());
    TCanvas* canvas = picture->Canvas();

    PaintFace(canvas);
    // A flat button shows its edge only while hot and enabled, pressed, down or in the designer; a
    // non-flat one always shows it.
    if (!flat_ || (hot_ && Enabled()) || press_ || down_ || Designing(this))
        DrawButtonEdge(canvas, Width(), Height(), o, down_, highLight_, shadow_);
    if (framed) {
        canvas->Pen()->SetColor(clBlack);
        // X and Y are the last column and row, so the polyline traces the outermost pixels and
        // closes at the origin.
        canvas->Polyline({TPoint(0, 0), TPoint(X, 0), TPoint(X, Y), TPoint(0, Y), TPoint(0, 0)});
    }

    SetCaptionFont(canvas, marked);
    const int shift = down ? 1 : 0;
    // The insets are 5 on the left and top and 4 from the last pixel on the right and bottom. For
    // 89 x 33 this gives (5,5,84,28) up and (6,6,85,29) down.
    PaintContent(canvas, TRect(5 + shift, 5 + shift, X - 4 + shift, Y - 4 + shift));

    if (Focused() && Enabled() && showFocus_) {
        canvas->Brush()->SetStyle(bsSolid);
        // With the frame, an 89 x 33 button gets (4,4,85,29); without it, (3,3,86,30).
        canvas->DrawFocusRect(TRect(o + 3, o + 3, Width() - o - 3, Height() - o - 3));
    }
    Canvas()->Draw(0, 0, picture.get());
    // OnPaint runs after the copy, so a handler draws on top of the finished button on the
    // control's own canvas.
    if (OnPaint) OnPaint(this);
}

// --- TvGradBtn -------------------------------------------------------------------------------------

void TvGradBtn::PaintFace(TCanvas* Canvas) {
    // The bands leave the last column and row (and the first ones while down) to the face colour.
    TvColorBtn::PaintFace(Canvas);
    // Runs after the plain fill, so the gradient bands cover the face colour.
    PaintGradient(Canvas, DrawnDown());
}

// --- TvBitColBtn -----------------------------------------------------------------------------------

void TvBitColBtn::PaintContent(TCanvas* Canvas, const TRect& Caption) {
    const bool enabled = Enabled();
    const bool down = DrawnDown();
    // Down wins over disabled, disabled over hot, and hot over up; since DrawnDown is false while
    // disabled, a disabled button always shows the disabled image.
    TBitmap* image = down ? downImage_ : !enabled ? disabled_ : hot_ ? hotImage_ : up_;
    PaintCaption(Canvas, BesideGlyph(Caption, 0), [&] {
        if (image->Empty()) return;
        const TPoint at =
            BesideCaption(Width(), Height(), image->Width(), image->Height(), BitmapWhere(), 5, down);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(Color());
        // BrushCopy replaces the glyph's TransparentColor pixels with the brush, which is the
        // button's Color, so the glyph sits on the plain face.
        Canvas->BrushCopy(Rect(at.X, at.Y, at.X + image->Width(), at.Y + image->Height()), image,
                          Rect(0, 0, image->Width(), image->Height()), TransparentColor());
    });
}

// --- TvIconColBtn ----------------------------------------------------------------------------------

void TvIconColBtn::PaintContent(TCanvas* Canvas, const TRect& Caption) {
    const bool down = DrawnDown();
    TIcon* icon = StateIcon(down);
    const int w = icon->Width();
    PaintCaption(Canvas, BesideIcon(Caption, w));
    // An icon of width 0 means there is nothing to draw, so only the caption is painted.
    if (w > 0) {
        const TPoint at = BesideCaption(Width(), Height(), w, icon->Height(), IconWhere(), 5, down);
        DrawIcon(Canvas->Handle(), at.X, at.Y, icon->Handle());
    }
}

// --- Published properties --------------------------------------------------------------------------

namespace {

using published::Property;

} // namespace

void PublishVanimateColorBtn() {
    using C = TvColorBtn;
    // Starts from the rows shared by the coloured buttons and appends this class's own rows.
    std::vector<TPropInfo> own = ColorBtnProperties<C>();
    for (TPropInfo& p : std::vector<TPropInfo>{
             Property<C>(
                 "TabStop", [](const C&c) { return c.TabStop(); }, [](C&c, bool v) { c.SetTabStop(v); },
                 true),
             Property<C>(
                 "ShowFocus", [](const C&c) { return c.ShowFocus(); }, [](C&c, bool v) { c.SetShowFocus(v); },
                 true),
             DefaultLookProperty<C>(),
             Property<C>(
                 "AutoFocus", [](const C&c) { return c.AutoFocus(); }, [](C&c, bool v) { c.SetAutoFocus(v); },
                 false),
             Property<C>(
                 "ModalResult", [](const C&c) { return c.ModalResult(); },
                 [](C&c, int v) { c.SetModalResult(v); }, 0),
             Property<C>(
                 "Default", [](const C&c) { return c.Default(); }, [](C&c, bool v) { c.SetDefault(v); },
                 false),
         })
        own.push_back(std::move(p));
    PublishProperties<C, TComponent>(InOrder<C>(
        std::move(own),
        "Left Top Anchors ShowFocus DefaultLook AutoFocus Flat HorzAlign MultipleLines WordWrap Alignment "
        "OnPaint Cancel ModalResult Default PopupMenu OnDragDrop OnDragOver OnEndDrag OnKeyDown OnKeyPress "
        "OnKeyUp OnMouseDown OnMouseMove OnMouseUp DragCursor DragMode Font ParentFont Caption Color "
        "ParentColor HelpContext HighLightColor ShadowColor TabStop TabOrder Width Height Enabled "
        "ParentShowHint ShowHint Visible OnEnter OnExit OnClick OnDblClick OnMouseEnter OnMouseLeave"));
    // Each variant publishes only its extra rows on top of TvColorBtn's.
    PublishProperties<TvGradBtn, C>(GradientProperties<TvGradBtn>());
    PublishProperties<TvBitColBtn, C>(GlyphStripProperties<TvBitColBtn>());
    PublishProperties<TvIconColBtn, C>(IconProperties<TvIconColBtn>());
    RegisterClass<TvColorBtn>();
    RegisterClass<TvGradBtn>();
    RegisterClass<TvBitColBtn>();
    RegisterClass<TvIconColBtn>();
}
