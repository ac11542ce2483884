/*
 * Keeps the effect's sublabel inside the node's label, between two marker tags, so that it can be
 * replaced without disturbing the text around it. onSublabelChanged() swaps the marked block
 * through Node::replaceCustomDataInlabel(), whereas restoreSublabel() adds one only when the label
 * has none.
 */
#include "engine/node/params/NodeLabel.h"

#include "engine/knobs/types/KnobString.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

const QLatin1String kStartTag("<Ombrix>");
const QLatin1String kEndTag("</Ombrix>");

/// The effect's plain text (a file name, an operator), made rich text for the label: "a&b<1>.exr" shows as written.
QString sublabelText(const KnobI* sublabel) {
    const auto* text = dynamic_cast<const KnobString*>(sublabel);
    const std::string value = text ? text->getValue() : std::string();
    // An empty value gives an empty string rather than "()". The parentheses are added before
    // escaping.
    return value.empty() ? QString() : QString::fromStdString('(' + value + ')').toHtmlEscaped();
}

}  // namespace

QString withCustomData(QString label, const QString& data) {
    const QLatin1String fontTagEnd("\">");
    if (const int start = label.indexOf(kStartTag); start != -1) {
        const int end = label.indexOf(kEndTag, start);
        // With the start tag at 10 and the end tag at 25, 25 + 9 - 10 = 24 characters go, both
        // tags included. Without an end tag only the start tag is removed, which keeps the text
        // after it.
        label.remove(start, end == -1 ? kStartTag.size() : end + kEndTag.size() - start);
    }
    const int font = label.indexOf("<font");
    const int fontEnd = font == -1 ? -1 : label.indexOf(fontTagEnd, font);
    // Inserting just inside the first font tag gives the data the label's own font; without one it
    // goes to the front.
    return label.insert(fontEnd == -1 ? 0 : fontEnd + fontTagEnd.size(), kStartTag + data + kEndTag);
}

void restoreSublabel(Node& node) {
    QString label = QString::fromStdString(node.getNodeExtraLabel());
    const QString sublabel = sublabelText(node.getKnobByName(kParamSublabel).get());
    if (sublabel.isEmpty() || label.contains(kStartTag)) return;
    // Here the block goes after the existing text, before the last closing font tag so that it
    // keeps the font.
    const int fontEnd = label.lastIndexOf("</font>");
    label.insert(fontEnd == -1 ? label.size() : fontEnd, kStartTag + sublabel + kEndTag);
    setValueOf(stateOf(node).params.label, label.toStdString());
}

void onSublabelChanged(Node& node, const KnobI& sublabel) {
    if (dynamic_cast<const KnobString*>(&sublabel)) node.replaceCustomDataInlabel(sublabelText(&sublabel));
}

std::string Node::getNodeExtraLabel() const {
    return valueOf(_imp->params.label);
}

void Node::replaceCustomDataInlabel(const QString& data) {
    setValueOf(_imp->params.label, withCustomData(QString::fromStdString(getNodeExtraLabel()), data).toStdString());
}

void Node::updateEffectLabelKnob(const QString& text) {
    if (const auto sublabel = std::dynamic_pointer_cast<KnobString>(getKnobByName(kParamSublabel))) {
        sublabel->setValue(text.toStdString());
    }
}

}  // namespace Ombrix
