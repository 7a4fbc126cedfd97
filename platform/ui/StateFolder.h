#pragma once
// Where the application keeps what it remembers between runs that is not a
// setting (open windows, recent documents): $XDG_STATE_HOME/<bundle name>,
// ~/.local/state/<bundle name> when that is unset. Tests point
// XDG_STATE_HOME at a folder of their own.

#include <QByteArray>
#include <QString>

namespace lyre {

QString applicationStateFolder();

// Writes the file whole or not at all (a temporary file, written, synced and
// renamed over it), so that neither a crash nor a full disk leaves half of
// it. False when it could not be written: the file is then as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace lyre
