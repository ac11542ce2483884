#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "gui/python/PySyntaxHighlighter.h"

namespace Ombrix::Test {
namespace {

// Without preferences the highlighter uses the preferences' defaults.
const QColor kKeyword = QColor::fromRgbF(0.7, 0.7, 0.);
const QColor kString = QColor::fromRgbF(0.8, 0.2, 0.);
const QColor kNumber = QColor::fromRgbF(0.25, 0.8, 0.9);
const QColor kComment = QColor::fromRgbF(0.25, 0.6, 0.25);
const QColor kOperator = QColor::fromRgbF(0.78, 0.78, 0.78);

QApplication& application() {
    static int argc = 1;
    static char name[] = "test_gui_scripting";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}

/// The format of each character of a block, as the highlighter left it.
struct Colouring {
    QString text;
    std::vector<QTextCharFormat> formats;
    int state = -1;

    QColor colorAt(int i) const { return formats[i].foreground().color(); }
    bool boldAt(int i) const { return formats[i].fontWeight() == QFont::Bold; }
    bool hasColor(int i) const { return formats[i].hasProperty(QTextFormat::ForegroundBrush); }
};

std::vector<Colouring> colour(const QString& source) {
    application();
    QTextDocument document;
    document.setPlainText(source);
    auto* highlighter = new PySyntaxHighlighter(&document);
    highlighter->rehighlight();
    std::vector<Colouring> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Colouring c;
        c.text = block.text();
        c.formats.resize(c.text.size());
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            for (int i = range.start; i < range.start + range.length && i < c.text.size(); ++i) c.formats[i] = range.format;
        }
        c.state = block.userState();
        blocks.push_back(c);
    }
    return blocks;
}

TEST(Highlighter, ColoursKeywordsStringsNumbersAndCommentsOfALine) {
    const std::vector<Colouring> blocks = colour(QStringLiteral("if x1 == 0x1F: print('in 10') # 1.5e-3 for"));
    ASSERT_EQ(blocks.size(), 1u);
    const Colouring& line = blocks[0];
    const QString& t = line.text;
    EXPECT_EQ(line.colorAt(0), kKeyword);  // "if"
    EXPECT_TRUE(line.boldAt(0));
    EXPECT_FALSE(line.hasColor(t.indexOf("x1") + 1)) << "digits that end an identifier are no number";
    EXPECT_EQ(line.colorAt(t.indexOf("==")), kOperator);
    for (int i = t.indexOf("0x1F"); i < t.indexOf("0x1F") + 4; ++i) EXPECT_EQ(line.colorAt(i), kNumber) << i;
    EXPECT_EQ(line.colorAt(t.indexOf("print")), kKeyword);
    // A keyword inside a string takes the plain string format.
    const int in = t.indexOf("in 10");
    EXPECT_EQ(line.colorAt(in), kString);
    EXPECT_FALSE(line.boldAt(in));
    EXPECT_EQ(line.colorAt(t.indexOf("10'") + 2), kString) << "the closing quote";
    EXPECT_EQ(line.colorAt(t.indexOf("10'")), kNumber) << "the number rules come after the string rules";
    // After "#" everything is comment, italic, except the digits, which the number rules colour afterwards.
    EXPECT_EQ(line.colorAt(t.indexOf('#')), kComment);
    EXPECT_TRUE(line.formats[t.indexOf('#')].fontItalic());
    EXPECT_EQ(line.colorAt(t.indexOf("1.5e-3") + 4), kNumber);
    EXPECT_EQ(line.colorAt(t.indexOf("for")), kComment);
    EXPECT_EQ(line.state, 0);
}

TEST(Highlighter, AHashInAStringStartsNoComment) {
    // For each line: the position of the "#" that starts the comment (-1 for none), and each "#" that a string holds.
    struct Case {
        const char* line;
        int comment;
    };
    const Case cases[] = {
        {R"(r = app1.createReader("/plates/a.####.exr")  # the plate)", 45},
        {R"(s = 'it\'s # here' # there)", 19},
        {R"(t = "a\"#" + '#' + "#")", -1},
        {R"(# "a" and 'b#')", 0},
    };
    for (const Case& c : cases) {
        const Colouring line = colour(QString::fromUtf8(c.line))[0];
        const QString& t = line.text;
        for (int i = t.indexOf('#'); i >= 0; i = t.indexOf('#', i + 1)) {
            EXPECT_EQ(line.colorAt(i), c.comment >= 0 && i >= c.comment ? kComment : kString)
                << c.line << " at " << i;
        }
        if (c.comment >= 0) {
            EXPECT_EQ(line.colorAt(t.size() - 1), kComment) << c.line;
        } else {
            EXPECT_NE(line.colorAt(t.size() - 1), kComment) << c.line;
        }
    }
    // What follows a string with a "#" in it keeps its own colour.
    const Colouring line = colour(QStringLiteral("f(\"a.####.exr\", 3)"))[0];
    EXPECT_EQ(line.colorAt(line.text.indexOf('3')), kNumber);
    EXPECT_NE(line.colorAt(line.text.lastIndexOf(')')), kComment);
}

TEST(Highlighter, ColoursDefNamesAndSelf) {
    const Colouring line = colour(QStringLiteral("def run(self, myself): pass"))[0];
    const QString& t = line.text;
    EXPECT_EQ(line.colorAt(0), kKeyword);
    EXPECT_TRUE(line.boldAt(0));
    EXPECT_EQ(line.colorAt(t.indexOf("run")), kKeyword) << "the def-class colour defaults to the keyword's";
    EXPECT_TRUE(line.boldAt(t.indexOf("run")));
    EXPECT_FALSE(line.hasColor(t.indexOf("run") - 1));
    const int self = t.indexOf("self");
    EXPECT_TRUE(line.boldAt(self));
    EXPECT_TRUE(line.formats[self].fontItalic());
    EXPECT_FALSE(line.formats[t.indexOf("myself") + 2].fontItalic()) << "a word that ends in self is no self";
}

TEST(Highlighter, CarriesTripleQuotedStringsFromLineToLine) {
    const std::vector<Colouring> blocks = colour(QStringLiteral("a = '''x''' + 2\n"
                                                                "b = '''open\n"
                                                                "if 3 \"\"\" still\n"
                                                                "end''' + 4\n"
                                                                "c = 5"));
    ASSERT_EQ(blocks.size(), 5u);
    // Closed on its line: the string covers the delimiters and the text between, the rest keeps its colours.
    const Colouring& a = blocks[0];
    for (int i = a.text.indexOf("'''"); i <= a.text.lastIndexOf("'''") + 2; ++i) EXPECT_EQ(a.colorAt(i), kString) << i;
    EXPECT_EQ(a.colorAt(a.text.indexOf('+')), kOperator);
    EXPECT_EQ(a.colorAt(a.text.indexOf('2')), kNumber);
    EXPECT_EQ(a.state, 0);
    // Opened and left open.
    EXPECT_EQ(blocks[1].state, 1);
    EXPECT_EQ(blocks[1].colorAt(blocks[1].text.indexOf("open")), kString);
    EXPECT_FALSE(blocks[1].hasColor(0)) << "before the string the line is plain";
    // Inside: all string, a keyword and double quotes included.
    EXPECT_EQ(blocks[2].state, 1);
    for (int i = 0; i < blocks[2].text.size(); ++i) EXPECT_EQ(blocks[2].colorAt(i), kString) << i;
    // Closed, and what follows is coloured as usual.
    EXPECT_EQ(blocks[3].state, 0);
    EXPECT_EQ(blocks[3].colorAt(blocks[3].text.indexOf("'''") + 2), kString);
    EXPECT_EQ(blocks[3].colorAt(blocks[3].text.indexOf('4')), kNumber);
    EXPECT_EQ(blocks[4].colorAt(blocks[4].text.indexOf('5')), kNumber);
}

/// Three quotes of the other kind inside a triple-quoted string, or three quotes inside a one-line string or a comment,
/// open nothing: the code after the string keeps its colours. Each script ends with a line "n = 9".
TEST(Highlighter, QuotesInsideAStringOrACommentOpenNoTripleQuotedString) {
    struct Case {
        const char* script;
        std::vector<int> states;
    };
    const Case cases[] = {
        {"s = \"\"\"\nit's '''here\n\"\"\"\nn = 9", {2, 2, 0, 0}},
        {"s = \"\"\"a ''' b\"\"\"\nn = 9", {0, 0}},
        {"s = '''\nsay \"\"\" then''' + 1\nn = 9", {1, 0, 0}},
        {"s = '''say \"\"\" then''' + 1\nn = 9", {0, 0}},
        {"t = \"'''\" + '\"\"\"'\nn = 9", {0, 0}},
        {"# ''' or \"\"\" in a comment\nn = 9", {0, 0}},
        {"s = '''a''' + \"\"\"\nb\"\"\"\nn = 9", {2, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<Colouring> blocks = colour(QString::fromUtf8(c.script));
        ASSERT_EQ(blocks.size(), c.states.size()) << c.script;
        for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].state, c.states[i]) << c.script << " line " << i;
        const Colouring& last = blocks.back();
        EXPECT_EQ(last.colorAt(last.text.indexOf('9')), kNumber) << c.script;
        EXPECT_FALSE(last.hasColor(0)) << c.script;
    }
}


TEST(Highlighter, ACommentAfterAStringCarriedFromTheLineAboveIsAComment) {
    const std::vector<Colouring> blocks = colour(QStringLiteral("s = '''\nan 'odd' quote''' + 2  # done 7\nn = 9"));
    ASSERT_EQ(blocks.size(), 3u);
    const Colouring& line = blocks[1];
    const QString& t = line.text;
    for (int i = 0; i < t.indexOf(" +"); ++i) EXPECT_EQ(line.colorAt(i), kString) << i;
    EXPECT_EQ(line.colorAt(t.indexOf('+')), kOperator);
    EXPECT_EQ(line.colorAt(t.indexOf('2')), kNumber);
    EXPECT_EQ(line.colorAt(t.indexOf('#')), kComment);
    EXPECT_EQ(line.colorAt(t.indexOf("done")), kComment);
    EXPECT_EQ(line.colorAt(t.indexOf('7')), kNumber);
    EXPECT_EQ(line.state, 0);
}

/// A triple-quoted string that opens and closes on one line, holding a lone quote of either kind, pairs that quote
/// with none after it: the code and the comment that follow keep their colours.
TEST(Highlighter, ACommentAfterATripleQuotedStringOfOneLineIsAComment) {
    for (const char* script : {"s = '''it's''' + 'a' + 2  # done 7", "s = \"\"\"say \"hi\"\"\" + 'a' + 2  # done 7",
                               "s = r'''\\d'\"''' + 'a' + 2  # done 7"}) {
        const std::vector<Colouring> blocks = colour(QString::fromUtf8(script));
        ASSERT_EQ(blocks.size(), 1u) << script;
        const Colouring& line = blocks[0];
        const QString& t = line.text;
        const int plus = t.indexOf(" + ") + 1;
        for (int i = t.indexOf('=') + 2; i < plus - 1; ++i) {
            if (t[i] != 'r') EXPECT_EQ(line.colorAt(i), kString) << script << " " << i;
        }
        EXPECT_EQ(line.colorAt(plus), kOperator) << script;
        EXPECT_EQ(line.colorAt(t.indexOf("'a'") + 1), kString) << script;
        EXPECT_EQ(line.colorAt(t.indexOf('2')), kNumber) << script;
        EXPECT_EQ(line.colorAt(t.indexOf('#')), kComment) << script;
        EXPECT_EQ(line.colorAt(t.indexOf("done")), kComment) << script;
        EXPECT_EQ(line.colorAt(t.indexOf('7')), kNumber) << script;
        EXPECT_EQ(line.state, 0) << script;
    }
}

/// A one-line string that holds a lone quote of the other kind pairs it with none after it: the operators and
/// keywords between two such strings, and the number and comment after them, keep their colours.
TEST(Highlighter, AQuoteInsideAOneLineStringOpensNoString) {
    for (const char* script : {"s = \"it's\" + \"don't\" if ok else 2  # done 7",
                               "s = 'say \"hi' + 'a\\'\"b' if ok else 2  # done 7"}) {
        const Colouring line = colour(QString::fromUtf8(script))[0];
        const QString& t = line.text;
        const int plus = t.indexOf(" + ") + 1;
        const int ifAt = t.indexOf(" if ") + 1;
        for (int i = t.indexOf('=') + 2; i < plus - 1; ++i) EXPECT_EQ(line.colorAt(i), kString) << script << " " << i;
        for (int i = plus + 2; i < ifAt - 1; ++i) EXPECT_EQ(line.colorAt(i), kString) << script << " " << i;
        EXPECT_EQ(line.colorAt(plus), kOperator) << script;
        EXPECT_FALSE(line.hasColor(plus - 1)) << script;
        EXPECT_EQ(line.colorAt(ifAt), kKeyword) << script;
        EXPECT_TRUE(line.boldAt(t.indexOf("else"))) << script;
        EXPECT_FALSE(line.hasColor(t.indexOf("ok"))) << script;
        EXPECT_EQ(line.colorAt(t.indexOf('2')), kNumber) << script;
        EXPECT_EQ(line.colorAt(t.indexOf("done")), kComment) << script;
        EXPECT_EQ(line.state, 0) << script;
    }
}

}  // namespace
}  // namespace Ombrix::Test
