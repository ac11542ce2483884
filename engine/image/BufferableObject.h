#pragma once

#include <cstddef>
#include <list>
#include <memory>

namespace Ombrix {

/// What a render hands to a scheduler's buffer of produced frames.
class BufferableObject {
public:
    virtual ~BufferableObject() = default;

    virtual std::size_t getSizeInBytes() const = 0;

    /// Tells apart the objects of one frame, such as a viewer's two textures.
    int getUniqueID() const { return _uniqueID; }
    void setUniqueID(int id) { _uniqueID = id; }

private:
    int _uniqueID = 0;
};

using BufferableObjectPtr = std::shared_ptr<BufferableObject>;
using BufferableObjectPtrList = std::list<BufferableObjectPtr>;

}  // namespace Ombrix
