/*
 * Implements skinned buttons whose look comes from one resource set per visual state. TvFancyLook
 * picks the set for the control's condition, falls back to the normal set for a missing glyph or
 * region, sizes the control to its region's box and composes each paint off-screen.
 * TvcFancyCustomBtn runs it on an owner-drawn system BUTTON and keeps the region the window shows
 * in shown_. The check box and radio button map their check, focus and enabled state to set
 * numbers, while TvcFancyButton builds on the push-button core. PublishStd2Fancy lists each
 * class's streamed properties over its parent's, then registers the three concrete classes.
 */
#include "indicator_controls/Std2Fancy.h"

#include "indicator_controls/CaptionProperties.h"
#include "indicator_controls/ControlProperties.h"

#include "platform/gdi/Region.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowShape.h"

#include <algorithm>

namespace {

// True while the component sits in the designer; PaintState and SkinRegion then act as if loaded,
// and PaintSkin adds a dashed frame.
bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

} // namespace

// Only the caption rectangle is set here; the glyph, its offset and the region start
// default-constructed.
TvcFancySet::TvcFancySet(int TextLeft, int TextTop, int TextWidth, int TextHeight) {
    TextSize.SetLeft(TextLeft);
    TextSize.SetTop(TextTop);
    TextSize.SetWidth(TextWidth);
    TextSize.SetHeight(TextHeight);
}

// --- TvFancyLook -------------------------------------------------------------------------------------

template <class Base>
template <class... Args>
TvFancyLook<Base>::TvFancyLook(Args&&... args) : TvCaptionOptions<Base>(std::forward<Args>(args)...) {}

// Invalidating makes the next PaintSkin pass the new colour to BrushCopy.
template <class Base> void TvFancyLook<Base>::SetTransparentColor(TColor Value) {
    transparentColor_ = Value;
    this->Invalidate();
}

// A set's number is its position in sets_, so calls must follow the state numbers, and StateSet's
// at() throws std::out_of_range for a state with no set. Each set lives on the heap, so its
// address stays fixed as sets_ grows, which keeps the pointers handed out by StateSet and the
// property getters valid. Glyph, offset and text changes only repaint, but a region change goes
// through LookChanged so the outline is reshaped.
template <class Base>
void TvFancyLook<Base>::AddSet(int TextLeft, int TextTop, int TextWidth, int TextHeight) {
    auto set = std::make_unique<TvcFancySet>(TextLeft, TextTop, TextWidth, TextHeight);
    set->Glyph.OnChange = TNotifyEvent::Bind<&TvFancyLook<Base>::Changed>(this);
    set->OffsetGlyph.OnChange = TNotifyEvent::Bind<&TvFancyLook<Base>::Changed>(this);
    set->TextSize.OnChange = TNotifyEvent::Bind<&TvFancyLook<Base>::Changed>(this);
    set->BtnRgn.OnChange = TNotifyEvent::Bind<&TvFancyLook<Base>::RegionChanged>(this);
    sets_.push_back(std::move(set));
}

// Assign copies the bitmap into the set's own TBitmap, so the caller keeps its own object.
template <class Base> void TvFancyLook<Base>::CopyGlyph(int State, TBitmap* Value) {
    StateSet(State).Glyph.Assign(Value);
    this->Invalidate();
}

template <class Base> void TvFancyLook<Base>::CopyRegion(int State, const TvcRgn* Value) {
    // The region reports its change, which shapes the window anew.
    StateSet(State).BtnRgn.Assign(Value);
}

// Null and self-copies are ignored; otherwise the values go through the setters of the set's own
// object, which stays in place.
template <class Base> void TvFancyLook<Base>::CopyOffset(int State, const TvcBmpOffset* Value) {
    TvcBmpOffset& own = StateSet(State).OffsetGlyph;
    if (!Value || Value == &own) return;
    own.SetLeft(Value->Left());
    own.SetTop(Value->Top());
}

// Same rule as CopyOffset, for all four sides of the caption rectangle.
template <class Base> void TvFancyLook<Base>::CopyTextSize(int State, const TvcTextSize* Value) {
    TvcTextSize& own = StateSet(State).TextSize;
    if (!Value || Value == &own) return;
    own.SetLeft(Value->Left());
    own.SetTop(Value->Top());
    own.SetWidth(Value->Width());
    own.SetHeight(Value->Height());
}

// Reads as (loaded_ || Designing) ? LoadedState : PreloadState. Before loading at run time, a
// check box paints fcNormal and a TvcFancyButton paints fbFocused.
template <class Base> int TvFancyLook<Base>::PaintState() const {
    return loaded_ || Designing(this) ? LoadedState() : PreloadState();
}

// If the state's glyph is empty, the normal state's glyph is used. For example, an empty
// GlyphChecked shows Glyph, and if both are empty no glyph is drawn.
template <class Base> TBitmap* TvFancyLook<Base>::ShownGlyph() const {
    TBitmap* own = &StateSet(PaintState()).Glyph;
    if (!own->Empty()) return own;
    TBitmap* normal = &StateSet(NormalState()).Glyph;
    return normal->Empty() ? nullptr : normal;
}

// Before loading at run time this returns an empty value, so the window keeps its full rectangle
// whatever the sets hold.
template <class Base> RegionValue TvFancyLook<Base>::SkinRegion() const {
    if (!loaded_ && !Designing(this)) return {};
    const TvcRgn* region = &StateSet(PaintState()).BtnRgn;
    if (!region->ExsistData()) region = &StateSet(NormalState()).BtnRgn;
    if (!region->ExsistData()) return {};
    return RegionValue(region->Handle());
}

// Only the size changes, not the position: a region box from (0,0) to (89,33) gives 89 by 33 at
// the current Left and Top. An equal size is skipped, avoiding a SetBounds and the repaint it may
// cause.
template <class Base> void TvFancyLook<Base>::SizeToRegion(const RegionValue& Region) {
    if (!Region.HasRegion()) return;
    RECT box{};
    GetRgnBox(Region.Handle(), &box);
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w == this->Width() && h == this->Height()) return;
    this->SetBounds(this->Left(), this->Top(), w, h);
}

// The flag is set before LookChanged so that the reshaping already sees LoadedState instead of the
// pre-load state.
template <class Base> void TvFancyLook<Base>::SetLoaded() {
    loaded_ = true;
    LookChanged();
}

template <class Base> void TvFancyLook<Base>::PaintSkin(TCanvas* Canvas) {
    // Every paint gives the window the state's region and the control the size of its region's box,
    // whatever Width and Height were.
    ShapeToState();
    // ShapeToState returns early when the region is unchanged, so this call still restores the
    // size if Width or Height were changed since.
    SizeToRegion(SkinRegion());
    // The size is read after the resize, so the off-screen picture matches the region's box.
    const int w = this->Width();
    const int h = this->Height();
    const TvcFancySet& set = StateSet(PaintState());

    // The state is composed on a private bitmap, and the window gets the finished picture in a
    // single CopyRect.
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(w, h);
    TCanvas* canvas = picture.Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(this->Color());
    canvas->Pen()->SetWidth(1);
    canvas->FillRect(Rect(0, 0, w, h));

    // The glyph's pixels of the transparent colour take the background; the copy stops at the
    // glyph's own edges.
    if (TBitmap* glyph = ShownGlyph()) {
        // The copied part is limited to the control's size. A 100 by 40 glyph on an 89 by 33
        // control copies 89 by 33 pixels, placed at the state's offset.
        const int gw = std::min(w, glyph->Width());
        const int gh = std::min(h, glyph->Height());
        const int x = set.OffsetGlyph.Left();
        const int y = set.OffsetGlyph.Top();
        canvas->BrushCopy(Rect(x, y, x + gw, y + gh), glyph, Rect(0, 0, gw, gh), transparentColor_);
    }

    const TvcTextSize& text = set.TextSize;
    // The font is bold when BoldCaption says so. Text (1,1) sized 89 by 33 draws in
    // TRect(1,1,90,34).
    this->SetCaptionFont(canvas, BoldCaption());
    DrawCaption(canvas,
                TRect(text.Left(), text.Top(), text.Left() + text.Width(), text.Top() + text.Height()),
                this->Caption(), this->CaptionFlags(), this->Enabled());

    // The source rectangle is the picture canvas's clip rectangle; the target is the control's
    // full 0,0,w,h.
    Canvas->CopyRect(Rect(0, 0, w, h), canvas, canvas->ClipRect());
    // The design frame is drawn on the target after the copy, so it never enters the picture.
    if (Designing(this)) {
        Canvas->Pen()->SetStyle(psDash);
        Canvas->Brush()->SetStyle(bsClear);
        Canvas->Rectangle(0, 0, w, h);
    }
    // OnPaint runs last and may draw over the finished skin on Canvas.
    if (OnPaint) OnPaint(this);
}

// The template members are defined only here; these instantiations serve the extern template
// declarations in the header.
template class TvFancyLook<TButtonControl>;
template class TvFancyLook<TvcPushButton>;

// --- TvcFancyCustomBtn -------------------------------------------------------------------------------

TvcFancyCustomBtn::TvcFancyCustomBtn(TComponent* AOwner)
    : TvFancyLook<TButtonControl>(AOwner), canvas_(new TControlCanvas(this)) {
    // In the order of the state numbers: normal, Checked, Focused, FocusedChecked, Disabled.
    AddSet(0, 0, 89, 33);
    // The checked sets offset the caption by one pixel to the right and down.
    AddSet(1, 1, 89, 33);
    AddSet(0, 0, 89, 33);
    AddSet(1, 1, 89, 33);
    AddSet(0, 0, 89, 33);
    // Initial size 89 by 33, the same as the caption rectangles.
    SetBounds(Left(), Top(), 89, 33);
}

// canvas_ is created in the constructor and owned by the button.
TvcFancyCustomBtn::~TvcFancyCustomBtn() {
    delete canvas_;
}

// Any change of bounds repaints, since the skin is laid out in absolute pixels.
void TvcFancyCustomBtn::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TvFancyLook::SetBounds(ALeft, ATop, AWidth, AHeight);
    Invalidate();
}

// Paint runs with canvas_ tied to the given DC; the check box and radio button override Paint to
// call PaintSkin on that canvas.
void TvcFancyCustomBtn::PaintWindow(HDC DC) {
    PaintOnCanvas(*canvas_, DC, [this] { Paint(); });
}

// Subclasses the system BUTTON as owner-drawn, so drawing requests come back as CN_DRAWITEM. Style
// is replaced as a whole, dropping any style bits the base set.
void TvcFancyCustomBtn::CreateParams(TCreateParams& Params) {
    TvFancyLook::CreateParams(Params);
    CreateSubClass(Params, "BUTTON");
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_OWNERDRAW;
}

// A new window starts with no region and default check state, so both are handed over again after
// each handle creation.
void TvcFancyCustomBtn::CreateHandle() {
    TvFancyLook::CreateHandle();
    Perform(BM_SETCHECK, CheckState(), 0);
    if (shown_.HasRegion()) ShowRegion();
}

// The base Loaded runs first; SetLoaded then switches the look to LoadedState.
void TvcFancyCustomBtn::Loaded() {
    TvFancyLook::Loaded();
    SetLoaded();
}

void TvcFancyCustomBtn::LookChanged() {
    ShapeToState();
    Invalidate();
}

// Comparing with shown_ means the window is resized and reshaped only when the wanted region
// really differs.
void TvcFancyCustomBtn::ShapeToState() {
    RegionValue wanted = SkinRegion();
    if (wanted == shown_) return;
    shown_ = std::move(wanted);
    SizeToRegion(shown_);
    ShowRegion();
}

// Duplicate gives the window its own copy so shown_ keeps its handle. On success SetWindowRgn owns
// the region; on failure it is deleted here. A null region restores the whole rectangle.
void TvcFancyCustomBtn::ShowRegion() {
    if (!HandleAllocated()) return;
    HRGN region = shown_.HasRegion() ? shown_.Duplicate() : nullptr;
    if (SetWindowRgn(Handle(), region, TRUE) == 0 && region) DeleteObject(region);
}

void TvcFancyCustomBtn::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        // Returning 1 suppresses background erasing, because PaintSkin fills the whole client area
        // itself.
        Message.Result = 1;
        return;
    case WM_PAINT:
        PaintHandler(reinterpret_cast<HDC>(Message.WParam));
        return;
    case CN_DRAWITEM:
        // Owner-draw requests paint on the DC the system supplies, and the result 1 reports the
        // item as drawn.
        if (const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam))
            PaintWindow(item->hDC);
        Message.Result = 1;
        return;
    case CM_HITTEST:
        // Only the region the window shows takes the mouse.
        if (shown_.HasRegion()) {
            // Outside the region the result is 0, so the point does not count as part of the
            // control. Without a region the base decides.
            Message.Result = shown_.Contains(MouseX(Message.LParam), MouseY(Message.LParam)) ? 1 : 0;
            return;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_ENABLEDCHANGED:
        // The base runs first so that Focused and Enabled are already updated when LookChanged
        // picks the state.
        TvFancyLook::Dispatch(Message);
        LookChanged();
        return;
    default:
        break;
    }
    TvFancyLook::Dispatch(Message);
}

// --- TvcCustomFancyCheckBox ------------------------------------------------------------------------

TvcCustomFancyCheckBox::TvcCustomFancyCheckBox(TComponent* AOwner) : TvcFancyCustomBtn(AOwner) {
    // Grayed, FocusedGrayed.
    AddSet(0, 0, 89, 33);
    // These become sets 5 and 6, after the five from the base constructor, to match fcGrayed and
    // fcFocusedGrayed.
    AddSet(0, 0, 89, 33);
    SetTabStop(true);
    // Replaces the whole control style set.
    ControlStyle = {csSetCaption, csDoubleClicks};
}

void TvcCustomFancyCheckBox::CreateParams(TCreateParams& Params) {
    TvcFancyCustomBtn::CreateParams(Params);
    // Clears redraw-on-resize from the window class.
    Params.WindowClass.style &= ~(CS_VREDRAW | CS_HREDRAW);
}

WPARAM TvcCustomFancyCheckBox::CheckState() const {
    // cbChecked maps to BST_CHECKED, cbGrayed to BST_INDETERMINATE, and anything else to
    // BST_UNCHECKED.
    return state_ == cbChecked ? BST_CHECKED : state_ == cbGrayed ? BST_INDETERMINATE : BST_UNCHECKED;
}

int TvcCustomFancyCheckBox::LoadedState() const {
    // Disabled wins over every check and focus combination.
    if (!Enabled()) return fcDisabled;
    const bool focused = Focused();
    switch (state_) {
    case cbChecked:
        return focused ? fcFocusedChecked : fcChecked;
    case cbGrayed:
        return focused ? fcFocusedGrayed : fcGrayed;
    case cbUnchecked:
        break;
    }
    return focused ? fcFocused : fcNormal;
}

// Setting the same state is a no-op. Any real change, even from code or the stream, tells the
// system button and fires Click, which reshapes the look.
void TvcCustomFancyCheckBox::SetState(TCheckBoxState Value) {
    if (Value == state_) return;
    state_ = Value;
    if (HandleAllocated()) Perform(BM_SETCHECK, CheckState(), 0);
    Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it, only unchecked
// and checked alternate.
void TvcCustomFancyCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

// Changed comes before the base Click's event, and the look is updated after both.
void TvcCustomFancyCheckBox::Click() {
    TControl::Changed();
    TvcFancyCustomBtn::Click();
    LookChanged();
}

void TvcCustomFancyCheckBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        // Every command notification is consumed here and never reaches the base; only BN_CLICKED
        // toggles.
        if (HIWORD(static_cast<DWORD>(Message.WParam)) == BN_CLICKED) Toggle();
        return;
    case CM_DIALOGCHAR:
        // An accelerator focuses the box, and it toggles only if the focus was actually taken.
        if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
            SetFocus();
            if (Focused()) Toggle();
            Message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TvcFancyCustomBtn::Dispatch(Message);
}

// --- TvcCustomFancyRadioButton ---------------------------------------------------------------------

TvcCustomFancyRadioButton::TvcCustomFancyRadioButton(TComponent* AOwner) : TvcFancyCustomBtn(AOwner) {
    ControlStyle = {csSetCaption, csDoubleClicks};
}

int TvcCustomFancyRadioButton::LoadedState() const {
    if (!Enabled()) return fcDisabled;
    if (Focused()) return checked_ ? fcFocusedChecked : fcFocused;
    return checked_ ? fcChecked : fcNormal;
}

// TabStop follows the checked state, so only the checked button of a group is a tab stop.
// Unchecking stops after LookChanged: no sibling loop and no Click. Only TvcFancyRadioButton
// siblings with an equal GroupIndex are unchecked.
void TvcCustomFancyRadioButton::SetChecked(bool Value) {
    if (Value == checked_) return;
    checked_ = Value;
    SetTabStop(Value);
    if (HandleAllocated()) Perform(BM_SETCHECK, CheckState(), 0);
    LookChanged();
    if (!Value) return;
    // A button without a parent checks itself and has no siblings to clear.
    if (TWinControl* parent = Parent()) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* other = dynamic_cast<TvcFancyRadioButton*>(parent->Controls(i));
            if (other && other != this && other->GroupIndex() == groupIndex_) other->SetChecked(false);
        }
    }
    TControl::Changed();
    Click();
}

void TvcCustomFancyRadioButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SETFOCUS:
        // Taking focus checks the button; it then falls through to the base, which runs
        // LookChanged with the new focus.
        SetChecked(true);
        break;
    case CN_COMMAND: {
        // A click checks the button, a double click raises DblClick, and other notifications are
        // dropped.
        const WORD code = HIWORD(static_cast<DWORD>(Message.WParam));
        if (code == BN_CLICKED)
            SetChecked(true);
        else if (code == BN_DOUBLECLICKED)
            DblClick();
        return;
    }
    case CM_DIALOGCHAR:
        // Only focus is taken here; the WM_SETFOCUS case then checks the button.
        if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
            SetFocus();
            Message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TvcFancyCustomBtn::Dispatch(Message);
}

// --- TvcFancyButton --------------------------------------------------------------------------------

namespace {

// Down while the press stays inside the window's region; starts inside the client rectangle; the
// pointer over the region makes it hot while enabled; every change paints at the next paint.
const TPushRules FancyRules{.Tracking = TDownTracking::WindowRegion,
                            .PressArea = TPressArea::ClientRect,
                            .MouseIn = TMouseInWhen::Enabled,
                            .MouseInByRegion = true,
                            .TracksHot = true,
                            .HotNeedsFlat = false,
                            .ClickNeedsDown = false,
                            .RepaintNow = {}};

} // namespace

// Sets in the order fbUp, fbDown, fbFocused, fbDisabled; the down set shifts the caption to (3,3).
TvcFancyButton::TvcFancyButton(TComponent* AOwner) : TvFancyLook<TvcPushButton>(AOwner, FancyRules) {
    // In the order of the state numbers: Up, Down, Focused, Disabled.
    AddSet(2, 2, 84, 28);
    AddSet(3, 3, 84, 28);
    AddSet(2, 2, 84, 28);
    AddSet(2, 2, 84, 28);
    SetTabStop(true);
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
    // Initial size 89 by 33, larger than the 84 by 28 caption rectangles.
    SetBounds(Left(), Top(), 89, 33);
}

// Every TvcFancyButton, subclasses included, counts as kin.
bool TvcFancyButton::IsKin(const TControl* Control) const {
    return dynamic_cast<const TvcFancyButton*>(Control) != nullptr;
}

int TvcFancyButton::LoadedState() const {
    // Priority: disabled, then pressed, then focused, then up.
    if (!Enabled()) return fbDisabled;
    if (down_) return fbDown;
    return Focused() ? fbFocused : fbUp;
}

// The hot flag and the mouse-in state are reset before the base Loaded; SetLoaded runs last,
// switching to LoadedState.
void TvcFancyButton::Loaded() {
    hot_ = false;
    SetMouseIn();
    TvFancyLook::Loaded();
    SetLoaded();
}

// The control takes the region's size before the push-button core gives the window the region.
void TvcFancyButton::ShowRegion() {
    SizeToRegion(shown_);
    TvFancyLook::ShowRegion();
}

void TvcFancyButton::LookChanged() {
    ShapeToState();
    Invalidate();
}

void TvcFancyButton::MouseEntered() {
    // Not hot before loading: OnMouseEnter finds the flag cleared again.
    if (!IsLoaded()) hot_ = false;
}

void TvcFancyButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_FOCUSCHANGED:
    case CM_ENABLEDCHANGED:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The state, and so perhaps the outline, follows focus and enabled.
        TvFancyLook::Dispatch(Message);
        // After the base updates focus or enabled, the core works out the region again.
        UpdateRegion();
        return;
    default:
        break;
    }
    TvFancyLook::Dispatch(Message);
}

// --- Published properties -------------------------------------------------------------------------

namespace {

using published::Property;

// The four resources of each state, named by the state's suffix; the button keeps its own objects,
// which the stream fills.
template <class C>
void AddSetProperties(std::vector<TPropInfo>& props, const std::vector<std::pair<const char*, int>>& states) {
    // Names are kind plus suffix: "BtnRgn" with "Focused" gives BtnRgnFocused, and the empty
    // suffix gives the normal name, such as Glyph. The switch tells the kinds apart by their first
    // letter, and any other letter means Glyph. The setter is null, so only the getter's pointer
    // is published.
    for (const char* kind : {"TextSize", "BtnRgn", "OffsetGlyph", "Glyph"}) {
        for (const auto& [suffix, state] : states) {
            const std::string name = std::string(kind) + suffix;
            // The state number is copied so that each lambda captures a plain int by value rather
            // than a reference into states.
            const int s = state;
            switch (kind[0]) {
            case 'T':
                props.push_back(Property<C>(
                    name, [s](const C& c) { return &c.StateSet(s).TextSize; }, nullptr));
                break;
            case 'B':
                props.push_back(Property<C>(
                    name, [s](const C& c) { return &c.StateSet(s).BtnRgn; }, nullptr));
                break;
            case 'O':
                props.push_back(Property<C>(
                    name, [s](const C& c) { return &c.StateSet(s).OffsetGlyph; }, nullptr));
                break;
            default:
                props.push_back(Property<C>(
                    name, [s](const C& c) { return &c.StateSet(s).Glyph; }, nullptr));
                break;
            }
        }
    }
}

// What every skinned button publishes of its own: size, the transparent colour of its glyphs, the
// look and the caption options, and the paint event.
template <class C> std::vector<TPropInfo> LookProperties() {
    // The Width and Height defaults, 89 and 33, match the size the constructors set.
    std::vector<TPropInfo> rows = {
        WidthProperty<C>(89),
        HeightProperty<C>(33),
        // No declared default: always stored.
        Property<C>(
            "TransparentColor", [](const C& c) { return c.TransparentColor(); },
            [](C& c, TColor v) { c.SetTransparentColor(v); }),
        DefaultLookProperty<C>(),
        EventField<C>("OnPaint", &C::OnPaint),
    };
    InsertCaptionOptions<C>(rows, "DefaultLook");
    return rows;
}

} // namespace

// Each class publishes only what it adds over the class named as its parent, and InOrder arranges
// the rows by the name list given.
void PublishStd2Fancy() {
    using B = TvcFancyCustomBtn;
    std::vector<TPropInfo> base = LookProperties<B>();
    // These suffixes cover all five sets of TvcFancyCustomBtn; the empty suffix names the normal
    // set.
    AddSetProperties<B>(base, {{"Disabled", fcDisabled},
                               {"FocusedChecked", fcFocusedChecked},
                               {"Focused", fcFocused},
                               {"Checked", fcChecked},
                               {"", fcNormal}});
    PublishProperties<B, TComponent>(InOrder<B>(
        std::move(base),
        "Left Top Anchors TransparentColor Width Height DefaultLook HorzAlign MultipleLines WordWrap "
        "Alignment OnPaint TextSizeDisabled TextSizeFocusedChecked TextSizeFocused TextSizeChecked TextSize "
        "BtnRgnDisabled BtnRgnFocusedChecked BtnRgnFocused BtnRgnChecked BtnRgn OffsetGlyphDisabled "
        "OffsetGlyphFocusedChecked OffsetGlyphFocused OffsetGlyphChecked OffsetGlyph GlyphDisabled "
        "GlyphFocusedChecked GlyphFocused GlyphChecked Glyph"));

    using K = TvcCustomFancyCheckBox;
    std::vector<TPropInfo> check;
    // Only the grayed sets are new here; the other five come from TvcFancyCustomBtn.
    AddSetProperties<K>(check, {{"FocusedGrayed", fcFocusedGrayed}, {"Grayed", fcGrayed}});
    check.push_back(Property<K>(
        "TabStop", [](const K& k) { return k.TabStop(); }, [](K& k, bool v) { k.SetTabStop(v); }, true));
    PublishProperties<K, B>(InOrder<K>(
        std::move(check), "GlyphFocusedGrayed GlyphGrayed OffsetGlyphFocusedGrayed OffsetGlyphGrayed "
                          "TextSizeFocusedGrayed TextSizeGrayed BtnRgnFocusedGrayed BtnRgnGrayed TabStop"));
    using FK = TvcFancyCheckBox;
    // Checked is derived from State, so only State is stored, with cbUnchecked as its default.
    PublishProperties<FK, K>(InOrder<FK>(
        {
            Property<FK>(
                "AllowGrayed", [](const FK& k) { return k.AllowGrayed(); },
                [](FK& k, bool v) { k.SetAllowGrayed(v); }, false),
            // State holds it.
            NotStored(Property<FK>(
                "Checked", [](const FK& k) { return k.Checked(); }, [](FK& k, bool v) { k.SetChecked(v); })),
            Property<FK>(
                "State", [](const FK& k) { return k.State(); },
                [](FK& k, TCheckBoxState v) { k.SetState(v); }, cbUnchecked),
            Property<FK>(
                "TabStop", [](const FK& k) { return k.TabStop(); }, [](FK& k, bool v) { k.SetTabStop(v); },
                true),
        },
        "AllowGrayed Caption Checked Color DragCursor DragMode Enabled Font ParentColor ParentFont "
        "ParentShowHint PopupMenu ShowHint State TabOrder TabStop Visible OnClick OnDragDrop OnDragOver "
        "OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp "
        "OnStartDrag"));

    using R = TvcCustomFancyRadioButton;
    // The custom radio button adds no rows of its own over TvcFancyCustomBtn.
    PublishProperties<R, B>({});
    using FR = TvcFancyRadioButton;
    PublishProperties<FR, R>(InOrder<FR>(
        {
            Property<FR>(
                "Checked", [](const FR& r) { return r.Checked(); }, [](FR& r, bool v) { r.SetChecked(v); },
                false),
            Property<FR>(
                "GroupIndex", [](const FR& r) { return r.GroupIndex(); },
                [](FR& r, int v) { r.SetGroupIndex(v); }, 0),
        },
        "Checked GroupIndex Caption Color DragCursor DragMode Enabled Font ParentColor ParentFont "
        "ParentShowHint PopupMenu ShowHint TabOrder TabStop Visible OnClick OnDblClick OnDragDrop OnDragOver "
        "OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp "
        "OnStartDrag"));

    using F = TvcFancyButton;
    std::vector<TPropInfo> button = LookProperties<F>();
    // The push button publishes the four sets of its own state numbers, Up, Down, Focused and
    // Disabled.
    AddSetProperties<F>(button,
                        {{"Focused", fbFocused}, {"Disabled", fbDisabled}, {"Up", fbUp}, {"Down", fbDown}});
    // The rows are moved out of a temporary vector and appended after the look and set rows.
    for (TPropInfo& p : std::vector<TPropInfo>{
             Property<F>(
                 "Cancel", [](const F&f) { return f.Cancel(); }, [](F&f, bool v) { f.SetCancel(v); }, false),
             Property<F>(
                 "ModalResult", [](const F&f) { return f.ModalResult(); },
                 [](F&f, int v) { f.SetModalResult(v); }, 0),
             Property<F>(
                 "Default", [](const F&f) { return f.Default(); }, [](F&f, bool v) { f.SetDefault(v); },
                 false),
             Property<F>(
                 "TabStop", [](const F&f) { return f.TabStop(); }, [](F&f, bool v) { f.SetTabStop(v); },
                 true),
             EventField<F>("OnMouseEnter", &F::OnMouseEnter),
             EventField<F>("OnMouseLeave", &F::OnMouseLeave),
         })
        button.push_back(std::move(p));
    PublishProperties<F, TComponent>(InOrder<F>(
        std::move(button),
        "Left Top Anchors TransparentColor TextSizeFocused TextSizeDisabled TextSizeUp TextSizeDown "
        "OffsetGlyphFocused OffsetGlyphDisabled OffsetGlyphUp OffsetGlyphDown GlyphFocused GlyphDisabled "
        "GlyphUp GlyphDown BtnRgnFocused BtnRgnDisabled BtnRgnUp BtnRgnDown DefaultLook HorzAlign "
        "MultipleLines WordWrap Alignment OnPaint Cancel ModalResult Default PopupMenu OnDragDrop OnDragOver "
        "OnEndDrag OnStartDrag OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp DragCursor "
        "DragMode Font ParentFont Caption Color ParentColor HelpContext TabStop TabOrder Width Height "
        "Enabled ParentShowHint ShowHint Visible OnEnter OnExit OnClick OnDblClick OnMouseEnter "
        "OnMouseLeave"));

    // Registering the concrete classes lets streams create them by class name.
    RegisterClass<TvcFancyCheckBox>();
    RegisterClass<TvcFancyRadioButton>();
    RegisterClass<TvcFancyButton>();
}
