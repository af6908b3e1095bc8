/*
 * Checks the dispatch log of the communications library through an in-memory dispatcher: entries
 * are recorded at times the test sets, dumped to a file in a private temporary directory, and the
 * dump is split into a five-line header and its rows, which are compared with hand-written
 * expected files. The fixture opens the dispatcher and names the device before each test, and
 * clears the injected time afterwards so no later test inherits a fixed clock. Other tests drive
 * the ring buffer directly, check the size limits and paused state across re-initialisation, the
 * empty-dump and failed-open paths, and the text built from operating-system version information.
 */
#include "communications/VxDispatchLog.h"

#include "communications/VxErrors.h"
#include "communications/VxUser.h"
#include "communications/tests/support/MemoryDispatcher.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>
#include "tools/testing/SourceTree.h"

#include <sys/utsname.h>

namespace {

namespace fs = std::filesystem;

// Reads in binary so the CRLF line ends reach the comparisons unchanged; if the file cannot be
// opened the stream yields nothing and the result is an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Expected dumps, written by hand, beside this file; they start at the column titles.
std::string Expected(const char* name) {
    // The path starts at SourceTree(), so the expected files are found whatever the working
    // directory of the test run.
    return ReadBytes(SourceTree() / "communications" / "tests" / "data" / name);
}

// The two column-title lines that begin the rows.
constexpr std::size_t TitlesSize = 2 * (53 + 2);

// The header's first five lines, then everything after them.
struct TDump {
    std::vector<std::string> Header;
    std::string Rows;
};

// Takes up to five CRLF-terminated lines as the header; if the text has fewer, the loop stops
// early, Header is shorter and Rows holds whatever follows the last line taken, possibly the whole
// text. For "A\r\nB\r\nC\r\nD\r\nE\r\nrows" Header is A to E and Rows is "rows".
TDump Split(const std::string& text) {
    TDump d;
    std::size_t at = 0;
    for (int line = 0; line < 5; ++line) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        d.Header.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // at never passes the end here, since each step moves it just past a found CRLF; the min keeps
    // substr in range regardless.
    d.Rows = text.substr(std::min(at, text.size()));
    return d;
}

// The system as the platform reports it: the NT family with the kernel's major and minor numbers,
// and no service text.
std::string KernelAsNT() {
    // Builds the header text expected on this platform from the kernel release: a release of
    // "5.15.0" gives "WinNT 5.15 ". On failure it returns a text that can never match, so the
    // header check fails with a readable value instead of stopping the run.
    utsname u{};
    if (::uname(&u) != 0) return "uname failed";
    unsigned major = 0, minor = 0;
    // Both numbers must be read; a release with only a major number counts as unreadable.
    if (std::sscanf(u.release, "%u.%u", &major, &minor) != 2) return "unreadable release";
    return "WinNT " + std::to_string(major) + "." + std::to_string(minor) + " ";
}

class DispatchLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadId();
        // The random number and the test name keep the directories of separate tests and repeated
        // runs apart; the remove_all below clears anything left under the same name.
        Dir = fs::temp_directory_path() / ("vx_log_" + std::to_string(std::random_device{}()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        ASSERT_EQ(Disp.Open(), ecOK);
        // The header's device line is built from this name, so each test expects "Device: COM1".
        Disp.DeviceName = "COM1";
    }
    void TearDown() override {
        // The injected dispatch time is process-wide, so it is cleared here or the next test would
        // stamp its entries with this test's last time.
        SetDispatchTimeForTesting(std::nullopt);
        fs::remove_all(Dir);
    }

    // Fixes the time stamped on entries added after it, in milliseconds; the rows show it as
    // seconds with three decimals, so At(5) prints "0000.005".
    void At(DWORD ms) { SetDispatchTimeForTesting(ms); }
    std::string File() const { return (Dir / "VEXO.LOG").string(); }

    fs::path Dir;
    TMemoryDispatcher Disp;
};

// One entry of each kind, each at its own time, compared row for row with dispatch.log; the final
// entry at 12345678 ms checks that a wide time still fits its column.
TEST_F(DispatchLogTest, RowsShowEachEventWithItsTimeAndData) {
    ASSERT_EQ(Disp.InitDispatchLogging(4096), ecOK);
    At(1000);
    Disp.ChangeLengthTrigger(1);
    At(1234);
    Disp.PutString("AB");
    At(2000);
    Disp.Receive("hi\r");
    Disp.DispatchPass();
    At(2500);
    const int timer = Disp.AddTimerTrigger();
    At(2550);
    const int data = Disp.AddDataTrigger("ok", true);
    At(2600);
    const int status = Disp.AddStatusTrigger(stOutBuffFree);
    At(2700);
    Disp.SetTimerTrigger(timer, 18, true);
    At(2800);
    Disp.SetTimerTrigger(timer, 0, false);
    At(2900);
    Disp.RemoveTrigger(status);
    At(3000);
    Disp.AddStringToLog("The quick brown fox jumps over the lazy dog");
    At(3100);
    Disp.AddDispatchEntry(dtTelnet, dstRDo, 0, nullptr, 1);
    At(3200);
    Disp.AddDispatchEntry(dtTelnet, dstCommand, 0, nullptr, 244);
    At(3300);
    Disp.AddDispatchEntry(dtDispatch, dstModemStatus, 1, "1", 0x31);
    At(3400);
    Disp.Receive("xOK");
    Disp.DispatchPass();
    At(3500);
    Disp.RemoveTrigger(data);
    At(12345678);
    Disp.AddStringToLog("late");

    EXPECT_EQ(Disp.DumpDispatchLog(File(), false), ecOK);
    const TDump dump = Split(ReadBytes(File()));
    ASSERT_EQ(dump.Header.size(), 5u);
    EXPECT_EQ(dump.Header[0], "VEXO v4.06");
    // The compiler line depends on the build, so only its prefix is checked; rfind from position 0
    // returning 0 means the line starts with it.
    EXPECT_EQ(dump.Header[1].rfind("Compiler : ", 0), 0u);
    EXPECT_EQ(dump.Header[2], "Operating System : " + KernelAsNT());
    EXPECT_EQ(dump.Header[3], "Device: COM1");
    // The date and time change on every run, so only their shape is matched.
    EXPECT_TRUE(std::regex_match(dump.Header[4], std::regex(R"(Date/time: \d\d/\d\d/\d\d, \d\d:\d\d:\d\d)")))
        << dump.Header[4];
    EXPECT_EQ(dump.Rows, Expected("dispatch.log"));
}

// A 100-byte log, with each entry's stored size in the comments: 36 + 18 = 54 bytes fit, adding 56
// would make 110, so the oldest entry goes whole and 74 remain. An entry as large as the whole
// buffer is refused outright and drops nothing.
TEST_F(DispatchLogTest, OldestEntriesAreDroppedWholeToMakeRoom) {
    ASSERT_EQ(Disp.InitDispatchLogging(100), ecOK);
    At(1);
    Disp.AddStringToLog("first entry, dropped"); // 36 bytes
    At(2);
    Disp.PutString("AB"); // 18
    At(3);
    Disp.AddStringToLog("a user's note stays text in all-hex dump"); // 56: the first must go
    At(4);
    Disp.AddStringToLog(std::string(84, 'z')); // 100 bytes never fit: nothing stored, nothing dropped

    EXPECT_EQ(Disp.DumpDispatchLog(File(), false, true), ecOK);
    EXPECT_EQ(Split(ReadBytes(File())).Rows, Expected("dispatch_evicted.log"));
}

// A 64-byte ring takes 50 entries with 0 to 19 bytes of data each, so it wraps many times; since
// every entry's data is derived from its Value, any entry torn across the end of the ring would
// fail the comparison.
TEST_F(DispatchLogTest, RingKeepsWholeEntriesAcrossItsEnd) {
    TVexDispatchLog log;
    ASSERT_EQ(log.Init(64), ecOK);
    for (DWORD n = 0; n < 50; ++n) {
        const std::string data(n % 20, static_cast<char>('a' + n % 26));
        TDispatchEntryHeader h;
        h.Type = dtUser;
        h.Value = n;
        h.DataLen = static_cast<DWORD>(data.size());
        ASSERT_TRUE(log.PushDLEntry(h, data.data())) << n;
    }
    // What is left are the newest entries, each whole and in order.
    std::vector<DWORD> values;
    TDispatchEntryHeader h;
    std::vector<char> data;
    // The loop runs while PopLastDLEntry returns false; entries come out oldest first, since the
    // values must rise by one and end at 49.
    while (!log.PopLastDLEntry(h, &data)) {
        EXPECT_EQ(h.DataLen, h.Value % 20);
        EXPECT_EQ(std::string(data.begin(), data.end()),
                  std::string(h.Value % 20, static_cast<char>('a' + h.Value % 26)));
        values.push_back(h.Value);
    }
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 49u);
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_EQ(values[i], values[i - 1] + 1);
    EXPECT_TRUE(log.Empty());
}

// Sizes of zero and above MaxSize are refused. Re-initialising after StopDispatchLogging clears
// "gone" but keeps logging stopped, so "not while paused" is dropped and only "kept" appears after
// StartDispatchLogging.
TEST_F(DispatchLogTest, InitKeepsAPresentBufferAndItsState) {
    EXPECT_EQ(Disp.InitDispatchLogging(0), ecBadArgument);
    EXPECT_EQ(Disp.InitDispatchLogging(TVexDispatchLog::MaxSize + 1), ecBadArgument);
    ASSERT_EQ(Disp.InitDispatchLogging(1000), ecOK);
    Disp.AddStringToLog("gone");
    Disp.StopDispatchLogging();
    ASSERT_EQ(Disp.InitDispatchLogging(1000), ecOK) << "clears";
    Disp.AddStringToLog("not while paused");
    Disp.StartDispatchLogging();
    At(5);
    Disp.AddStringToLog("kept");
    EXPECT_EQ(Disp.DumpDispatchLog(File(), false), ecOK);
    // The two column-title lines are skipped so only the single row is compared.
    EXPECT_EQ(Split(ReadBytes(File())).Rows.substr(TitlesSize),
              "0000.005  User                    00000000  kept\r\n");
}

// Dumping an empty log succeeds yet writes no file and ends logging, so a later entry still
// produces no file. A dump that fails to open its file keeps the entries but also turns logging
// off, so the next entry is dropped and the append writes only the "x" stamped at 7 ms.
TEST_F(DispatchLogTest, EmptyLogWritesNoFileAndAFailedOpenKeepsTheLog) {
    ASSERT_EQ(Disp.InitDispatchLogging(1000), ecOK);
    EXPECT_EQ(Disp.DumpDispatchLog(File(), false), ecOK);
    EXPECT_FALSE(fs::exists(File()));
    Disp.AddStringToLog("x");
    EXPECT_FALSE(fs::exists(File())) << "the empty dump ended the log";

    ASSERT_EQ(Disp.InitDispatchLogging(1000), ecOK);
    At(7);
    Disp.AddStringToLog("x");
    EXPECT_EQ(Disp.DumpDispatchLog((Dir / "missing" / "x.log").string(), false), ecPathNotFound);
    Disp.AddStringToLog("not logged: the log is off");
    // The append creates the file, since nothing was written to this path before.
    EXPECT_EQ(Disp.AppendDispatchLog(File(), false), ecOK);
    const std::string rows = Split(ReadBytes(File())).Rows;
    EXPECT_EQ(rows.substr(TitlesSize), "0000.007  User                    00000000  x\r\n");
}

} // namespace

// The service text decides the release name for 95 and 98: " B" at 4.0 and " A " at 4.10 give OSR
// 2, any other text OSR 1. The ME name appears only for the first build value listed, and a
// different build at 4.90 gives the version alone, as does NT 5.2. An unlisted NT major gives
// "WinNT", an unknown platform "Unknown".
TEST(DispatchLogOperatingSystem, NamesTheSystemFromItsVersionInformation) {
    struct TCase {
        DWORD Platform, Major, Minor, Build;
        const char* Service;
        const char* Text;
    };
    const TCase cases[] = {
        {VER_PLATFORM_WIN32s, 3, 11, 0, "x", "Win32s on Windows 3.11 x"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, " B", "Win32 on Windows 95 OSR 2 4.0 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, " C", "Win32 on Windows 95 OSR 1 4.0 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, "", "Win32 on Windows 95 OSR 1 4.0 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, " A ", "Win32 on Windows 98 OSR 2 4.10 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, "", "Win32 on Windows 98 OSR 1 4.10 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045A0BB8, "", "Win32 on Windows ME 4.90 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3001, "", "4.90 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 20, 0, "", "Win32 on Windows 9x4.20 "},
        {VER_PLATFORM_WIN32_NT, 3, 51, 0, "Service Pack 5", "Windows NT 3.5 3.51 Service Pack 5"},
        {VER_PLATFORM_WIN32_NT, 4, 0, 0, "Service Pack 6", "Windows NT 4 4.0 Service Pack 6"},
        {VER_PLATFORM_WIN32_NT, 5, 0, 0, "", "Windows 2000 5.0 "},
        {VER_PLATFORM_WIN32_NT, 5, 1, 0, "Service Pack 2", "Windows XP 5.1 Service Pack 2"},
        {VER_PLATFORM_WIN32_NT, 5, 2, 0, "", "5.2 "},
        {VER_PLATFORM_WIN32_NT, 6, 8, 12, "", "WinNT 6.8 "},
        {7, 1, 2, 0, "x", "Unknown1.2 "},
    };
    for (const TCase& c : cases) {
        OSVERSIONINFO info;
        info.dwPlatformId = c.Platform;
        info.dwMajorVersion = c.Major;
        info.dwMinorVersion = c.Minor;
        info.dwBuildNumber = c.Build;
        // The copy is bounded by the field's size, so a long service text is cut rather than
        // overrunning the structure.
        std::snprintf(info.szCSDVersion, sizeof info.szCSDVersion, "%s", c.Service);
        EXPECT_EQ(DispatchLogOperatingSystem(info), c.Text) << c.Text;
    }
}
