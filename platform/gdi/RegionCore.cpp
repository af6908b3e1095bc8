/*
 * Builds and queries pixel regions stored as bands: horizontal strips [top, bottom), each holding
 * a sorted boundary list xs read in [left, right) pairs. The shape builders (rectangle, rows,
 * ellipse, rounded rectangle, polygon) emit one band per row through AppendBand, which fuses a
 * band with the previous one when they touch and have equal spans. Combine splits both inputs at
 * every band edge and applies a boolean op strip by strip through CombineSpans. Contains,
 * Intersects and Box rely on bands being sorted top to bottom, disjoint and non-empty. rowFrom and
 * rowTo limit the rows a builder produces.
 */
#include "platform/gdi/Region_p.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gdi {

namespace {

// Coordinates beyond this are clamped before shape arithmetic so that products stay in 64 bits.
constexpr int kCoordLimit = 1 << 24;

// Clamps to [-16777216, 16777216]; for example, 20000000 becomes 16777216.
int ClampCoord(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -kCoordLimit, kCoordLimit));
}

// a and b say whether a point lies in each operand, and the result says whether it stays. Diff
// keeps points of a that are not in b.
bool Apply(Region::Op op, bool a, bool b) {
    switch (op) {
    case Region::Op::And:
        return a && b;
    case Region::Op::Or:
        return a || b;
    case Region::Op::Xor:
        return a != b;
    case Region::Op::Diff:
        return a && !b;
    }
    return false;
}

// Span lists are sorted boundaries: a point is inside when an odd number of boundaries lie at or
// before it.
void CombineSpans(const std::vector<int>& a, const std::vector<int>& b, Region::Op op,
                  std::vector<int>& out) {
    // Example, Xor of a={0,10} and b={5,15}: the merged boundaries are {0,5,10,15}. [0,5) is in a
    // only and is kept, [5,10) is in both and dropped, [10,15) is in b only and kept, so
    // out={0,5,10,15}.
    out.clear();
    std::vector<int> xs;
    xs.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(xs));
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::size_t ia = 0, ib = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        const int x = xs[k], next = xs[k + 1];
        while (ia < a.size() && a[ia] <= x) ++ia;
        while (ib < b.size() && b[ib] <= x) ++ib;
        // ia and ib count the boundaries at or before x, so their low bits say whether [x, next)
        // lies inside a and inside b.
        if (!Apply(op, ia & 1, ib & 1)) continue;
        // Extends the previous span when it ends exactly at x, so adjacent kept pieces never leave
        // a zero-width gap in out.
        if (!out.empty() && out.back() == x)
            out.back() = next;
        else {
            out.push_back(x);
            out.push_back(next);
        }
    }
}

long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    // Rounds toward negative infinity. For example, FloorDiv(-7, 2): -7 / 2 gives -3, the
    // remainder is non-zero and the signs differ, so the result is -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

long long CeilDiv(long long a, long long b) {
    // CeilDiv(7, 2) = -FloorDiv(-7, 2) = 4, and CeilDiv(-7, 2) = -3.
    return -FloorDiv(-a, b);
}

// Half-width of row `row` (0 = top) of the ellipse inscribed in a w x h box, as the span
// [x0, x1) relative to the box's left edge; false when the row holds no pixel centre.
bool EllipseRow(long long w, long long h, long long row, long long& x0, long long& x1) {
    // Doubled coordinates: pixel centres are odd, the box centre is w (horizontally).
    const long long dy = 2 * row + 1 - h;
    // A doubled offset X from the centre is inside when X²/w² + dy²/h² <= 1, that is X²·h² <= rhs.
    // __int128 holds these products for clamped sizes.
    const __int128 rhs = static_cast<__int128>(w) * w * (h * h - dy * dy);
    const __int128 h2 = static_cast<__int128>(h) * h;
    // The floating-point estimate is only a start; the two loops move it to the largest v with
    // v²·h² <= rhs.
    long long v = static_cast<long long>(
        std::floor(static_cast<long double>(w) * std::sqrt(static_cast<long double>(h * h - dy * dy)) /
                   static_cast<long double>(h)));
    while (v > 0 && static_cast<__int128>(v) * v * h2 > rhs) --v;
    while (static_cast<__int128>(v + 1) * (v + 1) * h2 <= rhs) ++v;
    // Centres sit at odd doubled positions 2x + 1, so v must have the parity of w + 1.
    if (((v - (w + 1)) & 1) != 0) --v;
    // v drops below zero only when it was 0 with the wrong parity, meaning no pixel centre in this
    // row lies inside.
    if (v < 0) return false;
    // From |2x + 1 - w| <= v. Example w=4, h=4, row 0: dy=-3, rhs=112, v=2, and the parity step
    // makes v=1. That gives x0=1 and x1=3, so the span is [1, 3).
    x0 = (w - v - 1) / 2;
    x1 = (w + v - 1) / 2 + 1;
    return true;
}

} // namespace

Region Region::FromRect(int left, int top, int right, int bottom) {
    // Swapped corners are normalised, so (10,0,0,5) gives the same rectangle as (0,0,10,5).
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    Region r;
    // A zero-width or zero-height rectangle produces a region with no bands.
    if (left < right && top < bottom) r.bands_.push_back(Band{top, bottom, {left, right}});
    return r;
}

void Region::AppendBand(int top, int bottom, const std::vector<int>& xs) {
    // Callers must append in increasing top order. Empty span lists and empty heights are dropped,
    // which keeps every stored band non-empty.
    if (xs.empty() || top >= bottom) return;
    // A band that continues the previous one with identical spans stretches it, so ten equal rows
    // become one band.
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, xs});
}

Region Region::FromRows(int firstRow, const std::vector<std::vector<int>>& rows) {
    Region r;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = firstRow + static_cast<int>(i);
        // rows[i] covers the single row firstRow + i.
        r.AppendBand(y, y + 1, rows[i]);
    }
    return r;
}

Region Region::Ellipse(int left, int top, int right, int bottom, int rowFrom, int rowTo) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = ClampCoord(left);
    right = ClampCoord(right);
    top = ClampCoord(top);
    bottom = ClampCoord(bottom);
    const long long w = right - left, h = bottom - top;
    Region r;
    if (w <= 0 || h <= 0) return r;
    // Only rows inside both the box and [rowFrom, rowTo) are built.
    const int y0 = std::max(top, rowFrom), y1 = std::min(bottom, rowTo);
    for (int y = y0; y < y1; ++y) {
        long long x0 = 0, x1 = 0;
        // EllipseRow works relative to the box, so row and columns are offset by top and left.
        if (EllipseRow(w, h, y - top, x0, x1))
            r.AppendBand(y, y + 1, {static_cast<int>(left + x0), static_cast<int>(left + x1)});
    }
    return r;
}

Region Region::RoundRect(int left, int top, int right, int bottom, int width, int height, int rowFrom,
                         int rowTo) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = ClampCoord(left);
    right = ClampCoord(right);
    top = ClampCoord(top);
    bottom = ClampCoord(bottom);
    const long long w = right - left, h = bottom - top;
    Region r;
    if (w <= 0 || h <= 0) return r;
    // The corner ellipse size uses the absolute values of width and height, capped at the box
    // size.
    const long long ew = std::clamp<long long>(std::abs(static_cast<long long>(width)), 0, w);
    const long long eh = std::clamp<long long>(std::abs(static_cast<long long>(height)), 0, h);
    const int y0 = std::max(top, rowFrom), y1 = std::min(bottom, rowTo);
    for (int y = y0; y < y1; ++y) {
        long long inset = 0;
        if (ew > 1 && eh > 1) {
            const long long fromTop = y - top, fromBottom = bottom - 1 - y;
            const long long k = std::min(fromTop, fromBottom);
            // Only the first and last eh/2 rows are rounded. k mirrors the bottom rows onto the
            // top rows of the corner ellipse.
            if (k < eh / 2) {
                long long x0 = 0, x1 = 0;
                // Example with ew=eh=4: k=0 gives x0=1, so the inset is 1, and k=1 gives x0=0. A
                // row that holds no ellipse pixel is inset by half the corner width.
                inset = EllipseRow(ew, eh, k, x0, x1) ? x0 : ew / 2;
            }
        }
        // A row whose insets meet or cross is left out.
        if (2 * inset < w)
            r.AppendBand(y, y + 1, {static_cast<int>(left + inset), static_cast<int>(right - inset)});
    }
    return r;
}

Region Region::Polygon(const POINT* points, const int* counts, int polygons, int fillMode, int rowFrom,
                       int rowTo) {
    struct Edge {
        long long x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    long long minY = LLONG_MAX, maxY = LLONG_MIN;
    const POINT* p = points;
    for (int k = 0; k < polygons; ++k) {
        const int n = counts[k];
        for (int i = 0; i < n; ++i) {
            // (i + 1) % n closes each outline back to its first point. Outlines take counts[k]
            // consecutive points each.
            const POINT a = p[i], b = p[(i + 1) % n];
            Edge e{ClampCoord(a.x), ClampCoord(a.y), ClampCoord(b.x), ClampCoord(b.y), 1};
            minY = std::min({minY, e.y0, e.y1});
            maxY = std::max({maxY, e.y0, e.y1});
            // Horizontal edges cross no row centre, but they still extend minY and maxY.
            if (e.y0 == e.y1) continue;
            // Edges are stored pointing down. dir records the original direction (+1 down, -1 up)
            // for the winding count.
            if (e.y0 > e.y1) {
                std::swap(e.x0, e.x1);
                std::swap(e.y0, e.y1);
                e.dir = -1;
            }
            edges.push_back(e);
        }
        p += n;
    }
    Region r;
    if (edges.empty()) return r;
    // The rows scanned are [minY, maxY) cut to [rowFrom, rowTo).
    const long long y0 = std::max<long long>(minY, rowFrom), y1 = std::min<long long>(maxY, rowTo);
    // Only the edges that span a row are looked at for it, so a long outline costs what its rows
    // cross rather than rows times edges.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<const Edge*> active;
    std::size_t next = 0;
    std::vector<std::pair<long long, int>> crossings;
    std::vector<int> spans;
    for (long long y = y0; y < y1; ++y) {
        crossings.clear();
        while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
        // The edge covers the row when the row's centre line y + 0.5 lies in [y0, y1).
        std::erase_if(active, [y](const Edge* e) { return y >= e->y1; });
        for (const Edge* edge : active) {
            const Edge& e = *edge;
            const long long q = 2 * (e.y1 - e.y0);
            // The crossing x at y + 0.5 is num / q. Example: the edge (0,0)-(4,4) at y=0 gives q=8
            // and num=4, so the crossing is 0.5 and CeilDiv(0, 16) puts it at pixel 0.
            const long long num = 2 * e.x0 * (e.y1 - e.y0) + (2 * y + 1 - 2 * e.y0) * (e.x1 - e.x0);
            // First pixel whose centre x + 0.5 is at or right of the crossing num / q.
            crossings.emplace_back(CeilDiv(2 * num - q, 2 * q), e.dir);
        }
        std::sort(crossings.begin(), crossings.end());
        spans.clear();
        // Drops empty spans and merges a span into the previous one when they overlap or touch,
        // keeping spans sorted and disjoint.
        auto addSpan = [&spans](long long a, long long b) {
            if (a >= b) return;
            if (!spans.empty() && spans.back() >= a)
                spans.back() = std::max<int>(spans.back(), static_cast<int>(b));
            else {
                spans.push_back(static_cast<int>(a));
                spans.push_back(static_cast<int>(b));
            }
        };
        // 2 selects the nonzero winding rule: a span opens when the running sum leaves zero and
        // closes when it returns to zero.
        if (fillMode == 2) {
            int winding = 0;
            long long start = 0;
            for (const auto& [x, dir] : crossings) {
                const int before = winding;
                winding += dir;
                if (before == 0 && winding != 0)
                    start = x;
                else if (before != 0 && winding == 0)
                    addSpan(start, x);
            }
        } else {
            // Any other mode uses even-odd pairing, first with second, third with fourth. A
            // leftover odd crossing is ignored.
            for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
                addSpan(crossings[i].first, crossings[i + 1].first);
        }
        // A row with no spans adds nothing, because AppendBand drops empty lists.
        r.AppendBand(static_cast<int>(y), static_cast<int>(y + 1), spans);
    }
    return r;
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
    std::vector<int> ys;
    for (const Band& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region r;
    static const std::vector<int> none;
    std::vector<int> xs;
    std::size_t ia = 0, ib = 0;
    // Every band edge of both inputs is in ys, so within each strip [ys[k], ys[k+1]) each input
    // has at most one band and it covers the whole strip.
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const int y = ys[k];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y) ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y) ++ib;
        // An input with no band over the strip contributes the empty list none.
        const std::vector<int>& sa = (ia < a.bands_.size() && a.bands_[ia].top <= y) ? a.bands_[ia].xs : none;
        const std::vector<int>& sb = (ib < b.bands_.size() && b.bands_[ib].top <= y) ? b.bands_[ib].xs : none;
        CombineSpans(sa, sb, op, xs);
        // Consecutive strips with equal results fuse, so And of rows 0-10 and 5-15 yields one band
        // [5, 10).
        r.AppendBand(y, ys[k + 1], xs);
    }
    return r;
}

int Region::Complexity() const {
    // Returns 1 for an empty region, 2 for a single rectangle and 3 otherwise.
    if (bands_.empty()) return 1;
    return (bands_.size() == 1 && bands_[0].xs.size() == 2) ? 2 : 3;
}

RECT Region::Box() const {
    RECT box{};
    // An empty region returns an all-zero RECT. Otherwise the first and last bands give top and
    // bottom, because bands are sorted.
    if (bands_.empty()) return box;
    box.top = bands_.front().top;
    box.bottom = bands_.back().bottom;
    box.left = INT_MAX;
    box.right = INT_MIN;
    for (const Band& b : bands_) {
        box.left = std::min(box.left, b.xs.front());
        box.right = std::max(box.right, b.xs.back());
    }
    return box;
}

std::size_t Region::RectCount() const {
    std::size_t n = 0;
    for (const Band& b : bands_) n += b.xs.size() / 2;
    return n;
}

std::vector<RECT> Region::Rects() const {
    std::vector<RECT> out;
    out.reserve(RectCount());
    // Rectangles come out band by band, left to right within each band.
    for (const Band& b : bands_)
        for (std::size_t i = 0; i < b.xs.size(); i += 2)
            out.push_back(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
    return out;
}

void Region::Offset(int dx, int dy) {
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (int& x : b.xs) x += dx;
    }
}

bool Region::Contains(int x, int y) const {
    auto it =
        std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || it->top > y) return false;
    const auto pos = std::upper_bound(it->xs.begin(), it->xs.end(), x);
    // Odd means inside. With xs={0,5,10,15}, x=4 gives 1 and is inside, while x=5 gives 2 and is
    // outside, because right edges are exclusive.
    return ((pos - it->xs.begin()) & 1) != 0;
}

bool Region::Intersects(const RECT& rc) const {
    RECT r = rc;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // Corners are normalised first; a rectangle of zero area meets nothing.
    if (r.left >= r.right || r.top >= r.bottom) return false;
    for (const Band& b : bands_) {
        if (b.bottom <= r.top) continue;
        // Bands are sorted, so the first band starting at or below the rectangle's bottom ends the
        // search.
        if (b.top >= r.bottom) break;
        for (std::size_t i = 0; i < b.xs.size(); i += 2)
            if (b.xs[i] < r.right && b.xs[i + 1] > r.left) return true;
    }
    return false;
}

Region Region::Boundary() const {
    // inner keeps only the pixels whose four horizontal and vertical neighbours are all in the
    // region. The boundary is then the region minus inner.
    Region inner = *this;
    const int shifts[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : shifts) {
        Region moved = *this;
        moved.Offset(s[0], s[1]);
        inner = Combine(inner, moved, Op::And);
    }
    return Combine(*this, inner, Op::Diff);
}

} // namespace gdi
