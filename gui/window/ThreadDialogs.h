#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "engine/base/Enums.h"

namespace Ombrix {

/// The hand-over of message boxes between the threads that ask for them and the main thread that shows them. Each
/// request has its own record: the answer of one box never reaches another requester, and a box closed without a
/// button answers Escape with "don't ask again" off. While the window closes, new requests are refused and every
/// requester still waiting is woken with the closing answer, so that nothing waits for a box that will not come.
class DialogExchange {
public:
    struct Answer {
        StandardButtonEnum button = eStandardButtonEscape;
        bool stopAsking = false;
        /// The window was closing: no box was shown, or the requester stopped waiting for it.
        bool closing = false;
    };

    /// A new request, or 0 while the window closes. Any thread.
    quint64 open();
    /// A worker waits here for its turn: one worker request is shown at a time. False when the window started
    /// closing meanwhile; the request is then withdrawn.
    bool waitForTurn(quint64 id);
    /// Waits until the request's own box has closed or the window started closing; then forgets the request.
    /// Not for the main thread, which never waits.
    Answer waitForAnswer(quint64 id);
    /// The answer of a request served on the main thread, which has been answered already; then forgets it.
    Answer take(quint64 id);
    /// Whether the box of the request still has to be shown.
    bool isPending(quint64 id) const;
    /// The box of the request closed. A request that nobody waits for any more is ignored. Main thread.
    void answer(quint64 id, StandardButtonEnum button, bool stopAsking);

    /// Refuses new requests from now on and wakes every waiting requester with the closing answer; false lets
    /// requests in again. Any thread.
    void setClosing(bool closing);
    bool isClosing() const;

private:
    struct Record {
        Answer answer;
        bool done = false;
        bool isWorker = false;
    };

    // The standard lock and condition, whose waits the thread sanitizer follows.
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::map<quint64, Record> _records;
    quint64 _nextId = 1;
    /// The worker request being shown, 0 for none.
    quint64 _workerTurn = 0;
    bool _closing = false;
};

}  // namespace Ombrix
