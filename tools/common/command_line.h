// Argument handling shared by the command-line programs: a table of commands, each
// taking its options by name, with one-line errors on stderr and a non-zero status.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// A usage error: printed as one line, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failed operation: printed as one line, exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    explicit Arguments(std::vector<std::string> tokens) : tokens_(std::move(tokens)), used_(tokens_.size(), false) {}

    // "--name": true when present.
    bool flag(const std::string& name);
    // "--name VALUE": the value of the last occurrence.
    std::optional<std::string> option(const std::string& name);
    // Every "--name VALUE", in order.
    std::vector<std::string> options(const std::string& name);
    std::uint64_t number_option(const std::string& name, std::uint64_t fallback);
    // What is left once every option was taken; an unknown option is a usage error.
    std::vector<std::string> positional();
    // Exactly count positional arguments.
    std::vector<std::string> positional(std::size_t count, const std::string& usage);

private:
    std::vector<std::string> tokens_;
    std::vector<bool> used_;
};

std::uint64_t parse_number(const std::string& text, const std::string& what);

using CommandHandler = std::function<int(Arguments&)>;

struct Command {
    std::string usage;
    CommandHandler run;
};

// Commands by their words ("reg get", "card insert"); each source file of a program
// adds its own with a CommandRegistration.
std::map<std::string, Command>& command_table();

struct CommandRegistration {
    CommandRegistration(const std::string& words, const std::string& usage, CommandHandler run);
};

// Finds the longest command whose words start the arguments and runs it; prints
// errors as one line. Returns the exit status.
int dispatch(const std::string& program, std::vector<std::string> args);

// A device program's main: "--root DIR" anywhere before the command words picks the
// device root, then the command runs. Commands other than those named in
// without_phone (by their first word) need an existing phone.
int run_device_program(const std::string& program, int argc, char** argv, const std::set<std::string>& without_phone);

// Throws a Failure (exit 1) when no phone exists at the device root: commands other
// than init never create one.
void require_phone();

// A UTF-8 text with its control characters written as escapes (\n, \t, \x1b, ...), for
// plain-text output: a message must not drive the reader's terminal.
std::string printable(const std::string& text);

// JSON string text of a UTF-16 or UTF-8 text.
std::string json_string(const std::u16string& text);
std::string json_string(const std::string& text);

}  // namespace tools
