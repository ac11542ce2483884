#pragma once

#include <QDialog>
#include <QTextEdit>
#include <memory>

#include "gui/GuiFwd.h"

class QDialogButtonBox;
class QLineEdit;

namespace Ombrix {

class SpinBox;

/// A multi-line field whose place-holder counts as empty text.
class PlaceHolderTextEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit PlaceHolderTextEdit(QWidget* parent = nullptr) : QTextEdit(parent) {}

    /// Stores the place-holder; the shown text does not change.
    void setPlaceHolderText(const QString& text) { _placeHolder = text; }
    /// Empty while the field shows its place-holder.
    QString getText() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString _placeHolder;
};

/// Saves a group, or the project's top level, as a Python plug-in that loads again as a node. Main thread.
class ExportGroupTemplateDialog : public QDialog {
    Q_OBJECT

public:
    ExportGroupTemplateDialog(NodeCollection* collection, Gui* gui, QWidget* parent);
    ~ExportGroupTemplateDialog() override;

    QLineEdit* idField() const { return _id; }
    QLineEdit* labelField() const { return _label; }
    QLineEdit* groupingField() const { return _grouping; }
    QLineEdit* directoryField() const { return _directory; }
    PlaceHolderTextEdit* descriptionField() const { return _description; }

public Q_SLOTS:
    void onButtonClicked();
    /// Checks the fields, asks before replacing a script and writes it; the dialog stays open on any error.
    void onOkClicked();
    void onLabelEditingFinished();

private:
    NodeCollection* _collection;
    /// The node of the group exported, none for the project's top level: a script may take it out of the project
    /// while the dialog is open, and with it the collection.
    std::weak_ptr<Node> _groupNode;
    bool _isGroup = false;
    Gui* _gui;
    QLineEdit* _id;
    QLineEdit* _label;
    QLineEdit* _grouping;
    SpinBox* _version;
    QLineEdit* _icon;
    PlaceHolderTextEdit* _description;
    QLineEdit* _directory;
    QDialogButtonBox* _buttons;
};

}  // namespace Ombrix
