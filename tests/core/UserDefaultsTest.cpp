#include "core/UserDefaults.h"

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
        defaults.registerDefaults({{"appearance", "dark"}});
        EXPECT_EQ(defaults.stringForKey("appearance"), QString("light"));
        EXPECT_FALSE(defaults.boolForKey("addToItunes"));
    }
    UserDefaults reopened(path());
    // The registration domain is not stored: only what was set comes back.
    EXPECT_EQ(reopened.stringForKey("appearance"), QString("light"));
    EXPECT_FALSE(reopened.objectForKey("addToItunes").toBool());
    EXPECT_EQ(reopened.objectForKey("addToItunes").typeId(), QMetaType::Bool);
    reopened.removeObjectForKey("appearance");
    EXPECT_FALSE(reopened.stringForKey("appearance").has_value());
}

TEST_F(UserDefaultsTest, TypedReadsOfAbsentAndMistypedValues)
{
    UserDefaults defaults(path());
    defaults.setValue(true, "flag");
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
        EXPECT_EQ(toldOn, std::this_thread::get_id());
    });
    writer.join();
    defaults.setValue("light", "appearance"); // unchanged, still told
    defaults.removeObserver(h);
    defaults.setValue("dark", "appearance");
    defaults.removeObserver(other);

    EXPECT_EQ(told, (std::vector<QString>{"light", "light"}));
}
