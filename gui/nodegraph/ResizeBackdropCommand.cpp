#include "gui/nodegraph/ResizeBackdropCommand.h"

#include <utility>

#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

/// The gesture under way (main thread).
unsigned int currentGesture = 0;

}  // namespace

void beginBackdropResizeGesture() {
    ++currentGesture;
}

ResizeBackdropCommand::ResizeBackdropCommand(const NodeGuiPtr& backdrop, int width, int height, QUndoCommand* parent)
    : QUndoCommand(parent), _backdrop(backdrop), _width(width), _height(height), _gesture(currentGesture) {
    const QSize size = backdrop->getSize();
    _oldWidth = size.width();
    _oldHeight = size.height();
}

// A size that a script gave the backdrop since the step last ran stays: the step resizes only from the size that it
// found or left.
void ResizeBackdropCommand::undo() {
    _undoneTo.reset();
    if (_left && _backdrop->getSize() == *_left) {
        _backdrop->resize(_oldWidth, _oldHeight);
        // Short of the former size when the name has grown since: the redo starts from here all the same.
        _undoneTo = _backdrop->getSize();
    }
    _left.reset();
    setLabelText();
}

void ResizeBackdropCommand::redo() {
    const bool first = !std::exchange(_redone, true);
    _left.reset();
    const QSize size = _backdrop->getSize();
    const bool leftByUndo = _undoneTo && size == *_undoneTo;
    _undoneTo.reset();
    if (first || size == QSize(_oldWidth, _oldHeight) || leftByUndo) {
        _backdrop->resize(_width, _height);
        _left = _backdrop->getSize();
    }
    setLabelText();
    // A move that leaves the size as it was (a corner held still, or already at the smallest size) is no step.
    if (first) setObsolete(!changesSize());
}

bool ResizeBackdropCommand::changesSize() const {
    const QSize size = _backdrop->getSize();
    return size.width() != _oldWidth || size.height() != _oldHeight;
}

void ResizeBackdropCommand::setLabelText() {
    const NodePtr node = _backdrop->getNode();
    setText(tr("Resize %1").arg(node ? QString::fromUtf8(node->getLabel().c_str()) : QString()));
}

bool ResizeBackdropCommand::mergeWith(const QUndoCommand* other) {
    const auto* resize = dynamic_cast<const ResizeBackdropCommand*>(other);
    if (!resize || resize->_gesture != _gesture || resize->_backdrop != _backdrop) return false;
    _width = resize->_width;
    _height = resize->_height;
    _left = resize->_left;
    // A drag that brings the corner back where it started leaves no step.
    setObsolete(!changesSize());
    return true;
}

}  // namespace Ombrix
