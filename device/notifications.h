// Registry notifications that start a program: the registrations the shell library's
// RegistryNotifyApp makes live in the registry ("System\Notifications\<name>" under
// HKEY_LOCAL_MACHINE), so they outlive the program that made them. A write that
// raises a watched DWORD so that its condition holds starts the registered program,
// detached, from the process that wrote, with the device root and display settings of
// the process that registered.
#pragma once

#include "device/registry_db.h"

#include <cstdint>
#include <optional>
#include <string>

namespace device {

inline constexpr char16_t kNotificationsKey[] = u"System\\Notifications";

// The platform's comparison types of a notification condition.
enum NotificationCompare : std::uint32_t {
    kCompareAnyChange = 0,
    kCompareEqual = 1,
    kCompareNotEqual = 2,
    kCompareGreater = 3,
    kCompareGreaterOrEqual = 4,
    kCompareLess = 5,
    kCompareLessOrEqual = 6,
};

// The condition as the caller passes it (DWORD targets only).
struct NotificationCondition {
    std::uint32_t compare = kCompareAnyChange;
    std::uint32_t mask = 0xFFFFFFFFu;
    std::uint32_t target = 0;
};

// Flag: the notification name is not added to the started program's command line.
inline constexpr std::uint32_t kNoNameOnCommandLine = 1;

inline constexpr std::int32_t kNotifyOk = 0;
inline constexpr std::int32_t kNotifyAlreadyExists = std::int32_t(0x800704DAu);
inline constexpr std::int32_t kNotifyInvalidArgument = std::int32_t(0x80070057u);
inline constexpr std::int32_t kNotifyNotFound = std::int32_t(0x80070002u);
inline constexpr std::int32_t kNotifyFailed = std::int32_t(0x80004005u);

struct NotifyRegistration {
    Hive hive = Hive::CurrentUser;
    std::u16string key;
    std::u16string value;
    std::u16string name;
    std::u16string application;  // the program text: quoted path, then its arguments
    std::uint32_t flags = 0;
    NotificationCondition condition;
};

// Keeps the registration; kNotifyAlreadyExists (and nothing changed) when the name is
// registered already.
std::int32_t register_notification(const NotifyRegistration& registration);
// kNotifyNotFound when no registration has that name.
std::int32_t remove_notification(const std::u16string& name);
bool notification_exists(const std::u16string& name);

// Called by the registry after a committed DWORD write (old: absent before).
void on_dword_written(Hive hive, const std::u16string& key, const std::u16string& name,
                      std::optional<std::uint32_t> old_value, std::uint32_t new_value);

// A program started by a notification has come up (its instance serves hand-overs):
// further changes start it again rather than waiting for it.
void notification_start_came_up();

}  // namespace device
