/*
 * Keeps application-long objects in a list of guarded pointers, in the order kept, and deletes
 * them from the newest back to a given one.
 */
#include "SharedObjects.h"

#include <QPointer>
#include <vector>

namespace lyre::SharedObjects {

namespace {

std::vector<QPointer<QObject>>& kept()
{
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

} // namespace

void keep(QObject* object)
{
    if (object)
        kept().emplace_back(object);
}

void endNewerThan(const QObject* object)
{
    auto& objects = kept();
    while (!objects.empty() && objects.back() != object) {
        QPointer<QObject> newest = objects.back();
        objects.pop_back();
        // Popped before the delete, so an object whose destructor keeps another sees a list that
        // no longer holds it; deleting a null pointer does nothing.
        delete newest.data();
    }
}

void endAll()
{
    endNewerThan(nullptr);
}

} // namespace lyre::SharedObjects
