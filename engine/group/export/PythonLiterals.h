#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "engine/base/Enums.h"

/// Values as Python source. Nothing here depends on the locale.
namespace Ombrix::PythonLiteral {

/// In double quotes, on one line. Printable characters of any script stay as they are.
QString escapeString(const QString& text);
QString escapeString(const std::string& utf8);

QString integer(long long value);
QString boolean(bool value);
/// 16 significant digits.
QString longReal(double value);
/// 4 significant digits.
QString shortReal(double value);
/// Rounded to a whole number.
QString wholeReal(double value);
QString keyframeType(KeyframeTypeEnum type);

/// `function(a, b)`.
QString call(const QString& function, const QStringList& arguments = {});
/// `object.name`, or a call of getattr when the name is a keyword.
QString attribute(const QString& object, const std::string& name);
/// The statement `object.name = value`, or a call of setattr when the name is a keyword.
QString assignAttribute(const QString& object, const std::string& name, const QString& value);

}  // namespace Ombrix::PythonLiteral
