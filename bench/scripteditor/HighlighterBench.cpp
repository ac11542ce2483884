// The script editor's colouring of one long line, as a pasted table of values may make: a line of N characters of
// strings, operators and numbers, ending in a comment. The counter `best_ms` is the best time of colouring it whole;
// a line of 640 000 characters should take at most 6 times as long as one of 160 000 (time growing with the square of
// the length would take 16). Drawn on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QTextDocument>

#include "bench/support/Timing.h"
#include "bench/support/WidgetBenchmarks.h"
#include "gui/python/PySyntaxHighlighter.h"

namespace Ombrix {
namespace {

void longLine(benchmark::State& state) {
    const QString piece = QStringLiteral("x = 'a#' + \"b\" * 10 ");
    QString line;
    line.reserve(int(state.range(0)) + 8);
    while (line.size() < state.range(0)) line += piece;
    line += QStringLiteral("# done");
    QTextDocument document;
    document.setPlainText(line);
    auto* highlighter = new PySyntaxHighlighter(&document);
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { highlighter->rehighlight(); });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
}

BENCHMARK(longLine)->Arg(160000)->Arg(640000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runWidgetBenchmarks(argc, argv);
}
