#pragma once

#include <Eigen/Core>

namespace autotrack {

/// An axis-aligned rectangle of frame pixels.
struct Region {
    Eigen::Vector2f min = Eigen::Vector2f::Zero();
    Eigen::Vector2f max = Eigen::Vector2f::Zero();
};

enum MarkerOrigin : int {
    eMarkerOriginUser = 0,
    eMarkerOriginTracked = 2,
};

enum MarkerJudgement : int {
    eMarkerJudgementNone = 0,
};

/// One tracked feature in one frame. Positions are frame pixels: x along a row, y down the rows.
/// A plain value.
struct Marker {
    /// Colour channels left out when the frame becomes intensities.
    enum ChannelBits { eChannelRed = 1, eChannelGreen = 2, eChannelBlue = 4 };

    int clip = 0;
    int frame = 0;
    int track = 0;
    Eigen::Vector2f centre = Eigen::Vector2f::Zero();
    /// The pattern's four corners, row i = corner i; the library gives their order no meaning of its own.
    Eigen::Matrix<float, 4, 2> pattern = Eigen::Matrix<float, 4, 2>::Zero();
    /// Copied along, never read.
    float weight = 1.0f;
    MarkerOrigin origin = eMarkerOriginUser;
    MarkerJudgement judgement = eMarkerJudgementNone;
    /// Where the pattern is searched for, and what the frame source cuts out of the frame.
    Region searchArea;
    /// The marker this one is tracked from.
    int refClip = 0;
    int refFrame = 0;
    /// Carried along, never read.
    int motionKind = 0;
    int motionArgument = 0;
    /// A set of ChannelBits; 0 uses all three channels.
    int disabledChannelBits = 0;
};

}  // namespace autotrack
