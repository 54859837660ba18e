#include "controls/config.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/frontend.h"

namespace {

std::string FoundStartDirectory;

bool Readable(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

std::string FindStartDirectory(const char* program_path)
{
    char cwd[PathSettingMax + 1];
    std::string working = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (Readable(working + "/startup.cnf"))
        return working;
    if (program_path) {
        std::string program(program_path);
        std::string::size_type slash = program.rfind('/');
        if (slash != std::string::npos) {
            std::string dir = program.substr(0, slash);
            if (Readable(dir + "/startup.cnf"))
                return dir;
        }
    }
    return working;
}

}  // namespace

void run_startup_script(const char* program_path, const char* start_dir)
{
    std::string dir = start_dir ? start_dir : FindStartDirectory(program_path);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!SetDefaultPaths(dir.c_str())) {
        std::fprintf(stderr, "The start directory '%s' is too long; paths stay as they were.\n",
                     dir.c_str());
        return;
    }
    FoundStartDirectory = dir;
    // Reading the script's options and mappings arrives with the
    // configuration files.
}

const char* StartDirectory() { return FoundStartDirectory.c_str(); }
