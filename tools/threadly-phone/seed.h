// The seeded phone: who the correspondents of `threadly-phone seed` are, so that other
// parts of the phone (the contacts) can be seeded to match them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace seed {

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
// `option` ("--contacts") takes a count.
struct Extension {
    std::string option;
    std::string usage;
    std::function<bool(std::uint64_t count, const Plan& plan)> run;
};

std::vector<Extension>& extensions();

struct ExtensionRegistration {
    explicit ExtensionRegistration(Extension extension) { extensions().push_back(std::move(extension)); }
};

}  // namespace seed
