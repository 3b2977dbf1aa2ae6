/*
 * Keeps the simulated phone screen: it reads size, dpi, orientation and zoom from the registry,
 * holds what programs paint in the content frame, and when bars, the input panel or child controls
 * must appear it copies content into the shown frame and draws them over it. Programs paint
 * through paint_window or present_frame, which copy pixels and call show at once; other changes
 * only set needs_compose through mark_screen_changed, and screen_compose_and_show draws later.
 * screen_pump_host_events turns SDL events into key, text, pointer and wheel input scaled by the
 * zoom. Most public functions do nothing, or return false or an empty value, unless called on the
 * core's UI thread. A host window, renderer and texture are optional, and frames stay in memory
 * without them.
 */
#include "device/screen/screen.h"

#include "device/registry_db.h"
#include "device/screen/internal.h"
#include "device/screen/keys.h"
#include "device/screen/text.h"
#include "device/utf.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace device {
namespace detail {
namespace {

constexpr char16_t kScreenKey[] = u"System\\Screen";

// A missing value, or one that is not a Dword, gives fallback.
std::uint32_t read_dword(const char16_t* name, std::uint32_t fallback) {
    RegistryValue v;
    if (registry_read(Hive::LocalMachine, kScreenKey, name, v) && v.type == ValueType::Dword) return v.dword;
    return fallback;
}

// No current driver also counts as headless; such drivers get a window but no renderer, and
// fitting_zoom returns 1 for them.
bool headless_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Both frames take the turned size and are cleared to 0 (black in RGB565), so whatever was painted
// is lost and a compose is requested.
void resize_buffers(Core& c) {
    shown_size(c.settings, c.width, c.height);
    c.content.width = c.shown.width = c.width;
    c.content.height = c.shown.height = c.height;
    c.content.pixels.assign(std::size_t(c.width) * std::size_t(c.height), 0);
    c.shown.pixels = c.content.pixels;
    c.needs_compose = true;
}

// The host window's title: the shown program's, on the phone.
std::string host_title(Core& c) {
    // With a main window titled "Notes" this gives "Notes - Threadly phone"; with no main window
    // or an empty title only "Threadly phone".
    WindowRec* main = find(c, c.main);
    return (main && !main->title.empty() ? to_utf8(main->title) + " - " : std::string()) + "Threadly phone";
}

// A positive zoom setting wins. Otherwise the largest whole zoom that fits the usable display with
// 16 px spare across and 48 down. Example: 480 x 640 on 1920 x 1040 usable gives min(1904 / 640,
// 992 / 640) = min(2, 1) = 1.
int fitting_zoom(Core& c) {
    if (c.settings.zoom > 0) return c.settings.zoom;
    SDL_Rect usable{};
    if (!c.sdl_ready || headless_driver() || SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    const int longest = std::max(c.width, c.height);
    // The host window may be turned with the screen: fit the longer side both ways.
    const int fit = std::min((usable.w - 16) / longest, (usable.h - 48) / longest);
    // The result is never below 1, even on a display smaller than the screen.
    return std::max(1, fit);
}

// The texture's size is fixed when it is created, so it must be rebuilt after every
// resize_buffers; without a renderer it stays null and show skips presenting.
void make_texture(Core& c) {
    if (c.texture) SDL_DestroyTexture(c.texture), c.texture = nullptr;
    if (!c.renderer) return;
    c.texture = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, c.width, c.height);
    if (!c.texture) std::fprintf(stderr, "screen: no texture: %s\n", SDL_GetError());
}

// True when anything is drawn over the program's content; when false, content is presented as it
// is, with no copy into shown.
bool overlays(Core& c) {
    if (task_bar_visible(c) || menu_bar_visible(c) || c.panel_up) return true;
    for (auto& [id, w] : c.windows)
        if (w->parent && w->parent == c.main && w->visible && w->control) return true;
    return false;
}

// The frame the user currently sees, matching what show last presented.
const Frame& visible_frame(Core& c) { return overlays(c) ? c.shown : c.content; }

// Local hours and minutes as "HH:MM". The % 100 keeps each field to two digits, so the text always
// fits the 8-byte buffer. Each ASCII byte becomes one char16_t.
std::u16string clock_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
    return std::u16string(text, text + std::strlen(text));
}

// Bar background, bar text and the highlight of a pressed bar area, packed to RGB565.
constexpr std::uint16_t kBarColour = rgb565(0x1B2A3A);
constexpr std::uint16_t kBarText = rgb565(0xF2F5F8);
constexpr std::uint16_t kBarPressed = rgb565(0x35506B);

// Text is 9/20 of the bar height: at 192 dpi the bar is 52 px and text size 23. The task bar sits
// at the top with the clock right-aligned bh / 4 from the edge; the title starts at bh / 4 and is
// clipped bh / 4 before the clock.
void draw_bars(Core& c, Frame& f) {
    const int bh = bar_height();
    const int size = bh * 9 / 20;
    if (task_bar_visible(c)) {
        const Rect bar{0, 0, c.width, bh};
        fill_rect(f, bar, kBarColour);
        // Centres the text's ascent in the bar.
        const int baseline = (bh + text_ascent(size)) / 2 - 1;
        const std::u16string clock = clock_text();
        const int clock_w = text_width(clock, size);
        draw_text(f, c.width - clock_w - bh / 4, baseline, clock, size, kBarText, bar);
        WindowRec* main = find(c, c.main);
        if (main) draw_text(f, bh / 4, baseline, main->title, size, kBarText, Rect{0, 0, c.width - clock_w - bh / 2, bh});
    }
    if (menu_bar_visible(c)) {
        const Rect bar = menu_bar_rect(c);
        fill_rect(f, bar, kBarColour);
        // The menu bar is split in thirds: at width 480, soft key 0 covers x 0..159, the input
        // button 160..319 and soft key 1 from 320. screen_pointer uses the same split.
        const int third = c.width / 3;
        const int baseline = bar.top + (bh + text_ascent(size)) / 2 - 1;
        if (c.press == PressTarget::SoftKey0) fill_rect(f, Rect{0, bar.top, third, bar.bottom}, kBarPressed);
        if (c.press == PressTarget::SoftKey1) fill_rect(f, Rect{2 * third, bar.top, c.width, bar.bottom}, kBarPressed);
        for (int i = 0; i < 2; ++i) {
            const std::u16string& label = c.soft_key_text[i];
            const int w = text_width(label, size);
            const int x = i == 0 ? (third - w) / 2 : 2 * third + (third - w) / 2;
            draw_text(f, x, baseline, label, size, kBarText, bar);
        }
        // At bh 52 the key is 39 x 26 with cells of max(2, 39 / 6) = 6. The middle third stays
        // highlighted while the panel is up, so the button shows its state.
        if (c.input_button_shown) {
            // A small keyboard: the button that raises and lowers the input panel.
            const int kw = bh * 3 / 4, kh = bh / 2;
            const Rect key{(c.width - kw) / 2, bar.top + (bh - kh) / 2, (c.width + kw) / 2, bar.top + (bh + kh) / 2};
            if (c.press == PressTarget::InputButton || c.panel_up)
                fill_rect(f, Rect{third, bar.top, 2 * third, bar.bottom}, kBarPressed);
            fill_rect(f, key, kBarText);
            const int cell = std::max(2, kw / 6);
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 4; ++col) {
                    const int x = key.left + cell / 2 + col * (kw - cell) / 4;
                    const int y = key.top + cell / 2 + row * (kh / 2 - 1);
                    fill_rect(f, Rect{x, y, x + cell - 1, y + std::max(1, cell - 2)}, kBarColour);
                }
        }
    }
}

// shown is refreshed from content on each call, then children, bars and panel are drawn in that
// order, so the panel ends up on top. needs_compose is cleared before presenting. frames is
// counted with or without a host renderer before remote_frame_presented runs.
void show(Core& c) {
    const bool composed = overlays(c);
    if (composed) {
        c.shown.pixels = c.content.pixels;
        for (auto& [id, w] : c.windows)
            if (w->parent && w->parent == c.main && w->visible && w->control) w->control->draw(c.shown, screen_rect_of(c, id));
        draw_bars(c, c.shown);
        if (c.panel_up) panel_draw(c, c.shown);
    }
    c.needs_compose = false;
    if (c.texture && c.renderer) {
        const Frame& f = composed ? c.shown : c.content;
        // The pitch is width * 2 bytes: two bytes per RGB565 pixel, and frame rows have no
        // padding.
        SDL_UpdateTexture(c.texture, nullptr, f.pixels.data(), f.width * 2);
        SDL_RenderClear(c.renderer);
        SDL_RenderCopy(c.renderer, c.texture, nullptr, nullptr);
        SDL_RenderPresent(c.renderer);
    }
    ++c.frames;
    remote_frame_presented(c);
}

#if defined(__SSE2__)
// Eight rows of eight pixels turned into eight columns: out[j] holds in[0..7][j].
inline void transpose8(__m128i r[8]) {
    // Three rounds of interleaving 16-, 32- and 64-bit lanes; after them register j holds column j
    // of the eight input rows.
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif

// Turns pixels by quarter turns clockwise into dst (sized for the result). A quarter
// turn is a transpose with one side mirrored: done in 8 x 8 blocks where the CPU has
// vectors, pixel by pixel at the edges.
void copy_turned(const std::uint16_t* src, int w, int h, int stride, int turns, Frame& dst) {
    // dst rows are dw pixels long, while source rows are stride pixels apart, so both are indexed
    // separately.
    std::uint16_t* out = dst.pixels.data();
    const int dw = dst.width;
    if (turns == 0) {
        for (int y = 0; y < h; ++y) std::memcpy(out + std::ptrdiff_t(y) * dw, src + std::ptrdiff_t(y) * stride, std::size_t(w) * 2);
        return;
    }
    // Half turn: source (x, y) goes to (w-1-x, h-1-y), so each row is copied reversed into the
    // mirrored row.
    if (turns == 2) {
        for (int y = 0; y < h; ++y) {
            const std::uint16_t* row = src + std::ptrdiff_t(y) * stride;
            std::uint16_t* to = out + std::ptrdiff_t(h - 1 - y) * dw + (w - 1);
            for (int x = 0; x < w; ++x) *(to - x) = row[x];
        }
        return;
    }
    // One turn: source (x, y) goes to (h-1-y, x); three turns: to (y, w-1-x).
    auto put = [&](int x, int y) {
        // Scalar form of both quarter turns, used for pixels outside whole 8 x 8 blocks.
        const std::uint16_t p = src[std::ptrdiff_t(y) * stride + x];
        if (turns == 1) out[std::ptrdiff_t(x) * dw + (h - 1 - y)] = p;
        else out[std::ptrdiff_t(w - 1 - x) * dw + y] = p;
    };
    // bw and bh bound the area handled in blocks; without SSE2 they stay 0 and the final loop
    // handles every pixel.
    int bw = 0, bh = 0;
#if defined(__SSE2__)
    // Rounded down to multiples of 8: for w = 483 and h = 640, blocks cover x 0..479 and the last
    // three columns go pixel by pixel.
    bw = w & ~7, bh = h & ~7;
    for (int y0 = 0; y0 < bh; y0 += 8)
        for (int x0 = 0; x0 < bw; x0 += 8) {
            __m128i r[8];
            for (int k = 0; k < 8; ++k) {
                // Rows taken bottom-up for one turn, so each column comes out mirrored.
                const int y = turns == 1 ? y0 + 7 - k : y0 + k;
                // Unaligned loads, since neither the stride nor x0 guarantees 16-byte alignment.
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::ptrdiff_t(y) * stride + x0));
            }
            transpose8(r);
            for (int j = 0; j < 8; ++j) {
                // One turn: source column x0 + j becomes destination row x0 + j, and with rows
                // taken bottom-up the block starts at column h - 8 - y0 (for y0 = 0 and h = 640,
                // columns 632..639, because source row 0 lands in column 639). Three turns:
                // destination row w-1-x0-j, starting at column y0.
                std::uint16_t* to = turns == 1 ? out + std::ptrdiff_t(x0 + j) * dw + (h - 8 - y0)
                                               : out + std::ptrdiff_t(w - 1 - x0 - j) * dw + y0;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), r[j]);
            }
        }
#endif
    // Rows inside the block area start at bw; rows below bh (when h is not a multiple of 8) are
    // done across their whole width.
    for (int y = 0; y < h; ++y)
        for (int x = y < bh ? bw : 0; x < w; ++x) put(x, y);
}

}  // namespace

// Besides setting needs_compose, wakes every waiter on wake.
void mark_screen_changed(Core& c) {
    c.needs_compose = true;
    c.wake.notify_all();
}

// 26 px at 96 dpi, scaled and rounded, never below 12: 192 dpi gives (4992 + 48) / 96 = 52.
int bar_height_of(const Core& c) { return std::max(12, (26 * c.settings.dpi + 48) / 96); }

// Hidden while there is no main window or it is minimized, whatever task_bar_shown says.
bool task_bar_visible(Core& c) {
    WindowRec* main = find(c, c.main);
    return main && !main->minimized && c.task_bar_shown;
}

Rect menu_bar_rect(Core& c) {
    const Rect r = screen_rect_of(c, c.menu_bar);
    return r;
}

// Visible only when its rect overlaps the screen's rows; rotate_screen can place it just below the
// bottom, which hides it.
bool menu_bar_visible(Core& c) {
    WindowRec* main = find(c, c.main);
    if (!main || main->minimized || !find(c, c.menu_bar)) return false;
    const Rect r = menu_bar_rect(c);
    return r.top < c.height && r.bottom > 0;
}

// The panel sits right above a visible menu bar, otherwise at the bottom. Its height is four rows
// of 22 px at 96 dpi plus 8, capped by the space above. At 192 dpi: 4 * 44 + 8 = 184, so with a
// menu bar at 588 it spans 404..588.
Rect panel_rect(Core& c) {
    const int bottom = menu_bar_visible(c) ? std::min(c.height, menu_bar_rect(c).top) : c.height;
    const int height = std::min(bottom, 4 * ((22 * c.settings.dpi + 48) / 96) + 8);
    return Rect{0, bottom - height, c.width, bottom};
}

// The part left to the program. An up panel decides the bottom on its own, since it already ends
// at the menu bar's top.
Rect screen_work_area(Core& c) {
    const int bh = bar_height_of(c);
    Rect r{0, 0, c.width, c.height};
    if (task_bar_visible(c)) r.top = bh;
    if (c.panel_up) r.bottom = panel_rect(c).top;
    else if (menu_bar_visible(c)) r.bottom = std::min(r.bottom, menu_bar_rect(c).top);
    return r;
}

// Settings and buffers come before SDL, so frames exist even if video fails. With no display
// variables and no driver chosen, the offscreen driver is forced so the screen works without a
// display.
void screen_start(Core& c) {
    c.settings = read_screen_settings();
    resize_buffers(c);
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "screen: no host video (%s); frames stay in memory\n", SDL_GetError());
        return;
    }
    c.sdl_ready = true;
}

// Hiding while a main window exists only minimizes; with none, texture, renderer and window are
// destroyed, dependants first. Showing restores and raises an existing window, otherwise creates
// one sized screen times zoom.
void screen_show_host_window(Core& c, bool shown) {
    if (!c.sdl_ready) return;
    if (!shown) {
        if (c.main) {
            if (c.host_window) SDL_MinimizeWindow(c.host_window);
            return;
        }
        if (c.texture) SDL_DestroyTexture(c.texture), c.texture = nullptr;
        if (c.renderer) SDL_DestroyRenderer(c.renderer), c.renderer = nullptr;
        if (c.host_window) SDL_DestroyWindow(c.host_window), c.host_window = nullptr;
        return;
    }
    if (c.host_window) {
        SDL_RestoreWindow(c.host_window);
        SDL_RaiseWindow(c.host_window);
        return;
    }
    c.zoom = fitting_zoom(c);
    c.host_window = SDL_CreateWindow(host_title(c).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, c.width * c.zoom,
                                     c.height * c.zoom, 0);
    if (!c.host_window) {
        std::fprintf(stderr, "screen: no host window (%s); frames stay in memory\n", SDL_GetError());
        return;
    }
    // Headless drivers keep a window but no renderer or texture, so show only counts frames.
    if (!headless_driver()) {
        c.renderer = SDL_CreateRenderer(c.host_window, -1, 0);
        if (!c.renderer) std::fprintf(stderr, "screen: no renderer: %s\n", SDL_GetError());
        make_texture(c);
    }
}

void screen_title_changed(Core& c) {
    if (c.host_window) SDL_SetWindowTitle(c.host_window, host_title(c).c_str());
}

// main is cleared for the call so the host window is destroyed rather than minimized, then put
// back.
void screen_stop(Core& c) {
    const Window main = c.main;
    c.main = 0;
    screen_show_host_window(c, false);
    c.main = main;
    if (c.sdl_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    c.sdl_ready = false;
}

// Mouse positions are divided by the zoom: at zoom 2 a click at (301, 99) becomes screen (150,
// 49). Motion is passed on only while the left button is held, so only drags reach the program.
void screen_pump_host_events(Core& c) {
    if (!c.sdl_ready) return;
    SDL_Event e;
    const int zoom = std::max(1, c.zoom);
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        // Quitting and closing the host window both ask the main window to close rather than
        // ending directly.
        case SDL_QUIT:
            if (c.main) post_message(c.main, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                if (c.main) post_message(c.main, WM_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                if (WindowRec* m = find(c, c.main); m && !m->minimized) set_active(c, true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                set_active(c, false);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                if (WindowRec* m = find(c, c.main)) m->minimized = true;
                set_active(c, false);
                break;
            // Restore marks main invalid so the program repaints it, and reactivates it only if it
            // was minimized.
            case SDL_WINDOWEVENT_RESTORED:
                if (WindowRec* m = find(c, c.main); m && m->minimized) {
                    m->minimized = false;
                    m->invalid = true;
                    set_active(c, true);
                }
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                c.needs_compose = true;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            input_key(virtual_key_of_host(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        case SDL_TEXTINPUT:
            input_text(e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) input_pointer(PointerAction::Down, e.button.x / zoom, e.button.y / zoom);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) input_pointer(PointerAction::Up, e.button.x / zoom, e.button.y / zoom);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.state & SDL_BUTTON_LMASK) input_pointer(PointerAction::Move, e.motion.x / zoom, e.motion.y / zoom);
            break;
        case SDL_MOUSEWHEEL: {
            // Flipped wheels report reversed y, so it is negated to keep one direction per notch
            // sign.
            const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            input_wheel(e.wheel.mouseX / zoom, e.wheel.mouseY / zoom, notches);
            break;
        }
        default:
            break;
        }
    }
}

// A visible task bar forces a compose whenever the minute changes, so the clock stays current.
// Nothing is shown without a main window.
void screen_compose_and_show(Core& c) {
    if (task_bar_visible(c)) {
        const std::uint32_t minute = std::uint32_t(std::time(nullptr) / 60);
        if (minute != c.clock_minute) c.clock_minute = minute, c.needs_compose = true;
    }
    if (c.needs_compose && c.main) show(c);
}

// On Down the target is picked by region in order panel, menu bar, task bar, and true means the
// screen took the press. Later Move and Up events go to the recorded target wherever the pointer
// is.
bool screen_pointer(Core& c, PointerAction action, int x, int y) {
    if (action == PointerAction::Down) {
        c.press = PressTarget::None;
        if (c.panel_up && panel_rect(c).contains(x, y)) {
            c.press = PressTarget::InputPanel;
            panel_pointer(c, action, x, y);
        } else if (menu_bar_visible(c) && menu_bar_rect(c).contains(x, y)) {
            // A press on the empty middle third is recorded as TaskBar so the program never sees
            // it.
            const int third = c.width / 3;
            if (x < third) c.press = PressTarget::SoftKey0;
            else if (x >= 2 * third) c.press = PressTarget::SoftKey1;
            else if (c.input_button_shown) c.press = PressTarget::InputButton;
            else c.press = PressTarget::TaskBar;  // nothing there: swallowed
        } else if (task_bar_visible(c) && y < bar_height_of(c)) {
            c.press = PressTarget::TaskBar;
        }
        if (c.press != PressTarget::None) mark_screen_changed(c);
        return c.press != PressTarget::None;
    }
    const PressTarget press = c.press;
    if (press == PressTarget::InputPanel) panel_pointer(c, action, x, y);
    if (action != PointerAction::Up) return true;
    c.press = PressTarget::None;
    mark_screen_changed(c);
    const bool on_bar = menu_bar_visible(c) && menu_bar_rect(c).contains(x, y);
    // A soft key fires only if the finger is lifted anywhere on the menu bar, so sliding off
    // cancels it; it sends F1 or F2 down then up.
    if (press == PressTarget::SoftKey0 || press == PressTarget::SoftKey1) {
        if (on_bar) {
            const std::uint32_t vk = press == PressTarget::SoftKey0 ? VK_F1 : VK_F2;
            input_key(vk, true);
            input_key(vk, false);
        }
    } else if (press == PressTarget::InputButton && on_bar) {
        set_input_panel(!c.panel_up);
    }
    return true;
}

}  // namespace detail

using namespace detail;

// Defaults are 480 x 640 at 192 dpi, orientation 0 and zoom 0 (fit the display). A bad width or
// height resets both; orientation must be 0, 90, 180 or 270. THREADLY_NO_SURFACE beginning with
// '1' sets refuse_surfaces even when the registry says 0.
ScreenSettings read_screen_settings() {
    ScreenSettings s;
    s.width = int(read_dword(u"Width", 480));
    s.height = int(read_dword(u"Height", 640));
    s.dpi = int(read_dword(u"Dpi", 192));
    s.orientation = int(read_dword(u"Orientation", 0));
    s.zoom = int(read_dword(u"Zoom", 0));
    s.refuse_surfaces = read_dword(u"NoSurface", 0) != 0;
    if (s.width < 64 || s.width > 4096 || s.height < 64 || s.height > 4096) s.width = 480, s.height = 640;
    if (s.dpi < 48 || s.dpi > 1000) s.dpi = 192;
    if (s.orientation % 90 != 0 || s.orientation < 0 || s.orientation > 270) s.orientation = 0;
    if (s.zoom < 0 || s.zoom > 16) s.zoom = 0;
    if (const char* refuse = std::getenv("THREADLY_NO_SURFACE"); refuse && *refuse == '1') s.refuse_surfaces = true;
    return s;
}

// && stops at the first failed write, leaving later values as they were.
bool write_screen_settings(const ScreenSettings& s) {
    auto put = [](const char16_t* name, int value) {
        RegistryValue v;
        v.type = ValueType::Dword;
        v.dword = std::uint32_t(value);
        return registry_write(Hive::LocalMachine, kScreenKey, name, v);
    };
    return put(u"Width", s.width) && put(u"Height", s.height) && put(u"Dpi", s.dpi) &&
           put(u"Orientation", s.orientation) && put(u"Zoom", s.zoom) && put(u"NoSurface", s.refuse_surfaces ? 1 : 0);
}

// Example: 480 x 640 at orientation 90 gives width 640, height 480.
void shown_size(const ScreenSettings& s, int& width, int& height) {
    const bool turned = s.orientation == 90 || s.orientation == 270;
    width = turned ? s.height : s.width;
    height = turned ? s.width : s.height;
}

// Off the UI thread the default-constructed state is returned.
ScreenState screen_state() {
    ScreenState st;
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return st;
    st.width = c->width;
    st.height = c->height;
    st.dpi = c->settings.dpi;
    st.orientation = c->settings.orientation;
    st.zoom = c->zoom;
    st.task_bar = task_bar_visible(*c);
    st.menu_bar = menu_bar_visible(*c);
    st.input_panel = c->panel_up;
    st.work_area = screen_work_area(*c);
    st.input_panel_rect = c->panel_up ? panel_rect(*c) : Rect{};
    return st;
}

bool present_frame(const std::uint16_t* pixels, int width, int height, int stride, int orientation) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || !pixels || width <= 0 || height <= 0 || stride < width) return false;
    // Quarter turns from the frame's orientation to the screen's, brought into 0..3: screen 0 and
    // frame 270 give (-3 % 4 + 4) % 4 = 1.
    const int turns = (((c->settings.orientation - orientation) / 90) % 4 + 4) % 4;
    const int tw = turns % 2 ? height : width, th = turns % 2 ? width : height;
    // The turned frame must match the shown size exactly: at orientation 90 (640 x 480 shown) a
    // 480 x 640 frame at 0 turns once to 640 x 480 and is accepted.
    if (tw != c->width || th != c->height) return false;
    copy_turned(pixels, width, height, stride, turns, c->content);
    show(*c);
    return true;
}

// Copies into the window's screen rect, clipped to the screen and to the given width and height,
// then shows at once. A window at left -10 has x0 = 0 and its source starts 10 pixels into each
// row.
bool paint_window(Window window, const std::uint16_t* pixels, int width, int height, int stride) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || !pixels || stride < width) return false;
    WindowRec* w = find(*c, window);
    if (!w) return false;
    // The window counts as painted even when its rect lies entirely off screen.
    w->invalid = false;
    const Rect r = screen_rect_of(*c, window);
    const int x0 = std::max(0, r.left), y0 = std::max(0, r.top);
    const int x1 = std::min({c->width, r.right, r.left + width}), y1 = std::min({c->height, r.bottom, r.top + height});
    for (int y = y0; y < y1; ++y)
        std::memcpy(&c->content.pixels[std::size_t(y) * std::size_t(c->width) + std::size_t(x0)],
                    pixels + std::ptrdiff_t(y - r.top) * stride + (x0 - r.left), std::size_t(std::max(0, x1 - x0)) * 2);
    show(*c);
    return true;
}

// A pending compose is drawn first so the shot matches what the user would see.
Frame screen_shot() {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return {};
    if (c->needs_compose && c->main) show(*c);
    return visible_frame(*c);
}

// The orientation is stored even when unchanged. The host window keeps the current zoom rather
// than a new fitting_zoom.
bool rotate_screen(int orientation) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || orientation % 90 != 0 || orientation < 0 || orientation > 270) return false;
    ScreenSettings stored = read_screen_settings();
    stored.orientation = orientation;
    write_screen_settings(stored);
    if (c->settings.orientation == orientation) return true;
    c->settings.orientation = orientation;
    resize_buffers(*c);
    if (c->host_window) SDL_SetWindowSize(c->host_window, c->width * c->zoom, c->height * c->zoom);
    make_texture(*c);
    if (WindowRec* mb = find(*c, c->menu_bar)) {
        const int bh = bar_height_of(*c);
        // A menu bar whose top is above the new height plus one bar is moved to the new bottom;
        // otherwise it is placed just below the screen, where menu_bar_visible counts it hidden.
        if (mb->rect.top < c->height + bh) mb->rect = Rect{0, c->height - bh, c->width, c->height};
        else mb->rect = Rect{0, c->height, c->width, c->height + bh};
    }
    if (WindowRec* m = find(*c, c->main)) m->invalid = true;
    // Top-level windows get a setting-change reset so they can lay out for the new size.
    send_to_top_levels(*c, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    mark_screen_changed(*c);
    return true;
}

// Minimizing the main window is what leaves the task bar and menu bar hidden.
void go_home() {
    Core* c = core();
    if (c && on_ui_thread(*c) && c->main) show_window(c->main, SW_MINIMIZE);
}

// The check happens when the posted callback runs, which reads core() again at that point.
void another_program_in_front() {
    post_internal(
        [] {
            Core* c = core();
            if (c && c->main && !is_minimized(c->main)) show_window(c->main, SW_MINIMIZE);
        },
        nullptr);
}

void set_task_bar_shown(bool shown) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || c->task_bar_shown == shown) return;
    c->task_bar_shown = shown;
    mark_screen_changed(*c);
}

void set_input_button_shown(bool shown) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || c->input_button_shown == shown) return;
    c->input_button_shown = shown;
    mark_screen_changed(*c);
}

// An existing menu bar is destroyed first, so there is at most one. The new bar spans the bottom,
// gets its control after creation, and soft_keys_taken is reset.
Window create_menu_bar(Window owner) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || !find(*c, owner)) return 0;
    if (find(*c, c->menu_bar)) destroy_window(c->menu_bar);
    const int bh = bar_height_of(*c);
    WindowDesc desc;
    desc.class_name = "menu_worker";
    desc.rect = Rect{0, c->height - bh, c->width, c->height};
    const Window bar = create_window(desc);
    if (!bar) return 0;
    find(*c, bar)->control = make_menu_bar_control(owner);
    c->menu_bar = bar;
    c->menu_owner = owner;
    c->soft_keys_taken = false;
    mark_screen_changed(*c);
    return bar;
}

// Index 0 is the left soft key, 1 the right.
void set_soft_key_text(int index, const std::u16string& text) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || index < 0 || index > 1) return;
    c->soft_key_text[index] = text;
    mark_screen_changed(*c);
}

std::u16string platform_type() { return u"PocketPC"; }

// Off the UI thread the stored dpi is used; it is always at least 48, which gives at least 13,
// above the 12 px floor.
int bar_height() {
    Core* c = core();
    return c && on_ui_thread(*c) ? bar_height_of(*c) : (26 * read_screen_settings().dpi + 48) / 96;
}

// Resets panel_pressed to -1, has the main window repaint, and tells top-level windows the input
// panel changed.
void set_input_panel(bool up) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || c->panel_up == up) return;
    c->panel_up = up;
    c->panel_pressed = -1;
    if (WindowRec* m = find(*c, c->main)) m->invalid = true;
    send_to_top_levels(*c, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
    mark_screen_changed(*c);
}

bool input_panel_up() {
    Core* c = core();
    return c && on_ui_thread(*c) && c->panel_up;
}

void set_screen_inspector(ScreenInspector* inspector) {
    Core* c = core();
    if (c && on_ui_thread(*c)) c->inspector = inspector;
}

}  // namespace device
