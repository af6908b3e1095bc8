// A small icon for tests of icons in streams and files: W×H, coloured by a function, with its
// right-hand column black and masked out, so that the background shows there when it is drawn.
#pragma once

#include "platform/ui/Graphics.h"
#include "platform/ui/Icons.h"

#include <functional>
#include <memory>

namespace icon_fixture {

constexpr int W = 5; // not a multiple of 8 or 32: the mask rows are padded
constexpr int H = 3;

inline std::unique_ptr<TIcon> MaskedIcon(const std::function<TColor(int X, int Y)>& Colour) {
    TBitmap color;
    TBitmap mask;
    for (TBitmap* b : {&color, &mask}) {
        b->SetPixelFormat(pf32bit);
        b->SetSize(W, H);
        b->Canvas()->Brush()->SetColor(clBlack);
        b->Canvas()->FillRect(Rect(0, 0, W, H));
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W - 1; ++x) color.Canvas()->SetPixels(x, y, Colour(x, y));
        mask.Canvas()->SetPixels(W - 1, y, clWhite);
    }
    ICONINFO info;
    info.hbmColor = color.Handle();
    info.hbmMask = mask.Handle();
    auto icon = std::make_unique<TIcon>();
    icon->SetHandle(CreateIconIndirect(&info));
    return icon;
}

} // namespace icon_fixture
