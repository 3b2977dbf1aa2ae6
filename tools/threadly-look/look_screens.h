// The screens of a look built from its skin nodes by their part ids, filled with sample
// contents: what each screen shows, without the screens' own logic.
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace threadly {
class Properties;
}

namespace threadly::look {

// The screens the tool draws, by name: main, chat, contacts, picking (a number typed,
// the ruler held), templates, menu, alert, message, link, splash.
const std::vector<std::string>& screen_names();

// Draws the screen of that name at the size; throws std::invalid_argument for an
// unknown name and lets the skin's own errors (tessel::) through. With `press`, the
// stylus is held down at that point of the top screen, to show what it shows pressed.
std::unique_ptr<Bitmap> draw_screen(const Properties& properties, const std::string& name, Size size,
                                    const Point* press = nullptr);

}  // namespace threadly::look
