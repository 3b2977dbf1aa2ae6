/*
 * Builds the gallery screen from the skin's form and reacts to its widgets. The buttons count taps
 * into the progress bar, the search edit and the alphabet ruler scroll the list, and the menu
 * provider both supplies the menu's rows and runs its commands. names_ is the shared state: the
 * list's provider, the ruler's letters and the status texts all read it, so set_rows pushes a
 * changed count or order to the list and the ruler together. Most handlers report what they did on
 * the status line.
 */
#include "tools/threadly-gallery/gallery_screen.h"

#include "framework/application.h"
#include "framework/progress.h"
#include "tools/threadly-gallery/gallery_menu.h"
#include "framework/vlist.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"

#include <algorithm>
#include <string>

namespace threadly::gallery {
namespace {

constexpr std::int32_t kProgressSteps = 10;

std::u16string number(std::int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Typing is over once something else is touched: the screen goes back to full-screen
// drawing without the native control.
void end_text_entry() {
    // Focus is cleared only when an edit holds it, so a tap with no typing in progress changes
    // nothing here.
    if (Application* app = Application::instance(); app && app->focused_edit()) app->set_edit_focus(nullptr, false);
}

}  // namespace

// names_ is declared before rows_, so it is built first; rows_ keeps a reference to it. Each bind
// throws when the form lacks that part.
GalleryScreen::GalleryScreen(const Properties& properties, std::int32_t rows, std::function<void()> on_exit)
    : on_exit_(std::move(on_exit)), names_(rows), rows_(properties, names_) {
    form_.load_form(properties, kFormNode);
    list_ = &form_.bind_as<VList>(u"list");
    tap_ = &form_.bind_as<Button>(u"tap");
    reset_ = &form_.bind_as<Button>(u"reset");
    menu_button_ = &form_.bind_as<Button>(u"menu");
    search_ = &form_.bind_as<LabelEdit>(u"search");
    progress_ = &form_.bind_as<Progress>(u"progress");
    status_ = &form_.bind_as<TextElement>(u"status");
    letter_hint_ = &form_.bind(u"letter_hint");
    letter_ = &form_.bind_as<TextElement>(u"letter");

    for (Button* button : {tap_, reset_, menu_button_}) button->set_listener(this);
    // The disabled button is only switched off; no pointer to it is kept.
    form_.bind(u"disabled").set_enabled(false);
    search_->set_listener(this);
    progress_->set_progress(0, kProgressSteps);
    letter_hint_->set_visible(false);
    // Row taps reach row_tapped through GalleryRows::on_activated.
    rows_.on_activated = [this](std::int32_t index) { row_tapped(index); };
    list_->set_provider(&rows_);
    list_->set_count(names_.count());
    ruler_.attach(form_, properties);
    // The ruler's letters come from names_, so a ruler position lines up with first_row_of_letter.
    ruler_.set_letters(names_.letters());
    menu_ = std::make_unique<Menu>(properties, static_cast<MenuProvider*>(this));
}

GalleryScreen::~GalleryScreen() = default;

const std::u16string& GalleryScreen::status() const { return status_->text(); }

void GalleryScreen::show_status(const std::u16string& text) { status_->set_text(text); }

void GalleryScreen::on_click(Button& button, const ButtonEvent&) {
    end_text_entry();
    if (&button == tap_) {
        ++clicks_;
        // Progress stops at the last step. After 12 taps the bar shows 10 of 10 and the status
        // reads Tapped 12 times; one tap reads Tapped 1 time.
        progress_->set_progress(std::min(clicks_, kProgressSteps), kProgressSteps);
        show_status(u"Tapped " + number(clicks_) + (clicks_ == 1 ? u" time" : u" times"));
    } else if (&button == reset_) {
        clicks_ = 0;
        progress_->set_progress(0, kProgressSteps);
        show_status(u"Reset");
    } else if (&button == menu_button_) {
        menu_->open(kMainMenu, u"Gallery", true);
    }
}

void GalleryScreen::row_tapped(std::int32_t index) {
    end_text_entry();
    show_status(u"Row " + number(index + 1) + u": " + names_.name(index));
}

void GalleryScreen::on_ruler_letter(AlphabetRuler&, const RulerEvent& event) {
    // The hint shows only while the ruler is held. A release or a cancel hides it, but the list
    // still scrolls to that letter's first row.
    letter_hint_->set_visible(event.pressed && !event.cancelled);
    letter_->set_text(event.letter);
    const std::int32_t row = names_.first_row_of_letter(event.index);
    list_->scroll_to(row);
    show_status(u"Letter " + event.letter + u": row " + number(row + 1));
}

void GalleryScreen::on_text_changed(Edit& edit) {
    // Only the first typed character picks the row. When no initial matches, the list stays where
    // it is, but the status still shows the text.
    const std::u16string text = edit.get_text();
    if (text.empty()) {
        show_status(u"Search cleared");
        return;
    }
    const std::int32_t row = names_.first_row_starting_with(text.front());
    if (row >= 0) list_->scroll_to(row);
    show_status(u"Search: " + text);
}

void GalleryScreen::get_items(Menu&, const std::u16string& id, const std::u16string& title,
                              std::vector<MenuItem>& items) {
    if (id.empty()) return;  // the menu goes away: nothing to clean up
    items = menu_items(id, MenuState{names_.reversed(), names_.count()});
    // Rows from menu_items mean that a menu or submenu is opening.
    if (!items.empty()) return;
    // A command: the menu closes after it.
    if (id == u"AtoZ" || id == u"ZtoA") {
        // The count stays the same, but set_rows still refreshes the list and the ruler's letters
        // for the new order.
        names_.set_reversed(id == u"ZtoA");
        set_rows(names_.count());
    } else if (const std::int32_t rows = rows_of_command(id); rows > 0) {
        set_rows(rows);
    } else if (id == u"Middle") {
        // With 1000 rows this scrolls to row 500, which is shown as Row 501.
        list_->scroll_to(names_.count() / 2);
    } else if (id == u"Exit") {
        if (on_exit_) on_exit_();
    }
    // Every command id, known or not, ends with its title on the status line.
    show_status(u"Menu: " + title);
}

void GalleryScreen::set_rows(std::int32_t count) {
    // set_count turns a negative count into 0, so the list and the ruler take names_.count()
    // rather than count.
    names_.set_count(count);
    list_->set_count(names_.count());
    ruler_.set_letters(names_.letters());
}

}  // namespace threadly::gallery
