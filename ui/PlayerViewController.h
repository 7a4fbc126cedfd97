#pragma once
// The player tab of a document window (scene "Player View Controller", form
// resources/PlayerView.ui): play/pause, rewind, skip back ten seconds, the
// time scrubber between the elapsed and the remaining time, volume, loop and
// the control that presents the export format chooser, over a
// background that takes the "appearance" setting and follows it live.
//
// Given its document, the view takes the document's player and from then on
// sends it the user's transport requests, pauses it while this window's
// scrubber is pressed and seeks it when the scrubber is let go or stepped by
// a key, and while the player plays rewrites the labels and the scrubber
// every 0.1 s. The scrubber's range and the labels' room follow the player's
// duration, which may come or change after the file has opened; without one
// the remaining time reads "--:--" and the scrubber is disabled. When the
// document closes, the view lets go of the player at once, so that the
// player's teardown stops the sound together with the window.
//
// Threads: everything runs on the main thread except the observers of the
// player's `playing`, `volume` and `loop`, which run on the thread that
// writes them: the main thread for the view's own actions, the engine's
// callback thread when the player pauses itself at the end of the file
// (sometimes inside the player's transport lock), the thread of an output
// change. There they only queue work on the main queue, which reads the
// player again when it runs: they never block, never touch a widget and
// never hold the player. They and every queued block reach the view through
// its lifeline, since removing an observer does not wait for a call already
// running. No lock is held here.

#include "Lifeline.h"
#include "core/NotificationCenter.h"
#include "core/Observable.h"
#include "core/UserDefaults.h"
#include "ui/ViewController.h"

#include <QIcon>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QTimer;

namespace Ui {
class PlayerView;
}

namespace lyre {

class AudioPlayer;
class Document;
class TimeSlider;
class VisualEffectView;

class PlayerViewController : public ViewController {
    Q_OBJECT
public:
    explicit PlayerViewController(QObject* parent = nullptr);
    ~PlayerViewController() override;

    // The scene's outlets; null until the view has loaded.
    VisualEffectView* visualEffectView() const;
    TimeSlider* timeSlider() const;
    QLabel* timeElapsedLabel() const;
    QLabel* timeRemainingLabel() const;
    QAbstractButton* playPauseButton() const;

    Document* document() const;
    // The document's player while the document is open; null before and after.
    const std::shared_ptr<AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    const QIcon& playImage() const { return playImage_; }
    const QIcon& pauseImage() const { return pauseImage_; }
    // The refresh timer: present only while it is scheduled.
    const QTimer* updateUITimer() const { return updateUITimer_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    // Takes the document's player, sets the scrubber's range, shows the
    // position and starts observing the player. Loads the view first.
    void setRepresentedObject(QObject* object) override;

    // The scene's actions.
    void togglePlayPause();
    void rewind();
    // Ten seconds before the scrubber's position as last shown.
    void skipBack();
    // While the scrubber is dragged: the labels follow the knob, the player
    // stays where it is.
    void setCurrentTime();
    // A key or the wheel moved the scrubber: the player goes there, and a
    // playing one goes on playing.
    void seekToScrubber();

    void startTimer();
    void stopTimer();
    void timerFired();
    // Reads the player's position now and shows it through the main queue.
    void updateUI();

signals:
    void audioPlayerChanged();

private:
    // A change of `playing`, on the writing thread.
    void playingChanged();
    void showPlayingState();
    void applyAppearance();
    void observePlayer();
    void showVolumeAndLoop();
    // Ends the observation of the player and the refresh, and lets go of the
    // player and the document.
    void releasePlayer();
    // Runs the block on the main queue while the view still exists.
    void onMainQueue(std::function<void()> block);
    void showTime(double elapsed, double remaining);
    // The scrubber's range and the labels' room for the player's duration,
    // when it differs from the one shown.
    void showDuration(double duration);
    void watchDuration(bool watch);
    double remainingTime(double elapsed) const;

    std::shared_ptr<Lifeline> lifeline_ = std::make_shared<Lifeline>();
    std::unique_ptr<Ui::PlayerView> ui_;
    VisualEffectView* visualEffectView_ = nullptr; // the view itself, once loaded
    QPointer<Document> document_;
    std::shared_ptr<AudioPlayer> audioPlayer_;
    const QIcon playImage_;
    const QIcon pauseImage_;
    std::unique_ptr<QTimer> updateUITimer_;
    double shownDuration_ = -1; // none shown yet
    std::unique_ptr<QTimer> durationWatch_; // while the duration is unknown

    NotificationCenter::Handle pressedObservation_ = 0;
    NotificationCenter::Handle releasedObservation_ = 0;
    UserDefaults::Handle appearanceObservation_ = 0;
    Observable<bool>::Handle playingObservation_ = 0;
    Observable<float>::Handle volumeObservation_ = 0;
    Observable<bool>::Handle loopObservation_ = 0;
    QMetaObject::Connection documentClosing_;
};

} // namespace lyre
