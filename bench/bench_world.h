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
#include "support/engine_fakes.h"
#include "support/test_env.h"
#include "update/repaint.h"

namespace tirzel::bench {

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
    test::FakeClock clock;
    std::shared_ptr<test::FakeRepainter> repainter = std::make_shared<test::FakeRepainter>();
};

}  // namespace tirzel::bench
