#pragma once

class QWidget;

namespace ostrel {

// Each time `window` is shown it is placed in the middle of the screen it
// is on, frame included, wherever it was before: not on its parent window,
// and never a few pixels off from one showing to the next.
void centreOnScreenWhenShown(QWidget* window);

} // namespace ostrel
