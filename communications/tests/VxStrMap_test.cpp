/*
 * Checks the message-number table and MessageNumberToString, which turns a 16-bit code into its
 * text. The table must be ordered by the absolute value of its codes, with 0 first and 15742 last.
 * Every record must be found under its code and under its negation. Selected texts must come back
 * byte for byte, and codes with no record must give an empty string.
 */
#include "communications/VxStrMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <type_traits>

TEST(VxStrMap, TableIsStrictlyAscendingByMagnitude) {
    // The record count is pinned, so a record that is added or dropped fails here before the
    // ordering checks run.
    ASSERT_EQ(std::size(VxMessageNumberLookup), 892u);
    for (int i = 1; i < VxMessageNumberLookupCount; ++i) {
        // A strict less-than on magnitudes also rules out a repeated code, and a code present with
        // both signs, because abs(-x) equals abs(x).
        EXPECT_LT(std::abs(VxMessageNumberLookup[i - 1].Code), std::abs(VxMessageNumberLookup[i].Code)) << i;
    }
    EXPECT_EQ(VxMessageNumberLookup[0].Code, 0);
    EXPECT_EQ(VxMessageNumberLookup[VxMessageNumberLookupCount - 1].Code, 15742);
}

// The search must reach every record, from either sign of its code.
TEST(VxStrMap, EveryRecordIsFoundByItsCodeAndItsNegation) {
    for (const auto& record : VxMessageNumberLookup) {
        EXPECT_EQ(MessageNumberToString(record.Code), record.Text) << record.Code;
        EXPECT_EQ(MessageNumberToString(-record.Code), record.Text) << record.Code;
    }
}

TEST(VxStrMap, TextsAreExact) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "OK"},
        {-2, "File not found"},
        {-8, "Insufficient memory"},
        {-162, "General failure"},
        {-1002, "Bad argument passed to function"},
        {-2001, "ie_BadId - Specified comport doesn't exist"},
        {-2011, "The ComNumber property of the TVexComPort has not been set"},
        {-3006, "Output buffer too small for block"},
        {-3007, "Buffer is empty"},
        {-6012, "Cant write file"},
        {-8054, "BMP size exceeds Windows' maxheight of 32767"},
        {4306, "Connected at %d baud"},
        {4707, "File skipped "},
        {4711, "Duplicate block received and ignored "},
        {9001, "Vexo Error"},
        {9004, "Winsock not initialized - %s"},
        {10037, "WSAEALREADY: watch out, Al is ready"},
        {13542, "Ppen change"},
        {13556, "Compltion cancel"},
        {13933, "TAPI disabled for 16-bit environments"},
        {-13933, "TAPI disabled for 16-bit environments"},
        {-13950, "Voice over IP not available (requires Windows 2000 and above)"},
        {15501, "Time      Type      SubType       Data      OtherData"},
        {15502, "--------  --------  ------------  --------  ---------"},
        {15607, "RI "},
        {15703, "Supress Go Ahead"},
        {15707, "Remote Trans & Echo"},
        {15742, "Character Set"},
    };
    // Odd spellings such as "Cant", "Ppen" and "Compltion", and trailing spaces, are part of the
    // expected text, so the comparison is exact.
    for (const auto& c : cases) EXPECT_EQ(MessageNumberToString(c.code), c.text) << c.code;
}

TEST(VxStrMap, CodesWithoutTextGiveEmpty) {
    // Gaps inside families, beyond both ends and the 16-bit limits.
    for (int code : {1, -1, -7, -163, 4729, -4018, 15743, 32767, -32768}) {
        // Every listed value fits in int16_t, so the cast changes none of them; 32767 and -32768
        // test the two ends of the type.
        EXPECT_EQ(MessageNumberToString(static_cast<std::int16_t>(code)), "") << code;
    }
}

// The code is a 16-bit value: a wider one passed in arrives as its low 16 bits.
TEST(VxStrMap, CodesAreSixteenBitValues) {
    // Because the parameter is int16_t, the int32_t arguments below are narrowed at the call,
    // before the lookup sees them.
    static_assert(std::is_same_v<decltype(&MessageNumberToString), std::string (*)(std::int16_t)>);
    // 0x10002 narrows to 2, 0xFFFE narrows to -2, and -0x10000 + 9001 narrows to 9001; the lookup
    // accepts either sign, so 2 and -2 give the same text.
    const std::int32_t wide[] = {0x10000 + 2, 0x10000 - 2, -0x10000 + 9001};
    EXPECT_EQ(MessageNumberToString(wide[0]), "File not found");
    EXPECT_EQ(MessageNumberToString(wide[1]), "File not found");
    EXPECT_EQ(MessageNumberToString(wide[2]), "Vexo Error");
}
