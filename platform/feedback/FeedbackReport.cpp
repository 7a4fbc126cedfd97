/*
 * Turns a report into indented JSON, leaving the "email" key out when no address was given, and
 * checks whether typed text can serve as the optional address.
 */
#include "FeedbackReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace lyre {

QByteArray FeedbackReport::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("message"), message);
    if (!email.isEmpty())
        object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool isPlausibleEmailAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    // Empty passes because the address is optional. "a@b" matches; "a@@b" and "a b@c" do not.
    return text.isEmpty() || address.match(text).hasMatch();
}

} // namespace lyre
