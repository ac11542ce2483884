/*
 * Turns two lines of text into a layer description. The constructor fills them from an existing
 * plane, and `getComponents` parses whatever they hold when it is called, so it can be read at any
 * time and reports unusable entries as the "none" plane.
 */
#include "gui/knobs/NewLayerDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "engine/python/ScriptNames.h"

namespace Ombrix {

NewLayerDialog::NewLayerDialog(const ImagePlaneDesc& original, QWidget* parent)
    : QDialog(parent), _name(new QLineEdit(this)), _channels(new QLineEdit(this)) {
    setWindowTitle(tr("New Layer"));
    auto* layout = new QFormLayout(this);
    _name->setText(QString::fromStdString(original.getPlaneLabel()));
    QStringList channels;
    for (const std::string& channel : original.getChannels()) channels << QString::fromStdString(channel);
    // Joined with spaces, one of the separators that `getComponents` splits on.
    _channels->setText(channels.join(QLatin1Char(' ')));
    _channels->setPlaceholderText(QStringLiteral("R G B A"));
    layout->addRow(tr("Layer Name:"), _name);
    layout->addRow(tr("Channels:"), _channels);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

void NewLayerDialog::setEntries(const QString& name, const QString& channels) {
    _name->setText(name);
    _channels->setText(channels);
}

ImagePlaneDesc NewLayerDialog::getComponents() const {
    const std::string name = Python::makeNameScriptFriendlyWithDots(_name->text().trimmed().toStdString());
    std::vector<std::string> channels;
    // Any run of spaces and commas counts as one separator, and empty parts are dropped: "R, G,B "
    // gives R, G and B.
    for (const QString& channel : _channels->text().split(QRegExp(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        const std::string friendly = Python::makeNameScriptFriendlyWithDots(channel.toStdString());
        // One unusable channel name refuses the whole layer, so that a channel is not dropped
        // silently.
        if (friendly.empty()) return ImagePlaneDesc::getNoneComponents();
        channels.push_back(friendly);
    }
    // A layer has one to four channels: "R G B A Z" gives five and is refused.
    if (name.empty() || channels.empty() || channels.size() > 4) return ImagePlaneDesc::getNoneComponents();
    return ImagePlaneDesc(name, name, std::string(), channels);
}

}  // namespace Ombrix
