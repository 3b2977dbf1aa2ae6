/*
 * Empty panel drawing and pointer handling, plus an edit control factory that returns nullptr.
 */
#include "device/screen/internal.h"
namespace device::detail {
void panel_draw(Core&, Frame&) {}
void panel_pointer(Core&, PointerAction, int, int) {}
std::shared_ptr<Control> make_edit_control(const WindowDesc&) { return nullptr; }
}
