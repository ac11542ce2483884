#pragma once

#include <QColor>
#include <QFont>
#include <QTextEdit>
#include <memory>

#include "gui/knobs/KnobGui.h"
#include "gui/widgets/LineEdit.h"

class QFontComboBox;
class QHBoxLayout;
class QVBoxLayout;

namespace Ombrix {

class Button;
class KnobWidgetDnD;
class Label;
class SpinBox;

/// The multi-line editor of a string parameter: commits on Control+Return or when it loses the focus, once typed in.
class AnimatingTextEdit : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(int animation READ getAnimation WRITE setAnimation)
    Q_PROPERTY(bool readOnlyOmbrix READ isReadOnlyOmbrix WRITE setReadOnlyOmbrix)
    Q_PROPERTY(bool dirty READ getDirty WRITE setDirty)

public:
    AnimatingTextEdit(const KnobGuiPtr& knob, int dimension, QWidget* parent);
    ~AnimatingTextEdit() override;

    int getAnimation() const { return _animation; }
    void setAnimation(int animation);
    bool isReadOnlyOmbrix() const { return _readOnly; }
    /// Read-only with the read-only look.
    void setReadOnlyOmbrix(bool readOnly);
    bool getDirty() const { return _dirty; }
    void setDirty(bool dirty);

Q_SIGNALS:
    void editingFinished();

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    /// Pasted and dropped texts come in as plain text: the value keeps the user's text alone.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    /// A drag of the selection is the only one while it runs, and its press ends with it (moveWithoutNestedDrags()).
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void refreshStyle();

    int _animation = 0;
    bool _readOnly = false;
    bool _changed = false;
    bool _dirty = false;
    bool _inMouseMove = false;
    std::shared_ptr<KnobWidgetDnD> _dnd;
};

/// The one-line editor of a string parameter.
class KnobLineEdit : public LineEdit {
public:
    KnobLineEdit(const KnobGuiPtr& knob, int dimension, QWidget* parent);
    ~KnobLineEdit() override;

protected:
    bool event(QEvent* e) override;

private:
    std::shared_ptr<KnobWidgetDnD> _dnd;
};

/// The widget of a string parameter: a line, a text area (with a format bar for rich text, read-only for the
/// program's HTML), or the row's label itself. Edits commit when editing finishes, as one value command. While
/// the user has typed and not committed yet, a value set from outside leaves the editor's text alone.
///
/// A rich-text value keeps its format in tags around the user's text, which project files and the node graph read:
/// "<i>" "<b>" `<font size="S" color="#rrggbb" face="F">` [the program's "<Ombrix>" block] text "</font>" "</b>"
/// "</i>". The static operations read and write that form.
class KnobGuiString : public KnobGui {
    Q_OBJECT

public:
    KnobGuiString(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiString() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldAddStretch() const override { return false; }
    bool isLabelOnSameColumn() const override;
    std::string getDescriptionLabel() const override;
    void updateGUI(int dimension) override;
    void reflectModificationsState() override;

    KnobLineEdit* lineEdit() const { return _lineEdit; }
    AnimatingTextEdit* textEdit() const { return _textEdit; }
    Label* valueLabel() const { return _valueLabel; }

    /// The stored form of `text` with the widget's format, keeping the private block of the current value.
    QString addHtmlTags(QString text) const;
    /// Reads the format from the value once. A value without a font opener is left as it is: its first edit here
    /// writes the opener.
    void restoreTextInfoFromString();

public Q_SLOTS:
    static QString makeFontTag(const QString& family, int fontSize, const QColor& color);
    static QString decorateTextWithFontTag(const QString& family, int fontSize, const QColor& color,
                                           const QString& text);
    static QString removeOmbrixHtmlTag(QString text);
    static QString getOmbrixHtmlTagContent(QString text);
    static QString removeAutoAddedHtmlTags(QString text, bool removeOmbrixTag = true);
    static void parseFont(const QString& s, QFont* f, QColor* color);
    static void findReplaceColorName(QString& text, const QColor& color);

    void updateFontColorIcon(const QColor& color);
    void onLineChanged();
    void onTextChanged();
    void onCurrentFontChanged(const QFont& font);
    void onFontSizeChanged(double size);
    void boldChanged(bool toggled);
    void italicChanged(bool toggled);
    void colorFontButtonClicked();

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    QString currentValue() const;
    /// The current value inside a font tag: a value that has none gets one with the current face, size and colour.
    QString currentValueInFontTag() const;
    void commit(const QString& newValue);
    void buildFormatBar();
    /// Makes the text area read-only or editable, and its format bar with it.
    void setTextAreaReadOnly(bool readOnly);

    KnobLineEdit* _lineEdit = nullptr;
    Label* _valueLabel = nullptr;
    QWidget* _container = nullptr;
    QVBoxLayout* _containerLayout = nullptr;
    AnimatingTextEdit* _textEdit = nullptr;
    QWidget* _formatBar = nullptr;
    QHBoxLayout* _formatBarLayout = nullptr;
    QFontComboBox* _faceBox = nullptr;
    Button* _boldButton = nullptr;
    Button* _italicButton = nullptr;
    SpinBox* _sizeBox = nullptr;
    Button* _colorButton = nullptr;
    int _fontSize = 0;
    bool _boldActivated = false;
    bool _italicActivated = false;
    QColor _fontColor;
    QString _fontFamily;
    std::weak_ptr<KnobString> _knob;
};

}  // namespace Ombrix
