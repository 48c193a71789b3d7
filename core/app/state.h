#pragma once
// Everything the program knows at run time. `main` owns one State and hands a
// reference to each window; there are no mutable globals, so tests can build
// as many States as they like.

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "core/log/cut_log.h"
#include "core/log/log_model.h"
#include "core/network/facemarks.h"
#include "core/network/id_list.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
#include "core/settings/settings.h"
#include "core/text/feedback.h"
#include "core/text/file_stamp.h"

namespace qwd {

class SavedState;
struct WritingSources;

// A file as it was read: its path and how it stood then.
struct FileAsRead {
    std::string path;
    FileState stamp;
    // True when `p` is this file and it has not changed since.
    bool Unchanged(const std::string& p) const { return path == p && stamp == StateOf(p); }
};

struct State {
    explicit State(Feedback& f) : m_feedback(&f) {}

    std::string programDir;  // folder of QWD.INI; relative paths start here

    Settings settings;
    NetData net;
    std::vector<SignatureRec> Signatures;  // SignatureCount() = size()
    Facemarks facemarks;
    LogModel log;
    std::vector<IDListRec> IDListItems;
    FileStamp IDListStamp;  // the ID list file as last read or written here

    // The NetDataFile entry whose net data `net` holds, and the files of
    // that network as they were read: one that changed on disk is read
    // again before it is used.
    int NetDataLoaded = 0;
    FileAsRead netDataFile, signatureFile, facemarkFile, idListFile;
    // The entry every log is read with when set (qwdtool --net).
    int NetDataFixed = 0;

    // The open log (changed only by opening a log).
    std::string LogFileName;
    bool LogOpened = false;
    // The log last indexed, as it stood then.
    FileState LogStamp;

    // Editor hand-over: the text the editor works on.
    TextKind EditIndex = TextKind::Board;
    std::string EditFileName;

    // Handles of external editors started on the upload files (0 board, 1 mail).
    std::array<long long, 2> TaskIDs{};
    // The upload file each was started on: after a change of network the
    // editor of the other network's file is not reused.
    std::array<std::string, 2> TaskFiles;

    // How long a cut waits for another cut of its folder (tests shorten it).
    std::chrono::milliseconds cutLockWait = kCutLockWait;

    // What is remembered between runs (owned by main); null: nothing is.
    SavedState* saved = nullptr;

    Feedback& fb() { return *m_feedback; }
    // A path from QWD.INI or the net data, ready to open here.
    std::string Path(const std::string& value) const;

  private:
    Feedback* m_feedback;
};

// What the writing commands read, taken from the program's state.
WritingSources WritingSourcesOf(State& state);

}  // namespace qwd
