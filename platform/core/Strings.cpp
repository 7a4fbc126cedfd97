#include "Strings.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <mutex>

namespace lyre {

QString localized(const char* english)
{
    return QCoreApplication::translate("Lyre", english);
}

QString formattedByteCount(std::int64_t bytes, ByteCountStyle style)
{
    const bool decimal = style == ByteCountStyle::File || style == ByteCountStyle::Decimal;
    return QLocale().formattedDataSize(bytes, 1, decimal ? QLocale::DataSizeSIFormat : QLocale::DataSizeIecFormat);
}

void printLine(const QString& line)
{
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    std::scoped_lock lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace lyre
