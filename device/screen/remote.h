// The remote control: a finger, a keypad and a camera on the phone's screen for
// tests, demos and scripts. The program that shows the screen serves it on the
// "screen" socket of the device's run folder; threadly-phone is the client.
#pragma once

#include "device/screen/screen.h"

#include <string>
#include <vector>

namespace device {

// Exit statuses of the remote commands.
inline constexpr int kRemoteOk = 0;
inline constexpr int kRemoteFailed = 1;
inline constexpr int kRemoteBadInput = 2;
inline constexpr int kRemoteNoProgram = 3;
inline constexpr int kRemoteBusy = 4;

struct RemoteReply {
    int code = kRemoteFailed;
    std::string message;  // one line, for stderr
    std::string payload;  // JSON for state and dump, the frame for shot
};

// One request to the program serving the current device root's screen:
// fields = {"tap", "X", "Y"}, {"key", "VK", "down|up|both"}, {"type", TEXT}, {"shot"}, ...
// With wait, the answer comes once the program handled it, drew what it caused and
// is idle, or after 5 s (kRemoteBusy).
RemoteReply remote_request(const std::vector<std::string>& fields, bool wait);

// The frame of a shot's payload.
bool decode_shot(const std::string& payload, Frame& frame);

// Writes an RGB565 frame as an 8-bit RGB PNG.
bool write_png(const std::string& path, const Frame& frame);
// Reads a PNG written by write_png back into RGB565 (for tests and tools).
bool read_png(const std::string& path, Frame& frame);

}  // namespace device
