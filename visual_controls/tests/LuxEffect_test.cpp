/*
 * Tests two effect classes: TLuxAlphaObject, which blends a picture with a fill (brush, gradient
 * or a bitmap taken from a bitmap list), and TLuxBitmapEffectObject, which mirrors, greys,
 * inverts, makes monochrome, brightens and blends through its own alpha object. The tests cover
 * the enabled state and summary strings, change notifications, the following of a bitmap list,
 * Assign, the kept result buffer, streaming through TWriter and TReader, and the pixels the Draw
 * routines produce. Pictures come from letter rows (Make, Picture, Rows) or colour lists
 * (PixelsOf). TEffectHolder exists so that an effect can be written and read as form data.
 */
#include "visual_controls/LuxEffect.h"

#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"
#include "visual_controls/Luxcont.h"

#include "visual_controls/tests/support/LetterPicture.h"
#include "visual_controls/tests/support/PaintedBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

// Outside the anonymous namespace, so that its class name is plain.
class TEffectHolder : public TComponent {
public:
    using TComponent::TComponent;
    // Held by value; the published getter below hands out its address, so the streamed property
    // reaches this very object.
    TLuxBitmapEffectObject Effect;
};

namespace {

// Runs during static initialisation, before any test: it publishes "Effect" with a getter and no
// setter, and registers the holder class so TReader can read it back. The const_cast is needed
// because the getter receives a const holder while the property yields a mutable pointer.
const bool kRegistered = [] {
    using namespace published;
    PublishProperties<TEffectHolder, TComponent>({Property<TEffectHolder>(
        "Effect", [](const TEffectHolder& h) { return const_cast<TLuxBitmapEffectObject*>(&h.Effect); },
        nullptr)});
    RegisterClass<TEffectHolder>();
    return true;
}();

// Counts OnChange calls; tests reset n right before the step whose notifications they measure.
struct Counter {
    int n = 0;
    void Changed(TObject*) { ++n; }
};

// A bitmap list of pictures drawn from letter rows, one item each.
std::unique_ptr<TLuxBitmapList> ListOf(TComponent* owner,
                                       std::initializer_list<std::initializer_list<const char*>> pictures) {
    // The returned list belongs to the caller; owner may be nullptr, as every test here passes.
    auto list = std::make_unique<TLuxBitmapList>(owner);
    for (auto rows : pictures) {
        TBitmap b;
        Make(b, rows);
        // Add(nullptr) returns the new item's index, which Items uses to fetch the item that
        // receives the picture.
        list->Items(list->Add(nullptr))->SetBitmap(&b);
    }
    return list;
}

// Enabled needs a fill style other than sfNone and a strength other than exactly 1: the sfBrush
// row at 1.0 is disabled, while 0.0 and, in the next test, 1.5 are enabled. The summary prints
// strength with three decimals, so 0.9999 reads 1.000, and names the fill kind, empty for
// sfBrushBitmap.
TEST(LuxAlphaObject, EnabledAndSummaryByFillStyleAndStrength) {
    TLuxAlphaObject fresh;
    EXPECT_EQ(fresh.FillObject()->Style(), sfNone);
    EXPECT_FLOAT_EQ(fresh.Strength(), 0.6f);
    EXPECT_EQ(fresh.ImageList(), nullptr);

    struct Case {
        TLuxFillStyle style;
        float strength;
        bool enabled;
        const char* summary;
    };
    const Case cases[] = {
        {sfNone, 0.6f, false, "{Disabled}"},
        {sfNone, 0.0f, false, "{Disabled}"},
        {sfBrush, 0.6f, true, "{Enabled (brush), strength: 0.600}"},
        {sfBrush, 1.0f, false, "{Enabled (brush), strength: 1.000}"},
        {sfBitmap, 0.0f, true, "{Enabled (bmp), strength: 0.000}"},
        {sfBitmapList, 0.125f, true, "{Enabled (bmp), strength: 0.125}"},
        {sfGradient, 0.9999f, true, "{Enabled (grad), strength: 1.000}"},
        {sfBrushBitmap, 0.5f, true, "{Enabled (), strength: 0.500}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        TLuxAlphaObject alpha;
        alpha.FillObject()->SetFillStyle(c.style);
        alpha.SetSingle(c.strength);
        EXPECT_EQ(alpha.Enabled(), c.enabled);
        EXPECT_EQ(alpha.GetSetStr(), c.summary);
    }

    // GetPalette follows the gradient's palette only while the fill style is sfGradient; switching
    // to sfNone makes it nullptr again.
    TLuxAlphaObject gradient;
    gradient.FillObject()->SetFillStyle(sfGradient);
    gradient.FillObject()->Gradient()->SetPaletteRealize(true);
    EXPECT_NE(gradient.GetPalette(), nullptr);
    gradient.FillObject()->SetFillStyle(sfNone);
    EXPECT_EQ(gradient.GetPalette(), nullptr);
}

// Strength is not clamped: 1.5, -0.2 and 1e30 read back unchanged. Six values with the last
// repeated give five notifications.
TEST(LuxAlphaObject, StrengthIsKeptAsSet) {
    TLuxAlphaObject alpha;
    Counter counter;
    alpha.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&counter);
    for (float v : {0.25f, 1.5f, -0.2f, 1e30f, 1.0f, 1.0f}) {
        alpha.SetSingle(v);
        EXPECT_EQ(alpha.Strength(), v);
    }
    EXPECT_EQ(counter.n, 5) << "the same value again is no change";
    // NaN never compares equal to itself, so isnan is checked instead of EXPECT_EQ.
    alpha.SetSingle(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(alpha.Strength()));

    // Above 1 the picture is pushed away from the fill, each channel kept to 8 bits.
    alpha.FillObject()->SetFillStyle(sfBrush);
    alpha.FillObject()->Brush()->SetColor(static_cast<TColor>(RGB(50, 100, 200)));
    alpha.SetSingle(1.5f);
    EXPECT_TRUE(alpha.Enabled());
    EXPECT_EQ(alpha.GetSetStr(), "{Enabled (brush), strength: 1.500}");
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(2, 1);
    picture.Canvas()->SetPixels(0, 0, static_cast<TColor>(RGB(250, 100, 100)));
    picture.Canvas()->SetPixels(1, 0, static_cast<TColor>(RGB(50, 120, 0)));
    // Each channel becomes picture*s + fill*(1-s), keeping the low 8 bits. Red of the first pixel:
    // 250*1.5 - 50*0.5 = 350, low byte 94. Blue of the second: 0*1.5 - 200*0.5 = -100, low byte
    // 156. Green of the second: 180 - 50 = 130.
    alpha.AlphaBlend(&picture);
    EXPECT_EQ(ColorToRGB(picture.Canvas()->Pixels(0, 0)), static_cast<COLORREF>(RGB(94, 100, 50)));
    EXPECT_EQ(ColorToRGB(picture.Canvas()->Pixels(1, 0)), static_cast<COLORREF>(RGB(50, 130, 156)));
}

TEST(LuxAlphaObject, FollowsItsImageListThroughTheChangeLink) {
    auto list = ListOf(nullptr, {{"RG", "BK"}, {"LLL"}});
    TLuxAlphaObject alpha;
    Counter counter;
    alpha.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&counter);
    alpha.FillObject()->SetFillStyle(sfBitmapList);
    // Setting the fill style already notified, so the count starts from zero for SetImageList's
    // single notification.
    counter.n = 0;

    EXPECT_TRUE(alpha.IMLEmpty());
    alpha.SetImageList(list.get());
    EXPECT_EQ(counter.n, 1);
    EXPECT_FALSE(alpha.IMLEmpty());
    EXPECT_EQ(Picture(*alpha.FillObject()->ListBitmap()), Rows({"RG", "BK"}));
    // The list index picks the item of a bitmap list.
    alpha.SetInteger(1, 1);
    EXPECT_EQ(Picture(*alpha.FillObject()->ListBitmap()), Rows({"LLL"}));
    // Index 5 lies past the two items, so no image is found and the list bitmap is emptied.
    alpha.SetInteger(1, 5);
    EXPECT_TRUE(alpha.IMLEmpty());
    EXPECT_TRUE(alpha.FillObject()->ListBitmap()->Empty());
    alpha.SetInteger(1, 0);

    // A change of the list reaches the alpha object, which fetches the image again.
    TBitmap other;
    Make(other, {"B"});
    // Replacing an item's bitmap alone is not enough; the list's Change call is what makes the
    // alpha object fetch again.
    list->Items(0)->SetBitmap(&other);
    list->Change();
    EXPECT_EQ(Picture(*alpha.FillObject()->ListBitmap()), Rows({"B"}));

    // Another list: the first one is no longer followed.
    auto second = ListOf(nullptr, {{"GG"}});
    alpha.SetImageList(second.get());
    EXPECT_EQ(Picture(*alpha.FillObject()->ListBitmap()), Rows({"GG"}));
    // After the switch only the second list is followed: a change of the first notifies nothing,
    // one of the second notifies once.
    counter.n = 0;
    list->Change();
    EXPECT_EQ(counter.n, 0);
    second->Change();
    EXPECT_EQ(counter.n, 1);

    // A freed list is not asked any more; the owning control clears the reference.
    second.reset();
    EXPECT_TRUE(alpha.IMLEmpty());
    EXPECT_FALSE(alpha.HasControl());
    alpha.SetImageList(nullptr);
    EXPECT_TRUE(alpha.FillObject()->ListBitmap()->Empty());
}

TEST(LuxAlphaObject, AssignCopiesTheListReferenceWithoutFollowingIt) {
    auto list = ListOf(nullptr, {{"R"}, {"G"}});
    TLuxAlphaObject source;
    source.FillObject()->SetFillStyle(sfBitmapList);
    source.FillObject()->Brush()->SetColor(clRed);
    source.SetSingle(0.25f);
    source.SetImageList(list.get());
    source.SetInteger(0, 0);
    source.SetInteger(1, 1);

    // The fill alone, for the count of notifications the fill's own copy makes.
    TLuxAlphaObject fillOnly;
    Counter fillCounter;
    fillOnly.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&fillCounter);
    fillOnly.FillObject()->Assign(source.FillObject());

    // The copy had a list of its own before, which it stops following too.
    auto before = ListOf(nullptr, {{"B"}});
    TLuxAlphaObject copy;
    copy.SetImageList(before.get());
    Counter counter;
    copy.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&counter);
    // Assign copies fill, brush colour, strength, both indexes, the list pointer and the fetched
    // bitmap ("G", list index 1), but does not follow the copied list and stops following the
    // copy's previous list.
    copy.Assign(&source);
    EXPECT_EQ(counter.n, fillCounter.n) << "no notification beyond the fill's";
    EXPECT_EQ(copy.FillObject()->Style(), sfBitmapList);
    EXPECT_EQ(copy.FillObject()->Brush()->Color(), clRed);
    EXPECT_EQ(copy.Strength(), 0.25f);
    EXPECT_EQ(copy.ImageIndex(), 0);
    EXPECT_EQ(copy.ListIndex(), 1);
    EXPECT_EQ(copy.ImageList(), list.get());
    EXPECT_EQ(Picture(*copy.FillObject()->ListBitmap()), Rows({"G"}));

    // The copied list's changes do not reach the copy (nor do the old list's).
    TBitmap lime;
    Make(lime, {"LL"});
    list->Items(1)->SetBitmap(&lime);
    counter.n = 0;
    list->Change();
    before->Change();
    EXPECT_EQ(counter.n, 0);
    EXPECT_EQ(Picture(*copy.FillObject()->ListBitmap()), Rows({"G"}));
    // It still draws from the list when its own indexes change.
    copy.SetInteger(0, 0);
    EXPECT_EQ(Picture(*copy.FillObject()->ListBitmap()), Rows({"LL"}));
    EXPECT_TRUE(copy.HasControl());

    // A freed list is not asked any more.
    list.reset();
    EXPECT_TRUE(copy.IMLEmpty());
    // With the list freed, setting the list index empties the bitmap rather than asking the list.
    copy.SetInteger(1, 0);
    EXPECT_TRUE(copy.FillObject()->ListBitmap()->Empty());

    TLuxObject other;
    // Assign accepts only another alpha object; a plain TLuxObject raises EConvertError.
    EXPECT_THROW(copy.Assign(&other), EConvertError);
}

// SetBoolean indexes: 0 FlipVertical (FV, mirrors left to right), 1 FlipHorizontal (FH, top to
// bottom), 2 GrayScale (GS), 3 Invert (INV), 4 Buffered, 5 MakeMonochrome; a nonzero brightness
// adds B. Buffered and monochrome never appear in the summary or make it enabled. The alpha part
// appears as "alpha" once its fill style is set, yet enables the effect only when the alpha object
// itself is enabled, so strength 1 gives "{alpha}" but disabled.
TEST(LuxBitmapEffectObject, EnabledAndSummary) {
    struct Case {
        const char* what;
        void (*set)(TLuxBitmapEffectObject&);
        bool enabled;
        const char* summary;
    };
    const Case cases[] = {
        {"nothing", [](TLuxBitmapEffectObject&) {}, false, "{Disabled}"},
        {"monochrome and buffer do not count",
         [](TLuxBitmapEffectObject& e) {
             e.SetBoolean(5, true);
             e.SetBoolean(4, true);
         },
         false, "{Disabled}"},
        {"grey and bright",
         [](TLuxBitmapEffectObject& e) {
             e.SetBoolean(2, true);
             e.SetBrightness(-3);
         },
         true, "{GS,B}"},
        {"alpha at full strength shows in the summary only",
         [](TLuxBitmapEffectObject& e) {
             e.AlphaBlend()->FillObject()->SetFillStyle(sfBrush);
             e.AlphaBlend()->SetSingle(1);
         },
         false, "{alpha}"},
        {"everything",
         [](TLuxBitmapEffectObject& e) {
             for (int i = 0; i < 6; ++i) e.SetBoolean(i, true);
             e.SetBrightness(255);
             e.AlphaBlend()->FillObject()->SetFillStyle(sfGradient);
         },
         true, "{alpha,FV,FH,GS,INV,B}"},
        {"mirror left to right", [](TLuxBitmapEffectObject& e) { e.SetBoolean(0, true); }, true, "{FV}"},
        {"mirror top to bottom", [](TLuxBitmapEffectObject& e) { e.SetBoolean(1, true); }, true, "{FH}"},
        {"inverted", [](TLuxBitmapEffectObject& e) { e.SetBoolean(3, true); }, true, "{INV}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLuxBitmapEffectObject fx;
        c.set(fx);
        EXPECT_EQ(fx.Enabled(), c.enabled);
        EXPECT_EQ(fx.GetSetStr(), c.summary);
    }
}

// Turning Buffered on creates an empty, invalid buffer and notifies once; StoreBuffer fills it and
// marks it valid.
TEST(LuxBitmapEffectObject, TheBufferLivesWithBufferedAndEveryChangeDropsIt) {
    TLuxBitmapEffectObject fx;
    Counter counter;
    fx.OnChange = TNotifyEvent::Bind<&Counter::Changed>(&counter);
    EXPECT_EQ(fx.Buffer(), nullptr);
    fx.SetBoolean(4, true);
    ASSERT_NE(fx.Buffer(), nullptr);
    EXPECT_FALSE(fx.BufferValid());
    EXPECT_EQ(counter.n, 1);

    TBitmap picture;
    Make(picture, {"RGB", "KLB"});
    fx.StoreBuffer(&picture);
    EXPECT_TRUE(fx.BufferValid());
    EXPECT_EQ(Picture(*fx.Buffer()), Rows({"RGB", "KLB"}));

    // Every setting, however deep, tells the owner and drops the result.
    const struct {
        const char* what;
        void (*change)(TLuxBitmapEffectObject&);
    } changes[] = {
        {"a flag", [](TLuxBitmapEffectObject& e) { e.SetBoolean(3, !e.Invert()); }},
        {"brightness", [](TLuxBitmapEffectObject& e) { e.SetBrightness(e.Brightness() + 1); }},
        {"strength",
         [](TLuxBitmapEffectObject& e) { e.AlphaBlend()->SetSingle(e.AlphaBlend()->Strength() / 2); }},
        {"the fill's brush",
         [](TLuxBitmapEffectObject& e) { e.AlphaBlend()->FillObject()->Brush()->SetColor(clRed); }},
        {"the fill's gradient",
         [](TLuxBitmapEffectObject& e) { e.AlphaBlend()->FillObject()->Gradient()->SetStyle(gstSquare); }},
        {"the image index", [](TLuxBitmapEffectObject& e) { e.AlphaBlend()->SetInteger(0, 3); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Each change starts from a valid buffer, so the check shows that one change both notifies
        // once and invalidates, while the bitmap itself is kept.
        fx.StoreBuffer(&picture);
        counter.n = 0;
        c.change(fx);
        EXPECT_EQ(counter.n, 1);
        EXPECT_FALSE(fx.BufferValid());
        EXPECT_NE(fx.Buffer(), nullptr) << "the bitmap stays";
    }
    fx.StoreBuffer(&picture);
    fx.DestroyBuffer();
    EXPECT_FALSE(fx.BufferValid());

    // Unchanged values notify nobody; brightness stays within -255..255.
    counter.n = 0;
    fx.SetBoolean(4, true);
    fx.SetBrightness(fx.Brightness());
    EXPECT_EQ(counter.n, 0);
    // Brightness is clamped to -255..255 rather than refused.
    fx.SetBrightness(1000);
    EXPECT_EQ(fx.Brightness(), 255);
    fx.SetBrightness(-1000);
    EXPECT_EQ(fx.Brightness(), -255);

    // Turning Buffered off frees the buffer; StoreBuffer then keeps nothing and BufferValid stays
    // false.
    fx.SetBoolean(4, false);
    EXPECT_EQ(fx.Buffer(), nullptr);
    fx.StoreBuffer(&picture);
    EXPECT_FALSE(fx.BufferValid()) << "no buffer, nothing kept";
}

// Assign copies every flag but MakeMonochrome, brightness and the alpha settings; Buffered is
// copied too, so the buffer exists afterwards whether or not the target had one.
TEST(LuxBitmapEffectObject, AssignCopiesAllButMonochrome) {
    TLuxBitmapEffectObject source;
    for (int i = 0; i < 6; ++i) source.SetBoolean(i, true);
    source.SetBrightness(-40);
    source.AlphaBlend()->FillObject()->SetFillStyle(sfBrush);
    source.AlphaBlend()->SetSingle(0.3f);

    const struct {
        const char* what;
        bool buffered;
    } cases[] = {{"into an unbuffered object", false}, {"into a buffered object", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLuxBitmapEffectObject fx;
        fx.SetBoolean(4, c.buffered);
        fx.Assign(&source);
        EXPECT_TRUE(fx.FlipVertical());
        EXPECT_TRUE(fx.FlipHorizontal());
        EXPECT_TRUE(fx.GrayScale());
        EXPECT_TRUE(fx.Invert());
        EXPECT_TRUE(fx.Buffered());
        EXPECT_NE(fx.Buffer(), nullptr);
        EXPECT_FALSE(fx.MakeMonochrome());
        EXPECT_EQ(fx.Brightness(), -40);
        EXPECT_EQ(fx.AlphaBlend()->FillObject()->Style(), sfBrush);
        EXPECT_EQ(fx.AlphaBlend()->Strength(), 0.3f);
        EXPECT_EQ(fx.GetSetStr(), "{alpha,FV,FH,GS,INV,B}");
    }
    TLuxBitmapEffectObject fx;
    TLuxObject other;
    EXPECT_THROW(fx.Assign(&other), EConvertError);
}

// InitLuxcont creates LuxContainer, whose global bitmap list is the image list here; DoneLuxcont
// at the end tears it down, and since only EXPECTs are used, it is reached even when checks fail.
TEST(LuxBitmapEffectObject, FormDataKeepsEffectsAndTheGlobalListAsItsIdent) {
    InitLuxcont();
    TEffectHolder holder(nullptr);
    holder.Effect.SetBoolean(1, true);
    holder.Effect.SetBrightness(-12);
    TLuxAlphaObject* alpha = holder.Effect.AlphaBlend();
    alpha->FillObject()->SetFillStyle(sfBitmapList);
    alpha->SetSingle(1.5f);
    alpha->SetInteger(1, 2);
    alpha->SetImageList(LuxContainer->BitmapList());
    // A reference to the global list counts as a container reference (CheckCont true), not as one
    // held through a control.
    EXPECT_FALSE(alpha->HasControl());
    EXPECT_TRUE(alpha->CheckCont());

    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(&holder);
    const std::string bytes(reinterpret_cast<const char*>(stream.Memory()),
                            static_cast<std::size_t>(stream.Size()));
    // The global list is written as an ident under "Internal" with the text "LUXBML30" instead of
    // an ImageList property; reading it back yields the same global list pointer.
    EXPECT_NE(bytes.find("Internal"), std::string::npos);
    EXPECT_NE(bytes.find("LUXBML30"), std::string::npos);
    EXPECT_EQ(bytes.find("ImageList"), std::string::npos);

    TEffectHolder back(nullptr);
    stream.SetPosition(0);
    TReader(&stream).ReadRootComponent(&back);
    EXPECT_TRUE(back.Effect.FlipHorizontal());
    EXPECT_EQ(back.Effect.Brightness(), -12);
    EXPECT_EQ(back.Effect.AlphaBlend()->FillObject()->Style(), sfBitmapList);
    EXPECT_EQ(back.Effect.AlphaBlend()->Strength(), 1.5f) << "as it was set";
    EXPECT_EQ(back.Effect.AlphaBlend()->ListIndex(), 2);
    EXPECT_EQ(back.Effect.AlphaBlend()->ImageList(), LuxContainer->BitmapList());

    // Strength has no default: the default 0.6 is written too.
    TEffectHolder plain(nullptr);
    TMemoryStream plainStream;
    TWriter(&plainStream).WriteRootComponent(&plain);
    const std::string plainBytes(reinterpret_cast<const char*>(plainStream.Memory()),
                                 static_cast<std::size_t>(plainStream.Size()));
    EXPECT_NE(plainBytes.find("Strength"), std::string::npos);
    EXPECT_EQ(plainBytes.find("Internal"), std::string::npos);
    DoneLuxcont();
}

// --- Drawing ---------------------------------------------------------------------------------------

std::unique_ptr<TBitmap> PixelsOf(TPixelFormat format, int w, int h, std::initializer_list<TColor> colors) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    auto c = colors.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->Canvas()->SetPixels(x, y, *c++);
    return b;
}

// A grey TColor with all three channels equal to v.
TColor Grey(int v) {
    return static_cast<TColor>(RGB(v, v, v));
}

// The order is mirrors, grey scale, invert, brightness, then the blend. Mirroring both ways swaps
// diagonal corners: the result at (0,0) comes from the grey-100 pixel at (1,1), (1,0) from (10,
// 20, 30) at (0,1), (0,1) from red and (1,1) from grey 250.
TEST(LuxBitmapEffectObjectDraw, EffectsRunInTheirOrderOnAnyFormat) {
    TLuxBitmapEffectObject fx;
    for (int i = 0; i < 4; ++i) fx.SetBoolean(i, true); // both mirrors, grey, invert
    fx.SetBrightness(20);
    // Grey, then invert, then brighten, then blend half with black:
    //   100 -> 100 -> 155 -> 175 -> 88;  (10, 20, 30) -> 18 -> 237 -> 255 -> 128;
    //   red -> 76 -> 179 -> 199 -> 100;  250 -> 251 -> 4 -> 24 -> 12 (ties to even throughout).
    fx.AlphaBlend()->FillObject()->SetFillStyle(sfBrush);
    fx.AlphaBlend()->FillObject()->Brush()->SetColor(clBlack);
    fx.AlphaBlend()->SetSingle(0.5f);
    for (TPixelFormat format : {pf24bit, pf32bit, pf8bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        // An 8-bit bitmap takes colours of its palette only.
        auto b =
            format == pf8bit
                ? PixelsOf(format, 2, 2, {clWhite, clRed, clBlack, clWhite})
                : PixelsOf(format, 2, 2, {Grey(250), clRed, static_cast<TColor>(RGB(10, 20, 30)), Grey(100)});
        // Draw leaves every one of the three input formats as pf24bit, so PixelAt reads true
        // colours afterwards.
        fx.Draw(b.get());
        EXPECT_EQ(b->PixelFormat(), pf24bit);
        if (format == pf8bit) {
            // White -> 254 -> 1 -> 21 -> 10 (10.5 to even); black -> 0 -> 255 -> 255 -> 128;
            // red -> 76 -> 179 -> 199 -> 100; mirrored both ways.
            EXPECT_EQ(PixelAt(*b, 0, 0), Grey(10));
            EXPECT_EQ(PixelAt(*b, 1, 0), Grey(128));
            EXPECT_EQ(PixelAt(*b, 0, 1), Grey(100));
            EXPECT_EQ(PixelAt(*b, 1, 1), Grey(10));
            continue;
        }
        EXPECT_EQ(PixelAt(*b, 0, 0), Grey(88));
        EXPECT_EQ(PixelAt(*b, 1, 0), Grey(128));
        EXPECT_EQ(PixelAt(*b, 0, 1), Grey(100));
        EXPECT_EQ(PixelAt(*b, 1, 1), Grey(12));
    }
}

// Monochrome follows the mirrors, grey scale and inversion; brightness and the blend then work on
// its black and white in three bytes a pixel.
TEST(LuxBitmapEffectObjectDraw, MonochromeComesBeforeBrightnessAndTheBlend) {
    struct Case {
        const char* what;
        bool invert;
        int brightness;
        bool blend; // half with black
        TPixelFormat format;
        TColor white, grey; // what the white and the grey-100 pixel become
    };
    const Case cases[] = {
        {"monochrome alone", false, 0, false, pf1bit, clWhite, clBlack},
        {"inverted first: white turns black, grey 155", true, 0, false, pf1bit, clBlack, clBlack},
        {"then brightness", false, 155, false, pf24bit, clWhite, Grey(155)},
        {"then the blend", false, 0, true, pf24bit, Grey(128), clBlack},
        {"brightness, then the blend", false, 155, true, pf24bit, Grey(128), Grey(78)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLuxBitmapEffectObject fx;
        fx.SetBoolean(5, true);
        fx.SetBoolean(3, c.invert);
        fx.SetBrightness(c.brightness);
        if (c.blend) {
            fx.AlphaBlend()->FillObject()->SetFillStyle(sfBrush);
            fx.AlphaBlend()->FillObject()->Brush()->SetColor(clBlack);
            fx.AlphaBlend()->SetSingle(0.5f);
        }
        auto b = PixelsOf(pf32bit, 2, 1, {clWhite, Grey(100)});
        fx.Draw(b.get());
        EXPECT_EQ(b->PixelFormat(), c.format);
        EXPECT_EQ(PixelAt(*b, 0, 0), c.white);
        EXPECT_EQ(PixelAt(*b, 1, 0), c.grey);
    }

    // Nothing to do leaves the format alone.
    TLuxBitmapEffectObject plain;
    auto c = PixelsOf(pf32bit, 1, 1, {clRed});
    plain.Draw(c.get());
    EXPECT_EQ(c->PixelFormat(), pf32bit);
    EXPECT_EQ(PixelAt(*c, 0, 0), clRed);
}

// Invert plus Buffered. Red (255,0,0) inverted is (0,255,255), written as TColor 0xFFFF00 because
// TColor keeps blue in the high byte.
TEST(LuxBitmapEffectObjectDraw, TheBufferStandsInUntilASettingOrTheSizeChanges) {
    TLuxBitmapEffectObject fx;
    fx.SetBoolean(3, true);
    fx.SetBoolean(4, true);
    TBitmap first;
    Make(first, {"RB"});
    fx.Draw(&first);
    EXPECT_EQ(PixelAt(first, 0, 0), static_cast<TColor>(0xFFFF00)); // red inverted
    EXPECT_TRUE(fx.BufferValid());

    // Another picture of the same size shows the kept result.
    TBitmap second;
    Make(second, {"GG"});
    // The buffer is valid and the size matches, so the kept inverted "RB" result replaces the
    // green picture entirely.
    fx.Draw(&second);
    EXPECT_EQ(PixelAt(second, 0, 0), static_cast<TColor>(0xFFFF00));
    EXPECT_EQ(Picture(second), Picture(first));

    // A setting changed: the effects run again.
    fx.SetBrightness(-1);
    Make(second, {"GG"});
    // Green inverted is (255,0,255), then brightness -1 gives (254,0,254).
    fx.Draw(&second);
    EXPECT_EQ(PixelAt(second, 0, 0), static_cast<TColor>(RGB(254, 0, 254)));
    EXPECT_TRUE(fx.BufferValid());

    // A target of another size: the buffer is worked out afresh for it.
    TBitmap wider;
    Make(wider, {"GGG"});
    fx.Draw(&wider);
    EXPECT_EQ(PixelAt(wider, 2, 0), static_cast<TColor>(RGB(254, 0, 254)));
    EXPECT_EQ(fx.Buffer()->Width(), 3);

    // DrawCopyRect and DrawCutRect2 take the shortcut too; a Dst of another size does not.
    auto dst = FilledBitmap(3, 1, clBlack);
    // The 3-wide Dst matches the 3-wide buffer of "GGG", so that buffer is drawn even though the
    // source is the 2-wide picture.
    fx.DrawCopyRect(&second, TRect(0, 0, 2, 1), dst.get(), TPoint(0, 0));
    EXPECT_EQ(PixelAt(*dst, 2, 0), static_cast<TColor>(RGB(254, 0, 254))) << "the buffer of GGG";
    auto small = FilledBitmap(1, 1, clBlack);
    // A 1x1 Dst does not match, so the effects run on the source's pixel (254,0,254): inverted
    // (1,255,1), then -1 gives (0,254,0), and the buffer is remade 1 wide.
    fx.DrawCutRect2(&second, TRect(0, 0, 1, 1), small.get(), TRect(0, 0, 1, 1));
    EXPECT_EQ(PixelAt(*small, 0, 0), static_cast<TColor>(RGB(0, 254, 0))) << "(254, 0, 254) worked afresh";
    EXPECT_EQ(fx.Buffer()->Width(), 1);
}

TEST(LuxBitmapEffectObjectDraw, CopiesThenEffects) {
    TLuxBitmapEffectObject fx;
    fx.SetBoolean(0, true); // left to right

    TBitmap src;
    Make(src, {"RGBK"});
    TBitmap dst;
    Blank(dst, 5, 1);
    // DrawCopy copies the 4-wide source into the left of the 5-wide Dst ("RGBK."), then mirrors
    // all of Dst.
    fx.DrawCopy(&src, &dst);
    EXPECT_EQ(Picture(dst), Rows({".KBGR"})) << "copied, then the whole of Dst mirrored";

    TBitmap part;
    Blank(part, 2, 1);
    // Only the source area "GB" is copied, then mirrored to "BG".
    fx.DrawCopyFromRect(&src, TRect(1, 0, 3, 1), &part);
    EXPECT_EQ(Picture(part), Rows({"BG"}));

    // DrawCopyRect: only the area at P.
    TBitmap at;
    Blank(at, 5, 2);
    // The 3-pixel area "RGB" lands at (2,1) and is mirrored within that area only; the rest of Dst
    // stays blank.
    fx.DrawCopyRect(&src, TRect(0, 0, 3, 1), &at, TPoint(2, 1));
    EXPECT_EQ(Picture(at), Rows({".....", "..BGR"}));

    // DrawCutRect: Dst shows R, mirrored inside Cut only.
    TBitmap cut;
    Blank(cut, 4, 1);
    // The whole area is copied and mirrored to "KBGR"; Dst keeps the plain copy "RG" outside Cut
    // and takes the mirrored pixels "GR" at Cut's own places.
    fx.DrawCutRect(&src, TRect(0, 0, 4, 1), &cut, TRect(2, 0, 4, 1));
    EXPECT_EQ(Picture(cut), Rows({"RGGR"}));
}

// Unlike DrawCutRect, the mirror works within Cut itself after Cut is clipped to Dst: R gives
// "GBK"/"LRG", and Cut (1,0,3,2) mirrors "BK"/"RG" to "KB"/"GR". Cut reaching past the right clips
// to the same area; past the top it clips to (0,0,2,1), so only "GB" in the first row turns "BG".
// Wholly outside leaves the plain copy.
TEST(LuxBitmapEffectObjectDraw, CutRect2AppliesTheEffectsWithinCutAndDst) {
    const struct {
        const char* what;
        TRect cut;
        const char* rows[2];
    } cases[] = {
        {"inside", TRect(1, 0, 3, 2), {"GKB", "LGR"}},
        {"reaching past Dst's right", TRect(1, 0, 10, 2), {"GKB", "LGR"}},
        {"reaching past Dst's top", TRect(0, -3, 2, 1), {"BGK", "LRG"}},
        {"wholly outside", TRect(5, 0, 9, 2), {"GBK", "LRG"}},
    };
    TBitmap src;
    Make(src, {"RGBK", "BLRG"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLuxBitmapEffectObject fx;
        fx.SetBoolean(0, true);
        auto dst = std::make_unique<TBitmap>();
        dst->SetSize(3, 2); // the device format: made 24-bit on the way
        fx.DrawCutRect2(&src, TRect(1, 0, 4, 2), dst.get(), c.cut);
        EXPECT_EQ(Picture(*dst), Rows({c.rows[0], c.rows[1]}));
    }

    // The blend: with a black brush at half strength, white becomes 128 inside Cut only.
    TLuxBitmapEffectObject fx;
    fx.AlphaBlend()->FillObject()->SetFillStyle(sfBrush);
    fx.AlphaBlend()->FillObject()->Brush()->SetColor(clBlack);
    fx.AlphaBlend()->SetSingle(0.5f);
    auto white = FilledBitmap(4, 1, clWhite);
    auto dst = FilledBitmap(4, 1, clRed);
    // Dst shows the white source outside Cut rather than its own red, and white*0.5 + black*0.5
    // rounds to 128 inside Cut.
    fx.DrawCutRect2(white.get(), TRect(0, 0, 4, 1), dst.get(), TRect(1, 0, 3, 1));
    EXPECT_EQ(PixelAt(*dst, 0, 0), clWhite);
    EXPECT_EQ(PixelAt(*dst, 1, 0), Grey(128));
    EXPECT_EQ(PixelAt(*dst, 2, 0), Grey(128));
    EXPECT_EQ(PixelAt(*dst, 3, 0), clWhite);
}

TEST(LuxAlphaObjectDraw, AlphaBlendAndControlBlend) {
    TLuxAlphaObject alpha;
    auto b = PixelsOf(pf32bit, 2, 1, {Grey(200), Grey(0)});
    // With sfNone AlphaBlend does nothing, not even the format change.
    alpha.AlphaBlend(b.get());
    EXPECT_EQ(b->PixelFormat(), pf32bit) << "sfNone: nothing";
    EXPECT_EQ(PixelAt(*b, 0, 0), Grey(200));

    alpha.FillObject()->SetFillStyle(sfBrush);
    alpha.FillObject()->Brush()->SetColor(Grey(100));
    // Fill grey 100 at strength 0.6: 200*0.6 + 100*0.4 = 160 and 0*0.6 + 40 = 40, and the bitmap
    // becomes pf24bit.
    alpha.AlphaBlend(b.get());
    EXPECT_EQ(b->PixelFormat(), pf24bit);
    EXPECT_EQ(PixelAt(*b, 0, 0), Grey(160));
    EXPECT_EQ(PixelAt(*b, 1, 0), Grey(40));

    // A part of the bitmap blended, and a part of that drawn elsewhere.
    auto source = FilledBitmap(4, 4, clWhite);
    source->Canvas()->SetPixels(2, 2, clBlack);
    auto target = FilledBitmap(4, 4, clRed);
    // The second rectangle counts from the first: offset (1,1) inside area (1,1,4,4) is source
    // pixel (2,2), the black one, which lands at target (0,0). Black gives 40 and white 255*0.6 +
    // 40 = 193; target (2,2) lies outside the destination area and stays red.
    alpha.ControlBlend(source.get(), TRect(1, 1, 4, 4), TRect(1, 1, 3, 3), target->Canvas(),
                       TRect(0, 0, 2, 2));
    EXPECT_EQ(PixelAt(*target, 0, 0), Grey(40)) << "black at 0.6 over 100";
    EXPECT_EQ(PixelAt(*target, 1, 1), Grey(193)) << "white: 155 x 0.6 = 93 over 100";
    EXPECT_EQ(PixelAt(*target, 2, 2), clRed);
    EXPECT_EQ(PixelAt(*source, 2, 2), clBlack) << "the source stays";
}

} // namespace
