#include "visual_controls/LuxIniCtrl.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/IniFiles.h"
#include "platform/ui/TypInfo.h"
#include "tools/testing/TempHome.h"
#include "visual_controls/Luxclass.h"
#include "visual_controls/Luxlabel.h"
#include "visual_controls/Luxpanel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// An object with a property of each kind the settings store keeps.
class TIniSample : public TPersistent {
public:
    // Published with 10 as its declared default: a write skips 10, and a read of a missing key
    // sets 10.
    int Size = 10;
    // Declared default false: not written while false, and reset to false when its key is missing.
    bool Shown = false;
    // No declared default: written unless 0, and a missing key leaves the field as it is.
    double Ratio = 0;
    // Written unless empty, and a missing key leaves the text as it is.
    std::string Label;
    // Published with a getter only, so the store neither writes nor reads it.
    int ReadOnlyCount = 0;
};

namespace {

// Publishes the fields at static initialisation, so WriteObject and ReadObject can find them by
// name.
const bool kSamplePublished = [] {
    using namespace published;
    PublishProperties<TIniSample>({
        Field<TIniSample>("Size", &TIniSample::Size, 10),
        Field<TIniSample>("Shown", &TIniSample::Shown, false),
        Field<TIniSample>("Ratio", &TIniSample::Ratio),
        Field<TIniSample>("Label", &TIniSample::Label),
        Property<TIniSample>(
            "ReadOnlyCount", [](const TIniSample& s) { return s.ReadOnlyCount; }, nullptr, 0),
    });
    return true;
}();

// Reads the whole file as bytes, so line ends compare as CR LF.
std::string ReadFile(const std::string& path) {
    std::ifstream in(PosixFileName(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins entries with |, so a list and its empty entries compare as one string.
std::string Joined(const TStringList& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) out += (i ? "|" : "") + list.Strings(i);
    return out;
}

class LuxIniCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLuxclass();
        // The title names the program's registry key, \Software\Panel.
        Application->SetTitle("Panel");
    }
    void TearDown() override { DoneLuxclass(); }
    // The store on Target, its INI file (when that is the target) File in the test's home.
    void Use(TLuxIniTarget Target, const std::string& File) {
        store.SetTarget(Target);
        // ppFixed keeps the INI path as given here instead of building one.
        store.IniPrefix = ppFixed;
        store.SetIniFile(home.Path() + "/" + File);
    }
    TempHome home;
    // A store with no owner, whose default target writes to the registry.
    TLuxIniCtrl store{nullptr};
};

} // namespace

TEST_F(LuxIniCtrlTest, SectionMapping) {
    struct Case {
        TLuxIniTarget target;
        bool common, netUser;
        const char* user;
        const char* section;
        std::string mapped;
    };
    const std::string me = store.GetNetUserName();
    // In an INI file without Common, the section gets the user as a prefix: User, or the logged-on
    // name with NetUser. The registry and Common keep the section as it is. "#ROOT" maps to the
    // empty name, the program's own key, only for itAuto, and stays literal in a file.
    const Case cases[] = {
        {itIniFile, true, false, "U", "S", "S"},       {itIniFile, false, false, "U", "S", "U.S"},
        {itIniFile, false, true, "U", "S", me + ".S"}, {itRegistry, false, false, "U", "S", "S"},
        {itAuto, true, false, "", "#ROOT", ""},        {itIniFile, true, false, "", "#ROOT", "#ROOT"},
    };
    for (const Case& c : cases) {
        TLuxIniCtrl s(nullptr);
        s.SetTarget(c.target);
        s.Common = c.common;
        s.SetNetUser(c.netUser);
        if (!c.netUser) s.User = c.user;
        EXPECT_EQ(s.GetSectionName(c.section), c.mapped) << c.section;
        EXPECT_EQ(s.Section(), c.mapped) << "becomes the current section";
        // A blank name means the current section, which falls back to Common when it is empty.
        EXPECT_EQ(s.GetSectionName(" "), c.mapped.empty() ? "Common" : c.mapped) << "blank: the current one";
    }
    TLuxIniCtrl fresh(nullptr);
    // An empty name maps to Common but does not become the current section.
    EXPECT_EQ(fresh.GetSectionName(""), "Common");
    EXPECT_EQ(fresh.Section(), "");
}

TEST_F(LuxIniCtrlTest, NetUserReadFromAStreamTakesTheLoggedOnName) {
    const std::string me = store.GetNetUserName();
    ASSERT_FALSE(me.empty());
    for (const char* stored : {"", "Ann"}) {
        TLuxIniCtrl written(nullptr);
        // NetUser is read before User, so it first takes the logged-on name. A stored non-empty
        // User then replaces it, and an empty one leaves the logged-on name.
        written.SetNetUser(true);
        written.User = stored;
        TMemoryStream stream;
        TWriter(&stream).WriteRootComponent(&written);
        TLuxIniCtrl back(nullptr);
        stream.SetPosition(0);
        TReader(&stream).ReadRootComponent(&back);
        EXPECT_TRUE(back.NetUser());
        EXPECT_EQ(back.User, *stored ? stored : me) << "a stored name is read after it";
    }
    // Outside reading, switching it on always takes the logged-on name.
    TLuxIniCtrl s(nullptr);
    s.User = "Ann";
    s.SetNetUser(true);
    EXPECT_EQ(s.User, me);
}

TEST_F(LuxIniCtrlTest, DefaultsGoToTheApplicationsKeyAndWindowsDirectory) {
    // An empty section is Common under \Software\Panel. "#ROOT" is that key itself, and integers
    // go into the registry as text.
    store.WriteString("", "Name", "x");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Panel\\Common"));
    EXPECT_EQ(reg.ReadString("Name"), "x");
    store.WriteInteger("#ROOT", "Top", 5);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Panel"));
    EXPECT_EQ(reg.ReadString("Top"), "5") << "the key itself";
    EXPECT_EQ(store.ReadInteger("#ROOT", "Top", 0), 5);

    store.SetTarget(itIniFile);
    // The default INI file is the executable's name with .INI, in the directory home.Vexo() gives.
    const std::string exe = ExtractFileName(ChangeFileExt(Application->ExeName(), ".INI"));
    EXPECT_EQ(store.GetIniName(), home.Vexo() + "\\" + exe);
    store.WriteString("S", "k", "v");
    EXPECT_EQ(ReadFile(home.Vexo() + "/" + exe), "[S]\r\nk=v\r\n");
    // SetIniFile adds the .INI extension to a name that has none.
    store.SetIniFile(home.Path() + "/own");
    EXPECT_EQ(store.IniFile(), home.Path() + "/own.INI");
    store.IniPrefix = ppFixed;
    EXPECT_EQ(store.GetIniName(), home.Path() + "/own.INI");
    // With Common off, the user becomes the section's prefix in the file.
    store.Common = false;
    store.User = "Ann";
    store.WriteString("S", "k", "w");
    EXPECT_EQ(ReadFile(home.Path() + "/own.INI"), "[Ann.S]\r\nk=w\r\n");
}

TEST_F(LuxIniCtrlTest, RoundTripsInBothStores) {
    for (TLuxIniTarget target : {itRegistry, itIniFile}) {
        SCOPED_TRACE(target == itIniFile ? "INI file" : "registry");
        Use(target, "rt.ini");
        // Each typed write is read back in its own type and as text: colours by name, dates as
        // YYYY-MM-DD hh:mm:ss, floats as plain decimals.
        store.WriteBool("S", "b", true);
        store.WriteInteger("S", "i", -7);
        store.WriteColor("S", "c", clBtnFace);
        store.WritePoint("S", "p", Point(3, -4));
        store.WriteRect("S", "r", Rect(1, 2, 3, 4));
        const TDateTime when = EncodeDate(2026, 12, 10) + EncodeTime(18, 5, 9, 0);
        store.WriteDateTime("S", "dt", when);
        store.WriteDate("S", "d", when);
        store.WriteTime("S", "t", when);
        store.WriteFloat("S", "f", 4.25);
        TFont font;
        font.SetName("Courier");
        font.SetStyle({fsItalic});
        store.WriteFont("S", "font", &font);
        EXPECT_TRUE(store.ReadBool("S", "b", false));
        EXPECT_EQ(store.ReadInteger("S", "i", 0), -7);
        EXPECT_EQ(store.ReadString("S", "c", ""), "clBtnFace");
        EXPECT_EQ(store.ReadColor("S", "c", clRed), clBtnFace);
        EXPECT_EQ(store.ReadColor("S", "none", clRed), clRed);
        EXPECT_EQ(store.ReadPoint("S", "p", Point(0, 0)), Point(3, -4));
        EXPECT_EQ(store.ReadRect("S", "r", TRect()), Rect(1, 2, 3, 4));
        EXPECT_EQ(store.ReadString("S", "dt", ""), "2026-12-10 18:05:09");
        EXPECT_EQ(store.ReadString("S", "f", ""), "4.25");
        EXPECT_DOUBLE_EQ(store.ReadDateTime("S", "dt", 0), when);
        EXPECT_DOUBLE_EQ(store.ReadDate("S", "d", 0), EncodeDate(2026, 12, 10));
        EXPECT_NEAR(store.ReadTime("S", "t", 0), EncodeTime(18, 5, 9, 0), 1e-9);
        EXPECT_DOUBLE_EQ(store.ReadFloat("S", "f", 0), 4.25);
        EXPECT_DOUBLE_EQ(store.ReadFloat("S", "missing", 1.5), 1.5);
        // The locale's own form reads too.
        store.WriteString("S", "local", DateToStr(EncodeDate(2001, 2, 3)));
        EXPECT_DOUBLE_EQ(store.ReadDate("S", "local", 0), EncodeDate(2001, 2, 3));
        store.WriteString("S", "bad", "soon");
        EXPECT_THROW(store.ReadDate("S", "bad", 0), EConvertError);
        TFont back;
        EXPECT_TRUE(store.ReadFont("S", "font", &back));
        EXPECT_EQ(back.Name(), "Courier");
        EXPECT_EQ(back.Style(), TFontStyles{fsItalic});
        back.SetName("Kept");
        // A missing font returns false and leaves the font as it was.
        EXPECT_FALSE(store.ReadFont("S", "nofont", &back));
        EXPECT_EQ(back.Name(), "Kept");
        TStringList names;
        store.ReadSection("S", &names);
        // Twelve keys: b, i, c, p, r, dt, d, t, f, font, local and bad. Deleting bad leaves
        // eleven.
        EXPECT_EQ(names.Count(), 12);
        store.DeleteKey("S", "bad");
        store.ReadSection("S", &names);
        EXPECT_EQ(names.Count(), 11);
        // EraseSection removes the section, so a later read falls back to its default.
        store.EraseSection("S");
        EXPECT_EQ(store.ReadInteger("S", "i", 99), 99);
    }
}

TEST_F(LuxIniCtrlTest, DatesTimesAndFloatsAreReadThroughTextDefaultsToo) {
    for (TLuxIniTarget target : {itIniFile, itRegistry}) {
        SCOPED_TRACE(target == itIniFile ? "INI file" : "registry");
        Use(target, "typed.ini");
        // A missing key gives the default as its text would read back.
        EXPECT_DOUBLE_EQ(store.ReadTime("S", "missing", 45000.25), 0.25) << "a time has no date";
        EXPECT_DOUBLE_EQ(store.ReadDate("S", "missing", 45000.25), 45000) << "a date has no time";
        EXPECT_DOUBLE_EQ(store.ReadDateTime("S", "missing", 45000.25), 45000.25);
        EXPECT_DOUBLE_EQ(store.ReadFloat("S", "missing", 1.5), 1.5);
        // 0.1 + 0.2 is 0.30000000000000004 as a double. Fifteen significant digits write it as
        // 0.3, which reads back as exactly 0.3.
        EXPECT_EQ(store.ReadFloat("S", "missing", 0.1 + 0.2), 0.3) << "fifteen digits of text";
        // A key stored empty is no number, date or time.
        store.WriteString("S", "empty", "");
        EXPECT_THROW(store.ReadDate("S", "empty", 1), EConvertError);
        EXPECT_THROW(store.ReadTime("S", "empty", 1), EConvertError);
        EXPECT_THROW(store.ReadDateTime("S", "empty", 1), EConvertError);
        EXPECT_THROW(store.ReadFloat("S", "empty", 1), EConvertError);
        // Erased so no key is left for the next target or test.
        store.EraseSection("S");
    }
}

TEST_F(LuxIniCtrlTest, StringListsKeepTheirNeighboursAndEmptyEntries) {
    for (TLuxIniTarget target : {itIniFile, itRegistry}) {
        SCOPED_TRACE(target == itIniFile ? "INI file" : "registry");
        Use(target, "lists.ini");
        store.WriteString("L", "other", "stays");
        // item19 lies past the end of the new list and is present beforehand, to show that writing
        // clears the old tail.
        store.WriteString("L", "item19", "old tail");
        TStringList list;
        // Twenty entries, entry 3 empty. MaxEntries is 16, so only item0 to item15 are written and
        // item19 is removed.
        for (int i = 0; i < 20; ++i) list.Add(i == 3 ? "" : "v" + IntToStr(i));
        store.WriteStrings("L", "item", &list);
        TStringList keys;
        store.ReadSection("L", &keys);
        EXPECT_EQ(keys.Count(), 17) << "16 entries and the neighbour";
        EXPECT_EQ(store.ReadString("L", "other", ""), "stays");
        EXPECT_EQ(store.ReadString("L", "item16", "-"), "-");
        TStringList back;
        store.ReadStrings("L", "item", &back);
        EXPECT_EQ(back.Count(), 16) << "the empty entry 3 does not end the list";
        EXPECT_EQ(back.Strings(3), "");
        EXPECT_EQ(back.Strings(15), "v15");
        store.DeleteKey("L", "item5");
        store.ReadStrings("L", "item", &back);
        EXPECT_EQ(Joined(back), "v0|v1|v2||v4") << "stops at the first missing key";

        // With letters as counters, A to Z name the entries. MaxEntries may not exceed 26, so
        // SetMaxEntries(27) is refused.
        store.SetAlphaCounter(true);
        EXPECT_EQ(store.MaxEntries(), 16);
        store.SetMaxEntries(27);
        EXPECT_EQ(store.MaxEntries(), 16) << "no more than the letters";
        store.SetMaxEntries(26);
        TStringList abc;
        for (const char* s : {"a", "b", "c"}) abc.Add(s);
        store.WriteStrings("L", "x", &abc);
        // Letters follow the prefix: xA, xB, xC.
        EXPECT_EQ(store.ReadString("L", "xA", ""), "a");
        EXPECT_EQ(store.ReadString("L", "xC", ""), "c");
        EXPECT_EQ(store.ReadString("L", "item0", ""), "v0") << "another list of the section stays";
        store.SetAlphaCounter(false);
        store.SetMaxEntries(16);
        store.EraseSection("L");
    }
}

TEST_F(LuxIniCtrlTest, ANewListLeavesNothingOfTheOldOne) {
    {
        // A long old list, every entry of which goes.
        Use(itIniFile, "long.ini");
        std::string text = "[L]\r\nother=stays\r\n";
        for (int i = 0; i < 300; ++i) text += "item" + IntToStr(i) + "=old" + IntToStr(i) + "\r\n";
        std::ofstream(PosixFileName(home.Path() + "/long.ini"), std::ios::binary) << text;
        TStringList list;
        list.Add("new0");
        list.Add("new1");
        // WriteStringsExt removes the numbered keys up to the count given, 300 here, so none of
        // item2 to item299 is left.
        store.WriteStringsExt("L", "item", 300, &list);
        EXPECT_EQ(ReadFile(home.Path() + "/long.ini"), "[L]\r\nother=stays\r\nitem0=new0\r\nitem1=new1\r\n");
    }
    for (TLuxIniTarget target : {itIniFile, itRegistry}) {
        SCOPED_TRACE(target == itIniFile ? "INI file" : "registry");
        Use(target, "tail.ini");
        // Keys that only look like list entries: the bare prefix, a letter then a digit, a leading
        // zero and a longer prefix.
        for (const char* neighbour : {"other", "item", "itemX1", "item01", "items2"})
            store.WriteString("#ROOT", neighbour, "stays");
        TStringList list;
        for (int i = 0; i < 30; ++i) list.Add("old" + IntToStr(i));
        store.WriteStringsExt("#ROOT", "item", 30, &list);

        // Lettered over numbered, and back.
        store.SetAlphaCounter(true);
        list.Clear();
        for (const char* s : {"a", "b", "c", "d"}) list.Add(s);
        // Four lettered entries replace all thirty numbered ones: five neighbours plus itemA to
        // itemD make nine keys.
        store.WriteStrings("#ROOT", "item", &list);
        TStringList keys;
        store.ReadSection("#ROOT", &keys);
        EXPECT_EQ(store.ReadString("#ROOT", "item0", "-"), "-");
        EXPECT_EQ(keys.Count(), 9) << Joined(keys);
        store.SetAlphaCounter(false);
        list.Clear();
        list.Add("n");
        // Back to numbers, itemA to itemD go: five neighbours plus item0 make six keys.
        store.WriteStrings("#ROOT", "item", &list);
        store.ReadSection("#ROOT", &keys);
        EXPECT_EQ(keys.Count(), 6) << Joined(keys);
        EXPECT_EQ(store.ReadString("#ROOT", "itemA", "-"), "-");
        EXPECT_EQ(store.ReadString("#ROOT", "item0", "-"), "n");
        for (const char* neighbour : {"other", "item", "itemX1", "item01", "items2"})
            EXPECT_EQ(store.ReadString("#ROOT", neighbour, ""), "stays") << neighbour;
    }
}

TEST_F(LuxIniCtrlTest, ColorListsUseTheSectionAsGiven) {
    store.SetTarget(itIniFile);
    store.IniPrefix = ppFixed;
    store.SetIniFile(home.Path() + "/colors.ini");
    store.Common = false;
    store.User = "Ann";
    TStringList colors;
    colors.Add("ColorA=FFFFFF");
    colors.Add("no equals sign");
    colors.Add("ColorB=C0C0C0");
    // The section reaches the file as given, without the Ann. prefix that User and Common give
    // other sections. The line without an equals sign is dropped.
    store.WriteColorList("Custom Colors", &colors);
    EXPECT_EQ(ReadFile(home.Path() + "/colors.ini"), "[Custom Colors]\r\nColorA=FFFFFF\r\nColorB=C0C0C0\r\n");
    TStringList back;
    store.ReadColorList("Custom Colors", &back);
    EXPECT_EQ(Joined(back), "ColorA=FFFFFF|ColorB=C0C0C0");
}

TEST_F(LuxIniCtrlTest, ReadingMakesNoKey) {
    // A read of a missing value and a listing of sections leave no program key behind.
    EXPECT_EQ(store.ReadString("S", "x", "d"), "d");
    TStringList sections;
    store.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), 0);
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("\\Software\\Panel"));
}

TEST_F(LuxIniCtrlTest, WhileTheProgramsKeyIsMissingEveryReadAnswersItsDefault) {
    // Keys directly under the root that share names with the program's sections.
    for (TLuxRegRootKey root : {rpCurrentUser, rpLocalMachine}) {
        SCOPED_TRACE(static_cast<int>(root));
        TRegistry reg;
        // Keys named like the program's sections are planted directly under each root. Every read
        // below must still return its default, so none of them is read.
        reg.SetRootKey(LuxGetRootKey(root));
        ASSERT_TRUE(reg.OpenKey("\\Common", true));
        reg.WriteString("Name", "from the root");
        ASSERT_TRUE(reg.OpenKey("\\Lab", true));
        reg.WriteString("Caption", "root caption");
        reg.WriteString("Shown", "1");
        reg.WriteString("Label", "root label");
        reg.CloseKey();

        TLuxIniCtrl s(nullptr);
        s.RegRoot = root;
        EXPECT_EQ(s.ReadString("", "Name", "def"), "def");
        EXPECT_EQ(s.ReadInteger("Lab", "Shown", 7), 7);
        TStringList names;
        s.ReadSections(&names);
        EXPECT_EQ(names.Count(), 0) << Joined(names);
        s.ReadSection("Lab", &names);
        EXPECT_EQ(names.Count(), 0) << Joined(names);
        TIniSample sample;
        sample.Label = "own";
        // ReadObject leaves the object untouched: Label keeps its text and Shown its value.
        s.ReadObject("Lab", &sample);
        EXPECT_EQ(sample.Label, "own");
        EXPECT_FALSE(sample.Shown);
        TForm form(nullptr);
        auto* label = new TLuxLabel(&form);
        label->SetCaption("own caption");
        s.ReadObject("Lab", label);
        EXPECT_EQ(label->Caption(), "own caption");
        EXPECT_FALSE(reg.KeyExists("\\Software\\Panel")) << "and reading made no key";
    }
}

TEST_F(LuxIniCtrlTest, ObjectsRoundTripAndAMissingKeyTakesTheDeclaredDefault) {
    const struct {
        TLuxIniTarget target;
        TLuxRegRootKey root;
    } stores[] = {{itIniFile, rpCurrentUser}, {itRegistry, rpCurrentUser}, {itRegistry, rpLocalMachine}};
    for (const auto& where : stores) {
        SCOPED_TRACE(static_cast<int>(where.target) * 10 + static_cast<int>(where.root));
        TLuxIniCtrl s(nullptr);
        s.SetTarget(where.target);
        s.RegRoot = where.root;
        // Each store gets the same INI path. The registry stores ignore it and write under
        // \Software\Panel of their own root.
        s.SetIniFile(home.Vexo() + "/objects.ini");
        s.IniPrefix = ppFixed;

        TIniSample saved;
        saved.Size = 7;
        saved.Ratio = 2.5;
        saved.Label = "left side";
        saved.ReadOnlyCount = 4;
        // Size differs from its default and Ratio and Label are set, so only these three are
        // written. Shown is at its default, and ReadOnlyCount has no setter.
        s.WriteObject("Sample", &saved);
        TStringList keys;
        s.ReadSectionValues("Sample", &keys);
        EXPECT_EQ(Joined(keys), "Size=7|Ratio=2.5|Label=left side")
            << "defaults, 0, empty texts and read-only properties are not written";

        // Keys not written come back as the declared default; a float or text that is missing
        // keeps what the object holds.
        TIniSample loaded;
        // loaded starts with values that show which fields reset and which keep their value.
        loaded.Shown = true;
        loaded.ReadOnlyCount = 9;
        s.ReadObject("Sample", &loaded);
        EXPECT_EQ(loaded.Size, 7);
        EXPECT_FALSE(loaded.Shown) << "missing: the declared default, as it was when saved";
        EXPECT_EQ(loaded.Ratio, 2.5);
        EXPECT_EQ(loaded.Label, "left side");
        EXPECT_EQ(loaded.ReadOnlyCount, 9);

        TIniSample empty;
        empty.Size = 3;
        empty.Ratio = 1.5;
        empty.Label = "kept";
        // An empty section: Size takes its declared default 10, while Ratio and Label, which have
        // no defaults, keep theirs.
        s.ReadObject("Nothing", &empty);
        EXPECT_EQ(empty.Size, 10);
        EXPECT_EQ(empty.Ratio, 1.5);
        EXPECT_EQ(empty.Label, "kept");
    }
    // The registry stores went under their own roots.
    TRegistry reg;
    // The local-machine pass wrote here, so its key shows the chosen root was used.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Panel\\Sample"));
    EXPECT_EQ(reg.ReadString("Label"), "left side");
    EXPECT_NE(ReadFile(home.Vexo() + "/objects.ini").find("Ratio=2.5\r\n"), std::string::npos);
}

TEST_F(LuxIniCtrlTest, ItsOwnPropertiesAreAnObjectToo) {
    TLuxIniCtrl subject(nullptr);
    subject.Common = false;
    subject.User = "Ann";
    subject.SetMaxEntries(20);
    subject.SetTarget(itIniFile);
    // Common off, User set, MaxEntries 20 and target itIniFile are written. AlphaCounter is at its
    // default, so it is left out.
    store.WriteObject("Store", &subject);
    TStringList keys;
    store.ReadSectionValues("Store", &keys);
    EXPECT_EQ(Joined(keys), "Common=0|User=Ann|MaxEntries=20|Target=0");
    TLuxIniCtrl back(nullptr);
    // Set before reading, AlphaCounter returns to false, the declared default taken for its
    // missing key.
    back.SetAlphaCounter(true);
    store.ReadObject("Store", &back);
    EXPECT_FALSE(back.Common);
    EXPECT_EQ(back.User, "Ann");
    EXPECT_FALSE(back.AlphaCounter());
    EXPECT_EQ(back.MaxEntries(), 20);
    EXPECT_EQ(back.Target(), itIniFile);
}

namespace {

// Counts OnClick calls. It is bound to the label only to check that events are neither written nor
// restored.
struct Clicks {
    int count = 0;
    void Click(TObject*) { ++count; }
};

// Looks a key up by the name part of name=value entries, since Values cannot tell a missing key
// from an empty value.
bool HasKey(const TStringList& keys, const std::string& name) {
    for (int i = 0; i < keys.Count(); ++i)
        if (keys.Names(i) == name) return true;
    return false;
}

} // namespace

TEST_F(LuxIniCtrlTest, ControlsKeepTheirNewlyPublishedValuesAndSkipEventsAndObjects) {
    store.SetTarget(itIniFile);
    store.SetIniFile(home.Vexo() + "/controls.ini");
    store.IniPrefix = ppFixed;
    TForm form(nullptr);
    Clicks clicks;

    auto* label = new TLuxLabel(&form);
    label->SetParent(&form);
    // Each setter moves a property off its default so that it is written: enums as ordinals, the
    // cursor as its number.
    label->SetBiDiMode(bdRightToLeft);
    label->SetDragMode(dmAutomatic);
    label->SetDragKind(dkDock);
    label->SetDragCursor(crHandPoint);
    label->Constraints()->SetMaxWidth(90);
    label->SetCaption("Freeze");
    label->OnClick = TNotifyEvent::Bind<&Clicks::Click>(&clicks);
    store.WriteObject("Label", label);
    TStringList keys;
    store.ReadSectionValues("Label", &keys);
    // ParentBiDiMode is 0 once BiDiMode is set, and is written with it.
    EXPECT_EQ(keys.Values("BiDiMode"), "1");
    EXPECT_EQ(keys.Values("ParentBiDiMode"), "0");
    EXPECT_EQ(keys.Values("DragMode"), "1");
    EXPECT_EQ(keys.Values("DragKind"), "1");
    EXPECT_EQ(keys.Values("DragCursor"), "-21");
    EXPECT_EQ(keys.Values("Caption"), "Freeze");
    // Events, object properties and the other names listed stay out of the section.
    for (const char* skipped :
         {"OnClick", "Constraints", "Font", "Bevel", "FontFX", "PopupMenu", "HelpContext"})
        EXPECT_FALSE(HasKey(keys, skipped)) << skipped;

    auto* back = new TLuxLabel(&form);
    back->SetParent(&form);
    // Read into a fresh label: the simple values come back, the constraint and the handler do not.
    store.ReadObject("Label", back);
    EXPECT_EQ(back->BiDiMode(), bdRightToLeft);
    EXPECT_FALSE(back->ParentBiDiMode());
    EXPECT_EQ(back->DragMode(), dmAutomatic);
    EXPECT_EQ(back->DragKind(), dkDock);
    EXPECT_EQ(back->DragCursor(), crHandPoint);
    EXPECT_EQ(back->Caption(), "Freeze");
    EXPECT_EQ(back->Constraints()->MaxWidth(), 0) << "objects are not the store's";
    EXPECT_FALSE(back->OnClick) << "events are not the store's";

    // The scroll box: Ctl3D is its own again, and the read-only border style is not written.
    auto* box = new TLuxCustomScrollBox(&form);
    box->SetParent(&form);
    // Ctl3D off differs from its default and is written as 0. ParentCtl3D is then false, equal to
    // its declared default, so it is left out yet still reads back false.
    box->SetCtl3D(false);
    store.WriteObject("Box", box);
    store.ReadSectionValues("Box", &keys);
    EXPECT_EQ(keys.Values("Ctl3D"), "0");
    EXPECT_FALSE(HasKey(keys, "BorderStyle"));
    EXPECT_FALSE(HasKey(keys, "ParentCtl3D")) << "its declared default";
    auto* other = new TLuxCustomScrollBox(&form);
    other->SetParent(&form);
    store.ReadObject("Box", other);
    EXPECT_FALSE(other->Ctl3D);
    EXPECT_FALSE(other->ParentCtl3D());
}

// A settings file is edited by hand: a number outside a property's type leaves the property as it
// was, and the control still paints.
TEST_F(LuxIniCtrlTest, AValueOutsideAPropertysTypeLeavesItAsItWas) {
    store.SetTarget(itIniFile);
    store.SetIniFile(home.Vexo() + "/controls.ini");
    store.IniPrefix = ppFixed;
    TForm form(nullptr);
    auto* label = new TLuxLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 10, 60, 30);
    label->SetCaption("Text");
    label->SetAlignment(agBottomRight);
    TBitmap picture;
    picture.SetSize(100, 60);
    // None of these numbers is an alignment value, so the label keeps agBottomRight while Caption
    // from the same section is still read.
    for (const char* value : {"13107712", "-1", "9"}) {
        store.WriteString("Label", "Alignment", value);
        store.WriteString("Label", "Caption", value);
        store.ReadObject("Label", label);
        EXPECT_EQ(label->Alignment(), agBottomRight) << value;
        EXPECT_EQ(label->Caption(), value) << "the rest is read";
        // Painting after each read shows the label is left in a state it can draw.
        form.PaintTo(picture.Canvas()->Handle(), 0, 0);
    }
    // Ordinal 0 is in range and gives agTopLeft.
    store.WriteString("Label", "Alignment", "0");
    store.ReadObject("Label", label);
    EXPECT_EQ(label->Alignment(), agTopLeft);
}
