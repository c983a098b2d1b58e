// Engine tests that run on the emulation and, in the Windows build, on the real registry too.
// The real registry outlives the test and is shared with other test processes: a test holds it
// exclusively, and sets back the tweaks it touches at its end.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app.h"
#include "engine_fixture.h"
#include "reg/backends.h"

namespace tirzel::test {

class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    explicit BackendTest(std::initializer_list<std::string_view> touched_tweaks)
        : exclusive_(GetParam().hold_exclusively ? GetParam().hold_exclusively() : nullptr),
          touched_(touched_tweaks),
          api(GetParam().make()) {
        registry.emplace(*api);
    }
    void TearDown() override {
        for (const std::string_view id : touched_)
            for (const PolicyEntry& entry : tweak_by_id(id).entries)
                EXPECT_TRUE(registry->write_value(entry.path, entry.name, Missing{}).ok());
        registry->remove_empty_keys(REMOVABLE_KEYS);
    }
    std::unique_ptr<App> start() {
        AppServices services = world.services();
        services.registry = &*registry;
        return App::create(std::move(services));
    }

private:
    std::shared_ptr<void> exclusive_;  // released last, after the tweaks are set back
    std::vector<std::string_view> touched_;

protected:
    EngineWorld world;
    std::unique_ptr<reg::RegistryApi> api;
    std::optional<Registry> registry;
};

}  // namespace tirzel::test
