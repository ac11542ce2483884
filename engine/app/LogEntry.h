#pragma once

#include <QDateTime>
#include <QString>

namespace Ombrix {

/// One entry of the application's error log.
struct LogEntry {
    struct LogEntryColor {
        double r = 0, g = 0, b = 0;
        bool colorSet = false;
    };

    /// Who wrote it, usually a node's label.
    QString context;
    QDateTime date;
    QString message;
    bool isHtml = false;
    LogEntryColor color;
};

}  // namespace Ombrix
