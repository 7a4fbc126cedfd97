#pragma once
// A pane without behaviour of its own: Lyre has no equalizer. The scene
// "Equalizer View Controller" exists, but no window shows it.
//
// Threads: main thread only.

#include "ui/ViewController.h"

namespace lyre {

class EqualizerViewController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;
};

} // namespace lyre
