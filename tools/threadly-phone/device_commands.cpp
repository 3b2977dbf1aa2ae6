// threadly-phone init, reg and card commands.
#include "device/device_root.h"
#include "device/storage_cards.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tools/common/command_line.h"

#include <iostream>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;

// Creates the device root and prints its path. Failing to create the root is the only error.
const CommandRegistration init_command("init", "init", [](Arguments& args) {
    args.positional(0, "init");
    if (!device::init()) throw Failure("cannot create the device root " + device::root());
    std::cout << device::root() << "\n";
    return 0;
});

// Tries the value as a DWORD first and only then as a string, so a name holding a DWORD prints as
// a decimal number. Finding neither is a failure naming both words.
const CommandRegistration reg_get("reg get", "reg get PATH NAME", [](Arguments& args) {
    auto words = args.positional(2, "reg get PATH NAME");
    const std::u16string path = threadly::to_utf16(words[0]), name = threadly::to_utf16(words[1]);
    std::uint32_t dword = 0;
    std::u16string text;
    if (threadly::reg_read_dword(path, name, dword)) {
        std::cout << dword << "\n";
    } else if (threadly::reg_read_string(path, name, text)) {
        std::cout << threadly::to_utf8(text) << "\n";
    } else {
        throw Failure("no value " + words[1] + " under " + words[0]);
    }
    return 0;
});

const CommandRegistration reg_set("reg set", "reg set PATH NAME (--dword N | --string S)", [](Arguments& args) {
    auto dword = args.option("--dword");
    auto text = args.option("--string");
    auto words = args.positional(2, "reg set PATH NAME (--dword N | --string S)");
    // Equal has_value results mean both options or neither were given, and both cases are refused.
    if (dword.has_value() == text.has_value()) throw tools::UsageError("give exactly one of --dword and --string");
    const std::u16string path = threadly::to_utf16(words[0]), name = threadly::to_utf16(words[1]);
    bool ok = false;
    if (dword) {
        // parse_number yields 64 bits. Anything above 0xFFFFFFFF is refused rather than truncated
        // by the cast: 4294967296 is a usage error.
        const std::uint64_t value = tools::parse_number(*dword, "--dword");
        if (value > 0xFFFFFFFFULL) throw tools::UsageError("--dword must fit 32 bits");
        ok = threadly::reg_write_dword(path, name, static_cast<std::uint32_t>(value));
    } else {
        ok = threadly::reg_write_string(path, name, threadly::to_utf16(*text));
    }
    // The same failure is reported for either kind of write.
    if (!ok) throw Failure("cannot write " + words[1] + " under " + words[0]);
    return 0;
});

const CommandRegistration reg_delete("reg delete", "reg delete PATH NAME", [](Arguments& args) {
    auto words = args.positional(2, "reg delete PATH NAME");
    // Path and name are converted to UTF-16, as in get and set, before the registry is touched.
    if (!threadly::reg_delete_value(threadly::to_utf16(words[0]), threadly::to_utf16(words[1])))
        throw Failure("cannot delete " + words[1] + " under " + words[0]);
    return 0;
});

// The name is checked with free_device_name before init, so a refused name leaves the device root
// untouched. The capacity is parsed only after init, inside the insert_card call.
const CommandRegistration card_insert("card insert", "card insert NAME --capacity BYTES", [](Arguments& args) {
    auto capacity = args.option("--capacity");
    auto words = args.positional(1, "card insert NAME --capacity BYTES");
    if (!capacity) throw tools::UsageError("card insert needs --capacity BYTES");
    if (!device::free_device_name(words[0]))
        throw tools::UsageError("'" + words[0] + "' cannot name a card: it is a folder or file of the phone, or not a "
                                "plain folder name");
    device::init();
    if (!device::insert_card(words[0], tools::parse_number(*capacity, "--capacity")))
        throw Failure("cannot insert card '" + words[0] + "'");
    return 0;
});

// Applies the same name check as insert but skips init.
const CommandRegistration card_remove("card remove", "card remove NAME", [](Arguments& args) {
    auto words = args.positional(1, "card remove NAME");
    if (!device::free_device_name(words[0])) throw tools::UsageError("'" + words[0] + "' cannot name a card");
    if (!device::remove_card(words[0])) throw Failure("no card '" + words[0] + "' is inserted");
    return 0;
});

const CommandRegistration card_list("card list", "card list", [](Arguments& args) {
    args.positional(0, "card list");
    // One card per line: the name and the capacity, separated by a tab.
    for (const auto& card : device::storage_cards()) std::cout << card.name << "\t" << card.capacity << "\n";
    return 0;
});

}  // namespace
