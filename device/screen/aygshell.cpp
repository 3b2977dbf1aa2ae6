/*
 * Serves the shell library's exports to a hosted program, which looks each one up by name, or by
 * an ordinal name such as "#128", in the map from aygshell_exports. Each entry is a plain void*
 * converted from a function with the exact pointer type declared in the header. Most exports check
 * their arguments, then forward to the screen layer (menu bar, task bar, input button, input
 * panel) or to the notification registry. The registry itself is read only for the emergency
 * number list, and the two hook exports do nothing and return 0.
 */
#include "device/screen/aygshell.h"

#include "device/notifications.h"
#include "device/registry_db.h"
#include "device/screen/screen.h"

#include <cstring>

namespace device {
namespace {

bool create_menu_bar_export(SHMenuBarInfo* info) {
    // Fails on a null info or a parent that is not a live window; success means a nonzero menu bar
    // handle was stored back into info.
    if (!info || !is_window(info->parent)) return false;
    info->menu_bar = create_menu_bar(info->parent);
    return info->menu_bar != 0;
}

bool full_screen_export(Window window, std::uint32_t state) {
    if (!is_window(window)) return false;
    // Hide is applied before show, so a state with both task bar bits set leaves the bar shown,
    // and likewise for the input button; the start icon bits have no effect here.
    if (state & SHFS_HIDETASKBAR) set_task_bar_shown(false);
    if (state & SHFS_SHOWTASKBAR) set_task_bar_shown(true);
    if (state & SHFS_HIDESIPBUTTON) set_input_button_shown(false);
    if (state & SHFS_SHOWSIPBUTTON) set_input_button_shown(true);
    return true;
}

bool sip_preference_export(Window window, int state) {
    if (!is_window(window)) return false;
    // Only SIP_UP and SIP_DOWN are accepted; any other state returns false and leaves the panel as
    // it was.
    if (state == SIP_UP) set_input_panel(true);
    else if (state == SIP_DOWN) set_input_panel(false);
    else return false;
    return true;
}

bool sip_info_export(std::uint32_t action, std::uint32_t, SipInfo* info, std::uint32_t) {
    // param and reserved are ignored, and only the get action is served.
    if (action != SPI_GETSIPINFO || !info) return false;
    // All three fields come from one snapshot of the screen state, so they agree with each other.
    const ScreenState s = screen_state();
    info->flags = s.input_panel ? SIPF_ON : 0;
    info->visible_desktop = s.work_area;
    info->sip_rect = s.input_panel_rect;
    return true;
}

std::int32_t emergency_numbers_export(char16_t* buffer, std::uint32_t size) {
    // size is in bytes, so an odd count rounds down: a size of 7 allows 3 units.
    const std::size_t units = size / 2;
    if (!buffer || units == 0) return -1;
    std::u16string list;
    const std::u16string setting = emergency_numbers_setting();
    std::size_t start = 0;
    // The <= lets the piece after the last ';' be taken, and empty pieces are skipped: "112;;911"
    // becomes "112\0911\0", 8 units, before the final terminator.
    while (start <= setting.size()) {
        std::size_t end = setting.find(u';', start);
        if (end == std::u16string::npos) end = setting.size();
        if (end > start) list += setting.substr(start, end - start) + u'\0';
        start = end + 1;
    }
    // The extra NUL ends the list, so an empty setting still yields one unit.
    list += u'\0';
    // The whole list, terminator included, must fit; otherwise nothing is written and -1 is
    // returned.
    if (list.size() > units) return -1;
    std::memcpy(buffer, list.data(), list.size() * 2);
    return 0;
}

std::int32_t edit_hook_export(Window) { return 0; }
std::int32_t menu_bar_hook_export(Window) { return 0; }

// The HKEY_ roots the platform passes, as the registry's hives.
bool hive_of(std::uintptr_t root, Hive& hive) {
    // Only the four predefined roots are accepted; any other handle fails.
    switch (root) {
        case 0x80000000u: hive = Hive::ClassesRoot; return true;
        case 0x80000001u: hive = Hive::CurrentUser; return true;
        case 0x80000002u: hive = Hive::LocalMachine; return true;
        case 0x80000003u: hive = Hive::Users; return true;
        default: return false;
    }
}

std::int32_t registry_notify_app_export(std::uintptr_t root, const char16_t* key, const char16_t* value,
                                        const char16_t* name, const char16_t* application, const char16_t*,
                                        const char16_t*, std::uint32_t, std::uint32_t flags, const void* condition) {
    NotifyRegistration r;
    // Nothing is registered when an argument is missing; class, window and message are dropped.
    if (!hive_of(root, r.hive) || !key || !value || !name || !application) return kNotifyInvalidArgument;
    r.key = key;
    r.value = value;
    r.name = name;
    r.application = application;
    r.flags = flags;
    // A null condition leaves the registration's default condition.
    if (condition) r.condition = *static_cast<const NotificationCondition*>(condition);
    return register_notification(r);
}

std::int32_t registry_stop_notification_export(const char16_t* name) {
    return name ? remove_notification(name) : kNotifyInvalidArgument;
}

template <typename F>
void* as_export(F f) {
    // Callers must convert the pointer back to the same function type before calling it.
    return reinterpret_cast<void*>(f);
}

}  // namespace

std::u16string emergency_numbers_setting() {
    RegistryValue v;
    // Only a string value counts; a missing or DWORD value falls back to the default list.
    if (registry_read(Hive::LocalMachine, u"System\\Phone", u"Emergency", v) && v.type == ValueType::String)
        return v.text;
    return u"112;911";
}

std::map<std::string, void*> aygshell_exports() {
    // The static_casts pin each function to its declared pointer type, so a signature mismatch
    // fails to compile.
    return {
        {"SHCreateMenuBar", as_export(static_cast<SHCreateMenuBarFn>(create_menu_bar_export))},
        {"SHFullScreen", as_export(static_cast<SHFullScreenFn>(full_screen_export))},
        {"SHSipPreference", as_export(static_cast<SHSipPreferenceFn>(sip_preference_export))},
        {"SHSipInfo", as_export(static_cast<SHSipInfoFn>(sip_info_export))},
        {"#128", as_export(static_cast<EmergencyNumbersFn>(emergency_numbers_export))},
        {"#9", as_export(static_cast<EditControlHookFn>(edit_hook_export))},
        {"#188", as_export(static_cast<MenuBarHookFn>(menu_bar_hook_export))},
        {"RegistryNotifyApp", as_export(static_cast<RegistryNotifyAppFn>(registry_notify_app_export))},
        {"RegistryStopNotification", as_export(static_cast<RegistryStopNotificationFn>(registry_stop_notification_export))},
    };
}

}  // namespace device
