#pragma once

namespace Ombrix {

/// The screen's logical DPI divided by 72, across and down: the factor by which the GUI scales its sizes. 1 without
/// a screen. Main thread.
double logicalDPIRatioX();
double logicalDPIRatioY();

/// `size` pixels at 72 DPI, scaled by the ratio and truncated toward zero.
int scaledX(double size);
int scaledY(double size);

}  // namespace Ombrix
