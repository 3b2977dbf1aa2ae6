// threadly-skin: compiles skin sources, prints skins back as source, converts PNG
// pictures to the 16-bit pictures of a skin, and draws a skin's node to a PNG.
#include "tools/common/command_line.h"

int main(int argc, char** argv) {
    return tools::dispatch("threadly-skin", std::vector<std::string>(argv + 1, argv + argc));
}
