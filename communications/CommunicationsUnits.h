// The communications library's start-up: every list it publishes and every class it registers, so
// that a program reads the library's components from a stream whichever of them its own code
// names. A program calls it once, after Application->Initialize and before its first form; calling
// it again does nothing.
#pragma once

void InitializeCommunicationsUnits();
