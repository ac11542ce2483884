#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "gui/GuiFwd.h"

class QAbstractButton;
class QCheckBox;
class QVBoxLayout;

class QUndoCommand;

namespace Ombrix {

class DialogButtonBox;

/// Finds the visible nodes of a graph whose label matches a wildcard pattern, and steps through them: each step
/// selects one and centres the view on it. Main thread.
class FindNodeDialog : public QDialog {
    Q_OBJECT

public:
    FindNodeDialog(NodeGraph* graph, QWidget* parent);
    ~FindNodeDialog() override;

    LineEdit* getFilterEdit() const { return _filterEdit; }
    QCheckBox* getWholePatternCheckBox() const { return _wholePatternCheckBox; }
    QCheckBox* getCaseSensitiveCheckBox() const { return _caseSensitiveCheckBox; }
    QString getResultText() const;
    QAbstractButton* getNextButton() const { return _nextButton; }
    int getResultsCount() const { return int(_results.size()); }

public Q_SLOTS:
    void onButtonClicked(QAbstractButton* button);
    void updateFindResults(const QString& filter);
    void updateFindResultsWithCurrentFilter();
    void forceUpdateFindResults();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void selectNextResult();
    /// Moves the popup off the found node, which the view has just centred and the popup may lie over.
    void keepInSight(const NodeGuiPtr& item);

    NodeGraph* _graph;
    QString _currentFilter;
    NodesGuiList _results;
    int _currentIndex = -1;
    QVBoxLayout* _mainLayout;
    Label* _titleLabel;
    QCheckBox* _wholePatternCheckBox;
    QCheckBox* _caseSensitiveCheckBox;
    Label* _resultLabel;
    LineEdit* _filterEdit;
    DialogButtonBox* _buttons;
    QAbstractButton* _nextButton;
};

/// Edits a node's label in place; the graph turns the accepted text into an undoable rename. Main thread.
class EditNodeNameDialog : public QDialog {
    Q_OBJECT

public:
    EditNodeNameDialog(const NodeGuiPtr& node, QWidget* parent);
    ~EditNodeNameDialog() override;

    QString getTypedName() const;
    NodeGuiPtr getNode() const { return _node; }
    LineEdit* getNameEdit() const { return _nameEdit; }

    /// Ends the popup once: the deactivation that hiding it brings does not turn an accepted name into a refusal.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    /// While the popup is shown, takes the keys that reach the window of the widget that opened it into the name.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    LineEdit* _nameEdit;
    NodeGuiPtr _node;
    bool _ended = false;
};

/// Opens the dialog that renames `item`'s node over `parent`, with its top left corner where `place` puts it for
/// the dialog's size. An accepted name goes to `push` as one undoable rename, while `receiver` lives; the dialog
/// deletes itself once closed.
void openRenameNodeDialog(const NodeGuiPtr& item, QWidget* parent, const std::function<QPoint(const QSize&)>& place,
                          QObject* receiver, const std::function<void(QUndoCommand*)>& push);

}  // namespace Ombrix
