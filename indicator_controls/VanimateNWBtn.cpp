/*
 * Paints a second family of coloured push buttons built on TvPushButton under NWColorBtnRules.
 * Paint builds the picture off-screen; when transparent it starts from what the control's canvas
 * already holds, optionally lightened with a grey (GlassValue), and otherwise fills with Color. It
 * draws the edge only when Frame is on, then lets the virtual PaintContent place the caption
 * within the set offsets. The glyph-strip and icon variants add an adjustable margin beside the
 * caption. Dispatch handles accelerators, Enter and command notifications before the base does,
 * and PublishVanimateNWBtn publishes and registers the three classes.
 */
#include "indicator_controls/VanimateNWBtn.h"

#include "indicator_controls/ColorBtnProperties.h"
#include "indicator_controls/ControlProperties.h"
#include "indicator_controls/Vanimate.h"
#include "platform/gdi/Icon.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Icons.h"
#include "platform/ui/TypInfo.h"

#include <memory>
#include <vector>

namespace {

// Down while the pointer is inside the client rectangle; where the pointer is asked at every
// chance while enabled, flat or not, though only a flat button turns hot by it, and leaving clears
// the flag whether it was set or not; the pointer entering and the popup menu repaint at once, a
// release and a click as Transparent says (RepaintsNow), the rest at the next paint.
const TPushRules NWColorBtnRules{.Tracking = TDownTracking::ClientRect,
                                 .PressArea = TPressArea::ClientRect,
                                 .MouseIn = TMouseInWhen::Enabled,
                                 .MouseInByRegion = false,
                                 .TracksHot = true,
                                 .HotNeedsFlat = true,
                                 .ClickNeedsDown = false,
                                 .RepaintNow = {peEnter, peRightUp},
                                 .LeaveNeedsHot = false};

// True while the control sits in the form designer.
bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

} // namespace

TColor Grey(TColor Color) {
    const auto c = static_cast<COLORREF>(Color);
    const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
    // Example: channels 10, 20 and 31 sum to 61, and (61+1)/3 = 20. A sum of 62 gives 21, so the
    // mean is rounded to the nearest value.
    const auto v = static_cast<BYTE>((sum + 1) / 3); // the mean's fraction is a third or two, never a half
    return static_cast<TColor>(0x02000000 | RGB(v, v, v));
}

// --- TvNWColorBtn ----------------------------------------------------------------------------------

TvNWColorBtn::TvNWColorBtn(TComponent* AOwner) : TvPushButton(AOwner, NWColorBtnRules) {
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csOpaque};
    SetBounds(Left(), Top(), 89, 33);
}

void TvNWColorBtn::SetLeftOffSet(int Value) {
    if (Value == leftOffSet_) return;
    leftOffSet_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetTopOffSet(int Value) {
    if (Value == topOffSet_) return;
    topOffSet_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetGlassValue(TvGlassValue Value) {
    glass_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetTransparent(bool Value) {
    if (Value == transparent_) return;
    transparent_ = Value;
    // Opacity is kept matched to transparency. The hot flag is cleared and the pointer checked
    // again, since RepaintsNow and the look both depend on this setting.
    if (Value)
        ControlStyle.Exclude(csOpaque);
    else
        ControlStyle.Include(csOpaque);
    hot_ = false;
    SetMouseIn();
    Invalidate();
}

void TvNWColorBtn::SetFlat(bool Value) {
    if (Value == flat_) return;
    flat_ = Value;
    SetMouseIn();
    Invalidate();
}

void TvNWColorBtn::SetAlignment(TAlignment Value) {
    if (Value == alignment_) return;
    alignment_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetHighLightColor(TColor Value) {
    if (Value == highLight_) return;
    highLight_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetShadowColor(TColor Value) {
    if (Value == shadow_) return;
    shadow_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetMultipleLines(bool Value) {
    // These setters have no equality check, so each call repaints.
    multipleLines_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetWordWrap(bool Value) {
    wordWrap_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetHorzAlign(vbHorzAlign Value) {
    horzAlign_ = Value;
    Invalidate();
}

void TvNWColorBtn::SetMovement(bool Value) {
    if (Value == movement_) return;
    movement_ = Value;
    SetMouseIn();
    Invalidate();
}

void TvNWColorBtn::SetFrame(bool Value) {
    if (Value == frame_) return;
    frame_ = Value;
    SetMouseIn();
    Invalidate();
}

void TvNWColorBtn::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TvPushButton::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The whole button is repainted after any move or resize, because the off-screen picture
    // depends on the size.
    Invalidate();
}

void TvNWColorBtn::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool wasDown = down_;
    // Whether the button was down is saved before the base handles the press, so only a fresh
    // press is detected.
    TvPushButton::MouseDown(Button, Shift, X, Y);
    // A press makes the button hot, flat or not, until SetMouseIn looks again.
    if (!wasDown && down_) hot_ = true;
}

bool TvNWColorBtn::RepaintsNow(TPushEvent Event) const {
    // What shows through a transparent button is painted at once when a press ends, at the next
    // paint when it clicks; an opaque one the other way round.
    if (Event == peUp) return transparent_;
    if (Event == peClick) return !transparent_;
    return TvPushButton::RepaintsNow(Event);
}

void TvNWColorBtn::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        // A disabled button ignores its accelerator, as the library's other buttons do: the
        // program disabled it because its action must not run now.
        if (Enabled() && IsAccel(static_cast<unsigned>(Message.WParam), Caption())) {
            // Click is run and Result set to 1, which marks the character as used. Other
            // characters fall through to the base.
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CN_KEYDOWN:
        // When these helpers report the message handled, the base is skipped; otherwise it runs as
        // usual.
        if (EnterClicks(Message, true)) return;
        break;
    case CN_COMMAND:
        if (ClickNotified(Message)) return;
        break;
    default:
        break;
    }
    TvPushButton::Dispatch(Message);
}

void TvNWColorBtn::PaintContent(TCanvas* Canvas, const TRect& Caption) {
    PaintCaption(Canvas, Caption);
}

void TvNWColorBtn::PaintCaption(TCanvas* Canvas, const TRect& Rect, const std::function<void()>& Between) {
    DrawCaption(Canvas, Rect, Caption(), CaptionFlags(alignment_, horzAlign_, multipleLines_, wordWrap_),
                Enabled(), Between);
}

void TvNWColorBtn::Paint() {
    const int w = Width(), h = Height();
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(w, h);
    TCanvas* canvas = picture->Canvas();
    const TRect all = Rect(0, 0, w, h);
    // A transparent button starts from the pixels already on its canvas, which is what it then
    // shows through.
    if (transparent_) canvas->CopyRect(all, Canvas(), all);

    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Pen()->SetWidth(1);
    if (!transparent_) {
        canvas->FillRect(all);
    } else if (glass_ > 0) {
        // The background lightened: every pixel ORed with the grey level.
        TBitmap glass;
        glass.SetPixelFormat(pf24bit);
        glass.SetSize(w, h);
        // Grey of an even grey is the same level; for example, 3 x 40 = 120 and (120+1)/3 = 40, so
        // only the flag bits are added.
        glass.Canvas()->Brush()->SetColor(Grey(static_cast<TColor>(RGB(glass_, glass_, glass_))));
        glass.Canvas()->FillRect(all);
        // cmSrcPaint ORs the grey into the copied background, and the copy mode is restored
        // afterwards for later drawing.
        canvas->CopyMode = cmSrcPaint;
        canvas->CopyRect(all, glass.Canvas(), all);
        canvas->CopyMode = cmSrcCopy;
    }
    // With Frame off there is no edge at all; with it on, the same flat, hot, pressed and designer
    // rule as the colour button applies.
    if (frame_ && (!flat_ || (hot_ && Enabled()) || press_ || down_ || Designing(this)))
        DrawButtonEdge(canvas, w, h, 0, down_, highLight_, shadow_);

    canvas->SetFont(Font());
    const int shift = Moved() ? 1 : 0;
    // The rectangle is inset by the offsets on both sides. For 89 x 33 with offsets of 5, it is
    // (5,5,84,28), or (6,6,85,29) while Moved.
    PaintContent(canvas, TRect(leftOffSet_ + shift, topOffSet_ + shift, w - leftOffSet_ + shift,
                               h - topOffSet_ + shift));
    Canvas()->Draw(0, 0, picture.get());
    if (OnPaint) OnPaint(this);
}

// --- TvNWBitColBtn ---------------------------------------------------------------------------------

void TvNWBitColBtn::SetGlyphMargin(unsigned Value) {
    margin_ = Value;
    // The glyph strip is split again with the new margin.
    SplitBitmap();
}

void TvNWBitColBtn::PaintContent(TCanvas* Canvas, const TRect& Caption) {
    // The raw down_ flag picks the down image even while disabled, and the hot image never shows
    // in the designer.
    TBitmap* image = down_ ? downImage_ : !Enabled() ? disabled_ : hot_ && !Designing(this) ? hotImage_ : up_;
    const int m = static_cast<int>(margin_);
    PaintCaption(Canvas, BesideGlyph(Caption, m), [&] {
        if (image->Empty()) return;
        const TPoint at =
            BesideCaption(Width(), Height(), image->Width(), image->Height(), BitmapWhere(), m, Moved());
        // TransparentBlt leaves pixels of the transparent colour unpainted, so the face or the
        // see-through background shows around the glyph.
        TransparentBlt(Canvas, image, at.X, at.Y, TransparentColor());
    });
}

// --- TvNWIconColBtn --------------------------------------------------------------------------------

void TvNWIconColBtn::SetGlyphMargin(unsigned Value) {
    margin_ = Value;
    Invalidate();
}

void TvNWIconColBtn::PaintContent(TCanvas* Canvas, const TRect& Caption) {
    TIcon* icon = StateIcon(down_);
    const int w = icon->Width();
    PaintCaption(Canvas, BesideIcon(Caption, w));
    if (w > 0) {
        const TPoint at = BesideCaption(Width(), Height(), w, icon->Height(), IconWhere(),
                                        static_cast<int>(margin_), Moved());
        DrawIcon(Canvas->Handle(), at.X, at.Y, icon->Handle());
    }
}

// --- Published properties --------------------------------------------------------------------------

namespace {

using published::Property;

} // namespace

void PublishVanimateNWBtn() {
    using N = TvNWColorBtn;
    // Starts from the shared coloured-button rows, then appends this class's own.
    std::vector<TPropInfo> own = ColorBtnProperties<N>();
    for (TPropInfo& p : std::vector<TPropInfo>{
             Property<N>(
                 "LeftOffSet", [](const N&n) { return n.LeftOffSet(); },
                 [](N&n, int v) { n.SetLeftOffSet(v); }, 5),
             Property<N>(
                 "TopOffSet", [](const N&n) { return n.TopOffSet(); }, [](N&n, int v) { n.SetTopOffSet(v); },
                 5),
             Property<N>(
                 "Frame", [](const N&n) { return n.Frame(); }, [](N&n, bool v) { n.SetFrame(v); }, true),
             Property<N>(
                 "Movement", [](const N&n) { return n.Movement(); }, [](N&n, bool v) { n.SetMovement(v); },
                 true),
             // No declared default: always stored.
             Property<N>(
                 "Transparent", [](const N&n) { return n.Transparent(); },
                 [](N&n, bool v) { n.SetTransparent(v); }),
             Property<N>(
                 "GlassValue", [](const N&n) { return n.GlassValue(); },
                 [](N&n, int v) { n.SetGlassValue(static_cast<TvGlassValue>(v)); }, 0),
         })
        own.push_back(std::move(p));
    PublishProperties<N, TComponent>(InOrder<N>(
        std::move(own), "Left Top Anchors LeftOffSet TopOffSet Frame Movement Flat HorzAlign MultipleLines "
                        "WordWrap Alignment OnPaint Cancel PopupMenu OnDragDrop OnDragOver OnEndDrag "
                        "OnMouseDown OnMouseMove OnMouseUp DragCursor DragMode Font ParentFont Caption Color "
                        "ParentColor HighLightColor ShadowColor Width Height Enabled ParentShowHint ShowHint "
                        "Visible OnClick OnMouseEnter OnMouseLeave Transparent GlassValue"));

    using B = TvNWBitColBtn;
    std::vector<TPropInfo> glyph = GlyphStripProperties<B>();
    // GlyphMargin is appended after the glyph-strip rows here, but for the icon button below it is
    // inserted before the icon rows.
    glyph.push_back(Property<B>(
        "GlyphMargin", [](const B& b) { return static_cast<int>(b.GlyphMargin()); },
        [](B& b, int v) { b.SetGlyphMargin(static_cast<unsigned>(v)); }, 5));
    PublishProperties<B, N>(std::move(glyph));

    using I = TvNWIconColBtn;
    std::vector<TPropInfo> icon = IconProperties<I>();
    icon.insert(icon.begin(), Property<I>(
                                  "GlyphMargin", [](const I& i) { return static_cast<int>(i.GlyphMargin()); },
                                  [](I& i, int v) { i.SetGlyphMargin(static_cast<unsigned>(v)); }, 5));
    PublishProperties<I, N>(std::move(icon));

    // The three classes are registered after all their rows are published.
    RegisterClass<TvNWColorBtn>();
    RegisterClass<TvNWBitColBtn>();
    RegisterClass<TvNWIconColBtn>();
}
