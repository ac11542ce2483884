/*
 * Turns the user pages of a node, and the parameters nested in them, into Python statements
 * appended to a ScriptWriter. Each page is created first, then its children are walked depth
 * first: creating call, properties, values, binding to the node. The statements share the script
 * variable `param`, which stands for one parameter at a time, so a parameter is finished and
 * deleted before its own children start. Types that scripts cannot create end up in the writer's
 * list of omissions.
 */
#include "engine/group/export/UserKnobExport.h"

#include <cmath>
#include <limits>

#include "engine/group/export/KnobValueExport.h"
#include "engine/group/export/ScriptWriter.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

using namespace PythonLiteral;

const QString kNode = "lastNode";

/// The parameter that `knob` presents as its alias, or null.
KnobIPtr aliasedBy(const KnobIPtr& knob) {
    // The alias is found from the other side: among the parameters listening to `knob`, it is the
    // one whose alias master is `knob`. A listener that no longer exists locks to null and is
    // skipped.
    KnobI::ListenerDimsMap listeners;
    knob->getListeners(listeners);
    for (const auto& entry : listeners) {
        KnobIPtr listener = entry.first.lock();
        if (listener && listener->getAliasMaster() == knob) return listener;
    }
    return nullptr;
}

/// Writes the statements that create one parameter in the variable `param`, with what is particular to its type.
class Definition {
public:
    Definition(const KnobIPtr& knob, ScriptWriter& script) : _knob(knob), _script(script) {}

    /// False for a type that scripts cannot create.
    bool write() {
        // The chain stops at the first cast that succeeds, so at most one define() runs. A class
        // derived from another one listed here has to come before its base to get its own
        // definition.
        return as<KnobInt>() || as<KnobDouble>() || as<KnobColor>() || as<KnobBool>() || as<KnobChoice>() ||
               as<KnobString>() || as<KnobFile>() || as<KnobOutputFile>() || as<KnobPath>() || as<KnobGroup>() ||
               as<KnobParametric>() || as<KnobButton>() || as<KnobSeparator>();
    }

private:
    template <typename K>
    bool as() {
        auto* typed = dynamic_cast<K*>(_knob.get());
        if (typed) define(*typed);
        return typed != nullptr;
    }

    void create(const QString& kind, const QStringList& more = {}) {
        _script.call("param = " + kNode + ".create" + kind + "Param",
                     QStringList{escapeString(_knob->getName()), escapeString(_knob->getLabel())} + more);
    }

    // Two dimensions give "2D" and three "3D", as in createDouble2DParam; any other count gives
    // the name without a suffix.
    QString dimensionSuffix() const {
        const int count = _knob->getDimension();
        return count == 2 || count == 3 ? integer(count) + 'D' : QString();
    }

    // The default is set first because restoring it is what brings the parameter's value to it. An
    // empty `dimension` adds no argument to either call.
    void setDefault(const QString& value, const QStringList& dimension = {}) {
        _script.call("param.setDefaultValue", QStringList{value} + dimension);
        _script.call("param.restoreDefaultValue", dimension);
    }

    template <typename T>
    void boundsAndDefaults(const Knob<T>& knob) {
        using Limits = std::numeric_limits<T>;
        for (int dimension = 0; dimension < knob.getDimension(); ++dimension) {
            // A bound at the limit of T means unbounded and is not written, nor is NaN. A 32-bit
            // integer maximum of 2147483647 therefore yields no statement, while a maximum of 10
            // in the second dimension yields a setMaximum call with the arguments 10 and 1.
            const auto setBound = [&](const char* setter, T bound, T unbounded) {
                if (bound != unbounded && !std::isnan(bound))
                    _script.call(setter, {longReal(bound), integer(dimension)});
            };
            setBound("param.setMinimum", knob.getMinimum(dimension), Limits::lowest());
            setBound("param.setMaximum", knob.getMaximum(dimension), Limits::max());
            setBound("param.setDisplayMinimum", knob.getDisplayMinimum(dimension), Limits::lowest());
            setBound("param.setDisplayMaximum", knob.getDisplayMaximum(dimension), Limits::max());

            // Integer defaults are written even when 0. For floating-point types 0 and NaN are
            // skipped, so a default of (0, 0.5) writes calls for dimension 1 only.
            const T value = knob.getDefaultValue(dimension);
            if (Limits::is_integer || (value != 0 && !std::isnan(value)))
                setDefault(longReal(value), {integer(dimension)});
        }
    }

    void textDefault(const KnobStringBase& knob) {
        const std::string text = knob.getDefaultValue(0);
        if (!text.empty()) setDefault(escapeString(text));
    }

    void options(const std::vector<ChoiceOption>& entries) {
        if (entries.empty()) return;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // An empty function name leaves just the arguments in parentheses, a tuple in Python.
            // With two options, the first line opens the list and ends in a comma, and the second
            // ends in the closing bracket.
            const QString pair = call({}, {escapeString(entries[i].id), escapeString(entries[i].tooltip)});
            _script.line((i == 0 ? "entries = [ " : "") + pair + (i + 1 == entries.size() ? ']' : ','));
        }
        _script.line("param.setOptions(entries)");
        _script.line("del entries");
    }

    void define(const KnobInt& knob) {
        create("Int" + dimensionSuffix());
        boundsAndDefaults(knob);
    }

    void define(const KnobDouble& knob) {
        create("Double" + dimensionSuffix());
        boundsAndDefaults(knob);
    }

    void define(const KnobColor& knob) {
        create("Color", {boolean(knob.getDimension() == 4)});
        boundsAndDefaults(knob);
    }

    void define(const KnobBool& knob) {
        create("Boolean");
        if (knob.getDefaultValue(0)) setDefault("True");
    }

    void define(const KnobChoice& knob) {
        create("Choice");
        // When the aliased parameter is a choice too, its options are not repeated in the script,
        // and `entries` stays empty for the default below.
        const bool optionsComeFromAlias = std::dynamic_pointer_cast<KnobChoice>(aliasedBy(_knob)) != nullptr;
        const std::vector<ChoiceOption> entries =
            optionsComeFromAlias ? std::vector<ChoiceOption>() : knob.getEntries_mt_safe();
        options(entries);

        const int index = knob.getDefaultValue(0);
        if (index == 0) return;
        // With three entries, index 2 is written as the id of entries[2]. An index that has no
        // entry here, as when the options come from an alias, is written as the number itself.
        setDefault(index > 0 && index < static_cast<int>(entries.size()) ? escapeString(entries[index].id)
                                                                         : integer(index));
    }

    void define(const KnobString& knob) {
        create("String");
        // Later tests override earlier ones: a label is a Label even if it is multi-line or
        // custom, and rich text counts only together with multi-line.
        const char* type = knob.isCustom() ? "Custom" : "Default";
        if (knob.isMultiLine()) type = knob.usesRichText() ? "RichTextMultiLine" : "MultiLine";
        if (knob.isLabel()) type = "Label";
        _script.call("param.setType", {QString("OmbrixEngine.StringParam.TypeEnum.eStringType") + type});
        textDefault(knob);
    }

    void define(const KnobFile& knob) {
        create("File");
        _script.call("param.setSequenceEnabled", {boolean(knob.isSequenceInput())});
        textDefault(knob);
    }

    void define(const KnobOutputFile& knob) {
        create("OutputFile");
        _script.call("param.setSequenceEnabled", {boolean(knob.isSequenceOutput())});
        textDefault(knob);
    }

    void define(const KnobPath& knob) {
        create("Path");
        if (knob.isMultiPath()) _script.call("param.setAsMultiPathTable");
        textDefault(knob);
    }

    void define(const KnobGroup& knob) {
        create("Group");
        if (knob.isTab()) _script.call("param.setAsTab");
    }

    void define(const KnobParametric& knob) { create("Parametric", {integer(knob.getDimension())}); }
    void define(const KnobButton& /*knob*/) { create("Button"); }
    void define(const KnobSeparator& /*knob*/) { create("Separator"); }

    // A reference to the caller's pointer, so a Definition must not outlive it; exportChildren
    // uses one only as a temporary.
    const KnobIPtr& _knob;
    ScriptWriter& _script;
};

void exportProperties(const KnobIPtr& knob, bool startsLine, ScriptWriter& script) {
    script.line("# Set param properties");
    const KnobIPtr aliased = aliasedBy(knob);
    if (!aliased || aliased->getHintToolTip() != knob->getHintToolTip())
        script.call("param.setHelp", {escapeString(knob->getHintToolTip())});
    script.call("param.setAddNewLine", {boolean(startsLine)});
    // These two are written only when off, so the script relies on new parameters starting with
    // both on.
    if (!knob->getIsPersistent()) script.line("param.setPersistent(False)");
    if (!knob->getEvaluateOnChange()) script.line("param.setEvaluateOnChange(False)");
    if (knob->canAnimate()) script.call("param.setAnimationEnabled", {boolean(knob->isAnimationEnabled())});
}

/// The children of a page or group, each followed by its own children.
void exportChildren(const KnobI& parent, const KnobsVec& children, ScriptWriter& script) {
    const bool isGroup = dynamic_cast<const KnobGroup*>(&parent) != nullptr;
    bool startsLine = true;
    for (const KnobIPtr& knob : children) {
        if (!Definition(knob, script).write()) {
            script.leaveOut(QString::fromStdString(knob->getName()));
            continue;
        }
        script.emptyLine();
        script.line(isGroup ? "# Add the param to the group, no need to add it to the page"
                            : "# Add the param to the page");
        script.line(attribute(kNode, parent.getName()) + ".addParam(param)");
        script.emptyLine();
        // A knob's flag says whether the one after it starts a new line, whereas setAddNewLine
        // speaks of the parameter itself, so the flag is handed on by one. With flags false, true,
        // true the parameters get True, False, True.
        exportProperties(knob, std::exchange(startsLine, knob->isNewLineActivated()), script);
        exportKnobValues(knob, {}, script);
        // The attribute is assigned before `param` is deleted and before the recursion, because
        // the children of a group add themselves through that attribute.
        script.line(assignAttribute(kNode, knob->getName(), "param"));
        script.line("del param");
        script.emptyLine();
        if (auto* group = dynamic_cast<KnobGroup*>(knob.get())) exportChildren(*group, group->getChildren(), script);
    }
}

}  // namespace

void exportUserPages(const Node& node, ScriptWriter& script) {
    std::vector<KnobPagePtr> pages;
    for (const KnobIPtr& knob : node.getKnobs()) {
        KnobPagePtr page = std::dynamic_pointer_cast<KnobPage>(knob);
        if (page && page->isUserKnob()) pages.push_back(std::move(page));
    }
    if (pages.empty()) return;

    script.emptyLine();
    script.line("# Create the user parameters");
    for (const KnobPagePtr& page : pages) {
        const QString creation =
            call(kNode + ".createPageParam", {escapeString(page->getName()), escapeString(page->getLabel())});
        script.line(assignAttribute(kNode, page->getName(), creation));
        exportChildren(*page, page->getChildren(), script);
    }

    script.line("# Refresh the GUI with the newly created parameters");
    QStringList order;
    // The names are taken from the node unfiltered; the call comes after the loop so that every
    // user page exists by then.
    for (const std::string& name : node.getPagesOrder()) order << escapeString(name);
    script.call(kNode + ".setPagesOrder", {'[' + order.join(", ") + ']'});
    script.call(kNode + ".refreshUserParamsGUI");
}

}  // namespace Ombrix
