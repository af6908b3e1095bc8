// The X probe on a virtual X server while another client's windows go away during its search of
// the window tree: those are passed over, the search still finds the window it looks for, and the
// test program goes on. Skipped without Xvfb (Debian package xvfb).
#include "tools/testing/RealDisplay.h"

#include <gtest/gtest.h>

#ifdef VX_HAVE_XSHAPE
#include "tools/testing/XShapeProbe.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#endif

namespace {

#ifdef VX_HAVE_XSHAPE

using namespace testing_display;

constexpr const char* kTarget = "Probe target";

class XShapeProbeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "needs Xvfb";
        const std::optional<int> number = StartXvfb(xvfb, "320x240x24", "x_probe_xvfb.log", server_);
        ASSERT_TRUE(number) << "Xvfb did not start; see x_probe_xvfb.log";
        display_ = ":" + std::to_string(*number);
        other_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(other_, nullptr);
    }
    void TearDown() override {
        if (other_) XCloseDisplay(other_);
    }

    // A mapped window of the other client, named name, inside parent (0: the root).
    Window Make(const char* name, Window parent = 0) {
        const Window w =
            XCreateSimpleWindow(other_, parent ? parent : DefaultRootWindow(other_), 0, 0, 20, 20, 0, 0, 0);
        XStoreName(other_, w, name);
        XMapWindow(other_, w);
        XSync(other_, False);
        return w;
    }

    TChild server_;
    std::string display_;
    Display* other_ = nullptr;
};

TEST_F(XShapeProbeSearch, WindowsGoneBetweenTheirListingAndTheQuestionsArePassedOver) {
    const Window target = Make(kTarget);
    // Made later, so above the target: the search comes to them first.
    std::set<unsigned long> doomed;
    for (int i = 0; i < 4; ++i) {
        const Window w = Make("Doomed");
        Make("Doomed child", w);
        doomed.insert(w);
    }
    // Goes away with its children once the search has listed them and comes to the first (the
    // topmost); the other one has the name looked for.
    const Window parent = Make("Parent");
    Make(kTarget, parent);
    const Window first = Make("First child", parent);

    xshape_probe::Connection x(display_);
    ASSERT_TRUE(x.Open());
    std::vector<unsigned long> gone;
    x.SetSearchHook([&](unsigned long w) {
        if (doomed.count(w)) {
            XDestroyWindow(other_, w);
            gone.push_back(w);
        } else if (w == first) {
            XDestroyWindow(other_, parent);
            gone.push_back(parent);
        }
        XSync(other_, False);
    });
    EXPECT_EQ(x.FindWindow(kTarget), target);
    EXPECT_EQ(gone.size(), doomed.size() + 1) << "the search came to every window that went";

    // Asked about a window that is gone, the probe answers nothing; the connection still serves.
    x.SetSearchHook({});
    for (unsigned long w : gone) {
        EXPECT_FALSE(x.Size(w));
        EXPECT_FALSE(x.Origin(w));
        EXPECT_FALSE(x.FrameExtents(w));
        EXPECT_TRUE(x.BoundingShape(w).empty());
    }
    const auto size = x.Size(target);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::make_pair(20, 20));
    EXPECT_EQ(x.FindWindow(kTarget), target);
}

// Another client makes and destroys windows as fast as it can while the probe searches again and
// again: each search finds the target.
TEST_F(XShapeProbeSearch, SearchesBesideAClientThatMakesAndDestroysWindows) {
    const Window target = Make(kTarget);
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread churn([&] {
        Display* d = XOpenDisplay(display_.c_str());
        if (!d) return;
        while (!stop) {
            std::vector<Window> batch;
            for (int i = 0; i < 20; ++i) {
                const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
                XStoreName(d, w, "Churn");
                XMapWindow(d, w);
                batch.push_back(w);
            }
            XFlush(d);
            for (Window w : batch) XDestroyWindow(d, w);
            XSync(d, False);
            made += static_cast<int>(batch.size());
        }
        XCloseDisplay(d);
    });

    xshape_probe::Connection x(display_);
    ASSERT_TRUE(x.Open());
    // Until the other client has made a good many windows during the searches (or the time is up).
    int searches = 0, found = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((searches < 50 || made < 2000) && std::chrono::steady_clock::now() < end) {
        ++searches;
        if (x.FindWindow(kTarget) == target) ++found;
    }
    stop = true;
    churn.join();
    EXPECT_GT(made, 0) << "the other client made no windows";
    EXPECT_EQ(found, searches);
}

#endif

} // namespace
