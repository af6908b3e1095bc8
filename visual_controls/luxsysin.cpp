/*
 * Reports facts about the running Windows system and the program: platform flags set once at
 * start-up, frame and icon metrics, memory, drives, locale, time zone, registered owner data,
 * version resources and a measured CPU speed. Apart from the start-up flags, each query asks the
 * system afresh on every call and returns a number or a string, falling back to "(Unknown)", an
 * empty string, 0 or 100 when a call fails. GetSystemInfoString is the one dispatcher: it maps
 * each TLuxInfoType to one of these queries, divides numeric results by the caller's divisor and
 * cuts the text to 2047 characters. LuxNCCalcDrawingArea copies a window's styles, rectangle and
 * state into a TLuxNCWindow and passes it to LuxNCCalcDrawingAreaOf, which works out the caption
 * area and its text area from those values alone.
 */
#include "visual_controls/luxsysin.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/System.h"
#include "platform/rtl/Dates.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Registry.h"
#include "platform/ui/WindowQueries.h"
#include "platform/win/Clock.h"
#include "platform/win/Locale.h"
#include "platform/win/Messages.h"
#include "platform/win/Sync.h"
#include "platform/win/SysInfo.h"
#include "platform/win/Version.h"
#include "platform/winsock/Library.h"
#include "visual_controls/Luxprocs.h"

#include <cmath>
#include <cstring>
#include <vector>

// These flags read false until the startUp object below has run during this file's static
// initialization; after that they never change.
bool LuxSIWindows95 = false;
bool LuxSIWindows98 = false;
bool LuxSIWindowsNT = false;
bool LuxSIWindows2000 = false;
bool LuxSIWindowsExtension = false;

namespace {

const char* const SUnknown = "(Unknown)";

OSVERSIONINFO VersionInfo() {
    OSVERSIONINFO info;
    GetVersionEx(&info);
    return info;
}

MEMORYSTATUSEX MemoryStatus() {
    MEMORYSTATUSEX status;
    GlobalMemoryStatusEx(&status);
    return status;
}

// Its single static instance fills the five platform flags once, so later queries read them
// without asking the system again.
struct StartUp {
    StartUp() {
        const DWORD platform = Win32Platform();
        const OSVERSIONINFO v = VersionInfo();
        LuxSIWindows95 = platform == VER_PLATFORM_WIN32_WINDOWS;
        // A minor version above 9 marks the 98 member of the family; LuxSIWindows95 stays true on
        // it, since it tests only the platform.
        LuxSIWindows98 = LuxSIWindows95 && v.dwMinorVersion > 9;
        LuxSIWindowsNT = platform == VER_PLATFORM_WIN32_NT;
        // The low byte of GetVersion is the major version, so an NT platform with a major version
        // of 5 or more counts as 2000.
        LuxSIWindows2000 = LuxSIWindowsNT && (GetVersion() & 0xFF) > 4;
        // The 95 family would ask for the extension; every other platform has it.
        LuxSIWindowsExtension = !LuxSIWindows95;
    }
} startUp;

// The library is loaded and freed again on every call. Without the library or its export the
// result is 100; otherwise it is whatever the export returns for which (the callers below pass 0,
// 1 and 2).
int FreeResources(int which) {
    const HMODULE lib = LoadLibrary("RSRC32.DLL");
    if (!lib) return 100;
    int result = 100;
    using TGetFree = int (*)(int);
    if (FARPROC proc = GetProcAddress(lib, "_MyGetFreeSystemResources32@4"))
        result = reinterpret_cast<TGetFree>(proc)(which);
    FreeLibrary(lib);
    return result;
}

std::string RegisteredValue(const char* name) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key path follows the NT flag, so the same value name is looked up under the NT branch or
    // the plain Windows branch.
    const std::string key =
        std::string("\\SOFTWARE\\Microsoft\\") + (LuxSIWindowsNT ? "Windows NT" : "Windows") + "\\CurrentVersion";
    // "(Unknown)" only when the key cannot be opened; a missing value yields whatever ReadString
    // returns.
    if (!reg.OpenKey(key, false)) return SUnknown;
    return reg.ReadString(name);
}

std::string ProgramFileName() {
    // An empty name when no Application object exists.
    return Application ? Application->ExeName() : std::string();
}

// Signed 64-bit division by the divisor as given (a negative one gives a negative value); only 0
// counts as 1.
std::int64_t Divided(std::uint64_t value, int divisor) {
    // Integer division truncates toward zero: Divided(10000000, 1024) gives 9765 and Divided(5,
    // -2) gives -2.
    return static_cast<std::int64_t>(value) / (divisor == 0 ? 1 : divisor);
}

std::string OnOff(bool on) {
    return on ? "On" : "Off";
}

// Indexed by TLuxVersionInfoType, so its order has to match itProgCompany through itProgComments,
// which GetSystemInfoString maps onto indexes 0 to 6.
const char* const kVersionNames[] = {"CompanyName",    "ProductName",     "ProductVersion", "LegalCopyright",
                                     "LegalTrademark", "FileDescription", "Comments"};

// Indexed by TLuxInfoType from 0 to itCPUSpeed, so adding or moving an enum value means the same
// change here.
const char* const kInfoLabels[] = {"Username",
                                   "Windows directory",
                                   "Current directory",
                                   "Free space on current disk",
                                   "Disk size of current Disk",
                                   "System directory",
                                   "Registered owner",
                                   "Registered company",
                                   "Version",
                                   "Colordepth (in bits)",
                                   "Screensaver delay",
                                   "Memory size",
                                   "Free system resources",
                                   "Free GDI resources",
                                   "Free user resources",
                                   "Computername",
                                   "Major version",
                                   "Build",
                                   "Memory loaded",
                                   "Memory free",
                                   "Free memory pages",
                                   "Total memory pages",
                                   "Free virtual memory",
                                   "Total virtual memory",
                                   "Platform ID",
                                   "Platform",
                                   "Number of processors",
                                   "Processor",
                                   "Temp path",
                                   "DOS version",
                                   "NumLock",
                                   "CapsLock",
                                   "ScrollLock",
                                   "Date and time",
                                   "CompanyName",
                                   "ProductName",
                                   "ProductVersion",
                                   "LegalCopyright",
                                   "LegalTrademark",
                                   "FileDescription",
                                   "Comments",
                                   "CPU Speed"};

// LuxGetLocalInfo turns an index from 0 to 27 into one of these locale types.
const LCTYPE kLocaleTypes[28] = {
    LOCALE_ICALENDARTYPE, LOCALE_ICURRDIGITS,    LOCALE_ICURRENCY,       LOCALE_IDIGITS,
    LOCALE_IFIRSTDAYOFWEEK, LOCALE_IFIRSTWEEKOFYEAR, LOCALE_ILZERO,        LOCALE_IMEASURE,
    LOCALE_INEGCURR,      LOCALE_INEGNUMBER,     LOCALE_ITIME,           LOCALE_S1159,
    LOCALE_S2359,         LOCALE_SCURRENCY,      LOCALE_SDATE,           LOCALE_SDECIMAL,
    LOCALE_SGROUPING,     LOCALE_SLIST,          LOCALE_SLONGDATE,       LOCALE_SMONDECIMALSEP,
    LOCALE_SMONGROUPING,  LOCALE_SMONTHOUSANDSEP, LOCALE_SNEGATIVESIGN,  LOCALE_SPOSITIVESIGN,
    LOCALE_SSHORTDATE,    LOCALE_STHOUSAND,      LOCALE_STIME,           LOCALE_STIMEFORMAT};

} // namespace

// --- Window-frame metrics ---------------------------------------------------------------------------

int LuxNCBITMAPWIDTH() { return GetSystemMetrics(SM_CXSIZE); }
int LuxNCBITMAPHEIGHT() { return GetSystemMetrics(SM_CYSIZE); }
int LuxNCCAPTIONHEIGHT() { return GetSystemMetrics(SM_CYCAPTION); }
int LuxNCDLGBORDERWIDTH() { return GetSystemMetrics(SM_CXDLGFRAME); }
int LuxNCDLGBORDERHEIGHT() { return GetSystemMetrics(SM_CYDLGFRAME); }
int LuxNCFIXBORDERWIDTH() { return GetSystemMetrics(SM_CXBORDER); }
int LuxNCFIXBORDERHEIGHT() { return GetSystemMetrics(SM_CYBORDER); }
int LuxNCSIZEBORDERWIDTH() { return GetSystemMetrics(SM_CXFRAME); }
int LuxNCSIZEBORDERHEIGHT() { return GetSystemMetrics(SM_CYFRAME); }
// Thin border plus sizing frame less one pixel: with 1 and 4 the result is 4.
int LuxNCBORDERWIDTH() { return GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXFRAME) - 1; }
int LuxNCBORDERHEIGHT() { return GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYFRAME) - 1; }
// Without new-style controls each small metric below falls back to its full-size counterpart.
int LuxNCSMALLCAPTIONHEIGHT() { return NewStyleControls ? GetSystemMetrics(SM_CYSMCAPTION) : LuxNCCAPTIONHEIGHT(); }
int LuxNCSMALLBITMAPWIDTH() { return NewStyleControls ? GetSystemMetrics(SM_CXSMSIZE) : LuxNCBITMAPWIDTH(); }
int LuxNCSMALLBITMAPHEIGHT() { return NewStyleControls ? GetSystemMetrics(SM_CYSMSIZE) : LuxNCBITMAPHEIGHT(); }
int LuxNCCAPTIONICONWIDTH() { return NewStyleControls ? GetSystemMetrics(SM_CXSMICON) : LuxNCBITMAPWIDTH(); }
int LuxNCCAPTIONICONHEIGHT() { return NewStyleControls ? GetSystemMetrics(SM_CYSMICON) : LuxNCBITMAPHEIGHT(); }
int LuxSIIconWidth() { return GetSystemMetrics(SM_CXICON); }
int LuxSIIconHeight() { return GetSystemMetrics(SM_CYICON); }
int LuxSISmallIconWidth() { return GetSystemMetrics(SM_CXSMICON); }
int LuxSISmallIconHeight() { return GetSystemMetrics(SM_CYSMICON); }

// --- System queries ----------------------------------------------------------------------------------

bool LuxSIStretchBltPossible() {
    // A temporary display DC, deleted before returning; false when it cannot be created.
    const HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return false;
    const bool possible = (GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT) != 0;
    DeleteDC(dc);
    return possible;
}

BYTE LuxSIColorDepth() {
    const HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return 0;
    // Planes times bits per pixel, for example 1 × 32 = 32; 0 when no display DC is available.
    const int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    DeleteDC(dc);
    return static_cast<BYTE>(depth);
}

int LuxSIScreenSaverDelay() {
    UINT seconds = 0;
    SystemParametersInfo(SPI_GETSCREENSAVETIMEOUT, 0, &seconds, 0);
    // The timeout comes in seconds and is truncated to whole minutes: 90 seconds gives 1.
    return static_cast<int>(seconds / 60);
}

// The low bit of GetKeyState is the toggle state, so these report whether the lock is on, not
// whether the key is held down.
bool LuxSINumLock() { return (GetKeyState(VK_NUMLOCK) & 0xFF) == 1; }
bool LuxSICapsLock() { return (GetKeyState(VK_CAPITAL) & 0xFF) == 1; }
bool LuxSIScrollLock() { return (GetKeyState(VK_SCROLL) & 0xFF) == 1; }

// Each call takes a new memory snapshot, so two of these read one after another may disagree.
std::uint64_t LuxSIMemTotal() { return MemoryStatus().ullTotalPhys; }
std::uint64_t LuxSIMemFree() { return MemoryStatus().ullAvailPhys; }
std::uint64_t LuxSIMemPageTotal() { return MemoryStatus().ullTotalPageFile; }
std::uint64_t LuxSIMemPageFree() { return MemoryStatus().ullAvailPageFile; }
std::uint64_t LuxSIMemVirtTotal() { return MemoryStatus().ullTotalVirtual; }
std::uint64_t LuxSIMemVirtFree() { return MemoryStatus().ullAvailVirtual; }
// dwMemoryLoad is a percentage from 0 to 100, so it fits a byte.
BYTE LuxSIMemLoaded() { return static_cast<BYTE>(MemoryStatus().dwMemoryLoad); }

WORD LuxSIMajorVersionNr() { return static_cast<WORD>(VersionInfo().dwMajorVersion); }
WORD LuxSIMinorVersionNr() { return static_cast<WORD>(VersionInfo().dwMinorVersion); }
WORD LuxSIBuildNr() { return static_cast<WORD>(VersionInfo().dwBuildNumber); }
// The service-pack text of the version record, not the numeric version.
std::string LuxSIVersionString() { return VersionInfo().szCSDVersion; }

std::string LuxSIVersionStr() {
    const OSVERSIONINFO v = VersionInfo();
    return Format("%d.%d", {static_cast<int>(v.dwMajorVersion), static_cast<int>(v.dwMinorVersion)});
}

double LuxSIVersionNrOf(int major, int minor) {
    const int digits = static_cast<int>(IntToStr(minor).size());
    // The minor number becomes the decimal part by its own digit count: (4, 90) gives 4 + 90/100 =
    // 4.9 and (6, 12) gives 6.12.
    return major + minor / std::pow(10.0, digits);
}

double LuxSIVersionNr() {
    const OSVERSIONINFO v = VersionInfo();
    return LuxSIVersionNrOf(static_cast<int>(v.dwMajorVersion), static_cast<int>(v.dwMinorVersion));
}

// An NT platform whose major version is below 4.
bool LuxSIOLDWindowsNT() { return LuxSIWindowsNT && (GetVersion() & 0xFF) < 4; }
DWORD LuxSIPlatformID() { return Win32Platform(); }

std::string LuxSIPlatformStr() {
    switch (LuxSIPlatformID()) {
    case VER_PLATFORM_WIN32s: return "Win32s";
    // The whole 95 platform family, 98 included, reports this name.
    case VER_PLATFORM_WIN32_WINDOWS: return "Windows 95";
    case VER_PLATFORM_WIN32_NT: return "Windows NT";
    default: return SUnknown;
    }
}

BYTE LuxSIProcessorCount() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return static_cast<BYTE>(si.dwNumberOfProcessors);
}

std::string LuxSIProcessorTypeStrOf(DWORD type) {
    switch (type) {
    case 386: return "Intel 386";
    case 486: return "Intel 486";
    case 586: return "Intel Pentium";
    case 2000:
    case 3000:
    // These codes get the Mips prefix, e.g. 4000 gives "Mips R4000"; any code not listed comes
    // back as its decimal number.
    case 4000: return "Mips R" + IntToStr(type);
    case 21064: return "Alpha 21064";
    default: return IntToStr(type);
    }
}

std::string LuxSIProcessorTypeStr() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return LuxSIProcessorTypeStrOf(si.dwProcessorType);
}

int LuxSIFreeSysRes() { return FreeResources(0); }
int LuxSIFreeGDIRes() { return FreeResources(1); }
int LuxSIFreeUserRes() { return FreeResources(2); }

TLuxDriveInfo LuxSIDriveInfo(const std::string& Drive) {
    TLuxDriveInfo info;
    // Only the first three characters are kept and uppercased, so "d:\data" becomes the root
    // "D:\".
    const std::string root = UpperCase(Drive.substr(0, 3));
    info.DriveType = static_cast<std::int32_t>(GetDriveType(root.c_str()));
    // For an unknown drive or one without a root, only DriveType is filled in; the size fields
    // keep their initial values.
    if (info.DriveType == DRIVE_UNKNOWN || info.DriveType == DRIVE_NO_ROOT_DIR) return info;
    DWORD perCluster = 0, perSector = 0, freeClusters = 0, totalClusters = 0;
    GetDiskFreeSpace(root.c_str(), &perCluster, &perSector, &freeClusters, &totalClusters);
    info.SectorsPerCluster = static_cast<std::int32_t>(perCluster);
    info.BytesPerSector = static_cast<std::int32_t>(perSector);
    // The letter is turned into a drive number with 'A' as 1 and 'C' as 3; an empty root gives 0,
    // the same number the current-disk cases below pass.
    const BYTE number = root.empty() ? 0 : static_cast<BYTE>(static_cast<unsigned char>(root[0]) - 64);
    info.DiskSize = DiskSize(number);
    info.FreeBytes = DiskFree(number);
    return info;
}

void LuxSIDriveList(TStringList* List) {
    if (!List) return;
    List->Clear();
    char buffer[255] = {};
    // The result is a run of null-terminated roots closed by an empty string; a length over 254
    // means the buffer was too small, and the list is then left empty.
    const DWORD n = GetLogicalDriveStrings(254, buffer);
    if (n == 0 || n > 254) return;
    // Each root is cut to its first three characters, such as "C:\".
    for (const char* p = buffer; *p; p += std::strlen(p) + 1) List->Add(std::string(p).substr(0, 3));
}

std::string LuxSIDriveTypeStr(int DriveType) {
    switch (DriveType) {
    case 1: return "no root directory";
    case 2: return "removable";
    case 3: return "fixed drive";
    case 4: return "remote (network) drive";
    case 5: return "CD-ROM";
    case 6: return "ramdisk";
    default: return SUnknown;
    }
}

std::string LuxSITempPath() {
    char path[MAX_PATH + 1] = {};
    // n is the length without the terminator; a path that needs MAX_PATH characters or more gives
    // an empty string.
    const DWORD n = GetTempPath(MAX_PATH, path);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string LuxSITempFile() {
    char name[MAX_PATH + 1] = {};
    // With a unique number of 0 the system picks an unused name and also creates that file on
    // disk, so it exists once this returns.
    if (GetTempFileName(LuxSITempPath().c_str(), "tmp", 0, name) == 0) return {};
    return name;
}

void LuxSIEnvironment(TStringList* List) {
    if (!List) return;
    List->Clear();
    char* block = GetEnvironmentStrings();
    if (!block) return;
    // The block is a series of null-terminated strings ended by an empty one; every string is
    // copied before the block is freed.
    for (const char* p = block; *p; p += std::strlen(p) + 1) List->Add(p);
    FreeEnvironmentStrings(block);
}

std::string LuxSIWindowsDirectory() {
    return LuxWindowsDirectory();
}

std::string LuxSISystemDirectory() {
    return LuxSystemDirectory();
}

std::string LuxSIRegisteredOwner() { return RegisteredValue("RegisteredOwner"); }
std::string LuxSIRegisteredCompany() { return RegisteredValue("RegisteredOrganization"); }

std::string LuxSIComputerName() {
    std::vector<char> buffer(MAX_COMPUTERNAME_LENGTH + 1);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!GetComputerName(buffer.data(), &size)) {
        // A longer name than the system's 15 characters: ask again with the size it needs.
        if (size <= buffer.size()) return SUnknown;
        buffer.resize(size);
        if (!GetComputerName(buffer.data(), &size)) return SUnknown;
    }
    // On success size is the name's length without the terminator.
    return std::string(buffer.data(), size);
}

std::string LuxSIUserName() {
    char buffer[64] = {};
    DWORD size = 63;
    if (!GetUserName(buffer, &size) || size == 0) return SUnknown;
    // On success size includes the terminator, so one is subtracted; a 0 size gives "(Unknown)".
    return std::string(buffer, size - 1);
}

WORD LuxSISystemDefaultLanguageID() { return GetSystemDefaultLangID(); }

std::string LuxSIGetTimeZone() {
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    // The standard-time name, whether or not daylight saving is in effect.
    return tz.StandardName;
}

int LuxSIGetTimeZoneBias() {
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    // Minutes to add to local time to get UTC, so a zone one hour east of UTC gives -60.
    return tz.Bias;
}

HIMAGELIST LuxSISystemIconListHandle(bool Large) {
    return SystemImageList(Large);
}

std::string LuxSIVersionInfo(TLuxVersionInfoType Kind) {
    const std::string file = ProgramFileName();
    DWORD handle = 0;
    // Zero when the file has no version resource (or there is no file name), and the result is
    // then empty.
    const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> buffer(size);
    if (!GetFileVersionInfo(file.c_str(), handle, size, buffer.data())) return {};
    std::string prefix = "\\\\StringFileInfo\\\\040904E4\\\\";
    void* value = nullptr;
    UINT len = 0;
    // When the translation table has at least one entry, its first language and code page, each
    // built from two little-endian bytes and written as four hex digits, replace the default block
    // name.
    if (VerQueryValue(buffer.data(), "\\\\VarFileInfo\\\\Translation", &value, &len) && len >= 4) {
        const auto* t = static_cast<const unsigned char*>(value);
        prefix = "\\\\StringFileInfo\\\\" + IntToHex(t[0] | t[1] << 8, 4) + IntToHex(t[2] | t[3] << 8, 4) + "\\\\";
    }
    // Kind indexes kVersionNames without a range check, so it must be one of the seven
    // TLuxVersionInfoType values.
    if (VerQueryValue(buffer.data(), (prefix + kVersionNames[Kind]).c_str(), &value, &len) && len > 0)
        return static_cast<const char*>(value);
    return {};
}

std::string LuxGetLocalInfo(int Index) {
    // An index outside the table asks for type 0, which no locale answers.
    const LCTYPE type = Index >= 0 && Index < 28 ? kLocaleTypes[Index] : 0;
    return GetLocaleStr(GetThreadLocale(), type, "Hallo");
}

double LuxSIGetCPUSpeed() {
    std::uint64_t start = 0, stop = 0;
    Sleep(10);
    // The first read decides: if the time-stamp counter cannot be read, the speed is 0.
    if (!ReadTimeStampCounter(start)) return 0;
    const std::uint64_t t0 = MonotonicUs();
    Sleep(500);
    ReadTimeStampCounter(stop);
    const std::uint64_t elapsedUs = MonotonicUs() - t0;
    // Counts per microsecond over the time that really passed, in 64 bits.
    return elapsedUs ? static_cast<double>(stop - start) / static_cast<double>(elapsedUs) : 0;
}

std::string LuxSIInfoToString(TLuxInfoType Kind) {
    const int k = static_cast<int>(Kind);
    // Any kind outside 0 to itCPUSpeed gives an empty string instead of reading past the label
    // table.
    if (k < 0 || k > static_cast<int>(itCPUSpeed)) return {};
    return kInfoLabels[k];
}

std::string GetSystemInfoString(TLuxInfoType Kind, int Divisor, const std::string& FormatText) {
    // Every numeric case passes through here, so Divisor scales it: total memory of 8,589,934,592
    // bytes with a divisor of 1048576 gives "8192".
    auto num = [&](std::uint64_t v) { return IntToStr(Divided(v, Divisor)); };
    std::string result;
    switch (Kind) {
    case itUser: result = LuxSIUserName(); break;
    case itWinDir: result = LuxSIWindowsDirectory(); break;
    case itCurrentDir32: result = GetCurrentDir(); break;
    // A negative disk result is clamped to 0 before the unsigned conversion, so a failed query
    // shows "0" rather than a huge number.
    case itCurrentDiskFree32: result = num(static_cast<std::uint64_t>(std::max<std::int64_t>(DiskFree(0), 0))); break;
    case itCurrentDiskSize32: result = num(static_cast<std::uint64_t>(std::max<std::int64_t>(DiskSize(0), 0))); break;
    case itSystemDir: result = LuxSISystemDirectory(); break;
    case itReg_Owner32: result = LuxSIRegisteredOwner(); break;
    case itReg_Company32: result = LuxSIRegisteredCompany(); break;
    case itVersion: result = LuxSIVersionStr(); break;
    case itColorDepth: result = num(LuxSIColorDepth()); break;
    case itScreenSaverDelay: result = num(static_cast<std::uint64_t>(LuxSIScreenSaverDelay())); break;
    case itMemSize: result = num(LuxSIMemTotal()); break;
    case itFreeSysRes: result = num(static_cast<std::uint64_t>(LuxSIFreeSysRes())); break;
    case itFreeGDIRes: result = num(static_cast<std::uint64_t>(LuxSIFreeGDIRes())); break;
    case itFreeUserRes: result = num(static_cast<std::uint64_t>(LuxSIFreeUserRes())); break;
    case itComputerName32: result = LuxSIComputerName(); break;
    case itMajorVerNr32: result = num(LuxSIMajorVersionNr()); break;
    case itBuildNr32: result = num(LuxSIBuildNr()); break;
    case itMemLoaded32: result = num(LuxSIMemLoaded()); break;
    case itMemFree32: result = num(LuxSIMemFree()); break;
    case itMemPageFree32: result = num(LuxSIMemPageFree()); break;
    case itMemPageTotal32: result = num(LuxSIMemPageTotal()); break;
    case itMemVirtFree32: result = num(LuxSIMemVirtFree()); break;
    case itMemVirtTotal32: result = num(LuxSIMemVirtTotal()); break;
    case itPlatformID32: result = num(LuxSIPlatformID()); break;
    case itPlatform32: result = LuxSIPlatformStr(); break;
    case itProcessorCont32: result = num(LuxSIProcessorCount()); break;
    case itProcessor32: result = LuxSIProcessorTypeStr(); break;
    case itTempPath32: result = LuxSITempPath(); break;
    case itDOSVersion: result = "Win32"; break;
    case itNumLock: result = OnOff(LuxSINumLock()); break;
    case itCapsLock: result = OnOff(LuxSICapsLock()); break;
    case itScroll: result = OnOff(LuxSIScrollLock()); break;
    case itCurrentDateTime: result = FormatDateTime(FormatText, Now()); break;
    case itProgCompany:
    case itProgName:
    case itProgVersion:
    case itProgCopyright:
    case itProgTrademark:
    case itProgDescription:
    case itProgComments:
        // This relies on the seven program cases following itProgCompany in the same order as
        // kVersionNames.
        result = LuxSIVersionInfo(static_cast<TLuxVersionInfoType>(Kind - itProgCompany));
        break;
    case itCPUSpeed:
        // CPU speed is divided as a floating-point value, so a divisor of 1000 turns 3000 MHz into
        // "3".
        result = Trim(FloatToStr(LuxSIGetCPUSpeed() / (Divisor == 0 ? 1 : Divisor)));
        break;
    // Unhandled kinds return at once, without the truncation below.
    default: return {};
    }
    // The value was built in a buffer of 2047 characters.
    return result.substr(0, 2047);
}

// --- Caption geometry ----------------------------------------------------------------------------------

void LuxNCCalcDrawingArea(HWND Wnd, TRect& Area, TRect& TextArea, int& Flags) {
    // The live window state is copied into a plain record so that the geometry below depends only
    // on those values.
    TLuxNCWindow w;
    w.Style = static_cast<DWORD>(GetWindowLong(Wnd, GWL_STYLE));
    w.ExStyle = static_cast<DWORD>(GetWindowLong(Wnd, GWL_EXSTYLE));
    RECT r{};
    GetWindowRect(Wnd, &r);
    w.WindowRect = r;
    w.Visible = IsWindow(Wnd) && IsWindowVisible(Wnd);
    w.Iconic = IsIconic(Wnd);
    w.NewStyle = NewStyleControls;
    LuxNCCalcDrawingAreaOf(w, Area, TextArea, Flags);
}

void LuxNCCalcDrawingAreaOf(const TLuxNCWindow& W, TRect& Area, TRect& TextArea, int& Flags) {
    constexpr DWORD kThickFrame = 0x40000, kSysMenu = 0x80000, kMinBox = 0x20000, kMaxBox = 0x10000;
    constexpr DWORD kPopupBorderSysMenu = 0x80880000;
    constexpr DWORD kToolWindow = 0x80, kDlgModalFrame = 0x1, kContextHelp = 0x400;
    const bool newStyle = W.NewStyle;
    const int fixW = LuxNCFIXBORDERWIDTH(), fixH = LuxNCFIXBORDERHEIGHT();
    const bool tool = (W.ExStyle & kToolWindow) != 0;

    // Area starts as a caption strip of the window's full width; cap keeps this uninset strip,
    // which the small-caption and invisible cases reuse.
    Area = TRect(0, 0, W.WindowRect.Width(), LuxNCCAPTIONHEIGHT());
    bool small = false;
    if (tool && newStyle) {
        Area = TRect(0, 0, Area.Right, LuxNCSMALLCAPTIONHEIGHT());
        Flags |= 0x04;
        small = true;
    }
    const TRect cap = Area;

    // Only the first matching frame kind applies: caller flag 0x20 without new styles, then a
    // thick frame, a modal dialog frame, an old-style tool window, and otherwise three thin
    // borders on each side.
    if (!newStyle && (Flags & 0x20)) {
        LuxAdjustRectExt(Area, fixW, fixH, -fixW, -fixW);
    } else if (W.Style & kThickFrame) {
        const int sizeW = LuxNCSIZEBORDERWIDTH(), sizeH = LuxNCSIZEBORDERHEIGHT();
        LuxAdjustRectExt(Area, sizeW, sizeH, -sizeW, sizeH - fixH);
        if (!newStyle) Area.Bottom -= fixW;
    } else if (W.ExStyle & kDlgModalFrame) {
        const int dlgW = LuxNCDLGBORDERWIDTH(), dlgH = LuxNCDLGBORDERHEIGHT();
        LuxAdjustRectExt(Area, dlgW, dlgH, -dlgW, dlgH - fixH);
    } else if (!newStyle && tool) {
        LuxAdjustRectExt(Area, fixW, fixH, -fixW, -fixW);
    } else {
        LuxAdjustRectExt(Area, 3 * fixW, 3 * fixH, -3 * fixW, 2 * fixH);
    }

    if (W.Visible) {
        // Only the low byte of the thin border width is used as the step f.
        const int f = fixW & 0xFF;
        const int b = small ? LuxNCSMALLBITMAPWIDTH() : LuxNCBITMAPWIDTH();
        TRect t = small ? cap : Area;
        if (W.Style & kSysMenu) {
            if (!newStyle)
                t.Right -= 2 * f;
            else if (!W.Iconic)
                t.Right -= 3 * f + b;
            // Any of these cases leaves room for a caption icon and sets flag 0x08.
            const bool icon = ((W.Style & kThickFrame) && !small) || (Flags & 0x20) ||
                              (!newStyle && (W.Style & kPopupBorderSysMenu) == kPopupBorderSysMenu) ||
                              (!newStyle && tool);
            if (icon) {
                Flags |= 0x08;
                if (newStyle) {
                    t.Left += LuxNCCAPTIONICONWIDTH() + LuxNCSIZEBORDERWIDTH();
                    if (!W.Iconic)
                        t.Left += f;
                    else
                        Flags |= 0x10;
                } else {
                    t.Left += LuxNCCAPTIONICONWIDTH() + 2 * f;
                }
            }
            if (W.Style & (kMinBox | kMaxBox)) {
                if (newStyle) {
                    // With new styles both button widths are removed whenever either box is
                    // present; old styles remove one width per box.
                    t.Right -= 2 * b;
                } else {
                    if (W.Style & kMinBox) t.Right -= b;
                    if (W.Style & kMaxBox) t.Right -= b;
                }
            } else if (W.ExStyle & kContextHelp) {
                if (newStyle) t.Right -= f;
                t.Right -= b;
            }
            if (newStyle && tool) {
                t.Left += 4 * f;
                t.Top += 3 * f;
                t.Right -= 2 * f;
            }
        } else {
            t.Left += 2 * f;
            if (!newStyle) {
                t.Right -= f;
                if (W.Style & kMinBox) t.Right -= b;
                if (W.Style & kMaxBox) t.Right -= b;
            }
        }
        // If nothing moved the left edge, the text still gets a 2f margin.
        if (t.Left == Area.Left) t.Left += 2 * f;
        TextArea = t;
    } else {
        TextArea = cap;
    }

    // Flags is read and written: bits are only ever added, never cleared, so a caller's own 0x08
    // or 0x10 also takes effect here and below.
    if (Flags & 0x10) Area.Bottom -= fixH;
    TextArea.Bottom = Area.Bottom;
    // Caller flag 0x01 clips the area's right edge to the text's right edge.
    if (Flags & 0x01) Area.Right = TextArea.Right;
    // With the icon flag and either caller flag 0x02 or old styles, the area starts where the text
    // did, and the text moves right by two thin borders.
    if ((Flags & 0x08) && ((Flags & 0x02) || !newStyle)) {
        Area.Left = TextArea.Left;
        TextArea.Left += 2 * fixW;
    }
}
