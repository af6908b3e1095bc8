/*
 * Keeps the dispatch log as a fixed-size byte ring of records, each a packed header followed by
 * its data, and writes it out as a text dump. Init allocates the ring. PushDLEntry appends a
 * record, evicting the oldest ones until it fits, and PopLastDLEntry removes the oldest one, so
 * records leave in the order they arrived. Dump writes a banner, then pops every record and
 * formats it with WriteEntry. Head is where the next byte goes, Tail is the oldest byte, and
 * FreeBytes is the room left between them.
 */
#include "communications/VxDispatchLog.h"

#include "communications/VxErrors.h"
#include "communications/VxExcept.h"
#include "communications/VxMisc.h"
#include "communications/VxTrace.h"
#include "platform/rtl/Dates.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Message numbers of the dump's fixed texts.
constexpr int msgTypeNames = 15001;
constexpr int msgSubTypeNames = 15100;
constexpr int msgColumnTitles = 15501;
constexpr int msgColumnRule = 15502;
constexpr int msgModemBitNames = 15601;
constexpr int msgTelnetOptions = 15700;
// Telnet option names exist only for 0 through 42; a larger Value prints as "[]".
constexpr DWORD LastTelnetOption = 42;

// Data wraps so that no line passes column 78; DataColumn is the 1-based column where data starts
// after the fixed fields, which take 44 characters at their set widths.
constexpr int LineWidth = 78;
constexpr int DataColumn = 45;

// Status trigger types as the dump names them.
const char* const StatusTypeNames[] = {"(Not active)",         "(Modem status)",       "(Line status)",
                                       "(Output buffer free)", "(Output buffer used)", "(Output sent)"};

// Stores V least significant byte first: 0x01020304 becomes 04 03 02 01.
void PutLE(unsigned char* To, DWORD V) {
    for (int i = 0; i < 4; ++i) To[i] = static_cast<unsigned char>(V >> (8 * i));
}

// Reads from the highest byte down, so each shift moves the bytes already read up one place.
DWORD GetLE(const unsigned char* From) {
    DWORD v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | From[i];
    return v;
}

// Seconds with milliseconds, at least four integer digits: 1234 ms is "0001.234".
std::string TimeText(DWORD Ms) {
    // The value is zero-padded to seven digits, so the last three are always the milliseconds;
    // 12345678 ms has eight digits and becomes "12345.678".
    std::string t = Format("%07.7d", {Ms});
    t.insert(t.size() - 3, ".");
    return t;
}

void WriteEntry(TextFile& F, const TDispatchEntryHeader& H, const std::vector<char>& Data, bool InHex,
                bool AllHex) {
    const std::string subType =
        H.SubType == dstNone ? std::string() : VexoLoadStr(msgSubTypeNames + H.SubType);
    // The fixed fields are time, type name, subtype name (blank for dstNone) and Value in eight
    // hex digits.
    Write(F, Format("%8s  %-8s  %-12s  %08.8x  ",
                    {TimeText(H.Time), VexoLoadStr(msgTypeNames + H.Type), subType, H.Value}));
    if (Data.empty()) {
        // A Telnet record without data names its option from Value.
        if (H.Type == dtTelnet)
            Write(F, H.Value <= LastTelnetOption
                         ? "[" + VexoLoadStr(msgTelnetOptions + static_cast<int>(H.Value)) + "]"
                         : std::string("[]"));
    } else if ((H.Type == dtTriggerAlloc || H.Type == dtTriggerDispose) && H.SubType == dstStatusTrigger &&
               static_cast<unsigned char>(Data[0]) <= 5) {
        // The trigger type is the first data byte; bytes above 5 fall through to the general byte
        // dump.
        Write(F, StatusTypeNames[static_cast<unsigned char>(Data[0])]);
    } else {
        // A user's note is text even when everything else is shown in hex.
        const bool allHex = AllHex && H.Type != dtUser;
        int column = DataColumn;
        for (char c : Data) {
            const std::string item = TraceItem(c, InHex, allHex);
            const int width = static_cast<int>(item.size());
            // An item that would pass LineWidth starts a new line, indented 44 spaces so that it
            // begins at DataColumn. With column 76 and a 4-character item, 80 > 78, so it wraps
            // and column becomes 49.
            if (column + width > LineWidth) {
                Writeln(F);
                Write(F, std::string(DataColumn - 1, ' '));
                column = DataColumn + width;
            } else {
                column += width;
            }
            Write(F, item);
        }
        // After the bytes, each set bit in Value's low eight bits adds its name.
        if (H.SubType == dstModemStatus) {
            std::string names;
            for (int bit = 0; bit < 8; ++bit)
                if ((H.Value & (1u << bit)) != 0) names += VexoLoadStr(msgModemBitNames + bit);
            Write(F, "(" + Trim(names) + ")");
        }
    }
    Writeln(F);
}

} // namespace

// The version literal is pasted onto the prefix at compile time.
std::string DispatchLogCompiler() {
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "C++";
#endif
}

std::string DispatchLogOperatingSystem(const OSVERSIONINFO& Info) {
    const std::string service = Info.szCSDVersion;
    // The second character of the service text tells the 9x releases apart (" B", " A ").
    const std::string release = service.size() > 1 ? Trim(service.substr(1, 1)) : std::string();
    std::string name;
    switch (Info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        name = "Win32s on Windows ";
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        switch (Info.dwMinorVersion) {
        case 0:
            name = release == "B" ? "Win32 on Windows 95 OSR 2 " : "Win32 on Windows 95 OSR 1 ";
            break;
        case 10:
            name = release == "A" ? "Win32 on Windows 98 OSR 2 " : "Win32 on Windows 98 OSR 1 ";
            break;
        case 90:
            // Only one exact build number is named; any other minor version 90 leaves the name
            // empty, so only the version digits follow.
            if (Info.dwBuildNumber == 0x045A0BB8) name = "Win32 on Windows ME ";
            break;
        default:
            name = "Win32 on Windows 9x";
            break;
        }
        break;
    case VER_PLATFORM_WIN32_NT:
        switch (Info.dwMajorVersion) {
        case 3:
            name = "Windows NT 3.5 ";
            break;
        case 4:
            name = "Windows NT 4 ";
            break;
        case 5:
            if (Info.dwMinorVersion == 0) name = "Windows 2000 ";
            if (Info.dwMinorVersion == 1) name = "Windows XP ";
            break;
        default:
            name = "WinNT ";
            break;
        }
        break;
    default:
        name = "Unknown";
        break;
    }
    // The version digits are always added, e.g. "Windows XP 5.1 ". The service text follows only
    // for Win32s and NT.
    name += IntToStr(Info.dwMajorVersion) + "." + IntToStr(Info.dwMinorVersion) + " ";
    if (Info.dwPlatformId == VER_PLATFORM_WIN32s || Info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        name += service;
    return name;
}

std::string DispatchLogOperatingSystem() {
    OSVERSIONINFO info;
    if (!GetVersionEx(&info)) return "Unknown";
    return DispatchLogOperatingSystem(info);
}

int TVexDispatchLog::Init(DWORD NewSize) {
    // Once allocated, the ring keeps its size: a later Init only empties it and ignores NewSize,
    // even an invalid one.
    if (Buffer) {
        Clear();
        return ecOK;
    }
    if (NewSize == 0 || NewSize > MaxSize) return ecBadArgument;
    // The nothrow new yields null instead of throwing, which becomes ecOutOfMemory.
    Buffer.reset(new (std::nothrow) char[NewSize]);
    if (!Buffer) return ecOutOfMemory;
    Size = NewSize;
    Clear();
    return ecOK;
}

void TVexDispatchLog::Clear() {
    Head = 0;
    Tail = 0;
    FreeBytes = Size;
}

void TVexDispatchLog::Abort() {
    // With Size and FreeBytes at zero, PushDLEntry refuses records until Init allocates again.
    Buffer.reset();
    Size = 0;
    Clear();
}

void TVexDispatchLog::PutBytes(const void* From, DWORD Count) {
    if (Count == 0) return;
    const auto* from = static_cast<const char*>(From);
    // The caller must make room first. The copy splits at the ring's end: with Size 100, Head 95
    // and Count 16, 5 bytes go to the end and 11 to the start, leaving Head at 11. The second copy
    // is empty when there is no wrap.
    const DWORD first = std::min(Count, Size - Head);
    std::memcpy(Buffer.get() + Head, from, first);
    std::memcpy(Buffer.get(), from + first, Count - first);
    Head = (Head + Count) % Size;
    FreeBytes -= Count;
}

void TVexDispatchLog::GetBytes(void* To, DWORD Count) {
    if (Count == 0) return;
    auto* to = static_cast<char*>(To);
    // Mirrors PutBytes, moving Tail forward and giving the bytes back to FreeBytes.
    const DWORD first = std::min(Count, Size - Tail);
    std::memcpy(to, Buffer.get() + Tail, first);
    std::memcpy(to + first, Buffer.get(), Count - first);
    Tail = (Tail + Count) % Size;
    FreeBytes += Count;
}

bool TVexDispatchLog::PushDLEntry(const TDispatchEntryHeader& Header, const void* Data) {
    if (!Buffer || (Header.DataLen > 0 && Data == nullptr)) return false;
    // The sum is computed in 64 bits so a huge DataLen cannot wrap. A record as large as the whole
    // ring is refused too.
    const std::uint64_t length = std::uint64_t{HeaderSize} + Header.DataLen;
    if (length >= Size) return false;
    TDispatchEntryHeader oldest;
    // PopLastDLEntry returns true once the ring is empty, which ends the loop; because length <
    // Size, an empty ring always has room.
    while (FreeBytes < length)
        if (PopLastDLEntry(oldest, nullptr)) break;
    // Layout: type, subtype and two zero bytes, then Time, Value and DataLen little-endian at
    // offsets 4, 8 and 12.
    unsigned char bytes[HeaderSize] = {Header.Type, Header.SubType, 0, 0};
    PutLE(bytes + 4, Header.Time);
    PutLE(bytes + 8, Header.Value);
    PutLE(bytes + 12, Header.DataLen);
    PutBytes(bytes, HeaderSize);
    if (Header.DataLen > 0) PutBytes(Data, Header.DataLen);
    return true;
}

// Returns false after removing a record, and true when there was none: no buffer, an empty ring or
// a damaged one. A null Data discards the record's data.
bool TVexDispatchLog::PopLastDLEntry(TDispatchEntryHeader& Header, std::vector<char>* Data) {
    if (!Buffer || FreeBytes == Size) return true;
    if (Size - FreeBytes < HeaderSize) {
        Clear(); // only whole entries are ever stored: the ring is damaged
        return true;
    }
    unsigned char bytes[HeaderSize];
    GetBytes(bytes, HeaderSize);
    Header.Type = bytes[0];
    Header.SubType = bytes[1];
    Header.Time = GetLE(bytes + 4);
    Header.Value = GetLE(bytes + 8);
    Header.DataLen = GetLE(bytes + 12);
    // After the header is taken, Size - FreeBytes is what remains, so a larger DataLen cannot be
    // valid; the ring is emptied and reported as empty.
    if (Header.DataLen > Size - FreeBytes) {
        Clear();
        return true;
    }
    if (Data != nullptr) {
        Data->resize(Header.DataLen);
        GetBytes(Data->data(), Header.DataLen);
    } else {
        // Skips the data without copying it, using the same wrap as GetBytes.
        Tail = (Tail + Header.DataLen) % Size;
        FreeBytes += Header.DataLen;
    }
    return false;
}

int TVexDispatchLog::Dump(const std::string& FileName, bool AppendTo, bool InHex, bool AllHex,
                          const std::string& DeviceName, bool& FileOpened) {
    TextFile f;
    // FileOpened lets the caller tell a failed open from a failure when closing.
    FileOpened = false;
    const int code = OpenDumpFile(f, FileName, AppendTo);
    if (code != 0) return code;
    FileOpened = true;
    Writeln(f, std::string("VEXO ") + VxVersionText());
    Writeln(f, "Compiler : " + DispatchLogCompiler());
    Writeln(f, "Operating System : " + DispatchLogOperatingSystem());
    Writeln(f, "Device: " + DeviceName);
    Writeln(f, "Date/time: " + FormatDateTime("dd/mm/yy, hh:mm:ss", Now()));
    Writeln(f, VexoLoadStr(msgColumnTitles));
    Writeln(f, VexoLoadStr(msgColumnRule));
    TDispatchEntryHeader header;
    std::vector<char> data; // grows to the largest entry's data
    while (!PopLastDLEntry(header, &data)) WriteEntry(f, header, data, InHex, AllHex);
    return CloseDumpFile(f);
}
