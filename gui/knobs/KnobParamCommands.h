#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/knobs/KnobGuiRef.h"

namespace Ombrix {

/// Puts parameters, one dimension or all, back to their defaults; undo gives them back the state they had when the
/// command was made, animation and expressions included. A node reset also drops the effect's cached results.
/// Every type that carries a value is restored by undo. Main thread.
class RestoreDefaultsCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(RestoreDefaultsCommand)

public:
    /// `knobs` must not be empty: the first gives the holder that evaluates.
    RestoreDefaultsCommand(bool isNodeReset, const std::list<KnobIPtr>& knobs, int targetDimension,
                           QUndoCommand* parent = nullptr);
    /// Resets the given dimensions of each parameter in one change, evaluated once.
    RestoreDefaultsCommand(bool isNodeReset, const std::list<KnobIPtr>& knobs, const std::vector<int>& dimensions,
                           QUndoCommand* parent = nullptr);
    ~RestoreDefaultsCommand() override;

    void undo() override;
    void redo() override;
    /// The reset has been made already, outside the stack: the push that follows runs no second one.
    void setAlreadyDone() { _alreadyDone = true; }

private:
    void noteWhatWasLeft();

    bool _isNodeReset;
    bool _alreadyDone = false;
    /// Whether the reset was made once: a later redo makes it again over what the parameters hold then.
    bool _resetOnce = false;
    /// The dimensions reset; empty for all of them.
    std::vector<int> _dimensions;
    std::list<KnobIWPtr> _knobs;
    std::list<KnobIPtr> _copies;
    /// Each parameter as the reset left it: keys set on it after that are kept by undo.
    std::list<KnobIPtr> _left;
    /// Whether each parameter was hidden, and each of its dimensions enabled, before the reset: a reset gives them
    /// their defaults too, which the copies do not hold.
    struct Shown {
        bool secret = false;
        std::vector<bool> enabled;
    };
    std::list<Shown> _shown;
    /// The same as the reset left it: undo gives back only what is still so, and keeps what was hidden or greyed
    /// out since.
    std::list<Shown> _leftShown;
    static Shown shownStateOf(const KnobIPtr& knob);
    /// The items that each parameter stood for: a roto node's shape parameters are reset and given back on them.
    std::list<KnobItemsScope> _scopes;
};

/// Sets, replaces or clears (empty text) the expression of one dimension or of all. Undo restores every dimension's
/// expression as it was when the command was made. Main thread.
class SetExpressionCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(SetExpressionCommand)

public:
    SetExpressionCommand(const KnobIPtr& knob, bool hasReturnVariable, int dimension, const std::string& expression,
                         QUndoCommand* parent = nullptr);
    ~SetExpressionCommand() override;

    void undo() override;
    void redo() override;

private:
    /// False when an expression was refused; the error was shown.
    static bool setOne(KnobI& knob, int dimension, const std::string& expression, bool hasReturnVariable);
    void evaluate(KnobI& knob) const;

    KnobIWPtr _knob;
    /// A roto node's shape parameter takes the expression for the items selected when it was set.
    KnobItemsScope _scope;
    std::vector<std::string> _oldExpressions;
    std::vector<bool> _oldHasReturnVariable;
    std::string _newExpression;
    bool _hasReturnVariable;
    int _dimension;
    bool _redoneOnce = false;
};

}  // namespace Ombrix
