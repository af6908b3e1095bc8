// Unit Std2: the splash picture shown while the program's form comes up.
#include "indicator_controls/ControlProperties.h"
#include "indicator_controls/Std2.h"

#include "indicator_controls/Mystd.h"
#include "indicator_controls/Vanimate.h"
#include "platform/gdi/Region.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowQueries.h"
#include "platform/ui/WindowShape.h"
#include "platform/win/Messages.h"

#include <algorithm>

// Places the splash: W and H are the window size, X and Y centre it on a CX by CY screen, and dx,
// dy place the bitmap inside it. A bitmap smaller than the screen gets 2 pixels on each side plus
// AddWidth and AddHeight. Example: a 200 x 100 bitmap on a 1024 x 768 screen, as a rectangle with
// frame 4 and margin 8, gives 204 x 104, then 228 x 128, with dx = dy = 14, X = 398 and Y = 320.
TvSplashGeometry SplashGeometry(int bw, int bh, int CX, int CY, vSplashStyleType Shape, int AddWidth,
                                int AddHeight, bool AdjustforFrame, bool DrawFrame, int FrameThickness,
                                int FrameMargin) {
    TvSplashGeometry g;
    if (bw < CX && bh < CY) {
        g.W = bw + AddWidth + 4;
        g.H = bh + AddHeight + 4;
        // A circle is squared before and after the frame padding: 200 x 100 becomes 204 x 204,
        // then 228 x 228, with dx 14 and dy 64.
        if (Shape == ssCircle) g.W = g.H = std::max(g.W, g.H);
        if (AdjustforFrame && DrawFrame) {
            g.W += 2 * (FrameThickness + FrameMargin);
            g.H += 2 * (FrameThickness + FrameMargin);
        }
        if (Shape == ssCircle) g.W = g.H = std::max(g.W, g.H);
        // If the padded window would not fit the screen, it is cut to the screen size, and dx and
        // dy keep the values TvSplashGeometry starts them with.
        if (g.W < CX && g.H < CY) {
            g.dx = (g.W - bw) / 2;
            g.dy = (g.H - bh) / 2;
        } else {
            g.W = std::min(g.W, CX);
            g.H = std::min(g.H, CY);
        }
    } else {
        // A bitmap as wide or as tall as the screen gets no border: the window is the bitmap, cut
        // to the screen.
        g.W = std::min(bw, CX);
        g.H = std::min(bh, CY);
    }
    // Centring uses integer division, so an odd leftover pixel goes to the right or bottom.
    g.X = (CX - g.W) / 2;
    g.Y = (CY - g.H) / 2;
    return g;
}

namespace {

// The picture is published but never stored: the bitmap it was drawn into is what stays.
} // namespace

void PublishStd2Splash() {
    using S = TvSplashForm;
    using published::Field;
    using published::Property;
    // Picture is not stored; only BitMap goes into the stream, and after either setter the two
    // hold the same image.
    PublishProperties<S, TComponent>({
        NotStored(Property<S>(
            "Picture", [](const S& s) { return s.Picture(); }, [](S& s, TPicture* v) { s.SetPicture(v); })),
        Property<S>(
            "BitMap", [](const S& s) { return s.BitMap(); }, [](S& s, TBitmap* v) { s.SetBitMap(v); }),
        Field<S>("MoveSplashUp", &S::MoveSplashUp, true),
        Field<S>("MainFormDelay", &S::MainFormDelay, 500),
        Field<S>("Shape", &S::Shape, ssVRectangle),
        Field<S>("Color", &S::Color, static_cast<TColor>(0x8000000F)),
        Field<S>("HighligtColor", &S::HighligtColor, static_cast<TColor>(0x80000014)),
        Field<S>("ShadowColor", &S::ShadowColor, static_cast<TColor>(0x80000010)),
        Field<S>("FrameColor", &S::FrameColor, 0xFF00FF),
        Field<S>("DrawFrame", &S::DrawFrame, true),
        Field<S>("FrameThickness", &S::FrameThickness, 4),
        Field<S>("FrameMargin", &S::FrameMargin, 8),
        Field<S>("Use3D", &S::Use3D, true),
        Property<S>(
            "AutoBackColor", [](const S& s) { return s.AutoBackColor(); },
            [](S& s, bool v) { s.SetAutoBackColor(v); }, false),
        Property<S>(
            "TransparentColor", [](const S& s) { return s.TransparentColor(); },
            [](S& s, TColor v) { s.SetTransparentColor(v); }, 0xFFFFFF),
        Field<S>("RealTransparent", &S::RealTransparent, false),
        Field<S>("AddWidth", &S::AddWidth, 0),
        Field<S>("AddHeight", &S::AddHeight, 0),
        Field<S>("AdjustforFrame", &S::AdjustforFrame, true),
        Field<S>("Fill", &S::Fill, true),
        Field<S>("OnBeforeShow", &S::OnBeforeShow),
        Field<S>("OnBeforeClose", &S::OnBeforeClose),
        Field<S>("OnAfterClose", &S::OnAfterClose),
        Field<S>("OnShow", &S::OnShow),
        Field<S>("OnBeforeDelay", &S::OnBeforeDelay),
        Field<S>("OnCreate", &S::OnCreate),
    });
    RegisterClass<TvSplashForm>();
}

namespace {

bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

} // namespace

TvSplashForm::TvSplashForm(TComponent* AOwner)
    : TComponent(AOwner), bitmap_(new TBitmap), picture_(new TPicture) {
    // Hooked from the start, so that a splash made in code after its form was read still goes at
    // the form's first paint.
    if (!Designing(this)) HookForm();
}

void TvSplashForm::HookForm() {
    // Installed at most once: both the constructor and Loaded call this. If the owner form is not
    // found, nothing is hooked and a later call tries again.
    if (hook_.Installed()) return;
    if (TForm* form = OwnerForm(this))
        hook_.Install(form->Handle(), TWindowProcMethod::Bind<&TvSplashForm::WndProc>(this));
}

TvSplashForm::~TvSplashForm() {
    *alive_ = false;
    hook_.Remove();
    // The splash goes with the component: its form never painted, or went while the splash waited.
    TvSplashForm::DoRemove();
    delete bitmap_;
    delete picture_;
}

void TvSplashForm::RefreshAutoColor() {
    // An empty bitmap has no pixel to take the colour from.
    if (!autoBackColor_ || bitmap_->Width() <= 0 || bitmap_->Height() <= 0) return;
    // The transparent colour is the bitmap's bottom-left pixel.
    transparentColor_ = bitmap_->Canvas()->Pixels(0, bitmap_->Height() - 1);
}

void TvSplashForm::SetBitMap(TBitmap* Value) {
    // With AutoBackColor on, the transparent colour is taken again from the new image.
    bitmap_->Assign(Value);
    picture_->Assign(Value);
    RefreshAutoColor();
}

void TvSplashForm::SetPicture(TPicture* Value) {
    // A null, graphic-less or empty picture leaves the current image. Any other graphic is drawn
    // into a bitmap of its own size, so the splash only ever works with a bitmap.
    if (!Value || !Value->Graphic() || Value->Graphic()->Empty()) return;
    TBitmap drawn;
    drawn.SetWidth(Value->Graphic()->Width());
    drawn.SetHeight(Value->Graphic()->Height());
    drawn.Canvas()->Draw(0, 0, Value->Graphic());
    SetBitMap(&drawn);
}

void TvSplashForm::SetAutoBackColor(bool Value) {
    autoBackColor_ = Value;
    RefreshAutoColor();
}

void TvSplashForm::SetTransparentColor(TColor Value) {
    if (Value == transparentColor_) return;
    transparentColor_ = Value;
    // While a form is read the stream holds AutoBackColor too.
    if (!ComponentState().Contains(TComponentStateItem::csLoading)) autoBackColor_ = false;
}

void TvSplashForm::Loaded() {
    TComponent::Loaded();
    // At run time the splash comes up as soon as streaming ends: OnCreate, then MakeSplash, then
    // the first drawing. It goes after the hooked form's first paint.
    if (Designing(this)) return;
    HookForm();
    if (OnCreate) OnCreate(this);
    MakeSplash();
    DoSplash();
}

void TvSplashForm::MakeSplash() {
    // OnBeforeShow runs before the geometry is taken, so it can still change the bitmap, shape or
    // frame settings.
    if (OnBeforeShow) OnBeforeShow(this);
    geometry_ = SplashGeometry(bitmap_->Width(), bitmap_->Height(), GetSystemMetrics(SM_CXSCREEN),
                               GetSystemMetrics(SM_CYSCREEN), Shape, AddWidth, AddHeight, AdjustforFrame,
                               DrawFrame, FrameThickness, FrameMargin);
    const auto& g = geometry_;
    // Any region and window from an earlier call are replaced.
    if (region_) DeleteObject(region_);
    // Any shape other than ssVRectangle gets an ellipse; for ssCircle that is a circle, because
    // SplashGeometry squared the size.
    region_ = Shape == ssVRectangle ? CreateRectRgn(g.X, g.Y, g.X + g.W, g.Y + g.H)
                                    : CreateEllipticRgn(g.X, g.Y, g.X + g.W, g.Y + g.H);
    // The splash's own window: frameless, on top, shaped by the region.
    delete window_;
    window_ = new TForm(nullptr);
    window_->SetBorderStyle(bsNone);
    window_->SetFormStyle(fsStayOnTop);
    window_->SetNoActivate(true);
    window_->SetBounds(g.X, g.Y, g.W, g.H);
    // Its own first paint (the form's background) would cover what DoSplash drew before it.
    window_->OnPaint = TNotifyEvent::Bind<&TvSplashForm::WindowPaint>(this);
    // region_ stays in screen coordinates. The window gets a copy moved to its own origin, and
    // SetWindowRgn hands that copy to the system, so only region_ is deleted later.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(shape, region_, nullptr, RGN_COPY);
    OffsetRgn(shape, -g.X, -g.Y);
    SetWindowRgn(window_->Handle(), shape, FALSE);
    window_->Show();
    // Re-arms WndProc, so the hooked form's next paint starts the delay and the removal.
    done_ = false;
    if (OnShow) OnShow(this);
}

void TvSplashForm::DoSplash() {
    // Draws straight onto the screen at X, Y over the splash window, clipped to its outline; it
    // does nothing without a window and a region.
    if (!window_ || !region_) return;
    const auto& g = geometry_;
    const int X = g.X, Y = g.Y, W = g.W, H = g.H;
    TvDesktop desk(window_->Handle(), X, Y);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(clip, region_, nullptr, RGN_COPY);
    OffsetRgn(clip, -X, -Y);
    SelectClipRgn(desk.Handle(), clip);
    // SelectClipRgn keeps its own copy, so the temporary region can be freed at once.
    DeleteObject(clip);
    if (Fill) {
        desk.Brush()->SetColor(Color);
        desk.FillRect(TRect(X, Y, X + W, Y + H));
    }
    desk.Brush()->SetStyle(bsClear);
    desk.Pen()->SetWidth(1);
    // Rectangle edge: highlight on the left and top one pixel in, shadow on the right and bottom
    // two pixels in, and black on the outermost right and bottom. Without Use3D a rectangle gets
    // no edge at all.
    if (Shape == ssVRectangle) {
        if (Use3D) {
            desk.Pen()->SetColor(HighligtColor);
            desk.MoveTo(X + 1, Y + H - 1);
            desk.LineTo(X + 1, Y + 1);
            desk.LineTo(X + W, Y + 1);
            desk.Pen()->SetColor(ShadowColor);
            desk.MoveTo(X + W - 2, Y + 1);
            desk.LineTo(X + W - 2, Y + H - 2);
            desk.LineTo(X, Y + H - 2);
            desk.Pen()->SetColor(clBlack);
            desk.MoveTo(X + 1, Y + H - 1);
            desk.LineTo(X + W - 1, Y + H - 1);
            desk.LineTo(X + W - 1, Y);
        }
    } else {
        // k lies about five sixths down: for H = 300 it is 100 + 150 = 250. Arcs run
        // counterclockwise, so the highlight covers the upper left and the shadow the lower right.
        // The shadow and black arcs are drawn even without Use3D.
        const int k = H / 3 + H / 2;
        if (Use3D) {
            desk.Pen()->SetColor(HighligtColor);
            desk.Arc(X + 1, Y + 1, X + W - 2, Y + H - 2, X + W - 1, Y + 1, X + 1, Y + k);
        }
        desk.Pen()->SetColor(ShadowColor);
        desk.Arc(X + 1, Y + 1, X + W - 2, Y + H - 2, X + 1, Y + k, X + W - 1, Y + 1);
        desk.Pen()->SetColor(clBlack);
        desk.Arc(X, Y, X + W - 1, Y + H - 1, X, Y + k, X + W - 1, Y + 1);
    }
    if (DrawFrame) {
        desk.Pen()->SetColor(FrameColor);
        desk.Pen()->SetWidth(FrameThickness);
        // The pen is centred on its path, so the path is inset by half the thickness plus the
        // margin. With 4 and 8 it lies 10 pixels in and the stroke covers 8 to 12, within the 12
        // per side that AdjustforFrame adds.
        const int t = FrameThickness / 2, m = FrameMargin;
        const TRect r(X + t + m, Y + t + m, X + W - t - m, Y + H - t - m);
        if (Shape == ssVRectangle)
            desk.Rectangle(r);
        else
            desk.Ellipse(r);
    }
    // Without a bitmap only the fill, edge and frame are shown.
    if (bitmap_->Width() <= 0 || bitmap_->Height() <= 0) return;
    RefreshAutoColor();
    const int px = X + g.dx, py = Y + g.dy;
    // A transparent colour with its top bit set draws the bitmap as it is. Otherwise
    // RealTransparent keys that colour out against what is already drawn, and the last branch
    // replaces those pixels with the splash Color.
    if (static_cast<std::uint32_t>(transparentColor_) & 0x80000000u) {
        desk.Draw(px, py, bitmap_);
    } else if (RealTransparent) {
        TransparentBlt(&desk, bitmap_, px, py, transparentColor_);
    } else {
        TBitmap copy;
        copy.SetWidth(bitmap_->Width());
        copy.SetHeight(bitmap_->Height());
        const TRect all(0, 0, bitmap_->Width(), bitmap_->Height());
        copy.Canvas()->Brush()->SetColor(Color);
        copy.Canvas()->FillRect(all);
        copy.Canvas()->BrushCopy(all, bitmap_, all, transparentColor_);
        desk.Draw(px, py, &copy);
    }
}

void TvSplashForm::WindowPaint(TObject*) {
    // Redraws the splash whenever its own window paints, so the window's background never hides
    // it.
    DoSplash();
}

void TvSplashForm::DoRemove() {
    // Pointers are nulled after freeing, so a second call, such as the destructor's after a
    // removal, finds nothing to free.
    delete window_;
    window_ = nullptr;
    if (region_) DeleteObject(region_);
    region_ = nullptr;
}

void TvSplashForm::WndProc(TMessage& Message) {
    // The form's own painting runs first; only its first WM_PAINT after MakeSplash starts the
    // countdown.
    hook_.CallPrevious(Message);
    if (Message.Msg != WM_PAINT || done_) return;
    done_ = true;
    // What is handled or called from here on may free the form, and this component with it.
    const std::shared_ptr<bool> alive = alive_;
    // Lets the form finish showing before MoveSplashUp draws the splash over it again.
    if (Application) Application->ProcessMessages();
    if (!*alive) return;
    if (MoveSplashUp) DoSplash();
    if (Application) Application->ProcessMessages();
    if (!*alive) return;
    if (OnBeforeDelay) OnBeforeDelay(this);
    if (!*alive) return;
    // MainFormDelay (500 by default) is handed to Wait, and then the splash is removed, between
    // OnBeforeClose and OnAfterClose.
    Wait(MainFormDelay);
    if (!*alive) return;
    if (OnBeforeClose) OnBeforeClose(this);
    if (!*alive) return;
    DoRemove();
    if (OnAfterClose) OnAfterClose(this);
}
