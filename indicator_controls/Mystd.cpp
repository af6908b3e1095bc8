/*
 * Holds the Mystd unit's plain routines and three of its components. The math helpers raise
 * EZeroDivide or EInvalidOp for arguments they refuse. TvCalc parses a one-line formula by
 * recursive descent (Udtryk, Led, Faktor, Tal, Parantes) over those helpers and keeps nine result
 * registers. The processor record is probed once, at unit start-up or at the first question, and
 * the clock is measured on TClockThread from that start, so CPUClock only waits out what is left
 * of the second. TvShowApp mirrors the application's settings and events and makes the
 * single-instance check when loaded; TvCustomTrayIcon and TvcTrayMeter keep an icon in the
 * notification area through a hidden message window.
 */
#include "indicator_controls/Mystd.h"

#include "indicator_controls/MystdLabels.h"
#include "indicator_controls/Vanimate.h"
#include "indicator_controls/Vhelper.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/System.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Math.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/BroadcastMessages.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Mutex.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/SysInfo.h"
#include "platform/win/Thread.h"
#include "platform/winsock/Winsock.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

// --- Math routines ----------------------------------------------------------------------------------

namespace {

// ln of a value the processor would refuse: 0 divides by zero, a negative is an invalid operation.
long double CheckedLn(long double x) {
    // Zero and negative arguments are refused before std::log sees them, since std::log would
    // return minus infinity or NaN instead of raising.
    if (x == 0) throw EZeroDivide();
    if (x < 0 || std::isnan(x)) throw EInvalidOp();
    return std::log(x);
}

long double CheckedSqrt(long double x) {
    if (x < 0 || std::isnan(x)) throw EInvalidOp();
    return std::sqrt(x);
}

// Example: Quotient(0, 0) raises EInvalidOp and Quotient(5, 0) raises EZeroDivide. A finite
// divisor still sends the quotient through CheckFloat.
long double Quotient(long double a, long double b) {
    if (b == 0) {
        if (a == 0) throw EInvalidOp();
        throw EZeroDivide();
    }
    return CheckFloat(a / b);
}

} // namespace

// Computed as exp(Exponent * ln|Base|): Power(2, 3) is exp(3 * 0.693) = 8. A zero exponent gives 1
// and a zero base gives 0 before any logarithm is taken. Both the product and the exp go through
// CheckFloat.
long double Power(long double Base, long double Exponent) {
    if (Base == 0 && Exponent == 0) return 0;
    if (Exponent == 0) return 1;
    if (Base == 0) return 0;
    return CheckFloat(std::exp(CheckFloat(Exponent * CheckedLn(std::fabs(Base)))));
}

// The N-th root as Value^(1/N): Root(3, 8) is Power(8, 0.333) = 2. N = 0 raises EZeroDivide from
// Quotient.
long double Root(long double N, long double Value) {
    return Power(Value, Quotient(1, N));
}

// ln X divided by ln 10, so X <= 0 raises through CheckedLn. Example: Log10(1000) is 6.9078 /
// 2.3026 = 3.
long double Log10(long double X) {
    return Quotient(CheckedLn(X), std::log(10.0L));
}

// Computed as atan(X / sqrt(1 - X*X)): X = 0.5 gives atan(0.577) = pi/6. At X = ±1 the root is 0
// and Quotient raises EZeroDivide; beyond ±1 CheckedSqrt raises EInvalidOp.
long double ArcSin(long double X) {
    return std::atan(Quotient(X, CheckedSqrt(1 - X * X)));
}

// atan(sqrt(1 - X*X) / X) lies in (-pi/2, pi/2), so a negative X is moved up by pi. Example: X =
// -0.5 gives atan(-1.732) = -pi/3, then 2*pi/3. X = 0 would divide by zero, so it gets its own
// answer.
long double ArcCos(long double X) {
    if (X == 0) return std::numbers::pi_v<long double> / 2;
    const long double a = std::atan(Quotient(CheckedSqrt(1 - X * X), X));
    return X > 0 ? a : a + std::numbers::pi_v<long double>;
}

// Trial division from 2 up to the truncated square root: N = 91 tries 2 to 9 and stops at 7. A
// negative N raises EInvalidOp from CheckedSqrt.
bool IsPrime(std::int32_t N) {
    const auto limit = static_cast<std::int32_t>(CheckedSqrt(N));
    for (std::int32_t i = 2; i <= limit; ++i)
        if (N % i == 0) return false;
    return true;
}

// Multiplies 2 up to N and sends each product through CheckFloat. N below 2 gives 1.
long double Factorial(std::int32_t N) {
    long double result = 1;
    for (std::int32_t i = 2; i <= N; ++i) result = CheckFloat(result * i);
    return result;
}

// --- Processor probe --------------------------------------------------------------------------------

namespace {

// The cached probe. It counts only once probed is set, and SetProcessorRecord is the only place
// that sets it.
TvProcessorRecord processor;
bool probed = false; // a program that never started the unit probes at the first question
// clockMHz holds CPUClock's answer once clockMeasured is set. AbandonClock clears the flag, and so
// does SetProcessorRecord through it, so the next question is answered afresh.
bool clockMeasured = false;
std::int32_t clockMHz = 0;

// The real clock source: the millisecond tick, the time-stamp counter, and a sleep that always
// reports success. The void* is unused here; TClockThread passes itself instead, for Nap.
std::uint32_t SystemTick(void*) {
    return GetTickCount();
}
bool SystemCounter(void*, std::uint64_t& value) {
    return ReadTimeStampCounter(value);
}
bool SystemSleep(void*, std::uint32_t ms) {
    Sleep(ms);
    return true;
}

// The start-up's measurement, on a thread of its own so that the start does not wait the second;
// the first read of the clock waits for what is left of it. Stop abandons it at once.
class TClockThread : public TThread {
public:
    // The event is manual-reset and starts unsignalled, so once Stop sets it, every later Nap
    // returns at once. The thread begins measuring as soon as it is built.
    TClockThread() : stop_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) { Start(); }
    // Stop runs before the handle is closed, because Nap may still be waiting on it.
    ~TClockThread() override {
        Stop();
        CloseHandle(stop_);
    }
    TClockThread(const TClockThread&) = delete;
    TClockThread& operator=(const TClockThread&) = delete;

    // Setting the event cuts the sleep short and MeasureCPUClock returns -1. WaitFor then waits
    // for Execute to end, which may still take the last busy-waited milliseconds of the second.
    void Stop() {
        SetEvent(stop_);
        WaitFor();
    }

protected:
    // ReturnValue is what WaitFor later hands to CPUClock or FinalizeMystd.
    void Execute() override {
        ReturnValue = MeasureCPUClock(TvClockSource{&SystemTick, &SystemCounter, &Nap, this});
    }

private:
    // Sleeps unless stopped; false when the measurement is to be abandoned.
    static bool Nap(void* self, std::uint32_t ms) {
        // WAIT_TIMEOUT means the full time passed without a stop. A signalled event, or a failed
        // wait, ends the measurement.
        return WaitForSingleObject(static_cast<TClockThread*>(self)->stop_, ms) == WAIT_TIMEOUT;
    }

    // Owned by the thread object and closed by its destructor after the thread has ended.
    HANDLE stop_;
};

// Freed by the unit's shut-down, not at exit: a program that never shuts the unit down leaves the
// thread to the end of the process.
TClockThread* clockThread = nullptr;

// Deleting runs Stop, so this blocks only until the thread notices the event. The clock then
// counts as unmeasured, and the next CPUClock answers afresh instead of using a half-done result.
void AbandonClock() {
    delete clockThread;
    clockThread = nullptr;
    clockMeasured = false;
}

} // namespace

// Leaf 1 gives the signature (EAX) and the feature words EBX, ECX and EDX. Without a reader, or
// when leaf 1 fails, the default record comes back with CpuidPresent false.
TvProcessorRecord ProbeProcessor(TvCpuidReader cpuid) {
    TvProcessorRecord r;
    std::uint32_t regs[4] = {};
    if (!cpuid || !cpuid(1, regs)) return r;
    r.CpuidPresent = true;
    r.Signature = static_cast<std::int32_t>(regs[0]);
    r.Ebx = static_cast<std::int32_t>(regs[1]);
    r.Ecx = static_cast<std::int32_t>(regs[2]);
    r.Edx = static_cast<std::int32_t>(regs[3]);
    // The vendor is the twelve bytes of leaf 0, read in the register order EBX, EDX, ECX, each
    // register low byte first.
    if (cpuid(0, regs)) {
        for (int i = 0; i < 4; ++i) {
            r.Vendor[i] = static_cast<char>(regs[1] >> (8 * i));
            r.Vendor[4 + i] = static_cast<char>(regs[3] >> (8 * i));
            r.Vendor[8 + i] = static_cast<char>(regs[2] >> (8 * i));
        }
    }
    return r;
}

// Probes on first use when InitializeMystd never ran. The probe goes through SetProcessorRecord,
// so it resets the clock state too.
const TvProcessorRecord& ProcessorRecord() {
    if (!probed) SetProcessorRecord(ProbeProcessor(&ReadCpuid));
    return processor;
}

// Replacing the record drops any measurement under way or cached, because the clock answer depends
// on the family recorded here.
void SetProcessorRecord(const TvProcessorRecord& record) {
    AbandonClock();
    processor = record;
    probed = true;
}

// The family is bits 8 to 11 of the signature: 0x0543 gives 5. Without CPUID, the first decimal
// digit of the system's processor type stands in, so 586 gives 5 and 386 gives 3.
int CpuID() {
    const TvProcessorRecord& p = ProcessorRecord();
    if (p.CpuidPresent) return (p.Signature >> 8) & 0xF;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::string type = std::to_string(info.dwProcessorType & 0xFFFF);
    return type[0] >= '1' && type[0] <= '9' ? type[0] - '0' : 0;
}

// Counts time-stamp ticks across one second of the tick clock. It first waits for the tick to
// change, so the second starts on a tick edge. It then reads the counter, sleeps until 2 ms before
// the second ends, busy-waits the rest and reads again. A failed read, an abandoned sleep or a
// failed rounding each give -1.
std::int32_t MeasureCPUClock(const TvClockSource& s) {
    const std::uint32_t t0 = s.Tick(s.Self);
    while (s.Tick(s.Self) == t0) {
    }
    std::uint64_t c1 = 0, c2 = 0;
    if (!s.Counter(s.Self, c1)) return -1;
    const std::uint32_t elapsed = s.Tick(s.Self) - t0;
    // The sleep is skipped when 2 ms or less remain, so 1000 - 2 - elapsed never wraps. The
    // unsigned tick differences stay right across the 32-bit rollover.
    if (elapsed + 2 < 1000 && !s.Sleep(s.Self, 1000 - 2 - elapsed)) return -1;
    while (s.Tick(s.Self) - t0 < 1000) {
    }
    if (!s.Counter(s.Self, c2)) return -1;
    try {
        // Cycles in millions plus 0.66, rounded. Example: 2,400,300,000 cycles give 2400.3 + 0.66
        // = 2400.96, so 2401.
        const std::int64_t mhz = Round(static_cast<long double>(c2 - c1) / 1000000.0f + 0.66L);
        // -1 also marks failure, so a count too large for 32 bits comes back as -1.
        return mhz > INT32_MAX ? -1 : static_cast<std::int32_t>(mhz);
    } catch (const Exception&) {
        return -1;
    }
}

namespace {

// Only family 5 and up is measured. CpuID reads the same cached record.
bool ClockToMeasure() {
    return ProcessorRecord().CpuidPresent && CpuID() >= 5;
}

} // namespace

// Answers once and then caches. A start-up thread still running is waited for, up to the rest of
// its second. No CPUID gives 0 and a family below 5 gives -1. Otherwise the second is measured on
// the calling thread, blocking it for about one second. clockMeasured is set first, so even a -1
// answer is kept.
std::int32_t CPUClock() {
    const TvProcessorRecord& p = ProcessorRecord();
    if (!clockMeasured) {
        clockMeasured = true;
        if (clockThread) {
            clockMHz = clockThread->WaitFor();
            delete clockThread;
            clockThread = nullptr;
        } else if (!p.CpuidPresent) {
            clockMHz = 0;
        } else if (!ClockToMeasure()) {
            clockMHz = -1;
        } else {
            clockMHz = MeasureCPUClock(TvClockSource{&SystemTick, &SystemCounter, &SystemSleep, nullptr});
        }
    }
    return clockMHz;
}

namespace {
// Starts at 0 and goes down by one with each start. Only the start that finds 0 does the work, and
// FinalizeMystd works only when its increment brings the counter back to 0. Example: two starts
// leave -2; the first finish leaves -1 and does nothing; the second reaches 0 and shuts down.
int MystdCounter = 0;
} // namespace

void InitializeMystd() {
    if (MystdCounter-- != 0) return;
    // The record is probed before the thread starts. ClockToMeasure reads it, and setting the
    // record afterwards would abandon the new thread.
    SetProcessorRecord(ProbeProcessor(&ReadCpuid));
    if (ClockToMeasure()) clockThread = new TClockThread;
    AllocateHintSettings();
}

void FinalizeMystd() {
    if (++MystdCounter != 0) return;
    // A measurement that finished is kept; one still under way is not waited out.
    if (clockThread && clockThread->Finished()) {
        clockMHz = clockThread->WaitFor();
        clockMeasured = true;
        delete clockThread;
        clockThread = nullptr;
    } else if (clockThread) {
        // The thread is stopped without keeping a result, so a later CPUClock measures again on
        // the calling thread.
        AbandonClock();
    }
    FreeHintSettings();
}

// --- Unit functions -----------------------------------------------------------------------------------

TForm* FindForm(TComponent* Component) {
    // Like OwnerForm, but raises EComponentError when no form owns the component.
    if (TForm* form = OwnerForm(Component)) return form;
    throw EComponentError("NoForm");
}

// Walks the owner chain, starting at the component's owner and never at the component itself, and
// returns the first TForm. Gives null for a null component or a chain with no form.
TForm* OwnerForm(TComponent* Component) {
    for (TComponent* c = Component ? Component->Owner() : nullptr; c; c = c->Owner())
        if (auto* form = dynamic_cast<TForm*>(c)) return form;
    return nullptr;
}

bool IsPrevius(const std::string&) {
    return false;
}

// Both outputs read "-none-" unless Winsock starts and the host name resolves. Then Name is the
// host name and Address the first resolved address, written byte by byte in dotted form. Each
// WSAStartup that succeeds is matched by WSACleanup, whatever the lookup gave.
void GetHostInfo(std::string& Name, std::string& Address) {
    Name = Address = "-none-";
    TWSAData data{};
    if (WSAStartup(0x0002, &data) != 0) return;
    // Only 255 of the 256 zero-filled bytes are offered, so the name always stays terminated.
    char host[256] = {};
    if (gethostname(host, 255) == 0) {
        if (const THostEnt* entry = gethostbyname(host); entry && entry->h_addr_list && entry->h_addr_list[0]) {
            const auto* a = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
            Name = host;
            Address = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                      std::to_string(a[3]);
        }
    }
    WSACleanup();
}

// sdf4DigitYear widens the first run of y to four: "d/M/yy" has a run of 2, so two y are inserted,
// giving "d/M/yyyy". sdf2DigitYear removes one y from any run of three until none is left:
// "dd.MM.yyyy" becomes "dd.MM.yyy", then "dd.MM.yy". Any other kind returns the format unchanged.
std::string ShortDateWithYear(const std::string& Format, TvShortDateFormat Kind) {
    std::string f = Format;
    if (Kind == sdf4DigitYear) {
        const std::size_t first = f.find('y');
        if (first == std::string::npos) return "yyy" + f;
        std::size_t run = 0;
        while (first + run < f.size() && f[first + run] == 'y') ++run;
        if (run < 4) f.insert(first, 4 - run, 'y');
    } else if (Kind == sdf2DigitYear) {
        for (std::size_t at; (at = f.find("yyy")) != std::string::npos;) f.erase(at, 1);
    }
    return f;
}

// Strips trailing slashes and backslashes, but never below three characters. A root such as "C:\"
// keeps its separator, while "C:\Temp\" becomes "C:\Temp".
std::string WithoutTrailingSeparators(std::string Dir) {
    while (Dir.size() > 3 && (Dir.back() == '/' || Dir.back() == '\\')) Dir.pop_back();
    return Dir;
}

// --- TvCalc ------------------------------------------------------------------------------------------

namespace {

// Indices 0 to 8 are the nine registers, 9 and 10 the constants PI and E, and 11 to 27 the
// functions. E is not a register, because index 10 is the constant e. The order must match
// Function's case numbers.
constexpr const char* kNames[28] = {"A",   "B",   "C",      "D",   "F",    "G",      "H",      "I",
                                    "J",   "PI",  "E",      "EXP", "SIN",  "COS",    "ARCTAN", "ABS",
                                    "FRAC", "ARCSIN", "ARCCOS", "LN", "LOG", "SQR", "SQRT", "ROUND",
                                    "TRUNC", "CEILING", "FLOOR", "RANDOM"};
// kUserFunction lies past the table, so Function's default branch takes it. kLongestLine keeps the
// line plus its CR within 255 characters, the range of the byte WhereIsLastError_.
constexpr int kFirstFunction = 11;
constexpr int kUserFunction = 28;
constexpr std::size_t kLongestLine = 254;
// Longer names are read to their end but compared on their first ten characters.
constexpr std::size_t kLongestName = 10;

// 0 <= result < range, from two draws of the run time's generator.
std::uint64_t RandomBelow(std::uint64_t range) {
    // Two 32-bit draws make a 64-bit fraction. Multiplying by range and keeping the top 64 bits of
    // the 128-bit product scales it into [0, range). Example: a fraction of exactly one half with
    // range 10 gives 5.
    const auto high = static_cast<std::uint64_t>(Random() * 4294967296.0);
    const auto low = static_cast<std::uint64_t>(Random() * 4294967296.0);
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(high << 32 | low) * range) >> 64);
}

} // namespace

TvCalc::TvCalc(TComponent* AOwner) : TComponent(AOwner) {}

// The line as given, without the CR that SetCalcLine appends.
std::string TvCalc::CalcLine() const {
    return line_.substr(0, line_.size() - 1);
}

// Positions are 1-based, so parsing starts at 1. Any exception from the helpers, CheckFloat or
// Round is reported as TvcOverFlow, and the value is then 0. The stop position is kept either way,
// so after an error it shows where the scan stopped.
long double TvCalc::Evaluate() {
    CalcResult_ = TvcOK;
    pos_ = 1;
    long double value = 0;
    try {
        value = Udtryk();
    } catch (...) {
        CalcResult_ = TvcOverFlow;
    }
    WhereIsLastError_ = static_cast<std::uint8_t>(pos_);
    return value;
}

void TvCalc::SetCalcLine(const std::string& Value) {
    // An empty line evaluates as 0. The CR appended after cutting is the sentinel every scan stops
    // at, since it is neither blank, digit, letter nor operator.
    line_ = Value.empty() ? std::string("0") : Value.substr(0, kLongestLine);
    line_ += '\r';
    // While a form is read, only the text is stored. Loaded evaluates it once, without pushing a
    // register or firing events.
    if (ComponentState().Contains(TComponentStateItem::csLoading)) return;
    const long double value = Evaluate();
    if (PushResult_) {
        // The nine registers shift down one and the last is dropped. The new value becomes the
        // first register, A.
        for (int i = 8; i > 0; --i) Registers_[i] = Registers_[i - 1];
        Registers_[0] = value;
    }
    Number_ = value;
    // Both events fire after Number_ is set. OnError receives the line without its CR and the
    // 1-based stop position.
    if (CalcResult_ != TvcOK && OnError) OnError(this, CalcLine(), WhereIsLastError_);
    if (CalcResult_ == TvcOK && OnOK) OnOK(this);
}

void TvCalc::Loaded() {
    TComponent::Loaded();
    Number_ = Evaluate();
}

// The scan never moves past the CR that ends the line, so the position always fits its byte.
char TvCalc::NaesteTegn() {
    while (line_[pos_ - 1] == ' ') ++pos_;
    // Returns the character without consuming it; pos_ - 1 turns the 1-based position into an
    // index.
    return line_[pos_ - 1];
}

void TvCalc::Consume() {
    // Never moves past the last character, the CR, so consuming at the end keeps returning it.
    if (pos_ < line_.size()) ++pos_;
}

void TvCalc::Fail(TvCalcResult Code) {
    // The first error code stands; later failures in the same evaluation do not replace it.
    if (CalcResult_ == TvcOK) CalcResult_ = Code;
}

// Sums terms left to right: "2-3+4" gives 2, then -1, then 3. A leading minus starts the sum at 0
// instead of reading a term, so "-3*2" is 0 - 6. The loop stops at the first character that is not
// + or -, or at an error.
long double TvCalc::Udtryk() {
    long double value = NaesteTegn() == '-' ? 0 : Led();
    for (char c = NaesteTegn(); (c == '+' || c == '-') && CalcResult_ == TvcOK; c = NaesteTegn()) {
        Consume();
        const long double term = Led();
        value = CheckFloat(c == '+' ? value + term : value - term);
    }
    return value;
}

// *, / and ^ share one level and go left to right, so "2^3*2" is 16 and "2*3^2" is (2*3)^2 = 36. A
// zero divisor records TvcDivZero and keeps the left value. An error stops the loop before the
// next operator is consumed.
long double TvCalc::Led() {
    long double value = Faktor();
    for (char c = NaesteTegn(); c == '*' || c == '/' || c == '^'; c = NaesteTegn()) {
        if (CalcResult_ != TvcOK) return value;
        Consume();
        const long double f = Faktor();
        if (c == '*') {
            value = CheckFloat(value * f);
        } else if (c == '/') {
            if (f != 0)
                value = CheckFloat(value / f);
            else
                Fail(TvcDivZero);
        } else {
            value = Power(value, f);
        }
    }
    return value;
}

// Chooses by the first non-blank character: a parenthesis, a letter (register, constant or
// function), or anything else, which is read as a number. A function name must be followed by its
// argument in parentheses, or Parantes records TvcLeftPar.
long double TvCalc::Faktor() {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(NaesteTegn())));
    long double value = 0;
    if (c == '(') {
        value = Parantes();
    } else if (c < 'A' || c > 'Z') {
        value = Tal();
    } else {
        // After a failed lookup the value stays 0 and the error stands.
        const int index = FuncNr();
        if (CalcResult_ == TvcOK) {
            if (index >= kFirstFunction) {
                // The argument may name functions of its own: keep this one's name.
                const std::string name = name_;
                const long double x = Parantes();
                value = Function(index, x, name);
            } else if (index < 9) {
                value = Registers_[index];
            } else if (index == 9) {
                // PI is given in double precision and E through the long double exp; both are
                // narrowed to double below.
                value = 3.141592653589793;
            } else {
                value = std::exp(1.0L);
            }
        }
    }
    // A factor is held in double precision; one the double cannot hold overflows.
    return CheckFloat(static_cast<double>(CheckFloat(value)));
}

// Reads an unsigned decimal with a comma or a point as separator and no exponent. Example: "3,25"
// builds 3, then adds 0.2 and 0.05. ".5" and "5." are both accepted. With no digit at all,
// TvcNumberMissing is set and 0 returned.
long double TvCalc::Tal() {
    long double v = 0;
    bool digits = false;
    for (char c = NaesteTegn(); c >= '0' && c <= '9'; c = NaesteTegn()) {
        v = v * 10 + (c - '0');
        digits = true;
        Consume();
    }
    const char sep = NaesteTegn();
    if (sep == ',' || sep == '.') {
        Consume();
        long double f = 0.1L;
        for (char c = NaesteTegn(); c >= '0' && c <= '9'; c = NaesteTegn()) {
            v += (c - '0') * f;
            f /= 10;
            digits = true;
            Consume();
        }
    }
    if (!digits) Fail(TvcNumberMissing);
    return v;
}

// A missing opening parenthesis records TvcLeftPar and skips the inner expression; a missing
// closing one records TvcRightPar. Either way one character is consumed in its place.
long double TvCalc::Parantes() {
    long double value = 0;
    if (NaesteTegn() != '(') Fail(TvcLeftPar);
    Consume();
    if (CalcResult_ == TvcOK) {
        value = Udtryk();
        if (CalcResult_ == TvcOK) {
            if (NaesteTegn() != ')') Fail(TvcRightPar);
            Consume();
        }
    }
    return value;
}

// Reads letters and underscores, upper-cased, and looks the name up in kNames. An unknown name
// records TvcFunctionMissing. OnFindUserFunc can clear that by accepting the name, and the call is
// then evaluated through OnUserFunc.
int TvCalc::FuncNr() {
    name_.clear();
    for (;;) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(NaesteTegn())));
        if (!((c >= 'A' && c <= 'Z') || c == '_')) break;
        if (name_.size() < kLongestName) name_ += c;
        Consume();
    }
    for (int i = 0; i < 28; ++i)
        if (name_ == kNames[i]) return i;
    Fail(TvcFunctionMissing);
    if (OnFindUserFunc && OnFindUserFunc(this, name_)) {
        CalcResult_ = TvcOK;
        return kUserFunction;
    }
    // An unknown name that is not accepted returns index 0, which Faktor ignores because the error
    // is set.
    return 0;
}

// The integer part toward zero into T; one the 64-bit integer cannot hold overflows, T then 0.
bool TvCalc::WholePart(long double X, long double& T) {
    try {
        T = static_cast<long double>(Trunc(X));
        return true;
    } catch (const EInvalidOp&) {
        Fail(TvcOverFlow);
        T = 0;
        return false;
    }
}

// Index follows kNames. ARCSIN and ARCCOS take only -1 < X < 1. LN and LOG need X > 0, and SQRT
// needs X >= 0. Each domain error records TvcDivZero.
long double TvCalc::Function(int Index, long double X, const std::string& Name) {
    // A domain error sets its code (unless an earlier error stands) and gives 0. ROUND and RANDOM have
    // no such answer for a value beyond 64 bits: the round raises and the whole line overflows.
    auto domain = [this](TvCalcResult code) -> long double {
        Fail(code);
        return 0;
    };
    switch (Index) {
    case 11: return std::exp(X);
    case 12: return std::sin(X);
    case 13: return std::cos(X);
    case 14: return std::atan(X);
    case 15: return std::fabs(X);
    // Keeps the sign: FRAC(-2.75) is -0.75.
    case 16: return X - std::trunc(X);
    case 17: return X > -1 && X < 1 ? ArcSin(X) : domain(TvcDivZero);
    case 18: return X > -1 && X < 1 ? ArcCos(X) : domain(TvcDivZero);
    case 19: return X > 0 ? std::log(X) : domain(TvcDivZero);
    case 20: return X > 0 ? Log10(X) : domain(TvcDivZero);
    case 21: return X * X;
    case 22: return X >= 0 ? std::sqrt(X) : domain(TvcDivZero);
    case 23:
        return static_cast<long double>(Round(X));
    case 24: {
        long double t;
        WholePart(X, t);
        return t;
    }
    case 25: {
        // Only the whole part has to fit; the step up is taken in floating point.
        long double t;
        // CEILING(2.3): the whole part is 2 and the remainder 0.3 > 0, so 3. CEILING(-2.3): the
        // whole part is -2 and the remainder -0.3, so -2. A whole part that overflows leaves 0 and
        // TvcOverFlow.
        return WholePart(X, t) && X - t > 0 ? t + 1 : t;
    }
    case 26: {
        long double t;
        // A negative fraction moves X down by one before truncating. FLOOR(-2.3) truncates -3.3 to
        // -3, FLOOR(2.3) gives 2, and FLOOR(-2) stays -2.
        WholePart(X - std::trunc(X) < 0 ? X - 1 : X, t);
        return t;
    }
    case 27: {
        // RANDOM(0) is a fraction in [0, 1). Otherwise X is rounded to a range and the result is a
        // whole number in [0, range): RANDOM(6.4) rounds to 6 and gives 0 to 5. Ranges past
        // INT_MAX use RandomBelow, since the run time's integer draw takes an int.
        if (X == 0) return Random();
        const std::int64_t range = Round(X);
        if (range <= 0) return 0; // no whole number lies in [0, range)
        if (range <= INT_MAX) return Random(static_cast<int>(range));
        return static_cast<long double>(RandomBelow(static_cast<std::uint64_t>(range)));
    }
    // Index 28, a name OnFindUserFunc accepted. Without OnUserFunc the argument comes back as it
    // is.
    default: return OnUserFunc ? OnUserFunc(this, Name, X) : X;
    }
}

// Formats with FormatLine_, or with "%e" when that is empty. A format that fails is reported to
// OnError as TvcFormatError at position 0. The calculation's own result code is then put back, and
// the text is empty.
std::string TvCalc::Render(long double Value) {
    try {
        return Format(FormatLine_.empty() ? std::string("%e") : FormatLine_, {Value});
    } catch (const Exception&) {
        const TvCalcResult kept = CalcResult_;
        CalcResult_ = TvcFormatError;
        if (OnError) OnError(this, FormatLine_, 0);
        CalcResult_ = kept;
        return {};
    }
}

std::string TvCalc::Number() {
    return Render(Number_);
}

// 1-based: Register(1) is A, Registers_[0], the register SetCalcLine pushes into.
std::string TvCalc::Register(int Index) {
    return Render(Registers_[Index - 1]);
}

// --- Dialog units and the processor's name ---------------------------------------------------------

std::uint16_t DlgUnitsToPixelsX(std::uint16_t Units) {
    // The horizontal base unit is the low word of GetDialogBaseUnits and spans four dialog units.
    // With a base of 8, 10 units are 10 * 8 / 4 = 20 pixels. Results are truncated and cut to 16
    // bits.
    return static_cast<std::uint16_t>(Units * (GetDialogBaseUnits() & 0xFFFF) / 4);
}

std::uint16_t DlgUnitsToPixelsY(std::uint16_t Units) {
    // The vertical base unit is the high word and spans eight dialog units: with 16, 10 units give
    // 20 pixels.
    return static_cast<std::uint16_t>(Units * ((GetDialogBaseUnits() >> 16) & 0xFFFF) / 8);
}

// The inverse, truncating: 21 pixels with a base of 8 give 21 * 4 / 8 = 10 units.
std::uint16_t PixelsToDlgUnitsX(std::uint16_t Pixels) {
    return static_cast<std::uint16_t>(Pixels * 4 / (GetDialogBaseUnits() & 0xFFFF));
}

std::uint16_t PixelsToDlgUnitsY(std::uint16_t Pixels) {
    return static_cast<std::uint16_t>(Pixels * 8 / ((GetDialogBaseUnits() >> 16) & 0xFFFF));
}

// Without CPUID only Family counts: 2 to 6 name the older chips, and anything else becomes "P"
// followed by the number. With CPUID, families 4 to 6 are refined by the vendor, the model (bits 4
// to 7) and the type (bits 12 and 13, where 1 marks an overdrive part). Other families give an
// empty string.
std::string CPUStringOf(const TvProcessorRecord& Record, int Family) {
    if (!Record.CpuidPresent) {
        static const char* const kNames[] = {"80286", "80386", "80486", "Pentium", "PentiumPro"};
        if (Family >= 2 && Family <= 6) return kNames[Family - 2];
        return Format("P%d", {Family});
    }
    // The vendor is compared as all twelve bytes, not as a terminated string.
    const std::string vendor(Record.Vendor, sizeof Record.Vendor);
    const int model = (Record.Signature >> 4) & 0xF;
    const bool overdrive = ((Record.Signature >> 12) & 0x3) == 1;
    const bool amd = vendor == "AuthenticAMD";
    const bool cyrix = vendor == "CyrixInstead";
    std::string s;
    switch (Family) {
    // Models 6 and 9 and above add no suffix.
    case 4:
        if (amd) return "AMD Am486/Am5x86";
        if (cyrix) return "Cyrix MediaGX";
        s = "80486";
        if (overdrive) s += " Overdrive";
        switch (model) {
        case 0:
        case 1: s += " DX"; break;
        case 2: s += " SX"; break;
        case 3: s += " DX2"; break;
        case 4: s += " SL"; break;
        case 5: s += " SX2"; break;
        case 7: s += " DX2 WriteBack"; break;
        case 8: s += " DX4"; break;
        default: break;
        }
        return s;
    case 5:
        if (amd) return "AMD K5/K6";
        if (cyrix) return model == 4 ? "Cyrix Gxm" : "Cyrix 6x86";
        s = "Pentium";
        if (overdrive) s += " Overdrive";
        if (model == 1) s += " 60/66 MHz";
        if (model == 2) s += " 75-200 MHz";
        if (model == 4) s += " MMX 166/200 MHz";
        return s;
    case 6:
        if (cyrix) return "Cyrix 6x86MX";
        switch (model) {
        case 1: s = "Intel Pentium pro"; break;
        case 3: s = "Intel Pentium II"; break;
        case 5: s = "Intel P6 (Model 5)"; break;
        case 6: s = "Intel Celeron (Model 6)"; break;
        default: s = "Intel Pentium P6"; break;
        }
        if (overdrive) s += " Overdrive";
        return s;
    default:
        return std::string();
    }
}

// --- TvShowApp -----------------------------------------------------------------------------------------

TvShowApp::TvShowApp(TComponent* AOwner)
    : TComponent(AOwner), savedShortDate_(FormatSettings.ShortDateFormat), environmentLines_(new TStringList) {
    // The designer's application is not the program's: there only the design values are set.
    if (Designing()) {
        designIcon_ = new TIcon;
        designShowMainForm_ = true;
    } else {
        // The hook lets HookProc answer session, move and instance messages. hooked_ lets GiveBack
        // remove it exactly once.
        Application->HookMainWindow(TWindowHook::Bind<&TvShowApp::HookProc>(this));
        hooked_ = true;
        Application->ShowMainForm = true;
    }
    // Loaded reads cpuType_ again. If the unit was never started, the record is probed here.
    cpuType_ = CpuID();
    UpdateEnvironment();
}

TvShowApp::~TvShowApp() {
    // GiveBack may already have run from DestroyingStarted; hooked_ keeps the unhook from
    // repeating.
    GiveBack();
    delete environmentLines_;
    delete designIcon_;
}

// The application's handlers and the hook are given back as soon as destruction starts, not only
// in the destructor.
void TvShowApp::DestroyingStarted() {
    TComponent::DestroyingStarted();
    GiveBack();
}

void TvShowApp::GiveBack() {
    // The temporary handler first: what it kept may be one of this component's own.
    tempRestore_.GiveBack();
    onActivate_.GiveBack();
    onDeActivate_.GiveBack();
    onException_.GiveBack();
    onHelp_.GiveBack();
    onHint_.GiveBack();
    onIdle_.GiveBack();
    onMessage_.GiveBack();
    onMinimize_.GiveBack();
    onRestore_.GiveBack();
    onShowHint_.GiveBack();
    onActiveControlChange_.GiveBack();
    onActiveFormChange_.GiveBack();
    if (hooked_) Application->UnhookMainWindow(TWindowHook::Bind<&TvShowApp::HookProc>(this));
    hooked_ = false;
}

// sdfDontTouch puts back the format that was in force when the component was made. The other kinds
// rewrite the current format, so sdf4DigitYear followed by sdf2DigitYear ends at two y.
void TvShowApp::SetShortDate(TvShortDateFormat Value) {
    shortDate_ = Value;
    FormatSettings.ShortDateFormat =
        Value == sdfDontTouch ? savedShortDate_ : ShortDateWithYear(FormatSettings.ShortDateFormat, Value);
}

bool TvShowApp::Designing() const {
    return ComponentState().Contains(TComponentStateItem::csDesigning);
}

// Each property below uses a design copy in the designer and the application itself at run time.
bool TvShowApp::ShowMainForm() const {
    return Designing() ? designShowMainForm_ : Application->ShowMainForm;
}
void TvShowApp::SetShowMainForm(bool Value) {
    (Designing() ? designShowMainForm_ : Application->ShowMainForm) = Value;
}
std::string TvShowApp::HelpFile() const {
    return Designing() ? designHelpFile_ : Application->HelpFile;
}
void TvShowApp::SetHelpFile(const std::string& Value) {
    (Designing() ? designHelpFile_ : Application->HelpFile) = Value;
}
std::string TvShowApp::Hint() const {
    return Designing() ? designHint_ : Application->Hint;
}
void TvShowApp::SetHint(const std::string& Value) {
    if (Designing())
        designHint_ = Value;
    else
        Application->SetHint(Value);
}
TColor TvShowApp::HintColor() const {
    return Designing() ? designHintColor_ : Application->HintColor;
}
void TvShowApp::SetHintColor(TColor Value) {
    (Designing() ? designHintColor_ : Application->HintColor) = Value;
}
int TvShowApp::HintPause() const {
    return Designing() ? designHintPause_ : Application->HintPause;
}
void TvShowApp::SetHintPause(int Value) {
    (Designing() ? designHintPause_ : Application->HintPause) = Value;
}
int TvShowApp::HintHidePause() const {
    return Designing() ? designHintHidePause_ : Application->HintHidePause;
}
void TvShowApp::SetHintHidePause(int Value) {
    (Designing() ? designHintHidePause_ : Application->HintHidePause) = Value;
}
// The designer's icon is made when the designer first reaches it.
TIcon* TvShowApp::Icon() const {
    // At run time the application's own icon is returned. The design icon is made lazily, through
    // const_cast, because the getter is const.
    if (!Designing()) return Application->Icon();
    if (!designIcon_) const_cast<TvShowApp*>(this)->designIcon_ = new TIcon;
    return designIcon_;
}
void TvShowApp::SetIcon(TIcon* Value) {
    if (Designing())
        Icon()->Assign(Value);
    else
        Application->SetIcon(Value);
}
bool TvShowApp::ShowHint() const {
    return Designing() ? designShowHint_ : Application->ShowHint;
}
void TvShowApp::SetShowHint(bool Value) {
    (Designing() ? designShowHint_ : Application->ShowHint) = Value;
}
std::string TvShowApp::Title() const {
    return Designing() ? designTitle_ : Application->Title();
}
void TvShowApp::SetTitle(const std::string& Value) {
    if (Designing())
        designTitle_ = Value;
    else
        Application->SetTitle(Value);
}

// The getters read the handler now installed on Application or Screen. The setters go through
// holder members, which GiveBack releases when the component goes.
TNotifyEvent TvShowApp::OnActivate() const { return Application->OnActivate; }
void TvShowApp::SetOnActivate(TNotifyEvent Value) { onActivate_.Set(Value); }
TNotifyEvent TvShowApp::OnDeActivate() const { return Application->OnDeactivate; }
void TvShowApp::SetOnDeActivate(TNotifyEvent Value) { onDeActivate_.Set(Value); }
TExceptionEvent TvShowApp::OnExecption() const { return Application->OnException; }
void TvShowApp::SetOnExecption(TExceptionEvent Value) { onException_.Set(Value); }
THelpEvent TvShowApp::OnHelp() const { return Application->OnHelp; }
void TvShowApp::SetOnHelp(THelpEvent Value) { onHelp_.Set(Value); }
TNotifyEvent TvShowApp::OnHint() const { return Application->OnHint; }
void TvShowApp::SetOnHint(TNotifyEvent Value) { onHint_.Set(Value); }
TIdleEvent TvShowApp::OnIdle() const { return Application->OnIdle; }
void TvShowApp::SetOnIdle(TIdleEvent Value) { onIdle_.Set(Value); }
TMessageEvent TvShowApp::OnMessage() const { return Application->OnMessage; }
void TvShowApp::SetOnMessage(TMessageEvent Value) { onMessage_.Set(Value); }
TNotifyEvent TvShowApp::OnMinimize() const { return Application->OnMinimize; }
void TvShowApp::SetOnMinimize(TNotifyEvent Value) { onMinimize_.Set(Value); }
TNotifyEvent TvShowApp::OnRestore() const { return Application->OnRestore; }
void TvShowApp::SetOnRestore(TNotifyEvent Value) { onRestore_.Set(Value); }
TShowHintEvent TvShowApp::OnShowHint() const { return Application->OnShowHint; }
void TvShowApp::SetOnShowHint(TShowHintEvent Value) { onShowHint_.Set(Value); }
TNotifyEvent TvShowApp::OnActiveControlChange() const { return Screen->OnActiveControlChange; }
void TvShowApp::SetOnActiveControlChange(TNotifyEvent Value) { onActiveControlChange_.Set(Value); }
TNotifyEvent TvShowApp::OnActiveFormChange() const { return Screen->OnActiveFormChange; }
void TvShowApp::SetOnActiveFormChange(TNotifyEvent Value) { onActiveFormChange_.Set(Value); }

// Bits per pixel times colour planes of the desktop device context.
int TvShowApp::BitsPerColor() const {
    TvDesktop desktop;
    return GetDeviceCaps(desktop.Handle(), BITSPIXEL) * GetDeviceCaps(desktop.Handle(), PLANES);
}

long double TvShowApp::NumberOfColors() const {
    const int bits = BitsPerColor();
    // Below 25 bits a shift is used, since 1L << 24 still fits a 32-bit long; deeper displays use
    // pow. Example: 16 bits give 65536 and 32 bits give 4294967296.
    if (bits < 25) return static_cast<long double>(1L << bits);
    return std::pow(2.0L, static_cast<long double>(bits));
}

std::string TvShowApp::WinDir() const {
    char buffer[MAX_PATH] = {};
    // A count of 0 means failure and a count of MAX_PATH or more means the path did not fit; both
    // give an empty string.
    const UINT n = GetWindowsDirectory(buffer, MAX_PATH);
    return n < MAX_PATH ? std::string(buffer, n) : std::string();
}

std::string TvShowApp::SystemDir() const {
    char buffer[MAX_PATH] = {};
    const UINT n = GetSystemDirectory(buffer, MAX_PATH);
    return n < MAX_PATH ? std::string(buffer, n) : std::string();
}

std::string TvShowApp::TempDir() const {
    char buffer[MAX_PATH] = {};
    const DWORD n = GetTempPath(MAX_PATH, buffer);
    // The temporary path comes with a trailing backslash, which is removed here.
    return WithoutTrailingSeparators(n < MAX_PATH ? std::string(buffer, n) : std::string());
}

WTypes TvShowApp::WindowKind() const { return WindowsType(); }
std::uint32_t TvShowApp::WinVerMajor() const { return MajorVersion(); }
std::uint32_t TvShowApp::WinVerMinor() const { return MinorVersion(); }
std::uint32_t TvShowApp::WinVerBuild() const { return BuildVersion(); }

std::string TvShowApp::WindowsString() const {
    const std::uint32_t major = MajorVersion(), minor = MinorVersion(), build = BuildVersion();
    switch (WindowsType()) {
    case v_WFW: return Format("Windows for Workgroups %u.%u", {major, minor});
    case v_Win32S: return Format("Win32S %u.%u (Build: %u)", {major, minor, build});
    case v_NT: return Format("Windows NT %u.%u (Build: %u)", {major, minor, build});
    case v_95: return Format("Windows'95 %u.%u (Build: %u)", {major, minor, build});
    default: return Format("Windows %u.%u", {major, minor});
    }
}

std::string TvShowApp::CPUString() const {
    return CPUStringOf(ProcessorRecord(), cpuType_);
}

std::string TvShowApp::CPUVendor() const {
    const TvProcessorRecord& p = ProcessorRecord();
    return p.CpuidPresent ? std::string(p.Vendor, sizeof p.Vendor) : "-unknown-";
}

// Bit 23 of EDX from a fresh leaf 1 read; false without CPUID.
bool TvShowApp::CPUMMX() const {
    if (!ProcessorRecord().CpuidPresent) return false;
    std::uint32_t regs[4];
    return ReadCpuid(1, regs) && (regs[3] & (1u << 23)) != 0;
}

// Bits 0 to 3 of the signature, or -1 without CPUID. CPUModel reads bits 4 to 7 the same way.
int TvShowApp::CPUStepping() const {
    const TvProcessorRecord& p = ProcessorRecord();
    return p.CpuidPresent ? p.Signature & 0xF : -1;
}

int TvShowApp::CPUModel() const {
    const TvProcessorRecord& p = ProcessorRecord();
    return p.CpuidPresent ? (p.Signature >> 4) & 0xF : -1;
}

std::int32_t TvShowApp::CPUSpeed() const {
    return CPUClock();
}

std::string TvShowApp::ComputerName() const {
    // The system's 16-character buffer cut longer names; the buffer grows to what the name needs.
    std::string buffer(MAX_COMPUTERNAME_LENGTH + 1, '\0');
    // On overflow, size holds the length needed, terminator included, so the second call fits.
    // After success, size is the length without the terminator.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!GetComputerName(buffer.data(), &size)) {
        if (GetLastError() != ERROR_BUFFER_OVERFLOW) return std::string();
        buffer.assign(size, '\0');
        if (!GetComputerName(buffer.data(), &size)) return std::string();
    }
    buffer.resize(size);
    return buffer;
}

std::string TvShowApp::UserName() const {
    // A name too long for 128 bytes makes the call fail, giving an empty string.
    char buffer[128] = {};
    DWORD size = sizeof buffer;
    if (!GetUserName(buffer, &size)) return std::string();
    return std::string(buffer);
}

// Each call runs the whole Winsock lookup again. With host info disabled, the fixed text comes
// back without any lookup.
std::string TvShowApp::IPHostName() const {
    if (!enabledHostInfo_) return "-Unknown-";
    std::string name, address;
    GetHostInfo(name, address);
    return name;
}

std::string TvShowApp::IPHostAddress() const {
    if (!enabledHostInfo_) return "-Unknown-";
    std::string name, address;
    GetHostInfo(name, address);
    return address;
}

std::string TvShowApp::GetEnvironmentString(const std::string& Name) const {
    // Looks Name up in the copy taken by the last UpdateEnvironment, where each line is
    // NAME=value. A change made outside SetEnvironmentString shows only after the next refresh.
    return environmentLines_->Values(Name);
}

bool TvShowApp::SetEnvironmentString(const std::string& Name, const std::string& Value) {
    // The copy is refreshed whether or not the variable was set.
    const bool ok = SetEnvironmentVariableA(Name.c_str(), Value.c_str()) != FALSE;
    UpdateEnvironment();
    return ok;
}

void TvShowApp::UpdateEnvironment() {
    environmentLines_->Clear();
    char* block = GetEnvironmentStrings();
    if (!block) return;
    // The block is a run of zero-terminated lines, ended by an empty one.
    for (const char* p = block; *p; p += std::strlen(p) + 1) environmentLines_->Add(p);
    FreeEnvironmentStrings(block);
}

// True when the first form among the owners is the application's main form. Only that component
// answers session messages and raises the first instance.
bool TvShowApp::IsMainForm() const {
    for (TComponent* c = Owner(); c; c = c->Owner())
        if (auto* form = dynamic_cast<TForm*>(c)) return form == Application->MainForm();
    return false;
}

// Runs once the form is read. It applies the start-up show state, hides the task bar button when
// asked and refreshes the environment. At run time it then checks for an earlier instance.
void TvShowApp::Loaded() {
    TComponent::Loaded();
    if (useCmdShow_ && !Designing()) {
        STARTUPINFOA info;
        GetStartupInfoA(&info);
        TForm* form = FindForm(this);
        // The show state passed by whatever started the program sets the form's state. A minimized
        // start minimizes the application and keeps the main form hidden, with TempRestore held to
        // show it again.
        switch (info.wShowWindow) {
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_MINIMIZE:
            form->SetWindowState(wsMinimized);
            break;
        case SW_SHOWMAXIMIZED: form->SetWindowState(wsMaximized); break;
        default: form->SetWindowState(wsNormal); break;
        }
        if (form->WindowState() == wsMinimized) {
            tempRestore_.Set(TNotifyEvent::Bind<&TvShowApp::TempRestore>(this));
            Application->ShowMainForm = false;
            Application->Minimize();
        }
    }
    cpuType_ = CpuID();
    // Hiding the application's window removes its task bar button. With ShowNonOnStatusBar the
    // window also becomes a topmost tool window.
    if (!showOnStatusBar_ && !ComponentState().Contains(TComponentStateItem::csDesigning)) {
        const HWND app = Application->Handle();
        ShowWindow(app, SW_HIDE);
        if (showNonOnStatusBar_)
            SetWindowLong(app, GWL_EXSTYLE,
                          GetWindowLong(app, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    }
    UpdateEnvironment();
    if (ComponentState().Contains(TComponentStateItem::csDesigning)) return;

    const std::string path = Application->ExeName();
    // Both instances register the same message name, built from the same executable path, so the
    // second instance's broadcast reaches the first.
    if (onlyOneInstance_) instanceMessage_ = RegisterWindowMessageA((path + "_Afslut").c_str());
    // The semaphore is named after the executable path with its separators replaced, since the
    // system reads a backslash in an object name as a namespace separator.
    std::string name = path;
    for (char& c : name)
        if (c == '\\' || c == '/') c = '+';
    const HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
    if (semaphore == 0 || GetLastError() != ERROR_ALREADY_EXISTS) return; // kept open while the run lasts
    // Only a later instance gets here; it closes its own handle, because the first instance keeps
    // the object alive.
    CloseHandle(semaphore);
    if (!onlyOneInstance_) return;

    // The form is placed one form width plus 10 pixels left of the screen before the run is ended.
    // OnSecondInstance may decline to wake the first instance.
    secondInstance_ = true;
    TForm* form = FindForm(this);
    form->SetLeft(-form->Width() - 10);
    bool bringFirstInstanceToFront = true;
    if (OnSecondInstance) OnSecondInstance(this, bringFirstInstanceToFront);
    if (bringFirstInstanceToFront) PostMessage(HWND_BROADCAST, instanceMessage_, 0, 0);
    Application->Terminate();
}

// Undoes the minimized start: the main form may show again, and the owner form is restored and
// shown. The temporary handler is then given back, so this runs once.
void TvShowApp::TempRestore(TObject*) {
    Application->ShowMainForm = true;
    if (TForm* form = OwnerForm(this)) {
        SendMessage(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
        form->SetWindowState(wsNormal);
        form->Show();
    }
    tempRestore_.GiveBack();
}

void TvShowApp::BringFirstInstanceForward() {
    TCustomForm* form = Application->MainForm();
    // Nothing happens without a main form.
    if (!form) return;
    // Up to the top window, then to its top owner: the application's window.
    HWND wnd = form->Handle();
    for (HWND up = GetParent(wnd); up; up = GetParent(up)) wnd = up;
    for (HWND owner = GetWindow(wnd, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER)) wnd = owner;
    SetForegroundWindow(wnd);
    // The form the user had last: a second form stays above the main form.
    const HWND popup = GetLastActivePopup(wnd);
    // Minimized windows are restored before being raised.
    if (IsIconic(wnd)) ShowWindow(wnd, SW_SHOWNORMAL);
    if (popup && IsIconic(popup)) ShowWindow(popup, SW_SHOWNORMAL);
    BringWindowToTop(wnd);
    if (popup && popup != wnd) BringWindowToTop(popup);
}

// In the designer every message passes through. Returning true means the answer was set here; the
// end-session and position cases only watch and return false.
bool TvShowApp::HookProc(TMessage& Message) {
    if (Designing()) return false;
    switch (Message.Msg) {
    case WM_QUERYENDSESSION: {
        if (!IsMainForm()) return false;
        bool doEnd = true;
        if (OnAskEndSession) OnAskEndSession(doEnd);
        // Result 1 lets the session end; 0 keeps it going.
        Message.Result = doEnd ? 1 : 0;
        return true;
    }
    case WM_ENDSESSION:
        // A nonzero WParam means the session really ends.
        if (IsMainForm() && Message.WParam != 0 && OnEndSession) OnEndSession();
        return false;
    case WM_WINDOWPOSCHANGING: {
        // The application's window is moved or sized (its task bar button restored, say): the main
        // form follows to the same place, and to the same size only when it can be sized.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        TCustomForm* form = Application->MainForm();
        if (!pos || !form || pos->hwnd != Application->Handle() || IsIconic(pos->hwnd) || pos->cx < 1 ||
            pos->cy < 1)
            return false;
        // Position and flags come from the application window's own change. The z-order is never
        // touched, and the size passes only to a sizeable form.
        UINT flags = pos->flags | SWP_NOZORDER;
        if (form->BorderStyle() == bsSizeable)
            flags &= ~SWP_NOSIZE;
        else
            flags |= SWP_NOSIZE;
        SetWindowPos(form->Handle(), 0, pos->x, pos->y, pos->cx, pos->cy, flags);
        return false;
    }
    default:
        // Only the first instance answers the broadcast, and only the main form's component raises
        // it.
        if (onlyOneInstance_ && instanceMessage_ != 0 && Message.Msg == instanceMessage_ && !secondInstance_) {
            if (OnAnotherInstance) OnAnotherInstance(this);
            if (IsMainForm()) BringFirstInstanceForward();
        }
        return false;
    }
}

// --- TvTrayIcon and TvcTrayMeter --------------------------------------------------------------------

TvCustomTrayIcon::TvCustomTrayIcon(TComponent* AOwner) : TComponent(AOwner) {
    // The owner form is found first, so a tray icon without a form owner raises EComponentError
    // before anything is made. The message window receives the tray callbacks and the posted
    // refresh and hide messages.
    TForm* form = FindForm(this);
    icon_ = new TIcon;
    handle_ = CreateMessageWindow("TvTrayIcon", [this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return WndProc(wnd, msg, wParam, lParam);
    });
    Application->HookMainWindow(TWindowHook::Bind<&TvCustomTrayIcon::SessionHook>(this));
    // On a form other than the main form, the hide state is posted once, so the form's visibility
    // is set when the message window handles it.
    if (form != Application->MainForm()) SetHideForm(false);
}

// alive_ is cleared first, so a handler still running further up the stack, holding its own copy,
// sees the component has gone. The icon is removed only if it was shown: active at run time, or
// shown in the designer.
TvCustomTrayIcon::~TvCustomTrayIcon() {
    *alive_ = false;
    Destroying();
    Application->UnhookMainWindow(TWindowHook::Bind<&TvCustomTrayIcon::SessionHook>(this));
    if ((!Designing() && active_) || (Designing() && showDesigning_)) DeleteIcon();
    DestroyWindow(handle_);
    delete icon_;
}

bool TvCustomTrayIcon::Designing() const {
    return ComponentState().Contains(TComponentStateItem::csDesigning);
}

// FreeNotification makes Notification clear the pointer when the menu is freed.
void TvCustomTrayIcon::SetPopupMenu(TPopupMenu* Value) {
    popupMenu_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TvCustomTrayIcon::SetLeftPopupMenu(TPopupMenu* Value) {
    leftPopupMenu_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TvCustomTrayIcon::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    if (AComponent == popupMenu_) popupMenu_ = nullptr;
    if (AComponent == leftPopupMenu_) leftPopupMenu_ = nullptr;
}

void TvCustomTrayIcon::SetHideForm(bool Value) {
    hideParentForm_ = Value;
    // Posted, so the form is shown or hidden only when the message window handles it; nothing is
    // posted at design time.
    if (!Designing()) PostMessage(handle_, WM_TRAYHIDEFORM, 0, 0);
}

void TvCustomTrayIcon::SetShowDesigning(bool Value) {
    // Acts only in the designer, where this flag decides whether the icon shows.
    if (!Designing() || Value == showDesigning_) return;
    showDesigning_ = Value;
    if (Value)
        AddIcon();
    else
        DeleteIcon();
}

void TvCustomTrayIcon::SetActive(bool Value) {
    if (Value == active_) return;
    active_ = Value;
    // In the designer only the flag changes; ShowDesigning decides there.
    if (Designing()) return;
    if (Value)
        AddIcon();
    else
        DeleteIcon();
}

void TvCustomTrayIcon::SetToolTip(const std::string& Value) {
    // 62 characters are kept.
    toolTip_ = Value.substr(0, 62);
    ToolTipChanged();
}

void TvCustomTrayIcon::ToolTipChanged() {
    // A refresh is also posted, so the icon is modified once more when the message loop runs.
    ModifyIcon();
    PostMessage(handle_, WM_TRAYREFRESH, 0, 0);
}

void TvCustomTrayIcon::AssignIcon(TIcon* Value) {
    icon_->Assign(Value);
    ModifyIcon();
    PostMessage(handle_, WM_TRAYREFRESH, 0, 0);
}

void TvCustomTrayIcon::FillIconData() {
    iconData_ = NOTIFYICONDATAA();
    iconData_.hWnd = handle_;
    // Tag is the icon's id for the shell. Add, modify and delete all use the data filled last.
    iconData_.uID = static_cast<UINT>(Tag);
    iconData_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    iconData_.uCallbackMessage = WM_TRAYCALLBACK;
    iconData_.hIcon = icon_->Handle();
    // The field holds 63 characters and the terminator; a longer text is cut.
    const std::string tip = TipText();
    std::memcpy(iconData_.szTip, tip.data(), std::min(tip.size(), sizeof iconData_.szTip - 1));
}

BOOL TvCustomTrayIcon::AddIcon() {
    FillIconData();
    // Adds without checking Active, since SetShowDesigning also calls it in the designer.
    const BOOL result = Shell_NotifyIconA(NIM_ADD, &iconData_);
    PostMessage(handle_, WM_TRAYREFRESH, 0, 0);
    return result;
}

BOOL TvCustomTrayIcon::ModifyIcon() {
    FillIconData();
    // Only an active icon is modified, but the data is filled either way, so DeleteIcon uses
    // current values.
    return active_ ? Shell_NotifyIconA(NIM_MODIFY, &iconData_) : FALSE;
}

BOOL TvCustomTrayIcon::DeleteIcon() {
    // Uses the data of the last fill, with its id.
    return Shell_NotifyIconA(NIM_DELETE, &iconData_);
}

TShiftState TvCustomTrayIcon::GetShift() {
    TShiftState shift;
    // GetKeyState is negative while the key is held down.
    if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
    if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
    if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
    return shift;
}

// Clicks the popup menu's first default item on a left double click. Returns true whenever such an
// item exists, even if OnDefaultMenu declined it, so OnDblClick does not fire as well.
bool TvCustomTrayIcon::CheckMenu() {
    if (!DoDefaultMenu || Designing() || !active_ || !popupMenu_ || popupMenu_->Items()->Count() == 0)
        return false;
    TMenuItem* items = popupMenu_->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (!item->Default()) continue;
        bool doDefault = true;
        const std::shared_ptr<bool> alive = alive_;
        if (OnDefaultMenu) OnDefaultMenu(this, doDefault);
        // The event may have freed the form, and the menu with it.
        if (doDefault && *alive) item->Click();
        return true;
    }
    return false;
}

LRESULT TvCustomTrayIcon::WndProc(HWND, UINT Msg, WPARAM, LPARAM LParam) {
    switch (Msg) {
    case WM_TRAYHIDEFORM: {
        TForm* form = FindForm(this);
        // The main form is never hidden or shown here.
        if (form != Application->MainForm()) form->SetVisible(!hideParentForm_);
        return 0;
    }
    case WM_TRAYREFRESH:
        ModifyIcon();
        return 0;
    case WM_TRAYCALLBACK:
        TrayCallback(LParam);
        return 0;
    case WM_QUERYENDSESSION: {
        // Only the main form's component speaks for the program; any other lets the session end.
        if (FindForm(this) != Application->MainForm()) return 1;
        bool doEnd = true;
        if (OnAskEndSession) OnAskEndSession(doEnd);
        return doEnd ? 1 : 0;
    }
    default:
        return 0;
    }
}

bool TvCustomTrayIcon::SessionHook(TMessage& Message) {
    // The session's question goes to every top-level window, the message window too; a no from it
    // keeps the session going.
    if (Message.Msg != WM_QUERYENDSESSION || SendMessage(handle_, Message.Msg, Message.WParam, Message.LParam) != 0)
        return false;
    Message.Result = 0;
    return true;
}

// LParam carries the mouse message, and the position is taken from the cursor. The button and the
// kind of event are decoded from the message number.
void TvCustomTrayIcon::TrayCallback(LPARAM Message) {
    POINT p{};
    GetCursorPos(&p);
    const int x = p.x, y = p.y;
    const auto msg = static_cast<UINT>(Message);
    if (msg == WM_MOUSEMOVE) {
        if (OnMouseMove) OnMouseMove(this, GetShift(), x, y);
        return;
    }
    if (msg < WM_LBUTTONDOWN || msg > WM_MBUTTONDBLCLK) return;
    const std::shared_ptr<bool> alive = alive_;
    // Each button has three messages in a row (down, up, double click), left, right, middle.
    static constexpr TShiftStateItem kButtonFlag[] = {ssLeft, ssRight, ssMiddle};
    // Example: WM_RBUTTONUP is offset 4 from WM_LBUTTONDOWN, so the button is 4 / 3 = 1 (mbRight)
    // and the kind 4 % 3 = 1 (an up). This relies on mbLeft, mbRight and mbMiddle being 0, 1 and
    // 2.
    const auto button = static_cast<TMouseButton>((msg - WM_LBUTTONDOWN) / 3);
    const TShiftState shift = GetShift() + TShiftState{kButtonFlag[button]};
    bool& down = button == mbLeft ? leftDown_ : button == mbRight ? rightDown_ : middleDown_;
    switch ((msg - WM_LBUTTONDOWN) % 3) {
    case 0:
        down = true;
        if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
        break;
    case 1:
        // A click only after this icon's own button-down.
        if (down) {
            down = false;
            if (button == mbLeft) {
                if (OnClick) OnClick(this);
                if (*alive) PopupMenuAt(true, x, y);
            } else if (button == mbRight) {
                if (OnRightClick) OnRightClick(this, button, shift, x, y);
                if (*alive) PopupMenuAt(false, x, y);
            } else if (OnMidClick) {
                OnMidClick(this, button, shift, x, y);
            }
        }
        // OnMouseUp fires for every up message, after any click handling, unless a handler freed
        // the component.
        if (*alive && OnMouseUp) OnMouseUp(this, button, shift, x, y);
        break;
    default:
        if (button == mbLeft) {
            // A default menu item takes the left double click in place of OnDblClick.
            if (!CheckMenu() && OnDblClick) OnDblClick(this);
        } else if (button == mbRight) {
            if (OnRightDblClick) OnRightDblClick(this, button, shift, x, y);
        } else if (OnMidDblClick) {
            OnMidDblClick(this, button, shift, x, y);
        }
        break;
    }
}

// The left button shows LeftPopupMenu and the right button PopupMenu, only at run time and only
// for a menu with AutoPopup. OnleftMenu or OnRightMenu fires just before the menu opens.
void TvCustomTrayIcon::PopupMenuAt(bool Left, int X, int Y) {
    TPopupMenu* menu = Left ? leftPopupMenu_ : popupMenu_;
    if (Designing() || !menu || !menu->AutoPopup) return;
    menu->PopupComponent = this;
    TCustomForm* mainForm = Application->MainForm();
    // The original brings the main form's window forward so that the menu closes when the user
    // clicks elsewhere; a hidden main form stays hidden (the menu closes by itself here).
    if (mainForm && mainForm->Visible()) SetForegroundWindow(mainForm->Handle());
    const std::shared_ptr<bool> alive = alive_;
    if (Left) {
        if (OnleftMenu) OnleftMenu(this);
    } else if (OnRightMenu) {
        OnRightMenu(this);
    }
    // The event may have freed the form, and the menu with it.
    if (!*alive) return;
    menu->Popup(X, Y);
    // The item chosen may have freed the main form.
    if ((mainForm = Application->MainForm())) PostMessage(mainForm->Handle(), WM_NULL, 0, 0);
}

TvTrayIcon::TvTrayIcon(TComponent* AOwner) : TvCustomTrayIcon(AOwner) {}

// The meter's first icon is drawn at once.
TvcTrayMeter::TvcTrayMeter(TComponent* AOwner) : TvCustomTrayIcon(AOwner) {
    BuildIcon();
}

// The tip is the text BuildIcon formatted last, not ToolTip itself.
std::string TvcTrayMeter::TipText() const {
    return hintText_;
}

bool TvcTrayMeter::Reading() const {
    return ComponentState().Contains(TComponentStateItem::csLoading);
}

// While a form is read, Min, Max and Value are kept as read: they are put in order once all three
// are (Loaded), whichever the stream holds first.
void TvcTrayMeter::SetValue(std::int32_t Value) {
    if (Value == value_) return;
    // Example: with Min 0 and Max 100, a Value of 150 is stored as 100.
    value_ = Reading() ? Value : std::clamp(Value, min_, max_);
    BuildIcon();
}

void TvcTrayMeter::SetMax(std::int32_t Value) {
    if (Reading()) {
        max_ = Value;
        return;
    }
    // Max must exceed Min: Max 5 with Min 10 becomes 11. Value is then clamped to the new pair.
    max_ = Value > min_ ? Value : min_ + 1;
    value_ = std::clamp(value_, min_, max_);
    BuildIcon();
}

void TvcTrayMeter::SetMin(std::int32_t Value) {
    // Max must stay above it.
    min_ = Reading() ? Value : std::min(Value, INT32_MAX - 1);
    // Re-applies the order for the current Max, so raising Min past Max lifts Max to Min + 1.
    SetMax(max_);
}

void TvcTrayMeter::Loaded() {
    TvCustomTrayIcon::Loaded();
    // Orders the three values, whatever order they were read in: Max 10 and Min 20 become Min 20
    // and Max 21, with Value clamped. The first real icon is drawn here.
    SetMin(min_);
}

std::uint8_t TvcTrayMeter::Percent() const {
    // Computed in 64 bits because Max - Min may not fit 32 bits: Min 0, Max 200 and Value 50 give
    // 25. Once ordered, Max is above Min, so the range is positive.
    const std::int64_t range = static_cast<std::int64_t>(max_) - min_;
    return static_cast<std::uint8_t>((static_cast<std::int64_t>(value_) - min_) * 100 / range);
}

void TvcTrayMeter::SetPercent(std::uint8_t Value) {
    // Values above 100 count as 100. Example: Min 10, Max 110 and 37 give trunc(100 * 37 / 100 +
    // 10) = 47.
    const long double b = std::min<std::uint8_t>(Value, 100);
    const long double range = static_cast<long double>(max_) - min_;
    SetValue(static_cast<std::int32_t>(std::trunc(range * b / 100 + min_)));
}

void TvcTrayMeter::SetUsePctOnBar(bool Value) {
    if (Value == usePctOnBar_) return;
    usePctOnBar_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetUseLed(bool Value) {
    if (Value == useLed_) return;
    useLed_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetColor(TColor Value) {
    if (Value == color_) return;
    color_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetBarFillColor(TColor Value) {
    if (Value == barFillColor_) return;
    barFillColor_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetPctColor(TColor Value) {
    if (Value == pctColor_) return;
    pctColor_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetFrameColor(TColor Value) {
    if (Value == frameColor_) return;
    frameColor_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetDirection(TvcTMDir Value) {
    if (Value == direction_) return;
    direction_ = Value;
    BuildIcon();
}

void TvcTrayMeter::SetToolTipStyle(TvcTrayHintStyle Value) {
    if (Value == toolTipStyle_) return;
    toolTipStyle_ = Value;
    BuildIcon();
}

// Redraws the 16 x 16 icon in this order: background, the bar for the percent, the optional LED
// gaps and percent text, the frame, then the tip text. The icon goes to AssignIcon last.
void TvcTrayMeter::BuildIcon() {
    // Min, Max and Value may be out of order until the form is read.
    if (Reading()) return;
    TBitmap mask;
    mask.SetPixelFormat(pf1bit);
    mask.SetSize(16, 16);
    mask.Canvas()->Brush()->SetColor(clBlack);
    // An all-black mask lets every pixel of the colour image show.
    mask.Canvas()->FillRect(TRect(0, 0, 16, 16));

    TBitmap image;
    image.SetSize(16, 16);
    TCanvas* canvas = image.Canvas();
    canvas->Brush()->SetColor(color_);
    canvas->FillRect(TRect(0, 0, 16, 16));
    canvas->Pen()->SetColor(barFillColor_);
    canvas->Brush()->SetColor(barFillColor_);
    const int p = Percent();
    // The bar is 0 to 14 pixels long inside the frame: 50 percent gives 7 and 100 percent gives
    // 14.
    const int c = static_cast<int>(std::lround(p * 0.14));
    // The Up and Left bars are given from their far edge; the fill takes them either way round.
    switch (direction_) {
    case TvcTM_Up: canvas->FillRect(TRect(1, 15, 15, 15 - c)); break;
    case TvcTM_Down: canvas->FillRect(TRect(1, 1, 15, c + 1)); break;
    case TvcTM_Left: canvas->FillRect(TRect(15, 1, 15 - c, 15)); break;
    case TvcTM_Right: canvas->FillRect(TRect(1, 1, c + 1, 15)); break;
    }
    // Every other row or column inside the frame is repainted in the background colour, seven
    // lines from first onward, which splits the bar into segments.
    if (useLed_) {
        canvas->Pen()->SetColor(color_);
        const bool rows = direction_ == TvcTM_Up || direction_ == TvcTM_Down;
        const int first = direction_ == TvcTM_Up || direction_ == TvcTM_Left ? 2 : 1;
        for (int i = first; i <= first + 12; i += 2) {
            if (rows) {
                canvas->MoveTo(1, i);
                canvas->LineTo(15, i);
            } else {
                canvas->MoveTo(i, 1);
                canvas->LineTo(i, 15);
            }
        }
    }
    if (usePctOnBar_) {
        canvas->Font()->SetName("Arial");
        canvas->Font()->SetSize(7);
        canvas->Font()->SetColor(pctColor_);
        canvas->Brush()->SetStyle(bsClear);
        const std::string text = std::to_string(p);
        // Centred, with a clear brush so the bar shows behind the digits.
        canvas->TextOut((16 - canvas->TextWidth(text)) / 2, (16 - canvas->TextHeight(text)) / 2, text);
    }
    canvas->Pen()->SetColor(frameColor_);
    // The frame is the outer ring of pixels, from 0 to 15 on each side.
    canvas->Polyline({TPoint(0, 0), TPoint(0, 15), TPoint(15, 15), TPoint(15, 0), TPoint(0, 0)});

    ICONINFO info;
    info.fIcon = TRUE;
    info.hbmMask = mask.Handle();
    info.hbmColor = image.Handle();
    TIcon icon;
    icon.SetHandle(CreateIconIndirect(&info));

    // ToolTip is formatted with the percent, the value, or both, in the order the style names
    // them. An empty ToolTip gives no tip.
    if (ToolTip().empty()) {
        hintText_.clear();
    } else {
        try {
            switch (toolTipStyle_) {
            case thsPctBar: hintText_ = Format(ToolTip(), {p}); break;
            case thsTotalBar: hintText_ = Format(ToolTip(), {value_}); break;
            case thsTotPct: hintText_ = Format(ToolTip(), {value_, p}); break;
            case thsPctTot: hintText_ = Format(ToolTip(), {p, value_}); break;
            }
        } catch (const Exception&) {
            // A tool tip that does not fit its numbers keeps the text it had.
        }
    }
    AssignIcon(&icon);
}
