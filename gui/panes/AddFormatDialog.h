#pragma once

#include <QDialog>
#include <vector>

#include "engine/base/geometry/Format.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

class ComboBox;
class LineEdit;
class SpinBox;

/// The "New Format" dialog: a width, a height, a pixel aspect ratio and a name, or those of what a viewer shows.
/// Main thread.
class AddFormatDialog : public QDialog {
    Q_OBJECT

public:
    AddFormatDialog(Project* project, Gui* gui);
    ~AddFormatDialog() override;

    /// The rectangle (0, 0, width, height) with the name and the pixel aspect ratio entered.
    Format getFormat() const;

    SpinBox* widthBox() const { return _width; }
    SpinBox* heightBox() const { return _height; }
    SpinBox* pixelAspectBox() const { return _pixelAspect; }

public Q_SLOTS:
    /// Takes the region that the chosen viewer shows; nothing when it has no pane.
    void onCopyFromViewer();

private:
    Gui* _gui;
    /// The project's viewer nodes when the dialog opened; a script may delete one while it is open.
    std::vector<NodeWPtr> _viewers;
    ComboBox* _viewerChoice = nullptr;
    SpinBox* _width = nullptr;
    SpinBox* _height = nullptr;
    SpinBox* _pixelAspect = nullptr;
    LineEdit* _name = nullptr;
};

/// What the viewer pane of a viewer node shows on its first input: its format and pixel aspect ratio. False
/// without a pane.
bool viewerDisplayedFormat(Gui* gui, ViewerInstance* viewer, RectD* format, double* pixelAspect);

}  // namespace Ombrix
