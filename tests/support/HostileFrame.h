#pragma once
// A window frame as saveGeometry writes it, with every rectangle in it
// replaced: the frames a hostile or stale state file may hold (a frame of
// 1e9 × 1e9, one far off every screen).

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QRect>

namespace lyre::test {

inline QByteArray frameStateWithRect(const QByteArray& saved, const QRect& rect)
{
    QDataStream in(saved);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal, geometry;
    qint32 screen = 0, screenWidth = 0;
    quint8 maximized = 0, fullScreen = 0;
    in >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> geometry;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << magic << major << minor << rect << rect << screen << maximized << fullScreen << screenWidth << rect;
    return bytes;
}

} // namespace lyre::test
