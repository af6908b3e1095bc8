#include "visual_controls/Luxpointlist.h"

#include <algorithm>
#include <cstdint>

// A slot holds a point as one 32-bit value, X in the high 16 bits and Y in the low 16, both signed:
// coordinates outside -32768 .. 32767 are held at the nearer end of that range, so that a polygon
// through them stays within what a region can cover quickly.
namespace {

std::uint32_t Coordinate(int v) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768, 32767)));
}

void* PackPoint(const TPoint& P) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(Coordinate(P.X) << 16 | Coordinate(P.Y)));
}

TPoint UnpackPoint(void* slot) {
    const auto v = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slot));
    return TPoint(static_cast<std::int16_t>(static_cast<std::uint16_t>(v >> 16)),
                  static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
}

} // namespace

TPoint TLuxPointList::GetPoint(int Index) const {
    if (Index < 0 || Index >= Count()) return TPoint();
    return UnpackPoint(Items(Index));
}

void TLuxPointList::PutPoint(int Index, const TPoint& P) {
    if (Index < 0 || Index >= Count()) return;
    SetItem(Index, PackPoint(P));
    GetChange(nullptr);
}

void TLuxPointList::AddPoint(const TPoint& P) {
    PutPoint(Add(nullptr), P);
    GetChange(nullptr);
}

void TLuxPointList::DeletePoint(int Index) {
    Delete(Index);
    GetChange(nullptr);
}

void TLuxPointList::Clone(TLuxPointList* Dest) const {
    if (!Dest || Dest == this) return;
    Dest->Clear();
    for (int i = 0; i < Count(); ++i) Dest->AddPoint(GetPoint(i));
}

void TLuxPointList::EndUpdate(bool Notify) {
    if (update_ > 0) --update_;
    if (Notify) GetChange(nullptr);
}

void TLuxPointList::GetChange(TObject* Sender) {
    if (update_ < 1 && OnChange) OnChange(Sender);
}
