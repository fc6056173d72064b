// The web engine's loader: the program calls WebKit through trampolines whose
// slots load_web_engine() fills in. Each case that loads the real libraries
// runs in a child process, so the others see a process without them.
#include "host/web_engine.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" void* penwick_web_engine_slots[];

namespace penwick::host {
namespace {

using ::testing::HasSubstr;

class WebEngine : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WebEngine, ACallBeforeTheLoaderRanAbortsNamingTheFunction) {
    EXPECT_DEATH((void)webkit_web_context_new(),
                 "fatal: webkit_web_context_new was called before the web engine was loaded");
}

TEST_F(WebEngine, AFailedLoadSaysWhyAndLeavesEverySlotUnloaded) {
    struct Case {
        std::vector<std::string> sonames;
        std::string error;
    };
    const Case cases[] = {
        // The library is not installed: its name and the linker's reason.
        {{"libpenwick-no-such-engine.so.0"},
         "the web engine could not be loaded: libpenwick-no-such-engine.so.0: cannot open shared object file"},
        // A library that opens but is not the engine: the first function not found.
        {{"libz.so.1"}, "the web engine has no function " + std::string(web_engine_functions().front())},
        // A later library missing after one that opened.
        {{"libz.so.1", "libpenwick-no-such-engine.so.0"}, "libpenwick-no-such-engine.so.0"},
    };
    for (const auto& c : cases) {
        const auto result = open_web_engine(c.sonames);
        ASSERT_FALSE(result) << c.sonames.front();
        EXPECT_THAT(result.error(), HasSubstr(c.error));
    }
    EXPECT_DEATH((void)webkit_web_context_new(), "webkit_web_context_new was called before");
}

// Exits 0 when the libraries load and every slot holds the library's own
// function; else names what is wrong on standard error.
[[noreturn]] void load_and_check() {
    if (auto loaded = load_web_engine(); !loaded) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error().c_str());
        std::exit(1);
    }
    if (!load_web_engine()) std::exit(2);  // a second call answers the first result
    const auto names = web_engine_functions();
    for (std::size_t i = 0; i < names.size(); ++i) {
        void* own = nullptr;
        for (const auto& soname : web_engine_sonames()) {
            void* library = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (library && (own = dlsym(library, names[i]))) break;
        }
        if (!own || penwick_web_engine_slots[i] != own) {
            std::fprintf(stderr, "slot of %s: %p, the library's: %p\n", names[i], penwick_web_engine_slots[i], own);
            std::exit(3);
        }
    }
    // A call through a trampoline reaches the engine.
    if (std::strcmp(g_type_name(webkit_web_view_get_type()), "WebKitWebView") != 0) std::exit(4);
    std::exit(0);
}

TEST_F(WebEngine, TheConfiguredLibrariesLoadAndEverySlotHoldsTheLibrarysFunction) {
    ASSERT_FALSE(web_engine_sonames().empty());
    ASSERT_FALSE(web_engine_functions().empty());
    EXPECT_EXIT(load_and_check(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace penwick::host
