// Anchoring modes of an element on one axis.
#pragma once

#include <cstdint>
#include <string_view>

namespace threadly {

enum class Anchor : std::uint8_t {
    MinSide = 0,
    BothSide = 1,
    MaxSide = 2,
    Ratio = 3,
    Center = 4,
    MinSideNoSize = 5,
    MaxSideNoSize = 6,
    BothSideNoSize = 7,
    CenterNoSize = 8,
};

// The mode of a keyword, matched exactly and case-sensitively; anything else keeps
// BOTH_SIDE.
inline Anchor parse_anchor(std::u16string_view word) {
    constexpr std::u16string_view kWords[] = {u"MIN_SIDE",         u"BOTH_SIDE",         u"MAX_SIDE",
                                              u"RATIO",            u"CENTER",            u"MIN_SIDE_NO_SIZE",
                                              u"MAX_SIDE_NO_SIZE", u"BOTH_SIDE_NO_SIZE", u"CENTER_NO_SIZE"};
    for (std::uint8_t i = 0; i < std::size(kWords); ++i) {
        if (kWords[i] == word) return static_cast<Anchor>(i);
    }
    return Anchor::BothSide;
}

// Modes 0 to 4 count toward the parent's size; the *_NO_SIZE modes do not.
inline bool anchor_contributes(Anchor anchor) { return static_cast<std::uint8_t>(anchor) <= 4; }

}  // namespace threadly
