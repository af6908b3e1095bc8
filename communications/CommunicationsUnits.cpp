/*
 * Runs each communications unit's publish function, through a function-local static whose
 * initializer makes the calls in a fixed order; a later call finds the static already initialized
 * and does nothing.
 */
#include "communications/CommunicationsUnits.h"

// Each unit's published lists and registered classes, beside the classes they describe.
void PublishVxMisc();
void PublishVxPort();
void PublishVxWnPort();
void PublishVxPacket();
void PublishVxStatLt();
void PublishVXTrmCmd();
void PublishVXTrmEmu();
void PublishVXTrmVT100();
void PublishVXTerm();
void PublishVxSelComMethods();

void InitializeCommunicationsUnits() {
    // The lambda runs once; its result exists only to trigger that single initialization.
    static const bool published = [] {
        PublishVxMisc();
        PublishVxPort();
        PublishVxWnPort();
        PublishVxPacket();
        PublishVxStatLt();
        PublishVXTrmCmd();
        PublishVXTrmEmu();
        PublishVXTrmVT100();
        PublishVXTerm();
        PublishVxSelComMethods();
        return true;
    }();
    (void)published;
}
