// The viewer's tool bar of the roto and roto-paint nodes: the page "Toolbar" with its roles and their tool buttons,
// the layout of the rows above the image, and the default shortcuts.
#include <QCoreApplication>
#include <iterator>

#include "engine/app/plugins/Plugin.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/roto/interact/RotoTools.h"
#include "engine/roto/node/RotoPaintPrivate.h"

namespace Ombrix {
namespace {

// The context "RotoPaint" is part of the lookup key: under another context Qt would not find these
// entries and would return the source text.
std::string translated(const char* text) {
    return QCoreApplication::translate("RotoPaint", text).toStdString();
}

/// The spacing after each item of the viewer rows; 0 keeps the default.
struct ViewerRowSpacing {
    const char* name;
    int spacing;
};

// Keyed by the knob's script name, so renaming a knob without changing its entry here silently
// drops its spacing.
const ViewerRowSpacing kViewerRowSpacings[] = {
    {"multiStrokeEnabledButton", 5}, {"strokeColorButton", 5}, {"blendingModeButton", 5}, {"opacitySpinbox", 1},
    {"pressureOpacityButton", 5},    {"sizeSpinbox", 1},       {"pressureSizeButton", 5}, {"hardnessSpinbox", 1},
    {"pressureHardnessButton", 5},   {"buildUpButton", 5},     {"effectSpinbox", 5},      {"timeOffsetSpinbox", 1},
};

// Scans the table for an exact match; a name without an entry gives 0.
int viewerSpacingOf(const std::string& name) {
    for (const ViewerRowSpacing& row : kViewerRowSpacings)
        if (name == row.name) return row.spacing;
    return 0;
}

}  // namespace

void addRotoPaintViewerRows(EffectInstance& node, const std::vector<KnobIPtr>& rows) {
    for (const KnobIPtr& knob : rows) {
        // A spacing of 0 tests as false, so the setter is skipped: "sizeSpinbox" is set to 1,
        // while an unlisted knob is left as it was.
        if (const int spacing = viewerSpacingOf(knob->getName())) knob->setInViewerContextItemSpacing(spacing);
        node.addKnobToViewerUI(knob);
    }
}

// Builds the role groups before the tools, because each button is added to the group of its role.
void createRotoPaintToolbar(EffectInstance& node, bool paintByDefault) {
    auto page = KnobFactory::createKnob<KnobPage>(&node, "Toolbar", 1, true);
    page->setName("Toolbar", false);
    page->setAsToolBar(true);
    page->setEvaluateOnChange(false);
    page->setSecretByDefault(true);
    page->setIsPersistent(false);

    std::size_t roleCount = 0;
    const RotoRoleInfo* roles = rotoRoles(&roleCount);
    // Indexed like the role table; a role that this node lacks keeps a null entry, so later
    // positions do not shift.
    std::vector<KnobGroupPtr> groups(roleCount);
    for (std::size_t i = 0; i < roleCount; ++i) {
        const RotoRoleInfo& role = roles[i];
        if (!rotoNodeHasRole(role.role, paintByDefault)) continue;
        auto group = KnobFactory::createKnob<KnobGroup>(&node, translated(role.label), 1, true);
        // The script name stays untranslated, unlike the label, so lookups by name do not depend
        // on the interface language.
        group->setName(role.scriptName, false);
        group->setAsToolButton(true);
        group->setEvaluateOnChange(false);
        group->setSecretByDefault(true);
        group->setInViewerContextCanHaveShortcut(true);
        group->setIsPersistent(false);
        page->addKnob(group);
        groups[i] = group;
    }

    std::size_t toolCount = 0;
    const RotoToolInfo* tools = rotoTools(&toolCount);
    for (std::size_t i = 0; i < toolCount; ++i) {
        const RotoToolInfo& tool = tools[i];
        // The role's enum value serves as the index, so the role table must list the roles in enum
        // order, starting at 0.
        const KnobGroupPtr& group = groups[std::size_t(tool.role)];
        // Tools of a role skipped above get no button.
        if (!group) continue;
        auto button = KnobFactory::createKnob<KnobButton>(&node, translated(tool.label), 1, true);
        button->setName(tool.scriptName, false);
        button->setHintToolTip(translated(tool.hint));
        button->setCheckable(true);
        // A button starts checked only when it is its role's default tool. The role lookup is
        // dereferenced directly, so every tool's role must be found there.
        button->setDefaultValue(findRotoRole(tool.role)->defaultTool == tool.tool);
        button->setSecretByDefault(true);
        button->setEvaluateOnChange(false);
        button->setIconLabel(rotoIconPath(tool.iconFile), false);
        button->setIsPersistent(false);
        group->addKnob(button);
    }
}

void RotoPaint::getPluginShortcuts(std::list<PluginActionShortcut>* shortcuts) const {
    appendRotoPaintShortcuts(shortcuts);
}

}  // namespace Ombrix
