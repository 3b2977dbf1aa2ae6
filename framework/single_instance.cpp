#include "device/screen/messages.h"
#include "device/screen/single_instance.h"
#include "framework/application.h"
#include "platform/log.h"
#include "platform/text.h"

#include <memory>

namespace threadly {
namespace {

// Held from the check until this instance's window exists, so that two instances
// starting together are serialised.
std::unique_ptr<device::InstanceLock> g_lock;

// A hand-over larger than this is refused: the running instance keeps a queue of them.
constexpr std::size_t kMaxCommandLine = 1 << 20;

}  // namespace

bool show_running_instance_open_bracket(const std::u16string& command_line, const std::u16string& name) {
    log() << u"Application::show_running_instance_open_bracket cmd_line=" << command_line << u"\n";
    const std::string class_name = "VeneerClass_" + to_utf8(name);
    g_lock = std::make_unique<device::InstanceLock>(class_name);
    if (!g_lock->held()) {
        log() << u"Application::show_running_instance_open_bracket mutex==0\n";
        g_lock.reset();
        return false;
    }
    const std::u16string text = command_line.empty() ? std::u16string(u"%CommandLineEmpty%") : command_line;
    if (text.size() > kMaxCommandLine) {
        log() << u"Application::show_running_instance_open_bracket command line too long "
              << static_cast<long long>(text.size()) << u"\n";
        release_single_instance_lock();
        return true;  // an instance may run; this start ends either way without a second window
    }
    const bool found = device::send_copy_data(class_name, 0, text.data(),
                                              static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
    if (found) {
        log() << u"Application::EnumProc window found hwnd=" << name << u"\n";
        release_single_instance_lock();
    }
    return found;
}

void release_single_instance_lock() { g_lock.reset(); }

}  // namespace threadly
