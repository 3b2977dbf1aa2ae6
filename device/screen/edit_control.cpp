// The native edit control: a child window whose text the device keeps and draws over
// the program's frame. Text holds "\r\n" line ends; positions are UTF-16 units and
// never fall inside a line end or a surrogate pair.
#include "device/screen/internal.h"
#include "device/screen/text.h"
#include "device/utf.h"

#include <SDL.h>

#include <algorithm>

namespace device::detail {
namespace {

// Colours are 0xRRGGBB, and the parent may replace them through WM_CTLCOLOREDIT at draw time.
constexpr std::uint32_t kDefaultText = 0x000000, kDefaultBackground = 0xFFFFFF;
constexpr std::uint16_t kSelection = rgb565(0x2F6FD0), kSelectedText = rgb565(0xFFFFFF);

// UTF-16 surrogate ranges: high units D800–DBFF, low units DC00–DFFF.
bool is_high(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool is_low(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

// The selection runs between anchor_ and caret_ in either order. Rows are laid out again from
// text_ on each draw, hit test, scroll and key move rather than cached.
class Edit : public Control {
public:
    explicit Edit(const WindowDesc& d)
        : multiline_((d.style & ES_MULTILINE) != 0), password_((d.style & ES_PASSWORD) ? u'*' : 0), id_(d.id),
          parent_(d.parent), text_(d.title) {
        const Core* c = core();
        const int dpi = c ? c->settings.dpi : 96;
        // Font size and padding are scaled from 96 dpi with rounding: at 192 dpi size is (2496 +
        // 48) / 96 = 26 and padding is 4.
        size_ = std::max(8, (13 * dpi + 48) / 96);
        pad_ = std::max(1, (2 * dpi + 48) / 96);
        // Starts with the caret after the initial title and no selection.
        caret_ = anchor_ = text_.size();
    }

    bool is_edit() const override { return true; }

    std::u16string shown_text() const override {
        // One mask character per UTF-16 unit, so a surrogate pair shows as two.
        if (!password_) return text_;
        return std::u16string(text_.size(), password_);
    }

    std::intptr_t proc(Window self, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) override {
        // The handle is learned from messages; helpers that need it, such as inner_rect and the
        // notifications, rely on a message having arrived first.
        self_ = self;
        switch (m) {
        case WM_SETTEXT: {
            const auto* p = reinterpret_cast<const char16_t*>(lp);
            text_ = p ? std::u16string(p) : std::u16string();
            // Replacing the text resets caret, selection and scrolling, and, unlike insert, sends
            // no EN_CHANGE.
            caret_ = anchor_ = 0;
            scroll_x_ = first_line_ = 0;
            changed_view();
            return 1;
        }
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char16_t*>(lp);
            if (!out || wp == 0) return 0;
            // wp is the buffer capacity in units including the terminator: for "hello" and wp 4
            // the buffer gets "hel" and 3 is returned.
            const std::size_t n = std::min<std::size_t>(wp - 1, text_.size());
            std::copy_n(text_.begin(), n, out);
            out[n] = 0;
            return std::intptr_t(n);
        }
        case WM_GETTEXTLENGTH:
            return std::intptr_t(text_.size());
        case EM_SETSEL: {
            const std::intptr_t start = std::intptr_t(wp), end = lp;
            // A start of -1, checked both at full width and as a 32-bit value, drops the selection
            // and keeps the caret; a negative end means the end of the text, so (0, -1) selects
            // all.
            if (start == -1 || std::intptr_t(std::int32_t(wp)) == -1) {
                anchor_ = caret_;
            } else {
                anchor_ = fix(std::size_t(std::clamp<std::intptr_t>(start, 0, std::intptr_t(text_.size()))));
                // Both ends are clamped to the text and snapped out of a line end or a surrogate
                // pair.
                caret_ = end < 0 ? text_.size() : fix(std::size_t(std::min<std::intptr_t>(end, std::intptr_t(text_.size()))));
            }
            changed_view();
            return 1;
        }
        case EM_GETSEL: {
            const auto [lo, hi] = selection();
            if (wp) *reinterpret_cast<std::uint32_t*>(wp) = std::uint32_t(lo);
            if (lp) *reinterpret_cast<std::uint32_t*>(lp) = std::uint32_t(hi);
            return std::intptr_t(make_lparam(int(lo), int(hi)));
        }
        case EM_SCROLLCARET:
            scroll_to_caret();
            changed_view();
            return 1;
        case EM_SETPASSWORDCHAR:
            password_ = char16_t(wp);
            changed_view();
            return 1;
        case EM_GETPASSWORDCHAR:
            return password_;
        case EM_REPLACESEL: {
            const auto* p = reinterpret_cast<const char16_t*>(lp);
            insert(p ? std::u16string(p) : std::u16string());
            return 1;
        }
        case WM_SETFONT:
            // wp is taken as a pixel size; values outside 1..399 are ignored but still report
            // success.
            if (wp > 0 && wp < 400) size_ = int(wp), changed_view();
            return 1;
        case WM_CUT:
            // Cut and copy are refused in password mode, and cut deletes only when copy found a
            // non-empty selection.
            if (!password_ && copy()) insert(u"");
            return 1;
        case WM_COPY:
            if (!password_) copy();
            return 1;
        case WM_PASTE:
            paste();
            return 1;
        case WM_CLEAR:
            insert(u"");
            return 1;
        case WM_SETFOCUS:
            focused_ = true;
            // Starts SDL text input so typed characters, including input-method results, arrive as
            // WM_CHAR.
            SDL_StartTextInput();
            changed_view();
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            changed_view();
            return 0;
        case WM_KEYDOWN:
            key(std::uint32_t(wp));
            return 0;
        case WM_CHAR:
            character(char16_t(wp));
            return 0;
        case WM_LBUTTONDOWN:
            set_focus(self);
            // Capture keeps mouse moves outside the control extending the selection until the
            // button is released.
            set_capture(self);
            caret_ = hit(x_of(lp), y_of(lp));
            // With Shift held the click extends the existing selection from the old anchor.
            if (!is_key_down(VK_SHIFT)) anchor_ = caret_;
            changed_view();
            return 0;
        case WM_MOUSEMOVE:
            if (capture_window() == self) {
                caret_ = hit(x_of(lp), y_of(lp));
                // Only dragging scrolls the view; the initial click does not.
                scroll_to_caret();
                changed_view();
            }
            return 0;
        case WM_LBUTTONUP:
            if (capture_window() == self) release_capture();
            return 0;
        default:
            return default_window_proc(self, m, wp, lp);
        }
    }

    void draw(Frame& f, const Rect& r) override {
        EditColors colours{kDefaultText, kDefaultBackground};
        // The parent gets a pointer to a copy of the defaults and the control's handle; a nonzero
        // reply adopts the possibly changed copy, zero keeps the defaults.
        if (parent_) {
            EditColors asked = colours;
            if (send_message(parent_, WM_CTLCOLOREDIT, reinterpret_cast<std::uintptr_t>(&asked), std::intptr_t(self_)))
                colours = asked;
        }
        const std::uint16_t ink = rgb565(colours.text), paper = rgb565(colours.background);
        fill_rect(f, r, paper);
        const Rect inner{r.left + pad_, r.top + pad_, r.right - pad_, r.bottom - pad_};
        const auto lines = layout(inner.width());
        const int lh = text_line_height(size_), ascent = text_ascent(size_);
        const auto [lo, hi] = selection();
        const std::u16string shown = shown_text();
        // Rows above first_line_ are skipped, and drawing stops at the first row whose top reaches
        // the inner bottom.
        for (std::size_t i = std::size_t(first_line_); i < lines.size(); ++i) {
            const int top = inner.top + int(i - std::size_t(first_line_)) * lh;
            if (top >= inner.bottom) break;
            int x = inner.left - scroll_x_;
            for (std::size_t k = lines[i].first; k < lines[i].second; ++k) {
                // The selection is filled per unit behind the text, clipped to the inner area.
                const int a = advance(k);
                const bool selected = k >= lo && k < hi;
                if (selected) fill_rect(f, clip(Rect{x, top, x + a, top + lh}, inner), kSelection);
                // A low surrogate has zero advance and is drawn together with its high unit.
                if (!is_low(shown[k]))
                    draw_text(f, x, top + ascent, std::u16string_view(shown).substr(k, is_high(shown[k]) ? 2 : 1), size_,
                              selected ? kSelectedText : ink, inner);
                x += a;
            }
        }
        if (focused_) {
            // The caret is drawn only while focused, in the text colour.
            const Rect caret = caret_box(inner, lines);
            fill_rect(f, clip(caret, inner), ink);
        }
    }

    // Uses the same inner area as draw, so the input-method rectangle matches the drawn caret.
    Rect caret_rect(const Rect& r) const override {
        const Rect inner{r.left + pad_, r.top + pad_, r.right - pad_, r.bottom - pad_};
        return caret_box(inner, layout(inner.width()));
    }

private:
    using Line = std::pair<std::size_t, std::size_t>;  // [start, end) without the line end

    static Rect clip(Rect a, const Rect& b) {
        a.left = std::max(a.left, b.left), a.top = std::max(a.top, b.top);
        a.right = std::min(a.right, b.right), a.bottom = std::min(a.bottom, b.bottom);
        return a;
    }

    std::pair<std::size_t, std::size_t> selection() const { return std::minmax(anchor_, caret_); }

    int advance(std::size_t k) const {
        // In password mode every unit, surrogate halves included, gets the mask's advance.
        const char16_t u = password_ ? password_ : text_[k];
        // A low half after its high half is already counted in the pair's width; a lone surrogate
        // falls through to a single-unit advance.
        if (!password_ && is_low(u) && k > 0 && is_high(text_[k - 1])) return 0;
        if (!password_ && is_high(u) && k + 1 < text_.size() && is_low(text_[k + 1]))
            return text_width(std::u16string_view(text_).substr(k, 2), size_);
        return text_advance(u, size_);
    }

    int width_of(std::size_t from, std::size_t to) const {
        int w = 0;
        for (std::size_t k = from; k < to; ++k) w += advance(k);
        return w;
    }

    // A position moved off the inside of a line end or a surrogate pair.
    std::size_t fix(std::size_t p) const {
        // Example: in "a\r\nb" position 2 sits between \r and \n and becomes 1; positions 0 and
        // the end never move.
        p = std::min(p, text_.size());
        if (p > 0 && p < text_.size() &&
            ((text_[p - 1] == u'\r' && text_[p] == u'\n') || (is_high(text_[p - 1]) && is_low(text_[p]))))
            --p;
        return p;
    }
    // Steps back one unit, then snaps, so a line end or a pair is crossed as one step.
    std::size_t previous(std::size_t p) const { return p == 0 ? 0 : fix(p - 1); }
    std::size_t next(std::size_t p) const {
        if (p >= text_.size()) return text_.size();
        // A line end or a surrogate pair is crossed as one step; a high unit at the very end is
        // clamped to the text length.
        if ((text_[p] == u'\r' && p + 1 < text_.size() && text_[p + 1] == u'\n') || is_high(text_[p])) return std::min(p + 2, text_.size());
        return p + 1;
    }

    // Single-line controls get one row for the whole text and never wrap.
    std::vector<Line> layout(int width) const {
        std::vector<Line> lines;
        if (!multiline_) {
            lines.emplace_back(0, text_.size());
            return lines;
        }
        std::size_t i = 0;
        for (;;) {
            std::size_t end = i;
            while (end < text_.size() && text_[end] != u'\r' && text_[end] != u'\n') ++end;
            std::size_t start = i, last_space = std::u16string::npos;
            int w = 0;
            for (std::size_t k = i; k < end; ++k) {
                const int a = advance(k);
                // Breaks when unit k would overflow: after the last space in the row if any, else
                // before k, never before a row's first unit or between surrogate halves. With
                // 12-pixel units and width 50, "ab cd" breaks at d, giving "ab " and "cd".
                if (w + a > width && k > start && !is_low(text_[k])) {
                    const std::size_t brk = last_space != std::u16string::npos && last_space >= start ? last_space + 1 : k;
                    lines.emplace_back(start, brk);
                    start = brk;
                    // Measures what was carried into the new row: in that example "c", 12 pixels,
                    // before d is added.
                    w = width_of(start, k);
                    last_space = std::u16string::npos;
                }
                if (text_[k] == u' ') last_space = k;
                w += a;
            }
            // The rest of the hard line, empty for a blank line so it still gets a row.
            lines.emplace_back(start, end);
            if (end >= text_.size()) break;
            // A \r\n is skipped as two units, a lone break as one; "a\r\n" yields rows [0,1) and
            // [3,3), so a trailing break gives an empty last row.
            i = end + (text_[end] == u'\r' && end + 1 < text_.size() && text_[end + 1] == u'\n' ? 2 : 1);
        }
        return lines;
    }

    std::size_t line_of(const std::vector<Line>& lines, std::size_t p) const {
        std::size_t found = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].first <= p) found = i;
        return found;
    }

    Rect caret_box(const Rect& inner, const std::vector<Line>& lines) const {
        const int lh = text_line_height(size_);
        const std::size_t line = line_of(lines, caret_);
        const int x = inner.left - scroll_x_ + width_of(lines[line].first, caret_);
        // The top is relative to first_line_, so a caret above the view gets a negative offset and
        // is clipped when drawn.
        const int top = inner.top + (int(line) - first_line_) * lh;
        // Caret width scales with the font, at least one pixel: size 26 gives 2.
        return Rect{x, top, x + std::max(1, size_ / 12), top + lh};
    }

    Rect inner_rect() const {
        const Rect r = window_rect(self_);
        // Local size less padding, at least 1, so layout always gets a positive width.
        return Rect{0, 0, std::max(1, r.width() - 2 * pad_), std::max(1, r.height() - 2 * pad_)};
    }

    std::size_t hit(int x, int y) {
        const Rect inner = inner_rect();
        const auto lines = layout(inner.width());
        const int lh = text_line_height(size_);
        // Mouse coordinates include the padding; the row is clamped, so clicks below the text land
        // on the last row.
        const int row = std::clamp(first_line_ + (y - pad_) / std::max(1, lh), 0, int(lines.size()) - 1);
        int acc = pad_ - scroll_x_;
        for (std::size_t k = lines[std::size_t(row)].first; k < lines[std::size_t(row)].second; k = next(k)) {
            const int a = width_of(k, next(k));
            // A unit, pair or line end is chosen when x falls before its midpoint; past every unit
            // the row's end is returned.
            if (x < acc + a / 2) return k;
            acc += a;
        }
        return lines[std::size_t(row)].second;
    }

    void scroll_to_caret() {
        const Rect inner = inner_rect();
        const auto lines = layout(inner.width());
        if (!multiline_) {
            const int x = width_of(0, caret_);
            // Keeps the caret within the width less a 2-pixel margin: width 100 and caret x 150
            // scroll to 52.
            if (x - scroll_x_ > inner.width() - 2) scroll_x_ = x - inner.width() + 2;
            if (x < scroll_x_) scroll_x_ = x;
            scroll_x_ = std::max(0, scroll_x_);
            return;
        }
        const int visible = std::max(1, inner.height() / std::max(1, text_line_height(size_)));
        const int line = int(line_of(lines, caret_));
        if (line < first_line_) first_line_ = line;
        // Multi-line controls scroll only by whole rows; scroll_x_ is left alone.
        if (line >= first_line_ + visible) first_line_ = line - visible + 1;
    }

    void insert(std::u16string piece) {
        if (!multiline_) {
            // A single-line control keeps only the text before the first line break.
            const std::size_t cut = piece.find_first_of(u"\r\n");
            if (cut != std::u16string::npos) piece.resize(cut);
        }
        const auto [lo, hi] = selection();
        // An empty piece over an empty selection changes nothing and sends no EN_CHANGE.
        if (piece.empty() && lo == hi) return;
        text_.replace(lo, hi - lo, piece);
        caret_ = anchor_ = lo + piece.size();
        scroll_to_caret();
        changed_view();
        // EN_CHANGE goes in the high word, the low 16 bits of the id in the low word, sent after
        // the view is updated.
        if (parent_) send_message(parent_, WM_COMMAND, (std::uintptr_t(EN_CHANGE) << 16) | (id_ & 0xFFFF), std::intptr_t(self_));
    }

    bool copy() {
        const auto [lo, hi] = selection();
        if (lo == hi) return false;
        // The clipboard gets UTF-8, with \r\n line ends kept.
        SDL_SetClipboardText(to_utf8(std::u16string_view(text_).substr(lo, hi - lo)).c_str());
        return true;
    }

    void paste() {
        char* raw = SDL_GetClipboardText();
        if (!raw) return;
        std::u16string got = to_utf16(raw);
        SDL_free(raw);
        std::u16string piece;  // the control's own line ends
        // Every \r is dropped and every \n becomes \r\n, so CRLF and LF clipboard text both arrive
        // as the control's own line ends.
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] == u'\r') continue;
            if (got[i] == u'\n') piece += u"\r\n";
            else piece += got[i];
        }
        insert(piece);
    }

    void move_to(std::size_t p) {
        caret_ = p;
        // Without Shift the selection collapses at the new caret.
        if (!is_key_down(VK_SHIFT)) anchor_ = caret_;
        scroll_to_caret();
        changed_view();
    }

    void key(std::uint32_t vk) {
        const bool ctrl = is_key_down(VK_CONTROL), shift = is_key_down(VK_SHIFT);
        const auto [lo, hi] = selection();
        const Rect inner = inner_rect();
        switch (vk) {
        case VK_LEFT:
            // With a selection and no Shift, left and right collapse to its edge instead of
            // moving.
            move_to(lo != hi && !shift ? lo : previous(caret_));
            break;
        case VK_RIGHT:
            move_to(lo != hi && !shift ? hi : next(caret_));
            break;
        case VK_HOME:
        case VK_END: {
            const auto lines = layout(inner.width());
            const Line& line = lines[line_of(lines, caret_)];
            // Ctrl moves to the whole text's start or end; otherwise to the visual row's start or
            // end.
            if (ctrl) move_to(vk == VK_HOME ? 0 : text_.size());
            else move_to(vk == VK_HOME ? line.first : line.second);
            break;
        }
        case VK_UP:
        case VK_DOWN: {
            if (!multiline_) break;
            const auto lines = layout(inner.width());
            const std::size_t line = line_of(lines, caret_);
            if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= lines.size())) break;
            // The column is kept in pixels, then the target row is searched by the same midpoint
            // rule as hit.
            const int x = width_of(lines[line].first, caret_);
            const Line& target = lines[vk == VK_UP ? line - 1 : line + 1];
            std::size_t p = target.first;
            for (int acc = 0; p < target.second; p = next(p)) {
                const int a = width_of(p, next(p));
                if (x < acc + a / 2) break;
                acc += a;
            }
            move_to(p);
            break;
        }
        case VK_BACK:
            // With no selection, the unit, pair or line end before the caret is selected so the
            // empty insert removes it; at the start nothing is selected and insert returns early.
            if (lo == hi) anchor_ = previous(caret_);
            insert(u"");
            break;
        case VK_DELETE:
            // Same for the unit after the caret; at the end nothing is removed.
            if (lo == hi) anchor_ = next(caret_);
            insert(u"");
            break;
        case VK_RETURN:
            if (multiline_) insert(u"\r\n");
            break;
        case 'A':
            // Select all neither scrolls nor notifies the parent.
            if (ctrl) anchor_ = 0, caret_ = text_.size(), changed_view();
            break;
        case 'C':
            if (ctrl && !password_) copy();
            break;
        case 'X':
            if (ctrl && !password_ && copy()) insert(u"");
            break;
        case 'V':
            if (ctrl) paste();
            break;
        default:
            break;
        }
    }

    void character(char16_t u) {
        // Control characters and Ctrl combinations are left to key(), which handles Backspace and
        // Enter from WM_KEYDOWN.
        if (is_key_down(VK_CONTROL) || u < 32 || u == 127) return;
        if (is_high(u)) {
            // A high surrogate waits for its low half so the pair is inserted as one piece; any
            // other character clears it.
            pending_high_ = u;
            return;
        }
        std::u16string piece;
        if (is_low(u) && pending_high_) piece += pending_high_;
        pending_high_ = 0;
        piece += u;
        insert(piece);
    }

    // Redraws, and keeps input-method windows at the caret.
    void changed_view() {
        Core* c = core();
        if (!c) return;
        mark_screen_changed(*c);
        if (focused_ && c->sdl_ready) {
            // Tells SDL where the caret is on the screen, scaled by zoom, so input-method windows
            // follow it; the width is at least one pixel.
            const Rect r = caret_rect(screen_rect_of(*c, self_));
            SDL_Rect area{r.left * c->zoom, r.top * c->zoom, std::max(1, r.width()) * c->zoom, r.height() * c->zoom};
            SDL_SetTextInputRect(&area);
        }
    }

    bool multiline_;
    char16_t password_;
    std::uintptr_t id_;
    Window parent_;
    Window self_ = 0;
    std::u16string text_;
    std::size_t anchor_ = 0, caret_ = 0;
    // size_ is the text size in pixels given to the text functions; pad_ is the inner margin on
    // each side.
    int size_ = 13, pad_ = 2;
    // scroll_x_ is the horizontal scroll in pixels, used by single-line controls; first_line_ is
    // the first visible row, used by multi-line ones.
    int scroll_x_ = 0, first_line_ = 0;
    bool focused_ = false;
    char16_t pending_high_ = 0;
};

}  // namespace

std::shared_ptr<Control> make_edit_control(const WindowDesc& desc) { return std::make_shared<Edit>(desc); }

}  // namespace device::detail
