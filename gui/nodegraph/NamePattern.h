#pragma once

#include <QRegularExpression>
#include <QString>

namespace Ombrix {

/// The expression of a wildcard pattern over names, which it must match whole: "?" is any one character, "*" any
/// run of characters, "[...]" any character of the set ("[!...]" any other). Unlike a file pattern, "/" is a
/// character like any other: labels may hold it. A pattern with an unclosed "[" gives an invalid expression.
QRegularExpression namePattern(const QString& wildcard, Qt::CaseSensitivity sensitivity);

}  // namespace Ombrix
