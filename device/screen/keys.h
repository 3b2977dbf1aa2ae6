// The phone's keys: host keys as virtual keys, and key names as the program's key
// table prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace device {

// The virtual key of a host key (an SDL key code), 0 for a key the phone has not.
// F1/F2 are the soft keys, F3 talk, F4 end, F6/F7 volume, F8 star, F9 hash.
std::uint32_t virtual_key_of_host(std::int32_t sdl_keycode);

// The first virtual key of a key name of the program's key table ("Backspace" is
// VK_BACK, "*" VK_MULTIPLY, "SOFT_LEFT" VK_F1); nothing for names no key produces
// ("Esc", "SLIDE", "None") or unknown names. Names compare exactly.
std::optional<std::uint32_t> virtual_key_of_name(const std::string& name);

}  // namespace device
