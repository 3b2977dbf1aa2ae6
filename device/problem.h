// Why the last storage call of this thread failed, in words a person can act on
// ("/root/phone/messages.db: file is not a database"). Device calls that fail set it;
// the phone's command-line tools print it in their one-line error.
#pragma once

#include <string>

namespace device {

void set_problem(std::string text);
// The text of the last failure, or empty when none was recorded since clear_problem.
const std::string& last_problem();
void clear_problem();

}  // namespace device
