// The classes of the library's published-interface table, in the table's order: every component
// class the library registers, so that a program reads any of them from a stream.
#pragma once

inline constexpr const char* kCommunicationsPublishedClasses[] = {
    "TVexComPort",      "TVexWinsockPort", "TVxTerminal",     "TVxTTYEmulator",
    "TVxVT100Emulator", "TVexDataPacket",  "TVexStatusLight", "TVexSLController",
};
