/*
 * Implements the two effect classes declared in LuxEffect.h and publishes their properties.
 * TLuxAlphaObject owns a fill and two change links: changeLink_ follows a list chosen through
 * SetImageList, so each change of that list calls GetIMLChange, which copies the item into the
 * fill's list bitmap and then notifies through GetChange; freeLink_ only watches a list taken over
 * by Assign. TLuxBitmapEffectObject owns an alpha object whose changes reach its own GetChange,
 * which marks the buffer stale. Most drawing operations try DrawBuffer first, then apply the pixel
 * effects (and the alpha blend where it is used), and end with StoreBuffer; DrawCutRect leaves
 * these steps to Draw on its scratch bitmap.
 */
#include "visual_controls/LuxEffect.h"

#include "platform/rtl/Format.h"
#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"
#include "visual_controls/Luxbmp.h"
#include "visual_controls/Luxcont.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace {

// Columns or rows from one edge to the other, none when they are the wrong way round.
int Extent(int from, int to) {
    // The difference is taken in 64 bits, so it cannot overflow int before the clamp. For example,
    // from 10 and to 4 gives -6, which becomes 0; from INT_MIN and to INT_MAX gives 2^32-1, which
    // is cut to INT_MAX.
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{to} - from, 0, INT_MAX));
}

// A scratch 24-bit bitmap owned by the returned pointer, so it is freed when the caller's scope
// ends.
std::unique_ptr<TBitmap> WorkBitmap(int width, int height) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(width, height);
    return b;
}

// The format is set only when it differs, so a 24-bit bitmap is left as it is.
void Make24(TBitmap* b) {
    if (b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
}

// The overlap of two rectangles, which can come out empty or inverted. For example, (0,0,100,50)
// and (80,40,200,200) give (80,40,100,50). Callers test Left < Right and Top < Bottom.
TRect Intersection(const TRect& a, const TRect& b) {
    return TRect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom));
}

} // namespace

// --- TLuxAlphaObject -------------------------------------------------------------------------------

TLuxAlphaObject::TLuxAlphaObject()
    : fillObject_(new TLuxFillObject), changeLink_(new TLuxChangeLink), freeLink_(new TLuxChangeLink) {
    // Changes of the fill go straight to GetChange, while list changes go through GetIMLChange so
    // the list bitmap is fetched again first.
    fillObject_->OnChange = TNotifyEvent::Bind<&TLuxAlphaObject::GetChange>(this);
    changeLink_->OnChange = TNotifyEvent::Bind<&TLuxAlphaObject::GetIMLChange>(this);
}

TLuxAlphaObject::~TLuxAlphaObject() {
    // Both handlers are unbound before anything is deleted, so none of the members deleted below
    // can call back into this object.
    fillObject_->OnChange = nullptr;
    changeLink_->OnChange = nullptr;
    delete changeLink_; // leave the list they are registered with
    delete freeLink_;
    delete fillObject_;
}

void TLuxAlphaObject::Assign(const TPersistent* Source) {
    const auto* alpha = dynamic_cast<const TLuxAlphaObject*>(Source);
    if (!alpha) {
        TLuxObject::Assign(Source);
        return;
    }
    // Assigning to itself must stop here. Otherwise Unlink would drop this object's own links,
    // LiveList would then read null, and the list would be lost.
    if (alpha == this) return;
    fillObject_->Assign(alpha->fillObject_);
    strength_ = alpha->strength_;
    imageIndex_ = alpha->imageIndex_;
    listIndex_ = alpha->listIndex_;
    // The reference alone: the copy does not hear the list's changes and says nothing more. It only
    // watches for the list's end, so that a freed list is never asked.
    Unlink();
    // A source whose list has already gone passes null, so no link is registered.
    imageList_ = alpha->LiveList();
    if (imageList_) imageList_->RegisterChanges(freeLink_);
}

void TLuxAlphaObject::DefineProperties(TFiler* Filer) {
    TLuxObject::DefineProperties(Filer);
    // The list is written as a global ident, and only while CheckCont holds. Reading the ident
    // back resolves it and goes through SetImageList, so the copy that was read follows the list.
    Filer->DefineProperty(
        IDS_INTERNAL, [this](TReader* r) { SetImageList(LuxReadGlobalIdent(r->ReadString())); },
        [this](TWriter* w) { w->WriteString(LuxWriteGlobalIdent(LiveList())); }, CheckCont());
}

// For example, a brush fill at strength 0.6 gives "{Enabled (brush), strength: 0.600}". With
// sfBrushBitmap the kind stays empty and gives "{Enabled (), strength: ...}".
std::string TLuxAlphaObject::GetSetStr() {
    const char* kind = "";
    switch (fillObject_->Style()) {
    case sfNone:
        return "{Disabled}";
    case sfBrush:
        kind = "brush";
        break;
    case sfBitmap:
    case sfBitmapList:
        kind = "bmp";
        break;
    case sfGradient:
        kind = "grad";
        break;
    case sfBrushBitmap:
        break;
    }
    return std::string("{Enabled (") + kind + "), strength: " + FloatToStrF(strength_, ffFixed, 5, 3) + "}";
}

TLuxCustomImageList* TLuxAlphaObject::LiveList() const {
    // The pointer counts only while one of the links still has a Sender. A stored pointer whose
    // links have been let go therefore reads as null.
    return changeLink_->Sender || freeLink_->Sender ? imageList_ : nullptr;
}

void TLuxAlphaObject::Unlink() {
    // Both links are tried, so whichever one is registered is dropped; a link without a Sender is
    // skipped.
    for (TLuxChangeLink* link : {changeLink_, freeLink_})
        if (link->Sender) link->Sender->UnRegisterChanges(link);
}

void TLuxAlphaObject::SetImageList(TLuxCustomImageList* List) {
    Unlink();
    imageList_ = List;
    // Only changeLink_ is registered here, so the list's changes now reach GetIMLChange. It is
    // called at once, which also empties the list bitmap when List is null.
    if (imageList_) imageList_->RegisterChanges(changeLink_);
    GetIMLChange(this);
}

void TLuxAlphaObject::SetInteger(int Index, int Value) {
    (Index == 0 ? imageIndex_ : listIndex_) = Value;
    GetIMLChange(this);
}

void TLuxAlphaObject::SetSingle(float Value) {
    // An equal value returns without any notice; a new one notifies the owner through GetChange.
    if (strength_ == Value) return;
    strength_ = Value;
    GetChange(this);
}

bool TLuxAlphaObject::IMLEmpty() const {
    TLuxCustomImageList* list = LiveList();
    // This is also true when the list exists but reports the pair (listIndex_, imageIndex_) as no
    // valid item.
    return !list || !list->IsValidItem(listIndex_, imageIndex_);
}

void TLuxAlphaObject::GetIMLChange(TObject*) {
    // An empty list bitmap stands for "no image", and the owner is told in both branches.
    if (IMLEmpty())
        fillObject_->ListBitmap()->Assign(nullptr);
    else
        LiveList()->GetBitmapItem(listIndex_, imageIndex_, fillObject_->ListBitmap());
    GetChange(this);
}

bool TLuxAlphaObject::Enabled() const {
    // A strength of exactly 1.0 keeps the picture alone, so it does not count as a change. The
    // default of 0.6 is enabled whenever the fill style is not sfNone.
    return fillObject_->Style() != sfNone && strength_ != 1.0f;
}

HPALETTE TLuxAlphaObject::GetPalette() const {
    return fillObject_->Style() != sfNone ? fillObject_->GetPalette() : nullptr;
}

bool TLuxAlphaObject::HasControl() const {
    TLuxCustomImageList* list = LiveList();
    // The list is stored as a property only when no LuxContainer exists or the list belongs to
    // another owner; a container's own list goes through DefineProperties instead.
    return list && (!LuxContainer || list->Owner() != LuxContainer);
}

bool TLuxAlphaObject::CheckCont() const {
    return LuxIsGlobalIdent(LiveList());
}

void TLuxAlphaObject::AlphaBlend(TBitmap* Bitmap) {
    // A null or empty bitmap or a disabled fill leaves Bitmap untouched, including its pixel
    // format.
    if (!Bitmap || fillObject_->Style() == sfNone || Bitmap->Empty()) return;
    const TRect r(0, 0, Bitmap->Width(), Bitmap->Height());
    const auto fill = WorkBitmap(r.Right, r.Bottom);
    fillObject_->FillCanvas(fill->Canvas(), fill->Canvas()->ClipRect(), clWhite);
    Make24(Bitmap);
    // The fill has the same size as Bitmap and is blended at the same origin, so each pixel meets
    // the fill pixel at its own position; the result is written back into Bitmap.
    LuxBMPAlphaBlend(Bitmap, fill.get(), r, TPoint(0, 0), Bitmap, strength_, r.TopLeft());
}

void TLuxAlphaObject::ControlBlend(TBitmap* Bitmap, const TRect& SourceRect, const TRect& CopyRect,
                                   TCanvas* Canvas, const TRect& DestRect) {
    // An inverted SourceRect gives a zero-sized work bitmap, so both copies are skipped and
    // AlphaBlend returns at once on the empty bitmap.
    const int w = Extent(SourceRect.Left, SourceRect.Right);
    const int h = Extent(SourceRect.Top, SourceRect.Bottom);
    const auto work = WorkBitmap(w, h);
    if (!work->Empty()) work->Canvas()->CopyRect(TRect(0, 0, w, h), Bitmap->Canvas(), SourceRect);
    AlphaBlend(work.get());
    if (!work->Empty()) Canvas->CopyRect(DestRect, work->Canvas(), CopyRect);
}

// --- TLuxBitmapEffectObject ------------------------------------------------------------------------

TLuxBitmapEffectObject::TLuxBitmapEffectObject() : alphaBlend_(new TLuxAlphaObject) {
    // Changes of the alpha object pass through this object's GetChange, so they also mark the
    // buffer stale.
    alphaBlend_->OnChange = TNotifyEvent::Bind<&TLuxBitmapEffectObject::GetChange>(this);
}

TLuxBitmapEffectObject::~TLuxBitmapEffectObject() {
    alphaBlend_->OnChange = nullptr;
    delete alphaBlend_;
    delete buffer_;
}

// Buffered goes through SetBoolean so that the buffer bitmap is created or freed to match;
// MakeMonochrome is not copied.
void TLuxBitmapEffectObject::Assign(const TPersistent* Source) {
    const auto* fx = dynamic_cast<const TLuxBitmapEffectObject*>(Source);
    if (!fx) {
        TLuxObject::Assign(Source);
        return;
    }
    if (fx == this) return;
    flipVertical_ = fx->flipVertical_;
    flipHorizontal_ = fx->flipHorizontal_;
    grayScale_ = fx->grayScale_;
    invert_ = fx->invert_;
    brightness_ = fx->brightness_;
    SetBoolean(4, fx->buffered_);
    alphaBlend_->Assign(fx->alphaBlend_);
}

void TLuxBitmapEffectObject::GetChange(TObject* Sender) {
    // The owner is told first, then the buffered result is marked invalid.
    TLuxObject::GetChange(Sender);
    DestroyBuffer();
}

// Each active effect adds its word, separated by commas. For example, FlipVertical and Invert give
// "{FV,INV}" and nothing on gives "{Disabled}". Alpha counts by its fill style, not by
// TLuxAlphaObject::Enabled.
std::string TLuxBitmapEffectObject::GetSetStr() {
    std::string words;
    auto add = [&](bool on, const char* word) {
        if (!on) return;
        if (!words.empty()) words += ',';
        words += word;
    };
    add(alphaBlend_->FillObject()->Style() != sfNone, "alpha");
    add(flipVertical_, "FV");
    add(flipHorizontal_, "FH");
    add(grayScale_, "GS");
    add(invert_, "INV");
    add(brightness_ != 0, "B");
    return "{" + (words.empty() ? std::string("Disabled") : words) + "}";
}

void TLuxBitmapEffectObject::SetBoolean(int Index, bool Value) {
    // The array order is the index order. An index outside 0..5 or an unchanged value returns
    // without a notice.
    bool* const fields[] = {&flipVertical_, &flipHorizontal_, &grayScale_,
                            &invert_,       &buffered_,       &makeMonochrome_};
    if (Index < 0 || Index > 5 || *fields[Index] == Value) return;
    *fields[Index] = Value;
    // Buffered owns the buffer bitmap: turning it on allocates an empty one, turning it off frees
    // it, and both mark it invalid.
    if (Index == 4) {
        bufferValid_ = false;
        if (Value) {
            buffer_ = new TBitmap;
        } else {
            delete buffer_;
            buffer_ = nullptr;
        }
    }
    GetChange(this);
}

void TLuxBitmapEffectObject::SetBrightness(int Value) {
    // The value is clamped before the cast, so it fits in int16. For example, 300 gives 255 and
    // -1000 gives -255.
    const auto value = static_cast<TLuxBrightness>(std::clamp(Value, -255, 255));
    if (brightness_ == value) return;
    brightness_ = value;
    GetChange(this);
}

void TLuxBitmapEffectObject::StoreBuffer(TBitmap* Target) {
    // The buffer is filled only once per valid period, and a null Target is ignored.
    if (!buffered_ || bufferValid_ || !Target) return;
    buffer_->SetSize(Target->Width(), Target->Height());
    buffer_->Canvas()->Draw(0, 0, Target);
    bufferValid_ = true;
}

// This returns false when not buffered or when nothing valid is kept. A valid buffer of the same
// size is drawn over the whole Target.
bool TLuxBitmapEffectObject::DrawBuffer(TBitmap* Target) {
    if (!buffered_ || !bufferValid_) return false;
    if (buffer_->Width() != Target->Width() || buffer_->Height() != Target->Height()) {
        // Kept for a target of another size: it would cover too little or too much.
        DestroyBuffer();
        return false;
    }
    Target->Canvas()->Draw(0, 0, buffer_);
    return true;
}

void TLuxBitmapEffectObject::PixelEffects(TBitmap* Bitmap, const TRect& Area, bool Monochrome) {
    const TPoint p = Area.TopLeft();
    // The order is flips, grey scale, then inversion. Make24 runs only when one of these four
    // effects is on.
    if (flipVertical_ || flipHorizontal_ || grayScale_ || invert_) {
        Make24(Bitmap);
        if (flipVertical_) LuxBMPFlipVertical(Bitmap, Area, Bitmap, p);
        if (flipHorizontal_) LuxBMPFlipHorizonzal(Bitmap, Area, Bitmap, p);
        if (grayScale_) LuxBMPGrayScale(Bitmap, Area, Bitmap, p);
        if (invert_) LuxBMPInvert(Bitmap, Area, Bitmap, p);
    }
    if (Monochrome) Bitmap->SetPixelFormat(pf1bit);
    if (brightness_ != 0) {
        // A monochrome picture comes back to three bytes a pixel, black and white, for the sum.
        Make24(Bitmap);
        LuxBMPBrightness(Bitmap, Area, Bitmap, p, brightness_);
    }
}

void TLuxBitmapEffectObject::Draw(TBitmap* Bitmap) {
    // A valid buffer skips all the work. Otherwise the pixel effects (with MakeMonochrome) come
    // first, then the alpha blend, and the result is stored.
    if (!Bitmap || DrawBuffer(Bitmap)) return;
    PixelEffects(Bitmap, TRect(0, 0, Bitmap->Width(), Bitmap->Height()), makeMonochrome_);
    alphaBlend_->AlphaBlend(Bitmap);
    StoreBuffer(Bitmap);
}

void TLuxBitmapEffectObject::DrawCopy(TBitmap* Src, TBitmap* Dst) {
    const TRect all(0, 0, Src->Width(), Src->Height());
    // The copy is skipped when either bitmap is empty, but Draw(Dst) still runs.
    if (!Src->Empty() && !Dst->Empty()) Dst->Canvas()->CopyRect(all, Src->Canvas(), all);
    Draw(Dst);
}

void TLuxBitmapEffectObject::DrawCopyFromRect(TBitmap* Src, const TRect& R, TBitmap* Dst) {
    // The target starts at Dst's origin with R's size; an inverted R gives a zero-sized target.
    const TRect to(0, 0, Extent(R.Left, R.Right), Extent(R.Top, R.Bottom));
    if (!Src->Empty() && !Dst->Empty()) Dst->Canvas()->CopyRect(to, Src->Canvas(), R);
    Draw(Dst);
}

void TLuxBitmapEffectObject::DrawCopyRect(TBitmap* Src, const TRect& R, TBitmap* Dst, const TPoint& P) {
    if (DrawBuffer(Dst)) return;
    // Bounds places R's size at P. For example, R (10,10,30,20) and P (5,5) give (5,5,25,15).
    // Effects touch only that area, but StoreBuffer keeps the whole Dst.
    const TRect to = Bounds(P.X, P.Y, Extent(R.Left, R.Right), Extent(R.Top, R.Bottom));
    if (!Src->Empty() && !Dst->Empty()) Dst->Canvas()->CopyRect(to, Src->Canvas(), R);
    PixelEffects(Dst, to, false);
    StoreBuffer(Dst);
}

void TLuxBitmapEffectObject::DrawCutRect(TBitmap* Src, const TRect& R, TBitmap* Dst, const TRect& Cut) {
    const int w = Extent(R.Left, R.Right);
    const int h = Extent(R.Top, R.Bottom);
    const auto work = WorkBitmap(w, h);
    if (!work->Empty() && !Src->Empty()) work->Canvas()->CopyRect(TRect(0, 0, w, h), Src->Canvas(), R);
    // Draw applies every effect to the work bitmap, including its own buffer check against the
    // work bitmap's size.
    Draw(work.get());
    if (Dst->Empty()) return;
    // Src's R is stretched over Dst's whole clip rectangle. Cut then takes the same coordinates in
    // the work bitmap and in Dst.
    if (!Src->Empty()) Dst->Canvas()->CopyRect(Dst->Canvas()->ClipRect(), Src->Canvas(), R);
    if (!work->Empty()) Dst->Canvas()->CopyRect(Cut, work->Canvas(), Cut);
}

void TLuxBitmapEffectObject::DrawCutRect2(TBitmap* Src, const TRect& R, TBitmap* Dst, const TRect& Cut) {
    if (DrawBuffer(Dst)) return;
    const int w = Extent(R.Left, R.Right);
    const int h = Extent(R.Top, R.Bottom);
    if (!Src->Empty() && !Dst->Empty()) Dst->Canvas()->CopyRect(TRect(0, 0, w, h), Src->Canvas(), R);
    // Only what Dst holds: a mirror of a Cut reaching past its edge would mirror the part inside.
    const TRect cut = Intersection(Cut, TRect(0, 0, Dst->Width(), Dst->Height()));
    if (cut.Left < cut.Right && cut.Top < cut.Bottom) {
        PixelEffects(Dst, cut, false);
        if (alphaBlend_->FillObject()->Style() != sfNone) {
            // The min keeps the size from overflowing; for example, w = INT_MAX gives INT_MAX-2+2
            // = INT_MAX.
            const auto fill = WorkBitmap(std::min(w, INT_MAX - 2) + 2, std::min(h, INT_MAX - 2) + 2);
            alphaBlend_->FillObject()->FillCanvas(fill->Canvas(), fill->Canvas()->ClipRect(), clWhite);
            Make24(Dst);
            // The fill is read at cut's own corner, so each Dst pixel meets the fill pixel at its
            // own position.
            LuxBMPAlphaBlend(Dst, fill.get(), cut, cut.TopLeft(), Dst, alphaBlend_->Strength(),
                             cut.TopLeft());
        }
    }
    // This runs even when cut was empty, so the buffer can hold the copied picture without
    // effects.
    StoreBuffer(Dst);
}

bool TLuxBitmapEffectObject::Enabled() const {
    return flipVertical_ || flipHorizontal_ || grayScale_ || invert_ || alphaBlend_->Enabled() ||
           brightness_ != 0;
}

void PublishLuxEffect() {
    using namespace published;
    TPropInfo list = Property<TLuxAlphaObject>(
        "ImageList", [](const TLuxAlphaObject& a) { return a.ImageList(); },
        [](TLuxAlphaObject& a, TLuxCustomImageList* v) { a.SetImageList(v); });
    // ImageList is stored only when HasControl says so.
    list.Stored = [](const TObject* o) { return static_cast<const TLuxAlphaObject*>(o)->HasControl(); };
    // A strength of 0 is written too: a new object's is 0.6.
    TPropInfo strength = Property<TLuxAlphaObject>(
        "Strength", [](const TLuxAlphaObject& a) { return a.Strength(); },
        [](TLuxAlphaObject& a, float v) { a.SetSingle(v); });
    strength.WriteDefault = true;
    PublishProperties<TLuxAlphaObject>({
        list,
        Property<TLuxAlphaObject>(
            "ImageIndex", [](const TLuxAlphaObject& a) { return a.ImageIndex(); },
            [](TLuxAlphaObject& a, int v) { a.SetInteger(0, v); }, 0),
        Property<TLuxAlphaObject>(
            "ListIndex", [](const TLuxAlphaObject& a) { return a.ListIndex(); },
            [](TLuxAlphaObject& a, int v) { a.SetInteger(1, v); }, 0),
        strength,
        Property<TLuxAlphaObject>(
            "FillObject", [](const TLuxAlphaObject& a) { return a.FillObject(); },
            [](TLuxAlphaObject& a, TLuxFillObject* v) { a.SetFillObject(v); }),
    });

    // Each flag binds its getter and its SetBoolean index. Only indexes 0 to 4 are published, so
    // MakeMonochrome is not.
    auto flag = [](const char* name, int index, bool (TLuxBitmapEffectObject::*get)() const) {
        return Property<TLuxBitmapEffectObject>(
            name, [get](const TLuxBitmapEffectObject& e) { return (e.*get)(); },
            [index](TLuxBitmapEffectObject& e, bool v) { e.SetBoolean(index, v); }, 0);
    };
    PublishProperties<TLuxBitmapEffectObject>({
        Property<TLuxBitmapEffectObject>(
            "AlphaBlend", [](const TLuxBitmapEffectObject& e) { return e.AlphaBlend(); },
            [](TLuxBitmapEffectObject& e, TLuxAlphaObject* v) { e.SetAlphaObject(v); }),
        flag("FlipVertical", 0, &TLuxBitmapEffectObject::FlipVertical),
        flag("FlipHorizontal", 1, &TLuxBitmapEffectObject::FlipHorizontal),
        flag("GrayScale", 2, &TLuxBitmapEffectObject::GrayScale),
        flag("Invert", 3, &TLuxBitmapEffectObject::Invert),
        flag("Buffered", 4, &TLuxBitmapEffectObject::Buffered),
        Property<TLuxBitmapEffectObject>(
            "Brightness", [](const TLuxBitmapEffectObject& e) { return static_cast<int>(e.Brightness()); },
            [](TLuxBitmapEffectObject& e, int v) { e.SetBrightness(v); }, 0),
    });
}
