/*
 * Builds a real main window and lets a test lay out one panel for a holder's parameters. A test
 * adds parameters to the holder, sets their pages and row flags, and then calls makePanel, which
 * creates the widgets from what the holder contains at that moment. Plain number parameters get
 * line edits whose changes travel as undo commands back to the parameter, while the rest go to the
 * program's factory. The window, the bin and its layout are shared through the fixture's members,
 * and the panel has to go before the window.
 */
#pragma once

#include <gmock/gmock.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <memory>
#include <set>
#include <string>

#include "engine/knobs/types/KnobTypes.h"
#include "engine/python/Interpreter.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiFactory.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {

/// Sets a number parameter's value in one dimension; undo puts the old one back.
class SetNumberCommand : public QUndoCommand {
public:
    // Reads the old value here, before the push runs redo, so build the command while the
    // parameter still holds what undo is to bring back.
    SetNumberCommand(const std::shared_ptr<KnobDoubleBase>& knob, int dimension, double value)
        : _knob(knob), _dimension(dimension), _old(knob->getValue(dimension)), _new(value) {}
    void redo() override { _knob->setValue(_new, ViewSpec::all(), _dimension); }
    void undo() override { _knob->setValue(_old, ViewSpec::all(), _dimension); }

private:
    std::shared_ptr<KnobDoubleBase> _knob;
    int _dimension;
    double _old, _new;
};

/// A number parameter's widget: one field a dimension, each edit an undo command.
class NumberKnobGui : public KnobGui {
public:
    NumberKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container)
        : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobDoubleBase>(knob)) {}
    KnobIPtr getKnob() const override { return _knob.lock(); }
    // Refreshes the fields of all dimensions, so the -1 from createWidget needs no special case.
    // Seventeen significant digits carry a double through text unchanged, so an untouched field
    // still compares equal to its parameter.
    void updateGUI(int /*dimension*/) override {
        const auto knob = _knob.lock();
        for (int d = 0; knob && d < static_cast<int>(fields.size()); ++d)
            if (fields[d]) fields[d]->setText(QString::number(knob->getValue(d), 'g', 17));
    }
    std::vector<QPointer<LineEdit>> fields;

protected:
    void createWidget(QHBoxLayout* layout) override {
        const auto knob = _knob.lock();
        for (int d = 0; knob && d < knob->getDimension(); ++d) {
            auto* field = new LineEdit(layout->parentWidget());
            field->setObjectName(QString::fromStdString(knob->getName()) + QString::number(d));
            layout->addWidget(field);
            fields.push_back(field);
            // Losing focus also finishes an edit, so an unchanged number pushes nothing. Typing 2
            // over 1 pushes a command with old 1 and new 2.
            QObject::connect(field, &QLineEdit::editingFinished, this, [this, d, field] {
                const auto k = _knob.lock();
                if (k && field->text().toDouble() != k->getValue(d))
                    pushUndoCommand(new SetNumberCommand(k, d, field->text().toDouble()));
            });
        }
        updateGUI(-1);
    }
    void removeSpecificGui() override {
        // The fields die when deferred deletes are handled; clearing the list now keeps later
        // calls off them.
        for (auto& f : fields)
            if (f) f->deleteLater();
        fields.clear();
    }
    void _hide() override {
        for (auto& f : fields)
            if (f) f->hide();
    }
    void _show() override {
        for (auto& f : fields)
            if (f) f->show();
    }
    void setEnabled() override {}
    void setReadOnly(bool, int) override {}
    void setDirty(bool) override {}

private:
    std::weak_ptr<KnobDoubleBase> _knob;
};

/// A panel whose number parameters get the widget above, and the others the program's.
class TestPanel : public DockablePanel {
public:
    using DockablePanel::DockablePanel;

    /// Parameters of these script names get no widget, as a type without one.
    std::set<std::string> withoutWidget;

protected:
    KnobGuiPtr createKnobGuiForKnob(const KnobIPtr& knob) override {
        if (withoutWidget.count(knob->getName())) return nullptr;
        // A parametric parameter goes to the factory even if it passes the number cast.
        if (std::dynamic_pointer_cast<KnobDoubleBase>(knob) && !std::dynamic_pointer_cast<KnobParametric>(knob))
            return std::make_shared<NumberKnobGui>(knob, this);
        return KnobGuiFactory::createGuiForKnob(knob, this);
    }
};

/// A main window with a properties bin, and a holder whose panel a test builds.
class PanelFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            // QApplication keeps references to argc and argv for its whole life, so they must be
            // static. Later suites in the process reuse the same application.
            static int argc = 1;
            static char name[] = "test_gui_panel";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
            Python::startInterpreter();
            // As the program: a typed text that runs past its time is interrupted, which needs Python's handler.
            Python::enableInterrupts();
        }
    }

    void SetUp() override {
        gui = std::make_unique<Gui>(nullptr);
        bin = new QWidget(gui.get());
        binLayout = new QVBoxLayout(bin);
        binLayout->setContentsMargins(0, 0, 0, 0);
        // The stretch stays last, so a panel inserted at 0 sits on top and spare height falls
        // below it.
        binLayout->addStretch();
        gui->setCentralWidget(bin);
        gui->resize(520, 560);
        gui->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    }

    void TearDown() override {
        // The panel is a child of the bin once it is in the layout. Were the window deleted first,
        // it would delete the panel too, and the unique_ptr would delete it again.
        panel.reset();
        gui.reset();
    }

    /// The panel of `holder`, shown in the bin.
    TestPanel* makePanel(DockablePanel::HeaderModeEnum mode = DockablePanel::eHeaderModeFull, Gui* window = nullptr,
                         KnobHolder* of = nullptr, const std::set<std::string>& withoutWidget = {}) {
        // Replaces an earlier panel, so pointers from a previous call are dead afterwards.
        panel = std::make_unique<TestPanel>(window ? window : gui.get(), of ? of : &holder, binLayout, mode, false,
                                            nullptr, "Blur1", "Blurs the picture.", bin);
        // Must be filled before the widgets are made, since createKnobGuiForKnob reads it.
        panel->withoutWidget = withoutWidget;
        binLayout->insertWidget(0, panel.get());
        panel->initializeKnobs();
        panel->show();
        QApplication::processEvents();
        return panel.get();
    }

    template <typename K>
    std::shared_ptr<K> add(const std::string& name, int dimension = 1) {
        auto knob = holder.add<K>(name, dimension);
        knob->setName(name);
        return knob;
    }

    // Gives nullptr for a parameter without a widget or with another kind of widget. Needs a
    // panel.
    NumberKnobGui* numberGui(const KnobIPtr& knob) const {
        return dynamic_cast<NumberKnobGui*>(panel->getKnobGui(knob).get());
    }

    /// Saves a picture of the window when OMBRIX_TEST_SCREENSHOTS names a folder.
    void screenshot(const QString& name) const {
        const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QApplication::processEvents();
        gui->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }

    RecordingHolder holder;
    std::unique_ptr<Gui> gui;
    QWidget* bin = nullptr;
    QVBoxLayout* binLayout = nullptr;
    std::unique_ptr<TestPanel> panel;
};

}  // namespace Ombrix::Test
