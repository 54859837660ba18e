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
    // The captions given keep their order and take the numbers from 1
    // up, whichever are missing: a box given only its third has button 1.
    int kept = 0;
    for (int i = 0; i < 4; ++i)
        if (b[i])
            b[kept++] = b[i];
    for (int i = kept; i < 4; ++i)
        b[i] = nullptr;
    if (kept == 0)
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
