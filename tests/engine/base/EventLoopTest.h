#pragma once

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace Ombrix::Test {

/// A test with an application object, whose events it can process.
class EventLoopTest : public testing::Test {
protected:
    /// False when `isDone` has still not held after a generous time.
    template <typename Predicate>
    [[nodiscard]] static bool processEventsUntil(Predicate isDone) {
        for (const QDeadlineTimer deadline(30000); !isDone(); QThread::usleep(200)) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

private:
    int _argc = 0;
    QCoreApplication _application{_argc, nullptr};
};

}  // namespace Ombrix::Test
