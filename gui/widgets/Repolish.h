#pragma once

class QWidget;

namespace Ombrix {

/// Applies the style sheet to `widget` again, after a property that its selectors read has changed, and redraws it.
/// Main thread.
void repolish(QWidget* widget);

}  // namespace Ombrix
