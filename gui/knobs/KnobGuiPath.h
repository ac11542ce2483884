#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "gui/knobs/KnobGuiTable.h"
#include "gui/knobs/PathField.h"

namespace Ombrix {

class Button;
class LineEdit;

/// Paths: one directory, a table of named directories (the project's path variables), or a list of strings. With
/// "Auto fix relative file-paths" on, renaming, changing or removing a project variable rewrites the file paths that
/// use it, in the same undo step.
class KnobGuiPath : public KnobGuiTable {
    Q_OBJECT

public:
    KnobGuiPath(const KnobIPtr& knob, KnobGuiContainerI* container);
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);
    KnobIPtr getKnob() const override;
    void updateGUI(int dimension) override;
    void addRightClickMenuEntries(QMenu* menu) override;
    LineEdit* lineEdit() const { return _lineEdit; }

    /// What the directory dialog answers; a test may stand in for the user.
    using DirectoryDialog = std::function<bool(const QString& start, QString* chosen)>;
    static void setDirectoryDialogForTests(DirectoryDialog dialog);

public Q_SLOTS:
    void onOpenFileButtonClicked();
    void onTextEdited();
    void onMakeAbsoluteTriggered();
    void onMakeRelativeTriggered();
    void onSimplifyTriggered();

protected:
    bool addNewUserEntry(QStringList& row) override;
    bool editUserEntry(QStringList& row) override;
    void entryRemoved(const QStringList& row) override;
    void entryEditDropped() override { _pendingFixes.clear(); }
    bool tableChanged(int row, int column, std::string* newValue) override;
    QUndoCommand* makeEditCommand(const std::string& oldValue, const std::string& newValue) override;

    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    bool isSinglePath() const;
    bool autoFixes() const;
    bool chooseDirectory(const QString& start, QString* chosen);
    void changePath(PathChange change);

    QWidget* _pathContainer = nullptr;
    LineEdit* _lineEdit = nullptr;
    Button* _openFileButton = nullptr;
    QString _lastOpened;
    /// The path fixes that the edit being pushed implies: (variable, new name or value, is a rename).
    struct PendingFix {
        std::string name;
        std::string replacement;
        bool rename = false;
    };
    std::vector<PendingFix> _pendingFixes;
    std::weak_ptr<KnobPath> _knob;
};

}  // namespace Ombrix
