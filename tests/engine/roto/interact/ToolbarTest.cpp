/*
 * Builds the roto node and its paint variant through the fixture and reads their parameters back
 * by script name, to pin the toolbar, the viewer settings and the shortcuts. Expected values are
 * literal tables, so an accidental change in the declarations shows up as a mismatch. Order is
 * part of what is checked: roles, viewer settings and shortcut ids are compared in sequence. The
 * key lookup test needs no node, as it works on a list filled by appendRotoPaintShortcuts.
 */
#include "engine/app/AppManager.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/roto/interact/RotoTools.h"
#include "tests/engine/roto/node/RotoNodeTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

using RotoToolbar = RotoNodeTest;

// Order and duplicates are kept, so the element matchers used on the result check the sequence and
// not just membership.
std::vector<std::string> namesOf(const KnobsVec& knobs) {
    std::vector<std::string> names;
    for (const KnobIPtr& knob : knobs) names.push_back(knob->getName());
    return names;
}

// Walks page, roles and tools as a tree, once for each variant. The flags are checked on every
// role and tool met on the way, so an added tool is covered without a new entry here, but it
// changes the expected total.
TEST_F(RotoToolbar, EachVariantHasItsRolesToolsAndInitialTool) {
    struct Case {
        bool paint;
        std::vector<std::string> roles;
        // Total over all roles, not a number per role.
        std::size_t tools;
        // The role whose group value is true at creation; every other role must be false.
        const char* initialRole;
        const char* initialTool;
    } const cases[] = {
        {false,
         {"SelectionToolButton", "EditPointsToolButton", "EditBezierToolButton", "PaintBrushToolButton"},
         16,
         "EditBezierToolButton",
         "DrawBezierTool"},
        {true,
         {"SelectionToolButton", "EditPointsToolButton", "EditBezierToolButton", "PaintBrushToolButton",
          "CloneToolButton", "EffectToolButton", "MergeToolButton"},
         22,
         "PaintBrushToolButton",
         "PaintSolidTool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paint ? "RotoPaint" : "Roto");
        const EffectInstancePtr effect = makeRoto(c.paint)->getEffectInstance();
        const auto page = effect->getKnobByNameAndType<KnobPage>("Toolbar");
        // An ASSERT leaves the whole test, not just this round, which is needed because the
        // pointer is dereferenced next.
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->getIsToolBar());
        EXPECT_TRUE(page->getIsSecret());
        EXPECT_FALSE(page->getIsPersistent());
        EXPECT_THAT(namesOf(page->getChildren()), ElementsAreArray(c.roles));

        std::size_t tools = 0;
        for (const KnobIPtr& child : page->getChildren()) {
            // The cast gives null for a child of another type, so the assertion after it also
            // proves that the page holds nothing but groups.
            const auto role = std::dynamic_pointer_cast<KnobGroup>(child);
            ASSERT_TRUE(role);
            EXPECT_TRUE(role->getIsToolButton());
            EXPECT_FALSE(role->getIsPersistent());
            EXPECT_TRUE(role->getInViewerContextHasShortcut());
            // Compares two booleans, so one line demands true for the initial role and false for
            // the others. On the roto node only EditBezierToolButton may be on.
            EXPECT_EQ(role->getValue(), role->getName() == c.initialRole) << role->getName();
            // Counted afresh for each role: a role that is off still has one checked tool of its
            // own, so the paint node has seven checked buttons in all.
            int on = 0;
            for (const KnobIPtr& knob : role->getChildren()) {
                const auto tool = std::dynamic_pointer_cast<KnobButton>(knob);
                ASSERT_TRUE(tool);
                ++tools;
                EXPECT_TRUE(tool->getIsCheckable());
                EXPECT_TRUE(tool->getIsSecret());
                EXPECT_FALSE(tool->getIsPersistent());
                EXPECT_FALSE(tool->getEvaluateOnChange());
                on += tool->getValue() ? 1 : 0;
            }
            EXPECT_EQ(on, 1) << role->getName();
        }
        EXPECT_EQ(tools, c.tools);
        // The count above proves that a role has one checked tool but not which; this names it for
        // one role.
        EXPECT_TRUE(effect->getKnobByNameAndType<KnobButton>(c.initialTool)->getValue());
        // The roto node has no parameter for the paint node's extra roles and tools.
        EXPECT_EQ(effect->getKnobByName("CloneToolButton") != nullptr, c.paint);
        // Comparing presence with the variant checks both directions: the paint node must have the
        // parameter and the roto node must not.
        EXPECT_EQ(effect->getKnobByName("BurnTool") != nullptr, c.paint);
    }
}

// Takes one tool from each of the seven roles and checks it twice: as a button on the node and as
// an entry of the static tool table. The two must agree on role and name.
TEST_F(RotoToolbar, ToolButtonsCarryTheirTextsIconsAndRole) {
    struct Case {
        const char* name;
        const char* role;
        const char* label;
        const char* hint;
        const char* icon;
        RotoToolEnum tool;
    } const cases[] = {
        {"SelectAllTool", "SelectionToolButton", "Select All Tool", "Everything can be selected and moved",
         ":/Resources/Images/cursor.png", eRotoToolSelectAll},
        {"RemoveFeatherPointTool", "EditPointsToolButton", "RemoveFeatherPointTool", "Remove feather on points",
         ":/Resources/Images/removeFeather.png", eRotoToolRemoveFeatherPoint},
        {"DrawRectangleTool", "EditBezierToolButton", "Rectangle Tol", "Draw Rectangle",
         ":/Resources/Images/rectangle.png", eRotoToolDrawRectangle},
        {"PencilTool", "PaintBrushToolButton", "Pencil Tool", "PencilTool", ":/Resources/Images/rotoToolPencil.png",
         eRotoToolPencil},
        {"RevealTool", "CloneToolButton", "RevealTool",
         "Draw with the pen to apply the effect from the selected source. Hold CTRL to move the offset",
         ":/Resources/Images/rotopaint_reveal.png", eRotoToolReveal},
        {"SmearTool", "EffectToolButton", "Smear Tool",
         "Draw with the pen to blur and displace a portion of the source image along the direction of the pen",
         ":/Resources/Images/rotopaint_smear.png", eRotoToolSmear},
        {"BurnTool", "MergeToolButton", "Burn Tool", "Make the source image darker",
         ":/Resources/Images/rotopaint_burn.png", eRotoToolBurn},
    };
    // The paint variant is needed here, since the clone, effect and merge roles do not exist on
    // the other one.
    const EffectInstancePtr effect = makeRoto(true)->getEffectInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto button = effect->getKnobByNameAndType<KnobButton>(c.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->getParentKnob()->getName(), c.role);
        EXPECT_EQ(button->getLabel(), c.label);
        EXPECT_EQ(button->getHintToolTip(), c.hint);
        EXPECT_EQ(button->getIconLabel(false), c.icon);
        // This lookup goes by script name; the ones at the end of the test go by enum value.
        const RotoToolInfo* info = findRotoTool(std::string(c.name));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->tool, c.tool);
        // Follows the entry's role to the role table, which must give the same name as the
        // button's parent group on the node.
        EXPECT_STREQ(findRotoRole(info->role)->scriptName, c.role);
    }
    // Every enumerated tool but the sharpen brush has exactly one button.
    std::size_t count = 0;
    const RotoToolInfo* tools = rotoTools(&count);
    // A set counts distinct enum values, so two entries sharing a value would count once and miss
    // the 22, the same number as the paint node's tools.
    std::set<int> values;
    for (std::size_t i = 0; i < count; ++i) values.insert(tools[i].tool);
    EXPECT_EQ(values.size(), 22u);
    EXPECT_FALSE(findRotoTool(eRotoToolSharpen));
    // A number that no entry uses must give null, not some neighbouring entry.
    EXPECT_FALSE(findRotoTool(static_cast<RotoToolEnum>(11)));
}

// Both variants must show the same 24 settings, including those for cloning, although the roto
// node has no clone role.
TEST_F(RotoToolbar, ViewerRowsHoldTheSettingsInOrderWithTheirSpacingAndBreaks) {
    const std::vector<std::string> expected = {
        "autoKeyingEnabledButton", "featherLinkEnabledButton", "displayFeatherButton", "stickySelectionEnabledButton",
        "stickyBboxButton",        "rippleEditButton",         "addKeyframeButton",    "removeKeyframeButton",
        "showTransformButton",     "multiStrokeEnabledButton", "strokeColorButton",    "blendingModeButton",
        "opacitySpinbox",          "pressureOpacityButton",    "sizeSpinbox",          "pressureSizeButton",
        "hardnessSpinbox",         "pressureHardnessButton",   "buildUpButton",        "effectSpinbox",
        "timeOffsetSpinbox",       "timeOffsetSpinbox2",       "sourceTypeChoice",     "resetCloneOffsetButton"};
    // Lists just the 12 settings with a spacing of their own; the other 12 must keep the default.
    const std::map<std::string, int> spacings = {
        {"multiStrokeEnabledButton", 5}, {"strokeColorButton", 5}, {"blendingModeButton", 5}, {"opacitySpinbox", 1},
        {"pressureOpacityButton", 5},    {"sizeSpinbox", 1},       {"pressureSizeButton", 5}, {"hardnessSpinbox", 1},
        {"pressureHardnessButton", 5},   {"buildUpButton", 5},     {"effectSpinbox", 5},      {"timeOffsetSpinbox", 1}};
    for (const bool paint : {false, true}) {
        SCOPED_TRACE(paint ? "RotoPaint" : "Roto");
        const EffectInstancePtr effect = makeRoto(paint)->getEffectInstance();
        const KnobsVec rows = effect->getViewerUIKnobs();
        EXPECT_THAT(namesOf(rows), ElementsAreArray(expected));
        // The default is read from a fresh button that belongs to no node, so this test holds when
        // the default itself changes.
        const int defaultSpacing =
            KnobFactory::createKnob<KnobButton>(nullptr, "probe")->getInViewerContextItemSpacing();
        for (const KnobIPtr& knob : rows) {
            const auto spacing = spacings.find(knob->getName());
            EXPECT_EQ(knob->getInViewerContextItemSpacing(),
                      spacing == spacings.end() ? defaultSpacing : spacing->second)
                << knob->getName();
            // Exactly two settings turn the new line on, the ninth and the last; for the rest it
            // must be off.
            const bool breaks = knob->getName() == "showTransformButton" || knob->getName() == "resetCloneOffsetButton";
            EXPECT_EQ(knob->getInViewerContextNewLineActivated(), breaks) << knob->getName();
        }
    }
}

TEST_F(RotoToolbar, BothNodesDeclareTheSameShortcutsAppendedInOrder) {
    for (const char* id : {kPluginIdRoto, kPluginIdRotoPaint}) {
        SCOPED_TRACE(id);
        const Plugin* plugin = appPTR->getPluginBinary(id, -1, -1, false);
        ASSERT_TRUE(plugin);
        const std::list<PluginActionShortcut>& shortcuts = plugin->getShortcuts();
        // Fatal on a mismatch, because the ids are indexed up to 31 below without a bounds check.
        ASSERT_EQ(shortcuts.size(), 32u);
        std::vector<std::string> ids;
        int withoutKey = 0;
        for (const PluginActionShortcut& s : shortcuts) {
            ids.push_back(s.actionID);
            // A key of 0 marks an action declared without a default key. With 13 of these, 19 of
            // the 32 entries have one.
            withoutKey += s.key == 0 ? 1 : 0;
        }
        // The checks sit at the borders of three runs: 14 settings at 0 to 13, 7 roles at 14 to 20
        // and 11 item actions at 21 to 31.
        EXPECT_EQ(ids[0], "autoKeyingEnabledButton");
        EXPECT_EQ(ids[13], "resetCloneOffsetButton");
        EXPECT_EQ(ids[14], "SelectionToolButton");
        EXPECT_EQ(ids[20], "MergeToolButton");
        EXPECT_EQ(ids[21], "removeItemsAction");
        EXPECT_EQ(ids[31], "lockShapesAction");
        EXPECT_EQ(withoutKey, 13);
    }
    // Every id is a parameter of the paint node; the roto node lacks exactly the paint-only roles.
    std::list<PluginActionShortcut> list;
    appendRotoPaintShortcuts(&list);
    const EffectInstancePtr paint = makeRoto(true)->getEffectInstance();
    const EffectInstancePtr roto = makeRoto(false)->getEffectInstance();
    // Collected first and compared once, so a failure shows the complete list of absent ids.
    std::vector<std::string> missingInRoto;
    for (const PluginActionShortcut& s : list) {
        EXPECT_TRUE(paint->getKnobByName(s.actionID)) << s.actionID;
        if (!roto->getKnobByName(s.actionID)) missingInRoto.push_back(s.actionID);
    }
    EXPECT_THAT(missingInRoto, ElementsAre("CloneToolButton", "EffectToolButton", "MergeToolButton"));

    // Appending never merges: what was there stays in front.
    std::list<PluginActionShortcut> twice = {{"mine", "Mine", 0x41, 0}};
    appendRotoPaintShortcuts(&twice);
    appendRotoPaintShortcuts(&twice);
    // One entry of its own plus two appended runs of 32.
    ASSERT_EQ(twice.size(), 65u);
    EXPECT_EQ(twice.front().actionID, "mine");
}

// The modifiers take part in the match: Z alone smooths and Shift+Z cusps, while A without Control
// finds nothing instead of falling back to the Control binding.
TEST(RotoShortcutKeys, KeysAndModifiersPickTheirAction) {
    std::list<PluginActionShortcut> bindings;
    appendRotoPaintShortcuts(&bindings);
    constexpr int kShift = eKeyboardModifierShift, kKeypad = eKeyboardModifierKeypad;
    struct Case {
        Key key;
        int modifiers;
        // Null where the combination must find no action.
        const char* action;
    } const cases[] = {
        {eKeyZ, 0, "SmoothItemsAction"},
        {eKeyZ, kShift, "cuspItemsAction"},
        {eKeyE, 0, "MergeToolButton"},
        {eKeyE, kShift, "removeItemsFeatherAction"},
        {eKeyA, eKeyboardModifierControl, "selectAllAction"},
        {eKeyA, 0, nullptr},
        {eKeyBackSpace, 0, "removeItemsAction"},
        {eKeyReturn, 0, "openCloseAction"},
        {eKeyL, kShift, "lockShapesAction"},
        {eKeyT, 0, "showTransformButton"},
        // The keypad digits, with NumLock on and off; the main keyboard's digits and arrows do not nudge.
        {eKey4, kKeypad, "nudgeLeftAction"},
        {eKeyLeft, kKeypad, "nudgeLeftAction"},
        {eKey2, kKeypad, "nudgeBottomAction"},
        {eKeyDown, kKeypad, "nudgeBottomAction"},
        {eKey8, kKeypad, "nudgeTopAction"},
        {eKeyUp, kKeypad, "nudgeTopAction"},
        {eKey6, kKeypad, "nudgeRightAction"},
        {eKeyRight, kKeypad, "nudgeRightAction"},
        {eKey4, 0, nullptr},
        {eKeyLeft, 0, nullptr},
        {eKeyHome, kKeypad, nullptr},
        {eKeyNone, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* action = rotoShortcutActionForKey(bindings, c.key, c.modifiers);
        // Null on either side becomes a dash, so a missing action compares like any other value
        // and the names are compared by content, not by pointer.
        EXPECT_EQ(action ? std::string(action) : "-", c.action ? c.action : "-")
            << std::hex << c.key << " " << c.modifiers;
    }
}

}  // namespace
}  // namespace Ombrix::Test
