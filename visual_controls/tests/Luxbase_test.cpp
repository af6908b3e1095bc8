/*
 * Drives the Lux control bases through a real form and real window messages. It covers settings
 * objects that batch change notifications, bounds-change reports, and mouse enter and leave. It
 * also checks how transparency modes map to window styles and pixels, borrowing a background from
 * a parent that offers one, flat borders, form-component lookup and the dock error,
 * background-effect buffers, and image-list links. Controls are created with the form as owner, so
 * the form's destruction frees them. Helper subclasses expose paint and image-list counters and a
 * switch for whether a panel offers its children a background.
 */
#include "visual_controls/Luxbase.h"

#include "platform/gdi/Draw.h"
#include "platform/gdi/System.h"
#include "platform/ui/Forms.h"
#include "platform/win/Messages.h"
#include "visual_controls/LuxEffect.h"
#include "visual_controls/Luxcont.h"
#include "visual_controls/tests/support/PaintedBitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs three passes of ProcessMessages so messages posted while earlier ones are handled are also
// delivered; the focus test needs this before the after-enter and after-exit events appear in the
// log.
void Pump() {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
}

// Collects what the bases tell their owners.
struct TListener : TObject {
    // Holds one entry per notification in arrival order, because tests compare whole sequences,
    // not just counts.
    std::vector<std::string> Log;
    void Changed(TObject*) { Log.push_back("change"); }
    // Builds "bounds" and appends " pos" and then " size" from the change set, so a change of both
    // gives "bounds pos size".
    void Bounds(TObject*, TLuxBoundsChangeStates s) {
        Log.push_back(std::string("bounds") + (s.Contains(bcPos) ? " pos" : "") +
                      (s.Contains(bcSize) ? " size" : ""));
    }
    void Enter(TObject*) { Log.push_back("enter"); }
    void Exit(TObject*) { Log.push_back("exit"); }
    void AfterEnter(TObject*) { Log.push_back("after enter"); }
    void AfterExit(TObject*) { Log.push_back("after exit"); }
};

// Graphic control whose Paint counts its calls and fills its client rect red, so a test can see
// both how often it painted and whether the paint reached the form's surface.
class TCountingLabel : public TLuxBaseGraphicControl {
public:
    using TLuxBaseGraphicControl::TLuxBaseGraphicControl;
    int Paints = 0;
    // Toggles csLoading in the component state directly, so a test can imitate streaming; the
    // bounds test shows no bounds event is raised while it is set.
    void Loading(bool on) {
        TComponentState s = ComponentState();
        on ? s.Include(TComponentStateItem::csLoading) : s.Exclude(TComponentStateItem::csLoading);
        SetComponentState(s);
    }

protected:
    void Paint() override {
        ++Paints;
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
    }
};

// A windowed control that can offer its children a background.
class TBackPanel : public TLuxCustomControl {
public:
    using TLuxCustomControl::TLuxCustomControl;
    bool Offers = false;
    // Answers with Offers, so each test case decides whether this panel offers its children a
    // background.
    bool BackBitmapCheck() override { return Offers; }
};

// Each test gets a fresh form with a gray 200x150 client area; controls owned by it die with it.
struct LuxbaseTest : ::testing::Test {
    std::unique_ptr<TForm> form{new TForm(nullptr)};
    TListener listener;
    void SetUp() override {
        // The gray is what the real-transparency test expects to see, as RGB(0x80, 0x80, 0x80),
        // where the form shows through.
        form->SetColor(clGray);
        form->SetClientSize(200, 150);
    }
};

} // namespace

// Nested BeginUpdate calls hold back Change; EndUpdate(false) ends them without sending anything,
// EndUpdate(true) sends the held change as the update ends, and GetChange notifies directly.
TEST(Luxbase, SettingsObjectsNotifyOnceAfterAnUpdateAndNeverDuringIt) {
    TListener l;
    TLuxObject object;
    object.OnChange = TNotifyEvent::Bind<&TListener::Changed>(&l);
    object.BeginUpdate();
    object.BeginUpdate();
    object.Change();
    // Ends both BeginUpdate calls at once; false drops the held-back change, so the log stays
    // empty.
    object.EndUpdate(false);
    EXPECT_TRUE(l.Log.empty());
    object.Change();
    EXPECT_EQ(l.Log.size(), 1u) << "one EndUpdate ends any number of BeginUpdate calls";
    object.BeginUpdate();
    object.Change();
    // true sends the change made during the update, so the log grows from 1 to 2.
    object.EndUpdate(true);
    EXPECT_EQ(l.Log.size(), 2u);
    // Notifies even with a null sender.
    object.GetChange(nullptr);
    EXPECT_EQ(l.Log.size(), 3u);
}

TEST_F(LuxbaseTest, BoundsChangeTellsWhatChangedUnlessLoading) {
    auto* label = new TCountingLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(10, 10, 30, 30);
    // Bound after the first SetBounds, so that initial placement is not logged.
    label->OnBoundsChange = TLuxBoundsChangeEvent::Bind<&TListener::Bounds>(&listener);
    // Each row applies to the bounds left by the row before: 10 to 20 on the left is "bounds pos",
    // width 30 to 40 is "bounds size", and repeating (0, 0, 10, 10) reports nothing.
    const struct {
        int l, t, w, h;
        const char* told;
    } cases[] = {{20, 10, 30, 30, "bounds pos"},    {20, 10, 40, 30, "bounds size"},
                 {0, 0, 10, 10, "bounds pos size"}, {0, 0, 10, 10, ""},
                 {0, 5, 10, 10, "bounds pos"},      {0, 5, 10, 12, "bounds size"}};
    for (const auto& c : cases) {
        listener.Log.clear();
        label->SetBounds(c.l, c.t, c.w, c.h);
        // An empty log compares as "", which is how the unchanged row is checked.
        EXPECT_EQ(listener.Log.empty() ? std::string() : listener.Log[0], c.told) << c.l << "," << c.t;
        // At most one event per SetBounds, even when position and size change together.
        EXPECT_LE(listener.Log.size(), 1u);
    }
    listener.Log.clear();
    label->Loading(true);
    label->SetBounds(50, 50, 50, 50);
    label->Loading(false);
    EXPECT_TRUE(listener.Log.empty());
}

// The same enter and leave pair is sent twice; only the first, while enabled, reaches the events.
TEST_F(LuxbaseTest, MouseEventsOnlyWhileEnabled) {
    auto* label = new TCountingLabel(form.get());
    label->SetParent(form.get());
    label->OnMouseEnter = TNotifyEvent::Bind<&TListener::Enter>(&listener);
    label->OnMouseExit = TNotifyEvent::Bind<&TListener::Exit>(&listener);
    label->Perform(CM_MOUSEENTER, 0, 0);
    label->Perform(CM_MOUSELEAVE, 0, 0);
    label->SetEnabled(false);
    label->Perform(CM_MOUSEENTER, 0, 0);
    label->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(listener.Log, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(LuxbaseTest, GraphicControlStartsTransparentAndRepaintsByItsMode) {
    auto* label = new TCountingLabel(form.get());
    // A new graphic control starts transparent, 30x30, not csOpaque and replicatable.
    EXPECT_TRUE(label->Transparent());
    EXPECT_EQ(label->Width(), 30);
    EXPECT_EQ(label->Height(), 30);
    EXPECT_FALSE(label->ControlStyle.Contains(csOpaque));
    EXPECT_TRUE(label->ControlStyle.Contains(csReplicatable));
    label->SetBounds(10, 10, 30, 30);
    label->SetParent(form.get());
    form->Show();
    form->Update();

    // Transparent: the parent paints the background and the label again at its next paint.
    const int before = label->Paints;
    // Transparent: GetChange does not paint at once; the paint only comes when form->Update
    // handles the invalidated area.
    label->GetChange(nullptr);
    EXPECT_EQ(label->Paints, before);
    form->Update();
    EXPECT_EQ(label->Paints, before + 1);

    // Opaque: the label paints itself at once, with nothing erased under it.
    label->SetTransparent(false);
    EXPECT_TRUE(label->ControlStyle.Contains(csOpaque));
    const int opaque = label->Paints;
    EXPECT_GE(opaque, before + 2) << "the change of mode paints it";
    // Opaque: GetChange paints synchronously, exactly once, without an Update.
    label->GetChange(nullptr);
    EXPECT_EQ(label->Paints, opaque + 1);
    // Form point (15,15) is inside the label at (10,10) sized 30x30, so red there shows the label
    // drew onto the form.
    EXPECT_EQ(SurfacePixel(form.get(), 15, 15), RGB(0xFF, 0, 0));

    label->SetTransparent(true);
    // DisableTransMode turns transparency back off even right after it was switched on, leaving
    // csOpaque set.
    label->DisableTransMode();
    EXPECT_FALSE(label->Transparent());
    EXPECT_TRUE(label->ControlStyle.Contains(csOpaque));
}

TEST_F(LuxbaseTest, BackgroundCameFromTheParentOnlyWhereOneIsOffered) {
    auto* panel = new TBackPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, 100, 80);
    auto* onPanel = new TCountingLabel(form.get());
    onPanel->SetParent(panel);
    auto* onForm = new TCountingLabel(form.get());
    onForm->SetParent(form.get());
    form->Show();
    // Gives the panel a window before its child is asked about the background.
    panel->HandleNeeded();

    // The label on the panel uses its parent's background only when the panel offers one and the
    // label is transparent; the label directly on the form never does.
    const struct {
        bool offers, transparent;
        bool onPanel;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        panel->Offers = c.offers;
        onPanel->SetTransparent(c.transparent);
        onForm->SetTransparent(c.transparent);
        EXPECT_EQ(onPanel->CheckOptimized(), c.onPanel) << c.offers << c.transparent;
        EXPECT_FALSE(onForm->CheckOptimized()) << "a form without a form shape never offers one";
    }

    // A changed background repaints only a label that draws it.
    onPanel->SetTransparent(true);
    // With a transparent label, CM_LuxBACKCHANGED repaints it only when the panel offers a
    // background: no extra paint when it does not, one when it does.
    for (bool offers : {false, true}) {
        panel->Offers = offers;
        // Flushes pending paints so the count starts from a settled state.
        panel->Update();
        const int paints = onPanel->Paints;
        onPanel->Perform(CM_LuxBACKCHANGED, 0, 0);
        panel->Update();
        EXPECT_EQ(onPanel->Paints, paints + (offers ? 1 : 0)) << offers;
    }
}

TEST_F(LuxbaseTest, BackMapPointAddsTheParentsPositionAndHalfItsFrame) {
    auto* panel = new TBackPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(20, 30, 100, 80);
    auto* label = new TCountingLabel(form.get());
    label->SetParent(panel);
    // On a panel at (20,30), label point (1,2) maps to (21,32).
    EXPECT_EQ(label->BackMapPoint(1, 2), TPoint(21, 32));
    auto* direct = new TCountingLabel(form.get());
    direct->SetParent(form.get());
    // For a label on the form, only half the gap between outer and client size is added: a form 16
    // pixels wider than its client adds 8.
    const int dx = (form->Width() - form->ClientWidth()) / 2,
              dy = (form->Height() - form->ClientHeight()) / 2;
    EXPECT_EQ(direct->BackMapPoint(1, 2), TPoint(1 + dx, 2 + dy)) << "a form's position is not added";
    label->SetBounds(5, 6, 10, 10);
    // GetScreenRect of a rect starting at 0 begins at the control's client origin.
    EXPECT_EQ(label->GetScreenRect(Rect(0, 0, 10, 10)).Left, label->ClientOrigin().X);
}

TEST_F(LuxbaseTest, WindowedControlStylesFollowTransparencyAndMode) {
    auto* panel = new TBackPanel(form.get());
    panel->SetParent(form.get());
    // Defaults of the windowed base: 100x40, no tab stop, tmLux mode and repaint on change.
    EXPECT_EQ(panel->Width(), 100);
    EXPECT_EQ(panel->Height(), 40);
    EXPECT_FALSE(panel->TabStop());
    EXPECT_EQ(panel->TransparencyMode(), tmLux);
    EXPECT_TRUE(panel->RepaintOnChange);
    // Only a transparent panel in tmReal mode gets WS_EX_TRANSPARENT; every combination keeps
    // WS_CLIPCHILDREN and leaves out CS_HREDRAW and CS_VREDRAW.
    const struct {
        bool transparent;
        TLuxTransparencyMode mode;
        bool exTransparent;
        LRESULT erase; // 1: nothing erased
    } cases[] = {{false, tmLux, false, 1},
                 {true, tmLux, false, 1},
                 {true, tmReal, true, 1},
                 {false, tmReal, false, 1}};
    for (const auto& c : cases) {
        panel->SetTransparent(c.transparent);
        panel->SetTransparencyMode(c.mode);
        const HWND before = panel->Handle();
        (void)before;
        // Reads the create params built for the current transparency and mode.
        const TCreateParams& p = panel->WindowParams();
        EXPECT_TRUE(p.Style & WS_CLIPCHILDREN);
        EXPECT_EQ((p.ExStyle & WS_EX_TRANSPARENT) != 0, c.exTransparent) << c.transparent << c.mode;
        EXPECT_EQ(p.WindowClass.style & (CS_HREDRAW | CS_VREDRAW), 0u);
    }
    // Erasing the background: skipped when the parent shows through or a back bitmap is drawn.
    HDC dc = GetDC(panel->Handle());
    panel->SetTransparent(false);
    // An opaque panel answers WM_ERASEBKGND with 1.
    EXPECT_EQ(panel->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1) << "inherited erase";
    panel->SetTransparent(true);
    panel->SetTransparencyMode(tmReal);
    ReleaseDC(panel->Handle(), dc);
}

TEST_F(LuxbaseTest, RealTransparencyShowsTheParentWhereTheControlPaintsNothing) {
    // A red label at form (30,30) to (70,70) lies under the panel placed at (20,20).
    auto* flood = new TCountingLabel(form.get());
    flood->SetParent(form.get());
    flood->SetBounds(30, 30, 40, 40);
    auto* panel = new TBackPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(20, 20, 100, 80);
    panel->SetColor(clBlue);
    form->Show();
    // While opaque, the panel shows its own blue at panel point (15,15).
    EXPECT_EQ(SurfacePixel(panel, 15, 15), RGB(0, 0, 0xFF)) << "opaque: its own colour";
    panel->SetTransparent(true);
    panel->SetTransparencyMode(tmReal);
    // Panel point (15,15) is form point (35,35), inside the red label, which real transparency
    // lets through.
    EXPECT_EQ(SurfacePixel(panel, 15, 15), RGB(0xFF, 0, 0)) << "the red control under it";
    // Panel point (60,60) is form point (80,80), right of the label's edge at 70, so the gray form
    // shows.
    EXPECT_EQ(SurfacePixel(panel, 60, 60), RGB(0x80, 0x80, 0x80)) << "the form under it";
}

TEST_F(LuxbaseTest, FlatBorderIsLitWhileFocusedOrUnderTheMouse) {
    auto* panel = new TBackPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, 60, 40);
    panel->SetColor(clWhite);
    panel->OnMouseEnter = TNotifyEvent::Bind<&TListener::Enter>(&listener);
    panel->OnMouseExit = TNotifyEvent::Bind<&TListener::Exit>(&listener);
    panel->OnAfterEnter = TNotifyEvent::Bind<&TListener::AfterEnter>(&listener);
    panel->OnAfterExit = TNotifyEvent::Bind<&TListener::AfterExit>(&listener);
    form->Show();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    // Reads panel pixels (0,0) and (1,1): the outer ring and the second ring of the border.
    auto corner = [&] {
        HDC dc = GetDC(panel->Handle());
        const COLORREF c[2] = {GetPixel(dc, 0, 0), GetPixel(dc, 1, 1)};
        ReleaseDC(panel->Handle(), dc);
        return std::vector<COLORREF>(c, c + 2);
    };
    panel->SetFlat(true);
    // Flat with the mouse away: both rings are in the button-face colour.
    EXPECT_EQ(corner(), (std::vector<COLORREF>{face, face})) << "flat: two frames in the face colour";
    panel->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(panel->MouseAbove());
    // With the mouse above, RestoreBorderFront lights the inner ring in the window-frame colour.
    panel->RestoreBorderFront();
    EXPECT_EQ(corner()[1], frame) << "lit: the window-frame colour inside";
    // RestoreBorderBack keeps the lit frame while MouseAbove is true; only the leave message
    // flattens it.
    panel->RestoreBorderBack();
    EXPECT_EQ(corner()[1], frame) << "the flat frame waits while the mouse is above";
    panel->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(panel->MouseAbove());
    EXPECT_EQ(corner(), (std::vector<COLORREF>{face, face})) << "flattened when the mouse leaves";

    // The "enter" and "exit" already logged come from the mouse messages above; focus adds nothing
    // until the queue is pumped, and then after-enter and after-exit arrive in that order.
    panel->Perform(WM_SETFOCUS, 0, 0);
    panel->Perform(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(listener.Log, (std::vector<std::string>{"enter", "exit"})) << "the after-events come later";
    Pump();
    EXPECT_EQ(listener.Log, (std::vector<std::string>{"enter", "exit", "after enter", "after exit"}));
}

TEST(Luxbase, FormComponentsAndTheDockError) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    auto* a = new TBackPanel(form.get());
    auto* b = new TCountingLabel(form.get());
    // Found by what a component is, its own class or one it derives from.
    const struct {
        const char* what;
        TComponent* where;
        TLuxClass cls;
        int index;
    } cases[] = {
        {"its own class", form.get(), LuxClassOf<TCountingLabel>(), 1},
        {"a base class", form.get(), LuxClassOf<TLuxBaseGraphicControl>(), 1},
        {"the first of two", form.get(), LuxClassOf<TControl>(), 0},
        {"a class no component is", form.get(), LuxClassOf<TLuxContainerCtrl>(), -1},
        {"no class", form.get(), nullptr, -1},
        {"not a form", a, LuxClassOf<TCountingLabel>(), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(LuxCheckForFormComponent(c.where, c.cls), c.index) << c.what;
    a->SetName("Panel1");
    b->SetName("Label1");
    try {
        // Throws an Exception whose message names the first component, then the second.
        LuxRaiseDockError(a, b);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  "Component Panel1:\rA TLuxDockLabel- or Button component was already attached to "
                  "the component: Label1\rOnly one LuxDockXXXX per control is allowed.");
    }
}

TEST_F(LuxbaseTest, BackgroundEffectsRepaintTheControlAndDropTheirBufferWhenTheBackgroundChanges) {
    auto* label = new TCountingLabel(form.get());
    label->SetParent(form.get());
    auto* panel = new TBackPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(50, 10, 100, 80);
    form->Show();
    panel->HandleNeeded();
    form->Update();
    TBitmap picture;
    picture.SetSize(2, 2);

    // A change of the effects repaints the label (opaque: at once).
    label->SetTransparent(false);
    const int paints = label->Paints;
    // Opaque label: a change of its back effects repaints it at once, exactly once.
    label->BackFX()->SetBoolean(2, true);
    EXPECT_EQ(label->Paints, paints + 1);
    TLuxBitmapEffectObject other;
    other.SetBoolean(3, true);
    // After SetBackFX with an object whose flag 3 is set, the label's effects report Invert;
    // SetBackFXObject gives the panel the same result.
    label->SetBackFX(&other);
    EXPECT_TRUE(label->BackFX()->Invert());
    panel->SetBackFXObject(&other);
    EXPECT_TRUE(panel->BackFX()->Invert());

    // A changed background drops the buffered result, whether the control draws it or not.
    label->BackFX()->SetBoolean(4, true);
    label->BackFX()->StoreBuffer(&picture);
    // The background-changed message invalidates the stored buffer, even though this opaque label
    // does not draw its parent's background.
    label->Perform(CM_LuxBACKCHANGED, 0, 0);
    EXPECT_FALSE(label->BackFX()->BufferValid());

    TLuxBitmapEffectObject* fx = panel->BackFX();
    fx->SetBoolean(4, true);
    // The buffer is dropped on a background change or a resize; a move drops it only when the
    // panel draws its parent's background, that is when it offers one and is transparent.
    const struct {
        const char* what;
        bool offers, transparent;
        void (*act)(TBackPanel*);
        bool dropped;
    } cases[] = {
        {"background changed", false, false, [](TBackPanel* p) { p->Perform(CM_LuxBACKCHANGED, 0, 0); },
         true},
        {"resized", false, false,
         [](TBackPanel* p) { p->SetBounds(p->Left(), p->Top(), p->Width() + 4, 80); }, true},
        {"moved, drawing its own background", false, false,
         [](TBackPanel* p) { p->SetBounds(p->Left() + 3, p->Top(), p->Width(), 80); }, false},
        {"moved, drawing its parent's background", true, true,
         [](TBackPanel* p) { p->SetBounds(p->Left() + 3, p->Top(), p->Width(), 80); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panel->Offers = c.offers;
        panel->SetTransparent(c.transparent);
        panel->HandleNeeded();
        // Each case starts from a valid buffer, checked before the action.
        fx->StoreBuffer(&picture);
        ASSERT_TRUE(fx->BufferValid());
        c.act(panel);
        EXPECT_EQ(fx->BufferValid(), !c.dropped);
        // Clears the buffer so the next case starts fresh.
        fx->DestroyBuffer();
    }

    // An image list the background's alpha blend draws from is let go when it goes.
    for (bool windowed : {false, true}) {
        SCOPED_TRACE(windowed);
        TLuxAlphaObject* alpha = windowed ? panel->BackFX()->AlphaBlend() : label->BackFX()->AlphaBlend();
        auto* list = new TLuxBitmapList(form.get());
        list->Add(nullptr);
        list->Items(0)->Bitmap()->SetSize(3, 3);
        alpha->FillObject()->SetFillStyle(sfBitmapList);
        alpha->SetImageList(list);
        EXPECT_FALSE(alpha->FillObject()->ListBitmap()->Empty());
        delete list;
        EXPECT_EQ(alpha->ImageList(), nullptr);
        EXPECT_TRUE(alpha->FillObject()->ListBitmap()->Empty());
    }
}

namespace {

// Counts what reaches a control from its image list.
template <class Base> class TListCounting : public Base {
public:
    using Base::Base;
    int Changes = 0;
    // Counts every notification that reaches the control from its image list; everything else
    // behaves as in Base.
    void GetIMLChange(TObject*) override { ++Changes; }
};

// Runs one sequence on either base: indices with and without a list, change notifications, letting
// go of a freed list, and screen rects.
template <class C> void CheckImageListMembers(TForm* form) {
    auto* control = new TListCounting<C>(form);
    control->SetParent(form);
    control->SetBounds(12, 17, 40, 30);

    // Without a list an index is stored but signals nothing; negative values are ignored.
    control->SetIndex(0, 2);
    control->SetIndex(1, -1);
    EXPECT_EQ(control->ImageIndex(), 2);
    EXPECT_EQ(control->ListIndex(), 0);
    EXPECT_EQ(control->Changes, 0);
    EXPECT_TRUE(control->IMLEmpty());

    auto* list = new TLuxBitmapList(form);
    list->Add(nullptr);
    list->Items(0)->Bitmap()->SetSize(3, 3);
    // Attaching a list notifies once; later, setting an index through SetIndex notifies again.
    control->SetImageList(list);
    EXPECT_EQ(control->Changes, 1);
    control->SetIndex(0, 0);
    EXPECT_EQ(control->Changes, 2);
    EXPECT_FALSE(control->IMLEmpty());
    EXPECT_TRUE(control->HasControl());
    // The list's own Change reaches the control through its change link.
    list->Change();
    EXPECT_EQ(control->Changes, 3) << "the change link reaches the control";
    // -3 is ignored, and setting ImageIndex to its current 0 sends nothing, so Changes stays 3.
    control->SetIndex(0, -3);
    control->SetIndex(0, 0);
    EXPECT_EQ(control->Changes, 3);
    // SetImageIndex stores 5 without notifying; only SetIndex notifies here.
    control->SetImageIndex(5);
    EXPECT_EQ(control->ImageIndex(), 5);
    EXPECT_EQ(control->Changes, 3);
    // ListIndex 4 notifies even though the list holds only item 0, which leaves IMLEmpty true.
    control->SetIndex(1, 4);
    EXPECT_EQ(control->Changes, 4);
    EXPECT_TRUE(control->IMLEmpty()) << "the list has no item 4";

    delete list;
    EXPECT_EQ(control->ImageList(), nullptr) << "a freed list is let go";

    // GetScreenRect shifts the rect by ClientOrigin: (1,2,11,7) becomes the origin plus those
    // offsets.
    const TPoint origin = control->ClientOrigin();
    EXPECT_EQ(control->GetScreenRect(Rect(1, 2, 11, 7)),
              TRect(origin.X + 1, origin.Y + 2, origin.X + 11, origin.Y + 7));
}

} // namespace

// Both bases must pass the same image-list sequence: TLuxBaseControl as the graphic one,
// TLuxCustomControl as the windowed one.
TEST_F(LuxbaseTest, BothControlBasesFollowTheirImageListAlike) {
    form->Show();
    {
        SCOPED_TRACE("graphic");
        CheckImageListMembers<TLuxBaseControl>(form.get());
    }
    {
        SCOPED_TRACE("windowed");
        CheckImageListMembers<TLuxCustomControl>(form.get());
    }
}
