/*
 * Gives the nodes of a list distinct words for a text field and turns typed text back into a node.
 * The words run parallel to the list, so the same unchanged list and words must be passed to every
 * later lookup.
 */
#include "gui/dialogs/NodeChoiceWords.h"

#include "engine/node/Node.h"

namespace Ombrix {

QStringList nodeChoiceWords(const NodesList& nodes) {
    QStringList labels;
    // All labels are gathered first, because a repeat may come later in the list: labels A, B, A
    // give "A (…)", "B", "A (…)".
    for (const NodePtr& node : nodes) labels << QString::fromStdString(node->getLabel_mt_safe());
    QStringList words;
    int i = 0;
    for (const NodePtr& node : nodes) {
        const QString& label = labels[i++];
        words << (labels.count(label) > 1 ? label + QStringLiteral(" (") +
                                                QString::fromStdString(node->getFullyQualifiedName()) +
                                                QLatin1Char(')')
                                          : label);
    }
    return words;
}

NodePtr nodeNamedBy(const NodesList& nodes, const QStringList& words, const QString& text) {
    int i = 0;
    for (const NodePtr& node : nodes)
        if (words.value(i++) == text) return node;
    return NodePtr();
}

bool forgetNodeNoLongerNamed(NodePtr& listed, std::map<QString, KnobIPtr>& params, const NodesList& nodes,
                             const QStringList& words, const QString& text) {
    if (!listed || nodeNamedBy(nodes, words, text) == listed) return false;
    listed.reset();
    params.clear();
    return true;
}

}  // namespace Ombrix
