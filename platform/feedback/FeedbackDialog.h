#pragma once
// The window in which the user writes feedback: a message, an optional
// e-mail address, and a line that shows what else the report carries. Send
// posts it; when that fails the dialog stays open with the user's words and
// offers to save the report as a file. Cancel closes it and drops a report
// still on its way. It deletes itself when closed.
//
// Threads: the main thread.

#include "FeedbackReport.h"

#include <QDialog>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <memory>

class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class FeedbackDialog;
}

namespace lyre {

class FeedbackPresenter;
struct FeedbackSendResult;

class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    struct Destination {
        QUrl url;
        int timeoutMs;
    };

    FeedbackDialog(const QString& applicationName, QVariantMap parameters, Destination destination,
                   std::shared_ptr<FeedbackPresenter> presenter);
    ~FeedbackDialog() override;

    QPlainTextEdit* messageEdit() const;
    QLineEdit* emailEdit() const;
    QPushButton* sendButton() const { return sendButton_; }
    bool isSending() const { return sending_; }

    FeedbackReport report() const;

private:
    void updateControls();
    void send();
    void sendFinished(const FeedbackSendResult& result);
    void saveAsFile();
    QString suggestedSavePath() const;

    std::unique_ptr<Ui::FeedbackDialog> ui_;
    QPushButton* sendButton_;
    QString applicationName_;
    QVariantMap parameters_;
    Destination destination_;
    std::shared_ptr<FeedbackPresenter> presenter_;
    QNetworkAccessManager* network_; // a child, made with the dialog
    QPointer<QNetworkReply> reply_;
    bool sending_ = false; // from Send until its outcome has been handled
};

// Why sending failed, in the user's words.
QString feedbackFailureReason(const FeedbackSendResult& result);

} // namespace lyre
