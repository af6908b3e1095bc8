// The TTY emulator's byte handling, the command interpreter's parameters and attribute commands,
// and the colours a run of cells is drawn in.
#include "communications/VXTrmEmu.h"

#include "communications/VXTerm.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SeamRecorder.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets a new emulator with no owner, so no terminal is linked and replies to the host go
// nowhere; Feed hands bytes over as if they came from the port.
struct Emulator : ::testing::Test {
    std::unique_ptr<TVxTTYEmulator> emu{new TVxTTYEmulator(nullptr)};
    TVxTerminalBuffer* Buf() { return emu->Buffer(); }
    void Feed(const std::string& bytes) {
        emu->ProcessBlock(bytes.data(), static_cast<int>(bytes.size()), csPort);
    }
    // Reads count characters of a row, counted from 1, straight from the buffer; cells never
    // written read back as spaces, as the expected lines show.
    std::string Line(int row, int count = 10) {
        return std::string(static_cast<const char*>(Buf()->GetLineCharPtr(row)), static_cast<std::size_t>(count));
    }
    // Replacements and commands an OnProcessChar handler gives.
    std::function<void(char, std::string&, TVxEmuCommandList*)> handler;
    // Has the signature TVxOnProcessChar binds to, so Hook can point the event here; handler must
    // be set before bytes are fed after Hook, or calling the empty std::function throws
    // std::bad_function_call.
    void OnChar(TObject*, char c, std::string& replace, TVxEmuCommandList* commands, TVxCharSource) {
        handler(c, replace, commands);
    }
    void Hook() { emu->OnProcessChar = TVxOnProcessChar::Bind<&Emulator::OnChar>(this); }
};

// Traced: ESC and form feed are dropped, so 0xE9 lands in column 3; backspace steps back so c
// overwrites b; tab moves from column 2 to 9; a lone LF keeps the column, so cd starts in column 3
// of row 2; NUL, SOH and US are dropped while 0x7F is printed.
TEST_F(Emulator, PrintableBytesAreWrittenAndOnlyFiveControlsAct) {
    const struct {
        std::string in;
        std::string line1, line2;
        int row, col;
    } cases[] = {
        {std::string("A\x1b" "B\x0c\xe9", 5), "AB\xe9       ", "          ", 1, 4},
        {"ab\bc", "ac        ", "          ", 1, 3},
        {"a\tb", "a       b ", "          ", 1, 10},
        {"ab\r\ncd", "ab        ", "cd        ", 2, 3},
        {"ab\ncd", "ab        ", "  cd      ", 2, 5},
        {std::string("\x00\x01\x7f\x1f", 4), "\x7f         ", "          ", 1, 2},
    };
    for (const auto& c : cases) {
        // A fresh emulator per case, so each case starts at row 1, column 1 on a blank screen.
        emu.reset(new TVxTTYEmulator(nullptr));
        Feed(c.in);
        EXPECT_EQ(Line(1), c.line1) << c.in;
        EXPECT_EQ(Line(2), c.line2) << c.in;
        EXPECT_EQ(Buf()->tbGetRow(), c.row) << c.in;
        EXPECT_EQ(Buf()->tbGetCol(), c.col) << c.in;
    }
}

// The recorder captures the beep; the bell also leaves the cell blank and does not advance into
// it.
TEST_F(Emulator, BellBeeps) {
    TSeamRecorder seam;
    Feed("\a");
    ASSERT_EQ(seam.Of(TSeamRecorder::kBeep).size(), 1u);
    EXPECT_EQ(Line(1, 1), " ");
}

// An empty replacement drops the byte. "xy" is written as it stands, so its x is not passed back
// to the handler. The commands run before z is written, so z lands at row 3, column 4 in bold.
TEST_F(Emulator, OnProcessCharReplacesBytesAndAddsCommands) {
    handler = [](char c, std::string& replace, TVxEmuCommandList* commands) {
        if (c == 'x') replace.clear();
        if (c == 'y') replace = "xy";
        if (c == '!') {
            replace.clear();
            TVxEmuCommandListItem* item = commands->AddCommand(ecCursorPos);
            item->AddNamedIntegerArg("Row", 3);
            item->AddNamedIntegerArg("Col", 4);
            commands->AddCommand(ecAddBold);
        }
    };
    Hook();
    Feed("axby!z");
    EXPECT_EQ(Line(1), "abxy      ");
    EXPECT_EQ(Line(3), "   z      ");
    EXPECT_TRUE(ByteToCharAttrs(Buf()->GetLineAttrPtr(3)[3]).Contains(tcaBold));
}

// The row is found by name. The column value x is not an integer, so the column falls back to 1.
TEST_F(Emulator, ParametersByExactNameThenPositionThenDefault) {
    TVxEmuCommandListItem item;
    item.AddNamedStringArg("Row", "5");
    item.AddNamedStringArg("Col", "x");
    emu->teProcessCommand(ecCursorPos, item.Params());
    EXPECT_EQ(Buf()->tbGetRow(), 5);
    EXPECT_EQ(Buf()->tbGetCol(), 1);

    TVxEmuCommandParams p;
    TVxEmuCommandParamsItem* a = p.Add();
    a->Name = "scroll";
    a->Value = "yes";
    // Name lookup is exact and case-sensitive, and an empty name matches nothing.
    EXPECT_EQ(p.FindName("Scroll"), -1);
    EXPECT_EQ(p.FindName(""), -1);
    // With no exact name match, the value at the given position is used.
    EXPECT_TRUE(p.GetBooleanValue("Scroll", 0, false)); // the positional value
    EXPECT_FALSE(p.GetBooleanValue("Scroll", 1, false)); // no such position: the default
    // An exact name match wins even where position 7 does not exist.
    EXPECT_EQ(p.GetStringValue("scroll", 7, "d"), "yes");

    const struct {
        const char* value;
        bool expected;
    } booleans[] = {{"t", true},   {"TRUE", true},  {"1", true},   {"On", true},   {"yes", true},
                    {"f", false},  {"False", false}, {"0", false}, {"OFF", false}, {"no", false},
                    {"maybe", true}, {"", true}};
    // The default is true here, so the rows that give true for maybe and the empty string do not
    // show whether such words are read as true or fall back to the default.
    for (const auto& b : booleans) {
        a->Value = b.value;
        EXPECT_EQ(p.GetBooleanValue("scroll", 0, true), b.expected) << b.value;
    }
    a->Value = "-12";
    EXPECT_EQ(p.GetIntegerValue("scroll", 0, 7), -12);
    // The value must be an integer throughout; a trailing letter gives the default, and the colour
    // reader does the same.
    a->Value = "12x";
    EXPECT_EQ(p.GetIntegerValue("scroll", 0, 7), 7);
    EXPECT_EQ(p.GetTColorValue("scroll", 0, 0x123456), 0x123456);
}

// Numbers are decimal: the run time's hexadecimal forms give the default.
TEST_F(Emulator, IntegerAndColourParametersAreDecimalOnly) {
    // 12632256 is 0xC0C0C0 written in decimal. 99999999999 does not fit in an int, so like the
    // hexadecimal and malformed forms it gives 99.
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"16", 16},  {"-12", -12}, {"+7", 7},    {"12632256", 0xC0C0C0},
                 {"$10", 99}, {"0x10", 99}, {"0X10", 99}, {"$C0C0C0", 99},
                 {"", 99},    {"-", 99},    {"1 2", 99},  {"99999999999", 99}};
    TVxEmuCommandParams p;
    TVxEmuCommandParamsItem* a = p.Add();
    for (const auto& c : cases) {
        a->Value = c.value;
        EXPECT_EQ(p.GetIntegerValue("", 0, 99), c.expected) << c.value;
        EXPECT_EQ(p.GetTColorValue("", 0, 99), c.expected) << c.value;
    }
    // So a command given a hexadecimal count acts with its default.
    TVxEmuCommandListItem pos;
    // Unnamed values are read by position, the first for the row and the second for the column;
    // neither parses, so both stay at 1.
    pos.AddStringArg("$10");
    pos.AddStringArg("0x10");
    emu->teProcessCommand(ecCursorPos, pos.Params());
    EXPECT_EQ(Buf()->tbGetRow(), 1);
    EXPECT_EQ(Buf()->tbGetCol(), 1);
}

TEST(EmuCommandList, IsACollectionThatAssignsWholeAndRefusesABadIndex) {
    TVxEmuCommandList list;
    TVxEmuCommandListItem* pos = list.AddCommand(ecCursorPos);
    pos->AddNamedIntegerArg("Row", 5);
    // Stored as text: the colour 0x10 becomes "16", and the boolean below becomes "TRUE", as the
    // copy shows.
    pos->AddNamedTColorArg("Col", 0x10);
    list.AddCommand(ecAddBold)->AddBooleanArg(true);
    EXPECT_EQ(pos->Collection(), &list);
    EXPECT_EQ(pos->Index(), 0);
    // Each parameter's collection is its command's Params, and each command's collection is the
    // list.
    EXPECT_EQ(pos->Params()->Items(1)->Collection(), pos->Params());
    // Published, for the filer: the command and its parameters, each parameter's name and value.
    const TPropInfo* command = GetPropInfo(pos, "Command");
    const TPropInfo* params = GetPropInfo(pos, "Params");
    ASSERT_TRUE(command && params);
    EXPECT_EQ(command->Kind, TTypeKind::tkEnumeration);
    EXPECT_EQ(command->GetOrd(pos), ecCursorPos);
    EXPECT_EQ(params->GetObject(pos), pos->Params());
    TVxEmuCommandParamsItem* row = pos->Params()->Items(0);
    const TPropInfo* name = GetPropInfo(row, "Name");
    const TPropInfo* value = GetPropInfo(row, "Value");
    ASSERT_TRUE(name && value);
    EXPECT_EQ(name->GetStr(row), "Row");
    value->SetStr(row, "5");
    EXPECT_EQ(value->GetStr(row), "5");

    TVxEmuCommandList copy;
    copy.AddCommand(ecBell);
    // Assign replaces everything, so the copy's earlier ecBell is gone and the count is 2.
    copy.Assign(&list);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Command, ecCursorPos);
    ASSERT_EQ(copy.Items(0)->Params()->Count(), 2);
    EXPECT_NE(copy.Items(0)->Params(), pos->Params()); // a copy, not the same parameters
    EXPECT_EQ(copy.Items(0)->Params()->Items(1)->Name, "Col");
    EXPECT_EQ(copy.Items(0)->Params()->Items(1)->Value, "16");
    EXPECT_EQ(copy.Items(1)->Command, ecAddBold);
    EXPECT_EQ(copy.Items(1)->Params()->Items(0)->Value, "TRUE");
    // Changing the original afterwards leaves the copy's 5, so Assign copied the parameter values
    // too.
    pos->Params()->Items(0)->Value = "7";
    EXPECT_EQ(copy.Items(0)->Params()->Items(0)->Value, "5");

    // With two commands, indices -1 and 2 both fall outside; the message carries the index.
    for (const int bad : {-1, 2}) {
        try {
            list.Items(bad);
            ADD_FAILURE() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_THROW(pos->Params()->Items(2), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Every byte starts with an empty list, with or without a handler.
TEST_F(Emulator, EachByteEmptiesTheCommandList) {
    // A command left in the list from outside is discarded before the byte is handled, so the
    // cursor stays on row 1.
    emu->CommandList()->AddCommand(ecCursorDown);
    Feed("a");
    EXPECT_EQ(emu->CommandList()->Count(), 0);
    EXPECT_EQ(Buf()->tbGetRow(), 1); // what was left in the list never ran
    std::vector<int> seen;
    handler = [&seen](char, std::string&, TVxEmuCommandList* commands) {
        seen.push_back(commands->Count());
        commands->AddCommand(ecNone);
    };
    Hook();
    emu->CommandList()->AddCommand(ecCursorDown);
    Feed("bc");
    // The handler sees an empty list at each byte, so the ecNone it added for b was gone when c
    // arrived.
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(Buf()->tbGetRow(), 1);
    EXPECT_EQ(Line(1, 3), "abc");
}

TEST_F(Emulator, AttributeCommandsAddOnlyRemoveAndInvert) {
    using A = TVxTerminalCharAttrs;
    const struct {
        A before;
        TVxEmuCommand command;
        A after;
    } cases[] = {
        {A{tcaUnderline}, ecAddBold, A{tcaBold, tcaUnderline}},
        {A{tcaUnderline}, ecBoldOnly, A{tcaBold}},
        {A{tcaBold, tcaUnderline}, ecRemoveBold, A{tcaUnderline}},
        {A{tcaBold}, ecInvertBold, A{}},
        {A{}, ecInvertInvisible, A{tcaInvisible}},
        {A{tcaBold}, ecReverseOnly, A{tcaReverse}},
        {A{tcaBold}, ecAddSelected, A{tcaBold, tcaSelected}},
        // 73 and 74 do what their names say.
        {A{tcaBold, tcaSelected}, ecRemoveSelected, A{tcaBold}},
        {A{tcaBold}, ecSelectedOnly, A{tcaSelected}},
        {A{tcaBold, tcaSelected}, ecInvertSelected, A{tcaBold}},
        {A{tcaBold, tcaBlink}, ecRemoveAllAttr, A{}},
        {A{tcaBold, tcaSelected}, ecRemoveAllAttrIgnoreSelect, A{tcaSelected}},
        {A{tcaBold}, ecRemoveAllAttrIgnoreSelect, A{}},
    };
    // The buffer's current attributes are set directly; these commands are run with no parameters.
    for (const auto& c : cases) {
        Buf()->SetCharAttrs(c.before);
        emu->teProcessCommand(c.command, nullptr);
        EXPECT_EQ(Buf()->GetCharAttrs(), c.after) << c.command;
    }
    // Positional booleans: true at position 0 gives bold; the false at position 1 adds nothing.
    TVxEmuCommandListItem set;
    set.AddBooleanArg(true);
    set.AddBooleanArg(false);
    set.AddNamedBooleanArg("Selected", true);
    emu->teProcessCommand(ecSetCharAttr, set.Params());
    // The named one also stands third, where Strikethrough is read from.
    EXPECT_EQ(Buf()->GetCharAttrs(), (A{tcaBold, tcaStrikethrough, tcaSelected}));
}

// Saving keeps the foreground colour with the position: the green set after Home is undone by the
// restore.
TEST_F(Emulator, CursorCommandsSaveRestoreAndFill) {
    Buf()->SetCursorPosition(4, 6);
    Buf()->tbSetForeColor(0x0000FF);
    emu->teProcessCommand(ecSaveCursorPos, nullptr);
    emu->teProcessCommand(ecHome, nullptr);
    Buf()->tbSetForeColor(0x00FF00);
    emu->teProcessCommand(ecRestoreCursorPos, nullptr);
    EXPECT_EQ(Buf()->tbGetRow(), 4);
    EXPECT_EQ(Buf()->tbGetCol(), 6);
    EXPECT_EQ(Buf()->ForeColor(), 0x0000FF);

    // Fills the screen with E and leaves the default fill character a space.
    emu->teProcessCommand(ecDECALN, nullptr);
    EXPECT_EQ(Line(24, 3), "EEE");
    EXPECT_EQ(Buf()->DefAnsiChar(), ' ');
    // The buffer is 80 columns by 24 rows by default.
    emu->teProcessCommand(ecCursorEOL, nullptr);
    EXPECT_EQ(Buf()->tbGetCol(), 80);
    emu->teProcessCommand(ecCursorBottom, nullptr);
    EXPECT_EQ(Buf()->tbGetRow(), 24);
    // At the bottom row the screen scrolls up, so row 24's E's move to row 23 and a blank row
    // comes in.
    emu->teProcessCommand(ecNEL, nullptr); // scrolls, back to column 1
    EXPECT_EQ(Buf()->tbGetCol(), 1);
    EXPECT_EQ(Line(23, 3), "EEE");
    EXPECT_EQ(Line(24, 3), "   ");
    // Without a terminal a reply goes nowhere and nothing fails.
    emu->teProcessCommand(ecDeviceStatusReport, nullptr);
    emu->teProcessCommand(ecAnswerback, nullptr);
}

// TTYRunColors takes the text colour, the fill colour and the attribute byte. Bold turns 0x000080
// into 0x8080FF. Reverse and selection each swap text and fill, and together they cancel out.
// Invisible draws text in the fill colour. Bold with reverse puts the bold colour in the fill.
TEST(TTYRunColors, ReverseSelectionInvisibleAndBold) {
    const BYTE bold = CharAttrsToByte({tcaBold});
    const struct {
        BYTE attrs;
        TColor text, fill;
    } cases[] = {
        {0, 0x000080, 0x101010},
        {bold, 0x8080FF, 0x101010},
        {CharAttrsToByte({tcaReverse}), 0x101010, 0x000080},
        {CharAttrsToByte({tcaSelected}), 0x101010, 0x000080},
        {CharAttrsToByte({tcaReverse, tcaSelected}), 0x000080, 0x101010},
        {CharAttrsToByte({tcaInvisible, tcaBold}), 0x101010, 0x101010},
        {CharAttrsToByte({tcaBold, tcaReverse}), 0x101010, 0x8080FF},
    };
    for (const auto& c : cases) {
        const TVxRunColors got = TTYRunColors(0x000080, 0x101010, c.attrs);
        EXPECT_EQ(got.Text, c.text) << int(c.attrs);
        EXPECT_EQ(got.Fill, c.fill) << int(c.attrs);
    }
}

// An emulator with no terminal links to the first terminal made after it on its owner.
TEST(EmulatorOnAnOwner, LinksToTheFirstTerminalMadeAfterIt) {
    // The application must be initialised before a form is made.
    Application->Initialize();
    std::unique_ptr<TForm> form{new TForm(nullptr)};
    auto* emu = new TVxTTYEmulator(form.get());
    auto* term = new TVxTerminal(form.get());
    // Linking waits for queued messages; the emulator and terminal are both owned by the form,
    // which frees them.
    ProcessMessages();
    EXPECT_EQ(emu->Terminal(), term);
    EXPECT_EQ(term->Emulator(), emu);
    auto* second = new TVxTerminal(form.get());
    ProcessMessages();
    // Once linked, the emulator ignores later terminals, so the second one has no emulator.
    EXPECT_EQ(emu->Terminal(), term) << "linked already";
    EXPECT_EQ(second->Emulator(), nullptr);
}

} // namespace
