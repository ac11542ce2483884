/*
 * Builds the parameter table of a node's reference page, one Markdown row per documented knob.
 * makeControlsRows filters the knobs, fetches the entries of a menu once, and hands them to the
 * cells for the default and the description, so that both go by the same list. Text taken from
 * knobs passes through tableCell, except the script name, which stands between backquotes.
 */
#include "engine/node/io/ControlsTable.h"

#include <algorithm>

#include "engine/app/PluginIds.h"
#include "engine/base/text/PlainText.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

struct ParamOfPlugin {
    /// Null for every plug-in.
    const char* pluginID;
    // Compared whole with the knob's script name, not with its label.
    const char* name;
};

constexpr char kOcioDisplay[] = "velkafx.openfx.OCIODisplay";
constexpr char kOcioFileTransform[] = "velkafx.openfx.OCIOFileTransform";

// These parameters get no row at all, whereas those of kLocalMenus keep their row and lose only
// their entries.
const ParamOfPlugin kUndocumented[] = {
    {nullptr, "exportAsPyPlug"}, {nullptr, "ocioInputSpace"}, {nullptr, "ocioOutputSpace"},
    {kOcioDisplay, "display"},   {kOcioDisplay, "view"},      {kOcioFileTransform, "cccId"},
};

/// Menus whose entries depend on the machine or on the project, and so have no place in the published manual.
const ParamOfPlugin kLocalMenus[] = {
    {nullptr, "ocioInputSpaceIndex"},     {nullptr, "ocioOutputSpaceIndex"},  {kOcioDisplay, "displayIndex"},
    {kOcioDisplay, "viewIndex"},          {kOcioFileTransform, "cccIdIndex"}, {"quorlane.openfx.Text", "name"},
    {"quorlane.openfx.Polaroid", "font"}, {kPluginIdPrecomp, "writeNode"},    {kPluginIdOneView, "view"},
};

// Both conditions must hold for the same entry, and a null plug-in ID matches every node.
template <std::size_t N>
bool isListed(const ParamOfPlugin (&list)[N], const Node& node, const KnobI& knob) {
    return std::any_of(list, list + N, [&](const ParamOfPlugin& entry) {
        return knob.getName() == entry.name && (!entry.pluginID || node.getPluginID() == entry.pluginID);
    });
}

// Null when the knob is of another type, so the result serves as a test too.
template <typename K>
const K* as(const KnobI& knob) {
    return dynamic_cast<const K*>(&knob);
}

// Takes the plug-in's own parameters, and user knobs only on a PyPlug. Layout knobs, those secret
// by default and the listed ones are left out. Searching backwards from position 0 can match only
// at the start, so the last name test is a prefix test.
bool isDocumented(const Node& node, const KnobI& knob) {
    const bool isLayout =
        knob.isContainer() || as<KnobSeparator>(knob) || (as<KnobString>(knob) && as<KnobString>(knob)->isLabel());
    const bool isPublic = knob.isDeclaredByPlugin() || (node.isPyPlug() && knob.isUserKnob());
    return isPublic && !isLayout && !knob.getDefaultIsSecret() && knob.getName().rfind("OmbrixOfxParam", 0) != 0 &&
           !isListed(kUndocumented, node, knob);
}

// Looks up the exact type name, so a type missing from the map shows as "N/A".
QString typeOf(const KnobI& knob) {
    static const std::map<std::string, const char*> names = {
        {KnobInt::typeNameStatic(), "Integer"},           {KnobChoice::typeNameStatic(), "Choice"},
        {KnobBool::typeNameStatic(), "Boolean"},          {KnobDouble::typeNameStatic(), "Double"},
        {KnobString::typeNameStatic(), "String"},         {KnobButton::typeNameStatic(), "Button"},
        {KnobParametric::typeNameStatic(), "Parametric"}, {KnobColor::typeNameStatic(), "Color"},
    };
    const auto found = names.find(knob.typeName());
    return nodeText(found == names.end() ? "N/A" : found->second);
}

std::string defaultOf(const KnobI& knob, int dimension, const std::vector<ChoiceOption>& options) {
    if (const auto* choice = as<KnobChoice>(knob)) {
        // A negative default turns into a huge unsigned index and fails the bound test like any
        // other index out of range. An empty `options`, as for a local menu, gives an empty text
        // the same way.
        const auto index = static_cast<std::size_t>(choice->getDefaultValue(dimension));
        return index < options.size() ? options[index].label : std::string();
    }
    if (const auto* integer = as<KnobInt>(knob)) return std::to_string(integer->getDefaultValue(dimension));
    if (as<KnobDouble>(knob) || as<KnobColor>(knob)) {
        // QString::number drops trailing zeros, so 0.5 reads "0.5" where std::to_string would give
        // "0.500000".
        return QString::number(as<KnobDoubleBase>(knob)->getDefaultValue(dimension)).toStdString();
    }
    if (const auto* box = as<KnobBool>(knob))
        return nodeText(box->getDefaultValue(dimension) ? "On" : "Off").toStdString();
    if (const auto* text = as<KnobString>(knob)) return text->getDefaultValue(dimension);
    return {};
}

// Several dimensions are each preceded by their name: with names x and y and defaults 0 and 1, the
// cell reads "x: 0 y: 1". A single one shows its value alone. "N/A" is for a knob without
// dimensions; an empty default stays empty.
QString defaultsCell(const KnobI& knob, const std::vector<ChoiceOption>& options, bool genHTML) {
    QStringList values;
    for (int d = 0; d < knob.getDimension(); ++d) {
        const QString value = tableCell(defaultOf(knob, d, options), genHTML);
        values << (knob.getDimension() > 1 ? tableCell(knob.getDimensionName(d), genHTML) + ": " + value : value);
    }
    return values.isEmpty() ? nodeText("N/A") : values.join(' ');
}

QString functionCell(const KnobI& knob, const std::vector<ChoiceOption>& options, bool genHTML) {
    QString list;
    for (const ChoiceOption& option : options) {
        // The ID is added only where it differs: label "Over" with ID "over" gives "Over (over)".
        // The entry is therefore empty only when both are.
        const std::string entry = option.label == option.id ? option.label : option.label + " (" + option.id + ')';
        if (entry.empty()) continue;
        // Each option opens with its own line break, as a row of the table must stay a single row:
        // a tag for HTML, otherwise a backslash at the end of the line.
        list += (genHTML ? "<br />**" : "\\\n. **") + tableCell(entry, genHTML) + "**";
        if (!option.tooltip.empty()) list += ": " + tableCell(option.tooltip, genHTML);
    }
    const QString hint = tableCell(knob.getHintToolTip(), genHTML);
    if (list.isEmpty()) return hint;
    if (genHTML) return hint + "<br />" + list;
    // In the manual's sources, each line of a cell that has several starts with a full stop.
    return (hint.startsWith(". ") ? hint : ". " + hint) + "\\\n" + list;
}

}  // namespace

QString tableCell(const std::string& text, bool genHTML) {
    return convertFromPlainTextToMarkdown(QString::fromStdString(text), genHTML, true);
}

// The node must have an effect, since its knobs are read from there.
QString makeControlsRows(const Node& node, bool genHTML) {
    QString rows;
    for (const KnobIPtr& knob : node.getEffectInstance()->getKnobs_mt_safe()) {
        if (!isDocumented(node, *knob)) continue;
        const auto* choice = as<KnobChoice>(*knob);
        // The entries of a local menu are left out only of the manual's sources; a page bound for
        // HTML lists them.
        const bool listsOptions = choice && (genHTML || !isListed(kLocalMenus, node, *knob));
        const std::vector<ChoiceOption> options =
            listsOptions ? choice->getEntries_mt_safe() : std::vector<ChoiceOption>();
        // The order of the cells is label and script name, type, default, function: a row may
        // start "Size / `size` | Double | 1 | ".
        rows += tableCell(knob->getLabel(), genHTML) + " / `" + QString::fromStdString(knob->getName()) + "` | " +
                typeOf(*knob) + " | " + defaultsCell(*knob, options, genHTML) + " | " +
                functionCell(*knob, options, genHTML) + '\n';
    }
    return rows;
}

}  // namespace Ombrix
