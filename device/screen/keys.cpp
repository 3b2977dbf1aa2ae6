/*
 * Turns host key presses and key names into the window system's virtual-key numbers.
 * virtual_key_of_host maps SDL key codes by arithmetic ranges for letters, digits and keypad
 * digits, and by a switch for every other key it knows. virtual_key_of_name takes a single capital
 * letter or digit by its character code and looks any other name up in a fixed table. Both give
 * letters and digits the same values (their uppercase ASCII codes), so a named key and the
 * matching host key agree.
 */
#include "device/screen/keys.h"

#include "device/screen/messages.h"

#include <SDL.h>

namespace device {

std::uint32_t virtual_key_of_host(std::int32_t key) {
    // SDL letter key codes are the lowercase ASCII letters in order, so the offset lands on
    // 'A'..'Z': SDLK_c becomes 0x41 + 2 = 0x43.
    if (key >= SDLK_a && key <= SDLK_z) return 0x41 + std::uint32_t(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return 0x30 + std::uint32_t(key - SDLK_0);
    // Keypad 1 to 9 become VK_NUMPAD0 + 1 to + 9 (keypad 5 gives 0x65); keypad 0 lies outside this
    // range, so the switch handles it.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + std::uint32_t(key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    // Keypad Enter and the main Return key give the same virtual key, so the program cannot tell
    // them apart.
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_APPLICATION: case SDLK_MENU: return VK_APPS;
    // Left and right modifiers collapse into one virtual key each, so the side pressed is lost.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_F1: return VK_F1;
    case SDLK_F2: return VK_F2;
    case SDLK_F3: return VK_F3;
    case SDLK_F4: return VK_F4;
    case SDLK_F6: return 0x75;
    case SDLK_F7: return 0x76;
    case SDLK_F8: return VK_F8;
    case SDLK_F9: return VK_F9;
    // Any other host key, F5 or F10 for example, yields 0.
    default: return 0;
    }
}

std::optional<std::uint32_t> virtual_key_of_name(const std::string& name) {
    struct Row {
        const char* name;
        std::uint32_t vk;
    };
    // Scanned in order with exact, case-sensitive comparison; the first matching name wins. "*",
    // "#", "+", "-", "." and "/" are single characters but neither letters nor digits, so they
    // only match here.
    static constexpr Row kRows[] = {
        {"Shift", VK_SHIFT},        {"Ctrl", VK_CONTROL},     {"Alt", VK_MENU},         {"Left", VK_LEFT},
        {"Right", VK_RIGHT},        {"Up", VK_UP},            {"Down", VK_DOWN},        {"Enter", VK_RETURN},
        {"Space", VK_SPACE},        {"Backspace", VK_BACK},   {"Del", VK_DELETE},       {"Insert", VK_INSERT},
        {"Home", VK_HOME},          {"End", VK_END},          {"PageDown", VK_NEXT},    {"PageUp", VK_PRIOR},
        {"Tab", VK_TAB},            {"ContextMenu", VK_APPS}, {"*", VK_MULTIPLY},       {"#", VK_F9},
        {"CALL_MAKE", VK_F3},       {"CALL_END", VK_F4},      {"SOFT_LEFT", VK_F1},     {"SOFT_RIGHT", VK_F2},
        {"VOLUME_UP", 0x75},        {"VOLUME_DOWN", 0x76},    {"+", VK_ADD},            {"-", VK_SUBTRACT},
        {".", VK_DECIMAL},          {"/", VK_DIVIDE},
    };
    // Only capital letters and digits match this way: "c" or "Esc" fall through to the table and,
    // absent there, give nothing.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return std::uint32_t(name[0]);
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return std::uint32_t(name[0]);
    // A name of any length other than one is found only by this search.
    for (const Row& row : kRows)
        if (name == row.name) return row.vk;
    return std::nullopt;
}

}  // namespace device
