// The restoration fuzzer's starting points: archives as the application
// writes them, of windows on the media seeds, with real frames, with frames
// no screen can show, and with the values and entries that restoration must
// pass over; and its stand-in for machines without libFuzzer (FuzzSeeds.h).

#include "FuzzSeeds.h"
#include "HostileFrame.h"
#include "ui/Window.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace lyre::test;

QString mediaSeed(const char* name)
{
    return QStringLiteral(LYRE_MEDIA_SEEDS "/") + QLatin1String(name);
}

QJsonObject entry(const QString& file, const QString& frame, const QJsonObject& state)
{
    return {{"file", file}, {"frame", frame}, {"state", state}};
}

Bytes archiveOf(const QJsonArray& windows)
{
    const QByteArray json = QJsonDocument(QJsonObject{{"windows", windows}}).toJson();
    return Bytes(json.begin(), json.end());
}

std::vector<Bytes> seeds(const QString& frame, const QStringList& hostileFrames)
{
    const QString wav = mediaSeed("seed.wav");
    QJsonArray hostile;
    for (const QString& hostileFrame : hostileFrames)
        hostile.append(entry(wav, hostileFrame, {{"volume", 0.5}}));
    return {
        archiveOf(hostile),
        archiveOf({entry(wav, frame, {{"volume", 0.25}, {"lastCurrentTime", 0.1}, {"loop", true}})}),
        archiveOf({entry(mediaSeed("seed.flac"), frame, {{"lastCurrentTime", 1e300}, {"volume", -5}}),
                   entry(mediaSeed("seed.opus"), QString(), {{"volume", "loud"}, {"loop", QJsonArray{1}}})}),
        archiveOf({entry(wav, frame, {{"lastCurrentTime", 99}}), entry(wav, frame, {{"loop", 0}})}),
        archiveOf({entry("/nonexistent/gone.flac", frame, {}), entry("seed.wav", frame, {}),
                   entry(mediaSeed("seed.mp3"), "not base64 !", {{"volume", 1e-320}})}),
        bytesOf("{\"windows\": [1, \"x\", null, {\"file\": 7}, {\"state\": []}]}"),
    };
}

std::vector<Bytes> pieces()
{
    std::vector<Bytes> pieces;
    for (const char* piece : {"{", "}", "[", "]", ",", ":", "\"", "\\u0000", "\\ud800", "true", "null", "-0",
                              "1e999", "-1e308", "18446744073709551616", "\"windows\"", "\"file\"", "\"frame\"",
                              "\"state\"", "\"volume\"", "\"lastCurrentTime\"", "\"loop\"", "AdnQywAD"})
        pieces.push_back(bytesOf(piece));
    return pieces;
}

} // namespace

int main(int argc, char** argv)
{
    // A frame as a window saves it; the fuzzer's own entry uses this application too.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    lyre::Window window;
    window.setGeometry(40, 50, 480, 120);
    const QByteArray saved = window.frameState();
    // Frames no screen can show: 1e9 by 1e9, far off every screen, of no size, inside out.
    QStringList hostileFrames;
    for (const QRect& rect : {QRect(0, 0, 1'000'000'000, 1'000'000'000), QRect(-1'000'000'000, 2'000'000'000, 400, 100),
                              QRect(10, 10, 0, 0), QRect(500, 500, -400, -300)})
        hostileFrames.append(QString::fromLatin1(frameStateWithRect(saved, rect).toBase64()));
    return fuzzSeedsMain(argc, argv, seeds(QString::fromLatin1(saved.toBase64()), hostileFrames), pieces());
}
