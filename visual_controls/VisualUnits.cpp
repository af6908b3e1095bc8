/*
 * Starts and ends the visual control library. The first call publishes every unit in turn, then
 * starts Luxclass and Luxcont. Later calls skip the publishing but still start both units.
 * Finishing ends the two units in the reverse order of the start.
 */
#include "visual_controls/VisualUnits.h"

#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxcont.h"

// Each unit's published lists and registered classes, beside the classes they describe.
void PublishLuxclass();
void PublishLuxbase();
void PublishLuxbevel();
void PublishLuxcaption();
void PublishLuxlabel();
void PublishLuxpanel();
void PublishLuxcont();
void PublishLuxIniCtrl();
void PublishLuxTimer();
void PublishLuxWndProcComponent();
void PublishLuxFill();
void PublishLuxEffect();
void PublishLuxGradient();
void PublishLuxShape();
void PublishLuxShadow();
void PublishLuxTeeth();
void PublishLuxregion();
void PublishLuxRegionMask();
void PublishLuxRgnShadow();

void InitializeVisualUnits() {
    // A function-local static runs this lambda once per process, even under concurrent calls, so
    // no list is published twice. The two Init calls below run on every call.
    static const bool published = [] {
        PublishLuxclass();
        PublishLuxbase();
        PublishLuxbevel();
        PublishLuxcaption();
        PublishLuxlabel();
        PublishLuxpanel();
        PublishLuxcont();
        PublishLuxIniCtrl();
        PublishLuxTimer();
        PublishLuxWndProcComponent();
        PublishLuxFill();
        PublishLuxEffect();
        PublishLuxGradient();
        PublishLuxShape();
        PublishLuxShadow();
        PublishLuxTeeth();
        PublishLuxregion();
        PublishLuxRegionMask();
        PublishLuxRgnShadow();
        return true;
    }();
    (void)published;
    InitLuxclass();
    InitLuxcont();
}

void FinalizeVisualUnits() {
    // Luxcont ends before Luxclass, the reverse of the order they were started in.
    DoneLuxcont();
    DoneLuxclass();
}
