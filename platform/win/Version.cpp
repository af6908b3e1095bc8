/*
 * Builds version blocks and answers queries on them, in the 4-byte-aligned node layout.
 * AppendVersionNode and BuildVersionInfo write nodes; ReadNode and VerQueryValue walk them,
 * bounding every offset by the enclosing node's end. The program's own block is a process-wide
 * string guarded by programLock and replaced by SetProgramVersionInfo. BlockFor returns that block
 * for the running executable and otherwise extracts one from the file's bytes.
 * GetFileVersionInfoSize and GetFileVersionInfo each call BlockFor separately, so the size and the
 * copy come from two reads.
 */
#include "platform/win/Version.h"

#include "platform/win/Sync.h"
#include "platform/win/Version_p.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stores only the low 16 bits, little-endian, so a node longer than 65535 bytes gets a truncated
// length.
void PutWord(std::string& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Pads relative to the start of out, so a node is aligned in the final block only when out itself
// begins on a 4-byte boundary there.
void Align(std::string& out) {
    while (out.size() % 4) out += '\0';
}

} // namespace

// For example, key "A" with value "x\0" and no children: the 6-byte header, "A\0" to offset 8
// (already aligned), and the value to 10, so length 10 and valueLength 2.
void AppendVersionNode(std::string& out, const std::string& key, const std::string& value, WORD type,
                       const std::string& children) {
    Align(out);
    const std::size_t start = out.size();
    out.append(6, '\0');
    out += key;
    out += '\0';
    Align(out);
    out += value;
    if (!children.empty()) {
        Align(out);
        out += children;
    }
    // The length stops at the last byte and leaves out trailing padding; the next node's Align
    // adds it, and readers skip it with Aligned.
    PutWord(out, start, out.size() - start);
    PutWord(out, start + 2, value.size());
    PutWord(out, start + 4, type);
}

namespace {

struct Node {
    std::string_view key;
    const unsigned char* value = nullptr;
    std::size_t valueLength = 0;
    WORD type = 0;
    std::size_t childStart = 0; // offsets into the enclosing span
    std::size_t end = 0;
};

WORD Word(const unsigned char* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t Aligned(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Reads the node at offset at of base[0, limit); false when it does not fit.
bool ReadNode(const unsigned char* base, std::size_t at, std::size_t limit, Node& node) {
    if (at + 6 > limit) return false;
    const std::size_t length = Word(base + at);
    // A length of at least 6 makes end greater than at, so the sibling walk in VerQueryValue
    // always moves forward.
    if (length < 6 || at + length > limit) return false;
    node.end = at + length;
    node.valueLength = Word(base + at + 2);
    node.type = Word(base + at + 4);
    const std::size_t keyAt = at + 6;
    // The key's terminator is searched for only inside this node, so a key that runs to the node's
    // end is rejected.
    const void* nul = std::memchr(base + keyAt, 0, node.end - keyAt);
    if (!nul) return false;
    const std::size_t keyEnd = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - base);
    node.key = std::string_view(reinterpret_cast<const char*>(base + keyAt), keyEnd - keyAt);
    const std::size_t valueAt = Aligned(keyEnd + 1);
    // Compares by subtraction rather than adding valueAt and valueLength, which cannot overflow.
    if (valueAt > node.end || node.valueLength > node.end - valueAt) return false;
    node.value = base + valueAt;
    // May land past end (end 10, value 8..10 gives childStart 12), which leaves the child loop
    // with nothing to visit.
    node.childStart = Aligned(valueAt + node.valueLength);
    return true;
}

// Folds only ASCII a to z; every other byte must match exactly.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

std::mutex programLock;
std::string& ProgramBlock() {
    // Allocated once and never deleted, so it stays usable while statics are destroyed at exit.
    static auto* block = new std::string;
    return *block;
}

// The block of another file: a Windows program file's version resource. Only regular files of up
// to 64 MiB are read.
bool FileBlock(const char* fileName, std::string& block) {
    struct stat st{};
    // 64 << 20 is 67108864 bytes; directories and other non-regular files fail here.
    if (!fileName || ::stat(fileName, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (64 << 20)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // gcount shrinks the buffer when fewer bytes were read than stat reported.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return VersionBlockFromImage(bytes, block);
}

// The program's own file is known by the file itself, not by its name: the same device and inode
// as the running executable, whatever path (a link, another letter case) names it.
bool IsProgramFile(const char* fileName) {
    struct stat file{}, self{};
    // Stat follows the /proc/self/exe link to the running executable's file.
    if (!fileName || ::stat(fileName, &file) != 0 || ::stat("/proc/self/exe", &self) != 0) return false;
    return file.st_dev == self.st_dev && file.st_ino == self.st_ino;
}

} // namespace

std::string BuildVersionInfo(const VS_FIXEDFILEINFO& fixed, const std::vector<TVersionStringTable>& tables,
                             const std::vector<DWORD>& translations) {
    std::string children;
    if (!tables.empty()) {
        std::string tableNodes;
        for (const TVersionStringTable& t : tables) {
            std::string strings;
            // Appending the terminator makes valueLength count it: "Acme" gives 5.
            for (const auto& [name, text] : t.strings) AppendVersionNode(strings, name, text + '\0', 1, {});
            AppendVersionNode(tableNodes, t.langCodePage, {}, 1, strings);
        }
        AppendVersionNode(children, "StringFileInfo", {}, 1, tableNodes);
    }
    if (!translations.empty()) {
        std::string value;
        for (DWORD t : translations)
            for (int i = 0; i < 4; ++i) value += static_cast<char>((t >> (8 * i)) & 0xFF);
        std::string var;
        AppendVersionNode(var, "Translation", value, 0, {});
        AppendVersionNode(children, "VarFileInfo", {}, 1, var);
    }
    std::string fixedBytes(sizeof fixed, '\0');
    // The structure is copied raw in host byte order, 52 bytes.
    std::memcpy(fixedBytes.data(), &fixed, sizeof fixed);
    std::string block;
    AppendVersionNode(block, "VS_VERSION_INFO", fixedBytes, 0, children);
    return block;
}

void SetProgramVersionInfo(const std::string& block) {
    std::lock_guard<std::mutex> g(programLock);
    ProgramBlock() = block;
}

namespace {

// The block for a file: the program's own, or the one in a Windows program file; false and the
// error when there is none.
bool BlockFor(const char* fileName, std::string& block) {
    {
        // The lock covers both the check and the copy, and it is released before another file is
        // read.
        std::lock_guard<std::mutex> g(programLock);
        if (IsProgramFile(fileName)) {
            block = ProgramBlock();
            if (block.empty()) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return !block.empty();
        }
    }
    struct stat st{};
    // This stat separates a missing file (ERROR_FILE_NOT_FOUND) from every FileBlock failure, such
    // as a directory, an oversized file or a file with no resource, which all give
    // ERROR_RESOURCE_TYPE_NOT_FOUND.
    if (!fileName || ::stat(fileName, &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (!FileBlock(fileName, block)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace

DWORD GetFileVersionInfoSize(const char* fileName, DWORD* handle) {
    if (handle) *handle = 0;
    std::string block;
    if (!BlockFor(fileName, block)) return 0;
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfo(const char* fileName, DWORD, DWORD len, void* data) {
    std::string block;
    if (!data || !BlockFor(fileName, block)) {
        if (!data) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A short buffer is left untouched.
    if (len < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

namespace {

struct LanguageName {
    WORD id;
    const char* name;
};

const LanguageName kLanguages[] = {
    {0x0000, "Language Neutral"},
    {0x0405, "Czech"},
    {0x0406, "Danish"},
    {0x0407, "German (Germany)"},
    {0x0408, "Greek"},
    {0x0409, "English (United States)"},
    {0x040A, "Spanish (Traditional Sort)"},
    {0x040B, "Finnish"},
    {0x040C, "French (France)"},
    {0x040E, "Hungarian"},
    {0x0410, "Italian (Italy)"},
    {0x0411, "Japanese"},
    {0x0412, "Korean"},
    {0x0413, "Dutch (Netherlands)"},
    {0x0414, "Norwegian (Bokmal)"},
    {0x0415, "Polish"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0419, "Russian"},
    {0x041D, "Swedish"},
    {0x041F, "Turkish"},
    {0x0804, "Chinese (PRC)"},
    {0x0807, "German (Switzerland)"},
    {0x0809, "English (United Kingdom)"},
    {0x080C, "French (Belgium)"},
    {0x0813, "Dutch (Belgium)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x0C07, "German (Austria)"},
    {0x0C09, "English (Australia)"},
    {0x0C0A, "Spanish (International Sort)"},
    {0x0C0C, "French (Canada)"},
    {0x1009, "English (Canada)"},
};

} // namespace

DWORD VerLanguageName(DWORD language, char* buffer, DWORD size) {
    const char* name = "Unknown language";
    for (const LanguageName& l : kLanguages)
        if (l.id == language) name = l.name;
    const DWORD n = static_cast<DWORD>(std::strlen(name));
    // With buffer null or size 0 it returns the full length; otherwise "Czech" with size 4 copies
    // "Cze" and returns 3.
    if (!buffer || size == 0) return n;
    const DWORD copied = n < size ? n : size - 1;
    std::memcpy(buffer, name, copied);
    buffer[copied] = '\0';
    return copied;
}

BOOL VerQueryValue(const void* block, const char* subBlock, void** buffer, UINT* len) {
    if (buffer) *buffer = nullptr;
    if (len) *len = 0;
    if (!block || !subBlock) return FALSE;
    const auto* base = static_cast<const unsigned char*>(block);
    // The root's own length bounds everything below it.
    const std::size_t total = Word(base);
    Node node;
    if (!ReadNode(base, 0, total, node)) return FALSE;
    std::string_view path(subBlock);
    // What a string table holds is handed out as text, whatever type its node was given.
    bool inStrings = false, first = true;
    while (true) {
        while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
        if (path.empty()) break;
        const std::size_t sep = path.find('\\');
        const std::string_view key = path.substr(0, sep);
        // The rest of the path keeps its leading separator, which the next pass strips.
        path = sep == std::string_view::npos ? std::string_view() : path.substr(sep);
        bool found = false;
        // Aligned steps over the padding that child.end leaves out.
        for (std::size_t at = node.childStart; at < node.end; at = Aligned(at)) {
            Node child;
            // A malformed sibling ends the query even when the wanted key lies after it.
            if (!ReadNode(base, at, node.end, child)) return FALSE;
            if (SameKey(child.key, key)) {
                node = child;
                found = true;
                break;
            }
            at = child.end;
        }
        if (!found) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        // Only the first key decides, so every node below StringFileInfo counts as text.
        if (first) inStrings = SameKey(key, "StringFileInfo");
        first = false;
    }
    // Nodes with an empty value, such as "\StringFileInfo" itself, give FALSE.
    if (node.valueLength == 0) return FALSE;
    // A text is read as a C string: its terminator must lie inside its value.
    if ((node.type == 1 || inStrings) && !std::memchr(node.value, 0, node.valueLength)) return FALSE;
    if (buffer) *buffer = const_cast<unsigned char*>(node.value);
    if (len) *len = static_cast<UINT>(node.valueLength);
    return TRUE;
}
