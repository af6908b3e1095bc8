// The drop shadow settings of the shapes.
#pragma once

#include "platform/rtl/EnumRange.h"
#include "visual_controls/Luxbase.h"

#include <string>

// The underlying type is one byte, like the depth.
enum TLuxShadowStyle : unsigned char { hssNone, hssSolid, hssTracing };
VX_ENUM_RANGE(TLuxShadowStyle, hssNone, hssTracing)
// 0 .. 40
using TLuxShadowDepth = unsigned char;
// The byte type would hold values up to 255, so only SetDepth keeps the depth within this limit.
inline constexpr int LuxMaxShadowDepth = 40;

class TLuxShadow : public TLuxObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    TLuxShadowDepth Depth() const { return depth_; }
    // Clamped to 0 .. 40.
    void SetDepth(int Value);
    TLuxShadowStyle Style() const { return style_; }
    void SetStyle(TLuxShadowStyle Value);
    void Assign(const TPersistent* Source) override;
    // "{Disabled}", or "{solid, 6}" / "{tracing, 6}".
    std::string GetSetStr() override;

private:
    // These starting values are the defaults PublishLuxShadow declares, so changing one means
    // changing the other.
    TColor color_ = clBtnShadow;
    TLuxShadowDepth depth_ = 6;
    TLuxShadowStyle style_ = hssSolid;
};
