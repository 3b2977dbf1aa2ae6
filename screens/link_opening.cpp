/*
 * Sorts a tapped link into phone, mail or web and starts the matching program or call, and locates
 * the contacts application and builds its argument.
 */
#include "screens/link_opening.h"

#include "phone/contact_store.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "skin/text/text_segments.h"

#include <string>

namespace threadly {

// Anything the rich-text link test rejects over its whole length counts as a phone number, so
// plain digits go to the dialler.
LinkKind classify_link(std::u16string_view link) {
    if (!is_link(link, 0, link.size())) return LinkKind::Phone;
    if (link.find(u'@') != std::u16string_view::npos) return LinkKind::Mail;
    return LinkKind::Web;
}

bool open_link(std::u16string_view link, ContactStore& contacts) {
    switch (classify_link(link)) {
    case LinkKind::Phone:
        return contacts.make_call(std::u16string(link));
    case LinkKind::Mail:
        return execute_file_with_argument(kMailProgram, u"mailto:" + std::u16string(link));
    case LinkKind::Web:
        break;
    }
    return execute_file_with_argument(kBrowserProgram, std::u16string(link));
}

std::u16string find_kinlist() {
    std::u16string path;
    if (!find_installed_app(kKinlistAppName, kKinlistExe, path)) return {};
    return path;
}

// Oid 42 gives "open:42" and -7 gives "open:-7"; the digits are ASCII, so widening each char to
// char16_t is exact.
std::u16string kinlist_argument(std::int32_t contact_oid) {
    const std::string digits = std::to_string(contact_oid);
    return u"open:" + std::u16string(digits.begin(), digits.end());
}

}  // namespace threadly
