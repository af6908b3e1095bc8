/*
 * Builds window regions for a family of shapes and paints matching 3-D borders for them. Free
 * functions create each shape's HRGN from a rectangle and draw its border through a Painter, a set
 * of callbacks that Frame combines per border style. TLuxRegion holds the shape choice with its
 * border, mask, shadow and point list: CreateRegion builds region_ for a rectangle, SetRegion adds
 * the shadow copy and hands the result to the owner window, and PaintRegionShape draws shadow and
 * border. For the point-list shape the points become stored region data (userData_) when they
 * change. TLuxFormShape, owned by a form, rebuilds the region in window coordinates with frame and
 * caption taken into account on changes, loading and WM_SIZE, paints the background on
 * WM_ERASEBKGND and lets a drag on the client area move the form.
 */
#include "visual_controls/luxregion.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/System.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowQueries.h"
#include "platform/ui/WindowShape.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxcont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <utility>

namespace {

// Rounding as the run time does it: halves go to the even neighbour.
int Rnd(double v) {
    // As in luxgrapA.cpp, std::nearbyint keeps the even-neighbour rule only under the default
    // rounding mode.
    return static_cast<int>(std::nearbyint(v));
}

// ALTERNATE fill: where a self-crossing outline overlaps itself, the overlap alternates between
// inside and outside. The caller owns the returned region.
HRGN Polygon(const std::vector<POINT>& p) {
    return CreatePolygonRgn(p.data(), static_cast<int>(p.size()), ALTERNATE);
}

// Joins (or cuts, with another mode) b into a and deletes b.
void Merge(HRGN a, HRGN b, int mode) {
    CombineRgn(a, a, b, mode);
    DeleteObject(b);
}

// The four positions whose nose sits at a left corner; OnTop names those at a top corner. Each
// position is one corner plus the side that the nose's base lies on, which SideFirst tells.
bool OnLeft(TLuxExtPos Pos) {
    return Pos == epLeftTop || Pos == epTopLeft || Pos == epBottomLeft || Pos == epLeftBottom;
}

bool OnTop(TLuxExtPos Pos) {
    return Pos == epLeftTop || Pos == epTopLeft || Pos == epTopRight || Pos == epRightTop;
}

// The nose's base lies on a vertical side.
bool SideFirst(TLuxExtPos Pos) {
    return Pos == epLeftTop || Pos == epRightTop || Pos == epRightBottom || Pos == epLeftBottom;
}

// Same fractions as the star in luxgrapA.cpp, clockwise from the top tip; Edges numbers these
// points from 1.
std::vector<POINT> StarPoints(const TRect& R) {
    const int L = R.Left, T = R.Top, W = R.Right - R.Left, H = R.Bottom - R.Top;
    auto x = [&](double f) { return L + Rnd(f * W); };
    auto y = [&](double f) { return T + Rnd(f * H); };
    return {{L + W / 2, T},      {x(0.65), y(0.38)},   {R.Right, y(0.38)},  {x(0.7), y(0.6)},
            {x(0.85), R.Bottom}, {L + W / 2, y(0.75)}, {x(0.15), R.Bottom}, {x(0.3), y(0.6)},
            {L, y(0.38)},        {x(0.35), y(0.38)}};
}

// Split into thirds, not a regular octagon, starting at the right end of the top edge and going
// round counter-clockwise on screen. 2 * (W / 3) truncates first: W = 100 gives 33 and 66.
std::vector<POINT> OctagonPoints(const TRect& R) {
    const int L = R.Left, T = R.Top, W = R.Right - R.Left, H = R.Bottom - R.Top;
    return {{L + 2 * (W / 3), T},       {L + W / 3, T},        {L, T + H / 3},
            {L, T + 2 * (H / 3)},       {L + W / 3, R.Bottom}, {L + 2 * (W / 3), R.Bottom},
            {R.Right, T + 2 * (H / 3)}, {R.Right, T + H / 3}};
}

// Six points at quarter heights: top apex, left side downward, bottom apex, right side upward. H =
// 100 puts the sides from Top + 25 to Top + 75.
std::vector<POINT> CombPoints(const TRect& R) {
    const int L = R.Left, T = R.Top, W = R.Right - R.Left, H = R.Bottom - R.Top;
    return {{L + W / 2, T},
            {L, T + H / 4},
            {L, T + 3 * (H / 4)},
            {L + W / 2, R.Bottom},
            {R.Right, T + 3 * (H / 4)},
            {R.Right, T + H / 4}};
}

// The top scallops and the rectangle above the shields, cut from Rgn.
void CutShieldTop(HRGN Rgn, int W, int H) {
    // Coordinates start at the origin: two ellipses centred on the top corners, reaching W/2
    // sideways and H/5 up and down, cut scallops that meet at x = W/2, and a 40-pixel band above y
    // = 0 removes whatever the shield's ellipse reaches above its top.
    Merge(Rgn, CreateEllipticRgn(-(W / 2), -(H / 5), W / 2, H / 5), RGN_DIFF);
    Merge(Rgn, CreateEllipticRgn(W / 2, -(H / 5), W / 2 + W, H / 5), RGN_DIFF);
    Merge(Rgn, CreateRectRgn(0, -40, W, 0), RGN_DIFF);
}

// Takes over Body: the triangle is joined into it and the same handle returned.
HRGN NoseRgn(HRGN Body, const TRect& BodyRect, int Size, int BaseOffset, TLuxExtPos Pos) {
    std::vector<POINT> tri;
    for (const TPoint& p : LuxNoseTriangle(BodyRect, Size, BaseOffset, Pos)) tri.push_back(p);
    Merge(Body, Polygon(tri), RGN_OR);
    return Body;
}

// Takes over Body and joins every bubble into it.
HRGN BubbleRgn(HRGN Body, const TRect& BodyRect, int Size, int Count, TLuxExtPos Pos) {
    for (const TRect& b : LuxThinkBubbles(BodyRect, Size, Count, Pos))
        Merge(Body, CreateEllipticRgn(b.Left, b.Top, b.Right, b.Bottom), RGN_OR);
    return Body;
}

// --- Border painting ---------------------------------------------------------------------------------

using Part = std::function<void(TCanvas*, const TRect&)>;

// One painter: the light and the dark part of the outline, the whole outline (both parts by
// default), the inner line of the psb styles, and how far the rectangle shrinks for the second
// outline.
struct Painter {
    // Every painter built in this file sets light, dark and inner; whole is optional.
    Part light, dark, whole, inner;
    int shrinkSingle = 1;
    int shrinkPsb = 1;
};

// Only style and colour change; the pen width set by the caller stays.
void Pen(TCanvas* Canvas, TColor Color) {
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetColor(Color);
}

TRect Shrunk(const TRect& R, int n) {
    return TRect(R.Left + n, R.Top + n, R.Right - n, R.Bottom - n);
}

// The lowered styles swap the two colours, so one painter serves raised and lowered alike. rbNone
// or a null canvas draws nothing.
void Frame(TCanvas* Canvas, const TRect& R, TColor Light, TColor Shadow, TColor Single,
           TLuxRegionBorderStyle Style, const Painter& P) {
    if (!Canvas || Style == rbNone) return;
    if (Style == rbLowered || Style == rbSingleLowered || Style == rbLoweredpsb) std::swap(Light, Shadow);
    auto threeD = [&](const TRect& r, TColor light, TColor dark) {
        Pen(Canvas, light);
        P.light(Canvas, r);
        Pen(Canvas, dark);
        P.dark(Canvas, r);
    };
    auto whole = [&](const TRect& r, TColor c) {
        Pen(Canvas, c);
        // Without a whole-outline callback the light and dark parts together draw the whole
        // outline, both in the one colour.
        if (P.whole) {
            P.whole(Canvas, r);
        } else {
            P.light(Canvas, r);
            P.dark(Canvas, r);
        }
    };
    switch (Style) {
    case rbRaised:
    case rbLowered:
        threeD(R, Light, Shadow);
        break;
    case rbSingle:
        whole(R, Single);
        break;
    case rbSingleRaised:
    case rbSingleLowered:
        whole(R, Single);
        // Single styles draw the whole outline in the single colour, then the 3-D pair inside it,
        // shrunk by shrinkSingle: 1 pixel for most shapes, 2 for the star.
        threeD(Shrunk(R, P.shrinkSingle), Light, Shadow);
        break;
    case rbRaisedpsb:
    case rbLoweredpsb:
        // The dark part takes the single colour, the inner line the shadow colour.
        threeD(R, Light, Single);
        Pen(Canvas, Shadow);
        P.inner(Canvas, Shrunk(R, P.shrinkPsb));
        break;
    case rbNone:
        break;
    }
}

// Indices count from 0 into P.
void Path(TCanvas* Canvas, const std::vector<POINT>& P, std::initializer_list<int> Indices) {
    bool first = true;
    for (int i : Indices) {
        const POINT& p = P[static_cast<std::size_t>(i)];
        if (first)
            Canvas->MoveTo(p.x, p.y);
        else
            Canvas->LineTo(p.x, p.y);
        first = false;
    }
}

// The vertices of a builder's polygon, numbered from 1 as its painter names them.
Part Edges(std::function<std::vector<POINT>(const TRect&)> Points, std::vector<std::vector<int>> Paths) {
    // Points and Paths are captured by value, so the painter outlives the call, and the points are
    // recomputed for each rectangle it is given. Example: the diamond's {1, 2, 3} runs through the
    // right, top and left vertices.
    return [Points, Paths](TCanvas* c, const TRect& r) {
        const std::vector<POINT> p = Points(r);
        for (const auto& path : Paths) {
            bool first = true;
            for (int i : path) {
                const POINT& q = p[static_cast<std::size_t>(i - 1)];
                if (first)
                    c->MoveTo(q.x, q.y);
                else
                    c->LineTo(q.x, q.y);
                first = false;
            }
        }
    };
}

// Light runs top-right to top-left to bottom-left, dark bottom-left to bottom-right to top-right;
// the psb inner line is the dark part again.
Painter RectPainter() {
    Painter p;
    p.light = [](TCanvas* c, const TRect& r) {
        Path(c, {{r.Right, r.Top}, {r.Left, r.Top}, {r.Left, r.Bottom}}, {0, 1, 2});
    };
    p.dark = [](TCanvas* c, const TRect& r) {
        Path(c, {{r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}}, {0, 1, 2});
    };
    p.inner = p.dark;
    return p;
}

// Counter-clockwise arcs between the top-right and bottom-left rays: light is the upper-left half,
// dark the lower-right half.
Painter EllipsePainter() {
    Painter p;
    p.light = [](TCanvas* c, const TRect& r) {
        c->Arc(r.Left, r.Top, r.Right, r.Bottom, r.Right, r.Top, r.Left, r.Bottom);
    };
    p.dark = [](TCanvas* c, const TRect& r) {
        c->Arc(r.Left, r.Top, r.Right, r.Bottom, r.Left, r.Bottom, r.Right, r.Top);
    };
    p.inner = p.dark;
    return p;
}

// The ellipse box is mirrored above R, its top at 2 * Top - Bottom, so R's top edge is the
// ellipse's centre line and only the lower half lies in R, as in the rsHalfRound region. Top 0 and
// Bottom 50 give a box from -50 to 50.
Painter HalfRoundPainter() {
    Painter p;
    p.light = [](TCanvas* c, const TRect& r) {
        c->Arc(r.Left, 2 * r.Top - r.Bottom, r.Right, r.Bottom, r.Right, r.Top, r.Left, r.Bottom);
    };
    p.dark = [](TCanvas* c, const TRect& r) {
        c->Arc(r.Left, 2 * r.Top - r.Bottom, r.Right, r.Bottom, r.Left, r.Bottom, r.Right, r.Top);
    };
    p.whole = [](TCanvas* c, const TRect& r) { c->Ellipse(r.Left, 2 * r.Top - r.Bottom, r.Right, r.Bottom); };
    p.inner = p.dark;
    return p;
}

// Built on each call, since it captures the rounding.
Painter RoundRectPainter(int RX, int RY) {
    Painter p;
    // The light part is the whole rounded rectangle; the dark part is drawn over its lower and
    // right half afterwards.
    p.light = [RX, RY](TCanvas* c, const TRect& r) {
        c->RoundRect(r.Left, r.Top, r.Right, r.Bottom, RX, RY);
    };
    p.whole = p.light;
    // The lower half of the bottom-left corner, the bottom edge, the bottom-right corner, the right
    // edge and the lower half of the top-right corner, 4 pixels wide.
    p.dark = [RX, RY](TCanvas* c, const TRect& r) {
        const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom, qx = RX / 2, qy = RY / 2;
        // The caller's pen width is put back after drawing.
        const int width = c->Pen()->Width();
        c->Pen()->SetWidth(4);
        c->Arc(L, B - RY, L + RX, B, L, B, L + qx, B);
        c->MoveTo(L + qx, B - 1);
        c->LineTo(R - qx, B - 1);
        c->Arc(R - RX, B - RY, R, B, R - qx, B, R, B - qy);
        c->MoveTo(R - 1, B - qy);
        c->LineTo(R - 1, T + qy);
        c->Arc(R - RX, T, R, T + RY, R, T + qy, R, T);
        c->Pen()->SetWidth(width);
    };
    p.inner = p.dark;
    return p;
}

// Shared measures of a shield box: half the width, a fifth and eight-sevenths of the height. W 100
// and H 70 give w2 50, h5 14, h87 80. SL and SR are the two top scallops, on ellipses centred at
// the box's top corners as in CutShieldTop.
struct Shield {
    int L, T, W, H, w2, h5, h87;
    explicit Shield(const TRect& r)
        : L(r.Left), T(r.Top), W(r.Right - r.Left), H(r.Bottom - r.Top), w2(W / 2), h5(H / 5),
          h87((8 * H) / 7) {}
    void SL(TCanvas* c) const { c->Arc(L - w2, T - h5, L + w2, T + h5, L, T + h5, L + w2, T); }
    void SR(TCanvas* c) const { c->Arc(L + w2, T - h5, L + W + w2, T + h5, L + w2, T, L + W, T + h5); }
};

Painter RoundShieldPainter() {
    Painter p;
    p.light = [](TCanvas* c, const TRect& r) {
        const Shield s(r);
        s.SL(c);
        s.SR(c);
    };
    auto arc1 = [](TCanvas* c, const Shield& s) {
        // arc1 lies on the same ellipse as LuxCreateRoundShieldRgn's (top at T - H + h5, bottom at
        // T + H), running from the left flank at T + h5 to the bottom centre; arc2 continues from
        // there to the right flank.
        c->Arc(s.L, s.T + s.H, s.L + s.W, s.T - s.H + s.h5, s.L, s.T + s.h5, s.L + s.w2, s.T + s.H);
    };
    auto arc2 = [](TCanvas* c, const Shield& s) {
        c->Arc(s.L, s.T + s.H, s.L + s.W, s.T - s.H + s.h5, s.L + s.w2, s.T + s.H, s.L + s.W, s.T + s.h5);
    };
    p.dark = [arc1, arc2](TCanvas* c, const TRect& r) {
        const Shield s(r);
        arc1(c, s);
        arc2(c, s);
    };
    p.whole = [](TCanvas* c, const TRect& r) {
        const Shield s(r);
        s.SL(c);
        s.SR(c);
        c->Arc(s.L, s.T + s.H, s.L + s.W, s.T - s.H + s.h5, s.L, s.T + s.h5, s.L + s.W, s.T + s.h5);
    };
    // The psb inner line is the right scallop and the right lower arc only.
    p.inner = [arc2](TCanvas* c, const TRect& r) {
        const Shield s(r);
        s.SR(c);
        arc2(c, s);
    };
    return p;
}

Painter SharpShieldPainter() {
    Painter p;
    auto arc1 = [](TCanvas* c, const Shield& s) {
        // arc1 and arc2 lie on the two ellipses of LuxCreateSharpShieldRgn, whose boxes are
        // centred at L + W and at L.
        c->Arc(s.L, s.T - s.h87, s.L + 2 * s.W, s.T + s.h87, s.L, s.T + s.h5, s.L + s.w2, s.T + s.H);
    };
    auto arc2 = [](TCanvas* c, const Shield& s) {
        c->Arc(s.L - s.W, s.T - s.h87, s.L + s.W, s.T + s.h87, s.L + s.w2, s.T + s.H, s.L, s.T + s.h5);
    };
    p.light = [](TCanvas* c, const TRect& r) {
        const Shield s(r);
        s.SL(c);
        s.SR(c);
    };
    p.dark = [arc1, arc2](TCanvas* c, const TRect& r) {
        const Shield s(r);
        arc1(c, s);
        arc2(c, s);
    };
    p.whole = [arc1, arc2](TCanvas* c, const TRect& r) {
        const Shield s(r);
        arc2(c, s);
        arc1(c, s);
        s.SL(c);
        s.SR(c);
    };
    p.inner = [arc2](TCanvas* c, const TRect& r) {
        const Shield s(r);
        arc2(c, s);
        s.SR(c);
    };
    return p;
}

// Frames each bubble as an ellipse and keeps it out of the clip region, then frames the body;
// the clip region is restored afterwards.
void FrameBubbles(TCanvas* Canvas, const TRect& R, int Size, TLuxExtPos Pos, int Count, TColor Light,
                  TColor Shadow, TColor Single, TLuxRegionBorderStyle Style,
                  const std::function<void(const TRect&)>& Body) {
    if (!Canvas) return;
    const TRect body = LuxNoseBody(R, Size, Pos);
    HDC dc = Canvas->Handle();
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 and copies the clip into saved when the DC has a clip region, 0 when it
    // has none; the restore then selects saved or removes clipping to match.
    const int hadClip = GetClipRgn(dc, saved);
    try {
        for (const TRect& b : LuxThinkBubbles(body, Size, Count, Pos)) {
            LuxFrameEllipticRgn(Canvas, b, Light, Shadow, Single, Style);
            POINT corners[2] = {{b.Left, b.Top}, {b.Right, b.Bottom}};
            // Clip regions take device units while the bubble rectangle is logical, hence the
            // conversion.
            LPtoDP(Canvas->Handle(), corners, 2);
            HRGN bubble = CreateEllipticRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
            ExtSelectClipRgn(Canvas->Handle(), bubble, RGN_DIFF);
            DeleteObject(bubble);
        }
        Body(body);
    } catch (...) {
        SelectClipRgn(Canvas->Handle(), hadClip == 1 ? saved : nullptr);
        DeleteObject(saved);
        throw;
    }
    SelectClipRgn(Canvas->Handle(), hadClip == 1 ? saved : nullptr);
    DeleteObject(saved);
}

// Built once on first use and shared by every call. Vertices run right, top, left, bottom: light
// covers right-top-left, dark left-bottom-right, the inner line bottom-right-top.
const Painter& Diamond() {
    static const Painter p = [] {
        Painter q;
        auto pts = [](const TRect& r) {
            const int Xm = r.Left + (r.Right - r.Left) / 2, Ym = r.Top + (r.Bottom - r.Top) / 2;
            return std::vector<POINT>{{r.Right, Ym}, {Xm, r.Top}, {r.Left, Ym}, {Xm, r.Bottom}};
        };
        q.light = Edges(pts, {{1, 2, 3}});
        q.dark = Edges(pts, {{3, 4, 1}});
        q.inner = Edges(pts, {{4, 1, 2}});
        return q;
    }();
    return p;
}

} // namespace

// --- Geometry ----------------------------------------------------------------------------------------

TRect LuxNoseBody(const TRect& R, int Size, TLuxExtPos Pos) {
    // The body gives up Size on the nose's two sides: R (0, 0, 100, 80), Size 10 and epLeftTop
    // give (10, 10, 100, 80).
    TRect b = R;
    if (OnTop(Pos))
        b.Top += Size;
    else
        b.Bottom -= Size;
    if (OnLeft(Pos))
        b.Left += Size;
    else
        b.Right -= Size;
    return b;
}

std::vector<TPoint> LuxNoseTriangle(const TRect& Body, int Size, int BaseOffset, TLuxExtPos Pos) {
    // The apex lies Size out from the body's corner on both axes; the base lies on the side
    // SideFirst picks, starting BaseOffset from the corner, with length Rnd(Size * sqrt 2).
    // Example: body (10, 10, 100, 80), Size 10, BaseOffset 5 and epLeftTop give apex (0, 0) and
    // base (10, 15) to (10, 29).
    const int sx = OnLeft(Pos) ? -1 : 1, sy = OnTop(Pos) ? -1 : 1;
    const int cx = OnLeft(Pos) ? Body.Left : Body.Right, cy = OnTop(Pos) ? Body.Top : Body.Bottom;
    const int s = Rnd(Size * std::numbers::sqrt2);
    const int b = BaseOffset;
    std::vector<TPoint> tri{{cx + sx * Size, cy + sy * Size}};
    if (SideFirst(Pos)) {
        tri.emplace_back(cx, cy - sy * b);
        tri.emplace_back(cx, cy - sy * (b + s));
    } else {
        tri.emplace_back(cx - sx * b, cy);
        tri.emplace_back(cx - sx * (b + s), cy);
    }
    return tri;
}

// Returns Count + 3 squares whose centres walk round the corner on a circle of radius Size,
// growing with i. For epLeftTop the circle's centre is (L, T - S): i = 0 lands on (L - S, T - S),
// R's outer corner, and 90 degrees on (L, T), the body's corner.
std::vector<TRect> LuxThinkBubbles(const TRect& Body, int Size, int Count, TLuxExtPos Pos) {
    std::vector<TRect> bubbles;
    // The step divides by the count twice.
    if (Count < 1) return bubbles;
    const double S = Size;
    // Size 20 and Count 2 give e = 31.42 / 4 = 7.85, and the half sizes d for i = 0 to 4 are 0, 4,
    // 8, 12, 15, so the first square is empty.
    const double e = (S * 2 * std::numbers::pi / 4 / Count) / Count;
    const int L = Body.Left, T = Body.Top, R = Body.Right, B = Body.Bottom;
    for (int i = 0; i <= Count + 2; ++i) {
        // g is i steps of 90 / (Count + 1) degrees, in radians, so i = Count + 2 goes past 90
        // degrees; h is 1.57 - g, close to its complement.
        const double g = i * 90.0 / (Count + 1) * std::numbers::pi / 180;
        const double h = 1.57 - g;
        double x = 0, y = 0;
        switch (Pos) {
        case epLeftTop:
            x = L - S * std::cos(g), y = T - S + S * std::sin(g);
            break;
        case epTopLeft:
            x = L - S + S * std::cos(h), y = T - S * std::sin(h);
            break;
        case epTopRight:
            x = R + S - S * std::cos(h), y = T - S * std::sin(g + 1.57);
            break;
        case epRightTop:
            x = R + S * std::cos(g), y = T - S + S * std::sin(g);
            break;
        case epRightBottom:
            x = R + S * std::cos(g), y = B + S - S * std::sin(g);
            break;
        case epBottomRight:
            x = R + S - S * std::cos(h), y = B + S * std::sin(h);
            break;
        case epBottomLeft:
            x = L - S + S * std::cos(h), y = B + S * std::sin(h);
            break;
        case epLeftBottom:
            x = L - S * std::cos(g), y = B + S - S * std::sin(g);
            break;
        }
        const int cx = Rnd(x), cy = Rnd(y), d = Rnd(i * e) / 2;
        bubbles.emplace_back(cx - d, cy - d, cx + d, cy + d);
    }
    return bubbles;
}

// --- Builders ----------------------------------------------------------------------------------------

HRGN LuxCreateDiamondRgn(const TRect& R) {
    // Four vertices: the top, left, bottom and right midpoints.
    const int Xm = R.Left + (R.Right - R.Left) / 2, Ym = R.Top + (R.Bottom - R.Top) / 2;
    return Polygon({{Xm, R.Top}, {R.Left, Ym}, {Xm, R.Bottom}, {R.Right, Ym}});
}

HRGN LuxCreateStarRgn(const TRect& R) {
    return Polygon(StarPoints(R));
}

HRGN LuxCreateOctagonRgn(const TRect& R) {
    return Polygon(OctagonPoints(R));
}

HRGN LuxCreateCombRgn(const TRect& R) {
    return Polygon(CombPoints(R));
}

HRGN LuxCreateRoundShieldRgn(const TRect& R) {
    const int W = R.Right - R.Left, H = R.Bottom - R.Top;
    // Built at the origin; R gives only the size. The ellipse spans y from H up to -(H - H/5), its
    // lower half the shield's body, and CutShieldTop then shapes the top.
    HRGN rgn = CreateEllipticRgn(0, H, W, -(H - H / 5));
    CutShieldTop(rgn, W, H);
    return rgn;
}

HRGN LuxCreateSharpShieldRgn(const TRect& R) {
    const int W = R.Right - R.Left, H = R.Bottom - R.Top;
    // The two ellipses overlap in a lens pointed at x = W/2; with half-height 8H/7 its lower tip
    // falls at about 0.99 H (H = 70: 80 * 0.866 = 69.3).
    HRGN rgn = CreateEllipticRgn(-W, -(8 * H) / 7, W, (8 * H) / 7);
    Merge(rgn, CreateEllipticRgn(0, -(8 * H) / 7, 2 * W, (8 * H) / 7), RGN_AND);
    CutShieldTop(rgn, W, H);
    return rgn;
}

HRGN LuxCreateNoseRectRgn(const TRect& R, int Size, TLuxExtPos Pos) {
    const TRect body = LuxNoseBody(R, Size, Pos);
    // The nose's base starts 5 pixels from the corner.
    return NoseRgn(CreateRectRgn(body.Left, body.Top, body.Right, body.Bottom), body, Size, 5, Pos);
}

HRGN LuxCreateRoundNoseRectRgn(const TRect& R, int Size, int RoundX, int RoundY, TLuxExtPos Pos) {
    const TRect body = LuxNoseBody(R, Size, Pos);
    // The base starts past the corner's rounding on that side: RoundY along a vertical side,
    // RoundX along a horizontal one.
    return NoseRgn(CreateRoundRectRgn(body.Left, body.Top, body.Right, body.Bottom, RoundX, RoundY), body,
                   Size, SideFirst(Pos) ? RoundY : RoundX, Pos);
}

HRGN LuxCreateThinkBubbleRgn(const TRect& R, int Size, int Count, TLuxExtPos Pos) {
    const TRect body = LuxNoseBody(R, Size, Pos);
    return BubbleRgn(CreateRectRgn(body.Left, body.Top, body.Right, body.Bottom), body, Size, Count, Pos);
}

HRGN LuxCreateRoundThinkBubbleRgn(const TRect& R, int Size, int Count, TLuxExtPos Pos, int RoundX,
                                  int RoundY) {
    const TRect body = LuxNoseBody(R, Size, Pos);
    return BubbleRgn(CreateRoundRectRgn(body.Left, body.Top, body.Right, body.Bottom, RoundX, RoundY), body,
                     Size, Count, Pos);
}

HRGN LuxCreateEllipticThinkBubbleRgn(const TRect& R, int Size, int Count, TLuxExtPos Pos) {
    const TRect body = LuxNoseBody(R, Size, Pos);
    return BubbleRgn(CreateEllipticRgn(body.Left, body.Top, body.Right, body.Bottom), body, Size, Count, Pos);
}

// --- Painters ----------------------------------------------------------------------------------------

void LuxFrameRectRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                     TColor SingleColor, TLuxRegionBorderStyle Style) {
    // A function-local static: the painter is built on the first call and shared after.
    static const Painter p = RectPainter();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameRoundRectRgn(TCanvas* Canvas, const TRect& R, int RoundX, int RoundY, TColor LightColor,
                          TColor ShadowColor, TColor SingleColor, TLuxRegionBorderStyle Style) {
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, RoundRectPainter(RoundX, RoundY));
}

void LuxFrameEllipticRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                         TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = EllipsePainter();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameHalfRoundRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                          TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = HalfRoundPainter();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameDiamondRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                        TColor SingleColor, TLuxRegionBorderStyle Style) {
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, Diamond());
}

void LuxFrameStarRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                     TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = [] {
        Painter q;
        q.light = Edges(StarPoints, {{2, 3}, {4, 5}, {7, 8}, {9, 10, 1}});
        q.dark = Edges(StarPoints, {{1, 2}, {3, 4}, {5, 6, 7}, {8, 9}});
        q.inner = q.dark;
        q.shrinkSingle = 2;
        q.shrinkPsb = 3;
        return q;
    }();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameOctagonRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                        TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = [] {
        Painter q;
        // Light runs from the right side's upper vertex over the top and down the left side; dark
        // runs along the bottom and up the right side.
        q.light = Edges(OctagonPoints, {{8, 1, 2, 3, 4}});
        q.dark = Edges(OctagonPoints, {{4, 5, 6, 7, 8}});
        q.inner = q.dark;
        return q;
    }();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameCombRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                     TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = [] {
        Painter q;
        // Light covers the right upper edge, the top apex, the left upper edge and the left side;
        // dark covers the rest; the inner line runs from the left shoulder round the bottom to the
        // right lower shoulder.
        q.light = Edges(CombPoints, {{6, 1, 2, 3}});
        q.dark = Edges(CombPoints, {{3, 4, 5, 6}});
        q.inner = Edges(CombPoints, {{2, 3, 4, 5}});
        return q;
    }();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameRoundShieldRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                            TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = RoundShieldPainter();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameSharpShieldRgn(TCanvas* Canvas, const TRect& R, TColor LightColor, TColor ShadowColor,
                            TColor SingleColor, TLuxRegionBorderStyle Style) {
    static const Painter p = SharpShieldPainter();
    Frame(Canvas, R, LightColor, ShadowColor, SingleColor, Style, p);
}

void LuxFrameThinkBubbleRgn(TCanvas* Canvas, const TRect& R, int Size, TLuxExtPos Pos, int Count,
                            TColor LightColor, TColor ShadowColor, TColor SingleColor,
                            TLuxRegionBorderStyle Style) {
    FrameBubbles(Canvas, R, Size, Pos, Count, LightColor, ShadowColor, SingleColor, Style,
                 [&](const TRect& body) {
                     LuxFrameRectRgn(Canvas, body, LightColor, ShadowColor, SingleColor, Style);
                 });
}

void LuxFrameRoundThinkBubbleRgn(TCanvas* Canvas, const TRect& R, int Size, TLuxExtPos Pos, int Count,
                                 int RoundX, int RoundY, TColor LightColor, TColor ShadowColor,
                                 TColor SingleColor, TLuxRegionBorderStyle Style) {
    FrameBubbles(
        Canvas, R, Size, Pos, Count, LightColor, ShadowColor, SingleColor, Style, [&](const TRect& body) {
            LuxFrameRoundRectRgn(Canvas, body, RoundX, RoundY, LightColor, ShadowColor, SingleColor, Style);
        });
}

void LuxFrameEllipticThinkBubbleRgn(TCanvas* Canvas, const TRect& R, int Size, TLuxExtPos Pos, int Count,
                                    TColor LightColor, TColor ShadowColor, TColor SingleColor,
                                    TLuxRegionBorderStyle Style) {
    FrameBubbles(Canvas, R, Size, Pos, Count, LightColor, ShadowColor, SingleColor, Style,
                 [&](const TRect& body) {
                     LuxFrameEllipticRgn(Canvas, body, LightColor, ShadowColor, SingleColor, Style);
                 });
}

// Each edge from a point to the next, the last closing back to point 0, is coloured on its own.
// rbSingle uses the single colour everywhere; every other style, the single 3-D and psb ones
// included, uses only the light and shadow colours, with no second outline.
void LuxFramePointList(TCanvas* Canvas, const TLuxPointList* Points, TColor LightColor, TColor ShadowColor,
                       TColor SingleColor, TLuxRegionBorderStyle Style) {
    if (!Canvas || !Points || Points->Count() == 0 || Style == rbNone) return;
    if (Style == rbLowered || Style == rbSingleLowered || Style == rbLoweredpsb)
        std::swap(LightColor, ShadowColor);
    const int n = Points->Count();
    Canvas->Pen()->SetStyle(psSolid);
    for (int i = 0; i < n; ++i) {
        const TPoint a = Points->GetPoint(i), b = Points->GetPoint((i + 1) % n);
        TColor c = SingleColor;
        if (Style != rbSingle) {
            // Up or right is lit; the horizontal direction decides when both change.
            const bool lit = b.X != a.X ? b.X > a.X : b.Y < a.Y;
            c = lit ? LightColor : ShadowColor;
        }
        Canvas->Pen()->SetColor(c);
        Canvas->MoveTo(a.X, a.Y);
        Canvas->LineTo(b.X, b.Y);
    }
}

// --- TLuxRegionBorder ----------------------------------------------------------------------------------

void TLuxRegionBorder::SetBorderStyle(TLuxRegionBorderStyle Value) {
    // Change fires only when the style really changes.
    if (Value == style_) return;
    style_ = Value;
    Change();
}

void TLuxRegionBorder::SetColor(int Index, TColor Value) {
    // Index 0, 1 and 2 select the light, shadow and single colour; any other index is ignored.
    TColor* target = Index == 0   ? &lightColor_
                     : Index == 1 ? &shadowColor_
                     : Index == 2 ? &singleColor_
                                  : nullptr;
    if (!target || *target == Value) return;
    *target = Value;
    Change();
}

void TLuxRegionBorder::Assign(const TPersistent* Source) {
    // A source of another class goes to the base Assign; a border copies all four values and
    // reports one change, even when nothing differed.
    const auto* s = dynamic_cast<const TLuxRegionBorder*>(Source);
    if (!s) {
        TLuxObject::Assign(Source);
        return;
    }
    style_ = s->style_;
    lightColor_ = s->lightColor_;
    shadowColor_ = s->shadowColor_;
    singleColor_ = s->singleColor_;
    Change();
}

// --- TLuxRegion ----------------------------------------------------------------------------------------

TLuxRegion::TLuxRegion(TWinControl* AOwner)
    : border_(new TLuxRegionBorder), mask_(new TLuxRegionMask), owner_(AOwner), shadow_(new TLuxRgnShadow),
      points_(new TLuxPointList) {
    // Border, mask and shadow changes all go to GetChange; point changes go to GetPointListChange,
    // which refreshes the user region data.
    border_->OnChange = TNotifyEvent::Bind<&TLuxRegion::GetChange>(this);
    mask_->OnChange = TNotifyEvent::Bind<&TLuxRegion::GetChange>(this);
    shadow_->OnChange = TNotifyEvent::Bind<&TLuxRegion::GetChange>(this);
    points_->OnChange = TNotifyEvent::Bind<&TLuxRegion::GetPointListChange>(this);
}

TLuxRegion::~TLuxRegion() {
    // Handlers are cleared first, so notifications raised while the members are deleted no longer
    // reach this object.
    border_->OnChange = nullptr;
    mask_->OnChange = nullptr;
    shadow_->OnChange = nullptr;
    points_->OnChange = nullptr;
    owner_ = nullptr;
    DeleteHandle(region_);
    DeleteHandle(applied_);
    delete points_;
    delete shadow_;
    delete mask_;
    delete border_;
}

// A region without an owner counts as neither destroying nor designing.
bool TLuxRegion::OwnerDestroying() const {
    return owner_ && owner_->ComponentState().Contains(TComponentStateItem::csDestroying);
}

bool TLuxRegion::OwnerDesigning() const {
    return owner_ && owner_->ComponentState().Contains(TComponentStateItem::csDesigning);
}

// The handle is nulled, so a second call does nothing.
void TLuxRegion::DeleteHandle(HRGN& H) {
    if (H) DeleteObject(H);
    H = nullptr;
}

void TLuxRegion::SetRegionShape(TLuxRegionShape Value) {
    if (Value == shape_) return;
    shape_ = Value;
    // Switching to the point-list shape converts the current points at once, before Change.
    if (shape_ == rsPointList) PolygonToUserRgn();
    Change();
}

void TLuxRegion::SetInteger(int Index, int Value) {
    int* target = Index == 0 ? &roundX_ : Index == 1 ? &roundY_ : nullptr;
    // The value is kept for every shape, but only the shapes that use rounding report a change.
    if (!target || *target == Value) return;
    *target = Value;
    if (shape_ == rsRoundRect || shape_ == rsRoundNoseRect || shape_ == rsRoundThinkBubble) Change();
}

void TLuxRegion::SetNosePos(TLuxExtPos Value) {
    if (Value == extPos_) return;
    extPos_ = Value;
    Change();
}

void TLuxRegion::PolygonToUserRgn() {
    // Without points there is no polygon: the user region is empty, not the one set before.
    if (points_->Count() == 0) {
        userData_.clear();
        return;
    }
    std::vector<POINT> p;
    for (int i = 0; i < points_->Count(); ++i) p.push_back(points_->GetPoint(i));
    HRGN rgn = CreatePolygonRgn(p.data(), static_cast<int>(p.size()), ALTERNATE);
    SetUserRgn(rgn);
    // The temporary polygon region is deleted once SetUserRgn has copied its data.
    DeleteObject(rgn);
}

void TLuxRegion::GetPointListChange(TObject* /*Sender*/) {
    // Only the point-list shape follows the points, and an emptied list does not clear the data
    // already stored.
    if (points_->Count() > 0 && shape_ == rsPointList) PolygonToUserRgn();
}

void TLuxRegion::SetUserRgn(HRGN Rgn) {
    userData_.clear();
    // Two calls: the first, with no buffer, returns the size needed and the second fills it; a
    // size of 0 or a failed fill leaves the data empty. The caller keeps Rgn.
    const DWORD size = ::GetRegionData(Rgn, 0, nullptr);
    if (size == 0) return;
    userData_.resize(size);
    if (::GetRegionData(Rgn, size, reinterpret_cast<RGNDATA*>(userData_.data())) == 0) userData_.clear();
}

void TLuxRegion::SetUserPolygonRgn(const std::vector<TPoint>& Points) {
    // The points are replaced within one update, and the region data is rebuilt afterwards,
    // whatever the current shape.
    points_->BeginUpdate();
    points_->Clear();
    for (const TPoint& p : Points) points_->AddPoint(p);
    points_->EndUpdate(false);
    PolygonToUserRgn();
}

void TLuxRegion::CreateRegion(TRect R) {
    // Nothing is built while the owner is being destroyed; the old region_ then stays.
    if (OwnerDestroying()) return;
    // Only Left and Top move by offset_, so a positive offset also narrows the shape.
    R.Left += offset_.X;
    R.Top += offset_.Y;
    DeleteHandle(region_);
    // The shape leaves room for its shadow on the right and bottom.
    if (shadow_->Style() != hssNone) {
        R.Right -= shadow_->Depth();
        R.Bottom -= shadow_->Depth();
    }
    // W sets the nose and bubble sizes: a width of 200 gives a nose of 20 and bubbles of size 33.
    const int W = R.Right - R.Left;
    // Empty data gives a null region_, which SetRegion then applies as an empty region.
    auto fromData = [](const std::vector<std::uint8_t>& data) -> HRGN {
        return data.empty() ? nullptr : LuxCreateRegionFromData(data.data(), data.size());
    };
    switch (shape_) {
    case rsRect:
        region_ = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
        break;
    case rsRoundRect:
        region_ = CreateRoundRectRgn(R.Left, R.Top, R.Right, R.Bottom, roundX_, roundY_);
        break;
    case rsBitmap:
        // The mask shape takes no size from R.
        region_ = mask_->CreateRegion();
        break;
    case rsNoseRect:
        region_ = LuxCreateNoseRectRgn(R, W / 10, extPos_);
        break;
    case rsRoundNoseRect:
        region_ = LuxCreateRoundNoseRectRgn(R, W / 10, roundX_, roundY_, extPos_);
        break;
    case rsElliptic:
        region_ = CreateEllipticRgn(R.Left, R.Top, R.Right, R.Bottom);
        break;
    case rsStar:
        region_ = LuxCreateStarRgn(R);
        break;
    case rsRoundShield:
        region_ = LuxCreateRoundShieldRgn(R);
        break;
    case rsSharpShield:
        region_ = LuxCreateSharpShieldRgn(R);
        break;
    case rsDiamond:
        region_ = LuxCreateDiamondRgn(R);
        break;
    case rsOctagon:
        region_ = LuxCreateOctagonRgn(R);
        break;
    case rsComb:
        region_ = LuxCreateCombRgn(R);
        break;
    case rsHalfRound:
        region_ = CreateEllipticRgn(R.Left, 2 * R.Top - R.Bottom, R.Right, R.Bottom);
        break;
    case rsUserRegion:
        // At design time a user region shows as its rectangle.
        region_ = OwnerDesigning() ? CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom) : fromData(userData_);
        break;
    case rsThinkBubble:
        region_ = LuxCreateThinkBubbleRgn(R, W / 6, bubbleCount_, extPos_);
        break;
    case rsRoundThinkBubble:
        region_ = LuxCreateRoundThinkBubbleRgn(R, W / 6, bubbleCount_, extPos_, roundX_, roundY_);
        break;
    case rsEllipticThinkBubble:
        region_ = LuxCreateEllipticThinkBubbleRgn(R, W / 6, bubbleCount_, extPos_);
        break;
    case rsPointList:
        region_ = fromData(userData_);
        break;
    }
}

void TLuxRegion::CreateSpecialRectRgn(const TRect& R) {
    if (OwnerDestroying()) return;
    DeleteHandle(region_);
    region_ = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
}

// The result starts as an empty region, so a null region_ applies an empty one; the shadow is a
// copy moved by its depth and joined in, unless suppressed.
void TLuxRegion::SetRegion() {
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    if (region_) CombineRgn(result, region_, nullptr, RGN_COPY);
    if (shadow_->Style() != hssNone && !shadowSuppressed_) {
        HRGN moved = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(moved, result, nullptr, RGN_COPY);
        OffsetRgn(moved, shadow_->Depth(), shadow_->Depth());
        Merge(result, moved, RGN_OR);
    }
    if (!applied_) applied_ = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(applied_, result, nullptr, RGN_COPY);
    // The window keeps the region it is given.
    if (owner_ && owner_->HandleAllocated() && SetWindowRgn(owner_->Handle(), result, TRUE)) return;
    // Without a window, or when setting the region fails, the region is still ours and is freed;
    // applied_ keeps its own copy either way.
    DeleteObject(result);
}

void TLuxRegion::FreeRegion() {
    // With nothing applied there is nothing to remove; otherwise the window region is removed
    // without a redraw.
    if (!applied_) return;
    if (owner_ && owner_->HandleAllocated()) SetWindowRgn(owner_->Handle(), nullptr, FALSE);
    DeleteHandle(applied_);
}

void TLuxRegion::DrawShadow(TCanvas* Canvas, TRect& R) {
    // R loses the shadow depth even when the shadow is suppressed or no canvas is given, so with
    // any shadow style the caller's R ends up as the shape's area.
    if (shadow_->Style() == hssNone) return;
    const int depth = shadow_->Depth();
    R.Right -= depth;
    R.Bottom -= depth;
    if (shadowSuppressed_ || !Canvas) return;
    if (region_) {
        HRGN area = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(area, region_, nullptr, RGN_COPY);
        OffsetRgn(area, depth, depth);
        // Only the part of the moved copy that lies outside the shape is painted.
        CombineRgn(area, area, region_, RGN_DIFF);
        TBrush* brush = Canvas->Brush();
        Canvas->Pen()->SetStyle(psClear);
        if (shadow_->Style() == hssTracing && LuxApplication) {
            brush->SetBitmap(LuxApplication->GetBrushBitmap(shadow_->Color()));
            Canvas->Pen()->SetMode(pmMask);
        } else {
            brush->SetStyle(bsSolid);
            brush->SetColor(shadow_->Color());
        }
        PaintRgn(Canvas->Handle(), area);
        brush->SetBitmap(nullptr);
        DeleteObject(area);
    }
    // The brush is left clear and the pen solid in copy mode for the border painted next.
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Pen()->SetMode(pmCopy);
    Canvas->Pen()->SetStyle(psSolid);
}

void TLuxRegion::PaintRegionShape(TCanvas* Canvas, TRect R) {
    if (!Canvas) return;
    // Unlike CreateRegion, all four sides move by offset_, so the size stays.
    R = TRect(R.Left + offset_.X, R.Top + offset_.Y, R.Right + offset_.X, R.Bottom + offset_.Y);
    Canvas->Brush()->SetStyle(bsClear);
    // Pen width 2 for every border painted below.
    Canvas->Pen()->SetWidth(2);
    DrawShadow(Canvas, R);
    const TColor l = border_->LightColor(), s = border_->ShadowColor(), c = border_->SingleColor();
    const TLuxRegionBorderStyle st = border_->Style();
    const int W = R.Right - R.Left;
    switch (shape_) {
    case rsRect:
        LuxFrameRectRgn(Canvas, R, l, s, c, st);
        break;
    case rsRoundRect:
        LuxFrameRoundRectRgn(Canvas, R, roundX_, roundY_, l, s, c, st);
        break;
    case rsNoseRect:
        LuxFrameRectRgn(Canvas, LuxNoseBody(R, W / 10, extPos_), l, s, c, st);
        break;
    case rsRoundNoseRect:
        LuxFrameRoundRectRgn(Canvas, LuxNoseBody(R, W / 10, extPos_), roundX_, roundY_, l, s, c, st);
        break;
    case rsElliptic:
        LuxFrameEllipticRgn(Canvas, R, l, s, c, st);
        break;
    case rsStar:
        LuxFrameStarRgn(Canvas, R, l, s, c, st);
        break;
    case rsRoundShield:
        LuxFrameRoundShieldRgn(Canvas, R, l, s, c, st);
        break;
    case rsSharpShield:
        LuxFrameSharpShieldRgn(Canvas, R, l, s, c, st);
        break;
    case rsDiamond:
        LuxFrameDiamondRgn(Canvas, R, l, s, c, st);
        break;
    case rsOctagon:
        LuxFrameOctagonRgn(Canvas, R, l, s, c, st);
        break;
    case rsComb:
        LuxFrameCombRgn(Canvas, R, l, s, c, st);
        break;
    case rsHalfRound:
        LuxFrameHalfRoundRgn(Canvas, R, l, s, c, st);
        break;
    case rsThinkBubble:
        LuxFrameThinkBubbleRgn(Canvas, R, W / 6, extPos_, bubbleCount_, l, s, c, st);
        break;
    case rsRoundThinkBubble:
        LuxFrameRoundThinkBubbleRgn(Canvas, R, W / 6, extPos_, bubbleCount_, roundX_, roundY_, l, s, c, st);
        break;
    case rsEllipticThinkBubble:
        LuxFrameEllipticThinkBubbleRgn(Canvas, R, W / 6, extPos_, bubbleCount_, l, s, c, st);
        break;
    case rsPointList:
        LuxFramePointList(Canvas, points_, l, s, c, st);
        break;
    // Bitmap and user region shapes get no border.
    case rsBitmap:
    case rsUserRegion:
        break;
    }
}

void TLuxRegion::Assign(const TPersistent* Source) {
    // Copies shape, rounding, shadow, nose position, border and mask, then reports one change; the
    // points, user data, offset and bubble count are not copied.
    const auto* s = dynamic_cast<const TLuxRegion*>(Source);
    if (!s) {
        TLuxObject::Assign(Source);
        return;
    }
    shape_ = s->shape_;
    roundX_ = s->roundX_;
    roundY_ = s->roundY_;
    shadow_->Assign(s->shadow_);
    extPos_ = s->extPos_;
    border_->Assign(s->border_);
    mask_->Assign(s->mask_);
    Change();
}

void TLuxRegion::DefineProperties(TFiler* Filer) {
    // "PointList" is written only when there are points, as X, Y pairs.
    Filer->DefineProperty(
        "PointList",
        [this](TReader* r) {
            auto coordinate = [r] {
                // Each stored integer is pinned to the int range: 2^40 reads as INT_MAX.
                return static_cast<int>(std::clamp<std::int64_t>(r->ReadInteger(), INT_MIN, INT_MAX));
            };
            // The polygon is built once, from the whole list, also when the list breaks off.
            points_->BeginUpdate();
            try {
                r->ReadListBegin();
                while (!r->EndOfList()) {
                    const int x = coordinate();
                    // An x with no y after it means an odd count, which is refused.
                    if (r->EndOfList()) throw EReadError("Invalid point list");
                    const int y = coordinate();
                    points_->AddPoint(TPoint(x, y));
                }
                r->ReadListEnd();
            } catch (...) {
                // The update is ended on both paths, so points read before an error stay in the
                // list.
                points_->EndUpdate(true);
                throw;
            }
            points_->EndUpdate(true);
        },
        [this](TWriter* w) {
            w->WriteListBegin();
            for (int i = 0; i < points_->Count(); ++i) {
                const TPoint p = points_->GetPoint(i);
                w->WriteInteger(p.X);
                w->WriteInteger(p.Y);
            }
            w->WriteListEnd();
        },
        points_->Count() > 0);
}

// --- TLuxFormShape --------------------------------------------------------------------------------

TLuxFormShape::TLuxFormShape(TComponent* AOwner)
    : TLuxWndProcComponent(AOwner), region_(new TLuxBorderRegion(dynamic_cast<TWinControl*>(AOwner))),
      fillObject_(new TLuxFillObject), backBitmap_(new TBitmap), changeLink_(new TLuxChangeLink) {
    // The region's window owner is AOwner when it is a TWinControl, null otherwise, and the fill
    // starts as none. When LuxCheckForSameClass reports another instance at design time, what the
    // constructor made is freed and LuxEOneInstError carries the class name.
    region_->OnChange = TNotifyEvent::Bind<&TLuxFormShape::GetChange>(this);
    fillObject_->SetFillStyle(sfNone);
    fillObject_->OnChange = TNotifyEvent::Bind<&TLuxFormShape::GetChange>(this);
    changeLink_->OnChange = TNotifyEvent::Bind<&TLuxFormShape::GetIMLChange>(this);
    if (DesignTime() && LuxCheckForSameClass(AOwner, LuxClassOf<TLuxFormShape>(), false)) {
        const std::string name = ClassName();
        delete changeLink_;
        delete backBitmap_;
        delete fillObject_;
        region_->SetOwner(nullptr);
        delete region_;
        throw LuxEOneInstError(name, 0);
    }
}

TLuxFormShape::~TLuxFormShape() {
    // The change link is unregistered from its image list before it is freed, and handlers are
    // cleared before each member is deleted.
    if (changeLink_) {
        if (changeLink_->Sender) changeLink_->Sender->UnRegisterChanges(changeLink_);
        delete changeLink_;
        changeLink_ = nullptr;
    }
    delete backBitmap_;
    backBitmap_ = nullptr;
    if (fillObject_) fillObject_->OnChange = nullptr;
    delete fillObject_;
    fillObject_ = nullptr;
    if (region_) {
        region_->OnChange = nullptr;
        region_->SetOwner(nullptr);
    }
    delete region_;
    region_ = nullptr;
}

TCustomForm* TLuxFormShape::Form() const {
    // Null when the owner is not a form; ReRegion and PaintBorder then do nothing.
    return dynamic_cast<TCustomForm*>(Owner());
}

bool TLuxFormShape::DesignTime() const {
    const auto designing = [](const TComponent* c) {
        return c && c->ComponentState().Contains(TComponentStateItem::csDesigning);
    };
    return designing(this) || designing(Owner());
}

// Index 0 (caption) rebuilds the region, 1 only sets the flag WM_NCHITTEST reads, 2 reports a
// change, which also rebuilds; other indices do nothing.
void TLuxFormShape::SetBoolean(int Index, bool Value) {
    switch (Index) {
    case 0:
        if (Value == showFormCaption_) return;
        showFormCaption_ = Value;
        ReRegion();
        break;
    case 1:
        formDragable_ = Value;
        break;
    case 2:
        if (Value == useRgnBitmap_) return;
        useRgnBitmap_ = Value;
        GetChange(this);
        break;
    default:
        break;
    }
}

void TLuxFormShape::SetInteger(int Index, int Value) {
    // No repaint: the new indices are used at the next PaintBorder.
    if (Index == 0) listIndex_ = Value;
    if (Index == 1) imageIndex_ = Value;
}

void TLuxFormShape::SetImageList(TLuxCustomImageList* List) {
    // Through the link: a list being freed has already let its links go.
    if (changeLink_->Sender) changeLink_->Sender->UnRegisterChanges(changeLink_);
    // The free notification is dropped only for an old list being replaced, not for one set again.
    if (imageList_ && imageList_ != List) RemoveFreeNotification(imageList_);
    imageList_ = List;
    if (List) {
        List->RegisterChanges(changeLink_);
        List->FreeNotification(this);
    }
    // A change is reported afterwards, even when the list stayed the same.
    GetIMLChange(nullptr);
}

bool TLuxFormShape::HasControl() const {
    // The ImageList property is stored unless the list belongs to LuxContainer; CheckCont decides
    // whether its global ident is written instead.
    return imageList_ && (!LuxContainer || imageList_->Owner() != LuxContainer);
}

bool TLuxFormShape::CheckCont() const {
    return LuxIsGlobalIdent(imageList_);
}

void TLuxFormShape::GetIMLChange(TObject*) {
    GetChange(this);
}

void TLuxFormShape::GetChange(TObject* Sender) {
    TLuxWndProcComponent::GetChange(Sender);
    ReRegion();
}

void TLuxFormShape::DefineProperties(TFiler* Filer) {
    TLuxWndProcComponent::DefineProperties(Filer);
    // The list is stored by global ident and found again through it when read.
    Filer->DefineProperty(
        IDS_INTERNAL, [this](TReader* r) { SetImageList(LuxReadGlobalIdent(r->ReadString())); },
        [this](TWriter* w) { w->WriteString(LuxWriteGlobalIdent(imageList_)); }, CheckCont());
}

void TLuxFormShape::Loaded() {
    TLuxWndProcComponent::Loaded();
    // During loading ReRegion returns early, so an enabled shape gets its first real build here.
    if (Enabled()) ReRegion();
}

void TLuxFormShape::Notification(TComponent* AComponent, TOperation Operation) {
    TLuxWndProcComponent::Notification(AComponent, Operation);
    // By address: the list is past its own destructors when it tells us.
    if (Operation == TOperation::opRemove && imageList_ && AComponent == static_cast<TComponent*>(imageList_))
        SetImageList(nullptr);
}

void TLuxFormShape::SetPolygonShape(const std::vector<TPoint>& Points) {
    region_->SetUserPolygonRgn(Points);
    ReRegion();
}

void TLuxFormShape::SetRegionShape(HRGN Rgn) {
    region_->SetUserRgn(Rgn);
    ReRegion();
}

// Works out frame and caption sizes from the form's border style, builds the shape for the client
// area one pixel larger on every side, moves it to window coordinates and gives it to the form; at
// design time the result is discarded, so the form stays rectangular.
void TLuxFormShape::ReRegion() {
    TCustomForm* form = Form();
    // The region handed to the form resizes it, and the resize asks for the region again: the
    // build under way stands for that one.
    if (!form || busy_ || ComponentState().Contains(TComponentStateItem::csLoading) ||
        form->ComponentState().Contains(TComponentStateItem::csDestroying))
        return;
    const bool designing = DesignTime();
    const bool minimized = form->HandleAllocated() &&
                           (static_cast<DWORD>(GetWindowLong(form->Handle(), GWL_STYLE)) & WS_MINIMIZE);
    // busy_ is cleared by the scope guard on every exit, exceptions included.
    busy_ = true;
    struct BusyScope {
        bool& flag;
        ~BusyScope() { flag = false; }
    } scope{busy_};

    // Defaults: the dialog frame width on both axes and no caption.
    int fx = GetSystemMetrics(SM_CXDLGFRAME);
    int fy = fx;
    int c = 0;
    switch (form->BorderStyle()) {
    case bsSizeable:
    case bsSizeToolWin:
        fx = GetSystemMetrics(SM_CXSIZEFRAME);
        fy = GetSystemMetrics(SM_CYSIZEFRAME);
        break;
    default:
        break;
    }
    switch (form->BorderStyle()) {
    case bsSingle:
    case bsSizeable:
    case bsDialog:
        c = GetSystemMetrics(SM_CYCAPTION);
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        c = GetSystemMetrics(SM_CYSMCAPTION);
        break;
    case bsNone:
        // At run time a borderless form has no frame to leave out.
        if (!designing) fx = fy = 0;
        break;
    }
    const TLuxRgnShadow* shadow = region_->Shadow();
    // The shape gives up the shadow's depth only when it casts one.
    const int depth = shadow->Style() != hssNone ? shadow->Depth() : 0;
    // The bitmap shape sizes the form to its border bitmap plus frames, caption and shadow depth,
    // though not while minimized.
    if (!minimized && region_->Shape() == rsBitmap) {
        const TBitmap* border = region_->Mask()->BorderBmp();
        const int w = border ? border->Width() : 0;
        const int h = border ? border->Height() : 0;
        form->SetBounds(form->Left(), form->Top(), w + depth + 2 * fx, h + c + 2 * fy + depth);
    }
    const int width = form->Width();
    const int height = form->Height();
    // Example: a 300 x 200 sizeable form with frames of 4 and a caption of 23 gives R = (-1, -1,
    // 293, 170).
    const TRect R(-1, -1, width - 2 * fx + 1, height - 2 * fy - c + 1);

    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // Minimized, only the caption strip is kept.
    if (minimized) {
        region_->CreateSpecialRectRgn(TRect(0, 0, width, c + fy));
        CombineRgn(rgn, region_->BuiltRegion(), nullptr, RGN_COPY);
    } else {
        clientRect_ = R;
        region_->CreateRegion(R);
        if (HRGN built = region_->BuiltRegion()) CombineRgn(rgn, built, nullptr, RGN_COPY);
        // Client coordinates to window coordinates: right by the frame, down by caption and frame.
        OffsetRgn(rgn, fx, c + fy);
        // The shadow copy is joined here on the moved region, as SetRegion is not used on this
        // path.
        if (shadow->Style() != hssNone) {
            HRGN moved = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(moved, rgn, nullptr, RGN_COPY);
            OffsetRgn(moved, shadow->Depth(), shadow->Depth());
            CombineRgn(rgn, rgn, moved, RGN_OR);
            DeleteObject(moved);
        }
        HRGN caption = CreateRectRgn(0, 0, width, c + fy);
        // The caption strip is joined when shown on a bordered form, and always at design time;
        // otherwise it is cut away.
        const bool join = (showFormCaption_ && form->BorderStyle() != bsNone) || designing;
        CombineRgn(rgn, rgn, caption, join ? RGN_OR : RGN_DIFF);
        DeleteObject(caption);
    }
    if (designing) {
        DeleteObject(rgn);
    } else {
        const HWND wnd = form->Handle();
        // The old region is removed first; the system owns rgn once SetWindowRgn succeeds, so it
        // is deleted only on failure.
        SetWindowRgn(wnd, nullptr, FALSE);
        if (!SetWindowRgn(wnd, rgn, TRUE)) DeleteObject(rgn);
    }
    // captionHeight_ is set even when the region is discarded.
    captionHeight_ = c;
}

void TLuxFormShape::PaintBorder(HDC DC) {
    TCustomForm* form = Form();
    if (!form) return;
    // A null DC means the form canvas's handle; the temporary canvas is detached from it when the
    // function leaves.
    if (!DC) DC = form->Canvas()->Handle();
    TCanvas canvas;
    canvas.SetHandle(DC);
    struct Detach {
        TCanvas& c;
        ~Detach() { c.SetHandle(nullptr); }
    } detach{canvas};
    const TRect R(0, 0, form->ClientWidth(), form->ClientHeight());
    const bool designing = DesignTime();
    // Backgrounds by precedence: the region bitmap, then the fill object, then none; the border
    // shape is painted over in every case.
    if (RgnBitmapShown()) {
        if (designing) {
            // At design time only the mask's outline is framed, one pixel wide, with the canvas
            // brush.
            if (HRGN mask = region_->Mask()->CreateRegion()) {
                OffsetRgn(mask, 0, -canvas.ClipRect().Top);
                FrameRgn(DC, mask, canvas.Brush()->Handle(), 1, 1);
                DeleteObject(mask);
            }
        } else if (TBitmap* border = region_->Mask()->BorderBmp(); border && !border->Empty()) {
            canvas.Draw(0, 0, border);
        }
    } else if (fillObject_->Style() != sfNone) {
        // The fill is drawn into backBitmap_ at client size and copied to the form only at run
        // time; BackDrawArea serves it from there.
        backBitmap_->SetSize(R.Width(), R.Height());
        // Without a valid list item the list bitmap stays as it is: the caller may have given one.
        if (fillObject_->Style() == sfBitmapList && imageList_ &&
            imageList_->IsValidItem(listIndex_, imageIndex_))
            imageList_->GetBitmapItem(listIndex_, imageIndex_, fillObject_->ListBitmap());
        fillObject_->FillCanvas(backBitmap_->Canvas(), R, static_cast<TColor>(0xFFFFFF));
        if (!designing) canvas.Draw(0, 0, backBitmap_);
    }
    region_->PaintRegionShape(&canvas, R);
}

TBitmap* TLuxFormShape::BackBitmap() const {
    // Same precedence as in PaintBorder.
    if (RgnBitmapShown()) return region_->Mask()->BorderBmp();
    if (fillObject_->Style() != sfNone) return backBitmap_;
    return nullptr;
}

bool TLuxFormShape::BackBitmapCheck() const {
    // The fill counts only at run time, when backBitmap_ is also drawn.
    return RgnBitmapShown() || (fillObject_->Style() != sfNone && !DesignTime());
}

bool TLuxFormShape::BackDrawArea(TCanvas* Canvas, const TRect& R, const TPoint& P, WORD) {
    if (!BackBitmapCheck()) return false;
    TBitmap* back = BackBitmap();
    if (!back || !Canvas) return false;
    // Copies R's part of the back bitmap to P on Canvas; returns false when there is nothing to
    // copy.
    BitBlt(Canvas->Handle(), P.X, P.Y, R.Width(), R.Height(), back->Canvas()->Handle(), R.Left, R.Top,
           SRCCOPY);
    return true;
}

void TLuxFormShape::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SIZE:
        // The form still lays out its controls.
        TLuxWndProcComponent::WndProc(Message);
        // The region is rebuilt for the new size and the whole form repainted.
        ReRegion();
        if (TCustomForm* form = Form()) form->InvalidateRect(nullptr, true);
        return;
    case WM_ERASEBKGND:
        // Default erasing runs only with no fill and a shape other than the bitmap; PaintBorder
        // then paints on top, and Result 1 reports the background as erased.
        if (fillObject_->Style() == sfNone && region_->Shape() != rsBitmap)
            TLuxWndProcComponent::WndProc(Message);
        PaintBorder(reinterpret_cast<HDC>(Message.WParam));
        Message.Result = 1;
        return;
    case WM_NCHITTEST:
        TLuxWndProcComponent::WndProc(Message);
        // A client-area hit with no control under the cursor is reported as caption, so dragging
        // there moves the form; not while a non-client right click is under way.
        if (formDragable_ && Message.Result == HTCLIENT && !rightButton_) {
            if (TCustomForm* form = Form()) {
                const TPoint p = form->ScreenToClient(TPoint(MouseX(Message.LParam), MouseY(Message.LParam)));
                if (!form->ControlAtPos(p, true, true)) Message.Result = HTCAPTION;
            }
        }
        return;
    case WM_NCRBUTTONDOWN:
        TLuxWndProcComponent::WndProc(Message);
        // rightButton_ stays set from the non-client right press until its release or a capture
        // change.
        rightButton_ = true;
        return;
    case WM_NCRBUTTONUP:
    case WM_CAPTURECHANGED:
        TLuxWndProcComponent::WndProc(Message);
        rightButton_ = false;
        return;
    default:
        TLuxWndProcComponent::WndProc(Message);
        return;
    }
}

TLuxFormShape* LuxFormShapeOf(TComponent* Form) {
    // Null when the form holds no such component or the one found is not a TLuxFormShape.
    const int index = LuxCheckForFormComponent(Form, LuxClassOf<TLuxFormShape>());
    return index < 0 ? nullptr : dynamic_cast<TLuxFormShape*>(Form->Components(index));
}

void PublishLuxregion() {
    using published::Property;
    using B = TLuxRegionBorder;
    // Border defaults: rbSingle with highlight, shadow and black colours.
    PublishProperties<TLuxRegionBorder>({
        Property<B>(
            "Style", [](const B& b) { return b.Style(); },
            [](B& b, TLuxRegionBorderStyle v) { b.SetBorderStyle(v); }, rbSingle),
        Property<B>(
            "LightColor", [](const B& b) { return b.LightColor(); }, [](B& b, TColor v) { b.SetColor(0, v); },
            clBtnHighlight),
        Property<B>(
            "ShadowColor", [](const B& b) { return b.ShadowColor(); },
            [](B& b, TColor v) { b.SetColor(1, v); }, clBtnShadow),
        Property<B>(
            "SingleColor", [](const B& b) { return b.SingleColor(); },
            [](B& b, TColor v) { b.SetColor(2, v); }, clBlack),
    });
    using R = TLuxRegion;
    // Points has no setter here; the shape defaults to rsRoundRect with rounding 20 by 20.
    PublishProperties<TLuxRegion>({
        // The points travel in "PointList".
        Property<R>(
            "Points", [](const R& r) -> TObject* { return r.Points(); }, nullptr),
        Property<R>(
            "Shape", [](const R& r) { return r.Shape(); },
            [](R& r, TLuxRegionShape v) { r.SetRegionShape(v); }, rsRoundRect),
        Property<R>(
            "ExtPos", [](const R& r) { return r.ExtPos(); }, [](R& r, TLuxExtPos v) { r.SetNosePos(v); },
            epLeftTop),
        Property<R>(
            "Mask", [](const R& r) { return r.Mask(); }, [](R& r, TLuxRegionMask* v) { r.SetMask(v); }),
        Property<R>(
            "RoundX", [](const R& r) { return r.RoundX(); }, [](R& r, int v) { r.SetInteger(0, v); }, 20),
        Property<R>(
            "RoundY", [](const R& r) { return r.RoundY(); }, [](R& r, int v) { r.SetInteger(1, v); }, 20),
        Property<R>(
            "Shadow", [](const R& r) { return static_cast<TLuxShadow*>(r.Shadow()); },
            [](R& r, TLuxShadow* v) { r.SetShadow(v); }),
    });
    using BR = TLuxBorderRegion;
    PublishProperties<TLuxBorderRegion, TLuxRegion>({
        Property<BR>(
            "Border", [](const BR& r) { return r.Border(); },
            [](BR& r, TLuxRegionBorder* v) { r.SetBorder(v); }),
    });
    using F = TLuxFormShape;
    TPropInfo list = Property<F>(
        "ImageList", [](const F& f) { return f.ImageList(); },
        [](F& f, TLuxCustomImageList* v) { f.SetImageList(v); });
    // The image list is stored only while HasControl holds.
    list.Stored = [](const TObject* o) { return static_cast<const F*>(o)->HasControl(); };
    PublishProperties<TLuxFormShape, TLuxWndProcComponent>({
        LuxAboutProperty<F>(),
        Property<F>(
            "Enabled", [](const F& f) { return f.Enabled(); }, [](F& f, bool v) { f.SetEnabled(v); }, true),
        Property<F>(
            "Region", [](const F& f) { return f.Region(); },
            [](F& f, TLuxBorderRegion* v) { f.SetRegion(v); }),
        Property<F>(
            "ShowFormCaption", [](const F& f) { return f.ShowFormCaption(); },
            [](F& f, bool v) { f.SetBoolean(0, v); }, true),
        Property<F>(
            "FormDragable", [](const F& f) { return f.FormDragable(); },
            [](F& f, bool v) { f.SetBoolean(1, v); }, true),
        Property<F>(
            "UseRgnBitmap", [](const F& f) { return f.UseRgnBitmap(); },
            [](F& f, bool v) { f.SetBoolean(2, v); }, true),
        Property<F>(
            "FillObject", [](const F& f) { return f.FillObject(); },
            [](F& f, TLuxFillObject* v) { f.SetFillObject(v); }),
        list,
        Property<F>(
            "ListIndex", [](const F& f) { return f.ListIndex(); }, [](F& f, int v) { f.SetInteger(0, v); },
            0),
        Property<F>(
            "ImageIndex", [](const F& f) { return f.ImageIndex(); }, [](F& f, int v) { f.SetInteger(1, v); },
            0),
    });
    RegisterClass<TLuxFormShape>();
}
