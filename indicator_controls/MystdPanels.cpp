/*
 * Implements a panel the user drags with the left mouse button. A left press captures the mouse
 * and inverts a focus rectangle on the parent form's window, in the form's client coordinates.
 * Each move erases that rectangle and draws it again, shifted by the pointer's travel. The release
 * erases it, moves the panel by the same travel, then calls DoUpdate and DoStick. DoUpdate lets
 * OnBeforeUpdate change the bounds and keeps the panel inside a parent that is not a form. DoStick
 * aligns the panel to an edge or moves it there, as StickOldStyle says. The mouse handlers and
 * EndDrawing share the drag state: dragging_, drawWnd_, focusRect_ and the press point.
 */
#include "indicator_controls/MystdPanels.h"
#include "indicator_controls/ControlProperties.h"

#include "platform/gdi/Draw.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"

TvMovePanel::TvMovePanel(TComponent* AOwner) : TPanel(AOwner) {
    BringToFront();
}

TvMovePanel::~TvMovePanel() {
    // A drag cut short by the panel's end leaves nothing on the form.
    EndDrawing();
}

// This runs DoStick even when the value is unchanged, unlike SetStickOldStyle below.
void TvMovePanel::SetStickWhere(TvStickType Value) {
    stickWhere_ = Value;
    DoStick();
}

void TvMovePanel::SetStickOldStyle(bool Value) {
    if (stickOldStyle_ == Value) return;
    stickOldStyle_ = Value;
    DoStick();
}

// Sticks once more after streaming, when both stick properties and the parent are in place.
void TvMovePanel::Loaded() {
    TPanel::Loaded();
    DoStick();
}

void TvMovePanel::DoStick() {
    BringToFront();
    if (!stickOldStyle_) {
        // The table is indexed by the enum's order, stNone through stBoth, so stRight (3) gives
        // alRight. stBoth aligns to the top and also sets Left to 0.
        static constexpr TAlign aligns[] = {alNone, alLeft, alTop, alRight, alBottom, alTop};
        SetAlign(aligns[stickWhere_]);
        if (stickWhere_ == stBoth) SetLeft(0);
        return;
    }
    // Old style clears the alignment and only sets a position. Without a parent, stRight and
    // stBottom do nothing. With a parent 400 wide and a panel 100 wide, stRight puts Left at 300.
    SetAlign(alNone);
    TWinControl* parent = Parent();
    switch (stickWhere_) {
    case stleft:
        SetLeft(0);
        break;
    case stTop:
        SetTop(0);
        break;
    case stRight:
        if (parent) SetLeft(parent->ClientWidth() - Width());
        break;
    case stBottom:
        if (parent) SetTop(parent->ClientHeight() - Height());
        break;
    case stBoth:
        SetTop(0);
        SetLeft(0);
        break;
    case stNone:
        break;
    }
}

void TvMovePanel::DoUpdate() {
    int x = Left(), y = Top(), w = Width(), h = Height();
    const bool wasVisible = Visible();
    // The panel shows again even when the handler raises.
    struct Restore {
        TvMovePanel* panel;
        bool visible;
        ~Restore() { panel->SetVisible(visible); }
    } restore{this, wasVisible};
    SetVisible(false);
    if (OnBeforeUpdate) OnBeforeUpdate(this, x, y, w, h);
    SetHeight(h);
    SetWidth(w);
    SetTop(y);
    SetLeft(x);
    // Negative positions go to 0. Only a parent that is not a form pulls the panel back: with a
    // parent Width of 300 and a panel 100 wide at Left 250, Left becomes 199.
    if (Top() < 0) SetTop(0);
    if (Left() < 0) SetLeft(0);
    TWinControl* parent = Parent();
    if (parent && !dynamic_cast<TCustomForm*>(parent)) {
        if (Left() + Width() > parent->Width()) SetLeft(parent->Width() - Width() - 1);
        if (Top() + Height() > parent->Height()) SetTop(parent->Height() - Height() - 1);
    }
}

// The offset is applied in the parent's client coordinates. When the parent is not the form, the
// point is carried over to the form's client coordinates through screen coordinates.
TRect TvMovePanel::FormRect(int dx, int dy) const {
    TPoint at(Left() + dx, Top() + dy);
    TWinControl* parent = Parent();
    TCustomForm* form = GetParentForm(const_cast<TvMovePanel*>(this));
    if (parent && form && parent != form) at = form->ScreenToClient(parent->ClientToScreen(at));
    return Bounds(at.X, at.Y, Width(), Height());
}

// DrawFocusRect inverts, so drawing the same rectangle twice erases it. Every draw is therefore
// paired with a later draw of the same focusRect_.
void TvMovePanel::InvertFocusRect() {
    if (!drawWnd_) return;
    HDC dc = GetDC(drawWnd_);
    if (!dc) return;
    const RECT r = focusRect_;
    DrawFocusRect(dc, &r);
    ReleaseDC(drawWnd_, dc);
}

// The last rectangle must be erased while drawWnd_ still names the window it was drawn on.
void TvMovePanel::EndDrawing() {
    if (!dragging_) return;
    InvertFocusRect();
    drawWnd_ = 0;
    dragging_ = false;
}

void TvMovePanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TPanel::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    // A press while a drag is still on (its release never came) starts afresh.
    EndDrawing();
    // Capture keeps moves and the release coming to the panel when the pointer leaves it.
    SetMouseCapture(true);
    TCustomForm* form = GetParentForm(this);
    drawWnd_ = form ? form->Handle() : 0;
    focusRect_ = FormRect(0, 0);
    dragging_ = true;
    x0_ = x_ = X;
    y0_ = y_ = Y;
    InvertFocusRect();
}

void TvMovePanel::MouseMove(TShiftState Shift, int X, int Y) {
    TPanel::MouseMove(Shift, X, Y);
    if (!dragging_) return;
    InvertFocusRect();
    x_ = X;
    y_ = Y;
    // X and Y are relative to the panel, which stays put during the drag, so the travel is X -
    // x0_.
    focusRect_ = FormRect(x_ - x0_, y_ - y0_);
    InvertFocusRect();
}

void TvMovePanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TPanel::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !dragging_) return;
    SetMouseCapture(false);
    EndDrawing();
    x_ = X;
    y_ = Y;
    // Pressing at (10,10) and releasing at (40,25) moves the panel 30 right and 15 down. DoUpdate
    // and DoStick run even when the pointer did not move.
    if (x_ != x0_ || y_ != y0_) {
        const bool wasVisible = Visible();
        SetVisible(false);
        SetBounds(Left() + x_ - x0_, Top() + y_ - y0_, Width(), Height());
        SetVisible(wasVisible);
    }
    DoUpdate();
    DoStick();
}

void TvMovePanel::Dispatch(TMessage& Message) {
    // The base handles the message first, then the enter and leave events fire.
    TPanel::Dispatch(Message);
    if (Message.Msg == CM_MOUSEENTER && OnMouseEnter) OnMouseEnter(this);
    if (Message.Msg == CM_MOUSELEAVE && OnMouseLeave) OnMouseLeave(this);
}

namespace {

using published::Property;

// The panel's own rows, then the panel properties with the defaults its constructor gives them.
} // namespace

void PublishMystdPanels() {
    using P = TvMovePanel;
    using published::Standard;
    std::vector<TPropInfo> rows = Rows(
        StandardRows<P>("Left Top Width Height"),
        Property<P>(
            "StickWhere", [](const P& p) { return p.StickWhere(); },
            [](P& p, TvStickType v) { p.SetStickWhere(v); }, stNone),
        Property<P>(
            "StickOldStyle", [](const P& p) { return p.StickOldStyle(); },
            [](P& p, bool v) { p.SetStickOldStyle(v); }, true),
        EventField<P>("OnBeforeUpdate", &P::OnBeforeUpdate), EventField<P>("OnMouseEnter", &P::OnMouseEnter),
        EventField<P>("OnMouseLeave", &P::OnMouseLeave), Standard<P>("Align"),
        Property<P>(
            "Alignment", [](const P& p) { return p.Alignment(); },
            [](P& p, TAlignment v) { p.SetAlignment(v); }, taCenter),
        Standard<P>("Anchors"),
        Property<P>(
            "BevelInner", [](const P& p) { return p.BevelInner(); },
            [](P& p, TBevelCut v) { p.SetBevelInner(v); }, static_cast<std::int64_t>(TBevelCut::bvNone)),
        Property<P>(
            "BevelOuter", [](const P& p) { return p.BevelOuter(); },
            [](P& p, TBevelCut v) { p.SetBevelOuter(v); }, static_cast<std::int64_t>(TBevelCut::bvRaised)),
        Property<P>(
            "BevelWidth", [](const P& p) { return p.BevelWidth(); }, [](P& p, int v) { p.SetBevelWidth(v); },
            1),
        StandardRows<P>("BiDiMode BorderWidth"),
        Property<P>(
            "BorderStyle", [](const P& p) { return p.BorderStyle(); },
            [](P& p, TBorderStyle v) { p.SetBorderStyle(v); }, bsNone),
        Standard<P>("Caption"), WithDefault(Standard<P>("Color"), clBtnFace),
        StandardRows<P>("Constraints Ctl3D DragCursor DragKind DragMode Enabled Font Hint"),
        published::Field<P>("Locked", &P::Locked, false),
        StandardRows<P>("ParentBiDiMode ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu ShowHint "
                        "TabOrder TabStop Visible OnCanResize OnClick OnConstrainedResize OnContextPopup "
                        "OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnMouseDown "
                        "OnMouseMove OnMouseUp OnResize OnStartDock OnStartDrag"));
    // The panel is made with a colour of its own: ParentColor set again is written.
    PublishProperties<P, TComponent>(WrittenAtDefault(std::move(rows), "ParentColor"));
    RegisterClass<TvMovePanel>();
}
