#pragma once

#include <QPoint>
#include <QWidget>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"

class QLabel;

namespace Ombrix {

class ImagePlaneDesc;

/// The information bar under a viewer's image: the input's name, its image format, resolution and data window,
/// the pointer position and the colour under it. Main thread.
class InfoViewerWidget : public QWidget {
    Q_OBJECT

public:
    InfoViewerWidget(const QString& description, QWidget* parent = nullptr);
    ~InfoViewerWidget() override;

    void setColor(float r, float g, float b, float a);
    void setColorApproximated(bool approximated);
    void setColorValid(bool valid);
    void setDataWindow(const RectI& rod);
    void setImageFormat(const ImagePlaneDesc& planes, ImageBitDepthEnum depth);
    void setMousePos(QPoint pos);
    void setResolution(const QString& resolution);
    void showColorInfo();
    void hideColorInfo();
    bool colorVisible() const;
    void showMouseInfo();
    void hideMouseInfo();

public Q_SLOTS:
    void setFps(double actualFps, double desiredFps);
    void hideFps();

private:
    QLabel* _description;
    QLabel* _format;
    QLabel* _resolution;
    QLabel* _dataWindow;
    QLabel* _fps;
    QLabel* _mouse;
    QLabel* _colour;
    bool _colourVisible = false;
};

}  // namespace Ombrix
