#pragma once

#include "gui/knobs/EditScriptDialog.h"

namespace Ombrix {

/// Edits the Python expression of one dimension of a parameter, or of all (-1: the result is dimension 0's).
class EditExpressionDialog : public EditScriptDialog {
    Q_OBJECT

public:
    EditExpressionDialog(Gui* gui, int dimension, const KnobGuiPtr& knobGui, QWidget* parent);
    ~EditExpressionDialog() override;

    int getDimension() const { return _dimension; }

protected:
    void setTitle() override;
    bool hasRetVariable() const override;
    void getImportedModules(QStringList& modules) const override;
    void getDeclaredVariables(std::list<std::pair<QString, QString>>& variables) const override;
    QString checkSyntax(const QString& script) override;
    QString compileExpression(const QString& script) override;
    QString getCustomHelp() override;
    /// A node of the expression's group (or inside it) by its path from there, as the expression finds it; another by
    /// its path through the application.
    std::string droppedNodeName(const Node& node) const override;

private:
    int _dimension;
    KnobGuiPtr _knobGui;
};

}  // namespace Ombrix
