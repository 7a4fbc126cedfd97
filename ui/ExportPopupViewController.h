#pragma once
// The export format chooser: a small view that the player view presents as
// a popover anchored to its export control. It shows the music library
// application's icon (the scene's image when the desktop names no such
// application) and a pop-up of formats. Confirming pauses the window's
// player, hands the player and the chosen format to the window's export view
// (tab 1 of the tab view controller that holds the player view), which starts
// the export or has the document show why it can't, and then dismisses the
// chooser whatever came of it.
//
// From the keyboard: the chooser opens with the focus on its pop-up, and
// Return or Enter that no control takes confirms, as its Export button is
// the default one.
//
// Only the title "AAC", exactly, chooses AAC; any other title, and no
// selection, chooses Apple Lossless. The pop-up's titles are therefore never
// translated.
//
// Threads: main thread only.

#include "ui/ViewController.h"

#include <memory>

namespace Ui {
class ExportPopup;
}

namespace lyre {

class ExportPopupViewController : public ViewController {
    Q_OBJECT
public:
    explicit ExportPopupViewController(QObject* parent = nullptr);
    ~ExportPopupViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // The user action of the confirming button. (`export` itself is a keyword.)
    void exportAudio();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::ExportPopup> ui_;
};

} // namespace lyre
