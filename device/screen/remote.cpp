/*
 * Runs remote control of the screen over a Unix socket and gives clients the matching request and
 * image helpers. A server thread reads one framed command, posts it to the UI thread, where act()
 * checks it against the screen and makes input events; the two threads meet only through a shared
 * RemoteCall, whose acted and finished flags are guarded by its own mutex. With "wait", a second
 * posted item parks the call in c.remote_calls behind the command's events, and remote_idle()
 * answers it once the inspector is not busy. remote_request is the client end of this framing, and
 * the PNG functions convert RGB565 frames to and from files.
 */
#include "device/screen/remote.h"

#include "device/screen/internal.h"
#include "device/screen/single_instance.h"
#include "device/utf.h"

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace device {
namespace detail {

// One remote command between the server thread and the UI thread.
struct RemoteCall {
    // Selects which payload complete() builds when the call is answered; Nothing answers with an
    // empty payload.
    enum class Want { Nothing, Shot, State, Dump };
    std::mutex lock;
    std::condition_variable changed;
    bool acted = false;     // the UI thread took the command
    bool finished = false;  // the reply is ready
    RemoteReply reply;
    Want want = Want::Nothing;
    // A drag's moves, made by the server thread at their pace.
    bool drag = false;
    // Filled by act() after it has pressed at the start point, so the server thread can make the
    // moves and the release afterwards.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, ms = 0;

    // Only the first finish counts; a later one, such as abandon after a normal reply, does
    // nothing. Setting acted as well wakes a server thread still waiting for the command to be
    // taken.
    void finish(int code, std::string message, std::string payload = {}) {
        std::lock_guard guard(lock);
        if (finished) return;
        finished = acted = true;
        reply = RemoteReply{code, std::move(message), std::move(payload)};
        changed.notify_all();
    }
    // Used when the reply must wait: the events were made, and the server thread may go on to
    // queue the item behind them.
    void mark_acted() {
        std::lock_guard guard(lock);
        acted = true;
        changed.notify_all();
    }
};

namespace {

// A request holds at most 16 fields, the wait/nowait mode included, each at most 1 MiB (1u << 20
// bytes).
constexpr std::size_t kMaxFields = 16;
constexpr std::uint32_t kMaxField = 1u << 20;
// How long the server thread waits at each stage before answering busy.
constexpr auto kBusyAfter = std::chrono::seconds(5);

// A 4-byte length in host byte order, then the bytes; an empty string writes only the length.
bool write_string(int fd, const std::string& s) {
    const std::uint32_t n = std::uint32_t(s.size());
    return write_exactly(fd, &n, 4) && (n == 0 || write_exactly(fd, s.data(), n));
}

// The length is checked against limit before the resize, so an oversized prefix allocates nothing;
// a short read gives false.
bool read_string(int fd, std::string& s, std::uint32_t limit) {
    std::uint32_t n = 0;
    if (!read_exactly(fd, &n, 4) || n > limit) return false;
    s.resize(n);
    return n == 0 || read_exactly(fd, s.data(), n);
}

std::string json_text(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else out += char(c);
    }
    return out + "\"";
}

// The edit control whose text the state reports: the focused one, else a shown one.
Control* current_edit(Core& c) {
    // The focused window wins whether or not it is visible. The fallback scans std::map in
    // ascending Window id order, so the lowest-numbered visible edit is reported.
    if (WindowRec* f = find(c, c.focus); f && f->control && f->control->is_edit()) return f->control.get();
    for (auto& [id, w] : c.windows)
        if (w->visible && w->control && w->control->is_edit()) return w->control.get();
    return nullptr;
}

std::string state_json(Core& c) {
    WindowRec* main = find(c, c.main);
    Control* edit = current_edit(c);
    std::string json = "{\"running\": true, \"pid\": " + std::to_string(getpid());
    json += ", \"active\": " + std::string(c.active ? "true" : "false");
    // Without a main window, minimized reports false and title an empty string.
    json += ", \"minimized\": " + std::string(main && main->minimized ? "true" : "false");
    json += ", \"title\": " + json_text(main ? to_utf8(main->title) : std::string());
    json += ", \"edit\": {\"present\": " + std::string(edit ? "true" : "false") +
            ", \"text\": " + json_text(edit ? to_utf8(edit->shown_text()) : std::string()) + "}";
    json += ", \"input_panel\": " + std::string(c.panel_up ? "true" : "false");
    json += ", \"width\": " + std::to_string(c.width) + ", \"height\": " + std::to_string(c.height);
    json += ", \"dpi\": " + std::to_string(c.settings.dpi) + ", \"orientation\": " + std::to_string(c.settings.orientation);
    json += ", \"zoom\": " + std::to_string(c.zoom) + "}";
    return json;
}

// Width and height as 4-byte host-order integers, then 2 bytes per RGB565 pixel: 240 × 320 gives 8
// + 153600 bytes, the exact size decode_shot checks.
std::string shot_payload() {
    const Frame frame = screen_shot();
    std::string out(8 + frame.pixels.size() * 2, '\0');
    const std::uint32_t w = std::uint32_t(frame.width), h = std::uint32_t(frame.height);
    std::memcpy(out.data(), &w, 4);
    std::memcpy(out.data() + 4, &h, 4);
    if (!frame.pixels.empty()) std::memcpy(out.data() + 8, frame.pixels.data(), frame.pixels.size() * 2);
    return out;
}

void complete(Core& c, RemoteCall& call) {
    switch (call.want) {
    case RemoteCall::Want::Shot: call.finish(kRemoteOk, "", shot_payload()); break;
    case RemoteCall::Want::State: call.finish(kRemoteOk, "", state_json(c)); break;
    case RemoteCall::Want::Dump:
        // With no inspector the dump is an empty form list.
        call.finish(kRemoteOk, "", c.inspector ? c.inspector->dump_json() : std::string("{\"forms\": []}"));
        break;
    case RemoteCall::Want::Nothing: call.finish(kRemoteOk, ""); break;
    }
}

// At most 9 characters keeps the value below 10^9, so std::stoi cannot overflow. One leading minus
// is allowed; "-" alone, "+5" and " 5" are rejected.
bool parse_int(const std::string& text, int& out) {
    if (text.empty() || text.size() > 9) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    out = std::stoi(text);
    return true;
}

// Runs on the UI thread: checks the command against the screen and makes the events.
void act(Core& c, RemoteCall& call, const std::vector<std::string>& f, bool wait) {
    const std::string& command = f.empty() ? std::string() : f[0];
    // Reads fields at and at + 1; on failure it finishes the call with the reason and returns
    // false, so the caller only has to return.
    auto point = [&](std::size_t at, int& x, int& y) {
        if (f.size() < at + 2 || !parse_int(f[at], x) || !parse_int(f[at + 1], y)) {
            call.finish(kRemoteBadInput, command + ": needs X Y as whole numbers");
            return false;
        }
        // Bounds are the shown screen size: on a 240-wide screen x may be 0 to 239.
        if (x < 0 || y < 0 || x >= c.width || y >= c.height) {
            call.finish(kRemoteBadInput, command + ": " + std::to_string(x) + "," + std::to_string(y) + " is off the " +
                                             std::to_string(c.width) + "x" + std::to_string(c.height) + " screen");
            return false;
        }
        return true;
    };
    int x = 0, y = 0;
    if (command == "ping") {
        call.finish(kRemoteOk, "");
        return;
    } else if (command == "tap" || command == "press" || command == "move") {
        if (!point(1, x, y)) return;
        if (command == "move") input_pointer(PointerAction::Move, x, y);
        else input_pointer(PointerAction::Down, x, y);
        if (command == "tap") input_pointer(PointerAction::Up, x, y);
        c.remote_x = x, c.remote_y = y;
    } else if (command == "release") {
        // Lifts where the last tap, press, move or drag left the remote finger.
        input_pointer(PointerAction::Up, c.remote_x, c.remote_y);
    } else if (command == "drag") {
        int x2 = 0, y2 = 0, ms = 0;
        if (!point(1, x, y) || !point(3, x2, y2)) return;
        if (f.size() < 6 || !parse_int(f[5], ms) || ms < 0 || ms > 60000) {
            call.finish(kRemoteBadInput, "drag: --ms must be 0 to 60000");
            return;
        }
        // Only the press is made here; the server thread makes the moves and the release once the
        // call counts as acted.
        input_pointer(PointerAction::Down, x, y);
        call.drag = true;
        call.x1 = x, call.y1 = y, call.x2 = x2, call.y2 = y2, call.ms = ms;
        c.remote_x = x2, c.remote_y = y2;
    } else if (command == "key") {
        int vk = 0;
        // "both" sends a down and then an up.
        if (f.size() < 3 || !parse_int(f[1], vk) || vk < 1 || vk > 254 ||
            (f[2] != "down" && f[2] != "up" && f[2] != "both")) {
            call.finish(kRemoteBadInput, "key: needs a virtual key 1 to 254");
            return;
        }
        if (f[2] != "up") input_key(std::uint32_t(vk), true);
        if (f[2] != "down") input_key(std::uint32_t(vk), false);
    } else if (command == "type") {
        if (f.size() < 2) {
            call.finish(kRemoteBadInput, "type: needs a text");
            return;
        }
        input_text(f[1]);
    } else if (command == "home") {
        go_home();
    } else if (command == "rotate") {
        int degrees = -1;
        // Only 0, 90, 180 and 270 pass: 45 fails the modulo test, -90 and 360 the range.
        if (f.size() < 2 || !parse_int(f[1], degrees) || degrees % 90 != 0 || degrees < 0 || degrees > 270) {
            call.finish(kRemoteBadInput, "rotate: the angle is 0, 90, 180 or 270");
            return;
        }
        rotate_screen(degrees);
    } else if (command == "shot") {
        // These only set want; complete() builds the payload, either now or once the program is
        // idle.
        call.want = RemoteCall::Want::Shot;
    } else if (command == "state") {
        call.want = RemoteCall::Want::State;
    } else if (command == "dump") {
        call.want = RemoteCall::Want::Dump;
    } else {
        call.finish(kRemoteBadInput, "unknown remote command '" + command + "'");
        return;
    }
    // Without wait the reply is built straight after the events were made; with wait the server
    // thread is released to queue a second item behind them.
    if (!wait) complete(c, call);
    else call.mark_acted();
}

void serve_remote(int client, const std::atomic<bool>& stopping) {
    set_socket_timeouts(client, 5);
    // A refused peer is dropped without a reply.
    if (!peer_allowed(client, "remote control")) return;
    std::uint32_t count = 0;
    // At least two fields: the mode and a command.
    if (!read_exactly(client, &count, 4) || count < 2 || count > kMaxFields) return;
    std::vector<std::string> fields(count);
    for (std::string& field : fields)
        if (!read_string(client, field, kMaxField)) return;
    // The mode is removed so act() sees the command as f[0]; any value other than "wait" means no
    // waiting.
    const bool wait = fields[0] == "wait";
    fields.erase(fields.begin());

    auto call = std::make_shared<RemoteCall>();
    auto reply = [&](const RemoteReply& r) {
        const std::uint32_t code = std::uint32_t(r.code);
        // A longer timeout for the answer, since a shot payload can be large.
        set_socket_timeouts(client, 30);
        write_exactly(client, &code, 4) && write_string(client, r.message) && write_string(client, r.payload);
    };
    // abandon holds its own reference to the call, so it can still finish it after this function
    // has returned.
    auto abandon = [call] { call->finish(kRemoteFailed, "the program ended before answering"); };
    // Waits for the call to reach a state; false on stop or time-out.
    auto await = [&](auto ready, std::chrono::steady_clock::time_point deadline) {
        // Wakes every 50 ms to check stopping and the deadline even without a notify; returns the
        // condition itself, so a call ready at the deadline still counts.
        std::unique_lock guard(call->lock);
        while (!ready() && !stopping && std::chrono::steady_clock::now() < deadline)
            call->changed.wait_for(guard, std::chrono::milliseconds(50));
        return ready();
    };
    // Not urgent, so act() runs in normal queue order; with no window system the connection closes
    // without a reply.
    if (!post_internal([call, fields, wait] { if (Core* c = core()) act(*c, *call, fields, wait); }, abandon)) return;
    auto deadline = std::chrono::steady_clock::now() + kBusyAfter;
    // If the UI thread does not take the command within 5 s the client is told it is busy; when
    // stopping, nothing is sent.
    if (!await([&] { return call->acted; }, deadline)) {
        if (!stopping) reply(RemoteReply{kRemoteBusy, "still busy: the program did not take the command in 5 s", {}});
        return;
    }
    if (call->drag) {
        // The moves follow at the drag's pace, about one per 16 ms frame.
        const int steps = std::max(1, std::min(200, call->ms / 16));
        for (int i = 1; i <= steps && !stopping; ++i) {
            if (call->ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(call->ms / steps));
            // Integer interpolation; at i == steps the position is exactly x2, y2.
            input_pointer(PointerAction::Move, call->x1 + (call->x2 - call->x1) * i / steps,
                          call->y1 + (call->y2 - call->y1) * i / steps);
        }
        // The release comes even when stopping cut the moves short.
        input_pointer(PointerAction::Up, call->x2, call->y2);
        if (!wait) call->finish(kRemoteOk, "");
    }
    if (wait && !call->finished) {
        // Behind the events: once the UI thread gets here, they were handled.
        const bool queued = post_internal(
            [call] {
                if (Core* c = core()) c->remote_calls.push_back(call);
            },
            abandon);
        if (!queued) return;
        deadline = std::chrono::steady_clock::now() + kBusyAfter;
        if (!await([&] { return call->finished; }, deadline)) {
            if (!stopping) reply(RemoteReply{kRemoteBusy, "still busy: the program is drawing or animating after 5 s", {}});
            return;
        }
    }
    // Calls already finished, by bad input or without wait, pass at once; on time-out or stop the
    // client gets no reply.
    if (!await([&] { return call->finished; }, std::chrono::steady_clock::now() + kBusyAfter)) return;
    reply(call->reply);
}

}  // namespace

class RemoteServer : public SocketServer {
public:
    // Each connection is served by serve_remote on the SocketServer's own thread, one client at a
    // time.
    RemoteServer(int fd, std::string path) : SocketServer(fd, std::move(path), serve_remote) {}
};

// With no socket path or a failed listen it reports on stderr and returns nullptr.
std::shared_ptr<RemoteServer> start_remote_server(Core&) {
    const std::string path = socket_path("screen");
    const int fd = path.empty() ? -1 : listen_at(path);
    if (fd < 0) {
        std::fprintf(stderr, "remote control: the screen socket is not available\n");
        return nullptr;
    }
    return std::make_shared<RemoteServer>(fd, path);
}

// Drops this reference; the SocketServer destructor stops the thread and removes the socket file
// once the last reference is gone.
void stop_remote_server(std::shared_ptr<RemoteServer>& server) { server.reset(); }

// A shown frame is another chance to answer parked calls.
void remote_frame_presented(Core& c) { remote_idle(c); }

void remote_idle(Core& c) {
    if (c.remote_calls.empty()) return;
    if (c.inspector && c.inspector->busy()) return;
    std::vector<std::shared_ptr<RemoteCall>> done;
    done.swap(c.remote_calls);
    for (auto& call : done) complete(c, *call);
}

}  // namespace detail

// The timeout is 20 s plus the drag length: --ms 30000 gives 50 s, and std::atoi reads non-numeric
// text as 0.
RemoteReply remote_request(const std::vector<std::string>& fields, bool wait) {
    const std::string path = socket_path("screen", false);
    const int fd = path.empty() ? -1 : connect_to(path);
    if (fd < 0) return RemoteReply{kRemoteNoProgram, "no program serves the phone's screen", {}};
    // Closes the socket on every return path.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
        close(*p);
        delete p;
    });
    int seconds = 20;
    if (!fields.empty() && fields[0] == "drag" && fields.size() >= 6) seconds += std::atoi(fields[5].c_str()) / 1000;
    detail::set_socket_timeouts(fd, seconds);
    // One more field than given, because the mode goes first.
    const std::uint32_t count = std::uint32_t(fields.size() + 1);
    bool ok = detail::write_exactly(fd, &count, 4) && detail::write_string(fd, wait ? "wait" : "nowait");
    for (const std::string& f : fields) ok = ok && detail::write_string(fd, f);
    RemoteReply reply;
    std::uint32_t code = 0;
    // The message is capped at 64 KiB and the payload at 256 MiB; any write or read failure is
    // reported as the program having ended.
    if (!ok || !detail::read_exactly(fd, &code, 4) || !detail::read_string(fd, reply.message, 1u << 16) ||
        !detail::read_string(fd, reply.payload, 1u << 28))
        return RemoteReply{kRemoteFailed, "the program ended before answering", {}};
    reply.code = int(code);
    return reply;
}

// A 2 × 2 shot must be exactly 16 bytes; sizes above 16384 are rejected before the size product is
// used.
bool decode_shot(const std::string& payload, Frame& frame) {
    if (payload.size() < 8) return false;
    std::uint32_t w = 0, h = 0;
    std::memcpy(&w, payload.data(), 4);
    std::memcpy(&h, payload.data() + 4, 4);
    if (w > 16384 || h > 16384 || payload.size() != 8 + std::size_t(w) * h * 2) return false;
    frame.width = int(w);
    frame.height = int(h);
    frame.pixels.resize(std::size_t(w) * h);
    std::memcpy(frame.pixels.data(), payload.data() + 8, frame.pixels.size() * 2);
    return true;
}

namespace {

// Closes the file on every return of write_png, including the libpng error path.
struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool write_png(const std::string& path, const Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    File file{std::fopen(path.c_str(), "wb")};
    if (!file.f) {
        std::fprintf(stderr, "png: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(std::size_t(frame.width) * 3);
    // libpng jumps back here on an error; the structures are freed and false returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint16_t p = frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)];
            // The high bits are repeated into the low ones so full scale reaches 255: red 31
            // becomes 248 | 7 = 255, red 16 becomes 128 | 4 = 132.
            const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            row[std::size_t(x) * 3] = png_byte(r << 3 | r >> 2);
            row[std::size_t(x) * 3 + 1] = png_byte(g << 2 | g >> 4);
            row[std::size_t(x) * 3 + 2] = png_byte(b << 3 | b >> 2);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed flush gives false; the File destructor closes the file afterwards.
    return std::fflush(file.f) == 0;
}

bool read_png(const std::string& path, Frame& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The simplified API converts any PNG to 8-bit RGB, three bytes per pixel, into the buffer
    // sized by PNG_IMAGE_SIZE.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    // Row stride 0 means rows packed at width × 3 bytes.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    frame.width = int(image.width);
    frame.height = int(image.height);
    frame.pixels.resize(std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = std::uint16_t((rgb[i * 3] >> 3) << 11 | (rgb[i * 3 + 1] >> 2) << 5 | rgb[i * 3 + 2] >> 3);
    return true;
}

}  // namespace device
