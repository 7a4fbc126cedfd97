#pragma once
// What the updater shows the user. The desktop's own presenter uses message
// boxes that do not block: a scheduled check may end while the user works in
// a document window. Tests put a presenter of their own in its place.
//
// Threads: the main thread.

#include "Appcast.h"

#include <QString>
#include <functional>
#include <memory>

namespace lyre {

class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;

    // A newer release exists; openDownloadPage is called if the user asks for it.
    virtual void offerUpdate(const AppcastItem& newest, const QString& currentVersion,
                             std::function<void()> openDownloadPage) = 0;
    // A requested check found nothing newer than the running version.
    virtual void showUpToDate(const QString& currentVersion) = 0;
    // A requested check failed; the message says why in the user's words.
    virtual void showFailure(const QString& message) = 0;

    // Message boxes naming the application, one at a time.
    static std::shared_ptr<UpdatePresenter> messageBoxes(const QString& applicationName);
};

} // namespace lyre
