/*
 * Turns the bytes of a positional settings file into TLoaderDefaults. ParseLoaderDefault splits
 * the bytes into lines and cuts each one to 351 characters. It skips lines that are empty or start
 * with ";" or "[", numbers the rest, and passes the text after the first "=" to Apply. Apply sets
 * or leaves the field for that number by that field's own rule. LeadingInt reads the leading
 * integers these rules use and holds them within int's range.
 */
#include "loader/LoaderSettings.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <limits>

namespace {

constexpr std::size_t MaxLine = 351;
constexpr int LastDataLine = 29;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string SkipBlanks(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

// Gives nullopt when there is no leading integer or when it falls outside the inclusive range low
// to high, so the field stays unset; "9" checked against 5 to 8 gives nullopt.
std::optional<int> InRange(const std::string& value, int low, int high) {
    const std::optional<int> n = LeadingInt(value);
    if (!n || *n < low || *n > high) return std::nullopt;
    return n;
}

void Apply(TLoaderDefaults& d, int number, const std::string& value) {
    switch (number) {
    case 1: {
        // Skips up to the first digit 1 to 9, so "COM10" reads as 10 and "COM03" as 3; a value
        // with no such digit leaves ComPort unset.
        std::size_t i = 0;
        while (i < value.size() && (value[i] < '1' || value[i] > '9')) ++i;
        if (i < value.size()) d.ComPort = LeadingInt(value.substr(i));
        break;
    }
    case 2: {
        // A value that is not a number becomes 0, which matches no rate, so even an empty value
        // sets BadBaud.
        const int n = LeadingInt(value).value_or(0);
        bool ok = false;
        for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) ok = ok || n == rate;
        if (ok)
            d.Baud = n;
        else
            d.BadBaud = true;
        break;
    }
    case 3:
        if (auto n = InRange(value, 5, 8)) d.DataBits = n;
        break;
    case 4:
        if (auto n = InRange(value, 0, 4)) d.Parity = n;
        break;
    case 5:
        if (auto n = InRange(value, 1, 2)) d.StopBits = n;
        break;
    case 6:
        d.AutomaticScript = SkipBlanks(value);
        break;
    case 7:
        d.ScriptFolder = SkipBlanks(value);
        break;
    case 8: {
        std::string word;
        for (char c : value)
            if (!IsBlank(c)) word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        d.Automatic = word == "AUTOMATIC";
        break;
    }
    case 14:
    case 15: {
        const std::string s = SkipBlanks(value);
        if (s.empty()) break;
        (number == 14 ? d.NormalPrompt : d.LoaderPrompt) = s[0];
        break;
    }
    case 19: {
        const std::string s = SkipBlanks(value);
        if (!s.empty()) d.LoaderModeCmd = s + "\r\n";
        break;
    }
    case 20:
        if (auto n = InRange(value, 0, 1)) d.TerminalVisible = n;
        break;
    case 21:
        if (auto n = InRange(value, 0, 5)) d.Background = n;
        break;
    case 22:
        if (auto n = InRange(value, 0, 5)) d.TextColor = n;
        break;
    case 23:
        // Set whenever the line has "=", to 0 when its value is not a number.
        d.Branding = LeadingInt(value).value_or(0);
        break;
    case 24: {
        const std::string s = SkipBlanks(value);
        if (!s.empty()) d.LoadCmd = s;
        break;
    }
    case 25:
        // An exact match: lower case or any blank gives false.
        d.Locked = value == "TRUE";
        break;
    case 26: {
        std::array<int, 4> parts{};
        std::size_t at = 0;
        bool ok = true;
        // Each part after the first needs a dot at the current position. LeadingInt skips blanks,
        // so "10. 0.0.7" is still accepted, and text after the fourth part is ignored. Any failed
        // part leaves Address unset.
        for (int i = 0; i < 4 && ok; ++i) {
            if (i > 0) ok = at < value.size() && value[at++] == '.';
            std::size_t used = 0;
            const std::optional<int> n = ok ? LeadingInt(value.substr(at), &used) : std::nullopt;
            ok = n && *n >= 0 && *n <= 255;
            if (ok) parts[static_cast<std::size_t>(i)] = *n;
            at += used;
        }
        if (ok) d.Address = parts;
        break;
    }
    case 27:
        if (auto n = InRange(value, 0, 65535)) d.Port = n;
        break;
    default:
        break;
    }
}

} // namespace

std::optional<int> LeadingInt(const std::string& text, std::size_t* end) {
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
    bool negative = false;
    // A sign with no digit after it gives nullopt.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t digits = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Beyond the range of an int the value sticks at its limit.
        if (value <= std::numeric_limits<int>::max()) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits) return std::nullopt;
    // Set only on success, and it counts the skipped blanks and the sign.
    if (end) *end = i;
    if (negative) value = -value;
    // Clamps the result, so "99999999999" yields the largest int.
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

TLoaderDefaults ParseLoaderDefault(const std::string& bytes) {
    TLoaderDefaults d;
    int number = 0;
    std::size_t start = 0;
    while (start < bytes.size() && number < LastDataLine) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // After a last line with no line feed, start becomes size + 1 and the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > MaxLine) line.resize(MaxLine);
        // These lines do not advance number, so they take no slot.
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        // Counted before the check for "=", so a data line without "=" still uses up its number.
        ++number;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        Apply(d, number, line.substr(eq + 1));
    }
    return d;
}

std::optional<std::string> ReadSettingsFile(const std::string& fileName) {
    try {
        TFileStream in(fileName, fmOpenRead | fmShareDenyWrite);
        return ReadToEnd(in);
    } catch (const EFOpenError&) {
        return std::nullopt;
    }
}
