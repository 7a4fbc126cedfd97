#pragma once
// Template images: a drawing in one colour whose shape a control paints in
// its own text colour, so that the same image reads on a dark and on a light
// palette and follows a palette change at once. The image keeps its source's
// vector drawing: it is drawn for the size and scale asked each time, never
// scaled from a bitmap.
//
// Threads: main thread only (icons are drawn with widgets).

#include <QIcon>

class QWidget;

namespace lyre {

// The source's shape (its alpha) in the control's button text colour, of the
// colour group of the control's state and of the mode asked (disabled,
// inactive window). With the control gone, the application's palette.
QIcon templateImage(const QIcon& source, const QWidget* control);

} // namespace lyre
