/*
 * Builds the message table by expanding the shared definitions list, checks at compile time that
 * it holds exactly VxMessageNumberLookupCount records, that no text passes 255 characters and that
 * codes rise strictly by magnitude, and finds a code's text by binary search on that magnitude.
 */
#include "communications/VxStrMap.h"

#include <cstdint>

// Both macros give the same {code, text} record; the name of a VX_CODE entry is dropped here.
constexpr VxMessageNumberLookupRecord VxMessageNumberLookup[VxMessageNumberLookupCount] = {
#define VX_CODE(code, name, text) {code, text},
#define VX_TEXT(code, text) {code, text},
#include "communications/VxMessages.def"
};

namespace {

constexpr int Magnitude(int code) {
    return code < 0 ? -code : code;
}

constexpr int ListedCount() {
    int n = 0;
#define VX_CODE(code, name, text) ++n;
#define VX_TEXT(code, text) ++n;
#include "communications/VxMessages.def"
    return n;
}

// The binary search finds nothing past the first out-of-order record.
constexpr bool StrictlyAscending() {
    for (int i = 1; i < VxMessageNumberLookupCount; ++i) {
        if (Magnitude(VxMessageNumberLookup[i - 1].Code) >= Magnitude(VxMessageNumberLookup[i].Code)) {
            return false;
        }
    }
    return true;
}

// Texts are short strings.
constexpr bool ShortTexts() {
    for (const auto& record : VxMessageNumberLookup) {
        if (record.Text.size() > 255) return false;
    }
    return true;
}

static_assert(ListedCount() == VxMessageNumberLookupCount);
static_assert(ShortTexts());
static_assert(StrictlyAscending());

} // namespace

// A code and its negation find the same record, and an absent code gives an empty string. Example
// over 892 records: lower 0 and upper 891 give sum 891, odd, and probe 445, odd, so the first
// probe is 446.
std::string MessageNumberToString(std::int16_t code) {
    const int wanted = Magnitude(code);
    int lower = 0;
    int upper = VxMessageNumberLookupCount - 1;
    while (lower <= upper) {
        const int sum = lower + upper;
        int probe = sum / 2;
        if (sum % 2 != 0 && probe % 2 != 0) ++probe; // a half rounds to the even neighbour
        const int found = Magnitude(VxMessageNumberLookup[probe].Code);
        if (found == wanted) return std::string(VxMessageNumberLookup[probe].Text);
        if (found > wanted) {
            upper = probe - 1;
        } else {
            lower = probe + 1;
        }
    }
    return {};
}
