/*
 * Translates a wildcard into a regular expression in one pass over its characters; a caller learns
 * of an unclosed set only from isValid() on the result.
 */
#include "gui/nodegraph/NamePattern.h"

namespace Ombrix {

QRegularExpression namePattern(const QString& wildcard, Qt::CaseSensitivity sensitivity) {
    QString expression;
    for (int i = 0; i < wildcard.size(); ++i) {
        const QChar c = wildcard[i];
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else if (c == QLatin1Char('[')) {
            // A set: a "]" right after the opening (or after its "!") belongs to it.
            int end = i + 1;
            // "[!]a]" is one set: end steps past "!" and the first "]", stops at the last "]", and
            // the result is "[^]a]".
            if (end < wildcard.size() && (wildcard[end] == QLatin1Char('!') || wildcard[end] == QLatin1Char('^'))) ++end;
            if (end < wildcard.size() && wildcard[end] == QLatin1Char(']')) ++end;
            while (end < wildcard.size() && wildcard[end] != QLatin1Char(']')) ++end;
            if (end >= wildcard.size()) {
                // An unclosed set leaves the expression invalid, as a pattern that means nothing.
                expression += QLatin1Char('[');
                // A "]" further on is escaped, so it cannot close this set: "[]" becomes "[\]".
                continue;
            }
            QString set = wildcard.mid(i + 1, end - i - 1);
            if (set.startsWith(QLatin1Char('!'))) set[0] = QLatin1Char('^');
            // Backslashes go first, or those added for "[" would be doubled; a bare "[" could
            // start a class such as "[:alpha:]".
            set.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            set.replace(QLatin1Char('['), QLatin1String("\\["));
            expression += QLatin1Char('[') + set + QLatin1Char(']');
            // Left on the closing "]", which the loop's ++i then passes.
            i = end;
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    // "\z" rather than "$", which would also match before a final line break.
    return QRegularExpression(QLatin1String("\\A(?:") + expression + QLatin1String(")\\z"),
                              sensitivity == Qt::CaseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                                 : QRegularExpression::NoPatternOption);
}

}  // namespace Ombrix
