#include "engine/app/cli/FrameList.h"

#include <QStringList>
#include <optional>

namespace Ombrix {

namespace {

bool readInt(const QString& text, int* value) {
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

std::optional<FrameRange> parseRange(const QString& text) {
    if (int frame = 0; readInt(text, &frame)) return FrameRange{frame, frame};

    const QStringList ends = text.split('-');
    FrameRange range;
    if (ends.size() != 2 || !readInt(ends[0], &range.first) || !readInt(ends[1].section(':', 0, 0), &range.last)) {
        return {};
    }
    if (ends[1].contains(':') && !readInt(ends[1].section(':', 1), &range.step)) return {};
    return range;
}

}  // namespace

std::list<FrameRange> parseFrameList(const QString& text) {
    std::list<FrameRange> ranges;
    for (const QString& part : text.split(',')) {
        if (const auto range = parseRange(part)) ranges.push_back(*range);
    }
    return ranges;
}

}  // namespace Ombrix
