// The windowed shaped buttons: their window region follows shape and size and is built again at
// every paint, hits only inside it, the look up and pressed, the push-button scripts (drag out
// and back, releases outside the client rectangle and inside it outside the outline, space, Enter,
// Escape, default across focus changes, the accelerator), the variants' faces, and streaming.
#include "indicator_controls/Std2Shape.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Draw.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowShape.h"
#include "support/LedTest.h"
#include "support/PushButtonScript.h"
#include "support/StreamTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Lists the region's rectangles in the order they come, each as "(left,top,right,bottom)", so a
// test can compare a whole region as one string.
std::string Rects(HRGN rgn) {
    std::string s;
    for (const RECT& r : RegionValue::CopyOf(rgn).Rects())
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
             "," + std::to_string(r.bottom) + ")";
    return s;
}

// A window with no region makes GetWindowRgn return ERROR, shown as "none". The empty region only
// receives a copy and is deleted afterwards, so the window's own region is left alone.
std::string WindowRects(TWinControl* c) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const std::string s = GetWindowRgn(c->Handle(), rgn) == ERROR ? "none" : Rects(rgn);
    DeleteObject(rgn);
    return s;
}

// Each test gets a new 300 by 200 form owned by the fixture. Every button is owned by and parented
// to that form, so the buttons are freed with it. Log collects the clicks and other events the
// scripts check.
struct TShapeForm : ::testing::Test {
    std::unique_ptr<TForm> Form{new TForm(nullptr)};
    TEventLog Log;

    // Owner and parent are both the form, and each OnClick goes to the log as "click <name>", so
    // tests can tell which button clicked by its name.
    template <class T> T* Add(int left, int top, int width, int height, const std::string& name) {
        auto* b = new T(Form.get());
        b->SetName(name);
        b->SetBounds(left, top, width, height);
        b->SetParent(Form.get());
        b->OnClick = TNotifyEvent::Bind<&TEventLog::Click>(&Log);
        return b;
    }
    // Calls MainWndProc directly, not through the message queue, so the button handles the message
    // before the next line runs. The point is given in the button's client coordinates.
    void Send(TWinControl* c, UINT msg, WPARAM w, int x, int y) {
        c->MainWndProc(msg, w, MakeMouseLParam(x, y));
    }
    void SetUp() override { Form->SetBounds(0, 0, 300, 200); }
    // Pumping lets the paints queued by Show run, so the window regions and pixels checked
    // afterwards are the painted ones.
    void Show() {
        Form->Show();
        Pump();
    }
};

TEST_F(TShapeForm, WindowRegionFollowsShapeAndSizeAndIsBuiltAtEveryPaint) {
    auto* b = Add<TvcShapeColorBtn>(10, 10, 90, 60, "b");
    Show();
    // The rectangle shape's region is the whole 90 by 60 client area.
    EXPECT_EQ(WindowRects(b), "(0,0,90,60)");
    b->SetShape(sbPlus);
    // Changing the shape rebuilds the region at once, with no paint. The plus has arms a third of
    // the size: x splits at 30 and 60 of 90, y at 20 and 40 of 60.
    EXPECT_EQ(WindowRects(b), "(30,0,60,20)(0,20,90,40)(30,40,60,60)");
    b->SetBounds(10, 10, 91, 61);
    // The arms reach beyond the window, which clips them.
    EXPECT_EQ(WindowRects(b), "(31,0,62,21)(0,21,93,42)(31,42,62,63)");
    // A paint rebuilds the same outline for the same size, so the region does not change.
    b->Repaint();
    Pump();
    EXPECT_EQ(WindowRects(b), "(31,0,62,21)(0,21,93,42)(31,42,62,63)");

    // An owner's region is copied: the owner keeps and may change its own, which the button asks
    // for again at every paint.
    TRegionOwner owner;
    b->SetShape(sbOwnerDraw);
    // Owner-draw with no handler falls back to the whole client rectangle.
    EXPECT_EQ(WindowRects(b), "(0,0,91,61)");
    b->SetOnGetRegion(TsbGetRegEvent::Bind<&TRegionOwner::Get>(&owner));
    // The owner's first region, 20 by 10, becomes the window region as soon as the handler is set.
    EXPECT_EQ(WindowRects(b), "(0,0,20,10)");
    owner.Mine = RegionValue::Rect(0, 0, 5, 5);
    // The button holds a copy, so changing the owner's region leaves the window region as it was
    // until the button asks again.
    EXPECT_EQ(WindowRects(b), "(0,0,20,10)");
    // (19, 9) is the last pixel inside the 20 by 10 region.
    EXPECT_TRUE(b->ShownRegion().Contains(19, 9));
    const int asked = owner.Asked;
    b->Repaint();
    Pump();
    // The owner's counter grows during the paint, which shows the paint asked the handler again.
    EXPECT_GT(owner.Asked, asked);
    EXPECT_EQ(WindowRects(b), "(0,0,5,5)");
    EXPECT_FALSE(b->ShownRegion().Contains(19, 9));

    // A region given stands until the next paint builds the outline again.
    b->SetRgn(CreateRectRgn(0, 0, 40, 30));
    // (39, 29) is the last pixel of the 40 by 30 region just given.
    EXPECT_TRUE(b->ShownRegion().Contains(39, 29));
    b->Repaint();
    Pump();
    // The paint asks the owner again, so its current 5 by 5 region replaces the region given by
    // hand.
    EXPECT_EQ(WindowRects(b), "(0,0,5,5)");
    EXPECT_FALSE(b->ShownRegion().Contains(39, 29));
}

TEST_F(TShapeForm, HitsOnlyInsideItsOutline) {
    auto* b = Add<TvcShapeColorBtn>(10, 10, 90, 60, "b");
    // An upward triangle leaves the top corners of its bounds outside the outline.
    b->SetShape(sbUpTriangle);
    Show();
    // (45, 50) lies low and central, inside the triangle; (3, 3) is in the top-left corner,
    // outside it.
    EXPECT_EQ(b->Perform(CM_HITTEST, 0, MakeMouseLParam(45, 50)), 1);
    EXPECT_EQ(b->Perform(CM_HITTEST, 0, MakeMouseLParam(3, 3)), 0);
    // ControlAtPos works in form coordinates, so (55, 60) is the button's (45, 50) shifted by its
    // (10, 10) position. Likewise (13, 13) is its (3, 3).
    EXPECT_TRUE(Form->ControlAtPos(TPoint(55, 60), false, true) == b);
    EXPECT_TRUE(Form->ControlAtPos(TPoint(13, 13), false, true) == nullptr);
}

TEST_F(TShapeForm, FreshButtonLooksAndPressedSwapsTheEdge) {
    auto* b = Add<TvcShapeColorBtn>(0, 0, 50, 50, "b");
    b->SetCaption("X");
    b->Font()->SetColor(0x0000FF);
    EXPECT_EQ(b->Width(), 50);
    EXPECT_EQ(b->Color(), clBtnFace);
    EXPECT_EQ(b->Shape(), sbRectangle);
    EXPECT_TRUE(b->TabStop());
    Show();
    // Finds the bounding box of the pixels in the caption's font colour. It starts inverted so
    // that the first match sets all four sides; if no pixel matches, the box stays inverted.
    auto captionBox = [](TBitmap* p) {
        TRect box(1000, 1000, -1, -1);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                if (PixelAt(p, x, y) == 0x0000FF) {
                    box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    };
    // In the up look, the outer corner, the inner (1, 1) and the bottom-right pixel each have
    // their own edge value, and (20, 3) shows the face.
    const auto up = Snapshot(b);
    EXPECT_EQ(PixelAt(up.get(), 0, 0), 0x808080u);
    EXPECT_EQ(PixelAt(up.get(), 1, 1), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(up.get(), 49, 49), 0x000000u);
    EXPECT_EQ(PixelAt(up.get(), 20, 3), 0xC0C0C0u);
    const TRect text = captionBox(up.get());
    // Centred in (7, 7)-(43, 43).
    EXPECT_LE(std::abs((text.Left + text.Right) - 50), 1);
    EXPECT_GE(text.Top, 7);
    EXPECT_LE(text.Bottom, 43);

    // (20, 20) lies inside the rectangle, so the left press takes the button down.
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    ASSERT_TRUE(b->IsDown());
    const auto down = Snapshot(b);
    // Pressed, the outer corner stays the same, while the inner top-left and the bottom-right
    // pixels swap values compared with the up look.
    EXPECT_EQ(PixelAt(down.get(), 0, 0), 0x808080u);
    EXPECT_EQ(PixelAt(down.get(), 1, 1), 0x000000u);
    EXPECT_EQ(PixelAt(down.get(), 49, 49), 0xFFFFFFu);
    const TRect moved = captionBox(down.get());
    // Pressing moves the caption one pixel right and one pixel down.
    EXPECT_EQ(moved.Left, text.Left + 1);
    EXPECT_EQ(moved.Top, text.Top + 1);
    Send(b, WM_LBUTTONUP, 0, 20, 20);
}

TEST_F(TShapeForm, MouseScripts) {
    auto* b = Add<TvcShapeColorBtn>(10, 10, 90, 60, "b");
    b->SetShape(sbPlus);
    Show();
    // Down while it is the control under the pointer; a press anywhere takes it down.
    TMouseScript script({45, 30});
    // (5, 55) is inside the client rectangle but in its bottom-left corner. The plus's lower arm
    // only covers x 30 to 60 there, so the point is outside the outline.
    script.OutOfRegion = TPoint(5, 55);
    script.PressAnywhere = true;
    RunMouseScript(b, Log, script);
}

// A right release during a left press ends the press; the left release still clicks, as the class
// library clicks a release inside the client rectangle.
TEST_F(TShapeForm, ARightReleaseEndsALeftPress) {
    auto* b = Add<TvcShapeColorBtn>(10, 10, 90, 60, "b");
    Show();
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    ASSERT_TRUE(b->IsDown());
    // With the left button still held, a right press alone does not change the down state.
    Send(b, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 20, 20);
    EXPECT_TRUE(b->IsDown());
    Send(b, WM_RBUTTONUP, MK_LBUTTON, 20, 20);
    EXPECT_FALSE(b->IsDown());
    EXPECT_FALSE(b->IsPressing());
    // Once the right release has ended the press, moving while the left button is held no longer
    // takes the button down.
    Send(b, WM_MOUSEMOVE, MK_LBUTTON, 21, 20);
    EXPECT_FALSE(b->IsDown());
    Send(b, WM_LBUTTONUP, 0, 21, 20);
    EXPECT_EQ(Log.Events, "click b");
}

// The shaped button's table of mouse and key events, a row at a time on a new button: every change
// paints at once, OnMouseMove comes before the down flag follows the pointer, every release lets it
// up, and space takes it down even while the mouse holds it.
TEST_F(TShapeForm, EventTable) {
    // The form is shown before the rows run; RunPushRows then builds a new button on the shown
    // form for each row.
    Show();
    using B = TvcShapeColorBtn;
    using Step = std::function<void(B*)>;
    // (45, 30) is the button's centre; moveOut's x of 120 is beyond its 90-pixel width.
    const Step press = [](B* b) { SendMouse(b, WM_LBUTTONDOWN, MK_LBUTTON, 45, 30); };
    const Step moveOut = [](B* b) { SendMouse(b, WM_MOUSEMOVE, MK_LBUTTON, 120, 30); };
    const Step space = [](B* b) { b->MainWndProc(WM_KEYDOWN, VK_SPACE, 0); };
    const std::vector<TPushRow<B>> rows = {
        {"MouseDown, left: focus, down, repaint at once; press in progress", nullptr, press, true, true,
         false, TPaintAt::Now, ""},
        {"MouseMove, press, out: OnMouseMove, then down cleared, repaint at once", press, moveOut, false,
         true, false, TPaintAt::Now, "move b down"},
        {"MouseMove, press, back in: OnMouseMove, then down, repaint at once", Steps<B>({press, moveOut}),
         [](B* b) { SendMouse(b, WM_MOUSEMOVE, MK_LBUTTON, 45, 30); }, true, true, false, TPaintAt::Now,
         "move b up"},
        {"MouseUp, no press in progress (space holds it down): not down, repaint at once", space,
         [](B* b) { SendMouse(b, WM_LBUTTONUP, 0, 45, 30); }, false, false, false, TPaintAt::Now, ""},
        {"MouseUp, right, during a left press: not down, no press, repaint at once",
         Steps<B>({press, [](B* b) { SendMouse(b, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 45, 30); }}),
         [](B* b) { SendMouse(b, WM_RBUTTONUP, MK_LBUTTON, 45, 30); }, false, false, false, TPaintAt::Now,
         ""},
        {"CM_MOUSELEAVE: class library, OnMouseLeave", press, [](B* b) { b->Perform(CM_MOUSELEAVE, 0, 0); },
         true, true, false, TPaintAt::Not, "leave b"},
        {"WM_KEYDOWN, space, up: focus, no press, down, repaint at once", nullptr, space, true, false, false,
         TPaintAt::Now, ""},
        {"WM_KEYDOWN, space, held by the mouse: down, no press, repaint at once", press, space, true, false,
         false, TPaintAt::Now, ""},
    };
    // The factory makes a new button at the same place for each row and also logs enter and leave,
    // which the CM_MOUSELEAVE row expects as "leave b".
    RunPushRows<B>(
        [this] {
            auto* b = Add<B>(10, 10, 90, 60, "b");
            b->OnMouseEnter = TNotifyEvent::Bind<&TEventLog::Enter>(&Log);
            b->OnMouseLeave = TNotifyEvent::Bind<&TEventLog::Leave>(&Log);
            return b;
        },
        Log, rows);
}

TEST_F(TShapeForm, KeyScripts) {
    // The script makes its own buttons through this factory, 60 by 40 at the places and names it
    // chooses. Ready shows the form once they exist.
    TKeyScript script(
        [this](const std::string& n, int l, int t) { return Add<TvcShapeColorBtn>(l, t, 60, 40, n); });
    script.Ready = [this] { Show(); };
    RunKeyScript(Form.get(), Log, script);
}

TEST_F(TShapeForm, TextRectangleAndOffsetsGivenWholeAreCopied) {
    auto* b = Add<TvcShapeBitColBtn>(0, 0, 50, 50, "b");
    {
        TvcTextSize text;
        text.SetLeft(1);
        text.SetTop(2);
        text.SetWidth(3);
        text.SetHeight(4);
        b->SetTextSize(&text);
        TvcBmpOffset offset;
        offset.SetLeft(9);
        offset.SetTop(8);
        b->SetOffsetGlyph(&offset);
    }
    EXPECT_EQ(b->TextSize()->Left(), 1);
    EXPECT_EQ(b->TextSize()->Height(), 4);
    EXPECT_EQ(b->OffsetGlyph()->Left(), 9);
    EXPECT_EQ(b->OffsetGlyph()->Top(), 8);
}

// Builds a 32 by 16 strip of two 16 by 16 squares in two fill colours, one for each glyph slot, in
// a 24-bit pixel format.
std::unique_ptr<TBitmap> TwoSlots() {
    auto strip = std::make_unique<TBitmap>();
    strip->SetPixelFormat(pf24bit);
    strip->SetSize(32, 16);
    strip->Canvas()->Brush()->SetColor(0x0000FF);
    strip->Canvas()->FillRect(Rect(0, 0, 16, 16));
    strip->Canvas()->Brush()->SetColor(0x00FF00);
    strip->Canvas()->FillRect(Rect(16, 0, 32, 16));
    return strip;
}

TEST_F(TShapeForm, GlyphButtonShowsItsSlots) {
    auto* b = Add<TvcShapeBitColBtn>(0, 0, 50, 50, "b");
    const auto strip = TwoSlots();
    b->SetNumGlyphs(2);
    b->SetGlyph(strip.get());
    Show();
    auto up = Snapshot(b);
    // The first slot is drawn 16 by 16 from (2, 2): (17, 17) is its last pixel and (18, 18) is
    // already the face.
    EXPECT_EQ(PixelAt(up.get(), 2, 2), 0x0000FFu);
    EXPECT_EQ(PixelAt(up.get(), 17, 17), 0x0000FFu);
    EXPECT_EQ(PixelAt(up.get(), 18, 18), 0xC0C0C0u) << "glyph is 16 x 16 at (2, 2)";
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 30, 30);
    auto down = Snapshot(b);
    // Pressed, the glyph shifts one pixel: (2, 2) shows the face, while (3, 3) and (18, 18) show
    // the glyph.
    EXPECT_EQ(PixelAt(down.get(), 2, 2), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(down.get(), 3, 3), 0x0000FFu);
    EXPECT_EQ(PixelAt(down.get(), 18, 18), 0x0000FFu);
    Send(b, WM_LBUTTONUP, 0, 30, 30);
    b->SetEnabled(false);
    auto disabled = Snapshot(b);
    // Disabled, the button shows the second slot's square.
    EXPECT_EQ(PixelAt(disabled.get(), 2, 2), 0x00FF00u);

    // The transparent colour shows the face; AutoBackColor takes the bottom-left pixel.
    b->SetEnabled(true);
    // The transparent colour equals the first slot's fill, so its pixels let the face show
    // through.
    b->SetTransparentColor(0x0000FF);
    EXPECT_EQ(PixelAt(Snapshot(b).get(), 5, 5), 0xC0C0C0u);
    b->SetTransparentColor(0);
    // With AutoBackColor, the colour comes from the up image's bottom-left pixel, which is the
    // first slot's fill.
    b->SetAutoBackColor(true);
    EXPECT_EQ(b->TransparentColor(), 0x0000FF);
}

TEST_F(TShapeForm, GradientButtonFace) {
    auto* b = Add<TvcShapeGradBtn>(0, 0, 11, 9, "b");
    b->SetColor(0x0000FF);
    b->SetEndColor(0xFF0000);
    b->SetBands(3);
    Show();
    const auto face = Snapshot(b);
    // The band colours show inside the edge.
    EXPECT_EQ(PixelAt(face.get(), 3, 3), 0x5500AAu);
    EXPECT_EQ(PixelAt(face.get(), 3, 5), 0xAA0055u);
}

TEST_F(TShapeForm, IconButtonFillsItsIcons) {
    // The icon button is created at 140 wide with a text left of 36; SetBounds here keeps the same
    // width.
    auto* b = Add<TvcShapeIconColBtn>(0, 0, 140, 140, "b");
    EXPECT_EQ(b->Width(), 140);
    EXPECT_EQ(b->TextSize()->Left(), 36);
    TIcon icon;
    icon.SetHandle(SolidIcon(8, 8, 0x00FF00));
    // Setting only the enabled icon also fills the disabled and down icons.
    b->SetGlyphEnabled(&icon);
    EXPECT_FALSE(b->GlyphDisabled()->Empty());
    EXPECT_FALSE(b->GlyphDown()->Empty());
    Show();
    EXPECT_EQ(PixelAt(Snapshot(b).get(), 2, 2), 0x00FF00u);
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 70, 70);
    const auto down = Snapshot(b);
    // Pressed, the icon shifts one pixel right and one pixel down.
    EXPECT_EQ(PixelAt(down.get(), 2, 2), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(down.get(), 3, 3), 0x00FF00u);
    Send(b, WM_LBUTTONUP, 0, 70, 70);
}

} // namespace

namespace {

TEST_F(TShapeForm, LongCaptionsAreDrawnWhole) {
    auto* b = Add<TvcShapeColorBtn>(0, 0, 3000, 30, "b");
    b->SetAlignment(taLeftJustify);
    // The 2990-wide text area on a 3000-wide button leaves room for a 300-character caption.
    b->TextSize()->SetWidth(2990);
    b->Font()->SetColor(0x0000FF);
    Show();
    // Returns the largest x of any pixel in the caption's font colour, or -1 if there is none.
    auto rightmost = [&](std::size_t length) {
        b->SetCaption(std::string(length, 'I'));
        const auto picture = Snapshot(b);
        int right = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 3000; ++x)
                if (PixelAt(picture.get(), x, y) == 0x0000FF) right = std::max(right, x);
        return right;
    };
    const int at255 = rightmost(255);
    EXPECT_GT(at255, 0);
    // A 300-character caption reaches further right than a 255-character one, so the caption is
    // not cut at 255 characters.
    EXPECT_GT(rightmost(300), at255);
}

// A fresh button of each kind writes only what has no declared default: its place, the parent
// colour its own colour turned off, and the glyph button's transparent colour; it reads back as
// its own class.
TEST(Std2ShapeStreaming, FreshButtonsWriteOnlyWhatHasNoDefault) {
    struct Case {
        std::unique_ptr<TvcShapeColorBtn> button;
        std::string written;
        int size;
    };
    // size is the width and height expected after reading back: 50 for three kinds and 140 for the
    // icon button.
    Case cases[] = {
        {std::make_unique<TvcShapeColorBtn>(nullptr), "Left Top ParentColor ", 50},
        {std::make_unique<TvcShapeGradBtn>(nullptr), "Left Top ParentColor ", 50},
        {std::make_unique<TvcShapeBitColBtn>(nullptr), "Left Top ParentColor TransparentColor ", 50},
        {std::make_unique<TvcShapeIconColBtn>(nullptr), "Left Top ParentColor ", 140},
    };
    for (Case& c : cases) {
        const std::string kind = typeid(*c.button).name();
        std::string written;
        // RoundTrip writes the button and reads it into a new object; the text written comes back
        // through the pointer so its property names can be checked.
        const std::unique_ptr<TComponent> back = RoundTrip(*c.button, &written);
        EXPECT_EQ(WrittenProperties(c.button.get(), written), c.written) << kind;
        // The ASSERT stops the case before the static_cast below whenever the read-back class
        // differs.
        ASSERT_EQ(typeid(*back), typeid(*c.button)) << kind;
        auto* b = static_cast<TvcShapeColorBtn*>(back.get());
        EXPECT_EQ(b->Width(), c.size) << kind;
        EXPECT_EQ(b->Height(), c.size) << kind;
        EXPECT_EQ(b->Color(), clBtnFace) << kind;
        // The text rectangle is compared with the original's own, whatever default each kind has.
        EXPECT_EQ(b->TextSize()->Left(), c.button->TextSize()->Left()) << kind;
        EXPECT_EQ(b->TextSize()->Width(), c.button->TextSize()->Width()) << kind;
    }
}

// Every published property of each kind set away from its default comes back from the stream.
TEST(Std2ShapeStreaming, EveryPropertyReadBack) {
    // Moves each property shared by all four kinds away from its default; the kind-specific
    // properties are set after each call.
    const auto changeAll = [](TvcShapeColorBtn& b) {
        b.SetBounds(5, 6, 60, 40);
        b.Anchors = TAnchors{akLeft, akRight};
        b.SetShowFocus(false);
        b.TextSize()->SetLeft(3);
        b.TextSize()->SetTop(4);
        b.TextSize()->SetWidth(20);
        b.TextSize()->SetHeight(21);
        b.SetDefaultLook(dlfNone);
        b.SetHorzAlign(vbha_Bottom);
        b.SetMultipleLines(true);
        b.SetModalResult(mrOk);
        b.SetCancel(true);
        b.SetDefault(true);
        b.SetWordWrap(true);
        b.SetAlignment(taLeftJustify);
        b.SetShape(sbCircle);
        b.SetHighLightColor(clYellow);
        b.SetShadowColor(clNavy);
        b.SetColor(clAqua);
        b.SetCaption("Go");
        b.Font()->SetHeight(-20);
        b.SetParentFont(false);
        b.SetEnabled(false);
        b.SetParentShowHint(false);
        b.SetShowHint(true);
        b.SetTabStop(false);
        b.SetVisible(false);
        b.SetDragMode(dmAutomatic);
        b.SetDragCursor(crHandPoint);
        b.SetHelpContext(12);
    };
    TvcShapeColorBtn plain(nullptr);
    changeAll(plain);
    TvcShapeGradBtn grad(nullptr);
    changeAll(grad);
    grad.SetFillType(gCenter);
    grad.SetEndColor(clRed);
    grad.SetBands(9);
    TvcShapeBitColBtn bit(nullptr);
    changeAll(bit);
    bit.OffsetGlyph()->SetLeft(5);
    bit.OffsetGlyph()->SetTop(6);
    const auto strip = TwoSlots();
    bit.SetGlyph(strip.get());
    bit.SetNumGlyphs(2);
    bit.SetAutoBackColor(true);
    TvcShapeIconColBtn icon(nullptr);
    changeAll(icon);
    icon.OffsetIcon()->SetLeft(7);
    icon.OffsetIcon()->SetTop(8);
    icon.SetAutoAllIcons(false);

    // Each read-back component stays alive after the loop so the glyph and icon buttons' own
    // properties can be checked below.
    std::unique_ptr<TComponent> read[4];
    TvcShapeColorBtn* const buttons[] = {&plain, &grad, &bit, &icon};
    for (int i = 0; i < 4; ++i) {
        TvcShapeColorBtn* const b = buttons[i];
        const std::string kind = typeid(*b).name();
        read[i] = RoundTrip(*b);
        ASSERT_EQ(typeid(*read[i]), typeid(*b)) << kind;
        auto* back = static_cast<TvcShapeColorBtn*>(read[i].get());
        // The tab order needs a parent (below).
        ExpectOrdinalsReadBack(back, b, {"TabOrder"});
        EXPECT_EQ(back->Caption(), "Go") << kind;
        EXPECT_EQ(back->Font()->Height(), -20) << kind;
        const TvcTextSize* text = back->TextSize();
        EXPECT_EQ(std::vector<int>({text->Left(), text->Top(), text->Width(), text->Height()}),
                  std::vector<int>({3, 4, 20, 21}))
            << kind;
    }
    auto* bitBack = static_cast<TvcShapeBitColBtn*>(read[2].get());
    // The whole 32-wide strip is kept, and after loading it is cut again into 16-wide slots.
    EXPECT_EQ(bitBack->Glyph()->Width(), 32);
    EXPECT_EQ(bitBack->UpImage()->Width(), 16) << "cut again once loaded";
    EXPECT_EQ(bitBack->TransparentColor(), 0x0000FF) << "the up image's bottom-left pixel";
    EXPECT_EQ(bitBack->OffsetGlyph()->Left(), 5);
    EXPECT_EQ(bitBack->OffsetGlyph()->Top(), 6);
    auto* iconBack = static_cast<TvcShapeIconColBtn*>(read[3].get());
    EXPECT_EQ(iconBack->OffsetIcon()->Left(), 7);
    EXPECT_EQ(iconBack->OffsetIcon()->Top(), 8);

    // A transparent colour given by hand is kept.
    TvcShapeBitColBtn keyed(nullptr);
    keyed.SetTransparentColor(0x00FF00);
    const std::unique_ptr<TComponent> keyedBack = RoundTrip(keyed);
    EXPECT_EQ(static_cast<TvcShapeBitColBtn*>(keyedBack.get())->TransparentColor(), 0x00FF00);
}

// The tab order and the popup menu a button on a form holds come back when it is read into a button
// on the same form that owns a menu of that name.
TEST_F(TShapeForm, TabOrderAndPopupMenuReadIntoAButtonOnTheForm) {
    // first takes tab order 0, so after written is deleted, into is added at tab order 1, which
    // the ASSERT checks.
    Add<TvcShapeColorBtn>(0, 0, 50, 50, "first");
    auto* written = Add<TvcShapeGradBtn>(60, 0, 50, 50, "written");
    written->SetTabOrder(0);
    // The menu is owned by written and goes with it at the delete.
    auto* menu = new TPopupMenu(written);
    menu->SetName("menu");
    written->SetPopupMenu(menu);
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(written);
    delete written;

    auto* into = Add<TvcShapeGradBtn>(120, 0, 50, 50, "into");
    // A menu named "menu" owned by into is where the name written in the stream resolves.
    auto* own = new TPopupMenu(into);
    own->SetName("menu");
    ASSERT_EQ(into->TabOrder(), 1);
    // Rewinds the stream so the reader starts at the root component just written.
    stream.SetPosition(0);
    TReader(&stream).ReadRootComponent(into);
    EXPECT_EQ(into->TabOrder(), 0);
    EXPECT_EQ(into->PopupMenu(), own);
    // The position comes from the stream, not from the 120 into was added at.
    EXPECT_EQ(into->Left(), 60);
}

} // namespace
