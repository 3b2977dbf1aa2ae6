// One program instance per device: the lock file stands for the named mutex, and a
// Unix domain socket named by the window class carries a second start's command line
// to the running instance's window as WM_COPYDATA. Both live in the device root's run
// folder, which only its owner can enter, so two phones never reach each other.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace device {

// "<root>/run", owner-only; empty (and one line on stderr) when it cannot be made safe
// (not a folder, someone else's, a symbolic link). Only with create is anything made;
// a client asking where to connect leaves a phone that has none as it is.
std::string run_folder(bool create = true);

// Where the socket of that name lives: in the run folder, or, when that path is too
// long for a socket, in an owner-only folder under $XDG_RUNTIME_DIR (else /tmp) named
// from a hash of the device root. Empty when no safe place exists. Names other than
// letters, digits, "._-" are hashed.
std::string socket_path(const std::string& name, bool create = true);

// The named mutex of a window class: waits without limit until this process holds it.
class InstanceLock {
public:
    explicit InstanceLock(const std::string& class_name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

// Sends WM_COPYDATA to the running instance's window of that class and waits until it
// was handled. False when no instance runs (a socket left by a dead one counts as
// none) or it refused us.
bool send_copy_data(const std::string& class_name, std::uintptr_t data, const void* bytes, std::uint32_t size);

// Who may connect to this process's sockets (the hand-over and the remote control).
// The default lets in only processes of this process's own user.
using PeerCheck = std::function<bool(uid_t uid, pid_t pid)>;
void set_peer_check(PeerCheck check);  // empty restores the default
// Checks a connected socket's peer; a refusal is logged on stderr.
bool peer_allowed(int fd, const char* what);

// Opens a listening socket at the path, removing a socket left there by a process that
// is gone; -1 when a live process serves it or it cannot be made.
int listen_at(const std::string& path);
// Connects to the socket at the path; -1 when nobody serves it.
int connect_to(const std::string& path);

}  // namespace device
