#pragma once

// The modal dialog in which the user manages the user parameters of one node: its pages, groups and parameters as a
// tree, with buttons to add, pick, edit, delete and reorder them. Each change applies at once; there is no undo.

#include <QDialog>
#include <memory>

#include "gui/GuiFwd.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ombrix {

class DockablePanel;

class ManageUserParamsDialog : public QDialog {
    Q_OBJECT

public:
    ManageUserParamsDialog(DockablePanel* panel, QWidget* parent);
    ~ManageUserParamsDialog() override;

    /// True when the holder has a user page; otherwise warns and answers false.
    bool ensureHasUserPage();
    void onEditClickedInternal(const QList<QTreeWidgetItem*>& items);

    QTreeWidget* tree() const;
    QPushButton* button(const QString& text) const;
    /// The item of the parameter, or null.
    QTreeWidgetItem* itemOf(const KnobIPtr& knob) const;

public Q_SLOTS:
    void onAddClicked();
    void onPickClicked();
    void onDeleteClicked();
    void onEditClicked();
    void onUpClicked();
    void onDownClicked();
    void onCloseClicked();
    void onSelectionChanged();
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void editItems(const QList<QTreeWidgetItem*>& items);
    void deleteSelected();
    /// One place up (-1) or down (+1) among the siblings.
    void moveSelected(int step);

    struct Private;
    std::unique_ptr<Private> _imp;
};

/// The text of a parameter's row: its script name, with " (alias of <node>.<name>)" when one of its listeners is an
/// alias of it (the first such).
QString userParamItemText(const KnobIPtr& knob);

}  // namespace Ombrix
