/*
 * Bevel settings objects: TLuxBevel describes a control's frame in one of four modes (custom 3D
 * rings, a standard frame style, a system edge, or the windows border), and TLuxSimpleBevel
 * describes a single bevel with one width and style. Each setter clamps or compares its value and
 * calls Change only on a real difference. TLuxBevel's Change first caches the near and far extents
 * of the frame, which ClientRect reads, and then notifies the owner. PaintBevel draws the frame
 * inward from a rectangle and returns the area left for content. PublishLuxbevel registers both
 * classes' properties with their defaults.
 */
#include "visual_controls/Luxbevel.h"

#include "platform/gdi/Draw.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Keeps widths within 0..Max, so Clamped(-3, 10) gives 0 and Clamped(12, 10) gives 10; setters
// compare the clamped value, so an out-of-range value that clamps to the current one triggers no
// Change.
int Clamped(int Value, int Max) {
    return std::clamp(Value, 0, Max);
}

} // namespace

// --- TLuxBevel -------------------------------------------------------------------------------------

TLuxBevel::TLuxBevel() = default;

// bvShadow is a paired style. Choosing it on one side sets the other side to bvShadow, and leaving
// it resets the other side to bvNone. For example, inner bvShadow to bvRaised leaves outer at
// bvNone.
void TLuxBevel::SetBevelStyleInner(TLuxBevelStyle Value) {
    if (Value == styleInner_) return;
    if (styleInner_ == bvShadow) styleOuter_ = bvNone;
    styleInner_ = Value;
    if (Value == bvShadow) styleOuter_ = bvShadow;
    Change();
}

// Mirror of SetBevelStyleInner, with the roles of the two sides swapped.
void TLuxBevel::SetBevelStyleOuter(TLuxBevelStyle Value) {
    if (Value == styleOuter_) return;
    if (styleOuter_ == bvShadow) styleInner_ = bvNone;
    styleOuter_ = Value;
    if (Value == bvShadow) styleInner_ = bvShadow;
    Change();
}

void TLuxBevel::SetWidthInner(int Value) {
    Value = Clamped(Value, LuxMaxBevelWidth);
    if (Value == widthInner_) return;
    widthInner_ = Value;
    Change();
}

void TLuxBevel::SetWidthOuter(int Value) {
    Value = Clamped(Value, LuxMaxBevelWidth);
    if (Value == widthOuter_) return;
    widthOuter_ = Value;
    Change();
}

// Index 0 is BorderColor, 1 LightColor, 2 ShadowColor, matching the published properties below.
void TLuxBevel::SetColor(int Index, TColor Value) {
    TColor* target = Index == 0   ? &borderColor_
                     : Index == 1 ? &lightColor_
                     : Index == 2 ? &shadowColor_
                                  : nullptr;
    if (target) {
        if (*target == Value) return;
        *target = Value;
    }
    Change();
}

void TLuxBevel::SetBorderSides(TLuxFrameSides Value) {
    if (Value == borderSides_) return;
    borderSides_ = Value;
    Change();
}

void TLuxBevel::SetBorderWidth(int Value) {
    Value = Clamped(Value, LuxMaxBorderWidth);
    if (Value == borderWidth_) return;
    borderWidth_ = Value;
    Change();
}

// Stores borderInnerWidth_, the gap ring that PaintBevel draws last, innermost in every mode.
void TLuxBevel::SetBorderSpace(int Value) {
    Value = Clamped(Value, LuxMaxBorderWidth);
    if (Value == borderInnerWidth_) return;
    borderInnerWidth_ = Value;
    Change();
}

void TLuxBevel::SetEdgeStyle(TLuxEdgeStyle Value) {
    if (Value == edgeStyle_) return;
    edgeStyle_ = Value;
    Change();
}

// Moving into or out of bmWindows while windowsSupport_ is set marks the window for recreation;
// GetRecreateWnd reports the mark and clears it.
void TLuxBevel::SetMode(TLuxBevelMode Value) {
    if (Value == mode_) return;
    if (windowsSupport_ && (mode_ == bmWindows || Value == bmWindows)) recreateNeeded_ = true;
    mode_ = Value;
    Change();
}

// The standard style only matters in bmStandard, so other modes store it without notifying; the
// next Change recomputes the cached extents anyway.
void TLuxBevel::SetStyle(TLuxBorderStyle Value) {
    if (Value == standardStyle_) return;
    standardStyle_ = Value;
    if (mode_ == bmStandard) Change();
}

// The extents are recomputed even while an update suppresses OnChange, so they are already current
// when the owner is finally told.
void TLuxBevel::Change() {
    extent_ = GetBevelExtend();
    farExtent_ = FarExtend();
    TLuxObject::Change();
}

// Width of the frame on the near (left/top) side. Example in bmCustom: border 2, gap 1, outer
// bvRaised width 1, inner bvFrameLowered width 2 gives 2+1+1+2+1 = 7.
int TLuxBevel::GetBevelExtend() const {
    switch (mode_) {
    case bmCustom: {
        if (styleOuter_ == bvShadow) return widthInner_ + borderInnerWidth_;
        int e = borderWidth_ + borderInnerWidth_;
        for (auto [style, width] :
             {std::pair{styleOuter_, widthOuter_}, std::pair{styleInner_, widthInner_}}) {
            if (style == bvNone) continue;
            e += width;
            // Frame styles take one pixel beyond their width.
            if (style == bvFrameLowered || style == bvFrameRaised) ++e;
        }
        return e;
    }
    case bmStandard:
        return LuxDrawStdFrameExt(standardStyle_) + borderInnerWidth_;
    case bmEdge:
        // An edge costs 2 as soon as any side is chosen, even if only some sides are drawn.
        return (borderSides_.Empty() ? 0 : 2) + borderInnerWidth_;
    case bmWindows:
        // With windowsSupport_ the system draws the border, so the bevel takes no room at all, not
        // even the gap.
        return windowsSupport_ ? 0 : borderInnerWidth_ + 2;
    }
    return 0;
}

// Shadow frames are asymmetric: the far (right/bottom) side adds the outer width. Example: inner
// 2, outer 3, gap 1 gives near 3 and far 6.
int TLuxBevel::FarExtend() const {
    if (mode_ == bmCustom && styleOuter_ == bvShadow) return widthInner_ + widthOuter_ + borderInnerWidth_;
    return GetBevelExtend();
}

// Also true on every call while bmWindows with windowsSupport_ is active, whatever the flag holds.
bool TLuxBevel::GetRecreateWnd() {
    const bool result = recreateNeeded_ || (mode_ == bmWindows && windowsSupport_);
    recreateNeeded_ = false;
    return result;
}

// Uses the extents cached by Change, so it reflects the fields as of the last Change.
TRect TLuxBevel::ClientRect(const TRect& R) const {
    if (mode_ == bmCustom && styleOuter_ == bvShadow) {
        const int near = widthInner_ + borderInnerWidth_;
        const int far = widthInner_ + widthOuter_ + borderInnerWidth_;
        return Rect(R.Left + near, R.Top + near, R.Right - far, R.Bottom - far);
    }
    RECT r = R;
    InflateRect(&r, -extent_, -extent_);
    return r;
}

// Shrinks R by N on each side; for example, (0,0,10,10) with N 2 becomes (2,2,8,8). With a canvas
// and an opaque border it draws N one-pixel frames in borderColor_, skipping a frame once the
// rectangle is empty.
void TLuxBevel::Ring(TCanvas* Canvas, TRect& R, int N, bool BorderTransparent) const {
    RECT r = R;
    if (BorderTransparent || !Canvas) {
        InflateRect(&r, -N, -N);
    } else {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(borderColor_);
        for (int i = 0; i < N; ++i) {
            if (!IsRectEmpty(&r)) Canvas->FrameRect(r);
            InflateRect(&r, -1, -1);
        }
    }
    R = r;
}

TRect TLuxBevel::PaintBevel(TCanvas* Canvas, const TRect& R, bool BorderTransparent) {
    TRect r = R;
    // A zero extent_ covers bmWindows with windowsSupport_, where the gap is not applied either,
    // so returning R untouched keeps painting consistent with GetBevelExtend.
    if (extent_ == 0) return r;
    switch (mode_) {
    case bmCustom:
        if (styleOuter_ == bvShadow) {
            LuxDrawFrameShadow(Canvas, r, lightColor_, shadowColor_, borderColor_,
                               static_cast<unsigned char>(widthOuter_),
                               static_cast<unsigned char>(widthInner_), BorderTransparent, 0);
        } else {
            // Drawn from the outside in: outer bevel, border ring, inner bevel.
            LuxDrawFrame3D(Canvas, r, styleOuter_, lightColor_, shadowColor_, widthOuter_);
            Ring(Canvas, r, borderWidth_, BorderTransparent);
            LuxDrawFrame3D(Canvas, r, styleInner_, lightColor_, shadowColor_, widthInner_);
        }
        break;
    case bmStandard:
        if (Canvas) LuxDrawStdFrame(Canvas, r, standardStyle_, 0);
        break;
    case bmEdge:
        if (!borderSides_.Empty()) {
            // Indexed by edgeStyle_, so the TLuxEdgeStyle order must follow these eight entries.
            static constexpr UINT kEdges[] = {BDR_RAISEDINNER, BDR_RAISEDOUTER, BDR_SUNKENINNER,
                                              BDR_SUNKENOUTER, EDGE_BUMP,       EDGE_ETCHED,
                                              EDGE_RAISED,     EDGE_SUNKEN};
            UINT sides = 0;
            if (borderSides_.Contains(fsLeft)) sides |= BF_LEFT;
            if (borderSides_.Contains(fsTop)) sides |= BF_TOP;
            if (borderSides_.Contains(fsRight)) sides |= BF_RIGHT;
            if (borderSides_.Contains(fsBottom)) sides |= BF_BOTTOM;
            RECT edge = r;
            if (Canvas && !IsRectEmpty(&edge)) DrawEdge(Canvas->Handle(), &edge, kEdges[edgeStyle_], sides);
            // Insets 2 on all four sides whichever sides were drawn, matching GetBevelExtend.
            r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
        }
        break;
    case bmWindows:
        // Reached only without windowsSupport_, since with it extent_ is 0 and the method has
        // already returned; the border is imitated with a lowered standard frame.
        if (Canvas) LuxDrawStdFrame(Canvas, r, lsLoweredExt, 0);
        break;
    }
    // The gap ring is applied last in every mode.
    Ring(Canvas, r, borderInnerWidth_, BorderTransparent);
    return r;
}

// Copies the fields directly, bypassing the setters' shadow pairing and clamping, and then
// notifies once. Sources of other classes go to the base class.
void TLuxBevel::Assign(const TPersistent* Source) {
    const auto* s = dynamic_cast<const TLuxBevel*>(Source);
    if (!s) {
        TLuxObject::Assign(Source);
        return;
    }
    styleInner_ = s->styleInner_;
    styleOuter_ = s->styleOuter_;
    widthInner_ = s->widthInner_;
    widthOuter_ = s->widthOuter_;
    borderColor_ = s->borderColor_;
    borderSides_ = s->borderSides_;
    borderWidth_ = s->borderWidth_;
    borderInnerWidth_ = s->borderInnerWidth_;
    edgeStyle_ = s->edgeStyle_;
    lightColor_ = s->lightColor_;
    mode_ = s->mode_;
    shadowColor_ = s->shadowColor_;
    standardStyle_ = s->standardStyle_;
    windowsSupport_ = s->windowsSupport_;
    Change();
}

std::string TLuxBevel::GetSetStr() {
    // Indexed by mode_, so the order must follow TLuxBevelMode.
    static const char* const kNames[] = {"{Custom style}", "{Standard style}", "{Etged style}",
                                         "{Windows style}"};
    return kNames[mode_];
}

// --- TLuxSimpleBevel -------------------------------------------------------------------------------

void TLuxSimpleBevel::SetColor(int Index, TColor Value) {
    // Index 0 is LightColor, 1 ShadowColor, 2 Color, unlike TLuxBevel's mapping; any other index
    // stores nothing and does not notify.
    TColor* target = Index == 0 ? &lightColor_ : Index == 1 ? &shadowColor_ : Index == 2 ? &color_ : nullptr;
    if (!target || *target == Value) return;
    *target = Value;
    Change();
}

void TLuxSimpleBevel::SetWidth(int Value) {
    Value = Clamped(Value, LuxMaxBevelWidth);
    if (Value == width_) return;
    width_ = Value;
    Change();
}

void TLuxSimpleBevel::SetStyle(TLuxSimpleBevelStyle Value) {
    if (Value == style_) return;
    style_ = Value;
    Change();
}

void TLuxSimpleBevel::Assign(const TPersistent* Source) {
    const auto* s = dynamic_cast<const TLuxSimpleBevel*>(Source);
    if (!s) {
        TLuxObject::Assign(Source);
        return;
    }
    color_ = s->color_;
    width_ = s->width_;
    style_ = s->style_;
    lightColor_ = s->lightColor_;
    shadowColor_ = s->shadowColor_;
    Change();
}

std::string TLuxSimpleBevel::GetSetStr() {
    // Indexed by style_, following TLuxSimpleBevelStyle.
    static const char* const kNames[] = {"{Normal}", "{Inset}", "{Offset}"};
    return kNames[style_];
}

void PublishLuxbevel() {
    using published::Property;
    using B = TLuxBevel;
    // The BorderSides default is all four sides, passed as the set's bit mask.
    const TLuxFrameSides all{fsBottom, fsLeft, fsRight, fsTop};
    PublishProperties<TLuxBevel>({
        Property<B>(
            "StyleInner", [](const B& b) { return b.StyleInner(); },
            [](B& b, TLuxBevelStyle v) { b.SetBevelStyleInner(v); }, bvNone),
        Property<B>(
            "StyleOuter", [](const B& b) { return b.StyleOuter(); },
            [](B& b, TLuxBevelStyle v) { b.SetBevelStyleOuter(v); }, bvNone),
        Property<B>(
            "WidthInner", [](const B& b) { return b.WidthInner(); }, [](B& b, int v) { b.SetWidthInner(v); },
            1),
        Property<B>(
            "WidthOuter", [](const B& b) { return b.WidthOuter(); }, [](B& b, int v) { b.SetWidthOuter(v); },
            1),
        Property<B>(
            "BorderColor", [](const B& b) { return b.BorderColor(); },
            [](B& b, TColor v) { b.SetColor(0, v); }, clBtnFace),
        Property<B>(
            "BorderSides", [](const B& b) { return b.BorderSides(); },
            [](B& b, TLuxFrameSides v) { b.SetBorderSides(v); }, static_cast<std::int64_t>(all.Bits())),
        Property<B>(
            "BorderWidth", [](const B& b) { return b.BorderWidth(); },
            [](B& b, int v) { b.SetBorderWidth(v); }, 0),
        Property<B>(
            "BorderInnerWidth", [](const B& b) { return b.BorderInnerWidth(); },
            [](B& b, int v) { b.SetBorderSpace(v); }, 0),
        Property<B>(
            "EdgeStyle", [](const B& b) { return b.EdgeStyle(); },
            [](B& b, TLuxEdgeStyle v) { b.SetEdgeStyle(v); }, etEtched),
        Property<B>(
            "LightColor", [](const B& b) { return b.LightColor(); }, [](B& b, TColor v) { b.SetColor(1, v); },
            clBtnHighlight),
        // No declared default: always stored.
        Property<B>(
            "Mode", [](const B& b) { return b.Mode(); }, [](B& b, TLuxBevelMode v) { b.SetMode(v); }),
        Property<B>(
            "ShadowColor", [](const B& b) { return b.ShadowColor(); },
            [](B& b, TColor v) { b.SetColor(2, v); }, clBtnShadow),
        Property<B>(
            "StandardStyle", [](const B& b) { return b.StandardStyle(); },
            [](B& b, TLuxBorderStyle v) { b.SetStyle(v); }, lsSingleLowered),
    });
    using S = TLuxSimpleBevel;
    // The colour setters here use TLuxSimpleBevel's index order, not TLuxBevel's.
    PublishProperties<TLuxSimpleBevel>({
        Property<S>(
            "Color", [](const S& s) { return s.Color(); }, [](S& s, TColor v) { s.SetColor(2, v); }, clBlack),
        Property<S>(
            "Width", [](const S& s) { return s.Width(); }, [](S& s, int v) { s.SetWidth(v); }, 2),
        Property<S>(
            "Style", [](const S& s) { return s.Style(); },
            [](S& s, TLuxSimpleBevelStyle v) { s.SetStyle(v); }, sbNormal),
        Property<S>(
            "LightColor", [](const S& s) { return s.LightColor(); }, [](S& s, TColor v) { s.SetColor(0, v); },
            clBtnHighlight),
        Property<S>(
            "ShadowColor", [](const S& s) { return s.ShadowColor(); },
            [](S& s, TColor v) { s.SetColor(1, v); }, clBtnShadow),
    });
}
