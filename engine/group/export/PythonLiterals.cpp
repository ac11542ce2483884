/*
 * Builds the pieces of Python source from which the exporters assemble statements. Literals come
 * from the value functions, and call(), attribute() and assignAttribute() join finished pieces
 * without escaping them again, so raw text has to go through escapeString() first.
 */
#include "engine/group/export/PythonLiterals.h"

#include <QRegularExpression>
#include <QVector>
#include <cmath>

#include "engine/python/ScriptNames.h"

namespace Ombrix::PythonLiteral {

namespace {

QString escapeCodePoint(uint code) {
    const QString special = QStringLiteral("\a\b\t\n\v\f\r\"'\\");
    const int index = code < 128 ? special.indexOf(QChar(code)) : -1;
    if (index != -1) return QString('\\') + "abtnvfr\"'\\"[index];
    if (QChar::isPrint(code)) return QString::fromUcs4(&code, 1);
    if (code <= 0xff) return QString::asprintf("\\x%02x", code);
    return code <= 0xffff ? QString::asprintf("\\u%04x", code) : QString::asprintf("\\U%08x", code);
}

// Python has no literal for these values, and the bare words nan and inf would be read as names.
QString real(double value, char format, int precision) {
    if (std::isnan(value)) return "float(\"nan\")";
    if (std::isinf(value)) return value > 0 ? "float(\"inf\")" : "float(\"-inf\")";
    return QString::number(value, format, precision);
}

// \z rejects a name that ends in a line break, which $ would accept. Names with letters beyond
// ASCII count as not plain and go through getattr or setattr.
bool isPlainName(const QString& name) {
    static const QRegularExpression identifier("\\A[A-Za-z_][A-Za-z0-9_]*\\z");
    return identifier.match(name).hasMatch() && !Python::isPythonKeyword(name.toStdString());
}

}  // namespace

QString escapeString(const QString& text) {
    QString literal = "\"";
    // Going by code points keeps a character outside the basic plane whole instead of escaping its
    // two surrogates separately.
    for (const uint code : text.toUcs4()) literal += escapeCodePoint(code);
    return literal + '"';
}

QString escapeString(const std::string& utf8) {
    return escapeString(QString::fromStdString(utf8));
}

QString integer(long long value) {
    return QString::number(value);
}

QString boolean(bool value) {
    return value ? "True" : "False";
}

QString longReal(double value) {
    return real(value, 'g', 16);
}

QString shortReal(double value) {
    return real(value, 'g', 4);
}

QString wholeReal(double value) {
    return real(value, 'f', 0);
}

QString keyframeType(KeyframeTypeEnum type) {
    // Indexed by the enum's number, so the names must stay in the enum's order and cover its
    // values.
    static const char* const names[] = {"Constant",   "Linear", "Smooth", "CatmullRom", "Cubic",
                                        "Horizontal", "Free",   "Broken", "None"};
    return QString("OmbrixEngine.Ombrix.KeyframeTypeEnum.eKeyframeType") + names[type];
}

QString call(const QString& function, const QStringList& arguments) {
    return function + '(' + arguments.join(", ") + ')';
}

QString attribute(const QString& object, const std::string& name) {
    const QString text = QString::fromStdString(name);
    return isPlainName(text) ? object + '.' + text : call("getattr", {object, escapeString(text)});
}

QString assignAttribute(const QString& object, const std::string& name, const QString& value) {
    const QString text = QString::fromStdString(name);
    return isPlainName(text) ? object + '.' + text + " = " + value
                             : call("setattr", {object, escapeString(text), value});
}

}  // namespace Ombrix::PythonLiteral
