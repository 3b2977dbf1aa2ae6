// threadly-engine: the chat engine without screens. It reads the phone's store the way
// the program does and prints what the program would show.
#include "tools/common/command_line.h"

int main(int argc, char** argv) { return tools::run_device_program("threadly-engine", argc, argv, {"cache"}); }
