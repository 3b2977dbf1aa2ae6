// The input records that reach elements: key events with the program's own key
// codes, and stylus events. The shell makes them from the platform's messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace threadly {

// The program's key codes; the names are what log lines print and what "bind_key"
// attributes say.
enum KeyCode : std::uint32_t {
    KEY_NONE = 0,
    KEY_SHIFT = 1,
    KEY_CTRL = 2,
    KEY_ALT = 3,
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_ESC = 8,
    KEY_ENTER = 9,
    KEY_SPACE = 10,
    KEY_BACKSPACE = 11,
    KEY_DEL = 12,
    KEY_INSERT = 13,
    KEY_HOME = 14,
    KEY_END = 15,
    KEY_PAGE_DOWN = 16,
    KEY_PAGE_UP = 17,
    KEY_TAB = 18,
    KEY_CONTEXT_MENU = 19,
    KEY_A = 20,  // to KEY_A + 25 = "Z"
    KEY_0 = 46,  // to KEY_0 + 9 = "9"
    KEY_STAR = 56,
    KEY_HASH = 57,
    KEY_CALL_MAKE = 58,
    KEY_CALL_END = 59,
    KEY_SLIDE = 60,
    KEY_SOFT_LEFT = 61,
    KEY_SOFT_RIGHT = 62,
    KEY_VOLUME_UP = 63,
    KEY_VOLUME_DOWN = 64,
    KEY_PLUS = 65,
    KEY_MINUS = 66,
    KEY_DOT = 67,
    KEY_SLASH = 68,
};
inline constexpr std::uint32_t kKeyCodeCount = 69;

inline constexpr bool is_digit_key(std::uint32_t code) { return code >= KEY_0 && code <= KEY_0 + 9; }

// The name of a code ("Backspace", "A", "7", "SOFT_LEFT"); "None" for unknown codes.
std::u16string_view key_name(std::uint32_t code);
// The code of a name, compared exactly; KEY_NONE for an unknown name.
std::uint32_t key_code_of_name(std::u16string_view name);

struct KeyEvent {
    std::uint32_t code = KEY_NONE;
    std::uint8_t pressed = 0;  // 1 down, 0 up
    std::uint8_t first = 1;    // 0 for an auto-repeated key-down
};

struct PointerEvent {
    std::int32_t x = 0;
    std::int32_t y = 0;  // client coordinates
    std::uint32_t time = 0;  // the message time in milliseconds
    std::uint32_t reserved = 0;
    std::uint8_t down = 0;       // 1 for a press
    std::uint8_t cancelled = 0;  // a release without a button-up position
};

// Where a release without a button-up position is reported.
inline constexpr std::int32_t kNoPointerPosition = -1000000;

}  // namespace threadly
