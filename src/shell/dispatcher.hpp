#pragma once
// The command dispatcher: the one hook through which every page call enters.
//
// It matches the command name exactly against the table and starts the
// command as its own task on the runtime, so it never waits for a command and
// never blocks the event loop. The task reads the arguments in the order the
// command declares them (managed values and JSON keys in one sequence), stops
// at the first one that cannot be read, runs the body and sends exactly one
// answer. Body errors pass through unchanged.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "host/app.hpp"
#include "runtime/state_registry.hpp"
#include "shell/command_args.hpp"

namespace penwick::shell {

struct Plugins;

// What a command body may reach besides its arguments.
struct CommandContext {
    host::App& app;
    const runtime::StateRegistry& state;
    Plugins& plugins;
    std::string window_label;  // the calling window
};

using CommandRunner = std::function<Result<OrderedJson>(CommandContext& context, const Json& args)>;

struct CommandRow {
    std::string name;
    CommandRunner run;
};

namespace detail {

template <class V>
V& unwrap(V& value) {
    return value;
}
template <class T>
T& unwrap(StateRef<T>& state) {
    return state.get();
}

inline Result<OrderedJson> to_answer(Result<void> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return OrderedJson(nullptr);
}
template <class T>
Result<OrderedJson> to_answer(Result<T> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return OrderedJson(std::move(*result));
}

}  // namespace detail

// One row of the table: the name, the body, and the arguments in reading order.
// The body is called as body(context, argument...), managed values by reference.
template <class Body, class... Readers>
CommandRow command(std::string name, Body body, Readers... readers) {
    return CommandRow{name,
                      [name, body = std::move(body), readers = std::make_tuple(readers...)](
                          CommandContext& context, const Json& args) -> Result<OrderedJson> {
                          const ArgSource source{name, args, context.state};
                          std::tuple<typename Readers::value_type...> values;
                          std::string error;
                          const bool read_all = [&]<std::size_t... I>(std::index_sequence<I...>) {
                              return ([&] {
                                  auto value = std::get<I>(readers).read(source);
                                  if (!value) {
                                      error = std::move(value.error());
                                      return false;
                                  }
                                  std::get<I>(values) = std::move(*value);
                                  return true;
                              }() && ...);
                          }
                          (std::index_sequence_for<Readers...>{});
                          if (!read_all) return fail(std::move(error));
                          return detail::to_answer(std::apply(
                              [&](auto&... value) { return body(context, detail::unwrap(value)...); }, values));
                      }};
}

// The table of the page's commands.
std::vector<CommandRow> command_table();

class Dispatcher {
public:
    Dispatcher(std::vector<CommandRow> table, std::shared_ptr<const runtime::StateRegistry> state,
               std::shared_ptr<Plugins> plugins);

    // Answers false for a name that is not in the table (the host then answers
    // "Command NAME not found"); otherwise starts the command's task and
    // answers true at once.
    bool invoke_handler(host::App& app, host::Invocation call) const;

    // The dispatcher as the host's invoke hook.
    host::InvokeHook hook() const;

private:
    std::shared_ptr<const std::unordered_map<std::string, CommandRow>> commands_;
    std::shared_ptr<const runtime::StateRegistry> state_;
    std::shared_ptr<Plugins> plugins_;
};

}  // namespace penwick::shell
