/*
 * Describes how an area is filled and paints that fill: nothing, a pattern brush made from a
 * bitmap, a brush, a bitmap or an image-list bitmap, or a gradient. TLuxShapeFill owns the bitmap,
 * list bitmap and gradient, and routes change events from the bitmap and gradient into its own
 * GetChange. TLuxFillObject adds a brush, alignment, offsets and options, and turns the chosen
 * style into canvas calls through FillCanvas; ClipFill wraps FillCanvas in a clip region. Setters
 * store a value only when it differs and then call Change, and both Assign methods group their
 * copies between BeginUpdate and EndUpdate. PublishLuxFill registers the streamed properties and
 * their defaults.
 */
#include "visual_controls/LuxFill.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Region.h"
#include "platform/ui/TypInfo.h"
#include "visual_controls/Luxbmpdraw.h"
#include "visual_controls/Luxutils.h"
#include "visual_controls/luxsysin.h"

#include <memory>
#include <optional>

// The bitmap and gradient report edits through GetChange. The list bitmap gets no handler, so
// filling it from an image list raises no change here.
TLuxShapeFill::TLuxShapeFill() : bitmap_(new TBitmap), gradient_(new TLuxGradient), listBitmap_(new TBitmap) {
    bitmap_->OnChange = TNotifyEvent::Bind<&TLuxShapeFill::GetChange>(this);
    gradient_->OnChange = TNotifyEvent::Bind<&TLuxShapeFill::GetChange>(this);
}

TLuxShapeFill::~TLuxShapeFill() {
    // The handlers are cleared before the owned objects are deleted, so their OnChange no longer
    // leads back to this fill while it is torn down.
    bitmap_->OnChange = nullptr;
    gradient_->OnChange = nullptr;
    delete listBitmap_;
    delete gradient_;
    delete bitmap_;
}

void TLuxShapeFill::Assign(const TPersistent* Source) {
    if (const auto* fill = dynamic_cast<const TLuxShapeFill*>(Source)) {
        if (fill == this) return;
        BeginUpdate();
        try {
            bitmap_->Assign(fill->bitmap_);
            listBitmap_->Assign(fill->listBitmap_);
            gradient_->Assign(fill->gradient_);
        } catch (...) {
            // On a failed copy, update_ is cleared directly rather than through EndUpdate, and the
            // exception is rethrown; style and tile mode then keep their old values.
            update_ = false;
            throw;
        }
        // Style and tile mode are written to the fields, not through the setters, so they make no
        // Change calls of their own; the closing EndUpdate(true) covers them.
        style_ = fill->style_;
        tileMode_ = fill->tileMode_;
        EndUpdate(true);
        return;
    }
    TLuxObject::Assign(Source);
}

std::string TLuxShapeFill::GetSetStr() {
    switch (style_) {
    case sfNone:
        return "{Disabled}";
    case sfBrush:
        return "{Brush}";
    case sfBitmap:
        return "{Bitmap}";
    case sfBitmapList:
        return "{BitmapList}";
    case sfGradient:
        return "{Gradient}";
    case sfBrushBitmap:
        break;
    }
    return "{}";
}

void TLuxShapeFill::SetFillStyle(TLuxFillStyle Value) {
    if (style_ == Value) return;
    style_ = Value;
    Change();
}

void TLuxShapeFill::SetTileMode(TLuxTileMode Value) {
    if (tileMode_ == Value) return;
    tileMode_ = Value;
    Change();
}

// Only the two bitmap styles give a bitmap. sfBrushBitmap paints from Bitmap() in FillCanvas but
// gets nullptr here.
TBitmap* TLuxShapeFill::GetBitmap() const {
    if (style_ == sfBitmap) return bitmap_;
    if (style_ == sfBitmapList) return listBitmap_;
    return nullptr;
}

// GetBitmap is dereferenced only in the two cases where it returns a bitmap. Brush, brush-bitmap
// and gradient styles count as non-empty whatever their content.
bool TLuxShapeFill::GetEmpty() const {
    switch (style_) {
    case sfNone:
        return true;
    case sfBitmap:
    case sfBitmapList:
        return GetBitmap()->Empty();
    default:
        return false;
    }
}

// Brush styles and a tiled bitmap answer false. An aligned, centred or stretched bitmap answers
// true, and so do the gradient and sfNone through the default branch. Example: sfBitmap with
// tmCenter gives true, and with tmTile gives false.
bool TLuxShapeFill::GetMustRedraw() const {
    switch (style_) {
    case sfBrushBitmap:
    case sfBrush:
        return false;
    case sfBitmap:
    case sfBitmapList:
        return tileMode_ != tmTile;
    default:
        return true;
    }
}

HPALETTE TLuxShapeFill::GetPalette() const {
    return style_ == sfGradient ? gradient_->Palette() : nullptr;
}

// --- TLuxFillObject --------------------------------------------------------------------------------

TLuxFillObject::TLuxFillObject() : brush_(new TBrush) {
    brush_->OnChange = TNotifyEvent::Bind<&TLuxFillObject::GetChange>(this);
    // The fill object starts as sfNone instead of the inherited sfBrush; the change is made inside
    // an update that is closed with EndUpdate(false).
    BeginUpdate();
    SetFillStyle(sfNone);
    EndUpdate(false);
}

TLuxFillObject::~TLuxFillObject() {
    brush_->OnChange = nullptr;
    delete brush_;
}

// Alignment and offsets are not copied. A source that is only a TLuxShapeFill goes to the base
// Assign. Here style and tile mode go through the setters, so their Change calls fall inside the
// update.
void TLuxFillObject::Assign(const TPersistent* Source) {
    const auto* fill = dynamic_cast<const TLuxFillObject*>(Source);
    if (!fill) {
        TLuxShapeFill::Assign(Source);
        return;
    }
    if (fill == this) return;
    BeginUpdate();
    try {
        brush_->Assign(fill->brush_);
        options_ = fill->options_;
        Bitmap()->Assign(fill->Bitmap());
        ListBitmap()->Assign(fill->ListBitmap());
        Gradient()->Assign(fill->Gradient());
        SetFillStyle(fill->Style());
        SetTileMode(fill->TileMode());
    } catch (...) {
        update_ = false;
        throw;
    }
    EndUpdate(true);
}

bool TLuxFillObject::PlacementShows() const {
    return (style_ == sfBitmap || style_ == sfBitmapList) && TileMode() == tmNone;
}

void TLuxFillObject::SetAlignment(TLuxAlignment Value) {
    if (alignment_ == Value) return;
    alignment_ = Value;
    // When placement does not show, the value is stored without a Change, and it takes effect once
    // the style or tile mode makes it visible.
    if (PlacementShows()) Change();
}

void TLuxFillObject::SetInteger(int Index, int Value) {
    // Any index other than 0 selects offsetY_; for example, SetInteger(5, 3) sets OffsetY to 3.
    int& field = Index == 0 ? offsetX_ : offsetY_;
    if (field == Value) return;
    field = Value;
    if (PlacementShows()) Change();
}

void TLuxFillObject::SetOptions(TLuxFillOptions Value) {
    if (options_ == Value) return;
    options_ = Value;
    Change();
}

bool TLuxFillObject::GetTransparent() const {
    // A non-solid brush, or a bitmap drawn unscaled or centred, reports transparent only without
    // foFillInner. Example: sfBrush with a hatched brush and no foFillInner gives true, while a
    // stretched or tiled bitmap gives false either way.
    const bool inner = options_.Contains(foFillInner);
    switch (style_) {
    case sfNone:
        return true;
    case sfBrush:
        return brush_->Style() != bsSolid && !inner;
    case sfBitmap:
    case sfBitmapList:
        return (TileMode() == tmNone || TileMode() == tmCenter) && !inner;
    default:
        return false;
    }
}

void TLuxFillObject::FillBackground(TCanvas* Canvas, const TRect& Rect, TColor Color) const {
    if (!options_.Contains(foFillInner)) return;
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(Rect);
}

bool TLuxFillObject::FillBitmap(TCanvas* Canvas, const TRect& Rect, TColor Color) {
    TBitmap* bitmap = GetBitmap();
    if (bitmap->Empty()) {
        FillBackground(Canvas, Rect, Color);
        return false;
    }
    // foQuickDraw drops the LuxBmpPalette flag, and each tile mode below adds its own placement
    // flag to what remains. Stretch and tile get no background.
    unsigned short flags = options_.Contains(foQuickDraw) ? 0 : LuxBmpPalette;
    switch (TileMode()) {
    case tmNone: {
        FillBackground(Canvas, Rect, Color);
        // The bitmap's own size is aligned inside Rect and then shifted by the offsets. For
        // example, an aligned result of (0,0,16,16) with OffsetX 4 and OffsetY -2 becomes
        // (4,-2,20,14).
        TRect r = LuxAlignRect(alignment_, TRect(0, 0, bitmap->Width(), bitmap->Height()), Rect);
        r = TRect(r.Left + offsetX_, r.Top + offsetY_, r.Right + offsetX_, r.Bottom + offsetY_);
        LuxBmpDraw(Canvas, r, bitmap, flags, 0);
        break;
    }
    case tmCenter:
        FillBackground(Canvas, Rect, Color);
        LuxBmpDraw(Canvas, Rect, bitmap, flags | LuxBmpCenter, 0);
        break;
    case tmStretch:
        LuxBmpDraw(Canvas, Rect, bitmap, flags | LuxBmpStretch, 0);
        break;
    case tmTile:
        LuxBmpDraw(Canvas, Rect, bitmap, flags | LuxBmpTile, 0);
        break;
    }
    return true;
}

bool TLuxFillObject::FillCanvas(TCanvas* Canvas, const TRect& Rect, TColor Color) {
    switch (style_) {
    case sfBrushBitmap: {
        // Systems before the NT family take 8 x 8 pattern brushes only.
        std::unique_ptr<TBitmap> pattern;
        if (!Bitmap()->Empty()) {
            if (LuxSIWindowsNT) {
                Canvas->Brush()->SetBitmap(Bitmap());
            } else {
                pattern = std::make_unique<TBitmap>();
                pattern->SetSize(8, 8);
                pattern->Canvas()->CopyRect(TRect(0, 0, 8, 8), Bitmap()->Canvas(), TRect(0, 0, 8, 8));
                Canvas->Brush()->SetBitmap(pattern.get());
            }
        }
        try {
            Canvas->FillRect(Rect);
        } catch (...) {
            // The brush bitmap is reset on both the exception and the normal path, before pattern
            // is destroyed at the end of this case. An empty Bitmap() leaves the canvas brush as
            // it was.
            Canvas->Brush()->SetBitmap(nullptr);
            throw;
        }
        Canvas->Brush()->SetBitmap(nullptr);
        return true;
    }
    case sfBrush:
        Canvas->Brush()->Assign(brush_);
        Canvas->Pen()->SetColor(Color);
        // For a non-solid brush, the DC background colour is set to Color, the colour GDI puts
        // between hatch lines in opaque background mode.
        if (brush_->Style() != bsSolid) SetBkColor(Canvas->Handle(), ColorToRGB(Color));
        Canvas->FillRect(Rect);
        return true;
    case sfBitmap:
    case sfBitmapList:
        return FillBitmap(Canvas, Rect, Color);
    case sfGradient: {
        WORD flags = options_.Contains(foGrUseBitmap) ? LuxGradientBitmap : 0;
        if (Gradient()->PaletteRealize()) flags |= LuxGradientPalette;
        LuxGradientPaintExt(Canvas, Rect, Gradient()->Style(), &Gradient()->GradientColors(),
                            Gradient()->Palette(), flags, 0);
        return true;
    }
    case sfNone:
        break;
    }
    return false;
}

bool TLuxFillObject::ClipFill(TCanvas* Canvas, const TRect& Rect, TColor Color, int Offset) {
    // A gradient painted off screen lands inside Rect by itself.
    if (style_ == sfGradient && options_.Contains(foGrUseBitmap)) return FillCanvas(Canvas, Rect, Color);
    // The canvas's own clip stays in force: the fill is clipped within it, and it comes back after.
    ClipScope clip(Canvas->Handle());
    // Rect itself still goes to FillCanvas; only the clip moves by Offset, so the fill laid out
    // for Rect shows through the shifted window.
    clip.Intersect(Offset == 0 ? Rect : LuxOffsetRect(Rect, Offset));
    return FillCanvas(Canvas, Rect, Color);
}

void PublishLuxFill() {
    using namespace published;
    PublishProperties<TLuxShapeFill>({
        Property<TLuxShapeFill>(
            "Bitmap", [](const TLuxShapeFill& f) { return f.Bitmap(); },
            [](TLuxShapeFill& f, TBitmap* v) { f.SetBitmap(v); }),
        Property<TLuxShapeFill>(
            "Style", [](const TLuxShapeFill& f) { return f.Style(); },
            [](TLuxShapeFill& f, TLuxFillStyle v) { f.SetFillStyle(v); }, sfBrush),
        Property<TLuxShapeFill>(
            "Gradient", [](const TLuxShapeFill& f) { return f.Gradient(); },
            [](TLuxShapeFill& f, TLuxGradient* v) { f.SetGradient(v); }),
        Property<TLuxShapeFill>(
            "TileMode", [](const TLuxShapeFill& f) { return f.TileMode(); },
            [](TLuxShapeFill& f, TLuxTileMode v) { f.SetTileMode(v); }, tmTile),
    });
    // Style is published again with sfNone, the value the constructor sets. Options defaults to
    // the bits of {foFillInner, foGrUseBitmap}, matching options_'s initialiser.
    PublishProperties<TLuxFillObject, TLuxShapeFill>({
        // No declared default: always stored.
        Property<TLuxFillObject>(
            "Alignment", [](const TLuxFillObject& f) { return f.Alignment(); },
            [](TLuxFillObject& f, TLuxAlignment v) { f.SetAlignment(v); }),
        Property<TLuxFillObject>(
            "Brush", [](const TLuxFillObject& f) { return f.Brush(); },
            [](TLuxFillObject& f, TBrush* v) { f.SetBrush(v); }),
        Property<TLuxFillObject>(
            "OffsetX", [](const TLuxFillObject& f) { return f.OffsetX(); },
            [](TLuxFillObject& f, int v) { f.SetInteger(0, v); }, 0),
        Property<TLuxFillObject>(
            "OffsetY", [](const TLuxFillObject& f) { return f.OffsetY(); },
            [](TLuxFillObject& f, int v) { f.SetInteger(1, v); }, 0),
        Property<TLuxFillObject>(
            "Options", [](const TLuxFillObject& f) { return f.Options(); },
            [](TLuxFillObject& f, TLuxFillOptions v) { f.SetOptions(v); },
            static_cast<std::int64_t>(TLuxFillOptions{foFillInner, foGrUseBitmap}.Bits())),
        Property<TLuxFillObject>(
            "Style", [](const TLuxFillObject& f) { return f.Style(); },
            [](TLuxFillObject& f, TLuxFillStyle v) { f.SetFillStyle(v); }, sfNone),
    });
}
