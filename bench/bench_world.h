// A machine as a user of the program has it, for the benchmarks: an emulated registry with
// Chrome's policy key half switched on among foreign policies and unrelated keys, Chrome's
// profiles folder, the sibling tool's file, and a data folder with a backup of what is on.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "core/app.h"
#include "platform/clock.h"
#include "reg/registry.h"
#include "reg/registry_memory.h"
#include "support/test_env.h"
#include "update/repaint.h"

namespace tirzel::bench {

struct FixedClock final : Clock {
    Instant at{std::chrono::seconds(1000)};
    Instant now() const override { return at; }
};

// Single-threaded: the benchmarks start no update thread.
struct CountingRepainter final : Repainter {
    long repaints = 0;
    long delayed = 0;
    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::nanoseconds) override { ++delayed; }
};

class BenchWorld {
public:
    BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    // Services over this world, automatic updates left to settings.json (off).
    AppServices services() const;
    // App::create over this world; throws if it did not come out as the world was built.
    std::unique_ptr<App> make_app() const;
    // A row that is off in this world.
    std::size_t off_row() const;

    test::TempDir root;
    test::ScopedEnv env;
    reg::MemoryRegistry memory;
    Registry registry{memory};
    FixedClock clock;
    std::shared_ptr<CountingRepainter> repainter = std::make_shared<CountingRepainter>();
};

}  // namespace tirzel::bench
