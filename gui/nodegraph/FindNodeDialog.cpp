#include "gui/nodegraph/FindNodeDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "engine/node/Node.h"
#include "gui/nodegraph/NamePattern.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

FindNodeDialog::FindNodeDialog(NodeGraph* graph, QWidget* parent) : QDialog(parent), _graph(graph) {
    setWindowFlags(Qt::Popup);
    _mainLayout = new QVBoxLayout(this);
    _mainLayout->setContentsMargins(0, 0, 0, 0);
    _titleLabel = new Label(QCoreApplication::translate("FindNodeDialog", "Select all nodes matching:"), this);
    _filterEdit = new LineEdit(this);
    _filterEdit->setToolTip(QCoreApplication::translate(
        "FindNodeDialog",
        "Search pattern. May contain wildcards:\n? Matches any single character.\n* Matches zero or more of any "
        "characters.\n[...] Matches any character within the set in square brackets."));
    connect(_filterEdit, &QLineEdit::editingFinished, this, &FindNodeDialog::updateFindResultsWithCurrentFilter);
    connect(_filterEdit, &QLineEdit::textEdited, this, &FindNodeDialog::updateFindResults);
    _wholePatternCheckBox = new QCheckBox(QCoreApplication::translate("FindNodeDialog", "Match whole pattern"), this);
    _wholePatternCheckBox->setToolTip(QCoreApplication::translate(
        "FindNodeDialog", "When checked, the given pattern must match the whole node name."));
    _caseSensitiveCheckBox = new QCheckBox(QCoreApplication::translate("FindNodeDialog", "Case sensitive"), this);
    connect(_wholePatternCheckBox, &QCheckBox::toggled, this, &FindNodeDialog::forceUpdateFindResults);
    connect(_caseSensitiveCheckBox, &QCheckBox::toggled, this, &FindNodeDialog::forceUpdateFindResults);
    _resultLabel = new Label(QString(), this);
    _buttons = new DialogButtonBox(Qt::Horizontal, this);
    _nextButton =
        _buttons->addButton(QCoreApplication::translate("FindNodeDialog", "&Next"), QDialogButtonBox::ActionRole);
    connect(_buttons, &QDialogButtonBox::clicked, this, &FindNodeDialog::onButtonClicked);
    for (QWidget* widget : std::initializer_list<QWidget*>{_titleLabel, _filterEdit, _wholePatternCheckBox,
                                                           _caseSensitiveCheckBox, _resultLabel, _buttons}) {
        _mainLayout->addWidget(widget);
    }
    _filterEdit->setFocus(Qt::OtherFocusReason);
    selectNextResult();
}

FindNodeDialog::~FindNodeDialog() = default;

QString FindNodeDialog::getResultText() const {
    return _resultLabel->text();
}

void FindNodeDialog::updateFindResults(const QString& filter) {
    if (filter == _currentFilter) return;
    _currentFilter = filter;
    _currentIndex = 0;
    _results.clear();
    _graph->deselect();
    if (filter.isEmpty()) {
        _resultLabel->setText(QString());
    } else {
        const QString pattern = _wholePatternCheckBox->isChecked() ? filter : "*" + filter + "*";
        const QRegularExpression expression =
            namePattern(pattern, _caseSensitiveCheckBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
        if (expression.isValid()) {
            for (const NodeGuiPtr& item : _graph->getAllActiveNodes()) {
                const NodePtr node = item->getNode();
                if (item->isVisible() && node &&
                    expression.match(QString::fromStdString(node->getLabel())).hasMatch()) {
                    _results.push_back(item);
                }
            }
            if (_results.empty()) _resultLabel->setText(QString());
        }
    }
    selectNextResult();
}

void FindNodeDialog::selectNextResult() {
    // A node that left the graph since the search (deleted by a script, say) is no result any more: stepping onto it
    // would select nothing and centre the view on where it stood.
    int index = 0;
    bool left = false;
    for (auto it = _results.begin(); it != _results.end(); ++index) {
        if ((*it)->isVisible()) {
            ++it;
            continue;
        }
        it = _results.erase(it);
        left = true;
        if (index < _currentIndex) --_currentIndex;
        --index;
    }
    if (left && _results.empty()) _resultLabel->setText(QString());
    if (_currentIndex >= int(_results.size())) _currentIndex = 0;
    _buttons->setEnabled(_results.size() > 1);
    if (_results.empty()) return;
    auto it = _results.begin();
    std::advance(it, std::max(_currentIndex, 0));
    _graph->selectNode(*it, false);
    _graph->centerOnItem(it->get());
    keepInSight(*it);
    _resultLabel->setText(QStringLiteral("Selecting result %1 of %2").arg(_currentIndex + 1).arg(_results.size()));
    ++_currentIndex;
}

namespace {

/// The top-left corner that a popup of frame `box` takes so as to cover none of `node` on the screen area `room`:
/// below the node, else above it, else to its right, else to its left. Where none of these has room the popup stays
/// whole on the screen, as low as it may, over part of the node.
QPoint asideOf(const QRect& box, const QRect& node, const QRect& room, int gap) {
    const QPoint candidates[] = {{box.x(), node.bottom() + 1 + gap},
                                 {box.x(), node.top() - gap - box.height()},
                                 {node.right() + 1 + gap, box.y()},
                                 {node.left() - gap - box.width(), box.y()}};
    if (!room.isValid()) return candidates[0];
    for (const QPoint& at : candidates) {
        if (room.contains(QRect(at, box.size()))) return at;
    }
    return {std::clamp(box.x(), room.left(), std::max(room.left(), room.right() + 1 - box.width())),
            std::clamp(candidates[0].y(), room.top(), std::max(room.top(), room.bottom() + 1 - box.height()))};
}

}  // namespace

void FindNodeDialog::keepInSight(const NodeGuiPtr& item) {
    const QRect inView = _graph->mapFromScene(item->mapToScene(item->boundingRect())).boundingRect();
    const QRect node(_graph->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    const QRect box = frameGeometry();
    if (!box.intersects(node)) return;
    const QScreen* screen = _graph->screen();
    const QPoint at = asideOf(box, node, screen ? screen->availableGeometry() : QRect(), 10);
    move(pos() + (at - box.topLeft()));
}

void FindNodeDialog::updateFindResultsWithCurrentFilter() {
    updateFindResults(_filterEdit->text());
}

void FindNodeDialog::forceUpdateFindResults() {
    _currentFilter.clear();
    updateFindResultsWithCurrentFilter();
}

void FindNodeDialog::onButtonClicked(QAbstractButton* button) {
    if (button != _nextButton) return;
    if (_filterEdit->text() == _currentFilter) selectNextResult();
    else updateFindResults(_filterEdit->text());
}

void FindNodeDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        selectNextResult();
        _filterEdit->setFocus();
    } else if (e->key() == Qt::Key_Escape) {
        reject();
    } else {
        QDialog::keyPressEvent(e);
    }
}

void FindNodeDialog::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
        reject();
        return;
    }
    QDialog::changeEvent(e);
}

EditNodeNameDialog::EditNodeNameDialog(const NodeGuiPtr& node, QWidget* parent) : QDialog(parent), _node(node) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    _nameEdit = new LineEdit(this);
    const NodePtr engineNode = node ? node->getNode() : nullptr;
    if (engineNode) _nameEdit->setText(QString::fromStdString(engineNode->getLabel()));
    layout->addWidget(_nameEdit);
    qApp->installEventFilter(this);
}

EditNodeNameDialog::~EditNodeNameDialog() = default;

bool EditNodeNameDialog::eventFilter(QObject* watched, QEvent* e) {
    // Keys typed at once after the rename key can still come to the window that opened the popup before the window
    // system has given the keyboard to the popup: they are the name's, not the shortcuts of the widget that has them
    // (a Backspace would delete the node being renamed, or the keys selected in the dope sheet).
    const QEvent::Type type = e->type();
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    auto* widget = key ? qobject_cast<QWidget*>(watched) : nullptr;
    const QWidget* opener = parentWidget();
    if (widget && opener && !_ended && isVisible() && widget->window() == opener->window()) {
        if (type != QEvent::ShortcutOverride) QCoreApplication::sendEvent(_nameEdit, e);
        e->accept();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void openRenameNodeDialog(const NodeGuiPtr& item, QWidget* parent, const std::function<QPoint(const QSize&)>& place,
                          QObject* receiver, const std::function<void(QUndoCommand*)>& push) {
    auto* dialog = new EditNodeNameDialog(item, parent);
    const QPointer<QWidget> opener(parent);
    QObject::connect(dialog, &QDialog::finished, receiver, [dialog, push, opener](int result) {
        if (result == QDialog::Accepted) {
            const NodeGuiPtr renamed = dialog->getNode();
            const NodePtr node = renamed ? renamed->getNode() : nullptr;
            // A node that left the graph while the popup was open (deleted by a script, say) is renamed no more: the
            // step would change nothing that shows, and the next undo would seem to do nothing.
            if (node && node->isActivated()) {
                push(new RenameNodeUndoRedoCommand(renamed, QString::fromStdString(node->getLabel()),
                                                   dialog->getTypedName()));
            }
        }
        dialog->deleteLater();
        // The keys go back where the popup was opened: without a window manager nothing gives them back.
        if (opener) {
            opener->window()->activateWindow();
            opener->setFocus(Qt::OtherFocusReason);
        }
    });
    dialog->move(place(dialog->sizeHint()));
    dialog->raise();
    dialog->show();
    // Across a node at the edge of the screen it would reach past it, and the start or the end of the name with it.
    NodeGraphPrivate::keepOnScreen(dialog, dialog->frameGeometry().center());
    // The typed name goes into the popup, which a window manager may not make active by itself.
    dialog->activateWindow();
    dialog->getNameEdit()->setFocus(Qt::OtherFocusReason);
}

QString EditNodeNameDialog::getTypedName() const {
    return _nameEdit->text();
}

void EditNodeNameDialog::keyPressEvent(QKeyEvent* e) {
    if (!acceptOrRejectOnKey(this, e)) QDialog::keyPressEvent(e);
}

void EditNodeNameDialog::done(int result) {
    if (std::exchange(_ended, true)) return;
    QDialog::done(result);
}

void EditNodeNameDialog::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !_ended) {
        reject();
        return;
    }
    QDialog::changeEvent(e);
}

}  // namespace Ombrix
