#include "gui/widgets/ComboBox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTextDocument>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "engine/app/AppManager.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/PreferenceColors.h"

namespace Ombrix {

namespace {

constexpr int kWidthMargin = 12;

// The items' menus show their tips as plain text.
QString itemToolTip(const QString& toolTip) { return toolTip.trimmed(); }

int positiveModulo(int value, int n) { return ((value % n) + n) % n; }

}  // namespace

ComboBox::ComboBox(QWidget* parent) : QFrame(parent), _cachedSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed) {
    setFrameShape(QFrame::Box);
    createMenu();
    setCurrentIndex(0);
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::Label));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(scaledY(22.0));
}

ComboBox::~ComboBox() = default;

void ComboBox::createMenu() {
    _rootNode = std::make_shared<ComboBoxMenuNode>();
    _rootNode->menu = new MenuWithToolTips(this);
}

QMenu* ComboBox::rootMenu() const { return _rootNode->menu; }

QString ComboBox::displayedText(const QString& text) {
    QString result = text;
    result.remove(QStringLiteral("..."));
    QString stripped;
    stripped.reserve(result.size());
    for (int i = 0; i < result.size(); ++i) {
        if (result[i] == '&' && i + 1 < result.size()) {
            stripped += result[i + 1];
            ++i;
        } else if (result[i] != '&') {
            stripped += result[i];
        }
    }
    return stripped.trimmed();
}

bool ComboBox::widthRuleApplies() const { return _cachedSizePolicy.horizontalPolicy() != QSizePolicy::Fixed; }

int ComboBox::textWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text) + kWidthMargin; }

int ComboBox::shownTextWidth(const QString& text) const {
    // The room that the text's rectangle leaves around it, for the frame, the left inset and the arrow, is the same
    // at any width.
    const int chrome = int(std::ceil(width() - layoutRect().width()));
    return fontMetrics().horizontalAdvance(text) + std::max(kWidthMargin, chrome);
}

void ComboBox::growMaximumWidthFromText(const QString& text) {
    if (!widthRuleApplies()) return;
    const int w = textWidth(text);
    if (w > maximumWidth()) setMaximumWidth(w);
}

void ComboBox::setMaximumWidthFromText(const QString& text) {
    if (!widthRuleApplies()) return;
    setMaximumWidth(textWidth(text));
}

void ComboBox::addActionPrivate(QAction* action) {
    growMaximumWidthFromText(action->text());
    action->setParent(this);
    auto node = std::make_shared<ComboBoxMenuNode>();
    node->text = action->text();
    node->action = action;
    node->parent = _rootNode.get();
    _rootNode->children.push_back(node);
    _rootNode->menu->addAction(action);
    if (_rootNode->children.size() == 1) setCurrentText_internal(action->text());
}

void ComboBox::addAction(QAction* action) {
    action->setData(count());
    addActionPrivate(action);
}

void ComboBox::addItem(const QString& text, const QIcon& icon, const QKeySequence& shortcut,
                       const QString& toolTip) {
    if (!_cascading) {
        auto* action = new QAction(this);
        action->setText(text);
        if (!icon.isNull()) action->setIcon(icon);
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        if (!toolTip.isEmpty()) action->setToolTip(itemToolTip(toolTip));
        action->setData(count());
        addActionPrivate(action);
        return;
    }
    // Each item added is one leaf, numbered in the order added, as the owner numbers its options: an item named as
    // another, or as a submenu, or with no name, is an item of its own all the same, so that the items after it keep
    // their numbers. Only a submenu is shared by the items under it.
    QStringList parts = text.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) parts << QString();
    ComboBoxMenuNode* parent = _rootNode.get();
    for (int i = 0; i < parts.size(); ++i) {
        const bool leaf = i == parts.size() - 1;
        ComboBoxMenuNode* found = nullptr;
        for (const auto& child : parent->children) {
            if (!leaf && child->menu && child->text == parts[i]) {
                found = child.get();
                break;
            }
        }
        if (found) {
            parent = found;
            continue;
        }
        auto node = std::make_shared<ComboBoxMenuNode>();
        node->text = parts[i];
        node->parent = parent;
        if (leaf) {
            auto* action = new QAction(this);
            action->setText(parts[i]);
            action->setData(_cascadingItemsCount++);
            if (!icon.isNull()) action->setIcon(icon);
            if (!shortcut.isEmpty()) action->setShortcut(shortcut);
            if (!toolTip.isEmpty()) action->setToolTip(itemToolTip(toolTip));
            node->action = action;
            if (parent->menu) parent->menu->addAction(action);
        } else {
            auto* menu = new MenuWithToolTips(this);
            menu->setTitle(parts[i]);
            node->menu = menu;
            if (parent->menu) parent->menu->addAction(menu->menuAction());
        }
        parent->children.push_back(node);
        parent = node.get();
    }
}

void ComboBox::insertItem(int index, const QString& text, const QIcon& icon, const QKeySequence& shortcut,
                          const QString& toolTip) {
    if (_cascading) return;
    const int n = static_cast<int>(_rootNode->children.size());
    index = std::max(0, std::min(index, n));
    growMaximumWidthFromText(text);
    auto* action = new QAction(this);
    action->setText(text);
    if (!icon.isNull()) action->setIcon(icon);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (!toolTip.isEmpty()) action->setToolTip(itemToolTip(toolTip));
    auto node = std::make_shared<ComboBoxMenuNode>();
    node->text = text;
    node->action = action;
    node->parent = _rootNode.get();
    _rootNode->children.insert(_rootNode->children.begin() + index, node);
    // Every item keeps its position as its index, so that each index designates exactly one item.
    for (int i = 0; i < static_cast<int>(_rootNode->children.size()); ++i) {
        if (QAction* a = _rootNode->children[i]->action) {
            if (a->data().toString() != QLatin1String("New")) a->setData(i);
        }
    }
    for (int& separator : _separators)
        if (separator >= index) ++separator;
    if (_currentIndex >= index) ++_currentIndex;
    _rootNode->menu->addAction(action);
    if (_rootNode->children.size() == 1) setCurrentText_internal(text);
}

void ComboBox::addItemNew() {
    if (_cascading) return;
    auto* action = new QAction(this);
    action->setText(QCoreApplication::translate("ComboBox", "New"));
    action->setData(QString("New"));
    QFont f(appPTR ? appPTR->getAppFont() : QApplication::font().family(),
            appPTR ? appPTR->getAppFontSize() : QApplication::font().pointSize());
    if (f.family().isEmpty()) f = QApplication::font();
    f.setItalic(true);
    action->setFont(f);
    addActionPrivate(action);
}

void ComboBox::addSeparator() {
    if (_cascading) return;
    _separators.push_back(count() - 1);
}

void ComboBox::insertSeparator(int index) {
    if (_cascading) return;
    _separators.push_back(index);
}

void ComboBox::removeItem(const QString& text) {
    if (_cascading) return;
    auto& children = _rootNode->children;
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
        if (!children[i]->action || children[i]->action->text() != text) continue;
        const QString shown = getCurrentIndexText();
        // Another item may have the same text: only the removal of the chosen item itself chooses again.
        const bool chosenGoes = i == _currentIndex || (_currentIndex == -1 && shown == text);
        _rootNode->menu->removeAction(children[i]->action);
        children[i]->action->deleteLater();
        children.erase(children.begin() + i);
        // Renumbered as insertItem does; the "New" entry keeps its mark, so that it never becomes selectable.
        for (int j = 0; j < static_cast<int>(children.size()); ++j) {
            QAction* a = children[j]->action;
            if (a && a->data().toString() != QLatin1String("New")) a->setData(j);
        }
        for (int& separator : _separators)
            if (separator >= i) --separator;
        // An item chosen after the removed one keeps being the chosen one under its new index.
        if (_currentIndex > i) --_currentIndex;
        if (!chosenGoes) return;
        // The chosen item went: the one before it is chosen, or the new first one, or none when the box is empty.
        // So the box never shows an item it no longer has, nor an index that names another item, read-only or not.
        int next = std::max(i - 1, 0);
        // The "New" entry is no item to choose: the nearest item before it is.
        if (!findLeaf(next)) next = selectableFrom(next, -1);
        if (next < 0) {
            _currentIndex = -1;
            _currentText.clear();
            invalidateHints();
        } else if (setCurrentIndex_internal(next)) {
            emitCurrentIndexChanged();
        }
        return;
    }
}

void ComboBox::clear() {
    // The items' actions and the submenus belong to the box, not to the menus that show them. They go later, as
    // clear() may run from one of their own signals.
    std::function<void(ComboBoxMenuNode*)> drop = [&](ComboBoxMenuNode* node) {
        for (const auto& child : node->children) {
            drop(child.get());
            if (child->action) child->action->deleteLater();
            if (child->menu) child->menu->deleteLater();
        }
    };
    drop(_rootNode.get());
    _rootNode->menu->clear();
    _rootNode->children.clear();
    _cascadingItemsCount = 0;
    _currentIndex = -1;
    _separators.clear();
    invalidateHints();
}

int ComboBox::count() const {
    return _cascading ? _cascadingItemsCount : static_cast<int>(_rootNode->children.size());
}

ComboBoxMenuNode* ComboBox::findLeaf(int index) const {
    std::vector<ComboBoxMenuNode*> stack{_rootNode.get()};
    // Depth first, children in order.
    std::function<ComboBoxMenuNode*(ComboBoxMenuNode*)> walk = [&](ComboBoxMenuNode* node) -> ComboBoxMenuNode* {
        for (const auto& child : node->children) {
            if (child->action) {
                bool ok = false;
                const int data = child->action->data().toInt(&ok);
                if (ok && data == index && child->action->data().type() != QVariant::String) return child.get();
            }
            if (ComboBoxMenuNode* found = walk(child.get())) return found;
        }
        return nullptr;
    };
    return walk(_rootNode.get());
}

QString ComboBox::pathText(const ComboBoxMenuNode* node) const {
    QStringList parts;
    for (const ComboBoxMenuNode* n = node; n && n != _rootNode.get(); n = n->parent) parts.prepend(n->text);
    return parts.join('/');
}

QString ComboBox::itemText(int index) const {
    const ComboBoxMenuNode* leaf = findLeaf(index);
    return leaf ? pathText(leaf) : QString();
}

int ComboBox::itemIndex(const QString& text) const {
    if (_cascading) return -1;
    for (int i = 0; i < static_cast<int>(_rootNode->children.size()); ++i)
        if (_rootNode->children[i]->text == text) return i;
    return -1;
}

QString ComboBox::getCurrentIndexText() const {
    if (_currentIndex == -1) return _currentText;
    const ComboBoxMenuNode* leaf = findLeaf(_currentIndex);
    return leaf ? pathText(leaf) : QString();
}

bool ComboBox::setCurrentIndex_internal(int index) {
    ComboBoxMenuNode* leaf = findLeaf(index);
    if (!leaf) return false;
    if (leaf->action->data().toString() == QLatin1String("New")) return false;
    const QString text = displayedText(pathText(leaf));
    // A row squeezed to its least still shows the whole choice.
    if (widthRuleApplies()) setMinimumWidth(shownTextWidth(text));
    bool changed = false;
    if ((index != _currentIndex && index != -1) || text != _currentText) {
        _currentIndex = index;
        _currentText = text;
        changed = true;
    }
    invalidateHints();
    return changed;
}

int ComboBox::setCurrentText_internal(const QString& text) {
    if (_cascading) return -1;
    growMaximumWidthFromText(text);
    _currentText = displayedText(text);
    const int index = itemIndex(text);
    // A row squeezed to its least still shows the whole choice.
    if (widthRuleApplies()) setMinimumWidth(shownTextWidth(text));
    int result = -1;
    if (index != _currentIndex) {
        _currentIndex = index;
        result = index;
    }
    invalidateHints();
    return result;
}

void ComboBox::setCurrentIndex(int index) {
    if (_readOnly || !_enabled) return;
    if (setCurrentIndex_internal(index)) emitCurrentIndexChanged();
}

void ComboBox::emitCurrentIndexChanged() {
    // The edit that the change makes may destroy the box, with the panel of a node that a callback destroys.
    const QPointer<ComboBox> self = this;
    Q_EMIT currentIndexChanged(_currentIndex);
    if (self) Q_EMIT currentIndexChanged(getCurrentIndexText());
}

void ComboBox::setCurrentIndex_no_emit(int index) { setCurrentIndex_internal(index); }

void ComboBox::setCurrentText(const QString& text) {
    if (setCurrentText_internal(text) == -1) return;
    emitCurrentIndexChanged();
}

void ComboBox::setCurrentText_no_emit(const QString& text) { setCurrentText_internal(text); }

void ComboBox::setItemText(int index, const QString& text) {
    if (_cascading) return;
    ComboBoxMenuNode* leaf = findLeaf(index);
    if (leaf) {
        leaf->text = text;
        if (leaf->action) leaf->action->setText(text);
        if (leaf->menu) leaf->menu->setTitle(text);
    }
    growMaximumWidthFromText(text);
    if (index != _currentIndex) return;
    // The chosen item stays the chosen one under its new text, also when an item before it has that text.
    if (leaf)
        setCurrentIndex_internal(index);
    else
        setCurrentText_internal(text);
}

void ComboBox::setItemShortcut(int index, const QKeySequence& shortcut) {
    if (ComboBoxMenuNode* leaf = findLeaf(index); leaf && leaf->action) leaf->action->setShortcut(shortcut);
}

void ComboBox::setItemIcon(int index, const QIcon& icon) {
    if (ComboBoxMenuNode* leaf = findLeaf(index); leaf && leaf->action) leaf->action->setIcon(icon);
}

void ComboBox::disableItem(int index) {
    if (ComboBoxMenuNode* leaf = findLeaf(index); leaf && leaf->action) {
        leaf->disabled = true;
        leaf->action->setEnabled(false);
    }
}

void ComboBox::enableItem(int index) {
    if (ComboBoxMenuNode* leaf = findLeaf(index); leaf && leaf->action) {
        leaf->disabled = false;
        leaf->action->setEnabled(_enabled && !_readOnly);
    }
}

void ComboBox::setReadOnly(bool readOnly) {
    _readOnly = readOnly;
    update();
}

void ComboBox::setEnabled_ombrix(bool enabled) {
    _enabled = enabled;
    update();
}

void ComboBox::setAnimation(int level) {
    _animation = level;
    update();
}

void ComboBox::setDirty(bool dirty) {
    _dirty = dirty;
    update();
}

void ComboBox::setAltered(bool altered) {
    _altered = altered;
    update();
}

void ComboBox::invalidateHints() {
    _validHints = false;
    updateGeometry();
    update();
    Q_EMIT minimumSizeChanged(_msh);
}

void ComboBox::updateLabel() { invalidateHints(); }

void ComboBox::updateHints() const {
    ensurePolished();
    _validHints = true;
    _sh = sizeForWidth(-1);
    _msh = QSize(sizeForWidth(0).width(), std::min(sizeForWidth(QWIDGETSIZE_MAX).height(), _sh.height()));
    _cachedSizePolicy = sizePolicy();
}

QSize ComboBox::minimumSizeHint() const {
    if (!_validHints || sizePolicy() != _cachedSizePolicy) updateHints();
    return _msh;
}

QSize ComboBox::sizeHint() const {
    if (!_validHints) updateHints();
    return _sh;
}

QSize ComboBox::sizeForWidth(int w) const {
    const QMargins margins = contentsMargins();
    int m = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    if (m < 1) m = 0;
    const int hExtra = kWidthMargin + m;
    const int available = (w < 0 ? 2000 : w) - hExtra - margins.left() - margins.right();
    const QRect box =
        fontMetrics().boundingRect(0, 0, std::max(available, 0), 2000, Qt::AlignLeft | Qt::AlignTop, _currentText);
    QSize size(box.width() + hExtra + margins.left() + margins.right(),
               box.height() + margins.top() + margins.bottom());
    return size.expandedTo(minimumSize());
}

QRectF ComboBox::layoutRect() const {
    QRectF r = contentsRect();
    const int m = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    if (m >= 2) r.setLeft(r.left() + m / 2);
    r.setWidth(r.right() - r.left() - 11);
    r.setHeight(r.bottom() - r.top() + 1);
    return r;
}

QColor ComboBox::textColor() const {
    if (_readOnly) return QColor(100, 100, 100);
    if (_altered) return preferenceColor(PreferenceColor::AlteredText);
    if (_enabled) return preferenceColor(PreferenceColor::Text);
    return Qt::black;
}

void ComboBox::paintEvent(QPaintEvent* /*e*/) {
    QPainter p(this);
    QColor background;
    if (_clicked || _dirty) {
        background = Qt::black;
    } else {
        switch (_animation) {
            case 1: background = preferenceColor(PreferenceColor::Interpolated); break;
            case 2: background = preferenceColor(PreferenceColor::Keyframe); break;
            case 3: background = preferenceColor(PreferenceColor::Expression); break;
            default: background = preferenceColor(PreferenceColor::Raised); break;
        }
    }
    const bool focused = hasFocus();
    const int fw = focused ? 2 : frameWidth();
    const QColor frameColor = focused ? preferenceColor(PreferenceColor::Selection) : QColor(Qt::black);
    p.fillRect(QRect(fw, fw, width() - 2 * fw, height() - 2 * fw), background);
    p.setPen(frameColor);
    p.drawRoundedRect(QRectF(0.5 * fw, 0.5 * fw, width() - 1.5 * fw, height() - 1.5 * fw), 3, 3);

    const QColor text = textColor();
    QFont f = font();
    if (_currentIndex == -1) f.setItalic(true);
    p.setFont(f);
    p.setPen(text);
    const QRect lr = layoutRect().toAlignedRect();
    // A choice longer than the room shows its start and an ellipsis rather than a cut.
    const QFontMetrics metrics(f);
    const bool fits = metrics.horizontalAdvance(_currentText) <= lr.width();
    p.drawText(lr, int(_align) | Qt::TextForceLeftToRight,
               fits ? _currentText : metrics.elidedText(_currentText, Qt::ElideRight, lr.width()));

    const QRectF r(fw, fw, width() - 2 * fw, height() - 2 * fw);
    QPainterPath arrow;
    const double x = r.x(), w = r.width(), h = r.height();
    arrow.moveTo(x + w - 9, h / 2 - 3);
    arrow.lineTo(x + w - 3, h / 2 - 3);
    arrow.lineTo(x + w - 6, h / 2 + 3);
    arrow.closeSubpath();
    p.fillPath(arrow, text);
}

void ComboBox::mousePressEvent(QMouseEvent* e) {
    _wheelDelta = 0;
    const bool plainLeft = e->buttons() == Qt::LeftButton && !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
    if (plainLeft && !_readOnly) {
        _clicked = true;
        update();
        if (_cascading) {
            std::function<void(ComboBoxMenuNode*)> enable = [&](ComboBoxMenuNode* node) {
                for (const auto& child : node->children) {
                    if (child->action) child->action->setEnabled(_enabled && !_readOnly && !child->disabled);
                    enable(child.get());
                }
            };
            enable(_rootNode.get());
        } else {
            QMenu* menu = _rootNode->menu;
            menu->clear();
            for (int i = 0; i < static_cast<int>(_rootNode->children.size()); ++i) {
                QAction* action = _rootNode->children[i]->action;
                if (!action) continue;
                // An item that its owner disabled stays greyed: the box's own state does not enable it again.
                action->setEnabled(_enabled && !_readOnly && !_rootNode->children[i]->disabled);
                menu->addAction(action);
                if (std::find(_separators.begin(), _separators.end(), i) != _separators.end()) menu->addSeparator();
                if (i == _currentIndex) menu->setActiveAction(action);
            }
        }
        // While the menu is open a script may rebuild the panel that holds the box, which takes the box and its
        // menu with it: then nothing of it is touched again, and the press goes no further.
        const QPointer<ComboBox> self = this;
        QAction* chosen = _rootNode->menu->exec(mapToGlobal(QPoint(0, height())));
        if (!self) {
            e->accept();
            return;
        }
        if (chosen) {
            if (chosen->data().toString() == QLatin1String("New") && chosen->data().type() == QVariant::String)
                Q_EMIT itemNewSelected();
            else
                setCurrentIndex(chosen->data().toInt());
            // A choice may rebuild the panel too.
            if (!self) {
                e->accept();
                return;
            }
        }
        _clicked = false;
        if (focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
        update();
    }
    QFrame::mousePressEvent(e);
}

void ComboBox::mouseReleaseEvent(QMouseEvent* e) {
    _wheelDelta = 0;
    _clicked = false;
    update();
    QFrame::mouseReleaseEvent(e);
}

void ComboBox::keyPressEvent(QKeyEvent* e) {
    if (!hasFocus()) return;
    const int n = count();
    if (e->key() == Qt::Key_Down) {
        if (n > 0) setCurrentIndex(selectableFrom((_currentIndex + 1) % n, 1));
    } else if (e->key() == Qt::Key_Up) {
        if (n > 0) setCurrentIndex(selectableFrom(_currentIndex <= 0 ? n - 1 : _currentIndex - 1, -1));
    } else {
        QFrame::keyPressEvent(e);
    }
}

void ComboBox::wheelEvent(QWheelEvent* e) {
    if (ignoreWheelEvent) {
        QFrame::wheelEvent(e);
        return;
    }
    if (!hasFocus()) return;
    _wheelDelta += e->angleDelta().y();
    if (std::abs(_wheelDelta) < 120) return;
    const int steps = _wheelDelta / 120;
    _wheelDelta -= steps * 120;
    const int n = count();
    if (n > 0) setCurrentIndex(selectableFrom(positiveModulo(_currentIndex - steps, n), steps > 0 ? -1 : 1));
}

int ComboBox::selectableFrom(int index, int direction) const {
    // The "New" entry and an item that its owner disabled are no items to choose: a step onto one goes on to the
    // next item, round the ends. With none to choose the step selects nothing.
    const int n = count();
    for (int tries = 0; tries < n; ++tries, index = positiveModulo(index + direction, n))
        if (const ComboBoxMenuNode* leaf = findLeaf(index); leaf && !leaf->disabled) return index;
    return -1;
}

void ComboBox::resizeEvent(QResizeEvent* e) {
    invalidateHints();
    QFrame::resizeEvent(e);
}

void ComboBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange ||
        e->type() == QEvent::ContentsRectChange) {
        invalidateHints();
    }
    QFrame::changeEvent(e);
}

bool ComboBox::event(QEvent* e) {
    if (e->type() == QEvent::ContentsRectChange) invalidateHints();
    return QFrame::event(e);
}

}  // namespace Ombrix
