// The reference page of the preferences.

#include "engine/app/Settings.h"
#include "engine/app/settings/PreferenceTable.h"
#include "engine/base/text/Markdown.h"

namespace Ombrix {

namespace {

// The markers are title, guide name and converted body, in that order. The page links to files by
// relative name, so it has to sit beside them.
constexpr char kPage[] = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>%1 &#8212; OMBRIX_DOCUMENTATION</title>
<link rel="stylesheet" href="_static/markdown.css" type="text/css" />
</head>
<body role="document">
<div class="related" role="navigation"><ul>
<li><a href="index.html">OMBRIX_DOCUMENTATION</a> &raquo;</li>
<li><a href="_group.html">%2</a> &raquo;</li>
</ul></div>
<div class="document">
%3
</div>
</body>
</html>
)";

// Makes a setext heading, where '=' gives level one and '-' level two; "Preferences" gets eleven
// '=' below it, and the blank line ends the heading.
QString heading(const QString& text, QChar underline) {
    return text + '\n' + QString(text.size(), underline) + "\n\n";
}

}  // namespace

QString Settings::makeHTMLDocumentation(bool html) const {
    const QString title = tr("Preferences");
    QString markdown = heading(title, '=');
    for (const PreferencePage& page : preferencePages()) {
        markdown += heading(tr(page.label), '-');
        for (const Preference& row : page.preferences) {
            markdown += QString("**%1** (`%2`)\n\n").arg(tr(row.label), row.name);
            if (*row.hint) markdown += tr(row.hint) + "\n\n";
        }
    }
    if (!html) return markdown;
    // One call with three arguments fills the markers in a single pass, so a "%1" inside a hint
    // stays as text.
    return QString(kPage).arg(title, tr("Reference Guide"),
                              Markdown::fixSettingsHTML(Markdown::convert2html(markdown)));
}

}  // namespace Ombrix
