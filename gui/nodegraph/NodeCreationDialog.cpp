#include "gui/nodegraph/NodeCreationDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QListView>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "gui/nodegraph/NamePattern.h"

namespace Ombrix {

QString nodeCreationWeightKey(const QString& pluginID, int major) {
    return pluginID + QString::number(major) + QStringLiteral("_tab_weight");
}

namespace {

int readWeight(const QString& pluginID, int major) {
    QSettings settings(QStringLiteral("Velka"), QStringLiteral("Ombrix"));
    return settings.value(nodeCreationWeightKey(pluginID, major), 0).toInt();
}

void raiseWeight(const QString& pluginID, int major) {
    QSettings settings(QStringLiteral("Velka"), QStringLiteral("Ombrix"));
    const QString key = nodeCreationWeightKey(pluginID, major);
    settings.setValue(key, settings.value(key, 0).toInt() + 1);
}

/// The label part of a display text: what comes before the last "  [".
QString matchTextOf(const QString& display) {
    const int at = display.lastIndexOf(QStringLiteral("  ["));
    return at < 0 ? display : display.left(at);
}

}  // namespace

CompleterLineEdit::CompleterLineEdit(const std::multimap<int, std::pair<QString, QString>>& entries,
                                     bool closeDialogOnChoice, QDialog* parent)
    : LineEdit(parent), _dialog(parent), _entries(entries), _closeDialogOnChoice(closeDialogOnChoice) {
    init();
}

CompleterLineEdit::CompleterLineEdit(const QStringList& displayWords, const QStringList& matchWords,
                                     bool closeDialogOnChoice, QDialog* parent)
    : LineEdit(parent), _dialog(parent), _closeDialogOnChoice(closeDialogOnChoice) {
    for (int i = 0; i < displayWords.size(); ++i) _entries.emplace(0, std::make_pair(matchWords.value(i), displayWords[i]));
    init();
}

CompleterLineEdit::~CompleterLineEdit() = default;

void CompleterLineEdit::init() {
    _popupView = new QListView(_dialog);
    _popupView->setWindowFlags(Qt::ToolTip);
    _popupModel = new QStringListModel(this);
    _popupView->setModel(_popupModel);
    connect(this, &QLineEdit::textChanged, this, &CompleterLineEdit::filterText);
    connect(_popupView, &QListView::clicked, this, &CompleterLineEdit::setTextFromIndex);
    fitWidthToEntries();
}

void CompleterLineEdit::fitWidthToEntries() {
    // The list is as wide as the field: the field takes the width of the widest entry, so that the list shows every
    // name whole rather than scrolling sideways; up to half the screen, past which a name is truly too long.
    if (_entries.empty()) return;
    QStringList all;
    for (const auto& [weight, entry] : _entries) all << entry.second;
    _popupModel->setStringList(all);
    _popupView->ensurePolished();
    int width = _popupView->sizeHintForColumn(0) + 2 * _popupView->frameWidth() +
                _popupView->verticalScrollBar()->sizeHint().width();
    if (const QScreen* room = screen()) width = std::min(width, room->availableGeometry().width() / 2);
    setMinimumWidth(std::max(minimumWidth(), width));
    _popupModel->setStringList({});
}

QStringList CompleterLineEdit::getListedEntries() const {
    return _popupModel->stringList();
}

void CompleterLineEdit::filterText(const QString& txt) {
    QStringList result;
    QString pattern;
    for (const QChar c : txt) pattern += QLatin1Char('*') + QString(c);
    pattern += QLatin1Char('*');
    const QRegularExpression expression = namePattern(pattern, Qt::CaseInsensitive);
    // A pattern that does not compile (an unclosed "[") matches nothing.
    QString exact, exactIgnoringCase;
    for (const auto& [weight, entry] : _entries) {
        if (txt.isEmpty() || (expression.isValid() && expression.match(entry.first).hasMatch())) {
            result.push_front(entry.second);
            if (txt.isEmpty()) continue;
            if (entry.first == txt) exact = entry.second;
            else if (entry.first.compare(txt, Qt::CaseInsensitive) == 0) exactIgnoringCase = entry.second;
        }
    }
    _popupModel->setStringList(result);
    _popupView->setModel(_popupModel);
    // A typed name that is a whole label is the one meant, however many longer labels also hold its letters
    // ("Roto" before "RotoPaint"): it is highlighted, and Return takes what is highlighted.
    const QString meant = exact.isEmpty() ? exactIgnoringCase : exact;
    if (!meant.isEmpty()) _popupView->setCurrentIndex(_popupModel->index(int(result.indexOf(meant))));
    if (_popupModel->rowCount() > 0) {
        fitPopupToRows();
        placePopup();
        _popupView->show();
    }
}

void CompleterLineEdit::placePopup() {
    QPoint at = mapToGlobal(QPoint(0, height()));
    // Below the field, as a list drops; a field near the bottom of the screen (the graph often fills the lower half
    // of the window) has its list above it, or the entries would lie beyond the screen.
    const QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
    if (!screen) screen = this->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        const int tall = _popupView->height();
        const int above = mapToGlobal(QPoint(0, 0)).y() - room.top();
        const int below = room.bottom() + 1 - at.y();
        if (tall > below && above > below) at.setY(std::max(room.top(), mapToGlobal(QPoint(0, 0)).y() - tall));
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - _popupView->width())));
    }
    _popupView->move(at);
}

void CompleterLineEdit::fitPopupToRows() {
    // The list is as tall as its rows, up to a screenful of entries; past that it scrolls.
    constexpr int kMaxVisibleRows = 15;
    const int rows = std::min(_popupModel->rowCount(), kMaxVisibleRows);
    if (rows <= 0) return;
    _popupView->ensurePolished();
    const int rowHeight = std::max(_popupView->sizeHintForRow(0), 1);
    int height = rowHeight * rows + 2 * _popupView->frameWidth();
    // A name wider than the list brings a horizontal scroll bar, which must not cover the last row.
    if (_popupView->sizeHintForColumn(0) > _popupView->width() - 2 * _popupView->frameWidth())
        height += _popupView->horizontalScrollBar()->sizeHint().height();
    _popupView->setFixedHeight(height);
}

void CompleterLineEdit::finishDialog(bool accepted) {
    if (!_dialog) return;
    if (auto* creation = qobject_cast<NodeCreationDialog*>(_dialog)) creation->finish(accepted);
    else if (accepted) _dialog->accept();
    else _dialog->reject();
}

void CompleterLineEdit::setTextFromIndex(const QModelIndex& index) {
    setText(_popupModel->data(index, Qt::DisplayRole).toString());
    Q_EMIT itemCompletionChosen();
    _popupView->hide();
    if (_closeDialogOnChoice) finishDialog(true);
}

void CompleterLineEdit::showCompleter() {
    _popupView->setFixedWidth(width());
    filterText(text());
}

void CompleterLineEdit::keyPressEvent(QKeyEvent* e) {
    const int rows = _popupModel->rowCount();
    const int current = _popupView->currentIndex().isValid() ? _popupView->currentIndex().row() : -1;
    switch (e->key()) {
        case Qt::Key_Down:
            if (!_popupView->isHidden() && rows > 0) {
                _popupView->setCurrentIndex(_popupModel->index(current + 1 >= rows ? 0 : current + 1));
                return;
            }
            break;
        case Qt::Key_Up:
            if (!_popupView->isHidden() && rows > 0) {
                _popupView->setCurrentIndex(_popupModel->index(current <= 0 ? rows - 1 : current - 1));
                return;
            }
            break;
        case Qt::Key_Escape:
            if (_closeDialogOnChoice) {
                finishDialog(false);
            } else if (_popupView->isVisible()) {
                _popupView->hide();
            } else if (_dialog) {
                _dialog->reject();
            }
            e->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Without the list there is no completion to take: the key goes on to the dialog, which takes the
            // field's text as it stands (a completion chosen already, or what the user typed).
            if (_popupView->isHidden()) break;
            const QModelIndexList selected = _popupView->selectionModel()->selectedIndexes();
            int row = -1;
            if (rows == 1) row = 0;
            else if (selected.size() == 1) row = selected.front().row();
            else if (selected.isEmpty() && rows >= 2) row = 0;
            if (row >= 0) {
                setText(_popupModel->index(row).data().toString());
                // Setting the text filtered the list again and showed it; the choice is made, so it goes.
                _popupView->hide();
                Q_EMIT itemCompletionChosen();
                if (_closeDialogOnChoice) finishDialog(true);
                e->accept();
                return;
            }
            _popupView->hide();
            break;
        }
        default: break;
    }
    QLineEdit::keyPressEvent(e);
}

NodeCreationDialog::NodeCreationDialog(const QString& initialPluginID, QWidget* parent) : QDialog(parent) {
    if (appPTR) _plugins = appPTR->getPluginsList();
    setWindowTitle(QCoreApplication::translate("NodeCreationDialog", "Node Creation Tool"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("nodeCreationDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);

    std::multimap<int, std::pair<QString, QString>> entries;
    QString preset;
    for (const auto& [id, versions] : _plugins) {
        if (versions.empty()) continue;
        const bool several = versions.size() > 1;
        bool newest = true;
        for (auto it = versions.rbegin(); it != versions.rend(); ++it, newest = false) {
            Plugin* plugin = *it;
            if (!plugin->getIsUserCreatable()) continue;
            const QString display = newest ? plugin->generateUserFriendlyPluginID()
                                           : plugin->generateUserFriendlyPluginIDMajorEncoded();
            entries.emplace(readWeight(plugin->getPluginID(), plugin->getMajorVersion()),
                            std::make_pair(matchTextOf(display), display));
        }
        // The last choice, unless it was turned off since: a name the list does not offer would have Return take
        // another entry.
        if (QString::fromStdString(id) == initialPluginID && (*versions.rbegin())->getIsUserCreatable()) {
            Plugin* newestPlugin = *versions.rbegin();
            const QString display = newestPlugin->generateUserFriendlyPluginID();
            preset = several ? display : matchTextOf(display);
        }
    }
    _lineEdit = new CompleterLineEdit(entries, true, this);
    if (!preset.isEmpty()) _lineEdit->setText(preset);
    move(QCursor::pos() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
    _layout->addWidget(_lineEdit);
    _lineEdit->setFocus(Qt::OtherFocusReason);
    _lineEdit->selectAll();
    QTimer::singleShot(20, _lineEdit, &CompleterLineEdit::showCompleter);
}

NodeCreationDialog::~NodeCreationDialog() = default;

QString NodeCreationDialog::getNodeName(int* major, bool accepted) const {
    const QString text = _lineEdit->text();
    for (const auto& [id, versions] : _plugins) {
        bool newest = true;
        for (auto it = versions.rbegin(); it != versions.rend(); ++it, newest = false) {
            Plugin* plugin = *it;
            // Only what the list offers: a plug-in kept for the program's own use may bear the same name.
            if (!plugin->getIsUserCreatable()) continue;
            const QString name = newest ? plugin->generateUserFriendlyPluginID()
                                        : plugin->generateUserFriendlyPluginIDMajorEncoded();
            if (name != text) continue;
            *major = plugin->getMajorVersion();
            if (accepted) raiseWeight(plugin->getPluginID(), plugin->getMajorVersion());
            return plugin->getPluginID();
        }
    }
    return QString();
}

void NodeCreationDialog::finish(bool accepted) {
    if (std::exchange(_finished, true)) return;
    Q_EMIT dialogFinished(accepted);
}

void NodeCreationDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        finish(true);
    } else if (e->key() == Qt::Key_Escape) {
        finish(false);
    } else {
        QDialog::keyPressEvent(e);
    }
}

void NodeCreationDialog::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
        QWidget* active = QApplication::activeWindow();
        if (!active || active != _lineEdit->getView()) {
            finish(false);
            return;
        }
    }
    QDialog::changeEvent(e);
}

}  // namespace Ombrix
