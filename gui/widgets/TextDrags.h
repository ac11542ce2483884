#pragma once

#include <functional>

class QMouseEvent;
class QWidget;

namespace Ombrix {

/// A move of the pointer through a text editor's own handling, `move`, for an editor whose selection the user may drag
/// out of it (a QTextEdit or a QPlainTextEdit). Main thread.
///
/// A drag of the selection runs the drag's own event loop inside the move that starts it. While it runs, the
/// editor's scrolling at its edges keeps sending it moves of its own (the drag takes the pointer's), each of which
/// would start one more drag over the live one: a move that comes while `*inMove` says the editor is inside another
/// is dropped. The move that started the drag returns once the drag is over, its button's release taken by the drag,
/// and starts that scrolling behind it when it was out of the view; the scrolling's moves would start a drag of the
/// selection again and again, with no button held. `release` then gives the editor a release of no button, which ends
/// that scrolling and leaves the text and the cursor as they are.
void moveWithoutNestedDrags(QWidget* editor, bool* inMove, QMouseEvent* e,
                            const std::function<void(QMouseEvent*)>& move,
                            const std::function<void(QMouseEvent*)>& release);

}  // namespace Ombrix
