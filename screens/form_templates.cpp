/*
 * Runs the templates screen: the user's own templates followed by the language's defaults, plus an
 * edit and an add button that put new ones in front. user_count_ marks where the personal part
 * ends, and only that part is stored or can be deleted. selected_ holds the tapped position for
 * the popup menu, whose get_items both lists and runs "Delete" and "Send". Insert mode and "Send"
 * both put the text into the engine's pending_insert before telling the owner and closing.
 */
#include "screens/form_templates.h"

#include "chat/chat_engine.h"
#include "framework/application.h"
#include "screens/template_store.h"
#include "skin/elements/text_element.h"
#include "skin/tessel.h"

namespace threadly {
namespace {

// Drops the on-screen text entry only when some edit has focus.
void end_text_entry() {
    if (Application* app = Application::instance(); app && app->focused_edit()) app->set_edit_focus(nullptr, false);
}

}  // namespace

TemplateItem::TemplateItem(const Properties& properties, const FormTemplates& form) : form_(form) {
    if (!load_from_skin(properties, kNode)) throw tessel::NodeNotFoundInSkin{kNode};
}

void TemplateItem::populate(VList& list, std::int32_t index) {
    VListItem::populate(list, index);
    // The text comes from the form by position, so an index past the end shows an empty text.
    if (auto* text = find_as<TextElement>(u"text")) text->set_text(form_.template_at(index));
}

FormTemplates::FormTemplates(Properties& properties, TemplatesListener* owner)
    : SkinReloadListener(properties), owner_(owner) {
    layout_form();
}

FormTemplates::~FormTemplates() {
    // The popup goes first, before the form is closed and destroyed.
    menu_.reset();
    if (Application* app = Application::instance()) app->close_form(this, false);
}

void FormTemplates::layout_form() {
    Properties& skin = *properties();
    // The popup belongs to the old skin's tree: it goes before the form is rebuilt.
    menu_.reset();
    load_form(skin, kNode);
    close_ = &bind_as<Button>(u"btnClose");
    add_ = &bind_as<Button>(u"btnAdd");
    list_ = &bind_as<VList>(u"list");
    // A plain edit, or the edit inside a label edit.
    if (auto* label = find_as<LabelEdit>(u"edit")) edit_ = label->edit();
    else edit_ = &bind_as<Edit>(u"edit");
    for (Button* button : {close_, add_}) button->set_listener(this);
    list_->set_provider(this);
    list_->set_scale(skin.scale());
    menu_ = std::make_unique<Menu>(skin, static_cast<MenuProvider*>(this));
    load_templates();
    list_->set_count(static_cast<std::int32_t>(templates_.size()));
}

void FormTemplates::on_reload_skin(Properties&) {
    // layout_form replaces the edit, so the typed text is read before the rebuild and put back
    // after it.
    const std::u16string typed = edit_->get_text();
    layout_form();
    edit_->set_text(typed);
}

void FormTemplates::open_templates(bool insert_mode) {
    insert_mode_ = insert_mode ? 1 : 0;
    if (Application* app = Application::instance()) app->show_form(this, false, true);
}

void FormTemplates::load_templates() {
    // Personal templates come first, so positions 0 to user_count_ - 1 are the user's own; for
    // example, 2 personal and 3 defaults give user_count_ 2 and 5 rows.
    templates_ = read_personal_templates();
    user_count_ = static_cast<std::int32_t>(templates_.size());
    const Properties* skin = properties();
    if (!skin) return;
    for (std::u16string& text : split_templates(skin->translate(kDefaultTemplatesKey))) templates_.push_back(std::move(text));
}

bool FormTemplates::save_templates() {
    // Only the first user_count_ entries, the personal ones, are written; a negative count writes
    // none.
    return write_personal_templates(templates_, static_cast<std::size_t>(std::max(user_count_, 0)));
}

std::u16string FormTemplates::template_at(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= templates_.size()) return {};
    return templates_[static_cast<std::size_t>(index)];
}

std::unique_ptr<VListItem> FormTemplates::create_item(VList&, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= templates_.size()) return nullptr;
    return std::make_unique<TemplateItem>(*properties(), *this);
}

void FormTemplates::on_item_activated(VList&, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= templates_.size()) return;
    end_text_entry();
    // The position is kept for the popup menu's actions.
    selected_ = index;
    if (!insert_mode()) {
        menu_->open(kMenuId, std::u16string(), true);
        return;
    }
    // Copied before the screen closes, and the owner is told only after pending_insert is set.
    const std::u16string text = templates_[static_cast<std::size_t>(index)];
    if (ChatEngine* engine = chat_engine()) engine->pending_insert = text;
    if (owner_) owner_->on_template_inserted(*this, text);
    close_screen();
}

void FormTemplates::get_items(Menu&, const std::u16string& id, const std::u16string&, std::vector<MenuItem>& items) {
    if (id == kMenuId) {
        // "Delete" is offered only for a personal template.
        if (selected_ >= 0 && selected_ < user_count_) items.emplace_back(u"Delete", u"");
        items.emplace_back(u"Send", u"");
        items.emplace_back(u"Cancel", u"");
    } else if (id == u"Delete") {
        delete_selected();
    } else if (id == u"Send") {
        send_selected();
    }
    // "Cancel", and the menu going away (an empty id): nothing to do.
}

void FormTemplates::delete_selected() {
    // Only the user's own templates are stored, and only they can go.
    if (selected_ < 0 || selected_ >= user_count_) return;
    templates_.erase(templates_.begin() + selected_);
    list_->remove_item(selected_);
    // The list row and user_count_ shrink together, and the selection is cleared because its
    // position no longer names that template.
    --user_count_;
    selected_ = -1;
    save_templates();
}

void FormTemplates::send_selected() {
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= templates_.size()) return;
    const std::u16string text = templates_[static_cast<std::size_t>(selected_)];
    if (ChatEngine* engine = chat_engine()) engine->pending_insert = text;
    if (owner_) owner_->on_template_send(*this, text);
    close_screen();
}

void FormTemplates::add_template() {
    const std::u16string text = edit_->get_text();
    if (!text.empty()) {
        // Goes in front, shifting every position by one, including the boundary between personal
        // and default templates.
        templates_.insert(templates_.begin(), text);
        list_->insert_item(0);
        list_->scroll_to(0);
        ++user_count_;
        // The selection names a template by position: it moved down with the others.
        if (selected_ >= 0) ++selected_;
        save_templates();
    }
    // The edit is emptied and text entry ended even when nothing was added.
    edit_->set_text(u"");
    end_text_entry();
}

void FormTemplates::close_screen() {
    end_text_entry();
    if (Application* app = Application::instance()) app->close_form(this, true);
}

void FormTemplates::on_click(Button& button, const ButtonEvent&) {
    if (&button == add_) add_template();
    else if (&button == close_) close_screen();
}

}  // namespace threadly
