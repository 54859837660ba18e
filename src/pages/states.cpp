#include "pages/states.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "controls/keyhold.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/support.h"
#include "dialogs/progressdialog.h"
#include "disc/discstore.h"
#include "gui/progressbar.h"

namespace {

constexpr int StateStages = 7;

// The whole file, or false with the reason (without the path: the caller
// gives it after the reason). Only a regular file is read (a
// folder, a device or a pipe named by mistake is refused before it is
// opened), and only up to StateFileMax bytes.
bool ReadWholeStateFile(const char* path, std::vector<uint8_t>& bytes, std::string* reason)
{
    struct stat info;
    if (stat(path, &info) != 0) {
        *reason = Format("Cannot open the state file: %s.", std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "This is not a state file: it is not a regular file.";
        return false;
    }
    if (static_cast<uintmax_t>(info.st_size) > StateFileMax) {
        *reason = Format("This is not a state file: it is larger than %u KB.",
                         static_cast<unsigned>(StateFileMax / 1024));
        return false;
    }
    ScopedFile file(path, "rb");
    if (!file.f) {
        *reason = Format("Cannot open the state file: %s.", std::strerror(errno));
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > StateFileMax) {  // it grew since it was looked at
            *reason = Format("This is not a state file: it is larger than %u KB.",
                             static_cast<unsigned>(StateFileMax / 1024));
            return false;
        }
    }
    if (std::ferror(file.f)) {
        *reason = Format("Cannot read the state file: %s.", std::strerror(errno));
        return false;
    }
    return true;
}

// Drive 0's path as load_disc_with_config wants it: that function puts a
// relative path under DISC_IMAGES_DIR, which is not where a disc inserted
// by a relative name (the runner's --disc) lies; such a path is taken from
// the working directory, as the image was.
std::string AbsoluteDrivePath(const char* path)
{
    if (!path[0] || path[0] == '/')
        return path;
    char* resolved = realpath(path, nullptr);
    if (!resolved)
        return path;
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
}

// ---- The menu's saving, with its progress dialog

struct SaveProgress {
    ProgressDialog* dialog;
};

// The dialog's pauses: in short slices, presenting what its worker painted
// between them, so that the bar is seen moving in a window too.
void PauseWithDialog(ProgressDialog* dialog, int ms)
{
    while (ms > 0) {
        const int slice = std::min(ms, PROGRESSDIALOG_PASS_MS);
        Host->WaitMilliseconds(static_cast<uint32_t>(slice));
        if (dialog)
            ProgressDialog_Update(dialog);
        ms -= slice;
    }
}

void StageDone(int stage, void* context)
{
    ProgressDialog* dialog = static_cast<SaveProgress*>(context)->dialog;
    if (dialog)
        ProgressDialog_SetFractionOf(dialog, std::clamp(stage, 0, StateStages), StateStages);
    PauseWithDialog(dialog, StateStageWaitMs);
}

void Outcome(int type, const char* title, const std::string& text)
{
    Host->MessageBox(type, title, text.c_str(), "Continue", nullptr, nullptr, nullptr, 0);
}

}  // namespace

bool WriteStateFile(const char* path, StateChunks chunks, std::string* reason,
                    void (*stage_done)(int stage, void* context), void* context)
{
    std::string why;
    const std::vector<uint8_t> bytes = SerialiseMachineState(chunks, stage_done, context);
    const WholeFile file = {path, bytes.data(), bytes.size()};
    const bool written = WriteFilesWhole(&file, 1, &why) == WriteFilesResult::Written;
    if (reason)
        *reason = written ? std::string() : why;
    return written;
}

void AfterStateLoaded()
{
    // The restored drive 0, read again with its mapping files; the
    // auto-boot's SHIFT that this holds down is let go at once: the state
    // goes on from where it was, it does not boot.
    const std::string named = DriveImagePath[0];
    const std::string absolute = AbsoluteDrivePath(named.c_str());
    load_disc_with_config_quietly(absolute.c_str());
    // The drive keeps the name the state gave it: a relative one stays
    // relative (a state saved again names the image as it was named).
    if (named != absolute && absolute == DriveImagePath[0] && named.size() < sizeof DriveImagePath[0])
        std::memcpy(DriveImagePath[0], named.c_str(), named.size() + 1);
    CreateFrontEndState()->BootShiftHeld = 0;
    MatrixKeyUp(0, 0);
    // Keys down in the file but not held now come up.
    SettleKeysAfterStateLoad();
}

bool ReadStateFile(const char* path, std::string* reason)
{
    std::string why;
    std::vector<uint8_t> bytes;
    std::printf("Loading UEF State...\n");
    bool loaded = ReadWholeStateFile(path, bytes, &why) &&
                  RestoreMachineState(bytes.data(), bytes.size(), &why);
    if (reason)
        *reason = loaded ? std::string() : why;
    // Only a state that was loaded brings drive 0's disc back: after a
    // refused one the machine has not been touched, and must stay so.
    if (loaded)
        AfterStateLoaded();
    return loaded;
}

int SaveState(SDL_Surface* display, const char* path)
{
    if (!path || !path[0])
        return 0;
    // A file that can be opened for reading is the user's old state.
    bool existed = false;
    if (std::FILE* old = std::fopen(path, "rb")) {
        std::fclose(old);
        existed = true;
        const int answer =
            Host->MessageBox(1, "Save state:",
                             Format("File '%s' already exists. Overwrite it?", path).c_str(), "Yes",
                             "No", nullptr, nullptr, 2);
        if (answer != 1) {
            Outcome(2, "Save state:",
                    "Cancelled file overwrite for save state. Your old state image was NOT "
                    "overwritten!");
            return 0;
        }
    }

    SaveProgress progress = {display ? ProgressDialog_Create(display, "Saving current emulator state", 0)
                                     : nullptr};
    if (progress.dialog)
        ProgressDialog_Start(progress.dialog);  // busy until the first stage is done
    std::string reason;
    const bool written = WriteStateFile(path, StateChunks::WithOwn, &reason, StageDone, &progress);
    if (written)
        PauseWithDialog(progress.dialog, StateSavedWaitMs);
    ProgressDialog_Free(progress.dialog);

    if (!written) {
        std::fprintf(stderr, "Failed to write state file: %s: %s\n", path, reason.c_str());
        // The reason first: a long path must not push it out of the box.
        Outcome(0, "Saving state FAILED:",
                Format("Failed to write the state: %s.\n\n'%s'%s", reason.c_str(),
                       BoxPath(path).c_str(),
                       existed ? "\n\nYour old state image was NOT overwritten!" : ""));
        return 0;
    }
    Outcome(2, "Saving state succeeded:", "Current state saved to disc OK.");
    return 1;
}

int LoadState(const char* path)
{
    if (!path || !path[0])
        return 0;
    std::string reason;
    if (ReadStateFile(path, &reason))
        return 1;
    std::fprintf(stderr, "Load state: %s: %s\n", path, reason.c_str());
    Outcome(0, "Load state:",
            reason + "\n\n'" + BoxPath(path) +
                "'\n\nNothing was loaded: the emulated BBC goes on as it was.");
    return 0;
}
