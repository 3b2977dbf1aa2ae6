// The seeded phone: who the correspondents of `threadly-phone seed` are, so that other
// parts of the phone (the contacts) can be seeded to match them.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace seed {

// The deterministic random source of every seeder: the same seed, the same phone.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
    std::u16string digits(int n) {
        std::u16string out;
        for (int i = 0; i < n; ++i) out += static_cast<char16_t>(u'0' + below(10));
        return out;
    }
    template <std::size_t N>
    const char16_t* pick(const char16_t* const (&list)[N]) {
        return list[below(N)];
    }

private:
    std::mt19937_64 rng_;
};

struct Correspondent {
    std::u16string name;    // empty for an unknown number
    std::u16string number;  // international form; the sender text for an alphanumeric sender
    bool alphanumeric = false;
};

struct Plan {
    std::uint64_t seed = 0;
    std::vector<Correspondent> correspondents;
};

// A seeder for another part of the phone, run by `seed` when its option is given:
// `option` ("--contacts") takes a count of at most `max_count`.
struct Extension {
    std::string option;
    std::string usage;
    std::uint64_t max_count = 0;
    std::function<bool(std::uint64_t count, const Plan& plan)> run;
};

std::vector<Extension>& extensions();

struct ExtensionRegistration {
    explicit ExtensionRegistration(Extension extension) { extensions().push_back(std::move(extension)); }
};

}  // namespace seed
