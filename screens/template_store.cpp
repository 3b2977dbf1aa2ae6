/*
 * Converts between a list of templates and its single slash-separated form, and reads or writes
 * that form in the registry under the program's key.
 */
#include "screens/template_store.h"

#include "chat/chat_engine.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace threadly {

std::vector<std::u16string> split_templates(std::u16string_view text) {
    std::vector<std::u16string> out;
    while (!text.empty()) {
        const std::size_t slash = text.find(u'/');
        // "a//b" gives "a", "", "b"; "a/" gives only "a".
        if (slash == std::u16string_view::npos) {
            out.emplace_back(text);
            break;
        }
        out.emplace_back(text.substr(0, slash));
        text.remove_prefix(slash + 1);
    }
    return out;
}

std::u16string join_templates(const std::vector<std::u16string>& templates, std::size_t count) {
    std::u16string out;
    // A count beyond the list is clamped, so joining five of three templates joins three.
    count = std::min(count, templates.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += u'/';
        out += templates[i];
    }
    return out;
}

std::vector<std::u16string> read_personal_templates() {
    std::u16string stored;
    if (!reg_read_string(kThreadlyKey, kTemplatesValue, stored)) return {};
    return split_templates(stored);
}

bool write_personal_templates(const std::vector<std::u16string>& templates, std::size_t count) {
    // Saving zero templates removes the value, so a later read finds it absent and returns none.
    const bool done = count > 0 ? reg_write_string(kThreadlyKey, kTemplatesValue, join_templates(templates, count))
                                : reg_delete_value(kThreadlyKey, kTemplatesValue);
    if (!done) log() << u"save_templates failed\n";
    return done;
}

}  // namespace threadly
