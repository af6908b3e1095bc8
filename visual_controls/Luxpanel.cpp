/*
 * Lets panels and a scroll box paint the part of their parent's background bitmap that lies under
 * them, so a transparent control shows what is behind it. Each control first checks whether its
 * parent takes part in the back-bitmap protocol: the parent must be a library control, a scroll
 * box, or a form with a form shape. It then maps its client origin into that bitmap and copies the
 * matching rectangle; a panel can pass the copy through its bitmap effect, with an optional
 * buffer. The bevel panel and the scroll box draw their frame either as a painted bevel or through
 * window styles (bmWindows). The scroll box reserves its bevel in the non-client area and tells
 * its children when scrolling or moving changes their background. PublishLuxpanel sets up the
 * streamed properties and registers the classes.
 */
#include "visual_controls/Luxpanel.h"

#include "platform/gdi/System.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/PublishedRows.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/WindowQueries.h"
#include "visual_controls/LuxEffect.h"
#include "visual_controls/luxregion.h"

#include <vector>

namespace {

bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csLoading);
}

// Back drawing returns false in either state, so callers fall back to their own filling.
bool LoadingOrGone(const TComponent* c) {
    return Loading(c) || c->ComponentState().Contains(TComponentStateItem::csDestroying);
}

bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

// The form shape that offers a form parent's background, when the parent is a form with a window.
TLuxFormShape* ParentFormShape(TControl* control) {
    // The form shape is looked up through the control's Owner, not its Parent. The result is null
    // unless the parent is a form whose window exists.
    auto* form = dynamic_cast<TCustomForm*>(control->Parent());
    return form && form->HandleAllocated() ? LuxFormShapeOf(control->Owner()) : nullptr;
}

// The parent's side of the back-bitmap protocol, for the parents that take part in it: a control
// of the library, a scroll box, or a form with a form shape.
bool ParentBackCheck(TControl* control, bool transparent) {
    // The parent kinds are tried in a fixed order: library control, then scroll box, then form
    // shape. A false transparent flag gives false for any parent, and a parent of any other kind
    // also gives false.
    TWinControl* parent = control->Parent();
    if (auto* lux = dynamic_cast<TLuxCustomControl*>(parent))
        return transparent && lux->HandleAllocated() && lux->BackBitmapCheck();
    if (auto* box = dynamic_cast<TLuxCustomScrollBox*>(parent))
        return transparent && box->HandleAllocated() && box->BackBitmapCheck();
    if (TLuxFormShape* shape = ParentFormShape(control)) return transparent && shape->BackBitmapCheck();
    return false;
}

// This does not test transparency; every caller runs BackBitmapCheck first.
TBitmap* ParentBackBitmap(TControl* control) {
    TWinControl* parent = control->Parent();
    if (auto* lux = dynamic_cast<TLuxCustomControl*>(parent)) return lux->BackBitmap();
    if (auto* box = dynamic_cast<TLuxCustomScrollBox*>(parent)) return box->BackBitmap();
    if (TLuxFormShape* shape = ParentFormShape(control)) return shape->BackBitmap();
    return nullptr;
}

// Where the control's top-left corner lies in the back bitmap.
TPoint ParentBackOrigin(TControl* control) {
    // A library parent maps the point through its own BackMapPoint, which adds that parent's place
    // in its own parent, so offsets add up through nested controls. Any other parent, a form
    // included, gets the position unchanged.
    const TPoint p(control->Left(), control->Top());
    TWinControl* parent = control->Parent();
    if (auto* lux = dynamic_cast<TLuxCustomControl*>(parent)) return lux->BackMapPoint(p);
    if (auto* box = dynamic_cast<TLuxCustomScrollBox*>(parent)) return box->BackMapPoint(p);
    return p;
}

TPoint Moved(const TPoint& p, const TPoint& by) {
    return TPoint(p.X + by.X, p.Y + by.Y);
}

TRect Moved(const TRect& r, const TPoint& by) {
    return TRect(r.Left + by.X, r.Top + by.Y, r.Right + by.X, r.Bottom + by.Y);
}

void SendToChildren(TWinControl* control, UINT msg) {
    // Only direct children receive the message, with zero parameters. A child scroll box passes
    // CM_LuxBACKCHANGED on to its own children.
    for (int i = 0; i < control->ControlCount(); ++i) control->Controls(i)->Perform(msg, 0, 0);
}

} // namespace

// --- TLuxCustomPanel ------------------------------------------------------------------------------

TLuxCustomPanel::TLuxCustomPanel(TComponent* AOwner) : TLuxCustomControl(AOwner) {
    // csAcceptsControls lets other controls be placed on the panel at design time.
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents,
                                 csOpaque,          csDoubleClicks, csReplicatable};
    SetColor(clBtnFace);
}

void TLuxCustomPanel::Dispatch(TMessage& Message) {
    TLuxCustomControl::Dispatch(Message);
    // The effect buffer is dropped after the base has handled the resize, because it holds the
    // background at the old size.
    if (Message.Msg == WM_SIZE) BackFX()->DestroyBuffer();
}

bool TLuxCustomPanel::BackBitmapCheck() {
    return ParentBackCheck(this, Transparent());
}

TBitmap* TLuxCustomPanel::BackBitmap() {
    if (!BackBitmapCheck()) return nullptr;
    TBitmap* bitmap = ParentBackBitmap(this);
    // With effects enabled, the parent's shared bitmap itself is switched to 24 bits per pixel,
    // which affects every child that reads it.
    if (bitmap && BackFX()->Enabled()) bitmap->SetPixelFormat(pf24bit);
    return bitmap;
}

namespace {

// Half the frame the window keeps around its client area, as the back bitmap is mapped.
TPoint BorderHalf(const TControl* c) {
    // Assumes the frame is the same width on every side. For example, Width 100 and ClientWidth 96
    // give 2; an odd difference such as 5 truncates to 2.
    return TPoint((c->Width() - c->ClientWidth()) / 2, (c->Height() - c->ClientHeight()) / 2);
}

} // namespace

TPoint TLuxCustomPanel::BackMapPoint(const TPoint& P) {
    if (!BackBitmapCheck()) return P;
    // The panel's origin in the bitmap, plus P, plus the frame half. For example, a panel at
    // (30,40) on a form with a 2-pixel frame maps P (5,5) to (37,47). Without the protocol, P
    // comes back unchanged.
    return Moved(Moved(ParentBackOrigin(this), P), BorderHalf(this));
}

bool TLuxCustomPanel::BackDrawArea(TCanvas* Canvas, const TRect& Rect, const TPoint& Offset, WORD) {
    // Rect is in Canvas coordinates and Offset moves it into the client area; the WORD parameter
    // is not used. A false result means nothing was drawn.
    if (LoadingOrGone(this)) return false;
    TBitmap* back = BackBitmap();
    if (!back) return false;
    const TPoint origin = Moved(ParentBackOrigin(this), BorderHalf(this));
    // s is the client area as it lies in the back bitmap.
    const TRect s(origin.X, origin.Y, origin.X + ClientWidth(), origin.Y + ClientHeight());
    TLuxBitmapEffectObject* fx = BackFX();
    if (!fx->Enabled()) {
        // Without effects the copy is taken straight from the parent's bitmap. For example, s.Left
        // 32, Offset (0,0) and Rect (0,0,10,10) read columns 32 to 42.
        Canvas->CopyRect(Rect, back->Canvas(), Moved(Rect, TPoint(s.Left + Offset.X, s.Top + Offset.Y)));
        return true;
    }
    // The effects work on the part under the control alone, so the source is taken relative to it.
    const TRect source = Moved(Rect, Offset);
    // A valid buffer is read with the same client-relative source as the work bitmap below.
    if (fx->Buffered() && fx->BufferValid()) {
        Canvas->CopyRect(Rect, fx->Buffer()->Canvas(), source);
        return true;
    }
    TBitmap work;
    work.SetPixelFormat(pf24bit);
    // The work bitmap is two pixels larger than the client area in each direction. It is built for
    // every call and freed on return, so without a valid buffer the effect runs on every paint.
    work.SetSize(s.Width() + 2, s.Height() + 2);
    fx->DrawCutRect2(back, s, &work, TRect(0, 0, s.Width(), s.Height()));
    Canvas->CopyRect(Rect, work.Canvas(), source);
    return true;
}

// --- TLuxCustomBevelPanel -------------------------------------------------------------------------

TLuxCustomBevelPanel::TLuxCustomBevelPanel(TComponent* AOwner)
    : TLuxCustomPanel(AOwner), bevel_(new TLuxBevel) {
    bevel_->SetWindowsStyleSupport(true);
    bevel_->OnChange = TNotifyEvent::Bind<&TLuxCustomBevelPanel::GetChange>(this);
}

TLuxCustomBevelPanel::~TLuxCustomBevelPanel() {
    bevel_->OnChange = nullptr;
    delete bevel_;
}

void TLuxCustomBevelPanel::SetBevel(const TLuxBevel* Value) {
    bevel_->Assign(Value);
    // After the copy, CM_LuxBEVELCHANGED goes through Perform, so the panel's own message handling
    // sees the new bevel.
    Perform(CM_LuxBEVELCHANGED, 0, 0);
}

void TLuxCustomBevelPanel::GetChange(TObject* Sender) {
    // Changes made while loading are ignored here.
    if (Loading(this)) return;
    if (Sender == bevel_) {
        // Windows-style support is switched back on after every bevel change, whatever the change
        // set it to. Realign then runs AlignControls again so children fit inside the new bevel.
        bevel_->SetWindowsStyleSupport(true);
        // The client edge is a window style.
        if (bevel_->GetRecreateWnd()) RecreateWnd();
        Realign();
    }
    // The base is notified for every sender, not only the bevel.
    TLuxCustomPanel::GetChange(nullptr);
}

bool TLuxCustomBevelPanel::GetEmpty() {
    // A bmWindows frame comes from the window style, so it counts as content even with a zero
    // extent.
    return bevel_->Extent() == 0 && bevel_->Mode() != bmWindows;
}

void TLuxCustomBevelPanel::CreateParams(TCreateParams& Params) {
    TLuxCustomPanel::CreateParams(Params);
    // Only bmWindows adds a style: a sunken client edge with new-style 3-D controls, otherwise a
    // one-pixel border. Other modes paint their bevel in Paint.
    if (bevel_->Mode() != bmWindows) return;
    if (NewStyleControls && Ctl3D)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        Params.Style |= WS_BORDER;
}

void TLuxCustomBevelPanel::AlignControls(TControl* AControl, TRect& Rect) {
    // Children are aligned inside the bevel. For example, an alClient child fills only the area
    // within it.
    Rect = bevel_->ClientRect(Rect);
    TLuxCustomPanel::AlignControls(AControl, Rect);
}

void TLuxCustomBevelPanel::DoEnter() {
    // A flat panel shows its bevel only while it is focused or under the mouse, so entering paints
    // the front before the base handler runs.
    if (!Focused() && Flat()) RestoreBorderFront();
    TLuxCustomPanel::DoEnter();
}

void TLuxCustomBevelPanel::MouseEnter() {
    if (!Focused() && Flat() && !Active()) RestoreBorderFront();
    TLuxCustomPanel::MouseEnter();
}

void TLuxCustomBevelPanel::RestoreBorderFront() {
    if (bevel_->Mode() == bmWindows) {
        TLuxCustomPanel::RestoreBorderFront();
        return;
    }
    // Passes true where Paint passes Transparent().
    if (HandleAllocated()) bevel_->PaintBevel(Canvas(), ClientRect(), true);
}

void TLuxCustomBevelPanel::RestoreBorderBack() {
    // The background is not restored over the bevel while the panel is focused, not flat, or under
    // the mouse.
    if (Focused() || !Flat() || MouseAbove()) return;
    if (bevel_->Mode() == bmWindows) {
        TLuxCustomPanel::RestoreBorderBack();
        return;
    }
    if (!HandleAllocated()) return;
    const int e = bevel_->Extent();
    const int f = bevel_->FarExtent();
    const int w = Width(), h = Height();
    // Four bands cover the bevel. For example, with w=100, h=50, e=2 and f=2 they are (0,0,100,2),
    // (0,2,2,50), (2,47,100,50) and (98,2,100,48).
    RepBack(TRect(0, 0, w, e));
    RepBack(TRect(0, e, e, h));
    // The bottom band starts one row higher than the right one, as forms made with it show.
    RepBack(TRect(e, h - f - 1, w, h));
    RepBack(TRect(w - f, e, w, h - f));
}

void TLuxCustomBevelPanel::Paint() {
    FillControl();
    // At design time an empty panel gets a dashed frame so it can still be seen. An idle flat
    // panel gets the background where its bevel would be.
    if (Designing(this) && GetEmpty()) {
        DrawDashedFrame();
    } else if (Focused() || !Flat() || Designing(this)) {
        bevel_->PaintBevel(Canvas(), ClientRect(), Transparent());
    } else {
        RestoreBorderBack();
    }
}

void TLuxCustomBevelPanel::Dispatch(TMessage& Message) {
    // CreateParams reads Ctl3D for the bmWindows frame, so the window is rebuilt before the base
    // handles the change.
    if (Message.Msg == CM_CTL3DCHANGED && NewStyleControls && bevel_->Mode() == bmWindows) RecreateWnd();
    TLuxCustomPanel::Dispatch(Message);
}

// --- TLuxScrollBoxBevel ---------------------------------------------------------------------------

TLuxScrollBoxBevel::TLuxScrollBoxBevel() {
    SetWindowsStyleSupport(true);
    // Matches the default bmWindows that PublishLuxpanel gives Mode.
    SetMode(bmWindows);
}

// --- TLuxCustomScrollBox --------------------------------------------------------------------------

TLuxCustomScrollBox::TLuxCustomScrollBox(TComponent* AOwner)
    : TScrollBox(AOwner), bevel_(new TLuxScrollBoxBevel), canvas_(new TCanvas), ncCanvas_(new TCanvas) {
    bevel_->OnChange = TNotifyEvent::Bind<&TLuxCustomScrollBox::GetChange>(this);
    ControlStyle =
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csReplicatable};
    // The frame is the bevel's alone. SetBounds keeps the position and sets the size to 185 by 41,
    // and RecreateWnd makes CreateParams apply the bevel's styles.
    TScrollBox::SetBorderStyle(bsNone);
    SetCtl3D(true);
    SetBounds(Left(), Top(), 185, 41);
    RecreateWnd();
}

TLuxCustomScrollBox::~TLuxCustomScrollBox() {
    bevel_->OnChange = nullptr;
    delete bevel_;
    delete ncCanvas_;
    delete canvas_;
}

void TLuxCustomScrollBox::SetBevel(const TLuxBevel* Value) {
    bevel_->Assign(Value);
    Perform(CM_LuxBEVELCHANGED, 0, 0);
}

void TLuxCustomScrollBox::SetDelta(std::uint8_t Value) {
    // Zero is refused, because the scroll counter would then reach delta_ on every message.
    // Changing delta_ restarts the count.
    if (Value == 0 || Value == delta_) return;
    delta_ = Value;
    scrollCounter_ = 0;
}

void TLuxCustomScrollBox::SetTransparent(bool Value) {
    if (Value == transparent_) return;
    transparent_ = Value;
    if (Value)
        ControlStyle.Exclude(csOpaque);
    else
        ControlStyle.Include(csOpaque);
    RecreateWnd();
    Invalidate();
}

bool TLuxCustomScrollBox::VertScrollBarVisible() const {
    // False without a window; otherwise it reads the window's style bits.
    return HandleAllocated() && (WindowParams().Style & WS_VSCROLL) != 0;
}

bool TLuxCustomScrollBox::HorzScrollBarVisible() const {
    return HandleAllocated() && (WindowParams().Style & WS_HSCROLL) != 0;
}

void TLuxCustomScrollBox::GetChange(TObject* Sender) {
    if (Sender == bevel_) {
        // The frame's width is the window's business (WM_NCCALCSIZE).
        RecreateWnd();
        bevel_->SetWindowsStyleSupport(true);
        return;
    }
    // Any other sender, including the nullptr from WM_SIZE, repaints the whole frame (wParam 1)
    // and the client area.
    if (HandleAllocated()) Perform(WM_NCPAINT, 1, 0);
    Invalidate();
}

void TLuxCustomScrollBox::CreateParams(TCreateParams& Params) {
    TScrollBox::CreateParams(Params);
    // Without CS_HREDRAW and CS_VREDRAW a resize does not repaint the whole window.
    // WS_CLIPCHILDREN keeps the box's painting off its children.
    Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
    Params.Style |= WS_CLIPCHILDREN;
    if (bevel_->Mode() != bmWindows) return;
    if (NewStyleControls && Ctl3D)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        Params.Style |= WS_BORDER;
}

bool TLuxCustomScrollBox::BackBitmapCheck() {
    return ParentBackCheck(this, transparent_);
}

TBitmap* TLuxCustomScrollBox::BackBitmap() {
    // Unlike the panel, the box leaves the bitmap's pixel format alone and applies no effects.
    return BackBitmapCheck() ? ParentBackBitmap(this) : nullptr;
}

TPoint TLuxCustomScrollBox::BorderOffset() const {
    // The frame less the scroll bars, halved, is the border; the bevel lies inside it. (Counting the
    // bevel into the halved frame as well would move the background by the bevel's width.)
    const int bars = bevel_->Extent() + bevel_->FarExtent();
    const int vs = VertScrollBarVisible() ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int hs = HorzScrollBarVisible() ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    // For example, Width 200, ClientWidth 179, a 17-pixel vertical bar, Extent 1 and FarExtent 1
    // give (200-179-17-2)/2+1 = 2.
    return TPoint((Width() - ClientWidth() - vs - bars) / 2 + bevel_->Extent(),
                  (Height() - ClientHeight() - hs - bars) / 2 + bevel_->Extent());
}

TPoint TLuxCustomScrollBox::BackMapPoint(const TPoint& P) {
    if (!BackBitmapCheck()) return P;
    return Moved(Moved(ParentBackOrigin(this), P), BorderOffset());
}

bool TLuxCustomScrollBox::BackDrawArea(TCanvas* Canvas, const TRect& Rect, const TPoint& Offset, WORD) {
    if (LoadingOrGone(this)) return false;
    TBitmap* back = BackBitmap();
    if (!back) return false;
    const TPoint s = Moved(ParentBackOrigin(this), BorderOffset());
    Canvas->CopyRect(Rect, back->Canvas(), Moved(Rect, TPoint(s.X + Offset.X, s.Y + Offset.Y)));
    return true;
}

void TLuxCustomScrollBox::PaintWindow(HDC DC) {
    // Canvas painting is skipped while loading or without a DC.
    if (Loading(this) || !DC) return;
    PaintOnCanvas(*canvas_, DC, [this] { Paint(); });
}

void TLuxCustomScrollBox::Paint() {
    // The background is drawn first, so OnPaint draws on top of it.
    BackDrawArea(canvas_, ClientRect(), TPoint(0, 0), 0);
    if (OnPaint) OnPaint(this);
}

void TLuxCustomScrollBox::PaintBevel() {
    if (Loading(this)) return;
    // The bevel covers the whole window rectangle; inner is the area left inside it.
    TRect inner = bevel_->PaintBevel(ncCanvas_, TRect(0, 0, Width(), Height()), false);
    if (!ScrollBarsVisible()) return;
    if (bevel_->Mode() == bmWindows) {
        // A client edge is two pixels wide and a plain border one.
        const int border = Ctl3D ? 2 : 1;
        inner.Right -= border;
        inner.Bottom -= border;
    }
    // The corner is the square where the two scroll bars meet.
    const TRect corner(inner.Right - GetSystemMetrics(SM_CXVSCROLL),
                       inner.Bottom - GetSystemMetrics(SM_CYHSCROLL), inner.Right, inner.Bottom);
    // The corner is in window coordinates; the back bitmap is mapped from the client's.
    const TPoint client = BorderOffset();
    // If optimised drawing is off or no background could be copied, the corner is filled with the
    // box's Color.
    if (CheckOptimized() && BackDrawArea(ncCanvas_, corner, TPoint(-client.X, -client.Y), 0)) return;
    ncCanvas_->Brush()->SetStyle(bsSolid);
    ncCanvas_->Brush()->SetColor(Color());
    ncCanvas_->FillRect(corner);
}

void TLuxCustomScrollBox::ScrollNotify() {
    // The client area is invalidated without erasing. Children then repaint against the scrolled
    // background.
    scrollCounter_ = 0;
    ::InvalidateRect(Handle(), nullptr, FALSE);
    SendToChildren(this, CM_LuxSCROLLBOXSCROLLEVENT);
}

void TLuxCustomScrollBox::BroadcastBackChanged() {
    SendToChildren(this, CM_LuxBACKCHANGED);
}

void TLuxCustomScrollBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_NCCALCSIZE: {
        TScrollBox::Dispatch(Message);
        // lParam points to the proposed client rectangle, which is the first rectangle when wParam
        // is TRUE. The near extent is removed on the left and top, the far extent on the right and
        // bottom.
        auto* r = reinterpret_cast<RECT*>(Message.LParam);
        r->left += bevel_->Extent();
        r->top += bevel_->Extent();
        r->right -= bevel_->FarExtent();
        r->bottom -= bevel_->FarExtent();
        return;
    }
    case WM_NCPAINT: {
        // The base draws the scroll bars and border first, and the bevel is painted over them.
        // TRelease frees the window DC on every exit.
        if (Loading(this) || !Visible()) return;
        TScrollBox::Dispatch(Message);
        HDC dc = GetWindowDC(Handle());
        struct TRelease {
            HWND Wnd;
            HDC DC;
            ~TRelease() { ReleaseDC(Wnd, DC); }
        } release{Handle(), dc};
        PaintOnCanvas(*ncCanvas_, dc, [this] { PaintBevel(); });
        return;
    }
    case WM_SIZE:
        TScrollBox::Dispatch(Message);
        // GetChange(nullptr) repaints both the frame and the client area for the new size.
        GetChange(nullptr);
        return;
    case WM_MOVE:
        TScrollBox::Dispatch(Message);
        // Moving changes which part of the parent's bitmap lies under the box, so the box and its
        // children redraw.
        if (CheckOptimized()) {
            Repaint();
            BroadcastBackChanged();
        }
        return;
    case WM_ERASEBKGND:
        if (CheckOptimized()) {
            // A result of 1 tells Windows the background is already erased.
            Message.Result = 1;
            // Children paint over most of the box: only a box with at most one child paints now.
            if (ControlCount() < 2) PaintWindow(reinterpret_cast<HDC>(Message.WParam));
            return;
        }
        TScrollBox::Dispatch(Message);
        return;
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
        TScrollBox::Dispatch(Message);
        // A transparent box shows its parent's bitmap, so its colour does not matter. The corner
        // between the bars uses Color, so the frame is repainted as well.
        if (!transparent_ && !Loading(this)) {
            Invalidate();
            if (ScrollBarsVisible()) Perform(WM_NCPAINT, 1, 0);
        }
        return;
    case CM_CTL3DCHANGED:
        if (bevel_->Mode() == bmWindows && NewStyleControls) RecreateWnd();
        TScrollBox::Dispatch(Message);
        return;
    case CM_LuxBACKCHANGED:
        Invalidate();
        // The message is passed on, so nested boxes reach their own children too.
        if (CheckOptimized()) BroadcastBackChanged();
        return;
    case WM_NCHITTEST:
        // In the designer the whole box, size box and all, takes the mouse.
        TScrollBox::Dispatch(Message);
        if (Designing(this) && (Message.Result == HTNOWHERE || Message.Result == HTGROWBOX))
            Message.Result = HTCLIENT;
        return;
    case CM_DESIGNHITTEST:
        // A result of 0 leaves mouse handling at design time to the designer.
        Message.Result = 0;
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        TScrollBox::Dispatch(Message);
        if (!CheckOptimized()) return;
        // With counting on, children are told after every delta_ scroll messages. For example,
        // with delta_ 3 the third message notifies and resets the count. Without counting they are
        // told only at SB_ENDSCROLL, the low word of wParam.
        if (scrollCounting_) {
            if (++scrollCounter_ >= delta_) ScrollNotify();
        } else if ((Message.WParam & 0xFFFF) == SB_ENDSCROLL) {
            ScrollNotify();
        }
        return;
    default:
        TScrollBox::Dispatch(Message);
        return;
    }
}

// --- Published properties -------------------------------------------------------------------------

void PublishLuxpanel() {
    using published::Property;
    using B = TLuxScrollBoxBevel;
    PublishProperties<TLuxScrollBoxBevel, TLuxBevel>({Property<B>(
        "Mode", [](const B& b) { return b.Mode(); }, [](B& b, TLuxBevelMode v) { b.SetMode(v); },
        bmWindows)});

    // Every control streams its place and size, as the class library's control publishes them.
    PublishProperties<TLuxCustomPanel, TComponent>(
        published::Standard<TLuxCustomPanel>({"Left", "Top", "Width", "Height"}));

    using S = TLuxCustomScrollBox;
    TPropInfo ctl3D = published::Standard<S>("Ctl3D");
    // Matches the SetCtl3D(true) in the constructor.
    ctl3D.Default = true;
    TPropInfo parentCtl3D = published::Standard<S>("ParentCtl3D");
    parentCtl3D.Default = false;
    std::vector<TPropInfo> box = published::Standard<S>({"Left", "Top", "Width", "Height"});
    box.push_back(LuxAboutProperty<S>());
    box.push_back(Property<S>(
        "Bevel", [](const S& s) { return s.Bevel(); }, [](S& s, TLuxScrollBoxBevel* v) { s.SetBevel(v); }));
    // The frame is the bevel's: the box has no border of its own.
    box.push_back(Property<S>(
        "BorderStyle", [](const S& s) { return s.BorderStyle(); }, nullptr));
    box.push_back(ctl3D);
    box.push_back(parentCtl3D);
    PublishProperties<TLuxCustomScrollBox, TComponent>(std::move(box));

    // Registration lets streamed forms create these classes by name.
    RegisterClass<TLuxCustomPanel>();
    RegisterClass<TLuxCustomBevelPanel>();
    RegisterClass<TLuxCustomStatusBar>();
    RegisterClass<TLuxCustomScrollBox>();
}
