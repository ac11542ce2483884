#pragma once

namespace Ombrix {

/// The layer entry after `active` among `count` entries, skipping entry 0 ("-") when wrapping; -1 when there is no
/// entry to go to.
int nextLayerIndex(int active, int count);
/// The layer entry before `active`: from entry 1 (or 0) to the last; entry 0 is never reached. -1 when none.
int previousLayerIndex(int active, int count);
/// The view before and after `current` among `count` views, wrapping; -1 when there is no view.
int previousViewIndex(int current, int count);
int nextViewIndex(int current, int count);

/// The display channels of an entry of the channels box (Luminance, RGB, Red, Green, Blue, Alpha, Matte); RGB for
/// an index outside it.
int displayChannelsOfEntry(int index);

}  // namespace Ombrix
