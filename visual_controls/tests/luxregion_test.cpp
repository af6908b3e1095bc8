/*
 * Checks the region code from luxregion.h on the platform's GDI layer. It covers the free builders
 * that turn a rectangle into shape regions, the border painters that draw onto a bitmap, and
 * TLuxRegion, which picks a builder by shape, adds offset and shadow, applies, paints and streams
 * its point list. Expected regions are built with plain GDI calls and compared with EqualRgn, and
 * painted results are read back with PixelAt. Streaming goes through TRegionHolder, registered at
 * static initialisation. The global Application environment wraps every test in InitLuxclass and
 * DoneLuxclass.
 */
#include "visual_controls/luxregion.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/tests/support/ComponentStream.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/tests/support/PaintedBitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Outside the anonymous namespace, so that its class name is plain.
class TRegionHolder : public TComponent {
public:
    using TComponent::TComponent;
    // Streamed as the published "Region" property registered below; only a getter handing out its
    // address is given, no setter, so a reader fills this object itself.
    TLuxBorderRegion Region;
};

namespace {

// Runs during static initialisation, before any test reads a stream that names TRegionHolder; the
// bool only exists to give the lambda a place to run.
const bool kRegistered = [] {
    using namespace published;
    // The getter receives the holder by const reference but must hand out a writable pointer,
    // hence the const_cast.
    PublishProperties<TRegionHolder, TComponent>({Property<TRegionHolder>(
        "Region", [](const TRegionHolder& h) { return const_cast<TLuxBorderRegion*>(&h.Region); }, nullptr)});
    RegisterClass<TRegionHolder>();
    return true;
}();

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kBlack = 0;

// Bound as an OnChange handler so a test can count how many notifications a sequence of setters
// sends.
struct Counter {
    int n = 0;
    void Changed(TObject*) { ++n; }
};

struct Application : ::testing::Environment {
    void SetUp() override { InitLuxclass(); }
    void TearDown() override { DoneLuxclass(); }
};
// gtest owns the environment from here on; keeping the returned pointer makes the registration
// happen at static initialisation.
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new Application);

// Owns a region handle for the length of a test.
struct Rgn {
    // May be null when a builder returns no region; the destructor then skips DeleteObject.
    HRGN h;
    explicit Rgn(HRGN r) : h(r) {}
    ~Rgn() {
        if (h) DeleteObject(h);
    }
    // Lets an Rgn be passed straight to EqualRgn, PtInRegion and the other GDI calls.
    operator HRGN() const { return h; }
};

// Taken by value so brace lists of points can be passed directly; ALTERNATE is the fill mode used
// for every expected polygon.
HRGN PolygonRgn(std::vector<POINT> p) {
    return CreatePolygonRgn(p.data(), static_cast<int>(p.size()), ALTERNATE);
}

// Merges b into a in place and deletes b, so the caller owns only the returned handle; this lets
// an expected body-plus-triangle region be written as one expression.
HRGN Union(HRGN a, HRGN b) {
    CombineRgn(a, a, b, RGN_OR);
    DeleteObject(b);
    return a;
}

// Every pixel a painter leaves alone reads back as the fill colour, white unless given.
std::unique_ptr<TBitmap> Canvas(int w, int h, TColor color = kWhite) {
    return FilledBitmap(w, h, color);
}

} // namespace

// Each builder must equal a polygon through fixed corners; e.g. the diamond for (0,0,100,50) has
// its tips at the side midpoints (50,0), (0,25), (50,50) and (100,25).
TEST(LuxRegionBuilders, Polygons) {
    Rgn diamond(LuxCreateDiamondRgn(TRect(0, 0, 100, 50)));
    Rgn expected(PolygonRgn({{50, 0}, {0, 25}, {50, 50}, {100, 25}}));
    EXPECT_TRUE(EqualRgn(diamond, expected));

    Rgn comb(LuxCreateCombRgn(TRect(0, 0, 40, 40)));
    // For a 40 by 40 rectangle the comb has its top and bottom tips at x = 20 and its side corners
    // at y = 10 and 30, a quarter of the height from each end.
    Rgn combExpected(PolygonRgn({{20, 0}, {0, 10}, {0, 30}, {20, 40}, {40, 30}, {40, 10}}));
    EXPECT_TRUE(EqualRgn(comb, combExpected));

    Rgn octagon(LuxCreateOctagonRgn(TRect(0, 0, 30, 30)));
    // The octagon cuts each corner at a third of the side: 10 and 20 for a size of 30.
    Rgn octExpected(PolygonRgn({{20, 0}, {10, 0}, {0, 10}, {0, 20}, {10, 30}, {20, 30}, {30, 20}, {30, 10}}));
    EXPECT_TRUE(EqualRgn(octagon, octExpected));

    Rgn star(LuxCreateStarRgn(TRect(0, 0, 100, 100)));
    // Ten corners, alternating outer tips and inner points.
    Rgn starExpected(PolygonRgn({{50, 0},
                                 {65, 38},
                                 {100, 38},
                                 {70, 60},
                                 {85, 100},
                                 {50, 75},
                                 {15, 100},
                                 {30, 60},
                                 {0, 38},
                                 {35, 38}}));
    EXPECT_TRUE(EqualRgn(star, starExpected));

    // The shields stand on (0, 0) whatever R's position, below the cut-off top scallops.
    Rgn round(LuxCreateRoundShieldRgn(TRect(50, 50, 150, 150)));
    RECT box;
    GetRgnBox(round, &box);
    // R lies at (50,50,150,150), yet the box ends at 100, R's height, not at R.Bottom of 150.
    EXPECT_EQ(box.bottom, 100);
    const RECT strip{0, -40, 100, 0};
    EXPECT_FALSE(RectInRegion(round, &strip));
    EXPECT_TRUE(PtInRegion(round, 50, 50));
    EXPECT_FALSE(PtInRegion(round, 1, 1));
    EXPECT_FALSE(PtInRegion(round, 50, 0));
    // A point low in the middle is inside while both bottom corners are outside, so the sharp
    // shield narrows towards the bottom centre.
    Rgn sharp(LuxCreateSharpShieldRgn(TRect(0, 0, 100, 100)));
    EXPECT_TRUE(PtInRegion(sharp, 50, 90));
    EXPECT_FALSE(PtInRegion(sharp, 5, 95));
    EXPECT_FALSE(PtInRegion(sharp, 95, 95));
}

// The nose: the body shrunk away from the named corner, the triangle's tip on that corner and its
// base (offset 5, length 14 for size 10) on the side named first.
TEST(LuxRegionBuilders, Noses) {
    // With size 10 the body loses 10 on both sides meeting at the named corner; e.g. epTopRight
    // gives (0,10,90,100). For epLeftTop the base lies on x = 10 from 10 + 5 = 15 to 15 + 14 = 29.
    const TRect R(0, 0, 100, 100);
    struct Case {
        TLuxExtPos pos;
        TRect body;
        std::vector<TPoint> triangle;
    } const cases[] = {
        {epLeftTop, {10, 10, 100, 100}, {{0, 0}, {10, 15}, {10, 29}}},
        {epTopLeft, {10, 10, 100, 100}, {{0, 0}, {15, 10}, {29, 10}}},
        {epTopRight, {0, 10, 90, 100}, {{100, 0}, {85, 10}, {71, 10}}},
        {epRightTop, {0, 10, 90, 100}, {{100, 0}, {90, 15}, {90, 29}}},
        {epRightBottom, {0, 0, 90, 90}, {{100, 100}, {90, 85}, {90, 71}}},
        {epBottomRight, {0, 0, 90, 90}, {{100, 100}, {85, 90}, {71, 90}}},
        {epBottomLeft, {10, 0, 100, 90}, {{0, 100}, {15, 90}, {29, 90}}},
        {epLeftBottom, {10, 0, 100, 90}, {{0, 100}, {10, 85}, {10, 71}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pos));
        EXPECT_EQ(LuxNoseBody(R, 10, c.pos), c.body);
        // LuxNoseTriangle works on the body, not on R, with the offset 5 passed separately; the
        // built region must equal the rectangle body joined with this triangle.
        EXPECT_EQ(LuxNoseTriangle(c.body, 10, 5, c.pos), c.triangle);
        Rgn built(LuxCreateNoseRectRgn(R, 10, c.pos));
        // CreatePolygonRgn needs POINT, so the TPoint list is copied across.
        std::vector<POINT> tri(c.triangle.begin(), c.triangle.end());
        Rgn expected(
            Union(CreateRectRgn(c.body.Left, c.body.Top, c.body.Right, c.body.Bottom), PolygonRgn(tri)));
        EXPECT_TRUE(EqualRgn(built, expected));
    }
    // The rounded body moves the base along by the rounding of its side.
    Rgn round(LuxCreateRoundNoseRectRgn(R, 10, 8, 12, epLeftTop));
    Rgn roundExpected(
        Union(CreateRoundRectRgn(10, 10, 100, 100, 8, 12), PolygonRgn({{0, 0}, {10, 22}, {10, 36}})));
    EXPECT_TRUE(EqualRgn(round, roundExpected));
}

// For count 4 the builder returns seven rectangles; the first two are zero-size points, and the
// sixth, (8,8,12,12), is 4 wide around (10,10).
TEST(LuxRegionBuilders, ThinkBubbles) {
    // Size 10, 4 bubbles: seven circles on a quarter circle round (10, 0), growing by about 1.
    const std::vector<TRect> bubbles = LuxThinkBubbles(TRect(10, 10, 100, 100), 10, 4, epLeftTop);
    ASSERT_EQ(bubbles.size(), 7u);
    EXPECT_EQ(bubbles[0], TRect(0, 0, 0, 0));
    EXPECT_EQ(bubbles[1], TRect(0, 3, 0, 3));
    EXPECT_EQ(bubbles[3], TRect(3, 7, 5, 9));
    EXPECT_EQ(bubbles[5], TRect(8, 8, 12, 12));
    // Every position: the first bubble (a point) near the outer end of the trail, the one at
    // g = 90 degrees (diameter 5) on the body's corner.
    struct Case {
        TLuxExtPos pos;
        TPoint first, corner;
    } const cases[] = {
        {epLeftTop, {10, 13}, {20, 20}},     {epTopLeft, {13, 10}, {20, 20}},
        {epTopRight, {87, 10}, {80, 20}},    {epRightTop, {90, 13}, {80, 20}},
        {epRightBottom, {90, 87}, {80, 80}}, {epBottomRight, {87, 90}, {80, 80}},
        {epBottomLeft, {13, 90}, {20, 80}},  {epLeftBottom, {10, 87}, {20, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pos));
        // Body (20,20,80,80) for every position: the second rectangle is a point 3 in from the
        // edge along the trail (e.g. epLeftTop (10,13), epTopLeft (13,10)), and the sixth is
        // centred on the body corner with ±2.
        const std::vector<TRect> trail = LuxThinkBubbles(TRect(20, 20, 80, 80), 10, 4, c.pos);
        ASSERT_EQ(trail.size(), 7u);
        EXPECT_EQ(trail[1], TRect(c.first.X, c.first.Y, c.first.X, c.first.Y));
        EXPECT_EQ(trail[5], TRect(c.corner.X - 2, c.corner.Y - 2, c.corner.X + 2, c.corner.Y + 2));
    }
    // No bubbles for a count below 1, the body alone.
    EXPECT_TRUE(LuxThinkBubbles(TRect(10, 10, 100, 100), 10, 0, epLeftTop).empty());
    // The region is then only the body, R shrunk by the size 10 on the left and top for epLeftTop.
    Rgn none(LuxCreateThinkBubbleRgn(TRect(0, 0, 100, 100), 10, 0, epLeftTop));
    Rgn body(CreateRectRgn(10, 10, 100, 100));
    EXPECT_TRUE(EqualRgn(none, body));

    // For epRightBottom the body shrinks on the right and bottom, so the bubbles below come from
    // (0,0,90,90); the body centre (45,45) is inside, the far top-right corner (95,5) is not.
    Rgn built(LuxCreateEllipticThinkBubbleRgn(TRect(0, 0, 100, 100), 10, 4, epRightBottom));
    EXPECT_TRUE(PtInRegion(built, 45, 45));
    EXPECT_FALSE(PtInRegion(built, 95, 5));
    for (const TRect& b : LuxThinkBubbles(TRect(0, 0, 90, 90), 10, 4, epRightBottom)) {
        // Only bubbles wider than 2 are probed; for each of them the centre pixel must lie in the
        // built region.
        if (b.Right - b.Left > 2) {
            EXPECT_TRUE(PtInRegion(built, (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
        }
    }
}

// The border painters on a 30 x 30 white bitmap with R = (5, 5, 25, 25) and a 1-pixel pen.
TEST(LuxRegionPainters, RectangleStyles) {
    struct Case {
        TLuxRegionBorderStyle style;
        TColor top, left, bottom, right, innerBottom, innerRight;
    } const cases[] = {
        {rbNone, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite},
        {rbSingle, kBlack, kBlack, kBlack, kBlack, kWhite, kWhite},
        {rbRaised, kLime, kLime, kBlue, kBlue, kWhite, kWhite},
        {rbLowered, kBlue, kBlue, kLime, kLime, kWhite, kWhite},
        {rbSingleRaised, kBlack, kBlack, kBlack, kBlack, kBlue, kBlue},
        {rbSingleLowered, kBlack, kBlack, kBlack, kBlack, kLime, kLime},
        {rbRaisedpsb, kLime, kLime, kBlack, kBlack, kBlue, kBlue},
        {rbLoweredpsb, kBlue, kBlue, kBlack, kBlack, kLime, kLime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto b = Canvas(30, 30);
        LuxFrameRectRgn(b->Canvas(), TRect(5, 5, 25, 25), kLime, kBlue, kBlack, c.style);
        EXPECT_EQ(PixelAt(*b, 12, 5), c.top);
        EXPECT_EQ(PixelAt(*b, 5, 12), c.left);
        EXPECT_EQ(PixelAt(*b, 12, 25), c.bottom);
        EXPECT_EQ(PixelAt(*b, 25, 12), c.right);
        EXPECT_EQ(PixelAt(*b, 12, 24), c.innerBottom);
        EXPECT_EQ(PixelAt(*b, 24, 12), c.innerRight);
    }
}

TEST(LuxRegionPainters, PointListAndBubbleClipping) {
    TLuxPointList square;
    // Corners given clockwise, so the edges run right, down, left and up in that order.
    for (TPoint p : {TPoint(5, 5), TPoint(25, 5), TPoint(25, 25), TPoint(5, 25)}) square.AddPoint(p);
    auto b = Canvas(30, 30);
    // With rbRaised, edges running right or up take the first colour and edges running down or
    // left the second.
    LuxFramePointList(b->Canvas(), &square, kLime, kBlue, kBlack, rbRaised);
    EXPECT_EQ(PixelAt(*b, 12, 5), kLime);  // to the right
    EXPECT_EQ(PixelAt(*b, 25, 12), kBlue); // down
    EXPECT_EQ(PixelAt(*b, 12, 25), kBlue); // to the left
    EXPECT_EQ(PixelAt(*b, 5, 12), kLime);  // up
    // Each call repaints the same edge pixels, so the later style fully replaces the earlier one;
    // rbSingleLowered swaps the two colours.
    LuxFramePointList(b->Canvas(), &square, kLime, kBlue, kBlack, rbSingleLowered);
    EXPECT_EQ(PixelAt(*b, 12, 5), kBlue);
    EXPECT_EQ(PixelAt(*b, 25, 12), kLime);
    // rbSingle uses the third colour on every edge.
    LuxFramePointList(b->Canvas(), &square, kLime, kBlue, kRed, rbSingle);
    EXPECT_EQ(PixelAt(*b, 12, 5), kRed);
    EXPECT_EQ(PixelAt(*b, 25, 12), kRed);

    // The bubbles are kept out of the body's frame while it is painted, and the caller's clipping
    // is back afterwards: none, or the one it had.
    auto c = Canvas(120, 120);
    LuxFrameThinkBubbleRgn(c->Canvas(), TRect(0, 0, 120, 120), 20, epLeftTop, 4, kLime, kBlue, kBlack,
                           rbSingle);
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 0 when no clip region is selected; filling the whole canvas then reaches
    // (16,16) near the bubble trail, so no clipping stayed behind.
    EXPECT_EQ(GetClipRgn(c->Canvas()->Handle(), probe), 0);
    c->Canvas()->Brush()->SetColor(kRed);
    c->Canvas()->FillRect(TRect(0, 0, 120, 120));
    EXPECT_EQ(PixelAt(*c, 16, 16), kRed);
    // A clip selected before the call must come back equal afterwards; GetClipRgn copies it into
    // probe and returns 1.
    HRGN clip = CreateRectRgn(0, 0, 60, 60);
    SelectClipRgn(c->Canvas()->Handle(), clip);
    LuxFrameRoundThinkBubbleRgn(c->Canvas(), TRect(0, 0, 120, 120), 20, epLeftTop, 4, 10, 10, kLime, kBlue,
                                kBlack, rbSingle);
    ASSERT_EQ(GetClipRgn(c->Canvas()->Handle(), probe), 1);
    EXPECT_TRUE(EqualRgn(probe, clip));
    // The clip is deselected before its handle is deleted.
    SelectClipRgn(c->Canvas()->Handle(), nullptr);
    DeleteObject(clip);
    DeleteObject(probe);
}

TEST(LuxRegion, SettersNotify) {
    Counter counter;
    TLuxRegion r;
    r.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&counter);
    // Defaults: rounded rectangle with RoundX 20, no shadow and a single border.
    EXPECT_EQ(r.Shape(), rsRoundRect);
    EXPECT_EQ(r.RoundX(), 20);
    EXPECT_EQ(r.Shadow()->Style(), hssNone);
    EXPECT_EQ(r.Border()->Style(), rbSingle);
    r.SetRegionShape(rsRect);
    EXPECT_EQ(counter.n, 1);
    // Rounding only notifies for the shapes that use it.
    r.SetInteger(0, 30);
    EXPECT_EQ(r.RoundX(), 30);
    EXPECT_EQ(counter.n, 1);
    // Index 1 sets RoundY and must notify once in each of the three rounded shapes.
    for (TLuxRegionShape s : {rsRoundRect, rsRoundNoseRect, rsRoundThinkBubble}) {
        r.SetRegionShape(s);
        const int before = counter.n;
        r.SetInteger(1, r.RoundY() + 1);
        EXPECT_EQ(counter.n, before + 1) << s;
    }
    // The four calls after this point give three notifications in all, counting the repeated
    // SetNosePos with the same value.
    r.SetInteger(7, 5);
    const int before = counter.n;
    r.SetNosePos(epBottomLeft);
    r.SetNosePos(epBottomLeft);
    r.Border()->SetColor(2, kRed);
    r.Shadow()->SetDepth(3);
    EXPECT_EQ(counter.n, before + 3);
}

// Building by shape, with the offset, the shadow's shrink and the applied region.
TEST(LuxRegion, BuildsAndApplies) {
    TLuxRegion r;
    r.SetRegionShape(rsNoseRect);
    // Default nose size 20 at epLeftTop, as the explicit builder call below uses.
    r.CreateRegion(TRect(0, 0, 200, 100));
    Rgn nose(LuxCreateNoseRectRgn(TRect(0, 0, 200, 100), 20, epLeftTop));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), nose));
    r.SetRegionShape(rsThinkBubble);
    r.CreateRegion(TRect(0, 0, 200, 100));
    // The think bubble shape builds with size 33 and 4 bubbles at epLeftTop.
    Rgn bubble(LuxCreateThinkBubbleRgn(TRect(0, 0, 200, 100), 33, 4, epLeftTop));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), bubble));
    r.SetRegionShape(rsHalfRound);
    r.CreateRegion(TRect(0, 10, 40, 30));
    // For R (0,10,40,30) the half-round region is the full ellipse from y = -10 to 30, centred on
    // R's top edge.
    Rgn half(CreateEllipticRgn(0, -10, 40, 30));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), half));

    // A shadow of depth 6 shrinks the shape; the applied region adds its copy moved by (6, 6).
    r.SetRegionShape(rsRect);
    r.Shadow()->SetStyle(hssSolid);
    r.SetOffset(TPoint(2, 3));
    r.CreateRegion(TRect(0, 0, 50, 40));
    // Depth 6 takes 50 by 40 to Right 44 and Bottom 34, while the offset (2,3) moves only Left and
    // Top, giving (2,3,44,34).
    Rgn shrunk(CreateRectRgn(2, 3, 44, 34));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), shrunk));
    r.SetRegion();
    // The shadow copy is the built region moved by the depth: (2,3,44,34) moved by (6,6) gives
    // (8,9,50,40).
    Rgn applied(Union(CreateRectRgn(2, 3, 44, 34), CreateRectRgn(8, 9, 50, 40)));
    EXPECT_TRUE(EqualRgn(r.AppliedRegion(), applied));
    // With the shadow suppressed, the applied region is the built region alone.
    r.SetShadowSuppressed(true);
    r.SetRegion();
    EXPECT_TRUE(EqualRgn(r.AppliedRegion(), shrunk));
    r.FreeRegion();
    // FreeRegion drops the applied region back to null.
    EXPECT_EQ(r.AppliedRegion(), nullptr);

    // Special rectangle, and shapes without data: no region, an empty one applied.
    r.CreateSpecialRectRgn(TRect(0, 0, 5, 5));
    Rgn special(CreateRectRgn(0, 0, 5, 5));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), special));
    // Bitmap, user region and point list have no data on this object, so no region is built.
    for (TLuxRegionShape s : {rsBitmap, rsUserRegion, rsPointList}) {
        r.SetRegionShape(s);
        r.CreateRegion(TRect(0, 0, 50, 40));
        EXPECT_EQ(r.BuiltRegion(), nullptr) << s;
    }
    r.SetShadowSuppressed(false);
    // With nothing built, SetRegion still applies a region, and it is empty (NULLREGION) rather
    // than null.
    r.SetRegion();
    RECT box;
    EXPECT_EQ(GetRgnBox(r.AppliedRegion(), &box), NULLREGION);
}

TEST(LuxRegion, PointsAndUserRegion) {
    TLuxRegion r;
    for (TPoint p : {TPoint(0, 0), TPoint(40, 0), TPoint(0, 40)}) r.Points()->AddPoint(p);
    // Not the point-list shape yet: no user region.
    EXPECT_TRUE(r.UserRegionData().empty());
    // Switching to the point-list shape builds the user region data from the points already there.
    r.SetRegionShape(rsPointList);
    ASSERT_FALSE(r.UserRegionData().empty());
    r.CreateRegion(TRect(0, 0, 100, 100));
    Rgn triangle(PolygonRgn({{0, 0}, {40, 0}, {0, 40}}));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), triangle));
    // A point added keeps the user region in step.
    r.Points()->AddPoint(TPoint(-10, 20));
    r.CreateRegion(TRect(0, 0, 100, 100));
    Rgn four(PolygonRgn({{0, 0}, {40, 0}, {0, 40}, {-10, 20}}));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), four));

    // Setting a polygon also replaces the point list with the polygon's three corners.
    r.SetUserPolygonRgn({{5, 5}, {30, 5}, {30, 30}});
    EXPECT_EQ(r.Points()->Count(), 3);
    r.SetRegionShape(rsUserRegion);
    r.CreateRegion(TRect(0, 0, 100, 100));
    Rgn user(PolygonRgn({{5, 5}, {30, 5}, {30, 30}}));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), user));
    Rgn ellipse(CreateEllipticRgn(0, 0, 20, 10));
    // In the user region shape, the built region equals the region handed to SetUserRgn.
    r.SetUserRgn(ellipse);
    r.CreateRegion(TRect(0, 0, 100, 100));
    EXPECT_TRUE(EqualRgn(r.BuiltRegion(), ellipse));
}

// Switching to the point list rebuilds the user region from the points, also from none: a region
// set before does not stay behind.
TEST(LuxRegion, ThePointListShapeBuildsFromThePointsOnly) {
    struct Case {
        const char* what;
        std::vector<TPoint> points;
        bool built;
    };
    const Case cases[] = {
        {"no points", {}, false},
        {"a triangle", {{0, 0}, {40, 0}, {0, 40}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh region per case, so the earlier user region is the only one present.
        TLuxRegion r;
        for (const TPoint& p : c.points) r.Points()->AddPoint(p);
        Rgn old(CreateRectRgn(0, 0, 50, 50));
        r.SetUserRgn(old);
        r.SetRegionShape(rsPointList);
        // With no points, the switch leaves no user data at all instead of keeping the old
        // rectangle.
        EXPECT_EQ(r.UserRegionData().empty(), !c.built);
        r.CreateRegion(TRect(0, 0, 100, 100));
        if (!c.built) {
            EXPECT_EQ(r.BuiltRegion(), nullptr);
            continue;
        }
        Rgn triangle(PolygonRgn({{0, 0}, {40, 0}, {0, 40}}));
        EXPECT_TRUE(EqualRgn(r.BuiltRegion(), triangle));
    }
}

TEST(LuxRegion, AssignCopiesSettings) {
    TLuxRegion a, b;
    a.SetRegionShape(rsStar);
    a.SetInteger(0, 7);
    a.SetInteger(1, 9);
    a.SetNosePos(epRightTop);
    a.Shadow()->SetStyle(hssTracing);
    a.Border()->SetBorderStyle(rbRaisedpsb);
    a.Mask()->SetDataSize(48);
    a.Mask()->GetMem();
    Counter counter;
    b.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&counter);
    // Assign must send at least one notification and carry over shape, roundings, nose position,
    // shadow, border and mask data size.
    b.Assign(&a);
    EXPECT_GE(counter.n, 1);
    EXPECT_EQ(b.Shape(), rsStar);
    EXPECT_EQ(b.RoundX(), 7);
    EXPECT_EQ(b.RoundY(), 9);
    EXPECT_EQ(b.ExtPos(), epRightTop);
    EXPECT_EQ(b.Shadow()->Style(), hssTracing);
    EXPECT_EQ(b.Border()->Style(), rbRaisedpsb);
    EXPECT_EQ(b.Mask()->RegionDataSize(), 48u);
    TLuxObject other;
    // Assigning from an object that is no region throws EConvertError.
    EXPECT_THROW(b.Assign(&other), EConvertError);
}

// The shadow painted between the built region and its copy moved by the depth; R loses the depth.
TEST(LuxRegion, PaintsShadowAndBorder) {
    TLuxRegion r;
    r.SetRegionShape(rsRect);
    r.Shadow()->SetStyle(hssSolid);
    r.Shadow()->SetColor(kBlue);
    r.Border()->SetColor(2, kRed);
    r.CreateRegion(TRect(0, 0, 40, 30));
    auto b = Canvas(40, 30);
    r.PaintRegionShape(b->Canvas(), TRect(0, 0, 40, 30));
    // Shadow depth 6: the strips x 34 to 39 and y 24 to 29 are blue, but (2,27) stays white
    // because the moved copy only starts at x = 6.
    EXPECT_EQ(PixelAt(*b, 37, 20), kBlue);
    EXPECT_EQ(PixelAt(*b, 20, 27), kBlue);
    EXPECT_EQ(PixelAt(*b, 2, 27), kWhite);
    // Border colour index 2, red, lands on the outer edges while the inside stays white.
    EXPECT_EQ(PixelAt(*b, 0, 10), kRed);
    EXPECT_EQ(PixelAt(*b, 10, 0), kRed);
    EXPECT_EQ(PixelAt(*b, 15, 15), kWhite);
    // Painting leaves the canvas brush clear.
    EXPECT_EQ(b->Canvas()->Brush()->Style(), bsClear);

    TRect R(0, 0, 40, 30);
    r.Shadow()->SetStyle(hssTracing);
    auto t = Canvas(40, 30);
    r.DrawShadow(t->Canvas(), R);
    // DrawShadow reduces R in place by the depth: 40 by 30 becomes 34 by 24.
    EXPECT_EQ(R, TRect(0, 0, 34, 24));
    // The pattern: the shadow colour where exactly one of x and y is odd.
    EXPECT_EQ(PixelAt(*t, 36, 20), kWhite);
    EXPECT_EQ(PixelAt(*t, 37, 20), kBlue);
    r.SetShadowSuppressed(true);
    auto s = Canvas(40, 30);
    r.DrawShadow(s->Canvas(), R);
    // Suppressed, R still shrinks by 6 again (34 to 28, 24 to 18), but nothing is painted.
    EXPECT_EQ(R, TRect(0, 0, 28, 18));
    EXPECT_EQ(PixelAt(*s, 37, 20), kWhite);
}

// "PointList": a list of integers, X then Y for each point, in the filer's own value form.
TEST(LuxRegion, PointListStream) {
    TLuxRegion r;
    r.Points()->AddPoint(TPoint(10, 20));
    r.Points()->AddPoint(TPoint(30, 40));
    TMemoryStream stream;
    {
        TWriter w(&stream);
        // Only the point list is written, and the writer's life ends with the block before the
        // bytes are compared.
        r.DefineProperties(&w);
    }
    const std::string expected = std::string("\x09\x00\x00\x00PointList", 13) + "\x01" +
                                 std::string("\x02\x0A\x00\x00\x00\x00\x00\x00\x00", 9) +
                                 std::string("\x02\x14\x00\x00\x00\x00\x00\x00\x00", 9) +
                                 std::string("\x02\x1E\x00\x00\x00\x00\x00\x00\x00", 9) +
                                 std::string("\x02\x28\x00\x00\x00\x00\x00\x00\x00", 9) +
                                 std::string("\x00", 1);
    EXPECT_EQ(stream.DataString(), expected);

    // Through a whole component: read back appended to the points already there.
    TRegionHolder holder(nullptr);
    // The values at the 16-bit ends must survive the round trip unchanged.
    holder.Region.Points()->AddPoint(TPoint(-5, -1));
    holder.Region.Points()->AddPoint(TPoint(32767, -32768));
    TMemoryStream whole;
    TWriter(&whole).WriteRootComponent(&holder);
    TRegionHolder back(nullptr);
    // This point is already in the list and must stay first, ahead of the two read back.
    back.Region.Points()->AddPoint(TPoint(1, 1));
    whole.SetPosition(0);
    TReader(&whole).ReadRootComponent(&back);
    ASSERT_EQ(back.Region.Points()->Count(), 3);
    EXPECT_EQ(back.Region.Points()->GetPoint(1), TPoint(-5, -1));
    EXPECT_EQ(back.Region.Points()->GetPoint(2), TPoint(32767, -32768));

    // An empty list writes nothing.
    TLuxRegion empty;
    TMemoryStream none;
    {
        TWriter w(&none);
        // With no points, DefineProperties leaves the stream empty.
        empty.DefineProperties(&w);
    }
    EXPECT_EQ(none.Size(), 0);
}

namespace {

// Counts the point list's notifications on their way to the region.
struct Relay {
    // The point list's handler from before, so the region still hears each change.
    TNotifyEvent next;
    int n = 0;
    void Changed(TObject* Sender) {
        ++n;
        // Forwards only when a handler was bound.
        if (next) next(Sender);
    }
};

} // namespace

// Points far outside the 16-bit range, streamed or set as a polygon, are held at its ends: the
// polygon through them is built once after the list is read, and covers no more than the range.
TEST(LuxRegion, PointsOutsideSixteenBitsAreHeldAtTheRangesEnds) {
    // The far values each held at -32768 or 32767.
    const std::vector<TPoint> kept{{-32768, -32768}, {32767, -32768}, {-32768, 32767}};
    Rgn polygon(PolygonRgn({{-32768, -32768}, {32767, -32768}, {-32768, 32767}}));
    // 70000 lies just past the 16-bit range, 2000000000 near the top of int.
    for (const int far : {70000, 2000000000}) {
        SCOPED_TRACE(far);
        const std::vector<TPoint> given{{-far, -far}, {far, -far}, {-far, far}};

        // A stream written with stand-ins, which then take the far values.
        TRegionHolder holder(nullptr);
        holder.Region.SetRegionShape(rsPointList);
        // Six distinct values, 12001 to 12006, one for each X and Y.
        for (int i = 0; i < 3; ++i) holder.Region.Points()->AddPoint(TPoint(12001 + 2 * i, 12002 + 2 * i));
        TMemoryStream written;
        TWriter(&written).WriteRootComponent(&holder);
        std::string bytes = written.DataString();
        for (int i = 0; i < 3; ++i)
            for (const auto& [standIn, value] :
                 {std::pair{12001 + 2 * i, given[i].X}, {12002 + 2 * i, given[i].Y}}) {
                // Each value's encoding must occur exactly once, so the replacement hits only that
                // coordinate.
                const std::string from = FilerInteger(standIn);
                const auto at = bytes.find(from);
                ASSERT_NE(at, std::string::npos);
                ASSERT_EQ(bytes.find(from, at + 1), std::string::npos);
                bytes.replace(at, from.size(), FilerInteger(value));
            }

        TRegionHolder back(nullptr);
        // Installed before reading, so every notification sent while the list is read is counted.
        Relay relay{back.Region.Points()->OnChange};
        back.Region.Points()->OnChange = TNotifyEvent::Bind<&Relay::Changed>(&relay);
        TMemoryStream in(bytes);
        TReader(&in).ReadRootComponent(&back);
        ASSERT_EQ(back.Region.Shape(), rsPointList);
        ASSERT_EQ(back.Region.Points()->Count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back.Region.Points()->GetPoint(i), kept[i]) << i;
        EXPECT_EQ(relay.n, 1) << "the polygon is built once, after the list";
        back.Region.CreateRegion(TRect(0, 0, 100, 100));
        EXPECT_TRUE(EqualRgn(back.Region.BuiltRegion(), polygon));
        back.Region.SetRegion();
        EXPECT_TRUE(EqualRgn(back.Region.AppliedRegion(), polygon));

        // Set as a polygon.
        TLuxRegion set;
        // Given directly as a polygon, the far corners are held at the same ends.
        set.SetUserPolygonRgn(given);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(set.Points()->GetPoint(i), kept[i]) << i;
        set.SetRegionShape(rsUserRegion);
        set.CreateRegion(TRect(0, 0, 100, 100));
        EXPECT_TRUE(EqualRgn(set.BuiltRegion(), polygon));
    }
}

// A list that breaks off after an X is refused, and the points read before it keep their polygon.
TEST(LuxRegion, ABrokenPointListKeepsThePointsReadBeforeAndTheirPolygon) {
    TRegionHolder holder(nullptr);
    holder.Region.SetRegionShape(rsPointList);
    // The fourth point has distinct values, so its Y's encoding can be found in the written bytes.
    for (const TPoint& p : {TPoint(0, 0), TPoint(40, 0), TPoint(0, 40), TPoint(12345, 12346)})
        holder.Region.Points()->AddPoint(p);
    TMemoryStream written;
    TWriter(&written).WriteRootComponent(&holder);
    std::string bytes = written.DataString();
    const std::string lastY = FilerInteger(12346);
    const auto at = bytes.find(lastY);
    ASSERT_NE(at, std::string::npos);
    // Removing the last Y leaves the list ending right after an X.
    bytes.erase(at, lastY.size());

    TRegionHolder back(nullptr);
    Relay relay{back.Region.Points()->OnChange};
    back.Region.Points()->OnChange = TNotifyEvent::Bind<&Relay::Changed>(&relay);
    TMemoryStream in(bytes);
    EXPECT_THROW(TReader(&in).ReadRootComponent(&back), EReadError);
    EXPECT_EQ(back.Region.Points()->Count(), 3);
    // One notification for the three points that were read before the failure.
    EXPECT_EQ(relay.n, 1);
    back.Region.CreateRegion(TRect(0, 0, 100, 100));
    Rgn triangle(PolygonRgn({{0, 0}, {40, 0}, {0, 40}}));
    EXPECT_TRUE(EqualRgn(back.Region.BuiltRegion(), triangle));
}
