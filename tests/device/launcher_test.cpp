#include "device/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace device {
namespace {

// The parameter line of a started program becomes its argument list: blanks and tabs
// separate words outside quotes, quotes group and are dropped, \" is a literal quote.
TEST(SplitArgumentsTest, WordsQuotesAndEscapes) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"one", {"one"}},
        {"one two", {"one", "two"}},
        {"  one \t two  ", {"one", "two"}},
        {"-restore \"My Documents\\backup.html\"", {"-restore", "My Documents\\backup.html"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\"\" x", {"", "x"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"quoted \\\" inside\"", {"quoted \" inside"}},
        {"\"open to the end", {"open to the end"}},
        {"back\\slash", {"back\\slash"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_arguments(c.line), c.args) << '[' << c.line << ']';
}

}  // namespace
}  // namespace device
