#include "TabViewController.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lyre {

TabViewController::TabViewController(QObject* parent) : ViewController(parent) {}

void TabViewController::addTabViewItem(std::unique_ptr<ViewController> controller, const QString& label)
{
    ViewController* child = addChildViewController(std::move(controller));
    items_.push_back({label.isEmpty() ? child->title() : label, child});
    if (tabs_) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(page, items_.back().label);
    }
    if (selected_ < 0)
        setSelectedTabViewItemIndex(0);
}

void TabViewController::setSelectedTabViewItemIndex(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    const bool changed = index != selected_;
    selected_ = index;
    if (tabs_)
        showItem(index);
    if (changed)
        emit selectedTabViewItemIndexChanged(index);
}

void TabViewController::setTabStyle(TabStyle style)
{
    tabStyle_ = style;
    if (tabs_) {
        tabs_->tabBar()->setVisible(style == TabStyle::Tabs);
        tabs_->setDocumentMode(style == TabStyle::Hidden);
    }
}

void TabViewController::loadView()
{
    tabs_ = new QTabWidget;
    for (const TabViewItem& item : items_) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(page, item.label);
    }
    setTabStyle(tabStyle_);
    setView(tabs_);
    if (selected_ >= 0)
        showItem(selected_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { setSelectedTabViewItemIndex(index); });
}

void TabViewController::showItem(int index)
{
    QWidget* page = tabs_->widget(index);
    if (page->layout()->count() == 0)
        page->layout()->addWidget(items_[std::size_t(index)].viewController->view());
    tabs_->setCurrentIndex(index);
}

} // namespace lyre
