// A switch that makes the device's storage behave as a read-only or a full file
// system would, for tests that run as root (where chmod restricts nothing):
// THREADLY_DEVICE_FAULTS=readonly or =full. Every write of the device's databases and
// files asks it; reads are untouched.
#pragma once

namespace device {

enum class WriteFault { None, ReadOnly, Full };

// Read from the environment at each call, so a test can switch it on and off.
WriteFault write_fault();

// The errno a write fails with under the switch (EROFS or ENOSPC), or 0.
int write_fault_errno();

}  // namespace device
