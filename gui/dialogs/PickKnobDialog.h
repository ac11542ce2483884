#pragma once

// Lets the user choose a parameter of some node, and where and how a user-parameter copy of it goes on the node
// whose panel is managed: as an alias, or linked by expressions, on one of its user pages and maybe in one of its
// user groups. Modal; it creates nothing.

#include <QDialog>
#include <memory>

#include "gui/GuiFwd.h"

class QCheckBox;

namespace Ombrix {

class CompleterLineEdit;
class ComboBox;
class DockablePanel;

class PickKnobDialog : public QDialog {
    Q_OBJECT

public:
    /// Throws std::logic_error when the panel is no node's settings panel.
    PickKnobDialog(DockablePanel* panel, QWidget* parent);
    ~PickKnobDialog() override;

    /// The chosen parameter's widget, or null; `page` is left alone when there is no page to choose.
    KnobGuiPtr getSelectedKnob(bool* makeAlias, KnobPagePtr* page, KnobGroupPtr* group) const;

    CompleterLineEdit* nodeField() const;
    ComboBox* paramCombo() const;
    ComboBox* pageCombo() const;
    ComboBox* groupCombo() const;
    QCheckBox* aliasCheckBox() const;

public Q_SLOTS:
    void onNodeComboEditingFinished();
    void onPageComboIndexChanged(int index);
    void onKnobComboIndexChanged(int index);

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
