// Seeing the program end without ending the test: while a call runs, the
// host table's EndProgram throws the status instead of exiting.
#pragma once

#include <optional>

#include "core/services.h"

struct ProgramEnded {
    int status;
};

// Runs call with the table in force but for EndProgram; the status the
// program was ended with, or nothing if call returned.
template <typename Call>
std::optional<int> EndStatusOf(Call call)
{
    static HostServices table;
    const HostServices* old = Host;
    table = *Host;
    table.EndProgram = [](int status) { throw ProgramEnded{status}; };
    InstallHostServices(&table);
    std::optional<int> status;
    try {
        call();
    } catch (const ProgramEnded& end) {
        status = end.status;
    } catch (...) {
        InstallHostServices(old);
        throw;
    }
    InstallHostServices(old);
    return status;
}
