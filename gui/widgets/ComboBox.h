#pragma once

#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace Ombrix {

/// One menu, submenu or item of a drop-down's tree.
struct ComboBoxMenuNode {
    QMenu* menu = nullptr;      ///< the root's or a submenu's menu; null for an item
    QAction* action = nullptr;  ///< an item's action, whose data is the item's index; null otherwise
    QString text;
    std::vector<std::shared_ptr<ComboBoxMenuNode>> children;
    ComboBoxMenuNode* parent = nullptr;
    bool disabled = false;  ///< an item that its owner disabled: greyed in the menu, never chosen or stepped onto
};

/// The program's drop-down selector: it paints its current text and an arrow itself and shows its items in its own
/// menu, opened at its bottom left. In cascading mode, the parts of an item's text separated by "/" make submenus.
/// It has its own enabled and read-only states and the parameter states (animation 0 none, 1 interpolated,
/// 2 keyframe, 3 expression; dirty; altered) that colour it. Main thread.
class ComboBox : public QFrame {
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);
    ~ComboBox() override;

    void setCascading(bool cascading) { _cascading = cascading; }
    bool isCascading() const { return _cascading; }

    void addItem(const QString& text, const QIcon& icon = QIcon(), const QKeySequence& shortcut = QKeySequence(),
                 const QString& toolTip = QString());
    /// Flat mode only. An index past the end appends; the items after it are renumbered.
    void insertItem(int index, const QString& text, const QIcon& icon = QIcon(),
                    const QKeySequence& shortcut = QKeySequence(), const QString& toolTip = QString());
    void addAction(QAction* action);
    /// An item "New" that emits itemNewSelected() and is never selected. Flat mode only.
    void addItemNew();
    void addSeparator();
    /// A separator after the item at `index` (flat mode).
    void insertSeparator(int index);
    void removeItem(const QString& text);
    /// Removes every item; the last text stays shown, in italic.
    void clear();

    int count() const;
    int activeIndex() const { return _currentIndex; }
    QString itemText(int index) const;
    int itemIndex(const QString& text) const;
    QString getCurrentIndexText() const;

    void setItemText(int index, const QString& text);
    /// Item edits; an index without item changes nothing.
    void setItemShortcut(int index, const QKeySequence& shortcut);
    void setItemIcon(int index, const QIcon& icon);
    void disableItem(int index);
    void enableItem(int index);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return _readOnly; }
    bool getEnabled_ombrix() const { return _enabled; }
    void setAnimation(int level);
    int getAnimation() const { return _animation; }
    void setDirty(bool dirty);
    void setAltered(bool altered);
    bool getAltered() const { return _altered; }

    void setMaximumWidthFromText(const QString& text);
    void growMaximumWidthFromText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QSize sizeForWidth(int w) const;
    QRectF layoutRect() const;
    /// The least width at which the whole of `text` shows beside the arrow.
    int shownTextWidth(const QString& text) const;
    void updateLabel();

    /// The text shown for an item's text: without "...", without mnemonics, trimmed.
    static QString displayedText(const QString& text);
    QMenu* rootMenu() const;

public Q_SLOTS:
    void setCurrentIndex(int index);
    void setCurrentIndex_no_emit(int index);
    /// Shows `text` and chooses the first item of that text, announcing the change; a text that is no item is
    /// shown with no item chosen (flat mode).
    void setCurrentText(const QString& text);
    void setCurrentText_no_emit(const QString& text);
    void setEnabled_ombrix(bool enabled);

Q_SIGNALS:
    void currentIndexChanged(int index);
    void currentIndexChanged(QString text);
    void itemNewSelected();
    void minimumSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

    /// Subclasses set this around a call that passes a wheel event on unchanged.
    bool ignoreWheelEvent = false;

private:
    void addActionPrivate(QAction* action);
    bool setCurrentIndex_internal(int index);
    int setCurrentText_internal(const QString& text);
    /// Both change signals, the second only while the box is still there.
    void emitCurrentIndexChanged();
    void createMenu();
    void invalidateHints();
    void updateHints() const;
    bool widthRuleApplies() const;
    int textWidth(const QString& text) const;
    ComboBoxMenuNode* findLeaf(int index) const;
    /// `index`, or the first item after it in `direction` (1 or -1, round the ends) that can be chosen.
    int selectableFrom(int index, int direction) const;
    QString pathText(const ComboBoxMenuNode* node) const;
    QColor textColor() const;

    bool _readOnly = false;
    bool _enabled = true;
    int _animation = 0;
    bool _clicked = false;
    bool _dirty = false;
    bool _altered = false;
    bool _cascading = false;
    int _cascadingItemsCount = 0;
    int _currentIndex = -1;
    QString _currentText;
    std::vector<int> _separators;
    std::shared_ptr<ComboBoxMenuNode> _rootNode;
    mutable QSize _sh{-1, -1}, _msh{-1, -1};
    mutable QSizePolicy _cachedSizePolicy;
    mutable bool _validHints = false;
    Qt::Alignment _align = Qt::AlignLeft | Qt::AlignVCenter;
    int _wheelDelta = 0;
};

}  // namespace Ombrix
