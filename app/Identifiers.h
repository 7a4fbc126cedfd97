#pragma once
// The names that the shell's parts share: notifications of the time
// scrubber, the storyboard scene of a document window, the settings keys and
// the keys of a window's restorable state. Never instantiated.

#include <QString>

namespace lyre {

struct NotificationIdentifiers {
    NotificationIdentifiers() = delete;
    static inline const QString timeSliderPressed = QStringLiteral("TimeSliderPressedNotification");
    static inline const QString timeSliderReleased = QStringLiteral("TimeSliderReleasedNotification");
};

struct StoryboardIdentifiers {
    StoryboardIdentifiers() = delete;
    static inline const QString documentWindowController = QStringLiteral("Document Window Controller");
};

struct UserDefaultKeys {
    UserDefaultKeys() = delete;
    static inline const QString addToItunes = QStringLiteral("addToItunes");
    static inline const QString centerNewWindows = QStringLiteral("centerNewWindows");
    static inline const QString appearance = QStringLiteral("appearance");
};

struct RestorableStateKeys {
    RestorableStateKeys() = delete;
    static inline const QString volume = QStringLiteral("volume");
    static inline const QString lastCurrentTime = QStringLiteral("lastCurrentTime");
    static inline const QString loop = QStringLiteral("loop");
};

} // namespace lyre
