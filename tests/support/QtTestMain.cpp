// The main() of every GoogleTest binary: a QCoreApplication for the main
// queue, Qt's test mode for the settings store, and a home folder of its own.

#include "core/FileManager.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    lyre::UserDatabase::setHomeDirectoryForTesting(home.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
