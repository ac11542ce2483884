#include <QCoreApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QStyle>

#include "engine/knobs/core/KnobI.h"
#include "engine/base/text/Markdown.h"
#include "engine/base/text/PlainText.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SafeRichText.h"

namespace Ombrix {

bool KnobGuiPrivate::makeWarningIndicator() {
    // Made at the first warning: few rows ever show one, and every widget that lives costs its share of each restyle
    // of the window. It goes before the label, wherever the label is laid out.
    if (!warningIndicatorOnDemand || !descriptionLabel) return false;
    QWidget* parent = descriptionLabel->parentWidget();
    auto* layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
    const int at = layout ? layout->indexOf(descriptionLabel) : -1;
    if (at < 0) return false;
    auto* indicator = new Label(parent);
    indicator->hide();
    const int side = descriptionLabel->fontMetrics().height();
    indicator->setPixmap(descriptionLabel->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    layout->insertWidget(at, indicator);
    warningIndicator = indicator;
    return true;
}

void KnobGui::makeWarningIndicatorOnDemand() {
    _imp->warningIndicatorOnDemand = true;
}

namespace {

/// `text` as Markdown reads it back: an expression's "*" is a product, not emphasis, and its "<" no tag.
QString escapedForMarkdown(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c.unicode() < 128 && (c.isPunct() || c.isSymbol())) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

/// The indentation of `line` as spaces that neither HTML nor Markdown drops; `at` is left on the first character
/// after it.
QString indentationOf(const QString& line, int* at) {
    QString indent;
    for (*at = 0; *at < line.size() && (line[*at] == QLatin1Char(' ') || line[*at] == QLatin1Char('\t')); ++*at) {
        indent += QStringLiteral("&nbsp;").repeated(line[*at] == QLatin1Char('\t') ? 4 : 1);
    }
    return indent;
}

/// An expression of several lines in Markdown, shown as typed: each line keeps its indentation and ends in a hard
/// line break, so that neither a blank line ends the paragraph, and with it the emphasis, nor the lines run together.
QString expressionForMarkdown(const QString& text) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    QStringList shown;
    for (const QString& line : lines) {
        int at = 0;
        const QString indent = indentationOf(line, &at);
        QString rest = line.mid(at);
        while (!rest.isEmpty() && rest.back().isSpace()) rest.chop(1);
        shown += indent + escapedForMarkdown(rest);
    }
    return shown.join(QStringLiteral("\\\n"));
}

/// An expression as rich text, line by line with its indentation, where rich text would run its lines together.
QString expressionForHtml(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        int at = 0;
        const QString indent = indentationOf(line, &at);
        line = indent + line.mid(at).toHtmlEscaped();
    }
    return lines.join(QStringLiteral("<br />"));
}

}  // namespace

QString KnobGui::getScriptNameHtml() const {
    const KnobIPtr knob = getKnob();
    return QStringLiteral("<font size = 4><b>%1</b></font>")
        .arg(QString::fromStdString(knob ? knob->getName() : std::string()));
}

QString KnobGui::toolTip() const {
    const KnobIPtr knob = getKnob();
    if (!knob) return {};
    const auto choice = std::dynamic_pointer_cast<KnobChoice>(knob);
    const bool markdown = knob->isHintInMarkdown();

    QString header = markdown ? QString::fromStdString(knob->getName()) + QStringLiteral("\n==========\n\n")
                              : getScriptNameHtml();
    const QString help = QString::fromStdString(choice ? choice->getHintToolTipFull() : knob->getHintToolTip());

    const int dims = knob->getDimension();
    std::vector<std::string> expressions;
    bool allSame = true;
    for (int d = 0; d < dims; ++d) {
        expressions.push_back(knob->getExpression(d));
        allSame = allSame && expressions[d] == expressions[0];
    }
    // Outside Markdown the tooltip is rich text: an expression's "<" and "&" are shown, not read as markup.
    QString expressionText;
    if (allSame) {
        if (!expressions.empty() && !expressions[0].empty()) {
            const QString text = QString::fromStdString(expressions[0]);
            expressionText = markdown ? QStringLiteral("ret = **%1**\n\n").arg(expressionForMarkdown(text))
                                      : QStringLiteral("<br />ret = <b>%1</b>").arg(expressionForHtml(text));
        }
    } else {
        for (int d = 0; d < dims; ++d) {
            const QString name = QString::fromStdString(knob->getDimensionName(d));
            const QString text = QString::fromStdString(expressions[d]);
            // Markdown reads an empty "****" as text: a dimension without an expression shows its name alone.
            if (markdown) {
                expressionText += text.trimmed().isEmpty()
                                      ? QStringLiteral("%1 =\n\n").arg(escapedForMarkdown(name))
                                      : QStringLiteral("%1 = **%2**\n\n")
                                            .arg(escapedForMarkdown(name), expressionForMarkdown(text));
            } else {
                // A plug-in names the dimensions: its names are text, as the expressions are.
                expressionText +=
                    QStringLiteral("<br />%1 = <b>%2</b>").arg(name.toHtmlEscaped(), expressionForHtml(text));
            }
        }
    }

    QString result = header;
    if (!expressionText.isEmpty()) result += expressionText;
    if (!help.isEmpty()) result += markdown ? help : convertFromPlainText(help.trimmed(), eWhiteSpaceNormal);
    if (markdown) {
        result = Markdown::convert2html(result);
        result.replace(QStringLiteral("<h1>"), QStringLiteral("<h1 style=\"font-size:large;\">"));
        result.replace(QStringLiteral("<h2>"), QStringLiteral("<h2 style=\"font-size:large;\">"));
    }
    // The help is the plug-in's text, and Markdown lets its HTML through.
    return safeRichText(result);
}

void KnobGui::setWarningValue(KnobWarningEnum warning, const QString& value) {
    QString& stored = _imp->warnings[warning];
    if (stored == value) return;
    stored = value;
    refreshKnobWarningIndicatorVisibility();
}

QString KnobGui::getWarningValue(KnobWarningEnum warning) const {
    const auto it = _imp->warnings.find(warning);
    return it == _imp->warnings.end() ? QString() : it->second;
}

void KnobGui::refreshKnobWarningIndicatorVisibility() {
    QString text;
    for (const auto& [kind, value] : _imp->warnings) {
        if (!value.isEmpty()) text += QStringLiteral("<p>") + value + QStringLiteral("</p>");
    }
    if (!_imp->warningIndicator && (text.isEmpty() || !_imp->makeWarningIndicator())) return;
    if (!text.isEmpty()) _imp->warningIndicator->setToolTip(text);
    _imp->warningIndicator->setVisible(!text.isEmpty() && !_imp->hidden);
}

void KnobGui::onExprChanged(int dimension) {
    if (_imp->guiRemoved || _imp->customInteract) return;
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    const std::string expression = knob->getExpression(dimension);
    reflectExpressionState(dimension, !expression.empty());

    // The invalid-expression warning follows every change, so that clearing the last bad expression clears it too.
    bool invalid = false;
    QString errors;
    const int dims = knob->getDimension();
    for (int d = 0; d < dims; ++d) {
        std::string error;
        if (!knob->getExpression(d).empty() && !knob->isExpressionValid(d, &error)) invalid = true;
        if (dims > 1 && invalid) {
            // A plug-in names the dimensions: its names are text, not markup.
            errors += QStringLiteral("<p><b>") + QString::fromStdString(knob->getDimensionName(d)).toHtmlEscaped() +
                      QStringLiteral("</b></p>");
        }
        // The message is Python's plain text, traceback included: shown as written, lines and "<module>" alike.
        if (!error.empty() && !knob->getExpression(d).empty()) {
            errors += convertFromPlainText(QString::fromStdString(error).trimmed(), eWhiteSpaceNormal);
        }
    }
    if (invalid) {
        setWarningValue(eKnobWarningBadExpression,
                        QStringLiteral("<p>") +
                            QCoreApplication::translate(
                                "KnobGui", "Invalid expression(s), value returned is the underlying curve:") +
                            QStringLiteral("</p>") + errors);
    } else {
        setWarningValue(eKnobWarningBadExpression, QString());
    }

    if (!expression.empty()) {
        // An expression link's arrow in the node graph shows only while one of its expressions is valid.
        if (auto* panel = dynamic_cast<NodeSettingsPanel*>(getContainer())) {
            if (const NodeGuiPtr nodeGui = panel->getNodeGui()) nodeGui->onKnobExpressionChanged(this);
        }
        Q_EMIT expressionChanged();
    } else if (dimension >= 0 && dimension < dims) {
        reflectAnimationLevel(dimension, knob->getAnimationLevel(dimension));
    }
    onHelpChanged();
    updateGUI(dimension);
}

void KnobGui::onHelpChanged() {
    if (_imp->descriptionLabel) _imp->descriptionLabel->setToolTip(toolTip());
    updateToolTip();
}

}  // namespace Ombrix
