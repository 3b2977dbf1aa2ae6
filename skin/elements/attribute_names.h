// Attribute names the skin engine and the element classes read.
#pragma once

#include <string_view>

namespace threadly::attr {

// Read by Element::load and matched by find_by_id; a node without it gives an empty id.
inline constexpr std::u16string_view kId = u"id";
// Names the class that element_registry().create builds for a child node.
inline constexpr std::u16string_view kType = u"type";
// Both anchor keywords go through parse_anchor, so a missing or unknown word gives BothSide.
inline constexpr std::u16string_view kAnchorX = u"anchor_x";
inline constexpr std::u16string_view kAnchorY = u"anchor_y";
// The two borders and the design size are read as points only when the node carries the Point
// group.
inline constexpr std::u16string_view kBorderMin = u"border_min";
inline constexpr std::u16string_view kBorderMax = u"border_max";
inline constexpr std::u16string_view kDesignSize = u"design_size";
// A non-zero value gives the element an off-screen drawing copy; it is read only for nodes with
// the Integer or Font group.
inline constexpr std::u16string_view kCache = u"cache";
// Its default kNoAlpha selects a plain copy; any other value selects a constant-alpha blend.
inline constexpr std::u16string_view kCacheAlpha = u"cache_alpha";
// An empty value leaves the element without a new animation.
inline constexpr std::u16string_view kVisibilityAnimation = u"visibility_animation";
inline constexpr std::u16string_view kOutsideColor = u"outside_color";
// ColorElement reads it with opaque black as the default.
inline constexpr std::u16string_view kColor = u"color";
inline constexpr std::u16string_view kText = u"text";
inline constexpr std::u16string_view kFont = u"font";
inline constexpr std::u16string_view kHAlign = u"halign";
inline constexpr std::u16string_view kVAlign = u"valign";
inline constexpr std::u16string_view kWrap = u"wrap";
inline constexpr std::u16string_view kGrow = u"grow";
inline constexpr std::u16string_view kGrowMin = u"grow_min";
inline constexpr std::u16string_view kEllipsis = u"ellipsis";
inline constexpr std::u16string_view kFitHeight = u"fit_height";
inline constexpr std::u16string_view kSrc = u"src";
inline constexpr std::u16string_view kMask = u"mask";
inline constexpr std::u16string_view kAlpha = u"alpha";
inline constexpr std::u16string_view kSaveAspectRatio = u"save_aspect_ratio";
inline constexpr std::u16string_view kNormal = u"#normal";
inline constexpr std::u16string_view kPressed = u"#pressed";
inline constexpr std::u16string_view kDisabled = u"#disabled";
inline constexpr std::u16string_view kBindKey = u"bind_key";
inline constexpr std::u16string_view kMovie = u"movie";
inline constexpr std::u16string_view kDelay = u"delay";
inline constexpr std::u16string_view kButton = u"button";
inline constexpr std::u16string_view kTableRatio = u"table_ratio";
inline constexpr std::u16string_view kLine = u"#line";
inline constexpr std::u16string_view kVListNormal = u"#vlist_normal";
inline constexpr std::u16string_view kVListPressed = u"#vlist_pressed";
inline constexpr std::u16string_view kVListSelected = u"#vlist_selected";
inline constexpr std::u16string_view kStates = u"states";
inline constexpr std::u16string_view kMenuButtonsRow = u"Revad4Overore";

}  // namespace threadly::attr
