// The templates screen in process: personal templates before the language's, the
// "Templates" value, insert mode, the popup and sending through the contact picker.
#include "platform/registry.h"
#include "screens/template_store.h"
#include "skin/elements/text_element.h"
#include "tests/screens/picker_fixture.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

using testing::PickerOwner;
using testing::TemplatesOwner;

// Inherits app, main, engine, properties, frames and tap from PickerTest; owner records what the
// form inserts or sends.
class TemplatesTest : public testing::PickerTest {
protected:
    // The language's defaults come as one slash-separated translation, which every test expects
    // split into Call me, On my way! and Thanks.
    TemplatesTest() { properties.set_translation(kDefaultTemplatesKey, u"Call me/On my way!/Thanks"); }

    // Each call builds a fresh form; one built while a templates value is stored already lists
    // those personal templates before it is opened.
    std::unique_ptr<FormTemplates> make() { return std::make_unique<FormTemplates>(properties, &owner); }
    void open(FormTemplates& form, bool insert_mode) {
        // On an empty stack main goes on first, so that when the templates form closes main is
        // back on top, as the insert test expects.
        if (app->form_count() == 0) app->show_form(&main, false, false);
        form.open_templates(insert_mode);
        frames();
    }
    // Returns the menu ids in order, so that a comparison of the whole list shows an extra or
    // missing Delete.
    static std::vector<std::u16string> ids(const Menu& menu) {
        std::vector<std::u16string> out;
        for (const MenuItem& item : menu.items()) out.push_back(item.id);
        return out;
    }
    // False means no templates value is stored; the tests use it to show that only opening and
    // looking, or deleting the last personal template, leaves nothing behind.
    static bool stored(std::u16string& value) { return reg_read_string(kThreadlyKey, kTemplatesValue, value); }
    // Goes through the form's own editor and add button; the form empties the editor afterwards,
    // and an empty text adds nothing.
    void add(FormTemplates& form, const std::u16string& text) {
        form.edit().set_text(text);
        tap(form.add_button());
    }
    // Scans every level of the stack, not just the top, since a closed form must be gone from all
    // of them.
    bool on_stack(const Form* form) const {
        for (std::size_t i = 0; i < app->form_count(); ++i)
            if (app->form_at(i) == form) return true;
        return false;
    }

    TemplatesOwner owner;
};

// With only the defaults, activating any item opens a popup with Send and Cancel but no Delete,
// and nothing is stored.
TEST_F(TemplatesTest, TheLanguagesThreeDefaultsOfferNoDelete) {
    auto form = make();
    open(*form, false);
    EXPECT_EQ(form->templates(), (std::vector<std::u16string>{u"Call me", u"On my way!", u"Thanks"}));
    EXPECT_EQ(form->user_count(), 0);
    EXPECT_EQ(form->list().count(), 3);
    frames();
    save_shot("templates_defaults");
    for (std::int32_t i = 0; i < 3; ++i) {
        form->on_item_activated(form->list(), i);
        frames();
        EXPECT_TRUE(form->menu().is_open());
        EXPECT_EQ(ids(form->menu()), (std::vector<std::u16string>{u"Send", u"Cancel"})) << i;
        form->menu().back();
        frames();
    }
    std::u16string value;
    EXPECT_FALSE(stored(value));
}

// Each add goes to the front and is stored at once, newest first and joined by slashes. After
// every form is closed, a new form that is never opened reads the value back and lists both
// templates before the three defaults.
TEST_F(TemplatesTest, AnAddedTemplateComesFirstAndStaysFirstAfterARestart) {
    {
        auto form = make();
        open(*form, false);
        add(*form, u"Back in five");
        EXPECT_EQ(form->templates().front(), u"Back in five");
        EXPECT_EQ(form->user_count(), 1);
        EXPECT_EQ(form->list().count(), 4);
        EXPECT_EQ(form->edit().get_text(), u"");
        add(*form, u"");  // nothing to add
        EXPECT_EQ(form->user_count(), 1);
        add(*form, u"Newest");
        EXPECT_EQ(form->list().before(), -1);
        frames();
        save_shot("templates_added");
        std::u16string value;
        ASSERT_TRUE(stored(value));
        EXPECT_EQ(value, u"Newest/Back in five");
        // Own templates offer "Delete".
        form->on_item_activated(form->list(), 1);
        EXPECT_EQ(ids(form->menu()), (std::vector<std::u16string>{u"Delete", u"Send", u"Cancel"}));
        frames();
        save_shot("templates_popup");
        form->menu().back();
    }
    while (app->form_count() > 0) app->close_form(app->top_form(), false);
    auto again = make();
    EXPECT_EQ(again->templates(), (std::vector<std::u16string>{u"Newest", u"Back in five", u"Call me", u"On my way!",
                                                               u"Thanks"}));
    EXPECT_EQ(again->user_count(), 2);
}

// The slash separates templates in the stored value, so a template holding one reads back as two:
// the session shows yes/no, a new form shows yes and no.
TEST_F(TemplatesTest, ASlashTypedIntoATemplateComesBackAsTwo) {
    {
        auto form = make();
        open(*form, false);
        add(*form, u"yes/no");
        EXPECT_EQ(form->templates().front(), u"yes/no");
        EXPECT_EQ(form->user_count(), 1);
    }
    auto again = make();
    EXPECT_EQ(again->user_count(), 2);
    EXPECT_EQ(again->templates()[0], u"yes");
    EXPECT_EQ(again->templates()[1], u"no");
}

// An unrelated value under the same key must survive. Removing the only personal template deletes
// the templates value, and the list falls back to the three defaults.
TEST_F(TemplatesTest, DeletingTheLastPersonalTemplateRemovesTheValue) {
    ASSERT_TRUE(reg_write_string(kThreadlyKey, u"Other", u"kept"));
    ASSERT_TRUE(reg_write_string(kThreadlyKey, kTemplatesValue, u"mine"));
    auto form = make();
    open(*form, false);
    ASSERT_EQ(form->user_count(), 1);
    form->on_item_activated(form->list(), 0);
    frames();
    ASSERT_EQ(ids(form->menu()).front(), u"Delete");
    tap(*form->menu().list()->items().front());
    frames();
    EXPECT_FALSE(form->menu().is_open());
    EXPECT_EQ(form->user_count(), 0);
    EXPECT_EQ(form->templates(), (std::vector<std::u16string>{u"Call me", u"On my way!", u"Thanks"}));
    EXPECT_EQ(form->list().count(), 3);
    std::u16string value;
    EXPECT_FALSE(stored(value));
    ASSERT_TRUE(reg_read_string(kThreadlyKey, u"Other", value));
    EXPECT_EQ(value, u"kept");
    // A default template cannot be deleted even when asked directly.
    form->on_item_activated(form->list(), 0);
    std::vector<MenuItem> none;
    // Item 0 is now a default, so a Delete asked for directly keeps all three templates.
    form->get_items(form->menu(), u"Delete", u"", none);
    EXPECT_EQ(form->templates().size(), 3u);
}

// Item 1 is the first default because the stored template mine is item 0. In insert mode the tap
// closes the form without a popup, hands Call me to the owner and to the engine's pending insert,
// and leaves main on top.
TEST_F(TemplatesTest, InInsertModeAClickClosesWithoutThePopup) {
    ASSERT_TRUE(reg_write_string(kThreadlyKey, kTemplatesValue, u"mine"));
    auto form = make();
    open(*form, true);
    ASSERT_GE(form->list().items().size(), 2u);
    tap(*form->list().items()[1]);
    frames();
    EXPECT_FALSE(form->menu().is_open());
    EXPECT_FALSE(on_stack(form.get()));
    EXPECT_EQ(owner.inserted, std::vector<std::u16string>{u"Call me"});
    EXPECT_EQ(engine->pending_insert, u"Call me");
    EXPECT_EQ(app->top_form(), &main);
}

TEST_F(TemplatesTest, SendGoesThroughTheContactPickerInSingleMode) {
    add_entry(u"Anna Berg", u"0170 111", 7, u"mobile");
    PickerOwner picked;
    FormContacts picker(properties, &picked);
    // Send on item 2, Thanks, reaches the owner, whose on_send opens the picker in single mode.
    owner.on_send = [&] { picker.open_contact_picker(false); };
    auto form = make();
    open(*form, false);
    form->on_item_activated(form->list(), 2);
    frames();
    const MenuItem send = form->menu().items().front();
    ASSERT_EQ(send.id, u"Send");
    tap(*form->menu().list()->items().front());
    frames();
    EXPECT_EQ(owner.sent, std::vector<std::u16string>{u"Thanks"});
    EXPECT_EQ(engine->pending_insert, u"Thanks");
    EXPECT_EQ(app->top_form(), &picker);
    EXPECT_FALSE(picker.multiple());
    EXPECT_FALSE(on_stack(form.get()));
    EXPECT_FALSE(on_stack(&form->menu()));
    // The templates form and its menu are off the stack, leaving only main and the picker.
    EXPECT_EQ(app->form_count(), 2u);
    frames();
    EXPECT_FALSE(app->busy());
    // Typing a number and waiting twenty frames must not leave the app busy; clearing the filter
    // brings the contact back.
    picker.edit().set_text(u"+49 170-555");
    frames(20);
    EXPECT_FALSE(app->busy());
    picker.edit().set_text(u"");
    frames();
    // The pick goes to the owner, and the template waits for the conversation.
    ASSERT_FALSE(picker.list().items().empty());
    tap(*picker.list().items().front());
    ASSERT_EQ(picked.picked.size(), 1u);
    EXPECT_EQ(picked.picked[0].name, u"Anna Berg");
    EXPECT_EQ(engine->pending_insert, u"Thanks");
}

// A value of the wrong type gives no personal templates and stays a DWORD of 7.
TEST_F(TemplatesTest, OddStoredValuesAreShownOrSkippedCleanly) {
    // A value that is no text: no personal templates, and the value stays as it was.
    ASSERT_TRUE(reg_write_dword(kThreadlyKey, kTemplatesValue, 7));
    {
        auto form = make();
        open(*form, false);
        EXPECT_EQ(form->user_count(), 0);
        EXPECT_EQ(form->templates().size(), 3u);
    }
    std::uint32_t dword = 0;
    EXPECT_TRUE(reg_read_dword(kThreadlyKey, kTemplatesValue, dword));
    EXPECT_EQ(dword, 7u);

    const std::u16string long_one(5000, u'x');
    const struct {
        std::u16string value;
        std::int32_t personal;
    } cases[] = {
        {u"///", 3},
        {long_one + u"/short", 2},
        {u"a\tb/\u202Eright to left\u202C/\U0001F600/\x0001", 4},
        {std::u16string(u"nul\0inside", 10), 1},
    };
    // Each stored string is paired with the personal count the form must show; the list holds
    // those plus the three defaults, and the stored text is unchanged after opening and drawing.
    for (const auto& c : cases) {
        ASSERT_TRUE(reg_write_string(kThreadlyKey, kTemplatesValue, c.value));
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
        auto form = make();
        open(*form, false);
        EXPECT_EQ(form->user_count(), c.personal);
        EXPECT_EQ(form->list().count(), c.personal + 3);
        frames();
        // Opening and looking changes nothing that is stored.
        std::u16string value;
        ASSERT_TRUE(stored(value));
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(TemplatesTest, ARegistryThatRefusesWritesIsReportedAndLaterWritesStoreAll) {
    auto form = make();
    open(*form, false);
    // The readonly fault is set before the add, so the add's own save fails too, and
    // save_templates keeps failing while the fault holds.
    setenv("THREADLY_DEVICE_FAULTS", "readonly", 1);
    add(*form, u"Not stored yet");
    EXPECT_FALSE(form->save_templates());
    unsetenv("THREADLY_DEVICE_FAULTS");
    // The template stays for this session; the next change stores the whole list.
    EXPECT_EQ(form->templates().front(), u"Not stored yet");
    std::u16string value;
    EXPECT_FALSE(stored(value));
    // With writes allowed again, this one add stores the whole list, including the template whose
    // save failed.
    add(*form, u"Second");
    ASSERT_TRUE(stored(value));
    EXPECT_EQ(value, u"Second/Not stored yet");
}

}  // namespace
}  // namespace threadly
