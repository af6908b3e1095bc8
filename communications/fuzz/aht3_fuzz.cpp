// libFuzzer target for the "AHT3" loader of the key map and the character-set map: no read beyond
// the given bytes, and a blob that is refused leaves the map empty.
#include "communications/CommunicationsUnits.h"
#include "communications/VXTrmMap.h"
#include "platform/ui/Forms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Started where a program starts the libraries: once the application is set up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Application->Initialize();
    InitializeCommunicationsUnits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string blob(reinterpret_cast<const char*>(data), size);
    TVxKeyboardMapping keys;
    if (!keys.LoadFromBin(blob) && keys.Count() != 0) std::abort();
    TVxCharSetMapping sets;
    if (!sets.LoadFromBin(blob) && sets.Count() != 0) std::abort();
    sets.GenerateDrawScript("VT100-linedraw", "lqk");
    std::string font, text;
    while (sets.GetNextDrawCommand(font, text)) {
    }
    return 0;
}
