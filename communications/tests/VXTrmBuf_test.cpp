/*
 * Checks the terminal grid and the terminal buffer built on it through their public calls. The
 * buffer keeps 200 grid rows whose bottom 24 form the screen, numbered 1..24 outside, with the
 * history above counted 0, -1, … down to -175. Inside, the grid counts rows 0..199 and columns
 * from 0. The helpers turn a buffer row into a string, label rows so moves can be traced, and read
 * the cursor as a printable pair. The tests cover coordinates, writing and wrapping, scrolling
 * into the history, resizing, scroll regions, rendition defaults, change notification, tab stops
 * and reset.
 */
#include "communications/VXTrmBuf.h"

#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The characters of an external absolute row, trailing blanks cut.
std::string Line(TVxTerminalBuffer& b, int row) {
    // The cast to single bytes holds only for buffers built with false; a wide buffer keeps two
    // bytes per cell, so Line is never used on one.
    const char* p = static_cast<const char*>(b.GetLineCharPtr(row));
    std::string s(p, static_cast<std::size_t>(b.ColCount()));
    // When the row is all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased and an empty row reads "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Every row from first to last, as Line gives them.
std::vector<std::string> Lines(TVxTerminalBuffer& b, int first, int last) {
    std::vector<std::string> rows;
    // Both ends are included, so Lines(b, -4, 0) returns five rows.
    for (int row = first; row <= last; ++row) rows.push_back(Line(b, row));
    return rows;
}

// Writes "r<n>" at the start of screen rows 1..last and homes the cursor.
void Label(TVxTerminalBuffer& b, int last = 24) {
    // Each row's label stays in place while text moves, which lets the tests see where every row
    // went after a scroll, insert or resize.
    for (int row = 1; row <= last; ++row) {
        b.SetCursorPosition(row, 1);
        b.WriteString("r" + std::to_string(row));
    }
    // Homing leaves every test starting from (1, 1), whatever row it labelled last.
    b.SetCursorPosition(1, 1);
}

// The defaulted == lets EXPECT_EQ compare positions, and PrintTo below lets failures print them as
// (row, col).
struct Cursor {
    int Row;
    int Col;
    bool operator==(const Cursor&) const = default;
};
// tbGetRow follows the current addressing mode, so the same cursor reads (2, 3) relative to a
// region starting at 5 and (6, 3) absolute.
Cursor At(const TVxTerminalBuffer& b) {
    return {b.tbGetRow(), b.tbGetCol()};
}
void PrintTo(const Cursor& c, std::ostream* os) {
    *os << "(" << c.Row << ", " << c.Col << ")";
}

} // namespace

// --- Coordinates ------------------------------------------------------------------------------------

// Rows of a grid of one-letter rows "a".."e" after a scroll; cleared rows read "_".
TEST(TadTerminalArray, ScrollsTheRangeBetweenItsRowsInEitherOrder) {
    // Each case scrolls grid rows "abcde" by count over first..last. For {1, 1, 3}, rows b c d
    // become c d _, giving "acd_e". A negative count scrolls down. The ends may come in either
    // order. A count as large as the range clears it. Ends outside 0..4 are clipped, so {1, -2, 1}
    // works on rows 0..1 and gives "b_cde", and {1, 9, 3} works on rows 3..4 and gives "abce_".
    const struct {
        int count, first, last;
        const char* rows;
    } cases[] = {
        {1, 1, 3, "acd_e"}, {1, 3, 1, "acd_e"},  {-1, 1, 3, "a_bce"}, {-1, 3, 1, "a_bce"},
        {2, 4, 0, "cde__"}, {-2, 4, 0, "__abc"}, {3, 3, 1, "a___e"},  {-3, 1, 3, "a___e"},
        {2, 3, 3, "abc_e"}, {0, 3, 1, "abcde"},  {1, -2, 1, "b_cde"}, {1, 9, 3, "abce_"},
    };
    for (const auto& c : cases) {
        TadTerminalArray grid(1);
        const char blank = '_';
        // Cleared rows take the default item, so '_' marks every row the scroll emptied.
        grid.SetDefaultItem(&blank);
        grid.taSetColCount(2);
        grid.taSetRowCount(5);
        for (int row = 0; row < 5; ++row) {
            const char letter = static_cast<char>('a' + row);
            // Each row is filled with its own letter, and column 0 is read back below.
            grid.WriteDupItems(&letter, 2, 0, row);
        }
        grid.ScrollRows(c.count, c.first, c.last);
        std::string rows;
        for (int row = 0; row < 5; ++row) rows += *static_cast<const char*>(grid.GetItemPtr(row, 0));
        EXPECT_EQ(rows, c.rows) << c.count << " " << c.first << ".." << c.last;
    }
}

// Absolute external rows are internal rows minus 175. So 176 ↔ 1, 199 ↔ 24, 175 ↔ 0 (the newest
// history row) and 0 ↔ -175. Columns only move from 0-based to 1-based.
TEST(TVxTerminalBuffer, ConvertsRowsBetweenGridAndScreen) {
    TVxTerminalBuffer b(false);
    ASSERT_EQ(b.SVRowCount(), 200);
    ASSERT_EQ(b.RowCount(), 24);
    struct Case {
        int Internal;
        int External;
    };
    // The screen is the bottom 24 of 200 grid rows; the history counts 0, -1, ... upwards.
    for (const Case c : {Case{176, 1}, Case{199, 24}, Case{175, 0}, Case{0, -175}}) {
        EXPECT_EQ(b.tbCvtToExternalRow(c.Internal, true), c.External) << c.Internal;
        EXPECT_EQ(b.tbCvtToInternalRow(c.External, true), c.Internal) << c.External;
    }
    EXPECT_EQ(b.tbCvtToInternalCol(1, true), 0);
    EXPECT_EQ(b.tbCvtToExternalCol(79, true), 80);
    // Without a scroll region, relative rows count from the screen too.
    EXPECT_EQ(b.tbCvtToInternalRow(1, false), 176);

    // With the region 5..10, relative row 1 is region row 1, internal 176 + 4 = 180. Absolute
    // conversions and the origin row follow the region's top.
    b.SetScrollRegion(5, 10);
    EXPECT_EQ(b.tbCvtToInternalRow(1, false), 180);
    EXPECT_EQ(b.tbCvtToExternalRow(180, false), 1);
    EXPECT_EQ(b.tbCvtToInternalRow(1, true), 176);
    EXPECT_EQ(b.tbGetOriginRow(), 5);
    EXPECT_EQ(b.tbGetOriginCol(), 1);
}

// Relative (2, 3) inside the region 5..10 is absolute (6, 3). Out-of-range numbers clamp without
// overflowing: INT_MAX rows stop at 24 and INT_MIN columns at 1.
TEST(TVxTerminalBuffer, CursorAddressingFollowsTheMode) {
    TVxTerminalBuffer b(false);
    b.SetScrollRegion(5, 10);
    b.SetUseAbsAddress(false);
    b.SetCursorPosition(2, 3);
    EXPECT_EQ(At(b), (Cursor{2, 3}));
    b.SetUseAbsAddress(true);
    EXPECT_EQ(At(b), (Cursor{6, 3}));

    // Rows above the region reach into the history; numbers beyond the grid stop at its edges.
    b.SetCursorPosition(-3, 500);
    EXPECT_EQ(At(b), (Cursor{-3, 80}));
    b.SetCursorPosition(INT_MAX, INT_MIN);
    EXPECT_EQ(At(b), (Cursor{24, 1}));
    b.SetCursorPosition(INT_MIN, INT_MAX);
    EXPECT_EQ(At(b), (Cursor{-175, 80}));
    b.SetUseAbsAddress(false);
    b.SetCursorPosition(INT_MIN, 1);
    // Even in relative mode, a row far above the region lands on the grid's top row, -175
    // absolute.
    EXPECT_EQ(b.tbCvtToExternalRow(b.tbCvtToInternalRow(b.tbGetRow(), false), true), -175);
}

TEST(TVxTerminalBuffer, ReadsOutsideTheGridGiveNothing) {
    TVxTerminalBuffer b(false);
    // -175 is the oldest history row. The rows just past it at either end, and rows at the int
    // limits, give null for every cell plane.
    EXPECT_NE(b.GetLineCharPtr(-175), nullptr);
    EXPECT_EQ(b.GetLineCharPtr(-176), nullptr);
    EXPECT_EQ(b.GetLineAttrPtr(25), nullptr);
    EXPECT_EQ(b.GetLineForeColorPtr(INT_MAX), nullptr);
    EXPECT_EQ(b.GetLineBackColorPtr(INT_MIN), nullptr);
}

// --- Writing ----------------------------------------------------------------------------------------

TEST(TVxTerminalBuffer, WrapsTheEighty_FirstCharacter) {
    struct Case {
        const char* Name;
        bool Delay;
        bool AutoWrap;
        int Count;
        char LastOfRow1;
        std::string Row2;
        Cursor After;
    };
    std::string text;
    // Character i is 'A' + i % 26, so the 80th (index 79) is 'B', the 81st 'C' and the 85th 'G'.
    // These are the LastOfRow1 and Row2 values below.
    for (int i = 0; i < 85; ++i) text += static_cast<char>('A' + i % 26);
    const Case cases[] = {
        // The 80th stays in column 80 with the wrap pending; the 81st goes to the next row.
        {"delay, 80", true, true, 80, 'B', "", {1, 80}},
        {"delay, 81", true, true, 81, 'B', "C", {2, 2}},
        // Without the delay the 80th moves the cursor on at once.
        {"no delay, 80", false, true, 80, 'B', "", {2, 1}},
        {"no delay, 81", false, true, 81, 'B', "C", {2, 2}},
        // Without wrapping the last column is overwritten by each further character.
        {"no wrap", true, false, 85, 'G', "", {1, 80}},
        {"no wrap, no delay", false, false, 85, 'G', "", {1, 80}},
    };
    // Each case gets a new buffer, because the modes and the pending wrap would otherwise carry
    // over.
    for (const Case& c : cases) {
        TVxTerminalBuffer b(false);
        b.SetUseAutoWrapDelay(c.Delay);
        b.SetUseAutoWrap(c.AutoWrap);
        b.WriteString(text.substr(0, static_cast<std::size_t>(c.Count)));
        EXPECT_EQ(Line(b, 1).substr(0, 79), text.substr(0, 79)) << c.Name;
        EXPECT_EQ(Line(b, 1)[79], c.LastOfRow1) << c.Name;
        EXPECT_EQ(Line(b, 2), c.Row2) << c.Name;
        EXPECT_EQ(At(b), c.After) << c.Name;
    }
}

// Backspace from the pending-wrap state at column 80 goes to 79, not 80. Then "yz" fills 79 and 80
// and leaves a wrap pending again. After the carriage return, 'a' lands at column 1 of row 1,
// giving 'a', 77 'x' and "yz". An empty row 2 shows that no wrap happened.
TEST(TVxTerminalBuffer, ControlOperationsDropThePendingWrap) {
    TVxTerminalBuffer b(false);
    b.WriteString(std::string(80, 'x'));
    ASSERT_TRUE(b.WrapPending());
    b.DoBackspace();
    EXPECT_FALSE(b.WrapPending());
    EXPECT_EQ(At(b), (Cursor{1, 79}));
    b.WriteString("yz");
    ASSERT_TRUE(b.WrapPending());
    b.DoCarriageReturn();
    b.WriteChar('a');
    EXPECT_EQ(Line(b, 1), "a" + std::string(77, 'x') + "yz");
    EXPECT_EQ(Line(b, 2), "");
}

// Attributes, both colours and the character set are stored per cell from the current setting when
// the cell is written.
TEST(TVxTerminalBuffer, WritesTheCurrentRenditionIntoEachCell) {
    TVxTerminalBuffer b(false);
    b.SetCharAttrs({tcaBold, tcaReverse});
    b.tbSetForeColor(0x000080);
    b.tbSetBackColor(0x008000);
    b.tbSetCharSet(2);
    b.WriteChar('q');
    EXPECT_EQ(ByteToCharAttrs(b.GetLineAttrPtr(1)[0]), (TVxTerminalCharAttrs{tcaBold, tcaReverse}));
    EXPECT_EQ(b.GetLineForeColorPtr(1)[0], 0x000080);
    EXPECT_EQ(b.GetLineBackColorPtr(1)[0], 0x008000);
    EXPECT_EQ(b.GetLineCharSetPtr(1)[0], 2);
    // Erased cells carry the current rendition too.
    b.EraseToEOL();
    EXPECT_EQ(b.GetLineBackColorPtr(1)[5], 0x008000);
    EXPECT_EQ(b.GetLineAttrPtr(1)[5], CharAttrsToByte({tcaBold, tcaReverse}));
    // After Reset the cells read back background 0, foreground 0xC0C0C0 and attribute byte 0, and
    // the current attributes are empty.
    b.Reset();
    EXPECT_EQ(Line(b, 1), "");
    EXPECT_EQ(b.GetLineBackColorPtr(1)[0], 0);
    EXPECT_EQ(b.GetLineForeColorPtr(1)[0], 0xC0C0C0);
    EXPECT_EQ(b.GetLineAttrPtr(1)[0], 0);
    EXPECT_TRUE(b.GetCharAttrs().Empty());
}

// With the cursor on 'C' (column 3), inserted "xy" pushes CDEF right to give "ABxyCDEF".
TEST(TVxTerminalBuffer, InsertModeShiftsTheRow) {
    TVxTerminalBuffer b(false);
    b.WriteString("ABCDEF");
    b.tbSetCol(3);
    b.SetUseInsertMode(true);
    b.WriteString("xy");
    EXPECT_EQ(Line(b, 1), "ABxyCDEF");
    // Row 2 gets 'Z' in column 80. Inserting 'a' at column 1 must then push 'Z' off the row.
    b.SetCursorPosition(2, 80);
    b.WriteChar('Z');
    b.SetCursorPosition(2, 1);
    b.WriteChar('a');
    // The last cell is pushed off the row, not into the next one.
    EXPECT_EQ(Line(b, 2), "a");
    EXPECT_EQ(Line(b, 3), "");
}

// A wide buffer stores the byte 0xE9 as the 16-bit code unit 0xE9 and fills blank cells with u' '.
TEST(TVxTerminalBuffer, WideCharactersAreTwoBytes) {
    TVxTerminalBuffer b(true);
    b.WriteString("A\xE9");
    const auto* p = static_cast<const char16_t*>(b.GetLineCharPtr(1));
    EXPECT_EQ(p[0], u'A');
    EXPECT_EQ(p[1], char16_t{0xE9});
    EXPECT_EQ(p[2], u' ');
    // EraseLine fills with the default fill character set here, not a space. p is read again after
    // the erase, so the test relies on the row's storage staying at the same address.
    b.tbSetDefAnsiChar('E');
    b.EraseLine();
    EXPECT_EQ(p[0], u'E');
}

// --- Scrolling into the history ---------------------------------------------------------------------

TEST(TVxTerminalBuffer, LineFeedsAtTheBottomPushRowsIntoTheHistory) {
    // From row 1, the first 23 line feeds only move the cursor to row 24. The last 5 each scroll,
    // so r1..r5 reach history rows -4..0, r6 becomes screen row 1, and row 20 is left blank.
    TVxTerminalBuffer b(false);
    Label(b);
    std::vector<std::vector<int>> scrolls;
    // The spy logs every OnScrollRows call as {count, top, bottom}. It is bound by member pointer,
    // so it must stay alive while the buffer scrolls.
    struct Spy {
        std::vector<std::vector<int>>* Log;
        void Scrolled(TObject*, int count, int top, int bottom) { Log->push_back({count, top, bottom}); }
    } spy{&scrolls};
    b.OnScrollRows = TVxScrollRowsNotifyEvent::Bind<&Spy::Scrolled>(&spy);
    for (int i = 0; i < 28; ++i) b.DoLineFeed();

    EXPECT_EQ(At(b), (Cursor{24, 1}));
    EXPECT_EQ(Lines(b, -4, 0), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
    EXPECT_EQ(Line(b, -5), "");
    EXPECT_EQ(Line(b, 1), "r6");
    EXPECT_EQ(Line(b, 19), "r24");
    EXPECT_EQ(Line(b, 20), "");
    // The whole grid moved each time, reported in absolute rows.
    ASSERT_EQ(scrolls.size(), 5u);
    // Each of the 5 scrolls moves the whole grid, -175..24, up by one.
    EXPECT_EQ(scrolls[0], (std::vector<int>{1, -175, 24}));
}

// EraseScreen pushes all 24 screen rows into the history, so r1 at row 1 ends at 1 − 24 = -23. The
// cursor stays where it was.
TEST(TVxTerminalBuffer, EraseScreenKeepsTheTextInTheHistoryEraseAllDoesNot) {
    TVxTerminalBuffer b(false);
    Label(b, 3);
    b.SetCursorPosition(7, 9);
    b.EraseScreen();
    EXPECT_EQ(Lines(b, 1, 24), std::vector<std::string>(24, ""));
    EXPECT_EQ(Lines(b, -23, -21), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(At(b), (Cursor{7, 9}));

    // EraseAll blanks all 200 rows, from -175 to 24, and homes the cursor.
    b.EraseAll();
    EXPECT_EQ(Lines(b, -175, 24), std::vector<std::string>(200, ""));
    EXPECT_EQ(At(b), (Cursor{1, 1}));
}

// Every case erases from cursor (3, 3). Line-wide ops touch only row 3. EraseFromBOL clears
// columns 1..3 inclusive, leaving "   def".
TEST(TVxTerminalBuffer, EraseWithinTheScreenAndBelow) {
    struct Case {
        const char* Name;
        void (TVxTerminalBuffer::*Op)();
        std::vector<std::string> Rows2To4;
    };
    const Case cases[] = {
        {"EraseToEOL", &TVxTerminalBuffer::EraseToEOL, {"abcdef", "ab", "abcdef"}},
        {"EraseFromBOL", &TVxTerminalBuffer::EraseFromBOL, {"abcdef", "   def", "abcdef"}},
        {"EraseLine", &TVxTerminalBuffer::EraseLine, {"abcdef", "", "abcdef"}},
        {"EraseToEOW", &TVxTerminalBuffer::EraseToEOW, {"abcdef", "ab", ""}},
        {"EraseFromBOW", &TVxTerminalBuffer::EraseFromBOW, {"", "   def", "abcdef"}},
    };
    for (const Case& c : cases) {
        TVxTerminalBuffer b(false);
        // One row in the history: EraseFromBOW leaves it, EraseToEOW clears to the grid's end.
        b.WriteString("hist");
        b.SetCursorPosition(24, 1);
        b.DoLineFeed();
        for (int row = 1; row <= 24; ++row) {
            b.SetCursorPosition(row, 1);
            b.WriteString("abcdef");
        }
        b.SetCursorPosition(3, 3);
        (b.*c.Op)();
        EXPECT_EQ(Lines(b, 2, 4), c.Rows2To4) << c.Name;
        EXPECT_EQ(Line(b, 0), "hist") << c.Name;
        // Only EraseToEOW reaches the screen's last row.
        EXPECT_EQ(Line(b, 24), c.Op == &TVxTerminalBuffer::EraseToEOW ? "" : "abcdef") << c.Name;
    }
}

// Erasing characters runs on into the rows below and stops at the region's bottom.
TEST(TVxTerminalBuffer, EraseCharsRunsOnPastTheEndOfTheLine) {
    TVxTerminalBuffer b(false);
    for (int row = 1; row <= 24; ++row) {
        b.SetCursorPosition(row, 1);
        b.WriteString(std::string(80, 'x'));
    }
    // Erasing 4 from column 79 clears columns 79 and 80 of row 1, then columns 1 and 2 of row 2.
    b.SetCursorPosition(1, 79);
    b.EraseChars(4);
    EXPECT_EQ(Line(b, 1), std::string(78, 'x'));
    EXPECT_EQ(Line(b, 2), "  " + std::string(78, 'x'));

    b.SetCursorPosition(23, 79);
    // INT_MAX clears to the end of row 24 without overflowing and without moving the cursor.
    b.EraseChars(INT_MAX);
    EXPECT_EQ(Line(b, 23), std::string(78, 'x'));
    EXPECT_EQ(Line(b, 24), "");
    EXPECT_EQ(Line(b, 0), "");
    EXPECT_EQ(At(b), (Cursor{23, 79}));

    // With the region 5..10, erasing 100 from (10, 80) clears only that one cell. Row 11, below
    // the region, keeps all 80 characters.
    b.SetScrollRegion(5, 10);
    b.SetCursorPosition(10, 80);
    b.EraseChars(100);
    EXPECT_EQ(Line(b, 10), std::string(79, 'x'));
    EXPECT_EQ(Line(b, 11), std::string(80, 'x'));
}

// --- Sizes ------------------------------------------------------------------------------------------

TEST(TVxTerminalBuffer, RowCountMovesTheScreenWithinTheGrid) {
    // The line feed leaves r2..r24 on rows 1..23 and r1 in history row 0. A 25-row screen takes
    // one more grid row from above, so r1 becomes row 1, r24 stays on row 24, and row 25 is the
    // old blank row.
    TVxTerminalBuffer b(false);
    Label(b);
    b.SetCursorPosition(24, 1);
    b.DoLineFeed(); // r1 into history row 0
    b.tbSetRowCount(25);
    EXPECT_EQ(b.RowCount(), 25);
    EXPECT_EQ(b.SVRowCount(), 200);
    EXPECT_EQ(Line(b, 1), "r1");
    EXPECT_EQ(Line(b, 25), "");
    EXPECT_EQ(Line(b, 24), "r24");

    // 250 rows, more than the 200-row grid, leave the count at 25. A count of 1 throws and also
    // leaves it at 25.
    b.tbSetRowCount(250);
    EXPECT_EQ(b.RowCount(), 25);
    try {
        b.tbSetRowCount(1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TVxTerminalBuffer.tbSetRowCount: new count too small");
    }
    EXPECT_EQ(b.RowCount(), 25);
}

TEST(TVxTerminalBuffer, SizeSettersRefuseCountsBelowTwo) {
    TVxTerminalBuffer b(false);
    struct Case {
        void (TVxTerminalBuffer::*Set)(int);
        const char* Text;
    };
    for (const Case c :
         {Case{&TVxTerminalBuffer::tbSetColCount, "TVxTerminalBuffer.tbSetColCount: new count too small"},
          Case{&TVxTerminalBuffer::tbSetRowCount, "TVxTerminalBuffer.tbSetRowCount: new count too small"},
          Case{&TVxTerminalBuffer::tbSetSVRowCount,
               "TVxTerminalBuffer.tbSetSVRowCount: new count too small"}}) {
        // Counts of 1, 0 and -5 must each throw with the setter's own message. The sizes checked
        // after the loop show that none of them took effect.
        for (const int n : {1, 0, -5}) {
            try {
                (b.*c.Set)(n);
                ADD_FAILURE() << c.Text << " accepted " << n;
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), c.Text);
            }
        }
    }
    EXPECT_EQ(b.ColCount(), 80);
    EXPECT_EQ(b.RowCount(), 24);
    EXPECT_EQ(b.SVRowCount(), 200);
}

// Widening to 132 keeps each row's first 80 cells and homes the cursor.
TEST(TVxTerminalBuffer, ColumnCountKeepsTheLeftOfEachRowAndHomes) {
    TVxTerminalBuffer b(false);
    b.SetCursorPosition(3, 1);
    b.WriteString(std::string(79, '.') + "Z");
    b.SetCursorPosition(5, 5);
    b.tbSetColCount(132);
    EXPECT_EQ(Line(b, 3), std::string(79, '.') + "Z");
    EXPECT_EQ(At(b), (Cursor{1, 1}));
    b.SetCursorPosition(3, 132);
    b.WriteString("!");
    EXPECT_EQ(Line(b, 3).size(), 132u);
    // Tab stops of the new columns start clear; the old ones stay.
    b.SetCursorPosition(1, 121);
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 132);
    // Narrowing to 3 keeps "..." and clamps the column 80 given next to 3.
    b.tbSetColCount(3);
    EXPECT_EQ(Line(b, 3), "...");
    b.SetCursorPosition(1, 80);
    EXPECT_EQ(b.tbGetCol(), 3);
}

// The three line feeds leave screen rows 1..21 holding r4..r24 and rows 22..24 blank.
TEST(TVxTerminalBuffer, HistorySizeKeepsTheRecentRowsAndTheCursorsScreenRow) {
    TVxTerminalBuffer b(false);
    Label(b);
    b.SetCursorPosition(24, 1);
    for (int i = 0; i < 3; ++i) b.DoLineFeed(); // r1..r3 at history rows -2..0
    b.SetCursorPosition(7, 4);
    // A 30-row grid keeps 24 screen rows and 6 history rows, -5..0. So r1..r3 survive, row -6
    // gives null, and the cursor keeps its screen position.
    b.tbSetSVRowCount(30);
    EXPECT_EQ(b.SVRowCount(), 30);
    EXPECT_EQ(Lines(b, -2, 1), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    EXPECT_EQ(b.GetLineCharPtr(-6), nullptr);
    EXPECT_EQ(At(b), (Cursor{7, 4}));

    // A grid smaller than the screen shrinks the screen with it.
    b.tbSetSVRowCount(10);
    EXPECT_EQ(b.RowCount(), 10);
    EXPECT_EQ(Line(b, 1), "r18");
    EXPECT_EQ(Line(b, 7), "r24");
    b.SetCursorPosition(10, 1);
    b.DoLineFeed();
    EXPECT_EQ(Line(b, 1), "r19");
}

// --- Scroll region ----------------------------------------------------------------------------------

TEST(TVxTerminalBuffer, ScrollRegionIsOrderedAndNeedsTwoRows) {
    TVxTerminalBuffer b(false);
    b.SetCursorPosition(12, 7);
    b.SetScrollRegion(5, 5);
    EXPECT_FALSE(b.UseScrollRegion());
    EXPECT_EQ(At(b), (Cursor{12, 7}));

    b.SetScrollRegion(20, 3);
    EXPECT_TRUE(b.UseScrollRegion());
    EXPECT_EQ(b.tbGetOriginRow(), 3);
    EXPECT_EQ(At(b), (Cursor{3, 1}));

    // The whole screen is no region at all.
    b.SetScrollRegion(1, 24);
    EXPECT_FALSE(b.UseScrollRegion());
    EXPECT_EQ(At(b), (Cursor{1, 1}));
    // Limited to the screen.
    b.SetScrollRegion(-10, 30);
    EXPECT_FALSE(b.UseScrollRegion());
}

// Two line feeds at row 20 drop r3 and r4 from the region's top and blank rows 19..20. Nothing
// enters the history, and rows outside 3..20 keep their labels.
TEST(TVxTerminalBuffer, ScrollRegionScrollsOnlyItsRows) {
    TVxTerminalBuffer b(false);
    Label(b);
    b.SetScrollRegion(3, 20);
    b.SetCursorPosition(20, 1);
    b.DoLineFeed();
    b.DoLineFeed();
    EXPECT_EQ(Lines(b, 1, 4), (std::vector<std::string>{"r1", "r2", "r5", "r6"}));
    EXPECT_EQ(Lines(b, 18, 21), (std::vector<std::string>{"r20", "", "", "r21"}));
    EXPECT_EQ(Line(b, 0), "");
    // Reverse index at the top scrolls the region down.
    b.SetCursorPosition(3, 1);
    // The reverse index at row 3 inserts a blank row at 3. The blank on row 19 is pushed down to
    // 20 and the old blank row 20 falls off.
    b.MoveCursorUp(true);
    EXPECT_EQ(Lines(b, 2, 4), (std::vector<std::string>{"r2", "", "r5"}));
    EXPECT_EQ(Line(b, 20), "");
    EXPECT_EQ(Line(b, 21), "r21");
    // Wrapping at the region's bottom right scrolls it up as well.
    b.SetCursorPosition(20, 80);
    b.WriteString("xy");
    EXPECT_EQ(Line(b, 19).back(), 'x');
    EXPECT_EQ(Line(b, 20), "y");
    EXPECT_EQ(Line(b, 3), "r5");
}

TEST(TVxTerminalBuffer, LinesAreInsertedAndDeletedInsideTheRegion) {
    struct Case {
        const char* Name;
        int CursorRow;
        bool Insert;
        int Count;
        std::vector<std::string> Rows4To11;
    };
    const std::vector<std::string> untouched{"r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11"};
    // Region 5..10 with the cursor on row 7: inserting 2 pushes r7 and r8 down and r9 and r10 out.
    // Deleting 2 pulls r9 and r10 up and blanks rows 9..10. A count of 1000 is limited to the rows
    // from the cursor to the region's bottom.
    const Case cases[] = {
        {"insert 2 at 7", 7, true, 2, {"r4", "r5", "r6", "", "", "r7", "r8", "r11"}},
        {"delete 2 at 7", 7, false, 2, {"r4", "r5", "r6", "r9", "r10", "", "", "r11"}},
        {"insert many", 6, true, 1000, {"r4", "r5", "", "", "", "", "", "r11"}},
        {"delete at top", 5, false, 1, {"r4", "r6", "r7", "r8", "r9", "r10", "", "r11"}},
        // Outside the region nothing changes.
        {"insert above", 4, true, 2, untouched},
        {"delete below", 11, false, 2, untouched},
        {"insert zero", 7, true, 0, untouched},
        {"delete negative", 7, false, -3, untouched},
    };
    for (const Case& c : cases) {
        TVxTerminalBuffer b(false);
        Label(b);
        b.SetScrollRegion(5, 10);
        b.SetCursorPosition(c.CursorRow, 4);
        if (c.Insert)
            b.InsertLines(c.Count);
        else
            b.DeleteLines(c.Count);
        EXPECT_EQ(Lines(b, 4, 11), c.Rows4To11) << c.Name;
        // Row 24 lies outside the region, so no case may change it.
        EXPECT_EQ(Line(b, 24), "r24") << c.Name;
    }
}

TEST(TVxTerminalBuffer, LinesDoNotMoveWithTheCursorInTheHistory) {
    TVxTerminalBuffer b(false);
    Label(b);
    b.SetCursorPosition(24, 1);
    b.DoLineFeed();
    // On history row 0, DeleteLines and InsertLines change nothing.
    b.SetCursorPosition(0, 1);
    b.DeleteLines(1);
    b.InsertLines(1);
    EXPECT_EQ(Line(b, 0), "r1");
    EXPECT_EQ(Line(b, 1), "r2");
    // On the screen without a region, lines scroll down to the screen's bottom only.
    b.SetCursorPosition(23, 1);
    // The screen holds r2..r24 on rows 1..23. Inserting at 23 blanks it, moves r24 to 24 and drops
    // the blank row. r1 stays in the history.
    b.InsertLines(1);
    EXPECT_EQ(Lines(b, 22, 24), (std::vector<std::string>{"r23", "", "r24"}));
    EXPECT_EQ(Line(b, 0), "r1");
}

TEST(TVxTerminalBuffer, CharactersAreInsertedAndDeletedInTheCursorRow) {
    struct Case {
        const char* Name;
        bool Insert;
        int Count;
        std::string Row;
    };
    // From column 3 of "ABCDEFGH": inserting 2 opens "  " before C, deleting 3 removes CDE, and
    // deleting 1000 removes everything from C to the row's end.
    const Case cases[] = {
        {"insert 2", true, 2, "AB  CDEFGH"},        {"delete 3", false, 3, "ABFGH"},
        {"delete past the end", false, 1000, "AB"}, {"insert zero", true, 0, "ABCDEFGH"},
        {"delete negative", false, -1, "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        TVxTerminalBuffer b(false);
        b.SetScrollRegion(1, 5);
        b.SetCursorPosition(2, 1);
        b.tbSetForeColor(0x0000FF);
        b.WriteString("ABCDEFGH");
        b.tbSetForeColor(0x00FF00);
        b.tbSetCol(3);
        if (c.Insert)
            b.InsertChars(c.Count);
        else
            b.DeleteChars(c.Count);
        EXPECT_EQ(Line(b, 2), c.Row) << c.Name;
        // The region 1..5 is set so that row 3 must stay empty, showing no character spills into
        // the next row.
        EXPECT_EQ(Line(b, 3), "") << c.Name;
        // The cells' colours move with their characters; new cells take the current colour.
        const TColor* fore = b.GetLineForeColorPtr(2);
        // Only the cells up to the expected text's length are checked. Blanks must hold the
        // current colour 0x00FF00 and letters the colour they were written with.
        for (std::size_t i = 0; i < c.Row.size(); ++i)
            EXPECT_EQ(fore[i], c.Row[i] == ' ' ? 0x00FF00 : 0x0000FF) << c.Name << " column " << i + 1;
    }
    // Without a region, a full row pushes 'Z' off column 80 and not into row 2.
    TVxTerminalBuffer b(false);
    b.WriteString(std::string(79, '-') + "Z");
    b.tbSetCol(1);
    b.InsertChars(1);
    EXPECT_EQ(Line(b, 1), " " + std::string(79, '-'));
    EXPECT_EQ(Line(b, 2), "");
}

// --- Rendition defaults -----------------------------------------------------------------------------

TEST(TVxTerminalBuffer, DefaultBackgroundIsRecolouredInTheHistoryToo) {
    TVxTerminalBuffer b(false);
    // "old" keeps background 0. 'r' at column 4 gets 0x000080. The background is then set back to
    // 0 for the rest.
    b.WriteString("old");
    b.tbSetBackColor(0x000080);
    b.WriteChar('r');
    b.tbSetBackColor(0);
    b.SetCursorPosition(24, 1);
    // Thirty line feeds from row 24 move row 1 to 1 − 30 = -29. Rows -175 and 24 were never
    // written.
    for (int i = 0; i < 30; ++i) b.DoLineFeed();
    b.tbSetDefBackColor(0x800000);
    EXPECT_EQ(b.DefBackColor(), 0x800000);
    // Every cell with background 0, in the history and on the screen, takes the new default. Only
    // index 3 on row -29 keeps its own 0x000080.
    for (const int row : {-175, -29, 1, 24}) {
        const TColor* back = b.GetLineBackColorPtr(row);
        for (int col = 0; col < 80; ++col) {
            if (row == -29 && col == 3)
                EXPECT_EQ(back[col], 0x000080);
            else
                EXPECT_EQ(back[col], 0x800000) << row << ", " << col + 1;
        }
    }
    EXPECT_EQ(Line(b, -29), "oldr");
}

// --- Invalid rectangles and the cursor notification -------------------------------------------------

TEST(TVxTerminalBuffer, InvalidRectanglesMergeAndThenClear) {
    TVxTerminalBuffer b(false);
    TRect r;
    // A new buffer reports the whole screen as changed. TRect holds (left, top, right, bottom) in
    // columns and rows.
    ASSERT_TRUE(b.HasDisplayChanged()); // the new screen
    ASSERT_TRUE(b.GetInvalidRect(r));
    EXPECT_EQ(r, TRect(1, 1, 80, 24));
    EXPECT_FALSE(b.HasDisplayChanged());
    EXPECT_FALSE(b.GetInvalidRect(r));

    b.SetCursorPosition(2, 3);
    b.WriteChar('a');
    b.SetCursorPosition(5, 10);
    b.WriteChar('b');
    EXPECT_TRUE(b.HasDisplayChanged());
    // HasDisplayChanged does not clear the flag; only GetInvalidRect does, and it also empties the
    // rectangle.
    EXPECT_TRUE(b.HasDisplayChanged());
    ASSERT_TRUE(b.GetInvalidRect(r));
    // Writes at (2, 3) and (5, 10) merge into columns 3..10 and rows 2..5.
    EXPECT_EQ(r, TRect(3, 2, 10, 5));
    EXPECT_FALSE(b.GetInvalidRect(r));
    EXPECT_FALSE(b.HasDisplayChanged());

    // Rows in the history are counted absolutely.
    b.SetCursorPosition(-3, 1);
    b.EraseLine();
    ASSERT_TRUE(b.GetInvalidRect(r));
    EXPECT_EQ(r, TRect(1, -3, 80, -3));
}

TEST(TVxTerminalBuffer, TheRegisteredWindowHearsOfPendingRectangles) {
    int heard = 0;
    // The window only counts TermNeedsUpdateMsg and hands every message on to DefWindowProc.
    HWND wnd = CreateMessageWindow("TrmBufTest", [&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == TermNeedsUpdateMsg) ++heard;
        return DefWindowProc(w, msg, wp, lp);
    });
    TVxTerminalBuffer b(false);
    TRect r;
    // The new screen is pending before any window is known: registering announces it.
    b.RegisterTerminalHandle(wnd);
    // The message arrives through the window's queue, so it is counted only after ProcessMessages.
    ProcessMessages();
    EXPECT_EQ(heard, 1);
    ASSERT_TRUE(b.GetInvalidRect(r));

    // One message covers everything recorded until the rectangles are taken.
    b.WriteString("abc");
    b.EraseLine();
    ProcessMessages();
    EXPECT_EQ(heard, 2);
    ASSERT_TRUE(b.GetInvalidRect(r));
    b.WriteChar('d');
    ProcessMessages();
    // Once GetInvalidRect has taken the rectangles, the next change sends a new message.
    EXPECT_EQ(heard, 3);
    ASSERT_TRUE(b.GetInvalidRect(r));

    // After deregistering, changes send no message, so the count stays at 3.
    b.DeregisterTerminalHandle();
    b.WriteChar('e');
    ProcessMessages();
    EXPECT_EQ(heard, 3);
    DestroyWindow(wnd);
}

TEST(TVxTerminalBuffer, CursorMovesAreReportedInExternalCoordinates) {
    TVxTerminalBuffer b(false);
    // A new buffer starts out moved. The flag clears on the first read.
    EXPECT_TRUE(b.HasCursorMoved());
    EXPECT_FALSE(b.HasCursorMoved());
    std::vector<Cursor> moves;
    struct Spy {
        std::vector<Cursor>* Log;
        void Moved(TObject*, int row, int col) { Log->push_back({row, col}); }
    } spy{&moves};
    b.OnCursorMoved = TVxOnCursorMovedEvent::Bind<&Spy::Moved>(&spy);
    // The row and the column are reported separately, giving (4, 1) and then (4, 6).
    b.SetCursorPosition(4, 6);
    b.SetCursorPosition(4, 6); // unchanged: nothing
    b.SetScrollRegion(3, 9);   // homes to the region
    b.SetUseAbsAddress(false);
    // In relative mode the line feed is reported as region row 2 (absolute row 4).
    b.DoLineFeed();
    EXPECT_EQ(moves, (std::vector<Cursor>{{4, 1}, {4, 6}, {3, 1}, {2, 1}}));
    EXPECT_TRUE(b.HasCursorMoved());
    EXPECT_FALSE(b.HasCursorMoved());
}

// --- Tab stops --------------------------------------------------------------------------------------

TEST(TVxTerminalBuffer, TabsStopAtEveryEighthColumnAndAtTheEdges) {
    // The default stops are 1, 9, 17, … 73. From 75 the tab stops at the last column. A back tab
    // from 80 returns to 73.
    TVxTerminalBuffer b(false);
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 9);
    b.tbSetCol(75);
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 80);
    b.DoBackHorzTab();
    EXPECT_EQ(b.tbGetCol(), 73);
    b.tbSetCol(30);
    // Added stop at 30: from 20 the tab goes to 25, then to 30.
    b.SetHorzTabStop();
    b.tbSetCol(20);
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 25);
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 30);
    // Clearing the stop under the cursor removes 30, so from 26 the tab goes to 33.
    b.ClearHorzTabStop();
    b.tbSetCol(26);
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 33);
    // With no stops left, the back tab runs to column 1.
    b.ClearAllHorzTabStops();
    b.DoBackHorzTab();
    EXPECT_EQ(b.tbGetCol(), 1);

    // Vertical tabs stop at set rows and otherwise at the region's bottom (15) or top (5).
    b.SetScrollRegion(5, 15);
    b.SetCursorPosition(10, 1);
    b.SetVertTabStop();
    b.SetCursorPosition(6, 1);
    b.DoVertTab();
    EXPECT_EQ(b.tbGetRow(), 10);
    b.DoVertTab();
    EXPECT_EQ(b.tbGetRow(), 15);
    b.DoBackVertTab();
    EXPECT_EQ(b.tbGetRow(), 10);
    b.ClearAllVertTabStops();
    b.DoBackVertTab();
    EXPECT_EQ(b.tbGetRow(), 5);
}

TEST(TVxTerminalBuffer, ResetRestoresModesStopsAndCursor) {
    TVxTerminalBuffer b(false);
    b.SetUseAbsAddress(false);
    b.SetUseAutoWrap(false);
    b.SetUseInsertMode(true);
    b.SetUseNewLineMode(true);
    b.SetScrollRegion(4, 8);
    b.ClearAllHorzTabStops();
    b.WriteString("text");
    // Reset brings back absolute addressing, autowrap with delay, no insert or new-line mode, no
    // region, the home cursor, blank text and the default stops every eighth column.
    b.Reset();
    EXPECT_TRUE(b.UseAbsAddress());
    EXPECT_TRUE(b.UseAutoWrap());
    EXPECT_TRUE(b.UseAutoWrapDelay());
    EXPECT_FALSE(b.UseInsertMode());
    EXPECT_FALSE(b.UseNewLineMode());
    EXPECT_FALSE(b.UseScrollRegion());
    EXPECT_EQ(At(b), (Cursor{1, 1}));
    EXPECT_EQ(Line(b, 4), "");
    b.DoHorzTab();
    EXPECT_EQ(b.tbGetCol(), 9);
}
