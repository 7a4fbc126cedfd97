/*
 * Keeps a process-wide registry of controller factories keyed by storyboard name and then scene
 * identifier. registerScene fills it. A Storyboard, named from the bundle's NSMainStoryboardFile
 * key or else Main, looks up and runs the factory for an identifier. A scene is found only if it
 * was registered before the lookup.
 */
#include "Storyboard.h"

#include "WindowController.h"
#include "core/Bundle.h"

#include <QHash>

namespace lyre {

namespace {

// Storyboard name -> scene identifier -> factory.
QHash<QString, QHash<QString, Storyboard::Factory>>& scenes()
{
    static QHash<QString, QHash<QString, Storyboard::Factory>> registry;
    return registry;
}

} // namespace

Storyboard Storyboard::main()
{
    const QString name = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("NSMainStoryboardFile")).toString();
    return Storyboard(name.isEmpty() ? QStringLiteral("Main") : name);
}

bool Storyboard::registerScene(const QString& storyboard, const QString& identifier, Factory factory)
{
    scenes()[storyboard].insert(identifier, std::move(factory));
    // Always returns true; registering the same storyboard and identifier again replaces the
    // earlier factory.
    return true;
}

bool Storyboard::containsControllerWithIdentifier(const QString& identifier) const
{
    return scenes().value(name_).contains(identifier);
}

std::unique_ptr<QObject> Storyboard::instantiateControllerWithIdentifier(const QString& identifier) const
{
    const auto storyboard = scenes().constFind(name_);
    if (storyboard == scenes().constEnd())
        return nullptr;
    const auto scene = storyboard->constFind(identifier);
    if (scene == storyboard->constEnd())
        return nullptr;
    std::unique_ptr<QObject> controller = (*scene)(*this);
    // A controller that is a WindowController has window() called on it before it is returned.
    if (auto* windowController = qobject_cast<WindowController*>(controller.get()))
        windowController->window();
    return controller;
}

} // namespace lyre
