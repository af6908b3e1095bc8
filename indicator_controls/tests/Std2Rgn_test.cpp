// Regions kept as region data: the stream and file format byte for byte, loading that keeps only
// well-formed data, assignment, regions built from bitmaps, and the geometry records.
#include "indicator_controls/Std2.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Draw.h"
#include "platform/gdi/Region.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/ui/WindowShape.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Lets EXPECT_EQ compare RECT values and vectors of them field by field, as the bitmap and
// geometry checks below do.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v low byte first, so 0x12345678 becomes 78 56 34 12, the byte order the region data and
// stream counts use.
void Le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A block of region data: the header as given, then the rectangles.
Bytes Block(std::uint32_t dwSize, std::uint32_t iType, std::uint32_t nCount, const std::vector<RECT>& rects,
            RECT bound) {
    // Header fields go in exactly as passed, so a test can give a count, type or size that
    // contradicts the rectangles that follow. The header is four 32-bit fields plus the 16-byte
    // bound: 32 bytes.
    Bytes b;
    Le32(b, dwSize);
    Le32(b, iType);
    Le32(b, nCount);
    // The rectangle byte count is always derived from the real list, 16 bytes per rectangle,
    // whatever nCount says.
    Le32(b, static_cast<std::uint32_t>(rects.size() * 16));
    for (LONG f : {bound.left, bound.top, bound.right, bound.bottom}) Le32(b, static_cast<std::uint32_t>(f));
    for (const RECT& r : rects)
        for (LONG f : {r.left, r.top, r.right, r.bottom}) Le32(b, static_cast<std::uint32_t>(f));
    return b;
}

// The stream form: the byte count, then the bytes.
Bytes Stored(const Bytes& block) {
    Bytes b;
    // The 32-bit length prefix is what SaveToStream writes before the block and what
    // LoadFromStream reads first.
    Le32(b, static_cast<std::uint32_t>(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

Bytes Saved(const TvcRgn& rgn) {
    TMemoryStream s;
    rgn.SaveToStream(&s);
    // The returned bytes are a copy of the stream's memory, so they stay valid after the stream
    // goes out of scope.
    const std::uint8_t* p = s.Memory();
    return Bytes(p, p + s.Size());
}

void Load(TvcRgn& rgn, const Bytes& bytes) {
    TMemoryStream s;
    // Empty input skips the write, so the stream stays empty and loading sees no bytes at all.
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // Writing leaves the position at the end; without the rewind LoadFromStream would start
    // reading past the data.
    s.SetPosition(0);
    rgn.LoadFromStream(&s);
}

// Counts OnChange notifications so tests can check how many times an operation reported a change.
class Changes : public TObject {
public:
    void Changed(TObject*) { ++count; }
    // The bound event holds this pointer, so the Changes object must outlive every notification
    // from the object it is attached to.
    TNotifyEvent Event() { return TNotifyEvent::Bind<&Changes::Changed>(this); }
    int count = 0;
};

// Two rectangles one above the other, as the platform keeps them.
const Bytes kTwo = Block(32, 1, 2, {{0, 0, 10, 5}, {2, 5, 8, 9}}, {0, 0, 10, 9});

// Decodes the rectangle list from a region's raw bytes: the count at offset 8, then 16-byte
// rectangles from offset 32. Data shorter than a header gives an empty list.
std::vector<RECT> Rects(const TvcRgn& rgn) {
    std::vector<RECT> out;
    const Bytes& d = rgn.Data();
    if (d.size() < 32) return out;
    const auto get = [&](std::size_t at) {
        // The top byte is widened to unsigned first, so shifting it by 24 happens in unsigned
        // arithmetic rather than on a promoted int.
        return static_cast<LONG>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24);
    };
    const std::uint32_t n = static_cast<std::uint32_t>(get(8));
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = 32 + 16 * i;
        out.push_back(RECT{get(at), get(at + 4), get(at + 8), get(at + 12)});
    }
    return out;
}

// A bitmap from rows of '#' (opaque, black) and '.' (transparent, white).
TBitmap* Picture(const std::vector<std::string>& rows) {
    // The caller owns the returned bitmap. Width comes from the first row, so every row is
    // expected to be that long.
    auto* b = new TBitmap;
    b->SetPixelFormat(pf24bit);
    b->SetSize(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            SetPixel(b->Canvas()->Handle(), static_cast<int>(x), static_cast<int>(y),
                     rows[y][x] == '#' ? 0x000000 : 0xFFFFFF);
    return b;
}

} // namespace

TEST(TvcRgn, StreamFormatByteForByte) {
    TvcRgn rgn;
    Changes changes;
    rgn.OnChange = changes.Event();
    // With no data, only the zero byte count is written.
    EXPECT_EQ(Saved(rgn), (Bytes{0, 0, 0, 0})) << "an empty region is four zero bytes";

    Load(rgn, Stored(kTwo));
    // Size is the raw block length, 64 for kTwo, without the 4-byte prefix.
    EXPECT_EQ(rgn.Size(), 64u);
    EXPECT_EQ(Saved(rgn), Stored(kTwo));
    // Handle gives a region the caller must delete, as the DeleteObject below does.
    HRGN h = rgn.Handle();
    ASSERT_NE(h, nullptr);
    // (9,4) lies in the first rectangle, columns 0–9 and rows 0–4. (9,5) is in row 5, where only
    // the second rectangle (columns 2–7) reaches.
    EXPECT_TRUE(PtInRegion(h, 9, 4));
    EXPECT_FALSE(PtInRegion(h, 9, 5));
    DeleteObject(h);

    Load(rgn, Bytes{0, 0, 0, 0});
    EXPECT_FALSE(rgn.ExsistData()) << "four zero bytes empty a region that held data";
    EXPECT_EQ(rgn.Handle(), nullptr);
    // Two loads, two notifications: one for kTwo and one for the empty load.
    EXPECT_EQ(changes.count, 2);
    EXPECT_TRUE(rgn.Modified());
}

TEST(TvcRgn, LoadingKeepsOnlyWellFormedData) {
    Bytes huge;
    // A byte count of 0xFFFFFFF0 with nothing after it.
    Le32(huge, 0xFFFFFFF0u);
    Bytes cut = Stored(kTwo);
    cut.pop_back();
    // The header claims five rectangles, but only 16 bytes of rectangle data follow.
    Bytes countTooLarge = Stored(Block(32, 1, 5, {{0, 0, 1, 1}}, {0, 0, 1, 1}));
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a count beyond the stream", huge},
        {"a block cut short", cut},
        {"fewer than four bytes", Bytes{8, 0}},
        {"a header size other than 32", Stored(Block(40, 1, 1, {{0, 0, 1, 1}}, {0, 0, 1, 1}))},
        {"a type other than rectangles", Stored(Block(32, 2, 1, {{0, 0, 1, 1}}, {0, 0, 1, 1}))},
        {"more rectangles than bytes", countTooLarge},
        {"right left of left", Stored(Block(32, 1, 1, {{5, 0, 1, 1}}, {0, 0, 5, 1}))},
        {"bottom above top", Stored(Block(32, 1, 1, {{0, 5, 1, 1}}, {0, 0, 1, 5}))},
        {"fewer bytes than a header", Stored(Bytes(20, 0))},
    };
    // Each case starts from valid kTwo data. A rejected load must throw EReadError, keep the old
    // bytes and fire no change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvcRgn rgn;
        Load(rgn, Stored(kTwo));
        Changes changes;
        rgn.OnChange = changes.Event();
        EXPECT_THROW(Load(rgn, c.bytes), EReadError);
        EXPECT_EQ(Saved(rgn), Stored(kTwo)) << "the region stays as it was";
        EXPECT_EQ(changes.count, 0);
    }
}

TEST(TvcRgn, AssignAndSet) {
    TvcRgn a, b;
    Changes changes;
    a.OnChange = changes.Event();
    // SetRgn stores bytes directly, without marking the region modified.
    b.SetRgn(kTwo.data(), static_cast<std::uint32_t>(kTwo.size()));
    EXPECT_FALSE(b.Modified()) << "SetRgn does not notify";
    a.Assign(&b);
    EXPECT_EQ(a.Data(), kTwo);
    a.Assign(&a);
    EXPECT_EQ(a.Data(), kTwo) << "assigning a region to itself keeps its bytes";
    a.Assign(nullptr);
    EXPECT_FALSE(a.ExsistData());
    // Three notifications: from b, from itself and from nullptr (which clears).
    EXPECT_EQ(changes.count, 3);
    TvcBmpOffset offset;
    // Assigning from an object that is not a region is refused with EConvertError.
    EXPECT_THROW(a.Assign(&offset), EConvertError);
    a.SetModified(false);
    EXPECT_FALSE(a.Modified());
    a.SetModified(true);
    // Clearing the flag did not notify. Setting it did, raising the count to 4.
    EXPECT_EQ(changes.count, 4);
}

TEST(TvcRgn, Files) {
    // TempHome provides a scratch directory for files written during the test.
    TempHome home;
    const std::string path = (std::filesystem::path(home.Path()) / "shape.rgn").string();
    TvcRgn rgn, back;
    rgn.SetRgn(kTwo.data(), static_cast<std::uint32_t>(kTwo.size()));
    rgn.SaveToFile(path);
    back.LoadFromFile(path);
    EXPECT_EQ(back.Data(), kTwo);
    EXPECT_THROW(back.LoadFromFile(path + ".missing"), Exception);
    EXPECT_THROW(rgn.SaveToFile((std::filesystem::path(home.Path()) / "no" / "such" / "dir.rgn").string()),
                 Exception);
    // The failed load of a missing file left back's earlier data untouched.
    EXPECT_EQ(back.Data(), kTwo);
}

TEST(TvcRgn, FromBitmap) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<RECT> rects;
    } cases[] = {
        {"single pixels cover nothing", {"#.#"}, {}},
        {"all transparent", {"...", "..."}, {}},
        {"a run loses its leftmost pixel", {".###.", "#####"}, {{2, 0, 4, 1}, {1, 1, 5, 2}}},
        {"two runs in a row", {"##..###"}, {{1, 0, 2, 1}, {5, 0, 7, 1}}},
        {"equal rows join", {".##.", ".##."}, {{2, 0, 3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TBitmap> picture(Picture(c.rows));
        TvcRgn rgn;
        Changes changes;
        rgn.OnChange = changes.Event();
        // The second argument is the transparent colour, white here to match Picture's '.' pixels.
        rgn.SerRgnFromBmp(picture.get(), 0xFFFFFF);
        // One notification even when the result holds no rectangles.
        EXPECT_EQ(changes.count, 1);
        ASSERT_TRUE(rgn.ExsistData()) << "an empty region is still region data";
        EXPECT_EQ(Rects(rgn), c.rects);
        HRGN h = rgn.Handle();
        ASSERT_NE(h, nullptr) << "the bytes make a region";
        RECT box{};
        GetRgnBox(h, &box);
        // The region's box must not extend below the bitmap's last row.
        EXPECT_LE(box.bottom, static_cast<LONG>(c.rows.size())) << "nothing below the picture";
        DeleteObject(h);
    }
    // Other pixel formats read the same; a bitmap drawn transparently also lets its own colour through.
    std::unique_ptr<TBitmap> deep(Picture({".###.", "#####"}));
    deep->SetPixelFormat(pf32bit);
    // COLORREF is 0x00BBGGRR, so 0x0000FF is red. It is placed at the start of row 1.
    SetPixel(deep->Canvas()->Handle(), 0, 1, 0x0000FF);
    TvcRgn fromDeep;
    fromDeep.SerRgnFromBmp(deep.get(), 0xFFFFFF);
    EXPECT_EQ(Rects(fromDeep), (std::vector<RECT>{{2, 0, 4, 1}, {1, 1, 5, 2}})) << "red is opaque";
    deep->SetTransparentColor(0x0000FF);
    deep->SetTransparent(true);
    // With red now transparent, row 1's run starts at column 1 instead of 0. It is trimmed to
    // start at 2, giving {2,1,5,2}.
    fromDeep.SerRgnFromBmp(deep.get(), 0xFFFFFF);
    EXPECT_EQ(Rects(fromDeep), (std::vector<RECT>{{2, 0, 4, 1}, {2, 1, 5, 2}})) << "red shows the frame through";

    TvcRgn rgn;
    rgn.SetRgn(kTwo.data(), static_cast<std::uint32_t>(kTwo.size()));
    TBitmap empty;
    // A zero-size bitmap clears the existing kTwo data instead of producing a header-only block.
    rgn.SerRgnFromBmp(&empty, 0xFFFFFF);
    EXPECT_FALSE(rgn.ExsistData()) << "an empty bitmap gives no region";
}

TEST(TvcGeometry, EveryChangeIsReported) {
    Changes changes;
    TvcBmpOffset offset;
    offset.OnChange = changes.Event();
    offset.SetLeft(3);
    offset.SetTop(3);
    TvcTextSize text;
    text.OnChange = changes.Event();
    text.SetLeft(1);
    text.SetTop(2);
    text.SetWidth(30);
    text.SetHeight(12);
    // Each of the six setters reports exactly one change: two on offset, four on text.
    EXPECT_EQ(changes.count, 6);
    EXPECT_EQ(offset.Left() + offset.Top(), 6);
    EXPECT_EQ(text.Width() * text.Height(), 360);
}

namespace {

// Whether the window's region covers exactly what the stored region does.
bool WindowHasRegion(HWND wnd, const TvcRgn& region) {
    // GetWindowRgn copies into an existing region, so an empty one is created to receive it. It
    // returns ERROR when the window has no region.
    HRGN shown = CreateRectRgn(0, 0, 0, 0);
    const bool has = GetWindowRgn(wnd, shown) != ERROR;
    HRGN want = region.Handle();
    const bool same = has && want && EqualRgn(shown, want);
    DeleteObject(shown);
    // Handle returns a new region each call, so both regions are deleted here.
    if (want) DeleteObject(want);
    return same;
}

} // namespace

TEST(TvcFancyForm, ShapesItsFormOnceLoaded) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    // The form owns fancy and frees it.
    auto* fancy = new TvcFancyForm(form.get());
    form->BeginLoading();
    form->SetBorderStyle(bsSingle);
    form->SetBounds(50, 40, 300, 200);
    const int cw = form->ClientWidth(), ch = form->ClientHeight();
    std::unique_ptr<TBitmap> picture(Picture({"........", ".######.", ".######.", "..####..", "........"}));
    // Opaque columns 1–6 in rows 1–2 and 2–5 in row 3 become columns 2–6 and 3–5 after trimming.
    // The box spans x 2–7 and y 1–4, so it is 5 wide and 3 high.
    fancy->Region()->SerRgnFromBmp(picture.get(), 0xFFFFFF);
    TvcRgn shape;
    shape.Assign(fancy->Region());
    // Clearing before loading ends checks that an empty region still removes the border.
    fancy->Clear();
    EXPECT_EQ(form->BorderStyle(), bsSingle) << "nothing happens before loading ends";
    form->EndLoading();

    EXPECT_EQ(form->BorderStyle(), bsNone) << "the border goes even with an empty region";
    EXPECT_EQ(form->Width(), cw);
    // With the border gone, the outer size equals the client size measured before.
    EXPECT_EQ(form->Height(), ch);

    fancy->SetRegion(&shape);
    EXPECT_TRUE(WindowHasRegion(form->Handle(), shape));
    EXPECT_EQ(form->Width(), 5) << "sized to the region's box (columns 2 to 6)";
    EXPECT_EQ(form->Height(), 3);
    // Resizing to the region keeps the form's position.
    EXPECT_EQ(form->Left(), 50);
}

TEST(TvcFancyControl, ShapesItsControlAndForgetsItWhenItGoes) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    auto* fancy = new TvcFancyControl(form.get());
    auto* panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    form->BeginLoading();
    panel->SetBounds(10, 10, 60, 40);
    fancy->SetControlComponent(panel);
    std::unique_ptr<TBitmap> picture(Picture({"#####", "#####", "....."}));
    // "#####" in rows 0–1 becomes columns 1–4, so the panel is resized to 4 by 2.
    fancy->Region()->SerRgnFromBmp(picture.get(), 0xFFFFFF);
    EXPECT_EQ(panel->Width(), 60) << "nothing happens before loading ends";
    form->EndLoading();
    EXPECT_EQ(panel->Width(), 4);
    EXPECT_EQ(panel->Height(), 2);
    EXPECT_TRUE(WindowHasRegion(panel->Handle(), *fancy->Region()));
    delete panel;
    // Deleting the panel clears the component's reference to it.
    EXPECT_EQ(fancy->ControlComponent(), nullptr);
    fancy->Clear(); // no control: nothing to shape
}

// Region is written by name as well: the region is copied in and the window shaped at once.
TEST(TvcFancyForm, RegionWrittenByNameShapesAtOnce) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    auto* fancy = new TvcFancyForm(form.get());
    auto* control = new TvcFancyControl(form.get());
    auto* panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    form->BeginLoading();
    form->SetBounds(50, 40, 300, 200);
    panel->SetBounds(10, 10, 60, 40);
    control->SetControlComponent(panel);
    form->EndLoading();
    std::unique_ptr<TBitmap> picture(Picture({"........", ".######.", ".######.", "..####..", "........"}));
    TvcRgn shape;
    shape.SerRgnFromBmp(picture.get(), 0xFFFFFF);

    // The property is set by name through its writer for both components, the same path loading
    // from a form stream takes.
    for (TComponent* component : {static_cast<TComponent*>(fancy), static_cast<TComponent*>(control)}) {
        const TPropInfo* p = GetPropInfo(component, "Region");
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->SetObject) << component->ClassName() << ": Region has a writer";
        p->SetObject(component, &shape);
    }
    EXPECT_EQ(fancy->Region()->Data(), shape.Data()) << "copied, not taken";
    EXPECT_TRUE(WindowHasRegion(form->Handle(), shape));
    EXPECT_EQ(form->Width(), 5) << "sized to the region's box";
    EXPECT_EQ(form->Height(), 3);
    EXPECT_EQ(control->Region()->Data(), shape.Data());
    EXPECT_TRUE(WindowHasRegion(panel->Handle(), shape));
    // The same shape gives the panel the box width of 5.
    EXPECT_EQ(panel->Width(), 5);
}

TEST(TvcFancyForm, RegionStreamsWithTheForm) {
    TvcFancyForm fancy(nullptr);
    fancy.Region()->SetRgn(kTwo.data(), static_cast<std::uint32_t>(kTwo.size()));
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&fancy);
    const std::string bytes = stream.DataString();
    // The property's name, the binary value's type, its length, then the stored region.
    Bytes property;
    // Layout expected in the written form stream: a 32-bit name length (11 for "Region.Data"), the
    // name, the binary type tag 0x07, the payload length, then the length-prefixed block.
    Le32(property, 11);
    for (char c : std::string("Region.Data")) property.push_back(static_cast<std::uint8_t>(c));
    property.push_back(0x07);
    const Bytes payload = Stored(kTwo);
    Le32(property, static_cast<std::uint32_t>(payload.size()));
    property.insert(property.end(), payload.begin(), payload.end());
    EXPECT_NE(bytes.find(std::string(property.begin(), property.end())), std::string::npos);

    TvcFancyForm back(nullptr);
    stream.SetPosition(0);
    // Reading the stream back into a fresh form component restores the exact bytes.
    TReader(&stream).ReadRootComponent(&back);
    EXPECT_EQ(back.Region()->Data(), kTwo);
}
