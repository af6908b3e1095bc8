// libFuzzer target for the point list in a form shape's stream. The input gives the integers of the
// "PointList" value (8 bytes each, little-endian) after a first byte that says how the stream ends:
// 0 as written, 1 with the list's last integer left out, 2 cut short inside the list. The stream is
// otherwise as the writer makes it, so the reader meets any values in any number but no property
// the target does not ask for. Reading succeeds or stops with a read error; either way every point
// kept lies within 16 bits, and a polygon of moderate size builds and applies.
#include "platform/gdi/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/tests/support/ComponentStream.h"
#include "visual_controls/VisualUnits.h"
#include "visual_controls/luxregion.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A form shape's stream with one point (1, 2), and where that point's integers stand in it.
struct Template {
    std::string bytes;
    std::size_t list = 0, end = 0;
    Template() {
        TLuxFormShape shape(nullptr);
        shape.Region()->Points()->AddPoint(TPoint(1, 2));
        TMemoryStream s;
        TWriter(&s).WriteRootComponent(&shape);
        bytes = s.DataString();
        const std::string point = FilerInteger(1) + FilerInteger(2);
        list = bytes.find(point, bytes.find("PointList"));
        if (list == std::string::npos) __builtin_trap();
        end = list + point.size();
    }
};

} // namespace

// Started where a program starts the libraries: once the application is set up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Application->Initialize();
    InitializeVisualUnits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Template t;
    if (size == 0) return 0;
    std::vector<std::string> ints;
    for (std::size_t i = 1; i + 8 <= size; i += 8) {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(data[i + k]) << (8 * k);
        ints.push_back(FilerInteger(static_cast<std::int64_t>(v)));
    }
    const unsigned mode = data[0] % 3;
    // Mode 1: the list breaks off after its last X or Y.
    if (mode == 1 && !ints.empty()) ints.pop_back();
    std::string values;
    for (const std::string& v : ints) values += v;
    std::string stream = t.bytes.substr(0, t.list) + values + t.bytes.substr(t.end);
    // Mode 2: the stream ends inside the list.
    if (mode == 2) stream.resize(t.list + values.size() / 2);
    TMemoryStream in(stream);
    TLuxFormShape shape(nullptr);
    try {
        TReader(&in).ReadRootComponent(&shape);
    } catch (const EReadError&) {
    }
    TLuxRegion* region = shape.Region();
    const TLuxPointList* points = region->Points();
    int top = INT_MAX, bottom = INT_MIN;
    for (int i = 0; i < points->Count(); ++i) {
        const TPoint p = points->GetPoint(i);
        if (p.X < -32768 || p.X > 32767 || p.Y < -32768 || p.Y > 32767) __builtin_trap();
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    // Polygons of every height are the tests' and the benchmark's: here the moderate ones build.
    if (points->Count() > 0 && bottom - top <= 512) {
        region->SetRegionShape(rsPointList);
        region->CreateRegion(TRect(0, 0, 64, 64));
        // A single point or a flat outline encloses nothing.
        RECT box;
        if (HRGN built = region->BuiltRegion(); built && GetRgnBox(built, &box) != NULLREGION)
            if (box.top < top || box.bottom > bottom) __builtin_trap();
        region->SetRegion();
    }
    return 0;
}
