#pragma once
// The appcast: the feed that says which releases of the application exist.
// It is an RSS 2.0 document; each release is an item with its version in the
// appcast namespace and the address of its download page:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <rss version="2.0" xmlns:lyre="https://veldtwick.org/lyre/appcast">
//     <channel>
//       <title>Lyre</title>
//       <item>
//         <title>Lyre 1.1</title>
//         <lyre:version>1.1</lyre:version>
//         <link>https://veldtwick.org/lyre/download/</link>
//       </item>
//     </channel>
//   </rss>
//
// A version is numbers separated by dots ("1", "1.10", "2.0.3"), compared by
// component, a missing component counting as 0 ("1.0" equals "1.0.0"). The
// link must be an http or https address: it is only ever opened in the
// browser. An item without a readable version or such a link is ignored; a
// feed that has items but none of them readable is a bad feed. Anything
// other than an <rss> document (an HTML page from a captive portal, a
// truncated file) is a bad feed too.
//
// Pure functions; any thread.

#include <QString>
#include <QUrl>
#include <QVersionNumber>
#include <optional>
#include <vector>

class QByteArray;

namespace lyre {

inline constexpr const char* appcastNamespace = "https://veldtwick.org/lyre/appcast";

struct AppcastItem {
    QString title;
    QString version;
    QUrl downloadPage;
};

struct Appcast {
    std::vector<AppcastItem> items;

    // The feed's readable items, or nothing when it is a bad feed.
    static std::optional<Appcast> parse(const QByteArray& feed);
    // The item of the highest version, if any is newer than currentVersion.
    std::optional<AppcastItem> newerThan(const QString& currentVersion) const;
};

// The version's numbers, or nothing when the text is not a version.
std::optional<QVersionNumber> parseVersion(const QString& text);
// Negative, zero or positive as a is older than, the same as or newer than b;
// text that is not a version counts as 0.
int compareVersions(const QString& a, const QString& b);

} // namespace lyre
