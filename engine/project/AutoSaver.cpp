/*
 * Delays an auto-save with a single-shot timer and runs the write through std::async;
 * finishWriting() hands over each result once, since get() empties the future.
 */
#include "engine/project/AutoSaver.h"

#include "engine/base/threading/HandOver.h"

namespace Ombrix {

AutoSaver::AutoSaver(std::function<void()> onDue) {
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(onDue));
}

void AutoSaver::writeInBackground(std::function<bool()> write, std::function<void(bool)> onWritten) {
    finishWriting();
    _onWritten = std::move(onWritten);
    // The queued call of write 1 may arrive after write 2 has begun; 1 != 2 then keeps it from
    // blocking on the newer write.
    const auto finishIfLatest = [this, number = ++_writeCount] {
        if (number == _writeCount) finishWriting();
    };
    _writing = std::async(std::launch::async, [this, write = std::move(write), finishIfLatest] {
        const bool written = write();
        QMetaObject::invokeMethod(&_timer, handOver(finishIfLatest), Qt::QueuedConnection);
        return written;
    });
}

void AutoSaver::finishWriting() {
    if (_writing.valid()) _onWritten(_writing.get());
}

}  // namespace Ombrix
