/*
 * Builds a modal form for naming an image layer and its one to four channels, and turns what was
 * typed into an ImagePlaneDesc. The constructor fills the form from an existing plane when that
 * has components, and from then on the channel count decides which channel rows are visible.
 * Nothing is converted or checked while the user types: getComponents() reads the fields on demand
 * and hands them to layerFromFields(), which answers with the none components for unusable input.
 * The visibility table in the count slot and the index lists in layerFromFields() encode the same
 * mapping from count to fields, so they must change together.
 */
#include "gui/dialogs/NewLayerDialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>

#include "engine/python/ScriptNames.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

// These are non-owning pointers: each widget is created with the dialog as parent, and Qt deletes
// it along with the dialog.
struct NewLayerDialog::Private {
    QGridLayout* layout = nullptr;
    Label* layerNameLabel = nullptr;
    LineEdit* layerNameField = nullptr;
    Label* channelCountLabel = nullptr;
    SpinBox* channelCountBox = nullptr;
    Label* channelLabels[4] = {};
    LineEdit* channelFields[4] = {};
    Button* setRgbaButton = nullptr;
    DialogButtonBox* buttons = nullptr;

    void setRowShown(int i, bool shown) {
        channelLabels[i]->setVisible(shown);
        channelFields[i]->setVisible(shown);
    }
};

namespace {

// Goes through std::string as UTF-8. The result can be empty even when the text is not, so callers
// test it after the conversion.
QString scriptFriendly(const QString& text) {
    return QString::fromStdString(Python::makeNameScriptFriendlyWithDots(text.toStdString()));
}

}  // namespace

// Picks the fields that the count puts in use, ignoring the others even if they hold text. Any
// empty layer name, empty or repeated channel name, or count outside 1 to 4 gives the none
// components. For example, count 2 with fields that convert to U and V gives channels {U, V} and
// the channels label "UV".
ImagePlaneDesc layerFromFields(const QString& name, int count, const QString fields[4]) {
    const QString layer = scriptFriendly(name);
    if (layer.isEmpty()) return ImagePlaneDesc::getNoneComponents();
    std::vector<int> used;
    switch (count) {
        case 1:
            used = {3};
            break;
        case 2:
            used = {0, 1};
            break;
        case 3:
            used = {0, 1, 2};
            break;
        case 4:
            used = {0, 1, 2, 3};
            break;
        default:
            return ImagePlaneDesc::getNoneComponents();
    }
    std::vector<std::string> channels;
    std::string channelsLabel;
    for (int i : used) {
        // Each name is tested once made script-friendly: one that the conversion empties makes no channel.
        // Channels are looked up by name: two of one name would make the second unreachable.
        const QString channel = scriptFriendly(fields[i]);
        if (channel.isEmpty()) return ImagePlaneDesc::getNoneComponents();
        // The converted names are compared, so two texts that differ as typed can still clash
        // here. The comparison is case-sensitive: "r" and "R" are two channels.
        if (std::find(channels.begin(), channels.end(), channel.toStdString()) != channels.end()) {
            return ImagePlaneDesc::getNoneComponents();
        }
        channels.push_back(channel.toStdString());
        channelsLabel += channel.toStdString();
    }
    return ImagePlaneDesc(layer.toStdString(), layer.toStdString(), channelsLabel, channels);
}

NewLayerDialog::NewLayerDialog(const ImagePlaneDesc& original, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<Private>()) {
    auto* d = _imp.get();
    d->layout = new QGridLayout(this);
    d->layerNameLabel = new Label(QCoreApplication::translate("NewLayerDialog", "Layer Name"), this);
    d->layerNameField = new LineEdit(this);
    d->channelCountLabel = new Label(QCoreApplication::translate("NewLayerDialog", "No. Channels"), this);
    d->channelCountBox = new SpinBox(this, SpinBox::eSpinBoxTypeInt);
    d->channelCountBox->setMinimum(1);
    d->channelCountBox->setMaximum(4);
    // Set before the signal is connected, because the slot reaches into the channel labels and
    // fields, which are still null at this point.
    d->channelCountBox->setValue(4);
    connect(d->channelCountBox, &SpinBox::valueChanged, this, &NewLayerDialog::onNumCompsChanged);
    const QString labels[4] = {QCoreApplication::translate("NewLayerDialog", "1st Channel"),
                               QCoreApplication::translate("NewLayerDialog", "2nd Channel"),
                               QCoreApplication::translate("NewLayerDialog", "3rd Channel"),
                               QCoreApplication::translate("NewLayerDialog", "4th Channel")};
    for (int i = 0; i < 4; ++i) {
        d->channelLabels[i] = new Label(labels[i], this);
        d->channelFields[i] = new LineEdit(this);
    }
    d->setRgbaButton = new Button(QCoreApplication::translate("NewLayerDialog", "Set RGBA"), this);
    connect(d->setRgbaButton, &QPushButton::clicked, this, &NewLayerDialog::onRGBAButtonClicked);
    d->buttons = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(d->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(d->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    d->layout->addWidget(d->layerNameLabel, 0, 0);
    d->layout->addWidget(d->layerNameField, 0, 1);
    d->layout->addWidget(d->channelCountLabel, 1, 0);
    d->layout->addWidget(d->channelCountBox, 1, 1);
    for (int i = 0; i < 4; ++i) {
        d->layout->addWidget(d->channelLabels[i], 2 + i, 0);
        d->layout->addWidget(d->channelFields[i], 2 + i, 1);
    }
    d->layout->addWidget(d->setRgbaButton, 6, 0, 1, 2);
    d->layout->addWidget(d->buttons, 7, 0, 1, 2);

    const std::vector<std::string>& channels = original.getChannels();
    // A plane without components leaves the defaults: an empty name, four visible empty rows and a
    // count of 4.
    if (original.getNumComponents() > 0) {
        d->layerNameField->setText(QString::fromStdString(original.getPlaneLabel()));
        const int n = int(channels.size());
        if (n == 1) {
            // One channel is entered in the fourth field, the one that a count of one reads.
            for (int i = 0; i < 3; ++i) d->setRowShown(i, false);
            d->channelFields[3]->setText(QString::fromStdString(channels[0]));
        } else {
            for (int i = 0; i < 4; ++i) {
                // The size is tested before the element is read: with two channels, fields 0 and 1
                // are filled, while rows 2 and 3 are hidden without indexing past the end.
                if (n < i + 1) d->setRowShown(i, false);
                else d->channelFields[i]->setText(QString::fromStdString(channels[i]));
            }
        }
        d->channelCountBox->setValue(n);
    }
}

NewLayerDialog::~NewLayerDialog() = default;

QLineEdit* NewLayerDialog::layerNameField() const {
    return _imp->layerNameField;
}
// The index counts from 1, so 4 gives the field that a single-channel layer uses. Outside 1 to 4
// the answer is null.
QLineEdit* NewLayerDialog::channelField(int index) const {
    return index >= 1 && index <= 4 ? _imp->channelFields[index - 1] : nullptr;
}
SpinBox* NewLayerDialog::channelCountBox() const {
    return _imp->channelCountBox;
}
QPushButton* NewLayerDialog::setRgbaButton() const {
    return _imp->setRgbaButton;
}

// Hiding a row keeps its text, so going from 4 to 2 and back to 4 brings the earlier names back.
void NewLayerDialog::onNumCompsChanged(double value) {
    static const bool shown[4][4] = {
        {false, false, false, true}, {true, true, false, false}, {true, true, true, false}, {true, true, true, true}};
    const int count = int(value);
    // Keeps the table lookup in bounds, since the row is count - 1.
    if (count < 1 || count > 4) return;
    for (int i = 0; i < 4; ++i) _imp->setRowShown(i, shown[count - 1][i]);
}

// Replaces whatever the four fields held, hidden ones included; the layer name stays as typed.
void NewLayerDialog::onRGBAButtonClicked() {
    const char* const names[4] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) {
        _imp->channelFields[i]->setText(QString::fromLatin1(names[i]));
        _imp->setRowShown(i, true);
    }
}

ImagePlaneDesc NewLayerDialog::getComponents() const {
    QString fields[4];
    for (int i = 0; i < 4; ++i) fields[i] = _imp->channelFields[i]->text();
    return layerFromFields(_imp->layerNameField->text(), int(_imp->channelCountBox->value()), fields);
}

}  // namespace Ombrix
