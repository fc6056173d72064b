#include "shell/forced_fault.hpp"

#include <cstring>
#include <mutex>

#include "base/test_switch.hpp"
#include "runtime/runtime.hpp"

namespace penwick::shell {

// On purpose: the warning that says so is silenced here alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int overflow_stack(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return overflow_stack(depth + 1) + frame[depth % 2];
}
#pragma GCC diagnostic pop

void force_fault_if_asked(host::App& app) {
    static std::once_flag once;
    std::call_once(once, [&app] {
        const char* fault = test_switch("PENWICK_FORCE_FAULT");
        if (!fault) return;
        if (std::strcmp(fault, "main-stack-overflow") == 0) app.post([] { overflow_stack(); });
        if (std::strcmp(fault, "worker-stack-overflow") == 0)
            runtime::Runtime::global().spawn([] { overflow_stack(); });
    });
}

}  // namespace penwick::shell
