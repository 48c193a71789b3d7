// qwdtool: the command-line face of the core, for batch work and scripts.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/version.h"
#include "core/settings/paths.h"
#include "core/text/text_file.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {

Answer StderrFeedback::Message(const std::string& text, Icon, const std::string&, Buttons,
                               Answer defaultButton) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return defaultButton;
}

namespace {

// After the missing QWD.INI's own message: where it was looked for and how
// to make one.
void ExplainMissingSetup(const SetupFolder& where) {
    std::fprintf(stderr, "qwdtool: no QWD.INI; looked for:\n");
    for (const std::string& path : where.searched) {
        std::fprintf(stderr, "  %s\n", path.c_str());
    }
    std::fprintf(stderr,
                 "Set QWD_HOME to the folder of your setup, or make a starter setup with\n"
                 "  qwdtool sample %s\n",
                 where.folder.c_str());
}

}  // namespace

namespace {

// The net data file given with --net: every log is read with it.
std::string g_netDataFile;

// The NetDataFile entry of the file at `path`, added for this run (with an
// empty pattern) when QWD.INI does not list it.
int EntryOfNetDataFile(State& state, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
    Settings& s = state.settings;
    for (size_t i = 0; i < s.NetDataCount(); ++i) {
        std::error_code ec2;
        if (std::filesystem::weakly_canonical(state.Path(s.NetDataPath[i]), ec2) == wanted) {
            return static_cast<int>(i) + 1;
        }
    }
    s.NetDataPattern.emplace_back();
    s.NetDataPath.push_back(std::filesystem::absolute(path, ec).string());
    return static_cast<int>(s.NetDataCount());
}

}  // namespace

void SetNetDataFile(const std::string& path) {
    g_netDataFile = path;
}

bool LoadState(State& state, const char* argv0) {
    const SetupFolder where = FindSetupFolder(CurrentSetupEnvironment(argv0));
    state.programDir = where.folder;
    // A batch run stops where the cut folder holds an interrupted cut that
    // could not be put back whole: its files may hold part of that cut.
    bool cutFolderSound = true;
    if (!RunStartupReaders(state, &cutFolderSound)) {
        if (!FileExists(AddPath(where.folder, "QWD.INI"))) {
            ExplainMissingSetup(where);
        }
        return false;
    }
    if (!cutFolderSound) {
        return false;
    }
    if (g_netDataFile.empty()) {
        return true;
    }
    state.NetDataFixed = EntryOfNetDataFile(state, g_netDataFile);
    state.settings.NetDataIndex = state.NetDataFixed;
    return UseNetData(state, state.NetDataFixed);
}

void PrintText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "qwdtool: %s\nRun 'qwdtool --help' for usage.\n", message.c_str());
    return kUsage;
}

namespace {

const char kHelp[] =
    "usage: qwdtool [--net NETDATA] COMMAND [ARGS]\n"
    "\n"
    "qwdtool reads QWD.INI and the files it names from the program folder, exactly\n"
    "as the program does: $QWD_HOME when set, else the executable's folder when it\n"
    "holds QWD.INI, else $XDG_CONFIG_HOME/qwd (~/.config/qwd). Paths on the\n"
    "command line are taken relative to the current folder. Text output is UTF-8\n"
    "with LF line ends; messages go to standard error. Exit status: 0 success,\n"
    "1 failure, 2 usage error.\n"
    "\n"
    "A log is read with the network it belongs to: a view log's banner names the\n"
    "raw log it was cut from, whose name picks the NetDataFile entry by its pattern;\n"
    "any other log belongs to the one network whose logdir or cutlogdir holds it,\n"
    "else to the first entry whose pattern matches its name. --net NETDATA reads\n"
    "every log, and the commands without a log, with that net data file.\n"
    "\n"
    "commands:\n"
    "  cut RAWLOG            cut a raw log into the board cut files and the view log\n"
    "                        (no board cut files when ChkNoBoardCut is set)\n"
    "  cut --only RAWLOG     cut into the board cut files only; the view log keeps\n"
    "                        just its banner\n"
    "  cut --once RAWLOG     skip a raw log that was cut before (a second cut of the\n"
    "                        same content is otherwise cut again, with a warning)\n"
    "  index LOG             print the board table and both article tables of LOG as\n"
    "                        tab-separated lines: board k BoardID BoardName Count\n"
    "                        FirstArticle / mail i Position Number WriterID Writer Title /\n"
    "                        bbs i Position BoardID Number WriterID Writer Title ResFrom\n"
    "  unread LOG            print the articles of LOG not read in the viewer yet, as\n"
    "                        index prints them (without the board lines)\n"
    "  show LOG POSITION     print the text of the article whose header line starts at\n"
    "                        byte POSITION (from 1)\n"
    "  sample DIR [--articles N] [--body-scale K] [--force]\n"
    "                        write a complete sample setup with a raw log of N articles\n"
    "                        (default 40) whose bodies are K times the usual length;\n"
    "                        writes nothing if one of its files exists, unless --force\n"
    "                        (which still keeps an existing ID list IDLIST.DAT)\n"
    "  list LOG ENTRY        print the article list rows of board list entry ENTRY\n"
    "                        (0 = mailbox) with the display options of QWD.INI\n"
    "  compose new|res|mail LOG ENTRY ROW [--title TEXT] [--selection TEXT]\n"
    "                        print the block that writing from row ROW (from 0) of\n"
    "                        entry ENTRY hands over; without --title the proposed\n"
    "                        title is accepted\n"
    "  search LOG WORD... [--title|--writer|--id]\n"
    "                        print the articles of LOG that hold every word (compared\n"
    "                        after NFKC normalisation and case folding) as lines\n"
    "                        mail|bbs, its number as index numbers it, its position;\n"
    "                        the options compare the words with that header item only.\n"
    "                        Exit status 1 when nothing matched\n"
    "  search --cut WORD... [--title|--writer|--id]\n"
    "                        the same over every cut file of the network, each line\n"
    "                        led by the cut file's name and a tab; keeps a search\n"
    "                        index in the cut folder up to date (in ~/.cache/qwd\n"
    "                        when that folder cannot be written)\n"
    "  fold [--width W]      fold standard input at W columns (default: fixedlocation)\n"
    "  quote                 quote standard input with referenceletter\n"
    "  --help                show this text\n"
    "  --version             show the version\n";

struct Entry {
    const char* name;
    Command run;
};

const Entry kCommands[] = {
    {"cut", CmdCut},       {"index", CmdIndex},     {"show", CmdShow}, {"sample", CmdSample},
    {"list", CmdList},     {"compose", CmdCompose}, {"fold", CmdFold}, {"quote", CmdQuote},
    {"search", CmdSearch}, {"unread", CmdUnread},
};

}  // namespace
}  // namespace qwd::tool

int main(int argc, char** argv) {
    using namespace qwd::tool;
    if (argc < 2) {
        return UsageError("no command given");
    }
    int first = 1;
    if (std::strcmp(argv[1], "--net") == 0) {
        if (argc < 3) {
            return UsageError("--net needs a net data file");
        }
        SetNetDataFile(argv[2]);
        first = 3;
        if (argc < 4) {
            return UsageError("no command given");
        }
    }
    std::string name = argv[first];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (name == "--version") {
        std::printf("qwdtool %s\n", qwd::ProgramVersion());
        return kOk;
    }
    std::vector<std::string> args(argv + first + 1, argv + argc);
    for (const auto& e : kCommands) {
        if (name == e.name) {
            return e.run(args, argv[0]);
        }
    }
    return UsageError("unknown command '" + name + "'");
}
