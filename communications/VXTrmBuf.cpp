/*
 * Keeps a character terminal's contents as five parallel cell grids: characters, character sets,
 * attribute bytes, foreground colours and background colours. Each grid is a TadTerminalArray, a
 * row-major byte buffer whose rows may be padded and whose whole-grid scrolls move a row base
 * instead of copying rows. TVxTerminalBuffer sizes the grids to the scrollback row count, with
 * history rows above ScreenTop() and an active region (the whole screen or a scroll region) that
 * bounds cursor motion, wrapping, line edits and scrolling. Every edit runs the same operation on
 * all five grids through Grids(), so the parts of one cell stay together. Callers use 1-based
 * external coordinates, which are converted to 0-based internal ones. Changes are merged into one
 * pending invalid rectangle, and the first change posts TermNeedsUpdateMsg to the registered
 * window, which collects the rectangle through GetInvalidRect.
 */
#include "communications/VXTrmBuf.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win/Messages.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Any size other than 1, 2 or 4 falls back to 1, so the grid code only ever sees those three
// widths.
int ValidItemSize(int Size) {
    return Size == 1 || Size == 2 || Size == 4 ? Size : 1;
}

// Rows of 1- and 2-byte items are padded to whole 4-byte words.
int StrideFor(int ColCount, int ItemSize) {
    // The result counts items, not bytes. For example, 81 columns of 1-byte items give 84 items
    // (84 bytes), and 81 columns of 2-byte items give 82 items (164 bytes). A 4-byte item already
    // fills a word, so it needs no padding.
    switch (ItemSize) {
    case 1:
        return (ColCount + 3) / 4 * 4;
    case 2:
        return (ColCount + 1) / 2 * 2;
    default:
        return ColCount;
    }
}

// Arguments come from the far end of a line (cursor addresses, counts): computed wide, then cut back.
int Saturate(long long Value) {
    // Clamping the 64-bit sum to the int range turns an overflowing address into the nearest
    // extreme instead of letting it wrap round.
    return static_cast<int>(std::clamp<long long>(Value, INT_MIN, INT_MAX));
}

// Lo and Hi must satisfy Lo <= Hi, as std::clamp requires; callers pass 0 and a count minus one.
int Limit(long long Value, int Lo, int Hi) {
    return static_cast<int>(std::clamp<long long>(Value, Lo, Hi));
}

} // namespace

// --- TadTerminalArray -----------------------------------------------------------------------------

TadTerminalArray::TadTerminalArray(int AItemSize) : FItemSize(ValidItemSize(AItemSize)) {}

// Writes Count copies of the default item starting at Dest, and does nothing for Count <= 0. The
// 2- and 4-byte cases go through memcpy, so Dest need not be aligned.
void TadTerminalArray::Fill(unsigned char* Dest, int Count) {
    if (Count <= 0) return;
    switch (FItemSize) {
    case 1:
        std::memset(Dest, FDefaultItem[0], static_cast<std::size_t>(Count));
        break;
    case 2: {
        std::uint16_t item;
        std::memcpy(&item, FDefaultItem.data(), 2);
        for (int i = 0; i < Count; ++i) std::memcpy(Dest + 2 * i, &item, 2);
        break;
    }
    default: {
        std::uint32_t item;
        std::memcpy(&item, FDefaultItem.data(), 4);
        for (int i = 0; i < Count; ++i) std::memcpy(Dest + 4 * i, &item, 4);
        break;
    }
    }
}

void TadTerminalArray::FillRows(int FirstRow, int Count) {
    // Each row is filled FActColCount items wide, so the padding and any columns hidden by a
    // narrower FColCount are reset as well.
    for (int row = FirstRow; row < FirstRow + Count; ++row) Fill(Item(row, 0), FActColCount);
}

void TadTerminalArray::Clear() {
    // Fills the whole byte buffer, history, padding and hidden columns included, with the default
    // item.
    Fill(FData.data(), static_cast<int>(FData.size() / static_cast<std::size_t>(FItemSize)));
}

void TadTerminalArray::ClearItems(int Row, int StartCol, int EndCol) {
    // Rows outside the grid are ignored, and the column range is clipped to the visible columns. A
    // range that becomes empty, such as StartCol > EndCol, does nothing.
    if (Row < 0 || Row >= FRowCount) return;
    StartCol = std::max(StartCol, 0);
    EndCol = std::min(EndCol, FColCount - 1);
    if (StartCol > EndCol) return;
    Fill(Item(Row, StartCol), EndCol - StartCol + 1);
}

void TadTerminalArray::DeleteItems(int Count, int Row, int Col) {
    if (Count <= 0 || Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount) return;
    // Only the visible columns take part. For example, with 10 columns, Col 3 and Count 2, kept is
    // 5: columns 5..9 move to 3..7, and 8..9 get the default item.
    Count = std::min(Count, FColCount - Col);
    const int kept = FColCount - Col - Count;
    // memmove is needed because the source and destination overlap inside the same row.
    std::memmove(Item(Row, Col), Item(Row, Col + Count), static_cast<std::size_t>(kept * FItemSize));
    Fill(Item(Row, FColCount - Count), Count);
}

void TadTerminalArray::InsertItems(int Count, int Row, int Col) {
    if (Count <= 0 || Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount) return;
    // Items pushed past the last visible column are lost. With 10 columns, Col 7 and Count 5,
    // Count is cut to 3 and only columns 7..9 are filled.
    Count = std::min(Count, FColCount - Col);
    const int kept = FColCount - Col - Count;
    std::memmove(Item(Row, Col + Count), Item(Row, Col), static_cast<std::size_t>(kept * FItemSize));
    Fill(Item(Row, Col), Count);
}

void TadTerminalArray::WriteItems(const void* Items, int Count, int Col, int Row) {
    if (Count <= 0 || Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount) return;
    // Whatever does not fit before the end of the row is dropped; the call never spills into the
    // next row.
    Count = std::min(Count, FColCount - Col);
    std::memcpy(Item(Row, Col), Items, static_cast<std::size_t>(Count * FItemSize));
}

void TadTerminalArray::WriteDupItems(const void* Item_, int Count, int Col, int Row) {
    if (Count <= 0 || Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount) return;
    Count = std::min(Count, FColCount - Col);
    unsigned char* dest = Item(Row, Col);
    // Copies the one item at Item_ into each of the Count cells.
    for (int i = 0; i < Count; ++i) std::memcpy(dest + i * FItemSize, Item_, FItemSize);
}

void* TadTerminalArray::GetItemPtr(int Row, int Col) {
    // Shares the range check with the const overload and only removes const from its result.
    return const_cast<void*>(std::as_const(*this).GetItemPtr(Row, Col));
}

const void* TadTerminalArray::GetItemPtr(int Row, int Col) const {
    if (FItemSize != 1 && FItemSize != 2 && FItemSize != 4)
        throw Exception("TadTerminalArray.GetItemPtr: invalid item size");
    // Out-of-range coordinates give nullptr rather than an exception.
    if (Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount) return nullptr;
    return FData.data() + ItemOffset(Row, Col);
}

void TadTerminalArray::ReplaceItems(const void* OldItem, const void* NewItem) {
    // Compares items byte by byte, and only the visible columns of each row. Every matching cell
    // is replaced, including cells that got this value from an explicit write.
    for (int row = 0; row < FRowCount; ++row) {
        unsigned char* item = Item(row, 0);
        for (int col = 0; col < FColCount; ++col, item += FItemSize)
            if (std::memcmp(item, OldItem, FItemSize) == 0) std::memcpy(item, NewItem, FItemSize);
    }
}

// A positive Count moves content up: row r takes row r+Count, and Count blank rows appear at the
// bottom of the range. A negative Count moves content down. The range is inclusive and is clipped
// to the grid.
void TadTerminalArray::ScrollRows(int Count, int StartRow, int EndRow) {
    if (StartRow > EndRow) std::swap(StartRow, EndRow);
    StartRow = std::max(StartRow, 0);
    EndRow = std::min(EndRow, FRowCount - 1);
    if (Count == 0 || StartRow > EndRow) return;
    const int height = EndRow - StartRow + 1;
    const std::size_t rowBytes = static_cast<std::size_t>(FActColCount) * static_cast<std::size_t>(FItemSize);
    // Scrolling by the whole height or more just blanks the range.
    if (Count >= height || Count <= -height) {
        FillRows(StartRow, height);
    } else if (height == FRowCount) {
        // The whole grid: turn the rows round and clear the ones that came in.
        FRowBase = static_cast<int>((static_cast<long long>(FRowBase) + Count + FRowCount) % FRowCount);
        if (Count > 0)
            FillRows(EndRow - Count + 1, Count);
        else
            FillRows(StartRow, -Count);
    } else if (Count > 0) {
        // Copying top-down for an upward scroll reads each source row before it is overwritten.
        // The downward case below copies bottom-up for the same reason. Whole physical rows are
        // copied, padding included.
        for (int row = StartRow; row <= EndRow - Count; ++row) std::memcpy(Item(row, 0), Item(row + Count, 0), rowBytes);
        FillRows(EndRow - Count + 1, Count);
    } else {
        const int n = -Count;
        for (int row = EndRow; row >= StartRow + n; --row) std::memcpy(Item(row, 0), Item(row - n, 0), rowBytes);
        FillRows(StartRow, n);
    }
}

void TadTerminalArray::SetDefaultItem(const void* Item_) {
    // Only later fills use the new default; cells already stored keep their values.
    std::memcpy(FDefaultItem.data(), Item_, FItemSize);
}

void TadTerminalArray::taSetColCount(int Value) {
    // Negative counts become 0; the other dimension is kept.
    taGrowArray(FRowCount, std::max(Value, 0));
}

void TadTerminalArray::taSetRowCount(int Value) {
    taGrowArray(std::max(Value, 0), FColCount);
}

void TadTerminalArray::taGrowArray(int RowCount, int ColCount) {
    // Unchanged dimensions leave the buffer and the row base untouched.
    if (RowCount == FRowCount && ColCount == FColCount) return;
    const int stride = StrideFor(ColCount, FItemSize);
    // Switching between narrower and wider screens keeps the rows as wide as they have been: the
    // columns that come back are cleared, nothing moves.
    if (RowCount == FRowCount && RowCount > 0 && ColCount > 0 && stride <= FActColCount) {
        // Example with 1-byte items: going from 132 to 80 columns gives stride 80 <= 132, so only
        // FColCount changes. Going back to 132 clears columns 80..131 and keeps the rest.
        if (ColCount > FColCount)
            for (int row = 0; row < FRowCount; ++row) Fill(Item(row, FColCount), ColCount - FColCount);
        FColCount = ColCount;
        return;
    }
    std::vector<unsigned char> data;
    // A zero row count or zero width leaves data empty, so FData is released.
    if (RowCount > 0 && stride > 0) {
        data.resize(static_cast<std::size_t>(RowCount) * static_cast<std::size_t>(stride) *
                    static_cast<std::size_t>(FItemSize));
        // Every item in the new buffer, padding included, starts as the default item.
        for (std::size_t i = 0; i < data.size(); i += static_cast<std::size_t>(FItemSize))
            std::memcpy(data.data() + i, FDefaultItem.data(), FItemSize);
        if (!FData.empty()) {
            // The most recent rows are at the bottom, and they are the ones to keep.
            const int rows = std::min(RowCount, FRowCount);
            const int cols = std::min(ColCount, FColCount);
            for (int i = 0; i < rows; ++i) {
                // Rows are aligned at the bottom. Going from 30 rows to 24 copies old rows 6..29
                // into 0..23. Going from 24 to 30 copies old rows 0..23 into 6..29, leaving new
                // blank rows at the top.
                const int from = FRowCount - rows + i;
                const int to = RowCount - rows + i;
                std::memcpy(data.data() + (static_cast<std::size_t>(to) * stride) * FItemSize, Item(from, 0),
                            static_cast<std::size_t>(cols * FItemSize));
            }
        }
    }
    FData = std::move(data);
    // The rows now sit in order in the fresh buffer, so any earlier rotation no longer applies.
    FRowBase = 0;
    FRowCount = RowCount;
    FColCount = ColCount;
    // The physical width always becomes the new padded stride here. Only the fast path above lets
    // it stay wider than the column count.
    FActColCount = stride;
}

// --- TVxTerminalBuffer ----------------------------------------------------------------------------

TVxTerminalBuffer::TVxTerminalBuffer(bool UseWideChars)
    : FUseWideChars(UseWideChars), FCharMatrix(UseWideChars ? 2 : 1), FCharSetMatrix(1), FAttrMatrix(1),
      FForeColorMatrix(4), FBackColorMatrix(4) {
    // The rendition setters run before the grids are sized, because the new grid storage is filled
    // with each grid's default item.
    UpdateCharDefault();
    tbSetCharSet(FCharSet);
    SetCharAttrs(FCharAttrs);
    tbSetForeColor(FForeColor);
    tbSetBackColor(FBackColor);
    // Every grid holds the whole scrollback (FSVRowCount rows). The screen is only FRowCount of
    // those rows.
    for (TadTerminalArray* grid : Grids()) {
        grid->taSetColCount(FColCount);
        grid->taSetRowCount(FSVRowCount);
    }
    // The tab-stop vectors must be sized before SetDefaultTabStops writes into them.
    FHorzTabStops.assign(static_cast<std::size_t>(FColCount), false);
    FVertTabStops.assign(static_cast<std::size_t>(FRowCount), false);
    SetDefaultTabStops();
    SetActiveRegion();
    // The cursor starts at the top-left cell of the screen, not of the history.
    FCursorRow = ScreenTop();
    FCursorCol = 0;
    FCursorMoved = true;
    InvalidateScreen();
    tbFireOnCursorMovedEvent();
}

TVxTerminalBuffer::~TVxTerminalBuffer() = default;

std::array<TadTerminalArray*, 5> TVxTerminalBuffer::Grids() {
    // The order here is the order in which bulk grid operations are applied.
    return {&FCharMatrix, &FCharSetMatrix, &FAttrMatrix, &FForeColorMatrix, &FBackColorMatrix};
}

// --- Coordinates

int TVxTerminalBuffer::tbCvtToInternalRow(int Row, bool Absolute) const {
    // External rows are 1-based. In absolute mode row 1 is the screen's top row; otherwise it is
    // the region's top row. For example, with ScreenTop() 200 and FRegion.Top 204, relative row 1
    // maps to internal row 204 and absolute row 1 maps to 200.
    return Saturate(static_cast<long long>(Row) + (Absolute ? ScreenTop() - 1 : FRegion.Top - 1));
}

int TVxTerminalBuffer::tbCvtToExternalRow(int Row, bool Absolute) const {
    // Inverse of tbCvtToInternalRow. Internal rows above the screen top come out as 0 or negative.
    return Saturate(static_cast<long long>(Row) - (Absolute ? ScreenTop() - 1 : FRegion.Top - 1));
}

int TVxTerminalBuffer::tbCvtToInternalCol(int Col, bool Absolute) const {
    // In absolute mode the column is only shifted from 1-based to 0-based. In relative mode it is
    // offset from the region's left edge as well.
    return Saturate(static_cast<long long>(Col) + (Absolute ? -1 : FRegion.Left - 1));
}

int TVxTerminalBuffer::tbCvtToExternalCol(int Col, bool Absolute) const {
    return Saturate(static_cast<long long>(Col) - (Absolute ? -1 : FRegion.Left - 1));
}

void TVxTerminalBuffer::SetActiveRegion() {
    // The region always spans every column; only its rows depend on the scroll region.
    FRegion.Left = 0;
    FRegion.Width = FColCount;
    if (FUseScrollRegion) {
        // The stored region limits are 1-based screen rows, clamped so that 1 <= top <= bottom <=
        // FRowCount. A region of 5..20 on a 24-row screen gives Top = ScreenTop() + 4 and Height
        // 16.
        const int top = std::clamp(FScrollRegionTop, 1, FRowCount);
        const int bottom = std::clamp(FScrollRegionBottom, top, FRowCount);
        FRegion.Top = tbCvtToInternalRow(top, true);
        FRegion.Height = bottom - top + 1;
    } else {
        FRegion.Top = ScreenTop();
        FRegion.Height = FRowCount;
    }
}

// --- Cursor

int TVxTerminalBuffer::tbGetCol() const {
    return tbCvtToExternalCol(FCursorCol, FUseAbsAddress);
}

int TVxTerminalBuffer::tbGetRow() const {
    return tbCvtToExternalRow(FCursorRow, FUseAbsAddress);
}

void TVxTerminalBuffer::tbSetCol(int Value) {
    // Any explicit move cancels a wrap deferred at the right edge.
    FWrapPending = false;
    // An unchanged position fires no move event.
    if (Value == tbGetCol()) return;
    // The column is clamped to the grid, not to the region.
    PlaceCursor(FCursorRow, Limit(static_cast<long long>(Value) + (FUseAbsAddress ? -1 : FRegion.Left - 1), 0,
                                  FColCount - 1));
}

void TVxTerminalBuffer::tbSetRow(int Value) {
    FWrapPending = false;
    if (Value == tbGetRow()) return;
    const long long offset = FUseAbsAddress ? ScreenTop() - 1 : FRegion.Top - 1;
    // The row is clamped only to the whole buffer. In absolute mode a value below 1 therefore
    // lands in the history rows.
    PlaceCursor(Limit(static_cast<long long>(Value) + offset, 0, FSVRowCount - 1), FCursorCol);
}

void TVxTerminalBuffer::SetCursorPosition(int ARow, int ACol) {
    // Each half moves the cursor separately, so one call can fire OnCursorMoved twice.
    tbSetRow(ARow);
    tbSetCol(ACol);
}

int TVxTerminalBuffer::tbGetOriginCol() const {
    return tbCvtToExternalCol(FRegion.Left, true);
}

int TVxTerminalBuffer::tbGetOriginRow() const {
    return tbCvtToExternalRow(FRegion.Top, true);
}

bool TVxTerminalBuffer::tbAtLastColumn() const {
    // Tests the grid's last column, not the region's right edge.
    return FCursorCol == FColCount - 1;
}

// No range check is made; callers clamp or derive Row and Col from the region first.
void TVxTerminalBuffer::PlaceCursor(int Row, int Col) {
    FCursorRow = Row;
    FCursorCol = Col;
    FCursorMoved = true;
    tbFireOnCursorMovedEvent();
}

void TVxTerminalBuffer::MoveCursorUp(bool Scroll) {
    FWrapPending = false;
    tbMoveCursorUpDown(false, Scroll);
}

void TVxTerminalBuffer::MoveCursorDown(bool Scroll) {
    FWrapPending = false;
    tbMoveCursorUpDown(true, Scroll);
}

void TVxTerminalBuffer::MoveCursorLeft(bool Wrap, bool Scroll) {
    FWrapPending = false;
    tbMoveCursorLeftRight(false, Wrap, Scroll);
}

void TVxTerminalBuffer::MoveCursorRight(bool Wrap, bool Scroll) {
    FWrapPending = false;
    tbMoveCursorLeftRight(true, Wrap, Scroll);
}

// A cursor outside the active region (above a scroll region, or in the history) moves freely
// towards it; only at the region's own edge does the region scroll.
void TVxTerminalBuffer::tbMoveCursorUpDown(bool Down, bool Scroll) {
    const int top = FRegion.Top;
    const int bottom = FRegion.Bottom();
    if (Down) {
        // The second test lets a cursor below the region keep moving down until it reaches the
        // buffer's last row. At the region bottom the cursor does not move, and the content
        // scrolls only when Scroll is set.
        if (FCursorRow < bottom || (FCursorRow > bottom && FCursorRow < FSVRowCount - 1))
            PlaceCursor(FCursorRow + 1, FCursorCol);
        else if (FCursorRow == bottom && Scroll)
            ScrollRegionUp();
    } else {
        // Mirror of the downward case, with buffer row 0 as the final limit for a cursor above the
        // region.
        if (FCursorRow > top || (FCursorRow < top && FCursorRow > 0))
            PlaceCursor(FCursorRow - 1, FCursorCol);
        else if (FCursorRow == top && Scroll)
            ScrollRegionDown();
    }
}

void TVxTerminalBuffer::tbMoveCursorLeftRight(bool Right, bool Wrap, bool Scroll) {
    const int top = FRegion.Top;
    const int bottom = FRegion.Bottom();
    if (Right) {
        // Moves within the row up to the region's right edge.
        if (FCursorCol < FRegion.Right()) {
            PlaceCursor(FCursorRow, FCursorCol + 1);
        } else if (Wrap) {
            // Wrapping goes to the left edge of the next row only when that row is inside the
            // region.
            if (FCursorRow + 1 >= top && FCursorRow + 1 <= bottom) {
                PlaceCursor(FCursorRow + 1, FRegion.Left);
            } else if (FCursorRow == bottom && Scroll) {
                // At the region bottom the content scrolls up and the cursor returns to the left
                // edge of the same row, which is now blank. A cursor outside the region at the
                // right edge stays where it is.
                ScrollRegionUp();
                PlaceCursor(FCursorRow, FRegion.Left);
            }
        }
    } else {
        if (FCursorCol > FRegion.Left) {
            PlaceCursor(FCursorRow, FCursorCol - 1);
        } else if (Wrap) {
            // Mirror of the rightward wrap: to the right edge of the previous row while that row
            // is inside the region, otherwise a scroll down at the region top.
            if (FCursorRow - 1 >= top && FCursorRow - 1 <= bottom) {
                PlaceCursor(FCursorRow - 1, FRegion.Right());
            } else if (FCursorRow == top && Scroll) {
                ScrollRegionDown();
                PlaceCursor(FCursorRow, FRegion.Right());
            }
        }
    }
}

// Without a scroll region the top screen row passes into the history and the oldest history row is
// lost.
void TVxTerminalBuffer::ScrollRegionUp() {
    // Starting at row 0 makes the whole buffer scroll by one. When that range covers every grid
    // row, TadTerminalArray::ScrollRows rotates the row base instead of copying.
    tbScrollRows(1, FUseScrollRegion ? FRegion.Top : 0, FRegion.Bottom());
    tbInvalidateRect(FRegion.Top, FRegion.Left, FRegion.Right(), FRegion.Bottom());
}

void TVxTerminalBuffer::ScrollRegionDown() {
    // The history never moves when scrolling down; only the region's rows shift.
    tbScrollRows(-1, FRegion.Top, FRegion.Bottom());
    tbInvalidateRect(FRegion.Top, FRegion.Left, FRegion.Right(), FRegion.Bottom());
}

void TVxTerminalBuffer::DoBackspace() {
    FWrapPending = false;
    // Backspace stops at the region's left edge and never wraps to the previous row.
    if (FCursorCol > FRegion.Left) PlaceCursor(FCursorRow, FCursorCol - 1);
}

void TVxTerminalBuffer::DoCarriageReturn() {
    FWrapPending = false;
    // Returning to the left edge from there fires no move event.
    if (FCursorCol != FRegion.Left) PlaceCursor(FCursorRow, FRegion.Left);
}

void TVxTerminalBuffer::DoLineFeed() {
    FWrapPending = false;
    // In new-line mode a line feed also returns the carriage.
    if (FUseNewLineMode) DoCarriageReturn();
    // Scrolls the region when the cursor is on its bottom row.
    MoveCursorDown(true);
}

void TVxTerminalBuffer::DoHorzTab() {
    FWrapPending = false;
    // Scans right for the next set stop and stops at the region's right edge if none is found.
    // With stops at 0, 8 and 16, a cursor at 3 goes to 8. A cursor already at the right edge stays
    // put.
    int col = FCursorCol + 1;
    while (col < FRegion.Right() && !FHorzTabStops[static_cast<std::size_t>(col)]) ++col;
    col = std::min(col, FRegion.Right());
    if (col != FCursorCol) PlaceCursor(FCursorRow, col);
}

void TVxTerminalBuffer::DoBackHorzTab() {
    FWrapPending = false;
    // A cursor at column 0 starts at -1. The loop does not run, and the max brings the column back
    // to the left edge.
    int col = FCursorCol - 1;
    while (col > FRegion.Left && !FHorzTabStops[static_cast<std::size_t>(col)]) --col;
    col = std::max(col, FRegion.Left);
    if (col != FCursorCol) PlaceCursor(FCursorRow, col);
}

bool TVxTerminalBuffer::VertStopAt(int Row) const {
    // Maps an internal row to a screen row index. History rows and rows past the screen give
    // false.
    const int index = Row - ScreenTop();
    return index >= 0 && index < static_cast<int>(FVertTabStops.size()) &&
           FVertTabStops[static_cast<std::size_t>(index)];
}

void TVxTerminalBuffer::DoVertTab() {
    FWrapPending = false;
    const int bottom = FRegion.Bottom();
    // A cursor on or below the region bottom does not move. Otherwise it goes to the next row with
    // a stop, or to the region bottom if there is none.
    if (FCursorRow >= bottom) return;
    int row = FCursorRow + 1;
    while (row < bottom && !VertStopAt(row)) ++row;
    PlaceCursor(row, FCursorCol);
}

void TVxTerminalBuffer::DoBackVertTab() {
    FWrapPending = false;
    const int top = FRegion.Top;
    // Mirror of DoVertTab: no move on or above the region top, otherwise the previous stop row or
    // the region top.
    if (FCursorRow <= top) return;
    int row = FCursorRow - 1;
    while (row > top && !VertStopAt(row)) --row;
    PlaceCursor(row, FCursorCol);
}

void TVxTerminalBuffer::tbFireOnCursorMovedEvent() {
    // Reports external coordinates. The flag is left set here; only HasCursorMoved clears it.
    if (OnCursorMoved && FCursorMoved) OnCursorMoved(this, tbGetRow(), tbGetCol());
}

bool TVxTerminalBuffer::HasCursorMoved() {
    // Reading the flag clears it, so each move is reported to one poller once.
    const bool moved = FCursorMoved;
    FCursorMoved = false;
    return moved;
}

// --- Writing

void TVxTerminalBuffer::WriteChar(char C) {
    // The wrap deferred by the previous character happens now. With auto-wrap off, the move at the
    // right edge does nothing, and this character overwrites the last column.
    if (FWrapPending) {
        FWrapPending = false;
        tbMoveCursorLeftRight(true, FUseAutoWrap, true);
    }
    const int row = FCursorRow;
    const int col = FCursorCol;
    if (FUseInsertMode) {
        // Insert mode shifts the rest of the row right by one cell in all five grids. The cell
        // pushed past the last column is lost.
        for (TadTerminalArray* grid : Grids()) grid->InsertItems(1, row, col);
        tbInvalidateRect(row, col, FRegion.Right(), row);
    }
    // The cursor always lies inside the grids: the cell is stored straight.
    if (FUseWideChars) {
        // The byte is widened by zero-extension; no code-page conversion is done.
        const char16_t wide = static_cast<unsigned char>(C);
        std::memcpy(FCharMatrix.CellAt(row, col), &wide, sizeof wide);
    } else {
        *FCharMatrix.CellAt(row, col) = static_cast<unsigned char>(C);
    }
    *FCharSetMatrix.CellAt(row, col) = FCharSet;
    *FAttrMatrix.CellAt(row, col) = CharAttrsToByte(FCharAttrs);
    // The colours are copied byte-wise because the colour grids may not be aligned for a TColor.
    std::memcpy(FForeColorMatrix.CellAt(row, col), &FForeColor, sizeof FForeColor);
    std::memcpy(FBackColorMatrix.CellAt(row, col), &FBackColor, sizeof FBackColor);
    // These sums match tbCvtToExternalCol and tbCvtToExternalRow in absolute mode. Extending the
    // pending rectangle directly skips the conversion calls and the message check.
    if (FInvalid) {
        // Most characters land inside the rectangle already pending or next to it.
        const int x = col + 1, y = row - ScreenTop() + 1;
        if (x < FInvRect.Left) FInvRect.Left = x;
        if (x > FInvRect.Right) FInvRect.Right = x;
        if (y < FInvRect.Top) FInvRect.Top = y;
        if (y > FInvRect.Bottom) FInvRect.Bottom = y;
    } else {
        tbInvalidateRect(row, col, col, row);
    }
    // With delayed wrap, the cursor stays on the region's last column, and the wrap waits for the
    // next character.
    if (FUseAutoWrapDelay && FCursorCol == FRegion.Right()) {
        FWrapPending = true;
    } else if (FCursorCol < FRegion.Right()) {
        PlaceCursor(FCursorRow, FCursorCol + 1);
    } else {
        // Without delayed wrap, the cursor wraps or scrolls immediately after writing the last
        // column.
        tbMoveCursorLeftRight(true, FUseAutoWrap, true);
    }
}

void TVxTerminalBuffer::WriteString(const std::string& S) {
    // Each byte goes through WriteChar, so control bytes are stored as characters rather than
    // acted on.
    for (const char c : S) WriteChar(c);
}

// --- Editing

void TVxTerminalBuffer::ClearCells(int Row, int ALeft, int ARight) {
    // Cleared cells take each grid's default item. For the attribute, colour and character-set
    // grids, that is the current rendition, not the FDef values.
    for (TadTerminalArray* grid : Grids()) grid->ClearItems(Row, ALeft, ARight);
}

void TVxTerminalBuffer::InsertChars(int Count) {
    if (Count <= 0) return;
    // Cells are inserted only up to the region's right edge.
    Count = std::min(Count, FRegion.Right() - FCursorCol + 1);
    for (TadTerminalArray* grid : Grids()) grid->InsertItems(Count, FCursorRow, FCursorCol);
    tbInvalidateRect(FCursorRow, FCursorCol, FRegion.Right(), FCursorRow);
}

void TVxTerminalBuffer::DeleteChars(int Count) {
    if (Count <= 0) return;
    Count = std::min(Count, FRegion.Right() - FCursorCol + 1);
    // The freed cells at the row's end take the current rendition.
    for (TadTerminalArray* grid : Grids()) grid->DeleteItems(Count, FCursorRow, FCursorCol);
    tbInvalidateRect(FCursorRow, FCursorCol, FRegion.Right(), FCursorRow);
}

// Lines move only inside the region: a cursor outside it (in the history, or outside a scroll region)
// would otherwise drag rows across the region's edge.
void TVxTerminalBuffer::InsertLines(int Count) {
    if (Count <= 0 || FCursorRow < FRegion.Top || FCursorRow > FRegion.Bottom()) return;
    // Blank lines appear at the cursor row, and the lines below move down. Lines pushed past the
    // region bottom are lost. A Count of the span's height or more blanks the whole span.
    tbScrollRows(-Count, FCursorRow, FRegion.Bottom());
    tbInvalidateRect(FCursorRow, FRegion.Left, FRegion.Right(), FRegion.Bottom());
}

void TVxTerminalBuffer::DeleteLines(int Count) {
    if (Count <= 0 || FCursorRow < FRegion.Top || FCursorRow > FRegion.Bottom()) return;
    // Lines below the cursor move up into its place, and blank lines fill in at the region bottom.
    tbScrollRows(Count, FCursorRow, FRegion.Bottom());
    tbInvalidateRect(FCursorRow, FRegion.Left, FRegion.Right(), FRegion.Bottom());
}

// Erasing runs on past the end of the line, at the left edge of the rows below, as this terminal
// always did; it stops at the region's bottom (or at the cursor row when the cursor lies below the
// region).
void TVxTerminalBuffer::EraseChars(int Count) {
    if (Count <= 0) return;
    const int last = std::max(FRegion.Bottom(), FCursorRow);
    int row = FCursorRow;
    int col = FCursorCol;
    long long left = Count;
    int lastCol = col;
    while (left > 0 && row <= last) {
        // Example with region columns 0..79, cursor column 75 and Count 10: the cursor row clears
        // 75..79, and the next row clears 0..4.
        const int n = static_cast<int>(std::min<long long>(left, FRegion.Right() - col + 1));
        ClearCells(row, col, col + n - 1);
        lastCol = col + n - 1;
        left -= n;
        ++row;
        col = FRegion.Left;
    }
    // When only the cursor row was touched, only the cleared cells are repainted; otherwise the
    // full width of every touched row is repainted.
    if (row - 1 == FCursorRow)
        tbInvalidateRect(FCursorRow, FCursorCol, lastCol, FCursorRow);
    else
        tbInvalidateRect(FCursorRow, FRegion.Left, FRegion.Right(), row - 1);
}

void TVxTerminalBuffer::EraseToEOL() {
    ClearCells(FCursorRow, FCursorCol, FRegion.Right());
    tbInvalidateRect(FCursorRow, FCursorCol, FRegion.Right(), FCursorRow);
}

void TVxTerminalBuffer::EraseFromBOL() {
    ClearCells(FCursorRow, FRegion.Left, FCursorCol);
    tbInvalidateRect(FCursorRow, FRegion.Left, FCursorCol, FCursorRow);
}

void TVxTerminalBuffer::EraseLine() {
    ClearCells(FCursorRow, FRegion.Left, FRegion.Right());
    tbInvalidateRect(FCursorRow, FRegion.Left, FRegion.Right(), FCursorRow);
}

void TVxTerminalBuffer::EraseToEOW() {
    EraseToEOL();
    // Below the cursor, clearing runs to the buffer's last row, not just to the region bottom.
    if (FCursorRow + 1 > FSVRowCount - 1) return;
    for (int row = FCursorRow + 1; row < FSVRowCount; ++row) ClearCells(row, FRegion.Left, FRegion.Right());
    tbInvalidateRect(FCursorRow + 1, FRegion.Left, FRegion.Right(), FSVRowCount - 1);
}

void TVxTerminalBuffer::EraseFromBOW() {
    EraseFromBOL();
    const int top = ScreenTop();
    // Erasing from the top starts at the screen top, so history rows above it are never cleared. A
    // cursor in the history clears only its own line part.
    if (FCursorRow <= top) return;
    for (int row = top; row < FCursorRow; ++row) ClearCells(row, FRegion.Left, FRegion.Right());
    tbInvalidateRect(top, FRegion.Left, FRegion.Right(), FCursorRow - 1);
}

void TVxTerminalBuffer::EraseScreen() {
    // Scrolls the whole buffer up by one screen height, so the screen contents pass into the
    // history, leaving a blank screen. The cursor does not move.
    tbScrollRows(FRowCount, 0, FSVRowCount - 1);
    InvalidateScreen();
}

void TVxTerminalBuffer::EraseAll() {
    // Unlike EraseScreen, this clears the history too.
    for (TadTerminalArray* grid : Grids()) grid->Clear();
    InvalidateScreen();
    // The position is interpreted in the current addressing mode, so in relative mode it is the
    // region origin.
    SetCursorPosition(1, 1);
}

void TVxTerminalBuffer::Reset() {
    FCharSet = FDefCharSet;
    // The rendition must be reset before the grids are cleared, so that the cleared cells take the
    // default rendition.
    tbSetCharSet(FDefCharSet);
    SetCharAttrs(FDefCharAttrs);
    tbSetForeColor(FDefForeColor);
    tbSetBackColor(FDefBackColor);
    for (TadTerminalArray* grid : Grids()) grid->Clear();
    // Stops are cleared before the defaults go in, because SetDefaultTabStops only adds stops.
    std::fill(FHorzTabStops.begin(), FHorzTabStops.end(), false);
    std::fill(FVertTabStops.begin(), FVertTabStops.end(), false);
    SetDefaultTabStops();
    FUseAbsAddress = true;
    FUseAutoWrap = true;
    FUseAutoWrapDelay = true;
    FUseInsertMode = false;
    FUseNewLineMode = false;
    FUseScrollRegion = false;
    // The region is recomputed only after FUseScrollRegion is off, so it covers the whole screen.
    SetActiveRegion();
    FWrapPending = false;
    PlaceCursor(ScreenTop(), 0);
    InvalidateScreen();
}

// --- Tab stops

void TVxTerminalBuffer::SetDefaultTabStops() {
    // Sets a stop at every eighth column from 0, for example 0, 8, ... 72 on 80 columns. Existing
    // stops are kept.
    for (std::size_t col = 0; col < FHorzTabStops.size(); col += 8) FHorzTabStops[col] = true;
}

void TVxTerminalBuffer::SetHorzTabStop() {
    // FCursorCol is always within 0..FColCount-1, and the vector has FColCount entries.
    FHorzTabStops[static_cast<std::size_t>(FCursorCol)] = true;
}

void TVxTerminalBuffer::ClearHorzTabStop() {
    FHorzTabStops[static_cast<std::size_t>(FCursorCol)] = false;
}

void TVxTerminalBuffer::ClearAllHorzTabStops() {
    std::fill(FHorzTabStops.begin(), FHorzTabStops.end(), false);
}

// Vertical stops belong to screen rows; a cursor in the history has none.
void TVxTerminalBuffer::SetVertTabStop() {
    // The vector is indexed by screen row, so the cursor row is taken relative to ScreenTop().
    const int index = FCursorRow - ScreenTop();
    if (index >= 0 && index < static_cast<int>(FVertTabStops.size()))
        FVertTabStops[static_cast<std::size_t>(index)] = true;
}

void TVxTerminalBuffer::ClearVertTabStop() {
    const int index = FCursorRow - ScreenTop();
    if (index >= 0 && index < static_cast<int>(FVertTabStops.size()))
        FVertTabStops[static_cast<std::size_t>(index)] = false;
}

void TVxTerminalBuffer::ClearAllVertTabStops() {
    std::fill(FVertTabStops.begin(), FVertTabStops.end(), false);
}

// --- Rendition

void TVxTerminalBuffer::UpdateCharDefault() {
    // The default must match the grid's item size: 2 bytes in wide mode, 1 byte otherwise.
    if (FUseWideChars)
        FCharMatrix.SetDefaultItem(&FDefWideChar);
    else
        FCharMatrix.SetDefaultItem(&FDefAnsiChar);
}

void TVxTerminalBuffer::SetCharAttrs(TVxTerminalCharAttrs Value) {
    FCharAttrs = Value;
    // The attribute grid stores the packed byte, and later erases fill with it.
    const BYTE attrs = CharAttrsToByte(Value);
    FAttrMatrix.SetDefaultItem(&attrs);
}

void TVxTerminalBuffer::tbSetForeColor(TColor Value) {
    FForeColor = Value;
    // The current colour also becomes the fill value for erased cells.
    FForeColorMatrix.SetDefaultItem(&Value);
}

void TVxTerminalBuffer::tbSetBackColor(TColor Value) {
    FBackColor = Value;
    FBackColorMatrix.SetDefaultItem(&Value);
}

void TVxTerminalBuffer::tbSetCharSet(BYTE Value) {
    FCharSet = Value;
    FCharSetMatrix.SetDefaultItem(&Value);
}

void TVxTerminalBuffer::tbSetDefForeColor(TColor Value) {
    if (Value == FDefForeColor) return;
    // Every cell holding the old default colour is recoloured, including cells that got it from an
    // explicit write. The current colour FForeColor is left as it is.
    FForeColorMatrix.ReplaceItems(&FDefForeColor, &Value);
    FDefForeColor = Value;
    InvalidateScreen();
}

void TVxTerminalBuffer::tbSetDefBackColor(TColor Value) {
    if (Value == FDefBackColor) return;
    // Same value-based replacement as tbSetDefForeColor, on the background grid.
    FBackColorMatrix.ReplaceItems(&FDefBackColor, &Value);
    FDefBackColor = Value;
    InvalidateScreen();
}

void TVxTerminalBuffer::tbSetDefAnsiChar(char Value) {
    FDefAnsiChar = Value;
    // Both forms are stored, so a later change between wide and narrow mode has a matching
    // default. Cells already stored keep their old character.
    FDefWideChar = static_cast<unsigned char>(Value);
    UpdateCharDefault();
}

// --- Sizes and modes

void TVxTerminalBuffer::tbSetColCount(int Value) {
    if (Value == FColCount) return;
    // Counts below two are rejected, while an unchanged count returns before this check.
    if (Value < 2) throw Exception("TVxTerminalBuffer.tbSetColCount: new count too small");
    // New columns start with no tab stops; the defaults are not reapplied.
    FHorzTabStops.resize(static_cast<std::size_t>(Value), false);
    for (TadTerminalArray* grid : Grids()) grid->taSetColCount(Value);
    FColCount = Value;
    FRegion.Width = Value;
    FWrapPending = false;
    // The cursor is always homed: turning off the scroll region places it at the new region's
    // origin, and otherwise it goes to the screen's top-left cell.
    if (FUseScrollRegion)
        tbSetUseScrollRegion(false);
    else
        PlaceCursor(ScreenTop(), 0);
    InvalidateScreen();
}

void TVxTerminalBuffer::tbSetRowCount(int Value) {
    // The screen can never be taller than the buffer, so larger values are ignored without error.
    if (Value == FRowCount || Value > FSVRowCount) return;
    if (Value < 2) throw Exception("TVxTerminalBuffer.tbSetRowCount: new count too small");
    // Turning the scroll region off first homes the cursor using the old screen size.
    tbSetUseScrollRegion(false);
    FVertTabStops.resize(static_cast<std::size_t>(Value), false);
    FRowCount = Value;
    SetActiveRegion();
    // The grids are not resized; only the part of the buffer that counts as screen changes. A
    // cursor left above the new screen top is pulled down to it.
    if (FCursorRow < ScreenTop()) PlaceCursor(ScreenTop(), FCursorCol);
    InvalidateScreen();
}

void TVxTerminalBuffer::tbSetSVRowCount(int Value) {
    if (Value == FSVRowCount) return;
    if (Value < 2) throw Exception("TVxTerminalBuffer.tbSetSVRowCount: new count too small");
    // The cursor's screen-relative row is taken before any size changes, so it can be restored
    // afterwards.
    const int screenRow = tbCvtToExternalRow(FCursorRow, true);
    if (FRowCount > Value) {
        FRowCount = Value;
        FVertTabStops.resize(static_cast<std::size_t>(Value), false);
    }
    // The grids keep their bottom rows, so the screen contents survive and the oldest history is
    // dropped first.
    for (TadTerminalArray* grid : Grids()) grid->taSetRowCount(Value);
    FSVRowCount = Value;
    SetActiveRegion();
    const int row = Limit(static_cast<long long>(screenRow) + ScreenTop() - 1, 0, FSVRowCount - 1);
    // If clamping was not needed, the screen position is unchanged. The row is then updated
    // silently, without a move event.
    if (row != tbCvtToInternalRow(screenRow, true))
        PlaceCursor(row, FCursorCol);
    else
        FCursorRow = row;
    InvalidateScreen();
}

void TVxTerminalBuffer::SetScrollRegion(int ATop, int ABottom) {
    FWrapPending = false;
    if (ATop > ABottom) std::swap(ATop, ABottom);
    // A region must be at least two rows tall; the 64-bit difference cannot overflow.
    if (static_cast<long long>(ABottom) - ATop < 1) return;
    FScrollRegionTop = std::clamp(ATop, 1, FRowCount);
    FScrollRegionBottom = std::clamp(ABottom, 1, FRowCount);
    // Turning the mode off first makes the later switch on recompute the region and home the
    // cursor even when a region was already active. A region covering the whole screen leaves the
    // mode off.
    tbSetUseScrollRegion(false);
    if (FScrollRegionTop != 1 || FScrollRegionBottom != FRowCount) tbSetUseScrollRegion(true);
}

void TVxTerminalBuffer::tbSetUseScrollRegion(bool Value) {
    if (Value == FUseScrollRegion) return;
    FUseScrollRegion = Value;
    SetActiveRegion();
    FWrapPending = false;
    // Any change of mode homes the cursor to the new region's origin.
    PlaceCursor(FRegion.Top, FRegion.Left);
}

// --- Reading

template <typename T> T* TVxTerminalBuffer::LinePtr(TadTerminalArray& Grid, int Row) {
    // Row is an external absolute row: 1 is the screen top, and values of 0 or below reach the
    // history.
    const int row = tbCvtToInternalRow(Row, true);
    if (row < 0 || row >= FSVRowCount) return nullptr;
    // The pointer addresses column 0. A row's visible items follow contiguously, and they stay
    // valid until the grid is resized.
    return static_cast<T*>(Grid.GetItemPtr(row, 0));
}

void* TVxTerminalBuffer::GetLineCharPtr(int Row) {
    // Returned as void* because the item width depends on wide-char mode.
    return LinePtr<void>(FCharMatrix, Row);
}

BYTE* TVxTerminalBuffer::GetLineCharSetPtr(int Row) {
    return LinePtr<BYTE>(FCharSetMatrix, Row);
}

BYTE* TVxTerminalBuffer::GetLineAttrPtr(int Row) {
    return LinePtr<BYTE>(FAttrMatrix, Row);
}

TColor* TVxTerminalBuffer::GetLineForeColorPtr(int Row) {
    return LinePtr<TColor>(FForeColorMatrix, Row);
}

TColor* TVxTerminalBuffer::GetLineBackColorPtr(int Row) {
    return LinePtr<TColor>(FBackColorMatrix, Row);
}

// --- Invalidation and scrolling

void TVxTerminalBuffer::tbInvalidateRect(int ATop, int ALeft, int ARight, int ABottom) {
    // The stored rectangle is in external absolute coordinates and is inclusive on all four sides.
    // History rows come out as 0 or negative.
    const TRect rect(tbCvtToExternalCol(ALeft, true), tbCvtToExternalRow(ATop, true),
                     tbCvtToExternalCol(ARight, true), tbCvtToExternalRow(ABottom, true));
    if (!FInvalid) {
        FInvRect = rect;
        FInvalid = true;
        // One pending message paints everything recorded until it is handled.
        if (FTermHandle != 0) PostMessage(FTermHandle, TermNeedsUpdateMsg, 0, 0);
        return;
    }
    // Later changes only widen the pending rectangle to include the new area, with no further
    // message.
    FInvRect.Left = std::min(FInvRect.Left, rect.Left);
    FInvRect.Top = std::min(FInvRect.Top, rect.Top);
    FInvRect.Right = std::max(FInvRect.Right, rect.Right);
    FInvRect.Bottom = std::max(FInvRect.Bottom, rect.Bottom);
}

void TVxTerminalBuffer::InvalidateScreen() {
    // Covers all columns from the screen top down to the buffer's last row.
    tbInvalidateRect(ScreenTop(), 0, FColCount - 1, FSVRowCount - 1);
}

void TVxTerminalBuffer::RegisterTerminalHandle(HWND Value) {
    FTermHandle = Value;
    // Changes recorded before a window is registered are announced as soon as one is.
    if (FInvalid && FTermHandle != 0) PostMessage(FTermHandle, TermNeedsUpdateMsg, 0, 0);
}

bool TVxTerminalBuffer::GetInvalidRect(TRect& Rect) {
    if (!FInvalid) return false;
    Rect = FInvRect;
    // Clearing the flag means the next invalidation posts a fresh message.
    FInvalid = false;
    return true;
}

void TVxTerminalBuffer::tbScrollRows(int Count, int StartRow, int EndRow) {
    // All five grids scroll together, so each cell's character, set, attributes and colours stay
    // aligned.
    for (TadTerminalArray* grid : Grids()) grid->ScrollRows(Count, StartRow, EndRow);
    if (OnScrollRows)
        OnScrollRows(this, Count, tbCvtToExternalRow(StartRow, true), tbCvtToExternalRow(EndRow, true));
}
