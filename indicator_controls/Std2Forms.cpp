// Unit Std2: window size limits and the canvas lent on a control's window.
#include "indicator_controls/Std2.h"

#include "indicator_controls/Mystd.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Messages.h"

#include <algorithm>

// --- TvMinMax --------------------------------------------------------------------------------------

void NormaliseMinMax(TvMinMaxSizes& s) {
    // Raises limits so that MaxWidth is at least MinDragWidth and MaxDragWidth is at least
    // MaxWidth, and does the same for the heights; it never lowers a value. For example,
    // MinDragWidth 700, MaxWidth 600 and MaxDragWidth 650 become 700, 700, 700.
    s.MaxWidth = std::max(s.MaxWidth, s.MinDragWidth);
    s.MaxHeight = std::max(s.MaxHeight, s.MinDragHeight);
    s.MaxDragWidth = std::max(s.MaxDragWidth, s.MaxWidth);
    s.MaxDragHeight = std::max(s.MaxDragHeight, s.MaxHeight);
}

// Sets the maximised position and the drag limits to the screen size CX by CY less the taskbar's
// rectangle. MaxWidth and MaxHeight are left as they are.
void FitToTaskBar(TvMinMaxSizes& s, int CX, int CY, const RECT& Bar) {
    s.MaxLeft = 0;
    s.MaxTop = 0;
    s.MaxDragWidth = CX;
    s.MaxDragHeight = CY;
    // The bar's side is found from its rectangle: a left edge of 2 or more means the right side, a
    // top of 2 or more means the bottom, a right edge short of the screen means the left side, and
    // otherwise it is the top. With CX 1024 and a bar from 960 to 1024, MaxDragWidth is 1025 - 63
    // = 962.
    if (Bar.left >= 2) {
        s.MaxDragWidth = CX + 1 - (Bar.right - Bar.left - 1);
    } else if (Bar.top >= 2) {
        s.MaxDragHeight = CY + 1 - (Bar.bottom - Bar.top - 1);
    } else if (Bar.right < CX - 1) {
        s.MaxLeft = Bar.right;
        s.MaxDragWidth = CX + 1 - Bar.right;
    } else {
        s.MaxTop = Bar.bottom;
        s.MaxDragHeight = CY + 1 - Bar.bottom;
    }
}

namespace {

bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDesigning);
}

} // namespace

TvMinMax::TvMinMax(TComponent* AOwner) : TComponent(AOwner) {
    SetSize();
}

TvMinMax::~TvMinMax() = default;

// While the form is read the limits are kept as read: they are put in order once all are (Loaded),
// whichever the stream holds first.
void TvMinMax::Store(int& field, int Value) {
    field = Value;
    if (!ComponentState().Contains(TComponentStateItem::csLoading)) SetSize();
}

void TvMinMax::SetUseDefaultSize(bool Value) {
    useDefaultSize_ = Value;
    if (!ComponentState().Contains(TComponentStateItem::csLoading)) SetSize();
}

void TvMinMax::SetAutoTaskBarAjust(bool Value) {
    autoTaskBar_ = Value;
    TCustomForm* form = OwnerForm(this);
    // Taking a maximised form to normal and back makes it maximise again, so the new setting is
    // applied through WndProc straight away.
    if (form && form->WindowState() == wsMaximized) {
        form->SetWindowState(wsNormal);
        form->SetWindowState(wsMaximized);
    }
}

void TvMinMax::SetShowOnStatusBar(bool Value) {
    showOnStatusBar_ = Value;
    // Skipped in the designer and while loading; Loaded applies a value read from the stream.
    if (Designing(this) || ComponentState().Contains(TComponentStateItem::csLoading)) return;
    ApplyShowOnStatusBar();
}

void TvMinMax::ApplyShowOnStatusBar() {
    TCustomForm* form = OwnerForm(this);
    if (!form) return;
    const HWND wnd = form->Handle();
    // Only the WS_EX_APPWINDOW bit is changed; the other extended styles are written back as read.
    const DWORD exStyle = static_cast<DWORD>(GetWindowLong(wnd, GWL_EXSTYLE));
    SetWindowLong(
        wnd, GWL_EXSTYLE,
        static_cast<LONG>(showOnStatusBar_ ? exStyle | WS_EX_APPWINDOW : exStyle & ~WS_EX_APPWINDOW));
}

void TvMinMax::SetSize() {
    // With default sizes the limits come from the system in WndProc, so none are forced on the
    // form here.
    if (useDefaultSize_) return;
    NormaliseMinMax(sizes_);
    TCustomForm* form = OwnerForm(this);
    if (!form) return;
    int w = form->Width(), h = form->Height();
    // A maximised form is moved to MaxLeft/MaxTop and capped by MaxWidth/MaxHeight; other forms
    // are capped by the drag limits. The minimum is applied last. For example, a width of 800 with
    // MaxDragWidth 600 gives 600.
    if (form->WindowState() == wsMaximized) {
        form->SetLeft(sizes_.MaxLeft);
        form->SetTop(sizes_.MaxTop);
        w = std::min(w, sizes_.MaxWidth);
        h = std::min(h, sizes_.MaxHeight);
    } else {
        w = std::min(w, sizes_.MaxDragWidth);
        h = std::min(h, sizes_.MaxDragHeight);
    }
    w = std::max(w, sizes_.MinDragWidth);
    h = std::max(h, sizes_.MinDragHeight);
    // The form is resized only when a value changed.
    if (w != form->Width()) form->SetWidth(w);
    if (h != form->Height()) form->SetHeight(h);
}

void TvMinMax::Loaded() {
    TComponent::Loaded();
    SetSize();
    // In the designer no hook is installed and the taskbar style is left alone.
    if (Designing(this)) return;
    // A setting read with the form takes effect once the form is loaded.
    if (showOnStatusBar_) ApplyShowOnStatusBar();
    Hook();
}

void TvMinMax::Hook() {
    TCustomForm* form = OwnerForm(this);
    if (form) hook_.Install(form->Handle(), TWindowProcMethod::Bind<&TvMinMax::WndProc>(this));
}

void TvMinMax::WndProc(TMessage& Message) {
    // The previous procedure runs first, so MINMAXINFO already holds the system's values when they
    // are read or replaced.
    hook_.CallPrevious(Message);
    if (Message.Msg != WM_GETMINMAXINFO || !Message.LParam) return;
    auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
    if (useDefaultSize_) {
        sizes_.MinDragWidth = info->ptMinTrackSize.x;
        sizes_.MinDragHeight = info->ptMinTrackSize.y;
        sizes_.MaxWidth = info->ptMaxSize.x;
        sizes_.MaxHeight = info->ptMaxSize.y;
        sizes_.MaxDragWidth = info->ptMaxTrackSize.x;
        sizes_.MaxDragHeight = info->ptMaxTrackSize.y;
        sizes_.MaxLeft = info->ptMaxPosition.x;
        sizes_.MaxTop = info->ptMaxPosition.y;
    }
    // Taskbar fitting works on a copy, so sizes_ keeps the limits as set and is not shrunk again
    // on each message.
    TvMinMaxSizes s = sizes_;
    if (autoTaskBar_) {
        RECT bar{};
        // The taskbar is looked up by window class. If it is not found, or its rectangle cannot be
        // read, the limits go out unfitted.
        const HWND tray = FindWindow("Shell_TrayWnd", nullptr);
        if (tray && GetWindowRect(tray, &bar))
            FitToTaskBar(s, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), bar);
    }
    // The handler receives the limits after taskbar fitting, just before they are written into
    // MINMAXINFO.
    if (OnSizeChange)
        OnSizeChange(this, s.MinDragWidth, s.MinDragHeight, s.MaxWidth, s.MaxHeight, s.MaxDragWidth,
                     s.MaxDragHeight, s.MaxLeft, s.MaxTop);
    info->ptMaxSize = POINT{s.MaxWidth, s.MaxHeight};
    info->ptMaxPosition = POINT{s.MaxLeft, s.MaxTop};
    info->ptMaxTrackSize = POINT{s.MaxDragWidth, s.MaxDragHeight};
    info->ptMinTrackSize = POINT{s.MinDragWidth, s.MinDragHeight};
}

// --- TvCompCanvas ----------------------------------------------------------------------------------

TvCompCanvas::TvCompCanvas(TComponent* AOwner) : TComponent(AOwner), canvas_(new TCanvas) {}

TvCompCanvas::~TvCompCanvas() {
    // Drawing is stopped first, so the window DC is released before the canvas is freed.
    StopDrawing();
    if (control_) control_->RemoveFreeNotification(this);
    delete canvas_;
}

void TvCompCanvas::SetControlComponent(TWinControl* Value) {
    // Changing the control ends any drawing on the old control's DC.
    StopDrawing();
    if (control_) control_->RemoveFreeNotification(this);
    control_ = Value;
    if (control_) control_->FreeNotification(this);
}

void TvCompCanvas::StartPaint() {
    // StartPaint and EndPaint must be called in pairs; a second StartPaint or a missing control
    // throws. The canvas draws on the control's client DC until EndPaint.
    if (drawing_) throw EvCompCanvasException("We are allready drawing");
    if (!control_) throw EvCompCanvasException("No component to draw on");
    dcWnd_ = control_->Handle();
    dc_ = GetDC(dcWnd_);
    canvas_->SetHandle(dc_);
    drawing_ = true;
}

void TvCompCanvas::EndPaint() {
    if (!drawing_) throw EvCompCanvasException("We are not drawing");
    StopDrawing();
}

void TvCompCanvas::StopDrawing() {
    if (!drawing_) return;
    // The canvas is detached before its DC is released. It is then replaced with a new one, so
    // nothing set on it carries over to the next StartPaint.
    canvas_->SetHandle(nullptr);
    ReleaseDC(dcWnd_, dc_);
    dc_ = nullptr;
    dcWnd_ = 0;
    delete canvas_;
    canvas_ = new TCanvas;
    drawing_ = false;
}

void TvCompCanvas::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // When the control is freed, drawing on it stops and the pointer is cleared, so no call is
    // made on a freed control.
    if (Operation == TOperation::opRemove && AComponent == control_) {
        StopDrawing();
        control_ = nullptr;
    }
}
