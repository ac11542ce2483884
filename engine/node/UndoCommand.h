#pragma once

#include <memory>
#include <string>
#include <utility>

namespace Ombrix {

/// An edit that the user can take back. Pushing it on a node performs it.
class UndoCommand {
public:
    virtual ~UndoCommand() = default;

    /// What the undo menu shows, in UTF-8.
    const std::string& getLabel() const { return _label; }
    void setLabel(std::string label) { _label = std::move(label); }

    virtual void redo() = 0;
    virtual void undo() = 0;
    /// Absorbs the command that follows this one, so that both are undone together. False keeps them apart.
    virtual bool mergeWith(const std::shared_ptr<UndoCommand>& /*other*/) { return false; }

private:
    std::string _label;
};

}  // namespace Ombrix
