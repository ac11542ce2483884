#pragma once

#include <cstddef>

namespace Ombrix {

/// Where an entry's bytes are.
enum class Residence { Nowhere, Memory, Texture, OpenFile, ClosedFile, Tile };

constexpr bool countsAsDisk(Residence residence) {
    return residence == Residence::ClosedFile || residence == Residence::Tile;
}

/// What an entry counts for in its cache. The entry remembers it, and gives back exactly that.
struct CacheCharge {
    Residence residence = Residence::Nowhere;
    std::size_t bytes = 0;
};

}  // namespace Ombrix
