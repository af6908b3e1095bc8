#include "platform/win/Version.h"

#include "platform/win/Sync.h"
#include "tools/testing/PeFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

// Builds a block with file version 0x00040006, two string tables (the first holding an empty
// Comments value) and one translation entry, 0x04E40409.
std::string Block() {
    VS_FIXEDFILEINFO fixed;
    fixed.dwFileVersionMS = 0x00040006;
    return BuildVersionInfo(fixed,
                            {{"040904E4", {{"CompanyName", "Vexo"}, {"ProductVersion", "4.06"}, {"Comments", ""}}},
                             {"040704E4", {{"CompanyName", "Vexo GmbH"}}}},
                            {0x04E40409});
}

std::string Query(const std::string& block, const char* path) {
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValue(block.data(), path, &value, &len)) return "<none>";
    return std::string(static_cast<const char*>(value), len);
}

// The block's fixed information; a failed test when the block has none.
VS_FIXEDFILEINFO Fixed(const std::string& block) {
    VS_FIXEDFILEINFO fixed;
    void* value = nullptr;
    UINT len = 0;
    // The path "\\" names the root node, whose value is the fixed information.
    EXPECT_TRUE(VerQueryValue(block.data(), "\\", &value, &len));
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    // Copies only when a value of at least full size came back.
    if (value && len >= sizeof fixed) std::memcpy(&fixed, value, sizeof fixed);
    return fixed;
}

} // namespace

TEST(VerQueryValue, FindsFixedInfoStringsAndTranslation) {
    const std::string block = Block();
    EXPECT_EQ(block.size() % 4, 0u);
    // The first two bytes, read low byte first, hold the block's total length.
    EXPECT_EQ(static_cast<unsigned char>(block[0]) | static_cast<unsigned char>(block[1]) << 8, int(block.size()));
    const VS_FIXEDFILEINFO fixed = Fixed(block);
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00040006u);

    // Keys match without regard to case, and doubled backslashes are accepted. A string value
    // includes its terminating zero, so 4 characters give 5 bytes and an empty value gives one
    // zero byte. Missing keys, a missing table and \VarFileInfo on its own give no value. The
    // translation 0x04E40409 reads back as its four bytes low first: 09 04 E4 04.
    const struct {
        const char* path;
        std::string value;
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\CompanyName", std::string("Vexo", 5)},
        {"\\StringFileInfo\\040904e4\\companyname", std::string("Vexo", 5)},
        {"\\\\StringFileInfo\\\\040904E4\\\\ProductVersion", std::string("4.06", 5)},
        {"\\StringFileInfo\\040704E4\\CompanyName", std::string("Vexo GmbH", 10)},
        {"\\StringFileInfo\\040904E4\\Comments", std::string(1, '\0')},
        {"\\StringFileInfo\\040904E4\\LegalCopyright", "<none>"},
        {"\\StringFileInfo\\041104E4\\CompanyName", "<none>"},
        {"\\VarFileInfo\\Translation", std::string("\x09\x04\xE4\x04", 4)},
        {"\\VarFileInfo", "<none>"},
    };
    // The path is streamed with each failure to tell the cases apart.
    for (const auto& c : cases) EXPECT_EQ(Query(block, c.path), c.value) << c.path;
}

TEST(VerQueryValue, RefusesNodesThatLeaveTheirParent) {
    const std::string good = Block();
    // Every truncation of the root's length, and every corrupt byte, answers without reading past it.
    for (std::size_t cut = 0; cut < good.size(); cut += 2) {
        std::string block = good;
        // Writes cut into the 16-bit root length, low byte first. The result is ignored, because
        // the point is only that the lookup stays inside the block.
        block[0] = static_cast<char>(cut & 0xFF);
        block[1] = static_cast<char>(cut >> 8);
        Query(block, "\\StringFileInfo\\040904E4\\Comments");
    }
    // The block holds a single string value, xyz, whose terminating zero is overwritten below.
    std::string unterminated = BuildVersionInfo({}, {{"040904E4", {{"A", "xyz"}}}}, {});
    const std::size_t at = unterminated.find(std::string("xyz\0", 4));
    ASSERT_NE(at, std::string::npos);
    // at + 3 is the zero after xyz, and replacing it leaves the value without an end.
    unterminated[at + 3] = 'z';
    EXPECT_EQ(Query(unterminated, "\\StringFileInfo\\040904E4\\A"), "<none>");
    // A null block fails.
    EXPECT_FALSE(VerQueryValue(nullptr, "\\", nullptr, nullptr));
}

TEST(GetFileVersionInfo, AnswersTheProgramsOwnBlockOnly) {
    char path[4096];
    // readlink does not add a terminating zero, so one is written at n.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    ASSERT_GT(n, 0);
    path[n] = 0;
    // With an empty block stored, the program reports no version information and sets handle to 0.
    SetProgramVersionInfo({});
    DWORD handle = 5;
    EXPECT_EQ(GetFileVersionInfoSize(path, &handle), 0u);
    EXPECT_EQ(handle, 0u);
    const std::string block = Block();
    SetProgramVersionInfo(block);
    // Once a block is stored, the size matches it and the copy is the same byte for byte.
    ASSERT_EQ(GetFileVersionInfoSize(path, &handle), block.size());
    std::string copy(block.size(), '\0');
    ASSERT_TRUE(GetFileVersionInfo(path, 0, static_cast<DWORD>(copy.size()), copy.data()));
    EXPECT_EQ(copy, block);
    // A 4-byte buffer is smaller than the block, so the copy fails.
    EXPECT_FALSE(GetFileVersionInfo(path, 0, 4, copy.data()));
    // Another program's path is not answered from the stored block.
    EXPECT_EQ(GetFileVersionInfoSize("C:\\WINDOWS\\notepad.exe", &handle), 0u);
    SetProgramVersionInfo({});
}

// The program's own block belongs to the running executable's file, reached by any path; another
// file that only shares its name, in any folder or letter case, is read from disk like every other.
TEST(GetFileVersionInfo, KnowsTheProgramsOwnFileByTheFileNotItsName) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vexo-ownfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string upper = self.filename().string();
    // Builds an upper-case form of the name, to show that a name differing only in case is not
    // taken for the program.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Two decoy files carry the program's name and its upper-case name but hold only text.
    std::ofstream(dir / self.filename()) << "no version here\n";
    std::ofstream(dir / upper) << "no version here\n";
    // A symbolic link to the executable must still reach the stored block.
    std::filesystem::create_symlink(self, dir / "linked");
    // empty becomes the working folder, so the bare file name finds nothing there.
    std::filesystem::create_directories(dir / "empty");
    const std::string block = Block();
    SetProgramVersionInfo(block);

    struct Case {
        std::filesystem::path file;
        DWORD size;
        DWORD error;
    };
    // Only paths that resolve to the executable itself give the stored block's size. A same-named
    // text file gives ERROR_RESOURCE_TYPE_NOT_FOUND, and a path to nothing gives
    // ERROR_FILE_NOT_FOUND.
    const Case cases[] = {
        {self, static_cast<DWORD>(block.size()), 0},
        {dir / "linked", static_cast<DWORD>(block.size()), 0},
        {self.parent_path() / "." / self.filename(), static_cast<DWORD>(block.size()), 0},
        {dir / self.filename(), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {dir / upper, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {dir / "empty" / self.filename(), 0, ERROR_FILE_NOT_FOUND},
        {self.filename(), 0, ERROR_FILE_NOT_FOUND}, // the name alone, where the working folder has none
    };
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The relative-name case is resolved inside the empty folder, and the old working folder is
    // restored afterwards.
    std::filesystem::current_path(dir / "empty");
    for (const Case& c : cases) {
        DWORD handle = 9;
        // Clearing last error first lets the check see the error that each failing call sets.
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSize(c.file.c_str(), &handle), c.size) << c.file;
        if (c.size == 0) {
            EXPECT_EQ(GetLastError(), c.error) << c.file;
        }
        std::string copy(block.size(), '\0');
        // The copy succeeds exactly where the size was nonzero.
        EXPECT_EQ(GetFileVersionInfo(c.file.c_str(), 0, static_cast<DWORD>(copy.size()), copy.data()) != FALSE,
                  c.size != 0)
            << c.file;
    }
    // The working folder is restored before the folder it points into is removed.
    std::filesystem::current_path(cwd);
    SetProgramVersionInfo({});
    std::filesystem::remove_all(dir);
}

// --- Windows program files made by the test fixture ---------------------------------------------------

namespace {

// A fixture block with file flags 0x21, three strings including an empty Comments, and translation
// 0x04E40409, which pe_fixture::Image wraps in a program image.
const std::string kBlock = pe_fixture::VersionBlock(
    0x21, "040904E4", {{"CompanyName", "Example Works"}, {"FileVersion", "1.2.3.4"}, {"Comments", ""}}, {0x04E40409});

TEST(VersionImage, BothHeaderSizesGiveTheBlock) {
    // Both values of plus must give the same block.
    for (bool plus : {false, true}) {
        std::string block;
        ASSERT_TRUE(VersionBlockFromImage(pe_fixture::Image(kBlock, plus), block)) << plus;
        EXPECT_EQ(Query(block, "\\StringFileInfo\\040904e4\\companyname"), std::string("Example Works\0", 14));
        EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\FileVersion"), std::string("1.2.3.4\0", 8));
        EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\Comments"), std::string("\0", 1));
        EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\ProductName"), "<none>");
        EXPECT_EQ(Query(block, "\\VarFileInfo\\Translation"), std::string("\x09\x04\xE4\x04", 4));
        const VS_FIXEDFILEINFO fixed = Fixed(block);
        EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(fixed.dwFileFlags, 0x21u);
        // The fixture fills in the fixed information itself: the flags as passed and this version
        // value.
        EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    }
}

TEST(VersionImage, SpoiltImagesGiveNothing) {
    // l receives the offsets of the image's parts, which the spoilers below use to hit exact
    // fields.
    pe_fixture::Layout l;
    const std::string good = pe_fixture::Image(kBlock, false, &l);
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
    };
    using pe_fixture::Put16;
    using pe_fixture::Put32;
    // Each case damages one field of a copy of the good image and must make extraction fail.
    const Case cases[] = {
        {"not MZ", [](std::string& f) { f[0] = 'Z'; }},
        {"PE header past the end", [](std::string& f) { Put32(f, 0x3C, 0xFFFFFFF0u); }},
        {"no PE signature", [&](std::string& f) { f[l.peHeader] = 'X'; }},
        {"unknown optional header", [&](std::string& f) { Put16(f, l.optionalHeader, 0x107); }},
        {"optional header too short", [&](std::string& f) { Put16(f, l.peHeader + 20, 64); }},
        {"too few directories", [&](std::string& f) { Put32(f, l.optionalHeader + 92, 2); }},
        {"no resource directory", [&](std::string& f) { Put32(f, l.resourceDirectoryEntry, 0); }},
        {"sections past the end", [&](std::string& f) { Put16(f, l.peHeader + 6, 0xFFFF); }},
        {"resources outside every section", [&](std::string& f) { Put32(f, l.resourceDirectoryEntry, 0x9000); }},
        {"resource size beyond the section", [&](std::string& f) { Put32(f, l.resourceDirectoryEntry + 4, 0x100000); }},
        {"section data past the end", [&](std::string& f) { Put32(f, l.sectionTable + 20, 0x7FFFFF00u); }},
        {"huge entry count", [&](std::string& f) { Put16(f, l.resources + 14, 0xFFFF); }},
        {"no version type", [&](std::string& f) { Put32(f, l.typeEntry, 3); }},
        {"subdirectory outside", [&](std::string& f) { Put32(f, l.typeEntry + 4, 0x80FFFFF0u); }},
        {"directory pointing at itself",
         [&](std::string& f) { Put32(f, l.typeEntry + 4, 0x80000000u); }},
        {"leaf where a directory belongs", [&](std::string& f) { Put32(f, l.typeEntry + 4, 0x48); }},
        {"data outside the image", [&](std::string& f) { Put32(f, l.dataEntry, 0x7FFFFFF0u); }},
        {"data longer than the section", [&](std::string& f) { Put32(f, l.dataEntry + 4, 0x10000); }},
        {"block length past its data", [&](std::string& f) { Put16(f, l.block, 0xFFF0); }},
        {"key without an end", [&](std::string& f) { Put16(f, l.block, 20); }},
        {"truncated", [](std::string& f) { f.resize(0x230); }},
    };
    for (const Case& c : cases) {
        std::string image = good;
        c.spoil(image);
        // block starts out non-empty so the test can see that a failure clears it.
        std::string block = "stale";
        EXPECT_FALSE(VersionBlockFromImage(image, block)) << c.what;
        EXPECT_TRUE(block.empty()) << c.what;
    }
    std::string block;
    // The undamaged image still succeeds, so each failure above comes from its own spoiler.
    EXPECT_TRUE(VersionBlockFromImage(good, block));
}

TEST(VersionImage, FilesOnDiskAndLanguageNames) {
    const auto dir = std::filesystem::temp_directory_path() / ("vexo-ver-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string image = pe_fixture::Image(kBlock);
    // The image is written in binary mode so its bytes land on disk unchanged.
    std::ofstream(dir / "tool.exe", std::ios::binary) << image;
    std::ofstream(dir / "plain.txt") << "no version here\n";
    const std::string exe = (dir / "tool.exe").string();

    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSize(exe.c_str(), &handle);
    ASSERT_GT(size, 0u);
    // A successful size query sets handle to 0, overwriting 7.
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfo(exe.c_str(), handle, size, block.data()));
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\CompanyName"), std::string("Example Works\0", 14));
    // A buffer one byte short fails with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(GetFileVersionInfo(exe.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    EXPECT_EQ(GetFileVersionInfoSize((dir / "plain.txt").c_str(), &handle), 0u);
    // A readable file with no version resource gives ERROR_RESOURCE_TYPE_NOT_FOUND, while a
    // missing file gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSize((dir / "missing.exe").c_str(), &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSize(dir.c_str(), &handle), 0u) << "a directory is no program";
    std::filesystem::remove_all(dir);

    struct Case {
        DWORD id;
        DWORD size;
        const char* name;
    };
    // VerLanguageName writes the name for an id and returns its length. An unknown id gets a fixed
    // fallback name. A size of 8 cuts the name to 7 characters plus the terminator, which here is
    // "English".
    for (const Case& c : {Case{0x409, 255, "English (United States)"}, Case{0x407, 255, "German (Germany)"},
                          Case{0, 255, "Language Neutral"}, Case{0x7777, 255, "Unknown language"},
                          Case{0x409, 8, "English"}}) {
        char buffer[255];
        // Filling with 'x' shows that the call itself terminates the result, rather than leftover
        // zeros doing so.
        std::memset(buffer, 'x', sizeof buffer);
        const DWORD n = VerLanguageName(c.id, buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.name) << c.id;
        EXPECT_EQ(n, std::strlen(c.name));
    }
}

} // namespace
