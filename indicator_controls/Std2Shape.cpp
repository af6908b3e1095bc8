/*
 * Implements a windowed push button whose window is clipped to a chosen outline, and three
 * variants that paint a gradient, a bitmap glyph or an icon under its caption. The outline comes
 * from WantedRegion, which passes the shape, the current size and the OnGetRegion handler to
 * ButtonRegion. Paint rebuilds that outline on every paint, fills the face, calls the virtual
 * PaintLook and then draws the 3-D edge in the shadow and highlight colours. Each variant's
 * PaintLook paints its own picture first and then calls the base one for the caption and focus
 * frame. PublishStd2Shape lists each class's streamed properties and registers the four classes.
 */
#include "indicator_controls/Std2Shape.h"

#include "indicator_controls/CaptionProperties.h"
#include "indicator_controls/ControlProperties.h"
#include "indicator_controls/FaceProperties.h"
#include "indicator_controls/ShapeBtnProperties.h"

#include "platform/gdi/Icon.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Menus.h"
#include "platform/ui/TypInfo.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Down while this button is the control under the pointer (decided after OnMouseMove); repaints at
// once; every release lets it up; space takes it down even while it is down.
const TPushRules ShapeRules{.Tracking = TDownTracking::ControlUnderCursor,
                            .PressArea = TPressArea::Anywhere,
                            .MouseIn = TMouseInWhen::Never,
                            .MouseInByRegion = false,
                            .TracksHot = false,
                            .HotNeedsFlat = false,
                            .ClickNeedsDown = false,
                            .RepaintNow = TPushEvents::All(),
                            .ReleaseNeedsPress = false,
                            .DownBeforeMouseMove = false,
                            .SpaceNeedsUp = false};

// Offsets and text rectangles given whole are copied: the button keeps its own.
void CopyOffset(TvcBmpOffset* To, const TvcBmpOffset* From) {
    // A null source or the offset itself is ignored; only Left and Top are copied, so the button's
    // own offset object and its OnChange handler stay in place.
    if (!From || From == To) return;
    To->SetLeft(From->Left());
    To->SetTop(From->Top());
}

} // namespace

// --- TvcShapeColorBtn ------------------------------------------------------------------------------

TvcShapeColorBtn::TvcShapeColorBtn(TComponent* AOwner)
    : TvCaptionOptions(AOwner, ShapeRules), textSize_(new TvcTextSize) {
    SetTabStop(true);
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
    // The default text rectangle sits 7 pixels inside the 50 x 50 button on every side: 7 + 36 =
    // 43, which leaves 7 pixels to the right and bottom.
    textSize_->SetLeft(7);
    textSize_->SetTop(7);
    textSize_->SetWidth(36);
    textSize_->SetHeight(36);
    // Any change to the text rectangle's fields repaints the button through Changed.
    textSize_->OnChange = TNotifyEvent::Bind<&TvcShapeColorBtn::Changed>(this);
    // The size is set before UpdateRegion, because the outline is built from Width and Height.
    SetBounds(Left(), Top(), 50, 50);
    SetColor(clBtnFace);
    UpdateRegion();
}

TvcShapeColorBtn::~TvcShapeColorBtn() {
    delete textSize_;
}

void TvcShapeColorBtn::SetTextSize(const TvcTextSize* Value) {
    // A null value or the button's own rectangle is ignored; otherwise the four fields are copied
    // one by one into the rectangle the button keeps.
    if (!Value || Value == textSize_) return;
    textSize_->SetLeft(Value->Left());
    textSize_->SetTop(Value->Top());
    textSize_->SetWidth(Value->Width());
    textSize_->SetHeight(Value->Height());
}

// Setting the same shape again does nothing; a new shape drops any region handed over through
// SetRgn, so the outline is built from the shape.
void TvcShapeColorBtn::SetShape(sbType Value) {
    if (Value == shape_) return;
    shape_ = Value;
    ForgetGivenRegion();
    UpdateRegion();
    Invalidate();
}

void TvcShapeColorBtn::SetHighLightColor(TColor Value) {
    if (Value == highLight_) return;
    highLight_ = Value;
    Invalidate();
}

void TvcShapeColorBtn::SetShadowColor(TColor Value) {
    if (Value == shadow_) return;
    shadow_ = Value;
    Invalidate();
}

void TvcShapeColorBtn::SetShowFocus(bool Value) {
    showFocus_ = Value;
    Invalidate();
}

// A new handler likewise drops a region handed over through SetRgn and builds the outline at once
// with the handler.
void TvcShapeColorBtn::SetOnGetRegion(TsbGetRegEvent Value) {
    onGetRegion_ = Value;
    ForgetGivenRegion();
    UpdateRegion();
}

// The outline is worked out from the shape, the windowed family, the region handler and the
// current client size, so a resize gives a new outline.
RegionValue TvcShapeColorBtn::WantedRegion() {
    return ButtonRegion(this, shape_, TShapeFamily::Windowed, onGetRegion_, Width(), Height());
}

bool TvcShapeColorBtn::IsKin(const TControl* Control) const {
    // True for this class and any class derived from it, including the three variants.
    return dynamic_cast<const TvcShapeColorBtn*>(Control) != nullptr;
}

void TvcShapeColorBtn::Paint() {
    // Every paint builds the outline anew (asking OnGetRegion again); a region given stands until
    // then. The window is handed it only when it differs from what it shows.
    ForgetGivenRegion();
    UpdateRegion();
    TCanvas* canvas = Canvas();
    // Pressed only while the button is also enabled, so a disabled button is always drawn up.
    const bool down = DrawnDown();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Pen()->SetWidth(1);
    // Owner drawing needs both sbOwnerDraw and a handler; sbOwnerDraw with no handler falls back
    // to the standard face and edge.
    if (shape_ == sbOwnerDraw && OnOwnerDraw) {
        OnOwnerDraw(this, canvas, down, Width(), Height(), shadow_, highLight_);
    } else {
        // The window's region clips all of it to the outline.
        canvas->FillRect(Rect(0, 0, Width(), Height()));
        PaintLook(canvas);
        DrawShapeEdges(canvas, shape_, TShapeFamily::Windowed, Width(), Height(), down, shadow_, highLight_);
    }
    // OnPaint runs after either kind of drawing, so it can draw over the finished button.
    if (OnPaint) OnPaint(this);
}

void TvcShapeColorBtn::PaintLook(TCanvas* Canvas) {
    const bool enabled = Enabled();
    // The caption moves one pixel right and down while drawn pressed, the same test as DrawnDown.
    const int shift = enabled && down_ ? 1 : 0;
    const TRect text(textSize_->Left(), textSize_->Top(), textSize_->Left() + textSize_->Width(),
                     textSize_->Top() + textSize_->Height());
    // The caption font is chosen by whether the button is focused or is the default button.
    SetCaptionFont(Canvas, Focused() || Default());
    DrawCaption(Canvas, TRect(text.Left + shift, text.Top + shift, text.Right + shift, text.Bottom + shift),
                Caption(), CaptionFlags(), enabled);
    // The focus frame lies 3 pixels outside the text rectangle: 7,7,43,43 gives 4,4,46,46, or
    // 5,5,47,47 while pressed.
    if (Focused() && enabled && showFocus_) {
        const int d = down_ ? 1 : 0;
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->DrawFocusRect(
            TRect(text.Left + d - 3, text.Top + d - 3, text.Right + d + 3, text.Bottom + d + 3));
    }
}

// --- TvcShapeGradBtn -------------------------------------------------------------------------------

void TvcShapeGradBtn::PaintLook(TCanvas* Canvas) {
    // The gradient fills the face first, so the caption from the base PaintLook lands on top of
    // it.
    PaintGradient(Canvas, DrawnDown());
    TvcShapeColorBtn::PaintLook(Canvas);
}

// --- TvcShapeBitColBtn -----------------------------------------------------------------------------

TvcShapeBitColBtn::TvcShapeBitColBtn(TComponent* AOwner)
    : TvcShapeColorBtn(AOwner), glyph_(new TBitmap), up_(new TBitmap), downImage_(new TBitmap),
      disabled_(new TBitmap), offset_(new TvcBmpOffset) {
    // By default the glyph is drawn 2 pixels in from the top-left corner.
    offset_->SetLeft(2);
    offset_->SetTop(2);
    offset_->OnChange = TNotifyEvent::Bind<&TvcShapeBitColBtn::Changed>(this);
}

TvcShapeBitColBtn::~TvcShapeBitColBtn() {
    delete offset_;
    delete disabled_;
    delete downImage_;
    delete up_;
    delete glyph_;
}

void TvcShapeBitColBtn::SetGlyph(TBitmap* Value) {
    // The bitmap is copied into the button's own glyph, and then cut again into its up, down and
    // disabled images.
    glyph_->Assign(Value);
    SplitBitmap();
}

void TvcShapeBitColBtn::SetNumGlyphs(tBitNumber Value) {
    // Values outside 1 to 4 leave both the count and the images as they are.
    if (Value < 1 || Value > 4) return;
    numGlyphs_ = Value;
    SplitBitmap();
}

TColor TvcShapeBitColBtn::TransparentColor() const {
    return transparentColor_;
}

void TvcShapeBitColBtn::SetTransparentColor(TColor Value) {
    transparentColor_ = Value;
    // While a form is read the stream holds AutoBackColor too.
    if (!ComponentState().Contains(TComponentStateItem::csLoading)) autoBackColor_ = false;
    SplitBitmap();
}

void TvcShapeBitColBtn::SetAutoBackColor(bool Value) {
    autoBackColor_ = Value;
    SplitBitmap();
}

void TvcShapeBitColBtn::SetOffsetGlyph(const TvcBmpOffset* Value) {
    CopyOffset(offset_, Value);
}

void TvcShapeBitColBtn::SplitBitmap() {
    ::SplitBitmap(glyph_, numGlyphs_, Color(), {up_, downImage_, disabled_});
    // With AutoBackColor, the transparent colour is the up image's bottom-left pixel; an empty up
    // image keeps the previous colour.
    if (autoBackColor_ && !up_->Empty()) transparentColor_ = up_->Canvas()->Pixels(0, up_->Height() - 1);
    Invalidate();
}

void TvcShapeBitColBtn::Loaded() {
    // Cut again once streaming is done, so the images use the final glyph, count and face colour,
    // whatever order the properties were read in.
    TvcShapeColorBtn::Loaded();
    SplitBitmap();
}

void TvcShapeBitColBtn::Dispatch(TMessage& Message) {
    // The base handles the message first, so Color already holds the new face colour when the
    // images are cut.
    TvcShapeColorBtn::Dispatch(Message);
    // The embossed image stands on the face colour.
    if (Message.Msg == CM_COLORCHANGED) SplitBitmap();
}

void TvcShapeBitColBtn::PaintLook(TCanvas* Canvas) {
    const bool down = DrawnDown();
    // The down image is used while drawn pressed; otherwise the up image if enabled, or else the
    // disabled one.
    TBitmap* image = down ? downImage_ : Enabled() ? up_ : disabled_;
    if (!image->Empty()) {
        const int shift = down ? 1 : 0;
        const int x = offset_->Left() + shift;
        const int y = offset_->Top() + shift;
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(Color());
        // BrushCopy draws the image with its transparent-colour pixels replaced by the face-colour
        // brush, shifted one pixel while pressed.
        Canvas->BrushCopy(Rect(x, y, x + image->Width(), y + image->Height()), image,
                          Rect(0, 0, image->Width(), image->Height()), transparentColor_);
    }
    TvcShapeColorBtn::PaintLook(Canvas);
}

// --- TvcShapeIconColBtn ----------------------------------------------------------------------------

TvcShapeIconColBtn::TvcShapeIconColBtn(TComponent* AOwner)
    : TvcShapeColorBtn(AOwner), enabled_(new TIcon), disabledIcon_(new TIcon), downIcon_(new TIcon),
      offset_(new TvcBmpOffset) {
    offset_->SetLeft(2);
    offset_->SetTop(2);
    offset_->OnChange = TNotifyEvent::Bind<&TvcShapeIconColBtn::Changed>(this);
    // The icon button starts at 140 x 140, and its base text rectangle is moved to 36,36 with size
    // 96, ending at 132 on each axis.
    SetBounds(Left(), Top(), 140, 140);
    // The base's own rectangle is changed in place; this is not a copy.
    TvcTextSize* text = TextSize();
    text->SetLeft(36);
    text->SetTop(36);
    text->SetWidth(96);
    text->SetHeight(96);
}

TvcShapeIconColBtn::~TvcShapeIconColBtn() {
    delete offset_;
    delete downIcon_;
    delete disabledIcon_;
    delete enabled_;
}

void TvcShapeIconColBtn::SetGlyphEnabled(const TIcon* Value) {
    // Each icon setter copies the icon and then goes through SetIcons.
    enabled_->Assign(Value);
    SetIcons();
}

void TvcShapeIconColBtn::SetGlyphDisabled(const TIcon* Value) {
    disabledIcon_->Assign(Value);
    SetIcons();
}

void TvcShapeIconColBtn::SetGlyphDown(const TIcon* Value) {
    downIcon_->Assign(Value);
    SetIcons();
}

void TvcShapeIconColBtn::SetOffsetIcon(const TvcBmpOffset* Value) {
    CopyOffset(offset_, Value);
}

void TvcShapeIconColBtn::SetIcons() {
    // While AutoAllIcons is on, FillIcons is handed all three icons after any one of them changes;
    // turning it off leaves each icon as it was set.
    if (autoAll_) FillIcons(enabled_, disabledIcon_, downIcon_);
    Invalidate();
}

void TvcShapeIconColBtn::PaintLook(TCanvas* Canvas) {
    const bool down = DrawnDown();
    // The choice follows the bitmap variant: down, then enabled, then disabled. An icon with zero
    // width is skipped, but the caption is still drawn.
    TIcon* icon = down ? downIcon_ : Enabled() ? enabled_ : disabledIcon_;
    if (icon->Width() > 0) {
        const int shift = down ? 1 : 0;
        DrawIcon(Canvas->Handle(), offset_->Left() + shift, offset_->Top() + shift, icon->Handle());
    }
    TvcShapeColorBtn::PaintLook(Canvas);
}

// --- Published properties --------------------------------------------------------------------------

namespace {

using published::Property;

} // namespace

void PublishStd2Shape() {
    using C = TvcShapeColorBtn;
    // The base class's rows are built up in a list and published once; each variant publishes only
    // its own rows on top of the base's.
    std::vector<TPropInfo> own = ShapeBtnProperties<C>(50, true);
    InsertRows(own, "Anchors",
               {
                   Property<C>(
                       "ShowFocus", [](const C& c) { return c.ShowFocus(); },
                       [](C& c, bool v) { c.SetShowFocus(v); }, true),
                   // The stream fills the button's own rectangle.
                   Property<C>(
                       "TextSize", [](const C& c) { return c.TextSize(); }, nullptr),
                   DefaultLookProperty<C>(),
               });
    // The caption option rows go in at the DefaultLook row.
    InsertCaptionOptions<C>(own, "DefaultLook");
    InsertRows(
        own, "MultipleLines",
        {
            Property<C>(
                "ModalResult", [](const C& c) { return c.ModalResult(); },
                [](C& c, int v) { c.SetModalResult(v); }, 0),
            Property<C>(
                "Cancel", [](const C& c) { return c.Cancel(); }, [](C& c, bool v) { c.SetCancel(v); }, false),
            Property<C>(
                "Default", [](const C& c) { return c.Default(); }, [](C& c, bool v) { c.SetDefault(v); },
                false),
        });
    // Caption, font, popup menu and tab order are the standard rows.
    own.push_back(Property<C>(
        "TabStop", [](const C& c) { return c.TabStop(); }, [](C& c, bool v) { c.SetTabStop(v); }, true));
    // The event rows are added at the end; InOrder then puts them in their places.
    for (TPropInfo& p : std::vector<TPropInfo>{
             EventField<C>("OnPaint", &C::OnPaint),
             Property<C>(
                 "OnGetRegion", [](const C&c) { return c.OnGetRegion(); },
                 [](C&c, TsbGetRegEvent v) { c.SetOnGetRegion(v); }),
             EventField<C>("OnOwnerDraw", &C::OnOwnerDraw),
             EventField<C>("OnMouseEnter", &C::OnMouseEnter),
             EventField<C>("OnMouseLeave", &C::OnMouseLeave),
         })
        own.push_back(std::move(p));
    // The final order of every row is taken from the space-separated name list.
    std::vector<TPropInfo> rows =
        InOrder<C>(std::move(own),
                   "Left Top Anchors ShowFocus TextSize DefaultLook HorzAlign MultipleLines ModalResult "
                   "Cancel Default WordWrap Alignment Shape HighLightColor ShadowColor OnPaint OnGetRegion "
                   "OnOwnerDraw Color Caption Font ParentFont PopupMenu OnDragDrop OnDragOver OnEndDrag "
                   "DragMode DragCursor OnKeyDown OnKeyPress OnKeyUp ParentColor HelpContext Height Width "
                   "Enabled ParentShowHint ShowHint TabStop TabOrder Visible OnEnter OnExit OnClick "
                   "OnDblClick OnMouseDown OnMouseMove OnMouseUp OnMouseEnter OnMouseLeave");
    // The button is made with the face colour: ParentColor set again is written.
    PublishProperties<C, TComponent>(WrittenAtDefault(std::move(rows), "ParentColor"));

    // The variants' Color keeps its place and default.
    PublishProperties<TvcShapeGradBtn, C>(GradientProperties<TvcShapeGradBtn>());

    using B = TvcShapeBitColBtn;
    // The glyph variant adds its offset, OnPaint and the glyph image rows.
    std::vector<TPropInfo> glyph = {Property<B>(
                                        "OffsetGlyph", [](const B& b) { return b.OffsetGlyph(); }, nullptr),
                                    EventField<B>("OnPaint", &B::OnPaint)};
    for (TPropInfo& p : GlyphImageProperties<B>()) glyph.push_back(std::move(p));
    PublishProperties<B, C>(std::move(glyph));

    // Square: 140 x 140.
    using I = TvcShapeIconColBtn;
    // The icon variant's Width and Height defaults of 140 match the size its constructor sets.
    std::vector<TPropInfo> icon = {Property<I>(
        "OffsetIcon", [](const I& i) { return i.OffsetIcon(); }, nullptr)};
    for (TPropInfo& p : IconSetProperties<I>()) icon.push_back(std::move(p));
    icon.push_back(WidthProperty<I>(140));
    icon.push_back(HeightProperty<I>(140));
    PublishProperties<I, C>(std::move(icon));

    // Registered so that the streaming system can create each of the four classes by name.
    RegisterClass<TvcShapeColorBtn>();
    RegisterClass<TvcShapeGradBtn>();
    RegisterClass<TvcShapeBitColBtn>();
    RegisterClass<TvcShapeIconColBtn>();
}
