// The frame painters, through Luxutils alone: their enumerations are Luxgraph's.
#include "visual_controls/Luxutils.h"

#include "visual_controls/tests/support/LetterPicture.h"

#include <gtest/gtest.h>

#include <string>

// Paints frame styles onto small blank bitmaps and checks three things for each case: the
// painter's return value, the rectangle it shrinks in place to the area left inside the frame, and
// a picture of the pixels. The picture has one letter per pixel, with '.' for a pixel left
// untouched. Every case starts from a freshly blanked bitmap and a full rectangle, so no case can
// affect another. The last test covers rectangles that are already empty or inverted.
TEST(LuxutilsFrames, Frame3DPaintsEachStyleInsideTheRectangle) {
    // A row whose painted flag is false expects a false return, the rectangle left at the full
    // 0,0,8,7 and no pixel changed: bvNone, bvShadow, and any style with width 0. Otherwise the
    // rectangle moves in by the width on each side, e.g. bvLowered with width 1 turns 0,0,8,7 into
    // 1,1,7,6.
    const struct {
        TLuxBevelStyle style;
        int width;
        bool painted;
        TRect inside;
        std::string picture;
    } cases[] = {
        {bvLowered, 1, true, Rect(1, 1, 7, 6),
         Rows({"SSSSSSSL", "S......L", "S......L", "S......L", "S......L", "S......L", "SLLLLLLL"})},
        // Two pixels wide on every side; the corners step along the diagonal.
        {bvLowered, 2, true, Rect(2, 2, 6, 5),
         Rows({"SSSSSSSL", "SSSSSSLL", "SS....LL", "SS....LL", "SS....LL", "SSLLLLLL", "SLLLLLLL"})},
        {bvRaised, 2, true, Rect(2, 2, 6, 5),
         Rows({"LLLLLLLS", "LLLLLLSS", "LL....SS", "LL....SS", "LL....SS", "LLSSSSSS", "LSSSSSSS"})},
        {bvNormal, 1, true, Rect(1, 1, 7, 6),
         Rows({"KKKKKKKK", "K......K", "K......K", "K......K", "K......K", "K......K", "KKKKKKKK"})},
        // The etched frame: one pixel more than its width.
        {bvFrameLowered, 1, true, Rect(2, 2, 6, 5),
         Rows({"SSSSSSS.", "SLLLLLSL", "SL....SL", "SL....SL", "SL....SL", "SSSSSSSL", ".LLLLLLL"})},
        {bvFrameRaised, 1, true, Rect(2, 2, 6, 5),
         Rows({"LLLLLLL.", "LSSSSSLS", "LS....LS", "LS....LS", "LS....LS", "LLLLLLLS", ".SSSSSSS"})},
        {bvNone, 2, false, Rect(0, 0, 8, 7), std::string()},
        {bvShadow, 2, false, Rect(0, 0, 8, 7), std::string()},
        {bvLowered, 0, false, Rect(0, 0, 8, 7), std::string()},
    };
    // Expected picture whenever painted is false: all 8x7 pixels as they were after Blank.
    const std::string blank =
        Rows({"........", "........", "........", "........", "........", "........", "........"});
    for (const auto& c : cases) {
        TBitmap b;
        Blank(b, 8, 7);
        TRect r = Rect(0, 0, 8, 7);
        EXPECT_EQ(LuxDrawFrame3D(b.Canvas(), r, c.style, clBtnHighlight, clBtnShadow, c.width), c.painted)
            << c.style << "/" << c.width;
        // r is passed by reference, so after the call it holds the inner area the painter left.
        EXPECT_EQ(r, c.inside) << c.style << "/" << c.width;
        EXPECT_EQ(Picture(b), c.painted ? c.picture : blank) << c.style << "/" << c.width;
    }
}

// LuxDrawStdFrame returns true for every style here, lsNone included, and the shrink need not
// match on all sides: lsRaisedspb moves left and top by 1 but right and bottom by 2, while
// lsLoweredspb does the reverse.
TEST(LuxutilsFrames, StandardFramesShrinkByTheirSteps) {
    const struct {
        TLuxBorderStyle style;
        TRect inside;
        const char* picture; // nullptr: only the rectangle is pinned
    } cases[] = {
        {lsNone, Rect(0, 0, 7, 6), nullptr},
        // Left and top only move in: the right and bottom edges are drawn without adjusting.
        {lsSingle, Rect(1, 1, 7, 6), "KKKKKKK\nK.....K\nK.....K\nK.....K\nK.....K\nKKKKKKK\n"},
        {lsLowered, Rect(2, 2, 5, 4), "KKKKKKL\nKSSSSFL\nKS...FL\nKS...FL\nKFFFFFL\nLLLLLLL\n"},
        {lsRaised, Rect(2, 2, 5, 4), nullptr},
        {lsRaisedspb, Rect(1, 1, 5, 4), "LLLLLLK\nL....SK\nL....SK\nL....SK\nLSSSSSK\nKKKKKKK\n"},
        {lsLoweredspb, Rect(2, 2, 6, 5), nullptr},
        {lsRaisedExt, Rect(2, 2, 5, 4), nullptr},
        {lsLoweredExt, Rect(2, 2, 5, 4), "SSSSSSL\nSKKKKKL\nSK....L\nSK....L\nSK....L\nLLLLLLL\n"},
        {lsFrameInset, Rect(2, 2, 5, 4), "SSSSSSL\nSLLLLSL\nSL...SL\nSL...SL\nSSSSSSL\nLLLLLLL\n"},
        {lsFrameOffset, Rect(2, 2, 5, 4), nullptr},
        // The outer top and left are left alone.
        {lsWindowBorder, Rect(2, 2, 5, 4), "......K\n.LLLLSK\n.L...SK\n.L...SK\n.SSSSSK\nKKKKKKK\n"},
        {lsSingleRaised, Rect(1, 1, 6, 5), "LLLLLLS\nL.....S\nL.....S\nL.....S\nL.....S\nSSSSSSS\n"},
        {lsSingleLowered, Rect(1, 1, 6, 5), "SSSSSSL\nS.....L\nS.....L\nS.....L\nS.....L\nLLLLLLL\n"},
        {lsDoubleRaised, Rect(2, 2, 5, 4), nullptr},
        {lsDoubleLowered, Rect(2, 2, 5, 4), "SSSSSSL\nSSSSSLL\nSS...LL\nSS...LL\nSLLLLLL\nLLLLLLL\n"},
    };
    for (const auto& c : cases) {
        TBitmap b;
        Blank(b, 7, 6);
        TRect r = Rect(0, 0, 7, 6);
        EXPECT_TRUE(LuxDrawStdFrame(b.Canvas(), r, c.style, 0));
        EXPECT_EQ(r, c.inside) << c.style;
        if (c.picture) {
            EXPECT_EQ(Picture(b), c.picture) << c.style;
        }
        // LuxDrawStdFrameExt gives 0 for lsNone, 1 for the three single-line styles and 2 for
        // every other style, even where the rectangle moved by another amount on some side.
        const int ext = c.style == lsNone ? 0
                        : (c.style == lsSingle || c.style == lsSingleRaised || c.style == lsSingleLowered)
                            ? 1
                            : 2;
        EXPECT_EQ(LuxDrawStdFrameExt(c.style), ext) << c.style;
    }
}

TEST(LuxutilsFrames, ShadowFrameAndBorderLines) {
    TBitmap b;
    Blank(b, 8, 7);
    TRect r = Rect(0, 0, 8, 7);
    // The 2 comes off the right and bottom for the shadow band first, then the one-pixel frame
    // goes in what remains: 8-2=6 and 7-2=5 give a frame over 0,0,6,5, whose inside is 1,1,5,4.
    // The two 2x2 corners the offset shadow does not reach take the third colour.
    EXPECT_TRUE(LuxDrawFrameShadow(b.Canvas(), r, clWhite, clBlack, clRed, 2, 1, false, 0));
    EXPECT_EQ(r, Rect(1, 1, 5, 4));
    EXPECT_EQ(Picture(b),
              Rows({"LLLLLLRR", "L....LRR", "L....LKK", "L....LKK", "LLLLLLKK", "RRKKKKKK", "RRKKKKKK"}));

    Blank(b, 8, 7);
    r = Rect(0, 0, 8, 7);
    // With the flag set, those two corners are not painted at all.
    LuxDrawFrameShadow(b.Canvas(), r, clWhite, clBlack, clRed, 2, 1, true, 0);
    EXPECT_EQ(Picture(b),
              Rows({"LLLLLL..", "L....L..", "L....LKK", "L....LKK", "LLLLLLKK", "..KKKKKK", "..KKKKKK"}))
        << "transparent corners";

    Blank(b, 5, 4);
    // The first colour takes the top row and the left column, bottom-left pixel included; the
    // second takes the right column and the bottom row, top-right pixel included.
    LuxDrawBorder(b.Canvas(), Rect(0, 0, 5, 4), clRed, clBlue);
    EXPECT_EQ(Picture(b), Rows({"RRRRB", "R...B", "R...B", "RBBBB"}));

    const struct {
        bool ctl3d;
        TFormBorderStyle style;
        int width;
    } widths[] = {{true, bsSingle, 2},
                  {false, bsSingle, 1},
                  {true, bsNone, 0},
                  {true, bsSizeable, 0},
                  {false, bsDialog, 0}};
    // Only bsSingle has a width among these rows: 2 with Ctl3D on, 1 with it off.
    for (const auto& c : widths) EXPECT_EQ(LuxGetCtrlBorderWidth(c.ctl3d, c.style), c.width) << c.style;
}

TEST(LuxutilsFrames, PaintersLeaveEmptyRectanglesUnpainted) {
    TBitmap b;
    Blank(b, 6, 6);
    // The painters still move the edges inward on an empty rectangle and let them cross. 3,3,3,5
    // with width 2 becomes 5,5,1,3. The shadow frame on 2,2,2,2 loses 2 on the right for the
    // shadow and 1 per side for the frame, giving 3,3,-1,-1. No pixel may change.
    TRect r = Rect(3, 3, 3, 5);
    EXPECT_TRUE(LuxDrawFrame3D(b.Canvas(), r, bvLowered, clWhite, clBlack, 2));
    EXPECT_EQ(r, Rect(5, 5, 1, 3));
    r = Rect(4, 4, 2, 2);
    LuxDrawStdFrame(b.Canvas(), r, lsLowered, 0);
    EXPECT_EQ(r, Rect(6, 6, 0, 0));
    r = Rect(2, 2, 2, 2);
    LuxDrawFrameShadow(b.Canvas(), r, clWhite, clBlack, clRed, 2, 1, false, 0);
    EXPECT_EQ(r, Rect(3, 3, -1, -1));
    EXPECT_EQ(Picture(b), Rows({"......", "......", "......", "......", "......", "......"}));
}
