#include "ExportPopupViewController.h"

#include "AudioPlayer.h"
#include "ExportViewController.h"
#include "PlayerViewController.h"
#include "audio/AudioFile.h"
#include "ui/Storyboard.h"
#include "ui/TabViewController.h"
#include "ui/Workspace.h"
#include "ui_ExportPopup.h"

#include <QKeyEvent>

#include <optional>

namespace lyre {

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Export Popup View Controller"),
                      [](const Storyboard&) { return std::make_unique<ExportPopupViewController>(); })

namespace {

constexpr int ExportTab = 1;

ExportViewController* exportViewOfWindow(const PlayerViewController* playerView)
{
    auto* tabs = playerView ? qobject_cast<TabViewController*>(playerView->parentViewController()) : nullptr;
    if (!tabs || tabs->tabViewItems().size() <= std::size_t(ExportTab))
        return nullptr;
    return qobject_cast<ExportViewController*>(tabs->tabViewItems()[ExportTab].viewController);
}

// 'aac ' for the title "AAC" exactly; 'alac' for any other and for none.
std::uint32_t exportFormatForTitle(const std::optional<QString>& title)
{
    return title == QStringLiteral("AAC") ? kAudioFormatMPEG4AAC : kAudioFormatAppleLossless;
}

} // namespace

ExportPopupViewController::ExportPopupViewController(QObject* parent) : ViewController(parent) {}

ExportPopupViewController::~ExportPopupViewController() = default;

void ExportPopupViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::ExportPopup>();
    ui_->setupUi(view);
    connect(ui_->exportButton, &QPushButton::clicked, this, &ExportPopupViewController::exportAudio);
    setView(view);
}

void ExportPopupViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    Workspace& workspace = Workspace::shared();
    const auto application = workspace.absolutePathForAppBundleWithIdentifier(QStringLiteral("com.apple.iTunes"));
    if (!application)
        return;
    const QIcon icon = workspace.iconForFile(*application);
    if (!icon.isNull())
        ui_->iconImageView->setImage(icon);
}

void ExportPopupViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // The popover gives the focus to its focus widget as it opens.
    ui_->exportFormatPopup->setFocus(Qt::PopupFocusReason);
}

bool ExportPopupViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The pop-up leaves Return and Enter to the view around it (the list it
    // opens is a window of its own and keeps its keys); the Export button
    // takes them itself when it has the focus.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            ui_->exportButton->click();
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void ExportPopupViewController::exportAudio()
{
    auto* playerView = qobject_cast<PlayerViewController*>(presentingViewController());
    const std::shared_ptr<AudioPlayer> player = playerView ? playerView->audioPlayer() : nullptr;
    // First, so that the player stays paused also when the export can't start.
    if (player)
        player->pause();
    ExportViewController* exportView = exportViewOfWindow(playerView);

    const int selected = ui_->exportFormatPopup->currentIndex();
    const std::uint32_t format = exportFormatForTitle(
        selected >= 0 ? std::optional(ui_->exportFormatPopup->itemText(selected)) : std::nullopt);

    if (player && exportView)
        exportView->exportFileFromPlayer(*player, format);
    dismissViewController(this);
}

} // namespace lyre
