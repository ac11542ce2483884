#include "gui/panes/SerializableWindow.h"

namespace Ombrix {

void SerializableWindow::setMtSafePosition(int x, int y) {
    std::lock_guard<std::mutex> guard(_lock);
    _x = x;
    _y = y;
}

void SerializableWindow::setMtSafeWindowSize(int w, int h) {
    std::lock_guard<std::mutex> guard(_lock);
    _w = w;
    _h = h;
}

void SerializableWindow::getMtSafePosition(int& x, int& y) const {
    std::lock_guard<std::mutex> guard(_lock);
    x = _x;
    y = _y;
}

void SerializableWindow::getMtSafeWindowSize(int& w, int& h) const {
    std::lock_guard<std::mutex> guard(_lock);
    w = _w;
    h = _h;
}

}  // namespace Ombrix
