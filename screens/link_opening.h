// What a tapped link in a message opens, and the sibling contacts application.
// A link that the rich-text detection does not take for a web address is a phone
// number and is dialled; one with "@" goes to the messaging program as "mailto:";
// any other goes to the phone's browser. Links reach the programs as one argument,
// never through a command line that could split or interpret them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace threadly {

class ContactStore;

enum class LinkKind { Phone, Mail, Web };

inline constexpr char16_t kMailProgram[] = u"%windows%/tmail.exe";
inline constexpr char16_t kBrowserProgram[] = u"%windows%/iexplore.exe";
// The sibling contacts application: its install folder is registered under this name.
inline constexpr char16_t kKinlistAppName[] = u"Orvano Kinlist";
inline constexpr char16_t kKinlistExe[] = u"Kinlist.exe";

LinkKind classify_link(std::u16string_view link);

// Dials, or starts the mail program or the browser. The caller has suspended the
// application. False when nothing could be started (logged by the platform).
bool open_link(std::u16string_view link, ContactStore& contacts);

// The installed contacts application's executable, or empty.
std::u16string find_kinlist();
// "open:" and the contact's object id in decimal.
std::u16string kinlist_argument(std::int32_t contact_oid);

}  // namespace threadly
