/*
 * Implements the document that opens one media file into an AudioPlayer and one storyboard window.
 * A namespace-scope initializer hands the document controller a factory for this class when this
 * file's statics are set up. Reading refuses "vob" before creating the player, then prepares it
 * and takes its "title" metadata, when present, as display name.
 */
#include "Document.h"

#include "Identifiers.h"
#include "core/Strings.h"
#include "ui/DocumentController.h"
#include "ui/Storyboard.h"
#include "ui/TabViewController.h"
#include "ui/WindowController.h"

namespace lyre {

namespace {

// Initialization of this variable is what registers the factory; the flag itself is never read.
const bool documentClassRegistered = [] {
    DocumentController::setDocumentFactory([] { return std::make_unique<Document>(); });
    return true;
}();

} // namespace

Document::Document() = default;

Document::~Document() = default;

void Document::readFromURL(const Url& url, const QString&)
{
    // QString::toLower applies the full Unicode mapping, not only ASCII.
    if (url.pathExtension().toLower() == QLatin1String("vob"))
        throw Error::make(localized("Couldn't open file"));

    // Errors from creating or preparing the player propagate out of readFromURL.
    audioPlayer_ = AudioPlayer::create(url);
    audioPlayer_->prepareToPlay();
    const auto& metadata = audioPlayer_->metadata();
    if (const auto title = metadata.constFind(QStringLiteral("title")); title != metadata.constEnd())
        setDisplayName(*title);
}

void Document::makeWindowControllers()
{
    const Storyboard storyboard = Storyboard::storyboardWithName(QStringLiteral("Main"));
    auto windowController = storyboard.instantiate<WindowController>(StoryboardIdentifiers::documentWindowController);
    // A storyboard without the document scene leaves the document with no window.
    if (!windowController)
        return;
    if (auto* tabs = qobject_cast<TabViewController*>(windowController->contentViewController()))
        for (const auto& item : tabs->tabViewItems())
            if (item.viewController)
                item.viewController->setRepresentedObject(this);
    addWindowController(std::move(windowController));
}

void Document::close()
{
    // Dropped before the base close so the player's teardown runs with the window's closing.
    audioPlayer_.reset();
    DocumentBase::close();
}

} // namespace lyre
