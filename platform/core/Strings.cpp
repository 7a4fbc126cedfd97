#include "Strings.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace lyre {

QString localized(const char* english)
{
    return QCoreApplication::translate("Lyre", english);
}

// As the Mac's byte counts read: whole kilobytes, megabytes to one decimal,
// larger units to two, and no zeros that add nothing ("1 MB", not "1.0 MB").
QString formattedByteCount(std::int64_t bytes, ByteCountStyle style)
{
    const bool decimal = style == ByteCountStyle::File || style == ByteCountStyle::Decimal;
    const double base = decimal ? 1000.0 : 1024.0;
    double value = std::fabs(double(bytes));
    int unit = 0;
    while (value >= base && unit < 6) {
        value /= base;
        ++unit;
    }
    int precision = unit <= 1 ? 0 : unit == 2 ? 1 : 2;
    const auto rounded = [&](int digits) { return std::round(value * std::pow(10.0, digits)); };
    while (precision > 0 && rounded(precision) == rounded(precision - 1) * 10.0)
        --precision;
    return QLocale().formattedDataSize(bytes, precision,
                                       decimal ? QLocale::DataSizeSIFormat : QLocale::DataSizeIecFormat);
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
