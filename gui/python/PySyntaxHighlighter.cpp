#include "gui/python/PySyntaxHighlighter.h"

#include <QHash>
#include <QRegularExpression>
#include <QRegularExpressionMatchIterator>
#include <QStringList>
#include <QTextCharFormat>
#include <algorithm>
#include <vector>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"

namespace Ombrix {

namespace {

struct HighlightingRule {
    QString pattern;
    QRegularExpression expression;
    int capture = 0;
    QTextCharFormat format;
    /// For the one-line strings: their quote. Such a rule colours the strings that the line's reading finds.
    QChar quote;
};

const QStringList& keywords() {
    static const QStringList list = {
        QStringLiteral("and"),    QStringLiteral("assert"), QStringLiteral("break"),  QStringLiteral("class"),
        QStringLiteral("continue"), QStringLiteral("def"),  QStringLiteral("del"),    QStringLiteral("elif"),
        QStringLiteral("else"),   QStringLiteral("except"), QStringLiteral("exec"),   QStringLiteral("finally"),
        QStringLiteral("for"),    QStringLiteral("from"),   QStringLiteral("global"), QStringLiteral("if"),
        QStringLiteral("import"), QStringLiteral("in"),     QStringLiteral("is"),     QStringLiteral("lambda"),
        QStringLiteral("not"),    QStringLiteral("or"),     QStringLiteral("pass"),   QStringLiteral("print"),
        QStringLiteral("raise"),  QStringLiteral("return"), QStringLiteral("try"),    QStringLiteral("while"),
        QStringLiteral("yield"),  QStringLiteral("None"),   QStringLiteral("True"),   QStringLiteral("False"),
    };
    return list;
}

const QStringList& operators() {
    static const QStringList list = {
        QStringLiteral("="),    QStringLiteral("=="),  QStringLiteral("!="),  QStringLiteral("<"),
        QStringLiteral("<="),   QStringLiteral(">"),   QStringLiteral(">="),  QStringLiteral("\\+"),
        QStringLiteral("-"),    QStringLiteral("\\*"), QStringLiteral("/"),   QStringLiteral("//"),
        QStringLiteral("%"),    QStringLiteral("\\*\\*"), QStringLiteral("\\+="), QStringLiteral("-="),
        QStringLiteral("\\*="), QStringLiteral("/="),  QStringLiteral("%="),  QStringLiteral("\\^"),
        QStringLiteral("\\|"),  QStringLiteral("&"),   QStringLiteral("~"),   QStringLiteral(">>"),
        QStringLiteral("<<"),
    };
    return list;
}

const QStringList& braces() {
    static const QStringList list = {QStringLiteral("\\{"), QStringLiteral("\\}"), QStringLiteral("\\("),
                                     QStringLiteral("\\)"), QStringLiteral("\\["), QStringLiteral("\\]")};
    return list;
}

}  // namespace

struct PySyntaxHighlighterPrivate {
    QHash<QString, QTextCharFormat> styles;
    std::vector<HighlightingRule> rules;

    static QTextCharFormat getTextCharFormat(double r, double g, double b, const QString& style) {
        QTextCharFormat format;
        format.setForeground(QBrush(QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.),
                                                     std::clamp(b, 0., 1.), 1.)));
        if (style.contains(QLatin1String("bold"), Qt::CaseInsensitive)) format.setFontWeight(QFont::Bold);
        if (style.contains(QLatin1String("italic"), Qt::CaseInsensitive)) format.setFontItalic(true);
        return format;
    }

    void reload() {
        styles.clear();
        using Getter = void (Settings::*)(double*, double*, double*) const;
        struct Style {
            const char* name;
            Getter getter;
            const char* text;
            double fallback[3];  // The preference's default, for a program without preferences.
        };
        static const Style table[] = {
            {"keyword", &Settings::getSEKeywordColor, "bold", {0.7, 0.7, 0.}},
            {"operator", &Settings::getSEOperatorColor, "", {0.78, 0.78, 0.78}},
            {"brace", &Settings::getSEBraceColor, "", {0.85, 0.85, 0.85}},
            {"defclass", &Settings::getSEDefClassColor, "bold", {0.7, 0.7, 0.}},
            {"string", &Settings::getSEStringsColor, "", {0.8, 0.2, 0.}},
            {"string2", nullptr, "", {0.8, 0.2, 0.}},  // The colour of "string", read once for both.
            {"comment", &Settings::getSECommentsColor, "italic", {0.25, 0.6, 0.25}},
            {"self", &Settings::getSESelfColor, "bold,italic", {0.7, 0.7, 0.}},
            {"numbers", &Settings::getSENumbersColor, "", {0.25, 0.8, 0.9}},
        };
        const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
        double string[3] = {0.8, 0.2, 0.};
        for (const Style& style : table) {
            double rgb[3] = {style.fallback[0], style.fallback[1], style.fallback[2]};
            if (!style.getter) {
                std::copy(string, string + 3, rgb);
            } else if (settings) {
                ((*settings).*style.getter)(&rgb[0], &rgb[1], &rgb[2]);
            }
            if (style.getter == &Settings::getSEStringsColor) std::copy(rgb, rgb + 3, string);
            styles.insert(QLatin1String(style.name), getTextCharFormat(rgb[0], rgb[1], rgb[2], QLatin1String(style.text)));
        }
        initializeRules();
    }

    void addRule(const QString& pattern, int capture, const char* style, QChar quote = QChar()) {
        HighlightingRule rule;
        rule.pattern = pattern;
        rule.expression = QRegularExpression(pattern);
        rule.capture = capture;
        rule.format = styles.value(QLatin1String(style));
        rule.quote = quote;
        rules.push_back(std::move(rule));
    }

    void initializeRules() {
        rules.clear();
        for (const QString& word : keywords()) addRule(QStringLiteral("\\b%1\\b").arg(word), 0, "keyword");
        for (const QString& op : operators()) addRule(op, 0, "operator");
        for (const QString& brace : braces()) addRule(brace, 0, "brace");
        addRule(QStringLiteral("\\bself\\b"), 0, "self");
        // A quote, what it holds (a backslash takes the next character with it) and the closing quote. The strings
        // are those that the line read from its start holds: a quote inside a string of the other kind opens none.
        const QString singleQuoted = QStringLiteral("'[^'\\\\]*(\\\\.[^'\\\\]*)*'");
        addRule(QString(singleQuoted).replace(QLatin1Char('\''), QLatin1Char('"')), 0, "string", QLatin1Char('"'));
        addRule(singleQuoted, 0, "string", QLatin1Char('\''));
        addRule(QStringLiteral("\\bdef\\b\\s*(\\w+)"), 1, "defclass");
        addRule(QStringLiteral("\\bclass\\b\\s*(\\w+)"), 1, "defclass");
        // A comment starts at the first "#" outside a string literal: the quoted strings and escaped characters
        // before it are skipped whole, so that a "#" in a string (a frame pattern such as "a.####.exr") stays part
        // of the string.
        addRule(QStringLiteral("^(?:[^#'\"\\\\]|\\\\.|\"(?:[^\"\\\\]|\\\\.)*+\"|'(?:[^'\\\\]|\\\\.)*+')*+(#[^\\n]*)"), 1,
                "comment");
        addRule(QStringLiteral("\\b[+-]?[0-9]+[lL]?\\b"), 0, "numbers");
        addRule(QStringLiteral("\\b[+-]?0[xX][0-9A-Fa-f]+[lL]?\\b"), 0, "numbers");
        addRule(QStringLiteral("\\b[+-]?[0-9]+(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?\\b"), 0, "numbers");
    }
};

PySyntaxHighlighter::PySyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document), _imp(std::make_unique<PySyntaxHighlighterPrivate>()) {
    _imp->reload();
}

PySyntaxHighlighter::~PySyntaxHighlighter() = default;

void PySyntaxHighlighter::reload() {
    _imp->reload();
}

namespace {

/// The index just past the quote that closes the string read from `from` in `text`, or -1 when the block ends
/// inside the string. A backslash takes the next character with it.
int endOfString(const QString& text, int from, const QString& quote) {
    for (int i = from; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\')) {
            ++i;
        } else if (text.midRef(i, quote.size()) == quote) {
            return i + quote.size();
        }
    }
    return -1;
}

/// The three quotes that open and close the strings of block states 1 and 2.
const QString& delimiterOf(int state) {
    static const QString delimiters[] = {QStringLiteral("'''"), QStringLiteral("\"\"\"")};
    return delimiters[state - 1];
}

struct Span {
    int start;
    int length;
    QChar quote;
    bool triple;
};

/// The strings of `text`, one-line and triple-quoted, read from its start as the interpreter reads it: quotes inside
/// a string or a comment open nothing, so that a docstring that holds quotes of the other kind, or a comment that
/// holds three quotes, leaves the code after it alone. `state` is the block state carried in from the line above (0,
/// 1 or 2), and on return the one the line ends in. A one-line string left open is none.
std::vector<Span> stringsOf(const QString& text, int* state) {
    std::vector<Span> spans;
    int start = 0;
    int opening = 0;
    int i = 0;
    while (i <= text.size()) {
        if (*state) {
            const int end = endOfString(text, start + opening, delimiterOf(*state));
            spans.push_back({start, (end < 0 ? int(text.size()) : end) - start, delimiterOf(*state)[0], true});
            if (end < 0) return spans;
            *state = 0;
            i = end;
            continue;
        }
        if (i == text.size() || text[i] == QLatin1Char('#')) break;
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int kind = c == QLatin1Char('\'') ? 1 : 2;
            if (text.midRef(i, 3) == delimiterOf(kind)) {
                *state = kind;
                start = i;
                opening = 3;
                continue;
            }
            const int end = endOfString(text, i + 1, QString(c));
            if (end < 0) break;
            spans.push_back({i, end - i, c, false});
            i = end;
        } else {
            ++i;
        }
    }
    return spans;
}

int carriedState(int previous) {
    return previous == 1 || previous == 2 ? previous : 0;
}

}  // namespace

void PySyntaxHighlighter::highlightBlock(const QString& text) {
    // The rules read the line without its triple-quoted strings, which are coloured whole below, and the string rules
    // colour the one-line strings that the line's reading found: a string's quotes would pair with those after it and
    // hide the code or the comment there.
    QString subject = text;
    int state = carriedState(previousBlockState());
    const std::vector<Span> strings = stringsOf(text, &state);
    for (const Span& span : strings) {
        if (span.triple) subject.replace(span.start, span.length, QString(span.length, QLatin1Char(' ')));
    }
    for (const HighlightingRule& rule : _imp->rules) {
        if (!rule.quote.isNull()) {
            for (const Span& span : strings) {
                if (!span.triple && span.quote == rule.quote) setFormat(span.start, span.length, rule.format);
            }
            continue;
        }
        // One pass over the line per rule, which checks the text once: a search started afresh after each match
        // would check it all again, and a long line would take time growing with the square of its length.
        for (QRegularExpressionMatchIterator matches = rule.expression.globalMatch(subject); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            const int index = match.capturedStart(rule.capture);
            if (index >= 0) setFormat(index, match.capturedLength(rule.capture), rule.format);
        }
    }
    matchMultiline(text, _imp->styles.value(QStringLiteral("string2")));
}

bool PySyntaxHighlighter::matchMultiline(const QString& text, const QTextCharFormat& style) {
    int state = carriedState(previousBlockState());
    for (const Span& span : stringsOf(text, &state)) {
        if (span.triple) setFormat(span.start, span.length, style);
    }
    setCurrentBlockState(state);
    return state != 0;
}

}  // namespace Ombrix
