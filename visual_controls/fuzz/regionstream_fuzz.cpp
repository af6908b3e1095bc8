// libFuzzer target for a stored region's point list: the input is everything after the "PointList"
// name in an otherwise well-formed stream of a form shape whose region has the point-list shape.
// Reading succeeds or stops with a read error; either way every point kept lies within 16 bits, and
// the region builds and applies from them.
#include "platform/gdi/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "visual_controls/VisualUnits.h"
#include "visual_controls/luxregion.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The stream up to and including the point list's name.
const std::string& Prefix() {
    static const std::string prefix = [] {
        InitializeVisualUnits();
        TLuxFormShape shape(nullptr);
        shape.Region()->SetRegionShape(rsPointList);
        shape.Region()->Points()->AddPoint(TPoint(1, 2));
        TMemoryStream s;
        TWriter(&s).WriteRootComponent(&shape);
        const std::string bytes = s.DataString();
        const std::string name = "PointList";
        const auto at = bytes.find(name);
        if (at == std::string::npos) __builtin_trap();
        return bytes.substr(0, at + name.size());
    }();
    return prefix;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream in(Prefix() + std::string(reinterpret_cast<const char*>(data), size));
    TLuxFormShape shape(nullptr);
    try {
        TReader(&in).ReadRootComponent(&shape);
    } catch (const EReadError&) {
    } catch (const EClassNotFound&) {
    }
    const TLuxPointList* points = shape.Region()->Points();
    for (int i = 0; i < points->Count(); ++i) {
        const TPoint p = points->GetPoint(i);
        if (p.X < -32768 || p.X > 32767 || p.Y < -32768 || p.Y > 32767) __builtin_trap();
    }
    shape.Region()->CreateRegion(TRect(0, 0, 64, 64));
    if (HRGN built = shape.Region()->BuiltRegion()) {
        RECT box;
        GetRgnBox(built, &box);
        if (box.left < -32768 || box.top < -32768 || box.right > 32767 || box.bottom > 32767)
            __builtin_trap();
    }
    shape.Region()->SetRegion();
    return 0;
}
