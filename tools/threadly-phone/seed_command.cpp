// threadly-phone seed: a realistic, deterministic phone full of messages. Numbers are
// spelled nationally and internationally, some senders are names or short codes,
// some sent messages go to several people, delivery reports arrive, texts are Latin,
// Cyrillic and emoji.
#include "device/device_root.h"
#include "device/message_admin.h"
#include "device/message_store.h"
#include "platform/text.h"
#include "platform/time.h"
#include "tools/common/command_line.h"
#include "tools/common/time_text.h"
#include "tools/threadly-phone/seed.h"

#include <iostream>
#include <random>

namespace seed {

// A function-local static is built on first use. ExtensionRegistration objects in other files can
// push during static initialization, whatever the order in which files initialize.
std::vector<Extension>& extensions() {
    static std::vector<Extension> list;
    return list;
}

}  // namespace seed

namespace {

using device::SmsFolder;
using seed::Generator;
using device::StoredMessage;
using tools::Arguments;

// Latin, Cyrillic and accented names, so that names in the store and in the contacts cover several
// scripts.
constexpr const char16_t* kFirstNames[] = {u"Anna", u"Ben", u"Clara", u"David", u"Eva", u"Felix", u"Greta",
                                           u"Hugo", u"Ines", u"Jonas", u"Kira", u"Leo", u"Mira", u"Noah",
                                           u"Иван", u"Мария", u"Ольга", u"Дмитрий", u"Zoë", u"José"};
constexpr const char16_t* kLastNames[] = {u"Smith", u"Brown", u"Novak", u"Fischer", u"Garcia", u"Okafor",
                                          u"Petrov", u"Петрова", u"Соколов", u"Müller", u"O'Neill", u"Lee"};
constexpr const char16_t* kSenders[] = {u"Orvano", u"BankInfo", u"PostNord", u"Taxi", u"Pharmacy", u"Airline"};
constexpr const char16_t* kShortCodes[] = {u"80888", u"1234", u"4242", u"90210", u"7777"};
constexpr const char16_t* kTexts[] = {
    u"Hi! Are we still on for tonight?",
    u"Running 10 minutes late, sorry",
    u"OK",
    u"Thanks a lot!",
    u"Call me when you can",
    u"Can you pick up some bread on the way home?",
    u"Happy birthday!!! 🎉🎂",
    u"See you soon 🙂",
    u"👍",
    u"The meeting moved to 3pm, room 4.12",
    u"Привет! Как дела?",
    u"Спасибо, до завтра",
    u"Перезвони мне, пожалуйста",
    u"Где ты? Мы уже на месте 😊",
    u"Your code is 482913. Do not share it.",
    u"Your parcel will arrive tomorrow between 9:00 and 13:00.",
    u"Balance: 1 234,56 EUR",
    u"Did you see www.example.com/news?",
    u"Line one\nline two\nline three",
    u"Grüße aus München! Das Wetter ist schön ☀️",
    u"¿Nos vemos mañana?",
    u"I'll be at the station at 18:45",
    u"Love you ❤️",
    u"Don't forget the keys 🔑",
};


// The ways one number is written: the same last ten digits each time.
std::u16string spelling(Generator& g, const std::u16string& country, const std::u16string& trunk,
                        const std::u16string& national) {
    // Expects a ten-digit national number. With country "44", trunk "0" and national "7123456789",
    // the five cases give "+447123456789", "+44 7123 456789", "07123456789", "07123 456 789" and
    // "+44 (7123) 456-789".
    switch (g.below(5)) {
        case 0: return u"+" + country + national;
        case 1: return u"+" + country + u" " + national.substr(0, 4) + u" " + national.substr(4);
        case 2: return trunk + national;
        case 3: return trunk + national.substr(0, 4) + u" " + national.substr(4, 3) + u" " + national.substr(7);
        default: return u"+" + country + u" (" + national.substr(0, 4) + u") " + national.substr(4, 3) + u"-" + national.substr(7);
    }
}

// An empty `national` marks a named sender or a short code. make_messages uses that to avoid
// respelling such a number and to give it no reports.
struct Person {
    seed::Correspondent who;
    std::u16string country, trunk, national;  // empty for senders and short codes
};

std::vector<Person> make_people(Generator& g, std::uint64_t count) {
    std::vector<Person> people;
    for (std::uint64_t i = 0; i < count; ++i) {
        Person p;
        // Every phone of a few correspondents has a named sender and a short code.
        std::uint64_t kind = g.below(100);
        // With five or more correspondents, index 1 is forced to a named sender (kind 0) and index
        // 2 to a short code (kind 8). Index 0 is always a real number because of the `i > 0`
        // tests.
        if (count >= 5 && i == 1) kind = 0;
        if (count >= 5 && i == 2) kind = 8;
        if (kind < 6 && i > 0) {
            p.who.number = kSenders[g.below(std::size(kSenders))];
            p.who.alphanumeric = true;
        } else if (kind < 11 && i > 0) {
            p.who.number = kShortCodes[g.below(std::size(kShortCodes))];
        } else {
            // One in four numbers is Russian (+7, trunk 8, starting with 9) and the rest are UK
            // mobiles (+44, trunk 0, starting with 7). Each gets ten national digits.
            const bool russian = g.chance(25);
            p.country = russian ? u"7" : u"44";
            p.trunk = russian ? u"8" : u"0";
            p.national = (russian ? u"9" : u"7") + g.digits(9);
            p.who.number = u"+" + p.country + p.national;
            // 70% of real numbers get a name. The others stay unknown numbers with an empty name.
            if (g.chance(70))
                p.who.name = std::u16string(kFirstNames[g.below(std::size(kFirstNames))]) + u" " +
                             kLastNames[g.below(std::size(kLastNames))];
        }
        people.push_back(std::move(p));
    }
    return people;
}

std::u16string text_for(Generator& g) {
    std::u16string text = kTexts[g.below(std::size(kTexts))];
    // 15% of texts get a second phrase appended.
    if (g.chance(15)) text += u" " + std::u16string(kTexts[g.below(std::size(kTexts))]);
    if (g.chance(1)) {
        // Now and then a long one, several SMS long.
        while (text.size() < 600) text += u" " + std::u16string(kTexts[g.below(std::size(kTexts))]);
    }
    return text;
}

// Two zero-padded digits, for values from 0 to 99.
std::u16string two(int v) { return std::u16string{static_cast<char16_t>(u'0' + v / 10), static_cast<char16_t>(u'0' + v % 10)}; }

std::u16string report_text(const std::u16string& number, std::int64_t utc, bool failed) {
    // The network writes the time in the phone's local time.
    threadly::SystemTime st;
    // Times are 100 ns ticks, so a bias in minutes times 600,000,000 gives ticks. A bias of -60
    // makes local time one hour ahead of UTC. The current bias is used for every report.
    const std::int64_t local = utc - static_cast<std::int64_t>(threadly::current_bias()) * 600'000'000LL;
    threadly::file_time_to_system_time(static_cast<threadly::FileTime>(local), st);
    const std::u16string date = threadly::number_text(st.year) + u"-" + two(st.month) + u"-" + two(st.day);
    const std::u16string time = two(st.hour) + u":" + two(st.minute) + u":" + two(st.second);
    if (failed) return u"Message to " + number + u" could not be delivered. " + date + u" " + time;
    return u"Delivered: message to " + number + u" on " + date + u" at " + time;
}

// Both bounds cap memory, since all messages and people are built before anything is stored.
constexpr std::uint64_t kMaxMessages = 10'000'000;
constexpr std::uint64_t kMaxCorrespondents = 1'000'000;

// The text is stored as the subject. Delivery and modification time are the same. Callers change
// the folder-specific class and flags afterwards.
StoredMessage base_message(SmsFolder folder, std::u16string text, std::int64_t time) {
    StoredMessage m;
    m.folder = folder;
    m.subject = std::move(text);
    m.message_class = device::kClassSms;
    m.delivery_time = time;
    m.modification_time = time;
    m.status = device::kMsgStatusRecTypeSms;
    return m;
}

std::vector<StoredMessage> make_messages(Generator& g, const std::vector<Person>& people, std::uint64_t count,
                                        std::int64_t end) {
    std::vector<StoredMessage> out;
    out.reserve(count);
    // 2 × 365 × 86400 s is 63,072,000 s in 100 ns ticks. With 1000 messages, step is 63,072 s
    // (about 17.5 h). Times rise with k plus up to 1799 s of jitter.
    constexpr std::int64_t kSpan = 2LL * 365 * 86400 * 10'000'000LL;  // two years
    const std::int64_t start = end - kSpan;
    const std::int64_t step = count ? kSpan / static_cast<std::int64_t>(count) : 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        // Some people write far more often than others.
        const double u = static_cast<double>(g.below(1'000'000)) / 1'000'000.0;
        // Squaring skews the choice toward low indices: half the draws (u < 0.5) fall in the first
        // quarter. Since u < 1 the index stays in range. Needs a non-empty `people` whenever count
        // > 0.
        const Person& p = people[static_cast<std::size_t>(u * u * static_cast<double>(people.size()))];
        const std::int64_t jitter = static_cast<std::int64_t>(g.below(1800)) * 10'000'000LL;
        const std::int64_t time = start + static_cast<std::int64_t>(k) * step + jitter;
        // A real number is written in a fresh random spelling for each message. Senders and short
        // codes are written exactly as stored.
        const std::u16string written = p.national.empty() ? p.who.number : spelling(g, p.country, p.trunk, p.national);
        // Named senders always get kind 0, so they appear only in the inbox. Short codes draw
        // below 60: inbox or sent. Real numbers use the full split: 50% inbox, 38% sent, 7%
        // reports, 3% drafts, 2% outbox.
        const std::uint64_t kind = p.national.empty() ? (p.who.alphanumeric ? 0 : g.below(60)) : g.below(100);

        if (kind < 50) {
            StoredMessage m = base_message(SmsFolder::Inbox, text_for(g), time);
            m.flags = g.chance(92) ? device::kMsgFlagRead : 0;
            m.sender_name = p.who.name;
            m.sender_address = written;
            out.push_back(std::move(m));
        } else if (kind < 88) {
            StoredMessage m = base_message(SmsFolder::SentItems, text_for(g), time);
            m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead;
            m.recipients.push_back({p.who.name, written});
            // A few go to several people at once.
            if (g.chance(8) && people.size() > 2) {
                // One or two extra tries. Senders, short codes and the main recipient are skipped,
                // so fewer may be added, and one person can appear twice.
                for (std::uint64_t extra = 1 + g.below(2); extra > 0; --extra) {
                    const Person& q = people[static_cast<std::size_t>(g.below(people.size()))];
                    if (q.national.empty() || &q == &p) continue;
                    m.recipients.push_back({q.who.name, spelling(g, q.country, q.trunk, q.national)});
                }
            }
            m.delivery_report_requested = g.chance(30);
            out.push_back(std::move(m));
        } else if (kind < 95) {
            const bool failed = g.chance(10);
            // Reports arise only for real numbers, so spelling always gets ten digits. The
            // spelling named in the text is drawn apart from the sender address.
            const std::u16string in_text = spelling(g, p.country, p.trunk, p.national);
            StoredMessage m = base_message(SmsFolder::Inbox, report_text(in_text, time, failed), time);
            m.message_class = failed ? device::kClassNonDeliveryReport : device::kClassDeliveryReport;
            m.flags = device::kMsgFlagRead;
            m.sender_name = u"";
            m.sender_address = written;
            out.push_back(std::move(m));
        } else if (kind < 98) {
            StoredMessage m = base_message(SmsFolder::Drafts, text_for(g), time);
            // Drafts carry no delivery time, only the modification time.
            m.delivery_time.reset();
            m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead | device::kMsgFlagUnsent;
            // Some drafts were saved before anyone was chosen.
            if (g.chance(70)) m.recipients.push_back({p.who.name, written});
            out.push_back(std::move(m));
        } else {
            StoredMessage m = base_message(SmsFolder::Outbox, text_for(g), time);
            m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead | device::kMsgFlagUnsent;
            m.recipients.push_back({p.who.name, written});
            out.push_back(std::move(m));
        }
    }
    return out;
}

const tools::CommandRegistration seed_command(
    "seed", "seed --messages N --correspondents M [--seed S] [--until ISO8601] [--contacts C] [--json]", [](Arguments& args) {
        const bool json = args.flag("--json");
        const std::uint64_t messages = args.number_option("--messages", 0);
        const std::uint64_t correspondents = args.number_option("--correspondents", 0);
        const std::uint64_t seed_value = args.number_option("--seed", 1);
        // The last message's time: fixed unless given, so a seed always makes the same phone.
        threadly::FileTime until = 0;
        // The fixed default end time makes the same seed produce the same phone on every run.
        const std::string until_text = args.option("--until").value_or("2025-01-01T12:00:00Z");
        if (!tools::parse_iso8601(until_text, until)) throw tools::UsageError("--until must be an ISO 8601 time");
        std::vector<std::pair<const seed::Extension*, std::uint64_t>> extra;
        for (const seed::Extension& e : seed::extensions()) {
            const auto value = args.option(e.option);
            if (!value) continue;
            // Each registered extension whose option appears is checked against its own limit
            // before any work starts.
            const std::uint64_t count = tools::parse_number(*value, e.option);
            if (count > e.max_count) throw tools::UsageError(e.option + " is at most " + std::to_string(e.max_count));
            extra.emplace_back(&e, count);
        }
        args.positional(0, "seed --messages N --correspondents M [--seed S]");
        // Everything is made in memory before it is written: the counts bound the work.
        if (messages > kMaxMessages) throw tools::UsageError("--messages is at most " + std::to_string(kMaxMessages));
        // Zero messages with zero correspondents is allowed and seeds nothing. Messages with no
        // correspondents cannot be attributed to anyone.
        if (correspondents == 0 && messages > 0) throw tools::UsageError("seed needs --correspondents M (at least 1)");
        // More correspondents than messages would be people the phone never heard from.
        if (correspondents > messages)
            throw tools::UsageError("--correspondents is at most --messages (" + std::to_string(messages) + ")");
        // This still matters when there are between one and ten million messages, because the
        // check above only ties correspondents to the message count.
        if (correspondents > kMaxCorrespondents)
            throw tools::UsageError("--correspondents is at most " + std::to_string(kMaxCorrespondents));

        // People are drawn before messages from one generator. Changing that order changes every
        // seeded phone.
        Generator g(seed_value);
        const std::vector<Person> people = make_people(g, correspondents);
        std::vector<StoredMessage> stored = make_messages(g, people, messages, static_cast<std::int64_t>(until));
        device::init();
        // Messages are stored before any extension runs. If an extension fails, the messages
        // remain.
        if (!device::add_messages(stored, true)) throw tools::Failure("cannot write the message store");

        seed::Plan plan{seed_value, {}};
        // Extensions receive the correspondents in the same order and form as make_people produced
        // them.
        for (const Person& p : people) plan.correspondents.push_back(p.who);
        for (const auto& [extension, count] : extra)
            if (!extension->run(count, plan)) throw tools::Failure("cannot seed " + extension->option.substr(2));
        if (json)
            std::cout << "{\"messages\":" << stored.size() << ",\"correspondents\":" << people.size() << "}\n";
        else
            std::cout << "seeded " << stored.size() << " messages from " << people.size() << " correspondents\n";
        return 0;
    });

}  // namespace
