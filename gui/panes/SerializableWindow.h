#pragma once

#include <mutex>

namespace Ombrix {

/// A window whose place and size the workspace layout saves: a copy kept under a lock, so that any thread may read it.
class SerializableWindow {
public:
    virtual ~SerializableWindow() = default;

    void setMtSafePosition(int x, int y);
    void setMtSafeWindowSize(int w, int h);
    void getMtSafePosition(int& x, int& y) const;
    void getMtSafeWindowSize(int& w, int& h) const;

private:
    mutable std::mutex _lock;
    int _x = 0;
    int _y = 0;
    int _w = 0;
    int _h = 0;
};

}  // namespace Ombrix
