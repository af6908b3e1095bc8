// The light coloured buttons: their look in each state (up, down, hot, flat, disabled, without
// frame, without movement, transparent with and without glass) pixel by pixel, the glyph and icon
// beside the caption, the push-button scripts, the accelerator, and their hot flag, which outside
// flat mode fires the enter event at every move and, after a press released elsewhere, stays set.
#include "indicator_controls/VanimateNWBtn.h"

#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SeamRecorder.h"
#include "platform/ui/WindowQueries.h"
#include "support/ColorBtnTest.h"
#include "support/PushButtonScript.h"
#include "support/StreamTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// COLORREF stores red in the low byte, so Face is pure green, and Back has red 0x60, green 0x40
// and blue 0x20.
constexpr COLORREF Face = 0x00FF00;
constexpr COLORREF Back = 0x204060;
constexpr COLORREF Shadow = 0x808080;
constexpr COLORREF White = 0xFFFFFF;
constexpr COLORREF Black = 0x000000;
// Both the left and top of every added button, so Picture can cut the button out of the form's
// snapshot at (At, At).
constexpr int At = 10; // where the buttons stand on the form

// Each test gets a fresh 400 x 300 form painted in Back; the buttons it adds report their clicks
// and entries into Log.
struct TNWBtnForm : ::testing::Test {
    TEventLog Log;
    std::unique_ptr<TForm> Form{new TForm(nullptr)};

    // The form owns the button, but the looping tests delete each one themselves so that the next
    // case starts from a new button at the same place. OnMouseEnter is logged because the hot
    // tests count how often it fires.
    template <class T> T* Add(const std::string& name) {
        auto* b = new T(Form.get());
        b->SetName(name);
        b->SetLeft(At);
        b->SetTop(At);
        b->SetParent(Form.get());
        b->OnClick = TNotifyEvent::Bind<&TEventLog::Click>(&Log);
        b->OnMouseEnter = TNotifyEvent::Bind<&TEventLog::Enter>(&Log);
        return b;
    }
    // Pumping after Show lets the form paint before any snapshot. The cursor is then parked at
    // (300, 250), well outside any button at (10, 10), so no button starts hot from the real
    // pointer.
    void SetUp() override {
        Form->SetBounds(0, 0, 400, 300);
        Form->SetColor(Back);
        Form->Show();
        Pump();
        PointAt(Form.get(), 300, 250);
    }
    // Perform delivers the message directly, bypassing the queue, with x and y packed as client
    // coordinates of c.
    void Send(TControl* c, UINT msg, WPARAM w, int x, int y) { c->Perform(msg, w, MakeMouseLParam(x, y)); }
    // The real cursor is moved as well because the buttons ask where the pointer is instead of
    // trusting the coordinates in the message.
    void PointAt(TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(TPoint(x, y));
        SetCursorPos(p.X, p.Y);
        Pump();
    }
    // Hover needs both steps: the cursor put over the button and a move message sent, since a move
    // alone would find the pointer elsewhere.
    void Hover(TControl* c) {
        PointAt(c, 40, 15);
        Send(c, WM_MOUSEMOVE, 0, 40, 15);
    }
    // The button's part of the form's picture.
    std::unique_ptr<TBitmap> Picture(TControl* c) {
        // The whole form is snapshotted, so the copy shows the parent under a transparent button.
        // The button's rectangle is then taken from (At, At); 24 bits per pixel keeps each probe a
        // plain RGB value.
        const auto form = Snapshot(Form.get());
        auto part = std::make_unique<TBitmap>();
        part->SetPixelFormat(pf24bit);
        part->SetSize(c->Width(), c->Height());
        part->Canvas()->CopyRect(Rect(0, 0, c->Width(), c->Height()), form->Canvas(),
                                 Rect(At, At, At + c->Width(), At + c->Height()));
        return part;
    }
};

// Forwards to the three-argument ColourBox with a fixed 2 as the third argument.
TRect ColourBox(TBitmap* p, COLORREF colour) {
    return ColourBox(p, colour, 2);
}

// 89 x 33: the edge of the windowed coloured button without the default look's inset.
const std::vector<TProbe> UpEdge = {{0, 0, Shadow}, {0, 32, Shadow}, {1, 1, White},   {87, 1, White},
                                    {1, 32, Black}, {88, 0, Black},  {88, 32, Black}, {87, 31, Shadow},
                                    {2, 2, Face},   {44, 16, Face}};
// Pressed swaps the inner white and black lines of the raised edge, while the outer shadow line
// and the face inside stay the same.
const std::vector<TProbe> DownEdge = {{0, 0, Shadow}, {0, 32, Shadow}, {1, 1, Black},   {87, 1, Black},
                                      {1, 32, White}, {88, 0, White},  {88, 32, White}, {87, 31, Shadow},
                                      {2, 2, Face},   {44, 16, Face}};
// Without an edge, the face colour runs out to the corners.
const std::vector<TProbe> NoEdge = {{0, 0, Face}, {1, 1, Face}, {88, 32, Face}, {87, 31, Face}};

// Each state is probed on a new green-faced button, so no setting or press carries over from an
// earlier case.
TEST_F(TNWBtnForm, LookInEachState) {
    const struct {
        const char* state;
        std::function<void(TvNWColorBtn*)> setUp;
        std::vector<TProbe> probes;
    } cases[] = {
        {"up", [](TvNWColorBtn*) {}, UpEdge},
        {"down", [this](TvNWColorBtn* b) { Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15); }, DownEdge},
        {"disabled", [](TvNWColorBtn* b) { b->SetEnabled(false); }, UpEdge},
        {"no frame", [](TvNWColorBtn* b) { b->SetFrame(false); }, NoEdge},
        {"no frame down",
         [this](TvNWColorBtn* b) {
             b->SetFrame(false);
             Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
         },
         NoEdge},
        {"flat", [](TvNWColorBtn* b) { b->SetFlat(true); }, NoEdge},
        {"flat hot",
         [this](TvNWColorBtn* b) {
             // A flat button shows the raised edge only while hot, which is why this case expects
             // UpEdge where plain flat expects none.
             b->SetFlat(true);
             Hover(b);
         },
         UpEdge},
        {"flat down",
         [this](TvNWColorBtn* b) {
             b->SetFlat(true);
             Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
         },
         DownEdge},
        // Transparent: the parent shows under edge and caption; glass ORs the grey level in.
        {"transparent",
         [](TvNWColorBtn* b) { b->SetTransparent(true); },
         {{0, 0, Shadow}, {1, 1, White}, {88, 32, Black}, {2, 2, Back}, {44, 16, Back}}},
        {"transparent glass 64",
         [](TvNWColorBtn* b) {
             // Glass 64 ORs 0x404040 into the parent's 0x204060: 0x20|0x40, 0x40|0x40 and
             // 0x60|0x40 give 0x604060.
             b->SetTransparent(true);
             b->SetGlassValue(64);
         },
         {{0, 0, Shadow}, {2, 2, 0x604060}, {44, 16, 0x604060}}},
        {"transparent flat",
         [](TvNWColorBtn* b) {
             b->SetTransparent(true);
             b->SetFlat(true);
         },
         {{0, 0, Back}, {1, 1, Back}, {88, 32, Back}}},
    };
    // SCOPED_TRACE names the failing state, because every case uses the same button name and
    // position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto* b = Add<TvNWColorBtn>("b");
        b->SetColor(Face);
        c.setUp(b);
        const auto picture = Picture(b);
        for (const TProbe& p : c.probes)
            EXPECT_EQ(PixelAt(picture.get(), p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
        // x = 200 lies outside the 89-pixel width, so this ends any press without a click. Parking
        // the cursor afterwards keeps the next button from starting hot.
        Send(b, WM_LBUTTONUP, 0, 200, 15);
        delete b;
        PointAt(Form.get(), 300, 250);
    }
}

TEST_F(TNWBtnForm, CaptionMovesOnlyWithMovement) {
    auto* b = Add<TvNWColorBtn>("b");
    // This is the default size; the pixel offsets in this file are worked from it.
    EXPECT_EQ(b->Width(), 89);
    EXPECT_EQ(b->Height(), 33);
    b->SetColor(Face);
    b->SetCaption("Go on");
    b->Font()->SetColor(0x0000FF);
    const TRect up = ColourBox(Picture(b).get(), 0x0000FF);
    // Centred in (5, 5)-(84, 28).
    EXPECT_LE(std::abs(up.Left + up.Right - 89), 1);
    EXPECT_LE(std::abs(up.Top + up.Bottom - 33), 1);
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
    TRect down = ColourBox(Picture(b).get(), 0x0000FF);
    EXPECT_EQ(down.Left, up.Left + 1);
    EXPECT_EQ(down.Top, up.Top + 1);
    // Turning movement off while the button is still held repaints the caption back at its up
    // position.
    b->SetMovement(false);
    down = ColourBox(Picture(b).get(), 0x0000FF);
    EXPECT_EQ(down.Left, up.Left);
    EXPECT_EQ(down.Top, up.Top);
    Send(b, WM_LBUTTONUP, 0, 40, 15);

    // Wider offsets narrow the caption's rectangle: (30, 5)-(59, 28) takes the left edge along.
    b->SetAlignment(taLeftJustify);
    const int left = ColourBox(Picture(b).get(), 0x0000FF).Left;
    // With left alignment, the text rectangle's left side moves from 5 to 30, so the caption
    // shifts right by 25.
    b->SetLeftOffSet(30);
    EXPECT_EQ(ColourBox(Picture(b).get(), 0x0000FF).Left, left + 25);

    // Disabled text is drawn twice: grey at the caption's place and white one pixel to the right,
    // as the two checks below show.
    b->SetEnabled(false);
    const auto disabled = Picture(b);
    EXPECT_EQ(ColourBox(disabled.get(), 0x808080).Left, left + 25);
    EXPECT_EQ(ColourBox(disabled.get(), White).Left, left + 26);
}

// These are BGR values like the others, so Red is 0x0000FF. The four slot colours tell which glyph
// of the strip is drawn.
constexpr COLORREF GlyphFace = 0x404040, Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Yellow = 0x00FFFF;

// The probes show the slots in use: red up, blue pressed, green disabled and yellow hot. GlyphFace
// around the glyph proves where it ends.
TEST_F(TNWBtnForm, GlyphBesideTheCaption) {
    const auto strip = FourSlots();
    const struct {
        const char* state;
        std::function<void(TvNWBitColBtn*)> setUp;
        std::vector<TProbe> probes;
    } cases[] = {
        // 89 x 33, a 16 x 16 glyph, margin 5: (5, 9) up, (6, 10) pressed; on the right 88 - 16 - 5.
        {"up", [](TvNWBitColBtn*) {}, {{5, 9, Red}, {20, 24, Red}, {4, 9, GlyphFace}, {21, 24, GlyphFace}}},
        {"down",
         [this](TvNWBitColBtn* b) { Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15); },
         {{6, 10, Blue}, {21, 25, Blue}, {5, 9, GlyphFace}}},
        {"down without movement",
         [this](TvNWBitColBtn* b) {
             b->SetMovement(false);
             Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
         },
         {{5, 9, Blue}, {20, 24, Blue}, {21, 25, GlyphFace}}},
        {"disabled", [](TvNWBitColBtn* b) { b->SetEnabled(false); }, {{5, 9, Green}}},
        {"flat hot",
         [this](TvNWBitColBtn* b) {
             b->SetFlat(true);
             Hover(b);
         },
         {{5, 9, Yellow}}},
        {"margin 9 on the right",
         [](TvNWBitColBtn* b) {
             // On the right with margin 9, the glyph starts at 88 - 16 - 9 = 63 and ends at 78.
             // Columns 62 and 79 keep the face colour.
             b->SetBitmapWhere(v_BWRight);
             b->SetGlyphMargin(9);
         },
         {{63, 9, Red}, {78, 24, Red}, {62, 9, GlyphFace}, {79, 9, GlyphFace}}},
        {"transparent colour", [](TvNWBitColBtn* b) { b->SetTransparentColor(Red); }, {{5, 9, GlyphFace}}},
    };
    // Each case uses the same setup as the final check below: face colour, four glyphs, then the
    // strip.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto* b = Add<TvNWBitColBtn>("b");
        b->SetColor(GlyphFace);
        b->SetNumGlyphs(4);
        b->SetGlyph(strip.get());
        c.setUp(b);
        const auto picture = Picture(b);
        for (const TProbe& p : c.probes)
            EXPECT_EQ(PixelAt(picture.get(), p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
        Send(b, WM_LBUTTONUP, 0, 200, 15);
        delete b;
        PointAt(Form.get(), 300, 250);
    }

    // The caption gives up the glyph and its margin: centred in (26, 5)-(84, 28).
    auto* b = Add<TvNWBitColBtn>("b");
    b->SetColor(GlyphFace);
    b->SetNumGlyphs(4);
    b->SetGlyph(strip.get());
    b->SetCaption("Go");
    b->Font()->SetColor(White);
    // The text rectangle (26, 5)-(84, 28) starts after margin, glyph and margin (5 + 16 + 5 = 26),
    // so left plus right should come to 110.
    EXPECT_LE(
        std::abs(ColourBox(Picture(b).get(), White).Left + ColourBox(Picture(b).get(), White).Right - 110),
        1);
    // With the text on top, the caption takes the full width again and centres on 89.
    b->SetTextOnTop(true);
    EXPECT_LE(
        std::abs(ColourBox(Picture(b).get(), White).Left + ColourBox(Picture(b).get(), White).Right - 89), 1);
}

TEST_F(TNWBtnForm, IconBesideTheCaption) {
    auto* b = Add<TvNWIconColBtn>("b");
    // The icon button's default size differs from the other two, so its offsets are worked from
    // 140 x 44: the icon's top is (44 - 16) / 2 = 14.
    EXPECT_EQ(b->Width(), 140);
    EXPECT_EQ(b->Height(), 44);
    b->SetColor(GlyphFace);
    TIcon icon;
    icon.SetHandle(SolidIcon(16, 16, 0x00FF00));
    b->SetGlyphEnabled(&icon);
    b->SetCaption("Go");
    b->Font()->SetColor(White);
    // 140 x 44: (5, 14) up, (6, 15) pressed; the caption gives up only the icon's width.
    auto up = Picture(b);
    EXPECT_EQ(PixelAt(up.get(), 5, 14), 0x00FF00u);
    EXPECT_EQ(PixelAt(up.get(), 4, 14), GlyphFace);
    const TRect text = ColourBox(up.get(), White);
    // The text spans from 21 (5 + 16, with no margin after the icon) to 135 (140 - 5), which is
    // why the sum is 156.
    EXPECT_LE(std::abs(text.Left + text.Right - (21 + 135)), 1);
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 70, 20);
    const auto down = Picture(b);
    EXPECT_EQ(PixelAt(down.get(), 6, 15), 0x00FF00u);
    EXPECT_EQ(PixelAt(down.get(), 5, 14), GlyphFace);
    Send(b, WM_LBUTTONUP, 0, 70, 20);
    b->SetIconWhere(v_BWRight);
    b->SetGlyphMargin(10);
    // On the right, the icon starts at 139 - 16 - 10 = 113.
    EXPECT_EQ(PixelAt(Picture(b).get(), 139 - 16 - 10, 14), 0x00FF00u);
}

// All three kinds go through the same script, typed as TvNWColorBtn, so the shared pointer and
// keyboard handling is checked for each.
TEST_F(TNWBtnForm, MouseScriptsAndAccelerator) {
    const struct {
        const char* kind;
        std::function<TvNWColorBtn*(TNWBtnForm&)> add;
    } kinds[] = {
        {"TvNWColorBtn", [](TNWBtnForm& f) { return f.Add<TvNWColorBtn>("b"); }},
        {"TvNWBitColBtn", [](TNWBtnForm& f) { return f.Add<TvNWBitColBtn>("b"); }},
        {"TvNWIconColBtn", [](TNWBtnForm& f) { return f.Add<TvNWIconColBtn>("b"); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        TvNWColorBtn* b = kind.add(*this);
        // Every move over it asks where the pointer is, and so reports an entry.
        b->OnMouseEnter = {};
        TMouseScript script({20, 10});
        script.RowBelowCounts = true;
        RunMouseScript(b, Log, script);

        // The caption's accelerator clicks; a disabled button ignores it (its action must not run
        // while the program keeps it disabled).
        b->SetCaption("&Go");
        // CM_DIALOGCHAR returns 1 when the accelerator is taken; g matches the &G of the caption.
        EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 'g', 0), 1);
        EXPECT_EQ(Log.Events, "click b");
        b->SetEnabled(false);
        // Disabled, it returns 0 and the log stays unchanged, so the accelerator is not consumed.
        EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 'g', 0), 0);
        EXPECT_EQ(Log.Events, "click b");
        b->SetEnabled(true);

        // Enter and the button control's notification of a click click it too.
        Log.Events.clear();
        // Enter clicks and returns 1, while space returns 0 and logs nothing.
        EXPECT_EQ(b->Perform(CN_KEYDOWN, VK_RETURN, 0), 1);
        EXPECT_EQ(Log.Events, "click b");
        EXPECT_EQ(b->Perform(CN_KEYDOWN, VK_SPACE, 0), 0);
        // The notification code goes in the high word of WPARAM. BN_CLICKED clicks, but
        // BN_DOUBLECLICKED below adds nothing to the log.
        b->Perform(CN_COMMAND, static_cast<WPARAM>(BN_CLICKED) << 16, 0);
        EXPECT_EQ(Log.Events, "click b, click b");
        b->Perform(CN_COMMAND, static_cast<WPARAM>(BN_DOUBLECLICKED) << 16, 0);
        EXPECT_EQ(Log.Events, "click b, click b");
        // Deleting here, without releasing the cursor position, is fine because the next kind is a
        // new button at the same place.
        delete b;
    }
}

// The glyph strip makes the hot state visible: the yellow slot shows at (5, 9) instead of red.
TEST_F(TNWBtnForm, HotQuirksOutsideFlatMode) {
    const auto strip = FourSlots();
    auto* b = Add<TvNWBitColBtn>("b");
    b->SetColor(GlyphFace);
    b->SetNumGlyphs(4);
    b->SetGlyph(strip.get());

    // Not hot, over it: every move asks where the pointer is, and so fires the enter event.
    PointAt(b, 40, 15);
    Log.Events.clear();
    // Three moves produce three enter events, and the flag still reads clear after them.
    for (int i = 0; i < 3; ++i) Send(b, WM_MOUSEMOVE, 0, 40 + i, 15);
    EXPECT_EQ(Log.Events, "enter b, enter b, enter b");
    EXPECT_FALSE(b->IsHot());

    // A press released over it leaves the flag clear.
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
    // Outside flat mode, a press still sets the hot flag.
    EXPECT_TRUE(b->IsHot());
    Send(b, WM_LBUTTONUP, 0, 40, 15);
    EXPECT_FALSE(b->IsHot());

    // A press released elsewhere leaves it set: the hot image shows, moves over the button no longer
    // look, until a later press is released over it.
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
    PointAt(Form.get(), 300, 250);
    // The move with the button held and the release both carry coordinates outside the button,
    // with the real cursor also away.
    Send(b, WM_MOUSEMOVE, MK_LBUTTON, 290, 240);
    Send(b, WM_LBUTTONUP, 0, 290, 240);
    EXPECT_TRUE(b->IsHot());
    PointAt(b, 40, 15);
    Log.Events.clear();
    // With the flag stuck set, a move over the button neither fires enter nor changes the flag.
    Send(b, WM_MOUSEMOVE, 0, 40, 15);
    EXPECT_EQ(Log.Events, "");
    EXPECT_TRUE(b->IsHot());
    EXPECT_EQ(PixelAt(Picture(b).get(), 5, 9), Yellow);
    // Only a press released over the button clears the flag and brings back the red up glyph.
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
    Send(b, WM_LBUTTONUP, 0, 40, 15);
    EXPECT_FALSE(b->IsHot());
    EXPECT_EQ(PixelAt(Picture(b).get(), 5, 9), Red);
}

TEST_F(TNWBtnForm, FlatHotFollowsThePointer) {
    auto* b = Add<TvNWColorBtn>("b");
    b->SetFlat(true);
    Hover(b);
    EXPECT_TRUE(b->IsHot());
    Log.Events.clear();
    // Once hot in flat mode, further moves fire no enter.
    Send(b, WM_MOUSEMOVE, 0, 41, 15);
    EXPECT_EQ(Log.Events, "");
    // Held and leaving it stays hot; released outside it lets go.
    Send(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15);
    PointAt(Form.get(), 300, 250);
    // Leaving during a press keeps the flag; only the release outside clears it.
    b->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(b->IsHot());
    Send(b, WM_LBUTTONUP, 0, 290, 240);
    EXPECT_FALSE(b->IsHot());
    // Going transparent clears it.
    Hover(b);
    EXPECT_TRUE(b->IsHot());
    PointAt(Form.get(), 300, 250);
    // Turning transparent on clears the flag even though nothing touched the pointer.
    b->SetTransparent(true);
    EXPECT_FALSE(b->IsHot());
}

// The light coloured button's table of mouse events, a row at a time on a new button: where a
// change paints at once and where at the next paint (a release and a click by Transparent), that a
// release asks where the pointer is only after a press (a click does, once), that a move decides
// the down flag before OnMouseMove, and that leaving in flat mode clears the flag set or not.
TEST_F(TNWBtnForm, EventTable) {
    // The recorder is set up for the whole table; the menu, owned by the form, serves the popup
    // row.
    TSeamRecorder seam;
    auto* menu = new TPopupMenu(Form.get());
    using B = TvNWColorBtn;
    using Step = std::function<void(B*)>;
    // Steps move the real cursor or send messages, and Steps<B> chains several as a row's setup
    // before its action.
    const Step away = [this](B*) { PointAt(Form.get(), 300, 250); };
    const Step over = [this](B* b) { PointAt(b, 40, 15); };
    const Step hover = [this](B* b) { Hover(b); };
    const Step flat = [](B* b) { b->SetFlat(true); };
    const Step transparent = [](B* b) { b->SetTransparent(true); };
    const Step press = [](B* b) { SendMouse(b, WM_LBUTTONDOWN, MK_LBUTTON, 40, 15); };
    const Step moveOut = [](B* b) { SendMouse(b, WM_MOUSEMOVE, MK_LBUTTON, 120, 15); };
    const Step leave = [](B* b) { b->Perform(CM_MOUSELEAVE, 0, 0); };
    const Step click = [](B* b) { b->Click(); };
    // Each row gives a name, a setup, the action, three expected flags, when the change paints,
    // and the events expected in the log.
    const std::vector<TPushRow<B>> rows = {
        {"MouseDown, left, inside: hot, down, invalidate; press in progress", away, press, true, true, true,
         TPaintAt::Later, ""},
        {"MouseDown, right: nothing", away, [](B* b) { SendMouse(b, WM_RBUTTONDOWN, MK_RBUTTON, 40, 15); },
         false, false, false, TPaintAt::Not, ""},
        {"WM_MOUSEMOVE, press, out: down cleared, invalidate, then OnMouseMove", Steps<B>({away, press}),
         moveOut, false, true, true, TPaintAt::Later, "move b up"},
        {"WM_MOUSEMOVE, press, back in: down, invalidate, then OnMouseMove", Steps<B>({away, press, moveOut}),
         [](B* b) { SendMouse(b, WM_MOUSEMOVE, MK_LBUTTON, 40, 15); }, true, true, true, TPaintAt::Later,
         "move b down"},
        {"WM_MOUSEMOVE, not hot, no press: SetMouseIn, class library", over,
         [](B* b) { SendMouse(b, WM_MOUSEMOVE, 0, 40, 15); }, false, false, false, TPaintAt::Not,
         "enter b, move b up"},
        {"MouseUp, press released outside: up, invalidate, SetMouseIn (which leaves the flag set)",
         Steps<B>({away, press, moveOut}), [](B* b) { SendMouse(b, WM_LBUTTONUP, 0, 120, 15); }, false, false,
         true, TPaintAt::Later, "leave b"},
        {"MouseUp, Transparent, press released outside: up, repaint at once, SetMouseIn",
         Steps<B>({transparent, away, press, moveOut}), [](B* b) { SendMouse(b, WM_LBUTTONUP, 0, 120, 15); },
         false, false, true, TPaintAt::Now, "leave b"},
        {"MouseUp, released inside: the click asks where the pointer is, the release not again",
         Steps<B>({over, press}), [](B* b) { SendMouse(b, WM_LBUTTONUP, 0, 40, 15); }, false, false, false,
         TPaintAt::Now, "enter b, click b"},
        {"MouseUp, right, during a left press: up, no press, invalidate, SetMouseIn",
         Steps<B>({over, press, [](B* b) { SendMouse(b, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 40, 15); }}),
         [](B* b) { SendMouse(b, WM_RBUTTONUP, MK_LBUTTON, 40, 15); }, false, false, false, TPaintAt::Later,
         "enter b"},
        {"CM_MOUSELEAVE, flat, not hot, no press: not hot, invalidate", Steps<B>({flat, away}), leave, false,
         false, false, TPaintAt::Later, "leave b"},
        {"CM_MOUSELEAVE, flat, press in progress: stays hot", Steps<B>({flat, hover, press}), leave, true,
         true, true, TPaintAt::Not, "leave b"},
        {"WM_RBUTTONUP, flat, popup menu: not hot, repaint at once, class library, SetMouseIn",
         Steps<B>({flat, hover, [menu](B* b) { b->SetPopupMenu(menu); }, away}),
         [](B* b) { SendMouse(b, WM_RBUTTONUP, 0, 40, 15); }, false, false, false, TPaintAt::Now, "leave b"},
        {"Click: SetMouseIn, repaint at once", over, click, false, false, false, TPaintAt::Now,
         "enter b, click b"},
        {"Click, Transparent: SetMouseIn, invalidate", Steps<B>({transparent, over}), click, false, false,
         false, TPaintAt::Later, "enter b, click b"},
    };
    // Every row gets a new button that also logs leave, so the leave events in the rows are
    // recorded.
    RunPushRows<B>(
        [this] {
            auto* b = Add<B>("b");
            b->OnMouseLeave = TNotifyEvent::Bind<&TEventLog::Leave>(&Log);
            return b;
        },
        Log, rows);
}

// The level is the mean of the three channels, rounded to nearest: (1 + 1 + 2) / 3 gives 1, (1 + 2
// + 2) / 3 gives 2, and 255 / 3 gives 85.
TEST(VanimateNWBtn, GreyIsTheMeanLevelAskedForFromThePalette) {
    const std::pair<COLORREF, BYTE> cases[] = {
        {RGB(10, 20, 30), 20},   {RGB(1, 1, 2), 1},     {RGB(1, 2, 2), 2},         {RGB(255, 0, 0), 85},
        {RGB(255, 255, 0), 170}, {RGB(64, 64, 64), 64}, {RGB(255, 255, 255), 255}, {RGB(0, 0, 0), 0},
    };
    // 0x02000000 marks the result as a palette-relative colour, so the grey is asked for from the
    // palette.
    for (auto [colour, level] : cases)
        EXPECT_EQ(Grey(static_cast<TColor>(colour)),
                  static_cast<TColor>(0x02000000 | RGB(level, level, level)))
            << std::hex << colour;
}

// Every property changed from its default is checked after a write and read, on a stack-built
// button without a parent.
TEST(VanimateNWBtnStreaming, ReadBackWithTheirProperties) {
    TvNWBitColBtn b(nullptr);
    b.SetName("glyph");
    b.SetCaption("Go");
    b.SetFrame(false);
    b.SetMovement(false);
    b.SetTransparent(true);
    b.SetGlassValue(64);
    b.SetLeftOffSet(7);
    b.SetGlyphMargin(3);
    b.SetNumGlyphs(2);
    const auto strip = FourSlots();
    b.SetGlyph(strip.get());
    TvNWIconColBtn i(nullptr);
    i.SetName("icon");
    // The bounds are set to 89 x 33, away from the icon button's 140 x 44 default, so the
    // read-back width proves the size was streamed.
    i.SetBounds(0, 0, 89, 33);
    i.SetGlyphMargin(8);

    auto readB = RoundTrip(b);
    auto* rb = dynamic_cast<TvNWBitColBtn*>(readB.get());
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->Caption(), "Go");
    EXPECT_FALSE(rb->Frame());
    EXPECT_FALSE(rb->Movement());
    EXPECT_TRUE(rb->Transparent());
    EXPECT_EQ(rb->GlassValue(), 64);
    EXPECT_EQ(rb->LeftOffSet(), 7);
    EXPECT_EQ(rb->GlyphMargin(), 3u);
    EXPECT_EQ(rb->NumGlyphs(), 2);
    // A width of 32 checks that the glyph strip came back with the count of two applied to it.
    EXPECT_EQ(rb->UpImage()->Width(), 32);
    auto readI = RoundTrip(i);
    auto* ri = dynamic_cast<TvNWIconColBtn*>(readI.get());
    ASSERT_NE(ri, nullptr);
    EXPECT_EQ(ri->Width(), 89);
    EXPECT_EQ(ri->GlyphMargin(), 8u);
}

} // namespace
