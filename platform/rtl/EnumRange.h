// The range of an enumeration type, as the type information carries it: a published property of
// the type takes only the values from its first to its last member, a set of it only those members.
//
//   enum TAlignment { taLeftJustify, taRightJustify, taCenter };
//   VX_ENUM_RANGE(TAlignment, taLeftJustify, taCenter)
//
// The line stands beside the enumeration, in its namespace (VX_NESTED_ENUM_RANGE inside the class
// that declares it), so that the type information finds it wherever the type is published.
#pragma once

#include <cstdint>

struct TOrdinalRange {
    std::int64_t First;
    std::int64_t Last;
};

#define VX_ENUM_RANGE(E, FIRST, LAST)                                                                        \
    constexpr TOrdinalRange VxEnumRange(E) {                                                                 \
        return TOrdinalRange{static_cast<std::int64_t>(FIRST), static_cast<std::int64_t>(LAST)};             \
    }
#define VX_NESTED_ENUM_RANGE(E, FIRST, LAST) friend VX_ENUM_RANGE(E, FIRST, LAST)
