#pragma once

// The tool-bar parameters the interaction refers to: private to the sources of engine/roto/interact.

#include <array>
#include <memory>

#include "engine/EngineFwd.h"
#include "engine/roto/interact/RotoPaintInteract.h"

namespace Ombrix {

/// The brush and shape settings of the tool bar, in the order in which a role change hides or shows them.
enum RotoSettingEnum {
    eRotoSettingAutoKeying,
    eRotoSettingFeatherLink,
    eRotoSettingDisplayFeather,
    eRotoSettingStickySelection,
    eRotoSettingStickyBbox,
    eRotoSettingRippleEdit,
    eRotoSettingAddKeyframe,
    eRotoSettingRemoveKeyframe,
    eRotoSettingShowTransform,
    eRotoSettingStrokeColor,
    eRotoSettingBlendingMode,
    eRotoSettingOpacity,
    eRotoSettingPressureOpacity,
    eRotoSettingSize,
    eRotoSettingPressureSize,
    eRotoSettingHardness,
    eRotoSettingPressureHardness,
    eRotoSettingBuildUp,
    eRotoSettingEffect,
    eRotoSettingTimeOffset,
    eRotoSettingTimeOffsetMode,
    eRotoSettingSourceType,
    eRotoSettingResetCloneOffset,
    eRotoSettingMultiStroke,
    eRotoSettingCount,
};
/// The first brush setting; those before it are the shape settings.
constexpr int kFirstBrushSetting = eRotoSettingStrokeColor;

/// The action buttons of the right-click menus and the shortcuts.
enum RotoActionEnum {
    eRotoActionRemoveItems,
    eRotoActionCuspItems,
    eRotoActionSmoothItems,
    eRotoActionRemoveItemsFeather,
    eRotoActionNudgeLeft,
    eRotoActionNudgeRight,
    eRotoActionNudgeBottom,
    eRotoActionNudgeTop,
    eRotoActionSelectAll,
    eRotoActionOpenClose,
    eRotoActionLockShapes,
    eRotoActionCount,
};

constexpr int kRotoRoleCount = 7;
constexpr int kRotoToolCount = eRotoToolBurn + 1;

extern const char* const kRotoSettingNames[eRotoSettingCount];
extern const char* const kRotoActionNames[eRotoActionCount];

struct RotoPaintInteract::KnobReferences {
    std::weak_ptr<KnobPage> toolbarPage;
    std::array<std::weak_ptr<KnobGroup>, kRotoRoleCount> roles;
    std::array<KnobButtonWPtr, kRotoToolCount> tools;
    std::weak_ptr<KnobChoice> rightClickMenu;
    std::array<KnobButtonWPtr, eRotoActionCount> actions;
    std::array<KnobIWPtr, eRotoSettingCount> settings;
    std::weak_ptr<KnobGroup> selectedRoleGroup;
    KnobButtonWPtr selectedToolButton;
};

}  // namespace Ombrix
