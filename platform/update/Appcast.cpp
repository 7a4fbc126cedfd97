/*
 * Parses the appcast with a streaming XML reader, keeping items that have a parseable version and
 * a web download page, and picks the newest release above a given version.
 */
#include "Appcast.h"

#include "network/HttpTransfer.h"

#include <QXmlStreamReader>

namespace lyre {

namespace {

// Reads one <item>, leaving the reader at its end element.
std::optional<AppcastItem> readItem(QXmlStreamReader& xml)
{
    AppcastItem item;
    while (xml.readNextStartElement()) {
        // Only unnamespaced link and title count, so a namespaced element of the same name is
        // skipped; a repeated element keeps its last value.
        const bool plain = xml.namespaceUri().isEmpty();
        if (xml.namespaceUri() == QLatin1String(appcastNamespace) && xml.name() == QLatin1String("version"))
            item.version = xml.readElementText().trimmed();
        else if (plain && xml.name() == QLatin1String("link"))
            item.downloadPage = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        else if (plain && xml.name() == QLatin1String("title"))
            item.title = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    if (!parseVersion(item.version) || !http::isWebAddress(item.downloadPage))
        return std::nullopt;
    return item;
}

} // namespace

std::optional<Appcast> Appcast::parse(const QByteArray& feed)
{
    QXmlStreamReader xml(feed);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss") || !xml.namespaceUri().isEmpty())
        return std::nullopt;
    Appcast appcast;
    int itemsSeen = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("item")) {
                xml.skipCurrentElement();
                continue;
            }
            // Counts every item, kept or not, to tell a feed with no items, which parses to an
            // empty Appcast, from one whose items all failed, which is refused.
            ++itemsSeen;
            if (auto item = readItem(xml))
                appcast.items.push_back(std::move(*item));
        }
    }
    // Read to the end so that a truncated or malformed tail is noticed.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() || (itemsSeen > 0 && appcast.items.empty()))
        return std::nullopt;
    return appcast;
}

std::optional<AppcastItem> Appcast::newerThan(const QString& currentVersion) const
{
    // The first item is compared with currentVersion, later ones with the newest so far: against
    // "1.0", items 1.2, 1.1, 1.3 give 1.2, then 1.3; an equal version keeps the earlier item.
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items)
        if (compareVersions(item.version, newest ? newest->version : currentVersion) > 0)
            newest = &item;
    if (!newest)
        return std::nullopt;
    return *newest;
}

std::optional<QVersionNumber> parseVersion(const QString& text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    // The version must span the whole text: "1.2beta" stops at index 3 of 7 and is refused.
    if (version.isNull() || suffix != text.size())
        return std::nullopt;
    return version;
}

int compareVersions(const QString& a, const QString& b)
{
    // normalized drops trailing zeros, so "1.0" and "1.0.0" both compare as 1.
    const QVersionNumber va = parseVersion(a).value_or(QVersionNumber(0)).normalized();
    const QVersionNumber vb = parseVersion(b).value_or(QVersionNumber(0)).normalized();
    return QVersionNumber::compare(va, vb);
}

} // namespace lyre
