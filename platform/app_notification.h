// The unread-SMS notification that starts the program: registered with the phone's
// shell library ("aygshell.dll", RegistryNotifyApp and RegistryStopNotification,
// looked up by name), kept by the phone beyond the program's life.
#pragma once

#include <string>

namespace threadly {

// The notification's name, and what it watches: "Count" under this key of
// HKEY_CURRENT_USER, the phone's number of unread SMS.
inline constexpr char16_t kMessageNotificationName[] = u"Orvano.Threadly.message";
inline constexpr char16_t kUnreadCountKey[] = u"System\\State\\Messages\\SMS\\Unread";

// Registers the program text (a quoted path, a blank and its arguments) to be started
// when the unread count is not 0. True when registered now or before; false (and a
// log line) when the phone has no such function or refused.
bool set_app_notification(const std::u16string& name, const std::u16string& program);
// Removes the registration; true when the phone has the function.
bool stop_app_notification(const std::u16string& name);

}  // namespace threadly
