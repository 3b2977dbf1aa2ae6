/*
 * Tests how the chat engine keeps its chats and recipient directory in step with the device's
 * contacts. The fixture seeds three chats, and each test adds contacts through the device API,
 * then drives the engine's load, add, change and remove handlers or a posted device notification.
 * The tests check chat names, labels and oids, the `ChatChanged` events the recorder captures, and
 * the directory's size and contents. They also cover ignoring notifications from a store other
 * than the engine's, reloading after a new name order, and picking recipients by number.
 */
#include "chat/contact_directory.h"
#include "device/contacts_db.h"
#include "tests/chat/engine_fixture.h"

namespace threadly {
namespace {

namespace cp = device::contact_property;
using testing::EngineTest;
using testing::RecordedEvent;

class EngineDirectoryTest : public EngineTest {
protected:
    // Three chats, newest first: Ann's mobile, an unknown number, an alphanumeric sender.
    void SetUp() override {
        EngineTest::SetUp();
        deliver(u"+44 7700 900123", u"from Ann", 3);
        deliver(u"+15550001111", u"from a stranger", 2);
        deliver(u"BANK", u"balance", 1);
        // Filing three new messages reports a change. Each number reduces to its key, and the
        // chats are newest first by the minutes 3, 2 and 1.
        ASSERT_TRUE(engine->update_chats(false, false));
        ASSERT_EQ(keys(), (std::vector<std::u16string>{u"7700900123", u"5550001111", u"BANK"}));
        // Clears the events so each test sees only the events its own steps cause.
        recorder.events.clear();
    }

    // Ann's mobile "07700 900123" has the same key as the first chat's "+44 7700 900123". Her home
    // number has no chat and only adds a directory entry.
    std::uint32_t add_ann() {
        return device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kLastName, u"Lee"},
                                     {cp::kMobileTel, u"07700 900123"}, {cp::kHomeTel, u"020 7946 0018"}});
    }
    // Builds the `ChatChanged` events expected at the given positions, each carrying the chat's
    // current key.
    std::vector<RecordedEvent> changed_at(std::initializer_list<std::int32_t> positions) {
        std::vector<RecordedEvent> events;
        for (std::int32_t i : positions) events.push_back({ChatChanged, i, engine->chats[i]->key});
        return events;
    }
};

TEST_F(EngineDirectoryTest, LoadingContactsNamesTheChats) {
    const std::uint32_t ann = add_ann();
    engine->load_contacts();
    const Chat& chat = *engine->chats[0];
    EXPECT_EQ(chat.name, u"Lee Ann");  // name order 1 when "Sorting" is absent
    EXPECT_EQ(chat.label, u"mobile");
    EXPECT_EQ(chat.contact_oid, static_cast<std::int32_t>(ann));
    EXPECT_EQ(recorder.events, changed_at({0}));
    EXPECT_EQ(engine->chats[1]->name, u"");
    EXPECT_EQ(engine->chats[2]->name, u"BANK");
    // Ann's two numbers, then the two chats no contact owns.
    ASSERT_EQ(engine->directory.size(), 4u);
    EXPECT_EQ(engine->directory[2].number, u"+15550001111");
    EXPECT_EQ(engine->directory[3].name, u"BANK");

    // Loading again adds nothing new and renames nothing.
    recorder.events.clear();
    engine->load_contacts();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(engine->directory.size(), 4u);
}

TEST_F(EngineDirectoryTest, RenamingSendsChatChangedOnceAndTheSameNameNone) {
    const std::uint32_t ann = add_ann();
    engine->load_contacts();
    recorder.events.clear();

    ASSERT_TRUE(device::contacts_update(ann, {{cp::kFirstName, u"Anne"}}));
    engine->on_contact_changed(engine->contacts(), ann);
    EXPECT_EQ(engine->chats[0]->name, u"Lee Anne");
    EXPECT_EQ(recorder.events, changed_at({0}));

    recorder.events.clear();
    // Only an e-mail field changes, so the name and label stay the same: no event is sent and no
    // entry is added.
    ASSERT_TRUE(device::contacts_update(ann, {{cp::kEmail1, u"anne@example.com"}}));
    engine->on_contact_changed(engine->contacts(), ann);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(engine->directory.size(), 4u);

    // The number's kind changes: the label follows.
    ASSERT_TRUE(device::contacts_update(ann, {{cp::kMobileTel, u""}, {cp::kCarTel, u"+44 (7700) 900-123"}}));
    engine->on_contact_changed(engine->contacts(), ann);
    EXPECT_EQ(engine->chats[0]->label, u"car");
    EXPECT_EQ(recorder.events, changed_at({0}));
}

TEST_F(EngineDirectoryTest, ANewContactNamesItsChatAndANumberGivenToANewcomerFollowsIt) {
    const std::uint32_t ann = add_ann();
    engine->load_contacts();
    recorder.events.clear();

    Contact stranger;
    // "555-000-1111" has the same key as the stranger's chat at position 1.
    const std::uint32_t sam = device::contacts_add({{cp::kFirstName, u"Sam"}, {cp::kBusinessTel, u"555-000-1111"}});
    ASSERT_TRUE(engine->contacts().read_contact(sam, stranger));
    engine->on_contact_added(engine->contacts(), stranger);
    EXPECT_EQ(engine->chats[1]->name, u"Sam");
    EXPECT_EQ(engine->chats[1]->label, u"business");
    EXPECT_EQ(recorder.events, changed_at({1}));
    EXPECT_EQ(engine->directory.size(), 4u);  // Sam's number took the chat's own entry

    // Two contacts with one number: the one added last names the chat.
    recorder.events.clear();
    Contact twin;
    // Bo's number has the same key as Ann's mobile. Being added later, Bo takes over that entry
    // and the chat at position 0.
    const std::uint32_t bo = device::contacts_add({{cp::kFirstName, u"Bo"}, {cp::kMobileTel, u"+447700900123"}});
    ASSERT_TRUE(engine->contacts().read_contact(bo, twin));
    engine->on_contact_added(engine->contacts(), twin);
    EXPECT_EQ(engine->chats[0]->name, u"Bo");
    EXPECT_EQ(engine->chats[0]->contact_oid, static_cast<std::int32_t>(bo));
    EXPECT_NE(bo, ann);
}

TEST_F(EngineDirectoryTest, RemovingAContactKeepsItsChatsNamed) {
    const std::uint32_t ann = add_ann();
    engine->load_contacts();
    recorder.events.clear();
    ASSERT_TRUE(device::contacts_remove(ann));
    // Removal sends no event, and the chat keeps its name and oid.
    engine->on_contact_removed(engine->contacts(), ann);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(engine->chats[0]->name, u"Lee Ann");
    EXPECT_EQ(engine->chats[0]->contact_oid, static_cast<std::int32_t>(ann));
    // The chat is still a recipient to pick, under the name it had.
    const std::size_t at = engine->directory.find(u"7700900123");
    ASSERT_LT(at, engine->directory.size());
    EXPECT_EQ(engine->directory[at].name, u"Lee Ann");
    EXPECT_EQ(engine->directory[at].label, u"");
}

TEST_F(EngineDirectoryTest, AContactGoneBeforeItsChangeIsReadLeavesTheChatsAlone) {
    const std::uint32_t ann = add_ann();
    engine->load_contacts();
    recorder.events.clear();
    ASSERT_TRUE(device::contacts_remove(ann));
    // The changed contact can no longer be read. Ann's two entries leave the directory (4 minus
    // 2), but nothing is renamed and the chat gets no entry of its own.
    engine->on_contact_changed(engine->contacts(), ann);  // the change notice came first
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(engine->chats[0]->name, u"Lee Ann");
    EXPECT_EQ(engine->directory.size(), 2u);  // its entries are gone

    // A created contact that cannot be read arrives empty: nothing is added.
    Contact empty;
    // An oid with no name or numbers gives no entry, so the size stays 2.
    empty.oid = 999;
    engine->on_contact_added(engine->contacts(), empty);
    EXPECT_EQ(engine->directory.size(), 2u);
}

TEST_F(EngineDirectoryTest, OnlyTheEnginesOwnStoreIsListenedTo) {
    const std::uint32_t ann = add_ann();
    // A second store, separate from the engine's. Its notifications must neither change the engine
    // nor write any "on_contact_" line to the log.
    ContactStore other(nullptr);
    Contact contact;
    ASSERT_TRUE(other.read_contact(ann, contact));
    engine->on_contact_added(other, contact);
    engine->on_contact_changed(other, ann);
    engine->on_contact_removed(other, ann);
    EXPECT_TRUE(engine->directory.empty());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(log_text().find("on_contact_"), std::string::npos);

    engine->on_contact_added(engine->contacts(), contact);
    engine->on_contact_changed(engine->contacts(), ann);
    engine->on_contact_removed(engine->contacts(), ann);
    // Each log line ends with the id and a newline, so the searches below match the exact id.
    const std::string id = std::to_string(ann) + "\n";
    const std::string text = log_text();
    EXPECT_NE(text.find("on_contact_added for id:" + id), std::string::npos);
    EXPECT_NE(text.find("on_contact_changed for id:" + id), std::string::npos);
    EXPECT_NE(text.find("on_contact_removed for id:" + id), std::string::npos);
}

TEST_F(EngineDirectoryTest, NotificationsFromTheDeviceRenameTheChat) {
    const std::uint32_t ann = add_ann();
    engine->load_contacts();
    device::MessageQueue window;
    // Registers the queue for contact notifications. The update below posts a message, which is
    // handed to the engine's own store as the device would deliver it.
    ASSERT_TRUE(engine->contacts().watch_contacts(&window));
    recorder.events.clear();
    ASSERT_TRUE(device::contacts_update(ann, {{cp::kLastName, u"Lee-Smith"}}));
    device::PostedMessage message;
    ASSERT_TRUE(window.wait_and_take(message, 10000));
    engine->contacts().on_pim_message(message.message, message.param);
    EXPECT_EQ(engine->chats[0]->name, u"Lee-Smith Ann");
    EXPECT_EQ(recorder.events, changed_at({0}));
}

TEST_F(EngineDirectoryTest, ANewNameOrderReloadsTheDirectory) {
    add_ann();
    engine->load_contacts();
    // "Sorting" is still absent, so the order is unchanged and nothing reloads.
    EXPECT_FALSE(engine->refresh_name_order());
    recorder.events.clear();
    ASSERT_TRUE(reg_write_dword(kNameOrderKey, u"Sorting", 0));
    // After 0 is written the order differs, so the directory reloads. The chat is renamed with one
    // event, and the directory keeps the same four entries.
    EXPECT_TRUE(engine->refresh_name_order());
    EXPECT_EQ(engine->name_order, 0);
    EXPECT_EQ(engine->chats[0]->name, u"Ann Lee");
    EXPECT_EQ(recorder.events, changed_at({0}));
    EXPECT_EQ(engine->directory.size(), 4u);
}

TEST_F(EngineDirectoryTest, PickingRecipientsForAConversation) {
    add_ann();
    engine->load_contacts();
    // The filter is stored, the matching entry is selected, and selected entries are sorted to the
    // top.
    engine->select_matching(u"+44 7700 900123");
    EXPECT_EQ(engine->recipient_filter, u"+44 7700 900123");
    const auto selected = engine->selected_entries();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].name, u"Lee Ann");
    EXPECT_EQ(selected[0].label, u"mobile");
    EXPECT_TRUE(engine->directory[0].selected);  // sorted first

    // A number typed in: found when known, else appended.
    const std::size_t known = engine->find_or_add_entry(entry_from_number(u"", u"0044 7700 900123", u"", -1));
    EXPECT_EQ(engine->directory[known].name, u"Lee Ann");
    const std::size_t size = engine->directory.size();
    // An unknown number is appended at the end, keyed by its last ten digits.
    const std::size_t added = engine->find_or_add_entry(entry_from_number(u"", u"+1 555 222 3333", u"", -1));
    EXPECT_EQ(added, size);
    EXPECT_EQ(engine->directory[added].key, u"5552223333");

    engine->select_matching(u"");
    EXPECT_TRUE(engine->selected_entries().empty());
    engine->clear_directory();
    EXPECT_TRUE(engine->directory.empty());
}

}  // namespace
}  // namespace threadly
