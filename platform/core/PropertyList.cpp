/*
 * Parses binary or XML property-list bytes with libplist and converts a dictionary root into Qt
 * values by recursive descent. dictionaryFromData() picks the parser from the leading bytes,
 * rejects trees whose text holds a NUL, and only then converts with toVariant(), which frees each
 * string libplist hands back.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QVariantList>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace lyre::PropertyList {

namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CFree {
    void operator()(void* p) const { std::free(p); }
};

QString takeString(char* text)
{
    // libplist returns malloc'd text owned by the caller; a null result gives an empty QString.
    std::unique_ptr<char, CFree> owned(text);
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

QVariant toVariant(plist_t node, int depth)
{
    // Deeper than any real property list: refuse rather than recurse without end.
    if (!node || depth > 64)
        return {};
    // Integer nodes become qulonglong, keys and strings QString; any other node type converts to
    // an invalid QVariant.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qulonglong(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        return takeString(value);
    }
    case PLIST_KEY: {
        char* value = nullptr;
        plist_get_key_val(node, &value);
        return takeString(value);
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        std::unique_ptr<char, CFree> owned(value);
        return QByteArray(owned.get(), qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Property-list dates count from 2001-01-01 UTC.
        const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Microseconds are cut to whole milliseconds: sec 86400 with usec 1500 gives 2001-01-02
        // 00:00:00.001 UTC.
        return epoch.addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // Each key comes back allocated and is freed by takeString(); a null key means the
            // dictionary is exhausted.
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            map.insert(takeString(key), toVariant(value, depth + 1));
        }
        std::free(iter);
        return map;
    }
    default:
        return {};
    }
}

// libplist ends the process when asked for a string or a key that holds a
// NUL character (it asserts that the length it stored is the C string's),
// and a binary list can carry one. Its XML writer writes text by the stored
// length, so a NUL in the XML of the tree tells of such a string.
bool holdsTextWithNul(plist_t root)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const std::unique_ptr<char, CFree> owned(xml);
    // A tree that cannot be written as XML counts as holding such text, so it is rejected too.
    return !owned || std::memchr(owned.get(), 0, length) != nullptr;
}

bool looksLikeXml(const QByteArray& bytes)
{
    // Only the first 256 bytes are looked at; a UTF-8 byte-order mark and surrounding whitespace
    // are removed before matching the opening tag.
    QByteArray head = bytes.left(256);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    return head.startsWith("<?xml") || head.startsWith("<plist") || head.startsWith("<!DOCTYPE plist");
}

} // namespace

std::optional<QVariantMap> dictionaryFromData(const QByteArray& bytes)
{
    // libplist takes a 32-bit length, so larger inputs are refused before the cast.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t raw = nullptr;
    // Bytes that are neither binary nor XML leave raw null, which ends in nullopt.
    if (bytes.startsWith("bplist00"))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    else if (looksLikeXml(bytes))
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistPtr root(raw);
    // The NUL check runs before any conversion, since converting such a string would end the
    // process.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT || holdsTextWithNul(root.get()))
        return std::nullopt;
    return toVariant(root.get(), 0).toMap();
}

std::optional<QVariantMap> dictionaryFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return dictionaryFromData(file.readAll());
}

} // namespace lyre::PropertyList
