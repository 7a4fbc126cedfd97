#include "TabViewController.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lyre {

namespace {

// Without its tabs, the view is as large as the item in front asks: neither
// the hidden bar nor an item behind adds room to it.
class TabView final : public QTabWidget {
public:
    QSize sizeHint() const override
    {
        return showsTabs() ? QTabWidget::sizeHint() : frontHint(&QWidget::sizeHint);
    }
    QSize minimumSizeHint() const override
    {
        return showsTabs() ? QTabWidget::minimumSizeHint() : frontHint(&QWidget::minimumSizeHint);
    }

private:
    bool showsTabs() const { return !tabBar()->isHidden(); }
    QSize frontHint(QSize (QWidget::*hint)() const) const
    {
        const QWidget* front = currentWidget();
        return front ? (front->*hint)().expandedTo(front->minimumSize()) : QSize(0, 0);
    }
};

} // namespace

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
        const bool shown = style == TabStyle::Tabs;
        tabs_->tabBar()->setVisible(shown);
        tabs_->setDocumentMode(!shown);
        // Hidden tabs take no turn in the focus chain: the tab widget hands
        // its focus to its tab bar, which a hidden bar cannot take, and Tab
        // would stop there.
        const Qt::FocusPolicy policy = shown ? Qt::TabFocus : Qt::NoFocus;
        tabs_->setFocusPolicy(policy);
        tabs_->tabBar()->setFocusPolicy(policy);
    }
}

void TabViewController::loadView()
{
    tabs_ = new TabView;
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
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        tabs_->updateGeometry(); // another item's size in front
        setSelectedTabViewItemIndex(index);
    });
}

void TabViewController::showItem(int index)
{
    QWidget* page = tabs_->widget(index);
    if (page->layout()->count() == 0)
        page->layout()->addWidget(items_[std::size_t(index)].viewController->view());
    tabs_->setCurrentIndex(index);
}

} // namespace lyre
