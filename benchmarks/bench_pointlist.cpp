// Polygon regions from point lists: reading a "PointList" of 16,000 points into a region of the
// point-list shape (its polygon built once the list is read), the same points set as a polygon, and a
// triangle streamed with coordinates near the ends of the int range (held at the 16-bit ends). The
// goal for the 16,000 points is well under a second.
//   build/benchmarks/bench_pointlist
#include "visual_controls/luxregion.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/tests/support/ComponentStream.h"
#include "visual_controls/VisualUnits.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// n points round (0, 0), every other one `teeth` percent of the radius further in, so that the
// outline zigzags (a row then crosses many teeth, and the region has many rectangles).
std::vector<TPoint> Outline(int n, int radius, int teeth) {
    std::vector<TPoint> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double r = i % 2 == 0 ? radius : radius * (100 - teeth) / 100.0;
        p.emplace_back(static_cast<int>(std::lround(r * std::cos(a))),
                       static_cast<int>(std::lround(r * std::sin(a))));
    }
    return p;
}

// The stream of a form shape whose point-list region has these points.
std::string Written(const std::vector<TPoint>& points) {
    TLuxFormShape shape(nullptr);
    TLuxPointList* list = shape.Region()->Points();
    list->BeginUpdate();
    for (const TPoint& p : points) list->AddPoint(p);
    list->EndUpdate(false);
    shape.Region()->SetRegionShape(rsPointList);
    TMemoryStream s;
    TWriter(&s).WriteRootComponent(&shape);
    return s.DataString();
}

void ReadAndBuild(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        TLuxFormShape back(nullptr);
        TMemoryStream in(bytes);
        TReader(&in).ReadRootComponent(&back);
        back.Region()->CreateRegion(TRect(0, 0, 100, 100));
        back.Region()->SetRegion();
        benchmark::DoNotOptimize(back.Region()->AppliedRegion());
    }
}

// state.range(0) points round a circle of radius state.range(1), teeth state.range(2) percent deep.
void BM_ReadPointList(benchmark::State& state) {
    const std::string bytes =
        Written(Outline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                        static_cast<int>(state.range(2))));
    ReadAndBuild(state, bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SetUserPolygonRgn(benchmark::State& state) {
    const std::vector<TPoint> points = Outline(
        static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) {
        TLuxRegion region;
        region.SetUserPolygonRgn(points);
        benchmark::DoNotOptimize(region.UserRegionData().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A triangle near the ends of the int range, written through stand-ins and patched.
void BM_ReadFarTriangle(benchmark::State& state) {
    const int far = 2000000000;
    // The list holds only values in range: the far ones go into the stream by hand.
    std::string bytes = Written({{11001, 11002}, {11003, 11004}, {11005, 11006}});
    const int values[6] = {-far, -far, far, -far, -far, far};
    for (int i = 0; i < 6; ++i) {
        const std::string from = FilerInteger(11001 + i);
        bytes.replace(bytes.find(from), from.size(), FilerInteger(values[i]));
    }
    ReadAndBuild(state, bytes);
}

BENCHMARK(BM_ReadPointList)
    ->Args({1000, 1000, 0})
    ->Args({4000, 1000, 0})
    ->Args({16000, 1000, 0})
    ->Args({16000, 10000, 0})
    ->Args({16000, 1000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SetUserPolygonRgn)
    ->Args({16000, 1000, 0})
    ->Args({16000, 10000, 0})
    ->Args({16000, 1000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadFarTriangle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Application->Initialize();
    InitializeVisualUnits();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
