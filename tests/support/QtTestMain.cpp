// The main() of every GoogleTest binary: a QCoreApplication for the main
// queue, Qt's test mode for the settings store, and a home folder of its own.

#include "core/FileManager.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Unless the caller says otherwise: no real output device, and the media
    // fixtures of this build tree.
    setenv("LYRE_AUDIO_OUTPUT", "null", 0);
    setenv("LYRE_FIXTURES", LYRE_TEST_FIXTURES, 0);
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    lyre::UserDatabase::setHomeDirectoryForTesting(home.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
