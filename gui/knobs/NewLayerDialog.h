#pragma once

#include <QDialog>

#include "engine/image/ImagePlaneDesc.h"

class QLineEdit;

namespace Ombrix {

/// Asks for a layer's name and its channels' names. Modal.
class NewLayerDialog : public QDialog {
    Q_OBJECT

public:
    NewLayerDialog(const ImagePlaneDesc& original, QWidget* parent);

    /// The layer entered, with script-friendly names; the "none" plane when the entries make no layer.
    ImagePlaneDesc getComponents() const;
    /// For scripts and tests: fills the fields.
    void setEntries(const QString& name, const QString& channels);

private:
    QLineEdit* _name;
    QLineEdit* _channels;
};

}  // namespace Ombrix
