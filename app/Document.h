#pragma once
// One opened media file as a document: its AudioPlayer, made ready to play
// when the file is read, and its one window from the storyboard, whose every
// view controller gets the document as its represented object before the
// window controller is added.
//
// Files whose extension reads "vob" in any letter case are refused before
// they are touched. The document is read-only.
//
// Threads: main thread only. Closing the document lets go of its player at
// once, so that the player's teardown stops the sound with the window.

#include "AudioPlayer.h"
#include "ui/DocumentBase.h"

#include <memory>

namespace lyre {

class Document : public DocumentBase {
    Q_OBJECT
public:
    Document();
    ~Document() override;

    const std::shared_ptr<AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    void setAudioPlayer(std::shared_ptr<AudioPlayer> player) { audioPlayer_ = std::move(player); }

    // Throws Error: "Couldn't open file" (code 123) for a "vob" file, else
    // the player's own error.
    void readFromURL(const Url& url, const QString& typeName) override;
    void makeWindowControllers() override;
    void close() override;

private:
    std::shared_ptr<AudioPlayer> audioPlayer_;
};

} // namespace lyre
