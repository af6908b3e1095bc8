/*
 * Implements two label controls on a shared base, plus the registration of their published
 * properties. The base holds the common state: auto-size, multi-line, accelerator, alignment,
 * options, focus control and a blinking ("twinkle") timer. Most changes go through GetChange,
 * which calls CorrectBounds and then repaints. While the component is loading, both are skipped
 * until Loaded sets the canvas font and corrects the bounds. TLuxCustomLabel draws its caption
 * through FontFX inside an optional bevel. TLuxCustomGlyphLabel lays out an image-list glyph
 * beside or above text drawn with Font3D.
 */
#include "visual_controls/Luxlabel.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PublishedRows.h"
#include "platform/ui/TypInfo.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxcont.h"
#include "visual_controls/Luxpanel.h"
#include "visual_controls/Luxtextdraw.h"

#include <algorithm>

// --- TLuxBaseLabel --------------------------------------------------------------------------------

TLuxBaseLabel::TLuxBaseLabel(TComponent* AOwner) : TLuxBaseGraphicControl(AOwner) {}

// The timer is removed only if StartTwinkle got one, and only while an application object exists.
TLuxBaseLabel::~TLuxBaseLabel() {
    if (twinkleTimer_ != TwinkleNoTimer && LuxApplication) LuxApplication->RemoveTimer(twinkleTimer_);
}

bool TLuxBaseLabel::IsLoading() const {
    return ComponentState().Contains(TComponentStateItem::csLoading);
}

bool TLuxBaseLabel::IsReading() const {
    return ComponentState().Contains(TComponentStateItem::csReading);
}

// Index picks the field: 0 autoSize_, 1 multiLine_, 2 showAccelChar_, 3 twinkle_; any other index
// is ignored. Each case returns early when the value is unchanged, so setting it again costs no
// relayout or repaint.
void TLuxBaseLabel::SetBool(int Index, bool Value) {
    switch (Index) {
    case 0:
        if (Value == autoSize_) return;
        autoSize_ = Value;
        // Turning AutoSize off makes CorrectBounds return at once, so the label keeps the size it
        // had.
        CorrectBounds();
        return;
    case 1:
        if (Value == multiLine_) return;
        multiLine_ = Value;
        GetChange(nullptr);
        return;
    case 2:
        if (Value == showAccelChar_) return;
        showAccelChar_ = Value;
        // Only repainted; the bounds stay as they are until a later change corrects them.
        InvalidateControl();
        return;
    case 3:
        if (Value == twinkle_) return;
        // twinkle_ itself is set or cleared inside StartTwinkle and StopTwinkle.
        if (Value)
            StartTwinkle();
        else
            StopTwinkle();
        return;
    default:
        return;
    }
}

void TLuxBaseLabel::StartTwinkle() {
    twinkle_ = true;
    // An ident of 0 means no timer was obtained.
    WORD ident = 0;
    // An interval the pool refuses raises to the caller, and a full pool gives no ident: either way
    // Twinkle stays set (and is saved as set), without a timer, until it is switched off.
    if (LuxApplication)
        ident = LuxApplication->AddTimer(static_cast<WORD>(twinkleVisible_),
                                         TNotifyEvent::Bind<&TLuxBaseLabel::OnTwinkleTimer>(this));
    if (ident == 0) return;
    twinkleTimer_ = ident;
    // The timer is enabled explicitly after being added. Its first interval is twinkleVisible_, so
    // the visible phase is timed first.
    if (TLuxTimerItem* item = LuxApplication->GetTimer(ident)) item->SetEnabled(true);
}

// Resets the phase to visible so the text shows once blinking stops. Clearing the ident keeps the
// destructor from removing the timer a second time.
void TLuxBaseLabel::StopTwinkle() {
    twinkle_ = false;
    if (twinkleTimer_ != TwinkleNoTimer && LuxApplication) LuxApplication->RemoveTimer(twinkleTimer_);
    phaseVisible_ = true;
    twinkleTimer_ = TwinkleNoTimer;
    InvalidateControl();
}

// Flips the phase, then times the phase just entered. With 700 visible and 300 invisible, the text
// shows for 700 ms and hides for 300 ms.
void TLuxBaseLabel::OnTwinkleTimer(TObject*) {
    phaseVisible_ = !phaseVisible_;
    if (TLuxTimerItem* item = LuxApplication ? LuxApplication->GetTimer(twinkleTimer_) : nullptr)
        item->SetInterval(static_cast<WORD>(phaseVisible_ ? twinkleVisible_ : twinkleInVisible_));
    InvalidateControl();
}

// Only stores the value. A running timer picks it up at its next tick in OnTwinkleTimer, and
// nothing is repainted.
void TLuxBaseLabel::SetInteger(int Index, int Value) {
    if (Index == 0)
        twinkleVisible_ = Value;
    else if (Index == 1)
        twinkleInVisible_ = Value;
}

void TLuxBaseLabel::SetAlignment(TLuxAlignment Value) {
    if (Value == alignment_) return;
    alignment_ = Value;
    GetChange(nullptr);
}

void TLuxBaseLabel::SetOptions(TLuxLabelOptions Value) {
    if (Value == options_) return;
    options_ = Value;
    GetChange(nullptr);
}

// Moves the free notification from the old control to the new one, so Notification can clear the
// pointer when that control is destroyed. Setting the same control again does not unregister it
// first.
void TLuxBaseLabel::SetControl(TWinControl* Value) {
    if (focusControl_ && focusControl_ != Value) focusControl_->RemoveFreeNotification(this);
    focusControl_ = Value;
    if (Value) Value->FreeNotification(this);
}

// The base handles the notice first; then the focus control is forgotten if it is the one going
// away.
void TLuxBaseLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TLuxBaseGraphicControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}

// Maps the option set onto DrawText flags; an empty set gives 0.
UINT TLuxBaseLabel::GetOptionsFlag() const {
    UINT flags = 0;
    if (options_.Contains(loPathEllipsis)) flags |= DT_PATH_ELLIPSIS;
    if (options_.Contains(loEndEllipsis)) flags |= DT_END_ELLIPSIS;
    if (options_.Contains(loEditControl)) flags |= DT_EDITCONTROL;
    return flags;
}

// OnChange handler of the owned helper objects; the sender is ignored.
void TLuxBaseLabel::GetChange(TObject*) {
    CorrectBounds();
    InvalidateControl();
}

// An opaque label is never empty, because it still fills its background.
bool TLuxBaseLabel::GetEmpty() {
    return Transparent() && Caption().empty();
}

// Ignored while loading, since Loaded sets the canvas font. A change to the label's own Font ends
// ParentFont. While reading, the canvas is left alone.
void TLuxBaseLabel::FontChange(TObject* Sender) {
    if (IsLoading()) return;
    if (Sender == Font()) SetParentFont(false);
    if (!IsReading()) Canvas()->SetFont(Font());
    GetChange(nullptr);
}

// Does the work that FontChange and CorrectBounds skipped while csLoading was set.
void TLuxBaseLabel::Loaded() {
    TLuxBaseGraphicControl::Loaded();
    Canvas()->SetFont(Font());
    CorrectBounds();
}

// CM_DIALOGCHAR moves focus to the focus control when the key matches the caption's accelerator;
// Result = 1 marks the key as handled. Neither this message nor CM_TEXTCHANGED is passed to the
// base. On CM_FONTCHANGED, FontChange gets Font() as the sender, which clears ParentFont.
void TLuxBaseLabel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        if (showAccelChar_ && focusControl_ && Enabled() &&
            IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && focusControl_->CanFocus()) {
            focusControl_->SetFocus();
            Message.Result = 1;
        }
        return;
    case CM_FONTCHANGED:
        TLuxBaseGraphicControl::Dispatch(Message);
        FontChange(Font());
        return;
    case CM_TEXTCHANGED:
        CorrectBounds();
        InvalidateControl();
        return;
    default:
        TLuxBaseGraphicControl::Dispatch(Message);
        return;
    }
}

// --- TLuxCustomLabel ------------------------------------------------------------------------------

namespace {

// The DrawText flags for right-to-left reading; text here always reads left to right.
constexpr UINT kBiDiFlags = 0;

// How far a status bar wants the text of its labels indented; 0 elsewhere.
int StatusBarGap(const TControl* label) {
    // Only a status bar parent adds a gap; any other parent, or none, gives 0.
    auto* bar = dynamic_cast<TLuxCustomStatusBar*>(label->Parent());
    return bar ? bar->GetControlGap() : 0;
}

// Clears the painting flag on every way out of Paint.
class PaintingFlag {
public:
    // Set on construction and cleared in the destructor, so an early return or an exception cannot
    // leave painting_ stuck true.
    explicit PaintingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~PaintingFlag() { flag_ = false; }
    PaintingFlag(const PaintingFlag&) = delete;
    PaintingFlag& operator=(const PaintingFlag&) = delete;

private:
    bool& flag_;
};

// The size a caption needs: Measure wraps multi-line text in the width of the rectangle it is given
// and answers the label's new bounds. The text wraps in the client width; a size wider than that
// stands only when measuring again at it gives it again. Otherwise (lines broken close to the right
// edge, which the margin then widens: each measure would widen the label further, until the text
// stands on one line) the text wraps inside the client width less Reserved, the room the margin and
// what stands beside the text take, so that the size never exceeds the present width.
template <class M> TRect MeasureSteady(const TRect& Client, bool MultiLine, int Reserved, M Measure) {
    // Example: with a client width of 100, the first measure answers Right 110. If measuring again
    // at width 110 gives the same rectangle, 110 stands. If not, with Reserved 10, the text is
    // rewrapped inside width 90.
    const TRect r = Measure(Client);
    if (!MultiLine || r.Right <= Client.Right) return r;
    TRect again = Client;
    again.Right = r.Right;
    if (Measure(again) == r) return r;
    TRect inside = Client;
    // std::max keeps the width from going negative: Reserved 120 on a width of 100 measures at
    // zero width.
    inside.Right = std::max(inside.Left, inside.Right - Reserved);
    return Measure(inside);
}

} // namespace

// A bevel change needs only a relayout and repaint. A FontFX change goes through FontChange so its
// angle can be checked against the font.
TLuxCustomLabel::TLuxCustomLabel(TComponent* AOwner) : TLuxBaseLabel(AOwner) {
    bevel_ = new TLuxBevel;
    bevel_->OnChange = TNotifyEvent::Bind<&TLuxBaseLabel::GetChange>(static_cast<TLuxBaseLabel*>(this));
    fontFx_ = new TLuxFxCaption;
    fontFx_->OnChange = TNotifyEvent::Bind<&TLuxBaseLabel::FontChange>(static_cast<TLuxBaseLabel*>(this));
}

// The handlers are unhooked before deletion, so no change notice reaches this label while its
// parts are freed.
TLuxCustomLabel::~TLuxCustomLabel() {
    bevel_->OnChange = nullptr;
    fontFx_->OnChange = nullptr;
    delete fontFx_;
    delete bevel_;
}

// Unlike the base version, this sets the canvas font even while reading. Text can be rotated only
// with a TrueType font, so a conflict is settled by undoing one side. Each branch re-enters
// FontChange through the other object's notice, which then reaches GetChange.
void TLuxCustomLabel::FontChange(TObject* Sender) {
    if (IsLoading()) return;
    if (Sender == Font()) SetParentFont(false);
    Canvas()->SetFont(Font());
    // The canvas font is Font now; asked of Font itself, the answer needs no window.
    if (fontFx_->Angle() != 0 && !LuxIsTrueTypeFont(Font())) {
        if (Sender == Font()) {
            // The change comes back through FontFX.
            fontFx_->SetAngle(0);
            return;
        }
        if (Sender == fontFx_) {
            // The change comes back through CM_FONTCHANGED.
            Font()->SetName(Lux_DEFAULTFONT);
            return;
        }
    }
    GetChange(Sender);
}

// A visible bevel also counts as content.
bool TLuxCustomLabel::GetEmpty() {
    return Transparent() && Caption().empty() && GetBevelExtend() == 0;
}

// Reserved is the bevel room on both sides: a bevel extent of 3 reserves (3 + 1) × 2 = 8 pixels.
// r.Right and r.Bottom become the width and height, measured from the client origin.
void TLuxCustomLabel::CorrectBounds() {
    if (!AutoSize() || IsLoading()) return;
    const int extent = GetBevelExtend();
    const TRect r = MeasureSteady(ClientRect(), MultiLine(), (extent + 1) * 2, [&](TRect R) {
        LuxDrawTextCalcExt(Canvas(), Caption(), fontFx_, R, Font(), MultiLine(), ShowAccelChar(), extent,
                           static_cast<int>(GetOptionsFlag() | kBiDiFlags));
        R.Right += StatusBarGap(this);
        return R;
    });
    SetBounds(Left(), Top(), r.Right, r.Bottom);
}

// painting_ stops a nested Paint while text is being drawn. An empty label gets only the base
// painting.
void TLuxCustomLabel::Paint() {
    if (painting_ || IsLoading()) return;
    if (GetEmpty()) {
        TLuxBaseGraphicControl::Paint();
        return;
    }
    const std::string text = GetLabelText();
    PaintingFlag flag(painting_);
    if (!Transparent()) FillControl();
    TRect r = ClientRect();
    r.Left += StatusBarGap(this);
    TLuxDrawTextStyles styles{Enabled() ? dtEnabled : dtDisabled};
    TRect clip;
    const TRect* clipRect = nullptr;
    // PaintBevel answers the inner rectangle that the text is drawn in.
    if (GetBevelExtend() != 0) {
        r = bevel_->PaintBevel(Canvas(), r, bevel_->BorderColor() == Color() || Transparent());
        // The clip is in device coordinates, and a snapshot (PaintTo) moves the origin by every
        // parent's offset: the canvas's own mapping knows where the label is.
        POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
        LPtoDP(Canvas()->Handle(), corners, 2);
        clip = TRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        clipRect = &clip;
        styles.Include(dtClip);
    }
    UINT flags = kBiDiFlags;
    // With AutoSize on, the bounds already fit the text, so no alignment rectangle is computed.
    // Rotated text is drawn on one line and placed by LuxAlignTextRect unless it sits top-left.
    if (!AutoSize()) {
        if (fontFx_->Angle() > 0) {
            flags |= DT_SINGLELINE;
            if (Alignment() != agTopLeft)
                r = LuxAlignTextRect(Alignment(), text, fontFx_, r, Font(), MultiLine(), ShowAccelChar(),
                                     static_cast<int>(flags));
        } else {
            if (!MultiLine()) flags |= DT_SINGLELINE;
            // Multi-line text is placed as a block: DrawText centres and lowers single lines only.
            if (MultiLine() && Alignment() >= agCenterLeft)
                r = LuxAlignTextRect(Alignment(), text, fontFx_, r, Font(), MultiLine(), ShowAccelChar(),
                                     static_cast<int>(flags));
        }
    }
    // TLuxALIGNFLAGS is indexed by Alignment(), so the enum order decides the DrawText placement.
    flags |= GetOptionsFlag() | TLuxALIGNFLAGS[Alignment()] | DT_EXPANDTABS | DT_WORDBREAK;
    if (!ShowAccelChar()) flags |= DT_NOPREFIX;
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Font()->SetColor(Font()->Color());
    // In the hidden phase the text is redrawn in TwinkleColor. With clNone it is not drawn at all,
    // leaving only the fill or what shows through.
    if (TwinklePhaseVisible()) {
        LuxDrawTextExt(Canvas(), text, fontFx_, r, static_cast<int>(flags), styles, clipRect);
    } else if (TwinkleColor() != clNone) {
        Canvas()->Font()->SetColor(TwinkleColor());
        LuxDrawTextExt(Canvas(), text, fontFx_, r, static_cast<int>(flags), styles, clipRect);
    }
}

// --- TLuxCustomGlyphLabel -------------------------------------------------------------------------

TLuxCustomGlyphLabel::TLuxCustomGlyphLabel(TComponent* AOwner) : TLuxBaseLabel(AOwner) {
    const TNotifyEvent change =
        TNotifyEvent::Bind<&TLuxBaseLabel::GetChange>(static_cast<TLuxBaseLabel*>(this));
    font3D_ = new TLux3DCaption;
    font3D_->OnChange = change;
    bevel_ = new TLuxBevel;
    bevel_->OnChange = change;
    layout_ = new TLuxGlyphTextLayout;
    layout_->OnChange = change;
}

TLuxCustomGlyphLabel::~TLuxCustomGlyphLabel() {
    layout_->OnChange = nullptr;
    delete layout_;
    bevel_->OnChange = nullptr;
    delete bevel_;
    font3D_->OnChange = nullptr;
    delete font3D_;
}

// Answers an empty palette when there is no image list.
HPALETTE TLuxCustomGlyphLabel::GetPalette() {
    return IMLEmpty() ? HPALETTE{} : ImageList()->Palette(ListIndex());
}

// g is the glyph's rectangle, empty without an image list. Example: bevel extent 1, OffsetX 2,
// glyph width 16, spacing 4 beside the text reserves 4 + 2 + 20 = 26. Above or below the text, the
// glyph adds its bottom plus spacing to the height instead, and the width becomes the larger of
// text and glyph.
void TLuxCustomGlyphLabel::CorrectBounds() {
    if (!AutoSize() || IsLoading()) return;
    const int extent = GetBevelExtend();
    const TRect g = IMLEmpty() ? TRect() : ImageList()->ItemRect(ListIndex(), ImageIndex());
    const bool sideBySide = layout_->AlignText2Glyph() <= taRightTop;
    const int reserved =
        (extent + 1) * 2 + layout_->OffsetX() + (sideBySide ? g.Width() + layout_->Spacing() : 0);
    const TRect r = MeasureSteady(ClientRect(), MultiLine(), reserved, [&](TRect R) {
        LuxDrawTextCalcExt(Canvas(), Caption(), font3D_, R, Font(), MultiLine(), ShowAccelChar(), extent,
                           static_cast<int>(kBiDiFlags));
        R.Right += StatusBarGap(this);
        if (sideBySide) {
            R.Right += g.Width() + layout_->Spacing();
            R.Top = std::max(R.Top, g.Top);
            R.Bottom = std::max(R.Bottom, g.Bottom);
        } else {
            R.Bottom += g.Bottom + layout_->Spacing();
            R.Right = std::max(R.Right, g.Right);
        }
        R.Right += layout_->OffsetX();
        R.Bottom += layout_->OffsetY();
        return R;
    });
    SetBounds(Left(), Top(), r.Right, r.Bottom);
}

void TLuxCustomGlyphLabel::Paint() {
    TBitmap glyph;
    const std::string text = GetLabelText();
    if (!Transparent()) FillControl();
    TRect r = ClientRect();
    r.Left += StatusBarGap(this);
    if (GetBevelExtend() != 0)
        r = bevel_->PaintBevel(Canvas(), r, bevel_->BorderColor() == Color() || Transparent());
    // Without an image list the bitmap stays empty, and LuxDrawTextAndGlyph gets an empty glyph.
    if (!IMLEmpty()) ImageList()->GetBitmapItem(ListIndex(), ImageIndex(), &glyph);
    Canvas()->Brush()->SetColor(Color());
    // The canvas font is reset from Font on every paint.
    Canvas()->SetFont(Font());
    LuxDrawTextAndGlyph(Canvas(), text, font3D_, r, &glyph, nullptr, layout_, MultiLine(), ShowAccelChar(),
                        Transparent(), TLuxDrawTextStyles{Enabled() ? dtEnabled : dtDisabled},
                        static_cast<int>(kBiDiFlags));
}

// --- Published properties -------------------------------------------------------------------------

namespace {

using published::Property;

// The control rows both labels publish, in the labels' order.
template <class C> std::vector<TPropInfo> LabelControlProperties() {
    std::vector<TPropInfo> rows = published::Standard<C>({"Left", "Top", "Width", "Height"});
    rows.push_back(LuxAboutProperty<C>());
    for (TPropInfo& p :
         published::Standard<C>({"Align",     "Anchors",    "BiDiMode",   "ParentBiDiMode", "Constraints",
                                 "Cursor",    "DragCursor", "DragKind",   "DragMode",       "Enabled",
                                 "Font",      "Hint",       "ParentFont", "ParentColor",    "ParentShowHint",
                                 "PopupMenu", "ShowHint",   "Visible",    "Caption",        "Color"}))
        rows.push_back(std::move(p));
    return rows;
}

template <class C>
TPropInfo BoolProperty(const char* name, bool (C::*get)() const, void (C::*set)(bool), bool def) {
    return Property<C>(
        name, [get](const C& c) { return (c.*get)(); }, [set](C& c, bool v) { (c.*set)(v); }, def);
}

void Append(std::vector<TPropInfo>& rows, std::vector<TPropInfo> more) {
    for (TPropInfo& p : more) rows.push_back(std::move(p));
}

template <class C> std::vector<TPropInfo> LabelEvents() {
    std::vector<TPropInfo> rows = published::Standard<C>(
        {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove",
         "OnMouseUp", "OnStartDrag", "OnEndDock", "OnStartDock"});
    rows.push_back(published::Field<C>("OnMouseEnter", &C::OnMouseEnter));
    rows.push_back(published::Field<C>("OnMouseExit", &C::OnMouseExit));
    return rows;
}

template <class C> TPropInfo FocusControlProperty() {
    return Property<C>(
        "FocusControl", [](const C& c) { return c.FocusControl(); },
        [](C& c, TWinControl* v) { c.SetControl(v); });
}

} // namespace

// Builds each class's rows in published order and registers the classes so they can be created by
// class name when read. A row with a nullptr setter, such as Bevel or FontFX, is read-only; the
// object it returns is edited in place.
void PublishLuxlabel() {
    using L = TLuxLabel;
    std::vector<TPropInfo> label = LabelControlProperties<L>();
    Append(label, {
                      Property<L>(
                          "Alignment", [](const L& l) { return l.Alignment(); },
                          [](L& l, TLuxAlignment v) { l.SetAlignment(v); }, agTopLeft),
                      BoolProperty<L>("AutoSize", &L::AutoSize, &L::SetAutoSize, true),
                      Property<L>(
                          "Bevel", [](const L& l) { return l.Bevel(); }, nullptr),
                      FocusControlProperty<L>(),
                      Property<L>(
                          "FontFX", [](const L& l) { return l.FontFX(); }, nullptr),
                      BoolProperty<L>("MultiLine", &L::MultiLine, &L::SetMultiLine, false),
                      // No declared default: always stored.
                      Property<L>(
                          "Options", [](const L& l) { return l.Options(); },
                          [](L& l, TLuxLabelOptions v) { l.SetOptions(v); }),
                      BoolProperty<L>("ShowAccelChar", &L::ShowAccelChar, &L::SetShowAccelChar, true),
                      BoolProperty<L>("Transparent", &L::Transparent, &L::SetTransparent, true),
                      BoolProperty<L>("Twinkle", &L::Twinkle, &L::SetTwinkle, false),
                      Property<L>(
                          "TwinkleVisible", [](const L& l) { return l.TwinkleVisible(); },
                          [](L& l, int v) { l.SetTwinkleVisible(v); }, 700),
                      Property<L>(
                          "TwinkleInVisible", [](const L& l) { return l.TwinkleInVisible(); },
                          [](L& l, int v) { l.SetTwinkleInVisible(v); }, 700),
                      Property<L>(
                          "TwinkleColor", [](const L& l) { return l.TwinkleColor(); },
                          [](L& l, TColor v) { l.SetTwinkleColor(v); }, clNone),
                  });
    Append(label, LabelEvents<L>());
    PublishProperties<TLuxLabel, TComponent>(std::move(label));

    using G = TLuxGlyphLabel;
    std::vector<TPropInfo> glyph = LabelControlProperties<G>();
    // The glyph label publishes Alignment read-only, with no setter.
    Append(glyph, {
                      Property<G>(
                          "Alignment", [](const G& g) { return g.Alignment(); }, nullptr),
                      BoolProperty<G>("AutoSize", &G::AutoSize, &G::SetAutoSize, true),
                      Property<G>(
                          "Bevel", [](const G& g) { return g.Bevel(); }, nullptr),
                      FocusControlProperty<G>(),
                      Property<G>(
                          "Font3D", [](const G& g) { return g.Font3D(); }, nullptr),
                  });
    // The image-list rows sit between Font3D and MultiLine in the published order.
    Append(glyph, LuxImageListProperties<G>());
    Append(glyph, {
                      BoolProperty<G>("MultiLine", &G::MultiLine, &G::SetMultiLine, false),
                      BoolProperty<G>("ShowAccelChar", &G::ShowAccelChar, &G::SetShowAccelChar, true),
                      BoolProperty<G>("Transparent", &G::Transparent, &G::SetTransparent, true),
                  });
    Append(glyph, LabelEvents<G>());
    PublishProperties<TLuxGlyphLabel, TComponent>(std::move(glyph));

    RegisterClass<TLuxLabel>();
    RegisterClass<TLuxGlyphLabel>();
}
