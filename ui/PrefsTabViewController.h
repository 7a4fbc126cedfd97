#pragma once
// The content of the Preferences window: one tab per pane, General and
// Updates. It has nothing of its own; the window's scene puts the panes in.
//
// Threads: main thread only.

#include "ui/TabViewController.h"

namespace lyre {

class PrefsTabViewController : public TabViewController {
    Q_OBJECT
public:
    using TabViewController::TabViewController;
};

} // namespace lyre
