#pragma once

#include <QWidget>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The horizontal slider beside numeric fields: a scale with graduations whose density follows the zoom, and a round
/// handle at the position. A click or a drag sets the position; holding Control over it zooms the scale 10 times
/// around the handle (100 times with Shift too); Alt and a click asks for the default value. It only reports, through
/// its signals; its owner sets the parameter. Main thread.
class ScaleSliderQWidget : public QWidget {
    Q_OBJECT

public:
    enum DataTypeEnum { eDataTypeInteger = 0, eDataTypeDecimal = 1 };
    /// The scale is drawn linearly whatever the type; the type is kept for the owner.
    enum ScaleTypeEnum { eScaleTypeLinear = 0, eScaleTypeLog = 1 };

    /// `parent` must not be null: the labels take its font. With `allowDraftRender`, a drag renders in draft mode.
    ScaleSliderQWidget(double minimum, double maximum, double initialPosition, bool allowDraftRender,
                       DataTypeEnum dataType, Gui* gui, ScaleTypeEnum scaleType, QWidget* parent);
    ~ScaleSliderQWidget() override;

    QSize minimumSizeHint() const override;

    ScaleTypeEnum type() const;
    DataTypeEnum dataType() const;
    double minimum() const;
    double maximum() const;
    double getPosition() const;
    bool isReadOnly() const;
    bool getAltered() const;
    void setReadOnly(bool readOnly);
    /// The value is the default one: the scale is drawn in the alternate text colour.
    void setAltered(bool altered);
    void setUseLineColor(bool use, const QColor& color);
    /// Does not clamp the position nor reset the zoom.
    void setMinimumAndMaximum(double minimum, double maximum);
    /// Frames [a - 5 %, b + 5 %] across the width.
    void centerOn(double a, double b);
    /// The value span of one pixel at the current zoom.
    double increment() const;
    /// The zoom in force: 1, 10 or 100.
    double currentZoom() const;
    /// The position under a pixel column, and the column of a position.
    double toValue(double x) const;
    double toPixel(double value) const;

public Q_SLOTS:
    /// Moves the handle, clamped to the range, and tells nobody.
    void seekScalePosition(double v);

Q_SIGNALS:
    void editingFinished(bool hasMovedOnce);
    void positionChanged(double position);
    void resetToDefaultRequested();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void seekInternal(double v);
    double pickedValue(int x) const;
    void zoomRange();
    void setDraft(bool on);

    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
