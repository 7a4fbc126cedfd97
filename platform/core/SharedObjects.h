#pragma once
// The objects that live as long as the application: the shared instances
// made on first use (the document controller, the application object, the
// updater, the feedback reporter) and the windows of storyboard scenes that
// are made once and kept. They are held here rather than as children of the
// QCoreApplication, whose children are deleted only after the widget system
// has gone: endAll() deletes them at the end of the run, newest first, while
// the QApplication still stands.
//
// Threads: main thread only.

#include <QObject>

namespace lyre::SharedObjects {

// Takes the object over until endAll(); an object deleted before then is
// simply dropped from the list.
void keep(QObject* object);
// Deletes the objects kept after the given one, newest first.
void endNewerThan(const QObject* object);
// Deletes every kept object, newest first; an object made while this runs
// is deleted too.
void endAll();

} // namespace lyre::SharedObjects
