#pragma once

// The records that the curve view, its items, its commands and its panel hand to each other.

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "engine/animation/KeyFrame.h"

namespace Ombrix {

class CurveGui;
class CurveWidget;
class CurveEditor;
using CurveGuiPtr = std::shared_ptr<CurveGui>;

/// The keys of a curve item, ordered by time only.
using KeyFrameTimeSet = KeyFrameSet;

/// One selected keyframe of one curve, with its neighbours on that curve and the curve-space positions of its two
/// tangent handles ((0, 0) until the view places them). On a periodic curve the neighbours wrap by one period.
struct SelectedKey {
    CurveGuiPtr curve;
    KeyFrame key;
    KeyFrame previousKey;
    KeyFrame followingKey;
    bool hasPreviousKey = false;
    bool hasFollowingKey = false;
    double leftTangentX = 0., leftTangentY = 0.;
    double rightTangentX = 0., rightTangentY = 0.;

    SelectedKey() = default;
    SelectedKey(const CurveGuiPtr& curve, const KeyFrame& key, bool hasPrevious, const KeyFrame& previous,
                bool hasFollowing, const KeyFrame& following)
        : curve(curve),
          key(key),
          previousKey(previous),
          followingKey(following),
          hasPreviousKey(hasPrevious),
          hasFollowingKey(hasFollowing) {}
};
using SelectedKeyPtr = std::shared_ptr<SelectedKey>;

/// The selected keys of a view: per curve, in the order they were selected.
using KeySelection = std::map<CurveGuiPtr, std::list<SelectedKeyPtr>>;

/// The owner of the tree whose selected rows decide which curves a view calls selected.
class CurveSelection {
public:
    virtual ~CurveSelection() = default;
    /// Appends the curves of the selected rows.
    virtual void getSelectedCurves(std::vector<CurveGuiPtr>* selection) = 0;
};

/// The neighbours of `key` among `keys`, as a selected key holds them. Wrapping is by `period` when `periodic`.
void findKeyNeighbours(const KeyFrameTimeSet& keys, KeyFrameTimeSet::const_iterator key, bool periodic, double period,
                       bool* hasPrevious, KeyFrame* previous, bool* hasFollowing, KeyFrame* following);
/// The same among keys in time order.
void findKeyNeighbours(const std::vector<KeyFrame>& keys, std::vector<KeyFrame>::const_iterator key, bool periodic,
                       double period, bool* hasPrevious, KeyFrame* previous, bool* hasFollowing, KeyFrame* following);

/// The only key of `selection`, counted over all its curves (a curve may keep an empty list, such as one whose
/// selected keys were removed); null when it holds none or more than one.
SelectedKeyPtr soleSelectedKey(const KeySelection& selection);

}  // namespace Ombrix
