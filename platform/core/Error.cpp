/*
 * Builds errors from a domain, a code and user information, or from an errno value; the printable
 * text is made once at construction, so what() only hands back stored bytes.
 */
#include "Error.h"

#include <cstring>

namespace lyre {

Error::Error(QString domain, int code, QVariantMap userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo))
{
    // what() returns this stored copy, so its pointer stays valid as long as the error lives.
    what_ = description().toStdString();
}

Error Error::make(const QString& message)
{
    return Error(LyreDomain, LyreCode, {{RecoverySuggestionKey, message}});
}

QString Error::recoverySuggestion() const
{
    return userInfo_.value(RecoverySuggestionKey).toString();
}

QString Error::description() const
{
    QString text = userInfo_.value(DescriptionKey).toString();
    if (text.isEmpty())
        text = recoverySuggestion();
    // For example, text "Disk full" in domain D with code 28 prints as "Disk full (D error 28)".
    return QStringLiteral("%1 (%2 error %3)").arg(text, domain_).arg(code_);
}

Error posixError(int errnum, const QString& context)
{
    QString reason = QString::fromLocal8Bit(std::strerror(errnum));
    QString text = context.isEmpty() ? reason : context + QStringLiteral(": ") + reason;
    // Both keys hold the same text, so it is shown whether a reader looks for the description or
    // the recovery suggestion.
    return Error(QStringLiteral("NSPOSIXErrorDomain"), errnum,
                 {{Error::DescriptionKey, text}, {Error::RecoverySuggestionKey, text}});
}

} // namespace lyre
