// The contact picker in process: filtering as the user types, the rows it shows, both
// modes, typed numbers, the alphabet ruler, the name order and what reaches the owner.
#include "chat/chat_keys.h"
#include "device/contacts_db.h"
#include "platform/registry.h"
#include "screens/contact_item.h"
#include "skin/elements/text_element.h"
#include "skin/tessel.h"
#include "tests/screens/picker_fixture.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

using testing::PickerOwner;

// The picker is built on the fixture's properties and hands its results to the recording owner.
class ContactPickerTest : public testing::PickerTest {
protected:
    // Opens the picker over a main screen, as the main screen or a conversation would.
    void open(bool multiple) {
        // The main screen is shown only when the stack is empty, so the picker always opens over
        // another form, as it does in use. Reopening in a test does not stack a second main
        // screen.
        if (app->form_count() == 0) app->show_form(&main, false, false);
        picker.open_contact_picker(multiple);
        frames();
    }
    // Only rows on the screen exist as items, so a row is found by its list index rather than its
    // position. After the failure is recorded the helper throws, so the test never uses a
    // reference to nothing.
    ContactItem& item(std::int32_t index) {
        for (VListItem* row : picker.list().items())
            if (row->index() == index) return dynamic_cast<ContactItem&>(*row);
        ADD_FAILURE() << "row " << index << " is not on the screen";
        throw std::out_of_range("row");
    }
    static TextElement& part(ContactItem& row, const char16_t* id) { return row.bind_as<TextElement>(id); }
    static bool shown(ContactItem& row, const char16_t* id) { return row.bind(id).visible(); }
    // Walks the whole form stack, not just the top, because a closed picker must be absent
    // anywhere in it.
    bool on_stack(const Form* form) const {
        for (std::size_t i = 0; i < app->form_count(); ++i)
            if (app->form_at(i) == form) return true;
        return false;
    }

    // owner is declared before picker, so it is constructed first and the address the picker takes
    // is already valid.
    PickerOwner owner;
    FormContacts picker{properties, &owner};
};

TEST_F(ContactPickerTest, TypingNarrowsTheListAtWordStartsAndInsideNumbers) {
    add_entry(u"Anna Berg", u"+49 170 1234567", 1, u"mobile");
    add_entry(u"Diana", u"+49 171 5551234", 2, u"home");
    add_entry(u"Jo Anders", u"030 998877", 3);
    add_entry(u"", u"0155 4321");
    open(false);
    // With nothing typed, all four entries are listed.
    EXPECT_EQ(picker.list().count(), 4);
    type("a");
    type("n");
    EXPECT_EQ(picker.edit().get_text(), u"an");
    // "an" starts words in "Anna" and in "Anders", but only sits inside "Diana", so Diana drops
    // out.
    EXPECT_EQ(listed(picker), (std::vector<std::u16string>{u"Anna Berg", u"Jo Anders"}));
    EXPECT_EQ(picker.list().count(), 2);
    backspace();
    backspace();
    EXPECT_EQ(picker.list().count(), 4);
    // The picker lists by display text: a number without a name sorts before letters.
    type("55");
    // "55" is found inside "0155 4321" and inside Diana's "+49 171 5551234", but not in the other
    // two numbers.
    EXPECT_EQ(listed(picker), (std::vector<std::u16string>{u"0155 4321", u"Diana"}));
    // Regular-expression and wildcard characters are only characters; a long text
    // finds nothing and breaks nothing.
    picker.edit().set_text(u".*");
    // The dot and star are matched literally, and no entry contains them.
    EXPECT_EQ(picker.list().count(), 0);
    // The frames run after setting the long text, to show that layout copes with it too.
    picker.edit().set_text(std::u16string(1000, u'a'));
    frames();
    EXPECT_EQ(picker.list().count(), 0);
}

// The match in the title is split into its own colour run, and the number's type label gets a
// colour of its own.
TEST_F(ContactPickerTest, TheMatchIsDrawnInTheFilteredColourAndTheLabelInTheTypeColour) {
    add_entry(u"Jo Anders", u"+49 170 5512345", 3, u"mobile");
    open(false);
    type("an");
    ASSERT_EQ(picker.list().count(), 1);
    ContactItem& row = item(0);
    const Color own_title = part(row, u"title").color();
    const Color own_number = part(row, u"number").color();
    const Color filtered = picker.item_colors().filtered;
    const Color type_colour = picker.item_colors().type;
    EXPECT_EQ(filtered, (Color{0xD0, 0x30, 0x2A, 255}));
    EXPECT_EQ(type_colour, (Color{0x2E, 0x8B, 0x57, 255}));
    EXPECT_EQ(part(row, u"title").text(), u"Jo Anders");
    const auto& title_runs = part(row, u"title").color_runs();
    // "Jo Anders" with "an" matched at position 3 splits into runs of 3, 2 and 4 characters: 3 + 2
    // + 4 = 9, the title's length.
    ASSERT_EQ(title_runs.size(), 3u);
    EXPECT_EQ(title_runs[0].length, 3u);
    EXPECT_EQ(title_runs[0].color, own_title);
    EXPECT_EQ(title_runs[1].length, 2u);
    EXPECT_EQ(title_runs[1].color, filtered);
    EXPECT_EQ(title_runs[2].length, 4u);
    // No match in the number: one run for it, a blank, the label.
    EXPECT_EQ(part(row, u"number").text(), u"+49 170 5512345 mobile");
    const auto& number_runs = part(row, u"number").color_runs();
    // "+49 170 5512345" is 15 characters, then a one-character blank run, then the 6 of "mobile",
    // making 22 characters in all.
    ASSERT_EQ(number_runs.size(), 3u);
    EXPECT_EQ(number_runs[0].length, 15u);
    EXPECT_EQ(number_runs[0].color, own_number);
    EXPECT_EQ(number_runs[2].length, 6u);
    EXPECT_EQ(number_runs[2].color, type_colour);

    // The screen shows the filtered colour inside the title, left of the rest.
    frames();
    const device::Frame shot = device::screen_shot();
    // The filtered colour packed as 5-6-5 RGB, which is how the screen shot stores pixels: (0xD0
    // >> 3) << 11 = 53248, (0x30 >> 2) << 5 = 384 and 0x2A >> 3 = 5, giving 53637.
    const std::uint16_t red = static_cast<std::uint16_t>(((0xD0 >> 3) << 11) | ((0x30 >> 2) << 5) | (0x2A >> 3));
    const TextElement& title = part(row, u"title");
    int found = 0;
    // Counts the pixels of exactly that colour inside the title's rectangle. The test asks for
    // more than five of them.
    for (int y = title.position().y; y < title.position().y + title.size().height; ++y)
        for (int x = title.position().x; x < title.position().x + title.size().width; ++x)
            if (shot.pixels[static_cast<std::size_t>(y * shot.width + x)] == red) ++found;
    EXPECT_GT(found, 5);
    save_shot("picker_filtered");

    // Typing into the number colours the match there and nothing in the name.
    picker.edit().set_text(u"551");
    // The row is looked up again because changing the text refilters the list.
    ContactItem& again = item(0);
    EXPECT_EQ(part(again, u"title").color_runs().size(), 1u);
    const auto& runs = part(again, u"number").color_runs();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0].length, 8u);
    EXPECT_EQ(runs[1].length, 3u);
    EXPECT_EQ(runs[1].color, filtered);
}

// Rows of the same contact show the name only on the first row. Nameless numbers each show their
// number as the title and hide the separate number line.
TEST_F(ContactPickerTest, AContactWithThreeNumbersShowsItsNameOnce) {
    add_entry(u"Anna Berg", u"0170 111", 7, u"mobile");
    add_entry(u"Anna Berg", u"030 222", 7, u"home");
    add_entry(u"Anna Berg", u"040 333", 7, u"business");
    add_entry(u"", u"0555 444");
    add_entry(u"", u"0555 445");
    open(false);
    // Numbers without a name sort first; Anna's numbers follow in number order.
    ASSERT_EQ(picker.list().count(), 5);
    EXPECT_TRUE(shown(item(2), u"title"));
    EXPECT_EQ(part(item(2), u"title").text(), u"Anna Berg");
    EXPECT_FALSE(shown(item(3), u"title"));
    EXPECT_FALSE(shown(item(4), u"title"));
    EXPECT_TRUE(shown(item(3), u"number"));
    EXPECT_EQ(part(item(4), u"number").text(), u"040 333 business");
    // Numbers without a contact are never taken for repeats of each other.
    EXPECT_TRUE(shown(item(0), u"title"));
    EXPECT_TRUE(shown(item(1), u"title"));
    EXPECT_EQ(part(item(1), u"title").text(), u"0555 445");
    EXPECT_FALSE(shown(item(1), u"number"));
    save_shot("picker_repeated");
}

// All fifty rows of one contact stay listed. Only the first shows the name, and the ruler has the
// single letter M.
TEST_F(ContactPickerTest, AContactWithFiftyNumbersListsFiftyRows) {
    for (int i = 0; i < 50; ++i) add_entry(u"Many Numbers", u"0170 " + number_text(1000 + i), 9, u"mobile");
    open(false);
    ASSERT_EQ(picker.list().count(), 50);
    EXPECT_TRUE(shown(item(0), u"title"));
    EXPECT_FALSE(shown(item(1), u"title"));
    // Scrolls and runs frames so that row 49 exists on the screen before item looks it up.
    picker.list().scroll_to(49);
    frames();
    EXPECT_FALSE(shown(item(49), u"title"));
    EXPECT_EQ(picker.ruler().letters(), std::vector<std::u16string>{u"M"});
}

// In single mode a typed number shows the write button but never the add button.
TEST_F(ContactPickerTest, ATypedNumberShowsTheActionButtonAndALetterHidesIt) {
    add_entry(u"Anna Berg", u"0170 111", 7);
    open(false);
    EXPECT_FALSE(picker.write_button().visible());
    EXPECT_FALSE(picker.add_button().visible());
    type("+49 170-555");
    EXPECT_EQ(picker.edit().get_text(), u"+49 170-555");
    EXPECT_TRUE(picker.write_button().visible());
    EXPECT_FALSE(picker.add_button().visible());
    frames();
    // Checks that the frames after typing leave the application not busy.
    EXPECT_FALSE(app->busy());
    save_shot("picker_typed_number");
    type("x");
    // One letter makes the text no number, and backspacing it restores the button.
    EXPECT_FALSE(picker.write_button().visible());
    backspace();
    EXPECT_TRUE(picker.write_button().visible());
    // Signs and blanks alone are no number.
    picker.edit().set_text(u"+ -");
    EXPECT_FALSE(picker.write_button().visible());
}

// Tapping row 1, Bob, passes exactly one pick to the owner while the picker is still on top, and
// then the picker leaves the stack.
TEST_F(ContactPickerTest, SingleModeHandsThePickToTheOwnerAndCloses) {
    add_entry(u"Anna Berg", u"0170 111", 7, u"mobile");
    add_entry(u"Bob", u"0171 222", 8);
    engine->pending_insert = u"template text";
    open(false);
    EXPECT_EQ(picker.title().text(), u"Recipient");
    tap(item(1));
    frames();
    ASSERT_EQ(owner.picked.size(), 1u);
    EXPECT_EQ(owner.picked[0].name, u"Bob");
    EXPECT_TRUE(owner.picker_on_top[0]);
    EXPECT_FALSE(on_stack(&picker));
    // In single mode the recipients callback is never called.
    EXPECT_EQ(owner.recipients_calls, 0);
    // What the template screen left for the conversation stays for it.
    EXPECT_EQ(engine->pending_insert, u"template text");
}

// The conversation's own number is marked active and holds an empty checkbox place instead of a
// checkbox, while other rows get a checkbox once they are ticked.
TEST_F(ContactPickerTest, MultipleModeTicksEntriesButNotTheConversationsOwnNumber) {
    add_entry(u"Anna Berg", u"+49 170 1234567", 7, u"mobile");
    add_entry(u"Bob", u"0171 222", 8);
    add_entry(u"Carl", u"0172 333", 9);
    // The conversation with Anna opens the picker for its recipients.
    // The conversation writes the number its own way.
    engine->select_matching(u"0170 123-4567");
    open(true);
    EXPECT_EQ(picker.title().text(), u"Recipients");
    ASSERT_EQ(listed(picker), (std::vector<std::u16string>{u"Anna Berg", u"Bob", u"Carl"}));
    EXPECT_TRUE(shown(item(0), u"active"));
    EXPECT_FALSE(shown(item(0), u"checkbox"));
    EXPECT_TRUE(shown(item(0), u"checkbox_place"));
    EXPECT_FALSE(shown(item(1), u"checkbox"));
    EXPECT_FALSE(shown(item(1), u"active"));

    // Tapping the own number selects it in the directory, but its row keeps the active mark rather
    // than a checkbox.
    tap(item(0));
    EXPECT_TRUE(engine->directory[0].selected);
    EXPECT_TRUE(shown(item(0), u"active"));
    tap(item(1));
    EXPECT_TRUE(engine->directory[1].selected);
    EXPECT_TRUE(shown(item(1), u"checkbox"));
    frames();
    save_shot("picker_multiple");
    // A second tap on the same row clears the tick.
    tap(item(1));
    EXPECT_FALSE(engine->directory[1].selected);
    EXPECT_FALSE(shown(item(1), u"checkbox"));
    tap(item(2));
    // In multiple mode a tap only ticks, so the picker stays open.
    EXPECT_TRUE(on_stack(&picker));

    engine->pending_text = u"draft";
    engine->pending_insert = u"insert";
    tap(picker.close_button());
    frames();
    EXPECT_FALSE(on_stack(&picker));
    // Closing delivers the selected entries once, in list order: Anna and Carl, but not Bob, whose
    // tick was cleared. Unlike single mode, closing clears the pending draft and insert.
    EXPECT_EQ(owner.recipients_calls, 1);
    ASSERT_EQ(owner.recipients.size(), 2u);
    EXPECT_EQ(owner.recipients[0].name, u"Anna Berg");
    EXPECT_EQ(owner.recipients[1].name, u"Carl");
    EXPECT_TRUE(engine->pending_text.empty());
    EXPECT_TRUE(engine->pending_insert.empty());
    EXPECT_TRUE(owner.picked.empty());

    // In single mode the same rows have no checkboxes.
    open(false);
    EXPECT_FALSE(shown(item(0), u"active"));
    EXPECT_FALSE(shown(item(1), u"checkbox_place"));
    EXPECT_FALSE(shown(item(2), u"checkbox"));
}

// With no entries at all, a typed number can still be picked or added.
TEST_F(ContactPickerTest, AnEmptyDirectoryStillTakesATypedNumber) {
    open(false);
    EXPECT_EQ(picker.list().count(), 0);
    EXPECT_TRUE(picker.ruler().letters().empty());
    type(" +49 170-555 ");
    ASSERT_TRUE(picker.write_button().visible());
    tap(picker.write_button());
    ASSERT_EQ(owner.picked.size(), 1u);
    // The picked number is trimmed of its surrounding blanks, and its key is the chat key of that
    // number with no name.
    EXPECT_EQ(owner.picked[0].number, u"+49 170-555");
    EXPECT_EQ(owner.picked[0].key, chat_key(u"", u"+49 170-555"));
    EXPECT_FALSE(on_stack(&picker));

    open(true);
    // Reopening starts with an empty edit field.
    EXPECT_EQ(picker.edit().get_text(), u"");
    type("0301234567");
    ASSERT_TRUE(picker.add_button().visible());
    EXPECT_FALSE(picker.write_button().visible());
    // In multiple mode the add button puts the number into the directory as a selected entry. It
    // empties the edit field, hides the button and leaves the picker open.
    tap(picker.add_button());
    EXPECT_TRUE(on_stack(&picker));
    ASSERT_EQ(engine->directory.size(), 1u);
    EXPECT_TRUE(engine->directory[0].selected);
    EXPECT_EQ(picker.edit().get_text(), u"");
    EXPECT_FALSE(picker.add_button().visible());
    EXPECT_EQ(picker.list().count(), 1);
    EXPECT_TRUE(shown(item(0), u"checkbox"));
    // The same number again finds its entry instead of adding a second one.
    type("030 1234567");
    tap(picker.add_button());
    EXPECT_EQ(engine->directory.size(), 1u);
}

TEST_F(ContactPickerTest, RulerLettersFollowTheListOrder) {
    add_entry(u"Anton", u"01", 1);
    add_entry(u"Berta", u"02", 2);
    add_entry(u"Bernd", u"03", 3);
    add_entry(u"Dora", u"04", 4);
    add_entry(u"Dora", u"05", 4);
    // Sorted plainly: Anton, Bernd, Berta, Dora, Dora.
    open(false);
    // Each run of equal initials gives one letter, so the two Bs and two Ds give one letter each.
    EXPECT_EQ(picker.ruler().letters(), (std::vector<std::u16string>{u"A", u"B", u"D"}));
    // One of Dora's numbers is a recipient: it comes first, her other one stays.
    engine->directory.set_selected(4, true);
    app->close_form(&picker, false);
    open(true);
    EXPECT_EQ(listed(picker), (std::vector<std::u16string>{u"Dora", u"Anton", u"Bernd", u"Berta", u"Dora"}));
    // The other Dora keeps her place, so D appears again at the end.
    EXPECT_EQ(picker.ruler().letters(), (std::vector<std::u16string>{u"D", u"A", u"B", u"D"}));
    // The ruler follows the filter too.
    type("b");
    // "b" leaves only Bernd and Berta, so the ruler shrinks to their letter.
    EXPECT_EQ(picker.ruler().letters(), (std::vector<std::u16string>{u"B"}));
}

// Sixty entries, ten for each name: Mila's come after the forty of Anna, Boris, Clara and Hugo. An
// event with 1 in its third field shows the hint, and one with 0 hides it.
TEST_F(ContactPickerTest, ARulerLetterJumpsToItsFirstEntryAndShowsTheHint) {
    const std::u16string names[] = {u"Anna", u"Boris", u"Clara", u"Hugo", u"Mila", u"Zoe"};
    for (const std::u16string& name : names)
        for (int i = 0; i < 10; ++i) add_entry(name + u" " + number_text(i), u"0170 " + number_text(i), -1);
    open(false);
    EXPECT_FALSE(picker.hint().visible());
    picker.on_ruler_letter(picker.ruler(), RulerEvent{4, u"M", 1, 0});
    EXPECT_TRUE(picker.hint().visible());
    EXPECT_EQ(picker.hint_text().text(), u"M");
    EXPECT_EQ(picker.list().before() + 1, 40);
    frames();
    save_shot("picker_ruler");
    picker.on_ruler_letter(picker.ruler(), RulerEvent{4, u"M", 0, 0});
    EXPECT_FALSE(picker.hint().visible());

    // A letter no entry begins with shows the hint and leaves the list where it is.
    const double before = picker.list().scroll_position();
    const std::int32_t first = picker.list().before();
    picker.on_ruler_letter(picker.ruler(), RulerEvent{0, u"Q", 1, 0});
    EXPECT_TRUE(picker.hint().visible());
    EXPECT_EQ(picker.hint_text().text(), u"Q");
    EXPECT_EQ(picker.list().scroll_position(), before);
    EXPECT_EQ(picker.list().before(), first);
    picker.on_ruler_letter(picker.ruler(), RulerEvent{0, u"Q", 0, 1});
    EXPECT_FALSE(picker.hint().visible());
}

// Only the pointer going down is sent, so the hint stays up until the pointer comes back up.
TEST_F(ContactPickerTest, PressingTheRulerJumpsAsTheUserSeesIt) {
    const std::u16string names[] = {u"Anna", u"Boris", u"Clara", u"Hugo", u"Mila", u"Zoe"};
    for (const std::u16string& name : names)
        for (int i = 0; i < 10; ++i) add_entry(name + u" " + number_text(i), u"0170 " + number_text(i), -1);
    open(false);
    Button* ruler = picker.ruler().button();
    ASSERT_NE(ruler, nullptr);
    const int x = ruler->position().x + ruler->size().width / 2;
    ASSERT_EQ(picker.ruler().cells().size(), 6u);
    // The letters share the ruler's height: the last one holds its bottom sixth.
    const Element& table = *picker.ruler().table();
    // Eleven twelfths of the table's height is the middle of its bottom sixth, which holds Z, the
    // last of six letters.
    const int y = table.position().y + table.size().height * 11 / 12;
    const device::Rect at = device::window_rect(window());
    device::input_pointer(device::PointerAction::Down, at.left + x, at.top + y);
    drain();
    frames(2);
    EXPECT_TRUE(picker.hint().visible());
    EXPECT_EQ(picker.hint_text().text(), u"Z");
    // Zoe's entries come after the fifty rows of the other five names.
    EXPECT_EQ(picker.list().before() + 1, 50);
    frames();
    save_shot("picker_ruler_pressed");
    device::input_pointer(device::PointerAction::Up, at.left + x, at.top + y);
    drain();
    frames(2);
    EXPECT_FALSE(picker.hint().visible());
}

// The name order is read from the registry each time the picker opens.
TEST_F(ContactPickerTest, OpeningRereadsTheNameOrder) {
    namespace cp = device::contact_property;
    device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kLastName, u"Lee"}, {cp::kMobileTel, u"0170 900123"}});
    engine->load_contacts();
    open(false);
    // Before the registry value is written, the list shows the last name first.
    EXPECT_EQ(listed(picker), std::vector<std::u16string>{u"Lee Ann"});
    app->close_form(&picker, false);
    const std::u16string kinlist = kNameOrderKey;
    ASSERT_TRUE(reg_write_dword(kinlist, kNameOrderValue, 0));
    open(false);
    EXPECT_EQ(engine->name_order, 0);
    EXPECT_EQ(listed(picker), std::vector<std::u16string>{u"Ann Lee"});
    // Rereading the order renames the entry and adds none.
    EXPECT_EQ(engine->directory.size(), 1u);
    // Without the value the order stays what it was.
    app->close_form(&picker, false);
    ASSERT_TRUE(reg_delete_value(kinlist, kNameOrderValue));
    open(false);
    // After the value is deleted the engine keeps the order it last read.
    EXPECT_EQ(engine->name_order, 0);
    EXPECT_EQ(listed(picker), std::vector<std::u16string>{u"Ann Lee"});
}

// Contacts come, change and go while the picker is up (the phone's contacts program
// tells the engine): the list follows at the next frame, with the typed text and the
// ticks kept, and never shows a row of an entry that is gone.
TEST_F(ContactPickerTest, TheListFollowsContactsChangedWhileItIsShown) {
    namespace cp = device::contact_property;
    const std::uint32_t ann =
        device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kLastName, u"Lee"}, {cp::kMobileTel, u"0170 900123"}});
    device::contacts_add({{cp::kFirstName, u"Bea"}, {cp::kLastName, u"Lund"}, {cp::kMobileTel, u"0170 900456"}});
    engine->load_contacts();
    open(true);
    // "l" starts the last names Lee and Lund, and later Lam.
    type("l");
    ASSERT_EQ(listed(picker), (std::vector<std::u16string>{u"Lee Ann", u"Lund Bea"}));
    // Row 1 is Bea. She moves to the front once the list is rebuilt.
    picker.on_item_activated(picker.list(), 1);  // ticks Bea
    // Sends a change as the contacts program would, then runs frames so the picker applies it.
    const auto tell = [&](std::uint32_t message, std::uint32_t oid) {
        engine->contacts().on_pim_message(message, oid);
        frames();
    };
    const std::uint32_t cy =
        device::contacts_add({{cp::kFirstName, u"Cy"}, {cp::kLastName, u"Lam"}, {cp::kMobileTel, u"0170 900789"}});
    tell(PIM_ITEM_CREATED_LOCAL, cy);
    // The ticked entry stays first and the rest are sorted by name, while the typed text survives
    // the rebuild.
    EXPECT_EQ(listed(picker), (std::vector<std::u16string>{u"Lund Bea", u"Lam Cy", u"Lee Ann"}));  // ticked first
    EXPECT_EQ(picker.edit().get_text(), u"l");
    ASSERT_TRUE(device::contacts_remove(ann));
    tell(PIM_ITEM_DELETED_LOCAL, ann);
    EXPECT_EQ(listed(picker), (std::vector<std::u16string>{u"Lund Bea", u"Lam Cy"}));
    ASSERT_TRUE(device::contacts_update(cy, {{cp::kFirstName, u"Cyd"}}));
    tell(PIM_ITEM_CHANGED_LOCAL, cy);
    EXPECT_EQ(listed(picker), (std::vector<std::u16string>{u"Lund Bea", u"Lam Cyd"}));
    // Only Bea was ticked, so only she reaches the owner.
    tap(picker.close_button());
    ASSERT_EQ(owner.recipients.size(), 1u);
    EXPECT_EQ(owner.recipients[0].name, u"Lund Bea");
}

// A skin reload rebuilds the form but keeps its mode, its text, its filtered list and the title
// that matches its mode.
TEST_F(ContactPickerTest, ASkinReloadKeepsTheModeAndTheTypedText) {
    add_entry(u"Anna Berg", u"0170 111", 7);
    add_entry(u"Bob", u"0171 222", 8);
    open(true);
    type("bo");
    EXPECT_EQ(picker.list().count(), 1);
    properties.send_reload_skin();
    frames();
    EXPECT_TRUE(picker.multiple());
    EXPECT_EQ(picker.edit().get_text(), u"bo");
    EXPECT_EQ(picker.list().count(), 1);
    EXPECT_EQ(picker.title().text(), u"Recipients");
}

// Each required part is renamed in turn, and building the picker must throw NodeNotFound naming
// that part.
TEST_F(ContactPickerTest, ASkinWithoutAPartFailsNamingIt) {
    const std::string source = testing::picker_skin_source();
    for (const char* part : {"title", "list", "edit", "btnClose", "btnWrite", "btnAdd", "hint"}) {
        // Each pass starts from the intact source, so exactly one part is missing at a time.
        std::string broken = source;
        const std::string id = std::string("id=\"") + part + "\"";
        // Only the first occurrence of the id is renamed.
        const std::size_t at = broken.find(id);
        ASSERT_NE(at, std::string::npos) << part;
        broken.replace(at, id.size(), std::string("id=\"") + part + "_gone\"");
        load_skin(broken);
        try {
            FormContacts missing(properties, &owner);
            ADD_FAILURE() << part << " was not missed";
        } catch (const tessel::NodeNotFound& e) {
            EXPECT_EQ(e.wanted_id, to_utf16(part));
        }
    }
}

}  // namespace
}  // namespace threadly
