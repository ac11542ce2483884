#pragma once

#include <QObject>

namespace Ombrix {

/// The threads that render one output effect.
class RenderEngine : public QObject {
    Q_OBJECT

public:
    bool hasThreadsWorking() const;

Q_SIGNALS:
    void renderFinished(int retCode);
};

}  // namespace Ombrix
