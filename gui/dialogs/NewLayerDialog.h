#pragma once

// Asks for a layer: its name and one to four channel names, made safe for scripting. Modal.

#include <QDialog>
#include <memory>

#include "engine/image/ImagePlaneDesc.h"

class QLineEdit;
class QPushButton;

namespace Ombrix {

class SpinBox;

class NewLayerDialog : public QDialog {
    Q_OBJECT

public:
    /// Prefilled from `original` when it has channels.
    NewLayerDialog(const ImagePlaneDesc& original, QWidget* parent);
    ~NewLayerDialog() override;

    /// The layer that the fields describe, or the none plane.
    ImagePlaneDesc getComponents() const;

    QLineEdit* layerNameField() const;
    /// Field 1 to 4.
    QLineEdit* channelField(int index) const;
    SpinBox* channelCountBox() const;
    QPushButton* setRgbaButton() const;

public Q_SLOTS:
    void onNumCompsChanged(double value);
    void onRGBAButtonClicked();

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

/// The plane that a name, a channel count and the four channel fields make (a count of one reads the fourth field);
/// none when a name is empty once made script-friendly or when two channels have one name.
ImagePlaneDesc layerFromFields(const QString& name, int count, const QString fields[4]);

}  // namespace Ombrix
