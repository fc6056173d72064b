#include <gtest/gtest.h>

#include "auth/auth_state.hpp"
#include "shell/state.hpp"
#include "shell/state_registration.hpp"

namespace penwick::shell {
namespace {

std::string fatal_message(const std::function<void()>& body) {
    try {
        body();
    } catch (const FatalError& error) {
        return error.message();
    }
    return "no fatal error";
}

TEST(ManagedState, MisuseOfTheRegistryIsFatalAndNamesTheType) {
    runtime::StateRegistry state;
    register_managed_state(state);
    EXPECT_EQ(fatal_message([&] { state.emplace<KeepWindow>(); }),
              "state for type 'penwick::shell::KeepWindow' is already being managed");
    EXPECT_EQ(fatal_message([&] { register_managed_state(state); }),
              "state for type 'penwick::llm::StreamCancelFlag' is already being managed");
    EXPECT_NE(fatal_message([&] { state.get<OpenMenuItem>(); }).find("'penwick::shell::OpenMenuItem'"),
              std::string::npos);
}

TEST(ManagedState, AClientThatCannotBeBuiltIsFatal) {
    runtime::StateRegistry state;
    EXPECT_EQ(fatal_message([&] {
                  register_managed_state(state,
                                         [] { return Result<net::HttpClient>(fail("TLS backend unavailable")); });
              }),
              "Failed to build HTTP client: TLS backend unavailable");
    EXPECT_EQ(state.try_get<auth::AuthState>(), nullptr);
}

}  // namespace
}  // namespace penwick::shell
