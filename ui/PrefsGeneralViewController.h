#pragma once
// The General pane of the Preferences: the appearance of the document
// windows as the index appearanceIndex, 0 for vibrant dark and any other
// value for vibrant light, written to the "appearance" setting on every
// write, so that every open window follows at once. Loading the pane writes
// the stored choice back, an absent or foreign one as vibrant light.
//
// appearanceIndex is a property for bindings: its notify signal follows
// every write, also one that leaves it as it was.
//
// Threads: main thread only.

#include "ui/ViewController.h"

#include <memory>

namespace Ui {
class PrefsGeneralView;
}

namespace lyre {

class PrefsGeneralViewController : public ViewController {
    Q_OBJECT
    Q_PROPERTY(qint64 appearanceIndex READ appearanceIndex WRITE setAppearanceIndex NOTIFY appearanceIndexChanged)
public:
    explicit PrefsGeneralViewController(QObject* parent = nullptr);
    ~PrefsGeneralViewController() override;

    qint64 appearanceIndex() const { return appearanceIndex_; }
    void setAppearanceIndex(qint64 index);

    // Always the localized "General"; what is assigned is dropped.
    QString title() const override;
    void setTitle(const QString&) override {}

    void loadView() override;
    void viewDidLoad() override;

signals:
    void appearanceIndexChanged();

private:
    qint64 appearanceIndex_ = 0;
    std::unique_ptr<Ui::PrefsGeneralView> ui_;
};

} // namespace lyre
