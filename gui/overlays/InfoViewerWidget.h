#pragma once

#include <QHash>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"
#include "engine/image/ImagePlaneDesc.h"

class QHBoxLayout;

namespace Ombrix {

class Label;

/// The one-line bar under a viewer that describes one of its inputs, from left to right: the input's name, the
/// displayed plane, channels and bit depth, the format, the region of definition, the frame rate while playing
/// (green, orange under 90 % of the wanted rate, red under half), the pointer position, the colour under the pointer
/// as coloured channel values, a swatch of it, and its hue, saturation, value and luminance. The viewer pane drives
/// every value; the bar only presents them. Main thread.
class InfoViewerWidget : public QWidget {
    Q_OBJECT

public:
    explicit InfoViewerWidget(const QString& description, QWidget* parent = nullptr);
    ~InfoViewerWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool colorVisible() const;
    /// Shows the channels that the plane has; every number is "?" while the colour is not valid.
    void setColor(float r, float g, float b, float a);
    void setMousePos(QPoint pos);
    void setResolution(const QString& text);
    void setDataWindow(const RectI& rect);
    /// The plane's channel count decides the channels that the next colour shows; a plane without channels (no
    /// image shown) leaves the field empty.
    void setImageFormat(const ImagePlaneDesc& plane, ImageBitDepthEnum depth);

    // What the bar shows, for tests.
    QString colorText() const;
    QString hsvlText() const;
    QString fpsText() const;
    bool fpsVisible() const;
    QString mouseText() const;
    QString dataWindowText() const;
    QString imageFormatText() const;
    QString resolutionText() const;
    /// The swatch's colour.
    QColor swatchColor() const;

public Q_SLOTS:
    void setColorValid(bool valid);
    void setColorApproximated(bool approx);
    void hideColorInfo();
    void showColorInfo();
    void hideMouseInfo();
    void showMouseInfo();
    void setFps(double actualFps, double desiredFps);
    void hideFps();

private:
    void resizeEvent(QResizeEvent* e) override;
    /// A new font or style, the bar's or a field's, has the fields measured and fitted again.
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    /// Gives the bar the height of a line and each field the room of its widest usual text, in their fonts.
    void measureFields();

    /// Writes the colour texts and the swatch from the last colour and the flags.
    void refreshColor();
    QString colorMarkup(const double rgba[4], int channels, bool valid, bool approximated) const;
    QString hsvlMarkup(const QString& h, const QString& s, const QString& v, const QString& l) const;
    /// Widens the label's minimum to what the markup takes as drawn; the label keeps its text.
    static void keepRoomFor(Label* label, const QString& markup);
    /// Hides the least needed fields while the bar is too narrow for all of them.
    void fitFieldsToWidth();
    /// Gives a field new markup and fits the fields again; a field that holds that markup already is left alone.
    void setFieldText(Label* field, const QString& markup);
    /// Gives a field new markup, fitting the fields again when it asks for other room than the markup before.
    void setChangingText(Label* field, const QString& markup);

    QHBoxLayout* _layout = nullptr;
    Label* _descriptionLabel = nullptr;
    Label* _imageFormatLabel = nullptr;
    Label* _resolutionLabel = nullptr;
    Label* _dataWindowLabel = nullptr;
    Label* _mouseLabel = nullptr;
    Label* _rgbaLabel = nullptr;
    Label* _colorSwatch = nullptr;
    Label* _hsvlLabel = nullptr;
    Label* _fpsLabel = nullptr;
    ImagePlaneDesc _planeDesc;
    bool _colorIsValid = false;
    bool _colorIsApproximated = false;
    double _lastColor[4] = {0, 0, 0, 0};
    /// The room kept for the format, image format and region texts while the bar is wide enough.
    int _roomyWidth[3] = {0, 0, 0};
    /// The room that the fields whose text changes with every frame or pointer move keep for their usual texts.
    QHash<const Label*, int> _usualRoom;
    QColor _swatch;
};

/// The colour of a frame rate of `actualFps` when `desiredFps` is wanted: "green", "orange" above half the rate
/// and under 90 % of it, "red" under half. Exactly half the rate stays green.
QString fpsColorName(double actualFps, double desiredFps);

/// The sRGB transfer of a linear value, clamped to 0 to 1; 0 for negative values.
double toSRGBClamped(double v);

}  // namespace Ombrix
