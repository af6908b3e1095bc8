// libFuzzer target for the terminal's screen buffer: random sequences of its operations, resizing
// included, with arguments far outside the grid. Every cell stays addressable, the cursor stays in
// the grid and nothing is touched outside it.
#include "communications/CommunicationsUnits.h"
#include "communications/VXTrmBuf.h"
#include "platform/ui/Forms.h"

#include "platform/rtl/Exceptions.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Hands out the fuzzer's bytes in order. Once they run out, Byte gives zeros, so an operation
// begun on the last byte still gets all its arguments.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Mostly small values around the grid, sometimes the extremes.
    int Int() {
        // The low three bits of one byte choose the kind of value: 0 and 1 give the int extremes,
        // 2 gives 0 down to -255, and 3 to 7 give 0..511. For example, the bytes 5, 16, 3 give 16
        // | (1 << 8) = 272.
        switch (Byte() % 8) {
        case 0:
            return INT_MAX;
        case 1:
            return INT_MIN;
        case 2:
            return -static_cast<int>(Byte());
        default: {
            const int low = Byte();
            return low | (static_cast<int>(Byte() & 1) << 8);
        }
        }
    }
    // Sizes kept small enough for the fuzzer to run quickly.
    int Size() { return static_cast<int>(Byte() % 70) - 2; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Traps at once, so the fuzzer reports the input and the failing check.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Checks the rules that must hold after every operation. The cursor stays in the grid in absolute
// addressing, the row count stays between 2 and the scrollback count, every cell of three rows can
// be read, and the rows just outside the range give nullptr.
void CheckInvariants(TVxTerminalBuffer& b) {
    // In absolute addressing, rows run from the oldest scrollback row up to RowCount. For example,
    // 24 rows with 100 scrollback rows put historyTop at -75.
    const int historyTop = b.RowCount() - b.SVRowCount() + 1;
    // The addressing mode is saved and put back, so the check changes nothing the next operation
    // sees.
    const bool abs = b.UseAbsAddress();
    b.SetUseAbsAddress(true);
    Check(b.tbGetRow() >= historyTop && b.tbGetRow() <= b.RowCount());
    Check(b.tbGetCol() >= 1 && b.tbGetCol() <= b.ColCount());
    b.SetUseAbsAddress(abs);
    // Matches the size setters, which raise rather than accept a count below 2.
    Check(b.RowCount() >= 2 && b.RowCount() <= b.SVRowCount());
    // Touch every cell of the first, last and cursor rows.
    for (const int row : {historyTop, b.RowCount(), 1}) {
        const int cells = b.ColCount();
        // Wide characters take two bytes per cell, so the character line is ColCount * 2 bytes
        // long.
        const std::size_t charSize = b.UseWideChars() ? 2 : 1;
        // Volatile keeps the compiler from dropping reads whose sum is never used.
        volatile unsigned sum = 0;
        const auto* chars = static_cast<const unsigned char*>(b.GetLineCharPtr(row));
        Check(chars != nullptr);
        for (std::size_t i = 0; i < static_cast<std::size_t>(cells) * charSize; ++i) sum = sum + chars[i];
        const TColor* fore = b.GetLineForeColorPtr(row);
        const TColor* back = b.GetLineBackColorPtr(row);
        const BYTE* attrs = b.GetLineAttrPtr(row);
        const BYTE* sets = b.GetLineCharSetPtr(row);
        for (int i = 0; i < cells; ++i)
            sum = sum + static_cast<unsigned>(fore[i] ^ back[i]) + attrs[i] + sets[i];
    }
    // The rows just above the oldest row and just below the last one must not be addressable.
    Check(b.GetLineCharPtr(historyTop - 1) == nullptr);
    Check(b.GetLineCharPtr(b.RowCount() + 1) == nullptr);
}

} // namespace

// Started where a program starts the libraries: once the application is set up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Application->Initialize();
    InitializeCommunicationsUnits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    // Bit 0 of the first byte is the constructor's flag, so both settings get fuzzed.
    TVxTerminalBuffer b((in.Byte() & 1) != 0);
    while (in.More()) {
        try {
            // 48 choices: cases 0 to 46 each name an operation, and 47 is the only value left for
            // the default.
            switch (in.Byte() % 48) {
            case 0:
                b.WriteChar(static_cast<char>(in.Byte()));
                break;
            case 1:
                b.WriteString("0123456789abcdefghijklmnopqrstuvwxyz");
                break;
            case 2: {
                // The row is read into a local first, because the order in which function
                // arguments are evaluated is unspecified. Reading it inline could pair the two
                // bytes either way and make a failure irreproducible.
                const int row = in.Int();
                b.SetCursorPosition(row, in.Int());
                break;
            }
            case 3:
                b.tbSetCol(in.Int());
                break;
            case 4:
                b.tbSetRow(in.Int());
                break;
            case 5:
                b.MoveCursorUp(in.Byte() & 1);
                break;
            case 6:
                b.MoveCursorDown(in.Byte() & 1);
                break;
            case 7: {
                // Read first for the same reason as the row above: a fixed order for the two
                // bytes.
                const bool first = in.Byte() & 1;
                b.MoveCursorLeft(first, in.Byte() & 1);
                break;
            }
            case 8: {
                const bool first = in.Byte() & 1;
                b.MoveCursorRight(first, in.Byte() & 1);
                break;
            }
            case 9:
                b.DoBackspace();
                break;
            case 10:
                b.DoCarriageReturn();
                break;
            case 11:
                b.DoLineFeed();
                break;
            case 12:
                b.DoHorzTab();
                break;
            case 13:
                b.DoBackHorzTab();
                break;
            case 14:
                b.DoVertTab();
                break;
            case 15:
                b.DoBackVertTab();
                break;
            case 16:
                b.InsertChars(in.Int());
                break;
            case 17:
                b.DeleteChars(in.Int());
                break;
            case 18:
                b.EraseChars(in.Int());
                break;
            case 19:
                b.InsertLines(in.Int());
                break;
            case 20:
                b.DeleteLines(in.Int());
                break;
            case 21:
                b.EraseAll();
                break;
            case 22:
                b.EraseScreen();
                break;
            case 23:
                b.EraseLine();
                break;
            case 24:
                b.EraseToEOL();
                break;
            case 25:
                b.EraseFromBOL();
                break;
            case 26:
                b.EraseToEOW();
                break;
            case 27:
                b.EraseFromBOW();
                break;
            case 28:
                b.Reset();
                break;
            case 29:
                b.SetHorzTabStop();
                break;
            case 30:
                b.ClearHorzTabStop();
                break;
            case 31:
                b.SetVertTabStop();
                break;
            case 32:
                b.ClearVertTabStop();
                break;
            case 33:
                b.ClearAllHorzTabStops();
                b.ClearAllVertTabStops();
                break;
            case 34:
                b.SetCharAttrs(ByteToCharAttrs(in.Byte()));
                break;
            case 35:
                b.tbSetForeColor(in.Int());
                b.tbSetBackColor(in.Int());
                break;
            case 36:
                b.tbSetCharSet(in.Byte());
                break;
            case 37:
                b.tbSetDefBackColor(in.Int());
                b.tbSetDefForeColor(in.Int());
                break;
            case 38:
                b.tbSetDefAnsiChar(static_cast<char>(in.Byte()));
                break;
            case 39:
                // Size gives -2..67, so the column counts run from -6 to 201 in steps of 3. Counts
                // below 2 reach the raising path.
                b.tbSetColCount(in.Size() * 3);
                break;
            case 40:
                // Row counts of -2..67 include values above the current scrollback count.
                b.tbSetRowCount(in.Size());
                break;
            case 41:
                // Scrollback counts of -4..134 can fall below the current row count.
                b.tbSetSVRowCount(in.Size() * 2);
                break;
            case 42: {
                // Top is read before bottom, so the pair comes from the input in a fixed order.
                const int top = in.Int();
                b.SetScrollRegion(top, in.Int());
                break;
            }
            case 43:
                b.tbSetUseScrollRegion(in.Byte() & 1);
                break;
            case 44:
                b.SetUseAbsAddress(in.Byte() & 1);
                break;
            case 45: {
                const std::uint8_t modes = in.Byte();
                b.SetUseAutoWrap(modes & 1);
                b.SetUseAutoWrapDelay(modes & 2);
                b.SetUseInsertMode(modes & 4);
                b.SetUseNewLineMode(modes & 8);
                break;
            }
            case 46: {
                TRect r;
                while (b.GetInvalidRect(r)) Check(r.Left <= r.Right && r.Top <= r.Bottom);
                break;
            }
            default:
                // Case 47 only: asks whether the cursor moved, between other operations.
                b.HasCursorMoved();
                break;
            }
        } catch (const Exception&) {
            // Only the size setters raise, for counts below 2.
        }
        // Runs after every operation, including one that raised. A size setter that refuses a
        // count must leave the buffer as consistent as one that succeeds.
        CheckInvariants(b);
    }
    return 0;
}
