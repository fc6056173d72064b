#include "update/installer.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/files.hpp"
#include "platform/process.hpp"

namespace penwick::update {
namespace {

bool is_elf(std::string_view package) {
    return package.size() >= 4 && package.substr(0, 4) ==
                                      "\x7f"
                                      "ELF";
}

}  // namespace

Result<InstallTarget> InstallTarget::running_program() {
    auto path = platform::running_executable();
    if (!path) return fail("could not find the running program's file: " + path.error());
    return InstallTarget{std::move(*path), [] {
                             std::fflush(nullptr);
                             std::quick_exit(0);
                         }};
}

Result<void> install_package(const InstallTarget& target, std::string_view package) {
    if (!is_elf(package)) return fail("the package is not a Linux executable (archives are not supported)");

    std::error_code error;
    auto executable = std::filesystem::canonical(target.executable, error);
    if (error) return fail("could not find the program file " + target.executable.string() + ": " + error.message());
    if (auto replaced = platform::replace_program_file(executable, package); !replaced) return replaced;

    if (target.end_process) target.end_process();
    return {};
}

}  // namespace penwick::update
