// threadly-engine: the chat engine without screens. It reads the phone's store the way
// the program does and prints what the program would show.
#include "device/device_root.h"
#include "tools/common/command_line.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --root DIR anywhere before the command words picks the device root.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--root") {
            device::set_root(args[i + 1]);
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            break;
        }
    }
    return tools::dispatch("threadly-engine", std::move(args));
}
