#include "core/services.h"

#include <cstdlib>

#include "core/services_plain.h"

const HostServices* Host = PlainHostServices();

void EndProgramNow(int status)
{
    Host->EndProgram(status);
    std::abort();  // a table's EndProgram returned: it must not
}

void InstallHostServices(const HostServices* services)
{
    Host = services ? services : PlainHostServices();
}

void CloseUpMessageBoxButtons(const char* b[4])
{
    if (!b[0]) {
        b[0] = b[1], b[1] = b[2], b[2] = b[3], b[3] = nullptr;
        if (!b[1])
            b[1] = b[2], b[2] = b[3], b[3] = nullptr;
    } else if (!b[1]) {
        b[1] = b[2], b[2] = b[3], b[3] = nullptr;
    }
    if (!b[2])
        b[2] = b[3], b[3] = nullptr;
    if (!b[0] && !b[1] && !b[2] && !b[3])
        b[0] = "OK";
}

int FocusedMessageBoxButton(const char* const b[4], int default_button)
{
    if (default_button >= 1 && default_button <= 4 && b[default_button - 1])
        return default_button;
    for (int i = 3; i >= 0; --i)
        if (b[i])
            return i + 1;
    return 1;
}
