// The offer of the sibling contacts application (node "FormLink"): a message dialog
// with two more buttons, "btnInstall" and "btnAbout", both required. What they open
// is the conversation screen's business: their clicks reach the listener after the
// dialog has closed, as the other buttons' do.
#pragma once

#include "screens/message_dialog.h"

namespace threadly {

class LinkDialog : public MessageDialog {
public:
    // tessel::NodeNotFound when "btnInstall" or "btnAbout" is missing.
    LinkDialog(const Properties& properties, ButtonListener* listener);

    Button& install_button() const { return *install_; }
    Button& about_button() const { return *about_; }

private:
    Button* install_ = nullptr;
    Button* about_ = nullptr;
};

}  // namespace threadly
