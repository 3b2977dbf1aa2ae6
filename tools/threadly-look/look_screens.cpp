/*
 * Draws named sample screens from the skin into bitmaps, with no running application. Each builder
 * loads one skin node into an element tree, then fills it with a Fill (texts by id, multinode
 * states, visibility) through apply. It gives its lists SampleRows providers, which build one
 * SampleItem per Fill. Built keeps the tree together with its providers, an optional ruler and a
 * post-layout step, so they live while it is drawn. draw_screen picks a stack of layers by name,
 * builds each one, settles its layout over simulated frames, dims what lies below an overlay, can
 * press a point on the top layer, and copies the shared surface into a new bitmap.
 */
#include "tools/threadly-look/look_screens.h"

#include "framework/alphabet_ruler.h"
#include "framework/transition.h"
#include "framework/vlist.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/input.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "skin/text/smiley_table.h"

#include <functional>
#include <stdexcept>
#include <utility>

namespace threadly::look {
namespace {

// How the screens dim what lies under an overlay (the shell's overlay level, 128 of 256).
constexpr int kOverlayDarken = 8;

// The element class comes from the node's type attribute through the registry, with node as the
// default. A missing node throws NodeNotFoundInSkin before anything is created.
std::unique_ptr<Element> load_node(const Properties& properties, std::u16string_view name) {
    const Node* node = properties.find_node(name);
    if (!node) throw tessel::NodeNotFoundInSkin{std::u16string(name)};
    std::unique_ptr<Element> root = element_registry().create(properties.get_string(*node, attr::kType, u"node"));
    root->load_from_skin(properties, name);
    return root;
}

// The style of links in message bodies, from the skin's "link" node.
struct LinkStyle {
    // A null font means that links use the rich text element's own font.
    std::shared_ptr<const FontRep> font;
    // This colour is kept when the skin has no link node or when that node gives no colour.
    Color color{0x1E, 0x6F, 0xD9, 255};
};

LinkStyle link_style(const Properties& properties) {
    LinkStyle style;
    if (const Node* node = properties.find_node(u"link")) {
        style.color = properties.get_color(*node, attr::kColor, style.color);
        style.font = properties.get_font(*node, attr::kFont, nullptr);
    }
    return style;
}

// What a sample row or screen sets: texts by id, multinode states, shown and hidden parts.
struct Fill {
    // Each pair is an element id and the text it gets.
    std::vector<std::pair<std::u16string, std::u16string>> texts;
    // Each pair is an element id and the index passed to show_index.
    std::vector<std::pair<std::u16string, std::size_t>> states;
    // Each pair is an element id and whether it is visible.
    std::vector<std::pair<std::u16string, bool>> shown;
    std::u16string node;  // rows: the skin node (empty: the list's default)
};

// Missing ids are skipped without error. Only text entries also test the root's own id; states and
// visibility are looked up with find_by_id alone. For a text entry, a RichTextElement is tried
// first, then a TextElement, and last a child named #text, as in a button's caption.
void apply(Element& root, const Fill& fill, const LinkStyle& link) {
    for (const auto& [id, text] : fill.texts) {
        Element* element = root.id() == id ? &root : root.find_by_id(id);
        if (!element) continue;
        if (auto* rich = dynamic_cast<RichTextElement*>(element)) {
            // The element is cleared first, so the new rich text replaces the old rather than
            // adding to it.
            rich->clear();
            // Links use the link style's font and colour, falling back to the element's font when
            // the skin gives none.
            rich->set_rich_text(text, SmileyTable::instance(), rich->font(), link.font ? link.font : rich->font(),
                                rich->color(), link.color, nullptr);
        } else if (auto* plain = dynamic_cast<TextElement*>(element)) {
            plain->set_text(text);
        } else if (auto* caption = dynamic_cast<TextElement*>(element->find_by_id(u"#text"))) {
            caption->set_text(text);  // a button's caption
        }
    }
    for (const auto& [id, state] : fill.states)
        if (auto* multi = dynamic_cast<MultinodeElement*>(root.find_by_id(id))) multi->show_index(state);
    for (const auto& [id, shown] : fill.shown)
        if (Element* element = root.find_by_id(id)) element->set_visible(shown);
}

class SampleItem : public VListItem {
public:
    // The Fill is applied while the item is built, so each item the list creates already shows its
    // sample row.
    SampleItem(const Properties& properties, const std::u16string& node, const Fill& fill, const LinkStyle& link) {
        if (!load_from_skin(properties, node)) throw tessel::NodeNotFoundInSkin{node};
        apply(*this, fill, link);
    }
};

class SampleRows : public VListProvider {
public:
    // The link style is read once per provider and shared by all its items.
    SampleRows(const Properties& properties, std::u16string node, std::vector<Fill> rows)
        : properties_(properties), node_(std::move(node)), rows_(std::move(rows)), link_(link_style(properties)) {}
    void on_item_activated(VList&, std::int32_t) override {}
    std::unique_ptr<VListItem> create_item(VList&, std::int32_t index) override {
        // An index outside the samples gets no item.
        if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return nullptr;
        const Fill& row = rows_[static_cast<std::size_t>(index)];
        // A row's own node takes precedence over the provider's node. The menu sample uses this
        // for its disabled, red and four-button rows.
        return std::make_unique<SampleItem>(properties_, row.node.empty() ? node_ : row.node, row, link_);
    }
    std::int32_t count() const { return static_cast<std::int32_t>(rows_.size()); }

private:
    const Properties& properties_;
    std::u16string node_;
    std::vector<Fill> rows_;
    LinkStyle link_;
};

// One screen: its element tree, the providers of its lists and what else lives with it.
struct Built {
    // This owns the tree. The lists inside it hold raw pointers into rows, so rows must live as
    // long as root.
    std::unique_ptr<Element> root;
    std::vector<std::unique_ptr<SampleRows>> rows;
    // The ruler is set only by the contacts builders, and draw_tree lays it out when it is
    // present.
    std::unique_ptr<AlphabetRuler> ruler;
    // This runs after settling and before the press and the drawing, to adjust placement that
    // settling would otherwise undo.
    std::function<void()> after_layout;
};

// A list that is missing or is not a VList throws NodeNotFound with the root's id and the list id.
// The provider is stored in built before its pointer is handed to the list, so the pointer stays
// valid. from_end scrolls to the last sample.
void give_rows(Built& built, const Properties& properties, std::u16string_view list_id, std::u16string node,
               std::vector<Fill> rows, bool from_end = false) {
    auto* list = dynamic_cast<VList*>(built.root->find_by_id(list_id));
    if (!list) throw tessel::NodeNotFound{built.root->id(), std::u16string(list_id)};
    list->set_scale(properties.scale());
    built.rows.push_back(std::make_unique<SampleRows>(properties, std::move(node), std::move(rows)));
    list->set_provider(built.rows.back().get());
    list->set_count(built.rows.back()->count());
    if (from_end) list->scroll_to(built.rows.back()->count() - 1);
}

// Lays the tree out and lets its lists settle, as frames of the running program would.
void settle(Element& root, Size size) {
    // 120 frames of 1/30 s each simulate four seconds, so scrolling and animation come to rest.
    // The final place makes the drawn geometry match the last update.
    for (int frame = 0; frame < 120; ++frame) {
        root.place(Point{}, size);
        root.update(1.0 / 30);
    }
    root.place(Point{}, size);
}

Fill chat_row(std::u16string name, std::u16string type, std::u16string day, std::u16string body, int unread) {
    Fill f;
    f.texts = {{u"title", name}, {u"type", type}, {u"day", day}, {u"body", body}};
    // An unread count of 2 becomes the text (2). The unread label is shown only when the count is
    // above zero, and the icon shows state 1 then and state 0 otherwise.
    if (unread > 0) {
        const std::string n = std::to_string(unread);
        f.texts.emplace_back(u"unread", u"(" + std::u16string(n.begin(), n.end()) + u")");
    }
    // An empty type hides the type label instead of showing an empty one.
    f.shown = {{u"type", !type.empty()}, {u"unread", unread > 0}};
    f.states = {{u"icon", unread > 0 ? 1u : 0u}};
    return f;
}

Built main_screen(const Properties& properties) {
    // The aggregate fields are, in order, root, rows, ruler and after_layout.
    Built b{load_node(properties, u"FormMain"), {}, {}, {}};
    give_rows(b, properties, u"list", u"ChatItem",
              {chat_row(u"Anna Petrova", u"Mobile", u"13.12", u"See you at eight :)", 2),
               chat_row(u"+44 7700 900123", u"", u"13.12", u"Your code is 4521. Do not share it.", 1),
               chat_row(u"Boris Ivanov", u"Work", u"12.12", u"The report is ready, I sent it by mail", 0),
               chat_row(u"Clara Weiss", u"Home", u"11.12", u"Thanks, see you tomorrow!", 0),
               chat_row(u"Mum", u"Mobile", u"10.12", u"Call me when you land", 0),
               chat_row(u"David", u"", u"08.12", u"ok", 0),
               chat_row(u"Elena Sokolova", u"Mobile", u"05.12", u"Happy birthday! <3", 0),
               chat_row(u"Felix Brandt", u"Work", u"01.12", u"Meeting moved to 3 pm, room 204", 0),
               chat_row(u"Greta", u"", u"28.11", u"Photos: www.example.com/trip", 0),
               chat_row(u"Hugo", u"Mobile", u"20.11", u"See you", 0),
               chat_row(u"Ines Moreau", u"Home", u"15.11", u"Dinner on Friday?", 0),
               chat_row(u"Jonas", u"Mobile", u"02.11", u"Sure", 0)});
    return b;
}

Fill message(std::u16string day, std::u16string body, std::u16string time, std::size_t folder) {
    Fill f;
    f.texts = {{u"body", body}, {u"time", time}};
    // Only the first message of a day carries a day label; day_node is hidden for the rest.
    if (!day.empty()) f.texts.emplace_back(u"day", day);
    f.shown = {{u"day_node", !day.empty()}};
    // folder is the icon's multinode index; the samples use 0, 1 and 3.
    f.states = {{u"icon", folder}};
    return f;
}

Built chat_screen(const Properties& properties) {
    Built b{load_node(properties, u"FormChat"), {}, {}, {}};
    // These fill the conversation header and the typed draft, and hide the copy button.
    apply(*b.root,
          Fill{{{u"title", u"Anna Petrova"},
                {u"type", u"Mobile"},
                {u"symbols", u"1 SMS (138)"},
                {u"edit", u"Running 5 minutes late"}},
               {},
               {{u"btnCopy", false}},
               {}},
          link_style(properties));
    give_rows(b, properties, u"list", u"SMSItem",
              {message(u"12.12.2026", u"Hi! Are we still on for tonight?", u"18:02", 0),
               message(u"", u"Yes, the table is booked for eight.", u"18:05", 1),
               message(u"", u"Great, see you there :)", u"18:06", 0),
               message(u"13.12.2026", u"Look at these: www.example.com/photos", u"09:12", 0),
               message(u"", u"Lovely! Call me on +44 7700 900123 when you are free.", u"09:30", 1),
               message(u"", u"On my way", u"09:41", 3)},
              false);
    // The scroll bar as the screen keeps it: the first third of the messages in view.
    b.after_layout = [root = b.root.get()] {
        // When either the scroll element or its indicator is missing, the layout is left as it is.
        Element* scroll = root->find_by_id(u"scroll");
        Element* indicator = scroll ? scroll->find_by_id(u"scroll_indicator") : nullptr;
        if (!indicator) return;
        const Rect bar = scroll->rect();
        // The indicator keeps its x and width, starts at the bar's top and takes a third of its
        // height; a 300-pixel bar gives 100.
        indicator->place(Point{indicator->position().x, bar.y}, Size{indicator->size().width, bar.height / 3});
    };
    return b;
}

Fill contact(std::u16string name, std::u16string number, std::u16string type, bool repeated, bool selected,
             bool own) {
    Fill f;
    // A number with a type reads like +44 7700 900123 Mobile; with no type it is the bare number.
    f.texts = {{u"title", name}, {u"number", number + (type.empty() ? u"" : u" " + type)}};
    // A repeated contact, meaning a further number of the same person, hides its name. The
    // checkbox shows only for selected rows that are not the user's own, and active marks the own
    // row.
    f.shown = {{u"title", !repeated},
               {u"checkbox_place", true},
               {u"checkbox", selected && !own},
               {u"active", own}};
    return f;
}

// The picker in multiple mode (recipients of a conversation) or in single mode.
Built contacts_screen(const Properties& properties, bool multiple);

// This one-argument form matches the Layer function-pointer type in draw_screen.
Built contacts_screen(const Properties& properties) { return contacts_screen(properties, true); }

Built contacts_screen(const Properties& properties, bool multiple) {
    Built b{load_node(properties, u"FormContacts"), {}, {}, {}};
    // The contacts screen hides the write and add buttons and the letter hint.
    apply(*b.root, Fill{{{u"title", u"Recipients"}}, {}, {{u"btnWrite", false}, {u"btnAdd", false}, {u"hint", false}}, {}},
          link_style(properties));
    std::vector<Fill> rows = {contact(u"Anna Petrova", u"+44 7700 900123", u"Mobile", false, false, true),
               contact(u"Anna Petrova", u"+44 20 7946 0018", u"Work", true, true, false),
               contact(u"Boris Ivanov", u"+7 495 123 45 67", u"Mobile", false, true, false),
               contact(u"Clara Weiss", u"+49 30 1234567", u"Home", false, false, false),
               contact(u"David", u"+1 202 555 0143", u"", false, false, false),
               contact(u"Elena Sokolova", u"+7 812 765 43 21", u"Mobile", false, false, false),
               contact(u"Felix Brandt", u"+49 89 7654321", u"Work", false, false, false),
               contact(u"Greta", u"+46 8 123 456", u"", false, false, false),
               contact(u"Hugo", u"+33 1 23 45 67 89", u"Mobile", false, false, false)};
    // Single mode hides every listed part of a row except the title: the checkbox place, the
    // checkbox and the own-row mark.
    if (!multiple)
        for (Fill& row : rows)
            for (auto& [id, shown] : row.shown)
                if (id != u"title") shown = false;
    give_rows(b, properties, u"list", u"ContactItem", std::move(rows));
    b.ruler = std::make_unique<AlphabetRuler>(nullptr, u"AlphabetRulerText");
    b.ruler->attach(*b.root, properties);
    // The ruler gets exactly these 22 letters, whatever the sample contacts' initials are.
    b.ruler->set_letters({u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M", u"N",
                          u"O", u"P", u"R", u"S", u"T", u"V", u"W", u"Z"});
    return b;
}

// The picker while a number is typed in single mode and the ruler is held on "B".
Built picking_screen(const Properties& properties) {
    // This starts from the single-mode picker, then changes the title, puts typed text in #edit
    // and shows the write button and the hint.
    Built b = contacts_screen(properties, false);
    apply(*b.root,
          Fill{{{u"title", u"Recipient"}, {u"#edit", u"+44 77"}},
               {},
               {{u"btnWrite", true}, {u"btnAdd", false}, {u"hint", true}},
               {}},
          link_style(properties));
    // The held letter goes into the #text child found under the hint, not anywhere in the whole
    // tree.
    if (auto* hint = b.root->find_by_id(u"hint"))
        if (auto* letter = dynamic_cast<TextElement*>(hint->find_by_id(u"#text"))) letter->set_text(u"B");
    return b;
}

Built templates_screen(const Properties& properties) {
    Built b{load_node(properties, u"FormTemplates"), {}, {}, {}};
    std::vector<Fill> rows;
    // Each template is one row that sets only its text element.
    for (const char16_t* text : {u"I'm on my way", u"Call you back in ten minutes, I am in a meeting right now",
                                 u"Running late, sorry!", u"Thank you!", u"Yes", u"No", u"Where are you?"})
        rows.push_back(Fill{{{u"text", text}}, {}, {}, {}});
    give_rows(b, properties, u"list", u"TemplateItem", std::move(rows));
    return b;
}

Fill menu_row(std::u16string text, std::u16string node = {}, bool checked = false, bool separator = false) {
    Fill f;
    // An empty text leaves the row's caption as the skin has it, as with the four-button row.
    if (!text.empty()) f.texts = {{u"#text", text}};
    // An empty node uses the list's default MenuElement.
    f.shown = {{u"checked", checked}, {u"separator", separator}};
    f.node = std::move(node);
    return f;
}

Built menu_screen(const Properties& properties) {
    Built b{load_node(properties, u"Menu"), {}, {}, {}};
    apply(*b.root, Fill{{{u"caption", u"Menu"}}, {}, {}, {}}, link_style(properties));
    give_rows(b, properties, u"vlist", u"MenuElement",
              {menu_row(u"", u"MenuElement4Buttons"), menu_row(u"New message alerts", {}, true),
               menu_row(u"Templates"), menu_row(u"Options"), menu_row(u"Restore", u"MenuElementDisabled"),
               menu_row(u"Delete this chat", u"MenuElementRed"), menu_row(u"Cancel", {}, false, true)});
    return b;
}

Built alert_screen(const Properties& properties) {
    Built b{load_node(properties, u"FormAlert"), {}, {}, {}};
    apply(*b.root,
          Fill{{{u"title", u"Anna Petrova"},
                {u"body", u"Are we still on for tonight? The table is booked for eight :) See www.example.com"}},
               {},
               {},
               {}},
          link_style(properties));
    return b;
}

Built message_screen(const Properties& properties) {
    Built b{load_node(properties, u"FormMessage"), {}, {}, {}};
    apply(*b.root,
          Fill{{{u"caption", u"Threadly"},
                {u"text", u"All chats were saved.\n\\My Documents\\Threadly backup.html"}},
               {},
               {},
               {}},
          link_style(properties));
    return b;
}

Built link_screen(const Properties& properties) {
    Built b{load_node(properties, u"FormLink"), {}, {}, {}};
    apply(*b.root,
          Fill{{{u"caption", u"Kinlist"},
                {u"text", u"The contact card opens in Orvano Kinlist, which is not installed."},
                {u"btnInstall", u"Install"},
                {u"btnAbout", u"About Kinlist"}},
               {},
               {},
               {}},
          link_style(properties));
    return b;
}

Built splash_screen(const Properties& properties) { return Built{load_node(properties, u"FormSplash"), {}, {}, {}}; }

void draw_tree(const Properties& properties, Built& built, std::u16string_view node, RenderSurface& surface,
               bool fill_outside, const Point* press) {
    // The tree settles once, and again after a ruler lays itself out, so the list and ruler
    // placement agree.
    settle(*built.root, surface.size());
    if (built.ruler) {
        built.ruler->layout();
        settle(*built.root, surface.size());
    }
    if (built.after_layout) built.after_layout();
    if (press) {
        PointerEvent event;
        event.x = press->x;
        event.y = press->y;
        // Only a button-down is sent, with no release. update(0) and place then show the pressed
        // state without any time passing.
        event.down = 1;
        built.root->on_pointer_button(event);
        built.root->update(0);
        built.root->place(Point{}, surface.size());
    }
    if (fill_outside) {
        // Each layer's node is the one its builder loaded, so the find succeeds. The outside
        // colour fills only under the first layer, and black is used when the skin gives none.
        const Node* n = properties.find_node(node);
        fill(surface, Point{}, surface.size(),
             properties.get_color(*n, attr::kOutsideColor, Color{0, 0, 0, 255}));
    }
    built.root->draw(surface, Point{});
}

}  // namespace

const std::vector<std::string>& screen_names() {
    // The names are in the same order as the branches in draw_screen.
    static const std::vector<std::string> names = {"main",  "chat",    "contacts", "picking", "templates",
                                                   "menu",  "alert",   "message",  "link",    "splash"};
    return names;
}

std::unique_ptr<Bitmap> draw_screen(const Properties& properties, const std::string& name, Size size,
                                    const Point* press) {
    // One surface is shared by every layer, so each overlay draws over the layers below it.
    RenderSurface surface(size);
    struct Layer {
        Built (*build)(const Properties&);
        std::u16string_view node;
    };
    std::vector<Layer> layers;
    // The menu, alert and message samples lie over the main screen, and the link sample lies over
    // the chat screen. Any other name throws invalid_argument.
    if (name == "main") layers = {{main_screen, u"FormMain"}};
    else if (name == "chat") layers = {{chat_screen, u"FormChat"}};
    else if (name == "contacts") layers = {{contacts_screen, u"FormContacts"}};
    else if (name == "picking") layers = {{picking_screen, u"FormContacts"}};
    else if (name == "templates") layers = {{templates_screen, u"FormTemplates"}};
    else if (name == "menu") layers = {{main_screen, u"FormMain"}, {menu_screen, u"Menu"}};
    else if (name == "alert") layers = {{main_screen, u"FormMain"}, {alert_screen, u"FormAlert"}};
    else if (name == "message") layers = {{main_screen, u"FormMain"}, {message_screen, u"FormMessage"}};
    else if (name == "link") layers = {{chat_screen, u"FormChat"}, {link_screen, u"FormLink"}};
    else if (name == "splash") layers = {{splash_screen, u"FormSplash"}};
    else throw std::invalid_argument("no screen " + name);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Overlays lie over the screen below, which the shell dims.
        if (i > 0) darken(surface.bitmap(), kOverlayDarken);
        // Each layer is built fresh and destroyed at the end of its loop pass, after it is drawn.
        Built built = layers[i].build(properties);
        // Only the last layer receives the press.
        draw_tree(properties, built, layers[i].node, surface, i == 0, i + 1 == layers.size() ? press : nullptr);
    }
    // The caller owns the copy, so it outlives the surface. Each row copies size.width pixels
    // through row().
    auto out = std::make_unique<Bitmap>(size.width, size.height);
    for (std::int32_t y = 0; y < size.height; ++y)
        std::copy(surface.bitmap().row(y), surface.bitmap().row(y) + size.width, out->row(y));
    return out;
}

}  // namespace threadly::look
