#pragma once
// The About box: the application's name, version, copyright line and
// credits, and two buttons, one to the maker's web site, one to the store's
// review page. The window's title bar is made transparent and the window is
// centred every time the view comes on screen.
//
// The bundle's information gives the name (CFBundleName), the version
// (CFBundleShortVersionString), the copyright (NSHumanReadableCopyright), and
// the three settings of this box: the web site (VeldtwickWebsiteURL), the
// host of the store's review service (AppStoreReviewHost) and the store
// identifier (AppStoreIdentifier). The credits are the bundle's resource
// "Credits" of type "rtf", read anew on every call.
//
// Threads: main thread only.

#include "core/Bundle.h"
#include "ui/ViewController.h"

#include <QString>
#include <QVariant>
#include <memory>

class QTextDocument;

namespace Ui {
class AboutView;
}

namespace lyre {

class AboutViewController : public ViewController {
    Q_OBJECT
public:
    static inline const QString websiteKey = QStringLiteral("VeldtwickWebsiteURL");
    static inline const QString reviewHostKey = QStringLiteral("AppStoreReviewHost");
    static inline const QString storeIdentifierKey = QStringLiteral("AppStoreIdentifier");

    explicit AboutViewController(const Bundle& bundle = Bundle::main(), QObject* parent = nullptr);
    ~AboutViewController() override;

    const QString& appStoreID() const { return appStoreID_; }
    // Null when the bundle's information has no such key.
    const QVariant& appName() const { return appName_; }
    const QVariant& appVersion() const { return appVersion_; }
    const QVariant& appCopyright() const { return appCopyright_; }
    // A new document on every call: the credits, or the plain text "Credits
    // not available" when the resource is missing, unreadable or not RTF.
    std::unique_ptr<QTextDocument> appCredits() const;
    const QString& visitWebSiteButtonTitle() const { return visitWebSiteButtonTitle_; }
    const QString& rateAppButtonTitle() const { return rateAppButtonTitle_; }

    void loadView() override;
    void viewWillAppear() override;

    // Both do nothing when their address does not form a URL or cannot be opened.
    void visitVeldtwickWebsite();
    void rateInAppStore();

private:
    void openURL(const QString& text);

    const Bundle bundle_;
    QString appStoreID_;
    QVariant appName_;
    QVariant appVersion_;
    QVariant appCopyright_;
    QString visitWebSiteButtonTitle_;
    QString rateAppButtonTitle_;
    std::unique_ptr<Ui::AboutView> ui_;
};

} // namespace lyre
