#pragma once
// The export tab of a document window. The exports themselves come with the
// export view.
//
// Threads: main thread only.

#include "ui/ViewController.h"

#include <memory>

namespace Ui {
class ExportView;
}

namespace lyre {

class ExportViewController : public ViewController {
    Q_OBJECT
public:
    explicit ExportViewController(QObject* parent = nullptr);
    ~ExportViewController() override;

    void loadView() override;

private:
    std::unique_ptr<Ui::ExportView> ui_;
};

} // namespace lyre
