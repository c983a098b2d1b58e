// Staged file faults: a short list behind a mutex, skipped with one atomic load while empty.
#include "platform/file_faults.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace tirzel::platform {
namespace {

struct StagedFault {
    FileStep step;
    int code;
    int times_left;  // every_time: never runs out
    int passes_left;  // steps that still go ahead before it fires
};

std::mutex faults_mutex;
std::vector<StagedFault> staged_faults;
std::atomic<bool> any_staged{false};

}  // namespace

void inject_file_fault(FileStep step, int code, int times, int after) {
    if (code == 0 || times == 0) return;
    const std::lock_guard lock(faults_mutex);
    staged_faults.push_back({step, code, times, after});
    any_staged.store(true, std::memory_order_relaxed);
}

void clear_file_faults() {
    const std::lock_guard lock(faults_mutex);
    staged_faults.clear();
    any_staged.store(false, std::memory_order_relaxed);
}

int take_file_fault(FileStep step) {
    if (!any_staged.load(std::memory_order_relaxed)) return 0;
    const std::lock_guard lock(faults_mutex);
    for (auto it = staged_faults.begin(); it != staged_faults.end(); ++it) {
        if (it->step != step) continue;
        if (it->passes_left > 0) {
            --it->passes_left;
            return 0;
        }
        const int code = it->code;
        if (it->times_left != every_time && --it->times_left == 0) staged_faults.erase(it);
        any_staged.store(!staged_faults.empty(), std::memory_order_relaxed);
        return code;
    }
    return 0;
}

}  // namespace tirzel::platform
