/*
 * Edits a Python expression for a parameter, or for one of its dimensions, on top of
 * EditScriptDialog. checkSyntax compiles the text without involving the parameter, while
 * compileExpression has the parameter validate it and hand back a result; both report a failure as
 * text that starts with a translated ERROR. A dimension of -1 names no particular one and is read
 * as dimension 0 where an index is needed.
 */
#include <QCoreApplication>

#include "gui/knobs/EditExpressionDialog.h"

#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/expression/CompiledExpression.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobGui.h"

namespace Ombrix {

EditExpressionDialog::EditExpressionDialog(Gui* gui, int dimension, const KnobGuiPtr& knobGui, QWidget* parent)
    : EditScriptDialog(gui, parent), _dimension(dimension), _knobGui(knobGui) {}

EditExpressionDialog::~EditExpressionDialog() = default;

void EditExpressionDialog::setTitle() {
    const KnobIPtr knob = _knobGui ? _knobGui->getKnob() : KnobIPtr();
    if (!knob) return;
    QString title = QCoreApplication::translate("EditExpressionDialog", "Set expression on ") +
                    QString::fromStdString(knob->getName());
    // For a parameter "size" whose chosen dimension is called "y", the title ends in "size.y".
    // With -1 or a single dimension it ends in "size".
    if (_dimension != -1 && knob->getDimension() > 1) {
        title += QStringLiteral(".") + QString::fromStdString(knob->getDimensionName(_dimension));
    }
    setWindowTitle(title);
}

bool EditExpressionDialog::hasRetVariable() const {
    const KnobIPtr knob = _knobGui ? _knobGui->getKnob() : KnobIPtr();
    return knob && knob->isExpressionUsingRetVariable(_dimension == -1 ? 0 : _dimension);
}

void EditExpressionDialog::getImportedModules(QStringList& modules) const {
    modules.push_back(QStringLiteral("math"));
}

// The first of each pair is the name as written in an expression, so it is not translated; the
// second is a description for the user.
void EditExpressionDialog::getDeclaredVariables(std::list<std::pair<QString, QString>>& variables) const {
    variables.emplace_back(QStringLiteral("thisNode"),
                           QCoreApplication::translate("EditExpressionDialog", "the current node"));
    variables.emplace_back(QStringLiteral("thisGroup"),
                           QCoreApplication::translate(
                               "EditExpressionDialog",
                               "When thisNode belongs to a group, it references the parent group node, otherwise it "
                               "will reference the current application instance"));
    variables.emplace_back(QStringLiteral("thisParam"),
                           QCoreApplication::translate("EditExpressionDialog", "the current param being edited"));
    variables.emplace_back(QStringLiteral("dimension"),
                           QCoreApplication::translate(
                               "EditExpressionDialog",
                               "Defined only if the parameter is multi-dimensional, it references the dimension of "
                               "the parameter being edited (0-based index)"));
    variables.emplace_back(
        QStringLiteral("frame"),
        QCoreApplication::translate("EditExpressionDialog",
                                    "the current time on the timeline or the time passed to the get function"));
}

QString EditExpressionDialog::checkSyntax(const QString& script) {
    // An empty answer means there is no error to show, which covers blank text as well as text
    // that compiles.
    if (script.trimmed().isEmpty()) return {};
    const bool multiLine = isUseRetButtonChecked();
    // A single line with several lines is refused when it runs, with the engine's own message.
    if (!multiLine && script.contains(QLatin1Char('\n'))) return {};
    try {
        // Declared before the compiled expression, so it is destroyed after it: the interpreter
        // lock is still held while the expression is released. If compiling throws, the lock is
        // let go before the handler builds the message.
        const PythonGILLocker lock;
        const CompiledExpression compiled(script.toStdString(), multiLine, {});
    } catch (const std::exception& e) {
        return QCoreApplication::translate("EditExpressionDialog", "ERROR") +
               QStringLiteral(": %1").arg(QString::fromStdString(e.what()));
    }
    return {};
}

// Result and error come back through the same string. Without a parameter the answer is empty.
QString EditExpressionDialog::compileExpression(const QString& script) {
    const KnobIPtr knob = _knobGui ? _knobGui->getKnob() : KnobIPtr();
    if (!knob) return {};
    std::string result;
    try {
        knob->validateExpression(script.toStdString(), _dimension == -1 ? 0 : _dimension, isUseRetButtonChecked(),
                                 &result);
    } catch (const std::exception& e) {
        return QCoreApplication::translate("EditExpressionDialog", "ERROR") +
               QStringLiteral(": %1").arg(QString::fromStdString(e.what()));
    }
    return QString::fromStdString(result);
}

QString EditExpressionDialog::getCustomHelp() {
    return getHelpPart1() + getHelpThisNodeVariable() + getHelpThisGroupVariable() + getHelpThisParamVariable() +
           getHelpDimensionVariable() + getHelpPart2();
}

std::string EditExpressionDialog::droppedNodeName(const Node& node) const {
    const std::string path = node.getFullyQualifiedName();
    const KnobIPtr knob = _knobGui ? _knobGui->getKnob() : KnobIPtr();
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    const NodePtr own = effect ? effect->getNode() : NodePtr();
    const NodeCollectionPtr collection = own ? own->getGroup() : NodeCollectionPtr();
    auto* group = dynamic_cast<NodeGroup*>(collection.get());
    // At the top level the expression finds every node by its path.
    const NodePtr groupNode = group ? group->getNode() : NodePtr();
    // Also taken when the parameter's holder is not an effect, or its node has no group.
    if (!groupNode) return path;
    // The dot keeps similar names apart. With the parameter's node inside "Group1", a dropped
    // "Group1.Blur1" becomes "Blur1", while "Group10.Blur1" does not match the prefix "Group1."
    // and is treated as outside the group.
    const std::string prefix = groupNode->getFullyQualifiedName() + '.';
    if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
    const AppInstancePtr app = node.getApp();
    // A node outside the group, or the group's own node, gets its full path behind the
    // application's identifier: "app1" and "Blur1" give "app1.Blur1".
    return app ? app->getAppIDString() + '.' + path : path;
}

}  // namespace Ombrix
