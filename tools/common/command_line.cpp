/*
 * Parses a program's arguments and runs one registered command. Each CommandRegistration adds an
 * entry to one shared map while static objects are being set up, and dispatch picks the entry
 * whose blank-separated words match the longest leading run of the arguments, then hands the
 * remaining tokens to an Arguments object. Arguments marks each token as flag, option or options
 * takes it, so a handler must take all its options before calling positional, which treats any
 * leftover "--" token as an unknown option. run_device_program removes "--root" and checks for a
 * phone before dispatching; printable and json_string escape text for plain and JSON output.
 */
#include "tools/common/command_line.h"

#include "device/device_root.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tools {

// Every matching unused token is marked, not just the first, so a flag given twice is consumed
// whole and never reaches positional as an unknown option.
bool Arguments::flag(const std::string& name) {
    bool found = false;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        if (!used_[i] && tokens_[i] == name) {
            used_[i] = true;
            found = true;
        }
    }
    return found;
}

// Goes through options so that every occurrence is consumed; the last one wins, e.g. "--skin a
// --skin b" gives "b".
std::optional<std::string> Arguments::option(const std::string& name) {
    auto all = options(name);
    if (all.empty()) return std::nullopt;
    return all.back();
}

std::vector<std::string> Arguments::options(const std::string& name) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        if (used_[i] || tokens_[i] != name) continue;
        // A name given as the last token has no value, which is a usage error rather than an
        // absent option.
        if (i + 1 >= tokens_.size()) throw UsageError(name + " needs a value");
        used_[i] = used_[i + 1] = true;
        values.push_back(tokens_[i + 1]);
        // Skips the value as well, so in "--x --x" the second token is read as the first one's
        // value, not as another option.
        ++i;
    }
    return values;
}

std::uint64_t Arguments::number_option(const std::string& name, std::uint64_t fallback) {
    auto value = option(name);
    // The fallback applies only when the option is absent; a present but malformed value throws
    // from parse_number.
    return value ? parse_number(*value, name) : fallback;
}

std::vector<std::string> Arguments::positional() {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        if (used_[i]) continue;
        // Only tokens longer than two characters that begin with "--" count as options: a bare
        // "--", "-v" or "-5" passes through as positional.
        if (tokens_[i].size() > 2 && tokens_[i].rfind("--", 0) == 0) throw UsageError("unknown option " + tokens_[i]);
        rest.push_back(tokens_[i]);
    }
    return rest;
}

std::vector<std::string> Arguments::positional(std::size_t count, const std::string& usage) {
    auto rest = positional();
    // Too many and too few both give the same usage message.
    if (rest.size() != count) throw UsageError("usage: " + usage);
    return rest;
}

std::uint64_t parse_number(const std::string& text, const std::string& what) {
    // Digits only, so "", "-1", "+3" and " 7" fail here; std::stoull would otherwise accept a sign
    // or leading blanks.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(what + " must be a non-negative number, not '" + text + "'");
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        // With digits only, stoull can fail only by overflow, e.g. "18446744073709551616", which
        // is 2^64.
        throw UsageError(what + " is too large: " + text);
    }
}

std::map<std::string, Command>& command_table() {
    // A function-local static is built on first use, so registrations running in other files'
    // static initializers find it constructed whatever their order.
    static std::map<std::string, Command> table;
    return table;
}

CommandRegistration::CommandRegistration(const std::string& words, const std::string& usage, CommandHandler run) {
    // A second registration with the same words replaces the first one.
    command_table()[words] = Command{usage, std::move(run)};
}

int dispatch(const std::string& program, std::vector<std::string> args) {
    try {
        std::string best;
        std::size_t best_words = 0;
        for (const auto& [words, command] : command_table()) {
            std::vector<std::string> parts;
            // Splits on single blanks, e.g. "reg get" into {"reg", "get"}; the "<=" lets the last
            // word, which has no blank after it, be pushed.
            for (std::size_t start = 0; start <= words.size();) {
                std::size_t end = words.find(' ', start);
                if (end == std::string::npos) end = words.size();
                parts.push_back(words.substr(start, end - start));
                start = end + 1;
            }
            // Skips entries longer than the arguments or no longer than the best match so far:
            // with both "card" and "card insert" registered, "card insert x" selects "card insert"
            // with two words.
            if (parts.size() > args.size() || parts.size() <= best_words) continue;
            bool match = true;
            for (std::size_t i = 0; i < parts.size() && match; ++i) match = args[i] == parts[i];
            if (match) {
                best = words;
                best_words = parts.size();
            }
        }
        if (best.empty()) {
            std::string usage = program + ": unknown command";
            if (!args.empty()) usage += " '" + args[0] + "'";
            usage += "; commands:";
            for (const auto& [words, command] : command_table()) usage += "\n  " + command.usage;
            std::cerr << usage << "\n";
            // Status 2, as for any usage error.
            return 2;
        }
        Arguments arguments(std::vector<std::string>(args.begin() + static_cast<long>(best_words), args.end()));
        // "--help" after the command words prints the command's usage.
        if (arguments.flag("--help")) {
            std::cout << "usage: " << program << " " << command_table()[best].usage << "\n";
            return 0;
        }
        // best was found in the table above, so operator[] does not insert a new entry here.
        const int status = command_table()[best].run(arguments);
        std::cout.flush();
        return status;
    } catch (const UsageError& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 2;
    } catch (const Failure& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
}

// Only the first "--root" and its value are taken, from any position, and removed before dispatch;
// the phone check needs the command table filled, so it runs after static registration.
int run_device_program(const std::string& program, int argc, char** argv, const std::set<std::string>& without_phone) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--root") continue;
        // An empty root would quietly mean the default phone: a script's unset variable
        // must not reach the user's own phone.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            std::cerr << program << ": --root needs a folder\n";
            return 2;
        }
        device::set_root(args[i + 1]);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        break;
    }
    // Only a set but empty variable is refused here; a non-empty one is left to the device root
    // code.
    if (const char* env = std::getenv("THREADLY_DEVICE_ROOT"); env && !*env) {
        std::cerr << program << ": THREADLY_DEVICE_ROOT is set but empty\n";
        return 2;
    }
    // A mistyped root must not become a new, empty phone that every command then
    // reads happily: only the commands that make or need no phone run without one.
    const bool known = !args.empty() && std::any_of(command_table().begin(), command_table().end(), [&](const auto& c) {
        // args[0] matches a whole key or the first word of a longer one, e.g. "reg" for "reg get";
        // unknown words skip the phone check so that dispatch can list the commands.
        return c.first == args[0] || c.first.rfind(args[0] + " ", 0) == 0;
    });
    // "--help" anywhere skips the check, so usage prints even with no phone.
    const bool help = std::find(args.begin(), args.end(), "--help") != args.end();
    if (known && !help && !without_phone.count(args[0]) && !device::phone_exists()) {
        std::cerr << program << ": no phone at " << device::root() << " (threadly-phone init creates one)\n";
        return 1;
    }
    return dispatch(program, std::move(args));
}

void require_phone() {
    if (!device::phone_exists())
        throw Failure("no phone at " + device::root() + " (threadly-phone init creates one)");
}

// Bytes from 0x20 up, except 0x7F and C1 pairs, are copied unchanged, so other UTF-8 sequences
// pass through intact; e.g. "a\x1b" becomes "a\x1b" written out as four characters after "a".
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls arrive in UTF-8 as C2 80..C2 9F; terminals act on them too.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        if (c >= 0x20 && c != 0x7F && !c1) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : c;
        switch (value) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, c1 ? "\\u%04x" : "\\x%02x", value);
                out += buffer;
            }
        }
    }
    return out;
}

// Converted to UTF-8 first, then escaped byte by byte.
std::string json_string(const std::u16string& text) { return json_string(threadly::to_utf8(text)); }

std::string json_string(const std::string& text) {
    std::string out = "\"";
    // Bytes from 0x80 up are copied unchanged, so UTF-8 text stays UTF-8; 0x7F is not escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace tools
