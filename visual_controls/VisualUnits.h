// The visual control library's start-up and shut-down. The start publishes every list and registers
// every class of the library, so that a program reads the library's controls and settings objects
// from a stream whichever of them its own code names, and starts the units Luxclass (the
// application object) and Luxcont (the container); the end ends them in the reverse order. Both are
// counted, as the units are. A program starts the library after Application->Initialize and before
// its first form, and ends it after its last form is gone.
#pragma once

void InitializeVisualUnits();
void FinalizeVisualUnits();
