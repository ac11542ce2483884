#pragma once

// Text crosses the scripting classes as QString and is UTF-8 inside the engine.

#include <list>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace Scripting {

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

inline std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

template <class Strings>
QStringList toStringList(const Strings& texts) {
    QStringList list;
    for (const std::string& text : texts) list.push_back(fromUtf8(text));
    return list;
}

}  // namespace Scripting
