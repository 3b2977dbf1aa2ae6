// The input panel: an on-screen keyboard over the bottom of the screen. Its keys
// type into whatever has the keyboard focus, through the queue like a real keyboard.
#include "device/screen/internal.h"
#include "device/screen/text.h"
#include "device/utf.h"

#include <algorithm>

namespace device::detail {
namespace {

// Only Text keys type their label and follow shift; Space always types a plain space, Back and
// Enter send keystrokes, and Shift and Page only change panel state.
enum class KeyKind { Text, Shift, Back, Enter, Space, Page };

// Widths are shares of the row, not pixels: every row of both pages adds up to 40 units, e.g. 6 +
// 7 × 4 + 6 on the third letters row.
struct PanelKey {
    KeyKind kind;
    const char16_t* label;  // for Text: the character(s) typed
    int units;              // width in quarter keys
};

using Row = std::vector<PanelKey>;

// Page 0 is letters and any other number gives symbols; panel_page is toggled with 1 - page, so it
// stays 0 or 1. Both tables are function statics built on first use.
const std::vector<Row>& page(int number) {
    static const std::vector<Row> letters = {
        {{KeyKind::Text, u"q", 4}, {KeyKind::Text, u"w", 4}, {KeyKind::Text, u"e", 4}, {KeyKind::Text, u"r", 4},
         {KeyKind::Text, u"t", 4}, {KeyKind::Text, u"y", 4}, {KeyKind::Text, u"u", 4}, {KeyKind::Text, u"i", 4},
         {KeyKind::Text, u"o", 4}, {KeyKind::Text, u"p", 4}},
        {{KeyKind::Text, u"a", 4}, {KeyKind::Text, u"s", 4}, {KeyKind::Text, u"d", 4}, {KeyKind::Text, u"f", 4},
         {KeyKind::Text, u"g", 4}, {KeyKind::Text, u"h", 4}, {KeyKind::Text, u"j", 4}, {KeyKind::Text, u"k", 4},
         {KeyKind::Text, u"l", 4}, {KeyKind::Back, u"\u2190", 4}},
        {{KeyKind::Shift, u"\u21E7", 6}, {KeyKind::Text, u"z", 4}, {KeyKind::Text, u"x", 4}, {KeyKind::Text, u"c", 4},
         {KeyKind::Text, u"v", 4}, {KeyKind::Text, u"b", 4}, {KeyKind::Text, u"n", 4}, {KeyKind::Text, u"m", 4},
         {KeyKind::Enter, u"\u21B5", 6}},
        {{KeyKind::Page, u"123", 8}, {KeyKind::Text, u",", 4}, {KeyKind::Space, u" ", 16}, {KeyKind::Text, u".", 4},
         {KeyKind::Text, u"?", 4}, {KeyKind::Text, u"!", 4}},
    };
    static const std::vector<Row> symbols = {
        {{KeyKind::Text, u"1", 4}, {KeyKind::Text, u"2", 4}, {KeyKind::Text, u"3", 4}, {KeyKind::Text, u"4", 4},
         {KeyKind::Text, u"5", 4}, {KeyKind::Text, u"6", 4}, {KeyKind::Text, u"7", 4}, {KeyKind::Text, u"8", 4},
         {KeyKind::Text, u"9", 4}, {KeyKind::Text, u"0", 4}},
        {{KeyKind::Text, u"-", 4}, {KeyKind::Text, u"/", 4}, {KeyKind::Text, u":", 4}, {KeyKind::Text, u";", 4},
         {KeyKind::Text, u"(", 4}, {KeyKind::Text, u")", 4}, {KeyKind::Text, u"+", 4}, {KeyKind::Text, u"&", 4},
         {KeyKind::Text, u"@", 4}, {KeyKind::Back, u"\u2190", 4}},
        {{KeyKind::Text, u"#", 4}, {KeyKind::Text, u"*", 4}, {KeyKind::Text, u"=", 4}, {KeyKind::Text, u"%", 4},
         {KeyKind::Text, u"\"", 4}, {KeyKind::Text, u"'", 4}, {KeyKind::Text, u"$", 4}, {KeyKind::Text, u"_", 4},
         {KeyKind::Enter, u"\u21B5", 8}},
        {{KeyKind::Page, u"abc", 8}, {KeyKind::Text, u",", 4}, {KeyKind::Space, u" ", 16}, {KeyKind::Text, u".", 4},
         {KeyKind::Text, u"?", 4}, {KeyKind::Text, u"!", 4}},
    };
    return number == 0 ? letters : symbols;
}

// A key with its pixel rectangle and its row-major position on the page; that position is what
// c.panel_pressed stores.
struct Placed {
    PanelKey key;
    Rect rect;
    int index;
};

// Recomputed from panel_rect and the current page on each call, so the layout follows rotation and
// page changes without any cache.
std::vector<Placed> place(Core& c) {
    const Rect area = panel_rect(c);
    const auto& rows = page(c.panel_page);
    std::vector<Placed> out;
    // Integer division drops the remainder: a 203-pixel panel with four rows gets 50-pixel rows,
    // leaving 3 pixels under the last row that no key covers.
    const int row_h = area.height() / int(rows.size());
    int index = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int total = 0;
        for (const PanelKey& k : rows[r]) total += k.units;
        int units = 0;
        for (const PanelKey& k : rows[r]) {
            // Both edges come from running unit totals, so neighbours share an edge with no gap or
            // overlap and the last key ends exactly at area.right. With width 240 and total 40,
            // the 6-unit shift spans 0..36 and z spans 36..60.
            const int left = area.left + area.width() * units / total;
            units += k.units;
            const int right = area.left + area.width() * units / total;
            const int top = area.top + int(r) * row_h;
            out.push_back(Placed{k, Rect{left, top, right, top + row_h}, index++});
        }
    }
    return out;
}

// Only ASCII a to z are raised (u'q', 0x71, becomes 0x51, 'Q'); digits, punctuation and arrows
// pass unchanged.
std::u16string upper(std::u16string s) {
    for (char16_t& u : s)
        if (u >= u'a' && u <= u'z') u = char16_t(u - 32);
    return s;
}

// Shift is one-shot: the next Text key consumes it, while Space leaves it on.
void press(Core& c, const PanelKey& key) {
    switch (key.kind) {
    case KeyKind::Text: {
        const std::u16string text = c.panel_shift ? upper(key.label) : std::u16string(key.label);
        input_text(to_utf8(text));
        c.panel_shift = false;
        break;
    }
    case KeyKind::Space: input_text(" "); break;
    // Back and Enter go out as a down then an up of the virtual key, a full keystroke rather than
    // a character.
    case KeyKind::Back: input_key(VK_BACK, true), input_key(VK_BACK, false); break;
    case KeyKind::Enter: input_key(VK_RETURN, true), input_key(VK_RETURN, false); break;
    case KeyKind::Shift: c.panel_shift = !c.panel_shift; break;
    // Changing page clears shift, so the new page never starts shifted.
    case KeyKind::Page: c.panel_page = 1 - c.panel_page, c.panel_shift = false; break;
    }
}

constexpr std::uint16_t kPanel = rgb565(0xC9CED6), kKey = rgb565(0xFBFCFD), kKeyDown = rgb565(0x8FA3BF),
                        kSpecial = rgb565(0xAEB6C2), kLabel = rgb565(0x15191F);

}  // namespace

void panel_draw(Core& c, Frame& f) {
    const Rect area = panel_rect(c);
    fill_rect(f, area, kPanel);
    // The gap insets each key on all sides: at dpi 192 that is 3 pixels, leaving 6 between
    // neighbours; low densities still get 1.
    const int gap = std::max(1, c.settings.dpi / 64);
    for (const Placed& p : place(c)) {
        const Rect r{p.rect.left + gap, p.rect.top + gap, p.rect.right - gap, p.rect.bottom - gap};
        // Shift, Back, Enter and Page take the darker special colour; lit overrides both, and
        // Shift stays lit while shift is on.
        const bool special = p.key.kind != KeyKind::Text && p.key.kind != KeyKind::Space;
        const bool lit = p.index == c.panel_pressed || (p.key.kind == KeyKind::Shift && c.panel_shift);
        fill_rect(f, r, lit ? kKeyDown : special ? kSpecial : kKey);
        // The label shown matches what press() would type for the current shift state.
        const std::u16string label = p.key.kind == KeyKind::Text && c.panel_shift ? upper(p.key.label) : p.key.label;
        // Label size is 11/20 of the key height: a 40-pixel key gets size 22, never below 8.
        const int size = std::max(8, r.height() * 11 / 20);
        const int w = text_width(label, size);
        // Centred horizontally; the baseline puts the ascent in the middle, raised by size/8, and
        // r clips the text so a wide label stays inside its key.
        draw_text(f, r.left + (r.width() - w) / 2, r.top + (r.height() + text_ascent(size)) / 2 - size / 8, label, size,
                  kLabel, r);
    }
}

// The hit test runs on a fresh layout; a point outside every key gives index -1.
void panel_pointer(Core& c, PointerAction action, int x, int y) {
    const auto keys = place(c);
    auto at = std::find_if(keys.begin(), keys.end(), [&](const Placed& p) { return p.rect.contains(x, y); });
    const int index = at == keys.end() ? -1 : at->index;
    if (action == PointerAction::Down || action == PointerAction::Move) {
        // Down and Move only move the highlight: sliding onto another key moves it, leaving all
        // keys clears it, and a redraw is requested only on change.
        if (c.panel_pressed != index) c.panel_pressed = index, mark_screen_changed(c);
        return;
    }
    // A key types when the finger leaves the panel on it.
    if (index >= 0 && index == c.panel_pressed) press(c, at->key);
    // Any action other than Down or Move ends the touch: the highlight is cleared and the screen
    // redrawn whether or not a key fired.
    c.panel_pressed = -1;
    mark_screen_changed(c);
}

}  // namespace device::detail
