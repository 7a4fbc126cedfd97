#pragma once
// The inspector's panel: a tool window that floats above the document
// windows and keeps its frame under the autosave name "Inspector Window".
//
// Threads: main thread only.

#include "ui/WindowController.h"

namespace lyre {

class InspectorWindowController : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;

    void windowDidLoad() override;
};

} // namespace lyre
