// qwdtool: the command-line face of the core, for batch work and scripts.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/version.h"
#include "core/settings/paths.h"
#include "core/text/errno_text.h"
#include "core/text/text_file.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {

// The icon, title and button set are dropped, and standard input is not read for an answer. A
// question therefore never holds up a script: the caller gets `defaultButton` back as if the user
// had pressed it.
Answer StderrFeedback::Message(const std::string& text, Icon, const std::string&, Buttons,
                               Answer defaultButton) {
    PrintMessage(text);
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
    // The error_code overloads report a bad path through `ec` instead of throwing, so a path that
    // cannot be resolved does not end the program here.
    std::error_code ec;
    // weakly_canonical resolves links and ".." for the part of the path that exists and accepts a
    // missing tail. Two spellings of one file, such as "net.dat" and "./x/../net.dat", then
    // compare equal.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
    Settings& s = state.settings;
    for (size_t i = 0; i < s.NetDataCount(); ++i) {
        std::error_code ec2;
        if (std::filesystem::weakly_canonical(state.Path(s.NetDataPath[i]), ec2) == wanted) {
            // Entry numbers count from 1 while the vectors count from 0: a match at i = 2 is entry
            // 3.
            return static_cast<int>(i) + 1;
        }
    }
    // Pattern and path are parallel lists, so both must grow together or the later entries would
    // pair up wrongly. The path is made absolute because the command line means it relative to the
    // current folder.
    s.NetDataPattern.emplace_back();
    s.NetDataPath.push_back(std::filesystem::absolute(path, ec).string());
    // The new entry is the last one, so the count is also its number: after two listed entries it
    // becomes entry 3.
    return static_cast<int>(s.NetDataCount());
}

}  // namespace

// Only remembers the path; nothing is opened or checked until LoadState runs. It must therefore be
// called before the command starts, as RunCommand does.
void SetNetDataFile(const std::string& path) {
    g_netDataFile = path;
}

// The order matters: the program folder is set before the readers run on it, and the --net entry
// is looked up only after they have succeeded, because it is searched for in the settings. A false
// return means the command has no usable state and should end.
bool LoadState(State& state, const char* argv0) {
    const SetupFolder where = FindSetupFolder(CurrentSetupEnvironment(argv0));
    state.programDir = where.folder;
    // A batch run stops where the cut folder holds an interrupted cut that
    // could not be put back whole: its files may hold part of that cut.
    bool cutFolderSound = true;
    if (!RunStartupReaders(state, &cutFolderSound)) {
        // The readers can fail for other reasons too, so the hint about making a setup appears
        // only when QWD.INI is really absent from the chosen folder.
        if (!FileExists(AddPath(where.folder, "QWD.INI"))) {
            ExplainMissingSetup(where);
        }
        return false;
    }
    if (!cutFolderSound) {
        return false;
    }
    // An empty path stands for a run without --net; the network choice is then left as the readers
    // made it.
    if (g_netDataFile.empty()) {
        return true;
    }
    // Both fields get the same number, counted from 1, before UseNetData is called with it. Its
    // result becomes the result of the whole load, so a net data file that cannot be used stops
    // the command.
    state.NetDataFixed = EntryOfNetDataFile(state, g_netDataFile);
    state.settings.NetDataIndex = state.NetDataFixed;
    return UseNetData(state, state.NetDataFixed);
}

// Works byte by byte, which is sound for UTF-8 because the bytes of a multi-byte character are
// never CR or LF. "a\r\nb\rc\n" comes out as "a\nb\nc\n".
void PrintText(const std::string& text) {
    std::string out;
    // Output is never longer than the input, so one reservation is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            // Skips the LF of a CR LF pair, which would otherwise come out as a second line end.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    // Written by length, so a NUL byte inside the text does not cut it short. The result is not
    // tested here: a failed write sets the stream's error flag, which CheckOutput looks at when
    // the command is over.
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintMessage(const std::string& text) {
    // The text is passed as an argument and not as the format, so a percent sign in a file name or
    // title prints as it is.
    std::fprintf(stderr, "qwdtool: %s\n", text.c_str());
}

// Returning the exit code lets a caller report and leave in one statement: return UsageError(...).
int UsageError(const std::string& message) {
    PrintMessage(message + "\nRun 'qwdtool --help' for usage.");
    return kUsage;
}

namespace {

// The first lines of the usage text; each command's own part follows.
const char kHelpHead[] =
    "usage: qwdtool [--net NETDATA] COMMAND [ARGS]\n"
    "       qwdtool COMMAND --help\n"
    "\n"
    "qwdtool reads QWD.INI and the files it names from the program folder, exactly\n"
    "as the program does: $QWD_HOME when set, else the executable's folder when it\n"
    "holds QWD.INI, else $XDG_CONFIG_HOME/qwd (~/.config/qwd). Paths on the\n"
    "command line are taken relative to the current folder; \"--\" ends a command's\n"
    "options. Standard input and output are UTF-8, output with LF line ends;\n"
    "messages go to standard error. Exit status: 0 success, 1 failure (output that\n"
    "could not be written too), 2 usage error.\n"
    "\n"
    "A log is read with the network it belongs to: a view log's banner names the\n"
    "raw log it was cut from, whose name picks the NetDataFile entry by its pattern;\n"
    "any other log belongs to the one network whose logdir or cutlogdir holds it,\n"
    "else to the first entry whose pattern matches its name. --net NETDATA reads\n"
    "every log, and the commands without a log, with that net data file.\n"
    "\n"
    "commands:\n";

// Carries its own indentation, since Help appends it without passing it through Indented.
const char kHelpTail[] =
    "  --help, COMMAND --help\n"
    "      show this text, or the text of one command\n"
    "  --version\n"
    "      show the version\n";

// One row per command serves dispatch, option splitting and both help texts, so a command is added
// or changed in one place.
struct Entry {
    const char* name;
    Command run;
    // Handed to SplitArguments, so an option named in the synopsis must be listed here as well.
    OptionRules options;
    // One line per form of the command, then what it does, one line each.
    std::vector<const char*> synopsis;
    // Has to end with a line feed: Help puts the next command's synopsis straight after it.
    const char* text;
};

// The row order is the order in the full help. RunCommand tests for "--help", "-h", "help" and
// "--version" before it searches this table, so a row with one of those names would never be
// reached.
const Entry kCommands[] = {
    {"cut",
     CmdCut,
     {.flags = {"--only", "--once"}},
     {"cut [--only] [--once] RAWLOG"},
     "cut a raw log into the board cut files and the view log (no board cut\n"
     "files when ChkNoBoardCut is set); with --only into the board cut files\n"
     "only, the view log keeping just its banner. With --once a raw log that was\n"
     "cut before is skipped (a second cut of the same content is otherwise cut\n"
     "again, with a warning). Exit status 1 when the cut was refused or rolled\n"
     "back, or when some board's cut file could not be written\n"},
    {"index",
     CmdIndex,
     {},
     {"index LOG"},
     "print the board table and both article tables of LOG, a tab-separated line\n"
     "each:\n"
     "  board k BoardID BoardName Count FirstArticle\n"
     "  mail i Position Number WriterID Writer Title\n"
     "  bbs i Position BoardID Number WriterID Writer Title ResFrom\n"
     "a tab inside a field is written as a space; fields hold no line breaks\n"},
    {"unread",
     CmdUnread,
     {},
     {"unread LOG"},
     "print the articles of LOG not read in the viewer yet, as index prints\n"
     "them (without the board lines)\n"},
    {"show",
     CmdShow,
     {},
     {"show LOG POSITION"},
     "print the text of the article whose header line starts at byte POSITION\n"
     "(from 1) as the log holds it: tabs as they are, each line end as LF\n"},
    {"sample",
     CmdSample,
     {.flags = {"--force"}, .valued = {"--articles", "--body-scale"}},
     {"sample DIR [--articles N] [--body-scale K] [--force]"},
     "write a complete sample setup with a raw log of N articles (default 40)\n"
     "whose bodies are K times the usual length; writes nothing if one of its\n"
     "files exists, unless --force (which still keeps an existing ID list\n"
     "IDLIST.DAT)\n"},
    {"list",
     CmdList,
     {},
     {"list LOG ENTRY"},
     "print the article list rows of board list entry ENTRY (0 = mailbox) with\n"
     "the display options of QWD.INI: the row's number (from 0), a tab and the\n"
     "row as the list shows it, each tab in it written as the two characters \\t\n"
     "(a backslash as it is); rows hold no line breaks\n"},
    {"compose",
     CmdCompose,
     {.valued = {"--title", "--selection"}},
     {"compose new|res|mail LOG ENTRY ROW [--title TEXT] [--selection TEXT]"},
     "print the block that writing from row ROW (from 0) of entry ENTRY hands\n"
     "over, tabs as they are and each line end as LF; without --title the\n"
     "proposed title is accepted\n"},
    {"fold",
     CmdFold,
     {.valued = {"--width", "--from"}},
     {"fold [--width W] [--from cp932]"},
     "fold standard input at W columns (default: fixedlocation); tabs stay as\n"
     "they are, each line end becomes LF. Input that is not UTF-8 is refused,\n"
     "unless --from cp932 reads it as CP932\n"},
    {"quote",
     CmdQuote,
     {.valued = {"--from"}},
     {"quote [--from cp932]"},
     "quote standard input with referenceletter; tabs stay as they are, each\n"
     "line end becomes LF. Input that is not UTF-8 is refused, unless\n"
     "--from cp932 reads it as CP932\n"},
    {"search",
     CmdSearch,
     {.flags = {"--title", "--writer", "--id", "--cut"}, .dashWords = true},
     {"search LOG WORD... [--title|--writer|--id]", "search --cut WORD... [--title|--writer|--id]"},
     "print the articles of LOG that hold every word (compared after NFKC\n"
     "normalisation and case folding) as lines mail|bbs, its number as index\n"
     "numbers it, its position; the options compare the words with that header\n"
     "item only, and words may start with \"-\". With --cut the same over every\n"
     "cut file of the network, each line led by the cut file's name (as it is)\n"
     "and a tab, keeping a search index in the cut folder up to date (in\n"
     "~/.cache/qwd when that folder cannot be written). Exit status 1 when\n"
     "nothing matched\n"},
};

// Each line of `text` led by `indent`.
std::string Indented(const char* text, const char* indent) {
    std::string out;
    bool lineStart = true;
    for (const char* p = text; *p != '\0'; ++p) {
        // The indent is written only when a further character follows, so the final line feed
        // leaves no stray spaces behind: "a\nb\n" with two spaces becomes "  a\n  b\n".
        if (lineStart) {
            out += indent;
        }
        out.push_back(*p);
        lineStart = *p == '\n';
    }
    return out;
}

// Joins the head, every table row and the tail. Synopsis lines get two spaces and the description
// six, so the command names stand out.
std::string Help() {
    std::string out = kHelpHead;
    for (const Entry& e : kCommands) {
        for (const char* form : e.synopsis) {
            out += std::string("  ") + form + "\n";
        }
        out += Indented(e.text, "      ");
    }
    return out + kHelpTail;
}

std::string CommandHelp(const Entry& e) {
    std::string out;
    for (const char* form : e.synopsis) {
        // `out` is empty only for the first form. Further forms get seven spaces, the width of
        // "usage: ", so both forms of search line up.
        out += std::string(out.empty() ? "usage: " : "       ") + "qwdtool " + form + "\n";
    }
    out += "\n";
    out += Indented(e.text, "  ");
    return out;
}

// Names must match exactly, case included. The pointer leads into the static table and stays valid
// for the whole run; nullptr means an unknown command.
const Entry* FindCommand(const std::string& name) {
    for (const Entry& e : kCommands) {
        if (name == e.name) {
            return &e;
        }
    }
    return nullptr;
}

int RunCommand(int argc, char** argv) {
    if (argc < 2) {
        return UsageError("no command given");
    }
    // Index of the command's name in argv: 1 normally, 3 after "--net FILE". The option is
    // recognised only in front of the command; behind it, it goes to the command's own option
    // rules.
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
        // The help word alone prints everything; with a word after it, as in "help cut", that
        // command's part is printed. Words beyond that are ignored.
        if (argc == first + 1) {
            std::fputs(Help().c_str(), stdout);
            return kOk;
        }
        const Entry* e = FindCommand(argv[first + 1]);
        if (e == nullptr) {
            return UsageError("unknown command '" + std::string(argv[first + 1]) + "'");
        }
        std::fputs(CommandHelp(*e).c_str(), stdout);
        return kOk;
    }
    if (name == "--version") {
        std::printf("qwdtool %s\n", qwd::ProgramVersion());
        return kOk;
    }
    const Entry* e = FindCommand(name);
    if (e == nullptr) {
        return UsageError("unknown command '" + name + "'");
    }
    Arguments args;
    // The range starts behind the command's name and is empty when nothing follows. For "qwdtool
    // --net n.dat show LOG 120", argc is 6 and first is 3, so it holds LOG and 120.
    std::string error = SplitArguments(name, {argv + first + 1, argv + argc}, e->options, args);
    // Tested before the error, so a command line that yields both shows the help and ends with
    // success.
    if (args.help) {
        std::fputs(CommandHelp(*e).c_str(), stdout);
        return kOk;
    }
    if (!error.empty()) {
        return UsageError(error);
    }
    // argv[0] goes along because LoadState needs it to search for the setup folder.
    return e->run(args, argv[0]);
}

// Output that did not reach its file is a failure, whatever the command
// made of it: a script must not take a cut-off table for the whole one.
int CheckOutput(int status) {
    // A large write fails at once and leaves nothing to flush: its errno is
    // then the one the command ended with.
    const int earlier = errno;
    // Cleared so that a value found afterwards comes from the flush.
    errno = 0;
    // The flush reveals trouble with text still buffered, ferror a write that failed earlier; a
    // successful flush alone would miss the latter.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return status;
    }
    const int err = errno != 0 ? errno : earlier;
    PrintMessage("標準出力に書き込めません" + (err != 0 ? "（" + ErrnoText(err) + "）" : ""));
    // Replaces any status the command gave, a usage error included.
    return kFailure;
}

}  // namespace
}  // namespace qwd::tool

int main(int argc, char** argv) {
    using namespace qwd::tool;
    // The command has finished before CheckOutput flushes. Leaving the flush to the normal exit
    // would lose a write error, because the exit status is settled by then.
    return CheckOutput(RunCommand(argc, argv));
}
