// Enumerations and tables shared by the library's drawing code: caption effects, alignments,
// text-drawing styles, frames and bevels, and the colour counts a list writes its bitmaps with.
#pragma once

#include "platform/gdi/Text.h"
#include "platform/rtl/EnumRange.h"
#include "platform/rtl/Set.h"

#include <cstdint>

// Caption effects for drawn text; tdNone comes first and tdExtrudeEnh last, as the range below
// records.
enum TLuxThreeDStyle {
    tdNone,
    tdSunken,
    tdRaised,
    tdSunkenShadow,
    tdRaisedShadow,
    tdPColorSunken,
    tdPColorRaised,
    tdShadow,
    tdOutline,
    tdExtrude,
    tdExtrudeEnh
};
VX_ENUM_RANGE(TLuxThreeDStyle, tdNone, tdExtrudeEnh)
enum TLuxThreeDOrientation { toBottomLeft, toBottomRight, toTopLeft, toTopRight };
VX_ENUM_RANGE(TLuxThreeDOrientation, toBottomLeft, toTopRight)
enum TLuxDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };
VX_ENUM_RANGE(TLuxDisabledStyle, dsAuto, dsNone)
enum TLuxTextArrange { taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom, taBottomLeft };
VX_ENUM_RANGE(TLuxTextArrange, taLeft, taBottomLeft)
enum TLuxAlignment {
    agTopLeft,
    agTopCenter,
    agTopRight,
    agCenterLeft,
    agCenter,
    agCenterRight,
    agBottomLeft,
    agBottomCenter,
    agBottomRight
};
VX_ENUM_RANGE(TLuxAlignment, agTopLeft, agBottomRight)
enum TLuxArrowPosition { apRightText, apLeftText, apRightGlyph, apLeftGlyph };
VX_ENUM_RANGE(TLuxArrowPosition, apRightText, apLeftGlyph)
using TLuxAngle = int;        // 0..360
using TLuxDDArrowSize = int;  // 2..10

// How a glyph-and-text control shows focus: around the whole control, the text, the glyph, both,
// or not at all.
enum TLuxGlyphTextFocusStyle { fcControl, fcText, fcGlyph, fcGlyphText, fcNone };

// Members are combined in the TLuxDrawTextStyles set; the label's Paint passes dtEnabled or
// dtDisabled and adds dtClip when a bevel narrows the text area.
enum TLuxDrawTextStyle {
    dtDisabled,
    dtEnabled,
    dt3DDisabled,
    dtClip,
    dtAccelChar,
    dtAutoSize,
    dtRectText,
    dtRectGlyph,
    dtRectGlyphText,
    dtCalculate
};
using TLuxDrawTextStyles = TSet<TLuxDrawTextStyle>;

// DrawText placement flags per alignment.
inline constexpr UINT TLuxALIGNFLAGS[9] = {
    0,                       // agTopLeft
    DT_CENTER,               // agTopCenter
    DT_RIGHT,                // agTopRight
    DT_VCENTER,              // agCenterLeft
    DT_VCENTER | DT_CENTER,  // agCenter
    DT_VCENTER | DT_RIGHT,   // agCenterRight
    DT_BOTTOM,               // agBottomLeft
    DT_BOTTOM | DT_CENTER,   // agBottomCenter
    DT_BOTTOM | DT_RIGHT     // agBottomRight
};

// Each value indexes LuxPixelFormatColors, so the two lists must keep the same order: spfMono
// gives 2 colours and spf8bit gives 256.
enum TLuxSavePixelFormat : unsigned char { spfDefault, spfMono, spf4bit, spf8bit };
VX_ENUM_RANGE(TLuxSavePixelFormat, spfDefault, spf8bit)
// Colour count handed to the bitmap writer; -1 keeps the bitmap's own format.
inline constexpr int LuxPixelFormatColors[4] = {-1, 2, 16, 256};

// --- Frames ---------------------------------------------------------------------------------------

enum TLuxBevelMode { bmCustom, bmStandard, bmEdge, bmWindows };
VX_ENUM_RANGE(TLuxBevelMode, bmCustom, bmWindows)
enum TLuxBevelStyle { bvNone, bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal, bvShadow };
VX_ENUM_RANGE(TLuxBevelStyle, bvNone, bvShadow)
enum TLuxBorderStyle {
    lsNone,
    lsSingle,
    lsLowered,
    lsRaised,
    lsRaisedspb,
    lsLoweredspb,
    lsRaisedExt,
    lsLoweredExt,
    lsFrameInset,
    lsFrameOffset,
    lsWindowBorder,
    lsSingleRaised,
    lsSingleLowered,
    lsDoubleRaised,
    lsDoubleLowered
};
VX_ENUM_RANGE(TLuxBorderStyle, lsNone, lsDoubleLowered)
enum TLuxEdgeStyle {
    etRaisedInner,
    etRaisedOuter,
    etSunkenInner,
    etSunkenOuter,
    etBump,
    etEtched,
    etRaised,
    etSunken
};
VX_ENUM_RANGE(TLuxEdgeStyle, etRaisedInner, etSunken)
enum TLuxFrameSide { fsBottom, fsLeft, fsRight, fsTop };
VX_ENUM_RANGE(TLuxFrameSide, fsBottom, fsTop)
using TLuxFrameSides = TSet<TLuxFrameSide>;
// Widths are kept in these ranges; a setter clamps a value outside them.
inline constexpr int LuxMaxBevelWidth = 50;
// 255 is also the largest value a byte can hold.
inline constexpr int LuxMaxBorderWidth = 255;
// Plain bevel looks, kept apart from the fuller TLuxBevelStyle list.
enum TLuxSimpleBevelStyle { sbNormal, sbInset, sbOffset };
VX_ENUM_RANGE(TLuxSimpleBevelStyle, sbNormal, sbOffset)
