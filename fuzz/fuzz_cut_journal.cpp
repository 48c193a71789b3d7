#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "fuzz/fuzz_support.h"

// Input: a cut journal, found in a cut folder by recovery. In it "@A" and
// "@N" stand for the device, inode and link count of the cut files
// T_AB12.LOG and T_NEW1.LOG, "@V" for the name of a temporary view log that
// is there, so that entries can match. Whatever the journal says, recovery may only cut
// those files back or remove them: every other file stays as it was.
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kFiles = {
    {"cut/T_AB12.LOG", "old\r\ncut bytes"},
    {"cut/T_NEW1.LOG", "new bytes"},
    {"cut/NOTES.TXT", "notes"},
    {"log/VIEW.LOG", "==== ViewLog from [RAW.LOG] ====\r\n"},
    {"log/VIEW.LOG.abcdefABCDEF.qwdcut-tmp", "temp"},
    {"outside.txt", "outside"},
    {"outside.qwdcut-tmp", "outside"},
};

std::string IdOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        std::abort();
    }
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 1";
}

void Replace(std::string& text, const std::string& token, const std::string& with) {
    for (size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += with.size()) {
        text.replace(at, token.size(), with);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    const std::string dir = fuzz::Folder();
    std::error_code ec;
    fs::remove_all(dir + "/cut", ec);
    fs::remove_all(dir + "/log", ec);
    fs::create_directories(dir + "/cut");
    fs::create_directories(dir + "/log");
    for (const auto& [name, bytes] : kFiles) {
        fuzz::WriteFile(name, bytes);
    }
    std::string journal(reinterpret_cast<const char*>(data), size);
    Replace(journal, "@A", IdOf(dir + "/cut/T_AB12.LOG"));
    Replace(journal, "@N", IdOf(dir + "/cut/T_NEW1.LOG"));
    Replace(journal, "@V", "VIEW.LOG.abcdefABCDEF.qwdcut-tmp");
    fuzz::WriteFile("cut/QWDCUT.JNL", journal);

    NetData net;
    net.cutfileheader = "T_";
    net.cutlogdir = "cut";
    net.viewlogfile = "log\\VIEW.LOG";
    SilentFeedback fb;
    RecoverCutFolder(net, dir, fb);
    RecoverCutFolder(net, dir, fb);

    for (const auto& [name, bytes] : kFiles) {
        const std::string path = dir + "/" + name;
        const bool ours = name.starts_with("cut/T_") || name.ends_with("qwdcut-tmp");
        if (!fs::exists(path)) {
            if (!ours || name == "outside.qwdcut-tmp") {
                std::abort();  // removed a file that is no cut file
            }
            continue;
        }
        std::string now;
        {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            char buf[256];
            size_t n = 0;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
                now.append(buf, n);
            }
            std::fclose(f);
        }
        // A cut file may only have been cut back (to its length before the
        // cut); everything else is as it was.
        if (now != bytes && !(ours && bytes.starts_with(now) && name != "log/VIEW.LOG")) {
            std::abort();
        }
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "cut" && name != "log" && !kFiles.contains(name)) {
            std::abort();
        }
    }
    return 0;
}
