// The gallery's one screen: a header with the menu button, three buttons (one counts
// into the progress bar, one resets, one is disabled), a label edit that jumps the
// list to the typed initial, a status line saying what happened last, and a list of
// named rows with pictures beside an alphabet ruler that shows the letter held.
#pragma once

#include "framework/alphabet_ruler.h"
#include "framework/button.h"
#include "framework/edit.h"
#include "framework/form.h"
#include "framework/menu.h"
#include "tools/threadly-gallery/gallery_rows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace threadly {
class Progress;
class TextElement;
class VList;
}  // namespace threadly

namespace threadly::gallery {

class GalleryScreen : private ButtonListener, private RulerListener, private EditListener, private MenuProvider {
public:
    static constexpr char16_t kFormNode[] = u"FormGallery";
    static constexpr char16_t kLetterNode[] = u"AlphabetRulerText";

    // Builds the screen from the skin (tessel:: exceptions when a part is missing).
    // on_exit runs for the menu's "Exit".
    GalleryScreen(const Properties& properties, std::int32_t rows, std::function<void()> on_exit);
    ~GalleryScreen() override;
    GalleryScreen(const GalleryScreen&) = delete;
    GalleryScreen& operator=(const GalleryScreen&) = delete;

    Form& form() { return form_; }
    VList& list() { return *list_; }
    Menu& menu() { return *menu_; }
    AlphabetRuler& ruler() { return ruler_; }
    const RowNames& names() const { return names_; }
    const std::u16string& status() const;
    std::int32_t clicks() const { return clicks_; }

private:
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}
    void on_ruler_letter(AlphabetRuler& ruler, const RulerEvent& event) override;
    void on_text_changed(Edit& edit) override;
    void get_items(Menu& menu, const std::u16string& id, const std::u16string& title,
                   std::vector<MenuItem>& items) override;

    void show_status(const std::u16string& text);
    void set_rows(std::int32_t count);
    void row_tapped(std::int32_t index);

    std::function<void()> on_exit_;
    RowNames names_;
    GalleryRows rows_;
    Form form_;
    std::unique_ptr<Menu> menu_;
    // Declared after the form: it is destroyed first and unhooks from the buttons.
    AlphabetRuler ruler_{this, kLetterNode};
    VList* list_ = nullptr;
    Button* tap_ = nullptr;
    Button* reset_ = nullptr;
    Button* menu_button_ = nullptr;
    LabelEdit* search_ = nullptr;
    Progress* progress_ = nullptr;
    TextElement* status_ = nullptr;
    Element* letter_hint_ = nullptr;
    TextElement* letter_ = nullptr;
    std::int32_t clicks_ = 0;
};

}  // namespace threadly::gallery
