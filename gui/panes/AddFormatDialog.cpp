/*
 * Lets the user enter a format by hand or fill the boxes from a viewer. The constructor lists the
 * active viewers and keeps a weak reference to each, in the same order as the entries of the
 * choice. Copying goes from the chosen entry to the node, then to its pane, and writes the result
 * into the boxes. The format is read from the boxes alone, so copied values can still be edited
 * before the dialog is accepted.
 */
#include "gui/panes/AddFormatDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

namespace {

/// The smallest pixel aspect ratio the dialog takes: a format needs a positive one.
constexpr double kMinimumPixelAspect = 0.01;

}  // namespace

bool viewerDisplayedFormat(Gui* gui, ViewerInstance* viewer, RectD* format, double* pixelAspect) {
    // A null gui, a null viewer, a viewer without a tab and a tab without a widget all end in the
    // same false, with the two outputs left as they were.
    ViewerTab* pane = gui && viewer ? gui->getViewerTabForInstance(viewer) : nullptr;
    ViewerGL* widget = pane ? pane->getViewer() : nullptr;
    if (!widget) return false;
    *format = widget->getCanonicalFormat(0);
    *pixelAspect = widget->getPAR(0);
    return true;
}

AddFormatDialog::AddFormatDialog(Project* project, Gui* gui) : QDialog(gui), _gui(gui) {
    std::list<ViewerInstance*> viewers;
    if (project) project->getViewers(&viewers);
    setWindowTitle(QCoreApplication::translate("AddFormatDialog", "New Format"));
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(5, 5, 0, 0);

    auto* fromViewerRow = new QWidget(this);
    auto* fromViewerLayout = new QHBoxLayout(fromViewerRow);
    _viewerChoice = new ComboBox(fromViewerRow);
    for (ViewerInstance* viewer : viewers) {
        const NodePtr node = viewer->getNode();
        // A viewer that the user deleted stays in its group for the undo, out of reach of the user.
        if (!node || !node->isActivated()) continue;
        // The node and its label are added together, after the skip above, so entry i of the
        // choice is always node i of the list. Adding to one alone would make the copy read the
        // wrong viewer.
        _viewers.push_back(node);
        _viewerChoice->addItem(QString::fromStdString(node->getLabel()));
    }
    fromViewerLayout->addWidget(_viewerChoice);
    auto* copyFrom = new Button(QCoreApplication::translate("AddFormatDialog", "Copy from"), fromViewerRow);
    copyFrom->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate(
            "AddFormatDialog",
            "Fill the new format with the currently displayed region of definition of the viewer indicated on the "
            "left."),
        Qt::WhiteSpaceNormal));
    connect(copyFrom, &QPushButton::clicked, this, &AddFormatDialog::onCopyFromViewer);
    fromViewerLayout->addWidget(copyFrom);
    mainLayout->addWidget(fromViewerRow);

    auto* sizeRow = new QWidget(this);
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    // The box is taken as a reference to the member pointer, so the call itself fills in _width or
    // _height. Both start at 1 and accept 1 to 99999.
    const auto addSize = [&](const QString& label, SpinBox*& box) {
        sizeLayout->addWidget(new Label(label, sizeRow));
        box = new SpinBox(sizeRow, SpinBox::eSpinBoxTypeInt);
        box->setMaximum(99999);
        box->setMinimum(1);
        box->setValue(1);
        sizeLayout->addWidget(box);
    };
    addSize(QStringLiteral("w:"), _width);
    addSize(QStringLiteral("h:"), _height);
    sizeLayout->addWidget(new Label(QCoreApplication::translate("AddFormatDialog", "pixel aspect:"), sizeRow));
    _pixelAspect = new SpinBox(sizeRow, SpinBox::eSpinBoxTypeDouble);
    _pixelAspect->setMinimum(kMinimumPixelAspect);
    _pixelAspect->setValue(1.0);
    sizeLayout->addWidget(_pixelAspect);
    mainLayout->addWidget(sizeRow);

    auto* nameRow = new QWidget(this);
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->addWidget(new Label(QCoreApplication::translate("AddFormatDialog", "Name:"), nameRow));
    _name = new LineEdit(nameRow);
    nameLayout->addWidget(_name);
    mainLayout->addWidget(nameRow);

    auto* buttons = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    mainLayout->addWidget(buttons);
}

AddFormatDialog::~AddFormatDialog() = default;

void AddFormatDialog::onCopyFromViewer() {
    // The entry chosen, by its place: a group's viewer may bear the label of another.
    const int chosen = _viewerChoice->activeIndex();
    if (chosen < 0 || chosen >= static_cast<int>(_viewers.size())) return;
    const NodePtr node = _viewers[chosen].lock();
    // Checked again because the list dates from the opening of the dialog, and the node may have
    // been deleted or deactivated since.
    if (!node || !node->isActivated()) return;
    // An effect that is not a viewer gives null here, which the next call answers with false, so
    // the boxes keep their values.
    auto* viewer = dynamic_cast<ViewerInstance*>(node->getEffectInstance().get());
    RectD format;
    double pixelAspect = 1;
    if (!viewerDisplayedFormat(_gui, viewer, &format, &pixelAspect)) return;
    RectI pixels;
    format.toPixelEnclosing(0, pixelAspect, &pixels);
    // Only the size is kept, since the new format starts at (0, 0): a region from x = 100 to x =
    // 2020 gives a width of 1920.
    _width->setValue(pixels.x2 - pixels.x1);
    _height->setValue(pixels.y2 - pixels.y1);
    _pixelAspect->setValue(pixelAspect);
}

Format AddFormatDialog::getFormat() const {
    // The limits of the boxes are applied once more, so the format is never empty whatever the
    // boxes return: 0 becomes 1 and 120000 becomes 99999. The cast drops any fraction. The aspect
    // ratio has a lower limit only, and the name is passed on as typed, even when blank.
    const int width = std::clamp(static_cast<int>(_width->value()), 1, 99999);
    const int height = std::clamp(static_cast<int>(_height->value()), 1, 99999);
    return Format(RectI(0, 0, width, height), std::max(kMinimumPixelAspect, _pixelAspect->value()),
                  _name->text().toStdString());
}

}  // namespace Ombrix
