// expr_bench: the calculate-expression evaluator against muParser, which
// parses and evaluates the same texts in the same run. Each pass of the
// output worker substitutes a fresh value, so both sides parse every time.
// The ratios printed at the end are evaluator CPU time / muParser CPU time
// (CPU time, as other programs may share the machine).
#include "expr/ExpressionEvaluator.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Sample {
    const char* name;
    const char* text;  // as the output step hands it over, the offset value substituted
};

constexpr Sample kSamples[] = {
    {"scaled", "(1234*2+1)/3"},
    {"rounded", "int(1234/100)*100"},
};

double Truncate(double value) { return std::trunc(value); }

void EvaluatorRun(benchmark::State& state, const Sample& sample) {
    const std::string text = sample.text;
    for (auto _ : state) {
        expr::ExpressionEvaluator evaluator;  // a fresh object per evaluation, as its callers make
        benchmark::DoNotOptimize(evaluator.Evaluate(text));
    }
}

void EvaluatorAndFormatRun(benchmark::State& state, const Sample& sample) {
    const std::string text = sample.text;
    for (auto _ : state) {
        expr::ExpressionEvaluator evaluator;
        benchmark::DoNotOptimize(expr::ExpressionEvaluator::FormatResult(evaluator.Evaluate(text)));
    }
}

// muParser at its best: one parser kept, the text set again for each value.
void MuParserRun(benchmark::State& state, const Sample& sample) {
    mu::Parser parser;
    parser.DefineFun("int", Truncate);
    const std::string text = sample.text;
    for (auto _ : state) {
        parser.SetExpr(text);
        benchmark::DoNotOptimize(parser.Eval());
    }
}

// muParser made fresh per evaluation, as the evaluator is.
void MuParserFreshRun(benchmark::State& state, const Sample& sample) {
    const std::string text = sample.text;
    for (auto _ : state) {
        mu::Parser parser;
        parser.DefineFun("int", Truncate);
        parser.SetExpr(text);
        benchmark::DoNotOptimize(parser.Eval());
    }
}

// Prints as usual and keeps each benchmark's CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& sample : kSamples) {
        const std::string suffix = std::string("/") + sample.name;
        benchmark::RegisterBenchmark(("evaluator" + suffix).c_str(), EvaluatorRun, sample);
        benchmark::RegisterBenchmark(("evaluator+format" + suffix).c_str(), EvaluatorAndFormatRun, sample);
        benchmark::RegisterBenchmark(("muparser" + suffix).c_str(), MuParserRun, sample);
        benchmark::RegisterBenchmark(("muparser-fresh" + suffix).c_str(), MuParserFreshRun, sample);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [&reporter](const std::string& ours, const std::string& theirs) {
        auto a = reporter.times.find(ours);
        auto b = reporter.times.find(theirs);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
        std::printf("%-26s / %-24s = %.3f (%.0f ns / %.0f ns)\n", ours.c_str(), theirs.c_str(),
                    a->second / b->second, a->second, b->second);
    };
    std::printf("\nTime ratios (below 1: the evaluator is faster):\n");
    for (const auto& sample : kSamples) {
        const std::string suffix = std::string("/") + sample.name;
        ratio("evaluator" + suffix, "muparser" + suffix);
        ratio("evaluator+format" + suffix, "muparser" + suffix);
        ratio("evaluator" + suffix, "muparser-fresh" + suffix);
    }
    return 0;
}
