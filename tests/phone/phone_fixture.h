// A scratch phone with the diagnostic log switched on, and what the tests of the SMS
// store need to put messages on it.
#pragma once

#include "device/message_admin.h"
#include "device/message_store.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/scratch_device.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace threadly::testing {

class PhoneTest : public ::testing::Test {
protected:
    // The log is switched off and on again so that its file is made in this test's
    // device root.
    void SetUp() override {
        reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 0);
        log();
        reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 1);
        log();
    }
    void TearDown() override {
        device::clear_mapi_faults();
        device::set_mapi_trace(false);
    }

    // Everything logged so far, as UTF-8.
    std::string log_text() const {
        return to_utf8(
            from_utf16le_file(read_bytes(device.path("Temp/" + std::string(program_invocation_short_name) + ".txt"))));
    }

    static std::string add(device::StoredMessage m) {
        std::vector<device::StoredMessage> list{std::move(m)};
        EXPECT_TRUE(device::add_messages(list));
        return list.front().entry_id;
    }
    static device::StoredMessage incoming(const std::u16string& from, const std::u16string& text) {
        device::StoredMessage m;
        m.flags = 0;
        m.message_class = device::kClassSms;
        m.sender_name = u"";
        m.sender_address = from;
        m.subject = text;
        m.delivery_time = 133'000'000'000'000'000LL;
        return m;
    }
    static device::StoredMessage outgoing(std::vector<device::StoredRecipient> to, const std::u16string& text) {
        device::StoredMessage m;
        m.folder = device::SmsFolder::SentItems;
        m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead;
        m.message_class = device::kClassSms;
        m.recipients = std::move(to);
        m.subject = text;
        m.delivery_time = 133'000'000'000'000'000LL;
        return m;
    }
    static entry_id id_of(const std::string& bytes) { return entry_id::copy_of(bytes.data(), bytes.size()); }

    ScratchDevice device;
};

}  // namespace threadly::testing
