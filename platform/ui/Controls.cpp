/*
 * Implements a tree of controls that carries Windows-style message handling over to Qt widgets.
 * TControl keeps bounds, visibility, colour, font and hint state, and reports each change as a
 * message through Perform, which runs the replaceable WindowProc and then Dispatch. TWinControl
 * owns a message-window handle registered in a handle map, plus a Qt widget. When the control
 * paints itself, it also owns an off-screen 32-bit surface: invalid rectangles collect on it,
 * ValidateWindow repaints them, and the widget copies the result to the screen. Windowless
 * children draw into their parent's surface and get mouse messages by hit testing. Free functions
 * serve Win32-style calls such as GetDC, InvalidateRect and RedrawWindow by looking handles up in
 * the map.
 */
#include "platform/ui/Controls.h"

#include "platform/gdi/Draw.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/System.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/OtherRuns_p.h"
#include "platform/ui/Widgets_p.h"
#include "platform/ui/Win1252.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Messages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

namespace {

// Maps each live window handle to its control. CreateHandle adds the entry and DestroyHandle
// erases it, so FindControl and the Win32-style free functions only see controls that currently
// have a handle.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}

// The control under the mouse, for CM_MOUSEENTER and CM_MOUSELEAVE.
TControl* mouseControl = nullptr;

// Control canvases holding a window surface DC; let go when the application is idle.
std::vector<TControlCanvas*>& OpenCanvases() {
    // Every TControlCanvas that holds a surface DC of any window is listed here, alongside its
    // window's own openCanvases_ list.
    static std::vector<TControlCanvas*> list;
    return list;
}
// Set while a zero-delay release is pending, so that any number of canvas acquisitions before idle
// share one timer.
bool canvasReleaseScheduled = false;

// The flag is cleared first so a canvas opened during the release schedules a fresh pass.
void ReleaseOpenCanvases() {
    canvasReleaseScheduled = false;
    // Takes a copy because FreeHandle erases each canvas from the global list while the loop runs.
    // Canvases are freed newest first, so nested SaveDC levels on a shared surface are restored in
    // reverse order.
    auto list = OpenCanvases();
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->FreeHandle();
}

void ScheduleCanvasRelease() {
    // With no Qt application object there is no event loop to run the timer, so canvases stay open
    // until something frees them directly.
    if (canvasReleaseScheduled || !QCoreApplication::instance()) return;
    canvasReleaseScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ReleaseOpenCanvases(); });
}

bool IsLoading(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csLoading);
}
bool IsDestroying(const TComponent* c) {
    return c->ComponentState().Contains(TComponentStateItem::csDestroying);
}

// Builds the shift state from mouse-message key flags. The MK_ bits carry no Alt flag, so Alt is
// read from the live keyboard state instead.
TShiftState KeysToShiftState(WPARAM keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s.Include(ssShift);
    if (keys & MK_CONTROL) s.Include(ssCtrl);
    if (keys & MK_LBUTTON) s.Include(ssLeft);
    if (keys & MK_RBUTTON) s.Include(ssRight);
    if (keys & MK_MBUTTON) s.Include(ssMiddle);
    if (KeyboardShiftState().Contains(ssAlt)) s.Include(ssAlt);
    return s;
}

} // namespace

// --- TControl -------------------------------------------------------------------------------------

// Ends a drag that the control takes part in (ControlExtras.cpp).
void ForgetDragControl(TControl* control);

// WindowProc starts bound to WndProc. Replacing it intercepts every message that Perform sends to
// this control. The font's change event is routed to FontChanged so that edits to Font() repaint
// the control and end font inheritance.
TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), font_(new TFont), constraints_(new TSizeConstraints(this)) {
    WindowProc = TWindowProcMethod::Bind<&TControl::WndProc>(this);
    font_->OnChange = TNotifyEvent::Bind<&TControl::FontChanged>(this);
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TControl::~TControl() {
    // Marks the component as destroying before links are dropped, so Realign and other handlers
    // reached during teardown see that state.
    Destroying();
    ForgetDragControl(this);
    // Clears the global mouse-tracking pointer so that a later enter or leave notification never
    // reaches a deleted control.
    if (mouseControl == this) mouseControl = nullptr;
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    if (parent_) parent_->RemoveControl(this);
    delete constraints_;
    delete font_;
}

// Leaves the old parent before joining the new one. InsertControl is what sets parent_, so a null
// AParent just detaches the control.
void TControl::SetParent(TWinControl* AParent) {
    if (parent_ == AParent) return;
    if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_) parent_->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // CheckNewSize may reject the requested size, and then nothing changes. An unchanged rectangle
    // also returns early, which avoids repeat repaints and realign cycles.
    if (!CheckNewSize(AWidth, AHeight)) return;
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    const bool sized = AWidth != width_ || AHeight != height_;
    // Invalidates twice, at the old bounds and then at the new ones, so the parent repaints both
    // the area the control left and the area it now covers.
    Invalidate();
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    Invalidate();
    Perform(WM_WINDOWPOSCHANGED, 0, 0);
    RequestAlign();
    // Resize fires only when width or height changed, and not while the component is still being
    // read.
    if (sized && !IsLoading(this)) Resize();
}

// Adds the difference between the requested and the current client size to the outer size. For
// example, with width_ 100 and a client width of 96, asking for 200 gives an outer width of 100 +
// 200 - 96 = 204.
void TControl::SetClientSize(int width, int height) {
    const TRect client = ClientRect();
    SetBounds(left_, top_, width_ + width - client.Width(), height_ + height - client.Height());
}

// Adds this control's position to its parent's client origin, walking up the chain. A control
// without a parent uses its own left and top.
TPoint TControl::ClientOrigin() const {
    if (!parent_) return TPoint(left_, top_);
    const TPoint p = parent_->ClientOrigin();
    return TPoint(p.X + left_, p.Y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
    const TPoint o = ClientOrigin();
    return TPoint(p.X + o.X, p.Y + o.Y);
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    const TPoint o = ClientOrigin();
    return TPoint(p.X - o.X, p.Y - o.Y);
}

// The parent realigns only if the old or the new value is an actual alignment. A change between
// other values that both equal alNone is impossible here, since equal values return above.
void TControl::SetAlign(TAlign value) {
    if (value == align_) return;
    const TAlign old = align_;
    align_ = value;
    if (old != alNone || value != alNone) {
        if (parent_) parent_->Realign();
    }
}

// Only aligned controls make the parent realign (see AlignControl). Unaligned controls keep the
// bounds they were given.
void TControl::RequestAlign() {
    if (parent_) parent_->AlignControl(this);
}

void TControl::SetVisible(bool value) {
    if (value == visible_) return;
    // VisibleChanging runs while the old value is still in place, so an override can look at it or
    // throw to block the change.
    VisibleChanging();
    visible_ = value;
    Perform(CM_VISIBLECHANGED, value ? 1 : 0, 0);
    RequestAlign();
}

void TControl::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    // Setting an explicit colour ends inheritance from the parent. ApplyParentColor restores the
    // flag after it calls this setter.
    parentColor_ = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool value) {
    if (value == parentColor_) return;
    parentColor_ = value;
    // The inherited value is pulled only when there is a parent and loading is over. Loaded
    // performs the same message for controls that were being read.
    if (parent_ && !IsLoading(this)) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool value) {
    if (value == parentFont_) return;
    parentFont_ = value;
    if (parent_ && !IsLoading(this)) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::FontChanged(TObject*) {
    // Any change to the font object, including one made by ApplyParentFont through SetFont, clears
    // inheritance. ApplyParentFont then restores the flag.
    parentFont_ = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

// A non-zero WParam carries the colour to use in LParam. Otherwise the parent's colour is taken.
// Nothing happens unless the control inherits colour.
void TControl::ApplyParentColor(const TMessage& Message) {
    if (!parentColor_) return;
    if (Message.WParam != 0)
        SetColor(static_cast<TColor>(Message.LParam));
    else if (parent_)
        SetColor(parent_->color_);
    // SetColor cleared parentColor_. It is restored so the control keeps following its parent on
    // later changes.
    parentColor_ = true;
}

void TControl::ApplyParentFont(const TMessage& Message) {
    if (!parentFont_) return;
    if (Message.WParam != 0)
        SetFont(reinterpret_cast<const TFont*>(Message.LParam));
    else if (parent_)
        SetFont(parent_->font_);
    // SetFont fires FontChanged, which clears parentFont_. Setting it back keeps the control
    // inheriting.
    parentFont_ = true;
}

void TControl::SetText(const std::string& value) {
    // Compares against RealGetText so that setting the same text sends no CM_TEXTCHANGED.
    if (value == RealGetText()) return;
    RealSetText(value);
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetHint(const std::string& value) {
    if (value == hint_) return;
    hint_ = value;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool value) {
    // Returns early only when the value is unchanged and not inherited. Setting the same value on
    // a control that inherits still fixes that value and ends inheritance.
    if (value == showHint_ && !parentShowHint_) return;
    showHint_ = value;
    parentShowHint_ = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool value) {
    if (value == parentShowHint_) return;
    parentShowHint_ = value;
    if (parent_ && !IsLoading(this)) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor value) {
    if (value == cursor_) return;
    cursor_ = value;
    Perform(CM_CURSORCHANGED, 0, 0);
}

// Moves the free notification from the old menu to the new one, so Notification can clear
// popupMenu_ when the menu is destroyed.
void TControl::SetPopupMenu(TPopupMenu* value) {
    if (value == popupMenu_) return;
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value) value->FreeNotification(this);
}

TPopupMenu* TControl::GetPopupMenu() const {
    return popupMenu_;
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Drops the reference as soon as the menu is being freed, so the context-menu path never uses
    // a deleted menu.
    if (Operation == TOperation::opRemove && AComponent == popupMenu_) popupMenu_ = nullptr;
}

// Each inherited property is pulled from the parent now that streaming is done. InsertControl
// skipped this for controls marked csReadingState.
void TControl::Loaded() {
    TComponent::Loaded();
    if (parent_) {
        if (parentColor_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
        if (parentFont_) Perform(CM_PARENTFONTCHANGED, 0, 0);
        if (parentShowHint_) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
        if (parentBiDiMode_) Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
    }
    RequestAlign();
}

// Builds a message with a zero result and runs it through WindowProc, which may be replaced, so
// the caller gets whatever result the handlers left.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m{Msg, WParam, LParam, 0};
    WindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& Message) {
    // A mouse message the drag logic consumes stops here. Mouse moves go to the application's hint
    // logic before normal dispatch.
    if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && DragMouseMessage(Message)) return;
    if (Message.Msg == WM_MOUSEMOVE && Application) Application->HintMouseMessage(this, Message);
    Dispatch(Message);
}

void TControl::DefaultHandler(TMessage&) {}

// Only windowless controls use this capture. The parent records the capturing child, and
// IsControlMouseMsg then sends it all mouse messages regardless of position. Windowed controls and
// parentless controls are ignored.
void TControl::SetMouseCapture(bool value) {
    if (!parent_ || dynamic_cast<TWinControl*>(this)) return;
    // Releasing clears the capture only if this control holds it, so one child cannot cancel
    // another's capture.
    if (value)
        parent_->captureControl_ = this;
    else if (parent_->captureControl_ == this)
        parent_->captureControl_ = nullptr;
}

bool TControl::MouseCapture() const {
    return parent_ && parent_->captureControl_ == this;
}

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift) {
    // Controls with csNoStdEvents skip the MouseDown and OnMouseDown path. Shift merges the key
    // flags of the message with the extra state the caller passes, such as ssDouble.
    if (!ControlStyle.Contains(csNoStdEvents))
        MouseDown(Button, KeysToShiftState(Message.WParam) + Shift, MouseX(Message.LParam),
                  MouseY(Message.LParam));
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
    if (!ControlStyle.Contains(csNoStdEvents))
        MouseUp(Button, KeysToShiftState(Message.WParam), MouseX(Message.LParam), MouseY(Message.LParam));
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::Changed() {
    Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// Two switches run in order: the first hands left-button and move messages to DefaultHandler
// before the control's own processing, and the second does that processing.
void TControl::Dispatch(TMessage& Message) {
    // The window's own class sees the mouse first, as the class library calls it before its own work.
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        DefaultHandler(Message);
        break;
    default:
        break;
    }
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
        if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        // csClicked marks a press that began on this control, so a later button-up can turn it
        // into a Click.
        if (ControlStyle.Contains(csClickEvents)) ControlState.Include(csClicked);
        DoMouseDown(Message, mbLeft, {});
        return;
    case WM_LBUTTONDBLCLK:
        if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        if (ControlStyle.Contains(csClickEvents)) DblClick();
        DoMouseDown(Message, mbLeft, {ssDouble});
        return;
    case WM_LBUTTONUP: {
        if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
        // Click fires only if the press began on this control and the release lies inside the
        // client rect, edges included on the left and top only. With a client rect of 0..50, a
        // release at x 50 gives no click.
        if (ControlState.Contains(csClicked)) {
            ControlState.Exclude(csClicked);
            const TRect r = ClientRect();
            const int x = MouseX(Message.LParam);
            const int y = MouseY(Message.LParam);
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) Click();
        }
        DoMouseUp(Message, mbLeft);
        return;
    }
    case WM_RBUTTONDOWN:
        DoMouseDown(Message, mbRight, {});
        return;
    case WM_RBUTTONDBLCLK:
        DoMouseDown(Message, mbRight, {ssDouble});
        return;
    case WM_RBUTTONUP:
        DoMouseUp(Message, mbRight);
        return;
    case WM_MBUTTONDOWN:
        DoMouseDown(Message, mbMiddle, {});
        return;
    case WM_MBUTTONDBLCLK:
        DoMouseDown(Message, mbMiddle, {ssDouble});
        return;
    case WM_MBUTTONUP:
        DoMouseUp(Message, mbMiddle);
        return;
    case WM_MOUSEMOVE:
        if (!ControlStyle.Contains(csNoStdEvents))
            MouseMove(KeysToShiftState(Message.WParam), MouseX(Message.LParam), MouseY(Message.LParam));
        return;
    case WM_CONTEXTMENU: {
        TPopupMenu* menu = GetPopupMenu();
        // The menu pops up only when it exists and pops up automatically. Otherwise the message
        // falls to DefaultHandler with a zero result, so a parent may still handle it.
        if (menu && menu->AutoPopup) {
            menu->PopupComponent = this;
            TPoint p(MouseX(Message.LParam), MouseY(Message.LParam));
            // An LParam of -1 means the menu was requested from the keyboard and carries no mouse
            // position, so the menu opens at the control's top-left corner in screen coordinates.
            if (Message.LParam == -1) p = ClientToScreen(TPoint(0, 0));
            menu->Popup(p.X, p.Y);
            // A non-zero result tells TWinControl::Dispatch, which offered the message to this
            // child first, that the menu was shown.
            Message.Result = 1;
            return;
        }
        DefaultHandler(Message);
        return;
    }
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
        Invalidate();
        return;
    case CM_VISIBLECHANGED:
        if (parent_) {
            // Visibility changes repaint the area in the parent where the control sits or used to
            // sit, with the background erased.
            const TRect r = BoundsRect();
            parent_->InvalidateRect(&r, true);
        }
        return;
    case CM_PARENTCOLORCHANGED:
        ApplyParentColor(Message);
        return;
    case CM_PARENTFONTCHANGED:
        ApplyParentFont(Message);
        return;
    case CM_PARENTSHOWHINTCHANGED:
        if (parentShowHint_ && parent_) {
            // The parent's setting is copied directly, without SetShowHint, so inheritance is
            // kept, and CM_SHOWHINTCHANGED passes the change on.
            showHint_ = parent_->showHint_;
            Perform(CM_SHOWHINTCHANGED, 0, 0);
        }
        return;
    case CM_PARENTBIDIMODECHANGED:
        if (parentBiDiMode_ && parent_) {
            biDiMode_ = parent_->biDiMode_;
            Perform(CM_BIDIMODECHANGED, 0, 0);
        }
        return;
    case CM_BIDIMODECHANGED:
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // A zero LParam means the message came from tracking. It is forwarded to the parent with
        // this control as LParam, so the parent learns which child the mouse entered or left, and
        // the forwarded copy does not bounce again.
        if (Message.LParam == 0 && parent_) parent_->Perform(Message.Msg, 0, reinterpret_cast<LPARAM>(this));
        return;
    case CM_HITTEST:
        // By default every point inside the bounds hits the control. ControlAtPos accepts a child
        // only on a non-zero result, so overrides can make parts of a control click-through.
        Message.Result = 1;
        return;
    default:
        DefaultHandler(Message);
        return;
    }
}

// A windowless control has no surface of its own, so it invalidates its bounds in the parent. The
// background is erased unless the control or the parent is opaque.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
    if (!IsVisible || !parent_) return;
    const TRect r = BoundsRect();
    parent_->InvalidateRect(&r, !(IsOpaque || parent_->ControlStyle.Contains(csOpaque)));
}

void TControl::Invalidate() {
    InvalidateControl(visible_, ControlStyle.Contains(csOpaque));
}

// The pixels live in the parent's surface, so flushing the parent flushes this control.
void TControl::Update() {
    if (parent_) parent_->Update();
}

void TControl::Repaint() {
    if (!visible_ || !parent_) return;
    Invalidate();
    parent_->Update();
}

bool TControl::IsVisibleOnScreen() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

// controls_ order is the z-order: later entries paint last and win hit tests, since ControlAtPos
// walks the list backwards. Moving the control to the end brings it to the top.
void TControl::BringToFront() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    // A windowed control also raises its outermost widget (its frame if it has one) so the Qt
    // stacking matches the list.
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->widget_) RaiseWidget(w->OuterWidget());
    Invalidate();
}

void TControl::SendToBack() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->widget_) w->OuterWidget()->lower();
    Invalidate();
}

// --- TWinControl ----------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), brush_(new TBrush) {
    // The brush starts with the control's colour so that WM_ERASEBKGND fills with it.
    brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
    Destroying();
    FreeCanvases();
    if (mouseControl == this) mouseControl = nullptr;
    // Child controls go with their parent, whoever owns them.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        RemoveControl(c);
        c->BeforeDestruction();
        delete c;
    }
    if (parent_) parent_->RemoveControl(this);
    // The handle goes after the children, which have already destroyed their own, and before the
    // surface is freed.
    DestroyHandle();
    FreeSurface();
    delete brush_;
}

void TWinControl::InsertControl(TControl* AControl) {
    // Null and duplicate insertions are ignored, so the control appears at most once in controls_.
    if (!AControl || ContainsControl(AControl)) return;
    controls_.push_back(AControl);
    AControl->parent_ = this;
    auto* win = dynamic_cast<TWinControl*>(AControl);
    if (win) {
        // Windowed children join the tab list in insertion order. If this control already has a
        // handle, the child gets one at once and the widget tab chain is rebuilt.
        tabList_.push_back(win);
        if (handle_) {
            win->CreateHandle();
            ApplyTabOrder();
        }
    }
    // A control being read takes what its parent gives once it is loaded (Loaded), as the flags it
    // was read with say: taken now, the parent's values would stand in for those the stream leaves
    // at their declared defaults.
    if (!AControl->ControlState.Contains(csReadingState)) {
        AControl->Perform(CM_PARENTCOLORCHANGED, 0, 0);
        AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
        AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
        AControl->Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
        if (win) win->Perform(CM_PARENTCTL3DCHANGED, 0, 0);
    }
    // Unaligned children are left where they are. A windowless child is invalidated so it shows at
    // its position in the parent.
    AlignControl(AControl);
    if (!win) AControl->Invalidate();
}

void TWinControl::RemoveControl(TControl* AControl) {
    auto it = std::find(controls_.begin(), controls_.end(), AControl);
    if (it == controls_.end()) return;
    // Open canvases are freed first, because a child's canvas may hold this control's surface DC
    // with the child's offset and clip applied.
    FreeCanvases();
    if (captureControl_ == AControl) captureControl_ = nullptr;
    // A windowless child is invalidated while it is still in the list, so its old area in this
    // control gets repainted.
    if (!dynamic_cast<TWinControl*>(AControl)) AControl->Invalidate();
    controls_.erase(it);
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), win), tabList_.end());
        // The parent form is told a windowed control left, before the child's handle is destroyed.
        if (TCustomForm* form = GetParentForm(this)) form->ControlRemoved(win);
        win->DestroyHandle();
    }
    AControl->parent_ = nullptr;
    // Aligned siblings are realigned unless this control is itself being destroyed, when the whole
    // list is about to go.
    if (!IsDestroying(this)) AlignControl(AControl);
}

bool TWinControl::ContainsControl(const TControl* control) const {
    return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

HWND TWinControl::Handle() {
    HandleNeeded();
    return handle_;
}

// The parent's handle must exist first, since CreateHandle hands the parent's widget to the new
// widget. Creating the parent's handle also creates handles for its windowed children, including
// this one, hence the second check.
void TWinControl::HandleNeeded() {
    if (handle_) return;
    if (parent_) parent_->HandleNeeded();
    if (!handle_) CreateHandle();
}

QWidget* TWinControl::Widget() {
    HandleNeeded();
    return widget_;
}

// The frame widget, when present, wraps the client widget and is the one that is positioned, shown
// and stacked.
QWidget* TWinControl::OuterWidget() const {
    return nonClient_ ? nonClient_ : widget_;
}

void TWinControl::CreateSubClass(TCreateParams& Params, const char* ControlClassName) {
    Params.SubClassName = ControlClassName ? ControlClassName : "";
}

void TWinControl::DefaultHandler(TMessage& Message) {
    // Only the "BUTTON" subclass has default processing. Messages to other controls stop here with
    // whatever result they carry.
    if (handle_ && params_.SubClassName == "BUTTON") SystemButtonProc(this, Message);
}

void TWinControl::CreateParams(TCreateParams& Params) {
    // WS_CHILD is set only when there is a parent. Tab-stop controls get WS_TABSTOP.
    Params.Style = WS_CLIPSIBLINGS | (parent_ ? WS_CHILD : 0);
    if (tabStop_) Params.Style |= WS_TABSTOP;
    Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
}

QWidget* TWinControl::CreateWidget(QWidget* parentWidget) {
    return new TControlWidget(this, parentWidget);
}

void TWinControl::CreateHandle() {
    if (handle_) return;
    // Only top-level controls may exist without a parent. Others throw here, before any resources
    // are allocated.
    if (!parent_ && !IsTopLevel()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    EnsureQtApplication();
    params_ = TCreateParams{};
    CreateParams(params_);
    // shownBars_ and hiddenBars_ override whatever style bits CreateParams chose. Bits in
    // hiddenBars_ win, because they are masked out after the OR.
    params_.Style = (params_.Style | shownBars_) & ~hiddenBars_;
    QWidget* parentWidget = parent_ ? parent_->Widget() : nullptr;
    const HWND wnd = CreateMessageWindow(
        ClassName().c_str(), [this](HWND, UINT msg, WPARAM w, LPARAM l) { return OwnWndProc(msg, w, l); });
    if (!wnd) throw EOutOfResources("Error creating window");
    handle_ = wnd;
    // The handle is registered before the widget is built, so lookups by handle during the rest of
    // creation find this control.
    HandleMap()[wnd] = this;
    widget_ = CreateWidget(parentWidget);
    // A window made anew (RecreateWnd) paints all of itself, as a new window does.
    if (surface_) {
        invalid_ = RECT{0, 0, surfaceWidth_, surfaceHeight_};
        eraseInvalid_ = true;
    }
    // The optional frame widget, then the state, then the children. Children are created after
    // ApplyWidgetState so their widgets go into a parent that already has its geometry.
    CreateNonClient(parentWidget);
    ApplyWidgetState();
    InitWidget();
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
    ApplyTabOrder();
    Realign();
}

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    // csDestroyingHandle marks this control while its own children and widgets are being torn
    // down.
    ControlState.Include(csDestroyingHandle);
    FreeCanvases();
    // Child handles go first, while this control's widget still exists as their Qt parent.
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    QWidget* outer = OuterWidget();
    QWidget* inner = widget_;
    widget_ = nullptr;
    // When a frame wraps the client widget, both are deleted explicitly, client first.
    if (outer && outer != inner) DeleteWidget(inner);
    DeleteWidget(outer ? outer : inner);
    nonClient_ = nullptr;
    // Scroll bar pointers belonged to the deleted frame and are cleared so nothing uses them.
    for (TScrollBarState& bar : scrollBars_) bar.Bar = nullptr;
    // WM_DESTROY is sent while handle_ is still set, so MainWndProc routes it through the window
    // like any other message.
    MainWndProc(WM_DESTROY, 0, 0);
    HandleMap().erase(handle_);
    ForgetWindowRgn(handle_);
    DestroyWindow(handle_);
    handle_ = 0;
    ControlState.Exclude(csDestroyingHandle);
}

// Does nothing for a control without a handle. Otherwise it tears down and rebuilds the window so
// new creation parameters take effect.
void TWinControl::RecreateWnd() {
    if (!handle_) return;
    DestroyHandle();
    HandleNeeded();
}

void TWinControl::ApplyWidgetState() {
    QWidget* outer = OuterWidget();
    if (!outer) return;
    ApplyGeometry();
    widget_->setEnabled(Enabled());
    widget_->setAutoFillBackground(false);
    ApplyFont();
    ApplyPalette();
    ApplyCursor();
    // Self-painting controls take keyboard focus only by tab, and only as tab stops. Native
    // widgets keep their default focus policy unless they are not tab stops, when they accept
    // focus only by click.
    if (PaintsSelf())
        widget_->setFocusPolicy(tabStop_ ? Qt::TabFocus : Qt::NoFocus);
    else if (!tabStop_)
        widget_->setFocusPolicy(Qt::ClickFocus);
    ApplyVisible();
}

void TWinControl::ApplyGeometry() {
    if (QWidget* w = OuterWidget())
        w->setGeometry(Left(), Top(), std::max(Width(), 0), std::max(Height(), 0));
    LayoutNonClient();
}

void TWinControl::ApplyVisible() {
    if (QWidget* w = OuterWidget()) w->setVisible(Visible());
}

void TWinControl::ApplyFont() {
    if (!widget_ || PaintsSelf()) return;
    // GdiSubstituteFace maps the GDI face name to the family passed to Qt.
    QFont f(QString::fromStdString(GdiSubstituteFace(Font()->Name())));
    // A negative height is a pixel size. A positive height is scaled by three quarters. Height 16
    // gives 12 pixels and height -13 gives 13 pixels, with at least 1.
    f.setPixelSize(std::max(1, Font()->Height() < 0 ? -Font()->Height() : Font()->Height() * 3 / 4));
    f.setBold(Font()->Style().Contains(fsBold));
    f.setItalic(Font()->Style().Contains(fsItalic));
    f.setUnderline(Font()->Style().Contains(fsUnderline));
    f.setStrikeOut(Font()->Style().Contains(fsStrikeOut));
    widget_->setFont(f);
    // The font colour goes into the three text roles of the widget palette, so labels, edits and
    // buttons all show it.
    QPalette p = widget_->palette();
    p.setColor(QPalette::WindowText, ToQColor(Font()->Color()));
    p.setColor(QPalette::Text, ToQColor(Font()->Color()));
    p.setColor(QPalette::ButtonText, ToQColor(Font()->Color()));
    widget_->setPalette(p);
}

void TWinControl::ApplyPalette() {
    if (!widget_ || PaintsSelf()) return;
    QPalette p = widget_->palette();
    p.setColor(QPalette::Base, ToQColor(Color()));
    p.setColor(QPalette::Window, ToQColor(Color()));
    widget_->setPalette(p);
}

void TWinControl::ApplyCursor() {
    if (!widget_) return;
    if (Cursor() == crDefault)
        widget_->unsetCursor();
    else
        widget_->setCursor(QCursorOf(Cursor()));
}

// Chains the widgets in tabList_ order, skipping children that have no widget yet. Three children
// A, B, C give the links A→B and B→C.
void TWinControl::ApplyTabOrder() {
    QWidget* prev = nullptr;
    for (TWinControl* c : tabList_) {
        if (!c->widget_) continue;
        if (prev) QWidget::setTabOrder(prev, c->widget_);
        prev = c->widget_;
    }
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Ctl3D inheritance is pulled here for controls read from a stream, like the properties
    // TControl::Loaded pulls.
    if (parent_ && ParentCtl3D()) Perform(CM_PARENTCTL3DCHANGED, 0, 0);
    ApplyTabOrder();
    Realign();
}

void TWinControl::RealSetText(const std::string& value) {
    TControl::RealSetText(value);
    // The widget only hears about new text once it exists. CreateHandle's setup handles the text
    // for widgets made later.
    if (widget_) TextChanged();
}

bool TWinControl::Focused() const {
    return widget_ && widget_->hasFocus();
}

bool TWinControl::CanFocus() const {
    // Focus needs this control and every ancestor to be visible and enabled.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    // Inside a form, an unfocusable control throws, and the form records the new focus even if the
    // widget takes it later.
    if (TCustomForm* form = GetParentForm(this); form && form != this) {
        if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
        HandleNeeded();
        if (widget_) widget_->setFocus(Qt::OtherFocusReason);
        form->FocusChanged(this);
        return;
    }
    HandleNeeded();
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetTabStop(bool value) {
    if (value == tabStop_) return;
    tabStop_ = value;
    if (widget_) {
        if (PaintsSelf())
            widget_->setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
        else
            widget_->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

int TWinControl::TabOrder() const {
    if (!parent_) return -1;
    auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    // Returns -1 when there is no parent or the control is not in the parent's tab list.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
    if (!parent_) return;
    auto& list = parent_->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The index is clamped to the list with this control removed. With three other entries, a
    // value of 10 appends and -5 puts the control first.
    value = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + value, this);
    parent_->ApplyTabOrder();
}

bool TWinControl::Showing() const {
    // Without a widget nothing is on screen, whatever the Visible flags say.
    if (!widget_) return false;
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) const {
    // Walks from the top of the z-order down, so the topmost matching child wins. Skipped are
    // windowed children unless allowed, hidden children, and disabled children unless allowed.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!AllowWinControls && dynamic_cast<TWinControl*>(c)) continue;
        if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
        const TRect r = c->BoundsRect();
        if (Pos.X < r.Left || Pos.X >= r.Right || Pos.Y < r.Top || Pos.Y >= r.Bottom) continue;
        // The point passed to CM_HITTEST is relative to the child's top-left corner.
        if (c->Perform(CM_HITTEST, 0, MakeMouseLParam(Pos.X - r.Left, Pos.Y - r.Top)) != 0) return c;
    }
    return nullptr;
}

void TWinControl::Broadcast(TMessage& Message) {
    // Walks a copy, because a handler may add or remove children. Children removed meanwhile are
    // skipped. The first non-zero result stops the broadcast.
    const auto list = controls_;
    for (TControl* c : list) {
        if (!ContainsControl(c)) continue;
        c->WindowProc(Message);
        if (Message.Result != 0) return;
    }
}

void TWinControl::NotifyControls(UINT Msg) {
    TMessage m{Msg, 0, 0, 0};
    Broadcast(m);
}

// Each EnableAlign undoes one DisableAlign. The last one carries out any realign requested in
// between.
void TWinControl::EnableAlign() {
    if (alignDisabled_ > 0) --alignDisabled_;
    if (alignDisabled_ == 0 && alignPending_) Realign();
}

void TWinControl::Realign() {
    // While alignment is disabled, loading or destroying, the request is only recorded, to be
    // carried out by EnableAlign or a later Realign.
    if (alignDisabled_ > 0 || IsLoading(this) || IsDestroying(this)) {
        alignPending_ = true;
        return;
    }
    alignPending_ = false;
    TRect r = ClientRect();
    // The counter is raised around AlignControls. Child SetBounds calls then reach Realign and
    // only mark alignment pending instead of recursing.
    ++alignDisabled_;
    AlignControls(nullptr, r);
    --alignDisabled_;
}

void TWinControl::AlignControl(TControl* AControl) {
    if (AControl->align_ != alNone) Realign();
}

void TWinControl::AlignControls(TControl*, TRect& Rect) {
    // Aligns in the fixed order top, bottom, left, right, client, shrinking Rect each time. With a
    // 200x100 client, a top child 20 high goes to (0,0) sized 200x20 and Rect.Top becomes 20. A
    // left child 30 wide then goes to (0,20) sized 30x80, and a client child fills the remaining
    // 170x80 at (30,20).
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : controls_) {
            if (c->align_ != a || !c->Visible()) continue;
            int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
            switch (a) {
            case alTop:
                l = Rect.Left, t = Rect.Top, w = Rect.Width();
                Rect.Top += h;
                break;
            case alBottom:
                l = Rect.Left, t = Rect.Bottom - h, w = Rect.Width();
                Rect.Bottom -= h;
                break;
            case alLeft:
                l = Rect.Left, t = Rect.Top, h = Rect.Height();
                Rect.Left += w;
                break;
            case alRight:
                l = Rect.Right - w, t = Rect.Top, h = Rect.Height();
                Rect.Right -= w;
                break;
            default:
                l = Rect.Left, t = Rect.Top, w = Rect.Width(), h = Rect.Height();
                break;
            }
            // Sizes are clamped to zero when earlier children used up more than the space
            // available.
            c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
        }
    }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (!CheckNewSize(AWidth, AHeight)) return;
    if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height()) return;
    const bool moved = ALeft != Left() || ATop != Top();
    const bool sized = AWidth != Width() || AHeight != Height();
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    // A self-painting child window that computes its own client area but has no frame widget yet
    // is rebuilt when its size changes, because the frame widget is created with the window.
    if (handle_ && sized && PaintsSelf() && !IsTopLevel() && CalcClientArea() && !nonClient_) {
        // The frame widget is made with the window.
        RecreateWnd();
    } else if (widget_) {
        ApplyGeometry();
    }
    RequestAlign();
    if (handle_) {
        // With a handle, moves and resizes come back as WM_MOVE and WM_SIZE through the window.
        // WM_SIZE carries the new client size and leads to Realign and Resize in Dispatch.
        if (moved) MainWndProc(WM_MOVE, 0, MakeMouseLParam(ALeft, ATop));
        if (sized) {
            const TRect c = ClientRect();
            MainWndProc(WM_SIZE, SIZE_RESTORED, MakeMouseLParam(c.Width(), c.Height()));
        }
    } else if (sized) {
        // Without a handle no WM_SIZE arrives, so the children are realigned directly.
        Realign();
    }
}

LRESULT TWinControl::MainWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Input reaches a window here, as it leaves the message queue: the hint window has its say first.
    if (Application &&
        ((msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)))
        Application->IsHintMsg(MSG{handle_, msg, wParam, lParam, 0});
    // With a handle, the message goes through the window, whose procedure CreateHandle set to call
    // OwnWndProc. Without one, OwnWndProc is called directly.
    if (handle_) return SendMessage(handle_, msg, wParam, lParam);
    return OwnWndProc(msg, wParam, lParam);
}

// Runs the message through WindowProc inside CallGuarded and returns the result the handlers left.
LRESULT TWinControl::OwnWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    CallGuarded(this, [&] { WindowProc(m); });
    return m.Result;
}

void TWinControl::WndProc(TMessage& Message) {
    // A key goes to the control's own pre-translation first, as the message loop reflects it.
    if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN) {
        // A key-down is first offered as the CN_ notification. A non-zero result consumes it
        // before any key events run.
        if (Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam) != 0) {
            Message.Result = 1;
            return;
        }
    }
    // Mouse messages other than the wheel are offered to windowless children first. The wheel
    // always stays with this window.
    if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL &&
        IsControlMouseMsg(Message))
        return;
    TControl::WndProc(Message);
}

bool TWinControl::IsControlMouseMsg(TMessage& Message) {
    // A capturing child gets the message even outside its bounds. Otherwise the enabled child
    // under the point gets it. Only a current child is accepted.
    TControl* target = captureControl_;
    const TPoint p(MouseX(Message.LParam), MouseY(Message.LParam));
    if (!target) target = ControlAtPos(p, false);
    if (!target || !ContainsControl(target)) return false;
    // Coordinates are moved into the child's space. A point (40,30) for a child at (10,5) arrives
    // as (30,25).
    Message.Result = target->Perform(Message.Msg, Message.WParam,
                                     MakeMouseLParam(p.X - target->Left(), p.Y - target->Top()));
    return true;
}

void TWinControl::TrackMouseControl(TControl* control) {
    if (control == mouseControl) return;
    TControl* old = mouseControl;
    mouseControl = control;
    // The old control gets leave before the new one gets enter. Enter is skipped if the leave
    // handler already moved tracking elsewhere.
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (control && mouseControl == control) control->Perform(CM_MOUSEENTER, 0, 0);
    if (widget_) {
        // A child's own cursor is used unless it is crDefault. Then this control's cursor applies,
        // and a crDefault there unsets the widget cursor.
        const TCursor cursor = control && control->Cursor() != crDefault ? control->Cursor() : Cursor();
        if (cursor == crDefault)
            widget_->unsetCursor();
        else
            widget_->setCursor(QCursorOf(cursor));
    }
}

void TWinControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_BIDIMODECHANGED:
        NotifyControls(CM_PARENTBIDIMODECHANGED);
        return;
    case CM_CTL3DCHANGED:
        NotifyControls(CM_PARENTCTL3DCHANGED);
        return;
    case CM_PARENTCTL3DCHANGED:
        // Takes the parent's Ctl3D only while inheriting and only when it differs, and then passes
        // the change on through CM_CTL3DCHANGED to this control's own children.
        if (!ParentCtl3D()) parentCtl3D_ = false;
        if (parentCtl3D_ && parent_ && Ctl3D != parent_->Ctl3D) {
            Ctl3D = ctl3DApplied_ = parent_->Ctl3D;
            Perform(CM_CTL3DCHANGED, 0, 0);
        }
        return;
    case WM_PAINT:
        // A window of a system class without children of its own paints as its class does.
        if (!params_.SubClassName.empty() && controls_.empty() && !ControlState.Contains(csCustomPaint))
            DefaultHandler(Message);
        else
            PaintHandler(reinterpret_cast<HDC>(Message.WParam));
        return;
    case WM_COMMAND:
    case WM_DRAWITEM: {
        // Handed back to the control that sent it.
        const HWND from = Message.Msg == WM_COMMAND ? static_cast<HWND>(Message.LParam)
                          : Message.LParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam)->hwndItem
                                           : 0;
        if (TWinControl* control = from ? FindControl(from) : nullptr; control && control != this)
            Message.Result = control->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
        else
            DefaultHandler(Message);
        return;
    }
    case WM_ERASEBKGND: {
        const RECT r = ClientRect();
        ::FillRect(reinterpret_cast<HDC>(Message.WParam), &r, brush_->Handle());
        Message.Result = 1;
        return;
    }
    case WM_SIZE:
        Realign();
        if (!IsLoading(this)) Resize();
        return;
    case WM_MOVE:
        return;
    case WM_NCCALCSIZE: {
        // The frame and the scroll bars the styles ask for.
        auto* r = reinterpret_cast<RECT*>(Message.LParam);
        // Shrinks the proposed rectangle to the client area. A 100x80 window with border 2 and a
        // vertical scroll bar 17 wide leaves a client from 2 to 79 across. Right and bottom are
        // clamped so the rectangle never inverts.
        const int b = BorderWidth();
        InflateRect(r, -b, -b);
        if (params_.Style & WS_VSCROLL) r->right -= GetSystemMetrics(SM_CXVSCROLL);
        if (params_.Style & WS_HSCROLL) r->bottom -= GetSystemMetrics(SM_CYHSCROLL);
        r->right = std::max(r->right, r->left);
        r->bottom = std::max(r->bottom, r->top);
        return;
    }
    case WM_NCPAINT:
        PaintNonClient();
        return;
    case WM_NCHITTEST: {
        // The platform asks only for points of the client area. A child window also answers for
        // the rest of its rectangle: the size box between its two scroll bars, nowhere outside it.
        Message.Result = HTCLIENT;
        if (!parent_ || IsTopLevel()) return;
        const TPoint origin = TControl::ClientOrigin();
        const int x = MouseX(Message.LParam) - origin.X;
        const int y = MouseY(Message.LParam) - origin.Y;
        const RECT& c = clientArea_;
        if (x < 0 || y < 0 || x >= Width() || y >= Height())
            Message.Result = HTNOWHERE;
        else if (nonClient_ && (params_.Style & WS_HSCROLL) && (params_.Style & WS_VSCROLL) && x >= c.right &&
                 y >= c.bottom && x < c.right + GetSystemMetrics(SM_CXVSCROLL) &&
                 y < c.bottom + GetSystemMetrics(SM_CYHSCROLL))
            Message.Result = HTGROWBOX;
        return;
    }
    case WM_SETFOCUS:
        // The parent form records which child has the focus before the default handling runs.
        if (TCustomForm* form = GetParentForm(this); form && form != this) form->FocusChanged(this);
        DefaultHandler(Message);
        return;
    case WM_KILLFOCUS:
        DefaultHandler(Message);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // The key is passed by reference. A handler that sets it to 0 consumes the message, and
        // default processing is skipped.
        WORD key = static_cast<WORD>(Message.WParam);
        if (DoKeyDown(key, KeyboardShiftState()))
            Message.Result = 1;
        else
            DefaultHandler(Message);
        return;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        char key = static_cast<char>(Message.WParam);
        if (DoKeyPress(key))
            Message.Result = 1;
        else if (static_cast<WPARAM>(static_cast<unsigned char>(key)) != Message.WParam)
            Message.WParam = static_cast<unsigned char>(key);
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = static_cast<WORD>(Message.WParam);
        if (DoKeyUp(key, KeyboardShiftState()))
            Message.Result = 1;
        else
            DefaultHandler(Message);
        return;
    }
    case WM_CONTEXTMENU: {
        // A mouse-invoked menu is offered first to the child under the point. Only a non-zero
        // child result ends here. Keyboard requests (LParam -1) go straight to this control's own
        // popup menu.
        if (Message.LParam != -1) {
            const TPoint p = ScreenToClient(TPoint(MouseX(Message.LParam), MouseY(Message.LParam)));
            if (TControl* c = ControlAtPos(p, false)) {
                Message.Result = c->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
                if (Message.Result != 0) return;
            }
        }
        TControl::Dispatch(Message);
        return;
    }
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_COLORCHANGED:
        TControl::Dispatch(Message);
        // The brush is updated after the base repaint request and before the children are told, so
        // erasing and inheriting children see the new colour.
        brush_->SetColor(Color());
        ApplyPalette();
        NotifyControls(CM_PARENTCOLORCHANGED);
        return;
    case CM_FONTCHANGED:
        TControl::Dispatch(Message);
        ApplyFont();
        NotifyControls(CM_PARENTFONTCHANGED);
        return;
    case CM_ENABLEDCHANGED:
        if (widget_) widget_->setEnabled(Enabled());
        TControl::Dispatch(Message);
        return;
    case CM_VISIBLECHANGED:
        if (widget_) ApplyVisible();
        return;
    case CM_CURSORCHANGED:
        ApplyCursor();
        return;
    case CM_SHOWHINTCHANGED:
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
        // Dialog keys and focus changes are passed to the children until one of them returns a
        // non-zero result.
        Broadcast(Message);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        return;
    default:
        TControl::Dispatch(Message);
        return;
    }
}

bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
    // A form with KeyPreview sees the key before the focused control. If the form consumes it, the
    // control's own handlers never run.
    if (TCustomForm* form = GetParentForm(this); form && form != this && form->KeyPreview) {
        if (form->DoKeyDown(key, shift)) return true;
    }
    if (!ControlStyle.Contains(csNoStdEvents)) {
        KeyDown(key, shift);
        if (key == 0) return true;
    }
    return false;
}

bool TWinControl::DoKeyPress(char& key) {
    if (TCustomForm* form = GetParentForm(this); form && form != this && form->KeyPreview) {
        if (form->DoKeyPress(key)) return true;
    }
    if (!ControlStyle.Contains(csNoStdEvents)) {
        KeyPress(key);
        if (key == 0) return true;
    }
    return false;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
    if (TCustomForm* form = GetParentForm(this); form && form != this && form->KeyPreview) {
        if (form->DoKeyUp(key, shift)) return true;
    }
    if (!ControlStyle.Contains(csNoStdEvents)) {
        KeyUp(key, shift);
        if (key == 0) return true;
    }
    return false;
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// --- Painting -------------------------------------------------------------------------------------

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintHandler(HDC DC) {
    // The control paints its own content first, then its windowless children on top, in z-order.
    PaintWindow(DC);
    PaintControls(DC, nullptr);
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
    auto it = controls_.begin();
    if (First) it = std::find(controls_.begin(), controls_.end(), First);
    // A copy from First to the end is painted, so painting can start part-way up the z-order.
    // Children removed by a paint handler are skipped.
    const auto list = std::vector<TControl*>(it, controls_.end());
    for (TControl* c : list) {
        if (!ContainsControl(c) || dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
        const RECT r = c->BoundsRect();
        // Children outside the DC's visible area are skipped. Each of the others paints with the
        // origin moved to its top-left corner and a clip to its size, inside a saved state
        // restored afterwards.
        if (!RectVisible(DC, &r)) continue;
        const int saved = SaveDC(DC);
        OffsetViewportOrgEx(DC, c->Left(), c->Top(), nullptr);
        IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
        RestoreDC(DC, saved);
    }
}

void TWinControl::PaintTo(HDC DC, int X, int Y) {
    // Draws the frame at (X,Y), then erases and paints the client area offset by the frame and
    // clipped to it. Windowed children are then painted recursively at their positions relative to
    // that client origin.
    PaintFrameTo(this, DC, X, Y);
    const int saved = SaveDC(DC);
    const TPoint o = ClientOffset();
    OffsetViewportOrgEx(DC, X + o.X, Y + o.Y, nullptr);
    const TRect client = ClientRect();
    IntersectClipRect(DC, client.Left, client.Top, client.Right, client.Bottom);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    for (TControl* c : controls_) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w && w->Visible()) w->PaintTo(DC, w->Left(), w->Top());
    }
    RestoreDC(DC, saved);
}

void TWinControl::EnsureSurface() {
    const TRect client = ClientRect();
    // Sizes are at least 1x1, so an empty client still has a valid bitmap. An existing surface of
    // the right size is kept unchanged.
    const int w = std::max(client.Width(), 1);
    const int h = std::max(client.Height(), 1);
    if (surface_ && w == surfaceWidth_ && h == surfaceHeight_) return;
    // Canvases holding the DC are released before the bitmap under them changes.
    FreeCanvases();
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 is the top row. WidgetAccess::Paint
    // relies on that when it wraps the bits as an image.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP fresh = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, 0, 0);
    if (!fresh) throw EOutOfResources("Out of system resources");
    if (!surfaceDC_) surfaceDC_ = CreateCompatibleDC(nullptr);
    // The DC's first bitmap is kept on the first selection only, so FreeSurface can select it back
    // before the DC is deleted. Later resizes just delete the previous surface bitmap.
    HGDIOBJ old = SelectObject(surfaceDC_, fresh);
    if (surface_) {
        DeleteObject(surface_);
    } else {
        surfaceOld_ = old;
    }
    surface_ = fresh;
    surfaceBits_ = bits;
    surfaceWidth_ = w;
    surfaceHeight_ = h;
    // A new surface holds no pixels yet, so all of it is marked for erase and paint.
    invalid_ = RECT{0, 0, w, h};
    eraseInvalid_ = true;
}

void TWinControl::FreeSurface() {
    FreeCanvases();
    if (surfaceDC_) {
        SelectObject(surfaceDC_, surfaceOld_);
        DeleteDC(surfaceDC_);
    }
    if (surface_) DeleteObject(surface_);
    surfaceDC_ = nullptr;
    surface_ = nullptr;
    surfaceBits_ = nullptr;
    surfaceWidth_ = surfaceHeight_ = 0;
}

HDC TWinControl::AcquireSurfaceDC(int* savedLevel) {
    // Controls that do not paint themselves have no surface, so callers get a null DC. Otherwise
    // the DC state is saved, and the level is returned for ReleaseSurfaceDC to restore.
    if (!PaintsSelf()) return nullptr;
    EnsureSurface();
    *savedLevel = SaveDC(surfaceDC_);
    return surfaceDC_;
}

void TWinControl::ReleaseSurfaceDC(int savedLevel) {
    if (!surfaceDC_) return;
    RestoreDC(surfaceDC_, savedLevel);
    // Restores the state the acquirer saved and asks the widget to repaint, so what was drawn
    // outside a paint pass reaches the screen.
    if (widget_) widget_->update();
}

void TWinControl::FreeCanvases() {
    // Walks a copy newest first, because each FreeHandle erases itself from openCanvases_.
    const auto list = openCanvases_;
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->FreeHandle();
}

void TWinControl::InvalidateRect(const TRect* rect, bool erase) {
    InvalidateOwnRect(rect, erase);
    const TRect client = ClientRect();
    // Transparent windowed children that overlap the area are invalidated too. A null rect stands
    // for the whole client area.
    InvalidateTransparentChildren(rect ? RECT(*rect) : RECT(client));
}

void TWinControl::InvalidateOwnRect(const TRect* rect, bool erase) {
    // A native widget just gets a Qt repaint. Only self-painting controls track an invalid region.
    if (!PaintsSelf()) {
        if (widget_) widget_->update();
        return;
    }
    const TRect client = ClientRect();
    RECT r = rect ? RECT(*rect) : RECT(client);
    const RECT c = client;
    // The area is clipped to the client rect and ignored if nothing is left. Invalid areas merge
    // into one bounding rectangle: (0,0,10,10) plus (20,20,30,30) gives (0,0,30,30).
    if (!IntersectRect(&r, &r, &c)) return;
    if (IsRectEmpty(&invalid_))
        invalid_ = r;
    else
        UnionRect(&invalid_, &invalid_, &r);
    // Once any invalidation asks for erasing, the whole merged area is erased at the next
    // validation.
    eraseInvalid_ = eraseInvalid_ || erase;
    if (widget_) widget_->update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void TWinControl::Invalidate() {
    if (!PaintsSelf()) {
        if (widget_) widget_->update();
        return;
    }
    // The background is erased unless the control is opaque.
    InvalidateRect(nullptr, !ControlStyle.Contains(csOpaque));
}

void TWinControl::ValidateWindow() {
    if (!PaintsSelf()) return;
    EnsureSurface();
    if (IsRectEmpty(&invalid_)) return;
    const RECT r = invalid_;
    const bool erase = eraseInvalid_;
    // Pending state is cleared before painting, so invalidations made by the paint handlers are
    // kept for the next pass.
    invalid_ = RECT{};
    eraseInvalid_ = false;
    // Open canvases are freed so their saved DC states do not get mixed with this paint pass.
    FreeCanvases();
    if (params_.ExStyle & WS_EX_TRANSPARENT) CopyParentPixels(r);
    const int saved = SaveDC(surfaceDC_);
    IntersectClipRect(surfaceDC_, r.left, r.top, r.right, r.bottom);
    // Both messages go through MainWndProc with the surface DC clipped to the invalid rectangle.
    // Erasing is done only when some invalidation asked for it.
    if (erase) MainWndProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(surfaceDC_), 0);
    MainWndProc(WM_PAINT, reinterpret_cast<WPARAM>(surfaceDC_), 0);
    // The paint may have freed the surface, and then there is no state left to restore.
    if (surfaceDC_) RestoreDC(surfaceDC_, saved);
}

// A window with WS_EX_TRANSPARENT shows its parent through whatever it leaves unpainted: the
// parent's pixels under rect go into the surface before the window paints.
void TWinControl::CopyParentPixels(const RECT& rect) {
    TWinControl* parent = parent_;
    if (!parent || !parent->PaintsSelf() || !parent->handle_) return;
    // The parent is validated first so its surface holds current pixels before they are copied.
    parent->ValidateWindow();
    if (!parent->surfaceDC_ || !surfaceDC_) return;
    const TPoint o = ClientOffset();
    // Source coordinates in the parent add the child's position and client offset. A child at
    // (10,20) with offset (2,2) copying from rect.left 5 reads parent x 17.
    BitBlt(surfaceDC_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
           parent->surfaceDC_, Left() + o.X + rect.left, Top() + o.Y + rect.top, SRCCOPY);
}

// A transparent child shows what lies under it: it paints again with the part of this window.
void TWinControl::InvalidateTransparentChildren(const RECT& rect) {
    for (TControl* c : controls_) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (!w || !w->handle_ || !(w->params_.ExStyle & WS_EX_TRANSPARENT)) continue;
        const TPoint o = w->ClientOffset();
        // Moves the rectangle from this control's client space into the child's client space, and
        // skips children that the result does not reach.
        RECT part{rect.left - w->Left() - o.X, rect.top - w->Top() - o.Y, rect.right - w->Left() - o.X,
                  rect.bottom - w->Top() - o.Y};
        const RECT client = w->ClientRect();
        if (!IntersectRect(&part, &part, &client)) continue;
        const TRect t = part;
        w->InvalidateRect(&t, true);
    }
}

void TWinControl::Update() {
    if (!PaintsSelf()) {
        if (widget_) widget_->repaint();
        return;
    }
    // The invalid rectangle is read before ValidateWindow clears it, so exactly the repainted area
    // is pushed to the widget.
    const RECT r = invalid_;
    ValidateWindow();
    if (widget_ && !IsRectEmpty(&r))
        widget_->update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

// --- TGraphicControl and TCustomControl -----------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(new TControlCanvas(this)) {}

TGraphicControl::~TGraphicControl() {
    delete canvas_;
}

TCanvas* TGraphicControl::Canvas() const {
    return canvas_;
}

void TGraphicControl::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_PAINT) {
        const auto dc = reinterpret_cast<HDC>(Message.WParam);
        // A WM_PAINT without a DC paints nothing, because a windowless control has no surface of
        // its own to fall back on.
        if (!dc) return;
        // PaintOnCanvas points the canvas at the given DC around the call to Paint.
        PaintOnCanvas(*canvas_, dc, [this] { Paint(); });
        return;
    }
    TControl::Dispatch(Message);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), canvas_(new TControlCanvas(this)) {}

TCustomControl::~TCustomControl() {
    delete canvas_;
    canvas_ = nullptr;
}

TCanvas* TCustomControl::Canvas() const {
    return canvas_;
}

void TCustomControl::PaintWindow(HDC DC) {
    PaintOnCanvas(*canvas_, DC, [this] { Paint(); });
}

// --- TControlCanvas -------------------------------------------------------------------------------

TControlCanvas::~TControlCanvas() {
    FreeHandle();
}

void TControlCanvas::CreateHandle() {
    // A windowed control draws on its own surface. A windowless one draws on its parent's, moved
    // to its position and clipped to its size, and gets no handle without a parent.
    auto* win = dynamic_cast<TWinControl*>(control_);
    int dx = 0, dy = 0;
    if (!win) {
        win = control_->Parent();
        if (!win) return;
        dx = control_->Left();
        dy = control_->Top();
    }
    int level = 0;
    HDC dc = win->AcquireSurfaceDC(&level);
    // No DC is available when the window does not paint itself, and the canvas is then left
    // without a handle.
    if (!dc) return;
    if (win != control_) {
        OffsetViewportOrgEx(dc, dx, dy, nullptr);
        IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
    }
    window_ = win;
    savedLevel_ = level;
    // The canvas is recorded in the window's list, so the window can release it before repainting
    // or resizing, and in the global list for the idle release.
    win->openCanvases_.push_back(this);
    OpenCanvases().push_back(this);
    SetHandle(dc);
    ScheduleCanvasRelease();
}

void TControlCanvas::FreeHandle() {
    if (!window_) return;
    TWinControl* win = window_;
    // window_ is cleared first, so a second FreeHandle during the release returns immediately.
    window_ = nullptr;
    SetHandle(nullptr);
    auto& list = win->openCanvases_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    auto& all = OpenCanvases();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Restores the DC state saved at acquisition. The window then repaints its widget so the
    // drawing becomes visible.
    win->ReleaseSurfaceDC(savedLevel_);
}

// --- Free routines --------------------------------------------------------------------------------

TCustomForm* GetParentForm(TControl* control) {
    while (control && control->Parent()) control = control->Parent();
    // Climbs to the root of the parent chain. The result is null unless that root is a form.
    return dynamic_cast<TCustomForm*>(control);
}

TWinControl* FindControl(HWND handle) {
    auto it = HandleMap().find(handle);
    return it == HandleMap().end() ? nullptr : it->second;
}

HWND SetFocus(HWND handle) {
    TWinControl* control = FindControl(handle);
    if (!control) return 0;
    HWND previous = 0;
    // The previously focused window is found by asking every registered control. Unknown handles
    // return 0 and change nothing.
    for (const auto& [wnd, c] : HandleMap())
        if (c->Focused()) previous = wnd;
    if (QWidget* w = control->Widget()) w->setFocus(Qt::OtherFocusReason);
    // The form records it as the window heard of it: shown later, the form gives it the focus.
    if (TCustomForm* form = GetParentForm(control); form && form != control) form->FocusChanged(control);
    return previous;
}

void* MakeObjectInstance(TWindowProcMethod Method) {
    // Wraps the method in a window-procedure callback that builds a message, runs the method
    // through CallGuarded and returns its result.
    return MakeObjectInstance([Method](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
        TMessage m{msg, wParam, lParam, 0};
        CallGuarded(nullptr, [&] { Method(m); });
        return m.Result;
    });
}

bool TWindowSubclass::Install(HWND Wnd, TWindowProcMethod Method) {
    // Installation fails if this object already holds a subclass, if the window has no procedure,
    // or if the swap fails, in which case the new instance is freed.
    if (instance_) return false;
    void* previous = GetWindowProcedure(Wnd);
    if (!previous) return false;
    void* instance = MakeObjectInstance(Method);
    if (!SetWindowProcedure(Wnd, instance)) {
        FreeObjectInstance(instance);
        return false;
    }
    wnd_ = Wnd;
    instance_ = instance;
    previous_ = previous;
    return true;
}

void TWindowSubclass::Remove() {
    if (!instance_) return;
    // The old procedure is put back only if this subclass is still on top. If another subclass was
    // installed later, the chain is left as it is.
    if (IsWindow(wnd_) && GetWindowProcedure(wnd_) == instance_) SetWindowProcedure(wnd_, previous_);
    FreeObjectInstance(instance_);
    instance_ = previous_ = nullptr;
    wnd_ = 0;
}

void TWindowSubclass::CallPrevious(TMessage& Message) const {
    Message.Result = CallWindowProc(previous_, wnd_, Message.Msg, Message.WParam, Message.LParam);
}

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
    TWinControl* c = FindControl(wnd);
    if (!c) return FALSE;
    // Unknown handles return FALSE. A null rect invalidates the whole client area.
    if (rect) {
        const TRect r = *rect;
        c->InvalidateRect(&r, erase != FALSE);
    } else {
        c->InvalidateRect(nullptr, erase != FALSE);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND wnd) {
    TWinControl* c = FindControl(wnd);
    if (!c) return FALSE;
    c->Update();
    return TRUE;
}

namespace {
// Records each DC handed out by GetDC or GetWindowDC, with the saved state level, so ReleaseDC can
// restore exactly that level.
struct GotDC {
    HWND wnd;
    HDC dc;
    int level;
    bool window = false; // a window DC (GetWindowDC) over the frame
};
std::vector<GotDC>& GotDCs() {
    static std::vector<GotDC> list;
    return list;
}
} // namespace

HDC GetDC(HWND wnd) {
    // Handle 0 asks for a screen DC, which ReleaseDC deletes instead of restoring.
    if (wnd == 0) return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    TWinControl* c = FindControl(wnd);
    if (!c) return nullptr;
    int level = 0;
    HDC dc = c->AcquireSurfaceDC(&level);
    // Only DCs actually handed out are recorded. A control that does not paint itself yields null
    // and no entry.
    if (dc) GotDCs().push_back(GotDC{wnd, dc, level});
    return dc;
}

HDC GetWindowDC(HWND wnd) {
    TWinControl* c = FindControl(wnd);
    int level = 0;
    // GetWindowDC falls back to the client-surface DC when no window DC over the frame can be had.
    HDC dc = c ? AcquireWindowDC(c, &level) : nullptr;
    if (!dc) return GetDC(wnd);
    GotDCs().push_back(GotDC{wnd, dc, level, true});
    return dc;
}

int ReleaseDC(HWND wnd, HDC dc) {
    if (wnd == 0) return DeleteDC(dc) ? 1 : 0;
    auto& list = GotDCs();
    // Searches from the newest entry, so nested acquisitions of the same DC release in reverse
    // order. std::next(it).base() is the forward iterator for the reverse position.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->wnd != wnd || it->dc != dc) continue;
        const int level = it->level;
        const bool window = it->window;
        list.erase(std::next(it).base());
        TWinControl* c = FindControl(wnd);
        // If the control went away in the meantime, the entry is dropped and success is still
        // reported.
        if (!c) return 1;
        // A window DC whose frame went with the window (RecreateWnd) has nothing to restore.
        if (window)
            ReleaseWindowDC(c, dc, level);
        else
            c->ReleaseSurfaceDC(level);
        return 1;
    }
    // A DC that was never handed out for this window returns 0.
    return 0;
}

namespace {

// RDW_ALLCHILDREN takes the windowed children along; otherwise (RDW_NOCHILDREN too) they keep
// what they painted.
void RedrawControl(TWinControl* c, const RECT* rect, UINT flags) {
    // RDW_INVALIDATE marks the given rectangle, or the whole client when rect is null. RDW_ERASE
    // decides whether it will be erased.
    if (flags & RDW_INVALIDATE) {
        const bool erase = (flags & RDW_ERASE) != 0;
        const TRect r = rect ? TRect(*rect) : TRect();
        // RDW_NOCHILDREN leaves even the transparent children alone.
        if (flags & RDW_NOCHILDREN)
            WidgetAccess::InvalidateOwnRect(c, rect ? &r : nullptr, erase);
        else
            c->InvalidateRect(rect ? &r : nullptr, erase);
    }
    // Windowed children are redrawn recursively over their whole client areas with the same flags.
    if ((flags & RDW_ALLCHILDREN) && !(flags & RDW_NOCHILDREN)) {
        for (int i = 0; i < c->ControlCount(); ++i)
            if (auto* child = dynamic_cast<TWinControl*>(c->Controls(i)))
                RedrawControl(child, nullptr, flags);
    }
    // Either immediate flag paints the pending area now instead of at the next Qt repaint.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) c->Update();
}

} // namespace

BOOL RedrawWindow(HWND wnd, const RECT* rect, HRGN, UINT flags) {
    TWinControl* c = FindControl(wnd);
    if (!c) return FALSE;
    RedrawControl(c, rect, flags);
    return TRUE;
}

HWND FindWindow(const char* className, const char* windowName) {
    // The taskbar class asked for without a title is answered by FindTaskBarWindow.
    if (className && std::string(className) == "Shell_TrayWnd" && !windowName) return FindTaskBarWindow();
    // The first registered control matching both the class and the caption given is returned. A
    // null argument matches anything. The map is unordered, so with several matches it is not
    // defined which one comes back.
    for (const auto& [handle, control] : HandleMap()) {
        if (className && control->ClassName() != className) continue;
        if (windowName && control->Caption() != windowName) continue;
        return handle;
    }
    // The application window answers to the "TApplication" class, or to any class when none is
    // given, if its title matches. Other processes are searched last.
    if (Application && Application->HandleAllocated() &&
        (!className || std::string(className) == "TApplication") &&
        (!windowName || Application->HandleText() == windowName))
        return Application->Handle();
    return FindOtherRunWindow(className, windowName);
}

BOOL IsWindowVisible(HWND wnd) {
    TWinControl* c = FindControl(wnd);
    return c && c->Showing() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND wnd, BOOL enable) {
    TWinControl* c = FindControl(wnd);
    if (!c) return FALSE;
    const bool wasDisabled = !c->Enabled();
    c->SetEnabled(enable != FALSE);
    // Returns whether the window was disabled before the call, not whether the change succeeded.
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND wnd) {
    TWinControl* c = FindControl(wnd);
    return c && c->Enabled() ? TRUE : FALSE;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
    TWinControl* c = FindControl(wnd);
    if (!c || !rect) return FALSE;
    *rect = c->ClientRect();
    return TRUE;
}

// --- What the widgets reach -----------------------------------------------------------------------

void WidgetAccess::InvalidateOwnRect(TWinControl* control, const TRect* rect, bool erase) {
    control->InvalidateOwnRect(rect, erase);
}

QWidget* WidgetAccess::Outer(TWinControl* control) {
    return control->OuterWidget();
}

void WidgetAccess::WidgetGone(TWinControl* control, QWidget* widget) {
    // Called when Qt deletes a widget. The pointer is cleared only if it is still the control's
    // client widget, so the control never touches a deleted widget.
    if (control->widget_ == widget) control->widget_ = nullptr;
}

void WidgetAccess::Paint(TWinControl* control, QPainter& painter, const QRect& rect) {
    // Repaints any invalid area first, then copies the requested rectangle of the surface, whose
    // rows are width times 4 bytes, to the widget. The caret is drawn on top.
    control->ValidateWindow();
    if (!control->surfaceBits_) return;
    const QImage image(static_cast<const uchar*>(control->surfaceBits_), control->surfaceWidth_,
                       control->surfaceHeight_, control->surfaceWidth_ * 4, QImage::Format_RGB32);
    painter.drawImage(rect, image, rect);
    PaintCaret(control->handle_, painter, image);
}

void WidgetAccess::TrackMouse(TWinControl* control, int x, int y) {
    TControl* target = control->captureControl_;
    // The capturing child, else the enabled child under the point, else the window itself becomes
    // the tracked control.
    if (!target) target = control->ControlAtPos(TPoint(x, y), false);
    control->TrackMouseControl(target ? target : control);
}

void WidgetAccess::MouseLeft(TWinControl* control) {
    // Leaving the widget ends tracking when the mouse was over this window or over one of its
    // windowless children. A windowed child is left alone, since it tracks its own widget.
    if (mouseControl == control ||
        (mouseControl && mouseControl->Parent() == control && !dynamic_cast<TWinControl*>(mouseControl)))
        control->TrackMouseControl(nullptr);
}

void WidgetAccess::FocusIn(TWinControl* control) {
    control->MainWndProc(WM_SETFOCUS, 0, 0);
}
