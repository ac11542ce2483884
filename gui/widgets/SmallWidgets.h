#pragma once

#include <QColor>
#include <QEvent>
#include <QFrame>
#include <memory>

#include "gui/GuiFwd.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"

class QBoxLayout;
class QDialog;

namespace Ombrix {

class KnobWidgetDnD;
class SpinBox;

/// A check box painted by its parameter's animation level (0 none, 1 interpolated, 2 keyframe, 3 expression).
/// A read-only box ignores clicks and Space. Main thread.
class AnimatedCheckBox : public QFrame {
    Q_OBJECT

public:
    explicit AnimatedCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setAnimation(int level);
    int getAnimation() const { return _animation; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return _readOnly; }
    void setDirty(bool dirty);
    /// Emits toggled(), also when the state is unchanged; never clicked().
    void setChecked(bool checked);
    bool isChecked() const { return _checked; }
    /// The fill at animation level 0.
    virtual void getBackgroundColor(double* r, double* g, double* b) const;

Q_SIGNALS:
    void toggled(bool checked);
    /// Only for a toggle by the user.
    void clicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int _animation = 0;
    bool _readOnly = false;
    bool _dirty = false;
    bool _checked = false;
};

/// A text label that toggles on a plain left click and carries style states for the style sheet.
class ClickableLabel : public Label {
    Q_OBJECT
    Q_PROPERTY(bool dirty READ getDirty WRITE setDirty)
    Q_PROPERTY(int animation READ getAnimation WRITE setAnimation)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool sunkenStyle READ getSunken WRITE setSunken)

public:
    ClickableLabel(const QString& text, QWidget* parent = nullptr);
    ClickableLabel(const QPixmap& pixmap, QWidget* parent = nullptr);

    /// Sets the text, in black while disabled, in bold when set so.
    void setText_overload(const QString& text);
    /// Shows at the next setText_overload().
    void setBold(bool bold) { _bold = bold; }
    bool canAlter() const override { return !_bold; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return _readOnly; }
    void setAnimation(int level);
    int getAnimation() const { return _animation; }
    void setDirty(bool dirty);
    bool getDirty() const { return _dirty; }
    void setSunken(bool sunken);
    bool getSunken() const { return _sunken; }

Q_SIGNALS:
    void clicked(bool toggled);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool _toggled = false;
    bool _bold = false;
    bool _dirty = false;
    bool _readOnly = false;
    int _animation = 0;
    bool _sunken = false;
    /// The text without the disabled colour, restored when the label is enabled again.
    QString _plainText;
};

/// The label of a parameter's row: it gives the row the parameter's right-click menu, and Control-dragging it
/// links the parameter to another.
class KnobClickableLabel : public ClickableLabel {
    Q_OBJECT

public:
    KnobClickableLabel(const QPixmap& pixmap, const KnobGuiPtr& knob, QWidget* parent = nullptr);
    KnobClickableLabel(const QString& text, const KnobGuiPtr& knob, QWidget* parent = nullptr);
    ~KnobClickableLabel() override;

protected:
    bool event(QEvent* e) override;

private:
    std::shared_ptr<KnobWidgetDnD> _dnd;
};

/// The fold arrow of a group parameter; any press toggles it. No arrow until the first setChecked().
class GroupBoxLabel : public Label {
    Q_OBJECT

public:
    explicit GroupBoxLabel(QWidget* parent = nullptr);
    bool isChecked() const { return _checked; }

public Q_SLOTS:
    void setChecked(bool checked);

Q_SIGNALS:
    void checked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool _checked = false;
};

/// A frame with a coloured, rounded border.
class ColoredFrame : public QFrame {
    Q_OBJECT

public:
    explicit ColoredFrame(QWidget* parent = nullptr);
    /// The colour of the border: black until one is set.
    QColor getFrameColor() const { return _color; }

public Q_SLOTS:
    void setFrameColor(const QColor& color);

private:
    QColor _color = Qt::black;
};

/// The viewer's channel selector: its outline tells which single channel is shown (luminance, RGB, red, green,
/// blue, alpha), and vanishes for RGB.
class ChannelsComboBox : public ComboBox {
    Q_OBJECT

public:
    explicit ChannelsComboBox(QWidget* parent = nullptr) : ComboBox(parent) {}
    /// The outline's colour for an active index; invalid for none.
    static QColor outlineColor(int activeIndex);

protected:
    void paintEvent(QPaintEvent* e) override;
};

/// The press handled by the program's widgets: the left button alone, without Alt or Meta.
bool isPlainLeftPress(const QMouseEvent* e);
/// The keys of a small dialog: Return or Enter accepts it and Escape rejects it, whatever has the focus. False for
/// any other key, which the dialog handles as usual.
bool acceptOrRejectOnKey(QDialog* dialog, const QKeyEvent* e);
/// Whether an event of `type` is the user's input: the mouse, the wheel, a key, a tablet, a touch or a request for a
/// context menu.
bool isUserInputEvent(QEvent::Type type);
/// The text for a button, tab or menu entry that shows `label` as written: those read a lone "&" as the mark of a
/// shortcut letter, and drop it.
QString withLiteralAmpersands(const QString& label);

/// The fields that open a panel's keyframe bar: its label, then the current keyframe and the keyframe count of the
/// selection with "of" between them, both read-only and disabled until a selection fills them.
struct KeyframeFields {
    ClickableLabel* label = nullptr;
    SpinBox* current = nullptr;
    ClickableLabel* of = nullptr;
    SpinBox* count = nullptr;
};
/// Adds those fields to `bar`, with the tool tips of the two numbers.
KeyframeFields addKeyframeFields(QBoxLayout* bar, const QString& label, const QString& currentTip,
                                 const QString& countTip);

}  // namespace Ombrix
