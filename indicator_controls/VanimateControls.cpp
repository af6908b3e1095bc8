// Unit Vanimate: the bitmap, animation, divider and frame controls.
#include "indicator_controls/Vanimate.h"

#include "indicator_controls/ControlProperties.h"

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <memory>
#include <utility>

// --- TvcCustomBitmap ------------------------------------------------------------------------------

TvcCustomBitmap::TvcCustomBitmap(TComponent* AOwner) : TGraphicControl(AOwner), FBitMap(new TBitmap) {
    // The 30 x 30 starting size matches the size declared by BoundsProperties<B>(30).
    ControlStyle.Include(csOpaque);
    SetBounds(Left(), Top(), 30, 30);
}

TvcCustomBitmap::~TvcCustomBitmap() {
    // FBitMap is created in the constructor and owned by the control.
    delete FBitMap;
}

void TvcCustomBitmap::Redraw() {
    if (Parent() && Visible()) {
        const TRect r = BoundsRect();
        // Invalidates the parent's area under the control with erase, so whatever shows through a
        // transparent bitmap is painted again; this is done only when the control is parented and
        // visible.
        Parent()->InvalidateRect(&r, true);
    }
    Invalidate();
}

void TvcCustomBitmap::RefreshAutoColor() {
    // Does nothing unless auto back colour is on and the bitmap has pixels.
    if (!FAutoBackColor || FBitMap->Empty()) return;
    // The bitmap's pixel at the control's bottom-left; a control taller than its bitmap has no
    // pixel there, and takes the bitmap's own bottom-left one.
    int row = Height() - 1;
    // A worked example: a 30-pixel-high control over a 20-pixel bitmap asks for row 29, which is
    // out of range, so row 19 is used. A height of 0 gives row -1, which also falls back to 19.
    if (row < 0 || row >= FBitMap->Height()) row = FBitMap->Height() - 1;
    // ColorToRGB turns the pixel's colour into a plain RGB value before it is stored.
    FTransparentColor = static_cast<TColor>(ColorToRGB(FBitMap->Canvas()->Pixels(0, row)));
}

void TvcCustomBitmap::SetBitMap(TBitmap* Value) {
    FBitMap->Assign(Value);
    // While a form is read the stored bounds stand (an animation's width is one frame's).
    if (SizesToBitmap() && !ComponentState().Contains(TComponentStateItem::csLoading)) {
        const int w = FBitMap->Width(), h = FBitMap->Height();
        // A zero width or height falls back to 30 pixels, the control's starting size.
        SetBounds(Left(), Top(), w == 0 ? 30 : w, h == 0 ? 30 : h);
    }
    // The automatic colour is taken from the new picture before it is redrawn, and Redraw repaints
    // the parent as well, since the transparent areas may have moved.
    RefreshAutoColor();
    Redraw();
}

void TvcCustomBitmap::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    FTransparent = Value;
    Redraw();
}

void TvcCustomBitmap::SetRealTransparent(bool Value) {
    if (Value == FRealTransparent) return;
    FRealTransparent = Value;
    Redraw();
}

void TvcCustomBitmap::SetAuto(bool Value) {
    if (Value == FAutoBackColor) return;
    FAutoBackColor = Value;
    RefreshAutoColor();
    Redraw();
}

void TvcCustomBitmap::SetTransparentColor(TColor Value) {
    if (Value == FTransparentColor) return;
    FTransparentColor = Value;
    // An explicit colour switches off the automatic one, except while a form is read; otherwise
    // the stored AutoBackColor would be undone by the order in which the properties are read.
    if (!ComponentState().Contains(TComponentStateItem::csLoading)) FAutoBackColor = false;
    // Only the control repaints here, not the parent.
    Invalidate();
}

void TvcCustomBitmap::Darken(bool UseTransparent, std::uint8_t Percent) {
    // The transparent colour is refreshed from the current bitmap first, so the filter spares the
    // right pixels. The same order holds in the other filters below.
    RefreshAutoColor();
    DarkenBMP(FBitMap, Percent, UseTransparent, FTransparentColor);
    Invalidate();
}

void TvcCustomBitmap::Lighten(bool UseTransparent, std::uint8_t Percent) {
    RefreshAutoColor();
    LightenBMP(FBitMap, Percent, UseTransparent, FTransparentColor);
    Invalidate();
}

void TvcCustomBitmap::GreyScale(bool UseTransparent) {
    RefreshAutoColor();
    GreyBMP(FBitMap, UseTransparent, FTransparentColor);
    Invalidate();
}

// Kind is passed to RasterBMP unchanged, along with the transparent colour.
void TvcCustomBitmap::Raster(int Kind) {
    RefreshAutoColor();
    RasterBMP(FBitMap, FTransparentColor, Kind);
    // Seen through, the parent must paint the new holes again.
    if (FRealTransparent && Visible()) {
        // Hiding and showing forces the parent to repaint the area under the control, so the new
        // see-through pixels show what lies behind.
        Hide();
        Invalidate();
        Show();
    } else {
        Invalidate();
    }
}

void TvcCustomBitmap::ColorNoise(int N) {
    RefreshAutoColor();
    AddColorNoise(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::BWNoise(int N) {
    RefreshAutoColor();
    AddBWNoise(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::Contrast(int N) {
    RefreshAutoColor();
    ::Contrast(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::Saturation(int N) {
    RefreshAutoColor();
    ::Saturation(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::Sharpen(int N) {
    RefreshAutoColor();
    ::Sharpen(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::Blur(int N) {
    RefreshAutoColor();
    ::Blur(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::GaussianBlur(int N) {
    RefreshAutoColor();
    ::GaussianBlur(FBitMap, N);
    Invalidate();
}

void TvcCustomBitmap::Flip() {
    // Flip and Mirror only move pixels, so they leave the transparent colour as it is.
    FlipBMP(FBitMap);
    Invalidate();
}

void TvcCustomBitmap::Mirror() {
    MirrorBMP(FBitMap);
    Invalidate();
}

void TvcCustomBitmap::ReplaceColor(TColor OldColor, TColor NewColor) {
    ::ReplaceColor(FBitMap, OldColor, NewColor);
    Invalidate();
}

void TvcCustomBitmap::BW() {
    // Setting Monochrome true and then false again reduces the pixels to black and white and
    // restores a colour format; a bitmap that is already monochrome is left alone.
    if (FBitMap->Monochrome()) return;
    FBitMap->SetMonochrome(true);
    FBitMap->SetMonochrome(false);
    Invalidate();
}

void TvcCustomBitmap::Rotate(double Angle) {
    RefreshAutoColor();
    TBitmap turned;
    turned.SetPixelFormat(FBitMap->PixelFormat());
    // The target takes the control's size, not the bitmap's, so the rotated picture is cropped or
    // padded to the control.
    turned.SetSize(Width(), Height());
    turned.Canvas()->Brush()->SetColor(FTransparentColor);
    // Corners the rotation leaves uncovered keep the transparent colour, so they are drawn as
    // transparent later.
    turned.Canvas()->FillRect(Rect(0, 0, Width(), Height()));
    BMPRotate(FBitMap, &turned, Angle);
    FBitMap->Assign(&turned);
    Invalidate();
}

void TvcCustomBitmap::Paint() {
    const int W = Width(), H = Height();
    TCanvas* canvas = Canvas();
    if (FBitMap->Empty()) {
        canvas->Brush()->SetStyle(bsSolid);
        // With no bitmap, the control shows plain white.
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(Rect(0, 0, W, H));
    } else {
        RefreshAutoColor();
        TBitmap scratch;
        TBitmap* picture = MakePicture(scratch);
        // S picks frame number FFrame from a strip of control-wide frames laid side by side. For
        // example, with W = 30 and FFrame = 2, S is (60,0,90,H).
        const TRect S = Rect(W * FFrame, 0, W * FFrame + W, H);
        const TRect D = Rect(0, 0, W, H);
        // With transparency off, or with a negative colour, the selected frame is copied as it is.
        if (!FTransparent || FTransparentColor < 0) {
            canvas->CopyRect(D, picture->Canvas(), S);
        } else {
            TBitmap work;
            // The work bitmap takes the picture's size; only the D area of it is used.
            work.SetSize(picture->Width(), picture->Height());
            if (FRealTransparent) {
                work.Canvas()->CopyRect(D, picture->Canvas(), S);
                // The frame is first copied to the origin of work; TransparentBlt then leaves the
                // canvas untouched where work holds the transparent colour, so what is already
                // there shows through.
                TransparentBlt(canvas, &work, 0, 0, FTransparentColor);
            } else {
                work.Canvas()->Brush()->SetColor(Color());
                work.Canvas()->FillRect(Rect(0, 0, work.Width(), work.Height()));
                // Transparent-colour pixels take the brush colour, which is the control's Color,
                // so the control looks transparent only against a parent of that colour.
                work.Canvas()->BrushCopy(D, picture, S, FTransparentColor);
                canvas->CopyRect(D, work.Canvas(), D);
            }
        }
    }
    // The dashed outline marks the control's bounds in the designer, even when it is empty or
    // transparent.
    if (ComponentState().Contains(TComponentStateItem::csDesigning)) {
        canvas->Pen()->SetStyle(psDash);
        canvas->Pen()->SetColor(clBlack);
        canvas->Brush()->SetStyle(bsClear);
        canvas->Rectangle(0, 0, W, H);
    }
    if (OnPaint) OnPaint(this);
}

void TvcCustomBitmap::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        // The base handles the message first; the control's event follows.
        TGraphicControl::Dispatch(Message);
        if (OnMouseEnter) OnMouseEnter(this);
        return;
    case CM_MOUSELEAVE:
        TGraphicControl::Dispatch(Message);
        if (OnMouseLeave) OnMouseLeave(this);
        return;
    default:
        TGraphicControl::Dispatch(Message);
        return;
    }
}

// --- TvBitmap -------------------------------------------------------------------------------------

void TvBitmap::SetDrawType(vcBitmapDraw Value) {
    if (Value == FDrawType) return;
    FDrawType = Value;
    Redraw();
}

TBitmap* TvBitmap::MakePicture(TBitmap& Scratch) {
    const int W = Width(), H = Height();
    switch (FDrawType) {
    case bdDrawStretch:
        Scratch.SetPixelFormat(FBitMap->PixelFormat());
        Scratch.SetSize(W, H);
        Scratch.Canvas()->StretchDraw(Rect(0, 0, W, H), FBitMap);
        return &Scratch;
    case bdDrawCenter:
        Scratch.SetPixelFormat(FBitMap->PixelFormat());
        Scratch.SetSize(W, H);
        Scratch.Canvas()->Brush()->SetColor(FTransparentColor);
        Scratch.Canvas()->FillRect(Rect(0, 0, W, H));
        // A bitmap larger than the control gets negative offsets and is cropped around its centre.
        // For example, W = 30 and a 50-wide bitmap give x = -10. The margins keep the transparent
        // colour.
        Scratch.Canvas()->Draw((W - FBitMap->Width()) / 2, (H - FBitMap->Height()) / 2, FBitMap);
        return &Scratch;
    default:
        // The bitmap itself is returned unscaled, so Paint's frame rectangle indexes straight into
        // it.
        return FBitMap;
    }
}

// --- TvAnimated -----------------------------------------------------------------------------------

TvAnimated::TvAnimated(TComponent* AOwner) : TvcCustomBitmap(AOwner) {}

// The control may be freed from OnChangeFrame, inside its timer's tick.
TvAnimated::~TvAnimated() {
    *alive_ = false;
    // The flag is cleared before the timer is retired, so handlers already running on the stack
    // see that the control is gone.
    StopTimer();
}

void TvAnimated::SetFrameCount(int Value) {
    // A count of at least 1 also keeps the modulo in SetFrame and Loaded from dividing by zero.
    Value = std::max(Value, 1);
    if (Value == FFrameCount) return;
    FFrameCount = Value;
    Invalidate();
}

void TvAnimated::SetFrame(int Value) {
    // A stream may hold the frame before the frame count.
    if (ComponentState().Contains(TComponentStateItem::csLoading)) {
        // While a form is read, the value is stored as it is and normalised in Loaded, once the
        // frame count is known.
        FFrame = Value;
        return;
    }
    // With 4 frames, -1 becomes 3, 5 becomes 1, and any negative value becomes the last frame
    // rather than counting back.
    Value = Value < 0 ? FFrameCount - 1 : Value % FFrameCount;
    if (Value == FFrame) return;
    FFrame = Value;
    // The local copy of the shared flag outlives the control, so after OnChangeFrame it can still
    // be read; Invalidate is skipped if the handler freed the control.
    const std::shared_ptr<bool> alive = alive_;
    if (OnChangeFrame) OnChangeFrame(this);
    if (*alive) Invalidate();
}

void TvAnimated::Loaded() {
    TvcCustomBitmap::Loaded();
    // Applies the same wrap as SetFrame to the frame read from the stream.
    FFrame = FFrame < 0 ? FFrameCount - 1 : FFrame % FFrameCount;
}

void TvAnimated::StartTimer() {
    // The control owns the timer, and each tick calls TimeHit.
    FTimer = new TTimer(this);
    FTimer->SetInterval(static_cast<unsigned>(FInterval));
    FTimer->OnTimer = TNotifyEvent::Bind<&TvAnimated::TimeHit>(this);
}

void TvAnimated::StopTimer() {
    // FTimer is cleared before the old timer is handed over, so SetPlay and SetInterval see no
    // running timer.
    RetireTimer(std::exchange(FTimer, nullptr));
}

void TvAnimated::SetPlay(bool Value) {
    if (Value == FPlay) return;
    FPlay = Value;
    if (!Value)
        StopTimer();
    else if (FInterval > 0 && !FTimer)
        StartTimer();
}

void TvAnimated::SetInterval(int Value) {
    if (Value == FInterval) return;
    // Any running timer is stopped, and a new one is started with the new interval only if playing
    // and the interval is positive.
    StopTimer();
    FInterval = Value;
    if (FPlay && Value > 0) StartTimer();
}

void TvAnimated::TimeHit(TObject*) {
    const std::shared_ptr<bool> alive = alive_;
    if (!FReverse) {
        SetFrame(FFrame + 1);
        // Forward with 4 frames and no loop: 0, 1, 2, 3, then play stops. With looping, 3 wraps to
        // 0. The flag is checked first, since SetFrame may have freed the control.
        if (*alive && FFrame == FFrameCount - 1 && !FLoop) SetPlay(false);
    } else {
        SetFrame(FFrame - 1);
        // Backwards without a loop, play stops at frame 0. With looping, 0 goes to -1, which
        // SetFrame turns into the last frame.
        if (*alive && FFrame == 0 && !FLoop) SetPlay(false);
    }
}

// --- TvDivider ------------------------------------------------------------------------------------

TvDivider::TvDivider(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Only two lines are drawn, so the rest of the area shows the parent.
    ControlStyle.Exclude(csOpaque);
    SetBounds(Left(), Top(), 50, 50);
}

void TvDivider::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Both sides are kept at least 2 pixels, so the two lines always fit.
    TGraphicControl::SetBounds(ALeft, ATop, std::max(AWidth, 2), std::max(AHeight, 2));
}

void TvDivider::SetOrientation(doType Value) {
    if (Value == FOrientation) return;
    FOrientation = Value;
    Invalidate();
}

void TvDivider::SetRaised(bool Value) {
    if (Value == FRaised) return;
    FRaised = Value;
    Invalidate();
}

void TvDivider::Paint() {
    const int W = std::max(Width(), 2), H = std::max(Height(), 2);
    // Raised puts the highlight line first and the shadow line second; sunken swaps them.
    const TColor first = FRaised ? clBtnHighlight : clBtnShadow;
    const TColor second = FRaised ? clBtnShadow : clBtnHighlight;
    TCanvas* c = Canvas();
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(first);
    // A horizontal divider draws rows 0 and 1; a vertical one draws columns 0 and 1.
    if (FOrientation == doHorz) {
        c->MoveTo(0, 0);
        c->LineTo(W, 0);
        c->Pen()->SetColor(second);
        c->MoveTo(0, 1);
        c->LineTo(W, 1);
    } else {
        c->MoveTo(0, 0);
        c->LineTo(0, H);
        c->Pen()->SetColor(second);
        c->MoveTo(1, 0);
        c->LineTo(1, H);
    }
    if (OnPaint) OnPaint(this);
}

// --- TvFrame --------------------------------------------------------------------------------------

TvFrame::TvFrame(TComponent* AOwner) : TGraphicControl(AOwner) {
    // The control starts with no styles at all.
    ControlStyle = {};
    SetBounds(Left(), Top(), 50, 50);
    // The frame starts disabled.
    SetEnabled(false);
}

void TvFrame::SetFilled(bool Value) {
    // These setters have no equality check, so each call repaints.
    FFilled = Value;
    Invalidate();
}

void TvFrame::SetBevelInner(TBevelCut Value) {
    FBevelInner = Value;
    Invalidate();
}

void TvFrame::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    Invalidate();
}

void TvFrame::SetBevelWidth(int Value) {
    FBevelWidth = Value;
    Invalidate();
}

void TvFrame::SetBorderWidth(int Value) {
    FBorderWidth = Value;
    Invalidate();
}

void TvFrame::Paint() {
    TRect R = ClientRect();
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    if (FFilled) {
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(R);
    } else {
        // An unfilled frame uses a clear brush and leaves its inside to the parent.
        c->Brush()->SetStyle(bsClear);
    }
    auto bevel = [&](TBevelCut cut) {
        if (cut == TBevelCut::bvNone) return;
        const bool lowered = cut == TBevelCut::bvLowered;
        Frame3D(c, R, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow,
                FBevelWidth);
    };
    // Frame3D narrows R by each width in turn, so the outer bevel, a border in the frame's Color
    // and the inner bevel nest inwards. For example, a 50 x 50 frame with bevel width 1 and border
    // 2 has its inner bevel start at (3,3).
    bevel(FBevelOuter);
    Frame3D(c, R, Color(), Color(), FBorderWidth);
    bevel(FBevelInner);
    if (OnPaint) OnPaint(this);
}

// --- Published properties -------------------------------------------------------------------------

namespace {

using published::Property;

// Where the control stands, its size with the declared default, and whether it shows.
template <class C> std::vector<TPropInfo> BoundsProperties(int size) {
    // Rows that place the control, size it with the given default, and show or hide it.
    return Rows(PlaceProperties<C>(), WidthProperty<C>(size), HeightProperty<C>(size),
                published::Standard<C>("Visible"));
}

// The usual mouse and drag events of a graphic control.
template <class C> std::vector<TPropInfo> MouseAndDragEvents() {
    return StandardRows<C>(
        "OnClick OnDblClick OnMouseDown OnMouseMove OnMouseUp OnDragDrop OnDragOver OnEndDrag OnStartDrag");
}

// The frame's colour: stored unless it follows its parent, and then even at the default.
TPropInfo FrameColorRow() {
    using F = TvFrame;
    TPropInfo row = WrittenAtDefault(Property<F>(
        "Color", [](const F& f) { return f.Color(); },
        [](F& f, TColor v) {
            // ParentColor is cleared before the colour is set, so a colour read from a stream
            // becomes the frame's own.
            f.SetParentColor(false);
            f.SetColor(v);
        },
        clWindow));
    // The row is written only while the frame does not follow its parent.
    row.Stored = [](const TObject* o) { return !static_cast<const F*>(o)->ParentColor(); };
    return row;
}

} // namespace

void PublishVanimateControls() {
    using B = TvcCustomBitmap;
    using published::Standard;
    // These rows are shared by TvBitmap and TvAnimated, which publish only their additions below.
    PublishProperties<B, TComponent>(
        Rows(BoundsProperties<B>(30), Standard<B>("Enabled"),
             Property<B>(
                 "AutoBackColor", [](const B& b) { return b.AutoBackColor(); },
                 [](B& b, bool v) { b.SetAuto(v); }, false),
             Property<B>(
                 "RealTransparent", [](const B& b) { return b.RealTransparent(); },
                 [](B& b, bool v) { b.SetRealTransparent(v); }, false),
             Property<B>(
                 "BitMap", [](const B& b) { return b.BitMap(); }, [](B& b, TBitmap* v) { b.SetBitMap(v); }),
             Property<B>(
                 "Transparent", [](const B& b) { return b.Transparent(); },
                 [](B& b, bool v) { b.SetTransparent(v); }, true),
             Property<B>(
                 "TransparentColor", [](const B& b) { return b.TransparentColor(); },
                 [](B& b, TColor v) { b.SetTransparentColor(v); }, 0xFFFFFF),
             EventField<B>("OnPaint", &B::OnPaint), EventField<B>("OnMouseEnter", &B::OnMouseEnter),
             EventField<B>("OnMouseLeave", &B::OnMouseLeave), MouseAndDragEvents<B>()));
    using V = TvBitmap;
    // DrawType is published on top of TvcCustomBitmap's rows.
    PublishProperties<V, B>({Property<V>(
        "DrawType", [](const V& v) { return v.DrawType(); }, [](V& v, vcBitmapDraw d) { v.SetDrawType(d); },
        bdDrawNormal)});
    using A = TvAnimated;
    // Interval, Frame, Play and Reverse have no declared default: they are always stored.
    PublishProperties<A, B>({
        Property<A>(
            "Interval", [](const A& a) { return a.Interval(); }, [](A& a, int v) { a.SetInterval(v); }),
        Property<A>(
            "FrameCount", [](const A& a) { return a.FrameCount(); }, [](A& a, int v) { a.SetFrameCount(v); },
            1),
        Property<A>(
            "Frame", [](const A& a) { return a.Frame(); }, [](A& a, int v) { a.SetFrame(v); }),
        Property<A>(
            "Play", [](const A& a) { return a.Play(); }, [](A& a, bool v) { a.SetPlay(v); }),
        Property<A>(
            "Reverse", [](const A& a) { return a.Reverse(); }, [](A& a, bool v) { a.SetReverse(v); }),
        Property<A>(
            "Loop", [](const A& a) { return a.Loop(); }, [](A& a, bool v) { a.SetLoop(v); }, true),
        EventField<A>("OnChangeFrame", &A::OnChangeFrame),
    });
    using D = TvDivider;
    PublishProperties<D, TComponent>(Rows(
        BoundsProperties<D>(50),
        Property<D>(
            "Orientation", [](const D& d) { return d.Orientation(); },
            [](D& d, doType v) { d.SetOrientation(v); }, doHorz),
        Property<D>(
            "Raised", [](const D& d) { return d.Raised(); }, [](D& d, bool v) { d.SetRaised(v); }, false),
        EventField<D>("OnPaint", &D::OnPaint)));
    using F = TvFrame;
    PublishProperties<F, TComponent>(Rows(
        BoundsProperties<F>(50),
        Property<F>(
            "PassMouseOn", [](const F& f) { return f.PassMouseOn(); },
            [](F& f, bool v) { f.SetPassMouseOn(v); }, true),
        // Placed, the frame shows its parent's colour until it is given one. ParentColor is not
        // published: a colour of its own is written, even at the default, and reading it makes it
        // the frame's own even where it equals the colour the frame already holds; a frame that
        // follows its parent writes none and so goes on following.
        FrameColorRow(),
        Property<F>(
            "BevelInner", [](const F& f) { return f.BevelInner(); },
            [](F& f, TBevelCut v) { f.SetBevelInner(v); }, static_cast<std::int64_t>(TBevelCut::bvNone)),
        Property<F>(
            "BevelOuter", [](const F& f) { return f.BevelOuter(); },
            [](F& f, TBevelCut v) { f.SetBevelOuter(v); }, static_cast<std::int64_t>(TBevelCut::bvRaised)),
        Property<F>(
            "BevelWidth", [](const F& f) { return f.BevelWidth(); }, [](F& f, int v) { f.SetBevelWidth(v); },
            1),
        Property<F>(
            "BorderWidth", [](const F& f) { return f.BorderWidth(); },
            [](F& f, int v) { f.SetBorderWidth(v); }, 0),
        Property<F>(
            "Filled", [](const F& f) { return f.Filled(); }, [](F& f, bool v) { f.SetFilled(v); }, false),
        EventField<F>("OnPaint", &F::OnPaint)));
    // Only the four concrete classes are registered; TvcCustomBitmap's rows are published but the
    // class is not registered.
    RegisterClass<TvBitmap>();
    RegisterClass<TvAnimated>();
    RegisterClass<TvDivider>();
    RegisterClass<TvFrame>();
}
