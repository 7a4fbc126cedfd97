#pragma once
// A view controller that shows one of its child controllers at a time, with
// or without tabs to choose between them. A child's view is loaded when its
// tab first comes to the front (the selected one when this view loads).
//
// Threads: main thread only.

#include "ViewController.h"

#include <QString>
#include <memory>
#include <vector>

class QTabWidget;

namespace lyre {

class TabViewController : public ViewController {
    Q_OBJECT
public:
    enum class TabStyle { Hidden, Tabs };

    struct TabViewItem {
        QString label;
        ViewController* viewController = nullptr;
    };

    explicit TabViewController(QObject* parent = nullptr);

    // The label defaults to the controller's title.
    void addTabViewItem(std::unique_ptr<ViewController> controller, const QString& label = {});
    std::vector<TabViewItem> tabViewItems() const { return items_; }

    // -1 while there are no items.
    int selectedTabViewItemIndex() const { return selected_; }
    // Brings that item's view to the front, loading it the first time.
    void setSelectedTabViewItemIndex(int index);

    TabStyle tabStyle() const { return tabStyle_; }
    void setTabStyle(TabStyle style);

    void loadView() override;

signals:
    void selectedTabViewItemIndexChanged(int index);

private:
    void showItem(int index);

    std::vector<TabViewItem> items_;
    int selected_ = -1;
    TabStyle tabStyle_ = TabStyle::Tabs;
    QTabWidget* tabs_ = nullptr;
};

} // namespace lyre
