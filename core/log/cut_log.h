#pragma once
// Cutting a raw log into the per-board cut files and the view log.
//
// A cut is all or nothing: before its first append to a cut file the file's
// identity and length go into a journal in the cut folder, and before each
// write the length it leaves; the view log is written to a temporary file
// renamed over the old one at the end; the journal is removed last. Whoever
// finds a journal (the next cut, the viewer, qwdtool) cuts the listed files
// back first, those still as the cut left them. One cut at a time: a lock
// file in the cut folder is held for the whole cut.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/durable_file.h"

namespace qwd {

struct NetData;
class Feedback;

// How long a cut waits for another cut of its folder by default.
inline constexpr std::chrono::milliseconds kCutLockWait{4000};

struct CutOptions {
    bool makeViewLog = true;  // articles go into the view log (it is replaced either way)
    bool boardCut = true;     // articles go into the board cut files
    // How long to wait for another cut of the same folder before refusing.
    std::chrono::milliseconds lockWait = kCutLockWait;
    // Every write of the cut goes through this when set: lets tests make
    // the disk run full at any byte.
    WriteFn write = nullptr;
    // Bytes in each of the raw log reader's two buffers (while one is
    // written out, the next is read); tests make it small.
    size_t readBuffer = size_t{1} << 20;
};

struct CutResult {
    bool ok = false;  // the raw log was cut and everything written was committed
    // Boards ("Mail" for mail) whose articles went to no cut file because
    // it could not be opened; the user has been told.
    std::vector<std::string> unwritten;
    // The view log could not be replaced (not a file, a link to something
    // else, no room for its temporary file); the user has been told.
    bool viewLogRefused = false;
};

// Cuts the raw log at `rawLog` with the network `net` (relative paths start
// at `programDir`). Not ok after its message when the raw log cannot be
// read, another cut holds the folder, or a write fails (the cut is then
// rolled back).
CutResult CutRawLog(const NetData& net, const std::string& programDir, Feedback& fb,
                    const std::string& rawLog, const CutOptions& options);

// Rolls back a cut that was interrupted, if the cut folder holds its
// journal and no cut is running. Only the files the cut wrote, as it left
// them, are put back; a file changed since is left alone, and a journal
// that is not one a cut wrote is moved aside untouched. Quick when there is
// nothing to do. False (after a message) when the folder could not be put
// back whole.
bool RecoverCutFolder(const NetData& net, const std::string& programDir, Feedback& fb);

// The folder of the cut files.
std::string CutFolder(const NetData& net, const std::string& programDir);

// The cut file of a board ("Mail" for mail) in `cutlogdir`, as both cutting
// and the viewer name it. Characters that file systems refuse and path
// separators are mapped, so a board ID can never lead outside `cutlogdir`.
// Every name ends in ".LOG": the cut's own files (kCutLockName,
// kCutJournalName) can never be taken by a board.
std::string CutFileName(const NetData& net, const std::string& programDir,
                        std::string_view boardID);

inline constexpr const char* kCutLockName = "QWDCUT.LCK";
inline constexpr const char* kCutJournalName = "QWDCUT.JNL";
// Ends the temporary view log's name (after the view log's own name).
inline constexpr const char* kViewTempSuffix = ".qwdcut-tmp";

}  // namespace qwd
