#include "AboutViewController.h"

#include "core/Strings.h"
#include "ui/RtfReader.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"
#include "ui/WindowController.h"
#include "ui/Workspace.h"
#include "ui_AboutView.h"

#include <QApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lyre {

namespace {

// Links take the link colour of the palette the credits are shown in.
void tintLinks(QTextDocument& document, const QColor& color)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            // The cursor selects exactly the anchor fragment's span, from its position to position
            // plus length. mergeCharFormat changes only the foreground and keeps the anchor and
            // the rest of the format.
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat tint;
            tint.setForeground(color);
            cursor.mergeCharFormat(tint);
        }
    }
}

} // namespace

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("About Window Controller"), [](const Storyboard&) {
    auto controller = std::make_unique<WindowController>();
    auto* window = new Window;
    window->setShowsMainMenu(false);
    controller->setWindow(window);
    auto about = std::make_unique<AboutViewController>();
    // The title is set before ownership of about moves to the controller, because appName is read
    // through it; a missing CFBundleName puts an empty string in the %1 place.
    window->setWindowTitle(localized("About %1").arg(about->appName().toString()));
    controller->setContentViewController(std::move(about));
    return controller;
})

AboutViewController::AboutViewController(const Bundle& bundle, QObject* parent)
    : ViewController(parent), bundle_(bundle)
{
    // Values are read once here, so later changes to the bundle's information are not seen. The
    // version stays a QVariant so that loadView can tell a missing version from a present one.
    appStoreID_ = bundle_.objectForInfoDictionaryKey(storeIdentifierKey).toString();
    appName_ = bundle_.objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    appVersion_ = bundle_.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    appCopyright_ = bundle_.objectForInfoDictionaryKey(QStringLiteral("NSHumanReadableCopyright"));
    visitWebSiteButtonTitle_ = localized("Visit the Veldtwick Website");
    rateAppButtonTitle_ = localized("Rate in the App Store");
}

AboutViewController::~AboutViewController() = default;

std::unique_ptr<QTextDocument> AboutViewController::appCredits() const
{
    // An empty file name covers a resource the bundle lacks, and the fallback text is returned
    // before open is tried.
    QFile file(bundle_.pathForResource(QStringLiteral("Credits"), QStringLiteral("rtf")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::make_unique<QTextDocument>(QStringLiteral("Credits not available"));
    std::unique_ptr<QTextDocument> credits = readRtf(file.readAll());
    // A null result means the data could not be read as RTF, and it gets the same fallback as a
    // missing file.
    if (!credits)
        return std::make_unique<QTextDocument>(QStringLiteral("Credits not available"));
    return credits;
}

void AboutViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::AboutView>();
    ui_->setupUi(view);

    const QIcon icon = QApplication::windowIcon();
    ui_->icon->setPixmap(icon.pixmap(ui_->icon->minimumSize()));
    // With no window icon the label is hidden rather than left as an empty square.
    ui_->icon->setVisible(!icon.isNull());
    ui_->name->setText(appName_.toString());
    // A missing version shows nothing rather than "Version" followed by an empty number.
    ui_->version->setText(appVersion_.isNull() ? QString() : localized("Version %1").arg(appVersion_.toString()));
    ui_->copyright->setText(appCopyright_.toString());
    std::unique_ptr<QTextDocument> credits = appCredits();
    tintLinks(*credits, view->palette().link().color());
    // The browser becomes the document's QObject parent and so owns it; release then gives up the
    // unique_ptr so the document is not deleted twice.
    credits->setParent(ui_->credits);
    ui_->credits->setDocument(credits.release());
    connect(ui_->credits, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { Workspace::shared().openURL(url); });

    ui_->visitWebsiteButton->setText(visitWebSiteButtonTitle_);
    ui_->rateButton->setText(rateAppButtonTitle_);
    connect(ui_->visitWebsiteButton, &QPushButton::clicked, this, &AboutViewController::visitVeldtwickWebsite);
    connect(ui_->rateButton, &QPushButton::clicked, this, &AboutViewController::rateInAppStore);
    // The view is handed over only after every widget is filled and connected.
    setView(view);
}

void AboutViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // window() is null while the view is in no window, and then nothing is done.
    if (Window* window = this->window()) {
        window->setTitlebarAppearsTransparent(true); // remembered only: the title bar is the window manager's
        window->center();
    }
}

void AboutViewController::visitVeldtwickWebsite()
{
    openURL(bundle_.objectForInfoDictionaryKey(websiteKey).toString());
}

void AboutViewController::rateInAppStore()
{
    // The review host and the identifier are spliced in without escaping, so a space or quote in
    // either makes the strict parse fail and the click does nothing.
    openURL(QStringLiteral("macappstore://") + bundle_.objectForInfoDictionaryKey(reviewHostKey).toString()
            + QStringLiteral("/WebObjects/MZUserPublishing.woa/wa/addUserReview?id=") + appStoreID_
            + QStringLiteral("&type=Purple+Software"));
}

// Strict parsing refuses what a URL may not hold (spaces, quotes, angle
// brackets) instead of repairing it.
void AboutViewController::openURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Both tests are needed, because an empty string, such as that of an unset key, parses to an
    // empty URL.
    if (url.isValid() && !url.isEmpty())
        Workspace::shared().openURL(url);
}

} // namespace lyre
