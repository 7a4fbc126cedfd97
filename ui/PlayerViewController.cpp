#include "PlayerViewController.h"

#include "AudioPlayer.h"
#include "FormatTime.h"
#include "app/Document.h"
#include "core/MainQueue.h"
#include "ui/Storyboard.h"
#include "ui_PlayerView.h"

namespace lyre {

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Player View Controller"),
                      [](const Storyboard&) { return std::make_unique<PlayerViewController>(); })

PlayerViewController::PlayerViewController(QObject* parent) : ViewController(parent) {}

PlayerViewController::~PlayerViewController() = default;

void PlayerViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::PlayerView>();
    ui_->setupUi(view);
    setView(view);
}

void PlayerViewController::setRepresentedObject(QObject* object)
{
    ViewController::setRepresentedObject(object);
    document_ = qobject_cast<Document*>(object);
    if (!document_ || !document_->audioPlayer())
        return;
    audioPlayer_ = document_->audioPlayer();
    loadViewIfNeeded();
    ui_->timeSlider->setMaxValue(audioPlayer_->duration());
    updateUI();
}

void PlayerViewController::updateUI()
{
    if (!audioPlayer_)
        return;
    const double c = audioPlayer_->currentTime();
    const double r = -(audioPlayer_->duration() - c);
    MainQueue::async([view = QPointer<PlayerViewController>(this), c, r] {
        if (!view || !view->ui_)
            return;
        view->ui_->timeElapsedLabel->setText(formatTime(c));
        view->ui_->timeRemainingLabel->setText(formatTime(r));
        view->ui_->timeSlider->setDoubleValue(c);
    });
}

} // namespace lyre
