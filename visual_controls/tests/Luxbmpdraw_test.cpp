/*
 * Tests the canvas drawing helpers of Luxbmpdraw. These place a bitmap into a destination (at its
 * own size, centred, stretched with optional aspect keeping, tiled, transparent, masked,
 * brush-copied or clipped), fill textures and patterns, and draw triangles and button faces.
 * Others derive masks, grey and disabled glyphs, convert icons and capture the desktop. Pictures
 * are built and compared as letter grids through the LetterPicture support, where '.' is the
 * colour Blank fills with. LuxBmpDrawExt and its wrappers return the rectangle they covered, which
 * is checked beside the picture. The button-face tests wrap their calls between InitLuxclass under
 * a TempHome and DoneLuxclass.
 */
#include "visual_controls/Luxbmpdraw.h"

#include "platform/gdi/Region.h"
#include "tools/testing/TempHome.h"
#include "visual_controls/Luxclass.h"

#include "visual_controls/tests/support/LetterPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The source is 3x2. Centred in 8x5 it starts at ((8-3)/2, (5-2)/2) = (2,1), and stretched into
// 6x4 each source pixel becomes 2x2. The keep flags scale both axes alike: keep-width in 6x5
// scales by 6/3 = 2, keep-height in 8x4 by 4/2 = 2, and both flags take the smaller of 8/3 and 2,
// so each case covers 6x4.
TEST(Luxbmpdraw, PlacesStretchesAndTiles) {
    TBitmap src;
    Make(src, {"RGB", "BKR"});
    const struct {
        const char* name;
        unsigned short flags;
        TRect dest;
        TRect covered;
        std::string picture; // of an 8 x 5 destination
    } cases[] = {
        {"own size at the corner", 0, Rect(1, 1, 7, 5), Rect(1, 1, 4, 3),
         Rows({"........", ".RGB....", ".BKR....", "........", "........"})},
        {"centred", LuxBmpCenter, Rect(0, 0, 8, 5), Rect(2, 1, 5, 3),
         Rows({"........", "..RGB...", "..BKR...", "........", "........"})},
        {"stretched", LuxBmpStretch, Rect(0, 0, 6, 4), Rect(0, 0, 6, 4),
         Rows({"RRGGBB..", "RRGGBB..", "BBKKRR..", "BBKKRR..", "........"})},
        {"keep the width", LuxBmpStretch | LuxBmpKeepWidth, Rect(0, 0, 6, 5), Rect(0, 0, 6, 4),
         Rows({"RRGGBB..", "RRGGBB..", "BBKKRR..", "BBKKRR..", "........"})},
        {"keep the height", LuxBmpStretch | LuxBmpKeepHeight, Rect(0, 0, 8, 4), Rect(0, 0, 6, 4),
         Rows({"RRGGBB..", "RRGGBB..", "BBKKRR..", "BBKKRR..", "........"})},
        {"fit inside", LuxBmpStretch | LuxBmpKeepWidth | LuxBmpKeepHeight, Rect(0, 0, 8, 4), Rect(0, 0, 6, 4),
         Rows({"RRGGBB..", "RRGGBB..", "BBKKRR..", "BBKKRR..", "........"})},
        // Whole tiles: the last ones reach past an unclipped destination.
        {"tiled", LuxBmpTile, Rect(0, 0, 4, 3), Rect(0, 0, 4, 3),
         Rows({"RGBRGB..", "BKRBKR..", "RGBRGB..", "BKRBKR..", "........"})},
        {"transparent lime", LuxBmpTransparent, Rect(0, 0, 8, 5), Rect(0, 0, 3, 2),
         Rows({"R.B.....", "BKR.....", "........", "........", "........"})},
        {"empty destination", 0, Rect(3, 3, 3, 5), TRect(),
         Rows({"........", "........", "........", "........", "........"})},
    };
    for (const auto& c : cases) {
        TBitmap dst;
        Blank(dst, 8, 5);
        // The whole 3x2 source is drawn with clLime as the transparent colour; the last argument
        // is the mask canvas, used only by the masked case.
        const TRect covered = LuxBmpDrawExt(dst.Canvas(), c.dest, src.Canvas(), Rect(0, 0, 3, 2), c.flags,
                                            clLime, nullptr, nullptr);
        // A zero-width destination yields an empty TRect and draws nothing; for transparent lime
        // the covered rectangle is still the source's own size.
        EXPECT_EQ(covered, c.covered) << c.name;
        EXPECT_EQ(Picture(dst), c.picture) << c.name;
    }

    // Keep-width stretch of 20 x 10 into 40 x 100 covers 40 x 20.
    TBitmap wide;
    Blank(wide, 20, 10);
    TBitmap big;
    Blank(big, 40, 100);
    // Keep-width scales both axes by 40/20 = 2, so the 20x10 source covers 40x20 of the 100-high
    // destination.
    EXPECT_EQ(LuxBmpDrawExt(big.Canvas(), Rect(0, 0, 40, 100), wide.Canvas(), Rect(0, 0, 20, 10),
                            LuxBmpStretch | LuxBmpKeepWidth, clNone, nullptr, nullptr),
              Rect(0, 0, 40, 20));
}

// A zero-width source rectangle at x 1 draws nothing for each flag set tried, and the whole
// destination is returned.
TEST(Luxbmpdraw, EmptySourcesDrawNothing) {
    TBitmap src;
    Make(src, {"RGB", "BKR"});
    for (unsigned short flags : {static_cast<unsigned short>(LuxBmpStretch | LuxBmpKeepWidth),
                                 static_cast<unsigned short>(LuxBmpStretch | LuxBmpKeepHeight),
                                 static_cast<unsigned short>(LuxBmpTile), static_cast<unsigned short>(0)}) {
        TBitmap dst;
        Blank(dst, 4, 3);
        EXPECT_EQ(LuxBmpDrawExt(dst.Canvas(), Rect(0, 0, 4, 3), src.Canvas(), Rect(1, 0, 1, 2), flags, clNone,
                                nullptr, nullptr),
                  Rect(0, 0, 4, 3))
            << flags;
        EXPECT_EQ(Picture(dst), Rows({"....", "....", "...."})) << flags;
    }
    // An empty bitmap places nothing, so the whole destination is the answer, clipped or not.
    TBitmap dst, none;
    Blank(dst, 4, 3);
    // Without a bitmap the result is an empty TRect, while an empty bitmap returns the destination
    // for the stretched, stretch-draw and clipped tiled calls.
    EXPECT_EQ(LuxBmpDraw(dst.Canvas(), Rect(0, 0, 4, 3), nullptr, 0, clNone), TRect());
    EXPECT_EQ(LuxBmpDraw(dst.Canvas(), Rect(0, 0, 4, 3), &none, LuxBmpStretch, clNone), Rect(0, 0, 4, 3));
    EXPECT_EQ(LuxBmpStretchDraw(dst.Canvas(), Rect(1, 0, 4, 3), &none), Rect(1, 0, 4, 3));
    EXPECT_EQ(LuxBmpClipDraw(dst.Canvas(), Rect(1, 1, 3, 3), &none, LuxBmpClip | LuxBmpTile, 0, clNone),
              Rect(1, 1, 3, 3));
    // A zero-width destination gives an empty TRect even when clipped.
    EXPECT_EQ(LuxBmpClipDraw(dst.Canvas(), Rect(2, 2, 2, 3), &none, LuxBmpClip, 0, clNone), TRect());
    // None of the calls above painted a pixel.
    EXPECT_EQ(Picture(dst), Rows({"....", "....", "...."}));
}

TEST(Luxbmpdraw, MaskedAndBrushCopies) {
    TBitmap src, mask;
    Make(src, {"RGB", "BKR"});
    // The mask keeps the destination where it is white; the source there must be black.
    Make(mask, {"KLK", "KKL"});
    TBitmap masked;
    Make(masked, {"RKB", "BKK"});
    TBitmap dst;
    Blank(dst, 4, 2);
    // Where the mask is L, the blank destination stays; elsewhere the masked source is copied, so
    // row 0 reads R . B and row 1 reads B K . . .
    LuxBmpDrawExt(dst.Canvas(), Rect(0, 0, 4, 2), masked.Canvas(), Rect(0, 0, 3, 2), LuxBmpMasked, clNone,
                  nullptr, mask.Canvas());
    EXPECT_EQ(Picture(dst), Rows({"R.B.", "BK.."}));

    // Masked without a mask canvas: the transparent draw when asked for, else a plain copy.
    const struct {
        unsigned short flags;
        TPersistent* extra;
        const char* picture;
    } unmasked[] = {
        {LuxBmpMasked, nullptr, "RGB.\nBKR.\n"},
        {LuxBmpMasked | LuxBmpTransparent, nullptr, "R.B.\nBKR.\n"},
        {LuxBmpMasked | LuxBmpTransparent, &mask, "R.B.\nBKR.\n"},
        {LuxBmpMasked | LuxBmpTile, nullptr, "RGBR\nBKRB\n"},
    };
    for (const auto& c : unmasked) {
        Blank(dst, 4, 2);
        LuxBmpDrawExt(dst.Canvas(), Rect(0, 0, 4, 2), src.Canvas(), Rect(0, 0, 3, 2), c.flags, clLime,
                      nullptr, c.extra);
        // A bitmap passed as the extra argument, rather than its canvas, gives the same picture as
        // the transparent draw with no mask.
        EXPECT_EQ(Picture(dst), c.picture) << c.flags;
    }

    // Brush copy: the bitmap's transparent colour shows the given colour.
    src.SetTransparentColor(clBlue);
    Blank(dst, 4, 2);
    LuxBmpDraw(dst.Canvas(), Rect(0, 0, 4, 2), &src, LuxBmpBrushCopy, clWhite);
    EXPECT_EQ(Picture(dst), Rows({"RGL.", "LKR."}));

    // Clipped tiles stop at the destination; an offset moves the clip; a clip set before stays.
    Blank(dst, 4, 2);
    // Clipped tiles are cut at the 2x2 destination, unlike the unclipped tiles that reached past
    // it earlier.
    LuxBmpClipDraw(dst.Canvas(), Rect(0, 0, 2, 2), &src, LuxBmpTile | LuxBmpClip, 0, clNone);
    EXPECT_EQ(Picture(dst), Rows({"RG..", "BK.."}));
    Blank(dst, 4, 2);
    // The offset moves the clip, not the bitmap: x 1 in the low word and y 1 in the high word
    // shift the 2x2 clip to (1,1)-(3,3). Of the bitmap drawn at (0,0), only K and R of its second
    // row show.
    LuxBmpClipDraw(dst.Canvas(), Rect(0, 0, 2, 2), &src, LuxBmpClip, 1 | (1 << 16), clNone);
    EXPECT_EQ(Picture(dst), Rows({"....", ".KR."}));
    // Both words of the offset are unsigned: all ones moves the clip far off, not back by one.
    for (int offset : {-1, 0xFFFF, static_cast<int>(0xFFFF0000u)}) {
        Blank(dst, 4, 2);
        // Each of these offsets puts the clip wholly outside the 4x2 bitmap, so nothing is drawn
        // and the destination rectangle is still returned.
        EXPECT_EQ(LuxBmpClipDraw(dst.Canvas(), Rect(1, 0, 4, 2), &src, LuxBmpClip, offset, clNone),
                  Rect(1, 0, 4, 2))
            << offset;
        EXPECT_EQ(Picture(dst), Rows({"....", "...."})) << offset;
    }
    Blank(dst, 4, 2);
    // The device-context clip set here limits both later draws to the top three pixels of row 0,
    // where the stretched draw leaves R, G, G. SelectClipRgn with a null region removes that clip
    // afterwards.
    IntersectClipRect(dst.Canvas()->Handle(), 0, 0, 3, 1);
    LuxBmpClipDraw(dst.Canvas(), Rect(0, 0, 4, 2), &src, LuxBmpClip, 0, clNone);
    LuxBmpDraw(dst.Canvas(), Rect(0, 0, 4, 2), &src, LuxBmpStretch, clNone);
    SelectClipRgn(dst.Canvas()->Handle(), nullptr);
    EXPECT_EQ(Picture(dst), Rows({"RGG.", "...."})) << "the earlier clip is still there";
}

TEST(Luxbmpdraw, MasksGreyAndDisabledGlyphs) {
    TBitmap glyph;
    Make(glyph, {"....", ".LF.", ".SK.", "...."});
    TBitmap mask, image;
    // Pixels of clYellow (shown as '.') become L in the mask and K in the image; every other pixel
    // is K in the mask and keeps its colour in the image.
    LuxBmpCreateMasks(&glyph, &mask, &image, clYellow);
    EXPECT_EQ(Picture(mask), Rows({"LLLL", "LKKL", "LKKL", "LLLL"}));
    EXPECT_EQ(Picture(image), Rows({"KKKK", "KLFK", "KSKK", "KKKK"}));

    // Brightness 765, 576, 384, 0: mean 431.25, so the steps lie at 781, 481 and 281.
    TBitmap grey;
    // Pixels of the transparent colour, the bottom-left one and here '.', are kept and left out of
    // the mean. Of the rest, F at 576 lies above 481 and becomes L, while S at 384 and K at 0 keep
    // their letters.
    LuxBmpCreateGrayscale(&grey, &glyph);
    EXPECT_EQ(Picture(grey), Rows({"....", ".LL.", ".SK.", "...."}));
    TBitmap dark;
    Make(dark, {"B..", "BRG"});
    // The blue corner is transparent; yellow 510 twice, red and lime 255: mean 318.75, steps at
    // 669, 369 and 169.
    LuxBmpCreateGrayscale(&grey, &dark);
    EXPECT_EQ(Picture(grey), Rows({"BLL", "BSS"}));
    // Only the transparent colour: the copy is unchanged.
    TBitmap plain;
    Make(plain, {"GG", "GG"});
    // With no pixel other than the transparent colour, there is no mean to take and the copy keeps
    // its pixels.
    LuxBmpCreateGrayscale(&grey, &plain);
    EXPECT_EQ(Picture(grey), Rows({"GG", "GG"}));

    TBitmap shape, disabled;
    Make(shape, {"....", ".KK.", ".R..", "...."});
    // Each non-transparent pixel is drawn in S, with an L copy shifted one pixel right and down.
    // (1,1), (2,1) and (1,2) become S, and their shifted copies show L at (2,2), (3,2) and (2,3).
    LuxBmpDrawDisabledState(&disabled, &shape, 0, 0);
    EXPECT_EQ(Picture(disabled), Rows({"....", ".SS.", ".SLL", "..L."}));
}

// The texture is tiled starting at its column offset mod width: offset 4 of a 3-wide texture
// starts at column 1 (G), and offset 2 at column 2 (B). The negative offset case draws nothing.
TEST(Luxbmpdraw, TextureAndPatternFills) {
    TBitmap row;
    Make(row, {"RGB"});
    const struct {
        TPoint offset;
        const char* picture;
    } cases[] = {{Point(0, 0), "RGBRGBR\n"},
                 {Point(4, 0), "GBRGBRG\n"},
                 {Point(2, 0), "BRGBRGB\n"},
                 {Point(-1, 0), ".......\n"}};
    for (const auto& c : cases) {
        TBitmap dst;
        Blank(dst, 7, 1);
        LuxFillTexture(dst.Canvas()->Handle(), Rect(0, 0, 7, 1), &row, c.offset);
        EXPECT_EQ(Picture(dst), c.picture) << c.offset.X;
    }
    TBitmap square, dst;
    Make(square, {"RG", "BK"});
    Blank(dst, 4, 4);
    // The offset counts from the rectangle's corner: destination (1,1) shows texture pixel (1,1),
    // K, and the 2x2 texture repeats from there.
    LuxFillTexture(dst.Canvas()->Handle(), Rect(1, 1, 4, 4), &square, Point(1, 1));
    EXPECT_EQ(Picture(dst), Rows({"....", ".KBK", ".GRG", ".KBK"}));
    Blank(dst, 4, 4);
    // A zero-width rectangle paints nothing.
    LuxFillTexture(dst.Canvas()->Handle(), Rect(2, 2, 2, 4), &square, Point(0, 0));
    EXPECT_EQ(Picture(dst), Rows({"....", "....", "....", "...."}));

    TBitmap pattern;
    Make(pattern, {"LK", "KL", "LK", "KL", "LK", "KL", "LK", "KL"});
    // SetSize cuts the 2x8 picture down to 2x2. Within the 3x2 fill, the pattern's K pixels show K
    // and its L pixels leave '.'.
    pattern.SetSize(2, 2);
    Blank(dst, 4, 3);
    LuxFillPattern(dst.Canvas()->Handle(), Rect(0, 0, 3, 2), &pattern);
    EXPECT_EQ(Picture(dst), Rows({".K..", "K.K.", "...."}));
}

// A down triangle of size n has a base of 2n-1 pixels and narrows by two per row, so size 2 gives
// 3 then 1. Disabled draws the shape in S with an L copy shifted one right and down. Sizes 1 and
// 16 leave this 7x4 area blank.
TEST(Luxbmpdraw, Triangles) {
    const struct {
        int size;
        bool down, enabled;
        const char* picture;
    } cases[] = {
        {3, true, true, "RRRRR..\n.RRR...\n..R....\n.......\n"},
        // Pointing up, centred on X + Size div 2.
        {3, false, true, "...R...\n..RRR..\n.RRRRR.\n.......\n"},
        {2, true, true, "RRR....\n.R.....\n.......\n.......\n"},
        {3, true, false, "SSSSS..\n.SSSLL.\n..SLL..\n...L...\n"},
        {1, true, true, ".......\n.......\n.......\n.......\n"},
        {16, true, true, ".......\n.......\n.......\n.......\n"},
    };
    for (const auto& c : cases) {
        TBitmap dst;
        Blank(dst, 7, 4);
        // Up triangles start at x 2, so the tip lies at 2 + 3 div 2 = 3.
        LuxDrawTriangle(dst.Canvas(), c.down ? 0 : 2, 0, c.size, clRed, c.down, c.enabled);
        EXPECT_EQ(Picture(dst), c.picture) << c.size << c.down << c.enabled;
    }
}

// Each case draws into 10x8 and checks the picture and the caption rectangle written back into r.
// Up, the caption rectangle is (3,3)-(7,5); down, it moves one pixel right and down to
// (4,4)-(8,6).
TEST(Luxbmpdraw, ButtonFaces) {
    const struct {
        const char* name;
        TLuxUserButtonStyle style;
        TLuxButtonState state;
        unsigned short flags;
        bool solid;
        std::string picture;
        TRect caption;
    } cases[] = {
        {"new-style up", ubsWin40, bsUp, LuxBtnNewFrame, false,
         Rows({"LLLLLLLLLK", "LRRRRRRRSK", "LRRRRRRRSK", "LRRRRRRRSK", "LRRRRRRRSK", "LRRRRRRRSK",
               "LSSSSSSSSK", "KKKKKKKKKK"}),
         Rect(3, 3, 7, 5)},
        {"new-style down", ubsWin40, bsDown, LuxBtnNewFrame, false,
         Rows({"KKKKKKKKKL", "KSSSSSSSFL", "KSRRRRRRFL", "KSRRRRRRFL", "KSRRRRRRFL", "KSRRRRRRFL",
               "KFFFFFFFFL", "LLLLLLLLLL"}),
         Rect(4, 4, 8, 6)},
        {"plain down", ubsWin40, bsDown, 0, false,
         Rows({"KKKKKKKKKK", "KSSSSSSSSK", "KSRRRRRRSK", "KSRRRRRRSK", "KSRRRRRRSK", "KSRRRRRRSK",
               "KSSSSSSSSK", "KKKKKKKKKK"}),
         Rect(4, 4, 8, 6)},
        {"flat up", ubsFlat, bsUp, 0, false,
         Rows({"RRRRRRRRRR", "RRRRRRRRRR", "RRRRRRRRRR", "RRRRRRRRRR", "RRRRRRRRRR", "RRRRRRRRRR",
               "RRRRRRRRRR", "RRRRRRRRRR"}),
         Rect(3, 3, 7, 5)},
        {"flat under the mouse", ubsFlat, bsMouseOver, 0, false,
         Rows({"LLLLLLLLLS", "LRRRRRRRRS", "LRRRRRRRRS", "LRRRRRRRRS", "LRRRRRRRRS", "LRRRRRRRRS",
               "LRRRRRRRRS", "SSSSSSSSSS"}),
         Rect(3, 3, 7, 5)},
        // The option-set look: the 8 x 8 brush pattern in the colour, white between.
        {"flat option set", ubsFlat, bsOptionSet, 0, false,
         Rows({"SSSSSSSSSL", "SLRLRLRLRL", "SRLRLRLRLL", "SLRLRLRLRL", "SRLRLRLRLL", "SLRLRLRLRL",
               "SRLRLRLRLL", "LLLLLLLLLL"}),
         Rect(4, 4, 8, 6)},
        {"flat option set, solid", ubsFlat, bsOptionSet, 0, true,
         Rows({"SSSSSSSSSL", "SRRRRRRRRL", "SRRRRRRRRL", "SRRRRRRRRL", "SRRRRRRRRL", "SRRRRRRRRL",
               "SRRRRRRRRL", "LLLLLLLLLL"}),
         Rect(4, 4, 8, 6)},
    };
    // The option-set pattern comes from the library's services object.
    TempHome home;
    // The option-set cases need InitLuxclass before the loop and DoneLuxclass after it.
    InitLuxclass();
    for (const auto& c : cases) {
        TBitmap dst;
        Blank(dst, 10, 8);
        TRect r = Rect(0, 0, 10, 8);
        // LuxDrawBtnFace reports true in each of these cases.
        EXPECT_TRUE(LuxDrawBtnFace(dst.Canvas(), c.solid, r, c.style, c.state, c.flags, clRed)) << c.name;
        EXPECT_EQ(Picture(dst), c.picture) << c.name;
        EXPECT_EQ(r, c.caption) << c.name;
    }
    DoneLuxclass();

    // The default frame takes one pixel before the caption is placed, unless the button is down.
    for (auto style : {ubsWin31, ubsWin40, ubsClassic, ubsNavigator, ubsIntegrated}) {
        TBitmap dst;
        Blank(dst, 10, 8);
        TRect up = Rect(0, 0, 10, 8), down = up;
        LuxDrawBtnFace(dst.Canvas(), false, up, style, bsUp, LuxBtnDefault, clRed);
        LuxDrawBtnFace(dst.Canvas(), false, down, style, bsDown, LuxBtnDefault, clRed);
        // Up, the default frame shrinks (3,3)-(7,5) by one on every side to (4,4)-(6,4); down, the
        // caption rectangle is the plain down one.
        EXPECT_EQ(up, Rect(4, 4, 6, 4)) << style;
        EXPECT_EQ(down, Rect(4, 4, 8, 6)) << style;
    }

    // The expected flags are indexed by the enum value itself, from ubsAutoDetect to
    // ubsIntegrated, eleven values in all.
    const bool flat[] = {false, false, false, false, true, true, true, true, true, true, false};
    for (int s = ubsAutoDetect; s <= ubsIntegrated; ++s)
        EXPECT_EQ(LuxDrawBtnIsFlat(TLuxUserButtonStyle(s)), flat[s]) << s;
}

TEST(Luxbmpdraw, IconsAndMaskedBackgrounds) {
    TBitmap colour, mask;
    Make(colour, {"RG", "BK"});
    Make(mask, {"KK", "KL"});
    ICONINFO info;
    info.hbmColor = colour.Handle();
    info.hbmMask = mask.Handle();
    TIcon icon;
    // The icon is built from the colour and mask bitmaps; LuxIcon2Bitmap then paints clBlue where
    // the mask is L.
    icon.SetHandle(CreateIconIndirect(&info));
    TBitmap out;
    LuxIcon2Bitmap(&out, &icon, clBlue);
    EXPECT_EQ(Picture(out), Rows({"RG", "BB"})) << "the background shows where the mask is white";

    TBitmap glyph, back;
    Make(glyph, {"RGB"});
    Make(back, {"SSS", "SSS"});
    TBitmap dst;
    Blank(dst, 4, 3);
    // As the pictures show, the lime glyph pixel is not copied into back, and back's blue pixel is
    // not drawn into the destination, which keeps its '.' there.
    LuxMaskBmpDraw(dst.Canvas(), Rect(1, 1, 4, 3), &glyph, &back, clBlue, clLime);
    EXPECT_EQ(Picture(back), Rows({"RSB", "SSS"}));
    EXPECT_EQ(Picture(dst), Rows({"....", ".RS.", ".SSS"}));

    TBitmap shot;
    // The capture sizes the bitmap to the rectangle, and a zero-width rectangle leaves the bitmap
    // empty; the pixel colours are not checked.
    LuxBmpFromDesktop(&shot, Rect(0, 0, 3, 2));
    EXPECT_EQ(shot.Width(), 3);
    EXPECT_EQ(shot.Height(), 2);
    TBitmap untouched;
    LuxBmpFromDesktop(&untouched, Rect(5, 5, 5, 9));
    EXPECT_TRUE(untouched.Empty());
}

// The middle flag fills only inside the outer (default) frame with the button face; the edges of
// each style's own look leave the colour or the option pattern showing.
TEST(Luxbmpdraw, ButtonFaceMiddleFillsInsideTheOuterFrameOnly) {
    TempHome home;
    InitLuxclass();
    // Draws one face into a fresh 10x8 blank and returns its picture, so the pictures for two flag
    // sets can be compared.
    const auto face = [](TLuxUserButtonStyle style, TLuxButtonState state, unsigned short flags) {
        TBitmap dst;
        Blank(dst, 10, 8);
        TRect r = Rect(0, 0, 10, 8);
        LuxDrawBtnFace(dst.Canvas(), false, r, style, state, flags, clRed);
        return Picture(dst);
    };
    for (auto style : {ubsWin40, ubsClassic, ubsClassicFlat, ubsFlat, ubsNavigator, ubsIntegrated})
        for (auto state : {bsUp, bsMouseOver, bsDown, bsOptionSet})
            for (unsigned short flags : {0, 4, 4 | 8}) {
                SCOPED_TRACE(testing::Message() << style << " " << state << " " << flags);
                EXPECT_EQ(face(style, state, static_cast<unsigned short>(flags | LuxBtnMiddle)),
                          face(style, state, flags));
            }
    // Down, the default frame is left out, and so is its middle.
    for (auto style : {ubsWin40, ubsClassic, ubsFlat})
        EXPECT_EQ(face(style, bsDown, LuxBtnDefault | LuxBtnMiddle), face(style, bsDown, LuxBtnDefault))
            << style;

    // Up, the default frame fills its inside with the button face before the look's own edges.
    EXPECT_EQ(face(ubsClassic, bsUp, LuxBtnFramed),
              Rows({"KKKKKKKKKK", "KKKKKKKKKK", "KKLLLLLSKK", "KKLRRRRSKK", "KKLRRRRSKK", "KKSSSSSSKK",
                    "KKKKKKKKKK", "KKKKKKKKKK"}));
    EXPECT_EQ(face(ubsClassic, bsUp, LuxBtnFramed | LuxBtnMiddle),
              Rows({"KKKKKKKKKK", "KKKKKKKKKK", "KKLLLLLSKK", "KKLFFFFSKK", "KKLFFFFSKK", "KKSSSSSSKK",
                    "KKKKKKKKKK", "KKKKKKKKKK"}));
    // Pairs with the InitLuxclass call at the start of this test.
    DoneLuxclass();
}
