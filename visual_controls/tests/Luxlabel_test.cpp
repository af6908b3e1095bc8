/*
 * Exercises the Lux label controls on a yellow 200 by 120 form: twinkling driven by the
 * application's timer pool, draw-text option flags, accelerator focus, automatic sizing with
 * bevels, wrapping and rotation, painting, streaming, and the glyph label. Each test gets a fresh
 * form from the fixture, which starts the Lux class and container units before the form exists and
 * shuts them down only after the form, and with it every label it owns, has been freed. Painting
 * checks take a picture with Shot and then count or bound pixels of one colour with Count and Box.
 * Sizes are compared against Extent, a canvas measure in the label's own font.
 */
#include "visual_controls/Luxlabel.h"

#include "platform/gdi/Draw.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/tests/support/ComponentStream.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxcont.h"
#include "visual_controls/Luxtextdraw.h"
#include "visual_controls/tests/support/LetterPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture owns the form; labels are created with the form as owner, so resetting the form
// frees them too.
struct LuxlabelTest : ::testing::Test {
    std::unique_ptr<TForm> form;
    // Application initialisation happens once for the whole suite, not per test.
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        // The two Lux units come up before any Lux control is built, because labels take timers
        // from LuxApplication's pool as soon as they twinkle.
        InitLuxclass();
        InitLuxcont();
        form.reset(new TForm(nullptr));
        // Yellow is the background colour the pixel counts rely on; RedGlyph uses the same yellow
        // as its transparent colour.
        form->SetColor(clYellow);
        form->SetClientSize(200, 120);
    }
    // The form goes first so that labels still twinkling can hand their timers back while the pool
    // exists; only then are the units shut down.
    void TearDown() override {
        form.reset();
        DoneLuxcont();
        DoneLuxclass();
    }
    // Shorthand for the pool that drives twinkling; tests tick it by hand through HandleTimers.
    TLuxTimerPool* Pool() const { return LuxApplication->TimerPool(); }

    // The caption is set last, after bounds and parent, so an auto-sizing label measures it in
    // place; several tests expect Left and Top to stay as given.
    TLuxLabel* NewLabel(const std::string& Caption, int Left = 10, int Top = 10) {
        auto* label = new TLuxLabel(form.get());
        label->SetBounds(Left, Top, 30, 30);
        label->SetParent(form.get());
        label->SetCaption(Caption);
        return label;
    }

    // The form painted (at its own origin: clip regions are in device coordinates), cut to Area.
    std::unique_ptr<TBitmap> Shot(const TRect& Area) {
        // Area is in form client coordinates, and Shot(Control) passes BoundsRect, which is
        // relative to the parent, so it only cuts the right place for controls parented directly
        // to the form.
        TBitmap whole;
        whole.SetSize(form->ClientWidth(), form->ClientHeight());
        form->PaintTo(whole.Canvas()->Handle(), 0, 0);
        auto b = std::make_unique<TBitmap>();
        b->SetSize(Area.Width(), Area.Height());
        // Copies only Area out of the whole-form picture; the result's pixel (0,0) is Area's
        // top-left corner.
        BitBlt(b->Canvas()->Handle(), 0, 0, Area.Width(), Area.Height(), whole.Canvas()->Handle(), Area.Left,
               Area.Top, SRCCOPY);
        return b;
    }
    std::unique_ptr<TBitmap> Shot(TControl* Control) { return Shot(Control->BoundsRect()); }
};

// How many pixels of the colour the bitmap shows.
int Count(TBitmap& b, TColor Color) {
    // Colours go through ColorToRGB on both sides, so system colours such as clBtnShadow match the
    // RGB the canvas actually holds.
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (ColorToRGB(b.Canvas()->Pixels(x, y)) == ColorToRGB(Color)) ++n;
    return n;
}

// The bounding box of the pixels of the colour; empty when there are none.
TRect Box(TBitmap& b, TColor Color) {
    // Starts inverted (Left at the full width, Right at 0) so the first hit sets every edge; a
    // single hit at (3,5) gives (3,5,4,6).
    TRect r(b.Width(), b.Height(), 0, 0);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (ColorToRGB(b.Canvas()->Pixels(x, y)) == ColorToRGB(Color)) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    // With no hit Left stays at the width and Right at 0, so Left < Right is false and an empty
    // rectangle is returned.
    return r.Left < r.Right ? r : TRect();
}

// The extent of Text in Font, as DrawText measures a single line.
TSize Extent(TFont* Font, const std::string& Text) {
    // A 1 by 1 bitmap is only there to get a canvas; TextExtent gives the single-line size that
    // auto-size margins are added to.
    TBitmap b;
    b.SetSize(1, 1);
    b.Canvas()->SetFont(Font);
    return b.Canvas()->TextExtent(Text);
}

} // namespace

// --- Twinkling ------------------------------------------------------------------------------------

TEST_F(LuxlabelTest, TwinkleFlipsThePhaseOnThePoolsTicksAndTakesEachPhasesLength) {
    // TwinkleInVisible is set before Twinkle is switched on, so the first interval used is the
    // visible phase length, 700 ms here.
    auto* label = new TLuxBaseLabel(form.get());
    label->SetTwinkleInVisible(300);
    label->SetTwinkle(true);
    ASSERT_TRUE(label->Twinkle());
    const WORD ident = label->TwinkleTimer();
    // Twinkle timers come from a fixed ident range, 0xFD01 to 0xFDFA, which is 250 slots; the
    // next-but-one test fills all of them.
    ASSERT_GE(ident, 0xFD01);
    ASSERT_LE(ident, 0xFDFA);
    TLuxTimerItem* item = LuxApplication->GetTimer(ident);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Enabled());
    EXPECT_EQ(item->Interval(), 700);

    // 700 ms on a 50 ms pool: the fourteenth tick ends the visible phase.
    for (int tick = 1; tick < 14; ++tick) Pool()->HandleTimers();
    EXPECT_TRUE(label->TwinklePhaseVisible());
    Pool()->HandleTimers();
    EXPECT_FALSE(label->TwinklePhaseVisible());
    EXPECT_EQ(item->Interval(), 300) << "the invisible phase lasts TwinkleInVisible";

    // A new TwinkleVisible is taken at the next change of phase.
    label->SetTwinkleVisible(1000);
    // Timer() fires the item directly, skipping the pool's counting, so each call is one change of
    // phase.
    item->Timer();
    EXPECT_TRUE(label->TwinklePhaseVisible());
    EXPECT_EQ(item->Interval(), 1000);

    item->Timer();
    ASSERT_FALSE(label->TwinklePhaseVisible());
    // Switching off while the text is hidden has to bring it back, give up the timer and leave the
    // pool empty.
    label->SetTwinkle(false);
    EXPECT_TRUE(label->TwinklePhaseVisible()) << "switched off in the invisible phase";
    EXPECT_EQ(label->TwinkleTimer(), TLuxBaseLabel::TwinkleNoTimer);
    EXPECT_EQ(LuxApplication->GetTimer(ident), nullptr);
    EXPECT_EQ(Pool()->GetCount(), 0);
}

// With the 50 ms pool, 725 ms is 14.5 ticks and is refused, while 750 ms is exactly 15 ticks and
// is taken.
TEST_F(LuxlabelTest, AnIntervalThePoolRefusesRaisesItsExceptionAndLeavesTwinkleOnWithoutATimer) {
    auto* label = new TLuxBaseLabel(form.get());
    label->SetTwinkleVisible(725);
    try {
        label->SetTwinkle(true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Interval not compatible with MinInterval property!");
    }
    // The exception comes after Twinkle is recorded, so the setting stays on although no timer was
    // obtained.
    EXPECT_TRUE(label->Twinkle());
    EXPECT_EQ(label->TwinkleTimer(), TLuxBaseLabel::TwinkleNoTimer);
    EXPECT_EQ(Pool()->GetCount(), 0);
    EXPECT_TRUE(label->TwinklePhaseVisible()) << "the text stays shown";
    // Setting it again changes nothing; switching it off and on with a good interval twinkles.
    label->SetTwinkleVisible(750);
    // Twinkle is already true, so this is no change and nothing is retried; only an off-then-on
    // cycle asks the pool again.
    label->SetTwinkle(true);
    EXPECT_EQ(label->TwinkleTimer(), TLuxBaseLabel::TwinkleNoTimer);
    label->SetTwinkle(false);
    EXPECT_FALSE(label->Twinkle());
    label->SetTwinkle(true);
    EXPECT_TRUE(label->Twinkle());
    EXPECT_EQ(LuxApplication->GetTimer(label->TwinkleTimer())->Interval(), 750);
}

TEST_F(LuxlabelTest, WithoutAFreeTimerSlotTwinkleStaysSetAndTheLabelDoesNotBlink) {
    std::vector<WORD> idents;
    // 250 timers fill every slot in the ident range, so the label's request below finds none;
    // unlike a bad interval, this raises no exception.
    for (int i = 0; i < 250; ++i) idents.push_back(LuxApplication->AddTimerExt(50, -1, false, nullptr));
    auto* label = new TLuxLabel(form.get());
    label->SetName("Freeze");
    label->SetTwinkle(true);
    EXPECT_TRUE(label->Twinkle()) << "the setting is kept";
    EXPECT_EQ(label->TwinkleTimer(), TLuxBaseLabel::TwinkleNoTimer);
    EXPECT_TRUE(label->TwinklePhaseVisible());

    // Saved now, the label still says it twinkles, and a copy read back asks for a timer again.
    TMemoryStream stream;
    // The saved stream keeps Twinkle true even though the label never got a timer.
    TWriter(&stream).WriteRootComponent(label);
    const TStreamedComponent parsed = ParseComponentStream(stream.DataString());
    EXPECT_TRUE(parsed.Writes("Twinkle"));
    // Freeing exactly one slot before reading back means the copy's Twinkle setter, run by the
    // reader, must land on that slot.
    LuxApplication->RemoveTimer(idents[3]);
    stream.SetPosition(0);
    std::unique_ptr<TLuxLabel> copy(new TLuxLabel(nullptr));
    TReader(&stream).ReadRootComponent(copy.get());
    EXPECT_TRUE(copy->Twinkle());
    EXPECT_EQ(copy->TwinkleTimer(), idents[3]);
    // The copy is freed before the label retries, returning idents[3] to the pool so the label can
    // be given the same slot.
    copy.reset();

    // Setting it again is no change; off and on again, with a slot free, it blinks.
    label->SetTwinkle(true);
    EXPECT_EQ(label->TwinkleTimer(), TLuxBaseLabel::TwinkleNoTimer);
    label->SetTwinkle(false);
    EXPECT_FALSE(label->Twinkle());
    label->SetTwinkle(true);
    EXPECT_TRUE(label->Twinkle());
    EXPECT_EQ(label->TwinkleTimer(), idents[3]);
    // The label goes before the filler timers are removed, so it returns its slot while the rest
    // of the range is still taken.
    delete label;
    for (WORD ident : idents) LuxApplication->RemoveTimer(ident);
}

TEST_F(LuxlabelTest, AFreedLabelGivesItsTimerBack) {
    auto* label = new TLuxBaseLabel(form.get());
    label->SetTwinkle(true);
    const WORD ident = label->TwinkleTimer();
    ASSERT_NE(LuxApplication->GetTimer(ident), nullptr);
    delete label;
    EXPECT_EQ(LuxApplication->GetTimer(ident), nullptr);
    // GetTimerIdent reports the next free slot as an offset from 0xFD00, so the freed ident minus
    // 0xFD00 is the slot offered next.
    EXPECT_EQ(LuxApplication->GetTimerIdent(), ident - 0xFD00) << "its slot is free again";
    // With its only timer gone the pool stops running.
    EXPECT_FALSE(Pool()->Active());
}

// --- Settings, options and the focus control ------------------------------------------------------

TEST_F(LuxlabelTest, OptionsGiveTheirDrawTextFlags) {
    // With no options the flag mask is 0; each option adds its own DrawText flag and the mask is
    // their union, 0xE000 for all three.
    TLuxBaseLabel label(nullptr);
    EXPECT_EQ(label.GetOptionsFlag(), 0u);
    label.SetOptions({loPathEllipsis});
    EXPECT_EQ(label.GetOptionsFlag(), 0x4000u);
    label.SetOptions({loPathEllipsis, loEndEllipsis, loEditControl});
    EXPECT_EQ(label.GetOptionsFlag(), 0xE000u);
}

// The label is not focusable itself; its accelerator moves focus to FocusControl, here edit, away
// from other.
TEST_F(LuxlabelTest, AltWithTheCaptionsAcceleratorFocusesTheFocusControl) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetTop(40);
    auto* label = new TLuxBaseLabel(form.get());
    label->SetParent(form.get());
    label->SetCaption("&Print");
    label->SetFocusControl(edit);
    form->Show();
    other->SetFocus();
    ASSERT_TRUE(form->ActiveControl() == other);

    // Perform returns 1 when a control handled the dialog character and 0 when none did.
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'q', 0), 0) << "not the accelerator";
    EXPECT_TRUE(form->ActiveControl() == other);
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'p', 0), 1);
    EXPECT_TRUE(form->ActiveControl() == edit);

    other->SetFocus();
    // With ShowAccelChar off the ampersand is drawn literally, so the caption has no accelerator
    // to match.
    label->SetShowAccelChar(false);
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'p', 0), 0) << "the ampersand is shown, no key handled";
    EXPECT_TRUE(form->ActiveControl() == other);

    label->SetShowAccelChar(true);
    label->SetEnabled(false);
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'p', 0), 0) << "a disabled label";
    label->SetEnabled(true);

    // A freed focus control is forgotten.
    delete edit;
    EXPECT_EQ(label->FocusControl(), nullptr);
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'p', 0), 0);
}

// --- Automatic size -------------------------------------------------------------------------------

TEST_F(LuxlabelTest, AutoSizeTakesTheCaptionsExtentWithTheBevelAndAMargin) {
    // Each case gives the caption, the bevel's border and inner space widths, the text actually
    // measured and the margin added to both width and height.
    struct TCase {
        const char* What;
        std::string Caption;
        int BorderWidth, BorderInnerWidth;
        std::string Measured; // what the extent is taken of
        int Margin;           // added each way: (bevel extent + 1) * 2
    };
    // Margins follow (extent + 1) * 2: a bevel extent of 0 gives 2 and an extent of 6 (3 + 3)
    // gives 14. Empty and lone-ampersand captions are measured as a blank, so the label keeps a
    // line's height.
    const TCase cases[] = {
        {"empty caption, no bevel: a blank", "", 0, 0, " ", 2},
        {"an ampersand alone is a blank too", "&", 0, 0, " ", 2},
        {"no bevel", "Hello", 0, 0, "Hello", 2},
        {"bevel extent 6", "Hello", 3, 3, "Hello", 14},
        {"the accelerator's ampersand takes no room", "&Hello", 3, 3, "Hello", 14},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The label is moved to (20,15) first so the test can show that auto-size changes only the
        // width and height.
        TLuxLabel* label = NewLabel(c.Caption, 20, 15);
        label->Bevel()->SetBorderWidth(c.BorderWidth);
        label->Bevel()->SetBorderSpace(c.BorderInnerWidth);
        const TSize text = Extent(label->Font(), c.Measured);
        EXPECT_EQ(label->Width(), text.cx + c.Margin);
        EXPECT_EQ(label->Height(), text.cy + c.Margin);
        EXPECT_EQ(label->Left(), 20) << "the label keeps its place";
        EXPECT_EQ(label->Top(), 15);
        delete label;
    }
}

TEST_F(LuxlabelTest, AutoSizeFollowsCaptionFontAndSwitch) {
    TLuxLabel* label = NewLabel("Hi");
    EXPECT_EQ(label->Width(), Extent(label->Font(), "Hi").cx + 2);
    label->SetCaption("Hello there");
    EXPECT_EQ(label->Width(), Extent(label->Font(), "Hello there").cx + 2);
    // A negative height asks for a character height of 20 pixels; the font change alone must set
    // off a new measure.
    label->Font()->SetHeight(-20);
    EXPECT_EQ(label->Height(), Extent(label->Font(), "Hello there").cy + 2);

    label->SetAutoSize(false);
    label->SetBounds(10, 10, 40, 12);
    label->SetCaption("A much longer caption");
    EXPECT_EQ(label->Width(), 40) << "without AutoSize the size stays";
    // Switching AutoSize back on measures at once, without waiting for another caption change.
    label->SetAutoSize(true);
    EXPECT_EQ(label->Width(), Extent(label->Font(), "A much longer caption").cx + 2);
}

TEST_F(LuxlabelTest, MultiLineAutoSizeWrapsInThePresentWidthAndNeverCreeps) {
    TLuxLabel* label = NewLabel("");
    label->Bevel()->SetBorderWidth(3);
    label->Bevel()->SetBorderSpace(3);
    // AutoSize is off while MultiLine and the width are set, so the 120 pixels stay as the
    // wrapping width when AutoSize comes back.
    label->SetAutoSize(false);
    label->SetMultiLine(true);
    label->SetWidth(120);
    label->SetCaption("Waiting for message queue to drain");
    label->SetAutoSize(true);
    const int width = label->Width();
    const int height = label->Height();
    // Lines wrap at the existing 120 pixels and the bevel margin, (3 + 3 + 1) * 2 = 14, is added
    // on top.
    EXPECT_LE(width, 120 + 14) << "lines as wide as the label, and the margin";
    EXPECT_GT(height, 2 * Extent(label->Font(), "W").cy) << "the caption wraps";
    // CorrectBounds measures again in the new width; the size has to be a fixed point and not grow
    // each time.
    for (int i = 0; i < 5; ++i) {
        label->CorrectBounds();
        EXPECT_EQ(label->Width(), width) << "measure " << i;
        EXPECT_EQ(label->Height(), height) << "measure " << i;
    }
    // Changes that measure again keep the width too.
    label->Bevel()->SetColor(0, clRed);
    label->SetAlignment(agCenter);
    label->SetOptions({loEndEllipsis});
    EXPECT_EQ(label->Width(), width);
}

TEST_F(LuxlabelTest, MultiLineAutoSizeWrapsInTheClientWidth) {
    // A caption one pixel narrower than the label fits on one line, and the label takes its size.
    TLuxLabel* label = NewLabel("");
    label->SetAutoSize(false);
    label->SetMultiLine(true);
    const TSize text = Extent(label->Font(), "one two");
    // text.cx + 1 is one pixel narrower than the auto-sized width text.cx + 2, yet the text still
    // fits the client width and stays on one line.
    label->SetWidth(text.cx + 1);
    label->SetCaption("one two");
    label->SetAutoSize(true);
    EXPECT_EQ(label->Width(), text.cx + 2);
    EXPECT_EQ(label->Height(), text.cy + 2) << "one line";
    label->CorrectBounds();
    EXPECT_EQ(label->Width(), text.cx + 2);

    auto* glyph = new TLuxGlyphLabel(form.get());
    glyph->SetParent(form.get());
    glyph->SetAutoSize(false);
    glyph->SetMultiLine(true);
    glyph->SetBounds(10, 60, text.cx + 1, 30);
    glyph->SetCaption("one two");
    glyph->SetAutoSize(true);
    // A glyph label with no image list still adds its alignment spacing to the width.
    EXPECT_EQ(glyph->Width(), text.cx + 2 + glyph->Alignment()->Spacing())
        << "the spacing is kept without a glyph";
    EXPECT_EQ(glyph->Height(), text.cy + 2) << "one line";
}

TEST_F(LuxlabelTest, MultiLineAutoSizeDoesNotWidenTheLabelAtEveryMeasure) {
    // Short words wrapped in the client width fill their lines to its edge; the margin the measure
    // adds would widen the label, and each measure again would let another word onto a line. The
    // label keeps the size it first took instead.
    const std::string caption = "a b c d e f g h i j k l m n o p q r s t u v w x y z";
    // Each border width is run once, both with and without a bevel margin around the wrapped text.
    for (int border : {0, 3}) {
        SCOPED_TRACE(border);
        TLuxLabel* label = NewLabel("");
        label->Bevel()->SetBorderWidth(border);
        label->SetAutoSize(false);
        label->SetMultiLine(true);
        label->SetWidth(46);
        label->SetCaption(caption);
        label->SetAutoSize(true);
        const int width = label->Width(), height = label->Height();
        // After wrapping the label may be narrower than 46 but never wider, margin included.
        EXPECT_LE(width, 46);
        EXPECT_GT(height, 3 * Extent(label->Font(), "a").cy) << "several lines";
        for (int i = 0; i < 8; ++i) {
            label->CorrectBounds();
            EXPECT_EQ(label->Width(), width) << "measure " << i;
            EXPECT_EQ(label->Height(), height) << "measure " << i;
        }
        delete label;
    }
}

TEST_F(LuxlabelTest, NothingIsMeasuredWhileTheFormIsLoading) {
    TLuxLabel* label = NewLabel("");
    const int blank = label->Width();
    // While the form loads, caption and bevel changes are stored but not measured, so the width
    // stays that of the empty caption.
    form->BeginLoading();
    label->SetCaption("Hello");
    label->Bevel()->SetBorderWidth(3);
    EXPECT_EQ(label->Width(), blank);
    form->EndLoading();
    // Once loading ends a single measure adds the margin for border width 3: (3 + 1) * 2 = 8.
    EXPECT_EQ(label->Width(), Extent(label->Font(), "Hello").cx + 8) << "measured once loaded";
}

// --- Rotation needs a TrueType font ---------------------------------------------------------------

TEST_F(LuxlabelTest, RotationSwitchesToArialAndAFontThatCannotRotateStopsIt) {
    TLuxLabel* label = NewLabel("Upright");
    label->Font()->SetName("MS Sans Serif");
    // The test needs a font that is not TrueType; LuxIsTrueTypeFont confirms it before the angle
    // is set.
    ASSERT_FALSE(LuxIsTrueTypeFont(label->Font()));
    // Setting an angle on a font that cannot rotate swaps in a TrueType face and clears
    // ParentFont, since the label now has a font of its own.
    label->FontFX()->SetAngle(90);
    EXPECT_EQ(label->Font()->Name(), "Arial");
    EXPECT_EQ(label->FontFX()->Angle(), 90);
    EXPECT_FALSE(label->ParentFont());
    const TSize upright = Extent(label->Font(), "Upright");
    // Turned by 90 degrees, width and height swap: the height follows the upright text width and
    // the width the line height, each within a pixel.
    EXPECT_NEAR(label->Height(), upright.cx + 2, 1) << "measured turned";
    EXPECT_NEAR(label->Width(), upright.cy + 2, 1);

    // Going back to a font that cannot rotate drops the angle to 0 instead of changing the face
    // again, and the label is measured upright.
    label->Font()->SetName("MS Sans Serif");
    EXPECT_EQ(label->FontFX()->Angle(), 0);
    EXPECT_EQ(label->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(label->Width(), Extent(label->Font(), "Upright").cx + 2) << "measured upright again";

    // A TrueType font rotates as it is.
    label->Font()->SetName("Arial");
    label->FontFX()->SetAngle(45);
    EXPECT_EQ(label->Font()->Name(), "Arial");
    EXPECT_EQ(label->FontFX()->Angle(), 45);
}

// --- Painting -------------------------------------------------------------------------------------

TEST_F(LuxlabelTest, TwinklingHidesTheTextButNotTheBevelAndShowsItAgainWhenSwitchedOff) {
    // The inner lowered bevel paints clBtnShadow pixels that can be counted apart from the red
    // text.
    TLuxLabel* label = NewLabel("Blink");
    label->Font()->SetColor(clRed);
    label->Bevel()->SetBevelStyleInner(bvLowered);
    label->Bevel()->SetWidthInner(2);
    label->SetTwinkle(true);
    TLuxTimerItem* item = LuxApplication->GetTimer(label->TwinkleTimer());
    ASSERT_NE(item, nullptr);

    auto visible = Shot(label);
    EXPECT_GT(Count(*visible, clRed), 0);
    EXPECT_GT(Count(*visible, clBtnShadow), 0);

    // One Timer call moves to the hidden phase; with no TwinkleColor the text is not drawn at all
    // while the bevel still is.
    item->Timer();
    auto hidden = Shot(label);
    EXPECT_EQ(Count(*hidden, clRed), 0) << "no TwinkleColor: no text";
    EXPECT_EQ(Count(*hidden, clBtnShadow), Count(*visible, clBtnShadow)) << "the bevel stays";

    // Setting TwinkleColor during the hidden phase draws the same glyphs in blue, so the blue
    // count equals the red count seen before.
    label->SetTwinkleColor(clBlue);
    auto coloured = Shot(label);
    EXPECT_EQ(Count(*coloured, clBlue), Count(*visible, clRed)) << "the text in TwinkleColor";

    // Switching off repaints the text in its own colour, whatever the phase was.
    label->SetTwinkle(false);
    auto shown = Shot(label);
    EXPECT_EQ(Count(*shown, clRed), Count(*visible, clRed));
}

TEST_F(LuxlabelTest, BorderRingsArePaintedOnlyOnAnOpaqueLabel) {
    TLuxLabel* label = NewLabel("");
    label->SetAutoSize(false);
    // 8 by 6 with a 2-pixel border leaves a 4 by 2 inside, the BB block in the middle of the
    // opaque picture.
    label->SetBounds(10, 10, 8, 6);
    label->SetColor(clBlue);
    label->Bevel()->SetBorderWidth(2);
    label->Bevel()->SetColor(0, clRed);
    EXPECT_EQ(Picture(*Shot(label)),
              Rows({"........", "........", "........", "........", "........", "........"}))
        << "transparent: the rings leave the form showing";

    // Only an opaque label paints its border rings and its blue fill.
    label->SetTransparent(false);
    EXPECT_EQ(Picture(*Shot(label)),
              Rows({"RRRRRRRR", "RRRRRRRR", "RRBBBBRR", "RRBBBBRR", "RRRRRRRR", "RRRRRRRR"}));

    // A border in the label's own colour is left to the fill.
    label->Bevel()->SetColor(0, clBlue);
    EXPECT_EQ(Picture(*Shot(label)),
              Rows({"BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB"}));
}

TEST_F(LuxlabelTest, AMultiLineBlockIsPlacedByItsAlignment) {
    TLuxLabel* label = NewLabel("");
    label->SetAutoSize(false);
    label->SetMultiLine(true);
    label->SetBounds(10, 10, 120, 90);
    label->Font()->SetColor(clRed);
    label->SetCaption("one two three four five");
    // The height of "W" stands for one line of text in the checks below.
    const int line = Extent(label->Font(), "W").cy;

    auto topLeft = Shot(label);
    const TRect tl = Box(*topLeft, clRed);
    ASSERT_GT(tl.Width(), 0);
    EXPECT_GT(tl.Height(), line) << "more than one line";
    // Top-left alignment puts the block within three pixels of the left edge and its first line
    // within a line of the top.
    EXPECT_LT(tl.Left, 3);
    EXPECT_LT(tl.Top, line);

    label->SetAlignment(agBottomRight);
    auto bottomRight = Shot(label);
    const TRect br = Box(*bottomRight, clRed);
    EXPECT_EQ(br.Height(), tl.Height()) << "the same lines";
    // Bottom-right alignment moves the whole block: its right edge within 4 pixels of 120 and its
    // last line reaching the bottom half-line.
    EXPECT_GT(br.Right, 120 - 4);
    EXPECT_GT(br.Bottom, 90 - line / 2) << "the block's last line at the bottom";
    EXPECT_GT(br.Top, 90 - tl.Height() - line);

    label->SetAlignment(agCenter);
    const TRect c = Box(*Shot(label), clRed);
    // Centred as a block: the middle of the red box sits within half a line plus one of 45, half
    // of the 90-pixel height.
    EXPECT_NEAR(c.Top + c.Height() / 2, 45, line / 2 + 1) << "centred as a block";
}

TEST_F(LuxlabelTest, ASingleLineLabelWithoutAutoSizeDrawsOneLine) {
    TLuxLabel* label = NewLabel("");
    label->SetAutoSize(false);
    // 40 pixels cannot hold the whole caption, but without MultiLine the label does not wrap and
    // draws only one line.
    label->SetBounds(10, 10, 40, 60);
    label->Font()->SetColor(clRed);
    label->SetCaption("one two three four five");
    const TRect r = Box(*Shot(label), clRed);
    EXPECT_LE(r.Height(), Extent(label->Font(), "W").cy);
}

// --- Streaming ------------------------------------------------------------------------------------

TEST_F(LuxlabelTest, PublishedPropertiesGoThroughTheFiler) {
    auto* label = new TLuxLabel(form.get());
    label->SetName("Address");
    label->SetBounds(7, 8, 50, 20);
    // AutoSize is turned off first so the bounds set above survive the caption change and can be
    // compared after reading.
    label->SetAutoSize(false);
    label->SetCaption("10.0.0.1");
    label->SetAlignment(agCenter);
    label->SetMultiLine(true);
    label->SetOptions({loEndEllipsis});
    label->SetTwinkleVisible(500);
    label->SetTwinkleColor(clRed);
    label->SetShowAccelChar(false);
    label->SetTransparent(false);
    label->SetHint("IP Address");
    label->Font()->SetColor(clLime);
    label->Font()->SetStyle({fsBold});
    label->Bevel()->SetBevelStyleInner(bvLowered);
    label->Bevel()->SetWidthInner(2);
    label->Bevel()->SetWidthOuter(0);
    label->FontFX()->SetTracing(2);

    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(label);
    stream.SetPosition(0);
    // The copy has no owner or parent; it is read from the stream alone and compared field by
    // field.
    std::unique_ptr<TLuxLabel> copy(new TLuxLabel(nullptr));
    TReader(&stream).ReadRootComponent(copy.get());

    EXPECT_EQ(copy->Name(), "Address");
    EXPECT_EQ(copy->BoundsRect(), label->BoundsRect());
    EXPECT_FALSE(copy->AutoSize());
    EXPECT_EQ(copy->Caption(), "10.0.0.1");
    EXPECT_EQ(copy->Alignment(), agCenter);
    EXPECT_TRUE(copy->MultiLine());
    EXPECT_EQ(copy->Options(), TLuxLabelOptions{loEndEllipsis});
    EXPECT_EQ(copy->TwinkleVisible(), 500);
    EXPECT_EQ(copy->TwinkleColor(), clRed);
    EXPECT_FALSE(copy->ShowAccelChar());
    EXPECT_FALSE(copy->Transparent());
    EXPECT_EQ(copy->Hint(), "IP Address");
    EXPECT_EQ(copy->Font()->Color(), clLime);
    EXPECT_EQ(copy->Font()->Style(), TFontStyles{fsBold});
    // Setting the font's colour and style clears ParentFont, and the cleared flag is streamed.
    EXPECT_FALSE(copy->ParentFont());
    EXPECT_EQ(copy->Bevel()->StyleInner(), bvLowered);
    EXPECT_EQ(copy->Bevel()->WidthInner(), 2);
    EXPECT_EQ(copy->Bevel()->WidthOuter(), 0);
    // Extent is not set directly; it comes out as 2 from the bevel widths read back.
    EXPECT_EQ(copy->Bevel()->Extent(), 2);
    EXPECT_EQ(copy->FontFX()->Tracing(), 2);
}

// An alignment outside the type (its draw flags come from a table of nine) is refused as a damaged
// value: the label keeps its own and paints as before.
TEST_F(LuxlabelTest, AnAlignmentOutsideItsTypeIsRefusedAndTheLabelStillPaints) {
    TLuxLabel written(nullptr);
    written.SetCaption("Text");
    written.SetAlignment(agCenter);
    TMemoryStream out;
    TWriter(&out).WriteRootComponent(&written);
    const TStreamedComponent parsed = ParseComponentStream(out.DataString());
    // Three values outside the alignment type are written into a copy of the parsed stream in
    // place of the valid one.
    for (const std::int64_t alignment :
         {std::int64_t{13107712}, std::int64_t{-1}, std::int64_t{agBottomRight + 1}}) {
        TStreamedComponent patched = parsed;
        for (auto& [name, value] : patched.Properties)
            if (name == "Alignment") value = FilerInteger(alignment);
        TLuxLabel* label = NewLabel("Label");
        // agBottomRight is set before reading, so after the refused value the label can be seen to
        // keep it.
        label->SetAlignment(agBottomRight);
        TMemoryStream in(ComponentStreamBytes(patched));
        try {
            TReader(&in).ReadRootComponent(label);
            ADD_FAILURE() << alignment << " was taken";
            return;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, "Invalid property value") << alignment;
        }
        EXPECT_EQ(label->Alignment(), agBottomRight) << alignment;
        // A picture can still be taken, so the label paints with the alignment it kept.
        EXPECT_NE(Shot(label), nullptr);
        delete label;
    }
}

// --- The glyph label ------------------------------------------------------------------------------

namespace {

// A red picture whose bottom-left pixel, the transparent colour, is yellow.
std::unique_ptr<TBitmap> RedGlyph(int Width, int Height) {
    // The whole bitmap is red except its bottom-left pixel, which is the yellow of the form.
    auto b = std::make_unique<TBitmap>();
    b->SetSize(Width, Height);
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect(TRect(0, 0, Width, Height));
    b->Canvas()->SetPixels(0, Height - 1, clYellow);
    return b;
}

} // namespace

TEST_F(LuxlabelTest, AGlyphLabelSizesAndPaintsItsTextBesideTheGlyph) {
    auto* list = new TLuxBitmapList(form.get());
    // Add(nullptr) makes an empty item, which then takes a copy of the 8 by 24 red glyph.
    list->Add(nullptr);
    list->Items(0)->SetBitmap(RedGlyph(8, 24).get());
    auto* label = new TLuxGlyphLabel(form.get());
    label->SetBounds(10, 10, 30, 30);
    label->SetParent(form.get());
    label->Font()->SetColor(clBlue);
    label->SetCaption("Hi");
    const TSize text = Extent(label->Font(), "Hi");
    // Without a list the width is text, the 2-pixel margin and a spacing of 2.
    EXPECT_EQ(label->Width(), text.cx + 2 + 2) << "the spacing is kept without a glyph";
    label->SetImageList(list);
    // With the 8-pixel glyph the width is text + 2 + 8 + 2; the height is the taller of the text
    // with its margin and the 24-pixel glyph.
    EXPECT_EQ(label->Width(), text.cx + 2 + 8 + 2) << "text, margin, glyph and spacing side by side";
    EXPECT_EQ(label->Height(), std::max(text.cy + 2, 24));

    auto shot = Shot(label);
    const TRect glyph = Box(*shot, clRed), letters = Box(*shot, clBlue);
    ASSERT_GT(glyph.Width(), 0);
    ASSERT_GT(letters.Width(), 0);
    // The glyph starts at the label's left edge, with the text after it.
    EXPECT_EQ(glyph.Left, 0);
    EXPECT_LE(glyph.Right, letters.Left) << "the text to the right of the glyph";

    // Stacked: the text above the glyph.
    label->Alignment()->SetAlignText2Glyph(taTop);
    // Stacked, the heights add up: text + 2, glyph 24 and spacing 2.
    EXPECT_EQ(label->Height(), text.cy + 2 + 24 + 2);
    auto stacked = Shot(label);
    EXPECT_LE(Box(*stacked, clBlue).Bottom, Box(*stacked, clRed).Top);

    // A freed list leaves the label without a glyph.
    delete list;
    EXPECT_EQ(label->ImageList(), nullptr);
    EXPECT_EQ(Count(*Shot(label), clRed), 0);
}

TEST_F(LuxlabelTest, AMultiLineGlyphLabelWrapsInsideItsWidthAndNeverCreeps) {
    // On the left of its window with a bevel of extent 6, as the front panel's message label.
    auto* label = new TLuxGlyphLabel(form.get());
    label->SetAutoSize(false);
    // alLeft makes the height follow the form's client height while AutoSize only decides the
    // width, which starts at 169.
    label->SetAlign(alLeft);
    label->SetWidth(169);
    label->SetParent(form.get());
    label->SetMultiLine(true);
    label->Bevel()->SetBorderWidth(3);
    label->Bevel()->SetBorderSpace(3);
    label->SetCaption("A message from the switcher that runs over several lines of the window");
    label->SetAutoSize(true);
    for (const char* caption : {"A message from the switcher that runs over several lines of the window",
                                "Waiting for message queue to drain", "ERROR: !ERR_SYNTAX unknown command"}) {
        SCOPED_TRACE(caption);
        label->SetCaption(caption);
        EXPECT_LE(label->Width(), 169);
        EXPECT_EQ(label->Height(), form->ClientHeight()) << "aligned to the left edge";
        const int width = label->Width();
        // Measuring again with the width already taken must keep it, for each caption.
        for (int i = 0; i < 3; ++i) {
            label->CorrectBounds();
            EXPECT_EQ(label->Width(), width) << "measure " << i;
        }
    }
    // A word wider than the label widens it to that word, once.
    label->SetCaption("Unbreakable_word_wider_than_the_label_as_it_stands_now");
    const int width = label->Width();
    // A word with no break point cannot wrap, so the label grows past the word's extent once and
    // then stays at that width.
    EXPECT_GT(width, Extent(label->Font(), "Unbreakable_word_wider_than_the_label_as_it_stands_now").cx);
    label->CorrectBounds();
    EXPECT_EQ(label->Width(), width);
}

TEST_F(LuxlabelTest, AGlyphLabelOnTheGlobalContainersListStreamsAsTheInternalIdent) {
    // The glyph comes from the global container's own list, not from a list owned by the form.
    LuxContainer->BitmapList()->Add(nullptr);
    LuxContainer->BitmapList()->Items(0)->SetBitmap(RedGlyph(4, 4).get());
    auto* label = new TLuxGlyphLabel(form.get());
    label->SetName("Message");
    label->SetCaption("Hello");
    label->SetMultiLine(true);
    label->SetImageList(LuxContainer->BitmapList());
    label->Alignment()->SetSpacing(5);
    label->Font3D()->SetStyle(tdRaised);
    label->Bevel()->SetBorderWidth(3);

    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(label);
    const std::string bytes = stream.DataString();
    // A list belonging to the global container is written as marker strings instead of an
    // ImageList reference, so no ImageList property appears.
    EXPECT_NE(bytes.find("Internal"), std::string::npos);
    EXPECT_NE(bytes.find("LUXBML30"), std::string::npos);
    EXPECT_EQ(bytes.find("ImageList"), std::string::npos) << "a global list is not a reference";

    TMemoryStream in(bytes);
    std::unique_ptr<TLuxGlyphLabel> copy(new TLuxGlyphLabel(nullptr));
    TReader(&in).ReadRootComponent(copy.get());
    // Reading the markers back hands the copy the same global list again.
    EXPECT_EQ(copy->ImageList(), LuxContainer->BitmapList());
    EXPECT_EQ(copy->Caption(), "Hello");
    EXPECT_TRUE(copy->MultiLine());
    EXPECT_EQ(copy->Alignment()->Spacing(), 5);
    EXPECT_EQ(copy->Font3D()->Style(), tdRaised);
    EXPECT_EQ(copy->Bevel()->BorderWidth(), 3);
    // The same width shows that the copy measures its caption, spacing, 3D font and bevel the same
    // way as the original.
    EXPECT_EQ(copy->Width(), label->Width());
}

TEST_F(LuxlabelTest, ASnapshotOfABevelledLabelInsideAPanelEqualsTheScreen) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetCaption("");
    // The panel is placed away from the form's origin so that the label paints at an offset in
    // device coordinates.
    panel->SetBounds(60, 45, 130, 70);
    auto* label = new TLuxLabel(form.get());
    label->SetParent(panel);
    label->SetBounds(4, 4, 100, 30);
    label->SetAutoSize(false);
    label->SetCaption("Wide text");
    label->Font()->SetColor(clRed);
    label->Bevel()->SetBevelStyleInner(bvLowered);
    label->Bevel()->SetWidthInner(2);

    // What the panel's window shows.
    panel->Update();
    TBitmap screen;
    screen.SetSize(panel->Width(), panel->Height());
    // The window's device context gives what is actually on screen, as opposed to what PaintTo
    // draws.
    HDC dc = GetDC(panel->Handle());
    BitBlt(screen.Canvas()->Handle(), 0, 0, panel->Width(), panel->Height(), dc, 0, 0, SRCCOPY);
    ReleaseDC(panel->Handle(), dc);
    ASSERT_GT(Count(screen, clRed), 0) << "the text is on the screen";

    // The panel is parented to the form, so its BoundsRect is in form coordinates as Shot expects.
    auto snapshot = Shot(panel);
    EXPECT_EQ(Count(*snapshot, clRed), Count(screen, clRed)) << "the text is in the snapshot";
    // Every pixel is compared, not only the red ones, so bevel and background have to match as
    // well.
    int differ = 0;
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x)
            if (ColorToRGB(snapshot->Canvas()->Pixels(x, y)) != ColorToRGB(screen.Canvas()->Pixels(x, y)))
                ++differ;
    EXPECT_EQ(differ, 0);
}
