/*
 * Builds a row of text labels and rewrites them as the viewer reports new values. The constructor
 * creates the labels and hides the frame rate, pointer and colour until they are asked for.
 * Setting a text and showing its label are separate steps, except for the frame rate, whose setter
 * does both.
 */
#include "gui/viewer/InfoViewerWidget.h"

#include <QHBoxLayout>
#include <QLabel>

#include "engine/image/ImagePlaneDesc.h"

namespace Ombrix {

InfoViewerWidget::InfoViewerWidget(const QString& description, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    // The order of this list is the left-to-right order on screen. It holds the addresses of the
    // pointer members, so the loop fills the members themselves.
    for (QLabel** label : {&_description, &_format, &_resolution, &_dataWindow, &_fps, &_mouse, &_colour}) {
        *label = new QLabel(this);
        layout->addWidget(*label);
    }
    layout->addStretch();
    _description->setText(description);
    _fps->hide();
    _mouse->hide();
    _colour->hide();
}

InfoViewerWidget::~InfoViewerWidget() = default;

void InfoViewerWidget::setColor(float r, float g, float b, float a) {
    _colour->setText(QStringLiteral("%1 %2 %3 %4").arg(r, 0, 'f', 5).arg(g, 0, 'f', 5).arg(b, 0, 'f', 5).arg(a, 0, 'f', 5));
}

void InfoViewerWidget::setColorApproximated(bool) {}

void InfoViewerWidget::setColorValid(bool valid) {
    // A valid colour needs nothing here, as setColor writes the text. An invalid one blanks the
    // text and leaves the label's visibility alone.
    if (!valid) _colour->setText(QString());
}

void InfoViewerWidget::setDataWindow(const RectI& rod) {
    // A null rectangle blanks the label rather than showing a row of zeros.
    _dataWindow->setText(rod.isNull() ? QString()
                                      : QStringLiteral("RoD: %1 %2 %3 %4").arg(rod.x1).arg(rod.y1).arg(rod.x2).arg(rod.y2));
}

void InfoViewerWidget::setImageFormat(const ImagePlaneDesc& planes, ImageBitDepthEnum) {
    _format->setText(QString::fromStdString(planes.getPlaneLabel()));
}

void InfoViewerWidget::setMousePos(QPoint pos) {
    _mouse->setText(QStringLiteral("x=%1 y=%2").arg(pos.x()).arg(pos.y()));
}

void InfoViewerWidget::setResolution(const QString& resolution) {
    _resolution->setText(resolution);
}

void InfoViewerWidget::showColorInfo() {
    // Kept apart from the label's isVisible(), which is also false while a parent widget is
    // hidden.
    _colourVisible = true;
    _colour->show();
}

void InfoViewerWidget::hideColorInfo() {
    _colourVisible = false;
    _colour->hide();
}

bool InfoViewerWidget::colorVisible() const {
    return _colourVisible;
}

void InfoViewerWidget::showMouseInfo() {
    _mouse->show();
}

void InfoViewerWidget::hideMouseInfo() {
    _mouse->hide();
}

void InfoViewerWidget::setFps(double actualFps, double desiredFps) {
    // One decimal each: 23.976 against a wanted 24 reads "24.0 / 24.0 fps".
    _fps->setText(QStringLiteral("%1 / %2 fps").arg(actualFps, 0, 'f', 1).arg(desiredFps, 0, 'f', 1));
    _fps->show();
}

void InfoViewerWidget::hideFps() {
    _fps->hide();
}

}  // namespace Ombrix
