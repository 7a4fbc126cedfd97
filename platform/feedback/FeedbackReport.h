#pragma once
// One feedback report: the user's words, the address they may be answered
// at, and the delegate's custom parameters. It travels as JSON, the same
// bytes whether posted or saved as a file:
//
//   {
//     "message": "The loop button…",
//     "email": "someone@example.org",          (only when given)
//     "parameters": { "application": "Lyre", "identifier": "org.veldtwick.lyre", "version": "1.0" }
//   }
//
// A value object; any thread.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace lyre {

struct FeedbackReport {
    QString message;
    QString email; // empty when the user gave none
    QVariantMap parameters;

    QByteArray toJson() const;
};

// Whether the text may serve as the optional e-mail address: empty, or one
// "@" with something on either side and no spaces.
bool isPlausibleEmailAddress(const QString& text);

} // namespace lyre
