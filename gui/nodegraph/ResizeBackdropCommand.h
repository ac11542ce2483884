#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QUndoCommand>
#include <optional>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Each press and each release of the mouse in a node graph begins a gesture. The resize steps that one drag pushes
/// merge into one undo step; those of two drags never do, even of the same backdrop.
void beginBackdropResizeGesture();

/// Resizes a backdrop; the steps of one drag merge into one. Main thread.
class ResizeBackdropCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(ResizeBackdropCommand)

public:
    ResizeBackdropCommand(const NodeGuiPtr& backdrop, int width, int height, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    /// "Resize" and the backdrop's label.
    void setLabelText();
    /// Whether the backdrop's size now differs from the one before the drag.
    bool changesSize() const;
    NodeGuiPtr _backdrop;
    int _oldWidth;
    int _oldHeight;
    int _width;
    int _height;
    unsigned int _gesture;
    bool _redone = false;
    /// The size that the last redo left; none when it left the backdrop as a script had sized it.
    std::optional<QSize> _left;
    /// The size that the last undo left, which may be wider than the former one.
    std::optional<QSize> _undoneTo;
};

}  // namespace Ombrix
