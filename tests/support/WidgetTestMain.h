#pragma once
// The main() of every QtTest binary of the views and the shell: a
// QApplication on the offscreen platform unless the caller chose another,
// Qt's test mode for the settings store, a home folder of its own (with the
// settings store and the state folder of open windows and recent documents
// inside it), no real
// output device, and the media fixtures of this build tree.
//
//   class PlayerViewTest : public QObject { Q_OBJECT … };
//   LYRE_WIDGET_TEST_MAIN(PlayerViewTest)
//   #include "PlayerViewTest.moc"

#include "core/FileManager.h"
#include "core/SharedObjects.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace lyre::test {

inline void prepareWidgetTestEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LYRE_AUDIO_OUTPUT", "null", 0);
#ifdef LYRE_TEST_FIXTURES
    setenv("LYRE_FIXTURES", LYRE_TEST_FIXTURES, 0);
#endif
}

template <typename TestObject>
int runWidgetTest(int argc, char** argv)
{
    prepareWidgetTestEnvironment();
    // $HOME too, so that the settings store of Qt's test mode (under
    // $HOME/.qttest) is this process's own: tests that run at the same time
    // never see each other's settings, nor those a crashed run left behind.
    QTemporaryDir home;
    setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    setenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))).constData(), 1);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    UserDatabase::setHomeDirectoryForTesting(home.path());
    TestObject test;
    const int status = QTest::qExec(&test, argc, argv);
    // As the application ends its run: nothing widget-like is left for the
    // QApplication's own teardown.
    SharedObjects::endAll();
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}

} // namespace lyre::test

#define LYRE_WIDGET_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char** argv) { return lyre::test::runWidgetTest<TestObject>(argc, argv); }
