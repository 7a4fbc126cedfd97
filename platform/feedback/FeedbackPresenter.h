#pragma once
// What the feedback dialog asks and tells beside itself: the thanks, the
// offer to save a report that could not be sent, the file to save it in.
// The desktop's own presenter uses message boxes and the file dialog, modal
// to the feedback dialog; tests put a presenter of their own in its place.
//
// Threads: the main thread.

#include <QString>
#include <memory>

class QWidget;

namespace lyre {

class FeedbackPresenter {
public:
    virtual ~FeedbackPresenter() = default;

    virtual void reportSent(QWidget* dialog) = 0;
    // Sending failed for the reason given: true when the user wants the report saved as a file.
    virtual bool offerToSave(QWidget* dialog, const QString& reason) = 0;
    // The file to save in, starting from the suggested path; empty when the user cancels.
    virtual QString savePath(QWidget* dialog, const QString& suggestedPath) = 0;
    virtual void saveFailed(QWidget* dialog, const QString& reason) = 0;

    static std::shared_ptr<FeedbackPresenter> desktop();
};

} // namespace lyre
