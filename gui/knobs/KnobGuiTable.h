#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "gui/knobs/KnobGui.h"

class QLabel;

namespace Ombrix {

class Button;
class LineEdit;

/// The first name of the form `base`, `base`1, `base`2... that no text of `taken` is.
QString firstUnusedName(const QString& base, const QStringList& taken);

/// The widget of a table parameter (rows of text cells kept in one string value): an editable table with "Add...",
/// "Remove" and "Edit..." buttons. Every change is encoded into one value and pushed as one value command. A value
/// that cannot be decoded shows the rows read before the damage and the error, and the program goes on. Subclasses
/// make and edit rows and may refuse an edit. Main thread.
class KnobGuiTable : public KnobGui {
    Q_OBJECT

public:
    KnobGuiTable(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiTable() override;

    bool shouldAddStretch() const override { return false; }
    void updateGUI(int dimension) override;

    int rowCount() const;
    /// The texts of the rows shown.
    QList<QStringList> shownRows() const;
    /// The decoding error shown, or empty.
    QString decodingError() const;
    /// Selects exactly these rows.
    void selectRows(const QList<int>& rows);
    /// What a cell edit by the user does.
    void editCell(int row, int column, const QString& text);
    /// Moves a row as a drag in the table does.
    void moveRow(int from, int to);
    Button* addButton() const;
    Button* removeButton() const;
    Button* editButton() const;

public Q_SLOTS:
    void onAddButtonClicked();
    void onRemoveButtonClicked();
    void onEditButtonClicked();

protected:
    /// Fills `row` with the texts of a new row; false adds nothing.
    virtual bool addNewUserEntry(QStringList& row) = 0;
    /// Edits `row` in place; true when it changed.
    virtual bool editUserEntry(QStringList& row) = 0;
    /// A row was removed.
    virtual void entryRemoved(const QStringList& /*row*/) {}
    /// An edit made in a dialog goes nowhere: its row went while the dialog waited.
    virtual void entryEditDropped() {}
    /// After an edit of one cell, before it is pushed: may rewrite the encoded value, or refuse the edit (false).
    virtual bool tableChanged(int /*row*/, int /*column*/, std::string* /*newValue*/) { return true; }
    /// The command that applies a new value; subclasses may add the steps that must undo with it.
    virtual QUndoCommand* makeEditCommand(const std::string& oldValue, const std::string& newValue);
    /// The title of a column above the table: its tag in the value, unless the type shows it in the user's language.
    virtual QString columnHeader(int column) const;

    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool) override {}
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int, AnimationLevelEnum) override {}
    void reflectExpressionState(int, bool) override {}
    void updateToolTip() override;

    KnobTablePtr getTableKnob() const;
    void pushEdit(const std::string& oldValue, const std::string& newValue);

private Q_SLOTS:
    void onItemChanged();
    void onItemDoubleClicked();
    void onRowsDropped();

private:
    std::string encodeShown() const;

    struct Private;
    std::unique_ptr<Private> _imp;
};

/// Layers: a name and channel names; names are unique and made fit for scripts.
class KnobGuiLayers : public KnobGuiTable {
    Q_OBJECT

public:
    KnobGuiLayers(const KnobIPtr& knob, KnobGuiContainerI* container);
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);
    KnobIPtr getKnob() const override;

    /// What the layer dialog answers when the table asks for a layer; a test may stand in for the user.
    using LayerDialog = std::function<bool(QString* name, QStringList* channels)>;
    static void setLayerDialogForTests(LayerDialog dialog);

protected:
    bool addNewUserEntry(QStringList& row) override;
    bool editUserEntry(QStringList& row) override;
    bool tableChanged(int row, int column, std::string* newValue) override;
    QString columnHeader(int column) const override;

private:
    std::weak_ptr<KnobLayers> _knob;
};

}  // namespace Ombrix
