/*
 * Answers window calls made in the style of the system's API by looking up the handle among this
 * program's own controls and forms. The application's handle stands for the Application object, or
 * through ThroughApplication for its main form. Styles are worked out from each control's window
 * parameters and form state on every call, so SetWindowLong reads the previous value through
 * GetWindowLong before it writes. IsIconic, SetForegroundWindow and ShowWindow first offer the
 * handle to CallOtherRunWindow and act locally only when that declines. The task bar is a message
 * window made when first needed, whose rectangle comes from the primary screen's work area. Drag
 * targets are found by trying forms in stacking order and then going down through nested windowed
 * controls.
 */
#include "platform/ui/WindowQueries.h"

#include "platform/ui/Forms.h"
#include "platform/ui/OtherRuns_p.h"
#include "platform/ui/Widgets_p.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// True only for a nonzero handle when Application exists, has allocated its handle and that handle
// matches, so a 0 handle never counts as the application's window.
bool IsApplicationWindow(HWND wnd) {
    return wnd != 0 && Application && Application->HandleAllocated() && wnd == Application->Handle();
}

// The application's window stands for its main form.
HWND ThroughApplication(HWND wnd) {
    if (IsApplicationWindow(wnd) && Application->MainForm()) return Application->MainForm()->Handle();
    return wnd;
}

// Null when the handle, after the application-to-main-form swap, names no control or a control
// that is not a form.
TCustomForm* FormOf(HWND wnd) {
    return dynamic_cast<TCustomForm*>(FindControl(ThroughApplication(wnd)));
}

// The shown form of this program that was active last, or nullptr.
TCustomForm* LastActiveForm() {
    // Both a missing Screen and an active form that is hidden give nullptr.
    TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
    return active && active->Visible() ? active : nullptr;
}

} // namespace

// Nothing is stored: the application's window gets a fixed popup-with-caption set plus WS_VISIBLE
// while its handle is shown; other controls get their creation parameters. WS_VISIBLE follows
// Showing(), so a visible control on a hidden parent reads as not visible.
LONG GetWindowLong(HWND wnd, int index) {
    DWORD style = 0, exStyle = 0;
    if (IsApplicationWindow(wnd)) {
        style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
        if (Application->HandleShown()) style |= WS_VISIBLE;
        exStyle = Application->HandleExStyle();
    } else {
        TWinControl* control = FindControl(wnd);
        if (!control) return 0;
        style = control->WindowParams().Style;
        exStyle = control->WindowParams().ExStyle;
        // For a form, the style derived by FormAccess::Styles replaces the creation style
        // entirely, which is why the visible bit is added only after it.
        if (auto* form = dynamic_cast<TCustomForm*>(control)) style = FormAccess::Styles(form, exStyle);
        if (control->Showing()) style |= WS_VISIBLE;
    }
    // Only the two style indices are answered; any other index, GWL_WNDPROC included, gives 0 even
    // for a known handle.
    switch (index) {
    case GWL_STYLE: return static_cast<LONG>(style);
    case GWL_EXSTYLE: return static_cast<LONG>(exStyle);
    default: return 0;
    }
}

// Accepts only GWL_STYLE or GWL_EXSTYLE on a form, and GWL_EXSTYLE on the application's window.
// GWL_STYLE on the application's window, a style of a non-form control, or any other index sets
// ERROR_INVALID_PARAMETER and returns 0.
LONG SetWindowLong(HWND wnd, int index, LONG value) {
    const bool style = index == GWL_STYLE || index == GWL_EXSTYLE;
    // FindControl is consulted only for a style index, so other indices cannot reach the form
    // path.
    auto* form = style ? dynamic_cast<TCustomForm*>(FindControl(wnd)) : nullptr;
    const bool application = index == GWL_EXSTYLE && IsApplicationWindow(wnd);
    if (!form && !application) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Read before the write, so the caller gets the old value as GetWindowLong computes it,
    // including the WS_VISIBLE bit that is never stored.
    const LONG previous = GetWindowLong(wnd, index);
    if (application)
        Application->SetHandleExStyle(static_cast<DWORD>(value));
    else
        FormAccess::SetStyle(form, index, static_cast<DWORD>(value));
    return previous;
}

LONG_PTR GetWindowLongPtr(HWND wnd, int index) {
    // A procedure pointer does not fit GetWindowLong's LONG, so it is answered only here; every
    // other index is widened from the LONG answer.
    if (index == GWL_WNDPROC) return reinterpret_cast<LONG_PTR>(GetWindowProcedure(wnd));
    return GetWindowLong(wnd, index);
}

LONG_PTR SetWindowLongPtr(HWND wnd, int index, LONG_PTR value) {
    // Style values travel as LONG, which holds all 32 style bits; only GWL_WNDPROC takes the
    // pointer path.
    if (index != GWL_WNDPROC) return SetWindowLong(wnd, index, static_cast<LONG>(value));
    return reinterpret_cast<LONG_PTR>(SetWindowProcedure(wnd, reinterpret_cast<void*>(value)));
}

// Measures the gap between screen and work area on each side and returns the screen strip on the
// widest side; ties go to bottom, then top, right, left. Example: screen 0,0,1920,1080 and work
// 0,0,1920,1040 give gaps 40,0,0,0 and the strip 0,1040,1920,1080.
RECT TaskBarStrip(const RECT& screen, const RECT& work) {
    const int bottom = screen.bottom - work.bottom, top = work.top - screen.top;
    const int right = screen.right - work.right, left = work.left - screen.left;
    const int widest = std::max({bottom, top, right, left});
    if (widest <= 0) return RECT{};
    if (widest == bottom) return RECT{screen.left, work.bottom, screen.right, screen.bottom};
    if (widest == top) return RECT{screen.left, screen.top, screen.right, work.top};
    if (widest == right) return RECT{work.right, screen.top, screen.right, screen.bottom};
    return RECT{screen.left, screen.top, work.left, screen.bottom};
}

namespace {

HWND& TaskBarStandIn() {
    static HWND wnd = 0;
    return wnd;
}

// SystemParametersInfo below always succeeds for SPI_GETWORKAREA with a non-null pointer, so the
// work area is always filled in.
RECT PrimaryTaskBarStrip() {
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    return TaskBarStrip(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, work);
}

} // namespace

// With no strip there is no task bar: 0 is returned and no window is made. Otherwise one message
// window is created when first needed and reused while it exists.
HWND FindTaskBarWindow() {
    const RECT strip = PrimaryTaskBarStrip();
    if (strip.right <= strip.left || strip.bottom <= strip.top) return 0;
    HWND& wnd = TaskBarStandIn();
    // A plain message window with the default procedure; it only needs a handle that GetWindowRect
    // can recognise.
    if (!IsWindow(wnd)) wnd = CreateMessageWindow("Shell_TrayWnd", DefWindowProc);
    return wnd;
}

BOOL GetWindowRect(HWND wnd, RECT* rect) {
    if (wnd != 0 && wnd == TaskBarStandIn() && IsWindow(wnd)) {
        if (!rect) return FALSE;
        *rect = PrimaryTaskBarStrip();
        return TRUE;
    }
    TWinControl* control = FindControl(wnd);
    if (!control || !rect) return FALSE;
    // Left and Top are relative to the parent's client area and are converted to screen
    // coordinates; a control with no parent uses them as they are.
    TPoint origin(control->Left(), control->Top());
    if (control->Parent()) origin = control->Parent()->ClientToScreen(origin);
    *rect = Bounds(origin.X, origin.Y, control->Width(), control->Height());
    return TRUE;
}

BOOL IsIconic(HWND wnd) {
    // The if-initializer keeps r local to the other-run call; only when that call declines is the
    // local form consulted.
    if (BOOL r; CallOtherRunWindow(wnd, TOtherRunCall::IsIconic, 0, &r)) return r;
    TCustomForm* form = FormOf(wnd);
    return form && form->WindowState() == wsMinimized ? TRUE : FALSE;
}

// The insert-after handle is not used. SWP_NOMOVE and SWP_NOSIZE are honoured by substituting the
// current values: SWP_NOMOVE with x=y=0 keeps Left and Top and applies only cx and cy.
BOOL SetWindowPos(HWND wnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    TWinControl* control = FindControl(wnd);
    if (!control) return FALSE;
    if (flags & SWP_NOMOVE) {
        x = control->Left();
        y = control->Top();
    }
    if (flags & SWP_NOSIZE) {
        cx = control->Width();
        cy = control->Height();
    }
    control->SetBounds(x, y, cx, cy);
    if (flags & SWP_SHOWWINDOW) control->Show();
    return TRUE;
}

BOOL SetForegroundWindow(HWND wnd) {
    if (BOOL r; CallOtherRunWindow(wnd, TOtherRunCall::SetForegroundWindow, 0, &r)) return r;
    // The application's window comes forward with the form the user had last.
    TCustomForm* form = IsApplicationWindow(wnd) && LastActiveForm() ? LastActiveForm() : FormOf(wnd);
    if (!form) return FALSE;
    // A hidden form is shown first, then its top-level Qt window is raised and activated; a form
    // without a widget is only shown, and TRUE is still returned.
    form->Show();
    if (QWidget* w = form->Widget()) {
        w->window()->raise();
        w->window()->activateWindow();
    }
    return TRUE;
}

// Only the direct parent's handle; forms on the desktop and unknown handles give 0.
HWND GetParent(HWND wnd) {
    TWinControl* control = FindControl(wnd);
    if (!control || !control->Parent()) return 0;
    return control->Parent()->Handle();
}

HWND GetWindow(HWND wnd, UINT cmd) {
    // Only GW_OWNER is answered, and the application's window is ruled out first so it never names
    // itself as its owner.
    if (cmd != GW_OWNER || IsApplicationWindow(wnd)) return 0;
    auto* form = dynamic_cast<TCustomForm*>(FindControl(wnd));
    // A form placed inside another control has no owner, and without an Application there is none
    // to report.
    if (!form || form->Parent() || !Application) return 0;
    return Application->Handle();
}

HWND GetLastActivePopup(HWND wnd) {
    // The visible active form's handle, or the application's own handle when no active form is
    // visible.
    if (IsApplicationWindow(wnd)) return LastActiveForm() ? LastActiveForm()->Handle() : wnd;
    return FindControl(wnd) ? wnd : 0;
}

BOOL BringWindowToTop(HWND wnd) {
    TCustomForm* form = FormOf(wnd);
    if (!form) return FALSE;
    // A hidden form stays hidden.
    if (form->Visible()) form->Show();
    return TRUE;
}

BOOL ShowWindow(HWND wnd, int cmd) {
    if (BOOL r; CallOtherRunWindow(wnd, TOtherRunCall::ShowWindow, cmd, &r)) return r;
    // SW_HIDE and SW_SHOW on the application's window only change its shown flag and return the
    // flag's earlier state; they never reach the main form.
    if (IsApplicationWindow(wnd) && (cmd == SW_HIDE || cmd == SW_SHOW)) {
        const BOOL wasShown = Application->HandleShown() ? TRUE : FALSE;
        Application->SetHandleShown(cmd == SW_SHOW);
        return wasShown;
    }
    // Restoring the task bar button restores the application, then its main form.
    if (IsApplicationWindow(wnd) && (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)) Application->Restore();
    // From here the application's handle resolves to the main form, so every remaining command
    // acts on that form.
    TWinControl* control = FindControl(ThroughApplication(wnd));
    if (!control) return FALSE;
    // Sampled before the switch, so the result reports visibility before this command.
    const BOOL wasVisible = control->Visible() ? TRUE : FALSE;
    TCustomForm* form = dynamic_cast<TCustomForm*>(control);
    switch (cmd) {
    case SW_HIDE: control->Hide(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // The window state is set before Show, so the form is shown already in that state; a
        // control that is no form is just shown.
        if (form) form->SetWindowState(wsMinimized);
        control->Show();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (form) form->SetWindowState(wsNormal);
        control->Show();
        break;
    // Any other command only shows the control and leaves the window state alone.
    default: control->Show(); break;
    }
    return wasVisible;
}

// Only SPI_GETWORKAREA is answered; param and winIni are not used, and any other action returns
// FALSE without touching value.
BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT) {
    switch (action) {
    case SPI_GETWORKAREA: {
        if (!value) return FALSE;
        // The full screen serves as the area when there is no GUI application or no primary
        // screen.
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && app->primaryScreen()) {
            const QRect r = app->primaryScreen()->availableGeometry();
            // QRect's right() and bottom() are one less than left+width and top+height, so the
            // exclusive RECT edges are built from width and height: 0,0 and 1920x1040 give
            // 0,0,1920,1040.
            area = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        }
        *static_cast<RECT*>(value) = area;
        return TRUE;
    }
    default: return FALSE;
    }
}

BOOL SetWindowText(HWND wnd, const char* text) {
    // A null text becomes an empty caption.
    const std::string value = text ? text : "";
    if (IsApplicationWindow(wnd)) {
        // The application's window has no control; its text is kept on the Application object.
        Application->SetHandleText(value);
        return TRUE;
    }
    TWinControl* control = FindControl(wnd);
    if (!control) return FALSE;
    control->SetCaption(value);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Always reports TRUE, since QCursor::setPos returns nothing to check.
    QCursor::setPos(x, y);
    return TRUE;
}

namespace {

// Converts the screen point to the control's client coordinates and tests a half-open rectangle:
// Left and Top are inside, Right and Bottom are outside, so x == Right misses.
bool ScreenRectHas(const TControl* control, const TRect& rect, const TPoint& pos) {
    const TPoint p = control->ScreenToClient(pos);
    return p.X >= rect.Left && p.X < rect.Right && p.Y >= rect.Top && p.Y < rect.Bottom;
}

// The form's whole window, frame included, in its client coordinates.
TRect FormWindowRect(TCustomForm* form) {
    // Left and Top are the form's outer position and ClientOrigin is where its client area starts
    // on screen, so their differences are the frame offsets. Example: Left 100 and ClientOrigin.X
    // 108 give left -8, and a Width of 400 gives right 392.
    const TPoint origin = form->ClientOrigin();
    const int left = form->Left() - origin.X;
    const int top = form->Top() - origin.Y;
    return Rect(left, top, left + form->Width(), top + form->Height());
}

// The order may list a form twice: stay-on-top forms, then the active one, then every form from
// the last index down. The first form that is showing and whose whole window holds the point wins.
TCustomForm* FormAt(const TPoint& pos) {
    if (!Screen) return nullptr;
    std::vector<TCustomForm*> order;
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (Screen->Forms(i)->FormStyle() == fsStayOnTop) order.push_back(Screen->Forms(i));
    if (TCustomForm* active = Screen->ActiveForm()) order.push_back(active);
    for (int i = Screen->FormCount() - 1; i >= 0; --i) order.push_back(Screen->Forms(i));
    for (TCustomForm* form : order)
        if (form->Showing() && ScreenRectHas(form, FormWindowRect(form), pos)) return form;
    return nullptr;
}

} // namespace

// Descends from the form under the point. A point outside the current window's client area, on its
// frame, returns that window. Otherwise ControlAtPos picks the child there: a windowed child
// becomes the next window, a graphic control is returned, and no child returns the window itself.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
    TWinControl* window = FormAt(Pos);
    if (!window) return nullptr;
    for (;;) {
        if (!ScreenRectHas(window, window->ClientRect(), Pos)) return window;
        // The point is converted to each level's client space before the child lookup.
        TControl* control = window->ControlAtPos(window->ScreenToClient(Pos), AllowDisabled, true);
        auto* inner = dynamic_cast<TWinControl*>(control);
        if (!inner) return control ? control : window;
        window = inner;
    }
}
