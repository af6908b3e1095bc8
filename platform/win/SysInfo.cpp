/*
 * Answers Windows-style system queries from the Linux system underneath. Version numbers are
 * parsed from the kernel release, which tests can replace through a mutex-guarded override. Memory
 * comes from /proc/meminfo, with sysinfo as fallback, and the space of "/" is presented as drive
 * C. Names, time zone, temporary and current directories and the environment come from POSIX
 * calls. Buffer-filling calls share CopyOut, which returns the copied length when the text fits
 * and the needed size otherwise, so callers compare the result with the size they passed. Shutdown
 * and token requests only set an error and fail.
 */
#include "platform/win/SysInfo.h"

#include "platform/win/ConfigDir.h"
#include "platform/win/Sync.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

extern char** environ;

namespace {

// Fields stay 0 when uname fails or the release lacks a number.
struct KernelVersion {
    DWORD major = 0, minor = 0, build = 0;
};

// Function-local statics are built on first call, whatever the order of static initialisation
// across files.
std::mutex& ReleaseOverrideLock() {
    static std::mutex lock;
    return lock;
}
std::optional<std::string>& ReleaseOverride() {
    static std::optional<std::string> release;
    return release;
}

KernelVersion ReadKernelVersion() {
    KernelVersion v;
    std::string release;
    {
        const std::lock_guard<std::mutex> lock(ReleaseOverrideLock());
        // Copied under the lock and parsed after it; an empty override counts as none, so uname is
        // used.
        if (ReleaseOverride()) release = *ReleaseOverride();
    }
    if (release.empty()) {
        utsname u{};
        if (::uname(&u) != 0) return v;
        release = u.release;
    }
    unsigned a = 0, b = 0, c = 0;
    // Numbers that do not parse stay 0: "6.8-rc1" gives 6, 8, 0.
    std::sscanf(release.c_str(), "%u.%u.%u", &a, &b, &c);
    v.major = a;
    v.minor = b;
    v.build = c;
    return v;
}

// Copies text and its terminator when it fits: the length without the terminator; otherwise the
// size needed with it.
DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
    // For "abc" need is 4: a buffer of 4 gets the text and 3 is returned; a buffer of 3 gets
    // nothing and 4 is returned.
    const DWORD need = static_cast<DWORD>(text.size()) + 1;
    if (!buffer || size < need) return need;
    std::memcpy(buffer, text.c_str(), need);
    return need - 1;
}

std::uint64_t MeminfoKb(const std::string& text, const char* key) {
    // The leading newline anchors the key to a line start, so a key cannot match the tail of a
    // longer one.
    const std::size_t at = text.find(std::string("\n") + key + ":");
    if (at == std::string::npos) return 0;
    // Skips newline, key and colon; strtoull skips the spaces and stops at " kB". A missing key
    // gives 0.
    return std::strtoull(text.c_str() + at + std::strlen(key) + 2, nullptr, 10);
}

// True for "C:\", "c:", "C:/", and null (the current drive).
bool IsDriveC(const char* root) {
    if (!root) return true;
    if ((root[0] != 'C' && root[0] != 'c') || root[1] != ':') return false;
    // root[3] is read only once root[2] is a separator, so "C:" is never read past its terminator.
    return root[2] == 0 || ((root[2] == '\\' || root[2] == '/') && root[3] == 0);
}

// avail is f_bavail, the space an unprivileged process may use, not all free blocks.
bool RootSpace(std::uint64_t& size, std::uint64_t& avail, DWORD& blockSize) {
    struct statvfs s{};
    if (::statvfs("/", &s) != 0) return false;
    size = std::uint64_t{s.f_blocks} * s.f_frsize;
    avail = std::uint64_t{s.f_bavail} * s.f_frsize;
    blockSize = static_cast<DWORD>(s.f_frsize);
    return true;
}

} // namespace

BOOL GetVersionEx(OSVERSIONINFO* info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const KernelVersion v = ReadKernelVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

void SetKernelReleaseForTesting(const char* release) {
    const std::lock_guard<std::mutex> lock(ReleaseOverrideLock());
    if (release != nullptr)
        ReleaseOverride() = release;
    else
        ReleaseOverride().reset();
}

DWORD GetVersion() {
    const KernelVersion v = ReadKernelVersion();
    // Release 6.8.12 gives 6 | 8 << 8 | 12 << 16 = 0x000C0806; the 15-bit build mask keeps bit 31
    // clear.
    return (v.major & 0xFF) | (v.minor & 0xFF) << 8 | (v.build & 0x7FFF) << 16;
}

DWORD Win32Platform() {
    return VER_PLATFORM_WIN32_NT;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::ifstream in("/proc/meminfo");
    // An unreadable file leaves just "\n", so every key reads 0 and the sysinfo fallback below
    // runs.
    const std::string text = "\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::uint64_t total = MeminfoKb(text, "MemTotal") * 1024;
    std::uint64_t avail = MeminfoKb(text, "MemAvailable") * 1024;
    const std::uint64_t swapTotal = MeminfoKb(text, "SwapTotal") * 1024;
    const std::uint64_t swapFree = MeminfoKb(text, "SwapFree") * 1024;
    if (total == 0) {
        struct sysinfo si{};
        if (::sysinfo(&si) != 0) return FALSE;
        total = std::uint64_t{si.totalram} * si.mem_unit;
        avail = std::uint64_t{si.freeram} * si.mem_unit;
    }
    // Keeps dwMemoryLoad within 0..100: 16 GiB total with 4 GiB available gives 75.
    if (avail > total) avail = total;
    status->ullTotalPhys = total;
    status->ullAvailPhys = avail;
    status->dwMemoryLoad = total ? static_cast<DWORD>((total - avail) * 100 / total) : 0;
    status->ullTotalPageFile = total + swapTotal;
    status->ullAvailPageFile = avail + swapFree;
    // The address space a 32-bit process of the NT family had: 2 GiB.
    status->ullTotalVirtual = std::uint64_t{1} << 31;
    rlimit as{};
    std::uint64_t virtAvail = status->ullTotalVirtual;
    // A finite RLIMIT_AS below 2 GiB lowers the available figure; the total stays 2 GiB.
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY && as.rlim_cur < virtAvail)
        virtAvail = as.rlim_cur;
    status->ullAvailVirtual = virtAvail;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    // Null is ignored; otherwise every field is zeroed first, so those not set below read 0.
    if (!info) return;
    *info = SYSTEM_INFO{};
    const long page = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell; then 4096 bytes and one processor are assumed.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    info->dwAllocationGranularity = 65536;
#if defined(__i386__) || defined(__x86_64__)
    info->wProcessorArchitecture = 0; // PROCESSOR_ARCHITECTURE_INTEL
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->wProcessorLevel = 6;
#else
    info->wProcessorArchitecture = 0xFFFF; // PROCESSOR_ARCHITECTURE_UNKNOWN
#endif
}

bool ReadTimeStampCounter(std::uint64_t& value) {
#if defined(__i386__) || defined(__x86_64__)
    value = __rdtsc();
    return true;
#else
    value = 0;
    return false;
#endif
}

bool ReadCpuid(std::uint32_t leaf, std::uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid returns 0 for a leaf above the highest the processor supports.
    return __get_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
#else
    (void)leaf;
    return false;
#endif
}

BOOL GetComputerName(char* buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // One byte more than the longest host name, and gethostname gets one less, so the text stays
    // terminated.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const DWORD n = CopyOut(host, buffer, *size);
    // Only a name that did not fit makes CopyOut return at least *size, and then it is the size
    // needed.
    if (n >= *size) {
        *size = n;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    *size = n;
    return TRUE;
}

BOOL GetUserName(char* buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    passwd pw{};
    passwd* found = nullptr;
    char work[4096];
    // The password entry of the effective user comes first; USER is used only when that lookup
    // finds nothing.
    if (::getpwuid_r(::geteuid(), &pw, work, sizeof work, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"); user && *user)
        name = user;
    if (name.empty()) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const DWORD n = CopyOut(name, buffer, *size);
    if (n >= *size) {
        *size = n;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = n + 1;
    return TRUE;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info) {
    if (!info) return TIME_ZONE_ID_INVALID;
    *info = TIME_ZONE_INFORMATION{};
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local)) return TIME_ZONE_ID_INVALID;
    // The standard offset: tm_gmtoff less an hour while daylight-saving time is on.
    long gmtoff = local.tm_gmtoff;
    // A zone at UTC+1 in summer has tm_gmtoff 7200; less 3600 gives 3600 and Bias -60, as in
    // winter.
    if (local.tm_isdst > 0) gmtoff -= 3600;
    info->Bias = static_cast<LONG>(-gmtoff / 60);
    std::snprintf(info->StandardName, sizeof info->StandardName, "%s", tzname[0] ? tzname[0] : "");
    std::snprintf(info->DaylightName, sizeof info->DaylightName, "%s", tzname[1] ? tzname[1] : "");
    info->DaylightBias = daylight ? -60 : 0;
    // A zone with no daylight-saving rule reports UNKNOWN, whatever tm_isdst says.
    if (!daylight) return TIME_ZONE_ID_UNKNOWN;
    return local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
    const std::string dir = VexoConfigDir();
    if (dir.empty()) return 0;
    return CopyOut(dir, buffer, size);
}

UINT GetSystemDirectory(char* buffer, UINT size) {
    return GetWindowsDirectory(buffer, size);
}

DWORD GetTempPath(DWORD size, char* buffer) {
    std::string dir = "/tmp";
    // TMPDIR counts only when it is an absolute path; otherwise /tmp is kept.
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') dir = t;
    if (dir.back() != '/') dir += '/';
    return CopyOut(dir, buffer, size);
}

DWORD GetCurrentDirectory(DWORD size, char* buffer) {
    char work[PATH_MAX];
    // A working directory longer than PATH_MAX, or one that was removed, yields 0.
    if (!::getcwd(work, sizeof work)) return 0;
    return CopyOut(work, buffer, size);
}

UINT GetTempFileName(const char* path, const char* prefix, UINT unique, char* tempFileName) {
    if (!path || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string dir = path;
    // A path ending in either separator gets none added; an empty path leaves the name relative.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    const std::string pre = std::string(prefix ? prefix : "").substr(0, 3);
    auto nameOf = [&](UINT n) {
        char hex[8];
        // Hex without leading zeros: 0x1A2B with "/tmp" and "abcd" gives "/tmp/abc1A2B.tmp", 0xF
        // gives "/tmp/abcF.tmp".
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return dir + pre + hex + ".tmp";
    };
    auto put = [&](const std::string& name) -> bool {
        // The caller's buffer is taken to hold MAX_PATH bytes; a longer name is refused.
        if (name.size() + 1 > MAX_PATH) return false;
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return true;
    };
    // Nothing is created or checked; unique is returned as given, while the name uses only its low
    // 16 bits.
    if (unique != 0) return put(nameOf(unique)) ? unique : 0;
    // Start from the clock and walk on past names in use, as the system does.
    UINT start = static_cast<UINT>(std::time(nullptr) ^ ::getpid()) & 0xFFFF;
    for (UINT i = 0; i < 0x10000; ++i) {
        // 0 would mean failure to the caller, so it is replaced by 1.
        const UINT n = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        const std::string name = nameOf(n);
        // O_EXCL makes creation fail with EEXIST on an existing name, so checking and creating are
        // one step.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (!put(name)) {
                ::unlink(name.c_str());
                return 0;
            }
            return n;
        }
        // Any other error ends the search: EACCES maps to access denied, the rest to file not
        // found.
        if (errno != EEXIST) {
            SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
            return 0;
        }
    }
    return 0;
}

DWORD GetLogicalDriveStrings(DWORD size, char* buffer) {
    static const char drives[] = "C:\\\0";
    // Five bytes: the three of "C:\", the written zero and the implicit one; success returns 4.
    const DWORD n = sizeof drives; // with both terminators
    if (!buffer || size < n) return n;
    std::memcpy(buffer, drives, n);
    return n - 1;
}

UINT GetDriveType(const char* rootPath) {
    return IsDriveC(rootPath) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

BOOL GetDiskFreeSpace(const char* rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                      DWORD* freeClusters, DWORD* totalClusters) {
    std::uint64_t size = 0, avail = 0;
    DWORD block = 0;
    if (!IsDriveC(rootPath) || !RootSpace(size, avail, block) || block == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const DWORD sector = 512;
    // A 4096-byte block gives 8 sectors per cluster; a block below 512 bytes counts as one sector.
    const DWORD perCluster = block >= sector ? block / sector : 1;
    const std::uint64_t cluster = std::uint64_t{perCluster} * sector;
    // Counts beyond a DWORD are reported as 0xFFFFFFFF.
    auto clip = [](std::uint64_t v) { return static_cast<DWORD>(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v); };
    if (sectorsPerCluster) *sectorsPerCluster = perCluster;
    if (bytesPerSector) *bytesPerSector = sector;
    if (freeClusters) *freeClusters = clip(avail / cluster);
    if (totalClusters) *totalClusters = clip(size / cluster);
    return TRUE;
}

std::int64_t DiskSize(BYTE drive) {
    std::uint64_t size = 0, avail = 0;
    DWORD block = 0;
    // Only drive 0 (current) and 3 (C) exist; all others give -1.
    if ((drive != 0 && drive != 3) || !RootSpace(size, avail, block)) return -1;
    return static_cast<std::int64_t>(size);
}

std::int64_t DiskFree(BYTE drive) {
    std::uint64_t size = 0, avail = 0;
    DWORD block = 0;
    if ((drive != 0 && drive != 3) || !RootSpace(size, avail, block)) return -1;
    return static_cast<std::int64_t>(avail);
}

char* GetEnvironmentStrings() {
    std::string block;
    // With no variables the block is just its terminating zeros.
    for (char** e = environ; e && *e; ++e) {
        block += *e;
        block += '\0';
    }
    block += '\0';
    // malloc pairs with the free in FreeEnvironmentStrings; the extra byte holds one more zero.
    char* out = static_cast<char*>(std::malloc(block.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, block.data(), block.size());
    out[block.size()] = 0;
    return out;
}

BOOL FreeEnvironmentStrings(char* block) {
    std::free(block);
    return TRUE;
}

BOOL ExitWindowsEx(UINT, DWORD) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

BOOL OpenProcessToken(HANDLE, DWORD, HANDLE* token) {
    if (token) *token = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

HANDLE GetCurrentProcess() {
    return -1; // the pseudo handle
}


BOOL SetEnvironmentVariableA(const char* name, const char* value) {
    if (!name || !*name || std::strchr(name, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null value removes the variable; any failure is reported as out of memory.
    if ((value ? ::setenv(name, value, 1) : ::unsetenv(name)) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}
