// Main thread only; see the header for the observer of "appearance".

#include "ExportViewController.h"

#include "AudioPlayer.h"
#include "app/Identifiers.h"
#include "core/MainQueue.h"
#include "core/Strings.h"
#include "iTunesHelper.h"
#include "ui/Appearance.h"
#include "ui/DocumentBase.h"
#include "ui/Storyboard.h"
#include "ui/TabViewController.h"
#include "ui/Window.h"
#include "ui/WindowController.h"
#include "ui/Workspace.h"
#include "ui_ExportView.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lyre {

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Export View Controller"),
                      [](const Storyboard&) { return std::make_unique<ExportViewController>(); })

namespace {

constexpr int PlayerTab = 0;
constexpr int ExportTab = 1;

// "Exporting (42%)": the share times 100 in single precision, truncated, so
// that 0.995 reads 99 and only the end of the file reads 100. Only the word
// is translated.
QString progressText(float share)
{
    const float percentage = std::trunc(share * 100.0f);
    if (!std::isfinite(percentage))
        return localized("Exporting");
    const auto digits = QString::number(qint64(std::clamp(percentage, -1e9f, 1e9f)));
    return localized("Exporting") + QStringLiteral(" (") + digits + QStringLiteral("%)");
}

// The delegate of an export whose window has gone: the export runs on to its
// end, and the add to the library that the setting asked for at its start
// still happens, its outcome printed. It keeps itself until the finish call.
class DetachedExport final : public AudioExporterDelegate {
public:
    static void adopt(AudioExporter& exporter)
    {
        auto detached = std::make_shared<DetachedExport>();
        exporter.setDelegate(detached);
        adopted().push_back(std::move(detached));
    }

    void audioExporterDidProgress(float) override {}

    void audioExporterDidFinish(AudioExporter& exporter, std::optional<ExportError> error) override
    {
        if (!error && exporter.addToItunes()) {
            const LibraryAddition addition =
                iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(exporter.outputPath()));
            if (addition.wasAdded())
                printLine(QStringLiteral("Added to the library: ") + addition.copyPath.value_or(exporter.outputPath()));
            else
                printLine(QStringLiteral("Not added to the library: ") + addition.failureReason);
        }
        // The exporter holds this delegate while it calls it.
        std::erase_if(adopted(), [this](const auto& entry) { return entry.get() == this; });
    }

private:
    static std::vector<std::shared_ptr<DetachedExport>>& adopted()
    {
        static std::vector<std::shared_ptr<DetachedExport>> exports;
        return exports;
    }
};

} // namespace

ExportViewController::ExportViewController(QObject* parent) : ViewController(parent) {}

ExportViewController::~ExportViewController()
{
    lifetime_.reset();
    // An export that is still running outlives its window.
    if (const auto exporter = actionTarget_.lock())
        DetachedExport::adopt(*exporter);
    if (appearanceObservation_)
        UserDefaults::standard().removeObserver(appearanceObservation_);
}

void ExportViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::ExportView>();
    ui_->setupUi(view);
    connect(ui_->revealButton, &QPushButton::clicked, this, &ExportViewController::revealExportedFile);
    setView(view);
}

void ExportViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    applyAppearance();
    ui_->iconImageView->setImage(Workspace::shared().iconForFileType(QStringLiteral("m4a")));
    appearanceObservation_ = UserDefaults::standard().addObserver(
        UserDefaultKeys::appearance, [this, alive = std::weak_ptr<char>(lifetime_)](const QVariant&) {
            auto onMain = [this, alive] {
                if (!alive.expired())
                    observeValueForKeyPath(UserDefaultKeys::appearance);
            };
            if (MainQueue::isMainThread())
                onMain();
            else
                MainQueue::async(onMain);
        });
}

void ExportViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    ui_->actionButton->setText(localized("Cancel"));
    ui_->statusLabel->setText(QString());
    ui_->progressIndicator->setDoubleValue(0.0);
    ui_->revealButton->setEnabled(false);
    showLibraryNote(QString());
}

void ExportViewController::setRepresentedObject(QObject* object)
{
    ViewController::setRepresentedObject(object);
    document_ = qobject_cast<Document*>(representedObject());
}

void ExportViewController::observeValueForKeyPath(const QString& keyPath)
{
    if (keyPath == UserDefaultKeys::appearance)
        applyAppearance();
}

void ExportViewController::applyAppearance()
{
    ui_->visualEffectView->setAppearance(
        Appearance::named(UserDefaults::standard().stringForKey(UserDefaultKeys::appearance)));
}

TabViewController* ExportViewController::tabViewController() const
{
    return qobject_cast<TabViewController*>(parentViewController());
}

void ExportViewController::exportFileFromPlayer(const AudioPlayer& player, std::uint32_t exportFormat)
{
    const bool addToItunes = UserDefaults::standard().boolForKey(UserDefaultKeys::addToItunes);
    TabViewController* tabs = tabViewController();
    const Url url = player.url();
    const std::optional<std::int64_t> streamIndex = player.audioStreamIndex();
    if (!streamIndex)
        return; // a player that never found its stream has nothing to export

    std::shared_ptr<AudioExporter> exporter;
    try {
        exporter = AudioExporter::create(url, *streamIndex, exportFormat);
    } catch (const Error& error) {
        presentSetupError(error);
        return;
    }

    exporter->setDelegate(std::shared_ptr<AudioExporterDelegate>(lifetime_, this));
    exporter->setAddToItunes(addToItunes);
    exporter->exportAudio();
    // The tab comes first: it loads the view and runs the appearing steps,
    // which leave the button's action as it is.
    if (tabs)
        tabs->setSelectedTabViewItemIndex(ExportTab);
    actionTarget_ = exporter;
    setAction([target = actionTarget_] {
        if (const auto exporter = target.lock())
            exporter->cancel();
    });
}

// On the document that owns this view's window, as a sheet; nothing is shown
// when the window has no document.
void ExportViewController::presentSetupError(const Error& error) const
{
    TabViewController* tabs = tabViewController();
    Window* window = tabs ? tabs->window() : nullptr;
    WindowController* controller = window ? window->windowController() : nullptr;
    DocumentBase* document = controller ? controller->document() : nullptr;
    if (document)
        document->presentError(error, window);
}

void ExportViewController::setAction(std::function<void()> action)
{
    loadViewIfNeeded();
    disconnect(actionConnection_);
    actionConnection_ = connect(ui_->actionButton, &QPushButton::clicked, this, std::move(action));
}

void ExportViewController::audioExporterDidProgress(float progress)
{
    loadViewIfNeeded();
    ui_->progressIndicator->setDoubleValue(double(progress));
    ui_->statusLabel->setText(progressText(progress));
}

void ExportViewController::audioExporterDidFinish(AudioExporter& exporter, std::optional<ExportError> error)
{
    // The button lets go of the exporter before anything else.
    ui_->actionButton->setText(localized("Done"));
    setAction([this] { done(); });
    actionTarget_.reset();
    // A failed export has left no file: a full bar would say it was done
    // (the reading may have come to the end before the writing failed).
    ui_->progressIndicator->setDoubleValue(error == ExportError::Failed ? 0.0 : 1.0);

    if (!error) {
        ui_->statusLabel->setText(localized("File exported successfully"));
        showLibraryNote(QString());
        ui_->revealButton->setEnabled(true);
        outputPath_ = exporter.outputPath();
        fileWasAddedToItunes_ = false;
        // After this call has returned, so that the text and the enabled
        // button are in place while the library takes the file.
        if (exporter.addToItunes())
            QMetaObject::invokeMethod(this, &ExportViewController::addFileToItunes, Qt::QueuedConnection);
        return;
    }
    // A failed write removed the file as a cancel does: there is nothing to
    // reveal, and outputPath keeps naming the last file that was exported.
    ui_->statusLabel->setText(*error == ExportError::Cancelled ? localized("Export cancelled") : localized("Export failed"));
    // Why it failed, where the library's note goes, until Done.
    showLibraryNote(*error == ExportError::Failed ? exporter.failureReason() : QString());
    ui_->revealButton->setEnabled(false);
}

void ExportViewController::addFileToItunes()
{
    if (outputPath_.isEmpty())
        return;
    const LibraryAddition addition = iTunesHelper::sharedInstance().addURLToITunes(Url::fileURLWithPath(outputPath_));
    if (addition.copyPath) {
        outputPath_ = *addition.copyPath;
        fileWasAddedToItunes_ = true;
    }
    // The user asked for the library: say so when the file did not get there.
    showLibraryNote(addition.failureReason);
}

// Beneath the status, so that the status texts stay what they are.
void ExportViewController::showLibraryNote(const QString& note)
{
    ui_->libraryLabel->setText(note);
    ui_->libraryLabel->setVisible(!note.isEmpty());
    QMetaObject::invokeMethod(this,
                              note.isEmpty() ? &ExportViewController::giveBackRoomOfLibraryNote
                                             : &ExportViewController::makeRoomForLibraryNote,
                              Qt::QueuedConnection);
}

// A window whose scene fixes its minimum size does not grow for new content
// by itself. Run once the layouts have taken the note in.
void ExportViewController::makeRoomForLibraryNote()
{
    QWidget* window = view()->window();
    if (!window || window == view() || !ui_->libraryLabel->isVisible())
        return;
    const QSize before = window->size();
    const QSize grown = before.expandedTo(window->sizeHint());
    if (grown == before)
        return;
    window->resize(grown);
    if (!noteRoom_)
        noteRoom_ = {before, grown};
    else
        noteRoom_->second = grown;
}

// The window goes back to its size from before the note, unless the user has
// resized it since. Run once the layouts have let the hidden note go.
void ExportViewController::giveBackRoomOfLibraryNote()
{
    const auto room = std::exchange(noteRoom_, std::nullopt);
    QWidget* window = view()->window();
    if (room && window && window->size() == room->second)
        window->resize(room->first);
}

void ExportViewController::revealExportedFile()
{
    if (outputPath_.isEmpty())
        return;
    if (fileWasAddedToItunes_)
        iTunesHelper::sharedInstance().revealInMusic(Url::fileURLWithPath(outputPath_));
    else
        Workspace::shared().selectFile(outputPath_, outputPath_);
}

void ExportViewController::done()
{
    if (TabViewController* tabs = tabViewController())
        tabs->setSelectedTabViewItemIndex(PlayerTab);
    // The player tab has no use for the room the note took.
    showLibraryNote(QString());
}

} // namespace lyre
