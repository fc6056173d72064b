#include "runtime/runtime.hpp"

#include <thread>

namespace penwick::runtime {

namespace {
constexpr std::size_t MAX_TASKS = 512;
constexpr std::size_t MAX_BLOCKING = 512;
}  // namespace

Runtime::Runtime() : tasks_("penwick-task", MAX_TASKS), blocking_("penwick-blocking", MAX_BLOCKING) {}

Runtime::~Runtime() = default;

Runtime& Runtime::global() {
    // Never destroyed: tasks may still run while static destructors do.
    static Runtime* runtime = new Runtime();
    return *runtime;
}

void Runtime::spawn(std::function<void()> task) { tasks_.submit(std::move(task)); }

}  // namespace penwick::runtime
