#pragma once
// Installing a verified package: on Linux the package is the new executable,
// which atomically replaces the running program's file; the process then ends.
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"

namespace penwick::update {

struct InstallTarget {
    std::filesystem::path executable;   // the program file to replace (a symlink is followed)
    std::function<void()> end_process;  // called once the new file is in place

    // The running program's own file; ending the process
    // exits with code 0, as after a completed install.
    static Result<InstallTarget> running_program();
};

// Writes `package` to a temporary file beside the target (mode 0755), flushes
// it to disk and renames it over the target, then calls `end_process`. On
// failure the target is left as it was and no temporary file remains. Only a
// bare executable is accepted; archives are refused.
Result<void> install_package(const InstallTarget& target, std::string_view package);

}  // namespace penwick::update
