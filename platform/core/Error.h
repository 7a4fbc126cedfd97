#pragma once
// Errors are thrown as exceptions. They carry what the platform's error objects
// carry: a domain, a code and user information, of which the recovery
// suggestion is what the document machinery and the export view show.

#include <QString>
#include <QVariantMap>
#include <exception>
#include <string>

namespace lyre {

class Error : public std::exception {
public:
    static inline const QString RecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    static inline const QString DescriptionKey = QStringLiteral("NSLocalizedDescription");
    // The application's own domain; every error the system raises itself uses it.
    static inline const QString LyreDomain = QStringLiteral("org.veldtwick.lyre.ErrorDomain");
    static constexpr int LyreCode = 123;

    Error(QString domain, int code, QVariantMap userInfo);

    // An error of the application's own domain, code 123, with the message
    // as its only user information: the recovery suggestion.
    static Error make(const QString& message);

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }
    QString recoverySuggestion() const;
    // For printing: the description if there is one, else the suggestion, with domain and code.
    QString description() const;

    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString domain_;
    int code_;
    QVariantMap userInfo_;
    std::string what_;
};

// An error of the system's own making from the C library's errno value, for
// file operations whose reason the user must see ("No space left on device").
Error posixError(int errnum, const QString& context = {});

} // namespace lyre
