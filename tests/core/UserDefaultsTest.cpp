/*
 * Checks UserDefaults: stored values beating registered defaults, persistence when the same file
 * is reopened, typed reads, observer calls, and standardStorePath carrying settings over from the
 * earlier folder. The fixture gives each test a fresh temporary folder with its own settings.json
 * path. Observers are told on the thread that writes, for every write, until they are removed with
 * their handle.
 */
#include "core/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace lyre;

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.json"); }
};

TEST_F(UserDefaultsTest, AStoredValueWinsOverARegisteredDefaultAndSurvivesARestart)
{
    {
        UserDefaults defaults(path());
        defaults.registerDefaults({{"appearance", "dark"}, {"addToItunes", true}});
        EXPECT_EQ(defaults.stringForKey("appearance"), QString("dark"));
        defaults.setValue("light", "appearance");
        defaults.setValue(false, "addToItunes");
        // Registering a default again after a value was set doesn't replace the set value.
        defaults.registerDefaults({{"appearance", "dark"}});
        EXPECT_EQ(defaults.stringForKey("appearance"), QString("light"));
        EXPECT_FALSE(defaults.boolForKey("addToItunes"));
    }
    // The first instance was destroyed at the end of the block, so this one reads only what was
    // written to the file.
    UserDefaults reopened(path());
    // The registration domain is not stored: only what was set comes back.
    EXPECT_EQ(reopened.stringForKey("appearance"), QString("light"));
    EXPECT_FALSE(reopened.objectForKey("addToItunes").toBool());
    // A stored false comes back typed as Bool.
    EXPECT_EQ(reopened.objectForKey("addToItunes").typeId(), QMetaType::Bool);
    reopened.removeObjectForKey("appearance");
    EXPECT_FALSE(reopened.stringForKey("appearance").has_value());
}

TEST_F(UserDefaultsTest, TypedReadsOfAbsentAndMistypedValues)
{
    UserDefaults defaults(path());
    defaults.setValue(true, "flag");
    // A stored bool is not converted to text: stringForKey gives nothing, just as for an absent
    // key, and boolForKey on an absent key gives false.
    EXPECT_FALSE(defaults.stringForKey("flag").has_value());
    EXPECT_FALSE(defaults.stringForKey("absent").has_value());
    EXPECT_FALSE(defaults.boolForKey("absent"));
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_FALSE(defaults.objectForKey("absent").isValid());
}

TEST_F(UserDefaultsTest, ObserversAreToldOnTheWritingThreadAfterEveryWrite)
{
    UserDefaults defaults(path());
    std::vector<QString> told;
    std::thread::id toldOn;
    auto h = defaults.addObserver("appearance", [&](const QVariant& v) {
        told.push_back(v.toString());
        toldOn = std::this_thread::get_id();
    });
    auto other = defaults.addObserver("other", [&](const QVariant&) { told.push_back("other"); });

    std::thread writer([&] {
        defaults.setValue("light", "appearance");
        // Checked inside the writer thread, so the observer must already have run, on this thread,
        // by the time setValue returned.
        EXPECT_EQ(toldOn, std::this_thread::get_id());
    });
    writer.join();
    defaults.setValue("light", "appearance"); // unchanged, still told
    defaults.removeObserver(h);
    defaults.setValue("dark", "appearance");
    defaults.removeObserver(other);

    // The write after removeObserver is not reported, and "other" was never written, so only the
    // two "light" writes appear.
    EXPECT_EQ(told, (std::vector<QString>{"light", "light"}));
}

// The standard store moved from CONFIG/lyre to CONFIG/Lyre: what an earlier
// Lyre stored comes along once, and never over settings made since.
TEST(UserDefaultsStandardStoreTest, SettingsOfTheEarlierFolderAreCarriedOverOnceIntoTheNewOne)
{
    struct Case {
        const char* name;
        const char* earlier; // value stored in CONFIG/lyre, or none
        const char* current; // value stored in CONFIG/Lyre, or none
        bool currentFolderOnly; // CONFIG/Lyre exists, with no settings in it
        const char* expected; // the value the standard store reads, or none
    };
    // Cases: only the earlier folder, so it is carried over; both folders, so the current value
    // wins; a new folder that exists with no settings, so nothing is carried; and neither folder,
    // so nothing is stored.
    const Case cases[] = {
        {"only the earlier folder", "dark", nullptr, false, "dark"},
        {"both folders", "dark", "light", false, "light"},
        {"the new folder, emptied since", "dark", nullptr, true, nullptr},
        {"neither folder", nullptr, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        const auto store = [&](const char* folder, const char* value) {
            QDir().mkpath(config.filePath(folder));
            // A temporary UserDefaults writes the value to that folder's file and is destroyed at
            // once.
            UserDefaults(config.filePath(folder) + "/settings.json").setValue(value, "appearance");
        };
        if (c.earlier)
            store("lyre", c.earlier);
        if (c.current)
            store("Lyre", c.current);
        if (c.currentFolderOnly)
            QDir().mkpath(config.filePath("Lyre"));

        // The path is always Lyre/settings.json, whichever folders existed before.
        const QString path = UserDefaults::standardStorePath(config.path());
        EXPECT_EQ(path, config.filePath("Lyre/settings.json"));
        const auto appearance = UserDefaults(path).stringForKey("appearance");
        if (c.expected) {
            EXPECT_EQ(appearance, QString(c.expected));
        } else {
            EXPECT_FALSE(appearance.has_value());
        }
        if (c.earlier) {
            // Carrying settings over leaves the earlier folder's value as it was.
            EXPECT_EQ(UserDefaults(config.filePath("lyre/settings.json")).stringForKey("appearance"), QString(c.earlier));
        }
        // A second start keeps what was set after the first.
        UserDefaults(path).setValue("since", "appearance");
        EXPECT_EQ(UserDefaults(UserDefaults::standardStorePath(config.path())).stringForKey("appearance"), QString("since"));
    }
}
