/*
 * Implements the shared push-button core, instantiated for windowed and light base controls. Mouse
 * presses set down_ and press_, moves re-check down_ through DownAt, and releases clear both.
 * CM_MOUSEENTER and CM_MOUSELEAVE switch hot_. Every state change goes through StateChanged, which
 * first updates the region and then repaints now or later. TvcPushButton adds the space key, Enter
 * and Escape dialog keys, accelerators, the default-button role kept in step through
 * CM_FOCUSCHANGED, and the window region set on the real window.
 */
#include "indicator_controls/PushBtn.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/WindowQueries.h"
#include "platform/ui/WindowShape.h"
#include "platform/win/Messages.h"

#include <utility>

// rules_ is a reference, so the Rules object passed in must outlive the button.
template <class Base>
TvPushButton<Base>::TvPushButton(TComponent* AOwner, const TPushRules& Rules) : Base(AOwner), rules_(Rules) {}

// Only a change of size drops a given region and works the outline out again; a move keeps both.
template <class Base> void TvPushButton<Base>::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const bool resized = AWidth != Base::Width() || AHeight != Base::Height();
    Base::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!resized) return;
    given_ = {};
    UpdateRegion();
}

// Regions are compared by value, so ShowRegion runs only on a real change.
template <class Base> void TvPushButton<Base>::UpdateRegion() {
    RegionValue wanted = given_.HasRegion() ? given_ : WantedRegion();
    if (wanted == shown_) return;
    shown_ = std::move(wanted);
    ShowRegion();
}

template <class Base> void TvPushButton<Base>::GiveRegion(HRGN Region) {
    given_ = RegionValue(Region);
    UpdateRegion();
}

// The high word of WParam holds the notification code.
template <class Base> bool TvPushButton<Base>::ClickNotified(const TMessage& Message) {
    if (HIWORD(static_cast<DWORD>(Message.WParam)) != BN_CLICKED) return false;
    Click();
    return true;
}

// Result 1 tells the sender that the Enter key was handled.
template <class Base> bool TvPushButton<Base>::EnterClicks(TMessage& Message, bool Able) {
    if (Message.WParam != VK_RETURN || !Able) return false;
    Message.Result = 1;
    Click();
    return true;
}

template <class Base> void TvPushButton<Base>::StateChanged(TPushEvent Event) {
    UpdateRegion();
    if (RepaintsNow(Event))
        Base::Repaint();
    else
        Base::Invalidate();
}

// Without a region, the client rectangle is used with exclusive right and bottom edges. For
// example, on an 80 x 24 client, (80, 10) is outside.
template <class Base> bool TvPushButton<Base>::InShownRegion(int X, int Y) const {
    if (shown_.HasRegion()) return shown_.Contains(X, Y);
    return X >= 0 && Y >= 0 && X < Base::ClientWidth() && Y < Base::ClientHeight();
}

template <class Base> bool TvPushButton<Base>::UnderPointer(int X, int Y) const {
    return FindDragTarget(Base::ClientToScreen(TPoint(X, Y)), true) == this;
}

template <class Base> bool TvPushButton<Base>::DownAt(int X, int Y) const {
    switch (rules_.Tracking) {
    case TDownTracking::WindowRegion:
        return InShownRegion(X, Y);
    case TDownTracking::ControlUnderCursor:
        return UnderPointer(X, Y);
    case TDownTracking::ClientRect:
        // A point with Y equal to ClientHeight still counts as inside here.
        return X >= 0 && X < Base::ClientWidth() && Y >= 0 && Y <= Base::ClientHeight();
    case TDownTracking::Outline:
        return shown_.Contains(X, Y);
    }
    return false;
}

template <class Base> bool TvPushButton<Base>::OverAt(int X, int Y) const {
    return rules_.MouseInByRegion ? InShownRegion(X, Y) : UnderPointer(X, Y);
}

// The message goes to this button's own Dispatch, which updates hot_ (when hotRule allows it) and
// raises OnMouseEnter or OnMouseLeave.
template <class Base> void TvPushButton<Base>::SetMouseIn() {
    switch (rules_.MouseIn) {
    case TMouseInWhen::Never:
        return;
    case TMouseInWhen::Enabled:
        if (!Base::Enabled()) return;
        break;
    case TMouseInWhen::FlatAndEnabled:
        if (!Flat() || !Base::Enabled()) return;
        break;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    const TPoint p = Base::ScreenToClient(TPoint(cursor.x, cursor.y));
    // The flag is set the other way round so that the enter or leave handler switches it.
    hot_ = !OverAt(p.X, p.Y);
    Base::Perform(hot_ ? CM_MOUSELEAVE : CM_MOUSEENTER, 0, 0);
}

template <class Base>
void TvPushButton<Base>::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The base handler runs first, so OnMouseDown fires even for a press that is then ignored.
    Base::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Base::Enabled()) return;
    switch (rules_.PressArea) {
    case TPressArea::Anywhere:
        break;
    case TPressArea::ClientRect:
        if (X < 0 || X >= Base::ClientWidth() || Y < 0 || Y > Base::ClientHeight()) return;
        break;
    case TPressArea::Outline:
        if (!shown_.Contains(X, Y)) return;
        break;
    }
    if (!down_) {
        TakeFocus();
        down_ = true;
        StateChanged(peDown);
    }
    // press_ is set even when the button was already down, for example from the space key.
    press_ = true;
}

template <class Base> void TvPushButton<Base>::MouseMove(TShiftState Shift, int X, int Y) {
    // Asking while not hot catches a pointer that arrived without a CM_MOUSEENTER.
    if (rules_.MouseIn != TMouseInWhen::Never && !hot_) SetMouseIn();
    if (!rules_.DownBeforeMouseMove) Base::MouseMove(Shift, X, Y);
    if (press_) {
        const bool down = DownAt(X, Y);
        if (down != down_) {
            down_ = down;
            StateChanged(peMove);
        }
    }
    if (rules_.DownBeforeMouseMove) Base::MouseMove(Shift, X, Y);
}

template <class Base> void TvPushButton<Base>::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A release of any button ends a press (a right release during a left press too; the class
    // library's click on the left release then finds the press over).
    Base::MouseUp(Button, Shift, X, Y);
    if (rules_.ReleaseNeedsPress) {
        if (!press_) return;
        down_ = false;
        press_ = false;
        StateChanged(peUp);
        SetMouseIn();
        return;
    }
    const bool changed = down_ || press_;
    down_ = false;
    press_ = false;
    if (changed) StateChanged(peUp);
}

template <class Base> void TvPushButton<Base>::Click() {
    if (rules_.ClickNeedsDown) {
        if (down_) Base::Click();
        return;
    }
    SetMouseIn();
    down_ = false;
    press_ = false;
    // The state is reset and repainted before the base click, so OnClick sees the button up.
    StateChanged(peClick);
    Base::Click();
}

template <class Base> void TvPushButton<Base>::Dispatch(TMessage& Message) {
    // hotRule is worked out on each message because Flat may change between messages.
    const bool hotRule = rules_.TracksHot && (!rules_.HotNeedsFlat || Flat());
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        Base::Dispatch(Message);
        if (hotRule && !hot_ && Base::Enabled()) {
            hot_ = true;
            StateChanged(peEnter);
        }
        MouseEntered();
        if (OnMouseEnter) OnMouseEnter(this);
        return;
    case CM_MOUSELEAVE:
        // The hot flag stays set during a press, so the pressed look survives the pointer leaving.
        if (hotRule && (hot_ || !rules_.LeaveNeedsHot) && !press_) {
            hot_ = false;
            StateChanged(peLeave);
        }
        Base::Dispatch(Message);
        if (OnMouseLeave) OnMouseLeave(this);
        return;
    case CM_HITTEST:
        // Only the region the button shows takes the mouse; elsewhere it goes to what lies beneath.
        if (shown_.HasRegion())
            Message.Result = shown_.Contains(MouseX(Message.LParam), MouseY(Message.LParam)) ? 1 : 0;
        else
            Base::Dispatch(Message);
        return;
    case CM_ENABLEDCHANGED:
        Base::Dispatch(Message);
        if (!Base::Enabled()) {
            down_ = false;
            press_ = false;
        }
        SetMouseIn();
        Base::Invalidate();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_SYSCOLORCHANGE:
        Base::Dispatch(Message);
        Base::Invalidate();
        return;
    case WM_RBUTTONUP:
        // The popup menu takes the pointer away.
        if (hotRule && Base::PopupMenu()) {
            hot_ = false;
            StateChanged(peRightUp);
            Base::Dispatch(Message);
            SetMouseIn();
            return;
        }
        Base::Dispatch(Message);
        return;
    case WM_ERASEBKGND:
        // Answering 1 marks the background as erased and leaves it to the button's own paint.
        Message.Result = 1;
        return;
    default:
        Base::Dispatch(Message);
        return;
    }
}

// The template members are defined only in this file, so these two bases are the only ones
// available.
template class TvPushButton<TCustomControl>;
template class TvPushButton<TGraphicControl>;

// --- TvcPushButton ---------------------------------------------------------------------------------

TvcPushButton::TvcPushButton(TComponent* AOwner, const TPushRules& Rules) : TvPushButton(AOwner, Rules) {}

// The form sends CM_FOCUSCHANGED again with its active control, so each button works out active_
// anew.
void TvcPushButton::SetDefault(bool Value) {
    default_ = Value;
    if (!HandleAllocated()) return;
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TvcPushButton::CreateParams(TCreateParams& Params) {
    TvPushButton::CreateParams(Params);
    if (default_) Params.Style |= 1;
}

// A new window starts with no region, so the shown region is set again, and active_ restarts from
// default_.
void TvcPushButton::CreateHandle() {
    TvPushButton::CreateHandle();
    active_ = default_;
    if (shown_.HasRegion()) ShowRegion();
}

// The low four bits of a button's style hold its type. An LPARAM of 1 asks BM_SETSTYLE to redraw.
void TvcPushButton::SetButtonStyle(bool ADefault) {
    if (!HandleAllocated()) return;
    const DWORD style = ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((static_cast<DWORD>(GetWindowLong(Handle(), GWL_STYLE)) & 0xF) != style)
        SendMessage(Handle(), BM_SETSTYLE, static_cast<WPARAM>(style), 1);
}

void TvcPushButton::TakeFocus() {
    if (CanFocus()) SetFocus();
}

// A duplicate is passed because on success SetWindowRgn takes ownership of the region it is given.
// On failure the duplicate is deleted here. A null region removes any shape.
void TvcPushButton::ShowRegion() {
    if (!HandleAllocated()) return;
    HRGN region = shown_.HasRegion() ? shown_.Duplicate() : nullptr;
    if (SetWindowRgn(Handle(), region, TRUE) == 0 && region) DeleteObject(region);
}

// This goes straight to TCustomControl::Click, so ClickNeedsDown does not apply here. Clearing
// hot_ first lets SetMouseIn send an enter message again if the pointer is still over the button.
// ModalResult is set before OnClick runs.
void TvcPushButton::Click() {
    if (rules_.TracksHot) hot_ = false;
    SetMouseIn();
    down_ = false;
    press_ = false;
    StateChanged(peClick);
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TCustomControl::Click();
}

namespace {

// The Alt state comes from the key data's flag bit, while Shift and Control are held when
// GetKeyState is negative.
bool NoShiftKey(LPARAM keyData) {
    const bool alt = (keyData & 0x20000000) != 0;
    return !alt && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0;
}

} // namespace

void TvcPushButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_KEYDOWN:
        if (Message.WParam != VK_SPACE) break;
        if (!down_ || !rules_.SpaceNeedsUp) {
            TakeFocus();
            SetMouseIn();
            press_ = false;
            down_ = true;
            StateChanged(peKey);
        }
        return;
    case WM_KEYUP:
        if (Message.WParam != VK_SPACE) break;
        // A space release clicks only when the space key took the button down. A mouse press in
        // progress (press_) blocks it.
        if (down_ && !press_) {
            Click();
            down_ = false;
            SetMouseIn();
            StateChanged(peKey);
        }
        return;
    case CN_KEYDOWN:
        if (EnterClicks(Message, Focused() && CanFocus())) return;
        break;
    case CN_COMMAND:
        if (ClickNotified(Message)) return;
        break;
    case CM_DIALOGKEY:
        // Enter works only for the active default button and Escape only for a cancel button, and
        // neither works with Alt, Shift or Control held.
        if (((Message.WParam == VK_RETURN && active_) || (Message.WParam == VK_ESCAPE && cancel_)) &&
            NoShiftKey(Message.LParam) && CanFocus()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_FOCUSCHANGED: {
        const auto* sender = reinterpret_cast<const TControl*>(Message.LParam);
        // A button of this kind taking the focus makes only itself active. Any other control, or
        // none, hands the role back to the Default button. For example, focus in an edit leaves
        // the Default button active.
        active_ = sender && IsKin(sender) ? sender == this : default_;
        SetButtonStyle(active_);
        if (!Focused()) {
            down_ = false;
            press_ = false;
        }
        SetMouseIn();
        TvPushButton::Dispatch(Message);
        Invalidate();
        return;
    }
    default:
        break;
    }
    TvPushButton::Dispatch(Message);
}
