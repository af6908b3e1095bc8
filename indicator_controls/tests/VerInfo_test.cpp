// TvcVerInfo over program files made by the test fixture and over the program's own block.
#include "indicator_controls/Std2.h"

#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/win/Version.h"
#include "tools/testing/PeFixture.h"

#include "support/LedTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

class VerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vexo-verinfo-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        SetProgramVersionInfo({});
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(VerFiles, StringsLanguageAndFlags) {
    const std::string full = Write(
        "full.exe", pe_fixture::Image(pe_fixture::VersionBlock(
                        0x2B, "040904E4",
                        {{"CompanyName", "Example Works"}, {"FileDescription", "A tool"}, {"FileVersion", "1.2.3.4"},
                         {"InternalName", "tool"}, {"LegalCopyright", "(c) nobody"}, {"OriginalFilename", "tool.exe"},
                         {"ProductName", "Tools"}, {"ProductVersion", "1.2"}, {"LegalTrademarks", "none"},
                         {"PrivateBuild", "p"}, {"SpecialBuild", "s"}, {"Comments", "c"}, {"Extra Key", "extra"}},
                        {0x04E40409, 0x04B00407})));
    TvcVerInfo info;
    info.SetVerFile(full);
    EXPECT_TRUE(info.ExistVerInfo());
    const std::pair<std::string, std::string> strings[] = {
        {info.CompanyName(), "Example Works"}, {info.FileDescription(), "A tool"}, {info.FileVersion(), "1.2.3.4"},
        {info.InternalName(), "tool"},         {info.LegalCopyright(), "(c) nobody"},
        {info.OriginalFileName(), "tool.exe"}, {info.ProductName(), "Tools"},    {info.ProductVersion(), "1.2"},
        {info.LegalTrademarks(), "none"},      {info.PrivateBuild(), "p"},       {info.SpecialBuild(), "s"},
        {info.Comments(), "c"},                {info.GetNonStandardString("extra key"), "extra"},
        {info.GetNonStandardString("Missing"), ""},
        {info.LocaleID(), "0409"},             {info.CodePage(), "04e4"},        {info.Language(), "English (United States)"},
    };
    for (const auto& [got, expected] : strings) EXPECT_EQ(got, expected);
    // 0x2B: bits 0, 1, 3 and 5.
    EXPECT_TRUE(info.IS_DEBUG());
    EXPECT_TRUE(info.IS_PRERELEASE());
    EXPECT_FALSE(info.IS_PATCHED());
    EXPECT_TRUE(info.IS_PRIVATEBUILD());
    EXPECT_FALSE(info.IS_INFOINFERRED());
    EXPECT_TRUE(info.IS_SPECIALBUILD());

    // Without a translation entry the strings are not reached; the flags still are.
    const std::string bare = Write("bare.exe", pe_fixture::Image(pe_fixture::VersionBlock(
                                                   0x04, "040904E4", {{"CompanyName", "Hidden"}}, {})));
    info.SetVerFile(bare);
    EXPECT_TRUE(info.ExistVerInfo());
    EXPECT_EQ(info.CompanyName(), "");
    EXPECT_EQ(info.LocaleID(), "");
    EXPECT_EQ(info.CodePage(), "");
    EXPECT_EQ(info.Language(), "");
    EXPECT_TRUE(info.IS_PATCHED());

    // A file without version information clears everything.
    for (const std::string& none : {Write("plain.txt", "text\n"), (dir_ / "missing.exe").string()}) {
        info.SetVerFile(full);
        info.SetVerFile(none);
        EXPECT_FALSE(info.ExistVerInfo()) << none;
        EXPECT_EQ(info.CompanyName(), "") << none;
        EXPECT_EQ(info.LocaleID(), "") << none;
        EXPECT_FALSE(info.IS_DEBUG()) << none;
    }
}

// A string node typed binary, its value unterminated and the last bytes of the block: the text
// read from it must not run past the block (ASan sees it when it does).
TEST_F(VerFiles, AStringNodeOfAnyTypeEndsInsideTheBlock) {
    using pe_fixture::Node;
    auto image = [](std::vector<Node> strings) {
        Node root{"VS_VERSION_INFO", false, pe_fixture::Fixed(0), {}};
        std::string translation;
        pe_fixture::Put32(translation, 0, 0x04E40409);
        root.children.push_back(Node{"VarFileInfo", false, "", {Node{"Translation", false, translation, {}}}});
        root.children.push_back(Node{"StringFileInfo", false, "", {Node{"040904E4", false, "", std::move(strings)}}});
        return pe_fixture::Image(pe_fixture::Bytes(root));
    };
    TvcVerInfo info;
    info.SetVerFile(Write("binary-last.exe", image({{"ProductName", true, "Tools", {}},
                                                    {"CompanyName", false, "Vexo Works Ltd", {}}})));
    ASSERT_TRUE(info.ExistVerInfo());
    EXPECT_EQ(info.ProductName(), "Tools");
    EXPECT_EQ(info.CompanyName(), "");
    // A binary node whose bytes hold a terminator reads up to it.
    info.SetVerFile(Write("binary-ended.exe", image({{"CompanyName", false, std::string("Works\0", 6), {}}})));
    EXPECT_EQ(info.CompanyName(), "Works");
}

TEST_F(VerFiles, EmptyVerFileReadsTheProgramsOwnBlock) {
    VS_FIXEDFILEINFO fixed;
    fixed.dwFileFlags = 0x10;
    SetProgramVersionInfo(BuildVersionInfo(fixed, {{"041D04E4", {{"ProductName", "Own"}}}}, {0x04E4041D}));
    TvcVerInfo info;
    info.SetVerFile("");
    EXPECT_EQ(info.ProductName(), "Own");
    EXPECT_EQ(info.LocaleID(), "041d");
    EXPECT_EQ(info.Language(), "Swedish");
    EXPECT_TRUE(info.IS_INFOINFERRED());

    info.SetVerFile(Write("plain.txt", "text\n"));
    EXPECT_FALSE(info.ExistVerInfo());
    info.SetVerFile("");
    EXPECT_EQ(info.ProductName(), "Own");
    // The program's own file named by its path is the program's block too.
    info.SetVerFile(Application->ExeName());
    EXPECT_EQ(info.ProductName(), "Own");
    // A file that only bears the program's name, in any letter case, is not the program: a text file
    // clears every value, and so does a missing one.
    std::string name = std::filesystem::path(Application->ExeName()).filename().string();
    for (const std::string& file : {Write(name, "text\n"), Write(UpperCase(name), "text\n"),
                                    (dir_ / "missing" / name).string()}) {
        info.SetVerFile("");
        ASSERT_TRUE(info.ExistVerInfo());
        info.SetVerFile(file);
        EXPECT_FALSE(info.ExistVerInfo()) << file;
        EXPECT_EQ(info.ProductName(), "") << file;
        EXPECT_EQ(info.LocaleID(), "") << file;
        EXPECT_FALSE(info.IS_INFOINFERRED()) << file;
    }
}

// Made in code at run time it reads nothing until VerFile is set or its owner has been loaded; in
// the designer it reads at once.
TEST_F(VerFiles, TheFileIsReadAfterLoadingOrWhenNamed) {
    VS_FIXEDFILEINFO fixed;
    SetProgramVersionInfo(BuildVersionInfo(fixed, {{"040904E4", {{"ProductName", "Own"}}}}, {0x04E40409}));

    TvcVerInfo made;
    EXPECT_FALSE(made.ExistVerInfo());
    EXPECT_EQ(made.ProductName(), "");
    made.SetVerFile("");
    EXPECT_TRUE(made.ExistVerInfo());
    EXPECT_EQ(made.ProductName(), "Own");

    TComponent owner(nullptr);
    auto* loaded = new TvcVerInfo(&owner);
    EXPECT_FALSE(loaded->ExistVerInfo());
    owner.BeginLoading();
    owner.EndLoading();
    EXPECT_TRUE(loaded->ExistVerInfo());
    EXPECT_EQ(loaded->ProductName(), "Own");

    TComponent designer(nullptr);
    DesignComponent(&designer);
    auto* designed = new TvcVerInfo(&designer);
    EXPECT_TRUE(designed->ExistVerInfo());
    EXPECT_EQ(designed->ProductName(), "Own");
}

} // namespace
