/*
 * Turns a format into a one-line text and reads such a text back, with the ratio kept to two
 * decimals.
 */
#include "engine/project/FormatLabel.h"

#include <QStringList>

namespace Ombrix {

std::string makeFormatLabel(const Format& format) {
    std::string label = format.getName().empty() ? "" : format.getName() + ' ';
    label += std::to_string(format.width()) + 'x' + std::to_string(format.height());
    if (format.getPixelAspectRatio() != 1.0) {
        label += ' ' + QString::number(format.getPixelAspectRatio(), 'f', 2).toStdString();
    }
    return label;
}

std::optional<Format> parseFormatLabel(const std::string& label) {
    const QString text = QString::fromStdString(label).trimmed();
    // The last "x" splits the text, so a name may hold one too: "Lux 720x576" splits between 720
    // and 576.
    const int cross = text.lastIndexOf('x');
    if (cross < 0) return std::nullopt;

    const QStringList before = text.left(cross).split(' ', Qt::SkipEmptyParts);
    const QStringList after = text.mid(cross + 1).split(' ', Qt::SkipEmptyParts);
    // value() answers an empty string outside the list, so "x576" gets width 0, and "720x576" an
    // empty name below.
    const int width = before.value(before.size() - 1).toInt();
    const int height = after.value(0).toInt();
    const double ratio = after.size() > 1 ? after[1].toDouble() : 1.0;
    return Format(0, 0, width, height, before.value(before.size() - 2).toStdString(), ratio);
}

}  // namespace Ombrix
