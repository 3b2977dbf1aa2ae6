// The menu bar's own window: it takes requests for the soft keys.
#include "device/screen/aygshell.h"
#include "device/screen/internal.h"

namespace device::detail {
namespace {

class MenuBar : public Control {
public:
    explicit MenuBar(Window owner) : owner_(owner) {}

    std::intptr_t proc(Window self, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
        if (message == SHCMBM_OVERRIDEKEY) {
            // wParam: the key; lParam: low word which flags to set, high word their values.
            Core* c = core();
            if (!c || (wparam != VK_F1 && wparam != VK_F2)) return 0;
            const std::uint32_t mask = loword(std::uintptr_t(lparam)), values = hiword(std::uintptr_t(lparam));
            if (mask & SHMBOF_NODEFAULT) c->soft_keys_taken = (values & SHMBOF_NODEFAULT) != 0;
            c->menu_owner = owner_;
            return 1;
        }
        return default_window_proc(self, message, wparam, lparam);
    }

private:
    Window owner_;
};

}  // namespace

std::shared_ptr<Control> make_menu_bar_control(Window owner) { return std::make_shared<MenuBar>(owner); }

}  // namespace device::detail
