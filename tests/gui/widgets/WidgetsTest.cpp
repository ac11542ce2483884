/*
 * Builds the program's own Qt widgets, panels and text helpers in process, drives them with calls,
 * property writes and hand-made events, and compares the state, signals, polish passes or pixels
 * that result. Each test that makes a widget first calls app(), since Qt needs a QApplication
 * before the first QWidget; all of them share that one instance. With it they share the clipboard,
 * the tool tip, the active window and the keyboard focus, so a test sets what it relies on itself.
 * Small subclasses either count what the code under test triggers or open protected handlers to
 * direct calls. The last tests work on strings alone and check which markup passes through and
 * which is neutralised.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QClipboard>
#include <QHelpEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTextEdit>
#include <QUndoGroup>
#include <QUndoStack>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QUrl>
#include <cmath>

#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/StyleSheet.h"

namespace Ombrix::Test {
namespace {

// The instance is made on the first call and never deleted, so no static destructor tears Qt down
// at exit. QApplication keeps references to argc and argv, which is why they are static too and
// argv ends in a null pointer.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

/// Counts the style's polish passes over one widget.
class PolishCounter : public QProxyStyle {
public:
    // Setting the style polishes the widget at once, so the count is reset afterwards and holds
    // just the passes that later changes cause. The widget does not own the style; in the tests
    // the counter is a local declared after its widget.
    explicit PolishCounter(QWidget* w) : QProxyStyle("fusion") { w->setStyle(this); count = 0; }
    // Overriding this one overload would hide those for the palette and the application, which the
    // using-declaration below brings back. They are not counted.
    void polish(QWidget* w) override {
        ++count;
        QProxyStyle::polish(w);
    }
    using QProxyStyle::polish;
    int count = 0;
};

// The textual form holds family, size, weight and style together, so a difference in one of them
// makes this false.
bool hasAppFont(const QWidget& w) { return w.font().toString() == QApplication::font().toString(); }

// Refuses the altered state through canAlter(), to show that both the setter and the property
// write respect it.
class FrozenLabel : public Label {
public:
    bool canAlter() const override { return false; }
};

TEST(Label, RestylesOnlyWhenTheAlteredStateChangesAndCanAlterAllowsIt) {
    app();
    Label label("gain");
    EXPECT_TRUE(hasAppFont(label));
    PolishCounter polish(&label);
    // A new label is not altered, so this changes nothing and must not cost a polish pass.
    label.setAltered(false);
    EXPECT_EQ(polish.count, 0);
    label.setAltered(true);
    EXPECT_TRUE(label.getAltered());
    EXPECT_EQ(polish.count, 1);
    // The property write leads to the same state as the setter. The label is altered already, so
    // the count stays at 1.
    label.setProperty("altered", true);
    EXPECT_EQ(polish.count, 1);

    FrozenLabel frozen;
    frozen.setAltered(true);
    frozen.setProperty("altered", true);
    EXPECT_FALSE(frozen.getAltered());
}

TEST(LineEdit, HasTheScaledHeightAndRestylesOnChangeOnly) {
    app();
    LineEdit edit;
    // The height is 22 points turned into pixels, at 72 points to the inch. At 96 dots per inch
    // that is 22 * 96 / 72 = 29.33, which the cast cuts to 29; the literal below is compared only
    // on such a screen.
    const int expected = static_cast<int>(22.0 * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0);
    EXPECT_EQ(edit.minimumHeight(), expected);
    EXPECT_EQ(edit.maximumHeight(), expected);
    if (QGuiApplication::primaryScreen()->logicalDotsPerInchY() == 96) {
        EXPECT_EQ(expected, 29);
    }
    PolishCounter polish(&edit);
    // Both values are the ones a new field starts with, so neither call may restyle it.
    edit.setAnimation(0);
    edit.setDirty(false);
    EXPECT_EQ(polish.count, 0);
    // Three separate states change here, each once, and each change costs one polish pass: 3 in
    // all.
    edit.setAnimation(2);
    edit.setDirty(true);
    edit.setProperty("altered", true);
    EXPECT_EQ(polish.count, 3);
    EXPECT_TRUE(edit.getAltered());
}

TEST(LineEdit, ADropPutsTheFirstFilePathOnlyWhenThereIsOne) {
    app();
    // Makes the protected handlers public, so the test can hand them events without running a real
    // drag.
    class Target : public LineEdit {
    public:
        using LineEdit::dragEnterEvent;
        using LineEdit::dropEvent;
    };
    Target edit;
    edit.setText("old");
    QSignalSpy dropped(&edit, &LineEdit::textDropped);
    // The event lives on the stack for the one call, and the caller keeps the mime data, so the
    // same data can serve a later event.
    auto drop = [&](QMimeData* data) {
        QDropEvent e(QPointF(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        edit.dropEvent(&e);
    };
    QMimeData text;
    text.setText("plain");
    drop(&text);
    QMimeData emptyPath;
    // This URL has a host but no path at all, so there is nothing to put in the field.
    emptyPath.setUrls({QUrl("http://host")});
    drop(&emptyPath);
    // An address from a browser names no file here, whatever its path reads like.
    QMimeData remote;
    remote.setUrls({QUrl("https://host/plates/a.exr")});
    drop(&remote);
    EXPECT_EQ(edit.text(), "old");
    EXPECT_EQ(dropped.count(), 0);

    QMimeData files;
    // The remote address comes first and must be passed over; the first local file wins, with its
    // blank unencoded. Four URLs in one drop still give one textDropped signal.
    files.setUrls({QUrl("https://host/plates/a.exr"), QUrl::fromLocalFile("/tmp/a b.exr"),
                   QUrl::fromLocalFile("/tmp/b.exr"), QUrl::fromLocalFile("/tmp/c.exr")});
    drop(&files);
    EXPECT_EQ(edit.text(), "/tmp/a b.exr");
    EXPECT_EQ(dropped.count(), 1);

    // A read-only field shows no drop target and keeps its text.
    edit.setReadOnly(true);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    edit.dragEnterEvent(&enter);
    EXPECT_FALSE(enter.isAccepted());
    QMimeData other;
    // The path differs from the one already in the field, so a drop that got through would show in
    // the text.
    other.setUrls({QUrl::fromLocalFile("/tmp/d.exr")});
    drop(&other);
    EXPECT_EQ(edit.text(), "/tmp/a b.exr");
    EXPECT_EQ(dropped.count(), 1);
}

TEST(LineEdit, OnlyThePasteKeySignalsAPasteAfterTheTextIsIn) {
    app();
    LineEdit edit;
    edit.show();
    QApplication::clipboard()->setText("pasted");
    QString textAtSignal;
    // Reads the field while the signal is being emitted, which is what proves that the text goes
    // in first. A check after the key click could not tell the order.
    QObject::connect(&edit, &LineEdit::textPasted, [&] { textAtSignal = edit.text(); });
    QSignalSpy pasted(&edit, &LineEdit::textPasted);
    edit.paste();
    EXPECT_EQ(pasted.count(), 0);
    // The direct paste() has filled the field without a signal. Left there, its text would make
    // the key's paste read "pastedpasted".
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(textAtSignal, "pasted");
}

TEST(Menu, ToolTipsShowOnlyForAnActiveItemWithItsOwnTip) {
    app();
    // Opens event() to the test, so a tool tip request can be sent without moving the mouse.
    class Probe : public MenuWithToolTips {
    public:
        using MenuWithToolTips::event;
    };
    Probe menu;
    EXPECT_TRUE(hasAppFont(menu));
    QAction* same = menu.addAction("Same");
    // A tip equal to the item's text tells the user nothing new, so it counts as no tip.
    same->setToolTip("Same");
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    EXPECT_FALSE(menu.event(&help));  // no active item: swallowed
    QAction* told = menu.addAction("Told");
    told->setToolTip("What it does");
    // A plug-in's help with markup, and an item without a tip whose text differs from the tip that it gives.
    QAction* marked = menu.addAction("Marked");
    marked->setToolTip("Makes it <b>bold</b> <img src=\"/tmp/picture.png\">");
    QAction* opens = menu.addAction("&Open <i>it</i>...");
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Only an item with a tip of its own shows it; any other event hides it again.
    menu.setActiveAction(same);
    menu.event(&help);
    EXPECT_FALSE(QToolTip::isVisible());
    menu.setActiveAction(told);
    menu.event(&help);
    // Reads the tip as the user would see it: the tip is parsed as HTML and turned back into plain
    // text. Markup that the menu escaped therefore comes out as the literal characters that the
    // plug-in wrote.
    const auto shownText = [] {
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        return shown.toPlainText().toStdString();
    };
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(shownText(), "What it does");
    menu.setActiveAction(marked);
    menu.event(&help);
    EXPECT_EQ(shownText(), "Makes it <b>bold</b> <img src=\"/tmp/picture.png\">") << "shown as the text it is";
    // The tip of the marked item must be gone before the next check, which would otherwise find it
    // still visible and blame the wrong item.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    menu.setActiveAction(opens);
    menu.event(&help);
    EXPECT_FALSE(QToolTip::isVisible()) << "the tip made from the item's text only repeats it";
    // Brings a tip up again, so that the unrelated event below has something to hide.
    menu.setActiveAction(told);
    menu.event(&help);
    EXPECT_TRUE(QToolTip::isVisible());
    QEvent other(QEvent::UpdateRequest);
    menu.event(&other);
    // The toolkit lets a tip fade out over a moment.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    menu.hide();
    Menu titled("Sub");
    EXPECT_EQ(titled.title(), "Sub");
}

// Pairs a message type with the standard icon that its box must choose.
struct BoxCase {
    MessageBox::MessageBoxTypeEnum type;
    QStyle::StandardPixmap icon;
};

TEST(MessageBox, ShowsTheIconTextAndButtonsAndKeepsItsSize) {
    app();
    // Information shares the warning icon, and the bare number 7 gets the critical icon just as
    // the error type does.
    const BoxCase cases[] = {{MessageBox::eMessageBoxTypeInformation, QStyle::SP_MessageBoxWarning},
                             {MessageBox::eMessageBoxTypeWarning, QStyle::SP_MessageBoxWarning},
                             {MessageBox::eMessageBoxTypeError, QStyle::SP_MessageBoxCritical},
                             {MessageBox::eMessageBoxTypeQuestion, QStyle::SP_MessageBoxQuestion},
                             {MessageBox::MessageBoxTypeEnum(7), QStyle::SP_MessageBoxCritical}};
    for (const BoxCase& c : cases) {
        MessageBox box("t", "m", c.type, eStandardButtonOk, eStandardButtonOk);
        EXPECT_EQ(box.iconKind(), c.icon) << c.type;
    }

    // Up to 999 characters of words the label wraps show in the label.
    MessageBox wordsBox("Title", QString("aaaaaaaaa ").repeated(100).left(999), MessageBox::eMessageBoxTypeQuestion,
                        eStandardButtonYes | eStandardButtonNo, eStandardButtonNo);
    // One hundred groups of ten characters make 1000, and left(999) drops the last blank, so the
    // text is one character shorter than the one that gets a text field further down.
    EXPECT_TRUE(qobject_cast<QLabel*>(wordsBox.textWidget()));

    MessageBox shortBox("Title", QStringLiteral("A short question?"), MessageBox::eMessageBoxTypeQuestion,
                        eStandardButtonYes | eStandardButtonNo, eStandardButtonNo);
    EXPECT_TRUE(qobject_cast<QLabel*>(shortBox.textWidget()));
    // Before a button is pressed the reply is Escape, so a box that is closed without an answer
    // does not look like a yes or a no.
    EXPECT_EQ(shortBox.getReply(), eStandardButtonEscape);
    EXPECT_FALSE(shortBox.isCheckBoxChecked());
    auto* check = new QCheckBox("Do Not Show This Again", &shortBox);
    check->setChecked(true);
    shortBox.setCheckBox(check);
    shortBox.show();
    QApplication::processEvents();
    EXPECT_EQ(shortBox.size(), QSize(400, 150));
    EXPECT_TRUE(shortBox.isCheckBoxChecked());
    // No is the default because the constructor's last argument asked for it, not because of its
    // place in the row.
    auto* no = shortBox.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No);
    ASSERT_TRUE(no);
    EXPECT_TRUE(no->isDefault());
    QTest::mouseClick(no, Qt::LeftButton);
    // The dialog's result is Accepted even for No: it says that a button was pressed, and
    // getReply() says which one.
    EXPECT_EQ(shortBox.result(), QDialog::Accepted);
    EXPECT_EQ(shortBox.getReply(), eStandardButtonNo);

    MessageBox longBox("Title", QString(1000, 'a'), MessageBox::eMessageBoxTypeError, eStandardButtonOk,
                       eStandardButtonCancel);
    // At 1000 characters the text moves from a label to a read-only field. The field takes no
    // focus, so the keyboard stays with the buttons.
    auto* edit = qobject_cast<QTextEdit*>(longBox.textWidget());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
    // Cancel was asked for as the default, but the box has just an Ok button. No other button may
    // take its place as the default.
    for (QAbstractButton* b : longBox.findChild<QDialogButtonBox*>()->buttons())
        EXPECT_FALSE(static_cast<QPushButton*>(b)->isDefault());
}

TEST(DialogButtonBox, EveryButtonTakesTheProgramSettings) {
    app();
    DialogButtonBox box(eStandardButtonOk | eStandardButtonCancel, Qt::Horizontal);
    box.addButton("Extra", QDialogButtonBox::ActionRole);
    box.addButton(new QPushButton("Own"), QDialogButtonBox::ResetRole);
    // Two standard buttons, one made from a text and one handed over ready-made give 4, so the
    // loop below covers three ways for a button to enter the box.
    ASSERT_EQ(box.buttons().size(), 4);
    for (QAbstractButton* b : box.buttons()) EXPECT_TRUE(b->testAttribute(Qt::WA_LayoutUsesWidgetRect));
    EXPECT_TRUE(box.button(QDialogButtonBox::Ok));
}

// A panel that is its own widget. QWidget stands first among the bases, so it is already built
// when PanelWidget's constructor receives `this`. The undo stack is borrowed and may be null.
class Panel : public QWidget, public PanelWidget {
public:
    explicit Panel(Gui* gui, QUndoStack* stack = nullptr) : PanelWidget(this, gui), stack(stack) {}
    QUndoStack* getUndoStack() const override { return stack; }
    QUndoStack* stack;
};

// Counts through pointers, because the command is gone by the time its deletion is checked. The
// integers must outlive the stack that holds the command, whose destructor still adds to the
// second one; the test declares them first for that reason.
class Counting : public QUndoCommand {
public:
    Counting(int* runs, int* deleted) : runs(runs), deleted(deleted) {}
    ~Counting() override { ++*deleted; }
    void redo() override { ++*runs; }
    int* runs;
    int* deleted;
};

TEST(PanelWidget, ACommandRunsOnlyThroughTheActiveStackOfItsPanel) {
    app();
    int runs = 0, deleted = 0;
    Panel panel(nullptr);
    // Without a stack the command is deleted and not run. The panel takes ownership in either
    // case, so a caller must not touch the command after the push.
    panel.pushUndoCommand(new Counting(&runs, &deleted));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(deleted, 1);

    QUndoGroup group;
    QUndoStack stack, other;
    group.addStack(&stack);
    group.addStack(&other);
    // Another stack is active at first, so the check on activeStack() shows that the push itself
    // made the panel's stack the active one.
    other.setActive(true);
    Panel withStack(nullptr, &stack);
    withStack.pushUndoCommand(new Counting(&runs, &deleted));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(group.activeStack(), &stack);
    // Still 1, from the first command: the second now belongs to its stack, which keeps it for
    // undoing.
    EXPECT_EQ(deleted, 1);
}

TEST(PanelWidget, OutsideAPaneAndWindowFocusTouchesNothing) {
    app();
    Panel panel(nullptr);
    // This panel has neither a window nor a pane, and the focus calls below must cope with both
    // being null.
    EXPECT_EQ(panel.getParentPane(), nullptr);
    panel.takeClickFocus();
    EXPECT_FALSE(panel.isClickFocusPanel());
    EXPECT_FALSE(panel.enterEventBase());
}

TEST(PanelWidget, TheCurrentTabOfItsPaneShowsTheFocusFlags) {
    app();
    TabWidget pane(nullptr);
    auto* panel = new Panel(nullptr);
    panel->setLabel("P");
    panel->setScriptName("p");
    // The same object goes in twice, once in each of its two roles, as panel and as widget.
    pane.appendTab(panel, panel);
    // The pane's focus flags are read below through its current tab, so the panel has to be that
    // tab first.
    pane.makeCurrentTab(0);
    EXPECT_EQ(panel->getParentPane(), &pane);
    panel->takeClickFocus();
    EXPECT_TRUE(pane.hasClickFocus());
    panel->enterEventBase();
    EXPECT_TRUE(pane.hasMouseOverFocus());
    panel->leaveEventBase();
    EXPECT_FALSE(pane.hasMouseOverFocus());
    panel->removeClickFocus();
    EXPECT_FALSE(pane.hasClickFocus());
}

TEST(PanelWidget, OnlyOnePanelOfTheWindowHoldsTheClickFocus) {
    app();
    Gui gui(nullptr);
    TabWidget left(&gui, &gui), right(&gui, &gui);
    auto* a = new Panel(&gui);
    auto* b = new Panel(&gui);
    a->setScriptName("a");
    b->setScriptName("b");
    a->setLabel("a");
    b->setLabel("b");
    left.appendTab(a, a);
    right.appendTab(b, b);
    gui.registerTab(a, a);
    gui.registerTab(b, b);
    // The second call must take the focus from the first panel, not merely add a holder: the first
    // panel and its pane both lose their flag.
    a->takeClickFocus();
    b->takeClickFocus();
    EXPECT_TRUE(b->isClickFocusPanel());
    EXPECT_FALSE(a->isClickFocusPanel());
    EXPECT_FALSE(left.hasClickFocus());
    EXPECT_TRUE(right.hasClickFocus());
    a->removeClickFocus();  // not the holder: the window is still left with none
    EXPECT_EQ(gui.getCurrentPanelFocus(), nullptr);

    // While the user types in a field of any kind, the mouse entering a panel leaves the keys where they go.
    QUndoStack stack;
    // A QUndoStack outside a group reports itself as active at all times. Inside the window's
    // group isActive() can be false, which the loop below depends on.
    gui.getUndoGroup()->addStack(&stack);
    gui.show();
    // Keyboard focus goes to widgets of the active window, so without this setFocus() below would
    // not make the field the focus widget.
    QApplication::setActiveWindow(&gui);
    Panel withStack(&gui, &stack);
    QWidget* const fields[] = {new LineEdit(&gui), new QPlainTextEdit(&gui), new QSpinBox(&gui)};
    for (QWidget* typing : fields) {
        SCOPED_TRACE(typing->metaObject()->className());
        // Each round starts with the stack inactive, as the round before it ended by activating
        // it.
        stack.setActive(false);
        typing->show();
        typing->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), typing);
        EXPECT_FALSE(withStack.enterEventBase());
        EXPECT_FALSE(stack.isActive());
        EXPECT_EQ(QApplication::focusWidget(), typing);
        // The same call now succeeds, which shows that the typing, and nothing else about the
        // panel, held it back before.
        typing->clearFocus();
        QApplication::processEvents();
        EXPECT_TRUE(withStack.enterEventBase());
        EXPECT_TRUE(stack.isActive());
    }
    gui.getUndoGroup()->removeStack(&stack);

    // Once told that the window is closing, the panel lets go of its Gui pointer, and a mouse
    // entering it afterwards does nothing.
    b->notifyGuiClosingPublic();
    EXPECT_EQ(b->getGui(), nullptr);
    EXPECT_FALSE(b->enterEventBase());
    // The panels leave the window's register while the window and both panes are still alive; the
    // panes are declared after the window and so are destroyed before it.
    gui.unregisterTab(a);
    gui.unregisterTab(b);
}

TEST(StyleSheet, TheMainStyleSheetReachesTheProgramsOwnWidgets) {
    app();
    // Registers the compiled-in resources; without them the ":/" path below would not open.
    initWindowResources();
    QFile file(QStringLiteral(":/Resources/Stylesheets/mainstyle.qss"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::array<QString, 11> colors;
    // Each index gets its own colour, so a sampled pixel tells which entry of the style sheet was
    // used. Index 2, for example, gives red 50, green 170 and blue 44, or #32aa2c.
    for (int i = 0; i < 11; ++i) colors[i] = QColor(20 * i + 10, 200 - 15 * i, 7 * i + 30).name();
    QWidget window;
    window.setStyleSheet(fillStyleSheet(QApplication::font().family(), 10, QString::fromUtf8(file.readAll()), colors));
    auto* layout = new QHBoxLayout(&window);
    // The animation levels: none, interpolated, keyframe, expression.
    const int expected[] = {2, 5, 6, 8};
    std::vector<LineEdit*> edits;
    for (int level = 0; level < 4; ++level) {
        auto* spinBox = new SpinBox(&window);
        spinBox->setAnimation(level);
        layout->addWidget(spinBox);
        edits.push_back(spinBox);
        auto* lineEdit = new LineEdit(&window);
        lineEdit->setAnimation(level);
        layout->addWidget(lineEdit);
        edits.push_back(lineEdit);
    }
    // Dirty wins over any animation level, a keyframe included.
    auto* dirty = new LineEdit(&window);
    dirty->setAnimation(2);
    dirty->setDirty(true);
    layout->addWidget(dirty);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const QRect box = edits[i]->geometry();
        // Samples three pixels in from the right edge at half height, past the border. The
        // geometry is in the window's coordinates, which match the image's pixels at a device
        // pixel ratio of 1.
        const QColor inside = shot.pixelColor(box.right() - 3, box.center().y());
        // Each level added two fields, a spin box and then a line edit, so i / 2 is the level:
        // field 5 is the line edit of level 2 and must show colour 6.
        EXPECT_EQ(inside.name().toStdString(), colors[expected[i / 2]].toStdString()) << edits[i]->metaObject()->className() << " level " << i / 2;
    }
    EXPECT_EQ(shot.pixelColor(dirty->geometry().right() - 3, dirty->geometry().center().y()), QColor(Qt::black));

    // This frame stands outside the styled window, so its colour comes from setFrameColor() alone.
    // The pixel at (20, 0) is in the middle of its top edge.
    ColoredFrame frame;
    frame.setFrameColor(QColor(255, 128, 0));
    frame.resize(40, 20);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.grab().toImage().pixelColor(20, 0), QColor(255, 128, 0)) << "the coloured frame's own border";
}

TEST(CodeFont, AMissingFamilyGivesAFixedPitchFontAndAnInstalledOneIsKept) {
    app();
    QString proportional, fixed;
    const QFontDatabase fonts;
    // Keeps the last family of each kind that passes the filter; a string stays empty if the
    // system has none of that kind.
    for (const QString& family : fonts.families()) {
        // Aliases such as "Serif" stand for another family.
        if (fonts.isPrivateFamily(family) || QFontInfo(QFont(family)).family() != family) continue;
        (fonts.isFixedPitch(family) ? fixed : proportional) = family;
    }
    // "Courier New" is the preference's default, which Linux systems seldom have.
    for (const QString& missing : {QStringLiteral("Ombrix No Such Family"), QStringLiteral("Courier New")}) {
        // An installed family would be kept as it is, so it cannot show the fallback.
        if (fonts.hasFamily(missing)) continue;
        const QFont font = codeFont(missing, 13);
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << missing.toStdString() << " gave "
                                                   << QFontInfo(font).family().toStdString();
        EXPECT_EQ(font.pointSize(), 13) << missing.toStdString();
    }
    // A family that the system has is the user's choice, fixed pitch or not.
    for (const QString& installed : {proportional, fixed}) {
        if (installed.isEmpty()) continue;
        const QFont font = codeFont(installed, 11);
        EXPECT_EQ(QFontInfo(font).family(), installed);
        EXPECT_EQ(font.pointSize(), 11);
    }
    // With no proportional family the loop above would skip the case that matters most, an
    // installed font that is kept although it is not fixed pitch, and the test would pass without
    // trying it.
    EXPECT_FALSE(proportional.isEmpty()) << "the test found no installed proportional family";
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST(SafeRichText, KeepsPlainMarkupAndNamesNoImageOrStyleSheetToRead) {
    const QString plain = QStringLiteral("<b>bold</b> and <i>italic</i>");
    // Harmless markup must come back unchanged, character for character, not merely look the same.
    EXPECT_EQ(safeRichText(plain), plain);
    // Three ways to make a reader fetch a file: an image, a linked style sheet and an import
    // inside a style element. All point below /absent/, so one search covers them.
    for (const QString& text : {QStringLiteral("<p>a <img src='/absent/x.png'> b</p>"),
                                QStringLiteral("<html><head><link rel='stylesheet' type='text/css' href='/absent/x.css'/></head>"
                                               "<body><p>a b</p></body></html>"),
                                QStringLiteral("<style>@import url('/absent/x.css');</style><p>a b</p>")}) {
        const std::string safe = safeRichText(text).toStdString();
        EXPECT_THAT(safe, testing::Not(testing::HasSubstr("/absent/"))) << text.toStdString();
        // The pattern allows several blanks, since taking the image out from between "a " and " b"
        // leaves two.
        EXPECT_THAT(safe, testing::ContainsRegex("a +b")) << text.toStdString();
    }
}

// Markup that opens element after element without closing them, or nests tables in tables, would hold up whatever
// lays it out for minutes, or overflow the stack: it shows as written. Markup nested as texts are keeps its form.
TEST(SafeRichText, MarkupNestedDeeperThanAnyTextNeedsShowsAsWritten) {
    // The three cases reach 5000 elements of one kind, 600 of two kinds in turn, and 12 tables
    // within each other, which is few elements but costly to lay out.
    for (const QString& text : {QStringLiteral("<b>").repeated(5000) + "deep",
                                QStringLiteral("<font color=red><i>").repeated(300) + "deep",
                                QStringLiteral("<table><tr><td>").repeated(12) + "cell"}) {
        QTextDocument shown;
        // Reading the laid-out text back gives the source again only if the tags were escaped;
        // tags taken as markup would vanish from it.
        shown.setHtml(safeRichText(text));
        EXPECT_EQ(shown.toPlainText().toStdString(), text.toStdString()) << text.left(30).toStdString();
    }
    // Three tables and two inline elements stay within what is allowed, so the text keeps its form
    // although the table tags are never closed.
    const QString nested = QStringLiteral("<table><tr><td>").repeated(3) + "<b><i>cell</i></b>";
    EXPECT_EQ(safeRichText(nested), nested);
}

}  // namespace Ombrix::Test
