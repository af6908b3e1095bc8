/*
 * Checks the layer that turns numeric result codes into exceptions: CheckException raises a class
 * chosen by the code, grouped into families under EVEXException, with the message taken from the
 * string table; it returns non-negative codes unchanged and lets every code through while its
 * component is loading. Text lookup works on the code's magnitude with 16-bit wrapping, system
 * messages are cleaned of control characters, and XlatException maps caught exceptions back to
 * codes. One table test is built from the same definitions file as CheckException, so each code
 * added there is checked without a new test case, and the stream, filter, phone, pager and
 * terminal exception types are checked for the values they keep.
 */
#include "communications/VxExcept.h"

#include "communications/VxErrors.h"
#include "communications/VxStrMap.h"
#include "platform/ui/Classes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

// Raises code through CheckException with no component and expects an exception of exactly Leaf,
// caught as Family and as EVEXException too, carrying the code and its table text.
template <typename Leaf, typename Family> void ExpectRaises(int code) {
    // The exception is raised three times: the first catch checks the exact class, the code and
    // the table text, and the two EXPECT_THROWs check that it is also a Family and an
    // EVEXException.
    SCOPED_TRACE(code);
    try {
        CheckException(nullptr, code);
        ADD_FAILURE() << "returned";
    } catch (const Leaf& e) {
        // typeid on the caught reference gives the dynamic class, so a subclass of Leaf would fail
        // here even though the catch accepted it.
        EXPECT_EQ(typeid(e), typeid(Leaf));
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(e.Message, MessageNumberToString(code));
    }
    EXPECT_THROW(CheckException(nullptr, code), Family);
    EXPECT_THROW(CheckException(nullptr, code), EVEXException);
}

// Returns a copy of the exception for checking its fields; if nothing is raised, a logic_error
// fails the test, and an exception of another class simply propagates out and fails it too.
template <typename E> E Caught(int code) {
    try {
        CheckException(nullptr, code);
    } catch (const E& e) {
        return e;
    }
    throw std::logic_error("CheckException did not raise");
}

} // namespace

// Lookup uses the code's magnitude as a signed 16-bit value: 63535 - 65536 = -2001 gives text
// 2001, 74537 - 65536 = 9001, and -65538 + 65536 = -2 gives the same text as 2. Codes with no text
// give an empty string.
TEST(VxExcept, VexoLoadStrLooksUpTheMagnitude) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {-2, "File not found"},
        {2, "File not found"},
        {9001, "Vexo Error"},
        {13933, "TAPI disabled for 16-bit environments"},
        {-13933, "TAPI disabled for 16-bit environments"},
        {-7, ""}, // no table text, and this system has no text for the number
        {4729, ""},
        // The code counts as a signed 16-bit value: wider values wrap round.
        {63535, "ie_BadId - Specified comport doesn't exist"},
        {74537, "Vexo Error"},
        {-65538, "File not found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VexoLoadStr(c.code), c.text) << c.code;
        // ErrorMsg must agree with VexoLoadStr for every case.
        EXPECT_EQ(ErrorMsg(c.code), c.text) << c.code;
    }
}

// "File skipped " is 13 characters, so the terminator lands at index 13 and index 14 keeps its
// 'x', showing nothing is written past it. The code plus 65536 wraps to the same text, and a code
// with no text writes only the terminator.
TEST(VxExcept, VexoLoadZCopiesZeroTerminated) {
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(VexoLoadZ(buffer, 4707), buffer);
    EXPECT_STREQ(buffer, "File skipped ");
    EXPECT_EQ(buffer[14], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    VexoLoadZ(buffer, 4707 + 65536);
    EXPECT_STREQ(buffer, "File skipped ");

    std::memset(buffer, 'x', sizeof buffer);
    VexoLoadZ(buffer, -7);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
}

// Each run of control characters and blanks becomes a single blank, a leading run included; bytes
// at or above 0x80 stay as they are.
TEST(VxExcept, CleanSystemMessage) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"No text for this number.\r\n", "No text for this number. "},
        {"a\t\tb", "a b"},
        {"one   two \r\n three", "one two three"},
        {"  leading", " leading"},
        {"", ""},
        {"\r\n", " "},
        {"caf\xE9 \x80\x9F\r\n", "caf\xE9 \x80\x9F "}, // code-page letters are not control characters
    };
    for (const auto& c : cases) EXPECT_EQ(CleanSystemMessage(c.in), c.out) << c.in;

    // The system text arrives in a 255-character buffer.
    EXPECT_EQ(CleanSystemMessage(std::string(300, 'a')), std::string(255, 'a'));
}

// One leaf class per family, each checked as its exact class, its family and the common base.
TEST(VxExcept, CheckExceptionRaisesEachFamilysClass) {
    ExpectRaises<EBadArgument, EGeneral>(-1002);
    ExpectRaises<ECannotUseWithWinSock, EGeneral>(-1009);
    ExpectRaises<EBadId, EOpenComm>(-2001);
    ExpectRaises<ENotOpenedByTapi, EOpenComm>(-2012);
    ExpectRaises<EBufferIsEmpty, ESerialIO>(-3007);
    ExpectRaises<EModemStatusMismatch, EModem>(-4008);
    ExpectRaises<EAlreadyDialing, EModem>(-4005);
    ExpectRaises<EBadTriggerHandle, ETrigger>(-5003);
    ExpectRaises<EProtocol, EProtocol>(-6006);
    ExpectRaises<EKeyTooLong, EINI>(-7001);
    ExpectRaises<EFaxBusy, EFax>(-8064);
    ExpectRaises<ETapiAllocated, ETapi>(-13801);
    ExpectRaises<ETapiTranslateFail, ETapi>(-13942);
    ExpectRaises<ERasLoadFail, ERas>(-13980);
}

// These protocol codes all raise EProtocol itself rather than a more specific class.
TEST(VxExcept, ProtocolCodesRaiseTheFamilyNotItsMembers) {
    for (int code : {-6006, -6008, -6009}) ExpectRaises<EProtocol, EProtocol>(code);
}

// Four codes from two families all raise the same EInternal class under EGeneral.
TEST(VxExcept, InternalServesFourCodes) {
    for (int code : {-1006, -7003, -7006, -7012}) ExpectRaises<EInternal, EGeneral>(code);
}

// Small negative codes raise the run-time exceptions, not library ones: -8 raises EOutOfMemory and
// the others EInOutError, whose ErrorCode is a positive field holding the magnitude. -162 is the
// last code handled this way; -163 falls to the plain exception in the next test.
TEST(VxExcept, FileSystemCodesRaiseTheRunTimesExceptions) {
    const auto memory = Caught<EOutOfMemory>(-8);
    EXPECT_EQ(memory.Message, "Insufficient memory");

    const auto notFound = Caught<EInOutError>(-2);
    EXPECT_EQ(notFound.ErrorCode, 2);
    EXPECT_EQ(notFound.Message, "File not found");

    const auto unlisted = Caught<EInOutError>(-7);
    EXPECT_EQ(unlisted.ErrorCode, 7);
    EXPECT_EQ(unlisted.Message, "");

    const auto last = Caught<EInOutError>(-162);
    EXPECT_EQ(last.ErrorCode, 162);
    EXPECT_EQ(last.Message, "General failure");

    EXPECT_THROW(CheckException(nullptr, -2), Exception);
    // The EVEXException handler comes first, so it would catch the exception if EInOutError
    // derived from it.
    try {
        CheckException(nullptr, -5);
    } catch (const EVEXException&) {
        ADD_FAILURE() << "a file-system code is not a library exception";
    } catch (const EInOutError&) {
    }
}

// Codes in no table, down to INT_MIN, raise the base class with a generic message and code 0, so
// the original code is lost.
TEST(VxExcept, CodesWithoutAClassRaiseAPlainVexoException) {
    for (int code :
         {-1, -163, -1001, -3002, -4009, -4021, -5501, -5506, -6001, -13934, -9999, -20000, INT_MIN}) {
        SCOPED_TRACE(code);
        const auto e = Caught<EVEXException>(code);
        EXPECT_EQ(typeid(e), typeid(EVEXException));
        EXPECT_EQ(e.Message, "Vexo exception");
        EXPECT_EQ(e.ErrorCode(), 0);
    }
}

// Any code of zero or above returns unchanged, however large. While the component is loading even
// negative codes return without raising; before BeginLoading and after EndLoading the same code
// raises.
TEST(VxExcept, CheckExceptionPassesResultsAndLoadingComponents) {
    for (int code : {0, 1, 4707, 15742, INT_MAX}) EXPECT_EQ(CheckException(nullptr, code), code);

    TComponent component(nullptr);
    EXPECT_THROW(CheckException(&component, ecBadArgument), EBadArgument);
    component.BeginLoading();
    EXPECT_EQ(CheckException(&component, ecBadArgument), ecBadArgument);
    EXPECT_EQ(CheckException(&component, -2), -2);
    EXPECT_EQ(CheckException(&component, -1001), -1001);
    component.EndLoading();
    EXPECT_THROW(CheckException(&component, ecBadArgument), EBadArgument);
}

// Every class-table case, from the same list CheckException is built from.
TEST(VxExcept, EveryMappedCodeRaisesItsClassWithItsText) {
    struct Case {
        int code;
        std::type_index type;
        const char* name;
    };
    // Each VX_RAISES entry in the definitions file expands to one case: its code, its class and
    // the class name as text.
    const Case cases[] = {
#define VX_RAISES(code, name) {code, typeid(name), #name},
#include "communications/VxMessages.def"
    };
    std::set<int> codes;
    std::set<std::type_index> classes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        codes.insert(c.code);
        classes.insert(c.type);
        // Every mapped code is negative, since non-negative codes never raise.
        ASSERT_LT(c.code, 0);
        try {
            CheckException(nullptr, c.code);
            ADD_FAILURE() << "returned";
        } catch (const EVEXException& e) {
            EXPECT_EQ(std::type_index(typeid(e)), c.type);
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_NE(e.Message, "");
            EXPECT_EQ(e.Message, MessageNumberToString(c.code));
        }
    }
    // There are five fewer classes than codes, so some classes serve more than one code, as
    // EInternal does above.
    EXPECT_EQ(codes.size(), 166u);
    EXPECT_EQ(classes.size(), 161u);
}

// A code fills the message from the table, with its magnitude as the table index for negative
// codes; a text instead leaves the code at 0 and is what what() returns.
TEST(VxExcept, ConstructorsKeepCodeAndText) {
    const EBadArgument bad(ecBadArgument);
    EXPECT_EQ(bad.ErrorCode(), -1002);
    EXPECT_EQ(bad.Message, "Bad argument passed to function");

    const EVEXException positive(4707);
    EXPECT_EQ(positive.ErrorCode(), 4707);
    EXPECT_EQ(positive.Message, "File skipped ");

    const EVEXException text(std::string("Something odd"));
    EXPECT_EQ(text.ErrorCode(), 0);
    EXPECT_STREQ(text.what(), "Something odd");

    EXPECT_EQ(EVEXException::MapCodeToStringID(-1002), 1002);
    EXPECT_EQ(EVEXException::MapCodeToStringID(9001), 9001);
}

// Library classes and the run-time exceptions translate back to the code that raised them; the
// plain exception gives 0, having dropped its code. bad_alloc counts as out of memory, and
// anything else gives -9999, even a pager exception that carries its own code.
TEST(VxExcept, XlatExceptionMapsBackToCodes) {
    struct Case {
        int raised;
        int translated;
    };
    const Case cases[] = {
        {-1002, -1002}, {-6006, -6006}, {-7012, -7012}, {-13980, -13980}, // kept with their class
        {-2, -2},       {-7, -7},       {-162, -162},                     // EInOutError
        {-8, -8},                                                         // out of memory
        {-1001, 0},     {-1, 0}, // the plain exception drops the code
    };
    for (const auto& c : cases) {
        try {
            CheckException(nullptr, c.raised);
            ADD_FAILURE() << c.raised;
        } catch (const std::exception& e) {
            EXPECT_EQ(XlatException(e), c.translated) << c.raised;
        }
    }
    EXPECT_EQ(XlatException(std::bad_alloc()), -8);
    EXPECT_EQ(XlatException(Exception("other")), -9999);
    EXPECT_EQ(XlatException(std::runtime_error("other")), -9999);
    EXPECT_EQ(XlatException(EVexPagerException(-4, "pager")), -9999);
}

// A stream error keeps its position with code 0. A filter error keeps its reason in UTF-16 and
// builds the message in the 8-bit code page: U+2019 becomes 0x92, U+00E9 becomes 0xE9, and the CJK
// character and the emoji each become a single '?'. A parser error keeps line and column, has
// position 0 and is caught as EXML.
TEST(VxExcept, StreamErrorsCarryTheirPosition) {
    const EVxStreamError stream(12, "Unexpected end");
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(stream.Message, "Unexpected end");
    EXPECT_EQ(stream.ErrorCode(), 0);

    // The message is the reason in the 8-bit code page; what it cannot hold becomes '?'.
    const EVxFilterError filter(40, 3, 7, u"Bad \u2019x\u00E9\u4E2D\U0001F600.");
    EXPECT_EQ(filter.Position(), 40);
    EXPECT_EQ(filter.Line(), 3);
    EXPECT_EQ(filter.LinePos(), 7);
    EXPECT_EQ(filter.Reason(), u"Bad \u2019x\u00E9\u4E2D\U0001F600.");
    EXPECT_EQ(filter.Message, "Bad \x92x\xE9??.");
    EXPECT_EQ(filter.ErrorCode(), 0);

    const EVxParserError parser(5, 9, u"Missing tag");
    EXPECT_EQ(parser.Position(), 0);
    EXPECT_EQ(parser.Line(), 5);
    EXPECT_EQ(parser.LinePos(), 9);
    EXPECT_EQ(parser.Message, "Missing tag");
    EXPECT_THROW(throw parser, EXML);
}

// Both keep whatever code and text they are given, with no table lookup, positive or negative.
TEST(VxExcept, PhoneAndPagerExceptionsStandApart) {
    const EVexGSMPhoneException phone(-8311, "SIM PIN required");
    EXPECT_EQ(phone.ErrorCode(), -8311);
    EXPECT_EQ(phone.Message, "SIM PIN required");
    const EVexPagerException pager(4632, "Busy");
    EXPECT_EQ(pager.ErrorCode(), 4632);
    EXPECT_EQ(pager.Message, "Busy");
}

// The class to raise is chosen at run time; the message still comes from the table entry for the
// code.
TEST(VxExcept, RaiseTerminalExceptionCreatesTheGivenClass) {
    try {
        RaiseTerminalException(EVxTerminalClass::Of<EVxTermTooLarge>(), ecBufferTooBig);
        ADD_FAILURE() << "returned";
    } catch (const EVxTerminal& e) {
        EXPECT_EQ(typeid(e), typeid(EVxTermTooLarge));
        EXPECT_EQ(e.ErrorCode(), -1004);
        EXPECT_EQ(e.Message, "Terminal buffer greater than 65521");
    }
    EXPECT_THROW(RaiseTerminalException(EVxTerminalClass::Of<EVxTerminal>(), -2), EVxTerminal);
    EXPECT_NE(EVxTerminalClass::Of<EVxTermRangeError>(), EVxTerminalClass::Of<EVxTermInvalidParameter>());
}
