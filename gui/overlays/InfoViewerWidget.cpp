#include "gui/overlays/InfoViewerWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/app/AppManager.h"
#include "engine/base/color/Hsv.h"
#include "engine/image/Image.h"
#include "gui/widgets/Label.h"

namespace Ombrix {

namespace {

constexpr char kNeutral[] = "#DBE0E0";

double dpiX() {
    return appPTR ? appPTR->getLogicalDPIXRATIO() : 1.;
}

double dpiY() {
    return appPTR ? appPTR->getLogicalDPIYRATIO() : 1.;
}

/// The width that the label's text takes by itself. The label's own size hint does not tell it once the label
/// keeps room for longer texts: it then answers the room kept.
int ownTextWidth(const QLabel* label) {
    QLabel measure;
    measure.setFont(label->font());
    measure.setTextFormat(label->textFormat());
    measure.setText(label->text());
    return measure.sizeHint().width();
}

/// Sets the least width of a field. The label measures its size hints under the least width it has at the time and
/// keeps them: under a narrower one it measures them again, or the layout would go on giving it the former width.
void setLeastWidth(QLabel* label, int width) {
    const bool narrower = width < label->minimumWidth();
    label->setMinimumWidth(width);
    if (narrower) label->setIndent(label->indent());
}

}  // namespace

QString fpsColorName(double actualFps, double desiredFps) {
    if (actualFps < desiredFps * 0.5) return QStringLiteral("red");
    if (actualFps > desiredFps * 0.5 && actualFps < desiredFps * 0.9) return QStringLiteral("orange");
    return QStringLiteral("green");
}

double toSRGBClamped(double v) {
    double out;
    if (v < 0) {
        out = 0;
    } else if (v < 0.0031308) {
        out = 12.92 * v;
    } else {
        out = 1.055 * std::pow(v, 1. / 2.4) - 0.055;
    }
    return std::clamp(out, 0., 1.);
}

InfoViewerWidget::InfoViewerWidget(const QString& description, QWidget* parent)
    : QWidget(parent), _planeDesc(ImagePlaneDesc::getNoneComponents()) {
    setFixedHeight(fontMetrics().lineSpacing());
    setStyleSheet(QStringLiteral("background-color: black;\ncolor : rgba(200,200,200,255);\n"
                                 "QToolTip { background-color: black;}"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(QCoreApplication::translate(
        "InfoViewerWidget",
        "Information, from left to right:<br /><br /><font color=orange>Input:</font> Specifies whether the "
        "information are for the input <b>A</b> or <b>B</b><br /><font color=orange>Image format:</font>  An "
        "identifier for the pixel components and bitdepth of the displayed image<br /><font "
        "color=orange>Format:</font>  The resolution of the input (where the image is displayed)<br /><font "
        "color=orange>RoD:</font>  The region of definition of the displayed image (where the data is defined)<br "
        "/><font color=orange>Fps:</font>  (Only active during playback) The frame-rate of the play-back sustained by "
        "the viewer<br /><font color=orange>Coordinates:</font>  The coordinates of the current mouse location<br "
        "/><font color=orange>RGBA:</font>  The RGBA color of the displayed image. Note that if some <b>?</b> are set "
        "instead of colors that means the underlying image cannot be accessed internally, you should refresh the "
        "viewer to make it available. Also sometimes you may notice the tilde '~' before the colors: it indicates "
        "whether the color indicated is the true color in the image (no tilde) or this is an approximated mipmap "
        "that has been filtered with a box filter (tilde), in which case this may not reflect exactly the underlying "
        "internal image. <br /><font color=orange>HSVL:</font>  For convenience the RGBA color is also displayed as "
        "HSV(L)"));

    _layout = new QHBoxLayout(this);
    _layout->setSpacing(0);
    _layout->setContentsMargins(0, 0, 0, 0);

    _descriptionLabel = new Label(this);
    _imageFormatLabel = new Label(this);
    _resolutionLabel = new Label(this);
    _dataWindowLabel = new Label(this);
    _dataWindowLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _fpsLabel = new Label(this);
    _fpsLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _fpsLabel->hide();
    _mouseLabel = new Label(this);
    _rgbaLabel = new Label(this);
    _colorSwatch = new Label(this);
    _colorSwatch->setFixedSize(static_cast<int>(20 * dpiX()), static_cast<int>(20 * dpiY()));
    _hsvlLabel = new Label(this);
    measureFields();

    _descriptionLabel->setText(QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>")
                                   .arg(QLatin1String(kNeutral))
                                   .arg(_descriptionLabel->font().family())
                                   .arg(_descriptionLabel->font().pixelSize()) +
                               description + QStringLiteral("</font>"));

    for (QWidget* w : std::initializer_list<QWidget*>{_descriptionLabel, _imageFormatLabel, _resolutionLabel,
                                                      _dataWindowLabel, _fpsLabel, _mouseLabel, _rgbaLabel,
                                                      _colorSwatch, _hsvlLabel}) {
        _layout->addWidget(w);
        // A style sheet loaded later may give a field another font or room around its text.
        w->installEventFilter(this);
    }
}

InfoViewerWidget::~InfoViewerWidget() = default;

void InfoViewerWidget::measureFields() {
    setFixedHeight(fontMetrics().lineSpacing());
    const std::pair<Label*, const char*> widestTexts[] = {{_descriptionLabel, "A:"},
                                                          {_imageFormatLabel, "backward.motion32f"},
                                                          {_resolutionLabel, "2K_Super_35(full-ap) 00000x00000:0.00"},
                                                          {_dataWindowLabel, "RoD: 000 000 0000 0000"},
                                                          {_fpsLabel, "100 fps"},
                                                          {_mouseLabel, "x=00000 y=00000"},
                                                          {_rgbaLabel, "0.00000 0.00000 0.00000 ~ "},
                                                          {_hsvlLabel, "H:000 S:0.00 V:0.00 L:0.00000"}};
    for (const auto& [label, widest] : widestTexts) {
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)));
        // A style sheet's padding or border around the text takes room of its own.
        keepRoomFor(label, QString::fromLatin1(widest));
    }
    _roomyWidth[0] = _resolutionLabel->minimumWidth();
    _roomyWidth[1] = _imageFormatLabel->minimumWidth();
    _roomyWidth[2] = _dataWindowLabel->minimumWidth();

    // The colour texts are never squeezed under the swatch or cut: each keeps room for its widest usual text as
    // it is drawn, an approximated colour of four channels and a full set of figures.
    const double widest[4] = {0, 0, 0, 0};
    keepRoomFor(_rgbaLabel, colorMarkup(widest, 4, true, true));
    keepRoomFor(_hsvlLabel, hsvlMarkup(QStringLiteral("000"), QStringLiteral("0.00"), QStringLiteral("0.00"),
                                       QStringLiteral("0.00000")));
    for (const Label* changing : {_fpsLabel, _mouseLabel, _rgbaLabel, _hsvlLabel}) {
        _usualRoom[changing] = changing->minimumWidth();
    }
}

void InfoViewerWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The bar's own style sheet is set before its fields exist.
    if ((e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) && _hsvlLabel) {
        measureFields();
        fitFieldsToWidth();
    }
}

bool InfoViewerWidget::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        measureFields();
        fitFieldsToWidth();
    }
    return QWidget::eventFilter(watched, e);
}

void InfoViewerWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitFieldsToWidth();
}

void InfoViewerWidget::fitFieldsToWidth() {
    // When the bar is narrower than all its fields, the least needed ones make way, so that none of the others
    // is drawn under its neighbour or cut at the edge: first they give up the room kept for longer texts than
    // theirs, then they are hidden, the format text first, then the image format, then the region of definition.
    Label* const leastNeededFirst[] = {_resolutionLabel, _imageFormatLabel, _dataWindowLabel};
    int others = 0;
    for (int i = 0; i < _layout->count(); ++i) {
        QWidget* w = _layout->itemAt(i)->widget();
        if (!w || !w->isVisibleTo(this)) continue;
        if (std::find(std::begin(leastNeededFirst), std::end(leastNeededFirst), w) != std::end(leastNeededFirst))
            continue;
        others += std::max(w->minimumWidth(), w->minimumSizeHint().width());
    }
    int roomy = 0, compact = 0, roomyWidth[3], compactWidth[3];
    for (int i = 0; i < 3; ++i) {
        // Two blanks keep a squeezed text apart from the next one. A text wider than the room kept for the usual
        // ones (a long format or layer name, a region out to the largest pixel numbers) takes its own width and the
        // two blanks.
        const int own = ownTextWidth(leastNeededFirst[i]);
        const int gap = leastNeededFirst[i]->fontMetrics().horizontalAdvance(QStringLiteral("  "));
        roomyWidth[i] = own > _roomyWidth[i] ? own + gap : _roomyWidth[i];
        compactWidth[i] = std::min(roomyWidth[i], own + gap);
        roomy += roomyWidth[i];
        compact += compactWidth[i];
    }
    const bool squeezed = others + roomy > width();
    int needed = others + (squeezed ? compact : roomy);
    for (int i = 0; i < 3; ++i) {
        Label* field = leastNeededFirst[i];
        const int minimum = squeezed ? compactWidth[i] : roomyWidth[i];
        if (field->minimumWidth() != minimum) field->setMinimumWidth(minimum);
        const bool room = needed <= width();
        if (!room) needed -= minimum;
        if (field->isVisibleTo(this) != room) field->setVisible(room);
    }
}

QSize InfoViewerWidget::sizeHint() const {
    return QWidget::sizeHint();
}

QSize InfoViewerWidget::minimumSizeHint() const {
    return QWidget::minimumSizeHint();
}

bool InfoViewerWidget::colorVisible() const {
    return _hsvlLabel->isVisibleTo(const_cast<InfoViewerWidget*>(this));
}

void InfoViewerWidget::setColorValid(bool valid) {
    if (valid == _colorIsValid) return;
    _colorIsValid = valid;
    if (!valid) refreshColor();
}

void InfoViewerWidget::setColorApproximated(bool approx) {
    if (approx == _colorIsApproximated) return;
    _colorIsApproximated = approx;
    refreshColor();
}

void InfoViewerWidget::hideColorInfo() {
    _hsvlLabel->hide();
    _rgbaLabel->hide();
    _colorSwatch->hide();
    fitFieldsToWidth();
}

void InfoViewerWidget::showColorInfo() {
    _hsvlLabel->show();
    _rgbaLabel->show();
    _colorSwatch->show();
    fitFieldsToWidth();
}

void InfoViewerWidget::hideMouseInfo() {
    _mouseLabel->hide();
    fitFieldsToWidth();
}

void InfoViewerWidget::showMouseInfo() {
    _mouseLabel->show();
    fitFieldsToWidth();
}

void InfoViewerWidget::setFps(double actualFps, double desiredFps) {
    setChangingText(_fpsLabel, QStringLiteral("<font color=\"") + fpsColorName(actualFps, desiredFps) +
                                   QStringLiteral("\" face=\"%1\" size=%2>%3 fps</font>")
                                       .arg(_fpsLabel->font().family(), QString::number(_fpsLabel->font().pixelSize()),
                                            QString::number(actualFps, 'f', 1)));
    if (!_fpsLabel->isVisibleTo(this)) {
        _fpsLabel->show();
        fitFieldsToWidth();
    }
}

void InfoViewerWidget::hideFps() {
    if (_fpsLabel->isVisibleTo(this)) {
        _fpsLabel->hide();
        fitFieldsToWidth();
    }
}

void InfoViewerWidget::setColor(float r, float g, float b, float a) {
    _lastColor[0] = r;
    _lastColor[1] = g;
    _lastColor[2] = b;
    _lastColor[3] = a;
    refreshColor();
}

void InfoViewerWidget::keepRoomFor(Label* label, const QString& markup) {
    const QString shown = label->text();
    label->setText(markup);
    label->setMinimumWidth(std::max(label->minimumWidth(), label->sizeHint().width()));
    label->setText(shown);
}

QString InfoViewerWidget::colorMarkup(const double rgba[4], int channels, bool valid, bool approximated) const {
    const double r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    auto number = [valid](double v) { return valid ? QString::number(v, 'f', 5) : QStringLiteral("?"); };
    const QString face = _rgbaLabel->font().family();
    const QString size = QString::number(_rgbaLabel->font().pixelSize());
    auto span = [&](const QString& color, const QString& text) {
        return QStringLiteral("<font color='%1' face=\"%2\" size=%3>%4</font>").arg(color, face, size, text);
    };
    const QString neutral = QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>%4</font>");
    QString text;
    switch (channels) {
        case 1:
            text = neutral.arg(QLatin1String(kNeutral), face, size, number(a));
            break;
        case 2:
            text = span(QStringLiteral("#d93232"), number(r) + "  ") + span(QStringLiteral("#00a700"), number(g) + "  ");
            break;
        case 3:
            text = span(QStringLiteral("#d93232"), number(r) + "  ") + span(QStringLiteral("#00a700"), number(g) + "  ") +
                   span(QStringLiteral("#5858ff"), number(b));
            break;
        case 4:
            text = span(QStringLiteral("#d93232"), number(r) + "  ") + span(QStringLiteral("#00a700"), number(g) + "  ") +
                   span(QStringLiteral("#5858ff"), number(b) + "  ") +
                   neutral.arg(QLatin1String(kNeutral), face, size, number(a));
            break;
        default:
            break;
    }
    if (approximated) text.prepend(QStringLiteral("<b> ~ </b>"));
    return text;
}

QString InfoViewerWidget::hsvlMarkup(const QString& h, const QString& s, const QString& v, const QString& l) const {
    return QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>H:%4 S:%5 V:%6  L:%7</font>")
        .arg(QLatin1String(kNeutral), _hsvlLabel->font().family(), QString::number(_hsvlLabel->font().pixelSize()),
             h, s, v, l);
}

void InfoViewerWidget::refreshColor() {
    // The channels show as they are, "nan" and "inf" included (a division by zero upstream gives them); the swatch
    // and the figures derived from them take such a channel as 0, so that they stay defined.
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.; };
    const double r = finite(_lastColor[0]), g = finite(_lastColor[1]), b = finite(_lastColor[2]);
    setChangingText(_rgbaLabel,
                    colorMarkup(_lastColor, _planeDesc.getNumComponents(), _colorIsValid, _colorIsApproximated));
    _rgbaLabel->repaint();

    _swatch = QColor::fromRgbF(toSRGBClamped(r), toSRGBClamped(g), toSRGBClamped(b));
    QPixmap pix(15, 15);
    pix.fill(_swatch);
    _colorSwatch->setPixmap(pix);
    _colorSwatch->repaint();

    float h = 0, s = 0, v = 0;
    Color::rgb_to_hsv(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), &h, &s, &v);
    const float luminance = static_cast<float>(0.2125 * r + 0.7154 * g + 0.0721 * b);
    QString hs = QStringLiteral("?"), ss = hs, vs = hs, ls = hs;
    if (_colorIsValid) {
        hs = QString::number(static_cast<int>(h * 360 + 0.5));
        ss = QString::number(s, 'f', 2);
        vs = QString::number(v, 'f', 2);
        ls = QString::number(luminance, 'f', 5);
    }
    setChangingText(_hsvlLabel, hsvlMarkup(hs, ss, vs, ls));
    _hsvlLabel->repaint();
}

void InfoViewerWidget::setMousePos(QPoint pos) {
    setChangingText(_mouseLabel, QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>x=%4 y=%5</font>")
                                     .arg(QLatin1String(kNeutral), _mouseLabel->font().family(),
                                          QString::number(_mouseLabel->font().pixelSize()), QString::number(pos.x()),
                                          QString::number(pos.y())));
}

void InfoViewerWidget::setResolution(const QString& text) {
    _resolutionLabel->setText(QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>%4</font>")
                                  .arg(QLatin1String(kNeutral), _resolutionLabel->font().family(),
                                       QString::number(_resolutionLabel->font().pixelSize()), text.toHtmlEscaped()));
    fitFieldsToWidth();
}

void InfoViewerWidget::setDataWindow(const RectI& rect) {
    setFieldText(_dataWindowLabel,
                 QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>RoD: %4 %5 %6 %7</font>")
                     .arg(QLatin1String(kNeutral), _dataWindowLabel->font().family(),
                          QString::number(_dataWindowLabel->font().pixelSize()), QString::number(rect.x1),
                          QString::number(rect.y1), QString::number(rect.x2), QString::number(rect.y2)));
}

void InfoViewerWidget::setFieldText(Label* field, const QString& markup) {
    // Every frame shown sets the fields again, mostly to what they hold: only a new text can ask for other room.
    if (field->text() == markup) return;
    field->setText(markup);
    fitFieldsToWidth();
}

void InfoViewerWidget::setChangingText(Label* field, const QString& markup) {
    // The frame rate, the pointer's position and the colour change with every frame or pointer move: only a text
    // that asks for other room than the last one, past the room the field keeps anyway, has the fields fitted again.
    // A field takes the room of a text wider than its usual ones, with two blanks before the next field, so that the
    // bar's layout never squeezes it under its text, and gives it back once its text is usual again.
    const int before = field->minimumWidth();
    field->setText(markup);
    const int usual = _usualRoom.value(field, 0);
    // The label answers the room it keeps when that is wider than its text.
    int own = field->minimumSizeHint().width();
    if (own <= before && before > usual) own = ownTextWidth(field);
    const int wanted = own > usual ? own + field->fontMetrics().horizontalAdvance(QStringLiteral("  ")) : usual;
    if (wanted == before) return;
    setLeastWidth(field, wanted);
    fitFieldsToWidth();
}

void InfoViewerWidget::setImageFormat(const ImagePlaneDesc& plane, ImageBitDepthEnum depth) {
    // A plane without channels is no image shown: the field is empty, as before the first image.
    setFieldText(_imageFormatLabel,
                 plane.getNumComponents() == 0
                     ? QString()
                     : QStringLiteral("<font color=\"%1\" face=\"%2\" size=%3>")
                               .arg(QLatin1String(kNeutral), _imageFormatLabel->font().family(),
                                    QString::number(_imageFormatLabel->font().pixelSize())) +
                           QString::fromStdString(Image::getFormatString(plane, depth)).toHtmlEscaped() +
                           QStringLiteral("</font>"));
    _planeDesc = plane;
}

QString InfoViewerWidget::colorText() const {
    return _rgbaLabel->text();
}
QString InfoViewerWidget::hsvlText() const {
    return _hsvlLabel->text();
}
QString InfoViewerWidget::fpsText() const {
    return _fpsLabel->text();
}
bool InfoViewerWidget::fpsVisible() const {
    return _fpsLabel->isVisibleTo(const_cast<InfoViewerWidget*>(this));
}
QString InfoViewerWidget::mouseText() const {
    return _mouseLabel->text();
}
QString InfoViewerWidget::dataWindowText() const {
    return _dataWindowLabel->text();
}
QString InfoViewerWidget::imageFormatText() const {
    return _imageFormatLabel->text();
}
QString InfoViewerWidget::resolutionText() const {
    return _resolutionLabel->text();
}
QColor InfoViewerWidget::swatchColor() const {
    return _swatch;
}

}  // namespace Ombrix
