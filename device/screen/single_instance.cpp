/*
 * Keeps one instance of the program per device root and hands a second start's data to the running
 * one. A flock on a per-class lock file in the owner-only run folder blocks later starts until it
 * is released. The running instance listens on a Unix socket at socket_path. send_copy_data
 * connects there, writes a header, a 64-bit data word, a 32-bit size and the bytes, then waits for
 * an 8-byte answer. SocketServer accepts one client at a time on its own thread, and
 * serve_hand_over checks the peer, reads the request, runs WM_COPYDATA on the UI thread and writes
 * the result back.
 */
#include "device/screen/single_instance.h"

#include "device/device_root.h"
#include "device/notifications.h"
#include "device/screen/internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace device {
namespace {

// Guards g_check, since set_peer_check and the server threads calling peer_allowed can run at the
// same time.
std::mutex g_check_lock;
// Empty until set_peer_check is called; while empty, peer_allowed falls back to comparing the
// peer's uid with our effective uid.
PeerCheck g_check;

// A folder that only this user can enter: created 0700, or an existing one that is a
// real folder owned by us (its mode is then made 0700). Without create, only an
// existing folder that is already so counts: clients never make anything.
bool owner_only_folder(const std::string& path, bool create) {
    // EEXIST is not an error here: an existing path goes on to the same lstat checks as a fresh
    // one.
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "run folder: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // lstat, not stat, so a symbolic link at the path is seen as a link and refused by the S_ISDIR
    // test rather than followed.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        std::fprintf(stderr, "run folder: %s is not a folder of this user; not used\n", path.c_str());
        return false;
    }
    // A folder already at 0700 passes even for clients. One with wider bits is tightened only when
    // create is set, so a client never changes anything.
    if ((st.st_mode & 0777) == 0700) return true;
    return create && chmod(path.c_str(), 0700) == 0;
}

// Gives the 64-bit hash as 16 lowercase hex digits, which turns any name or the device root into a
// fixed-length file name.
std::string hex_hash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string safe_name(const std::string& name) {
    // A name of up to 64 letters, digits, '.', '_' or '-' that does not start with '.' is kept as
    // it is. For example, "My App" has a space and becomes "h" plus its 16-digit hash, which also
    // keeps '/' and ".." out of paths.
    bool plain = !name.empty() && name.size() <= 64 && name[0] != '.';
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) plain = false;
    return plain ? name : "h" + hex_hash(name);
}

bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Rejects a path that would not fit together with its terminating zero; the memset above
    // supplies that zero.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a peer that closed early fail the send instead of raising SIGPIPE.
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        // An interrupted send is retried, and a partial send advances the pointer; zero or any
        // other negative result ends with false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        // A return of zero means the peer closed before size bytes arrived, which counts as
        // failure.
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Bounds each blocking send or recv on the socket to the given seconds, so a silent peer makes
// read_all or write_all fail instead of hanging. setsockopt errors are ignored.
void set_timeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The first four bytes of every hand-over request; the server drops a connection whose header
// differs.
constexpr char kMagic[4] = {'T', 'C', 'D', '1'};
// A 1 MiB cap on the payload, checked by the sender and again by the server before it allocates.
constexpr std::uint32_t kMaxCopyData = 1u << 20;

}  // namespace

std::string run_folder(bool create) {
    const std::string path = root() + "/run";
    // The device root is created with 0755, and only when create is set; only its run subfolder
    // has to be owner-only.
    if (create && mkdir(root().c_str(), 0755) != 0 && errno != EEXIST) return {};
    return owner_only_folder(path, create) ? path : std::string();
}

std::string socket_path(const std::string& name, bool create) {
    const std::string file = safe_name(name) + ".sock";
    const std::string folder = run_folder(create);
    if (folder.empty()) return {};  // something is wrong with the device root: no socket at all
    // sun_path must hold the path plus its terminating zero, so a path exactly as long as sun_path
    // is already too long.
    if (folder.size() + 1 + file.size() < sizeof(sockaddr_un::sun_path)) return folder + "/" + file;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is set, is absolute and names an existing folder;
    // otherwise /tmp is used.
    std::string base = runtime && *runtime == '/' ? runtime : "/tmp";
    struct stat st {};
    if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) base = "/tmp";
    // The folder name carries the effective uid and a hash of the device root, so two device roots
    // of one user get two folders and two users never share one.
    const std::string dir = base + "/threadly-" + std::to_string(geteuid()) + "-" + hex_hash(root());
    const std::string path = dir + "/" + file;
    // The fallback folder must also pass the owner-only check and its path must fit in sun_path;
    // otherwise there is no socket path at all.
    if (path.size() >= sizeof(sockaddr_un::sun_path) || !owner_only_folder(dir, create)) return {};
    return path;
}

// If the run folder is missing or the file cannot be opened or locked, fd_ stays at -1 and held()
// reports false; the constructor does not throw.
InstanceLock::InstanceLock(const std::string& class_name) {
    const std::string folder = run_folder();
    if (folder.empty()) return;
    const std::string path = folder + "/" + safe_name(class_name) + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps the lock descriptor
    // out of programs started with exec.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        std::fprintf(stderr, "single instance: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    // Blocks until any other holder lets go. The kernel drops the lock when the holder's file is
    // closed, and that includes process exit.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        close(fd_);
        fd_ = -1;
        return;
    }
}

InstanceLock::~InstanceLock() { release(); }

// A second call does nothing, including the destructor's call after an explicit release, because
// fd_ is reset to -1.
void InstanceLock::release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

// Replaces the check under g_check_lock; an empty function brings back the same-user default in
// peer_allowed.
void set_peer_check(PeerCheck check) {
    std::lock_guard guard(g_check_lock);
    g_check = std::move(check);
}

// SO_PEERCRED gives the uid and pid of the connecting process; if they cannot be read, the peer is
// refused.
bool peer_allowed(int fd, const char* what) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        std::fprintf(stderr, "%s: cannot tell who connected; refused\n", what);
        return false;
    }
    bool allowed;
    {
        std::lock_guard guard(g_check_lock);
        // The check runs while the lock is held, so a set_peer_check made during it waits until it
        // returns.
        allowed = g_check ? g_check(cred.uid, cred.pid) : cred.uid == geteuid();
    }
    if (!allowed)
        std::fprintf(stderr, "%s: refused a connection from user %u (process %d)\n", what, unsigned(cred.uid),
                     int(cred.pid));
    return allowed;
}

// A blocking connect whose descriptor the caller owns; a missing socket, or one nobody listens on,
// gives -1.
int connect_to(const std::string& path) {
    sockaddr_un address;
    if (!fill_address(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int listen_at(const std::string& path) {
    sockaddr_un address;
    if (!fill_address(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // At most two binds; the second comes only after a stale socket file was removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            chmod(path.c_str(), 0600);
            // Allows a backlog of 8 pending connections; if listen fails, the function gives -1
            // without trying again.
            if (listen(fd, 8) == 0) return fd;
            break;
        }
        // Only EADDRINUSE on the first attempt earns a retry; any other bind error, or a second
        // failure, gives up.
        if (errno != EADDRINUSE || attempt > 0) break;
        // Someone's socket is there: a live one stays, one left by a dead process goes.
        const int probe = connect_to(path);
        if (probe >= 0) {
            close(probe);
            std::fprintf(stderr, "socket %s is served by another process\n", path.c_str());
            break;
        }
        struct stat st {};
        // Only a socket file is unlinked. A regular file or link at the path is left alone, and
        // the function gives up.
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0) break;
    }
    close(fd);
    return -1;
}

bool send_copy_data(const std::string& class_name, std::uintptr_t data, const void* bytes, std::uint32_t size) {
    // A non-zero size with no bytes, or a payload above kMaxCopyData, is refused before
    // connecting.
    if (size > kMaxCopyData || (size && !bytes)) return false;
    // create is false, so a sender only looks for an existing run folder and never makes one.
    const int fd = connect_to(socket_path(class_name, false));
    if (fd < 0) return false;
    // 30 seconds per send or receive bounds the wait for the running window to handle the message.
    set_timeouts(fd, 30);
    const std::uint64_t data64 = data;
    // The request is the magic, then data widened to 8 bytes, then size as 4 bytes, then the
    // bytes, all in host byte order.
    bool ok = write_all(fd, kMagic, 4) && write_all(fd, &data64, 8) && write_all(fd, &size, 4) &&
              (size == 0 || write_all(fd, bytes, size));
    std::int64_t result = 0;
    // The 8-byte result is read but discarded; success means only that an answer arrived.
    ok = ok && read_all(fd, &result, 8);
    close(fd);
    return ok;
}

namespace detail {

SocketServer::SocketServer(int fd, std::string path, Serve serve)
    : fd_(fd), path_(std::move(path)), serve_(std::move(serve)) {
    // If the pipe cannot be made, both ends are -1 and run polls only the listening socket,
    // noticing stopping_ through its one-second timeout.
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // The thread starts here, after fd_, path_ and serve_ are initialised, so run sees them set.
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set before the wake byte so run sees it once poll returns. join comes before close
// so the thread never polls a closed descriptor.
SocketServer::~SocketServer() {
    stopping_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    thread_.join();
    close(fd_);
    // Removing the socket file lets the next instance bind without the stale-socket probe in
    // listen_at.
    unlink(path_.c_str());
    if (wake_[0] >= 0) close(wake_[0]), close(wake_[1]);
}

void SocketServer::run() {
    while (!stopping_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A timeout, an error or a wake-up without a pending connection loops back to check
        // stopping_ again.
        if (poll(fds, wake_[0] >= 0 ? 2 : 1, 1000) <= 0 || !(fds[0].revents & POLLIN)) continue;
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Clients are served one at a time on this thread. serve_ gets stopping_ so a long wait
        // can end at shutdown, and the client descriptor is closed here afterwards.
        serve_(client, stopping_);
        close(client);
    }
}

bool read_exactly(int fd, void* data, std::size_t size) { return read_all(fd, data, size); }
bool write_exactly(int fd, const void* data, std::size_t size) { return write_all(fd, data, size); }
void set_socket_timeouts(int fd, int seconds) { set_timeouts(fd, seconds); }

namespace {

// A hand-over for the shown window, sent to it on the UI thread.
void serve_hand_over(int client, const std::atomic<bool>& stopping, Window window) {
    // Five seconds per read or write, so a client that sends only part of a request holds the only
    // server thread for a bounded time.
    set_timeouts(client, 5);
    if (!peer_allowed(client, "single instance")) return;
    char magic[4];
    std::uint64_t data = 0;
    std::uint32_t size = 0;
    // A short read, a wrong header or an oversized payload drops the connection without an answer,
    // so the sender's read fails.
    if (!read_all(client, magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !read_all(client, &data, 8) ||
        !read_all(client, &size, 4) || size > kMaxCopyData)
        return;
    // Shared so the posted closure keeps the bytes alive after this function returns.
    auto bytes = std::make_shared<std::vector<char>>(size);
    if (size && !read_all(client, bytes->data(), size)) return;
    // The data and the answer live in the closure, so a server that stops before the
    // UI thread gets to it leaves nothing dangling.
    struct Call {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::int64_t result = 0;
    };
    auto call = std::make_shared<Call>();
    auto finish = [call](std::int64_t result) {
        std::lock_guard guard(call->lock);
        call->finished = true;
        call->result = result;
        call->done.notify_all();
    };
    // The first closure runs WM_COPYDATA on the UI thread and finishes the call with the window
    // procedure's result. The second finishes it with 0. Either one ends the wait below.
    const bool queued = post_internal(
        [window, data, bytes, finish] {
            CopyDataStruct cds{std::uintptr_t(data), std::uint32_t(bytes->size()), bytes->data()};
            Core* c = core();
            // Without a core, the result is 0.
            finish(c ? call_proc(*c, window, WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&cds)) : 0);
        },
        [finish] { finish(0); }, true);
    // If the call is not queued, no answer is written and the sender's read fails.
    if (!queued) return;
    std::unique_lock guard(call->lock);
    while (!call->finished && !stopping) call->done.wait_for(guard, std::chrono::milliseconds(100));
    // On shutdown before the call finishes, nothing is written. The closure still holds call and
    // bytes, so a later finish touches no freed memory.
    if (!call->finished) return;
    const std::int64_t result = call->result;
    guard.unlock();
    write_all(client, &result, 8);
}

}  // namespace

// Binds the hand-over handler to one window; the accept loop and cleanup belong to SocketServer.
class InstanceServer : public SocketServer {
public:
    InstanceServer(int fd, std::string path, Window window)
        : SocketServer(fd, std::move(path), [window](int client, const std::atomic<bool>& stopping) {
              serve_hand_over(client, stopping, window);
          }) {}
};

// An empty class name or an unusable socket gives nullptr, and the program then runs without
// taking hand-overs.
std::shared_ptr<InstanceServer> start_instance_server(const std::string& class_name, Window window) {
    if (class_name.empty()) return nullptr;
    const std::string path = socket_path(class_name);
    const int fd = path.empty() ? -1 : listen_at(path);
    if (fd < 0) {
        std::fprintf(stderr, "single instance: no hand-over socket for %s\n", class_name.c_str());
        return nullptr;
    }
    notification_start_came_up();  // a later notification hands over to this instance
    return std::make_shared<InstanceServer>(fd, path, window);
}

// When this is the last reference, the reset runs SocketServer's destructor, which stops the
// thread, closes the socket and unlinks its file.
void stop_instance_server(std::shared_ptr<InstanceServer>& server) { server.reset(); }

}  // namespace detail
}  // namespace device
