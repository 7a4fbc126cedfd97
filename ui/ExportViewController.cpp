#include "ExportViewController.h"

#include "ui/Storyboard.h"
#include "ui_ExportView.h"

namespace lyre {

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Export View Controller"),
                      [](const Storyboard&) { return std::make_unique<ExportViewController>(); })

ExportViewController::ExportViewController(QObject* parent) : ViewController(parent) {}

ExportViewController::~ExportViewController() = default;

void ExportViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::ExportView>();
    ui_->setupUi(view);
    setView(view);
}

} // namespace lyre
