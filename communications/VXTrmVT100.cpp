// Unit VXTrmEmu, the VT100 emulator (declared in VXTrmEmu.h).
#include "communications/VXTerm.h"
#include "communications/VXTrmEmu.h"
#include "communications/VxPort.h"
#include "platform/gdi/Draw.h"
#include "platform/rtl/Format.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Resources.h"

#include <algorithm>
#include <cstdio>

namespace {

// Command codes the parser gives.
enum : std::uint32_t {
    // Only the codes DoCommand and MoveCursor test are named here; any other code the parser
    // completes falls to DoCommand's default and does nothing.
    cmdCUP = 2,
    cmdCUU = 3,
    cmdCUD = 4,
    cmdCUF = 5,
    cmdCUB = 6,
    cmdSM = 13,
    cmdSGR = 16,
    cmdSaveCursor = 17,
    cmdRestoreCursor = 18,
    cmdDSR = 19,
    cmdHT = 34,
    cmdVT = 40,
    cmdDA = 41,
    cmdDCH = 43,
    cmdDL = 45,
    cmdECH = 49,
    cmdED = 50,
    cmdEL = 52,
    cmdHTS = 65,
    cmdICH = 66,
    cmdIL = 67,
    cmdNEL = 76,
    cmdRI = 88,
    cmdRIS = 89,
    cmdRM = 90,
    cmdTBC = 106,
    cmdSTBM = 113,
    cmdENQ = 114,
    cmdBEL = 115,
    cmdBS = 116,
    cmdLF = 117,
    cmdCR = 118,
    cmdSO = 119,
    cmdSI = 120,
    cmdIND = 121,
    cmdDECALN = 122,
    cmdDECDHL = 123,
    cmdDECDWL = 124,
    cmdLEDs = 125,
    cmdDECREQTPARM = 126,
    cmdDECSWL = 127,
    cmdSCS = 129,
};

// SGR 30..37 and 40..47: black, red, green, yellow, blue, magenta, cyan, white (blue in the high byte).
constexpr TColor kPalette[8] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0};

// What 0xB0..0xDA become in the line-drawing set.
constexpr char kUpperLineDraw[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
// The table holds exactly one replacement per byte from 0xB0 to 0xDA, 43 in all, so the index u -
// 0xB0 in ProcessChar always stays inside it.
static_assert(sizeof(kUpperLineDraw) - 1 == 0xDA - 0xB0 + 1);

// Turns the port's baud rate into the speed code that RequestTerminalParameters sends twice in its
// reply; a rate not listed, 19200 for instance, falls to 120.
int SpeedCode(int Baud) {
    switch (Baud) {
    case 150:
        return 32;
    case 300:
        return 48;
    case 600:
        return 56;
    case 1200:
        return 64;
    case 2400:
        return 88;
    case 4800:
        return 104;
    case 9600:
        return 112;
    default:
        return 120;
    }
}

// Gives 0..15 for a hex digit in either case and -1 for anything else; SendKeyValue sends '?' when
// either digit of an \x escape gives -1.
int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

} // namespace

// --- TVxLineAttrArray ----------------------------------------------------------------------------

void TVxLineAttrArray::Resize(int Count) {
    // A negative count is treated as zero, leaving an empty array.
    if (Count < 0) Count = 0;
    const int old = this->Count();
    if (Count == old) return;
    // The new entries start as ltNormal and the old ones are copied to the end, so the bottom rows
    // keep their attributes: [a b c d e] resized to 3 becomes [c d e], and resized to 7 becomes [N
    // N a b c d e].
    std::vector<BYTE> attrs(static_cast<std::size_t>(Count), ltNormal);
    const int keep = std::min(old, Count);
    std::copy(FAttrs.end() - keep, FAttrs.end(), attrs.end() - keep);
    FAttrs.swap(attrs);
}

TVxVT100LineAttr TVxLineAttrArray::Get(int Index) const {
    // An index outside the array, such as the row below the last, reads as ltNormal rather than
    // failing.
    if (Index < 0 || Index >= Count()) return ltNormal;
    return static_cast<TVxVT100LineAttr>(FAttrs[static_cast<std::size_t>(Index)]);
}

void TVxLineAttrArray::Set(int Index, TVxVT100LineAttr Value) {
    if (Index >= 0 && Index < Count()) FAttrs[static_cast<std::size_t>(Index)] = Value;
}

void TVxLineAttrArray::ScrollRows(int Count, int First, int Last) {
    // The range is cut to the array first, so a range reaching past either end only moves the rows
    // that exist.
    First = std::max(First, 0);
    Last = std::min(Last, this->Count() - 1);
    if (Count == 0 || First > Last) return;
    const auto begin = FAttrs.begin() + First, end = FAttrs.begin() + Last + 1;
    const int height = Last - First + 1;
    // A shift as tall as the range or taller empties the whole range.
    if (Count >= height || -Count >= height) {
        std::fill(begin, end, ltNormal);
    } else if (Count > 0) {
        // Moving up by Count: with First 2, Last 5 and Count 1, entries 3..5 move to 2..4 and
        // entry 5 becomes ltNormal; a negative Count mirrors this, moving 2..4 to 3..5 and
        // blanking entry 2.
        std::copy(begin + Count, end, begin);
        std::fill(end - Count, end, ltNormal);
    } else {
        std::copy_backward(begin, end + Count, end);
        std::fill(begin, begin - Count, ltNormal);
    }
}

// Resets every attribute but keeps the size, so indexes from LineIndex stay valid.
void TVxLineAttrArray::Clear() {
    std::fill(FAttrs.begin(), FAttrs.end(), ltNormal);
}

// --- TVxVT100Emulator ----------------------------------------------------------------------------

TVxVT100Emulator::TVxVT100Emulator(TComponent* AOwner)
    : TVxTerminalEmulator(AOwner), FCharSets(new TVxCharSetMapping), FKeyMap(new TVxKeyboardMapping),
      FParser(new TVxVT100Parser(false)), FFont(new TFont) {
    // The buffer is handed to SetBuffer, which takes it over and points its cursor notification at
    // this emulator.
    SetBuffer(new TVxTerminalBuffer(false));
    // The base class and the terminal find the character-set map through FCharSetMap; the map
    // itself is owned by FCharSets.
    FCharSetMap = FCharSets.get();
    FKeyMap->LoadFromRes(HInstance, "VXVT100KeyMap");
    FCharSets->LoadFromRes(HInstance, "VXVT100CharSet");
    // The line attributes must move with the buffer's rows, so every scroll of the buffer is
    // forwarded to OnScrollRows.
    Buffer()->OnScrollRows = TVxScrollRowsNotifyEvent::Bind<&TVxVT100Emulator::OnScrollRows>(this);
    FLineAttrs.Resize(Buffer()->SVRowCount());
}

TVxVT100Emulator::~TVxVT100Emulator() {
    // FCharSets is freed with the members before the base destructor runs, so the base's pointer
    // to it is cleared first.
    FCharSetMap = nullptr;
}

const char* TVxVT100Emulator::CharSetName(BYTE Code) {
    static const char* const names[] = {"VT100-USASCII", "VT100-UK", "VT100-linedraw", "VT100-ROM1", "VT100-ROM2"};
    // Codes 0 to 4 index the table in the same order as the csUSASCII..csROM2 constants; any other
    // code gives the empty name.
    return Code < 5 ? names[Code] : "";
}

bool TVxVT100Emulator::teGetNeedsUpdate() {
    // The base result is taken first, so the buffer is always asked even when FRefreshAll already
    // decides the answer.
    const bool base = TVxTerminalEmulator::teGetNeedsUpdate();
    return base || FRefreshAll;
}

void TVxVT100Emulator::teSetTerminal(TVxCustomTerminal* ATerminal) {
    TVxTerminalEmulator::teSetTerminal(ATerminal);
    // FFont starts as a copy of the terminal's font; DrawCells later reassigns it for each run
    // that needs another face or a double height.
    if (Terminal()) FFont->Assign(Terminal()->Font());
    // A new terminal has nothing drawn yet, so the next LazyPaint draws every visible row.
    FRefreshAll = true;
}

void TVxVT100Emulator::teClear() {
    Buffer()->EraseScreen();
}

void TVxVT100Emulator::teClearAll() {
    Buffer()->EraseAll();
}

int TVxVT100Emulator::LineIndex(int Row) {
    TVxTerminalBuffer* b = Buffer();
    // The array is resized lazily, here, whenever the buffer's grid has changed height since the
    // last call.
    if (FLineAttrs.Count() != b->SVRowCount()) FLineAttrs.Resize(b->SVRowCount());
    // External rows 1..RowCount map onto the last RowCount entries: with 200 grid rows and 24
    // screen rows, row 1 gives index 176 and row 24 gives index 199.
    return Row + b->SVRowCount() - b->RowCount() - 1;
}

TVxVT100LineAttr TVxVT100Emulator::LineAttr(int Row) {
    return FLineAttrs.Get(LineIndex(Row));
}

void TVxVT100Emulator::OnScrollRows(TObject*, int Count, int Top, int Bottom) {
    // Top and Bottom are external rows, so only Top is translated and the range keeps its height:
    // Top 5 and Bottom 10 cover LineIndex(5) to LineIndex(5) + 5.
    const int first = LineIndex(Top);
    FLineAttrs.ScrollRows(Count, first, first + Bottom - Top);
}

// --- Received data

void TVxVT100Emulator::ProcessBlock(const char* Data, int Length, TVxCharSource Source) {
    // Each byte first goes through OnProcessChar and the commands it adds, and only then through
    // the parser.
    teForEachChar(Data, Length, Source, OnProcessChar, [this](char C) { ProcessChar(C); });
    // Blink runs are recomputed only when the buffer reports a change to its display, not on every
    // block.
    if (Buffer()->HasDisplayChanged()) RebuildBlinkRuns();
}

void TVxVT100Emulator::ProcessChar(char C) {
    TVxTerminalBuffer* b = Buffer();
    // The parser sorts each byte: plain characters and high-bit characters are written, a
    // completed sequence is carried out, and any other result, such as a sequence still in
    // progress, does nothing.
    switch (FParser->ProcessChar(C)) {
    case pctChar:
        b->WriteChar(C);
        break;
    case pct8bitChar: {
        if (FDisplayUpperASCII) {
            b->WriteChar(C);
            break;
        }
        const unsigned char u = static_cast<unsigned char>(C);
        // Without DisplayUpperASCII only the high bytes 0xB0..0xDA are shown, each as its table
        // entry in the line-drawing set, so 0xB0 is written as entry 0.
        if (u < 0xB0 || u > 0xDA) break; // dropped
        // The current character set is put back after the one character, so the text that follows
        // is not drawn as line drawing.
        const BYTE saved = b->CharSet();
        b->tbSetCharSet(csLineDraw);
        b->WriteChar(kUpperLineDraw[u - 0xB0]);
        b->tbSetCharSet(saved);
        break;
    }
    case pctComplete:
        DoCommand();
        break;
    default:
        break;
    }
}

void TVxVT100Emulator::DoCommand() {
    TVxTerminalBuffer* b = Buffer();
    TVxVT100Parser* p = FParser.get();
    // The first two arguments are read once; the cases below check the argument count before
    // trusting them.
    const int argc = p->ArgumentCount();
    const int a0 = p->tpGetArgument(0);
    const int a1 = p->tpGetArgument(1);
    switch (p->Command()) {
    case cmdCUP:
        // A cursor position is carried out only when the parser delivered exactly two numbers.
        if (argc == 2) CursorPosition(a0, a1);
        break;
    case cmdCUU:
    case cmdCUD:
    case cmdCUF:
    case cmdCUB:
        if (argc == 1) MoveCursor(p->Command(), a0);
        break;
    case cmdSM:
    case cmdRM:
        SetMode(p->Command() == cmdSM);
        break;
    case cmdSGR:
        CharRendition();
        break;
    case cmdSaveCursor:
        teProcessCommand(ecSaveCursorPos, nullptr);
        break;
    case cmdRestoreCursor:
        teProcessCommand(ecRestoreCursorPos, nullptr);
        break;
    case cmdDSR:
        if (argc != 1) break;
        // Status request 5 answers that the terminal is working; request 6 reports the buffer's
        // cursor row and column in that order; any other request is ignored.
        if (a0 == 5)
            teSendReply("\033[0n");
        else if (a0 == 6)
            teSendReply(Format("\033[%d;%dR", {b->tbGetRow(), b->tbGetCol()}));
        break;
    case cmdHT:
        // The count is capped at the column count, so a huge count does not loop long; a count of
        // zero or less moves nothing.
        for (int i = std::min(a0, b->ColCount()); i > 0; --i) b->DoHorzTab();
        break;
    case cmdVT:
        // A VT100 sets no vertical tab stops: a vertical tab feeds a line, as a line feed does.
        for (int i = std::min(a0, b->SVRowCount()); i > 0; --i) b->DoLineFeed();
        break;
    case cmdDA:
        if (argc != 1) break;
        // A request with argument 0 gets the device-attributes reply, one with 52 gets ESC / Z;
        // every other value gets no answer.
        if (a0 == 0)
            teSendReply("\033[?1;0c");
        else if (a0 == 52)
            teSendReply("\033/Z");
        break;
    case cmdDCH:
        // These five editing commands accept one or more arguments and use only the first, unlike
        // ED and EL below, which need exactly one.
        if (argc >= 1) b->DeleteChars(a0);
        break;
    case cmdDL:
        if (argc >= 1) b->DeleteLines(a0);
        break;
    case cmdECH:
        if (argc >= 1) b->EraseChars(a0);
        break;
    case cmdICH:
        if (argc >= 1) b->InsertChars(a0);
        break;
    case cmdIL:
        if (argc >= 1) b->InsertLines(a0);
        break;
    case cmdED:
        if (argc != 1) break;
        // Arguments 0, 1 and 2 pick EraseToEOW, EraseFromBOW and EraseScreen; any other value
        // erases nothing.
        if (a0 == 0)
            b->EraseToEOW();
        else if (a0 == 1)
            b->EraseFromBOW();
        else if (a0 == 2)
            b->EraseScreen();
        break;
    case cmdEL:
        if (argc != 1) break;
        // Arguments 0, 1 and 2 pick EraseToEOL, EraseFromBOL and EraseLine; any other value erases
        // nothing.
        if (a0 == 0)
            b->EraseToEOL();
        else if (a0 == 1)
            b->EraseFromBOL();
        else if (a0 == 2)
            b->EraseLine();
        break;
    case cmdHTS:
        b->SetHorzTabStop();
        break;
    case cmdNEL:
        b->DoLineFeed();
        // With new-line mode on, the mode SetMode also hands to the buffer through
        // SetUseNewLineMode, the explicit carriage return is left out.
        if (!FNewLineMode) b->DoCarriageReturn();
        break;
    case cmdRI:
        // Reverse index and index pass true to the buffer, where the cursor-movement sequences in
        // MoveCursor pass false.
        b->MoveCursorUp(true);
        break;
    case cmdIND:
        b->MoveCursorDown(true);
        break;
    case cmdRIS:
        // The buffer is reset first; ResetModes then switches back to 80 columns, absolute
        // addressing and a normal screen, and clears every line attribute.
        b->Reset();
        ResetModes();
        break;
    case cmdTBC:
        // Argument 0 clears the tab stop at the cursor and 3 clears every tab stop; there is no
        // argument-count check, so a0 is whatever the parser gives.
        if (a0 == 0)
            b->ClearHorzTabStop();
        else if (a0 == 3)
            b->ClearAllHorzTabStops();
        break;
    case cmdSTBM: {
        // A missing or non-positive margin takes the screen's edge: ESC [ r with no numbers sets
        // rows 1 to RowCount.
        const int top = (argc < 1 || a0 <= 0) ? 1 : a0;
        const int bottom = (argc < 2 || a1 <= 0) ? b->RowCount() : a1;
        b->SetScrollRegion(top, bottom);
        // A VT100 homes the cursor once the margins are set (to the region's top-left in origin
        // mode); margins the buffer refuses leave it where it was, as a VT100 ignores them.
        if (top != bottom) b->SetCursorPosition(1, 1);
        break;
    }
    case cmdENQ:
        // The answerback goes out through teSendReply, so it reaches the port only when this
        // emulator's terminal is the port's terminal.
        teSendReply(Answerback());
        break;
    case cmdBEL:
        MessageBeep(MB_ICONASTERISK);
        break;
    case cmdBS:
        b->DoBackspace();
        break;
    case cmdLF:
        b->DoLineFeed();
        break;
    case cmdCR:
        b->DoCarriageReturn();
        break;
    case cmdSO:
        // In ANSI mode shift-out selects whatever G1 holds; outside it, line drawing is selected
        // directly.
        b->tbSetCharSet(FAnsiMode ? FG1 : csLineDraw);
        // FShiftedOut records which of G0 and G1 is active, so DesignateCharSet knows whether a
        // new designation shows at once.
        FShiftedOut = true;
        break;
    case cmdSI:
        b->tbSetCharSet(FAnsiMode ? FG0 : csUSASCII);
        FShiftedOut = false;
        break;
    case cmdDECALN:
        teProcessCommand(ecDECALN, nullptr);
        break;
    case cmdDECDHL:
        // Argument 0 marks the cursor row as the top half of a double-height pair; any other value
        // marks it as the bottom half.
        SetLineAttr(a0 == 0 ? ltDblHeightTop : ltDblHeightBottom);
        break;
    case cmdDECDWL:
        SetLineAttr(ltDblWidth);
        break;
    case cmdDECSWL:
        SetLineAttr(ltNormal);
        break;
    case cmdLEDs:
        // Arguments are applied in order: 0 turns every LED off and 1..4 each turn one on, so ESC
        // [ 0;2;4 q leaves FLEDs at 0x0A, while ESC [ 2;0 q leaves it at 0.
        for (int i = 0; i < argc; ++i) {
            const int v = p->tpGetArgument(i);
            if (v == 0)
                FLEDs = 0;
            else if (v >= 1 && v <= 4)
                FLEDs = static_cast<BYTE>(FLEDs | (1u << (v - 1)));
        }
        break;
    case cmdDECREQTPARM:
        RequestTerminalParameters(a0);
        break;
    case cmdSCS:
        DesignateCharSet(a0, a1);
        break;
    default:
        break;
    }
}

// An explicit 0 means 1, as a missing number does; a position beyond the screen (or, in origin
// mode, beyond the scroll region) stops at its edge instead of reaching into the history.
void TVxVT100Emulator::CursorPosition(int Row, int Col) {
    TVxTerminalBuffer* b = Buffer();
    // In origin mode the row is counted inside the scroll region: with a region of rows 5..10 on
    // an 80-column screen, a position of 20;90 lands on region row 6, column 80.
    const int rows = b->UseAbsAddress() ? b->RowCount() : b->RegionHeight();
    Row = std::clamp(Row, 1, rows);
    Col = std::clamp(Col, 1, b->ColCount());
    b->SetCursorPosition(Row, Col);
}

// A count beyond the grid moves no further than the edge, so it is cut to the grid first.
void TVxVT100Emulator::MoveCursor(std::uint32_t Command, int Count) {
    TVxTerminalBuffer* b = Buffer();
    // A count of zero or less moves one step, as a count of 1 does.
    Count = std::max(Count, 1);
    switch (Command) {
    case cmdCUU:
    case cmdCUD:
        // Up and down go one row at a time, at most the grid's height, so the buffer decides where
        // the cursor stops.
        for (int i = std::min(Count, b->SVRowCount()); i > 0; --i)
            if (Command == cmdCUU)
                b->MoveCursorUp(false);
            else
                b->MoveCursorDown(false);
        break;
    case cmdCUF:
        // Forward movement stops at the last column: from column 75 of 80, a count of 10 lands on
        // 80.
        b->tbSetCol(std::min(b->ColCount(), b->tbGetCol() + std::min(Count, b->ColCount())));
        break;
    default:
        // Only the four movement codes reach this method, so the default case is backward
        // movement, which stops at column 1.
        b->tbSetCol(std::max(1, b->tbGetCol() - std::min(Count, b->ColCount())));
        break;
    }
}

void TVxVT100Emulator::SetMode(bool On) {
    TVxTerminalBuffer* b = Buffer();
    const int argc = FParser->ArgumentCount();
    const int a0 = FParser->tpGetArgument(0);
    // A single argument names an ANSI mode: 4 is insert mode and 20 is new-line mode, each
    // mirrored into the buffer.
    if (argc == 1) {
        if (a0 == 4) {
            FInsertMode = On;
            b->SetUseInsertMode(On);
        } else if (a0 == 20) {
            FNewLineMode = On;
            b->SetUseNewLineMode(On);
        }
    } else if (argc == 2 && a0 == -2) {
        SetPrivateMode(FParser->tpGetArgument(1), On);
    }
}

void TVxVT100Emulator::SetPrivateMode(int Mode, bool On) {
    // Each mode either sets a flag read by other methods, for example 1 and 999 read by KeyDown,
    // or goes through a setter with side effects; unknown numbers are ignored.
    switch (Mode) {
    case 1:
        FAppCursorKeys = On;
        break;
    case 2:
        FAnsiMode = On;
        break;
    case 3:
        vttSetCol132Mode(On);
        break;
    case 4:
        FSmoothScroll = On;
        break;
    case 5:
        vttSetRevScreenMode(On);
        break;
    case 6:
        vttSetRelOriginMode(On);
        // A VT100 homes the cursor whenever origin mode is set or reset, to the new home.
        Buffer()->SetCursorPosition(1, 1);
        break;
    case 7:
        FAutoWrap = On;
        // Autowrap is kept both here and in the buffer, which does the wrapping.
        Buffer()->SetUseAutoWrap(On);
        break;
    case 8:
        FAutoRepeat = On;
        break;
    case 9:
        FInterlace = On;
        break;
    case 999:
        FAppKeypad = On;
        break;
    default:
        break;
    }
}

void TVxVT100Emulator::CharRendition() {
    TVxTerminalBuffer* b = Buffer();
    // The changes are made to a copy, so a list such as 1;4;5 writes the attributes back once;
    // colours go to the buffer at once.
    TVxTerminalCharAttrs attrs = b->GetCharAttrs();
    for (int i = 0; i < FParser->ArgumentCount(); ++i) {
        const int v = FParser->tpGetArgument(i);
        switch (v) {
        case 0:
            // Argument 0 clears every attribute and restores the buffer's default colours; ESC [
            // 1;0 m therefore ends with no bold.
            attrs = TVxTerminalCharAttrs{};
            b->tbSetForeColor(b->DefForeColor());
            b->tbSetBackColor(b->DefBackColor());
            break;
        case 1:
            attrs.Include(tcaBold);
            break;
        case 4:
            attrs.Include(tcaUnderline);
            break;
        case 5:
            attrs.Include(tcaBlink);
            break;
        case 7:
            attrs.Include(tcaReverse);
            break;
        case 8:
            attrs.Include(tcaInvisible);
            break;
        case 22:
            attrs.Exclude(tcaBold);
            break;
        case 24:
            attrs.Exclude(tcaUnderline);
            break;
        case 25:
            attrs.Exclude(tcaBlink);
            break;
        case 27:
            attrs.Exclude(tcaReverse);
            break;
        case 28:
            attrs.Exclude(tcaInvisible);
            break;
        default:
            // 30..37 and 40..47 index the palette: 31 sets the text colour to kPalette[1] and 44
            // sets the fill to kPalette[4]; other numbers are ignored.
            if (v >= 30 && v <= 37)
                b->tbSetForeColor(kPalette[v - 30]);
            else if (v >= 40 && v <= 47)
                b->tbSetBackColor(kPalette[v - 40]);
            break;
        }
    }
    if (attrs != b->GetCharAttrs()) b->SetCharAttrs(attrs);
}

// The row the cursor is on, counted absolutely also in origin mode.
void TVxVT100Emulator::SetLineAttr(TVxVT100LineAttr Value) {
    TVxTerminalBuffer* b = Buffer();
    // In origin mode the cursor row is relative to the region's top, so the origin row is added:
    // origin row 5 and cursor row 3 give row 7.
    const int row = b->UseAbsAddress() ? b->tbGetRow() : b->tbGetRow() + b->tbGetOriginRow() - 1;
    const int index = LineIndex(row);
    FLineAttrs.Set(index, Value);
    // The row is invalidated across its full width, so the next LazyPaint redraws it at its new
    // size.
    b->tbInvalidateRect(index, 0, b->ColCount() - 1, index);
}

void TVxVT100Emulator::ResetModes() {
    FAnsiMode = true;
    FAppCursorKeys = false;
    FAppKeypad = false;
    FAutoRepeat = true;
    // Column mode, origin mode and screen mode go through their setters because each carries a
    // side effect: terminal columns, buffer addressing or a full repaint.
    vttSetCol132Mode(false);
    FInsertMode = false;
    FInterlace = false;
    FNewLineMode = false;
    vttSetRelOriginMode(false);
    vttSetRevScreenMode(false);
    FSmoothScroll = false;
    FAutoWrap = true;
    FShiftedOut = false;
    FG0 = FG1 = 0;
    // The screen is blank again: no row may stay double width or height.
    FLineAttrs.Clear();
}

void TVxVT100Emulator::RequestTerminalParameters(int Arg) {
    TVxCustomTerminal* t = Terminal();
    TVexCustomComPort* port = t ? t->ComPort() : nullptr;
    // Without a terminal linked to a port there are no line settings to report, and no reply is
    // sent.
    if (!port) return;
    const int a = std::clamp(Arg, 0, 1);
    // Odd parity reports 4, even 5 and anything else 1; 8 data bits report 1 and any other size 2.
    const int parity = port->Parity() == pOdd ? 4 : port->Parity() == pEven ? 5 : 1;
    const int bits = port->DataBits() == 8 ? 1 : 2;
    const int speed = SpeedCode(port->Baud());
    // The same speed code stands for both directions: argument 0, even parity, 8 bits and 9600
    // baud give ESC [ 2;5;1;112;112;1;0x.
    teSendReply(Format("\033[%d;%d;%d;%d;%d;%d;%dx", {a + 2, parity, bits, speed, speed, 1, 0}));
}

void TVxVT100Emulator::DesignateCharSet(int Which, int Set) {
    BYTE code;
    // The values 65 and 66 are the character codes of 'A' and 'B'; 0, 1 and 2 pick the remaining
    // three sets, and any other value changes nothing.
    switch (Set) {
    case 0:
        code = csLineDraw;
        break;
    case 1:
        code = csROM1;
        break;
    case 2:
        code = csROM2;
        break;
    case 65:
        code = csUK;
        break;
    case 66:
        code = csUSASCII;
        break;
    default:
        return;
    }
    // A designation to the set not in use is only stored, and it shows once SO or SI switches to
    // it.
    if (Which == 0) {
        FG0 = code;
        if (!FShiftedOut) Buffer()->tbSetCharSet(code);
    } else if (Which == 1) {
        FG1 = code;
        if (FShiftedOut) Buffer()->tbSetCharSet(code);
    }
}

void TVxVT100Emulator::vttSetCol132Mode(bool Value) {
    if (Value == FCol132) return;
    FCol132 = Value;
    const int columns = Value ? 132 : 80;
    // With a terminal, the terminal changes its column count; without one, only the buffer is
    // resized.
    if (Terminal())
        Terminal()->tmSetColumns(columns);
    else
        Buffer()->tbSetColCount(columns);
}

void TVxVT100Emulator::vttSetRelOriginMode(bool Value) {
    if (Value == FRelOrigin) return;
    FRelOrigin = Value;
    // Origin mode on means the buffer stops addressing rows absolutely.
    Buffer()->SetUseAbsAddress(!Value);
}

void TVxVT100Emulator::vttSetRevScreenMode(bool Value) {
    if (Value == FRevScreen) return;
    FRevScreen = Value;
    // Reverse screen changes every cell's look, so the next LazyPaint redraws every row.
    FRefreshAll = true;
}

void TVxVT100Emulator::vttToggleNumLock() {
    BYTE state[256] = {};
    GetKeyboardState(state);
    // The low bit of a key's entry in the keyboard state is its toggle state, so this switches
    // NumLock on or off.
    state[VK_NUMLOCK] ^= 1;
    SetKeyboardState(state);
}

// --- Keys

void TVxVT100Emulator::CharTyped(char& C) {
    teSendChar(C, true, csKeyboard);
    // In new-line mode a typed Return sends CR LF, both echoed.
    if (C == '\r' && FNewLineMode) teSendChar('\n', true, csKeyboard);
}

void TVxVT100Emulator::KeyDown(WORD& Key, TShiftState Shift) {
    // A key code with bit 15 set is swallowed when auto-repeat is off, and otherwise handled
    // without that bit.
    if (Key & 0x8000) {
        if (!FAutoRepeat) {
            Key = 0;
            return;
        }
        Key = static_cast<WORD>(Key & ~0x8000);
    }
    char code[16];
    // The first lookup uses the virtual key as text, so key 0x41 is looked up as the literal \x41.
    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(Key));
    std::string name = FKeyMap->Get(code);
    if (name.empty()) return;
    // The prefixes are added in this order, so Ctrl+Shift on a key gives shift+ctrl+name.
    if (Shift.Contains(ssAlt)) name = "alt+" + name;
    if (Shift.Contains(ssCtrl)) name = "ctrl+" + name;
    if (Shift.Contains(ssShift)) name = "shift+" + name;
    std::string terminalKey = FKeyMap->Get(name);
    if (terminalKey.empty()) return;
    // A terminal key ending in c or k gets a digit for the current mode: c becomes 0 outside ANSI
    // mode, else 1 or 2 with application cursor keys; k becomes 3 or 4 outside ANSI mode, else 5
    // or 6, the higher with the application keypad.
    char& last = terminalKey.back();
    if (last == 'c')
        last = !FAnsiMode ? '0' : FAppCursorKeys ? '2' : '1';
    else if (last == 'k')
        last = !FAnsiMode ? (FAppKeypad ? '4' : '3') : (FAppKeypad ? '6' : '5');
    const std::string value = FKeyMap->Get(terminalKey);
    // Any empty lookup leaves Key untouched, so the key is still handled the ordinary way.
    if (value.empty()) return;
    SendKeyValue(value);
    const bool numLock = Key == VK_NUMLOCK;
    // Key is cleared so that no one else handles the key that was just sent.
    Key = 0;
    if (numLock) vttToggleNumLock();
}

// Echo is asked for until an ESC has been sent.
void TVxVT100Emulator::SendKeyValue(const std::string& Value) {
    bool echo = true;
    const std::size_t n = Value.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = Value[i];
        // A character that starts no escape, and a backslash at the very end, is sent as it is.
        if (c != '\\' || i + 1 >= n) {
            teSendChar(c, echo, csKeyboard);
            continue;
        }
        const char next = Value[++i];
        if (next == 'e') {
            teSendChar('\033', false, csKeyboard);
            echo = false;
        } else if (next == 'x') {
            // Two hex digits follow x; a missing or bad digit sends '?' instead.
            const int hi = i + 1 < n ? HexDigit(Value[i + 1]) : -1;
            const int lo = i + 2 < n ? HexDigit(Value[i + 2]) : -1;
            // The index lands on the last digit, and the loop steps past it: for \x1B[A, ESC is
            // sent without echo, then [ and A, also without echo.
            i = std::min(i + 2, n - 1);
            const char code = (hi < 0 || lo < 0) ? '?' : static_cast<char>(hi * 16 + lo);
            // A CR from an escape is always echoed and, in new-line mode, followed by LF, even
            // after an ESC has turned echo off.
            if (code == '\r') {
                teSendChar('\r', true, csKeyboard);
                if (FNewLineMode) teSendChar('\n', true, csKeyboard);
            } else if (code == '\033') {
                teSendChar('\033', false, csKeyboard);
                echo = false;
            } else {
                teSendChar(code, echo, csKeyboard);
            }
        } else {
            // An unknown escape sends both the backslash and its character, always echoed.
            teSendChar('\\', true, csKeyboard);
            teSendChar(next, true, csKeyboard);
        }
    }
}

// --- Blinking and painting

void TVxVT100Emulator::RebuildBlinkRuns() {
    FBlinkRuns.clear();
    TVxTerminalBuffer* b = Buffer();
    // Rows are counted from the terminal's first shown row, or from row 1 with no terminal, over
    // one screen's height.
    const int first = Terminal() ? Terminal()->OriginRow() : 1;
    const int columns = b->ColCount();
    const BYTE blink = CharAttrsToByte(TVxTerminalCharAttrs{tcaBlink});
    for (int row = first; row < first + b->RowCount(); ++row) {
        // The bottom half of a double-height pair blinks with the cells it shows, its top half's.
        const BYTE* attrs = b->GetLineAttrPtr(LineAttr(row) == ltDblHeightBottom ? row - 1 : row);
        if (!attrs) continue;
        // Columns start at 1, so a start of 0 means no run is open: blinking cells 3..5 and 79..80
        // of 80 columns give the runs 3-5 and 79-80.
        int start = 0;
        for (int col = 1; col <= columns; ++col) {
            const bool on = (attrs[col - 1] & blink) != 0;
            if (on && !start) start = col;
            if (!on && start) {
                FBlinkRuns.push_back({row, start, col - 1});
                start = 0;
            }
        }
        if (start) FBlinkRuns.push_back({row, start, columns});
    }
}

void TVxVT100Emulator::LazyPaint() {
    // FRefreshAll is passed by reference, so the shared painting code clears it once it has drawn
    // everything.
    tePaintInvalid(FRefreshAll);
}

void TVxVT100Emulator::Paint() {
    tePaintClip();
}

void TVxVT100Emulator::BlinkPaint(int Phase) {
    if (!Terminal()) return;
    for (const TVxBlinkRun& run : FBlinkRuns) {
        // Phase 1 draws the runs' cells with their text; any other phase covers them with their
        // fill colour, hiding the text.
        if (Phase == 1)
            teDrawCells(run.Row, run.FirstCol, run.LastCol);
        else
            FillBlinkRun(run);
    }
}

// The geometry of a row's cells on the screen: double rows show every cell two cells wide.
namespace {
struct TRowGeometry {
    bool Double;
    int ViewFirst, ViewLast; // buffer columns that can show
    int Advance;             // pixels per cell
    int Shift;               // pixels the row starts left of the window
    // On a double row with OriginCol 4 and a cell width of 8, ViewFirst is 2, Advance 16 and Shift
    // 8, so buffer column 2 starts at x = -8, half outside the window.
    int X(int Col) const { return (Col - ViewFirst) * Advance - Shift; }
};

TRowGeometry RowGeometry(TVxCustomTerminal* T, TVxVT100LineAttr Attr) {
    const int cw = T->GetTotalCharWidth();
    const int oc = T->OriginCol(), vc = T->VisibleCols();
    if (Attr == ltNormal) return {false, oc, oc + vc, cw, 0};
    // A double row shows each buffer column in two screen columns, so the first screen column oc
    // holds buffer column (oc - 1) / 2 + 1, and an even oc falls on the second half of a cell.
    return {true, (oc - 1) / 2 + 1, (oc + vc - 1) / 2 + 1, 2 * cw, oc % 2 == 0 ? cw : 0};
}
} // namespace

void TVxVT100Emulator::FillBlinkRun(const TVxBlinkRun& Run) {
    TVxCustomTerminal* t = Terminal();
    TVxTerminalBuffer* b = Buffer();
    // Runs on rows scrolled out of view are skipped.
    if (Run.Row < t->OriginRow() || Run.Row > t->OriginRow() + t->VisibleRows() - 1) return;
    const TVxVT100LineAttr attr = LineAttr(Run.Row);
    const int source = attr == ltDblHeightBottom ? Run.Row - 1 : Run.Row;
    const TColor* fores = b->GetLineForeColorPtr(source);
    const TColor* backs = b->GetLineBackColorPtr(source);
    if (!fores || !backs) return;
    // The fill is normally each cell's back colour and, on a reversed screen, its fore colour.
    const TColor* colors = FRevScreen ? fores : backs;
    const TRowGeometry g = RowGeometry(t, attr);
    int first = Run.FirstCol, last = Run.LastCol;
    first = std::max(first, g.ViewFirst);
    last = std::min({last, g.ViewLast, b->ColCount()});
    const int ch = t->GetTotalCharHeight();
    const int y = (Run.Row - t->OriginRow()) * ch;
    HDC dc = t->Canvas()->Handle();
    for (int col = first; col <= last;) {
        int end = col;
        while (end < last && colors[end] == colors[col - 1]) ++end;
        const RECT r{g.X(col), y, g.X(end + 1), y + ch};
        HBRUSH brush = CreateSolidBrush(ColorToRGB(colors[col - 1]));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        col = end + 1;
    }
}

void TVxVT100Emulator::teDrawRow(int Row, int FirstCol, int LastCol) {
    if (LineAttr(Row) != ltNormal) {
        // On double rows, screen columns are halved to buffer columns: screen columns 5..10 become
        // buffer columns 3..5.
        FirstCol = (FirstCol - 1) / 2 + 1;
        LastCol = (LastCol - 1) / 2 + 1;
    }
    teDrawCells(Row, FirstCol, LastCol);
}

void TVxVT100Emulator::teDrawCells(int Row, int FirstCol, int LastCol) {
    TVxCustomTerminal* t = Terminal();
    TVxTerminalBuffer* b = Buffer();
    const auto draw = [&](int row) {
        // A row outside the window is not drawn, and the columns are cut to those the row's
        // geometry can show.
        if (row < t->OriginRow() || row > t->OriginRow() + t->VisibleRows() - 1) return;
        const TRowGeometry g = RowGeometry(t, LineAttr(row));
        const int first = std::max(FirstCol, g.ViewFirst);
        const int last = std::min({LastCol, g.ViewLast, b->ColCount()});
        if (first <= last) DrawCells(row, first, last);
    };
    draw(Row);
    // The row below may be the bottom half of a double-height pair, which shows this row's text,
    // so it is redrawn too.
    if (LineAttr(Row + 1) == ltDblHeightBottom) draw(Row + 1);
}

void TVxVT100Emulator::DrawCells(int Row, int FirstCol, int LastCol) {
    TVxCustomTerminal* t = Terminal();
    TVxTerminalBuffer* b = Buffer();
    const TVxVT100LineAttr attr = LineAttr(Row);
    const TRowGeometry g = RowGeometry(t, attr);
    // The bottom half of a double-height pair shows its top half's text.
    const int source = attr == ltDblHeightBottom ? Row - 1 : Row;
    const auto* chars = static_cast<const char*>(b->GetLineCharPtr(source));
    const BYTE* sets = b->GetLineCharSetPtr(source);
    const BYTE* attrs = b->GetLineAttrPtr(source);
    const TColor* fores = b->GetLineForeColorPtr(source);
    const TColor* backs = b->GetLineBackColorPtr(source);
    if (!chars) return;

    const int ch = t->GetTotalCharHeight();
    const bool tall = attr == ltDblHeightTop || attr == ltDblHeightBottom;
    // The work areas grow to the column count plus one and never shrink; a draw command's text
    // longer than that is cut.
    const std::size_t columns = static_cast<std::size_t>(b->ColCount()) + 1;
    if (FText.size() < columns) FText.resize(columns);
    if (FWidths.size() < columns) FWidths.resize(columns);
    // The widths are reset on each call because normal and double rows space their characters
    // differently.
    std::fill(FWidths.begin(), FWidths.end(), g.Advance);

    HDC dc = t->Canvas()->Handle();
    TFont* termFont = t->Font();
    const int y = (Row - t->OriginRow()) * ch;
    // The bottom half draws its text one cell higher, at double height, and the clip rectangle
    // keeps only the half that falls in its own row.
    const int textY = attr == ltDblHeightBottom ? y - ch : y;
    const BYTE reverse = CharAttrsToByte(TVxTerminalCharAttrs{tcaReverse});
    std::string font, text;
    for (int col = FirstCol; col <= LastCol;) {
        const int i = col - 1;
        int end = col;
        // A run extends while colours, attributes and character set all stay equal, so each run
        // needs one fill and one draw script.
        while (end < LastCol && fores[end] == fores[i] && backs[end] == backs[i] && attrs[end] == attrs[i] &&
               sets[end] == sets[i])
            ++end;
        const int count = end - col + 1;
        // On a reversed screen each cell's reverse bit is flipped before its colours are worked
        // out.
        const BYTE shown = FRevScreen ? static_cast<BYTE>(attrs[i] ^ reverse) : attrs[i];
        const TVxRunColors colors = TTYRunColors(fores[i], backs[i], shown);
        const RECT r{g.X(col), y, g.X(end + 1), y + ch};
        HBRUSH brush = CreateSolidBrush(ColorToRGB(colors.Fill));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        SetTextColor(dc, ColorToRGB(colors.Text));
        SetBkMode(dc, TRANSPARENT);

        // The character-set map splits the run into draw commands, each giving a font name and the
        // text to draw with it.
        FCharSets->GenerateDrawScript(CharSetName(sets[i]), std::string(chars + i, static_cast<std::size_t>(count)));
        int x = r.left;
        while (FCharSets->GetNextDrawCommand(font, text)) {
            // The terminal's font is used as it is only for the default name on rows that are not
            // tall; otherwise FFont is made from it, with another face, double height, or both.
            if (font == VxDefaultFontName && !tall) {
                SelectObject(dc, termFont->Handle());
            } else {
                FFont->Assign(termFont);
                if (font != VxDefaultFontName) FFont->SetName(font);
                FFont->SetCharset(termFont->Charset());
                if (tall) FFont->SetHeight(termFont->Height() * 2);
                SelectObject(dc, FFont->Handle());
            }
            const std::size_t n = std::min(text.size(), FText.size());
            std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), FText.begin());
            ExtTextOut(dc, x, textY, ETO_CLIPPED, &r, FText.data(), static_cast<UINT>(n), FWidths.data());
            // Text drawn by one command moves the next one on by as many cells as it drew.
            x += static_cast<int>(n) * g.Advance;
        }
        const TVxTerminalCharAttrs a = ByteToCharAttrs(attrs[i]);
        // A double-height pair has one line of each kind: the underline on its bottom half, the
        // strikethrough where the halves meet (the bottom half's first pixel row).
        const bool underline = a.Contains(tcaUnderline) && attr != ltDblHeightTop;
        const bool strike = a.Contains(tcaStrikethrough) && attr != ltDblHeightTop;
        if (underline || strike) {
            HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(colors.Text));
            HGDIOBJ old = SelectObject(dc, pen);
            if (underline) {
                MoveToEx(dc, r.left, r.bottom - 2, nullptr);
                LineTo(dc, r.right, r.bottom - 2);
            }
            if (strike) {
                // On tall rows the strikethrough lies on the top pixel row of the bottom half,
                // where the two halves meet.
                const int middle = tall ? y : y + ch / 2;
                MoveToEx(dc, r.left, middle, nullptr);
                LineTo(dc, r.right, middle);
            }
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        col = end + 1;
    }
}

// --- Published ----------------------------------------------------------------------------------

void PublishVXTrmVT100() {
    using namespace published;
    using V = TVxVT100Emulator;
    // The answerback is published so forms can read it, but it is written only through
    // DefineProperties.
    TPropInfo answerback = Property<V>(
        "Answerback", [](const V& v) { return v.Answerback(); },
        [](V& v, const std::string& s) { v.SetAnswerback(s); });
    // Written by the emulator's own rule (DefineProperties), empty or not; read here.
    answerback.Stored = [](const TObject*) { return false; };
    // The three properties are published on top of those of TVxTerminalEmulator.
    PublishProperties<V, TVxTerminalEmulator>({
        answerback,
        Property<V>(
            "DisplayUpperASCII", [](const V& v) { return v.DisplayUpperASCII(); },
            [](V& v, bool b) { v.SetDisplayUpperASCII(b); }),
        Field<V>("OnProcessChar", &V::OnProcessChar),
    });
    // The class is registered so that streamed forms can create the emulator by its name.
    RegisterClass<TVxVT100Emulator>();
}
