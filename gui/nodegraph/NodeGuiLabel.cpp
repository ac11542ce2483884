// The label on a node's box: the rich text made of its name, its extra label and its layer, the font that the text
// gives, the icon of a merge node's operator, and a rename from the graph.

#include <QApplication>
#include <QGraphicsScene>
#include <QTextDocument>

#include "engine/app/PluginIds.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "engine/roto/render/MergeOperators.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/resources/Icons.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SafeRichText.h"

namespace Ombrix {

namespace {

/// Whether the "&" at `at` starts a character reference: "&#65;", "&#x41;" or "&name;". It reads only the reference
/// itself, so that a label of many ampersands is read in linear time.
bool startsReference(const QString& text, int at) {
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto isHexDigit = [&](QChar c) {
        return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    const auto isAsciiLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    const int n = text.size();
    int i = at + 1;
    const auto run = [&](const auto& accepts) {
        const int from = i;
        while (i < n && accepts(text.at(i))) ++i;
        return i > from;
    };
    bool body = false;
    if (i < n && text.at(i) == QLatin1Char('#')) {
        ++i;
        const bool hex = i < n && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'));
        if (hex) ++i;
        body = hex ? run(isHexDigit) : run(isDigit);
    } else if (i < n && isAsciiLetter(text.at(i))) {
        body = run([&](QChar c) { return isAsciiLetter(c) || isDigit(c); });
    }
    return body && i < n && text.at(i) == QLatin1Char(';');
}

/// Rich text written by hand, with the characters that start no markup made text: a "<" that opens no tag and an
/// "&" that starts no character reference. "x < y && z" shows as written, "<b>x</b>" and "&amp;" keep their meaning.
QString withStrayMarkupEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('<') && !next.isLetter() && next != QLatin1Char('/') && next != QLatin1Char('!')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('&') && !startsReference(text, i)) {
            out += QLatin1String("&amp;");
        } else {
            out += c;
        }
    }
    return out;
}

/// Where the label's own font opener stands: at the start of the text, behind only the italic and bold openers
/// that the label's format bar writes around it; -1 when there is none. A font tag further in is the user's own
/// markup: it formats its own words, and neither takes the name nor gives its font to the whole label.
int labelFontOpener(const QString& text, int from = 0) {
    int at = from;
    if (text.midRef(at, 3) == QLatin1String("<i>")) at += 3;
    if (text.midRef(at, 3) == QLatin1String("<b>")) at += 3;
    return text.midRef(at).startsWith(QLatin1String("<font size=")) ? at : -1;
}

}  // namespace

QString nodeLabelHtml(const QString& plainName, const QString& extraLabel, const QString& plainLayerText) {
    // The name and the layer text are plain text: "R&D <v2>" shows as typed, and none of it is read as markup.
    const QString name = plainName.toHtmlEscaped();
    const QString layerText = plainLayerText.toHtmlEscaped();
    QString text;
    if (extraLabel.isEmpty()) {
        text = name + QLatin1Char('\n') + layerText;
    } else {
        // The program's own block loses its tags and keeps its text.
        QString label = markupNestsTooDeep(extraLabel) ? extraLabel.toHtmlEscaped() : withStrayMarkupEscaped(extraLabel);
        if (const int open = label.indexOf(QLatin1String("<Ombrix>")); open >= 0) {
            label.remove(open, 8);
            if (const int close = label.indexOf(QLatin1String("</Ombrix>"), open); close >= 0) label.remove(close, 9);
        }
        const int font = labelFontOpener(label);
        if (font < 0) {
            text = name.trimmed() + QLatin1Char('\n') + label;
            if (!layerText.isEmpty()) text += QLatin1Char('\n') + layerText.trimmed();
        } else {
            // The name goes inside the label's font, before the label's own text, and the layer text after it.
            int nameAt = label.indexOf(QLatin1String("\">"), font);
            if (nameAt >= 0) nameAt += 2;
            QString head = name.trimmed();
            int layerAt = -1;
            if (nameAt >= 0) {
                const int close = label.indexOf(QLatin1String("</font>"), nameAt);
                layerAt = nameAt;
                if (close != nameAt) {
                    head += QLatin1Char('\n');
                    layerAt = close;
                }
            }
            if (!layerText.isEmpty()) {
                const QString layer = QLatin1Char('\n') + layerText;
                if (layerAt < 0) {
                    head += layer;
                } else {
                    label.insert(layerAt, layer);
                }
            }
            label.insert(nameAt < 0 ? 0 : nameAt, head);
            text = label;
        }
    }
    return QStringLiteral("<div align=\"center\">") +
           text.trimmed().replace(QLatin1String("\n"), QLatin1String("<br />")) + QStringLiteral("</div>");
}

void NodeGui::refreshLabel() {
    const NodePtr node = getNode();
    if (!node) return;
    const QString html = nodeLabelHtml(QString::fromUtf8(node->getLabel().c_str()), _extraLabelText, _layerLabelText);
    if (_label && html == _labelHtml) return;
    _labelHtml = html;
    // A label written in a font of its own gives its font and colour to the whole text.
    QFont font = QApplication::font();
    QColor color(0, 0, 0);
    // Only the label's own opener is read, and nothing of the text after it: a word of the user's in bold or in a
    // font of its own leaves the rest of the label as it is.
    const QLatin1String division("<div align=\"center\">");
    const int fontAt = html.startsWith(division) ? labelFontOpener(html, division.size()) : -1;
    const int openerEnd = fontAt < 0 ? -1 : html.indexOf(QLatin1String("\">"), fontAt);
    if (openerEnd >= 0) KnobGuiString::parseFont(html.mid(division.size(), openerEnd + 2 - division.size()), &font, &color);
    if (!color.isValid()) color = QColor(0, 0, 0);
    font = nodeGraphFont(font);
    if (!_label) _label = std::make_unique<QTextDocument>();
    _label->setDocumentMargin(0);
    _label->setDefaultFont(font);
    // The label is the project's text: showing it reads no file that it names.
    _label->setHtml(safeRichText(html));
    _label->adjustSize();
    _labelColor = color;
    fitToLabel();
    update();
}

QString NodeGui::getLabelPlainText() const {
    return _label ? _label->toPlainText() : QString();
}

void NodeGui::refreshLabelFont() {
    _labelHtml.clear();
    refreshLabel();
}

void NodeGui::onNodeExtraLabelChanged(const QString& label, bool force) {
    // Kept as rich text, its lines as line breaks. The program's own block of a node that holds instances speaks
    // for one of them and is not shown.
    const NodePtr node = getNode();
    QString text = node && node->isMultiInstance() ? KnobGuiString::removeOmbrixHtmlTag(label) : label;
    text.replace(QLatin1String("\n"), QLatin1String("<br />"));
    if (text == _extraLabelText && !force) return;
    _extraLabelText = text;
    const bool hadColumn = hasIconColumn();
    refreshMergeIcon(label);
    refreshLabel();
    // A backdrop shows its own text in a frame that the user sizes.
    if (hasNameFrame()) return;
    // The box grows to hold its label, and keeps a height asked of it by the user or a script.
    int width = 0, height = 0;
    {
        const std::lock_guard lock(_stateMutex);
        width = _requestedWidth;
        height = _requestedHeight;
    }
    if (hadColumn != hasIconColumn()) width += (hasIconColumn() ? 1 : -1) * (scaledX(20) + 2 * scaledX(2));
    resize(width, height);
}

void NodeGui::refreshMergeIcon(const QString& extraLabel) {
    _mergeIcon = QPixmap();
    const NodePtr node = getNode();
    if (!node || node->getPluginID() != kPluginIdOfxMerge) return;
    QString op = KnobGuiString::getOmbrixHtmlTagContent(extraLabel);
    if (op.startsWith(QLatin1Char('('))) op.remove(0, 1);
    if (op.endsWith(QLatin1Char(')'))) op.chop(1);
    const std::string name = op.toStdString();
    for (int i = 0; i < kMergeOperatorCount; ++i) {
        if (getMergeOperatorName(static_cast<MergingFunctionEnum>(i)) != name) continue;
        getPixmapForEnum(static_cast<PixmapEnum>(OMBRIX_PIXMAP_MERGE_ATOP + i), scaledX(20), &_mergeIcon);
        return;
    }
}

void NodeGui::setName(const QString& newName) {
    const NodePtr node = getNode();
    if (!node) return;
    try {
        node->setScriptName(Python::makeNameScriptFriendly(newName.toStdString()));
    } catch (const std::exception&) {
        // A script name that cannot be taken leaves the former one; the label is set all the same.
    }
    _settingNameFromGui = true;
    node->setLabel(newName.toStdString());
    _settingNameFromGui = false;
    if (_settingsPanel) _settingsPanel->setWindowTitle(newName);
    update();
    if (scene()) scene()->update();
}

void NodeGui::onNodeLabelChanged() {
    refreshLabel();
    refreshLinkTipsNamingThisNode();
    // The pass-through signs of the nodes that this one feeds name it.
    if (const NodePtr node = getNode()) {
        for (const NodeWPtr& weak : node->getGuiOutputs()) {
            const NodePtr output = weak.lock();
            if (const auto item = output ? std::dynamic_pointer_cast<NodeGui>(output->getNodeGui()) : nullptr) {
                if (item->_passThroughInput >= 0) item->refreshSigns();
            }
        }
    }
    if (_settingNameFromGui) return;
    for (auto& entry : _knobLinkArrows) entry.second.arrow->refreshPosition();
    if (_masterLinkArrow) _masterLinkArrow->refreshPosition();
}

}  // namespace Ombrix
