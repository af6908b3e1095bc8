/*
 * Exercises the Mystd helpers and the TvCalc line calculator with gtest cases. The helpers covered
 * are the math routines and their domain exceptions, prime testing, year widening in short date
 * formats, trimming of directory separators, form lookup and host info. Each TvCalc test hands a
 * line to SetCalcLine and then reads back the value, the result code, the position where the scan
 * stopped, the stored line, the registers or the rendered texts. The position is held in one byte,
 * so lines are cut to 254 characters. A final test compares TvCalc with muParser on generated
 * lines.
 */
#include "indicator_controls/Mystd.h"

#include "indicator_controls/tests/support/CalcLines.h"
#include "platform/rtl/Math.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>
#include <muParser.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Kept as long double so the expected angles are computed at extended precision before the
// comparison casts them to double.
constexpr long double kPi = std::numbers::pi_v<long double>;

// --- Math routines ----------------------------------------------------------------------------------

TEST(MystdMath, ValuesAndDomainErrors) {
    struct Case {
        const char* what;
        std::function<long double()> f;
        long double expected;
    };
    const Case cases[] = {
        {"(-2)^3 by the absolute value", [] { return Power(-2, 3); }, 8},
        {"0^0", [] { return Power(0, 0); }, 0},
        {"0^-1", [] { return Power(0, -1); }, 0},
        {"5^0", [] { return Power(5, 0); }, 1},
        {"2^10", [] { return Power(2, 10); }, 1024},
        {"cube root of 27", [] { return Root(3, 27); }, 3},
        {"log10 of 1000", [] { return Log10(1000); }, 3},
        {"arcsin 0.5", [] { return ArcSin(0.5L); }, kPi / 6},
        {"arccos 0.5", [] { return ArcCos(0.5L); }, kPi / 3},
        {"arccos 0", [] { return ArcCos(0); }, kPi / 2},
        {"arccos -0.5", [] { return ArcCos(-0.5L); }, 2 * kPi / 3},
        {"arccos -0.999", [] { return ArcCos(-0.999L); }, std::acos(-0.999L)},
        {"0!", [] { return Factorial(0); }, 1},
        {"1!", [] { return Factorial(1); }, 1},
        {"-5!", [] { return Factorial(-5); }, 1},
        {"20!", [] { return Factorial(20); }, 2432902008176640000.0L},
    };
    // The tolerance is absolute, so at the size of 20!, about 2.4e18, the comparison is
    // effectively exact equality of the doubles.
    for (const Case& c : cases) EXPECT_NEAR(static_cast<double>(c.f()), static_cast<double>(c.expected), 1e-12) << c.what;

    // ArcSin(1) raises EZeroDivide instead of returning pi/2. Arguments beyond 1 raise EInvalidOp,
    // and so do ArcCos and Log10 outside their domains.
    EXPECT_THROW(ArcSin(1), EZeroDivide);
    EXPECT_THROW(ArcSin(2), EInvalidOp);
    EXPECT_THROW(ArcCos(1.5L), EInvalidOp);
    EXPECT_THROW(Root(0, 5), EZeroDivide);
    EXPECT_THROW(Log10(0), EZeroDivide);
    EXPECT_THROW(Log10(-1), EInvalidOp);
    // Both results lie beyond the extended range, so the routines raise EOverflow rather than
    // returning infinity.
    EXPECT_THROW(Power(10, 100000), EOverflow);
    EXPECT_THROW(Factorial(5000), EOverflow);
}

TEST(MystdMath, Primes) {
    const std::pair<std::int32_t, bool> cases[] = {
        {0, true},
        {1, true},
        {2, true},
        {3, true},
        {4, false},
        {9, false},
        {25, false},
        {29, true},
        {2147483647, true},
        {2147483646, false},
        {46337 * 46337, false},
    };
    // The value is streamed so a failing case names its number.
    for (auto [n, prime] : cases) EXPECT_EQ(IsPrime(n), prime) << n;
    // A negative number has no square root to count divisors up to.
    for (std::int32_t n : {-1, -4, -7, INT32_MIN}) EXPECT_THROW(IsPrime(n), EInvalidOp) << n;
}

TEST(MystdUnit, ShortDateYears) {
    struct Case {
        const char* format;
        TvShortDateFormat kind;
        const char* result;
    };
    // With sdf4DigitYear the first run of y's grows to four, and a longer run is left as it is.
    // With sdf2DigitYear every run longer than two shrinks to two, so "yyyyy.yyy.y" becomes
    // "yy.yy.y". sdfDontTouch returns the format unchanged.
    const Case cases[] = {
        {"dd.MM.yy", sdf4DigitYear, "dd.MM.yyyy"},
        {"d/M/y", sdf4DigitYear, "d/M/yyyy"},
        {"yyyy-MM-dd", sdf4DigitYear, "yyyy-MM-dd"},
        {"yyyyy/M/d", sdf4DigitYear, "yyyyy/M/d"},
        {"yy/M/d yy", sdf4DigitYear, "yyyy/M/d yy"},
        {"dd.MM.", sdf4DigitYear, "yyydd.MM."},
        {"d/M/yyyy", sdf2DigitYear, "d/M/yy"},
        {"yyyyy.yyy.y", sdf2DigitYear, "yy.yy.y"},
        {"dd.MM.yy", sdf2DigitYear, "dd.MM.yy"},
        {"d/M/yyyy", sdfDontTouch, "d/M/yyyy"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortDateWithYear(c.format, c.kind), c.result) << c.format;
}

TEST(MystdUnit, TemporaryDirectoryWithoutItsSeparator) {
    // In these cases the trailing separators are dropped only while more than two characters would
    // remain. So "/ab/" becomes "/ab", while "/a/", "C:\" and "/" are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/", "/tmp"}, {"/tmp//", "/tmp"}, {"C:\\TEMP\\", "C:\\TEMP"}, {"C:\\", "C:\\"},
        {"/", "/"},        {"/ab/", "/ab"},    {"/a/", "/a/"},                 {"", ""},
    };
    for (auto [dir, result] : cases) EXPECT_EQ(WithoutTrailingSeparators(dir), result) << dir;
}

// FindForm climbs the owner chain, so inner reaches the form through middle.
TEST(MystdUnit, FindFormHostInfoAndPrevius) {
    TForm* form = new TForm(nullptr);
    TComponent* middle = new TComponent(form);
    TComponent* inner = new TComponent(middle);
    EXPECT_EQ(FindForm(inner), form);
    EXPECT_EQ(FindForm(middle), form);
    TComponent loose(nullptr);
    // A try block is used so the exception's Message can be checked, which EXPECT_THROW cannot do.
    try {
        FindForm(&loose);
        ADD_FAILURE() << "no form above";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, "NoForm");
    }
    // The search starts at the component's owner, and the form has none.
    EXPECT_THROW(FindForm(form), EComponentError) << "a form is not its own owner";
    delete form;

    std::string name, address;
    GetHostInfo(name, address);
    char host[256] = {};
    // Passing one byte less than the buffer leaves the zeroed last byte as a terminator even if
    // the name is truncated.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // When the lookup fails, GetHostInfo sets both outputs to "-none-".
    if (name != "-none-") {
        EXPECT_EQ(name, host);
        int parts[4];
        char rest = 0;
        // The trailing %c only matches if something follows the fourth number, so a count of
        // exactly 4 means the address is four dotted numbers and nothing more.
        EXPECT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest), 4)
            << address;
    } else {
        EXPECT_EQ(address, "-none-");
    }
    EXPECT_FALSE(IsPrevius("anything"));
}

// --- TvCalc ------------------------------------------------------------------------------------------

struct Events {
    std::vector<std::string> log;
    // Static trampolines: each event type pairs a function with the Events object, which comes
    // back as self.
    static void Error(void* self, TObject*, const std::string& line, std::uint8_t where) {
        static_cast<Events*>(self)->log.push_back("error " + line + " @" + std::to_string(where));
    }
    static void OK(void* self, TObject*) { static_cast<Events*>(self)->log.push_back("ok"); }
    static bool Find(void* self, TObject*, const std::string& name) {
        static_cast<Events*>(self)->log.push_back("find " + name);
        // Accepts any name starting with "MY", so the log shows which names TvCalc asked about.
        return name.starts_with("MY");
    }
    static long double User(void* self, TObject*, const std::string& name, long double x) {
        static_cast<Events*>(self)->log.push_back("user " + name);
        // The factor 100 makes it visible in the value that the handler produced the result.
        return x * 100;
    }
};

// One line: its value, result code and where the scan stopped; the line reads back as stored.
struct CalcCase {
    std::string line;
    long double value;
    TvCalcResult code;
    int where;
};

// The tolerance is applied after conversion to double. The stored line reads back as "0" for an
// empty input, and otherwise as its first 254 characters.
void Check(const CalcCase& c) {
    TvCalc calc;
    calc.SetCalcLine(c.line);
    EXPECT_NEAR(static_cast<double>(calc.NumberNum()), static_cast<double>(c.value), 1e-12) << c.line;
    EXPECT_EQ(calc.CalcResult(), c.code) << c.line;
    EXPECT_EQ(int{calc.WhereIsLastError()}, c.where) << c.line;
    EXPECT_EQ(calc.CalcLine(), c.line.empty() ? std::string("0") : c.line.substr(0, 254)) << c.line;
}

TEST(TvCalc, GrammarAndErrors) {
    using Case = CalcCase;
    // Rounded to a double, because a name such as E is read as a double factor.
    const long double e = static_cast<double>(std::exp(1.0L));
    const long double overflowing = 0; // an exception leaves the line's value at 0
    // On success the position is one past the last character, so "-3+2" gives 5, and the empty
    // line, stored as "0", gives 2. Scanning stops quietly at text it cannot read: "1e3" yields 1
    // at position 2, and "2)" yields 2. Spaces inside a number are skipped, so "1 2 3" is 123.
    // Both comma and point are decimal separators. The minus in "-2^2" applies after the power. A
    // minus right after an operator is not a sign. On an error the value built so far is kept:
    // "(1+2" gives 3.
    const Case cases[] = {
        // Numbers, operators and their order.
        {"-3+2", -1, TvcOK, 5},
        {"1+2*3", 7, TvcOK, 6},
        {"2*3^2", 36, TvcOK, 6},
        {"-2^2", -4, TvcOK, 5},
        {"(-2)^3", 8, TvcOK, 7},
        {"2 * ( 3 + 4 ) ", 14, TvcOK, 15},
        {"12/4/3", 1, TvcOK, 7},
        {".5", 0.5, TvcOK, 3},
        {"5,", 5, TvcOK, 3},
        {"1,5+1.25", 2.75, TvcOK, 9},
        {"1 2 3", 123, TvcOK, 6},
        {"1e3", 1, TvcOK, 2},
        {"2)", 2, TvcOK, 2},
        {"", 0, TvcOK, 2},
        // Names, case-blind, and functions.
        {"sqrt(16)", 4, TvcOK, 9},
        {"E", e, TvcOK, 2},
        {"pi", 3.141592653589793, TvcOK, 3},
        {"ABS(-3)+FRAC(-2.5)", 2.5, TvcOK, 19},
        {"ROUND(2.5)+ROUND(3.5)*10+ROUND(-2.5)*100", 2 + 40 - 200, TvcOK, 41},
        {"TRUNC(-2.7)", -2, TvcOK, 12},
        {"CEILING(2.1)*10+CEILING(-2.1)", 28, TvcOK, 30},
        {"FLOOR(2.9)*10+FLOOR(-2.1)", 17, TvcOK, 26},
        {"LOG(100)+LN(E)", 3, TvcOK, 15},
        {"ARCCOS(0)", static_cast<double>(kPi / 2), TvcOK, 10},
        {"ARCCOS(-0.5)", static_cast<double>(2 * kPi / 3), TvcOK, 13},
        {"RANDOM(1)", 0, TvcOK, 10},
        {"SQR(-3)", 9, TvcOK, 8},
        // Errors: value, code and where the scan stopped.
        {"2*-3", 0, TvcNumberMissing, 3},
        {"(1+2", 3, TvcRightPar, 5},
        {"(", 0, TvcNumberMissing, 2},
        {")", 0, TvcNumberMissing, 1},
        {"1+", 1, TvcNumberMissing, 3},
        {".", 0, TvcNumberMissing, 2},
        {"1/0", 1, TvcDivZero, 4},
        {"0/0+5", 0, TvcDivZero, 4},
        {"1/(2-2)*7", 1, TvcDivZero, 8},
        {"SIN 1", 0, TvcLeftPar, 6},
        {"SIN(1", static_cast<double>(std::sin(1.0L)), TvcRightPar, 6},
        {"ARCCOS(2)", 0, TvcDivZero, 10},
        {"ARCSIN(1)", 0, TvcDivZero, 10},
        {"LN(0)", 0, TvcDivZero, 6},
        {"LOG(-1)", 0, TvcDivZero, 8},
        {"SQRT(-4)", 0, TvcDivZero, 9},
        {"XYZ", 0, TvcFunctionMissing, 4},
        {"PI_X", 0, TvcFunctionMissing, 5},
        {"LOG10(100)", 0, TvcLeftPar, 5},
        // Overflow: in a factor, in an operator, and integers out of range.
        {"EXP(100000)", overflowing, TvcOverFlow, 12},
        {"SQR(SQR(SQR(SQR(SQR(SQR(SQR(10000)))))))", overflowing, TvcOverFlow, 41},
        {"2^100000", overflowing, TvcOverFlow, 9},
        {"TRUNC(SQR(SQR(SQR(SQR(100000)))))+1", 0, TvcOverFlow, 34},
        {"ROUND(SQR(SQR(SQR(SQR(100000)))))", 0, TvcOverFlow, 34},
        {"CEILING(SQR(SQR(SQR(SQR(100000)))))", 0, TvcOverFlow, 36},
        {"FLOOR(-SQR(SQR(SQR(SQR(100000)))))", 0, TvcOverFlow, 35},
        {"RANDOM(SQR(10^10))", 0, TvcOverFlow, 19},
    };
    // Domain errors inside functions, such as ARCCOS(2), LN(0) and SQRT(-4), all report TvcDivZero
    // with the value 0. ROUND sends halves to the even neighbour: 2 + 4*10 - 2*100 = -158.
    for (const Case& c : cases) Check(c);
}

TEST(TvCalc, IntegerFunctionsAtThe64BitEdges) {
    // 2^63 and 2^63 - 1024 (the largest double below it) as numbers; sums and differences taken in
    // the extended reach 2^63 - 1 and 2^63 - 0.5. A function's value is then held as a double.
    const long double two63 = 9223372036854775808.0L, below = 9223372036854774784.0L;
    const CalcCase cases[] = {
        // TRUNC, CEILING and FLOOR answer a whole part beyond 64 bits with an overflow and 0 and
        // the line stops at the next operator; only the whole part they take has to fit.
        {"TRUNC(9223372036854775808)", 0, TvcOverFlow, 27},
        {"TRUNC(-9223372036854775808)", -two63, TvcOK, 28},
        {"TRUNC(-9223372036854775808-1)", 0, TvcOverFlow, 30},
        {"TRUNC(9223372036854774784)", below, TvcOK, 27},
        {"TRUNC(-9223372036854774784)", -below, TvcOK, 28},
        {"TRUNC(9223372036854774784+1023.5)", two63, TvcOK, 34},
        {"TRUNC(-9223372036854774784-1023.5)", -two63, TvcOK, 35},
        {"5-TRUNC(10^30)", 5, TvcOverFlow, 15},
        {"2*TRUNC(9223372036854775808)+1", 0, TvcOverFlow, 29},
        {"CEILING(9223372036854775808)", 0, TvcOverFlow, 29},
        {"CEILING(-9223372036854775808)", -two63, TvcOK, 30},
        {"CEILING(-9223372036854775808-1)", 0, TvcOverFlow, 32},
        {"CEILING(9223372036854774784)", below, TvcOK, 29},
        {"CEILING(9223372036854774784+1023)", two63, TvcOK, 34},
        {"CEILING(9223372036854774784+1023.5)", two63, TvcOK, 36},
        {"CEILING(-9223372036854774784-1023.5)", -two63, TvcOK, 37},
        {"CEILING(9223372036854774784+1023.5", two63, TvcRightPar, 35},
        {"FLOOR(0-9223372036854775808)", -two63, TvcOK, 29},
        {"FLOOR(9223372036854775808)", 0, TvcOverFlow, 27},
        {"FLOOR(-9223372036854775808-1)", 0, TvcOverFlow, 30},
        {"FLOOR(-9223372036854774784)", -below, TvcOK, 28},
        {"FLOOR(9223372036854774784+1023.5)", two63, TvcOK, 34},
        {"FLOOR(-9223372036854774784-1023.5)", -two63, TvcOK, 35},
        // ROUND and RANDOM have no such answer: the round raises and the whole line overflows
        // with the value 0, stopped where the round was taken. Halves go to the even neighbour.
        {"ROUND(9223372036854775808)", 0, TvcOverFlow, 27},
        {"ROUND(-9223372036854775808)", -two63, TvcOK, 28},
        {"ROUND(-9223372036854775808-1)", 0, TvcOverFlow, 30},
        {"ROUND(9223372036854774784)", below, TvcOK, 27},
        {"ROUND(-9223372036854774784)", -below, TvcOK, 28},
        {"ROUND(9223372036854774784+1022.5)", two63, TvcOK, 34},
        {"ROUND(9223372036854774784+1023.5)", 0, TvcOverFlow, 34},
        {"ROUND(-9223372036854774784-1023.5)", -two63, TvcOK, 35},
        {"5-ROUND(10^30)", 0, TvcOverFlow, 15},
        {"RANDOM(9223372036854775808)", 0, TvcOverFlow, 28},
        {"RANDOM(9223372036854774784+1023.5)", 0, TvcOverFlow, 35},
        {"RANDOM(-9223372036854775808)", 0, TvcOK, 29},
        {"RANDOM(-9223372036854774784)", 0, TvcOK, 29},
    };
    for (const CalcCase& c : cases) {
        TvCalc calc;
        calc.SetCalcLine(c.line);
        // Compared exactly, because these values sit at 64-bit integer boundaries where any
        // tolerance would hide an off-by-one.
        EXPECT_EQ(calc.NumberNum(), c.value) << c.line;
        EXPECT_EQ(calc.CalcResult(), c.code) << c.line;
        EXPECT_EQ(int{calc.WhereIsLastError()}, c.where) << c.line;
    }
}

TEST(TvCalc, RandomReachesRangesBeyond32Bits) {
    // A fixed seed makes the 20 draws per line repeatable.
    RandSeed = 77;
    for (const auto& [line, range] : {std::pair{"RANDOM(9223372036854774784)", 9223372036854774784.0L},
                                      std::pair{"RANDOM(SQR(100000))", 1e10L}}) {
        TvCalc calc;
        bool beyond32 = false;
        for (int i = 0; i < 20; ++i) {
            calc.SetCalcLine(line);
            ASSERT_EQ(calc.CalcResult(), TvcOK) << line;
            const long double v = calc.NumberNum();
            EXPECT_GE(v, 0) << line;
            EXPECT_LT(v, range) << line;
            EXPECT_EQ(v, std::trunc(v)) << line;
            // 4294967296 is 2^32, so at least one draw must lie above the 32-bit range.
            beyond32 |= v > 4294967296.0L;
        }
        EXPECT_TRUE(beyond32) << line;
    }
}

TEST(TvCalc, ResultsBeyondTheDoubleStayInTheExtended) {
    // Factors are doubles, but what operators make of them is extended.
    TvCalc calc;
    // Each factor is 10^(4*64) = 10^256, which still fits a double. Their product, 10^512, only
    // fits the extended type.
    calc.SetCalcLine("SQR(SQR(SQR(SQR(SQR(SQR(10000))))))*SQR(SQR(SQR(SQR(SQR(SQR(10000))))))");
    EXPECT_EQ(calc.CalcResult(), TvcOK);
    EXPECT_NEAR(static_cast<double>(calc.NumberNum() / 1e512L), 1.0, 1e-12);
    EXPECT_EQ(calc.Number(), "1.00000000000000E+512");
    EXPECT_EQ(calc.RegisterA(), "1.00000000000000E+512");
    // Used as a factor again, it no longer fits.
    calc.SetCalcLine("(A)");
    EXPECT_EQ(calc.CalcResult(), TvcOverFlow);
}

// The texts show the extended value itself, to the ends of its range, not what a double makes of it.
TEST(TvCalc, NumberAndRegistersRenderTheWholeExtendedRange) {
    const struct {
        const char* line;
        const char* e; // "%e"
        const char* g; // "%g"
    } cases[] = {
        {"10^400", "1.00000000000000E+400", "1E400"},
        {"2^1024", "1.79769313486232E+308", "1.79769313486232E308"},
        {"0-10^400", "-1.00000000000000E+400", "-1E400"},
        {"1/10^400", "1.00000000000000E-400", "1E-400"},
        {"2^16383", "5.94865747678616E+4931", "5.94865747678616E4931"},
        {"1/2^16382", "3.36210314311209E-4932", "3.36210314311209E-4932"},
    };
    for (const auto& c : cases) {
        TvCalc calc;
        calc.SetCalcLine(c.line);
        EXPECT_EQ(calc.CalcResult(), TvcOK) << c.line;
        EXPECT_EQ(calc.Number(), c.e) << c.line;
        EXPECT_EQ(calc.RegisterA(), c.e) << c.line;
        // Only the format changes, so the same stored value is rendered again with %g.
        calc.SetFormatLine("%g");
        EXPECT_EQ(calc.Number(), c.g) << c.line;
    }
    TvCalc calc;
    calc.SetCalcLine("10^400");
    calc.SetFormatLine("%.0f");
    // Fixed notation spells out the run time's 18 digits, then zeros.
    EXPECT_EQ(calc.Number().size(), 401u);
    EXPECT_EQ(calc.Number().substr(0, 15) + calc.Number().substr(18), "1" + std::string(397, '0'));
}

TEST(TvCalc, LongLinesAreCutAndThePositionFitsItsByte) {
    using Case = CalcCase;
    std::string sums;
    // 150 copies of "1+" make 300 characters, which is more than the 254 that are kept.
    for (int i = 0; i < 150; ++i) sums += "1+";
    // The cut leaves 127 copies of "1+", ending in a plus, so the value is 127 and the position is
    // 254 + 1 = 255. With 254 spaces the 7 is cut off, so there is no number left.
    const Case cases[] = {
        // Cut to 254 characters: 127 ones and a plus with nothing after it.
        {sums, 127, TvcNumberMissing, 255},
        {std::string(300, '('), 0, TvcNumberMissing, 255},
        {std::string(253, ' ') + "7", 7, TvcOK, 255},
        {std::string(254, ' ') + "7", 0, TvcNumberMissing, 255},
    };
    for (const Case& c : cases) Check(c);
}

TEST(TvCalc, RegistersTakeEveryResultNewestFirst) {
    TvCalc calc;
    // Each result pushes the older ones down one register. After three lines, A to C hold 3, 2, 1
    // and D is still 0.
    for (const char* line : {"1", "2", "3"}) calc.SetCalcLine(line);
    EXPECT_EQ(calc.RegisterANum(), 3);
    EXPECT_EQ(calc.RegisterBNum(), 2);
    EXPECT_EQ(calc.RegisterCNum(), 1);
    EXPECT_EQ(calc.RegisterDNum(), 0);

    // Named in later lines; an error's value goes in as well.
    calc.SetCalcLine("a*10+b");
    EXPECT_EQ(calc.NumberNum(), 32);
    // The failed line's kept value, 1, is still pushed.
    calc.SetCalcLine("1/0");
    EXPECT_EQ(calc.RegisterANum(), 1);
    EXPECT_EQ(calc.RegisterBNum(), 32);
    for (int i = 0; i < 9; ++i) calc.SetCalcLine(std::to_string(i + 10));
    const long double expected[9] = {18, 17, 16, 15, 14, 13, 12, 11, 10};
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(calc.RegisterNum(r), expected[r - 1]) << r;
    EXPECT_EQ(calc.RegisterJNum(), 10);
    // J + I = 10 + 11 = 21.
    calc.SetCalcLine("J+I");
    EXPECT_EQ(calc.NumberNum(), 21);

    // Written directly; without PushResult they stay.
    calc.SetRegisterFNum(2.5L);
    // With pushing off, F keeps the 2.5 written directly, so F*4 = 10 and A still holds 21.
    calc.SetPushResult(false);
    calc.SetCalcLine("F*4");
    EXPECT_EQ(calc.NumberNum(), 10);
    EXPECT_EQ(calc.RegisterANum(), 21);
    EXPECT_EQ(calc.RegisterFNum(), 2.5L);
}

TEST(TvCalc, EventsAndUserFunctions) {
    Events ev;
    TvCalc calc;
    // Only OnError and OnOK are set here. Without OnFindUserFunc, the name MYF is an unknown
    // function, reported at position 4.
    calc.OnError = TCalcErrorEvent(&Events::Error, &ev);
    calc.OnOK = TNotifyEvent(&Events::OK, &ev);
    calc.SetCalcLine("1+1");
    calc.SetCalcLine("(1+2");
    calc.SetCalcLine("MYF(2)");
    EXPECT_EQ(ev.log, (std::vector<std::string>{"ok", "error (1+2 @5", "error MYF(2) @4"}));

    ev.log.clear();
    calc.OnFindUserFunc = TFindUserFunc(&Events::Find, &ev);
    // The find handler accepts MYF, but with no OnUserFunc the argument passes through unchanged:
    // 2 + 1 = 3.
    calc.SetCalcLine("MYF(2)+1");
    EXPECT_EQ(calc.NumberNum(), 3) << "without OnUserFunc the argument itself";
    calc.OnUserFunc = TUserFunc(&Events::User, &ev);
    // The log shows that the name reaches the handlers upper-cased and cut to its first ten
    // characters. The handler returns 0.5*100, and adding 1 gives 51.
    calc.SetCalcLine("myfunctionwithalongname(0.5)+1");
    EXPECT_EQ(calc.NumberNum(), 51);
    calc.SetCalcLine("OTHER(1)");
    EXPECT_EQ(calc.CalcResult(), TvcFunctionMissing);
    EXPECT_EQ(ev.log, (std::vector<std::string>{"find MYF", "ok", "find MYFUNCTION", "user MYFUNCTION", "ok",
                                                "find OTHER", "error OTHER(1) @6"}));
}

// A handler that picks its function by name gets the function's own name, whatever names its
// argument holds: built-in ones, registers, or another user function.
TEST(TvCalc, UserFunctionKeepsItsOwnNameAcrossItsArgument) {
    // Find accepts only the two exact names. Any other name would return 1000 from User, which
    // would expose a handler called with the wrong name.
    struct ByName {
        std::vector<std::string> calls;
        static bool Find(void*, TObject*, const std::string& name) { return name == "DOUBLE" || name == "NEG"; }
        static long double User(void* self, TObject*, const std::string& name, long double x) {
            static_cast<ByName*>(self)->calls.push_back(name);
            return name == "DOUBLE" ? 2 * x : name == "NEG" ? -x : 1000;
        }
    } h;
    TvCalc calc;
    calc.OnFindUserFunc = TFindUserFunc(&ByName::Find, &h);
    calc.OnUserFunc = TUserFunc(&ByName::User, &h);
    struct Case {
        const char* line;
        long double value;
        std::vector<std::string> calls;
    };
    // Nested user functions are called innermost first, and each call gets its own name.
    const Case cases[] = {
        {"DOUBLE(3)", 6, {"DOUBLE"}},
        {"DOUBLE(PI)", 2 * 3.141592653589793, {"DOUBLE"}},
        {"DOUBLE(SIN(0)+2)", 4, {"DOUBLE"}},
        {"DOUBLE(E*0+A)", 2 * 4, {"DOUBLE"}}, // register A holds the previous line's 4
        {"NEG(DOUBLE(5))+1", -9, {"DOUBLE", "NEG"}},
        {"DOUBLE(NEG(1)*SQRT(16))", -8, {"NEG", "DOUBLE"}},
    };
    for (const Case& c : cases) {
        h.calls.clear();
        calc.SetCalcLine(c.line);
        EXPECT_EQ(calc.CalcResult(), TvcOK) << c.line;
        EXPECT_NEAR(static_cast<double>(calc.NumberNum()), static_cast<double>(c.value), 1e-12) << c.line;
        // An equal call list proves no argument name leaked into the handler's name.
        EXPECT_EQ(h.calls, c.calls) << c.line;
    }
}

TEST(TvCalc, RenderingWithTheFormatLine) {
    Events ev;
    TvCalc calc;
    calc.OnError = TCalcErrorEvent(&Events::Error, &ev);
    calc.SetCalcLine("1/8");
    // The default rendering uses exponent notation with 14 decimals and a three-digit exponent.
    EXPECT_EQ(calc.Number(), "1.25000000000000E-001");
    calc.SetFormatLine("%.3f");
    EXPECT_EQ(calc.Number(), "0.125");
    EXPECT_EQ(calc.RegisterA(), "0.125");
    // Register B is still 0, because only one result has been pushed.
    EXPECT_EQ(calc.RegisterB(), "0.000");

    // A format the number does not fit: nothing rendered, the error reported, the result kept.
    calc.SetCalcLine("1/0");
    // Each format either expects a non-floating argument or has a wrong number of conversions.
    for (const char* bad : {"%d", "%s", "%e %e", "%x", "%"}) {
        ev.log.clear();
        calc.SetFormatLine(bad);
        EXPECT_EQ(calc.Number(), "") << bad;
        EXPECT_EQ(calc.CalcResult(), TvcDivZero) << bad;
        // The error event carries the format line itself, and 0 as the position.
        EXPECT_EQ(ev.log, (std::vector<std::string>{std::string("error ") + bad + " @0"})) << bad;
    }
}

TEST(TvCalc, AgreesWithAnotherParserOnLinesBothRead) {
    mu::Parser other;
    int compared = 0;
    // Each line gets a fresh TvCalc, so registers from earlier lines cannot change the result.
    for (const std::string& line : GenerateCalcLines(1234, 3000)) {
        TvCalc calc;
        calc.SetCalcLine(line);
        if (calc.CalcResult() != TvcOK) {
            // Only division by zero and roots of negatives stop a generated line.
            EXPECT_TRUE(calc.CalcResult() == TvcDivZero) << line;
            continue;
        }
        // A successful generated line must be read to its end, with the position at its length
        // plus 1. Otherwise text skipped at the tail would go unnoticed.
        EXPECT_EQ(std::size_t{calc.WhereIsLastError()}, line.size() + 1) << "the whole line is read: " << line;
        other.SetExpr(line);
        const double theirs = other.Eval();
        const double ours = static_cast<double>(calc.NumberNum());
        // The tolerance is relative, 1e-9 of the larger of 1 and the muParser value, so large
        // results are not held to an absolute bound.
        EXPECT_NEAR(ours, theirs, 1e-9 * std::max(1.0, std::fabs(theirs))) << line;
        ++compared;
    }
    // At least 2000 of the generated lines must actually be compared, so the check is not made
    // empty by error lines.
    EXPECT_GT(compared, 2000) << "the generator should give mostly lines without errors";
}

} // namespace
