/*
 * Maps the `THREADLY_DEVICE_FAULTS` environment value to a write fault, and that fault to an
 * errno.
 */
#include "device/fault_switch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace device {

WriteFault write_fault() {
    const char* value = std::getenv("THREADLY_DEVICE_FAULTS");
    // An unset, empty or unrecognised value means no fault; the match is exact and case-sensitive.
    if (!value || !*value) return WriteFault::None;
    if (std::strcmp(value, "readonly") == 0) return WriteFault::ReadOnly;
    if (std::strcmp(value, "full") == 0) return WriteFault::Full;
    return WriteFault::None;
}

int write_fault_errno() {
    switch (write_fault()) {
        case WriteFault::ReadOnly: return EROFS;
        case WriteFault::Full: return ENOSPC;
        case WriteFault::None: break;
    }
    return 0;
}

}  // namespace device
