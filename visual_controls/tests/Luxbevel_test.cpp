/*
 * Checks TLuxBevel and TLuxSimpleBevel. It covers how each mode, style and width adds up to an
 * extent and an inner rectangle, and what PaintBevel draws pixel by pixel. It also covers which
 * setters notify, how widths are clamped, how the shadow style is kept paired between inner and
 * outer, Assign, requests for a new window, and the published property table. PaintOn blanks a
 * bitmap and returns the rectangle PaintBevel leaves, so the inset and the drawing are checked
 * together.
 */
#include "visual_controls/Luxbevel.h"

#include "platform/ui/TypInfo.h"

#include "visual_controls/tests/support/LetterPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Paints bevel into a w x h blank bitmap and answers the rectangle left inside.
TRect PaintOn(TBitmap& b, TLuxBevel& bevel, int w, int h, bool borderTransparent = false) {
    // Untouched pixels then read as '.' in Picture, as the never-changed bevel shows.
    Blank(b, w, h);
    return bevel.PaintBevel(b.Canvas(), Rect(0, 0, w, h), borderTransparent);
}

struct TChangeCounter : TObject {
    int Changes = 0;
    void Changed(TObject*) { ++Changes; }
};

} // namespace

TEST(Luxbevel, ExtentsAndInnerRectangles) {
    // extent is the inset on the left and top, far the inset on the right and bottom, and inside
    // is ClientRect of (0,0,20,10) as left, top, right, bottom. For example, rings 3 and 3 inset 6
    // on all sides, giving (6,6,14,4); a shadow with outer width 3 gives 1 near and 4 far, giving
    // (1,1,16,6).
    const struct {
        const char* name;
        void (*setup)(TLuxBevel&);
        int extent, far;
        TRect inside; // of (0, 0, 20, 10)
    } cases[] = {
        {"rings only",
         [](TLuxBevel& v) {
             v.SetBorderWidth(3);
             v.SetBorderSpace(3);
         },
         6, 6, Rect(6, 6, 14, 4)},
        {"lowered inner 2, outer 0",
         [](TLuxBevel& v) {
             v.SetBevelStyleInner(bvLowered);
             v.SetWidthInner(2);
             v.SetWidthOuter(0);
         },
         2, 2, Rect(2, 2, 18, 8)},
        {"frames count one more",
         [](TLuxBevel& v) {
             v.SetBevelStyleOuter(bvFrameRaised);
             v.SetBevelStyleInner(bvRaised);
             v.SetBorderWidth(1);
         },
         4, 4, Rect(4, 4, 16, 6)},
        {"shadow",
         [](TLuxBevel& v) {
             v.SetBevelStyleOuter(bvShadow);
             v.SetWidthInner(1);
             v.SetWidthOuter(3);
         },
         1, 4, Rect(1, 1, 16, 6)},
        {"standard",
         [](TLuxBevel& v) {
             v.SetMode(bmStandard);
             v.SetStyle(lsLowered);
             v.SetBorderSpace(1);
         },
         3, 3, Rect(3, 3, 17, 7)},
        {"edge",
         [](TLuxBevel& v) {
             v.SetMode(bmEdge);
             v.SetBorderSides(TLuxFrameSides{fsLeft});
         },
         2, 2, Rect(2, 2, 18, 8)},
        {"edge without sides",
         [](TLuxBevel& v) {
             v.SetMode(bmEdge);
             v.SetBorderSides({});
             v.SetBorderSpace(1);
         },
         1, 1, Rect(1, 1, 19, 9)},
        {"windows",
         [](TLuxBevel& v) {
             v.SetMode(bmWindows);
             v.SetBorderSpace(1);
         },
         3, 3, Rect(3, 3, 17, 7)},
        {"windows shown by the window",
         [](TLuxBevel& v) {
             v.SetWindowsStyleSupport(true);
             v.SetMode(bmWindows);
             v.SetBorderSpace(1);
         },
         0, 0, Rect(0, 0, 20, 10)},
    };
    for (const auto& c : cases) {
        TLuxBevel v;
        c.setup(v);
        EXPECT_EQ(v.Extent(), c.extent) << c.name;
        // GetBevelExtend matches Extent in every case.
        EXPECT_EQ(v.GetBevelExtend(), c.extent) << c.name;
        EXPECT_EQ(v.FarExtent(), c.far) << c.name;
        EXPECT_EQ(v.ClientRect(Rect(0, 0, 20, 10)), c.inside) << c.name;
        TBitmap b;
        // The rectangle PaintBevel returns matches ClientRect.
        EXPECT_EQ(PaintOn(b, v, 20, 10), c.inside) << c.name;
    }
}

TEST(Luxbevel, PaintsCustomFrames) {
    // The address label's frame: a lowered inner bevel two pixels wide.
    TLuxBevel lowered;
    lowered.SetBevelStyleInner(bvLowered);
    lowered.SetWidthInner(2);
    lowered.SetWidthOuter(0);
    TBitmap b;
    // An inset of 2 on an 8x7 bitmap leaves (2,2,6,5).
    EXPECT_EQ(PaintOn(b, lowered, 8, 7), Rect(2, 2, 6, 5));
    EXPECT_EQ(Picture(b),
              Rows({"SSSSSSSL", "SSSSSSLL", "SS....LL", "SS....LL", "SS....LL", "SSLLLLLL", "SLLLLLLL"}));

    // Outer bevel, border ring, inner bevel and inner ring from the outside in.
    TLuxBevel full;
    full.SetBevelStyleOuter(bvRaised);
    full.SetBevelStyleInner(bvLowered);
    full.SetBorderWidth(1);
    full.SetBorderSpace(1);
    full.SetColor(0, clRed);
    // Four one-pixel layers inset 4 from each side, so 9x9 leaves the single pixel (4,4,5,5).
    EXPECT_EQ(PaintOn(b, full, 9, 9), Rect(4, 4, 5, 5));
    EXPECT_EQ(Picture(b), Rows({"LLLLLLLLS", "LRRRRRRRS", "LRSSSSLRS", "LRSRRRLRS", "LRSR.RLRS", "LRSRRRLRS",
                                "LRSLLLLRS", "LRRRRRRRS", "LSSSSSSSS"}));

    // Transparent rings: nothing painted, the text inset by 6.
    TLuxBevel rings;
    rings.SetBorderWidth(3);
    rings.SetBorderSpace(3);
    // With borderTransparent the rings still inset by 6 but paint nothing.
    EXPECT_EQ(PaintOn(b, rings, 14, 13, true), Rect(6, 6, 8, 7));
    EXPECT_EQ(Picture(b).find_first_not_of(".\n"), std::string::npos);

    TLuxBevel shadow;
    shadow.SetBevelStyleOuter(bvShadow);
    shadow.SetWidthInner(1);
    shadow.SetWidthOuter(3);
    shadow.SetColor(0, clRed);
    shadow.SetColor(1, clWhite);
    shadow.SetColor(2, clBlack);
    // Inner width 1 insets every side, and the outer shadow of 3 only the right and bottom: 9 - 1
    // - 3 = 5 and 8 - 1 - 3 = 4.
    EXPECT_EQ(PaintOn(b, shadow, 9, 8), Rect(1, 1, 5, 4));
    EXPECT_EQ(Picture(b), Rows({"LLLLLLRRR", "L....LRRR", "L....LRRR", "L....LKKK", "LLLLLLKKK", "RRRKKKKKK",
                                "RRRKKKKKK", "RRRKKKKKK"}));

    // An edge on the left only still insets on every side.
    TLuxBevel edge;
    edge.SetMode(bmEdge);
    edge.SetEdgeStyle(etSunken);
    edge.SetBorderSides(TLuxFrameSides{fsLeft});
    EXPECT_EQ(PaintOn(b, edge, 5, 4), Rect(2, 2, 3, 2));
    EXPECT_EQ(Picture(b), Rows({"SK...", "SK...", "SK...", "SK..."}));

    // Never changed: extent 0, nothing painted.
    TLuxBevel fresh;
    // A fresh bevel insets by 0 and paints nothing.
    EXPECT_EQ(PaintOn(b, fresh, 5, 4), Rect(0, 0, 5, 4));
    EXPECT_EQ(Picture(b), Rows({".....", ".....", ".....", "....."}));
}

TEST(Luxbevel, SettersNotifyAndKeepTheShadowPaired) {
    TLuxBevel v;
    TChangeCounter counter;
    v.OnChange = TNotifyEvent::Bind<&TChangeCounter::Changed>(&counter);

    // Setting a shadow on one side puts a shadow on the other. A non-shadow on one side while the
    // other is a shadow clears the other to bvNone. Each of the four calls notifies once.
    v.SetBevelStyleOuter(bvShadow);
    EXPECT_EQ(v.StyleInner(), bvShadow);
    v.SetBevelStyleInner(bvRaised);
    EXPECT_EQ(v.StyleOuter(), bvNone);
    EXPECT_EQ(v.StyleInner(), bvRaised);
    v.SetBevelStyleInner(bvShadow);
    v.SetBevelStyleOuter(bvLowered);
    EXPECT_EQ(v.StyleInner(), bvNone);
    EXPECT_EQ(counter.Changes, 4);

    counter.Changes = 0;
    // A standard style set outside standard mode is silent; switching the mode and then the style
    // notifies twice.
    v.SetStyle(lsRaised);
    EXPECT_EQ(counter.Changes, 0) << "standard style outside standard mode";
    v.SetMode(bmStandard);
    v.SetStyle(lsSingle);
    EXPECT_EQ(counter.Changes, 2);
    v.SetMode(bmStandard);
    v.SetColor(1, v.LightColor());
    EXPECT_EQ(counter.Changes, 2) << "unchanged values are quiet";
    // Index 7 sets no colour but still notifies.
    v.SetColor(7, clRed);
    EXPECT_EQ(counter.Changes, 3) << "an unknown colour index only notifies";

    // Widths outside their ranges are clamped.
    v.SetWidthInner(80);
    v.SetWidthOuter(-4);
    v.SetBorderWidth(300);
    v.SetBorderSpace(-1);
    EXPECT_EQ(v.WidthInner(), 50);
    EXPECT_EQ(v.WidthOuter(), 0);
    EXPECT_EQ(v.BorderWidth(), 255);
    EXPECT_EQ(v.BorderInnerWidth(), 0);

    TLuxBevel copy;
    TChangeCounter copied;
    copy.OnChange = TNotifyEvent::Bind<&TChangeCounter::Changed>(&copied);
    v.SetWindowsStyleSupport(true);
    // Assign copies every setting with a single notification.
    copy.Assign(&v);
    EXPECT_EQ(copied.Changes, 1);
    EXPECT_EQ(copy.Mode(), bmStandard);
    EXPECT_EQ(copy.StandardStyle(), lsSingle);
    EXPECT_EQ(copy.StyleOuter(), bvLowered);
    EXPECT_EQ(copy.WidthInner(), 50);
    EXPECT_EQ(copy.BorderWidth(), 255);
    EXPECT_TRUE(copy.WindowsStyleSupport());
    EXPECT_EQ(copy.Extent(), 1);
    EXPECT_EQ(copy.GetSetStr(), "{Standard style}");

    // Switching to or from the client-edge look asks for a new window once.
    EXPECT_FALSE(copy.GetRecreateWnd());
    copy.SetMode(bmWindows);
    EXPECT_TRUE(copy.GetRecreateWnd());
    EXPECT_TRUE(copy.GetRecreateWnd()) << "still the client-edge look";
    copy.SetMode(bmEdge);
    EXPECT_TRUE(copy.GetRecreateWnd());
    EXPECT_FALSE(copy.GetRecreateWnd());
    EXPECT_EQ(copy.GetSetStr(), "{Etged style}");
}

// Defaults are black, width 2 and normal style; colour indices 0, 1 and 2 set light, shadow and
// colour, and the width is clamped to 50.
TEST(Luxbevel, SimpleBevelSettings) {
    TLuxSimpleBevel s;
    EXPECT_EQ(s.Color(), clBlack);
    EXPECT_EQ(s.Width(), 2);
    EXPECT_EQ(s.Style(), sbNormal);
    EXPECT_EQ(s.GetSetStr(), "{Normal}");
    s.SetColor(0, clRed);
    s.SetColor(1, clBlue);
    s.SetColor(2, clLime);
    EXPECT_EQ(s.LightColor(), clRed);
    EXPECT_EQ(s.ShadowColor(), clBlue);
    EXPECT_EQ(s.Color(), clLime);
    s.SetWidth(99);
    EXPECT_EQ(s.Width(), 50);
    s.SetStyle(sbOffset);
    TLuxSimpleBevel copy;
    TChangeCounter counter;
    copy.OnChange = TNotifyEvent::Bind<&TChangeCounter::Changed>(&counter);
    copy.Assign(&s);
    EXPECT_EQ(counter.Changes, 1);
    EXPECT_EQ(copy.LightColor(), clRed);
    EXPECT_EQ(copy.Color(), clLime);
    EXPECT_EQ(copy.Width(), 50);
    EXPECT_EQ(copy.GetSetStr(), "{Offset}");
}

TEST(Luxbevel, PublishedSettings) {
    TLuxBevel v;
    std::string names;
    // A '*' marks a property with no default; only Mode has none.
    for (const TPropInfo* p : GetPropList(&v)) names += p->Name + (p->Default ? "" : "*") + " ";
    EXPECT_EQ(names, "StyleInner StyleOuter WidthInner WidthOuter BorderColor BorderSides BorderWidth "
                     "BorderInnerWidth EdgeStyle LightColor Mode* ShadowColor StandardStyle ");
    // Written through the table, the values go through the setters.
    GetPropInfo(&v, "StyleOuter")->SetOrd(&v, bvShadow);
    EXPECT_EQ(v.StyleInner(), bvShadow);
    GetPropInfo(&v, "WidthOuter")->SetOrd(&v, 99);
    EXPECT_EQ(v.WidthOuter(), 50);
    // A new bevel's BorderSides equals its published default.
    EXPECT_EQ(GetPropInfo(&v, "BorderSides")->GetOrd(&v), *GetPropInfo(&v, "BorderSides")->Default);

    TLuxSimpleBevel s;
    GetPropInfo(&s, "Color")->SetOrd(&s, clRed);
    EXPECT_EQ(s.Color(), clRed);
    // The simple bevel publishes five properties.
    EXPECT_EQ(GetPropList(&s).size(), 5u);
}
