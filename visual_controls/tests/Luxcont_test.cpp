/*
 * Checks the container unit: its lists of bitmaps, image strips, strings, generic data and waves,
 * their change links, the two global lists, the file and stream formats, strip editing and
 * drawing, and lazily fetched bitmaps. Expected bytes are built by hand with Le32, Short, Sig,
 * Bmp24 and Wave, so that record layouts are checked byte for byte. Pictures are painted from
 * letter rows with Letters and compared as letter rows through Picture and Rows. TGlyphHolder and
 * TGlyphForm are registered at load time so that TReader can make them again by class name. Tests
 * that touch LuxContainer run under WithContainer, which brackets each test with InitLuxcont and
 * DoneLuxcont.
 */
#include "visual_controls/Luxcont.h"

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TypInfo.h"
#include "platform/win/Resources.h"
#include "visual_controls/Luxstreamutils.h"
#include "visual_controls/Luxwave.h"
#include "visual_controls/tests/support/DesignForm.h"
#include "visual_controls/tests/support/LetterPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Outside the anonymous namespace, so that the class names stay plain for the filer.

// A label-like control that publishes its glyph source as the glyph label does.
class TGlyphHolder : public TLuxBaseGraphicControl {
public:
    using TLuxBaseGraphicControl::TLuxBaseGraphicControl;
    // Counts the glyph-source notifications the control receives.
    int Changes = 0;
    void GetIMLChange(TObject* Sender) override {
        ++Changes;
        // Forwards to the base, so the base's own handling still runs while the calls are counted.
        TLuxBaseGraphicControl::GetIMLChange(Sender);
    }
};

// A root that writes the components it owns as its children (as a form's resource does).
class TGlyphForm : public TComponent {
public:
    using TComponent::TComponent;
    void GetChildren(TGetChildProc Proc, TComponent*) override {
        // TWriter stores whatever GetChildren hands it, and this root hands over every component
        // it owns, in order.
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    void Designing(bool on) {
        TComponentState s = ComponentState();
        on ? s.Include(TComponentStateItem::csDesigning) : s.Exclude(TComponentStateItem::csDesigning);
        SetComponentState(s);
    }
};

namespace {

// Runs once, when the program loads: it publishes the image-list properties on TGlyphHolder and
// registers both classes so the filer can find them by name. The flag itself is never read.
const bool kRegistered = [] {
    PublishProperties<TGlyphHolder, TComponent>(LuxImageListProperties<TGlyphHolder>());
    RegisterClass<TGlyphHolder>();
    RegisterClass<TGlyphForm>();
    return true;
}();

// Four bytes, least significant first: Le32(25) gives 0x19 0x00 0x00 0x00.
std::string Le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::string Short(const std::string& s) {
    // A one-byte length followed by the text: Short("Red") is "\x03Red". The length must fit in
    // one byte.
    return std::string(1, static_cast<char>(s.size())) + s;
}

std::string Sig(const char* s) {
    // A signature has the same layout; Sig("LUXBML30") takes 9 bytes.
    return Short(s);
}

// A 24-bit bottom-up bitmap file of w x h pixels, every pixel the same colour (B, G, R bytes).
std::string Bmp24(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    // Rows are padded to a multiple of 4 bytes: a width of 1 needs 3 bytes and is padded to 4, a
    // width of 3 needs 9 and is padded to 12.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string bits;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        row.resize(static_cast<std::size_t>(stride), '\0');
        bits += row;
    }
    auto le16 = [](int v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
    };
    // A 40-byte info header: header size, width, a positive height (bottom-up), 1 plane, 24 bits,
    // no compression, the size of the pixel data, then four zero fields for resolution and
    // palette.
    std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(w)) + Le32(static_cast<std::uint32_t>(h)) +
                       le16(1) + le16(24) + Le32(0) + Le32(static_cast<std::uint32_t>(bits.size())) +
                       Le32(0) + Le32(0) + Le32(0) + Le32(0);
    // The 14-byte file header: "BM", the total size, a reserved zero and the offset 54 (14 + 40)
    // of the pixels. Bmp24(1, 1, ...) comes to 14 + 40 + 4 = 58 bytes.
    return "BM" + Le32(static_cast<std::uint32_t>(14 + info.size() + bits.size())) + Le32(0) + Le32(54) +
           info + bits;
}

// A bitmap painted from letter rows (see LetterPicture.h).
std::unique_ptr<TBitmap> Letters(std::initializer_list<const char*> rows) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    // The width is taken from the first row, so every row must have the same length.
    b->SetSize(static_cast<int>(std::strlen(*rows.begin())), static_cast<int>(rows.size()));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x) {
            // Any letter without a case below paints yellow, which the tests' pictures show as
            // '.'.
            TColor c = clYellow;
            switch (row[x]) {
            case 'K':
                c = clBlack;
                break;
            case 'L':
                c = clWhite;
                break;
            case 'R':
                c = clRed;
                break;
            case 'B':
                c = clBlue;
                break;
            case 'G':
                c = clLime;
                break;
            case 'S':
                c = clGray;
                break;
            default:
                break;
            }
            b->Canvas()->SetPixels(x, y, c);
        }
        ++y;
    }
    return b;
}

// The stream form is the item count followed by the records; it has no signature and no offset
// table, unlike the files.
std::string Saved(TLuxCustomContainer& list) {
    TMemoryStream s;
    list.SaveToStream(&s);
    return s.DataString();
}

// Loading replaces the list's items with those in the bytes.
void Load(TLuxCustomContainer& list, const std::string& bytes) {
    TMemoryStream s(bytes);
    list.LoadFromStream(&s);
}

// A fresh directory, removed with its files afterwards.
struct ScratchDir {
    ScratchDir() {
        // A random suffix keeps concurrent runs out of each other's directories.
        path = std::filesystem::temp_directory_path() / ("luxcont-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        // Gives back the permissions a test may have taken from locked.bml so remove_all can
        // delete it. The error_code overload keeps a missing file from throwing in the destructor.
        std::filesystem::permissions(path / "locked.bml", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path path;
};

struct Listener : TObject {
    // Senders in order of arrival, so a test can check both the number and the source of
    // notifications.
    std::vector<TObject*> senders;
    void Changed(TObject* Sender) { senders.push_back(Sender); }
};

struct WithContainer : ::testing::Test {
    void SetUp() override { InitLuxcont(); }
    void TearDown() override { DoneLuxcont(); }
};

// Returns the message of the Exception that f raises, or a marker text when f raises nothing.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(nothing raised)";
}

} // namespace

// --- Skeleton: links, global idents, abstract image list ------------------------------------------

TEST(Luxcont, LinksHearEveryChangeAndLeaveCleanly) {
    Listener l, onChange;
    auto list = std::make_unique<TLuxBitmapList>(nullptr);
    list->OnChange = TNotifyEvent::Bind<&Listener::Changed>(&onChange);
    TLuxChangeLink a, b;
    a.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    // Registering a link sets its Sender to the list.
    list->RegisterChanges(&a);
    {
        // A link destroyed while still registered must unregister itself, or the list would call
        // into a dead object.
        TLuxChangeLink gone;
        gone.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
        list->RegisterChanges(&gone);
        EXPECT_EQ(gone.Sender, list.get());
    } // unregisters itself
    list->RegisterChanges(&b);
    EXPECT_EQ(a.Sender, list.get());

    // Inside an update bracket the links still hear, OnChange waits for the end.
    list->BeginUpdate();
    // Each Add inside the bracket reaches the links at once: two calls.
    list->Add(nullptr);
    list->Add(nullptr);
    EXPECT_EQ(l.senders.size(), 2u);
    EXPECT_TRUE(onChange.senders.empty());
    // EndUpdate(true) sends the links one more call and fires the deferred OnChange once, with the
    // list as sender.
    list->EndUpdate(true);
    EXPECT_EQ(l.senders.size(), 3u);
    EXPECT_EQ(onChange.senders, std::vector<TObject*>{list.get()});

    // An item's change reaches OnChange with the item as sender, past the links.
    list->Items(1)->SetDescription("x");
    EXPECT_EQ(onChange.senders.back(), list->Items(1));
    EXPECT_EQ(l.senders.size(), 3u);

    list->UnRegisterChanges(&b);
    EXPECT_EQ(b.Sender, nullptr);
    // Freeing the list clears the Sender of every link still registered.
    list.reset();
    EXPECT_EQ(a.Sender, nullptr); // the container let it go
}

TEST_F(WithContainer, GlobalIdentsNameTheTwoGlobalListsOnly) {
    ASSERT_NE(LuxContainer, nullptr);
    EXPECT_TRUE(LuxContainer->BitmapList()->GetEmpty());
    // Only these two exact idents resolve.
    EXPECT_EQ(LuxReadGlobalIdent("LUXBML30"), LuxContainer->BitmapList());
    EXPECT_EQ(LuxReadGlobalIdent("LUXIML30"), LuxContainer->ImageList());
    // Case, length and surrounding spaces all matter, and the wave and string list idents resolve
    // to nothing.
    for (const char* other : {"", "luxbml30", "LUXWVL30", "LUXSLL30", "LUXBML30 ", "LUXIML3", "ImageList"})
        EXPECT_EQ(LuxReadGlobalIdent(other), nullptr) << other;
    EXPECT_EQ(LuxWriteGlobalIdent(LuxContainer->BitmapList()), "LUXBML30");
    EXPECT_EQ(LuxWriteGlobalIdent(LuxContainer->ImageList()), "LUXIML30");
    TLuxImageList own(nullptr);
    // A list of one's own has no global ident.
    EXPECT_EQ(LuxWriteGlobalIdent(&own), "");
    EXPECT_FALSE(LuxIsGlobalIdent(&own));
    EXPECT_FALSE(LuxIsGlobalIdent(nullptr));
    EXPECT_TRUE(LuxIsGlobalIdent(LuxContainer->ImageList()));

    TLuxBitmapList bitmaps(nullptr);
    TLuxGraphicList graphics(nullptr);
    TLuxImageListConnector connector(nullptr);
    // The bitmap and graphic lists answer one image per item; the image list, whose items are
    // strips, does not.
    EXPECT_TRUE(LuxIsSingleItemImageList(&bitmaps));
    EXPECT_TRUE(LuxIsSingleItemImageList(&graphics));
    EXPECT_FALSE(LuxIsSingleItemImageList(&own));
    // Only the connector counts as a collection list; null is neither kind.
    EXPECT_TRUE(LuxIsCollectionImageList(&connector));
    EXPECT_FALSE(LuxIsCollectionImageList(&bitmaps));
    EXPECT_FALSE(LuxIsCollectionImageList(nullptr));
}

TEST(Luxcont, TheAbstractImageListRaisesOnEveryOperation) {
    // The base list is built with an item factory and icInvalid, so that each of its abstract
    // operations can be called directly.
    TLuxCustomImageList list(
        nullptr, [](TComponent* o) -> TLuxListItem* { return new TLuxListItem(o); }, icInvalid);
    TBitmap b;
    EXPECT_THROW(list.BmpCanvas(0), EAbstractError);
    EXPECT_THROW(list.ItemRect(0, 0), EAbstractError);
    EXPECT_THROW(list.Dimensions(0, 0), EAbstractError);
    EXPECT_THROW(list.ItemCount(0), EAbstractError);
    EXPECT_THROW(list.IsValidItem(0, 0), EAbstractError);
    EXPECT_THROW(list.GetBitmapItem(0, 0, &b), EAbstractError);
    EXPECT_THROW(list.Masked(0), EAbstractError);
    EXPECT_THROW(list.Palette(0), EAbstractError);
    EXPECT_THROW(list.TransparentColor(0, 0), EAbstractError);
    EXPECT_THROW(list.GetColorAtPoint(TPoint(0, 0), 0, 0), EAbstractError);
    EXPECT_THROW(list.Draw(b.Canvas(), 0, 0, 0, 0), EAbstractError);
    EXPECT_THROW(list.DrawExt(b.Canvas(), TRect(), 0, 0, 0), EAbstractError);
    EXPECT_THROW(list.ClipDraw(b.Canvas(), TRect(), 0, 0, clNone, 0, 0), EAbstractError);
}

TEST(Luxcont, SetIndexAcceptsMinusOneAndRaisesAtTheCount) {
    TLuxImageList list(nullptr);
    list.Add(nullptr);
    list.Add(nullptr);
    // The valid range is -1 to Count - 1.
    list.SetIndex(1);
    EXPECT_EQ(list.Index(), 1);
    list.SetIndex(-1);
    EXPECT_EQ(list.Index(), -1);
    // Out-of-range values raise EInvalidGraphicOperation and leave the index as it was.
    EXPECT_EQ(Message([&] { list.SetIndex(2); }), "List index out of bounds (2)");
    EXPECT_THROW(list.SetIndex(2), EInvalidGraphicOperation);
    EXPECT_EQ(list.Index(), -1);
    // GetItem reports a bad index with EListError instead.
    EXPECT_THROW(list.GetItem(2), EListError);
}

TEST(Luxcont, SuffixesAndSignatures) {
    // The bool chooses whether the dot is included.
    EXPECT_EQ(LuxICGetSuffix(icBitmap, true), ".bml");
    EXPECT_EQ(LuxICGetSuffix(icImageList, false), "iml");
    EXPECT_EQ(LuxICGetItemSuffix(icBitmap, true), ".bmp");
    // Generic items have no fixed type, so their suffix is a wildcard.
    EXPECT_EQ(LuxICGetItemSuffix(icGeneric, true), ".*");
    EXPECT_EQ(LuxICGetSuffix(icInvalid, true), "");
}

// --- The control bases' glyph source --------------------------------------------------------------

TEST_F(WithContainer, AControlFollowsItsImageListAndForgetsAFreedOne) {
    TGlyphForm form(nullptr);
    auto* control = new TGlyphHolder(&form);
    auto list = std::make_unique<TLuxImageList>(&form);
    list->Add(nullptr);
    // One item holding one empty image: list index 0 and image index 0 exist, nothing beyond them.
    static_cast<TLuxImageListItem*>(list->GetItem(0))->Add(nullptr, nullptr);

    // Without a list the index is stored and nothing is signalled; negative values are ignored.
    control->SetIndex(1, 3);
    EXPECT_EQ(control->ListIndex(), 3);
    EXPECT_EQ(control->Changes, 0);
    control->SetIndex(0, -1);
    EXPECT_EQ(control->ImageIndex(), 0);
    EXPECT_TRUE(control->IMLEmpty());

    // Attaching a list sends one change to the control.
    control->SetImageList(list.get());
    EXPECT_EQ(control->Changes, 1);
    EXPECT_TRUE(control->IMLEmpty()); // list index 3 does not exist
    // List index 0 exists, so the source is no longer empty and the control hears of it.
    control->SetIndex(1, 0);
    EXPECT_EQ(control->Changes, 2);
    EXPECT_FALSE(control->IMLEmpty());
    control->SetIndex(1, 0); // unchanged
    EXPECT_EQ(control->Changes, 2);
    // An image index beyond the item's images sends no change and leaves the source empty.
    control->SetImageIndex(5); // silently
    EXPECT_EQ(control->Changes, 2);
    EXPECT_TRUE(control->IMLEmpty());
    control->SetImageIndex(0);

    // The list's own changes reach the control through its link; an item's reach only OnChange.
    list->Items(0)->Add(nullptr, nullptr);
    EXPECT_EQ(control->Changes, 2);
    // A new item in the list reaches the control through its link.
    list->Add(nullptr);
    EXPECT_EQ(control->Changes, 3);
    // HasControl is true while the control keeps a list of its own to store as a reference.
    EXPECT_TRUE(control->HasControl());

    // Freeing the list reaches the control, which drops its pointer.
    list.reset();
    EXPECT_EQ(control->ImageList(), nullptr);
    EXPECT_TRUE(control->IMLEmpty());

    // A global list is not stored as a reference.
    control->SetImageList(LuxContainer->ImageList());
    EXPECT_FALSE(control->HasControl());
}

TEST_F(WithContainer, AGlobalListStreamsAsTheInternalIdentAndResolvesOnReading) {
    TGlyphForm form(nullptr);
    auto* glyph = new TGlyphHolder(&form);
    glyph->SetName("Glyph1");
    glyph->SetImageList(LuxContainer->ImageList());
    // List index 2 is stored for the global list and has to survive the round trip.
    glyph->SetIndex(1, 2);
    auto* local = new TLuxBitmapList(&form);
    local->SetName("Bitmaps");
    auto* other = new TGlyphHolder(&form);
    other->SetName("Glyph2");
    other->SetImageList(local);

    TMemoryStream stream;
    // The root is written together with every owned component, through TGlyphForm::GetChildren.
    TWriter(&stream).WriteRootComponent(&form);
    const std::string bytes = stream.DataString();
    // The global list is written as a property named Internal: a 4-byte name length, the name, the
    // type byte 4 and the ident text.
    const std::string internal = Le32(8) + "Internal" + '\x04' + Le32(8) + "LUXIML30";
    EXPECT_NE(bytes.find(internal), std::string::npos);
    // Only the image list's ident is written; the bitmap list's ident does not appear.
    EXPECT_EQ(bytes.find("LUXBML30"), std::string::npos);
    // The local list goes as a reference, and once.
    EXPECT_NE(bytes.find(Le32(9) + "ImageList" + '\x09' + Le32(7) + "Bitmaps"), std::string::npos);
    // The name occurs once only, so the glyph on the global list writes no ImageList property.
    EXPECT_EQ(bytes.find("ImageList"), bytes.rfind("ImageList"));

    TMemoryStream in(bytes);
    // With a null root, the reader makes the form again from its registered class name.
    std::unique_ptr<TComponent> back(TReader(&in).ReadRootComponent(nullptr));
    auto* glyphBack = dynamic_cast<TGlyphHolder*>(back->FindComponent("Glyph1"));
    auto* otherBack = dynamic_cast<TGlyphHolder*>(back->FindComponent("Glyph2"));
    ASSERT_NE(glyphBack, nullptr);
    ASSERT_NE(otherBack, nullptr);
    EXPECT_EQ(glyphBack->ImageList(), LuxContainer->ImageList());
    EXPECT_EQ(glyphBack->ListIndex(), 2);
    // The reference is resolved to the copy that was read back, not to the original list.
    EXPECT_EQ(otherBack->ImageList(), back->FindComponent("Bitmaps"));
}

// --- File and stream formats ----------------------------------------------------------------------

namespace {

// The bitmap file a 24-bit bitmap writes of itself.
std::string OwnForm(TBitmap& b) {
    TMemoryStream s;
    // The stream holds the bitmap file the bitmap writes of itself.
    b.SaveToStream(s);
    return s.DataString();
}

std::unique_ptr<TBitmap> FromBmp(const std::string& bytes) {
    auto b = std::make_unique<TBitmap>();
    TMemoryStream s(bytes);
    b->LoadFromStream(s);
    return b;
}

// A RIFF WAVE file image: 8-bit mono PCM at 8000 Hz with the given samples.
std::string Wave(const std::string& samples) {
    auto le16 = [](int v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
    };
    // The fmt body: PCM (1), one channel, 8000 samples per second, 8000 bytes per second, block
    // align 1, 8 bits per sample.
    const std::string fmt = le16(1) + le16(1) + Le32(8000) + Le32(8000) + le16(1) + le16(8);
    const std::string body = "WAVE" + std::string("fmt ") + Le32(16) + fmt + "data" +
                             Le32(static_cast<std::uint32_t>(samples.size())) + samples;
    // The RIFF size counts everything after the size field itself.
    return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

} // namespace

// A wave item's record is its flag byte and the wave record of the stream routines, which read it
// back whole.
TEST(Luxcont, TheWaveItemWritesTheStreamRoutinesWaveRecord) {
    std::string samples;
    // 600 samples, repeating every 7, around the 8-bit middle value 0x80.
    for (int i = 0; i < 600; ++i) samples += static_cast<char>(0x80 + (i % 7) * 3);
    const std::string image = Wave(samples);
    const struct {
        bool compressed;
        char flag;
    } cases[] = {{false, '\x08'}, {true, '\x09'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compressed);
        TLuxWave wave;
        TMemoryStream source(image);
        wave.LoadFromStream(&source);
        TMemoryStream record;
        stWriteWave(record, wave, c.compressed);
        if (!c.compressed) {
            // The plain record is the file's length as Le32 followed by the whole file.
            EXPECT_EQ(record.DataString(), Le32(static_cast<std::uint32_t>(image.size())) + image);
        }

        TLuxWaveListItem item(nullptr);
        item.SetCompressed(c.compressed);
        item.SetWave(&wave);
        TMemoryStream written;
        item.SaveToStream(&written);
        // The item writes its flag byte and then exactly the record of stWriteWave.
        EXPECT_EQ(written.DataString(), std::string(1, c.flag) + record.DataString());

        record.SetPosition(0);
        TLuxWave back;
        stReadWave(record, back, c.compressed);
        // The reader takes the record whole and stops at its end.
        EXPECT_EQ(record.Position(), record.Size());
        EXPECT_EQ(back.Data()->DataString(), image);
        written.SetPosition(0);
        TLuxWaveListItem item2(nullptr);
        item2.LoadFromStream(&written);
        EXPECT_EQ(item2.Wave()->Data()->DataString(), image);
    }
}

TEST(Luxcont, HandMadeBitmapsAreWrittenBackAsTheyCame) {
    // The fixtures below put these bytes in the records: a bitmap writes the file it was read from.
    const std::string red = Bmp24(1, 1, 0, 0, 255);
    // The fixtures below compare saved bitmaps with Bmp24 bytes, which only holds while a loaded
    // bitmap writes back exactly what it read.
    EXPECT_EQ(OwnForm(*FromBmp(red)), red);
}

TEST(Luxcont, AListFileOfThreeBitmapsIsByteExact) {
    ScratchDir dir;
    const std::string red = Bmp24(1, 1, 0, 0, 255), blue = Bmp24(2, 1, 255, 0, 0);
    TLuxBitmapList list(nullptr);
    list.Add(nullptr);
    list.Items(0)->SetDescription("Red");
    list.Items(0)->SetBitmap(FromBmp(red).get());
    list.Add(nullptr);
    list.Items(1)->SetIdent(7);
    list.Items(1)->SetBitmap(FromBmp(blue).get());
    // An empty item writes only its flag byte, 0.
    list.Add(nullptr); // empty: its flag byte only

    // Flag 0x0A is 0x02 (description) and 0x08 (data): the description as a short string, then the
    // length of the bitmap file and the file itself.
    const std::string r0 = "\x0A" + Short("Red") + Le32(static_cast<std::uint32_t>(red.size())) + red;
    // Flag 0x0C is 0x04 (ident) and 0x08 (data); the ident is written as Le32.
    const std::string r1 = "\x0C" + Le32(7) + Le32(static_cast<std::uint32_t>(blue.size())) + blue;
    const std::string r2 = std::string(1, '\0');
    const auto at = [](std::size_t n) { return Le32(static_cast<std::uint32_t>(n)); };
    // The header is 9 bytes of signature, 4 of count and 3 x 4 of offsets, 25 bytes in all, so the
    // first record starts at 25 and each later one at the sum of the sizes before it.
    const std::string expected = Sig("LUXBML30") + Le32(3) + at(25) + at(25 + r0.size()) +
                                 at(25 + r0.size() + r1.size()) + r0 + r1 + r2;
    list.SaveToFile(dir.File("three.bml"));
    EXPECT_EQ(dir.Read("three.bml"), expected);

    // The type and the offsets of the file; one record by its offset.
    int count = 0;
    std::vector<std::int32_t> offsets;
    // Reads only the header: the type, the count and each record's offset.
    EXPECT_EQ(LuxListGetFileType(dir.File("three.bml"), count, &offsets), icBitmap);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{25, static_cast<std::int32_t>(25 + r0.size()),
                                                  static_cast<std::int32_t>(25 + r0.size() + r1.size())}));
    TBitmap one;
    // Fetches the record at index 1 through its offset.
    LuxBMLGetItem(dir.File("three.bml"), 1, &one);
    EXPECT_EQ(OwnForm(one), blue);

    // Reading takes the records in order, whatever the offsets say.
    std::string scrambled = expected;
    // Bytes 13 to 24, just after the 9-byte signature and the 4-byte count, are the offset table;
    // zeroing it shows that LoadFromFile reads the records one after another.
    scrambled.replace(13, 12, Le32(0) + Le32(0) + Le32(0));
    dir.Write("scrambled.bml", scrambled);
    TLuxBitmapList back(nullptr);
    back.LoadFromFile(dir.File("scrambled.bml"));
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.Items(0)->Description(), "Red");
    EXPECT_EQ(back.Items(1)->Ident(), 7);
    EXPECT_EQ(OwnForm(*back.Items(1)->Bitmap()), blue);
    EXPECT_TRUE(back.Items(2)->GetEmpty());
    EXPECT_EQ(back.GetItemByName("Red"), back.Items(0));
    // Lookup by name is case-sensitive.
    EXPECT_EQ(back.GetItemByName("red"), nullptr);
}

TEST(Luxcont, EmptyItemsWriteTheirFlagByteAndTheNextRecordFollows) {
    // Flag 0x02: a description and nothing else.
    const std::string next = "\x02" + Short("n"); // an empty item named "n"
    // An empty image record after its flag: height 16, width 16, AllocBy 4, a zero masked byte and
    // 0 images.
    const std::string image0 = Le32(16) + Le32(16) + Le32(4) + '\0' + Le32(0);
    struct Case {
        const char* name;
        std::function<TLuxCustomContainer*()> make;
        std::string empty; // the record of an empty item
        std::string nextData;
    };
    // Bitmap, string and wave items write one zero byte when empty. The generic item adds one more
    // byte after the flag, which must be there even when empty (see its file-name case below). The
    // image item always writes its 13-byte header.
    const Case cases[] = {
        {"bitmap", [] { return new TLuxBitmapList(nullptr); }, std::string(1, '\0'), ""},
        {"string", [] { return new TLuxStringList(nullptr); }, std::string(1, '\0'), ""},
        {"generic", [] { return new TLuxGenericList(nullptr); }, std::string(2, '\0'), std::string(1, '\0')},
        {"wave", [] { return new TLuxWaveList(nullptr); }, std::string(1, '\0'), ""},
        {"image", [] { return new TLuxImageList(nullptr); }, '\0' + image0, image0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TLuxCustomContainer> list(c.make());
        list->Add(nullptr);
        EXPECT_EQ(Saved(*list), Le32(1) + c.empty) << c.name;
        // The list held one item before; loading two replaces it.
        Load(*list, Le32(2) + c.empty + next + c.nextData);
        ASSERT_EQ(list->GetCount(), 2) << c.name;
        EXPECT_EQ(list->GetItem(0)->Description(), "") << c.name;
        EXPECT_EQ(list->GetItem(1)->Description(), "n") << c.name;
        // An item whose flag lacks bit 0x04 reads with ident 0.
        EXPECT_EQ(list->GetItem(1)->Ident(), 0) << c.name;
    }
}

TEST(Luxcont, TheSingleImageFileHoldsOneRecordAtOffset17) {
    ScratchDir dir;
    TLuxImageListItem item(nullptr);
    item.SetDescription("d");
    item.SaveToFile(dir.File("one.iml"));
    // The image file is 9 bytes of signature, a count of 1 and one offset, so its single record
    // starts at 9 + 4 + 4 = 17.
    EXPECT_EQ(dir.Read("one.iml"), Sig("LUXIML30") + Le32(1) + Le32(17) + "\x02" + Short("d") + Le32(16) +
                                       Le32(16) + Le32(4) + '\0' + Le32(0));

    auto strip = Letters({"RRBBGG", "RRBBGG"});
    // Cuts the 6 x 2 strip into three images of 2 x 2, unmasked.
    item.ConvertBmpToIML(strip.get(), 3, false);
    item.SaveToFile(dir.File("three.iml"));
    TLuxImageListItem back(nullptr);
    back.LoadFromFile(dir.File("three.iml"));
    EXPECT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(back.Description(), "d");
    EXPECT_EQ(Picture(*back.GetImageBitmap()), Rows({"RRBBGG", "RRBBGG"}));
    // The image file is a list file of one image item.
    TLuxImageListItem viaList(nullptr);
    // The single image file opens as a list file, record 0 being the item.
    LuxIMLGetItem(dir.File("three.iml"), 0, &viaList);
    EXPECT_EQ(viaList.GetCount(), 3);
}

TEST(Luxcont, BitmapListsRoundTripInEveryPixelFormatPlainAndCompressed) {
    const TLuxSavePixelFormat formats[] = {spfDefault, spfMono, spf4bit, spf8bit};
    for (TLuxSavePixelFormat format : formats)
        for (bool compressed : {false, true}) {
            TLuxBitmapList list(nullptr);
            list.Add(nullptr);
            list.Items(0)->SetPixelFormat(format);
            list.Items(0)->SetCompressed(compressed);
            // Mono uses only black and white so that the one-bit round trip keeps the picture; the
            // other formats use the colours expected to survive each of them.
            const auto rows = format == spfMono ? Rows({"KLKL", "LKLK"}) : Rows({"RGBK", "LKSR"});
            list.Items(0)->SetBitmap(format == spfMono ? Letters({"KLKL", "LKLK"}).get()
                                                       : Letters({"RGBK", "LKSR"}).get());
            const std::string bytes = Saved(list);
            // Byte 4 is the first record's flag, just after the Le32 count.
            const int flag = static_cast<unsigned char>(bytes[4]);
            // The mask 0x71 keeps the format bits (0x10 mono, 0x20 4-bit, 0x40 8-bit) and the
            // compression bit 0x01, and drops the description, ident and data bits.
            EXPECT_EQ(flag & 0x71, (format == spfMono   ? 0x10
                                    : format == spf4bit ? 0x20
                                    : format == spf8bit ? 0x40
                                                        : 0) |
                                       (compressed ? 1 : 0));
            TLuxBitmapList back(nullptr);
            Load(back, bytes);
            ASSERT_EQ(back.GetCount(), 1);
            EXPECT_EQ(back.Items(0)->PixelFormat(), format);
            EXPECT_EQ(back.Items(0)->Compressed(), compressed);
            EXPECT_EQ(Picture(*back.Items(0)->Bitmap()), rows) << format << compressed;
        }
}

TEST(Luxcont, OtherListsRoundTripPlainAndCompressed) {
    ScratchDir dir;
    for (bool compressed : {false, true}) {
        // Images with their mask.
        TLuxImageList images(nullptr);
        images.Add(nullptr);
        TLuxImageListItem* item = images.Items(0);
        item->SetCompressed(compressed);
        // An AllocBy other than the default, to check that it round-trips.
        item->SetAllocBy(2);
        // The bottom-left pixel's colour is the transparent one.
        item->ConvertBmpToIML(Letters({"RLBBGL", "LRBLGG"}).get(), 3, true);
        EXPECT_EQ(Picture(*item->GetImageBitmap()), Rows({"RKBBGK", "KRBKGG"}));
        images.SaveToFile(dir.File("i.iml"));
        TLuxImageList imagesBack(nullptr);
        imagesBack.LoadFromFile(dir.File("i.iml"));
        TLuxImageListItem* b = imagesBack.Items(0);
        EXPECT_EQ(b->GetCount(), 3);
        EXPECT_TRUE(b->Masked());
        EXPECT_EQ(b->AllocBy(), 2);
        EXPECT_EQ(Picture(*b->GetImageBitmap()), Rows({"RKBBGK", "KRBKGG"}));
        EXPECT_EQ(Picture(*b->GetImageMaskBitmap()), Rows({"KLKKKL", "LKKLKK"}));
        EXPECT_EQ(b->GetImageMaskBitmap()->PixelFormat(), pf1bit);

        TLuxStringList strings(nullptr);
        strings.Add(nullptr);
        strings.Items(0)->SetCompressed(compressed);
        strings.Items(0)->Items()->SetText("one\r\ntwo\r\n");
        strings.SaveToFile(dir.File("s.sll"));
        TLuxStringList stringsBack(nullptr);
        stringsBack.LoadFromFile(dir.File("s.sll"));
        EXPECT_EQ(stringsBack.Items(0)->Items()->Text(), "one\r\ntwo\r\n");

        TLuxGenericList generic(nullptr);
        generic.Add(nullptr);
        generic.Items(0)->SetCompressed(compressed);
        // A payload with a NUL and a 0xFF byte, both of which must come back unchanged.
        dir.Write("data.bin", std::string("\x00\x01payload\xFF", 10));
        generic.Items(0)->LoadFromFile(dir.File("data.bin"));
        // Only the name part of the loaded path is kept.
        EXPECT_EQ(generic.Items(0)->FileName(), "data.bin");
        generic.SaveToFile(dir.File("g.gll"));
        TLuxGenericList genericBack(nullptr);
        genericBack.LoadFromFile(dir.File("g.gll"));
        EXPECT_EQ(genericBack.Items(0)->Data()->DataString(), std::string("\x00\x01payload\xFF", 10));
        EXPECT_EQ(genericBack.Items(0)->FileName(), "data.bin");

        TLuxWaveList waves(nullptr);
        waves.Add(nullptr);
        waves.Items(0)->SetCompressed(compressed);
        dir.Write("w.wav", Wave(std::string(64, '\x80')));
        waves.Items(0)->Wave()->LoadFromFile(dir.File("w.wav"));
        waves.SaveToFile(dir.File("w.wvl"));
        TLuxWave wave;
        // Reads wave record 0 straight from the file, without building a list.
        LuxWVLGetItem(dir.File("w.wvl"), 0, &wave);
        EXPECT_EQ(wave.Data()->DataString(), Wave(std::string(64, '\x80')));
    }
}

// --- Image strips ---------------------------------------------------------------------------------

namespace {

// The used part of an item's strip (or of its mask) as letters.
std::string Used(TLuxImageListItem& item, bool mask = false) {
    TBitmap cut;
    cut.Assign(mask ? item.GetImageMaskBitmap() : item.GetImageBitmap());
    // Cuts the copy to UsedWidth, so the spare room made by AllocBy does not show in the picture.
    cut.SetSize(item.UsedWidth(), item.Height());
    return Picture(cut);
}

std::unique_ptr<TBitmap> Solid(int w, int h, TColor c) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->FillRect(TRect(0, 0, w, h));
    return b;
}

} // namespace

TEST(Luxcont, AddGrowsTheStripByAllocByImagesAndStopsAt32768Pixels) {
    TLuxImageListItem item(nullptr); // 16 x 16, AllocBy 4
    auto image = Solid(16, 16, clRed);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 0);
    // The first Add grows an empty strip by AllocBy images: 4 x 16 = 64 pixels.
    EXPECT_EQ(item.Add(image.get(), nullptr), 0);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 64);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(item.Add(image.get(), nullptr), i);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 64);
    // The fifth image grows the strip by 64 more, to 128.
    item.Add(image.get(), nullptr);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 128);
    // Full at 8 images; then one growth straight to the limit, and room only for the rest.
    while (item.GetCount() < 8) item.Add(nullptr, nullptr);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 128);
    // Eight images plus 2040 makes 2048 x 16 = 32768 pixels, exactly the limit.
    item.SetAllocBy(2040);
    item.Add(nullptr, nullptr);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 32768);
    item.SetAllocBy(4);
    while (item.GetCount() < 2048) item.Add(nullptr, nullptr);
    EXPECT_EQ(item.GetImageBitmap()->Width(), 32768);
    // The low half of Info is an image's x offset in the strip: 2047 x 16 = 32752.
    EXPECT_EQ(item.Info(2047) & 0xFFFF, 2047u * 16);

    // Image 2049 would pass 32768 pixels and is refused, leaving the count as it was.
    EXPECT_EQ(Message([&] { item.Add(image.get(), nullptr); }), "Too many images");
    EXPECT_THROW(item.Add(image.get(), nullptr), EInvalidGraphicOperation);
    EXPECT_EQ(item.GetCount(), 2048);
    EXPECT_EQ(item.UsedWidth(), 32768);
    TLuxImageListItem one(nullptr);
    one.Add(image.get(), nullptr);
    // Adding another item's images is held to the same limit.
    EXPECT_EQ(Message([&] { item.AddImages(&one); }), "Too many images");
    EXPECT_EQ(item.GetCount(), 2048);
}

// Add without an image makes room and answers the new index, with or without a mask.
TEST(Luxcont, AddWithoutAnImageMakesRoomForOne) {
    const struct {
        const char* what;
        bool masked, mask;
    } cases[] = {
        {"no image, no mask", false, false},
        {"no image, a mask, unmasked item", false, true},
        {"no image, a mask, masked item", true, true},
        {"no image, no mask, masked item", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = TLuxImageListItem::CreateSize(2, 1);
        item->SetMasked(c.masked);
        item->Add(Solid(2, 1, clRed).get(), nullptr);
        Listener l;
        item->OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
        auto mask = Solid(2, 1, clWhite);
        // Index 1 is the new blank image, made whatever mask comes with it and whether the item is
        // masked or not.
        EXPECT_EQ(item->Add(nullptr, c.mask ? mask.get() : nullptr), 1);
        EXPECT_EQ(item->GetCount(), 2);
        // Two images 2 pixels wide use 4 pixels, and the new one starts at offset 2.
        EXPECT_EQ(item->UsedWidth(), 4);
        EXPECT_EQ(item->Info(1) & 0xFFFF, 2u);
        // Exactly one notification per Add.
        EXPECT_EQ(l.senders.size(), 1u);
    }
    // A mask of the wrong size is refused as an image would be.
    auto item = TLuxImageListItem::CreateSize(2, 1);
    item->SetMasked(true);
    // A mask of the wrong width is refused before anything is added.
    EXPECT_EQ(Message([&] { item->Add(nullptr, Solid(3, 1, clWhite).get()); }), "Invalid image size");
    EXPECT_EQ(item->GetCount(), 0);
}

// Clear leaves strips without images but of the item's height; the mask stays monochrome.
TEST(Luxcont, ClearLeavesEmptyStripsOfTheItemsHeight) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        auto item = TLuxImageListItem::CreateSize(3, 5);
        item->SetMasked(masked);
        item->Add(Solid(3, 5, clRed).get(), nullptr);
        // Clear drops the images but keeps the item's height for the next Add.
        item->Clear();
        EXPECT_EQ(item->GetCount(), 0);
        EXPECT_EQ(item->UsedWidth(), 0);
        EXPECT_EQ(item->GetImageBitmap()->Width(), 0);
        EXPECT_EQ(item->GetImageBitmap()->Height(), 5);
        EXPECT_EQ(item->GetImageMaskBitmap()->Width(), 0);
        // An unmasked item keeps no mask pixels at all, so its mask bitmap has height 0.
        EXPECT_EQ(item->GetImageMaskBitmap()->Height(), masked ? 5 : 0);
        EXPECT_EQ(item->GetImageMaskBitmap()->Monochrome(), masked);
        // And it takes images again.
        EXPECT_EQ(item->Add(Solid(3, 5, clBlue).get(), nullptr), 0);
        EXPECT_EQ(item->GetImageBitmap()->Height(), 5);
    }
}

TEST(Luxcont, StripOperationsKeepImagesAndOffsetsInStep) {
    auto item = TLuxImageListItem::CreateSize(1, 1);
    Listener l;
    item->OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    for (TColor c : {clRed, clBlue, clLime}) item->Add(Solid(1, 1, c).get(), nullptr);
    EXPECT_EQ(Used(*item), "RBG\n");
    item->Insert(1, Solid(1, 1, clWhite).get(), nullptr);
    EXPECT_EQ(Used(*item), "RLBG\n");
    item->Delete(0);
    EXPECT_EQ(Used(*item), "LBG\n");
    // 3 is one past the last index after the Delete, so nothing happens.
    item->Delete(3); // beyond the last: nothing
    EXPECT_EQ(item->GetCount(), 3);
    const std::size_t before = l.senders.size();
    // Moves the first image to the last place: "LBG" becomes "BGL".
    item->Move(0, 2);
    EXPECT_EQ(Used(*item), "BGL\n");
    EXPECT_EQ(l.senders.size(), before + 1); // one notification for the move
    item->Replace(1, Solid(1, 1, clBlack).get(), nullptr);
    EXPECT_EQ(Used(*item), "BKL\n");
    // An index past the end appends.
    item->Insert(7, Solid(1, 1, clGray).get(), nullptr); // past the end: added
    EXPECT_EQ(Used(*item), "BKLS\n");

    auto other = TLuxImageListItem::CreateSize(1, 1);
    other->Add(Solid(1, 1, clRed).get(), nullptr);
    other->Add(Solid(1, 1, clLime).get(), nullptr);
    // Inserts the two images of another item at index 1, keeping their order.
    item->InsertImages(1, other.get());
    EXPECT_EQ(Used(*item), "BRGKLS\n");
    item->AddImages(other.get());
    EXPECT_EQ(Used(*item), "BRGKLSRG\n");
    // Each image is 1 pixel wide and unmasked, so its Info is just its offset, which equals its
    // index after the edits above.
    for (int i = 0; i < item->GetCount(); ++i) EXPECT_EQ(item->Info(i), static_cast<std::uint32_t>(i));
    TBitmap b;
    item->GetBitmap(1, &b);
    EXPECT_EQ(Picture(b), "R\n");
    // Image 2 covers x 2 to 3 of a 1-pixel strip.
    EXPECT_EQ(item->GetImageRect(2), TRect(2, 0, 3, 1));

    // Sizes.
    EXPECT_EQ(Message([&] { item->Add(Solid(1, 2, clRed).get(), nullptr); }), "Invalid image size");
    auto wide = TLuxImageListItem::CreateSize(2, 1);
    EXPECT_EQ(Message([&] { wide->Add(Solid(3, 1, clRed).get(), nullptr); }), "Invalid image size");
    EXPECT_EQ(Message([&] { item->AddImages(wide.get()); }), "Invalid image size");
    // A width or height below 1 is refused when the item is made.
    EXPECT_EQ(Message([] { TLuxImageListItem::CreateSize(0, 5); }), "Invalid image size");
    EXPECT_EQ(Message([] { TLuxImageListItem::CreateSize(5, -1); }), "Invalid image size");
    l.senders.clear();
    // Zero is ignored, so the 8 images stay.
    item->SetWidth(0); // ignored
    EXPECT_EQ(item->GetCount(), 8);
    // A new width removes every image and sends one notification.
    item->SetWidth(2);
    EXPECT_EQ(item->GetCount(), 0);
    EXPECT_EQ(l.senders.size(), 1u);
    item->OnChange = nullptr;
}

TEST(Luxcont, MaskedImagesDrawThroughTheirMaskByDrawingStyle) {
    auto item = TLuxImageListItem::CreateSize(2, 1);
    item->SetMasked(true);
    // White is the transparent colour: "RL" becomes image "RK" with mask "KL", and "LB" becomes
    // "KB" with mask "LK".
    item->AddMasked(Letters({"RL"}).get(), clWhite);
    item->AddMasked(Letters({"LB"}).get(), clWhite);
    EXPECT_EQ(Used(*item), "RKKB\n");
    EXPECT_EQ(Used(*item, true), "KLLK\n");
    // Image 1 starts at offset 2 in the low half, with 1 in the high half.
    EXPECT_EQ(item->Info(1), 2u | 1u << 16);

    auto canvas = Solid(4, 1, clYellow);
    item->Draw(canvas->Canvas(), 0, 0, 0);
    item->Draw(canvas->Canvas(), 2, 0, 1);
    // The masked pixels leave the canvas yellow, and the painted ones show through.
    EXPECT_EQ(Picture(*canvas), "R..B\n");
    // The draw puts the canvas's copy mode back as it was.
    EXPECT_EQ(canvas->Canvas()->CopyMode, cmSrcCopy);

    item->BkColor = clLime;
    canvas = Solid(4, 1, clYellow);
    item->Draw(canvas->Canvas(), 0, 0, 0);
    // With a background colour, the masked pixel of image 0 is painted lime.
    EXPECT_EQ(Picture(*canvas), "RG..\n");

    item->DrawingStyle = dsSelected;
    item->BlendColor = clBlue;
    canvas = Solid(4, 1, clYellow);
    item->Draw(canvas->Canvas(), 0, 0, 0);
    EXPECT_EQ(Picture(*canvas), "RB..\n"); // checkered: (1, 0) only

    item->DrawingStyle = dsTransparent;
    item->ImageType = itMask;
    canvas = Solid(4, 1, clYellow);
    // itMask draws image 1's mask, "LK", in place of its image.
    item->Draw(canvas->Canvas(), 0, 0, 1);
    EXPECT_EQ(Picture(*canvas), "LK..\n");

    // Through the image list: the masked draw of LuxBmpDrawExt.
    TLuxImageList list(nullptr);
    list.Add(nullptr);
    list.Items(0)->Assign(item.get());
    EXPECT_TRUE(list.Masked(0));
    EXPECT_EQ(list.ItemCount(0), 2);
    // An item index beyond the list answers -1.
    EXPECT_EQ(list.ItemCount(1), -1);
    EXPECT_TRUE(list.IsValidItem(0, 1));
    EXPECT_FALSE(list.IsValidItem(0, 2));
    // The second argument chooses the dimension: 0 width, 1 height, any other value 0.
    EXPECT_EQ(list.Dimensions(0, 0), 2);
    EXPECT_EQ(list.Dimensions(0, 1), 1);
    EXPECT_EQ(list.Dimensions(0, 2), 0);
    // A missing item answers 0xFFFFFF.
    EXPECT_EQ(list.TransparentColor(3, 0), static_cast<TColor>(0xFFFFFF));
    canvas = Solid(4, 1, clYellow);
    // The rect starts at x 1 and image 1 is "KB" with mask "LK", so x 1 stays yellow and x 2
    // becomes blue.
    list.DrawExt(canvas->Canvas(), TRect(1, 0, 3, 1), 0, 0, 1);
    EXPECT_EQ(Picture(*canvas), "..B.\n");
    item->SetMasked(false);
    // Unmasking the item frees its mask bitmap.
    EXPECT_TRUE(item->GetImageMaskBitmap()->Empty());
}

TEST(Luxcont, PatternsBlendEveryOtherPixel) {
    TLuxImageListItem item(nullptr);
    auto b = Solid(3, 3, clYellow);
    // With the blend colour clNone the bitmap stays as it was.
    item.CreatePattern(b.get(), true); // blend colour clNone: nothing
    EXPECT_EQ(Picture(*b), Rows({"...", "...", "..."}));
    item.BlendColor = clRed;
    item.CreatePattern(b.get(), true);
    // With true, only the pixels where x + y is odd are painted in this 3 x 3 case.
    EXPECT_EQ(Picture(*b), Rows({".R.", "R.R", ".R."}));
    b = Solid(3, 3, clYellow);
    item.CreatePattern(b.get(), false);
    // With false, this 3 x 3 case paints every pixel except the centre.
    EXPECT_EQ(Picture(*b), Rows({"RRR", "R.R", "RRR"}));
}

// --- Bad data and files ---------------------------------------------------------------------------

TEST(Luxcont, BadDataRaisesAndLeavesTheListAsItWas) {
    const std::string image = Bmp24(1, 1, 0, 0, 255);
    const std::string strip = Le32(static_cast<std::uint32_t>(image.size())) + image;
    // An image record: flag 0, height, width, AllocBy 4, masked byte 0 and the image count.
    const auto imageRecord = [](int h, int w, int count) {
        return std::string(1, '\0') + Le32(static_cast<std::uint32_t>(h)) +
               Le32(static_cast<std::uint32_t>(w)) + Le32(4) + '\0' + Le32(static_cast<std::uint32_t>(count));
    };
    struct Case {
        const char* name;
        TLuxListItemClassType type;
        std::string bytes;
    };
    // Each case is cut short or out of range in one place. For example, 2049 images of 16 pixels
    // need 32784 pixels, over the limit; two 1-pixel images need a strip 2 wide but get 1; a
    // masked byte of 1 calls for a mask strip that is missing.
    const Case cases[] = {
        {"negative count", icBitmap, Le32(0xFFFFFFFF)},
        {"count cut short", icBitmap, std::string("\x01\x00", 2)},
        {"count beyond the data", icBitmap, Le32(5) + '\0'},
        {"record missing", icBitmap, Le32(2) + '\0'},
        {"bitmap length beyond the data", icBitmap, Le32(1) + "\x08" + Le32(1000) + "BM"},
        {"bitmap length negative", icBitmap, Le32(1) + "\x08" + Le32(0xFFFFFFF0)},
        {"description cut short", icBitmap, Le32(1) + "\x02\x09" + "abc"},
        {"width 0", icImageList, Le32(1) + imageRecord(16, 0, 0)},
        {"height 0", icImageList, Le32(1) + imageRecord(0, 16, 0)},
        {"negative image count", icImageList, Le32(1) + imageRecord(16, 16, -1)},
        {"strip above 32768 pixels", icImageList, Le32(1) + imageRecord(1, 16, 2049) + strip},
        {"strip too narrow", icImageList, Le32(1) + imageRecord(1, 1, 2) + strip},
        {"strip too low", icImageList, Le32(1) + imageRecord(2, 1, 1) + strip},
        {"mask missing", icImageList,
         Le32(1) + std::string(1, '\0') + Le32(1) + Le32(1) + Le32(4) + '\x01' + Le32(1) + strip},
        {"generic length beyond the data", icGeneric, Le32(1) + "\x08" + Le32(100) + "ab"},
        {"generic file name missing", icGeneric, Le32(1) + std::string(1, '\0')},
        {"generic frame cut short", icGeneric, Le32(1) + "\x09" + Le32(50)},
        {"strings beyond the data", icStringList, Le32(1) + "\x08" + Le32(50) + "x"},
        {"wave size negative", icWave, Le32(1) + "\x08" + Le32(0xFFFFFFFB)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TLuxCustomContainer> list;
        switch (c.type) {
        case icImageList:
            list = std::make_unique<TLuxImageList>(nullptr);
            break;
        case icGeneric:
            list = std::make_unique<TLuxGenericList>(nullptr);
            break;
        case icStringList:
            list = std::make_unique<TLuxStringList>(nullptr);
            break;
        case icWave:
            list = std::make_unique<TLuxWaveList>(nullptr);
            break;
        default:
            list = std::make_unique<TLuxBitmapList>(nullptr);
            break;
        }
        // An item that must survive each failed load unchanged.
        list->Add(nullptr);
        list->GetItem(0)->SetDescription("keep");
        Listener l, links;
        list->OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
        TLuxChangeLink link;
        link.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&links);
        list->RegisterChanges(&link);
        // Every failure must surface as EReadError, whatever the list type.
        EXPECT_THROW(Load(*list, c.bytes), EReadError) << c.name;
        ASSERT_EQ(list->GetCount(), 1) << c.name;
        EXPECT_EQ(list->GetItem(0)->Description(), "keep") << c.name;
        // A failed load sends nothing to OnChange or to the links.
        EXPECT_TRUE(l.senders.empty()) << c.name;
        EXPECT_TRUE(links.senders.empty()) << c.name;
        // No update bracket was left open.
        list->Add(nullptr);
        // Exactly one notification shows that no BeginUpdate was left open by the failed load.
        EXPECT_EQ(l.senders.size(), 1u) << c.name;
        list->OnChange = nullptr;
    }
}

TEST(Luxcont, ListFilesWithBadHeadersRaiseOverTheFileSystem) {
    ScratchDir dir;
    TLuxBitmapList list(nullptr);
    list.Add(nullptr);
    list.Items(0)->SetDescription("keep");
    int count = 0;
    std::vector<std::int32_t> offsets;

    // Missing, a directory, unreadable.
    EXPECT_THROW(list.LoadFromFile(dir.File("missing.bml")), EFOpenError);
    EXPECT_THROW(LuxListGetFileType(dir.File("missing.bml"), count, &offsets), EFOpenError);
    // A directory named like a list file must fail to open as a file.
    std::filesystem::create_directory(dir.path / "sub.bml");
    EXPECT_THROW(list.LoadFromFile(dir.File("sub.bml")), EFOpenError);
    TBitmap b;
    EXPECT_THROW(LuxBMLGetItem(dir.File("sub.bml"), 0, &b), EFOpenError);
    list.SaveToFile(dir.File("locked.bml"));
    // No permissions at all; the destructor of ScratchDir gives them back.
    std::filesystem::permissions(dir.path / "locked.bml", std::filesystem::perms::none);
    if (geteuid() != 0) { // the superuser reads it anyway
        EXPECT_THROW(list.LoadFromFile(dir.File("locked.bml")), EFOpenError);
    }

    // Another signature, or too few bytes for one.
    dir.Write("other.bml", Sig("LUXXML30") + Le32(7));
    EXPECT_EQ(Message([&] { list.LoadFromFile(dir.File("other.bml")); }),
              "Cannot open file %s: TLuxBitmapList");
    offsets = {5};
    // A wrong signature answers icInvalid.
    EXPECT_EQ(LuxListGetFileType(dir.File("other.bml"), count, &offsets), icInvalid);
    EXPECT_EQ(count, 7) << "the count is read whatever the signature";
    EXPECT_EQ(offsets, std::vector<std::int32_t>{5}) << "but no offsets";
    // Four bytes are too few for a signature, so the count is set to -1.
    dir.Write("short.bml", "\x08LUX");
    EXPECT_EQ(LuxListGetFileType(dir.File("short.bml"), count, nullptr), icInvalid);
    EXPECT_EQ(count, -1);
    TLuxImageListItem item(nullptr);
    EXPECT_EQ(Message([&] { item.LoadFromFile(dir.File("other.bml")); }),
              "Cannot open file %s: TLuxImageListItem");

    // Counts and offsets outside the file.
    dir.Write("cut.bml", Sig("LUXBML30") + Le32(3) + Le32(25));
    EXPECT_THROW(list.LoadFromFile(dir.File("cut.bml")), EReadError);
    EXPECT_THROW(LuxListGetFileType(dir.File("cut.bml"), count, &offsets), EReadError);
    // The one offset points past the end of the file.
    dir.Write("far.bml", Sig("LUXBML30") + Le32(1) + Le32(999) + '\0');
    EXPECT_THROW(LuxListGetFileType(dir.File("far.bml"), count, &offsets), EReadError);
    EXPECT_THROW(LuxBMLGetItem(dir.File("far.bml"), 0, &b), EReadError);
    EXPECT_THROW(LuxBMLGetItem(dir.File("cut.bml"), 0, &b), EReadError);
    // None of the failures above touched the list.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Items(0)->Description(), "keep");

    // The type is checked only when the caller brings no offsets: offsets it brings were read from
    // the file already.
    TLuxImageList images(nullptr);
    images.Add(nullptr);
    images.SaveToFile(dir.File("images.iml"));
    list.SaveToFile(dir.File("good.bml"));
    ASSERT_EQ(LuxListGetFileType(dir.File("good.bml"), count, &offsets), icBitmap);
    TLuxBitmapListItem into(nullptr);
    // With null offsets the file's type is checked, and an image-list file is refused as a bitmap
    // source.
    EXPECT_EQ(Message([&] { LuxListGetItemFromFile(dir.File("images.iml"), icBitmap, nullptr, &into, 0); }),
              "Cannot open file %s: " + dir.File("images.iml"));
    // Offsets the caller brings are trusted for the type, so even icWave reads the bitmap record.
    EXPECT_TRUE(LuxListGetItemFromFile(dir.File("good.bml"), icWave, &offsets, &into, 0));
    EXPECT_EQ(into.Description(), "keep");
    into.SetDescription("");
    EXPECT_TRUE(LuxListGetItemFromFile(dir.File("good.bml"), icBitmap, &offsets, &into, 0));
    EXPECT_EQ(into.Description(), "keep");
    // Index 1 is beyond the one offset.
    EXPECT_THROW(LuxListGetItemFromFile(dir.File("good.bml"), icBitmap, &offsets, &into, 1), EListError);
    TMemoryStream stream;
    // An empty stream yields false and no item.
    EXPECT_FALSE(LuxListGetItemFromStream(&stream, nullptr, 0, &into));

    // A bitmap file that cannot be cut into the count of images.
    dir.Write("odd.bmp", Bmp24(3, 1, 0, 0, 0));
    // A 3-pixel-wide bitmap cannot be cut into 2 images.
    EXPECT_EQ(Message([&] { item.LoadFromBitmap(dir.File("odd.bmp"), 2, false); }),
              "Cannot open file %s: " + dir.File("odd.bmp"));
    EXPECT_TRUE(item.LoadFromBitmap(dir.File("odd.bmp"), 3, false));
    EXPECT_EQ(item.GetCount(), 3);
    // The description becomes the file's name part.
    EXPECT_EQ(item.Description(), "odd.bmp");
}

// --- Lazy bitmaps ---------------------------------------------------------------------------------

TEST(Luxcont, ALazyBitmapCountsAsEmptyUntilFetched) {
    ScratchDir dir;
    const std::string blue = Bmp24(2, 1, 255, 0, 0), red = Bmp24(1, 1, 0, 0, 255);
    {
        TLuxBitmapList file(nullptr);
        file.Add(nullptr);
        file.Add(nullptr);
        // Item 1 of the file holds the 2-pixel blue bitmap; item 0 stays empty.
        file.Items(1)->SetBitmap(FromBmp(blue).get());
        file.SaveToFile(dir.File("lazy.bml"));
    }
    // The program's bitmap resource 7.
    static const std::string resource = red;
    static const TResourceItem items[] = {{"7", RT_BITMAP,
                                           reinterpret_cast<const unsigned char*>(resource.data()),
                                           static_cast<DWORD>(resource.size())}};
    static const TResourceTable table(items, 1);
    dir.Write("pic7.bmp", blue);

    TLuxBitmapList list(nullptr);
    list.Add(nullptr);
    // With sdFile the ident picks the record, so ident 1 takes the blue bitmap at record 1.
    list.Items(0)->SetIdent(1);
    list.SetPrefix(ppFixed);
    list.SetFileName(dir.File("lazy.bml"));
    list.SetSource(sdFile);
    EXPECT_FALSE(list.IsValidItem(0, 0));
    // Nothing is fetched until asked for, and an unfetched bitmap counts as empty.
    EXPECT_EQ(list.ItemCount(0), 0);
    Listener l;
    list.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    // A getter that needs the bitmap fetches it.
    EXPECT_EQ(list.Dimensions(0, 0), 2); // the getter fetched it
    EXPECT_TRUE(l.senders.empty());      // without notification
    EXPECT_TRUE(list.IsValidItem(0, 0));
    EXPECT_EQ(OwnForm(*list.Items(0)->Bitmap()), blue);
    list.OnChange = nullptr;

    // A new source frees the data; it is fetched again on demand.
    list.Items(0)->SetIdent(7);
    // Changing the source frees the fetched data; resource 7 holds the red bitmap.
    list.SetSource(sdAppResource);
    EXPECT_FALSE(list.IsValidItem(0, 0));
    EXPECT_EQ(OwnForm(*list.Items(0)->Bitmap()), red);

    list.SetFileName(dir.File("picture.bml"));
    list.SetSource(sdPath); // dir + "pic" + "7" + ".bmp"
    EXPECT_EQ(OwnForm(*list.Items(0)->Bitmap()), blue);

    // While loading nothing is fetched.
    list.SetSource(sdLibResource);
    // The switch away and back frees the bitmap, so there is something to fetch again.
    list.SetSource(sdPath);
    list.BeginLoading();
    // Between BeginLoading and EndLoading the bitmap is not fetched.
    EXPECT_TRUE(list.Items(0)->Bitmap()->Empty());
    list.EndLoading();

    // No library module can be loaded: the bitmap stays empty.
    list.SetSource(sdLibResource);
    EXPECT_TRUE(list.Items(0)->Bitmap()->Empty());
    TBitmap b;
    // Both loaders answer false and leave the bitmap empty.
    EXPECT_FALSE(LuxBmpLoadFromFile(dir.File("pic7.bmp"), 7, &b));
    EXPECT_FALSE(LuxBmpLoad(HInstance, 7, &b));
    EXPECT_TRUE(b.Empty());
}

// --- Form data ------------------------------------------------------------------------------------

TEST(Luxcont, TheBaseItemReadsAndWritesNothing) {
    TLuxListItem item(nullptr);
    item.SetDescription("named");
    item.SetIdent(3);
    TMemoryStream out;
    item.SaveToStream(&out);
    // The base item writes no bytes, even with a description and an ident.
    EXPECT_EQ(out.Size(), 0);
    TMemoryStream in(std::string("\x06\x04name\x01\x00\x00\x00", 10));
    item.LoadFromStream(&in);
    // Nor does it read any: the stream position stays at 0.
    EXPECT_EQ(in.Position(), 0);
    EXPECT_EQ(item.Description(), "named");
    EXPECT_EQ(item.Ident(), 3);
}

TEST(Luxcont, ListItemsTravelInFormDataAsInternalRecords) {
    TGlyphForm form(nullptr);
    auto* images = new TLuxImageList(&form);
    images->SetName("Images");
    images->Add(nullptr);
    TLuxImageListItem* item = images->Items(0);
    item->SetDescription("arrows");
    // Three 2 x 1 images from a 6 x 1 strip.
    item->ConvertBmpToIML(Letters({"RRBBGG"}).get(), 3, false);
    auto* strings = new TLuxStringList(&form);
    strings->SetName("Strings");
    strings->Add(nullptr);
    strings->Items(0)->Items()->SetText("a\r\n");

    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&form);
    const std::string bytes = stream.DataString();
    // List data travels as the Internal property of type 7, holding the list's bytes.
    EXPECT_NE(bytes.find(Le32(8) + "Internal" + '\x07'), std::string::npos);

    TMemoryStream in(bytes);
    std::unique_ptr<TComponent> back(TReader(&in).ReadRootComponent(nullptr));
    auto* imagesBack = dynamic_cast<TLuxImageList*>(back->FindComponent("Images"));
    auto* stringsBack = dynamic_cast<TLuxStringList*>(back->FindComponent("Strings"));
    ASSERT_NE(imagesBack, nullptr);
    ASSERT_NE(stringsBack, nullptr);
    ASSERT_EQ(imagesBack->GetCount(), 1);
    EXPECT_EQ(imagesBack->Items(0)->Description(), "arrows");
    EXPECT_EQ(imagesBack->Items(0)->Width(), 2);
    EXPECT_EQ(Used(*imagesBack->Items(0)), "RRBBGG\n");
    // Items read back are owned by the list they were read into.
    EXPECT_EQ(imagesBack->Items(0)->Owner(), imagesBack);
    ASSERT_EQ(stringsBack->GetCount(), 1);
    EXPECT_EQ(stringsBack->Items(0)->Items()->Text(), "a\r\n");

    // Bad item data stops the reading with EReadError.
    std::string bad = bytes;
    const std::size_t at = bad.find(Le32(8) + "Internal" + '\x07');
    bad[at + 13 + 4] = '\x10'; // the flag byte of the first record, then a cut-short record follows
    bad.replace(at + 13 + 5, 4, Le32(0));
    TMemoryStream badIn(bad);
    // The damaged record must stop the whole read with EReadError.
    EXPECT_THROW(TReader(&badIn).ReadRootComponent(nullptr), EReadError);
}

TEST_F(WithContainer, TheContainerControlStreamsTheGlobalLists) {
    TGlyphForm form(nullptr);
    auto* ctrl = new TLuxContainerCtrl(&form);
    ctrl->SetName("Container1");
    // Outside the designer, the control works on the global container.
    ASSERT_EQ(ctrl->Container(), LuxContainer);
    LuxContainer->StringList()->Add(nullptr);
    LuxContainer->StringList()->Items(0)->SetDescription("s");
    LuxContainer->BitmapList()->Add(nullptr);
    LuxContainer->BitmapList()->Items(0)->SetBitmap(FromBmp(Bmp24(1, 1, 0, 0, 255)).get());

    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&form);
    const std::string bytes = stream.DataString();
    // The string list's data: a count of 1, then a record with flag 0x02 and the description "s".
    const std::string strings = Le32(1) + "\x02" + Short("s");
    // Written as a binary property: the name, type 7, the data's length and the data.
    EXPECT_NE(bytes.find(Le32(10) + "StringList" + '\x07' + Le32(static_cast<std::uint32_t>(strings.size())) +
                         strings),
              std::string::npos);
    const std::size_t bitmapAt = bytes.find(Le32(10) + "BitmapList" + '\x07');
    EXPECT_NE(bitmapAt, std::string::npos);
    // The bitmap list is written before the string list.
    EXPECT_LT(bitmapAt, bytes.find("StringList"));
    // Empty lists are not written at all.
    EXPECT_EQ(bytes.find("WaveList"), std::string::npos);
    EXPECT_EQ(bytes.find("ImageList"), std::string::npos);

    LuxContainer->StringList()->Clear();
    LuxContainer->BitmapList()->Clear();
    TMemoryStream in(bytes);
    // Reading the form puts the lists back into the global container, which was emptied just
    // before.
    std::unique_ptr<TComponent> back(TReader(&in).ReadRootComponent(nullptr));
    ASSERT_EQ(LuxContainer->StringList()->GetCount(), 1);
    EXPECT_EQ(LuxContainer->StringList()->Items(0)->Description(), "s");
    ASSERT_EQ(LuxContainer->BitmapList()->GetCount(), 1);
    EXPECT_FALSE(LuxContainer->BitmapList()->Items(0)->GetEmpty());
}

TEST_F(WithContainer, AtDesignTimeTheControlKeepsItsOwnContainerCopiedIntoTheGlobalOne) {
    auto form = std::make_unique<TDesignForm>(nullptr);
    form->Design();
    auto* ctrl = new TLuxContainerCtrl(form.get());
    // In the designer the control keeps a container of its own.
    ASSERT_NE(ctrl->Container(), LuxContainer);
    // A second control on the same form is refused and is not left on the form.
    EXPECT_EQ(Message([&] { new TLuxContainerCtrl(form.get()); }),
              "TLuxContainerCtrl:\rInvalid owner (<>TForm) or second instance on a form");
    EXPECT_EQ(form->ComponentCount(), 1);

    // A list changed at design time is copied into the global container; the control's removal
    // empties the global lists again.
    const struct {
        const char* what;
        TLuxCustomContainer* (*list)(TLuxContainer*);
    } cases[] = {
        {"bitmaps", [](TLuxContainer* c) -> TLuxCustomContainer* { return c->BitmapList(); }},
        {"images", [](TLuxContainer* c) -> TLuxCustomContainer* { return c->ImageList(); }},
        {"waves", [](TLuxContainer* c) -> TLuxCustomContainer* { return c->WaveList(); }},
        {"strings", [](TLuxContainer* c) -> TLuxCustomContainer* { return c->StringList(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.list(LuxContainer)->GetCount(), 0);
        // Each change to the control's list is copied into the matching global list.
        c.list(ctrl->Container())->Add(nullptr);
        c.list(ctrl->Container())->Add(nullptr);
        EXPECT_EQ(c.list(LuxContainer)->GetCount(), 2);
        // The global list holds copies, not the same items.
        EXPECT_NE(c.list(LuxContainer)->GetItem(0), c.list(ctrl->Container())->GetItem(0)) << "a copy";
    }
    // A container outside the designer keeps its changes to itself.
    TLuxContainer loose(nullptr);
    loose.StringList()->Add(nullptr);
    // Changes to a container that no control owns are not copied.
    EXPECT_EQ(LuxContainer->StringList()->GetCount(), 2);
    // Freeing the form frees the control, which empties every global list again.
    form.reset();
    for (const auto& c : cases) EXPECT_EQ(c.list(LuxContainer)->GetCount(), 0) << c.what;
}

TEST(Luxcont, AssignCopiesListsAndItems) {
    TLuxBitmapList a(nullptr), b(nullptr);
    a.SetDefaultCompressed(true);
    a.SetDefaultPixelFormat(spf8bit);
    a.Add(nullptr);
    a.Items(0)->SetDescription("x");
    a.Items(0)->SetIdent(3);
    a.Items(0)->SetBitmap(FromBmp(Bmp24(1, 1, 0, 0, 255)).get());
    b.Add(nullptr);
    b.Add(nullptr);
    Listener l;
    b.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    // Assign replaces the two items with a copy of a's one, and sends one OnChange with the list
    // as sender.
    b.Assign(&a);
    EXPECT_EQ(l.senders, std::vector<TObject*>{&b});
    ASSERT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.Items(0)->Description(), "x");
    EXPECT_EQ(b.Items(0)->Ident(), 3);
    EXPECT_FALSE(b.Items(0)->GetEmpty());
    // The list's default settings are copied along with the items.
    EXPECT_TRUE(b.DefaultCompressed());
    EXPECT_EQ(b.DefaultPixelFormat(), spf8bit);
    b.OnChange = nullptr;
    TLuxImageList other(nullptr);
    // Lists of different types refuse to be assigned to each other.
    EXPECT_THROW(other.Assign(&a), EConvertError);

    b.Add(nullptr);
    b.Items(1)->SetDescription("y");
    // Moves the new item "y" to the front; GetIndex follows the new order.
    b.Move(1, 0);
    EXPECT_EQ(b.Items(0)->Description(), "y");
    EXPECT_EQ(b.Items(1)->GetIndex(), 1);
    b.Delete(0);
    EXPECT_EQ(b.GetCount(), 1);
    // Index 4 is out of range.
    EXPECT_THROW(b.Delete(4), EListError);
    TLuxBitmapListItem loose(nullptr);
    // An item in no list answers index -1.
    EXPECT_EQ(loose.GetIndex(), -1);
}

TEST(Luxcont, AStringItemTakesTheLinesOfAStringListOrAWholeItem) {
    TLuxStringList list(nullptr);
    list.Add(nullptr);
    TLuxStringListItem* item = list.Items(0);
    item->SetDescription("kept");
    item->SetIdent(7);
    item->Items()->Add("old");
    Listener l;
    list.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);

    // A string list: its lines only.
    TStringList lines;
    lines.Add("one");
    lines.Add("");
    lines.Add("three");
    TPersistentStrings strings(&lines);
    // A string list replaces only the lines; the description and the ident stay.
    item->Assign(&strings);
    EXPECT_EQ(item->Items()->Text(), "one\r\n\r\nthree\r\n");
    EXPECT_EQ(item->Description(), "kept");
    EXPECT_EQ(item->Ident(), 7);
    // The change reaches the container's OnChange with the item as sender.
    EXPECT_EQ(l.senders, std::vector<TObject*>{item}) << "the container hears of it";

    // Another item: its header and its lines.
    TLuxStringListItem other(nullptr);
    other.SetDescription("other");
    other.Items()->Add("x");
    item->Assign(&other);
    EXPECT_EQ(item->Description(), "other");
    // Another item copies its header too, so the ident becomes that item's 0.
    EXPECT_EQ(item->Ident(), 0);
    EXPECT_EQ(item->Items()->Text(), "x\r\n");
    list.OnChange = nullptr;

    TLuxWaveListItem wave(nullptr);
    // An item of another type is refused.
    EXPECT_THROW(item->Assign(&wave), EConvertError);
}

TEST(Luxcont, AddListOfTheListItselfAppendsACopyOfEachItem) {
    TLuxStringList list(nullptr);
    for (const char* name : {"a", "b"}) {
        list.Items(list.Add(nullptr))->SetDescription(name);
        list.Items(list.GetCount() - 1)->Items()->Add(std::string(name) + "1");
    }
    Listener l;
    list.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    // Only the two items present at the call are copied, so the list ends with four, not an
    // endless loop, and one notification is sent.
    list.AddList(&list);
    list.OnChange = nullptr;
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(l.senders, std::vector<TObject*>{&list});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.Items(i)->Description(), i % 2 ? "b" : "a");
        EXPECT_EQ(list.Items(i)->Items()->Strings(0), i % 2 ? "b1" : "a1");
        EXPECT_EQ(list.Items(i)->GetIndex(), i);
    }
    EXPECT_NE(list.Items(2), list.Items(0)) << "copies, not the same items";
}

TEST(Luxcont, ConnectorAndGraphicListDrawTheClassLibrarysListsAndPictures) {
    TComponent owner(nullptr);
    // A class-library list of 2 x 1 images.
    auto* lib = new TImageList(&owner, 2, 1);
    lib->Add(Letters({"RB"}).get(), nullptr);
    auto* connector = new TLuxImageListConnector(&owner);
    Listener l;
    connector->OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    // Each entry of the connector makes one connector item named after the entry.
    auto* entry = static_cast<TLuxBorImageListItem*>(connector->ImageLists()->Add());
    entry->SetName("lib");
    entry->SetImageList(lib);
    EXPECT_FALSE(l.senders.empty());
    EXPECT_EQ(connector->GetCount(), 1);
    EXPECT_EQ(connector->GetItem(0)->Description(), "lib");
    EXPECT_TRUE(connector->IsValidItem(0, 0));
    EXPECT_FALSE(connector->IsValidItem(0, 1));
    EXPECT_EQ(connector->ItemCount(0), 1);
    EXPECT_EQ(connector->ItemCount(1), -1);
    // An image's rect is the library list's image size at the origin.
    EXPECT_EQ(connector->ItemRect(0, 0), TRect(0, 0, 2, 1));
    // The connector has no canvas of its own to offer.
    EXPECT_EQ(connector->BmpCanvas(0), nullptr);
    EXPECT_EQ(connector->GetColorAtPoint(TPoint(0, 0), 0, 0), static_cast<TColor>(0xFFFFFF));
    EXPECT_TRUE(LuxIsCollectionImageList(connector));
    auto canvas = Solid(4, 1, clYellow);
    // Draws item 0, image 0 at x 1: the "RB" image lands on x 1 and 2.
    connector->Draw(canvas->Canvas(), 1, 0, 0, 0);
    EXPECT_EQ(Picture(*canvas), ".RB.\n");
    const std::size_t heard = l.senders.size();
    // The library list's own change reaches the connector through the entry's link.
    lib->Add(Letters({"GG"}).get(), nullptr); // through the entry's change link
    EXPECT_GT(l.senders.size(), heard);
    // Deleting the library list clears the entry's pointer, and item 0 becomes invalid.
    delete lib;
    EXPECT_EQ(entry->ImageList(), nullptr);
    EXPECT_FALSE(connector->IsValidItem(0, 0));
    connector->OnChange = nullptr;

    TLuxGraphicList graphics(nullptr);
    graphics.OnChange = TNotifyEvent::Bind<&Listener::Changed>(&l);
    auto* picture = static_cast<TLuxGraphicListItem*>(graphics.Graphics()->Add());
    picture->SetName("p");
    l.senders.clear();
    // A change to the picture reaches the graphic list's OnChange.
    picture->Picture()->Assign(Letters({"RG"}).get());
    EXPECT_FALSE(l.senders.empty());
    EXPECT_EQ(graphics.GetItem(0)->Description(), "p");
    // A graphic item holds one picture, so any image index is valid.
    EXPECT_TRUE(graphics.IsValidItem(0, 99));
    EXPECT_EQ(graphics.ItemCount(0), 1);
    // A missing item answers 0 here, where the connector answers -1.
    EXPECT_EQ(graphics.ItemCount(1), 0);
    EXPECT_EQ(graphics.TransparentColor(1, 0), clNone);
    canvas = Solid(4, 1, clYellow);
    // Item 0 drawn at x 2; the image index is not used.
    graphics.Draw(canvas->Canvas(), 2, 0, 0, 42); // whatever the image index
    EXPECT_EQ(Picture(*canvas), "..RG\n");
    TBitmap copy;
    graphics.GetBitmapItem(0, 0, &copy);
    // The copy holds the item's picture unchanged.
    EXPECT_EQ(Picture(copy), "RG\n");
    graphics.OnChange = nullptr;
}
