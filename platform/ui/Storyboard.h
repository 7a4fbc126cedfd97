#pragma once
// Storyboards: named sets of scenes, each scene a controller made by
// identifier. A scene's controller sets up its view from a Qt Designer form
// in resources/ (compiled by uic); the scene's factory composes the
// controller with the scenes it contains (a window controller with its
// content view controller, a tab view controller with its tabs).
//
// Scenes register themselves where their controller is defined:
//
//   LYRE_STORYBOARD_SCENE("Main", "Player View Controller",
//                         [](const Storyboard&) { return std::make_unique<PlayerViewController>(); })
//
// Since nothing refers to such a registration, a program or test that opens
// scenes by identifier links the scene libraries whole: lyre_link_scenes().
// A window controller's window is loaded as the scene is instantiated, so
// windowDidLoad has run when instantiateControllerWithIdentifier returns.
//
// Threads: scenes register during static initialisation; everything else on
// the main thread.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace lyre {

class Storyboard {
public:
    using Factory = std::function<std::unique_ptr<QObject>(const Storyboard&)>;

    static Storyboard storyboardWithName(const QString& name) { return Storyboard(name); }
    // The storyboard that the bundle's NSMainStoryboardFile names ("Main").
    static Storyboard main();

    const QString& name() const { return name_; }

    bool containsControllerWithIdentifier(const QString& identifier) const;
    // A new controller of the scene, or null when the storyboard has no such scene.
    std::unique_ptr<QObject> instantiateControllerWithIdentifier(const QString& identifier) const;
    // The same, null also when the scene's controller is not a T.
    template <typename T>
    std::unique_ptr<T> instantiate(const QString& identifier) const
    {
        std::unique_ptr<QObject> object = instantiateControllerWithIdentifier(identifier);
        if (auto* typed = qobject_cast<T*>(object.get())) {
            object.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }

    static bool registerScene(const QString& storyboard, const QString& identifier, Factory factory);

private:
    explicit Storyboard(QString name) : name_(std::move(name)) {}
    QString name_;
};

} // namespace lyre

#define LYRE_STORYBOARD_CONCAT2(a, b) a##b
#define LYRE_STORYBOARD_CONCAT(a, b) LYRE_STORYBOARD_CONCAT2(a, b)
#define LYRE_STORYBOARD_SCENE(storyboard, identifier, ...)                                                  \
    namespace {                                                                                             \
    const bool LYRE_STORYBOARD_CONCAT(lyreSceneRegistered, __LINE__) =                                     \
        ::lyre::Storyboard::registerScene(storyboard, identifier, __VA_ARGS__);                            \
    }
