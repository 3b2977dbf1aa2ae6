#include "device/screen/internal.h"
namespace device::detail {
class RemoteServer {};
void panel_draw(Core&, Frame&) {}
void panel_pointer(Core&, PointerAction, int, int) {}
std::shared_ptr<Control> make_edit_control(const WindowDesc&) { return nullptr; }
void remote_frame_presented(Core&) {}
void remote_idle(Core&) {}
std::shared_ptr<RemoteServer> start_remote_server(Core&) { return nullptr; }
void stop_remote_server(std::shared_ptr<RemoteServer>& s) { s.reset(); }
}
