#include "host/web_engine.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "host/web_engine_libraries.hpp"

// Written by web_engine_stubs.cmake.
extern "C" {
extern void* penwick_web_engine_slots[];
extern const char* const penwick_web_engine_names[];
extern const std::uint64_t penwick_web_engine_symbol_count;

// Where a slot leads until the web engine is loaded. Reached by a jump from
// the stub, so the caller's own frame is the one below.
[[noreturn]] void penwick_web_engine_not_loaded(const char* name) {
    std::fprintf(stderr, "fatal: %s was called before the web engine was loaded (load_web_engine)\n", name);
    std::fflush(stderr);
    std::abort();
}
}

namespace penwick::host {

std::span<const std::string> web_engine_sonames() { return WEB_ENGINE_SONAMES; }

std::span<const char* const> web_engine_functions() {
    return {penwick_web_engine_names, static_cast<std::size_t>(penwick_web_engine_symbol_count)};
}

Result<void> open_web_engine(std::span<const std::string> sonames) {
    for (const auto& soname : sonames) {
        // Global, as a linked library is: what it brings in is visible to the
        // lookups below and to the modules it loads itself. Opened for good.
        if (!dlopen(soname.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            const char* why = dlerror();
            return fail("the web engine could not be loaded: " + (why ? std::string(why) : soname));
        }
    }
    const auto names = web_engine_functions();
    std::vector<void*> found(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The default scope, in the order the dynamic linker binds in: a
        // preloaded library that wraps a function (the benchmarks' timers)
        // comes before the engine's own. The trampolines are hidden, so
        // they are never found here.
        found[i] = dlsym(RTLD_DEFAULT, names[i]);
        if (!found[i]) return fail(std::string("the web engine has no function ") + names[i]);
    }
    for (std::size_t i = 0; i < names.size(); ++i) penwick_web_engine_slots[i] = found[i];
    return {};
}

Result<void> load_web_engine() {
    static std::once_flag once;
    static Result<void> result;
    std::call_once(once, [] { result = open_web_engine(web_engine_sonames()); });
    return result;
}

}  // namespace penwick::host
