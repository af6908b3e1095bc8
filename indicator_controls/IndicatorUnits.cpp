/*
 * Starts and ends the indicator library's units from one place. The first start publishes each
 * unit's lists and registers its classes through a once-only static, then the units start in a
 * fixed order; ending calls their finalizers in the reverse of that order.
 */
#include "indicator_controls/IndicatorUnits.h"

#include "indicator_controls/Mystd.h"
#include "indicator_controls/Std2.h"
#include "indicator_controls/Vanimate.h"
#include "indicator_controls/Vhelper.h"
#include "indicator_controls/Vled.h"

// Each unit's published lists and registered classes, beside the classes they describe.
void PublishVled();
void PublishShowApp();
void PublishCalc();
void PublishTray();
void PublishMystdLabels();
void PublishMystdPanels();
void PublishMystdTabList();
void PublishMystdTitleBar();
void PublishTimers();
void PublishRunProg();
void PublishVerInfo();
void PublishMinMax();
void PublishStd2Rgn();
void PublishStd2Splash();
void PublishStd2Fancy();
void PublishStd2Shape();
void PublishVanimateControls();
void PublishVanimateColorBtn();
void PublishVanimateNWBtn();
void PublishVanimateShape();

namespace {

// Published once for the program's life: a stream may be read after the units have ended.
void PublishIndicatorUnits() {
    // A function-local static is initialised once, on the first pass, and never again, even after
    // FinalizeIndicatorUnits, so the published lists outlive the units.
    static const bool published = [] {
        PublishVled();
        PublishShowApp();
        PublishCalc();
        PublishTray();
        PublishMystdLabels();
        PublishMystdPanels();
        PublishMystdTabList();
        PublishMystdTitleBar();
        PublishTimers();
        PublishRunProg();
        PublishVerInfo();
        PublishMinMax();
        PublishStd2Rgn();
        PublishStd2Splash();
        PublishStd2Fancy();
        PublishStd2Shape();
        PublishVanimateControls();
        PublishVanimateColorBtn();
        PublishVanimateNWBtn();
        PublishVanimateShape();
        return true;
    }();
    (void)published;
}

} // namespace

// Publishing comes before any unit starts.
void InitializeIndicatorUnits() {
    PublishIndicatorUnits();
    InitializeVhelper();
    InitializeMystd();
    InitializeVanimate();
    InitializeStd2();
    InitializeVled();
}

// The exact reverse of InitializeIndicatorUnits, so Vhelper, which starts first, ends last.
void FinalizeIndicatorUnits() {
    FinalizeVled();
    FinalizeStd2();
    FinalizeVanimate();
    FinalizeMystd();
    FinalizeVhelper();
}
