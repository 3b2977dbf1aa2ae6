// The phone's shell library, "aygshell.dll": menu bar, full screen, input panel,
// emergency numbers and registry notifications. The program finds these by name in
// the built-in module; the types below are what each export points at.
#pragma once

#include "device/screen/window_system.h"

#include <cstdint>
#include <map>
#include <string>

namespace device {

inline constexpr std::uint32_t SHCMBM_OVERRIDEKEY = WM_USER + 403;
inline constexpr std::uint32_t SHMBOF_NODEFAULT = 0x00000001;
inline constexpr std::uint32_t SHMBOF_NOTIFY = 0x00000002;
inline constexpr std::uint32_t SHCMBF_EMPTYBAR = 0x0001;

inline constexpr std::uint32_t SHFS_SHOWTASKBAR = 0x0001;
inline constexpr std::uint32_t SHFS_HIDETASKBAR = 0x0002;
inline constexpr std::uint32_t SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr std::uint32_t SHFS_HIDESIPBUTTON = 0x0008;
inline constexpr std::uint32_t SHFS_SHOWSTARTICON = 0x0010;
inline constexpr std::uint32_t SHFS_HIDESTARTICON = 0x0020;

inline constexpr int SIP_UP = 0;
inline constexpr int SIP_DOWN = 1;
inline constexpr std::uint32_t SIPF_ON = 0x00000001;

struct SHMenuBarInfo {
    Window parent = 0;             // hwndParent
    std::uint32_t flags = 0;       // dwFlags
    std::uint32_t resource = 0;    // nToolBarId
    Window menu_bar = 0;           // hwndMB, filled in
};

struct SipInfo {
    std::uint32_t flags = 0;       // fdwFlags: SIPF_ON while raised
    Rect visible_desktop;          // rcVisibleDesktop: the screen less bars and panel
    Rect sip_rect;                 // rcSipRect
};

using SHCreateMenuBarFn = bool (*)(SHMenuBarInfo* info);
using SHFullScreenFn = bool (*)(Window window, std::uint32_t state);
using SHSipPreferenceFn = bool (*)(Window window, int state);
// action SPI_GETSIPINFO fills info.
using SHSipInfoFn = bool (*)(std::uint32_t action, std::uint32_t param, SipInfo* info, std::uint32_t reserved);
// The emergency numbers: NUL-terminated UTF-16 strings ending with an empty one, in
// at most size bytes. Returns 0 on success.
using EmergencyNumbersFn = std::int32_t (*)(char16_t* buffer, std::uint32_t size);
// Called on a new edit control (does nothing here).
using EditControlHookFn = std::int32_t (*)(Window edit);
// Called once on the window after its menu bar exists (does nothing here).
using MenuBarHookFn = std::int32_t (*)(Window window);
// Registry notifications (device/notifications.h): root is HKEY_CURRENT_USER and the
// like (0x80000001), condition a NotificationCondition or null (any change); class,
// window and message are not used (the program is started).
using RegistryNotifyAppFn = std::int32_t (*)(std::uintptr_t root, const char16_t* key, const char16_t* value,
                                             const char16_t* name, const char16_t* application,
                                             const char16_t* klass, const char16_t* window, std::uint32_t message,
                                             std::uint32_t flags, const void* condition);
using RegistryStopNotificationFn = std::int32_t (*)(const char16_t* name);

inline constexpr std::int32_t E_NOTIMPL_RESULT = std::int32_t(0x80004001u);

// Export names: "SHCreateMenuBar", "SHFullScreen", "SHSipPreference", "SHSipInfo",
// "#128" (emergency numbers), "#9" (edit control hook), "#188" (menu bar hook),
// "RegistryNotifyApp", "RegistryStopNotification".
std::map<std::string, void*> aygshell_exports();

// The emergency numbers the device knows: the registry's list (string "Emergency"
// under HKEY_LOCAL_MACHINE\System\Phone, numbers separated by ";"), else 112 and 911.
std::u16string emergency_numbers_setting();

}  // namespace device
