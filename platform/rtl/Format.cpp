/*
 * Implements the run time's Format and the float/string conversions without passing any caller
 * text to printf. All floating-point output takes one path: ToDecimal turns the value into 18
 * significant decimal digits plus a point position, RoundTo rounds those decimal digits half away
 * from zero, and FormatExponent, FormatFixed or FormatGeneral lay them out. Formatter reads a
 * format string once, keeping a read position and a next-argument index that an explicit "n:"
 * index resets. Each specifier consumes its arguments in order: star values first, then the value.
 * The FloatToStrF and StrToFloat families take separators from a TFormatSettings, or from the
 * global FormatSettings when none is given.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Widths and precisions beyond this are clipped, so that a stray format cannot ask for gigabytes.
constexpr int maxFieldSize = 1 << 20;

// The run time carries 18 significant digits at most.
constexpr int maxDigits = 18;

const char hexDigits[] = "0123456789ABCDEF";

// Builds the digits most significant first; the do-while makes zero come out as "0" rather than
// empty.
std::string Hex(std::uint64_t v) {
    std::string r;
    do {
        r.insert(r.begin(), hexDigits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return r;
}

// Built like Hex, so a value cast from -1 prints its full unsigned magnitude, 4294967295 for 32
// bits.
std::string Unsigned(std::uint64_t v) {
    std::string r;
    do {
        r.insert(r.begin(), static_cast<char>('0' + v % 10));
        v /= 10;
    } while (v != 0);
    return r;
}

// Pads the digits (after any minus sign) with zeros to at least minDigits.
std::string ZeroPad(std::string text, int minDigits) {
    // A negative minDigits, the "no precision" value -1, leaves the text unchanged; "-12" with 5
    // becomes "-00012".
    const std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    const int digits = static_cast<int>(text.size() - start);
    if (digits < minDigits) text.insert(start, static_cast<std::size_t>(minDigits - digits), '0');
    return text;
}

// The callers return this text as it is, skipping precision, rounding and separators; width
// padding in Specifier still applies.
bool NotFinite(long double v, std::string& text) {
    if (std::isnan(v)) {
        text = "NAN";
        return true;
    }
    if (std::isinf(v)) {
        text = v < 0 ? "-INF" : "INF";
        return true;
    }
    return false;
}

// |v| as the run time holds it for formatting: 18 significant digits d1 d2 ... and the position of
// the decimal point, |v| = 0.d1d2... x 10^point. Trailing zeros are dropped; zero has no digits.
struct Decimal {
    std::string digits;
    int point = 0;

    // Positions outside the stored digits read as '0'. Negative ones give zeros just after the
    // point: 0.05 is digits "5" with point -1, so At(-1) is its first decimal '0'. Positions past
    // the end bring back the trailing zeros Normalize dropped.
    char At(int i) const {
        return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    }
    bool Zero() const { return digits.empty(); }
};

// Trailing zeros carry nothing, since At supplies them; an empty digit string means zero, and its
// point is reset to 0.
void Normalize(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.point = 0;
}

Decimal ToDecimal(long double v) {
    Decimal d;
    if (v == 0) return d;
    char buf[64];
    // %.17Le gives exactly 18 significant digits as d.ddd…e±x. For 1234.5 that is
    // "1.23450000000000000e+03", so point becomes 3 + 1 = 4, and the digits without the '.'
    // normalize to "12345".
    std::snprintf(buf, sizeof buf, "%.*Le", maxDigits - 1, std::fabs(v));
    char* e = std::strchr(buf, 'e');
    d.point = std::atoi(e + 1) + 1;
    *e = '\0';
    for (const char* p = buf; *p; ++p)
        if (*p != '.') d.digits += *p;
    Normalize(d);
    return d;
}

// Keeps `keep` digits, rounding half away from zero on the next one: the run time rounds the decimal
// digits, not the binary value (0.125 to two decimals is 0.13).
void RoundTo(Decimal& d, int keep) {
    // Keeping at or past the end drops no digit, so there is nothing to round.
    if (keep >= static_cast<int>(d.digits.size())) return;
    // A negative keep means the whole value lies below the last kept position, so it rounds to
    // zero; 0.0001 to two decimals gives keep = -3 + 2 = -1.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // The carry moves left over nines; if every digit was a nine, a leading 1 is added and the
        // point rises. 9.999 is "9999" with point 1; kept to 3 digits it rounds to "1" with point
        // 2, which is 10.
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
            d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(0, "1");
            ++d.point;
        }
    }
    Normalize(d);
}

// Exponent(-5, false, 3) gives "E-005" and Exponent(3, true, 2) gives "E+03"; with minDigits 0 at
// least one digit still appears.
std::string Exponent(int exponent, bool plusSign, int minDigits) {
    std::string r = "E";
    if (exponent < 0)
        r += '-';
    else if (plusSign)
        r += '+';
    std::string n = std::to_string(std::abs(exponent));
    if (static_cast<int>(n.size()) < minDigits)
        n.insert(0, static_cast<std::size_t>(minDigits) - n.size(), '0');
    return r + n;
}

// d.ddddE+ddd with `precision` significant digits and at least `expDigits` exponent digits.
std::string FormatExponent(long double v, int precision, int expDigits, char decimalSeparator) {
    std::string text;
    if (NotFinite(v, text)) return text;
    // The exponent is read from d.point after rounding because a carry can add a digit: 9.99 at
    // precision 2 becomes "1" with point 2, printed as "1.0E+001". At pads the mantissa with
    // zeros, so 1234.5 at 15 gives "1.23450000000000".
    precision = std::clamp(precision, 1, maxDigits);
    Decimal d = ToDecimal(v);
    RoundTo(d, precision);
    if (v < 0 && !d.Zero()) text = "-";
    text += d.At(0);
    if (precision > 1) text += decimalSeparator;
    for (int i = 1; i < precision; ++i) text += d.At(i);
    return text + Exponent(d.Zero() ? 0 : d.point - 1, true, expDigits);
}

// Fixed notation with `decimals` decimals, at most `precision` significant digits (the rest
// zeros), with thousands separated by `thousandSeparator` unless it is '\0'.
std::string FormatFixed(long double v, int decimals, int precision, char thousandSeparator,
                        char decimalSeparator) {
    std::string text;
    if (NotFinite(v, text)) return text;
    decimals = std::clamp(decimals, 0, maxDigits);
    Decimal d = ToDecimal(v);
    // To the precision first, so that binary noise below it does not decide the last decimal.
    RoundTo(d, precision);
    // Digit index i stands for 10^(point-1-i), so keeping point + decimals digits keeps exactly
    // the decimals asked for: 0.125 is "125" with point 0 and becomes "13". With precision 15,
    // 1.005 (stored just below it) first rounds to "1005", then to "101", giving 1.01.
    RoundTo(d, d.point + decimals);
    std::string body;
    for (int i = 0; i < d.point; ++i) body += d.At(i);
    if (body.empty()) body = "0";
    if (thousandSeparator != '\0')
        for (std::size_t i = body.size(); i > 3; i -= 3) body.insert(i - 3, 1, thousandSeparator);
    if (decimals > 0) body += decimalSeparator;
    // The decimals start at digit index point; for 0.05 (point -1) they are At(-1) and At(0),
    // giving "05".
    for (int i = d.point; i < d.point + decimals; ++i) body += d.At(i);
    // The sign is tested on the rounded digits, so -0.001 to two decimals prints "0.00" without a
    // minus.
    if (v < 0 && !d.Zero()) text = "-";
    return text + body;
}

// The shorter of fixed and scientific notation with `precision` significant digits, without trailing
// zeros; scientific when the integer part has more digits than the precision or |v| < 0.0001.
std::string FormatGeneral(long double v, int precision, int expDigits, char decimalSeparator) {
    std::string text;
    if (NotFinite(v, text)) return text;
    precision = std::clamp(precision, 1, maxDigits);
    Decimal d = ToDecimal(v);
    RoundTo(d, precision);
    if (d.Zero()) return "0";
    if (v < 0) text = "-";
    const int size = static_cast<int>(d.digits.size());
    // 1e20 at precision 15 has point 21 and prints "1E020"; 0.00001 has point -4 and prints
    // "1E-005"; 0.0001 has point -3 and stays fixed.
    if (d.point > precision || d.point < -3) {
        text += d.digits[0];
        if (size > 1) text += decimalSeparator + d.digits.substr(1);
        return text + Exponent(d.point - 1, false, expDigits);
    }
    // Below 1: "0", the separator, -point zeros, then the digits; 0.0001 is "1" with point -3,
    // giving "0.0001".
    if (d.point <= 0)
        return text + "0" + decimalSeparator + std::string(static_cast<std::size_t>(-d.point), '0') +
               d.digits;
    // A whole number is its digits followed by zeros up to the point, so 100 ("1", point 3) prints
    // "100" with no separator.
    if (size <= d.point) return text + d.digits + std::string(static_cast<std::size_t>(d.point - size), '0');
    return text + d.digits.substr(0, static_cast<std::size_t>(d.point)) + decimalSeparator +
           d.digits.substr(static_cast<std::size_t>(d.point));
}

// Holds a reference to the format string, so it must not outlive it. i_ is the read position and
// argIndex_ the next argument; both only move forward, except that an explicit index sets
// argIndex_.
class Formatter {
public:
    Formatter(const std::string& fmt, std::span<const TVarRec> args) : fmt_(fmt), args_(args) {}

    std::string Run() {
        std::string out;
        const std::size_t n = fmt_.size();
        while (i_ < n) {
            // Text up to each '%' is copied unchanged; "%%" gives one '%', and anything else is
            // parsed as a specifier from just past the '%'.
            const std::size_t percent = fmt_.find('%', i_);
            if (percent == std::string::npos) {
                out.append(fmt_, i_, std::string::npos);
                break;
            }
            out.append(fmt_, i_, percent - i_);
            i_ = percent + 1;
            if (At() == '%') {
                out += '%';
                ++i_;
                continue;
            }
            out += Specifier();
        }
        return out;
    }

private:
    [[noreturn]] void Fail() const {
        throw EConvertError("Format '" + fmt_ + "' invalid or incompatible with argument");
    }

    char At() const { return i_ < fmt_.size() ? fmt_[i_] : '\0'; }

    // Running past the last argument raises the same EConvertError as a type mismatch, so "%d %d"
    // with one argument fails.
    const TVarRec& NextArg() {
        if (argIndex_ >= args_.size()) Fail();
        return args_[argIndex_++];
    }

    // A number or "*" (taken from the arguments); false when neither is there.
    bool Number(int& value) {
        // A star consumes an integer argument, clipped from above at maxFieldSize; "%*d" with 5,
        // 42 uses 5 as the width and 42 as the value.
        if (At() == '*') {
            ++i_;
            const TVarRec& a = NextArg();
            if (a.VType != TVarRec::vtInteger) Fail();
            value = std::min(a.VInteger, maxFieldSize);
            return true;
        }
        if (At() < '0' || At() > '9') return false;
        value = 0;
        while (At() >= '0' && At() <= '9') {
            // Clipping at each step keeps value*10+9 within int, so "%99999999999d" gets a width
            // of 1048576 instead of overflowing.
            value = std::min(value * 10 + (At() - '0'), maxFieldSize);
            ++i_;
        }
        return true;
    }

    std::string Specifier() {
        bool left = false;
        int width = 0, precision = -1, first = 0;
        // The first number is an index only when ':' follows it, otherwise the width. In "%07.7d"
        // the leading 0 is a digit, not a flag, so the width is 7 and the precision 7.
        bool haveFirst = Number(first);
        if (haveFirst && At() == ':') {
            ++i_;
            if (first < 0) Fail();
            // Later specifiers without an index continue from here: "%1:s %s %0:s %s" over a, b, c
            // gives "b c a b".
            argIndex_ = static_cast<std::size_t>(first);
            haveFirst = false;
        }
        if (haveFirst) {
            width = first;
        } else {
            // '-' is read only before the width; in "%-5:d" the ':' is then taken as the type
            // letter and fails.
            if (At() == '-') {
                left = true;
                ++i_;
            }
            Number(width);
        }
        if (At() == '.') {
            ++i_;
            // A bare '.' means precision 0; if the string ends there, the check below fails.
            if (!Number(precision)) precision = 0;
        }
        if (i_ >= fmt_.size()) Fail();
        // Type letters match case-insensitively; the argument is fetched before Convert looks at
        // the letter.
        const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(fmt_[i_++])));
        std::string text = Convert(type, NextArg(), precision);
        // Padding is spaces only; a width at or below the text length leaves the text as it is
        // ("%3d" of 123456).
        if (width > static_cast<int>(text.size())) {
            const std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    std::string Convert(char type, const TVarRec& a, int precision) {
        // vtBoolean and vtChar do not count as integers here, so "%d" of true or "%x" of 'c'
        // fails.
        const bool isInt = a.VType == TVarRec::vtInteger || a.VType == TVarRec::vtInt64;
        switch (type) {
        case 'D':
            if (!isInt) Fail();
            return ZeroPad(a.VType == TVarRec::vtInteger ? std::to_string(a.VInteger)
                                                         : std::to_string(a.VInt64),
                           precision);
        case 'U':
            if (!isInt) Fail();
            // A vtInteger is reinterpreted as 32-bit unsigned and a vtInt64 as 64-bit, so -1
            // prints as 4294967295 or 18446744073709551615.
            return ZeroPad(Unsigned(a.VType == TVarRec::vtInteger ? static_cast<std::uint32_t>(a.VInteger)
                                                                  : static_cast<std::uint64_t>(a.VInt64)),
                           precision);
        case 'X':
            if (!isInt) Fail();
            return ZeroPad(Hex(a.VType == TVarRec::vtInteger ? static_cast<std::uint32_t>(a.VInteger)
                                                             : static_cast<std::uint64_t>(a.VInt64)),
                           precision);
        case 'E':
            if (a.VType != TVarRec::vtExtended) Fail();
            // Defaults: 15 significant digits and three exponent digits for e and g, two decimals
            // for f, m and n.
            return FormatExponent(a.VExtended, precision < 0 ? 15 : precision, 3, '.');
        case 'F':
        case 'M':
            if (a.VType != TVarRec::vtExtended) Fail();
            // With precision maxDigits the first rounding in FormatFixed keeps everything, so only
            // the decimals decide.
            return FormatFixed(a.VExtended, precision < 0 ? 2 : precision, maxDigits, '\0', '.');
        case 'N':
            if (a.VType != TVarRec::vtExtended) Fail();
            return FormatFixed(a.VExtended, precision < 0 ? 2 : precision, maxDigits, ',', '.');
        case 'G':
            if (a.VType != TVarRec::vtExtended) Fail();
            return FormatGeneral(a.VExtended, precision < 0 ? 15 : precision, 3, '.');
        case 'P': {
            if (a.VType != TVarRec::vtPointer && a.VType != TVarRec::vtPChar) Fail();
            const void* p = a.VType == TVarRec::vtPointer ? a.VPointer : static_cast<const void*>(a.VPChar);
            // A vtPChar is shown by its address here, not its text, padded to at least eight hex
            // digits.
            return ZeroPad(Hex(reinterpret_cast<std::uintptr_t>(p)), 8);
        }
        case 'S': {
            std::string s;
            switch (a.VType) {
            case TVarRec::vtChar:
                s = std::string(1, a.VChar);
                break;
            case TVarRec::vtPChar:
                s = a.VPChar ? a.VPChar : "";
                break;
            case TVarRec::vtAnsiString:
                s = a.VAnsiString;
                break;
            default:
                Fail();
            }
            // Precision cuts a string to at most that many characters.
            if (precision >= 0 && static_cast<int>(s.size()) > precision)
                s.resize(static_cast<std::size_t>(precision));
            return s;
        }
        default:
            Fail();
        }
    }

    const std::string& fmt_;
    std::span<const TVarRec> args_;
    std::size_t i_ = 0;
    std::size_t argIndex_ = 0;
};

} // namespace

std::string Format(const std::string& fmt, std::span<const TVarRec> args) {
    return Formatter(fmt, args).Run();
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
    // Precision is clamped to 1..18 here and exponent digits to 0..4 below, before any layout.
    precision = std::clamp(precision, 1, maxDigits);
    const char dec = settings.DecimalSeparator;
    switch (format) {
    case ffExponent:
        return FormatExponent(value, precision, std::clamp(digits, 0, 4), dec);
    case ffFixed:
    case ffNumber:
        // Too many integer digits for the precision: general notation instead.
        if (std::isfinite(value) && value != 0 && ToDecimal(value).point > precision)
            return FormatGeneral(value, precision, 0, dec);
        return FormatFixed(value, digits, precision, format == ffNumber ? settings.ThousandSeparator : '\0',
                           dec);
    case ffGeneral:
    default:
        return FormatGeneral(value, precision, std::clamp(digits, 0, 4), dec);
    }
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
    // No minimum exponent digits, so 0.00001 gives "1E-5".
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

std::string FloatToStr(double value) {
    return FloatToStr(value, FormatSettings);
}

bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& settings) {
    // Blanks around, an optional sign, digits with at most one decimal separator, an optional
    // exponent; rewritten with '.' so the parse does not depend on the C library's locale.
    std::size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    while (n > i && s[n - 1] == ' ') --n;
    std::string text;
    // A '+' is dropped and a '-' kept; only one sign is read, so "--1" stops at its second '-'.
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') text += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            text += c;
            digits = true;
        } else if (c == settings.DecimalSeparator && !point) {
            text += '.';
            point = true;
        } else {
            break;
        }
    }
    // At least one mantissa digit is required: "", "e5" and "inf" fail, while ".5" and "5." pass.
    if (!digits) return false;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        text += 'e';
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) text += s[i++];
        const std::size_t first = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') text += s[i++];
        // An exponent needs a digit, so "1e" and "1e+" fail.
        if (i == first) return false;
    }
    // Anything left after the trimmed number rejects it; "1 2" stops at the inner blank.
    if (i != n) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also fails for a value outside double's range; value is written only on success,
    // so on false the caller keeps its own value.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

bool TryStrToFloat(const std::string& s, double& value) {
    return TryStrToFloat(s, value, FormatSettings);
}

double StrToFloat(const std::string& s, const TFormatSettings& settings) {
    double value = 0;
    if (!TryStrToFloat(s, value, settings))
        throw EConvertError("'" + s + "' is not a valid floating point value");
    return value;
}

double StrToFloat(const std::string& s) {
    return StrToFloat(s, FormatSettings);
}

double StrToFloatDef(const std::string& s, double defaultValue) {
    double value = defaultValue;
    // Uses the global FormatSettings and returns the default on any failure.
    return TryStrToFloat(s, value) ? value : defaultValue;
}
