// The alignment keywords of text elements.
#pragma once

#include "skin/text/text_draw.h"

#include <string_view>

namespace threadly {

// "LEFT", "CENTER", "RIGHT", "JUSTIFY"; anything else keeps the fallback.
inline TextHAlign parse_halign(std::u16string_view word, TextHAlign fallback) {
    if (word == u"LEFT") return TextHAlign::Left;
    if (word == u"CENTER") return TextHAlign::Center;
    if (word == u"RIGHT") return TextHAlign::Right;
    if (word == u"JUSTIFY") return TextHAlign::Justify;
    return fallback;
}

// "TOP", "VCENTER", "BOTTOM"; anything else keeps the fallback.
inline TextVAlign parse_valign(std::u16string_view word, TextVAlign fallback) {
    if (word == u"TOP") return TextVAlign::Top;
    if (word == u"VCENTER") return TextVAlign::VCenter;
    if (word == u"BOTTOM") return TextVAlign::Bottom;
    return fallback;
}

}  // namespace threadly
