// The process-wide font cache.
//
// Every description is turned into a font once; equal descriptions (all six fields,
// the face compared exactly) share one FontRep for the life of the process.
#pragma once

#include "skin/text/font_desc.h"

#include <memory>

namespace threadly {

// The shared font of a description, made on first request.
std::shared_ptr<const FontRep> font_for(const FontDesc& desc);

// The same font at another size (the description with the size changed).
std::shared_ptr<const FontRep> font_with_size(const FontRep& font, std::int32_t size);

// How many fonts the cache holds (statistics and tests).
std::size_t font_cache_size();

}  // namespace threadly
