#pragma once

#include <QColor>
#include <QString>
#include <array>

class QStyle;
class QWidget;

namespace Ombrix {

/// A colour component in [0, 1] as 0 to 255: clamped, then rounded in single precision.
int colorComponentTo8Bit(double value);
/// "rgb(r,g,b)".
QString styleSheetColor(double r, double g, double b);
/// The eleven colours of the style sheet, in placeholder order, from the preferences.
std::array<QString, 11> styleSheetColorsFromPreferences();
/// The font header and the template, each placeholder %1 to %11 replaced by its colour; other text stays as it is.
QString fillStyleSheet(const QString& fontFamily, int fontSize, const QString& templateText,
                       const std::array<QString, 11>& colors);
/// Whether no rule of the sheet depends on where a widget sits: no descendant, child or sibling selector.
bool styleSheetIgnoresAncestry(const QString& sheet);

/// Moving a widget to another parent makes the toolkit unpolish and polish again every widget under it when the
/// application has a style sheet, even when nothing of its style changes: with the properties bin full of panels that
/// is thousands of widgets, and seconds, for each move of a pane's tab. While a StyleKeepingMove lives, moving
/// `widget` keeps the style that its widgets have, as long as the application's sheet gives every widget the same
/// rules wherever it sits (see styleSheetIgnoresAncestry) and `widget` has been polished already. A new parent with a
/// style sheet of its own, or a widget that leaves one, is still polished again. Main thread; keep the scope to the
/// move itself.
class StyleKeepingMove {
public:
    explicit StyleKeepingMove(const QWidget* widget);
    ~StyleKeepingMove();
    StyleKeepingMove(const StyleKeepingMove&) = delete;
    StyleKeepingMove& operator=(const StyleKeepingMove&) = delete;

private:
    bool _active = false;
    QString _sheet;
    const QStyle* _style = nullptr;
};

/// Puts the application's sheet back for its own scope while a StyleKeepingMove holds it aside, so that a widget
/// polished meanwhile gets its rules: a move hides the widget that has the focus, and the widget that takes it over
/// may restyle itself at once. Nothing while no move is under way. Main thread.
class StyleSheetInPlace {
public:
    StyleSheetInPlace();
    ~StyleSheetInPlace();
    StyleSheetInPlace(const StyleSheetInPlace&) = delete;
    StyleSheetInPlace& operator=(const StyleSheetInPlace&) = delete;

private:
    bool _restored = false;
};

/// `widget->setParent(parent)` under a StyleKeepingMove.
void reparentKeepingStyle(QWidget* widget, QWidget* parent);

/// Makes the program's style the application's, once, over the style that it has: the icon of a disabled control is
/// drawn faint, so that a button that shows an icon only (a pane's float or close button) looks off when it is. The
/// toolkit's own disabled icon stays nearly as bright as the enabled one on the dark background. Main thread.
void installProgramStyle();

/// Makes the window room's resources (style sheet template, about texts) available.
void initWindowResources();

}  // namespace Ombrix
