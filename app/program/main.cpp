// ThreadlyApp: the SMS conversation client on the phone. The command line is the
// program's words joined by blanks: none for a normal start, "message" when the phone
// starts it for a new SMS, "open:" and a number to open that conversation.
#include "app/entry.h"
#include "platform/text.h"

#include <string>

int main(int argc, char** argv) {
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return threadly::run_threadly(threadly::to_utf16(command_line));
}
