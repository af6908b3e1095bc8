/*
 * Holds a gradient's settings (two end colours or a list of colour stops, a colour count, a style
 * and a palette-realize flag) and keeps a derived colour list and optional palette in step with
 * them. Each setter that changes a value calls Change, which rebuilds both through InitPalette
 * before the base notification runs. Assign and the stream reader instead set fields inside
 * BeginUpdate/EndUpdate. The stops are streamed through DefineProperties as a "ColorList" integer
 * list, and the other settings as published properties. PaintGradient and SetRealPalette draw with
 * the derived data and never rebuild it.
 */
#include "visual_controls/LuxGradient.h"

#include "platform/ui/Filer.h"
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <cstdint>
#include <string>

// --- TLuxGradient ------------------------------------------------------------------------------------

TLuxGradient::TLuxGradient() {
    // Builds the colour list, and the palette if PaletteRealize starts on, from the initial field
    // values.
    InitPalette();
}

TLuxGradient::~TLuxGradient() {
    DestroyPalette();
}

void TLuxGradient::DestroyPalette() {
    // The handle is forgotten only when DeleteObject succeeds; the colour list is emptied either
    // way.
    if (palette_ && DeleteObject(palette_)) palette_ = nullptr;
    gradientColors_.Clear();
}

void TLuxGradient::InitPalette() {
    DestroyPalette();
    if (twoColors_) {
        LuxGradientCreateColorList(color_, endColor_, static_cast<BYTE>(colorCount_), &gradientColors_, true);
    } else if (colors_.Count() >= 2) {
        // Each segment between neighbouring stops gets colorCount_ / stops colours, truncated. For
        // example, 16 colours and 3 stops give 5 per segment over 2 segments. Multi-colour mode
        // with fewer than two stops leaves the list empty.
        const int stops = colors_.Count();
        const auto n = static_cast<BYTE>(colorCount_ / stops);
        auto stop = [&](int i) { return static_cast<TColor>(LuxListColor(colors_, i)); };
        LuxGradientCreateColorList(stop(0), stop(1), n, &gradientColors_, true);
        for (int i = 1; i <= stops - 2; ++i) LuxGradientCreateColorList(stop(i), stop(i + 1), n, &gradientColors_, false);
    }
    // The palette is built from the finished list, and only while palette realisation is on.
    if (paletteRealize_) {
        if (palette_) DeleteObject(palette_);
        palette_ = LuxGradientCreatePalette(&gradientColors_);
    }
}

void TLuxGradient::Change() {
    InitPalette();
    TLuxObject::Change();
}

void TLuxGradient::SetColor(TColor Value) {
    if (color_ == Value) return;
    color_ = Value;
    Change();
}

void TLuxGradient::SetEndColor(TColor Value) {
    if (endColor_ == Value) return;
    endColor_ = Value;
    Change();
}

void TLuxGradient::SetColorCount(int Value) {
    // Out-of-range counts are clamped before the comparison, so a too-small count is stored as
    // MinColorCount, and asking again for the clamped value changes nothing.
    Value = std::clamp(Value, MinColorCount, MaxColorCount);
    if (colorCount_ == Value) return;
    colorCount_ = Value;
    Change();
}

void TLuxGradient::SetStyle(TLuxGradientStyle Value) {
    if (style_ == Value) return;
    style_ = Value;
    Change();
}

void TLuxGradient::SetPaletteRealize(bool Value) {
    if (paletteRealize_ == Value) return;
    paletteRealize_ = Value;
    Change();
}

void TLuxGradient::SetTwoColors(bool Value) {
    if (twoColors_ == Value) return;
    twoColors_ = Value;
    Change();
}

// A null list is ignored. Otherwise the stops are replaced, but no Change is made here, so this
// call alone does not rebuild the colour list.
void TLuxGradient::SetColors(const TList* List) {
    if (!List) return;
    colors_.Clear();
    for (int i = 0; i < List->Count(); ++i) colors_.Add(List->Items(i));
}

void TLuxGradient::PaintGradient(TCanvas* Canvas, const TRect& Rect) {
    // Draws from the precomputed list and palette; a setting changed without Change shows only
    // after the next rebuild.
    LuxGradientPaintExt(Canvas, Rect, style_, &gradientColors_, palette_, paletteRealize_ ? LuxGradientPalette : 0,
                        0);
}

void TLuxGradient::SetRealPalette(TCanvas* Canvas) {
    if (!paletteRealize_) return;
    // Selects the palette in the foreground (FALSE) and realises it. Without PaletteRealize the
    // canvas is left untouched.
    SelectPalette(Canvas->Handle(), palette_, FALSE);
    RealizePalette(Canvas->Handle());
}

void TLuxGradient::Assign(const TPersistent* Source) {
    if (const auto* g = dynamic_cast<const TLuxGradient*>(Source)) {
        if (g == this) return;
        // Fields are copied directly, so none of them triggers its own Change; the stops go
        // through SetColors.
        BeginUpdate();
        colorCount_ = g->colorCount_;
        color_ = g->color_;
        style_ = g->style_;
        endColor_ = g->endColor_;
        paletteRealize_ = g->paletteRealize_;
        twoColors_ = g->twoColors_;
        SetColors(&g->colors_);
        EndUpdate(true);
        return;
    }
    TLuxObject::Assign(Source);
}

void TLuxGradient::DefineProperties(TFiler* Filer) {
    // ColorList is written only when there are stops.
    Filer->DefineProperty(
        "ColorList",
        [this](TReader* r) {
            // The stops read are appended to those already there.
            BeginUpdate();
            try {
                // Each integer read is widened to a pointer-sized value and stored in colors_. On
                // an exception, update_ is cleared and the error rethrown.
                r->ReadListBegin();
                while (!r->EndOfList())
                    colors_.Add(reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(
                        r->ReadInteger()))));
                r->ReadListEnd();
            } catch (...) {
                update_ = false;
                throw;
            }
            EndUpdate(true);
        },
        [this](TWriter* w) {
            w->WriteListBegin();
            for (int i = 0; i < colors_.Count(); ++i) w->WriteInteger(static_cast<TColor>(LuxListColor(colors_, i)));
            w->WriteListEnd();
        },
        colors_.Count() > 0);
}

std::string TLuxGradient::GetSetStr() {
    static const char* const kStyles[] = {"horizontal", "vertical",     "square",       "elliptic",
                                          "top left",   "top right",    "bottom left",  "bottom right",
                                          "top left diag", "top right diag"};
    // style_ indexes the ten names directly, in enum order.
    return std::string(kStyles[style_]) + ", Col: " + std::to_string(colorCount_) +
           (twoColors_ ? ", 2 col mode" : ", mult. col mode");
}

void PublishLuxGradient() {
    using namespace published;
    // The defaults are a vertical gradient of 16 colours from 0xFF0000 to 0, two-colour mode on
    // and palette realisation off.
    PublishProperties<TLuxGradient>({
        Property<TLuxGradient>(
            "Color", [](const TLuxGradient& g) { return g.Color(); }, [](TLuxGradient& g, TColor v) { g.SetColor(v); },
            0xFF0000),
        Property<TLuxGradient>(
            "ColorCount", [](const TLuxGradient& g) { return g.ColorCount(); },
            [](TLuxGradient& g, int v) { g.SetColorCount(v); }, 16),
        Property<TLuxGradient>(
            "Style", [](const TLuxGradient& g) { return g.Style(); },
            [](TLuxGradient& g, TLuxGradientStyle v) { g.SetStyle(v); }, gstVertical),
        Property<TLuxGradient>(
            "EndColor", [](const TLuxGradient& g) { return g.EndColor(); },
            [](TLuxGradient& g, TColor v) { g.SetEndColor(v); }, 0),
        Property<TLuxGradient>(
            "PaletteRealize", [](const TLuxGradient& g) { return g.PaletteRealize(); },
            [](TLuxGradient& g, bool v) { g.SetPaletteRealize(v); }, 0),
        Property<TLuxGradient>(
            "TwoColors", [](const TLuxGradient& g) { return g.TwoColors(); },
            [](TLuxGradient& g, bool v) { g.SetTwoColors(v); }, 1),
    });
}
