#pragma once
// The export tab of a document window, tab 1 of its tab view controller. It
// starts the exports of the window's document for the format the export
// format chooser passes in, brings itself to the front, shows the progress
// with a Cancel button and the end with Done and a reveal button, adds the
// exported file to the music library when the "addToItunes" setting (read
// once, at the start) asks for it, and reveals the file in the library or in
// the file manager. When the library was asked for and did not take the
// file, a note beneath the status says why. One controller serves every
// export of its window.
//
// It keeps no reference to an exporter that would keep it alive: during an
// export the action button reaches the exporter weakly and cancels it only
// while it exists (the exporter keeps itself alive until its finish call,
// and that call rewires the button first). The exporter's delegate is this
// controller through a reference that expires with it; an export that
// outlives its window is handed to a delegate of its own, which still adds
// the file to the library when the setting asked for it, and prints what
// became of it.
//
// An export that cannot be set up is shown by the window's document as a
// sheet on the window, with the exporter's error; the window then stays on
// the player tab and nothing here changes.
//
// Threads: main thread: the chooser's call, the delegate calls, the button
// actions. The "appearance" observer is told on the writing thread and
// carried over to the main thread.

#include "AudioExporter.h"
#include "core/Error.h"
#include "core/UserDefaults.h"
#include "app/Document.h"
#include "ui/ViewController.h"

#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class ExportView;
}

namespace lyre {

class AudioPlayer;
class TabViewController;

class ExportViewController : public ViewController, public AudioExporterDelegate {
    Q_OBJECT
public:
    explicit ExportViewController(QObject* parent = nullptr);
    ~ExportViewController() override;

    // The window's document, from the represented object; nothing here reads it.
    Document* document() const { return document_; }
    // The file of the latest successful export: the exporter's output, or the
    // library's copy once the library has taken one. Empty before the first.
    const QString& outputPath() const { return outputPath_; }
    // Whether the file at outputPath is a copy the library took of the export.
    bool fileWasAddedToItunes() const { return fileWasAddedToItunes_; }
    // The exporter the action button cancels, while an export runs.
    const std::weak_ptr<AudioExporter>& actionTarget() const { return actionTarget_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void setRepresentedObject(QObject* object) override;

    // Starts an export of the player's file in the format (a four-character
    // code: 'aac ' or 'alac'), or has the document show why it can't.
    void exportFileFromPlayer(const AudioPlayer& player, std::uint32_t exportFormat);

    void audioExporterDidProgress(float progress) override;
    void audioExporterDidFinish(AudioExporter& exporter, std::optional<ExportError> error) override;

    // User actions.
    void addFileToItunes();
    void revealExportedFile();
    void done();

private:
    void observeValueForKeyPath(const QString& keyPath);
    void applyAppearance();
    TabViewController* tabViewController() const;
    void setAction(std::function<void()> action);
    void presentSetupError(const Error& error) const;
    void showLibraryNote(const QString& note);
    void makeRoomForLibraryNote();
    void giveBackRoomOfLibraryNote();

    std::unique_ptr<Ui::ExportView> ui_;
    QPointer<Document> document_;
    QString outputPath_;
    bool fileWasAddedToItunes_ = false;
    std::weak_ptr<AudioExporter> actionTarget_;
    // The window's size before the library note grew it, and after.
    std::optional<std::pair<QSize, QSize>> noteRoom_;
    QMetaObject::Connection actionConnection_;
    UserDefaults::Handle appearanceObservation_ = 0;
    // The delegate the exporters hold weakly, and what the appearance
    // observer checks on the main thread: it expires as teardown begins.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace lyre
