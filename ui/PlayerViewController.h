#pragma once
// The player tab of a document window: given its document, it takes the
// document's player and shows its position in the time labels and the
// scrubber (updateUI). The transport and the observation of the player come
// with the player view itself.
//
// Threads: main thread only.

#include "app/Document.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <memory>

namespace Ui {
class PlayerView;
}

namespace lyre {


class PlayerViewController : public ViewController {
    Q_OBJECT
public:
    explicit PlayerViewController(QObject* parent = nullptr);
    ~PlayerViewController() override;

    Document* document() const { return document_; }
    const std::shared_ptr<AudioPlayer>& audioPlayer() const { return audioPlayer_; }

    void loadView() override;
    void setRepresentedObject(QObject* object) override;

    // Shows the player's current time and what remains, through the main queue.
    void updateUI();

private:
    std::unique_ptr<Ui::PlayerView> ui_;
    QPointer<Document> document_;
    std::shared_ptr<AudioPlayer> audioPlayer_;
};

} // namespace lyre
