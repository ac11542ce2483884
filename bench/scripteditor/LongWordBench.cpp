// The script editor's editors given one word of N characters with nothing to break it at, as a printed blob of bytes
// or a pasted encoded image makes: the counter `output_ms` is the best time of appending it to the output view and
// showing it, `input_ms` that of putting it into the input and showing it. A word of 400 000 characters should take
// at most 6 times as long as one of 100 000 (time growing with the square of the length would take 16). Drawn on
// Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/support/Timing.h"
#include "gui/python/ScriptEditorTextEdits.h"

namespace Ombrix {
namespace {

/// Seconds of `work` on a new shown editor, laid out and painted once after it.
template <typename Work>
double secondsOnShown(QWidget& editor, Work work) {
    editor.resize(600, 300);
    editor.show();
    QApplication::processEvents();
    return secondsOf([&] {
        work();
        editor.repaint();
    });
}

void longWord(benchmark::State& state) {
    const QString word(int(state.range(0)), QLatin1Char('x'));
    double output = 1e9;
    double input = 1e9;
    for (auto _ : state) {
        OutputScriptTextEdit outputEdit(nullptr);
        InputScriptTextEdit inputEdit(nullptr, nullptr);
        const double appended = secondsOnShown(outputEdit, [&] { outputEdit.appendPlainText(word); });
        const double typed = secondsOnShown(inputEdit, [&] { inputEdit.setPlainText(word); });
        output = std::min(output, appended);
        input = std::min(input, typed);
        state.SetIterationTime(appended + typed);
    }
    state.counters["output_ms"] = output * 1000;
    state.counters["input_ms"] = input * 1000;
}

BENCHMARK(longWord)->Arg(100000)->Arg(400000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix
