// The player view's set-up, its observation of the player, the refresh
// timer and the actions. Threads: see PlayerViewController.h.

#include "PlayerViewController.h"

#include "AssetIdentifier.h"
#include "AudioPlayer.h"
#include "FormatTime.h"
#include "TimeSlider.h"
#include "TimeSliderCell.h"
#include "app/Document.h"
#include "app/Identifiers.h"
#include "core/MainQueue.h"
#include "core/Strings.h"
#include "ui/Appearance.h"
#include "ui/Storyboard.h"
#include "ui/TemplateImage.h"
#include "ui/VisualEffectView.h"
#include "ui_PlayerView.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <cmath>

namespace lyre {

LYRE_STORYBOARD_SCENE("Main", QStringLiteral("Player View Controller"),
                      [](const Storyboard&) { return std::make_unique<PlayerViewController>(); })

namespace {

constexpr int refreshMilliseconds = 100;
// How often a view whose file's length is not known yet asks for it.
constexpr int durationWatchMilliseconds = 500;
constexpr double skipBackSeconds = 10.0;
constexpr int volumeSteps = 100; // the volume slider's range, for a gain of 0 to 1
// The elapsed label of a file of unknown length is made room for up to this.
constexpr double unknownLengthRoom = 99 * 3600.0;

// A duration the scrubber can span: FFmpeg's or the measured one. A file
// whose length nobody could tell reads 0 (or, from a damaged header, not a
// number).
bool isKnownDuration(double seconds)
{
    return std::isfinite(seconds) && seconds > 0;
}

// The width Qt's label takes for the widest of the texts, with every digit
// drawn as each digit in turn, so that no time of the same form is wider.
int widestLabelWidth(const QLabel& label, const QStringList& texts)
{
    const QFontMetrics metrics = label.fontMetrics();
    const QMargins margins = label.contentsMargins();
    int widest = 0;
    for (const QString& text : texts) {
        for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1)) {
            QString drawn = text;
            for (QChar& c : drawn)
                if (c.isDigit())
                    c = digit;
            widest = std::max(widest, metrics.boundingRect(QRect(0, 0, 2000, 2000), int(label.alignment()), drawn).width());
        }
    }
    return widest + 2 * label.margin() + margins.left() + margins.right();
}

} // namespace

PlayerViewController::PlayerViewController(QObject* parent)
    : ViewController(parent), playImage_(image(AssetIdentifier::Play)), pauseImage_(image(AssetIdentifier::Pause))
{
}

PlayerViewController::~PlayerViewController()
{
    auto& center = NotificationCenter::defaultCenter();
    if (pressedObservation_)
        center.removeObserver(pressedObservation_);
    if (releasedObservation_)
        center.removeObserver(releasedObservation_);
    releasePlayer();
    if (appearanceObservation_)
        UserDefaults::standard().removeObserver(appearanceObservation_);
    // An observer already running may still be queueing work: wait for it.
    lifeline_->end();
}

VisualEffectView* PlayerViewController::visualEffectView() const { return visualEffectView_; }
TimeSlider* PlayerViewController::timeSlider() const { return ui_ ? ui_->timeSlider : nullptr; }
QLabel* PlayerViewController::timeElapsedLabel() const { return ui_ ? ui_->timeElapsedLabel : nullptr; }
QLabel* PlayerViewController::timeRemainingLabel() const { return ui_ ? ui_->timeRemainingLabel : nullptr; }
QAbstractButton* PlayerViewController::playPauseButton() const { return ui_ ? ui_->playPauseButton : nullptr; }
Document* PlayerViewController::document() const { return document_; }

void PlayerViewController::loadView()
{
    auto* view = new VisualEffectView;
    ui_ = std::make_unique<Ui::PlayerView>();
    ui_->setupUi(view);
    visualEffectView_ = view;
    setView(view);
}

void PlayerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    applyAppearance();

    // Only this window's scrubber: the slider posts the press, its cell the release.
    auto& center = NotificationCenter::defaultCenter();
    pressedObservation_ = center.addObserver(NotificationIdentifiers::timeSliderPressed, ui_->timeSlider,
                                             [this, lifeline = lifeline_](const Notification&) {
                                                 const auto visit = lifeline->enter();
                                                 if (visit && audioPlayer_)
                                                     audioPlayer_->pause();
                                             });
    releasedObservation_ = center.addObserver(NotificationIdentifiers::timeSliderReleased, ui_->timeSlider->cell(),
                                              [this, lifeline = lifeline_](const Notification&) {
                                                  const auto visit = lifeline->enter();
                                                  if (visit && audioPlayer_)
                                                      audioPlayer_->seekToTime(ui_->timeSlider->doubleValue());
                                              });
    // Written on the main thread by the Preferences window; followed there.
    appearanceObservation_ =
        UserDefaults::standard().addObserver(UserDefaultKeys::appearance, [this, lifeline = lifeline_](const QVariant&) {
            if (!MainQueue::isMainThread()) {
                onMainQueue([this] { applyAppearance(); });
            } else if (const auto visit = lifeline->enter()) {
                applyAppearance();
            }
        });

    // The style's own symbols, drawn like the play and pause images.
    QStyle* style = ui_->rewindButton->style();
    ui_->rewindButton->setIcon(templateImage(style->standardIcon(QStyle::SP_MediaSkipBackward), ui_->rewindButton));
    ui_->skipBackButton->setIcon(
        templateImage(style->standardIcon(QStyle::SP_MediaSeekBackward), ui_->skipBackButton));
    ui_->playPauseButton->setIcon(templateImage(playImage_, ui_->playPauseButton));

    connect(ui_->playPauseButton, &QAbstractButton::clicked, this, &PlayerViewController::togglePlayPause);
    connect(ui_->rewindButton, &QAbstractButton::clicked, this, &PlayerViewController::rewind);
    connect(ui_->skipBackButton, &QAbstractButton::clicked, this, &PlayerViewController::skipBack);
    connect(ui_->timeSlider, &TimeSlider::valueTracked, this, &PlayerViewController::setCurrentTime);
    connect(ui_->timeSlider, &TimeSlider::valueStepped, this, &PlayerViewController::seekToScrubber);
    // The volume goes through the player, which sets its output's gain too.
    connect(ui_->volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        if (audioPlayer_)
            audioPlayer_->setVolume(float(value) / volumeSteps);
    });
    connect(ui_->loopButton, &QAbstractButton::toggled, this, [this](bool on) {
        if (audioPlayer_)
            audioPlayer_->setLoop(on);
    });
    // A fresh format chooser for each showing, under the control that asked for it.
    connect(ui_->exportButton, &QAbstractButton::clicked, this, [this] {
        if (auto chooser = Storyboard::main().instantiate<ViewController>(QStringLiteral("Export Popup View Controller")))
            presentViewControllerAsPopover(std::move(chooser), ui_->exportButton);
    });
}

void PlayerViewController::setRepresentedObject(QObject* object)
{
    ViewController::setRepresentedObject(object);
    releasePlayer();
    document_ = qobject_cast<Document*>(object);
    if (!document_)
        return;
    // The document lets go of its player as it closes; so does the view, at
    // once, so that no refresh or observation keeps the player playing.
    documentClosing_ = connect(document_, &DocumentBase::willClose, this, &PlayerViewController::releasePlayer);
    if (!document_->audioPlayer())
        return;
    audioPlayer_ = document_->audioPlayer();
    emit audioPlayerChanged();
    loadViewIfNeeded();
    showDuration(audioPlayer_->duration());
    updateUI();
    observePlayer();
}

void PlayerViewController::observePlayer()
{
    // Each observer stays inside the view's lifeline for the length of its call.
    const auto guarded = [lifeline = lifeline_](std::function<void()> changed) {
        return [lifeline, changed](const auto&) {
            if (const auto visit = lifeline->enter())
                changed();
        };
    };
    const auto showVolumeAndLoopLater = [this] { onMainQueue([this] { showVolumeAndLoop(); }); };
    playingObservation_ = audioPlayer_->playingProperty().addObserver(guarded([this] { playingChanged(); }));
    volumeObservation_ = audioPlayer_->volumeProperty().addObserver(guarded(showVolumeAndLoopLater));
    loopObservation_ = audioPlayer_->loopProperty().addObserver(guarded(showVolumeAndLoopLater));
    showVolumeAndLoop();
}

void PlayerViewController::releasePlayer()
{
    stopTimer();
    durationWatch_.reset();
    disconnect(documentClosing_);
    document_ = nullptr;
    if (!audioPlayer_)
        return;
    audioPlayer_->playingProperty().removeObserver(playingObservation_);
    audioPlayer_->volumeProperty().removeObserver(volumeObservation_);
    audioPlayer_->loopProperty().removeObserver(loopObservation_);
    playingObservation_ = volumeObservation_ = loopObservation_ = 0;
    audioPlayer_.reset();
    emit audioPlayerChanged();
}

void PlayerViewController::playingChanged()
{
    // The image by `playing` as it reads when the block runs, so that a
    // burst of changes ends with the image of the last state.
    onMainQueue([this] {
        if (!audioPlayer_)
            return;
        const bool playing = audioPlayer_->playing();
        ui_->playPauseButton->setIcon(templateImage(playing ? pauseImage_ : playImage_, ui_->playPauseButton));
        // Named for what a press will do, as the image shows it.
        ui_->playPauseButton->setAccessibleName(playing ? localized("Pause") : localized("Play"));
    });
    // The timer lives on the main thread and follows `playing` as it reads there.
    if (MainQueue::isMainThread())
        showPlayingState();
    else
        onMainQueue([this] { showPlayingState(); });
}

void PlayerViewController::showPlayingState()
{
    if (audioPlayer_ && audioPlayer_->playing())
        startTimer();
    else
        stopTimer();
}

void PlayerViewController::showVolumeAndLoop()
{
    if (!audioPlayer_)
        return;
    // Shown, not written back: the player's own value stays as it was set.
    const QSignalBlocker volumeBlocker(ui_->volumeSlider);
    const QSignalBlocker loopBlocker(ui_->loopButton);
    ui_->volumeSlider->setValue(int(std::lround(audioPlayer_->volume() * volumeSteps)));
    ui_->loopButton->setChecked(audioPlayer_->loop());
}

void PlayerViewController::applyAppearance()
{
    if (visualEffectView_)
        visualEffectView_->setAppearance(
            Appearance::named(UserDefaults::standard().stringForKey(UserDefaultKeys::appearance)));
}

// --- refresh

void PlayerViewController::startTimer()
{
    stopTimer();
    updateUITimer_ = std::make_unique<QTimer>();
    updateUITimer_->setInterval(refreshMilliseconds);
    connect(updateUITimer_.get(), &QTimer::timeout, this, &PlayerViewController::timerFired);
    updateUITimer_->start();
}

void PlayerViewController::stopTimer()
{
    updateUITimer_.reset();
}

void PlayerViewController::timerFired()
{
    updateUI();
}

void PlayerViewController::updateUI()
{
    if (!audioPlayer_)
        return;
    const double c = audioPlayer_->currentTime();
    // Read on every refresh: the player may learn the file's length, or a
    // better one, after it has opened it.
    const double d = audioPlayer_->duration();
    // The labels and the scrubber change only here, also when called on the main thread.
    onMainQueue([this, c, d] {
        showDuration(d);
        showTime(c, remainingTime(c));
        ui_->timeSlider->setDoubleValue(c);
    });
}

void PlayerViewController::showDuration(double duration)
{
    if (duration == shownDuration_ || (std::isnan(duration) && std::isnan(shownDuration_)))
        return;
    shownDuration_ = duration;
    // Without a length there is nothing to scrub along: a disabled scrubber
    // rather than one whose every position reads as the start.
    const bool known = isKnownDuration(duration);
    ui_->timeSlider->setMaxValue(known ? duration : 0.0);
    ui_->timeSlider->setEnabled(known);
    watchDuration(!known);
    // Each label as wide as the widest text this length can give, so that the
    // scrubber between them stays where it is as the time goes on.
    const double longest = known ? duration : unknownLengthRoom;
    ui_->timeElapsedLabel->setMinimumWidth(widestLabelWidth(*ui_->timeElapsedLabel, {formatTime(longest)}));
    ui_->timeRemainingLabel->setMinimumWidth(
        widestLabelWidth(*ui_->timeRemainingLabel, {formatTime(-longest), formatTime(qQNaN())}));
}

// The player may learn the length while nothing plays, when the refresh
// does not run: until it is known, the view asks for it now and then.
void PlayerViewController::watchDuration(bool watch)
{
    if (!watch) {
        durationWatch_.reset();
        return;
    }
    if (durationWatch_)
        return;
    durationWatch_ = std::make_unique<QTimer>();
    durationWatch_->setInterval(durationWatchMilliseconds);
    connect(durationWatch_.get(), &QTimer::timeout, this, [this] {
        if (audioPlayer_ && isKnownDuration(audioPlayer_->duration()))
            updateUI();
    });
    durationWatch_->start();
}

double PlayerViewController::remainingTime(double elapsed) const
{
    // Not a number, shown as "--:--", when the length is unknown.
    return isKnownDuration(shownDuration_) ? -(shownDuration_ - elapsed) : qQNaN();
}

void PlayerViewController::showTime(double elapsed, double remaining)
{
    const QString elapsedText = formatTime(elapsed);
    ui_->timeElapsedLabel->setText(elapsedText);
    ui_->timeRemainingLabel->setText(formatTime(remaining));
    ui_->timeSlider->setValueText(elapsedText);
}

void PlayerViewController::onMainQueue(std::function<void()> block)
{
    MainQueue::async([lifeline = lifeline_, block = std::move(block)] {
        if (const auto visit = lifeline->enter())
            block();
    });
}

// --- actions

void PlayerViewController::togglePlayPause()
{
    if (!audioPlayer_)
        return;
    // The image and the timer follow through the observation of `playing`.
    if (audioPlayer_->playing())
        audioPlayer_->pause();
    else
        audioPlayer_->play();
}

void PlayerViewController::rewind()
{
    if (!audioPlayer_)
        return;
    audioPlayer_->rewind();
    updateUI();
}

void PlayerViewController::skipBack()
{
    if (!audioPlayer_)
        return;
    // From where the scrubber stands, not from the player's position, unless
    // the scrubber cannot show it (a file of unknown length). The pause
    // records that the player was playing, so the seek resumes it.
    const double t = ui_->timeSlider->isEnabled() ? ui_->timeSlider->doubleValue() : audioPlayer_->currentTime();
    audioPlayer_->pause();
    audioPlayer_->seekToTime(t - skipBackSeconds);
    updateUI();
}

void PlayerViewController::setCurrentTime()
{
    if (!audioPlayer_)
        return;
    const double x = ui_->timeSlider->doubleValue();
    showTime(x, remainingTime(x));
}

void PlayerViewController::seekToScrubber()
{
    if (!audioPlayer_)
        return;
    // As a press and a release of the mouse do: the pause records whether
    // the player was playing, and the seek resumes it.
    audioPlayer_->pause();
    audioPlayer_->seekToTime(ui_->timeSlider->doubleValue());
    updateUI();
}

} // namespace lyre
