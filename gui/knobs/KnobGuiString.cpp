#include "gui/knobs/KnobGuiString.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "engine/base/text/PlainText.h"
#include "engine/knobs/types/KnobString.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/Repolish.h"
#include "gui/widgets/SpinBox.h"
#include "gui/widgets/TextDrags.h"

namespace Ombrix {

namespace {

const QString kSizeKey = QStringLiteral("<font size=\"");
const QString kColorKey = QStringLiteral("color=\"");
const QString kFaceKey = QStringLiteral("face=\"");
const QString kOpenerEnd = QStringLiteral("\">");
const QString kFontCloser = QStringLiteral("</font>");
const QString kPrivateOpener = QStringLiteral("<Ombrix>");
const QString kPrivateCloser = QStringLiteral("</Ombrix>");

QString digitsAt(const QString& text, int from) {
    QString digits;
    for (int i = from; i < text.size() && text.at(i).isDigit(); ++i) digits.append(text.at(i));
    return digits;
}

/// The attribute value after `key`, searched from `from`, up to the next double quote; `end` receives its end.
QString attributeAfter(const QString& text, const QString& key, int from, int* end = nullptr) {
    const int at = text.indexOf(key, from);
    if (at < 0) return QString();
    const int start = at + key.size();
    int stop = text.indexOf(QLatin1Char('"'), start);
    if (stop < 0) stop = text.size();
    if (end) *end = stop;
    return text.mid(start, stop - start);
}

bool standsAt(const QString& text, int position, const QString& tag) {
    return text.mid(position, tag.size()) == tag;
}

/// Where the font opener that the format bar writes stands in a rich-text value: at its start, behind only the italic
/// and bold openers written around it; -1 for a value without one (a script's, or one never edited here), whose font
/// tags, wherever they stand, are all the user's.
int ownFontOpener(const QString& value) {
    int at = 0;
    if (standsAt(value, at, QStringLiteral("<i>"))) at += 3;
    if (standsAt(value, at, QStringLiteral("<b>"))) at += 3;
    return standsAt(value, at, kSizeKey) ? at : -1;
}

/// Takes away the pair of tags `open` and `close` around the font tag of a rich-text value, when it has them.
void unwrapFontTag(QString& value, const QString& open, const QString& close) {
    const int font = value.indexOf(kSizeKey);
    const int opener = font < 0 ? -1 : value.lastIndexOf(open, font);
    const int closer = value.lastIndexOf(close);
    if (opener >= 0 && closer > opener) {
        value.remove(closer, close.size());
        value.remove(opener, open.size());
    }
}

/// The format bar's font box: like the parameters' own controls, it takes the wheel only while the user is in it,
/// and leaves it to the panel otherwise, which scrolls instead of giving the text another font.
class FontBox : public QFontComboBox {
public:
    using QFontComboBox::QFontComboBox;

protected:
    void wheelEvent(QWheelEvent* e) override {
        if (!hasFocus()) {
            e->ignore();
            return;
        }
        QFontComboBox::wheelEvent(e);
    }
};

QIcon squareIcon(const QColor& color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    return QIcon(pixmap);
}

}  // namespace

// Editors

AnimatingTextEdit::AnimatingTextEdit(const KnobGuiPtr& knob, int dimension, QWidget* parent)
    : QTextEdit(parent) {
    // Made in the body, where `_dnd` is already empty: what it sets on the field sends events, which read it.
    _dnd = KnobWidgetDnD::create(knob, dimension, this);
    setTabStopDistance(20);
    // Lines break between words only: breaking a word wider than the area anywhere costs the layout a time that grows
    // with the square of its length, and a long value without a blank (a list of paths, encoded data) would hold the
    // window for minutes at each refresh. Such a word runs on past the edge, within reach of the scroll bar.
    setWordWrapMode(QTextOption::WordWrap);
}

AnimatingTextEdit::~AnimatingTextEdit() = default;

void AnimatingTextEdit::refreshStyle() {
    Ombrix::repolish(this);
}

void AnimatingTextEdit::setAnimation(int animation) {
    if (_animation == animation) return;
    _animation = animation;
    refreshStyle();
}

void AnimatingTextEdit::setReadOnlyOmbrix(bool readOnly) {
    QTextEdit::setReadOnly(readOnly);
    if (_readOnly == readOnly) return;
    _readOnly = readOnly;
    refreshStyle();
}

void AnimatingTextEdit::setDirty(bool dirty) {
    if (_dirty == dirty) return;
    _dirty = dirty;
    refreshStyle();
}

bool AnimatingTextEdit::event(QEvent* e) {
    if (_dnd && _dnd->handleEvent(e)) return true;
    const bool handled = QTextEdit::event(e);
    // A text that cannot be edited keeps the typing an editable one takes, as a read-only field does.
    if (e->type() == QEvent::ShortcutOverride && isReadOnly() && isTyping(static_cast<QKeyEvent*>(e), e->type())) {
        e->accept();
    }
    return handled;
}

bool AnimatingTextEdit::viewportEvent(QEvent* e) {
    // The viewport gets the pointer and the drags; the focus, the keys and the hover come to the edit itself.
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (_dnd && _dnd->handleEvent(e)) return true;
            break;
        default:
            break;
    }
    return QTextEdit::viewportEvent(e);
}

void AnimatingTextEdit::mouseMoveEvent(QMouseEvent* e) {
    moveWithoutNestedDrags(this, &_inMouseMove, e, [this](QMouseEvent* move) { QTextEdit::mouseMoveEvent(move); },
                           [this](QMouseEvent* release) { QTextEdit::mouseReleaseEvent(release); });
}

void AnimatingTextEdit::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers held =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (e->key() == Qt::Key_Return && held == Qt::ControlModifier && _changed) {
        _changed = false;
        Q_EMIT editingFinished();
    }
    _changed = true;
    QTextEdit::keyPressEvent(e);
    if (isReadOnly() && isTyping(e, e->type())) e->accept();
}

void AnimatingTextEdit::focusOutEvent(QFocusEvent* e) {
    if (_changed) {
        _changed = false;
        Q_EMIT editingFinished();
    }
    QTextEdit::focusOutEvent(e);
}

void AnimatingTextEdit::paintEvent(QPaintEvent* e) {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, QColor(200, 200, 200));
    setPalette(p);
    QTextEdit::paintEvent(e);
}

bool AnimatingTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasText() || source->hasUrls());
}

void AnimatingTextEdit::insertFromMimeData(const QMimeData* source) {
    // The value holds the area's plain text (a rich text keeps its format in tags around it): a rich snippet's look
    // would be lost on the commit, and its images, which read their files, would leave object characters in it.
    if (!source) return;
    if (source->hasText()) {
        insertPlainText(source->text());
    } else if (source->hasUrls()) {
        QStringList names;
        for (const QUrl& url : source->urls()) names << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        insertPlainText(names.join(QLatin1Char('\n')));
    } else {
        return;
    }
    // Text that came without a key (pasted with the middle button, dropped) is typing all the same: it is committed on
    // leaving, or, dropped onto an area that the user is not in, once the drop is over.
    _changed = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!_changed || hasFocus()) return;
            _changed = false;
            Q_EMIT editingFinished();
        },
        Qt::QueuedConnection);
}

KnobLineEdit::KnobLineEdit(const KnobGuiPtr& knob, int dimension, QWidget* parent)
    : LineEdit(parent) {
    // Made in the body, where `_dnd` is already empty: what it sets on the field sends events, which read it.
    _dnd = KnobWidgetDnD::create(knob, dimension, this);
}

KnobLineEdit::~KnobLineEdit() = default;

bool KnobLineEdit::event(QEvent* e) {
    return (_dnd && _dnd->handleEvent(e)) || LineEdit::event(e);
}

// The stored form of rich text

QString KnobGuiString::makeFontTag(const QString& family, int fontSize, const QColor& color) {
    return QStringLiteral("<font size=\"%1\" color=\"%2\" face=\"%3\">")
        .arg(fontSize)
        .arg(color.name())
        .arg(family);
}

QString KnobGuiString::decorateTextWithFontTag(const QString& family, int fontSize, const QColor& color,
                                               const QString& text) {
    return makeFontTag(family, fontSize, color) + text + kFontCloser;
}

QString KnobGuiString::removeOmbrixHtmlTag(QString text) {
    const int start = text.indexOf(kPrivateOpener);
    if (start < 0) return text;
    const int end = text.indexOf(kPrivateCloser, start);
    if (end < 0) return text;
    text.remove(start, end + kPrivateCloser.size() - start);
    return text;
}

QString KnobGuiString::getOmbrixHtmlTagContent(QString text) {
    text = removeAutoAddedHtmlTags(text, false);
    const int start = text.indexOf(kPrivateOpener);
    if (start < 0) return text;
    const int end = text.indexOf(kPrivateCloser, start);
    if (end < 0) return text;
    text.remove(end, kPrivateCloser.size());
    text.remove(start, kPrivateOpener.size());
    return text;
}

QString KnobGuiString::removeAutoAddedHtmlTags(QString text, bool removeOmbrixTag) {
    const auto stripPair = [&text](const QString& opener, const QString& closer) {
        const int font = text.indexOf(kSizeKey);
        const int at = font < 0 ? text.lastIndexOf(opener) : text.lastIndexOf(opener, font - 1);
        if (at < 0 || (font >= 0 && at >= font)) return;
        text.remove(at, opener.size());
        const int close = text.lastIndexOf(closer);
        if (close >= 0) text.remove(close, closer.size());
    };
    const bool hadFont = text.indexOf(kSizeKey) >= 0;
    stripPair(QStringLiteral("<b>"), QStringLiteral("</b>"));
    stripPair(QStringLiteral("<i>"), QStringLiteral("</i>"));
    if (hadFont) {
        const int font = text.indexOf(kSizeKey);
        const int end = font < 0 ? -1 : text.indexOf(kOpenerEnd, font);
        if (end >= 0) text.remove(font, end + kOpenerEnd.size() - font);
    }
    const int closer = text.lastIndexOf(kFontCloser);
    if (closer >= 0) text.remove(closer, kFontCloser.size());
    if (removeOmbrixTag) text = removeOmbrixHtmlTag(text);
    return text;
}

void KnobGuiString::parseFont(const QString& s, QFont* f, QColor* color) {
    const int at = s.indexOf(kSizeKey);
    if (at >= 0) {
        const QString size = digitsAt(s, at + kSizeKey.size());
        const QString face = attributeAfter(s, kFaceKey, at + kSizeKey.size());
        if (!size.isEmpty()) f->setPointSize(size.toInt());
        if (!face.isEmpty()) f->setFamily(face);
    }
    if (s.contains(QStringLiteral("<b>"))) f->setWeight(75);
    if (s.contains(QStringLiteral("<i>"))) f->setStyle(QFont::StyleItalic);
    if (s.indexOf(kColorKey) >= 0) {
        QColor parsed;
        parsed.setNamedColor(attributeAfter(s, kColorKey, 0));
        *color = parsed;
    }
}

void KnobGuiString::findReplaceColorName(QString& text, const QColor& color) {
    const int at = text.indexOf(kSizeKey);
    if (at < 0) return;
    const int openerEnd = text.indexOf(kOpenerEnd, at);
    const int key = text.indexOf(kColorKey, at);
    if (key >= 0 && (openerEnd < 0 || key < openerEnd)) {
        const int start = key + kColorKey.size();
        const int stop = text.indexOf(QLatin1Char('"'), start);
        text.replace(start, (stop < 0 ? text.size() : stop) - start, color.name());
        return;
    }
    // No colour attribute: one goes behind the size's closing quote, so that the order stays size, colour, face.
    const int sizeEnd = text.indexOf(QLatin1Char('"'), at + kSizeKey.size());
    if (sizeEnd < 0) return;
    text.insert(sizeEnd + 1, QStringLiteral(" ") + kColorKey + color.name() + QStringLiteral("\""));
}

QString KnobGuiString::addHtmlTags(QString text) const {
    text = decorateTextWithFontTag(_fontFamily, _fontSize, _fontColor, text);
    if (_boldActivated) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
    if (_italicActivated) text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
    if (_knob.lock()) {
        const QString old = currentValue();
        const int start = old.indexOf(kPrivateOpener);
        if (start >= 0) {
            const int end = old.indexOf(kPrivateCloser, start);
            if (end >= 0) {
                const QString content = old.mid(start + kPrivateOpener.size(), end - start - kPrivateOpener.size());
                const int font = text.indexOf(kSizeKey);
                const int openerEnd = font < 0 ? -1 : text.indexOf(kOpenerEnd, font);
                if (openerEnd >= 0) {
                    text.insert(openerEnd + kOpenerEnd.size(), kPrivateOpener + content + kPrivateCloser);
                }
            }
        }
    }
    return text;
}

void KnobGuiString::restoreTextInfoFromString() {
    const auto knob = _knob.lock();
    if (!knob) return;
    QString text = currentValue();
    bool found = false;
    if (!text.isEmpty()) {
        const int at = ownFontOpener(text);
        if (at >= 0) {
            found = true;
            // The bar's own italic and bold tags are the ones in front of its font opener.
            _italicActivated = standsAt(text, 0, QStringLiteral("<i>"));
            _boldActivated = at >= 3 && standsAt(text, at - 3, QStringLiteral("<b>"));
            const QString size = digitsAt(text, at + kSizeKey.size());
            int colorEnd = at + kSizeKey.size() + size.size();
            const QString color = attributeAfter(text, kColorKey, colorEnd, &colorEnd);
            const QString face = attributeAfter(text, kFaceKey, colorEnd);
            _fontFamily = face;
            if (_faceBox) _faceBox->setCurrentFont(QFont(face));
            _fontSize = size.toInt();
            if (_sizeBox) _sizeBox->setValue(_fontSize);
            _fontColor.setNamedColor(color);
            if (!_fontColor.isValid()) _fontColor = Qt::black;
        }
    }
    if (!found) {
        _fontSize = _sizeBox ? static_cast<int>(_sizeBox->value()) : 6;
        _fontColor = Qt::black;
        _fontFamily = _faceBox ? _faceBox->currentFont().family() : QApplication::font().family();
        _boldActivated = false;
        _italicActivated = false;
        // The value is left as it is: opening a panel changes no parameter (a node's label would be drawn in
        // another font, and the project would be saved different). The first edit writes the tags.
    }
    if (_italicButton) {
        _italicButton->setChecked(_italicActivated);
        _italicButton->setDown(_italicActivated);
    }
    if (_boldButton) {
        _boldButton->setChecked(_boldActivated);
        _boldButton->setDown(_boldActivated);
    }
    updateFontColorIcon(_fontColor);
}

void KnobGuiString::updateFontColorIcon(const QColor& color) {
    if (_colorButton) _colorButton->setIcon(squareIcon(color, 18));
}

QString KnobGuiString::currentValueInFontTag() const {
    const QString value = currentValue();
    if (ownFontOpener(value) >= 0) return value;
    return makeFontTag(_fontFamily, _fontSize, _fontColor) + value + kFontCloser;
}

void KnobGuiString::onCurrentFontChanged(const QFont& font) {
    if (!_knob.lock()) return;
    _fontFamily = font.family();
    QString value = currentValue();
    const int at = ownFontOpener(value);
    if (at < 0) {
        value = makeFontTag(_fontFamily, _fontSize, _fontColor) + value + kFontCloser;
    } else {
        // The face attribute of the opener; an opener without one gets it last, behind its other attributes. The
        // user's text after the opener is never searched.
        const int openerEnd = value.indexOf(kOpenerEnd, at);
        const int key = value.indexOf(kFaceKey, at);
        if (key >= 0 && (openerEnd < 0 || key < openerEnd)) {
            const int start = key + kFaceKey.size();
            const int stop = value.indexOf(QLatin1Char('"'), start);
            value.replace(start, (stop < 0 ? value.size() : stop) - start, _fontFamily);
        } else if (openerEnd >= 0) {
            value.insert(openerEnd + 1, QStringLiteral(" ") + kFaceKey + _fontFamily + QStringLiteral("\""));
        }
    }
    commit(value);
}

void KnobGuiString::onFontSizeChanged(double size) {
    if (!_knob.lock()) return;
    QString value = currentValueInFontTag();
    const int at = ownFontOpener(value) + kSizeKey.size();
    value.replace(at, digitsAt(value, at).size(), QString::number(size, 'g', 6));
    _fontSize = static_cast<int>(size);
    commit(value);
}

void KnobGuiString::boldChanged(bool toggled) {
    if (!_knob.lock()) return;
    QString value = currentValueInFontTag();
    if (toggled) {
        const int font = value.indexOf(kSizeKey);
        const int closer = value.lastIndexOf(kFontCloser);
        if (font >= 0 && closer >= 0) {
            value.insert(closer + kFontCloser.size(), QStringLiteral("</b>"));
            value.insert(font, QStringLiteral("<b>"));
        }
    } else {
        unwrapFontTag(value, QStringLiteral("<b>"), QStringLiteral("</b>"));
    }
    _boldActivated = toggled;
    commit(value);
}

void KnobGuiString::italicChanged(bool toggled) {
    if (!_knob.lock()) return;
    QString value = currentValueInFontTag();
    const int font = value.indexOf(kSizeKey);
    if (toggled) {
        if (font >= 0) {
            const int bold = value.lastIndexOf(QStringLiteral("<b>"), font);
            value.insert(bold >= 0 ? bold : font, QStringLiteral("<i>"));
            value.append(QStringLiteral("</i>"));
        }
    } else {
        unwrapFontTag(value, QStringLiteral("<i>"), QStringLiteral("</i>"));
    }
    _italicActivated = toggled;
    commit(value);
}

void KnobGuiString::colorFontButtonClicked() {
    // While the dialog waits, a script or a quit may rebuild the panel or take it away, the text area and the dialog
    // with it: this widget stays until the dialog has returned, and then sets nothing.
    const KnobGuiPtr alive = shared_from_this();
    const QPointer<QColorDialog> dialog = new QColorDialog(_textEdit);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setCurrentColor(_fontColor);
    connect(dialog.data(), &QColorDialog::currentColorChanged, this, &KnobGuiString::updateFontColorIcon);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return;
    const QColor picked = dialog->currentColor();
    delete dialog.data();
    if (accepted && !isGuiRemoved() && _knob.lock()) {
        _fontColor = picked;
        QString value = currentValueInFontTag();
        findReplaceColorName(value, _fontColor);
        commit(value);
    }
    updateFontColorIcon(_fontColor);
}

// The widget

KnobGuiString::KnobGuiString(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobString>(knob)) {}

KnobGuiString::~KnobGuiString() = default;

KnobGui* KnobGuiString::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiString(knob, container);
}

KnobIPtr KnobGuiString::getKnob() const { return _knob.lock(); }

QString KnobGuiString::currentValue() const {
    const auto knob = _knob.lock();
    return knob ? QString::fromStdString(knob->getValue(0, ViewSpec::current())) : QString();
}

void KnobGuiString::commit(const QString& newValue) {
    const auto knob = _knob.lock();
    if (!knob) return;
    // What was typed is handed over: from now on the editor shows the value again, this command's first.
    if (_textEdit) _textEdit->document()->setModified(false);
    if (_lineEdit) _lineEdit->setModified(false);
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    pushUndoCommand(new KnobUndoCommand<std::string>(self, knob->getValue(0, ViewSpec::current()),
                                                     newValue.toStdString(), 0, true));
}

bool KnobGuiString::isLabelOnSameColumn() const {
    const auto knob = _knob.lock();
    return knob && knob->isLabel();
}

std::string KnobGuiString::getDescriptionLabel() const {
    const auto knob = _knob.lock();
    if (!knob) return std::string();
    if (knob->isLabel()) return knob->getValue(0, ViewSpec::current());
    return knob->getLabel();
}

void KnobGuiString::createWidget(QHBoxLayout* layout) {
    const auto knob = _knob.lock();
    if (!knob) return;
    QWidget* parent = layout->parentWidget();
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    if (knob->isMultiLine()) {
        _container = new QWidget(parent);
        _containerLayout = new QVBoxLayout(_container);
        _containerLayout->setContentsMargins(0, 0, 0, 0);
        _containerLayout->setSpacing(0);
        _textEdit = new AnimatingTextEdit(self, 0, _container);
        _textEdit->setAcceptRichText(knob->usesRichText());
        _containerLayout->addWidget(_textEdit);
        connect(_textEdit, &AnimatingTextEdit::editingFinished, this, &KnobGuiString::onTextChanged);
        _textEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        enableRightClickMenu(_textEdit, 0);
        if (knob->isCustomHtmlText()) _textEdit->setReadOnlyOmbrix(true);
        if (knob->usesRichText()) buildFormatBar();
        layout->addWidget(_container);
    } else if (knob->isLabel()) {
        if (!knob->getIconLabel(false).empty()) {
            _valueLabel = new Label(parent);
            if (hasToolTip()) _valueLabel->setToolTip(toolTip());
            layout->addWidget(_valueLabel);
        }
    } else {
        _lineEdit = new KnobLineEdit(self, 0, parent);
        if (hasToolTip()) _lineEdit->setToolTip(toolTip());
        _lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(_lineEdit);
        connect(_lineEdit, &QLineEdit::editingFinished, this, &KnobGuiString::onLineChanged);
        // A dropped file's path is an edit of the field, as typing it and leaving would be.
        connect(_lineEdit, &LineEdit::textDropped, this, [this] {
            if (!_lineEdit) return;
            if (!_lineEdit->isEnabled() || _lineEdit->isReadOnly()) {
                updateGUI(0);  // the field shows the value that it cannot change
                return;
            }
            _lineEdit->setModified(true);
            onLineChanged();
        });
        if (knob->isCustom()) _lineEdit->setReadOnly_NoFocusRect(true);
        enableRightClickMenu(_lineEdit, 0);
    }
}

void KnobGuiString::buildFormatBar() {
    _formatBar = new QWidget(_container);
    _formatBarLayout = new QHBoxLayout(_formatBar);
    _formatBarLayout->setContentsMargins(0, 0, 0, 0);
    _formatBarLayout->setSpacing(8);
    _faceBox = new FontBox(_formatBar);
    _faceBox->setFocusPolicy(Qt::StrongFocus);  // a wheel over it gives it no focus either
    _faceBox->setCurrentFont(QApplication::font());
    // The box gives way in a narrow panel: it is as wide as a short name, and grows with the room left beside it.
    _faceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
    _faceBox->setMinimumContentsLength(6);
    _faceBox->setSizePolicy(QSizePolicy::Expanding, _faceBox->sizePolicy().verticalPolicy());
    _faceBox->setToolTip(QCoreApplication::translate("KnobGuiString", "Font."));
    _formatBarLayout->addWidget(_faceBox);
    _sizeBox = new SpinBox(_formatBar, SpinBox::eSpinBoxTypeInt);
    _sizeBox->setMinimum(1);
    _sizeBox->setMaximum(100);
    _sizeBox->setValue(6);
    connect(_sizeBox, &SpinBox::valueChanged, this, &KnobGuiString::onFontSizeChanged);
    _sizeBox->setToolTip(QCoreApplication::translate("KnobGuiString", "Font size."));
    _formatBarLayout->addWidget(_sizeBox);
    const auto makeToggle = [this](const QString& on, const QString& off, const QString& tip, const QString& text) {
        QIcon icon;
        icon.addPixmap(QPixmap(on), QIcon::Normal, QIcon::On);
        icon.addPixmap(QPixmap(off), QIcon::Normal, QIcon::Off);
        auto* button = new Button(icon, icon.isNull() ? text : QString(), _formatBar);
        button->setIconSize(QSize(18, 18));
        button->setCheckable(true);
        button->setToolTip(tip);
        button->setMaximumSize(18, 18);
        _formatBarLayout->addWidget(button);
        return button;
    };
    _boldButton = makeToggle(":/Resources/Images/bold_checked.png", ":/Resources/Images/bold_unchecked.png",
                             QCoreApplication::translate("KnobGuiString", "Bold."), QStringLiteral("B"));
    connect(_boldButton, &QAbstractButton::clicked, this, &KnobGuiString::boldChanged);
    _italicButton = makeToggle(":/Resources/Images/italic_checked.png", ":/Resources/Images/italic_unchecked.png",
                               QCoreApplication::translate("KnobGuiString", "Italic."), QStringLiteral("I"));
    connect(_italicButton, &QAbstractButton::clicked, this, &KnobGuiString::italicChanged);
    _colorButton = new Button(squareIcon(Qt::black, 15), QString(), _formatBar);
    _colorButton->setIconSize(QSize(18, 18));
    _colorButton->setToolTip(QCoreApplication::translate("KnobGuiString", "Font color."));
    _colorButton->setMaximumSize(18, 18);
    connect(_colorButton, &QAbstractButton::clicked, this, &KnobGuiString::colorFontButtonClicked);
    _formatBarLayout->addWidget(_colorButton);
    _formatBarLayout->addStretch();
    _containerLayout->addWidget(_formatBar);
    restoreTextInfoFromString();
    connect(_faceBox, &QFontComboBox::currentFontChanged, this, &KnobGuiString::onCurrentFontChanged);
    // A narrow box shows the start of the face's name, not its end.
    const auto showStart = [box = _faceBox] {
        if (box->lineEdit() && !box->lineEdit()->hasFocus()) box->lineEdit()->setCursorPosition(0);
    };
    connect(_faceBox, &QComboBox::currentTextChanged, this, showStart);
    showStart();
}

void KnobGuiString::removeSpecificGui() {
    if (_lineEdit) _lineEdit->deleteLater();
    if (_container) _container->deleteLater();
    // A label's text beside its icon goes too, from a row that another parameter keeps.
    if (_valueLabel) _valueLabel->deleteLater();
    _lineEdit = nullptr;
    _container = nullptr;
    _textEdit = nullptr;
    _valueLabel = nullptr;
    // The format bar goes with the container.
    _formatBar = nullptr;
    _formatBarLayout = nullptr;
    _faceBox = nullptr;
    _boldButton = nullptr;
    _italicButton = nullptr;
    _sizeBox = nullptr;
    _colorButton = nullptr;
}

void KnobGuiString::onLineChanged() {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit || !_lineEdit->isEnabled() || _lineEdit->isReadOnly()) return;
    // Only what the user typed or dropped is an edit: a click in the field and out of it sets nothing, not even a
    // value that the field shows otherwise than it is stored (bytes that are no UTF-8 text).
    if (!_lineEdit->isModified()) return;
    const std::string text = _lineEdit->text().toStdString();
    if (text == knob->getValue(0, ViewSpec::current())) {
        _lineEdit->setModified(false);
        return;
    }
    commit(_lineEdit->text());
}

void KnobGuiString::onTextChanged() {
    const auto knob = _knob.lock();
    // A text area that cannot be edited (the program's HTML, a disabled parameter, an expression's text) commits
    // nothing, whatever keys moved or copied in it: the HTML would come back as its plain text.
    if (!knob || !_textEdit || !_textEdit->isEnabled() || _textEdit->isReadOnly()) return;
    // Keys that only moved the cursor or selected change no text: a rich text never edited here stays without the
    // format's tags, which a commit would write.
    if (!_textEdit->document()->isModified()) return;
    QString text = _textEdit->document()->toPlainText();
    if (knob->usesRichText()) text = addHtmlTags(text);
    // Typing that ends where it began (a letter typed and taken back) changes nothing, and makes no undo step.
    if (text == currentValue()) {
        _textEdit->document()->setModified(false);
        return;
    }
    commit(text);
}

void KnobGuiString::updateGUI(int) {
    const auto knob = _knob.lock();
    if (!knob) return;
    const QString value = currentValue();
    // A value set from outside (a script, a link) while the user types must not take the text away: the editor keeps
    // it until editing finishes, and the commit then sets it over that value, which undo gives back.
    if (_textEdit && _textEdit->document()->isModified() && !_textEdit->isReadOnly()) return;
    if (!_textEdit && _lineEdit && _lineEdit->isModified() && !_lineEdit->isReadOnly() && _lineEdit->isEnabled())
        return;
    if (_textEdit) {
        const bool blocked = _textEdit->blockSignals(true);
        QTextCursor cursor = _textEdit->textCursor();
        const int position = cursor.position();
        const int selectionStart = cursor.selectionStart();
        const int selectionEnd = cursor.selectionEnd();
        // Only a value in the widget's own font tag has tags that the widget added; in another (set by a script,
        // or never edited here) every tag is the user's.
        const QString text = !knob->usesRichText()         ? value
                             : ownFontOpener(value) >= 0 ? removeAutoAddedHtmlTags(value, true)
                                                         : removeOmbrixHtmlTag(value);
        if (knob->isCustomHtmlText()) {
            // The text comes from outside (a plug-in, a project file): showing it reads no file.
            _textEdit->setHtml(safeRichText(text));
        } else {
            _textEdit->setPlainText(text);
        }
        cursor = _textEdit->textCursor();
        const int length = _textEdit->document()->characterCount() - 1;
        cursor.setPosition(std::min(selectionStart, length));
        cursor.setPosition(std::min(selectionEnd, length), QTextCursor::KeepAnchor);
        if (selectionStart == selectionEnd) cursor.setPosition(position < length ? position : length);
        _textEdit->setTextCursor(cursor);
        _textEdit->document()->setModified(false);
        _textEdit->blockSignals(blocked);
        if (_formatBar) {
            // The bar shows the format of the value as it is now (an undo, a script): the next commit of the text
            // keeps that one, rather than bring back a format undone. Showing it is no edit.
            const QSignalBlocker quiet(_faceBox);
            restoreTextInfoFromString();
        }
    } else if (knob->isLabel()) {
        onLabelChanged();
        if (_valueLabel && !knob->getIconLabel(false).empty()) {
            QString shown = value;
            shown.replace(QLatin1String("\n"), QLatin1String("<br>"));
            _valueLabel->setText(safeRichText(shown));
        }
    } else if (_lineEdit) {
        _lineEdit->setText(value);
    }
}

void KnobGuiString::reflectModificationsState() {
    const auto knob = _knob.lock();
    if (_lineEdit && knob) _lineEdit->setAltered(!knob->hasModifications());
}

void KnobGuiString::_hide() {
    if (_textEdit) _textEdit->hide();
    if (_container) _container->hide();
    if (_valueLabel) _valueLabel->hide();
    if (_lineEdit) _lineEdit->hide();
}

void KnobGuiString::_show() {
    if (_container) _container->show();
    if (_textEdit) _textEdit->show();
    if (_valueLabel) _valueLabel->show();
    if (_lineEdit) _lineEdit->show();
}

void KnobGuiString::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob) return;
    const bool enabled = knob->isEnabled(0) && knob->getExpression(0).empty();
    if (_textEdit) {
        if (!knob->isCustomHtmlText()) setTextAreaReadOnly(!enabled);
    } else if (_valueLabel) {
        _valueLabel->setEnabled(enabled);
    } else if (_lineEdit && !knob->isCustom()) {
        _lineEdit->setReadOnly_NoFocusRect(!enabled);
    }
}

void KnobGuiString::setReadOnly(bool readOnly, int) {
    const auto knob = _knob.lock();
    if (!knob) return;
    if (_textEdit) {
        if (!knob->isCustomHtmlText()) setTextAreaReadOnly(readOnly);
    } else if (_lineEdit && !knob->isCustom()) {
        _lineEdit->setReadOnly_NoFocusRect(readOnly);
    }
}

void KnobGuiString::setTextAreaReadOnly(bool readOnly) {
    if (_textEdit) _textEdit->setReadOnlyOmbrix(readOnly);
    // The format bar edits the same value: it is off whenever the text is.
    setEditorEnabled(_formatBar, !readOnly);
}

void KnobGuiString::setDirty(bool dirty) {
    if (_textEdit) {
        _textEdit->setDirty(dirty);
    } else if (_lineEdit) {
        _lineEdit->setDirty(dirty);
    }
}

void KnobGuiString::reflectAnimationLevel(int, AnimationLevelEnum level) {
    const int value = level == eAnimationLevelOnKeyframe ? 2 : level == eAnimationLevelInterpolatedValue ? 1 : 0;
    if (_textEdit) {
        _textEdit->setAnimation(value);
    } else if (_lineEdit) {
        _lineEdit->setAnimation(value);
    }
}

void KnobGuiString::reflectExpressionState(int, bool hasExpression) {
    const auto knob = _knob.lock();
    if (!knob) return;
    const bool readOnly = hasExpression || !knob->isEnabled(0);
    if (_textEdit) {
        _textEdit->setAnimation(3);
        if (!knob->isCustomHtmlText()) setTextAreaReadOnly(readOnly);
    } else if (_lineEdit) {
        _lineEdit->setAnimation(3);
        if (!knob->isCustom()) _lineEdit->setReadOnly_NoFocusRect(readOnly);
    }
}

void KnobGuiString::updateToolTip() {
    if (!hasToolTip()) return;
    QString tip = toolTip();
    const auto knob = _knob.lock();
    if (_textEdit && knob) {
        // The tool tip is rich text: each sentence goes in a paragraph of its own, or they run into each other.
        if (knob->usesRichText()) {
            tip += QStringLiteral("<p>") +
                   QCoreApplication::translate("KnobGuiString", "This text area supports html encoding. Please check ")
                       .toHtmlEscaped() +
                   QStringLiteral("<a href=\"https://doc.qt.io/qt-5/richtext-html-subset.html\">Qt website</a>") +
                   QCoreApplication::translate("KnobGuiString", " for more info.").toHtmlEscaped() +
                   QStringLiteral("</p>");
        }
        tip += convertFromPlainText(
            QCoreApplication::translate("KnobGuiString", "Use %1 to validate changes made to the text.")
                .arg(QKeySequence(Qt::CTRL + Qt::Key_Return).toString(QKeySequence::NativeText)),
            eWhiteSpaceNormal);
        _textEdit->setToolTip(tip);
    } else if (_lineEdit) {
        _lineEdit->setToolTip(tip);
    } else if (_valueLabel) {
        _valueLabel->setToolTip(tip);
    }
}

}  // namespace Ombrix
