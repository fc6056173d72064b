// One backend of a contract test: a name for the test's label and how to
// make it. `make` answers an empty value when the backend cannot run here
// (no display, no session bus), and the case then skips.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace penwick::platform::contract {

template <class Made>
struct Backend {
    const char* name;
    std::function<Made()> make;
};

template <class Made>
void PrintTo(const Backend<Made>& backend, std::ostream* out) {
    *out << backend.name;
}

struct BackendName {
    template <class Made>
    std::string operator()(const ::testing::TestParamInfo<Backend<Made>>& param) const {
        return param.param.name;
    }
};

}  // namespace penwick::platform::contract
