// What the remote control's dump and wait ask of the shell: the form stack with each
// form's element tree, and whether a frame is still due.
#pragma once

#include "device/screen/screen.h"

#include <string>

namespace threadly {

class Application;
class Element;

class ShellInspector : public device::ScreenInspector {
public:
    explicit ShellInspector(Application& app) : app_(app) {}
    std::string dump_json() override;
    bool busy() override;

private:
    void dump_element(const Element& element, int origin_x, int origin_y, std::string& out);
    Application& app_;
};

// The element's type as skins name it ("node" for plain elements).
std::string element_type_name(const Element& element);

}  // namespace threadly
