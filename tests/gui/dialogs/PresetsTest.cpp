// Node presets in the real windowed program: exported from one node and imported on another of the same plug-in
// in one undoable step; a file for another plug-in, or holding no node, is refused and changes nothing.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QUndoStack>
#include <filesystem>
#include <fstream>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/NodePresets.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/roto/RotoPanel.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

NodePtr createNode(const GuiAppInstancePtr& app, const std::string& id) {
    CreateNodeArgs args(id, app->getProject());
    return app->createNode(args);
}

NodeGuiPtr itemOf(const NodePtr& node) {
    auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
    if (item) item->setVisibleSettingsPanel(true);
    return item;
}

/// Exports to `path` the presets of a new Grade node, whose user parameter "Amount", on a page "Extra" of its
/// own, is 3.
bool exportUserAmountPresets(const GuiAppInstancePtr& app, const std::string& path) {
    const NodePtr source = createNode(app, "kelvo.openfx.GradePlugin");
    if (!source) return false;
    const EffectInstancePtr effect = source->getEffectInstance();
    const KnobPagePtr extra = effect->createPageKnob("extra", "Extra");
    const KnobDoublePtr amount = effect->createDoubleKnob("amount", "Amount", 1);
    if (!extra || !amount) return false;
    extra->addKnob(amount);
    amount->setValue(3.);
    return exportNodePresets(itemOf(source), path);
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(Presets, FileNamesGetTheirExtensionCaseSensitively) {
    EXPECT_EQ(presetsFileName("look"), "look.oxs");
    EXPECT_EQ(presetsFileName("a.OXS"), "a.OXS.oxs");
    EXPECT_EQ(presetsFileName("x.oxs"), "x.oxs");
    EXPECT_EQ(presetsFileName(".oxs"), ".oxs");
    EXPECT_EQ(presetsFileName("ox"), "ox.oxs");
}

TEST(Presets, ImportRestoresExportedValuesInOneUndoableStepAndRefusesForeignFiles) {
    GuiApp program;
    QString errors;
    program.whenModal = [&](QWidget* dialog) {
        errors += dialog->windowTitle() + "|";
        for (QObject* child : dialog->findChildren<QObject*>()) errors += child->property("text").toString();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin");
        const NodePtr target = createNode(instance, "kelvo.openfx.GradePlugin");
        const NodePtr merge = createNode(instance, "kelvo.openfx.MergePlugin");
        ASSERT_TRUE(source && target && merge);
        const auto sourceMix = std::dynamic_pointer_cast<Knob<double>>(source->getKnobByName("mix"));
        const auto targetMix = std::dynamic_pointer_cast<Knob<double>>(target->getKnobByName("mix"));
        ASSERT_TRUE(sourceMix && targetMix);
        sourceMix->setValue(0.25);
        const double before = targetMix->getValue();
        ASSERT_NE(before, 0.25);

        const std::string path = app.home().path() + "/look";
        ASSERT_TRUE(exportNodePresets(itemOf(source), path));
        ASSERT_TRUE(std::filesystem::exists(path + ".oxs"));
        EXPECT_THAT(fileText(path + ".oxs"), testing::HasSubstr("<NodesCount>1</NodesCount>"));

        const NodeGuiPtr targetItem = itemOf(target);
        auto* panel = dynamic_cast<NodeSettingsPanel*>(targetItem->getSettingsPanel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(importNodePresets(targetItem, path + ".oxs", panel));
        EXPECT_DOUBLE_EQ(targetMix->getValue(), 0.25);
        QUndoStack* stack = targetItem->getUndoStack();
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->count(), 1);
        stack->undo();
        EXPECT_DOUBLE_EQ(targetMix->getValue(), before);
        stack->redo();
        EXPECT_DOUBLE_EQ(targetMix->getValue(), 0.25);

        // Presets of another plug-in: refused, naming the file and both plug-ins, and the node stays as it is.
        errors.clear();
        const NodeGuiPtr mergeItem = itemOf(merge);
        const std::string mergeBefore = fileText(path + ".oxs");
        EXPECT_FALSE(importNodePresets(mergeItem, path + ".oxs", mergeItem->getSettingsPanel()));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("Presets"));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("kelvo.openfx.GradePlugin"));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("kelvo.openfx.MergePlugin"));

        // A file with no node, and damaged ones, are refused with a message that names the file; nothing of them
        // is applied and no step is left to undo.
        const std::string good = fileText(path + ".oxs");
        auto edited = [&](const std::string& from, const std::string& to) {
            std::string text = good;
            const size_t at = text.find(from);
            if (at != std::string::npos) text.replace(at, from.size(), to);
            return text;
        };
        const std::pair<const char*, std::string> damaged[] = {
            {"no node", "<?xml version=\"1.0\"?><!DOCTYPE boost_serialization><boost_serialization "
                        "signature=\"serialization::archive\" version=\"19\"><NodesCount>0</NodesCount>"
                        "</boost_serialization>"},
            {"not presets", "not presets"},
            {"cut short", good.substr(0, good.size() * 2 / 3)},
            {"fewer nodes than counted", edited("<NodesCount>1", "<NodesCount>2")},
            {"a value that is no number", edited("<Value>2.5", "<Value>x2.5")},
            {"a parameter of no known type", edited("<Type>Double</Type>", "<Type>Nope</Type>")},
        };
        const int steps = stack->count();
        for (const auto& [what, text] : damaged) {
            const std::string bad = app.home().path() + "/bad.oxs";
            std::ofstream(bad) << text;
            errors.clear();
            EXPECT_FALSE(importNodePresets(targetItem, bad, panel)) << what;
            EXPECT_THAT(errors.toStdString(), testing::HasSubstr("Presets")) << what;
            EXPECT_THAT(errors.toStdString(), testing::HasSubstr(bad + " is damaged or is not a presets file")) << what;
            EXPECT_DOUBLE_EQ(targetMix->getValue(), 0.25) << what;
            EXPECT_EQ(stack->count(), steps) << what;
        }

        // An export that cannot write leaves the old file whole.
        const std::string locked = app.home().path() + "/locked";
        std::filesystem::create_directory(locked);
        std::filesystem::copy_file(path + ".oxs", locked + "/look.oxs");
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        errors.clear();
        const bool written = exportNodePresets(itemOf(merge), locked + "/look.oxs");
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        if (!written) {
            EXPECT_THAT(errors.toStdString(), testing::HasSubstr("Presets"));
            EXPECT_EQ(fileText(locked + "/look.oxs"), mergeBefore);
        }

        // A folder that is not there cannot be written to, whoever runs the program, and a file that is not there
        // cannot be read: each says which file.
        const std::string nowhere = app.home().path() + "/no/such/folder/look";
        errors.clear();
        EXPECT_FALSE(exportNodePresets(itemOf(merge), nowhere));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("Presets|"));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("Failed to open file " + nowhere + ".oxs."));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("No such file or directory")) << "the system's reason";
        errors.clear();
        EXPECT_FALSE(importNodePresets(targetItem, nowhere + ".oxs", panel));
        EXPECT_THAT(errors.toStdString(), testing::HasSubstr("Failed to open file: " + nowhere + ".oxs"));
        EXPECT_DOUBLE_EQ(targetMix->getValue(), 0.25);
        EXPECT_EQ(stack->count(), steps);
    });
    EXPECT_EQ(status, 0);
}

/// A presets file may come from anywhere: the Python it holds comes in only once the user agrees.
TEST(Presets, PresetsThatHoldPythonLoadOnlyWithConsent) {
    GuiApp program;
    QString answer, asked;
    program.whenModal = [&](QWidget* dialog) {
        asked += dialog->windowTitle() + "|";
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text().remove('&') == answer) {
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                return;
            }
        }
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr source = createNode(instance, "kelvo.openfx.GradePlugin");
        const NodePtr target = createNode(instance, "kelvo.openfx.GradePlugin");
        ASSERT_TRUE(source && target);
        const KnobIPtr sourceMix = source->getKnobByName("mix");
        const KnobIPtr targetMix = target->getKnobByName("mix");
        ASSERT_TRUE(sourceMix && targetMix);
        sourceMix->setExpression(0, "0.5", false, true);
        const std::string path = app.home().path() + "/scripted";
        ASSERT_TRUE(exportNodePresets(itemOf(source), path));
        const NodeGuiPtr item = itemOf(target);
        QUndoStack* stack = item->getUndoStack();
        ASSERT_NE(stack, nullptr);
        const int steps = stack->count();

        answer = "No";
        EXPECT_FALSE(importNodePresets(item, path + ".oxs", item->getSettingsPanel()));
        EXPECT_EQ(asked, "Presets|") << "asked once";
        EXPECT_FALSE(targetMix->hasExpression(0)) << "refused: nothing of the file is applied";
        EXPECT_EQ(stack->count(), steps);

        asked.clear();
        answer = "Yes";
        EXPECT_TRUE(importNodePresets(item, path + ".oxs", item->getSettingsPanel()));
        EXPECT_EQ(asked, "Presets|");
        EXPECT_EQ(targetMix->getExpression(0), "0.5");

        // Presets without Python load without a question.
        sourceMix->setExpression(0, std::string(), false, true);
        ASSERT_TRUE(exportNodePresets(itemOf(source), path));
        asked.clear();
        EXPECT_TRUE(importNodePresets(item, path + ".oxs", item->getSettingsPanel()));
        EXPECT_EQ(asked, "");
        EXPECT_FALSE(targetMix->hasExpression(0));
    });
    EXPECT_EQ(status, 0);
}

/// A writer embeds the plug-in that writes its files, which its file name chooses: its presets give it back its file
/// name, and since loading them rebuilds its parameters, they leave no step behind, as an edit of the file name does.
TEST(Presets, AWritersPresetsLoadAndLeaveNoStepBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr plate = createNode(instance, "kelvo.openfx.ConstantPlugin");
        const NodePtr writer = createNode(instance, "velkafx.openfx.WriteOIIO");
        ASSERT_TRUE(plate && writer);
        writer->connectInput(plate, 0);
        const auto fileName = [&] {
            auto file = std::dynamic_pointer_cast<KnobStringBase>(writer->getKnobByName("filename"));
            return file ? file->getValue() : std::string("(none)");
        };
        auto file = std::dynamic_pointer_cast<KnobStringBase>(writer->getKnobByName("filename"));
        ASSERT_TRUE(file);
        const std::string saved = app.home().path() + "/f.####.png";
        file->setValue(saved);
        const NodeGuiPtr item = itemOf(writer);
        const std::string path = app.home().path() + "/writer";
        ASSERT_TRUE(exportNodePresets(item, path));
        file->setValue(app.home().path() + "/g.####.exr");

        ASSERT_TRUE(importNodePresets(item, path + ".oxs", item->getSettingsPanel()));
        EXPECT_EQ(fileName(), saved);
        app.wait(50);
        QUndoStack* stack = item->getUndoStack();
        ASSERT_NE(stack, nullptr);
        EXPECT_FALSE(stack->canUndo());
        while (stack->canUndo()) stack->undo();
        EXPECT_EQ(fileName(), saved);
    });
    EXPECT_EQ(status, 0);
}

/// A roto node's shapes are its state too: its presets give it their shapes in place of its own.
TEST(Presets, ARotoNodesPresetsGiveItTheirShapesInPlaceOfItsOwn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr roto = createNode(instance, kPluginIdRoto);
        ASSERT_TRUE(roto);
        const RotoContextPtr context = roto->getRotoContext();
        ASSERT_TRUE(context);
        const auto shapes = [&] {
            std::vector<std::string> names;
            for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder())
                names.push_back(item->getScriptName());
            std::sort(names.begin(), names.end());
            return names;
        };
        context->makeSquare(10, 10, 50, 1);
        context->makeEllipse(100, 100, 40, true, 1);
        const std::vector<std::string> saved = shapes();
        ASSERT_EQ(saved.size(), 2u);
        const NodeGuiPtr item = itemOf(roto);
        const std::string path = app.home().path() + "/shapes";
        ASSERT_TRUE(exportNodePresets(item, path));

        const BezierPtr added = context->makeSquare(200, 200, 20, 1);
        const std::vector<std::string> own = shapes();
        ASSERT_EQ(own.size(), 3u);
        ASSERT_TRUE(importNodePresets(item, path + ".oxs", item->getSettingsPanel()));
        EXPECT_EQ(shapes(), saved);
        // The node's panel lists the shapes it has, and no other.
        auto* rows = item->getSettingsPanel()->findChild<RotoPanel*>();
        ASSERT_NE(rows, nullptr);
        for (const RotoDrawableItemPtr& shape : context->getCurvesByRenderOrder())
            EXPECT_NE(rows->getTreeItemForRotoItem(shape), nullptr) << shape->getScriptName();
        EXPECT_EQ(rows->getTreeItemForRotoItem(added), nullptr);
        QUndoStack* stack = item->getUndoStack();
        ASSERT_NE(stack, nullptr);
        stack->undo();
        EXPECT_EQ(shapes(), own);
        EXPECT_EQ(context->getItemByName(added->getScriptName()), added) << "the very shapes come back";
        stack->redo();
        EXPECT_EQ(shapes(), saved);

        // A shape that a script adds between the steps stays through their undo and redo.
        const std::string scripted = context->makeEllipse(300, 300, 20, true, 1)->getScriptName();
        const auto with = [&](std::vector<std::string> names) {
            names.push_back(scripted);
            std::sort(names.begin(), names.end());
            return names;
        };
        stack->undo();
        EXPECT_EQ(shapes(), with(own));
        stack->redo();
        EXPECT_EQ(shapes(), with(saved));

        // One that a script takes away between the steps stays away, from the presets' shapes and from the node's own.
        const auto except = [&](std::vector<std::string> names, const std::string& name) {
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
            return names;
        };
        const std::string loaded = saved.front();
        context->removeItem(context->getItemByName(loaded), RotoItem::eSelectionReasonOther);
        stack->undo();
        EXPECT_EQ(shapes(), with(own));
        stack->redo();
        EXPECT_EQ(shapes(), except(with(saved), loaded));
        stack->undo();
        context->removeItem(added, RotoItem::eSelectionReasonOther);
        stack->redo();
        stack->undo();
        EXPECT_EQ(shapes(), except(with(own), added->getScriptName()));
        stack->redo();
        EXPECT_EQ(shapes(), except(with(saved), loaded));
    });
    EXPECT_EQ(status, 0);
}

/// A parameter of another node that follows a shape of the roto node lets go of it, keeping its value, while presets
/// hold the shape out of the node: the project could not keep the link. Their undo ties it again, a plain link and an
/// alias alike, and each redo lets go again.
TEST(Presets, WhatFollowsTheShapesThatPresetsReplaceLetsGoOfThemUntilTheUndo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr donor = createNode(instance, kPluginIdRoto);
        const NodePtr roto = createNode(instance, kPluginIdRoto);
        const NodePtr other = createNode(instance, "kelvo.openfx.GradePlugin");
        ASSERT_TRUE(donor && roto && other);
        donor->getRotoContext()->makeEllipse(100, 100, 40, true, 1);
        const std::string path = app.home().path() + "/shapes";
        ASSERT_TRUE(exportNodePresets(itemOf(donor), path));

        const BezierPtr shape = roto->getRotoContext()->makeSquare(10, 10, 50, 1);
        const KnobDoublePtr opacity = shape->getOpacityKnob();
        opacity->setValue(0.25);
        const EffectInstancePtr effect = other->getEffectInstance();
        const KnobDoublePtr follower = effect->createDoubleKnob("follower", "Follower", 1);
        const KnobDoublePtr alias = effect->createDoubleKnob("alias", "Alias", 1);
        ASSERT_TRUE(follower->slaveTo(0, opacity, 0));
        ASSERT_TRUE(alias->setKnobAsAliasOfThis(opacity, true));

        const NodeGuiPtr item = itemOf(roto);
        ASSERT_TRUE(importNodePresets(item, path + ".oxs", item->getSettingsPanel()));
        QUndoStack* stack = item->getUndoStack();
        ASSERT_NE(stack, nullptr);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "loaded" : "redone");
            ASSERT_FALSE(shape->getParentLayer()) << "the presets' shapes are in its place";
            EXPECT_FALSE(follower->isSlave(0));
            EXPECT_FALSE(alias->isSlave(0));
            EXPECT_EQ(alias->getAliasMaster(), nullptr);
            EXPECT_DOUBLE_EQ(follower->getValue(), 0.25);
            EXPECT_DOUBLE_EQ(alias->getValue(), 0.25);
            stack->undo();
            EXPECT_EQ(follower->getMaster(0).second, KnobIPtr(opacity));
            EXPECT_EQ(alias->getAliasMaster(), KnobIPtr(opacity));
            stack->redo();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Runs `body` in a program of its own on a Grade whose panel imported the presets that exportUserAmountPresets
/// writes, its item, panel and undo stack; the program then ends well.
void withImportedAmount(
    const std::function<void(const NodePtr& target, const NodeGuiPtr& item, DockablePanel* panel, QUndoStack* stack)>&
        body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const std::string path = app.home().path() + "/extra";
        ASSERT_TRUE(exportUserAmountPresets(instance, path));
        const NodePtr target = createNode(instance, "kelvo.openfx.GradePlugin");
        ASSERT_TRUE(target);

        const NodeGuiPtr item = itemOf(target);
        DockablePanel* panel = item->getSettingsPanel();
        QUndoStack* stack = item->getUndoStack();
        ASSERT_TRUE(importNodePresets(item, path + ".oxs", panel));
        body(target, item, panel, stack);
    });
    EXPECT_EQ(status, 0);
}

/// User parameters travel with presets; undo takes back those that the presets brought.
TEST(Presets, UndoTakesBackTheUserParametersThatPresetsBrought) {
    withImportedAmount([&](const NodePtr& target, const NodeGuiPtr&, DockablePanel* panel, QUndoStack* stack) {
        const auto added = std::dynamic_pointer_cast<KnobDouble>(target->getKnobByName("amount"));
        ASSERT_TRUE(added);
        EXPECT_DOUBLE_EQ(added->getValue(), 3.);
        // The panel shows what the presets brought, for the user to see and edit.
        EXPECT_TRUE(panel->getKnobGui(added)) << "a row for the parameter brought";
        stack->undo();
        EXPECT_EQ(target->getKnobByName("amount"), nullptr);
        EXPECT_EQ(target->getKnobByName("extra"), nullptr);
        stack->redo();
        auto again = std::dynamic_pointer_cast<KnobDouble>(target->getKnobByName("amount"));
        ASSERT_TRUE(again);
        EXPECT_DOUBLE_EQ(again->getValue(), 3.);
        KnobGuiPtr row = panel->getKnobGui(again);
        ASSERT_TRUE(row) << "a row again once redone";
        // An edit in that row is a step of its own after the load's.
        row->onAppendParamEditChanged(eValueChangedReasonUserEdited, QVariant(7.), ViewSpec::all(), 0, 0., true, false);
        ASSERT_DOUBLE_EQ(again->getValue(), 7.);
        stack->undo();
        EXPECT_DOUBLE_EQ(again->getValue(), 3.);
        // Undone past the load and redone, the edit reaches the parameter that the load made again.
        stack->redo();
        ASSERT_DOUBLE_EQ(again->getValue(), 7.);
        const std::weak_ptr<KnobDouble> first = again;
        again.reset();
        row.reset();
        stack->undo();
        stack->undo();
        ASSERT_EQ(target->getKnobByName("amount"), nullptr);
        // Nothing here keeps the parameter that the undo took away: the one that the redo makes is another object.
        EXPECT_TRUE(first.expired());
        stack->redo();
        stack->redo();
        const auto remade = std::dynamic_pointer_cast<KnobDouble>(target->getKnobByName("amount"));
        ASSERT_TRUE(remade);
        EXPECT_DOUBLE_EQ(remade->getValue(), 7.) << "the edit came back with its redo";
        ASSERT_TRUE(panel->getKnobGui(remade));
        EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<KnobDouble>(panel->getKnobGui(remade)->getKnob())->getValue(), 7.);
        stack->undo();
        EXPECT_DOUBLE_EQ(remade->getValue(), 3.);
    });
}

/// A user parameter that the presets brought and the user then removed for good, which cannot be undone, leaves its
/// steps behind: one added later under the same name and type is another parameter, which neither the old edit nor
/// the load's undo reaches.
TEST(Presets, StepsOfARemovedUserParameterLeaveOneAddedUnderItsName) {
    withImportedAmount([&](const NodePtr& target, const NodeGuiPtr& item, DockablePanel* panel, QUndoStack* stack) {
        // Undone and redone first, so that the parameter edited is one that a redo made again.
        stack->undo();
        stack->redo();
        auto brought = std::dynamic_pointer_cast<KnobDouble>(target->getKnobByName("amount"));
        ASSERT_TRUE(brought);
        KnobGuiPtr row = panel->getKnobGui(brought);
        ASSERT_TRUE(row);
        row->onAppendParamEditChanged(eValueChangedReasonUserEdited, QVariant(7.), ViewSpec::all(), 0, 0., true, false);
        ASSERT_DOUBLE_EQ(brought->getValue(), 7.);

        // Removed as the user parameters dialog removes it, then one of the same name and type added.
        const EffectInstancePtr holder = target->getEffectInstance();
        holder->deleteKnob(brought.get(), true);
        row.reset();
        brought.reset();
        ASSERT_EQ(target->getKnobByName("amount"), nullptr);
        const KnobDoublePtr added = holder->createDoubleKnob("amount", "Amount", 1);
        ASSERT_TRUE(added);
        ASSERT_TRUE(added->isUserKnob());
        added->setValue(5.);
        if (DockablePanel* settings = item->getSettingsPanel()) settings->recreateUserKnobs(true);

        stack->undo();
        EXPECT_DOUBLE_EQ(added->getValue(), 5.) << "the edit's undo reached the parameter added";
        stack->undo();
        EXPECT_EQ(target->getKnobByName("amount"), added) << "the load's undo took the parameter added away";
        EXPECT_DOUBLE_EQ(added->getValue(), 5.);
        // Loaded again, the presets give the parameter of their name their value, as a load does; the edit made on
        // the removed one is not this parameter's.
        stack->redo();
        ASSERT_EQ(target->getKnobByName("amount"), added);
        const double loaded = added->getValue();
        stack->redo();
        EXPECT_DOUBLE_EQ(added->getValue(), loaded) << "the edit's redo reached the parameter added";
        stack->undo();
        stack->undo();
        EXPECT_EQ(target->getKnobByName("amount"), added);
    });
}

}  // namespace
}  // namespace Ombrix::Test
