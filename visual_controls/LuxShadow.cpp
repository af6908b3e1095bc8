/*
 * Shadow settings whose setters fire Change only when the stored value actually changes. Depth is
 * clamped first, so SetDepth(55) stores 40 and SetDepth(-3) stores 0. Assign copies all three
 * fields and then notifies once.
 */
#include "visual_controls/LuxShadow.h"

#include "platform/ui/TypInfo.h"

#include <algorithm>

void TLuxShadow::SetColor(TColor Value) {
    if (Value == color_) return;
    color_ = Value;
    Change();
}

void TLuxShadow::SetDepth(int Value) {
    // The clamp comes before the comparison, so calling SetDepth(50) while the depth is already 40
    // fires no Change.
    Value = std::clamp(Value, 0, LuxMaxShadowDepth);
    if (Value == depth_) return;
    depth_ = static_cast<TLuxShadowDepth>(Value);
    Change();
}

void TLuxShadow::SetStyle(TLuxShadowStyle Value) {
    if (Value == style_) return;
    style_ = Value;
    Change();
}

void TLuxShadow::Assign(const TPersistent* Source) {
    const auto* s = dynamic_cast<const TLuxShadow*>(Source);
    if (!s) {
        TLuxObject::Assign(Source);
        return;
    }
    style_ = s->style_;
    color_ = s->color_;
    depth_ = s->depth_;
    // Change fires once for the whole copy, even when every field was already equal.
    Change();
}

std::string TLuxShadow::GetSetStr() {
    if (style_ == hssNone) return "{Disabled}";
    // depth_ is promoted to int, so it prints as a number. For example, tracing at depth 12 gives
    // "{tracing, 12}".
    return std::string("{") + (style_ == hssSolid ? "solid" : "tracing") + ", " + std::to_string(depth_) +
           "}";
}

void PublishLuxShadow() {
    using published::Property;
    using S = TLuxShadow;
    // These defaults match the field initialisers in LuxShadow.h (clBtnShadow, 6, hssSolid).
    PublishProperties<TLuxShadow>({
        Property<S>(
            "Color", [](const S& s) { return s.Color(); }, [](S& s, TColor v) { s.SetColor(v); },
            clBtnShadow),
        Property<S>(
            "Depth", [](const S& s) { return static_cast<int>(s.Depth()); },
            [](S& s, int v) { s.SetDepth(v); }, 6),
        Property<S>(
            "Style", [](const S& s) { return s.Style(); }, [](S& s, TLuxShadowStyle v) { s.SetStyle(v); },
            hssSolid),
    });
}
