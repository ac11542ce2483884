/*
 * Builds a fixed-width modal message dialog whose height follows its text, and a variant of the
 * toolkit's own message box that the user can resize. The constructor measures the message, picks
 * a label in a scroll area or a text edit for it, fills a grid and ends in updateSize. That method
 * runs again at each LayoutRequest event, so a check box added later is fitted too.
 * ResizableMessageBox instead leaves sizing to the toolkit until the user resizes the box, and
 * lifts the limits that the toolkit sets.
 */
#include "gui/widgets/MessageBox.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/QtEnumConvert.h"

#include <algorithm>
#include <cmath>

namespace Ombrix {

namespace {

QStyle::StandardPixmap pixmapOfType(MessageBox::MessageBoxTypeEnum type) {
    switch (type) {
        case MessageBox::eMessageBoxTypeInformation:
        case MessageBox::eMessageBoxTypeWarning: return QStyle::SP_MessageBoxWarning;
        case MessageBox::eMessageBoxTypeQuestion: return QStyle::SP_MessageBoxQuestion;
        case MessageBox::eMessageBoxTypeError:
        default: return QStyle::SP_MessageBoxCritical;
    }
}

constexpr int kMessageBoxWidth = 400;
constexpr int kMessageBoxHeight = 150;

}  // namespace

// After the constructor exactly one of infoLabel and infoEdit is set, and infoArea goes with
// infoLabel; the other methods choose their branch by these nulls. The pointers own nothing: the
// widgets belong to the dialog through Qt's parent chain.
class MessageBoxPrivate {
public:
    MessageBox::MessageBoxTypeEnum type;
    QGridLayout* layout = nullptr;
    Label* iconLabel = nullptr;
    Label* infoLabel = nullptr;
    /// Holds the label, so that a text taller than the screen allows scrolls.
    QScrollArea* infoArea = nullptr;
    QTextEdit* infoEdit = nullptr;
    QCheckBox* checkBox = nullptr;
    DialogButtonBox* buttons = nullptr;
    QAbstractButton* clickedButton = nullptr;
};

MessageBox::MessageBox(const QString& title, const QString& message, MessageBoxTypeEnum type,
                       StandardButtons buttons, StandardButtonEnum defaultButton, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      _imp(std::make_unique<MessageBoxPrivate>()) {
    _imp->type = type;
    QWidget* textWidget;
    // The label wraps at word boundaries only: a piece wider than the text's room would be cut at the box's edge.
    QFont bold = font();
    // The measure uses the weight that the text widget gets at the end of the constructor; a
    // lighter font could make a piece seem to fit.
    bold.setWeight(75);
    // The 16 is the label's left margin set below, and the 48 in the limit is the box's two side
    // margins of 24. With a 32-pixel icon the limit is 400 - 48 - 48 = 304 pixels.
    const int iconRoom = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this) + 16;
    // Rich text is measured as plain text, so that long tags do not count as unbreakable pieces.
    const bool unbreakable =
        widestUnbreakablePiece(Qt::mightBeRichText(message) ? QTextDocumentFragment::fromHtml(message).toPlainText()
                                                            : message,
                               QFontMetrics(bold)) > kMessageBoxWidth - 48 - iconRoom;
    if (message.size() > 999 || unbreakable) {
        _imp->infoEdit = new QTextEdit(this);
        _imp->infoEdit->setFocusPolicy(Qt::NoFocus);
        _imp->infoEdit->setReadOnly(true);
        _imp->infoEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        _imp->infoEdit->setFrameShape(QFrame::NoFrame);
        _imp->infoEdit->viewport()->setAutoFillBackground(false);
        _imp->infoEdit->append(message);
        textWidget = _imp->infoEdit;
    } else {
        _imp->infoLabel = new Label(message, this);
        _imp->infoLabel->setTextInteractionFlags(Qt::TextInteractionFlags(
            style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
        _imp->infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        _imp->infoLabel->setOpenExternalLinks(true);
        _imp->infoLabel->setContentsMargins(16, 0, 0, 0);
        _imp->infoArea = new QScrollArea(this);
        _imp->infoArea->setFrameShape(QFrame::NoFrame);
        _imp->infoArea->setWidgetResizable(true);
        _imp->infoArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _imp->infoArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _imp->infoArea->viewport()->setAutoFillBackground(false);
        _imp->infoArea->setWidget(_imp->infoLabel);
        textWidget = _imp->infoLabel;
    }

    _imp->iconLabel = new Label(this);
    _imp->iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    _imp->iconLabel->setPixmap(
        style()->standardIcon(pixmapOfType(type), nullptr, this).pixmap(iconSize, iconSize, QIcon::Normal));

    _imp->buttons = new DialogButtonBox(buttons, Qt::Horizontal, this);
    const auto qtDefault = QDialogButtonBox::StandardButton(int(QtEnumConvert::toQtStandardButton(defaultButton)));
    // A default that is not among the box's buttons gives null, as NoButton does here; either way
    // this code sets no default and no focus.
    if (QPushButton* b = qtDefault != QDialogButtonBox::NoButton ? _imp->buttons->button(qtDefault) : nullptr) {
        b->setDefault(true);
        b->setFocus(Qt::OtherFocusReason);
    }
    _imp->buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this) != 0);
    connect(_imp->buttons, &QDialogButtonBox::clicked, this, &MessageBox::onButtonClicked);

    _imp->layout = new QGridLayout;
    _imp->layout->setContentsMargins(0, 0, 0, 0);
    _imp->layout->setVerticalSpacing(8);
    _imp->layout->setHorizontalSpacing(0);
    setContentsMargins(24, 15, 24, 20);
    // Row 0 holds the text, row 1 is kept for the check box, row 2 is a gap of 6 and row 3 holds
    // the buttons. The icon spans the first two, so a check box lines up under the text.
    _imp->layout->addWidget(_imp->iconLabel, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    _imp->layout->addWidget(_imp->infoArea ? static_cast<QWidget*>(_imp->infoArea) : textWidget, 0, 1, 1, 1);
    _imp->layout->addWidget(_imp->buttons, 3, 1, 1, 1);
    _imp->layout->setRowStretch(1, 100);
    _imp->layout->setRowMinimumHeight(2, 6);
    _imp->layout->setSizeConstraint(QLayout::SetNoConstraint);
    setLayout(_imp->layout);

    setWindowTitle(title);
    setModal(true);
    QFont f = font();
    f.setWeight(75);
    textWidget->setFont(f);
    // Comes last, since it measures with the final font, margins and buttons.
    updateSize();
}

// Defined here because the unique_ptr needs the complete MessageBoxPrivate to delete it.
MessageBox::~MessageBox() = default;

StandardButtonEnum MessageBox::getReply() const {
    if (!_imp->clickedButton) return eStandardButtonEscape;
    return QtEnumConvert::fromQtStandardButton(
        QMessageBox::StandardButton(int(_imp->buttons->standardButton(_imp->clickedButton))));
}

// Adding to the layout posts a LayoutRequest, through which event() calls updateSize and the box
// makes room for the check box.
void MessageBox::setCheckBox(QCheckBox* checkBox) {
    _imp->checkBox = checkBox;
    _imp->layout->addWidget(checkBox, 1, 1, 1, 1);
}

bool MessageBox::isCheckBoxChecked() const { return _imp->checkBox && _imp->checkBox->isChecked(); }

// Splits at newlines, then at each place where Unicode line breaking allows a wrap, and keeps the
// widest piece: "a bb ccc" gives the width of "ccc". Pieces are trimmed because the space at a
// break needs no room on the line. An empty text gives 0.
int widestUnbreakablePiece(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
        int start = 0;
        for (int end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
            widest = std::max(widest, metrics.horizontalAdvance(line.mid(start, end - start).trimmed()));
            start = end;
        }
    }
    return widest;
}

QSize messageBoxSize(int textHeight, int restHeight, const QSize& maximum) {
    const int width = std::min(kMessageBoxWidth, std::max(1, maximum.width()));
    // The lower bound is itself capped by the maximum, since std::clamp needs its low bound not
    // above its high one. With a maximum height of 720 and a rest of 90, a text of 20 gives 150,
    // one of 300 gives 390 and one of 900 gives 720.
    const int height = std::clamp(textHeight + restHeight, std::min(kMessageBoxHeight, maximum.height()),
                                  std::max(1, maximum.height()));
    return QSize(width, height);
}

void MessageBox::updateSize() {
    if (_imp->infoLabel) _imp->infoLabel->setWordWrap(true);
    if (_imp->infoEdit) _imp->infoEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The box keeps its width and grows with its wrapped text, up to two thirds of the screen; the text scrolls
    // beyond that.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect available = shown ? shown->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QSize maximum(available.width() * 9 / 10, available.height() * 2 / 3);
    const QMargins margins = contentsMargins();
    const int iconWidth = _imp->iconLabel->sizeHint().width();
    // The scroll bar's width is taken off even when no bar shows, so a bar that appears does not
    // wrap the text into more lines than were measured.
    const int textWidth =
        std::max(1, std::min(kMessageBoxWidth, maximum.width()) - margins.left() - margins.right() - iconWidth -
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    int textHeight = 0;
    if (_imp->infoLabel) {
        textHeight = _imp->infoLabel->heightForWidth(textWidth);
        if (textHeight < 0) textHeight = _imp->infoLabel->sizeHint().height();
    } else if (_imp->infoEdit) {
        QTextDocument* document = _imp->infoEdit->document();
        document->setTextWidth(textWidth);
        textHeight = int(std::ceil(document->size().height())) + 2 * _imp->infoEdit->frameWidth();
    }
    // The 8s repeat the grid's vertical spacing and the 6 its row 2, so they have to change
    // together with the constructor.
    int rest = margins.top() + margins.bottom() + _imp->buttons->sizeHint().height() + 2 * 8 + 6;
    if (_imp->checkBox) rest += _imp->checkBox->sizeHint().height() + 8;
    textHeight = std::max(textHeight, _imp->iconLabel->sizeHint().height());
    const QSize size = messageBoxSize(textHeight, rest, maximum);
    // The text takes the height that the box grew by, so that it shows whole or scrolls within it.
    QWidget* text = _imp->infoArea ? static_cast<QWidget*>(_imp->infoArea) : _imp->infoEdit;
    // For a text of 900, a rest of 90 and a box of 720 the minimum is 630, and the text scrolls
    // within that.
    if (text) text->setMinimumHeight(std::min(textHeight, std::max(0, size.height() - rest)));
    setFixedSize(size);
}

QWidget* MessageBox::textWidget() const {
    return _imp->infoLabel ? static_cast<QWidget*>(_imp->infoLabel) : _imp->infoEdit;
}

QStyle::StandardPixmap MessageBox::iconKind() const { return pixmapOfType(_imp->type); }

// The button is stored first, because accept() emits signals whose handlers may already call
// getReply.
void MessageBox::onButtonClicked(QAbstractButton* button) {
    _imp->clickedButton = button;
    accept();
}

bool MessageBox::event(QEvent* e) {
    const bool result = QDialog::event(e);
    if (e->type() == QEvent::LayoutRequest) updateSize();
    return result;
}

ResizableMessageBox::ResizableMessageBox(QWidget* parent) : QMessageBox(parent) { setSizeGripEnabled(true); }

ResizableMessageBox::ResizableMessageBox(Icon icon, const QString& title, const QString& text,
                                         StandardButtons buttons, QWidget* parent, Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags) {
    setSizeGripEnabled(true);
}

// QMessageBox fixes its own size when it lays itself out, so the limits have to be lifted again
// after each such pass. Without a text edit among the children, only the box itself is freed.
void ResizableMessageBox::allowAnySize() {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (auto* edit = findChild<QTextEdit*>()) {
        edit->setMinimumSize(0, 0);
        edit->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
}

// Sizing done by the toolkit while showing must not count as the user's, or later layout passes
// would already skip the toolkit's sizing.
void ResizableMessageBox::showEvent(QShowEvent* e) {
    _toolkitSizing = true;
    QMessageBox::showEvent(e);
    _toolkitSizing = false;
    allowAnySize();
}

bool ResizableMessageBox::event(QEvent* e) {
    const QEvent::Type type = e->type();
    bool result;
    if (type == QEvent::LayoutRequest && _sizedByUser) {
        // The toolkit's box fixes its size again at every layout pass (a resize that rewraps the text causes one),
        // which would undo the user's resize at once: the layout runs, the size stays.
        result = QDialog::event(e);
    } else {
        const bool sizing = type == QEvent::LayoutRequest;
        // A size change inside the base call can deliver its Resize event to this method before
        // that call returns, so the flag has to span the call.
        if (sizing) _toolkitSizing = true;
        result = QMessageBox::event(e);
        if (sizing) _toolkitSizing = false;
    }
    if (type == QEvent::Resize && isVisible() && !_toolkitSizing) _sizedByUser = true;
    if (type == QEvent::LayoutRequest || type == QEvent::Resize) allowAnySize();
    return result;
}

}  // namespace Ombrix
