// Runs the benchmarks, then prints how a tick compares with the plain fill loop.
#include "bench_support.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Shows the runs as usual, and keeps each benchmark's seconds per iteration: CPU time, which
// a busy machine disturbs less than wall time, or the time the benchmark measured itself.
class TRatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            const bool manual = run.run_name.time_type == "manual_time";
            const std::string& args = run.run_name.args;
            seconds_[run.run_name.function_name + (args.empty() ? "" : "/" + args)].push_back(
                (manual ? run.real_accumulated_time : run.cpu_accumulated_time) /
                double(run.iterations));
        }
    }

    // The median over repetitions, or 0 when the benchmark did not run.
    double Median(const std::string& name) const
    {
        const auto found = seconds_.find(name);
        if (found == seconds_.end())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

void PrintRatio(const TRatioReporter& reporter, const char* what, const std::string& name)
{
    const double time = reporter.Median(name), fill = reporter.Median("BM_PlainFill");
    if (time > 0 && fill > 0)
        std::printf("%-34s %6.2f  (%.2f us / %.2f us)\n", what, time / fill, time * 1e6,
                    fill * 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Median("BM_PlainFill") > 0) {
        std::printf("\npixels written per tick (mean)     %.0f\n", PixelsPerTick());
        PrintRatio(reporter, "tick / plain fill", "BM_Tick/scale_x2:2");
        PrintRatio(reporter, "tick with present / plain fill", "BM_TickWithPresent/scale_x2:2");
    }
    benchmark::Shutdown();
    return 0;
}
