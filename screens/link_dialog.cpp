/*
 * Binds the two required extra buttons and makes the dialog their listener, so their clicks close
 * it before reaching the screen's listener, as OK and Cancel do.
 */
#include "screens/link_dialog.h"

namespace threadly {

LinkDialog::LinkDialog(const Properties& properties, ButtonListener* listener)
    : MessageDialog(properties, u"FormLink", listener) {
    install_ = &bind_as<Button>(u"btnInstall");
    about_ = &bind_as<Button>(u"btnAbout");
    install_->set_listener(this);
    about_->set_listener(this);
}

}  // namespace threadly
