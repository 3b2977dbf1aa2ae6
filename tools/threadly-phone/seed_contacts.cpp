// threadly-phone seed --contacts K: an address book to go with the seeded messages.
// Many contacts own a seeded correspondent's number, written another way than the
// messages write it; each has several numbers, some an e-mail address or a company;
// a few are the odd cards real address books hold.
#include "device/contacts_db.h"
#include "tools/threadly-phone/seed.h"

#include <random>

namespace {

namespace cp = device::contact_property;
using seed::Generator;

constexpr const char16_t* kFirstNames[] = {u"Alice", u"Bruno", u"Chloe", u"Daniel", u"Elena", u"Frank", u"Gina",
                                           u"Henrik", u"Irina", u"Jakob", u"Katja", u"Lars", u"Marta", u"Nils",
                                           u"Олег", u"Светлана", u"Zoë", u"José", u"Siobhán", u"Ana"};
constexpr const char16_t* kLastNames[] = {u"Andersen", u"Baker", u"Costa", u"Dubois", u"Evans", u"Ivanova",
                                          u"Kowalski", u"Lindqvist", u"Морозов", u"Nakamura", u"O'Brien", u"Weiß"};
constexpr const char16_t* kCompanies[] = {u"Orvano Ltd", u"City Dental", u"Northwind", u"Garage König",
                                          u"Pizzeria Roma", u"Kindergarten Sonnenschein"};


std::u16string digits_of(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

// The number as an address book writes it: the same last ten digits, with a trunk
// prefix, a country prefix with brackets and hyphens, or "00" for the plus.
std::u16string card_spelling(Generator& g, const std::u16string& number) {
    const std::u16string digits = digits_of(number);
    if (digits.size() < 10) return number;
    const std::u16string national = digits.substr(digits.size() - 10);
    const std::u16string country = digits.substr(0, digits.size() - 10);
    const std::u16string trunk = country == u"7" ? u"8" : u"0";
    switch (g.below(4)) {
        case 0: return trunk + u" " + national.substr(0, 4) + u" " + national.substr(4);
        case 1: return u"+" + country + u" (" + national.substr(0, 3) + u") " + national.substr(3, 3) + u"-" +
                       national.substr(6);
        case 2: return u"00" + country + u" " + national;
        default: return trunk + national;
    }
}

std::u16string fresh_number(Generator& g) {
    switch (g.below(3)) {
        case 0: return u"+44 7" + g.digits(3) + u" " + g.digits(6);
        case 1: return u"020 " + g.digits(4) + u" " + g.digits(4);
        default: return u"+7 (9" + g.digits(2) + u") " + g.digits(3) + u"-" + g.digits(2) + u"-" + g.digits(2);
    }
}

// An address from the Latin letters of the names ("ann.lee7@example.com"); names
// without any fall back to the given word.
std::u16string email_of(const std::u16string& first, const std::u16string& last, const std::u16string& fallback,
                        std::uint64_t n) {
    auto latin = [](const std::u16string& text) {
        std::u16string out;
        for (char16_t c : text) {
            if (c >= u'A' && c <= u'Z') out += static_cast<char16_t>(c - u'A' + u'a');
            else if (c >= u'a' && c <= u'z') out += c;
        }
        return out;
    };
    std::u16string local = latin(first);
    const std::u16string second = latin(last);
    if (!local.empty() && !second.empty()) local += u'.';
    local += second;
    if (local.empty()) local = fallback;
    return local + static_cast<char16_t>(u'0' + n % 10) + u"@example.com";
}

// Splits "First Last" at its last blank.
void split_name(const std::u16string& name, std::u16string& first, std::u16string& last) {
    const auto blank = name.rfind(u' ');
    if (blank == std::u16string::npos) {
        first = name;
        last.clear();
    } else {
        first = name.substr(0, blank);
        last = name.substr(blank + 1);
    }
}

bool seed_contacts(std::uint64_t count, const seed::Plan& plan) {
    // A stream of its own, apart from the messages' one drawn from the same seed.
    Generator g(plan.seed * 0x9E3779B97F4A7C15ULL + 7);
    // The correspondents with a full number, in the plan's order.
    std::vector<const seed::Correspondent*> owned;
    for (const seed::Correspondent& c : plan.correspondents)
        if (!c.alphanumeric && digits_of(c.number).size() >= 10) owned.push_back(&c);

    constexpr std::uint32_t kPhones[] = {cp::kHomeTel, cp::kBusinessTel, cp::kHome2Tel, cp::kBusiness2Tel,
                                         cp::kCarTel, cp::kCompanyMainTel};
    for (std::uint64_t i = 0; i < count; ++i) {
        device::ContactProperties p;
        std::u16string first, last;
        // Most of the people the phone talks to are in the address book.
        const seed::Correspondent* correspondent = i < owned.size() && g.chance(85) ? owned[i] : nullptr;
        if (correspondent && !correspondent->name.empty()) {
            split_name(correspondent->name, first, last);
        } else {
            first = g.pick(kFirstNames);
            last = g.pick(kLastNames);
        }
        const std::uint64_t flavour = g.below(100);
        if (flavour < 4) {
            // A business card: only the company.
            p[cp::kCompany] = g.pick(kCompanies);
            first.clear();
            last.clear();
        } else if (flavour < 12) {
            p[cp::kCompany] = g.pick(kCompanies);
            p[cp::kJobTitle] = u"Manager";
        } else if (flavour < 14) {
            last.clear();  // first name only
        }
        if (!first.empty()) p[cp::kFirstName] = first;
        if (!last.empty()) p[cp::kLastName] = last;

        p[cp::kMobileTel] = correspondent ? card_spelling(g, correspondent->number) : fresh_number(g);
        for (std::uint64_t extra = 1 + g.below(3), k = 0; k < extra; ++k)
            p[kPhones[g.below(std::size(kPhones))]] = fresh_number(g);
        if (g.chance(5)) p[cp::kPagerNumber] = fresh_number(g);
        if (g.chance(3)) p[cp::kRadioTel] = u"n/a";  // written in, but not a number
        if (g.chance(40)) p[cp::kEmail1] = email_of(first, last, u"office", i);
        if (g.chance(10)) p[cp::kEmail2] = email_of(last, u"", u"home", i + 1);
        if (g.chance(5)) p[cp::kWebPage] = u"https://example.com/" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        if (device::contacts_add(p) == 0) return false;
    }
    return true;
}

const seed::ExtensionRegistration contacts_seeder(
    seed::Extension{"--contacts", "[--contacts K]", 1'000'000, seed_contacts});

}  // namespace
