// The contact directory at address-book size: loading 5,000 contacts of three numbers
// each and naming 2,000 chats, and one contact change on the same data, each against
// one pass over the directory measured in the same run.
#include "bench/bench_support.h"
#include "chat/chat_engine.h"
#include "chat/chat_keys.h"
#include "chat/contact_directory.h"
#include "device/contacts_db.h"
#include "device/device_root.h"
#include "phone/contact_store.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace threadly;
namespace cp = device::contact_property;

constexpr int kContacts = 5000;
constexpr int kChats = 2000;

// Ten-digit national numbers, distinct for every contact and field.
std::u16string national(int contact, int field) {
    const std::uint64_t n = 2000000000ULL + static_cast<std::uint64_t>(contact) * 7919ULL * 3 + field * 104729ULL;
    return to_utf16(std::to_string(n % 8000000000ULL + 2000000000ULL));
}

// The same number as a contact card writes it: with the country prefix and separators.
std::u16string card_spelling(const std::u16string& digits) {
    return u"+1 (" + digits.substr(0, 3) + u") " + digits.substr(3, 3) + u"-" + digits.substr(6);
}

class NullListener : public ContactListener {
public:
    void on_contact_added(ContactStore&, const Contact&) override {}
    void on_contacts_progress(ContactStore&, std::int32_t, std::int32_t) override {}
    void on_contact_changed(ContactStore&, std::uint32_t) override {}
    void on_contact_removed(ContactStore&, std::uint32_t) override {}
};

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/threadly-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        base = pattern;
        device::set_root(base + "/device");
        setenv("THREADLY_APP_PATH", base.c_str(), 1);
        device::init();
        for (int c = 0; c < kContacts; ++c) {
            device::ContactProperties properties{{cp::kFirstName, u"First" + number_text(c)},
                                                 {cp::kLastName, u"Last" + number_text(c % 997)},
                                                 {cp::kMobileTel, card_spelling(national(c, 0))},
                                                 {cp::kHomeTel, card_spelling(national(c, 1))},
                                                 {cp::kBusinessTel, card_spelling(national(c, 2))}};
            const std::uint32_t oid = device::contacts_add(properties);
            if (c == kContacts / 2) changed_oid = oid;
        }
        store = std::make_unique<ContactStore>(&listener);
        store->enumerate_contacts(contacts);
        // Three of four chats belong to a contact (their number in another spelling),
        // the rest to numbers no contact has.
        for (int i = 0; i < kChats; ++i) {
            const bool known = i % 4 != 3;
            std::u16string number = known ? u"+1" + national((i * 37) % kContacts, i % 3)
                                          : u"+44" + to_utf16(std::to_string(7000000000ULL + i * 1237ULL));
            auto chat = std::make_unique<Chat>();
            std::u16string name;
            normalise_name_and_number(name, number);
            chat->key = chat_key(name, number);
            chat->number = number;
            chats.push_back(std::move(chat));
        }
        engine = std::make_unique<ChatEngine>();
        for (const auto& chat : chats) engine->chats.push_back(std::make_unique<Chat>(*chat));
    }
    ~Fixture() {
        engine.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }

    void reset_chats() {
        for (auto& chat : engine->chats) {
            chat->name.clear();
            chat->label.clear();
            chat->contact_oid = -1;
        }
        for (auto& chat : chats) {
            chat->name.clear();
            chat->label.clear();
            chat->contact_oid = -1;
        }
    }

    // What the engine's load_contacts does.
    void load_contacts(ContactDirectory& directory, int& renamed) {
        std::vector<Contact> all;
        store->enumerate_contacts(all);
        for (const Contact& contact : all) directory.add_contact(contact, 1);
        directory.rematch(chats, [&](std::int32_t, Chat&) { ++renamed; });
    }

    std::string base;
    NullListener listener;
    std::unique_ptr<ContactStore> store;
    std::vector<Contact> contacts;
    std::vector<std::unique_ptr<Chat>> chats;
    std::unique_ptr<ChatEngine> engine;
    std::uint32_t changed_oid = 0;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Baseline: one pass over a loaded directory, comparing every key with one key.
void BM_DirectoryPass(benchmark::State& state) {
    Fixture& f = fixture();
    ContactDirectory directory;
    int renamed = 0;
    f.reset_chats();
    f.load_contacts(directory, renamed);
    const std::u16string key = u"0000000000";
    for (auto _ : state) {
        int matches = 0;
        for (const DirectoryEntry& entry : directory.entries()) matches += keys_match(entry.key, key);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["entries"] = static_cast<double>(directory.size());
}
BENCHMARK(BM_DirectoryPass)->Unit(benchmark::kMicrosecond);

// add_contact for every contact, already read, then rematch_chats.
void BM_AddContactsAndRematch(benchmark::State& state) {
    Fixture& f = fixture();
    int renamed = 0;
    for (auto _ : state) {
        f.reset_chats();
        ContactDirectory directory;
        for (const Contact& contact : f.contacts) directory.add_contact(contact, 1);
        directory.rematch(f.chats, [&](std::int32_t, Chat&) { ++renamed; });
        benchmark::DoNotOptimize(directory.size());
    }
    state.counters["renamed"] = static_cast<double>(renamed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AddContactsAndRematch)->Unit(benchmark::kMillisecond);

// rematch_chats alone on a loaded directory with every chat named already.
void BM_Rematch(benchmark::State& state) {
    Fixture& f = fixture();
    ContactDirectory directory;
    int renamed = 0;
    f.reset_chats();
    f.load_contacts(directory, renamed);
    for (auto _ : state) {
        directory.rematch(f.chats, [&](std::int32_t, Chat&) { ++renamed; });
        benchmark::DoNotOptimize(directory.size());
    }
}
BENCHMARK(BM_Rematch)->Unit(benchmark::kMillisecond);

// The engine's load_contacts on a fresh directory: every contact read from the
// device's database and added, then rematch_chats over 2,000 chats.
void BM_LoadContacts(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.reset_chats();
        f.engine->clear_directory();
        f.engine->load_contacts();
        benchmark::DoNotOptimize(f.engine->directory.size());
    }
    state.counters["entries"] = static_cast<double>(f.engine->directory.size());
}
BENCHMARK(BM_LoadContacts)->Unit(benchmark::kMillisecond);

// The engine's on_contact_changed on the loaded data: the contact's entries go, it is
// read again and added, and the chats are rematched.
void BM_ContactChanged(benchmark::State& state) {
    Fixture& f = fixture();
    f.reset_chats();
    f.engine->clear_directory();
    f.engine->load_contacts();
    for (auto _ : state) f.engine->on_contact_changed(f.engine->contacts(), f.changed_oid);
}
BENCHMARK(BM_ContactChanged)->Unit(benchmark::kMillisecond);

// Prints each result as a ratio to the baseline pass of the same run.

}  // namespace

int main(int argc, char** argv) {
    // Every measurement as a ratio to one pass over the directory.
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_AddContactsAndRematch", "BM_DirectoryPass", 0},
                                   {"BM_Rematch", "BM_DirectoryPass", 0},
                                   {"BM_LoadContacts", "BM_DirectoryPass", 0},
                                   {"BM_ContactChanged", "BM_DirectoryPass", 0}});
}
