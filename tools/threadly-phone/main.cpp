// threadly-phone: the simulated phone's command line. What a person does on the real
// phone (an SMS arrives, a contact is edited, a card is inserted) a test does here.
#include "tools/common/command_line.h"

int main(int argc, char** argv) { return tools::run_device_program("threadly-phone", argc, argv, {"init"}); }
