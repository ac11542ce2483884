#include <gmock/gmock.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "gui/knobs/KnobGuiFile.h"
#include "gui/knobs/KnobGuiPath.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/widgets/Button.h"
#include "tests/gui/knobs2/PanelFixture.h"

namespace Ombrix::Test {

/// A size stored as fractions of a 1000 by 500 format: dimension 0 of the width, dimension 1 of the height.
class FractionsGui : public KnobGuiDouble {
public:
    using KnobGuiDouble::KnobGuiDouble;
    double width = 1000., height = 500.;

protected:
    NormalizationPolicyEnum getNormalizationPolicy(int dimension) const override {
        return dimension == 0 ? eNormalizationPolicyX : eNormalizationPolicyY;
    }
    double normalize(int dimension, double, double value) const override {
        return value / (dimension == 0 ? width : height);
    }
    double denormalize(int dimension, double, double value) const override {
        return value * (dimension == 0 ? width : height);
    }
};

class Fold : public PanelFixture {
protected:
    /// An input file, an output file and a folder, each set to `value`.
    std::vector<KnobIPtr> pathKnobs(const std::string& value) {
        std::vector<KnobIPtr> knobs{holder.add<KnobFile>("input"), holder.add<KnobOutputFile>("output"),
                                    holder.add<KnobPath>("folder")};
        for (const KnobIPtr& knob : knobs) std::dynamic_pointer_cast<Knob<std::string>>(knob)->setValue(value);
        return knobs;
    }
    /// The line edit of a file or folder parameter's row.
    static QLineEdit* pathField(const KnobGuiPtr& gui) {
        if (const auto file = std::dynamic_pointer_cast<KnobGuiFileField>(gui)) return file->lineEdit();
        return std::dynamic_pointer_cast<KnobGuiPath>(gui)->lineEdit();
    }
};

TEST_F(Fold, AFoldedEditGivesEachDimensionItsOwnUnits) {
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setCanAutoFoldDimensions(true);
    size->setDisplayMinimum(0., 0);
    size->setDisplayMaximum(0.5, 0);
    size->setValue(0.1, ViewSpec::all(), 0);  // 100 pixels
    size->setValue(0.2, ViewSpec::all(), 1);  // 100 pixels
    const auto gui = std::make_shared<FractionsGui>(size, container.get());
    gui->initialize();
    auto* field = new QWidget(window());
    auto* layout = new QHBoxLayout(field);
    gui->createGUI(field, nullptr, nullptr, nullptr, layout, true, 0, {});
    gui->updateGuiInternal(-1);
    container->widgets[size] = gui;
    ASSERT_FALSE(gui->getAllDimensionsVisible()) << "equal in pixels, so folded";
    SpinBox* box = nullptr;
    gui->getSpinBox(0, &box);
    EXPECT_EQ(box->value(), 100.);
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClicks(box, "250");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(size->getValue(0), 0.25);
    EXPECT_DOUBLE_EQ(size->getValue(1), 0.5) << "250 pixels of the height, not of the width";
    stack().undo();
    EXPECT_DOUBLE_EQ(size->getValue(0), 0.1);
    EXPECT_DOUBLE_EQ(size->getValue(1), 0.2);

    // Of a 1920 by 1080 format, 1.9 pixels come back from the width's fraction and from the height's a rounding
    // apart: the row stays folded.
    gui->width = 1920.;
    gui->height = 1080.;
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClicks(box, "1.9");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_NE(size->getValue(0) * 1920., size->getValue(1) * 1080.);
    EXPECT_FALSE(gui->getAllDimensionsVisible());
    gui->updateGUI(-1);
    EXPECT_FALSE(gui->getAllDimensionsVisible()) << "nor does a refresh open it";
}

TEST_F(Fold, ARowTheUserFoldedStaysFoldedUntilItsValuesPart) {
    const auto size = holder.add<KnobDouble>("size", 2);  // folds only when the user asks
    size->setDisplayMinimum(0., 0);
    size->setDisplayMaximum(10., 0);
    size->setValue(1., ViewSpec::all(), 0);
    size->setValue(2., ViewSpec::all(), 1);
    const auto gui = row<KnobGuiDouble>(size);
    ASSERT_TRUE(gui->getFoldButton());
    ASSERT_TRUE(gui->getAllDimensionsVisible());
    QTest::mouseClick(gui->getFoldButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(gui->getAllDimensionsVisible());
    EXPECT_EQ(size->getValue(1), 1.);
    gui->updateGuiInternal(-1);
    EXPECT_FALSE(gui->getAllDimensionsVisible()) << "a refresh keeps the user's fold";
    size->setValue(3., ViewSpec::all(), 1);
    gui->updateGuiInternal(-1);
    EXPECT_TRUE(gui->getAllDimensionsVisible()) << "two values cannot stand in one field";
    size->setValue(1., ViewSpec::all(), 1);
    gui->updateGuiInternal(-1);
    EXPECT_TRUE(gui->getAllDimensionsVisible()) << "nor does the row fold by itself";
}

TEST_F(Fold, TheBrowseButtonIsOffWhenDisabledOrDrivenByAnExpression) {
    const auto file = holder.add<KnobFile>("file");
    const auto gui = row<KnobGuiFile>(file);
    EXPECT_FALSE(gui->browseButton()->icon().isNull()) << "the folder image, not a stand-in text";
    EXPECT_TRUE(gui->browseButton()->text().isEmpty());
    EXPECT_TRUE(gui->browseButton()->isEnabled());
    file->setExpression(0, "'a.exr'", false, false);
    gui->onExprChanged(0);
    EXPECT_FALSE(gui->browseButton()->isEnabled());
    file->setExpression(0, "", false, false);
    file->setEnabled(0, false);
    gui->setEnabledSlot();
    gui->onExprChanged(0);
    EXPECT_FALSE(gui->browseButton()->isEnabled()) << "a disabled parameter's button stays off";
}

TEST_F(Fold, PathChangesAreOffWhileTheFileCannotBeEdited) {
    const auto input = holder.add<KnobFile>("input");
    const auto output = holder.add<KnobOutputFile>("output");
    const auto folder = holder.add<KnobPath>("folder");
    const std::vector<std::pair<KnobIPtr, KnobGuiPtr>> rows = {
        {input, row(input)}, {output, row(output)}, {folder, row(folder)}};
    const auto changesEnabled = [](const KnobGuiPtr& gui) {
        QMenu menu;
        gui->addRightClickMenuEntries(&menu);
        std::vector<bool> enabled;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator() && !action->menu()) enabled.push_back(action->isEnabled());
        }
        return enabled;
    };
    for (const auto& [knob, gui] : rows) {
        SCOPED_TRACE(knob->getName());
        EXPECT_EQ(changesEnabled(gui), (std::vector<bool>{true, true, true}));
        knob->setEnabled(0, false);
        gui->setEnabledSlot();
        EXPECT_EQ(changesEnabled(gui), (std::vector<bool>{false, false, false})) << "they would change its value";
        knob->setEnabled(0, true);
        gui->setEnabledSlot();
        knob->setExpression(0, "'a.exr'", false, false);
        gui->onExprChanged(0);
        EXPECT_EQ(changesEnabled(gui), (std::vector<bool>{false, false, false})) << "an expression gives the value";
        knob->setEnabled(0, false);
        gui->setEnabledSlot();
        knob->setEnabled(0, true);
        gui->setEnabledSlot();
        EXPECT_EQ(changesEnabled(gui), (std::vector<bool>{false, false, false}))
            << "enabled again, it is still the expression's";
    }
}

// A path field that cannot be edited leaves its parameter alone when its editing finishes (a click in it and out):
// the folder's field would drop the final "/" of a disabled parameter, the output field record a step.
TEST_F(Fold, AFieldThatCannotBeEditedCommitsNothingWhenEditingFinishes) {
    for (const KnobIPtr& knob : pathKnobs("/plates/")) {
        SCOPED_TRACE(knob->getName());
        const auto text = std::dynamic_pointer_cast<Knob<std::string>>(knob);
        const KnobGuiPtr gui = row(knob);
        QLineEdit* field = pathField(gui);
        field->setModified(true);  // typed into before the parameter went off
        knob->setEnabled(0, false);
        gui->setEnabledSlot();
        ASSERT_TRUE(QMetaObject::invokeMethod(gui.get(), "onTextEdited"));
        EXPECT_EQ(text->getValue(), "/plates/");
        EXPECT_EQ(stack().count(), 0);
    }
}

TEST_F(Fold, AnOutputFileTypedAgainStillPushesAnInputFileNot) {
    const auto input = holder.add<KnobFile>("input");
    const auto output = holder.add<KnobOutputFile>("output");
    input->setValue("/plates/a.exr");
    output->setValue("/renders/a.exr");
    const auto in = row<KnobGuiFile>(input);
    const auto out = row<KnobGuiOutputFile>(output);
    for (QLineEdit* field : {static_cast<QLineEdit*>(in->lineEdit()), static_cast<QLineEdit*>(out->lineEdit())}) {
        showAndFocus(field);
        const QString same = field->text();
        field->selectAll();
        QTest::keyClicks(field, same);
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(stack().index(), 1) << "the output field's no-op entry stays, as the program always had it";
}

// The pointer gives a field the focus on its way over and takes it back on leaving, which finishes the field's
// editing: with nothing typed, that records no step, also for a file named in bytes that are no UTF-8 text (an old
// plate's Latin-1 name), which the field cannot show as they are.
TEST_F(Fold, PassingThePointerOverAPathFieldRecordsNothing) {
    const auto input = holder.add<KnobFile>("input");
    const auto output = holder.add<KnobOutputFile>("output");
    const auto folder = holder.add<KnobPath>("folder");
    const std::string latin1 = "/plates/caf\xe9.exr";
    input->setValue(latin1);
    output->setValue("/renders/a.exr");
    folder->setValue("/renders/");
    const auto in = row<KnobGuiFile>(input);
    const auto out = row<KnobGuiOutputFile>(output);
    const auto path = row<KnobGuiPath>(folder);
    auto* elsewhere = new QPushButton(QStringLiteral("elsewhere"), window());
    form->addRow(elsewhere);
    for (QLineEdit* field : {static_cast<QLineEdit*>(in->lineEdit()), static_cast<QLineEdit*>(out->lineEdit()),
                             static_cast<QLineEdit*>(path->lineEdit())}) {
        showAndFocus(elsewhere);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(field, &enter);
        field->setFocus(Qt::MouseFocusReason);  // the path field takes it from a click
        ASSERT_TRUE(field->hasFocus());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(field, &leave);
        elsewhere->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    EXPECT_EQ(stack().count(), 0);
    EXPECT_TRUE(input->getValue() == latin1) << "untouched, its bytes too";
    EXPECT_EQ(folder->getValue(), "/renders/") << "untouched, its final / too";
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(Fold, AFileFromTheDialogIsOneStepThatUndoRestoresExactly) {
    const auto output = holder.add<KnobOutputFile>("output");
    output->setValue("/renders/v1/shot.####.exr");
    const auto gui = row<KnobGuiOutputFile>(output);
    KnobGuiFileField::setFileDialogForTests([](const QString&, bool save, bool, QString* chosen) {
        *chosen = save ? "/renders/v2/shot.####.exr" : QString();
        return save;
    });
    gui->browseButton()->click();
    KnobGuiFileField::setFileDialogForTests(nullptr);
    EXPECT_EQ(output->getValue(), "/renders/v2/shot.####.exr");
    stack().undo();
    EXPECT_EQ(output->getValue(), "/renders/v1/shot.####.exr");
    EXPECT_EQ(gui->lineEdit()->text(), "/renders/v1/shot.####.exr");
}

// A path that a script sets while the dialog waits is what the chosen file replaces: undo gives that one back.
TEST_F(Fold, UndoOfAFileFromTheDialogGivesBackThePathSetWhileItWaited) {
    const auto input = holder.add<KnobFile>("input");
    const auto output = holder.add<KnobOutputFile>("output");
    for (const std::shared_ptr<Knob<std::string>>& knob : {std::shared_ptr<Knob<std::string>>(input),
                                                          std::shared_ptr<Knob<std::string>>(output)}) {
        SCOPED_TRACE(knob->getName());
        knob->setValue("/plates/a.exr");
        const auto gui = std::dynamic_pointer_cast<KnobGuiFileField>(row(knob));
        ASSERT_TRUE(gui);
        KnobGuiFileField::setFileDialogForTests([&](const QString&, bool, bool, QString* chosen) {
            knob->setValue("/plates/b.exr");  // a script
            *chosen = "/plates/c.exr";
            return true;
        });
        gui->browseButton()->click();
        KnobGuiFileField::setFileDialogForTests(nullptr);
        EXPECT_EQ(knob->getValue(), "/plates/c.exr");
        stack().undo();
        EXPECT_EQ(knob->getValue(), "/plates/b.exr");
    }
}

TEST_F(Fold, TheSaveDialogOffersSequencesOnlyWhenAsked) {
    const auto output = holder.add<KnobOutputFile>("output");
    output->setSequenceOutput();
    const auto gui = row<KnobGuiOutputFile>(output);
    std::vector<bool> offered;
    KnobGuiFileField::setFileDialogForTests([&](const QString&, bool, bool sequences, QString*) {
        offered.push_back(sequences);
        return false;
    });
    Q_EMIT output->openFile(false);  // a script's request for a single file
    Q_EMIT output->openFile(true);
    gui->browseButton()->click();
    output->disableSequenceDialog();
    gui->browseButton()->click();
    KnobGuiFileField::setFileDialogForTests(nullptr);
    EXPECT_EQ(offered, (std::vector<bool>{false, true, true, false}));
}

// While the file or directory dialog waits, a script may make the panel's rows again: the row that opened it goes
// with its widget, and what the dialog answers then is set nowhere.
TEST_F(Fold, APathChosenForARowThatWentMeanwhileSetsNothing) {
    const auto input = holder.add<KnobFile>("input");
    const auto output = holder.add<KnobOutputFile>("output");
    const auto folder = holder.add<KnobPath>("folder");
    input->setValue("/plates/a.exr");
    output->setValue("/renders/a.exr");
    folder->setValue("/shots");
    const std::vector<std::pair<KnobIPtr, std::function<void(KnobGui*)>>> cases = {
        {input, [&](KnobGui*) { Q_EMIT input->openFile(); }},  // a script's request
        {output, [&](KnobGui*) { Q_EMIT output->openFile(false); }},
        {folder, [](KnobGui* gui) { static_cast<KnobGuiPath*>(gui)->onOpenFileButtonClicked(); }},
    };
    for (const auto& [knob, open] : cases) {
        SCOPED_TRACE(knob->getName());
        const std::string before = std::dynamic_pointer_cast<Knob<std::string>>(knob)->getValue();
        std::weak_ptr<KnobGui> weak = row(knob);
        const auto rowGoes = [&] {
            knob->setKnobGuiPointer(KnobGuiIPtr());
            if (const KnobGuiPtr gui = weak.lock()) gui->removeGui();
            container->widgets.erase(knob);
        };
        KnobGuiFileField::setFileDialogForTests([&](const QString&, bool, bool, QString* chosen) {
            rowGoes();
            *chosen = "/elsewhere/b.exr";
            return true;
        });
        KnobGuiPath::setDirectoryDialogForTests([&](const QString&, QString* chosen) {
            rowGoes();
            *chosen = "/elsewhere";
            return true;
        });
        KnobGui* const widget = weak.lock().get();  // the row alone holds it, as the panel's does
        open(widget);
        KnobGuiFileField::setFileDialogForTests(nullptr);
        KnobGuiPath::setDirectoryDialogForTests(nullptr);
        EXPECT_TRUE(weak.expired()) << "the widget went once the dialog returned";
        EXPECT_EQ(std::dynamic_pointer_cast<Knob<std::string>>(knob)->getValue(), before);
        EXPECT_EQ(stack().count(), 0);
    }
}

// A file dropped onto a path field is an edit of the field, as typing its path and leaving would be: the parameter
// takes it in one step. A field that cannot be edited keeps showing its value.
TEST_F(Fold, AFileDroppedOntoAPathFieldIsOneEdit) {
    const auto input = holder.add<KnobFile>("input");
    const auto output = holder.add<KnobOutputFile>("output");
    const auto folder = holder.add<KnobPath>("folder");
    const auto name = holder.add<KnobString>("name");
    const auto locked = holder.add<KnobFile>("locked");
    const auto expressed = holder.add<KnobString>("expressed");
    locked->setEnabled(0, false);
    for (const auto& knob : {std::dynamic_pointer_cast<Knob<std::string>>(input),
                             std::dynamic_pointer_cast<Knob<std::string>>(output),
                             std::dynamic_pointer_cast<Knob<std::string>>(folder),
                             std::dynamic_pointer_cast<Knob<std::string>>(name),
                             std::dynamic_pointer_cast<Knob<std::string>>(locked),
                             std::dynamic_pointer_cast<Knob<std::string>>(expressed)}) {
        SCOPED_TRACE(knob->getName());
        knob->setValue("/shots/a");
        if (knob == expressed) knob->setExpression(0, "'/shots/a'", false, false);
        const KnobGuiPtr gui = row(knob);
        QLineEdit* field = nullptr;
        if (const auto file = std::dynamic_pointer_cast<KnobGuiFileField>(gui)) field = file->lineEdit();
        if (const auto path = std::dynamic_pointer_cast<KnobGuiPath>(gui)) field = path->lineEdit();
        if (const auto text = std::dynamic_pointer_cast<KnobGuiString>(gui)) field = text->lineEdit();
        ASSERT_TRUE(field);
        const int steps = stack().count();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/plates/b")});
        // As a drag does: the field under the pointer takes the drag first, then the drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        if (knob == locked || knob == expressed) {
            EXPECT_EQ(knob->getValue(), "/shots/a");
            EXPECT_EQ(field->text().toStdString(), "/shots/a") << "the field shows the value it cannot change";
            EXPECT_EQ(stack().count(), steps);
        } else {
            EXPECT_EQ(knob->getValue(), "/plates/b");
            EXPECT_EQ(stack().count(), steps + 1);
        }
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

// A path that a script or a link sets while the user types in a path field takes nothing away from what is typed:
// committing it sets it over that value, which undo brings back. A path chosen in the browser replaces the typing.
TEST_F(Fold, WhatIsTypedInAPathFieldSurvivesAValueSetFromOutside) {
    for (const KnobIPtr& knob : pathKnobs("/plates/a")) {
        SCOPED_TRACE(knob->getName());
        const auto text = std::dynamic_pointer_cast<Knob<std::string>>(knob);
        const KnobGuiPtr gui = row(knob);
        const auto file = std::dynamic_pointer_cast<KnobGuiFileField>(gui);
        QLineEdit* field = pathField(gui);
        showAndFocus(field);
        const int steps = stack().index();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "b");
        text->setValue("/from/script");
        EXPECT_EQ(field->text(), "/plates/ab");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(text->getValue(), "/plates/ab");
        EXPECT_EQ(stack().index(), steps + 1);
        stack().undo();
        EXPECT_EQ(text->getValue(), "/from/script");
        EXPECT_EQ(field->text(), "/from/script");
        text->setValue("/later");
        EXPECT_EQ(field->text(), "/later") << "with nothing typed the field shows every new value";
        if (!file) continue;
        QTest::keyClicks(field, "/typed");
        KnobGuiFileField::setFileDialogForTests([](const QString&, bool, bool, QString* chosen) {
            *chosen = "/chosen/c.exr";
            return true;
        });
        file->browseButton()->click();
        KnobGuiFileField::setFileDialogForTests(nullptr);
        EXPECT_EQ(field->text(), "/chosen/c.exr");
        stack().undo();
        EXPECT_EQ(text->getValue(), "/later") << "undo gives back the value, not the text typed over it";
    }
}

// Typing that ends where it began is no edit, and leaves no typing behind: the field shows the values set later, and
// a later visit sets nothing over them.
TEST_F(Fold, APathTypedBackToItsValueFollowsTheValuesSetLater) {
    for (const KnobIPtr& knob : pathKnobs("/plates/a")) {
        SCOPED_TRACE(knob->getName());
        const auto text = std::dynamic_pointer_cast<Knob<std::string>>(knob);
        const KnobGuiPtr gui = row(knob);
        QLineEdit* field = pathField(gui);
        showAndFocus(field);
        const int steps = stack().index();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "b");
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        text->setValue("/from/script");
        EXPECT_EQ(field->text().toStdString(), "/from/script");
        field->clearFocus();
        showAndFocus(field);
        field->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(text->getValue(), "/from/script");
        if (knob->typeName() == KnobFile::typeNameStatic()) {
            EXPECT_EQ(stack().index(), steps) << "no edit";
        }
    }
}

}  // namespace Ombrix::Test
