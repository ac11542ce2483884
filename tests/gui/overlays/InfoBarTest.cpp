// The viewer's information bar: its texts and colours, alone and under the pointer in the real window.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include "engine/image/ImagePlaneDesc.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/overlays/HistogramPrivate.h"
#include "gui/overlays/TransformInteract.h"
#include "gui/overlays/HostOverlay.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// The text without its markup.
QString plain(const QString& html) {
    QString text = html;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.simplified();
}

/// The width that the label's text takes alone. A label's own size hint does not follow a later minimum width.
int ownWidth(const QLabel* label) {
    QLabel alone;
    alone.setFont(label->font());
    alone.setText(label->text());
    return alone.sizeHint().width();
}

/// The bar's shown fields, left to right.
QList<QLabel*> shownFields(const InfoViewerWidget& bar) {
    QList<QLabel*> shown;
    for (QLabel* label : bar.findChildren<QLabel*>()) {
        if (label->isVisible()) shown << label;
    }
    std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    return shown;
}

/// The text of the first shown field that is cut or lies under the next one; empty when there is none.
std::string cutField(const InfoViewerWidget& bar) {
    const QList<QLabel*> shown = shownFields(bar);
    for (int i = 0; i < shown.size(); ++i) {
        const QLabel* label = shown[i];
        const int next = i + 1 < shown.size() ? shown[i + 1]->x() : bar.width();
        if (label->width() < ownWidth(label) || label->geometry().right() >= next) {
            return plain(label->text()).toStdString();
        }
    }
    return {};
}

/// Whether the shown field whose text holds `part` leaves at least a blank between its text and the next field.
bool apartFromNext(const InfoViewerWidget& bar, const QString& part) {
    const QList<QLabel*> shown = shownFields(bar);
    for (int i = 0; i + 1 < shown.size(); ++i) {
        if (!plain(shown[i]->text()).contains(part)) continue;
        const int blank = shown[i]->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        return shown[i + 1]->x() - shown[i]->x() - ownWidth(shown[i]) >= blank;
    }
    return true;
}

/// Gives the bar the fields of an HD plate under the pointer, with an approximated colour.
void showHDPlate(InfoViewerWidget& bar) {
    bar.setImageFormat(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat);
    bar.setResolution(QStringLiteral("HD 1920x1080"));
    bar.setDataWindow(RectI(0, 0, 1920, 1080));
    bar.setMousePos(QPoint(1994, 1560));
    bar.setColorValid(true);
    bar.setColorApproximated(true);
    bar.setColor(0.5f, 0.25f, 1.f, 1.f);
    bar.showColorInfo();
    bar.showMouseInfo();
}

TEST(InfoBar, FrameRateColoursColourFiguresAndFlags) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        InfoViewerWidget bar(QStringLiteral("A:"));

        // Green from 90 % of the wanted rate, orange above half of it, red under half; exactly half is green.
        const struct {
            double actual;
            const char* text;
            const char* colour;
        } rates[] = {{24, "24.0 fps", "green"},  {21.6, "21.6 fps", "green"}, {15, "15.0 fps", "orange"},
                     {12, "12.0 fps", "green"}, {11.9, "11.9 fps", "red"}};
        EXPECT_FALSE(bar.fpsVisible());
        for (const auto& rate : rates) {
            bar.setFps(rate.actual, 24);
            EXPECT_EQ(plain(bar.fpsText()), QString::fromLatin1(rate.text));
            EXPECT_TRUE(bar.fpsText().startsWith(QStringLiteral("<font color=\"") + rate.colour + "\""))
                << bar.fpsText().toStdString();
        }
        EXPECT_TRUE(bar.fpsVisible());
        bar.hideFps();
        EXPECT_FALSE(bar.fpsVisible());

        // Four channels: the values, then hue, saturation, value and luminance, and the swatch in sRGB.
        bar.setImageFormat(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat);
        EXPECT_EQ(plain(bar.imageFormatText()), QStringLiteral("Color.RGBA32f"));
        bar.setColorValid(true);
        bar.setColor(0.5f, 0.25f, 1.f, 1.f);
        EXPECT_EQ(plain(bar.colorText()), QStringLiteral("0.50000 0.25000 1.00000 1.00000"));
        EXPECT_TRUE(bar.colorText().contains(QStringLiteral("'#d93232'")));
        EXPECT_EQ(plain(bar.hsvlText()), QStringLiteral("H:260 S:0.75 V:1.00 L:0.35720"));
        EXPECT_NEAR(bar.swatchColor().redF(), 0.73536, 0.003);
        EXPECT_NEAR(bar.swatchColor().greenF(), 0.53710, 0.003);
        EXPECT_NEAR(bar.swatchColor().blueF(), 1., 0.003);

        // An approximated colour starts with a bold tilde; asking again changes nothing.
        bar.setColorApproximated(true);
        EXPECT_TRUE(bar.colorText().startsWith(QStringLiteral("<b> ~ </b>")));
        bar.setColorApproximated(true);
        EXPECT_EQ(bar.colorText().count(QStringLiteral("~")), 1);
        bar.setColorApproximated(false);

        // A colour that cannot be read shows "?" everywhere, until the next colour.
        bar.setColorValid(false);
        EXPECT_EQ(plain(bar.colorText()), QStringLiteral("? ? ? ?"));
        EXPECT_EQ(plain(bar.hsvlText()), QStringLiteral("H:? S:? V:? L:?"));
        bar.setColorValid(true);
        EXPECT_EQ(plain(bar.colorText()), QStringLiteral("? ? ? ?"));
        bar.setColor(-0.5f, 0.25f, 1.f, 1.f);
        EXPECT_TRUE(plain(bar.colorText()).startsWith(QStringLiteral("-0.50000")));
        EXPECT_EQ(bar.swatchColor().red(), 0) << "a negative value is black in the swatch";

        // One channel: only alpha, in the neutral colour. A new plane shows at the next colour.
        bar.setImageFormat(ImagePlaneDesc::getAlphaComponents(), eImageBitDepthByte);
        EXPECT_EQ(plain(bar.colorText()), QStringLiteral("-0.50000 0.25000 1.00000 1.00000"));
        bar.setColor(0.1f, 0.2f, 0.3f, 0.4f);
        EXPECT_EQ(plain(bar.colorText()), QStringLiteral("0.40000"));
        EXPECT_TRUE(bar.colorText().contains(QStringLiteral("#DBE0E0")));

        bar.setDataWindow(RectI(0, 0, 1920, 1080));
        EXPECT_EQ(plain(bar.dataWindowText()), QStringLiteral("RoD: 0 0 1920 1080"));
        bar.setMousePos(QPoint(12, -3));
        EXPECT_EQ(plain(bar.mouseText()), QStringLiteral("x=12 y=-3"));
    });
    EXPECT_EQ(status, 0);
}

TEST(InfoBar, ChannelsThatAreNotNumbersShowAsTheyAreAndLeaveTheSwatchAndFiguresDefined) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        InfoViewerWidget bar(QStringLiteral("A:"));
        bar.setImageFormat(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat);
        bar.setColorValid(true);
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        // The swatch and the figures are those of the colour with each such channel at 0.
        const struct {
            float rgba[4];
            const char* text;
            const char* hsvl;
            double swatch[3];  // in sRGB
        } cases[] = {
            {{nan, 0.25f, 1.f, 1.f}, "nan 0.25000 1.00000 1.00000", "H:225 S:1.00 V:1.00 L:0.25095", {0, 0.53710, 1}},
            {{inf, -inf, 0.5f, nan}, "inf -inf 0.50000 nan", "H:240 S:1.00 V:0.50 L:0.03605", {0, 0, 0.73536}},
            {{nan, nan, nan, 1.f}, "nan nan nan 1.00000", "H:0 S:0.00 V:0.00 L:0.00000", {0, 0, 0}},
        };
        for (const auto& c : cases) {
            bar.setColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
            EXPECT_EQ(plain(bar.colorText()), QString::fromLatin1(c.text));
            EXPECT_EQ(plain(bar.hsvlText()), QString::fromLatin1(c.hsvl)) << c.text;
            const QColor swatch = bar.swatchColor();
            EXPECT_TRUE(swatch.isValid()) << c.text;
            EXPECT_NEAR(swatch.redF(), c.swatch[0], 0.003) << c.text;
            EXPECT_NEAR(swatch.greenF(), c.swatch[1], 0.003) << c.text;
            EXPECT_NEAR(swatch.blueF(), c.swatch[2], 0.003) << c.text;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(InfoBar, AFormatOrLayerNameFromAFileShowsAsItIsWritten) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        InfoViewerWidget bar(QStringLiteral("A:"));
        const auto shown = [](const QString& markup) {
            QTextDocument document;
            document.setHtml(markup);
            return document.toPlainText();
        };
        // A project names its formats and a file its layers: neither is markup.
        bar.setResolution(QStringLiteral("<b>Plate</b> & <img src=x> 10x10"));
        EXPECT_EQ(shown(bar.resolutionText()), QStringLiteral("<b>Plate</b> & <img src=x> 10x10"));
        const ImagePlaneDesc layer("<i>beauty</i>", "<i>beauty</i>", "RGB", std::vector<std::string>{"R", "G", "B"});
        bar.setImageFormat(layer, eImageBitDepthFloat);
        EXPECT_EQ(shown(bar.imageFormatText()), QStringLiteral("<i>beauty</i>.RGB32f"));
    });
    EXPECT_EQ(status, 0);
}

/// A plate's short texts beside the colour: at these widths the bar has room for all of them at their own widths
/// (a little over 900 pixels), so it drops none.
TEST(InfoBar, ShortFormatTextsStayBesideTheColourWhileTheyFit) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        // In a window that gives the bar its width, as a viewer does: a window of its own keeps at least the width
        // that its fields ask for.
        QWidget window;
        window.resize(1200, 100);
        auto& bar = *new InfoViewerWidget(QStringLiteral("A:"), &window);
        bar.setImageFormat(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat);
        bar.setResolution(QStringLiteral("400x200"));
        bar.setDataWindow(RectI(0, 0, 400, 200));
        bar.setMousePos(QPoint(193, 126));
        bar.setColorValid(true);
        bar.setColor(0.35f, 0.f, 0.11f, 1.f);
        bar.showColorInfo();
        bar.showMouseInfo();
        window.show();
        for (const int width : {1100, 1000}) {
            bar.resize(width, bar.height());
            GuiApp::settle();
            QList<QLabel*> shown;
            for (QLabel* label : bar.findChildren<QLabel*>()) {
                if (label->isVisible()) shown << label;
            }
            QStringList texts;
            for (QLabel* label : shown) texts << plain(label->text());
            EXPECT_EQ(shown.size(), 8) << width << " px: " << texts.join(" | ").toStdString();
            std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
            for (int i = 0; i + 1 < shown.size(); ++i) {
                const QString text = plain(shown[i]->text());
                EXPECT_LE(shown[i]->geometry().right(), shown[i + 1]->x() - 1) << text.toStdString();
                // Squeezed, a format text still keeps a blank before the next one.
                if (!text.startsWith("Color.") && text != "400x200" && !text.startsWith("RoD:")) continue;
                EXPECT_GT(shown[i]->width(), ownWidth(shown[i])) << width << " px: " << text.toStdString();
            }
        }
    });
    EXPECT_EQ(status, 0);
}

// While playing, every frame gives the bar the same region again, while the frame rate's text grows from one figure
// before the point to three, or the colour under the pointer from one to three: at every width the fields make room
// for the wider text as they did for the first one. So do they for the pointer's position once it leaves the image
// far behind.
TEST(InfoBar, ATextThatGrowsWiderWhilePlayingStillLeavesEveryFieldWhole) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        QWidget window;
        window.resize(1500, 100);
        auto& bar = *new InfoViewerWidget(QStringLiteral("A:"), &window);
        const RectI region(0, 0, 1920, 1080);
        bar.setImageFormat(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat);
        bar.setResolution(QStringLiteral("HD 1920x1080"));
        bar.setColorValid(true);
        bar.showColorInfo();
        bar.showMouseInfo();
        window.show();
        const struct {
            const char* what;
            double fps[2];
            float colour[2];
            QPoint pointer[2];
        } cases[] = {{"the frame rate", {9, 100}, {0.5f, 0.5f}, {{1994, 1560}, {1994, 1560}}},
                     {"the colour", {24, 24}, {0.5f, 123.5f}, {{1994, 1560}, {1994, 1560}}},
                     {"the pointer", {24, 24}, {0.5f, 0.5f}, {{1994, 1560}, {-1234567, -7654321}}}};
        for (const auto& c : cases) {
            for (int width = 800; width <= 1400; width += 2) {
                bar.hideFps();
                bar.resize(width, bar.height());
                for (int frame = 0; frame < 2; ++frame) {
                    bar.setFps(c.fps[frame], 24);
                    bar.setColor(c.colour[frame], c.colour[frame], c.colour[frame], 1.f);
                    bar.setMousePos(c.pointer[frame]);
                    bar.setDataWindow(region);
                }
                QApplication::sendPostedEvents();
                QApplication::processEvents();
                ASSERT_EQ(cutField(bar), "") << c.what << ", " << width << " px: cut or under the next field";
            }
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(InfoBar, ANarrowBarMakesWayWithItsLeastNeededFieldsAndCutsNoOtherText) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        // As in a viewer, the bar lies in a window that gives it its width: a window of its own would keep at least
        // the width its fields asked for before.
        QWidget window;
        window.resize(1700, 100);
        auto& bar = *new InfoViewerWidget(QStringLiteral("A:"), &window);
        showHDPlate(bar);
        window.show();
        const QString rgba = bar.colorText(), hsvl = bar.hsvlText(), mouse = bar.mouseText();
        const QString fps = QStringLiteral("24.0 fps");
        const struct {
            int width;
            bool playing;
            bool everyField;
        } cases[] = {{1600, false, true}, {1600, true, true}, {1000, false, false}, {900, true, false},
                     {800, false, false}, {700, false, false}};
        for (const auto& c : cases) {
            if (c.playing) bar.setFps(24, 24);
            else bar.hideFps();
            bar.resize(c.width, bar.height());
            GuiApp::settle();
            const std::string at = std::to_string(c.width) + (c.playing ? " px, playing" : " px");
            QList<QLabel*> shown;
            for (QLabel* label : bar.findChildren<QLabel*>()) {
                if (label->isVisible()) shown << label;
            }
            std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
            if (c.everyField) {
                EXPECT_EQ(shown.size(), 8 + c.playing) << at;
            }
            // The pointer's position and colour, the swatch and the frame rate always stay, whole.
            QStringList texts;
            for (QLabel* label : shown) texts << label->text();
            for (const QString& kept : {rgba, hsvl, mouse}) EXPECT_TRUE(texts.contains(kept)) << at;
            EXPECT_EQ(texts.filter(fps).size(), c.playing ? 1 : 0) << at;
            for (int i = 0; i < shown.size(); ++i) {
                QLabel* label = shown[i];
                const std::string what = at + ": " + plain(label->text()).toStdString();
                EXPECT_GE(label->width(), ownWidth(label)) << what << " is cut";
                if (i + 1 < shown.size()) EXPECT_LE(label->geometry().right(), shown[i + 1]->x() - 1) << what;
                else EXPECT_LE(label->geometry().right(), bar.width() - 1) << what << " runs off the bar";
            }
        }
        // Widening the bar brings every field back.
        bar.hideFps();
        bar.resize(1600, bar.height());
        GuiApp::settle();
        int visible = 0;
        for (QLabel* label : bar.findChildren<QLabel*>()) visible += label->isVisible();
        EXPECT_EQ(visible, 8);
    });
    EXPECT_EQ(status, 0);
}

// A project may name a format at length, a file its layers, a node that fills the plane has a region out to the
// largest pixel numbers, and a playback from the cache runs at a rate of three figures: such a text, wider than the
// room its field keeps for the usual ones, is shown whole and clear of the next field, or makes way like a short one,
// at every width at which the fields that always stay fit; the texts usual again, the fields lie as before.
TEST(InfoBar, ATextWiderThanItsFieldsUsualRoomIsShownWholeOrMakesWay) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        QWidget window;
        window.resize(2500, 100);
        auto& bar = *new InfoViewerWidget(QStringLiteral("A:"), &window);
        window.show();
        const ImagePlaneDesc longLayer("DisparityLeftOfTheHeroCamera", "DisparityLeftOfTheHeroCamera", "XY",
                                       std::vector<std::string>{"X", "Y"});
        // Each case with the start of its wide text, which keeps apart from the field after it.
        const struct {
            const char* what;
            std::function<void()> set;
            QStringList wide;
        } cases[] = {
            {"format name",
             [&] { bar.setResolution(QStringLiteral("Feature_Show_Anamorphic_Extended 4096x1716:2.00")); },
             {"Feature_Show"}},
            {"layer name", [&] { bar.setImageFormat(longLayer, eImageBitDepthFloat); }, {"DisparityLeft"}},
            {"region", [&] { bar.setDataWindow(RectI(INT_MIN, INT_MIN, INT_MAX, INT_MAX)); }, {"RoD: -2147483648"}},
            {"frame rate", [&] { bar.setFps(136., 24.); }, {"136.0 fps"}},
            {"frame rate beside a long layer name", [&] {
                 bar.setFps(136., 24.);
                 bar.setImageFormat(longLayer, eImageBitDepthFloat);
             }, {"136.0 fps", "DisparityLeft"}},
            {"pointer far out", [&] { bar.setMousePos(QPoint(-1234567, -1234567)); }, {"x=-1234567"}},
        };
        // The usual texts at a width that holds every field: a wide text gone, the fields lie as they lay before.
        const auto usualFields = [&] {
            showHDPlate(bar);
            bar.hideFps();
            bar.resize(1600, bar.height());
            GuiApp::settle();
            QList<QRect> fields;
            for (const QLabel* label : shownFields(bar)) fields << label->geometry();
            return fields;
        };
        const QList<QRect> usual = usualFields();
        for (const auto& c : cases) {
            c.set();
            for (int width = 750; width <= 2400; width += 6) {
                bar.resize(width, bar.height());
                QApplication::sendPostedEvents();
                QApplication::processEvents();
                ASSERT_EQ(cutField(bar), "") << c.what << ", " << width << " px: cut or under the next field";
                for (const QString& wide : c.wide) {
                    ASSERT_TRUE(apartFromNext(bar, wide)) << c.what << ", " << width << " px: touches the next field";
                }
            }
            EXPECT_EQ(usualFields(), usual) << c.what << ": the fields lie elsewhere once the texts are usual again";
        }
    });
    EXPECT_EQ(status, 0);
}

// A style sheet loaded while the program runs may give the bar another font, or room around each text: its fields
// are measured again in it, so that none is cut nor drawn under the next one, with room for all of them or making
// way, and the bar is as tall as a line of it. Back in the first style, the fields lie where they lay before.
TEST(InfoBar, AnotherFontOrStyleHasTheFieldsMeasuredAgain) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        QWidget window;
        window.resize(4000, 100);
        auto& bar = *new InfoViewerWidget(QStringLiteral("A:"), &window);
        showHDPlate(bar);
        bar.resize(1600, bar.height());
        window.show();
        GuiApp::settle();
        const auto layout = [&] {
            QList<QRect> fields;
            for (const QLabel* label : shownFields(bar)) fields << label->geometry();
            return fields;
        };
        const QList<QRect> before = layout();
        ASSERT_EQ(before.size(), 8);

        const QString sheet = qApp->styleSheet();
        // Another font, and room around the text in the same font.
        for (const char* extra : {"QWidget { font-size: 22pt; }", "QLabel { padding: 0 12px; }"}) {
            SCOPED_TRACE(extra);
            qApp->setStyleSheet(sheet + QLatin1Char('\n') + QLatin1String(extra));
            GuiApp::settle();
            EXPECT_GE(bar.height(), bar.fontMetrics().lineSpacing());
            for (int width = 3900; width >= 1300; width -= 100) {
                bar.resize(width, bar.height());
                GuiApp::settle();
                ASSERT_EQ(cutField(bar), "") << width << " px: cut or under the next field";
                if (width == 3900) {
                    EXPECT_EQ(shownFields(bar).size(), 8);
                }
            }

            qApp->setStyleSheet(sheet);
            bar.resize(1600, bar.height());
            GuiApp::settle();
            EXPECT_EQ(layout(), before);
        }
    });
    EXPECT_EQ(status, 0);
}

/// Every visible text of the pane's input A bar, without markup.
QString barText(ViewerTab* pane) {
    QStringList texts;
    for (QLabel* label : pane->priv().infoWidget[0]->findChildren<QLabel*>()) {
        if (label->isVisible()) texts << plain(label->text());
    }
    return texts.join(' ');
}

void moveTo(QWidget* widget, QPoint at) {
    QCursor::setPos(widget->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

/// A pane made while the pointer is elsewhere has had no pointer over it: its bar gives the room to the format
/// texts, not to the empty position and colour fields.
TEST(InfoBar, ANewPaneShowsItsFormatBeforeThePointerComesOverIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QCursor::setPos(window->mapToGlobal(QPoint(2, 2)));
        GuiApp::wait(100);
        const QList<ViewerTab*> before = window->findChildren<ViewerTab*>();
        app.firstInstance()->getProject()->createViewer();
        ViewerTab* pane = nullptr;
        ASSERT_TRUE(app.waitFor([&] {
            for (ViewerTab* made : window->findChildren<ViewerTab*>()) {
                if (!before.contains(made) && made->isVisible()) pane = made;
            }
            return pane && pane->getViewer()->width() > 0;
        }));
        ASSERT_FALSE(pane->getViewer()->underMouse());
        InfoViewerWidget* bar = pane->priv().infoWidget[0];
        const QString format = plain(bar->resolutionText());
        ASSERT_FALSE(format.isEmpty());
        EXPECT_TRUE(barText(pane).contains(format)) << barText(pane).toStdString();
        EXPECT_FALSE(bar->colorVisible());
    });
    EXPECT_EQ(status, 0);
}

TEST(InfoBar, ThePointerOverTheViewerShowsItsPositionAndColourAndLeavingHidesThem) {
    GuiApp program;
    program.settings["linearPickers"] = false;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    const std::string plate = program.home().file("red.png");
    image.save(QString::fromStdString(plate));
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        const QList<ViewerTab*> panes = app.firstInstance()->getGui()->findChildren<ViewerTab*>();
        ASSERT_FALSE(panes.isEmpty());
        ViewerTab* pane = panes.front();
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->displayingImage(); }));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(viewer, &enter);
        const QPoint at = viewer->toWidgetCoordinates(QPointF(2.5, 5.5)).toPoint();
        ASSERT_TRUE(app.waitFor([&] {
            moveTo(viewer, at);
            return barText(pane).contains(QStringLiteral("H:0 S:1.00 V:1.00"));
        })) << barText(pane).toStdString();
        const QString text = barText(pane);
        EXPECT_TRUE(text.contains(QStringLiteral("x=2 y=5"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("1.00000 0.00000 0.00000 1.00000"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("L:0.21250"))) << text.toStdString();
        GuiApp::save(pane->grab().toImage(), "infobar_hover");

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewer, &leave);
        const QString after = barText(pane);
        EXPECT_FALSE(after.contains(QStringLiteral("x=2"))) << after.toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral("H:"))) << after.toStdString();

        // During playback the bar shows the rate sustained, in its colour; it goes when playback ends.
        InfoViewerWidget* bar = pane->priv().infoWidget[0];
        pane->setFrameRange(1, 5);
        pane->setDesiredFps(24.);
        pane->priv().playForwardButton->click();
        ASSERT_TRUE(app.waitFor([&] { return bar->fpsVisible(); }, 20000));
        const QString rate = bar->fpsText();
        EXPECT_TRUE(plain(rate).endsWith(QStringLiteral(" fps"))) << rate.toStdString();
        EXPECT_TRUE(rate.startsWith(QStringLiteral("<font color=\"green\"")) ||
                    rate.startsWith(QStringLiteral("<font color=\"orange\"")) ||
                    rate.startsWith(QStringLiteral("<font color=\"red\"")))
            << rate.toStdString();
        GuiApp::save(pane->grab().toImage(), "infobar_playing");
        pane->priv().playForwardButton->click();
        EXPECT_TRUE(app.waitFor([&] { return !bar->fpsVisible(); }, 10000));
    });
    EXPECT_EQ(status, 0);
}

TEST(OverlayMaths, CircleRadiusKeepsBetween15And300PixelsScalingTheOtherAxis) {
    const OfxPointD onePixel{1., 1.};
    // 30 pixels a unit; an axis brought into range scales the other by the same factor, the y axis included.
    const struct {
        double sx, sy, rx, ry;
    } cases[] = {
        {0.2, 0.2, 15, 15},     {20, 20, 300, 300},  {1, 1, 30, 30},   {1, 20, 15, 300},
        {20, 1, 300, 15},       {-1, 1, -30, 30},    {0.1, 1, 15, 150}, {1, 15, 20, 300},
    };
    for (const auto& c : cases) {
        double rx = 0, ry = 0;
        getCircleRadius(c.sx, c.sy, onePixel, &rx, &ry);
        EXPECT_NEAR(rx, c.rx, 1e-9) << c.sx << " " << c.sy;
        EXPECT_NEAR(ry, c.ry, 1e-9) << c.sx << " " << c.sy;
    }
    // In canonical units: times the mean pixel scale.
    double rx = 0, ry = 0;
    getCircleRadius(1, 1, OfxPointD{0.5, 1.5}, &rx, &ry);
    EXPECT_DOUBLE_EQ(rx, 30);
    EXPECT_DOUBLE_EQ(ry, 30);
}

TEST(OverlayMaths, HistogramBinsAndZoomStayInRange) {
    const struct {
        double x, min, max;
        unsigned bins;
        int bin;
    } bins[] = {{0.5, 0, 1, 10, 5}, {0, 0, 1, 10, 0}, {0.9999, 0, 1, 10, 9}, {1, 0, 1, 10, -1}, {-0.01, 0, 1, 10, -1},
                {0.5, 1, 1, 10, -1}, {0.5, 0, 1, 0, -1},  {0.5, 2, 1, 10, -1}};
    for (const auto& c : bins) EXPECT_EQ(histogramBinOf(c.x, c.min, c.max, c.bins), c.bin) << c.x << " " << c.min;
    EXPECT_DOUBLE_EQ(limitZoomScale(1, 2), 2);
    EXPECT_DOUBLE_EQ(limitZoomScale(500000, 4) * 500000, 1000000);
    EXPECT_DOUBLE_EQ(limitZoomScale(0.00001, 0.01) * 0.00001, 0.000001);
}

TEST(OverlayMaths, PenRoundingFollowsTheDecadeOfThePixelScale) {
    const struct {
        double value, pixelScale, rounded;
    } cases[] = {{12.3456, 0.37, 12.3}, {12.3456, 2.5, 12}, {12.55, 0.05, 12.55}, {-3.46, 0.5, -3.5},
                 {7.7, 0, 7.7},         {7.7, -1, 7.7}};
    for (const auto& c : cases) {
        EXPECT_NEAR(roundToPixelScaleDecade(c.value, c.pixelScale), c.rounded, 1e-9) << c.value << " " << c.pixelScale;
    }
}

}  // namespace
}  // namespace Ombrix::Test
