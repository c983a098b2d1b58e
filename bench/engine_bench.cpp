// The engine's calls that run on the UI thread: rescan, building the application object, and
// one switch with its save of "backup.json".
#include <benchmark/benchmark.h>

#include "bench_world.h"
#include "core/switching.h"
#include "core/tweak_state.h"

namespace tirzel::bench {

namespace {

void rescan_bench(benchmark::State& state) {
    BenchWorld world;
    const std::unique_ptr<App> app = world.make_app();
    const std::vector<TweakState> expected = app->tweak_states;
    for (auto _ : state) {
        rescan(*app);
        benchmark::DoNotOptimize(app->tweak_states.data());
    }
    if (app->tweak_states != expected || !app->adblock_installed || app->sibling_keys.empty())
        state.SkipWithError("rescan read a different machine");
}
BENCHMARK(rescan_bench)->Name("rescan");

void app_create_bench(benchmark::State& state) {
    BenchWorld world;
    world.make_app();  // checks the world once
    for (auto _ : state) {
        std::unique_ptr<App> app = App::create(world.services());
        benchmark::DoNotOptimize(app.get());
    }
}
BENCHMARK(app_create_bench)->Name("app_create");

// On then off: each saves "backup.json" (written to a temporary file, flushed, renamed).
void switch_tweak_bench(benchmark::State& state) {
    BenchWorld world;
    const std::unique_ptr<App> app = world.make_app();
    const std::size_t row = world.off_row();
    if (app->tweak_states[row] != TweakState::Off) {
        state.SkipWithError("the chosen row is not off");
        return;
    }
    const std::size_t records = app->backup.size();
    for (auto _ : state) {
        if (!switch_tweak(*app, row, true) || !switch_tweak(*app, row, false)) {
            state.SkipWithError(app->tweak_errors.begin()->second.c_str());
            return;
        }
    }
    rescan(*app);
    if (app->tweak_states[row] != TweakState::Off || app->backup.size() != records ||
        load_backup() != app->backup)
        state.SkipWithError("the switch did not put everything back");
    state.counters["values"] = static_cast<double>(app->catalogue[row].entries.size());
}
BENCHMARK(switch_tweak_bench)->Name("switch_tweak_on_off")->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace tirzel::bench
