#include "platform/app_notification.h"

#include "device/notifications.h"
#include "device/screen/aygshell.h"
#include "platform/log.h"
#include "platform/programs.h"

#include <cstdio>

namespace threadly {
namespace {

constexpr std::uintptr_t kCurrentUserRoot = 0x80000001u;  // HKEY_CURRENT_USER
constexpr std::uint32_t kNoNameOnCommandLine = 1;          // RNAF_NONAMEONCMDLINE
constexpr std::int32_t kAlreadyRegistered = std::int32_t(0x800704DAu);

// The library is looked up once; the phone's built-in modules stay for the process.
ModuleHandle shell_library() {
    static const ModuleHandle module = load_library(u"aygshell.dll");
    return module;
}

std::u16string hex(std::int32_t result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    std::u16string out;
    for (const char* c = text; *c; ++c) out += static_cast<char16_t>(*c);
    return out;
}

}  // namespace

bool set_app_notification(const std::u16string& name, const std::u16string& program) {
    const auto notify = reinterpret_cast<device::RegistryNotifyAppFn>(get_proc_address(shell_library(), "RegistryNotifyApp"));
    if (!notify) {
        log() << u"set_app_notification: no RegistryNotifyApp\n";
        return false;
    }
    // The unread count is not 0 (comparison "not equal", all bits, target 0).
    const device::NotificationCondition condition{device::kCompareNotEqual, 0xFFFFFFFFu, 0};
    const std::int32_t result = notify(kCurrentUserRoot, kUnreadCountKey, u"Count", name.c_str(), program.c_str(),
                                       nullptr, nullptr, 0, kNoNameOnCommandLine, &condition);
    log() << u"set_app_notification result=" << hex(result) << u"\n";
    return result == 0 || result == kAlreadyRegistered;
}

bool stop_app_notification(const std::u16string& name) {
    const auto stop =
        reinterpret_cast<device::RegistryStopNotificationFn>(get_proc_address(shell_library(), "RegistryStopNotification"));
    if (!stop) {
        log() << u"stop_app_notification: no RegistryStopNotification\n";
        return false;
    }
    const std::int32_t result = stop(name.c_str());
    log() << u"stop_app_notification result=" << hex(result) << u"\n";
    return true;
}

}  // namespace threadly
