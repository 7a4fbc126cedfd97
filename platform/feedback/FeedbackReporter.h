#pragma once
// The feedback reporter: reportFeedback shows a dialog (FeedbackDialog.h) in
// which the user writes a message and, if they like, an e-mail address; the
// report, with the delegate's custom parameters (asked for when the dialog
// opens), is posted as JSON (FeedbackReport.h) to the bundle's
// "FeedbackURL". It is sent only over https, or over http to this machine:
// a plain http address elsewhere would expose what the user wrote. When
// sending fails the user may save the report as a file. The report's
// contents are never logged.
//
// Threads: the main thread. The delegate is not owned: it must outlive the
// reporter or be unset first.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <memory>

namespace lyre {

class FeedbackDialog;
class FeedbackPresenter;

class FeedbackReporterDelegate {
public:
    virtual ~FeedbackReporterDelegate() = default;
    virtual QVariantMap customParametersForFeedback() = 0;
};

class FeedbackReporter : public QObject {
    Q_OBJECT
public:
    struct Environment {
        QUrl feedbackUrl;
        QString applicationName;
        std::shared_ptr<FeedbackPresenter> presenter; // message boxes and the save dialog when null
        int timeoutMs = 0;                            // http::defaultTimeoutMs when 0
    };

    // Made on first use from the main bundle; it lives until the end of the run (SharedObjects.h).
    static FeedbackReporter& shared();

    explicit FeedbackReporter(Environment environment, QObject* parent = nullptr);
    ~FeedbackReporter() override;

    void setDelegate(FeedbackReporterDelegate* delegate) { delegate_ = delegate; }
    FeedbackReporterDelegate* delegate() const { return delegate_; }

    // Shows the feedback dialog, or brings forward the one already open.
    // False when there is no QApplication to show it in.
    bool reportFeedback();

    // The open dialog, or null.
    FeedbackDialog* dialog() const;

private:
    Environment env_;
    FeedbackReporterDelegate* delegate_ = nullptr;
    QPointer<FeedbackDialog> dialog_;
};

} // namespace lyre
