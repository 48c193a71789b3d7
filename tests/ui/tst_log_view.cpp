// The viewer window driven through its controls, on a sample setup made by
// qwdtool in a temporary QWD_HOME.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <filesystem>
#include <memory>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/article_rows.h"
#include "core/log/cut_log.h"
#include "core/settings/paths.h"
#include "core/text/text_file.h"
#include "core/writing/compose.h"
#include "helpers/modal.h"
#include "helpers/recording_editor.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/editor/editor_link.h"
#include "ui/platform/fit_label.h"
#include "ui/platform/process.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/units.h"
#include "ui/viewer/log_view.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using FakeEditor = test::RecordingEditor;

// Two mails; FREETALK with a response tree (A, B re A, C, D re A, E re B),
// SOFTWARE and MUSICBOX with one article each; the other boards are empty,
// SYSOPNEW (the last entry) too.
const std::vector<std::string> kLogLines = {
    "CONNECT 9600",
    "■メール 番号:0001 96/01/01 20:00 差出人:SMP10123 ギター弾き",
    "件名:次回の集まり",
    "一行目の本文",
    "二行目の本文",
    "＊＊＊ 以上 ＊＊＊",
    "■メール 番号:0002 96/01/02 20:00 差出人:SMP10456 花子",
    "件名:",
    "お返事です",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000010 96/01/01 20:03",
    "発言者:SMP00001 太郎",
    "題名:A",
    "本文A",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000011 96/01/01 20:04 返信:000010",
    "発言者:SMP00002 次郎",
    "題名:B",
    "本文B",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000012 96/01/01 20:05",
    "発言者:SMP00003 三郎",
    "題名:C",
    "本文C",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000013 96/01/01 20:06 返信:000010",
    "発言者:SMP00004 四郎",
    "題名:D",
    "本文D",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000014 96/01/01 20:07 返信:000011",
    "発言者:SMP00005 五郎",
    "題名:E",
    "本文E",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:SOFTWARE 番号:000020 96/01/01 20:08",
    "発言者:SMP00006 六郎",
    "題名:ソフト",
    "本文S",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:MUSICBOX 番号:000030 96/01/01 20:09",
    "発言者:SMP00007 七郎",
    "題名:音楽",
    "本文M",
    "＊＊＊ 以上 ＊＊＊",
};
// Two mails, five articles in FREETALK and one each in SOFTWARE and MUSICBOX. This is the number
// in brackets in the counter, which counts the whole log and not the selected board.
constexpr int kArticles = 9;

// The sample setup, loaded as the program loads it, with the viewer on it.
struct Setup {
    // With load false the files are written but not read, so that startupFailures can remove or
    // replace one of them before it calls Load itself.
    explicit Setup(bool load = true) {
        state.programDir = test::SampleHome(dir.str());
        if (state.programDir.empty()) {
            qFatal("the sample setup was not written");
        }
        // The log is stored as Shift_JIS with CR LF line ends, while the literals in this source
        // are converted on the way. Comparisons with files written by the program need the same
        // conversion.
        raw = dir.Write("log/TEST.LOG", test::Sjis(test::CrLfLines(kLogLines)));
        if (load) {
            Load();
        }
    }
    // The readers must succeed before a view is built, because the view shows what they put into
    // the state. On failure view stays null and the other helpers must not be used.
    bool Load() {
        if (!RunStartupReaders(state)) {
            return false;
        }
        view = std::make_unique<LogView>(state, services, &editor);
        // The settings are applied before the board list is filled. Tests that change a setting
        // after the Setup is built depend on a later call, such as Activate, ApplySettings or
        // SelectBoard, to make it visible.
        view->ApplyReadSettings();
        view->FillBoardList();
        return true;
    }
    // The variable belongs to the process. Without this the next test would start with a home
    // folder that has already been deleted.
    ~Setup() { qunsetenv("QWD_HOME"); }

    template <typename T>
    T* Find(const char* name) const {
        // A missing child ends the run at once with its name, so callers can use the result
        // without checking for null.
        T* w = view->findChild<T*>(QString::fromLatin1(name));
        if (!w) {
            qFatal("no child %s", name);
        }
        return w;
    }
    QPlainTextEdit* LogText() const { return Find<QPlainTextEdit>("LogText"); }
    QAbstractItemView* ArticleList() const { return Find<QAbstractItemView>("ArticleList"); }
    QString Counter() const { return Find<QLabel>("Counter")->text(); }
    // Reads through the model, so it works for whichever item view class the list is made of.
    QString RowText(int row) const {
        QAbstractItemModel* m = ArticleList()->model();
        return m->data(m->index(row, 0)).toString();
    }
    // Q turns the program's std::string into a QString for comparisons, and S goes the other way.
    // The setting may hold a bare name, so it passes through state.Path first.
    QString ViewLog() const { return Q(state.Path(state.net.viewlogfile)); }
    QString NetPath(const std::string& v) const { return Q(state.Path(v)); }
    // Opens the raw log itself, without cutting it. LogFileName is then the raw path and not the
    // view log's.
    void Open() {
        if (!view->OpenLog(Q(raw))) {
            qFatal("OpenLog failed");
        }
    }
    // Many tests leave the window hidden. Those that depend on laid-out geometry, on page size or
    // on window activation have to show it and wait.
    void Show() {
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
    }
    // Collects the texts of the message boxes in the order they were asked, so that a whole
    // exchange can be compared at once. An empty result means that no box came up.
    std::vector<std::string> Asked() const {
        std::vector<std::string> texts;
        for (const auto& a : feedback.asked) {
            texts.push_back(a.text);
        }
        return texts;
    }

    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    FakeEditor editor;
    // Declared after the state, the services and the editor that it is constructed with, so it is
    // destroyed before them.
    std::unique_ptr<LogView> view;
    std::string raw;
};

// Answers the next file picker with `path` (empty: Cancel).
void AnswerFiler(const QString& path) {
    // Like the helpers below, this must be called before the command that opens the dialog, since
    // the command blocks until the dialog ends. The path is copied into the handler.
    test::WhenModal([path](QWidget* dialog) {
        if (path.isEmpty()) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
            return;
        }
        dialog->findChild<QLineEdit*>("SFN")->setText(path);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
}

// Answers the next title prompt with `title`, or cancels it.
void AnswerTitle(const QString& title, bool cancel = false, QString* seenTitle = nullptr) {
    // The pointer seenTitle is copied, not the string behind it, so the caller's string must still
    // exist when the dialog opens.
    test::WhenModal([=](QWidget* dialog) {
        // Recorded before the cancel branch, so that a cancelled prompt is identified too.
        // letterKeys relies on this.
        if (seenTitle) {
            *seenTitle = dialog->objectName() + "|" + dialog->windowTitle();
        }
        if (cancel) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
            return;
        }
        dialog->findChild<QLineEdit*>("Answer")->setText(title);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
}

// Chooses entry `entry` (0-based) in the next board selection, or Esc.
void AnswerBoard(int entry) {
    test::WhenModal([entry](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("BoardList");
        // A negative entry stands for Esc. Entry 0 is the mailbox, so the boards begin at 1, as in
        // SelectBoard.
        if (entry < 0) {
            QTest::keyClick(list, Qt::Key_Escape);
            return;
        }
        list->setCurrentRow(entry);
        QTest::keyClick(list, Qt::Key_Return);
    });
}

}  // namespace

// Each slot builds a fresh Setup and drives the viewer by its methods, its actions or simulated
// input. The results are read back from the widgets, the shared State, the written files and the
// recording editor. Slots ending in _data supply the rows for the slot of the same name.
class TestLogView : public QObject {
    Q_OBJECT

  private slots:
    void startupFailures_data();
    void startupFailures();
    void openingLogTellsEditorItsNetwork();
    void controlsAndMenus();
    void commandLineArgument_data();
    void commandLineArgument();
    void layoutRules();
    void openAndCounter();
    void counterFitsSevenDigitCounts();
    void navigationWithBoardSkip();
    void navigationWithoutSkip();
    void treeDisplay();
    void enterSpaceKeys_data();
    void enterSpaceKeys();
    void sideKeys_data();
    void sideKeys();
    void listKeys_data();
    void listKeys();
    void letterKeys_data();
    void letterKeys();
    void shortcutsReachTheWindow();
    void ctrlTab();
    void boardSelectionDialog();
    void openCommands();
    void autoCutWhileAnotherCutRuns();
    void cutOnlyKeepsOption();
    void boardCutLog();
    void copyCommands();
    void appendSelection_data();
    void appendSelection();
    void externalCommands_data();
    void externalCommands();
    void writingCommands_data();
    void writingCommands();
    void writingCancelled();
    void applySettings();
    void settingsDialog();
    void normalGeometryOfAMaximisedWindow();
    void ending();
};

void TestLogView::startupFailures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("content");  // empty: the file is removed
    QTest::addColumn<QString>("message");  // "@" stands for the file's full path

    QTest::addRow("no QWD.INI") << "QWD.INI"
                                << ""
                                << "@がありません";
    // Here QWD.INI exists but names no net data. The message is the same as for a missing net data
    // file, the last row.
    QTest::addRow("no net data entry") << "QWD.INI"
                                       << "[QWD.INI]\r\nVLeft=0\r\n"
                                       << "ネットデータが存在しません";
    QTest::addRow("no net data file") << "SAMPLE.NET"
                                      << ""
                                      << "ネットデータが存在しません";
}

void TestLogView::startupFailures() {
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(QString, message);
    // Nothing is read yet, so the damage below is in place before the startup readers run.
    Setup s(false);
    const std::string path = AddPath(s.dir.str(), S(file));
    if (content.isEmpty()) {
        fs::remove(path);
    } else {
        s.dir.Write(S(file), S(content));
    }
    // The error box takes an answer during Load, so it is queued first.
    s.feedback.QueueAnswer(Answer::Ok);
    QVERIFY(!s.Load());  // the program ends; the viewer is never shown
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    // The placeholder is replaced by the path of this run's temporary folder, which the data rows
    // cannot know.
    QCOMPARE(Q(s.feedback.asked[0].text), QString(message).replace("@", Q(path)));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Stop);
}

void TestLogView::controlsAndMenus() {
    Setup s;
    QCOMPARE(s.view->objectName(), QString("LogView"));
    QCOMPARE(s.view->windowTitle(), QString("オフ書きツール ＱＷＤ"));
    // Pairs an object name with the caption it must show. The captions are UTF-8 literals and are
    // converted when compared.
    struct Caption {
        const char* name;
        const char* text;
    };
    for (const Caption& c : {Caption{"cmdBoardMove", "ボード名:"}, Caption{"Label2", "記事数:"},
                             Caption{"Counter", "ありません"}}) {
        QCOMPARE(s.Find<QLabel>(c.name)->text(), QString::fromUtf8(c.text));
    }
    for (const char* name : {"BoardBar", "Line1", "Line2", "Line3", "Line4", "ToolBar"}) {
        QVERIFY(s.Find<QWidget>(name));
    }
    QCOMPARE(s.LogText()->toPlainText(), QString("記事がありません"));
    QCOMPARE(s.Find<QComboBox>("BoardList")->itemText(0), QString("メールボックス"));
    // The mailbox plus seven boards. The list comes from the network's settings and is complete
    // before any log is open.
    QCOMPARE(s.Find<QComboBox>("BoardList")->count(), 8);

    const Caption buttons[] = {{"cmdPreviousBoard", "前ボード"}, {"cmdPreviousArticle", "前記事"},
                               {"cmdNextArticle", "次記事"},     {"cmdNextBoard", "次ボード"},
                               {"cmdBoardEdit", "新規書込"},     {"cmdBoardRes", "レス書込"},
                               {"cmdMailEdit", "ﾒｰﾙ作成"},       {"cmdIDList", "IDﾘｽﾄ"}};
    // Starts below any valid position, so that a first button at x 0 passes the check as well.
    int left = -1;
    for (const Caption& b : buttons) {
        auto* button = s.Find<QPushButton>(b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.text));
        QVERIFY(button->x() > left);  // left to right as F1..F8
        left = button->x();
        // A twip is 1/1440 inch. At 96 dpi, where a pixel is 15 twips, 1035 by 315 comes to 69 by
        // 21 pixels.
        QCOMPARE(button->size(), TwipsSize(1035, 315));
    }

    // One expected menu entry. An empty caption marks a separator, and an empty shortcut means
    // that the action must have none.
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // The order of the rows is the expected order inside each menu. Rows of one menu have to stay
    // together, because the position count below restarts whenever the menu name changes.
    const Item items[] = {
        {"mnuFile", "mnuOpenViewLogFile", "ﾋﾞｭｰﾛｸﾞを開く(&V)", "Ctrl+V"},
        {"mnuFile", "mnuAutoCutOpen", "ﾋﾞｭｰﾛｸﾞ作成後開く(&A)...", ""},
        {"mnuFile", "mnuOpenLogFile", "開く(&O)...", "Ctrl+O"},
        {"mnuFile", "mnuCutting", "カット処理のみ(&C)...", ""},
        {"mnuFile", "mnuOpenBoardCutLog", "カットログを開く(&L)...", "Ctrl+L"},
        {"mnuFile", "mnuFileSep", "", ""},
        {"mnuFile", "mnuExit", "終了(&X)", ""},
        {"mnuEdit", "mnuClipCopy", "コピー(&C)", "Ctrl+C"},
        {"mnuEdit", "mnuClipCopyAll", "全文コピー(&A)", "Ctrl+A"},
        {"mnuEdit", "mnuEditSep", "", ""},
        {"mnuEdit", "mnuFileAppendCut", "ﾌｧｲﾙへの切りだし(&F)", ""},
        {"mnuMove", "mnuNextArticle", "次の記事(&N)", "F3"},
        {"mnuMove", "mnuPreviousArticle", "前の記事(&P)", "F2"},
        {"mnuMove", "mnuNextBoard", "次のボード(&>)", "F4"},
        {"mnuMove", "mnuPreviousBoard", "前のボード(&<)", "F1"},
        {"mnuMove", "mnuMovesep", "", ""},
        {"mnuMove", "mnuBoardMove", "ボード指定(&B)", "F9"},
        {"mnuOffWrite", "mnuBoardEdit", "新規書込み(&W)", "F5"},
        {"mnuOffWrite", "mnuBoardRes", "レス書込み(&P)", "F6"},
        {"mnuOffWrite", "mnuMailEdit", "メール作成(&M)", "F7"},
        {"mnuOffWrite", "mnuOffEditSep", "", ""},
        {"mnuOffWrite", "mnuShowIDList", "ＩＤリスト(&I)", "F8"},
        {"mnuCommand", "mnuOutSideCommand_1", "&1)外部ｺﾏﾝﾄﾞ1", ""},
        {"mnuCommand", "mnuOutSideCommand_2", "&2)外部ｺﾏﾝﾄﾞ2", ""},
        {"mnuCommand", "mnuOutSideCommand_3", "&3)外部ｺﾏﾝﾄﾞ3", ""},
        {"mnuCommand", "mnuOutSideCommand_4", "&4)外部ｺﾏﾝﾄﾞ4", ""},
        {"mnuOption", "mnuOptionSet", "設定ダイアログ(&D)...", ""},
        {"mnuOption", "mnuNetDataReload", "ﾈｯﾄﾃﾞｰﾀ再読み込み(&N)...", ""},
        {"mnuHelp", "mnuHelpContents", "目次(&C)", ""},
        {"mnuHelp", "mnuHelpSep", "", ""},
        {"mnuHelp", "mnuAbout", "ｳﾞｧｰｼﾞｮﾝ情報(&A)...", ""},
        {"mnuSearch", "mnuFind", "検索(&F)...", "Ctrl+F"},
    };
    const QStringList menuCaptions = {"ﾌｧｲﾙ(&F)",  "編集(&E)", "移動(&M)", "オフ書き(&W)",
                                      "ｺﾏﾝﾄﾞ(&C)", "設定(&O)", "ﾍﾙﾌﾟ(&H)", "検索(&S)"};
    QStringList seenMenus;
    // Read from the menu bar itself, so the order of the menus is checked as well as their
    // captions.
    for (QAction* a : s.view->menuBar()->actions()) {
        seenMenus << a->text();
    }
    QCOMPARE(seenMenus, menuCaptions);
    QString menuName;
    int position = 0;
    for (const Item& item : items) {
        auto* menu = s.Find<QMenu>(item.menu);
        // A new menu name starts again at its first action. For example mnuExit is position 6 of
        // mnuFile, and mnuClipCopy after it is position 0 of mnuEdit.
        if (menuName != item.menu) {
            menuName = item.menu;
            position = 0;
        }
        // value() returns null past the end, so a missing entry is reported by name in the next
        // check instead of failing on an index.
        QAction* a = menu->actions().value(position++);
        QVERIFY2(a, item.name);
        QCOMPARE(a->objectName(), QString(item.name));
        QCOMPARE(a->isSeparator(), QString(item.caption).isEmpty());
        if (!a->isSeparator()) {
            QCOMPARE(a->text(), QString::fromUtf8(item.caption));
            // An empty string gives an empty key sequence, which equals the shortcut of an action
            // without one.
            QCOMPARE(a->shortcut(), QKeySequence(QString(item.shortcut)));
        }
        QVERIFY(a->isEnabled());  // every item works, net data reloading too
    }
    // No log yet: list and toolbar are off, the menus stay on.
    s.view->Activate();
    QVERIFY(!s.Find<QWidget>("ToolBar")->isEnabled());
    QVERIFY(!s.ArticleList()->isEnabled());
    QVERIFY(s.Find<QMenu>("mnuFile")->isEnabled());
    // The later tests that count how often the editor was shown build on this: each activation
    // here adds one, and tests that skip Activate start from zero.
    QCOMPARE(s.editor.shown, 1);  // the built-in editor opens beside the viewer
}

void TestLogView::commandLineArgument_data() {
    QTest::addColumn<QString>("argument");   // @view, @raw, @up: the files of the setup
    QTest::addColumn<int>("answer");         // to the cutting question: 0 none, 1 Yes, 2 No
    QTest::addColumn<QString>("openedLog");  // LogFileName afterwards; empty: nothing opened
    QTest::addColumn<int>("editorLoads");

    // The argument differs from the configured name in letter case alone. It must count as the
    // view log, and LogFileName then holds the configured spelling rather than the argument's.
    QTest::addRow("view log in lower case") << "@view-lower" << 0 << "@view" << 0;
    QTest::addRow("view log in upper case") << "@view-upper" << 0 << "@view" << 0;
    // Yes makes the view log and opens that; No opens the file that was named. So one argument
    // leads to two different log names.
    QTest::addRow("other file, Yes cuts") << "@raw" << 1 << "@view" << 0;
    QTest::addRow("other file, No opens it") << "@raw" << 2 << "@raw" << 0;
    // The upload file is text to edit, not a log: it goes to the editor and no log is opened.
    QTest::addRow("upload file") << "@up-lower" << 0 << "" << 1;
}

void TestLogView::commandLineArgument() {
    QFETCH(QString, argument);
    QFETCH(int, answer);
    QFETCH(QString, openedLog);
    QFETCH(int, editorLoads);
    Setup s;
    // Make the view log first (a cut of the test log), so that it exists.
    QVERIFY(CutLog(s.state, s.raw, true));
    const QString view = s.ViewLog();
    // Takes the name from the loaded network, so the test holds for whatever the sample setup
    // calls its upload file.
    const QString up = s.NetPath(s.state.net.upfilename);
    // Changes the case of the file name alone. The folder keeps its spelling, since the temporary
    // path would not be found in another case on a case-sensitive file system.
    auto withName = [](const QString& path, bool upper) {
        const QFileInfo info(path);
        return info.path() + "/" + (upper ? info.fileName().toUpper() : info.fileName().toLower());
    };
    // Turns the placeholders of the data rows into paths of this Setup. openedLog uses the same
    // map, so expected and given names come from one source.
    const QMap<QString, QString> files = {
        {"@view", view},
        {"@raw", Q(s.raw)},
        {"@view-lower", withName(view, false)},
        {"@view-upper", withName(view, true)},
        {"@up-lower", withName(up, false)},
    };
    // Queued before the two calls below, because the cutting question comes up inside them.
    if (answer != 0) {
        s.feedback.QueueAnswer(answer == 1 ? Answer::Yes : Answer::No);
    }
    s.view->SetArgument(files.value(argument));
    s.view->Activate();

    if (answer != 0) {
        QCOMPARE(s.feedback.asked.size(), size_t(1));
        QCOMPARE(Q(s.feedback.asked[0].text), Q(s.raw) + "からﾋﾞｭｰﾛｸﾞ作成しますか？");
        QCOMPARE(s.feedback.asked[0].buttons, Buttons::YesNo);
        QCOMPARE(s.feedback.asked[0].icon, Icon::Question);
    } else {
        // Without a question no other box may appear either; the whole list of texts has to be
        // empty.
        QCOMPARE(s.Asked(), std::vector<std::string>{});
    }
    if (openedLog.isEmpty()) {
        QVERIFY(!s.state.LogOpened);
    } else {
        QVERIFY(s.state.LogOpened);
        QCOMPARE(Q(s.state.LogFileName), files.value(openedLog));
        // The sample has two mails, so two rows show that the log was read and the first entry
        // selected.
        QCOMPARE(s.view->RowCount(), size_t(2));  // the mailbox is listed
    }
    QCOMPARE(static_cast<int>(s.editor.loaded.size()), editorLoads);
    if (editorLoads) {
        // The editor gets the configured spelling, although the argument was in lower case.
        // Otherwise a second file could arise on a case-sensitive file system.
        QCOMPARE(Q(s.editor.loaded[0].first), up);
        QCOMPARE(s.editor.loaded[0].second, TextKind::Board);
    }
    // The activation shows the editor once, and loading the upload file into it shows it once
    // more.
    QCOMPARE(s.editor.shown, editorLoads + 1);
}

void TestLogView::layoutRules() {
    Setup s;
    s.Show();
    s.view->Activate();
    QWidget* client = s.view->centralWidget();
    QAbstractItemView* list = s.ArticleList();
    QPlainTextEdit* text = s.LogText();
    QWidget* toolBar = s.Find<QWidget>("ToolBar");
    // The list height is counted in lines of the window's own font, so that font has to be
    // measured here and not the list's.
    const int lineHeight = QFontMetrics(s.view->font()).height();

    // The list shows ArticleListRows lines of the text font.
    QCOMPARE(list->y(), s.Find<QWidget>("BoardBar")->height());
    // The sample setup asks for ten rows. The extra 30 twips are 2 pixels at 96 dpi.
    QCOMPARE(list->height(), 10 * lineHeight + TwipsToPx(30));
    QCOMPARE(list->width(), client->width());
    QCOMPARE(text->y(), list->y() + list->height());
    // The text gets what is left of the client area after the board bar, the list and the toolbar,
    // so the four parts fill it without a gap.
    QCOMPARE(text->height(), client->height() - list->y() - list->height() - toolBar->height());
    QCOMPARE(toolBar->y() + toolBar->height(), client->height());

    // A changed row count takes effect at the next activation.
    s.state.settings.ArticleListRows = 3;
    s.view->Activate();
    QCOMPARE(list->height(), 3 * lineHeight + TwipsToPx(30));

    // Room for the list but less than a toolbar below it: no negative height.
    const int chrome = s.view->height() - client->height();
    s.view->resize(s.view->width(), chrome + text->y() + toolBar->height() / 2);
    // A window system may carry out the resize later, so the height is polled before the layout is
    // judged.
    QTRY_COMPARE(client->height(), text->y() + toolBar->height() / 2);
    // Plain subtraction would give minus half a toolbar here. The height is held at zero instead.
    QCOMPARE(text->height(), 0);

    // Too short: the outer height becomes twice the top of the text.
    s.view->resize(s.view->width(), chrome + text->y() / 2);
    // This is the frame's height, title bar included, while the resize above set the height
    // without the frame. The expected value depends on the top of the text alone, not on the size
    // asked for.
    QTRY_COMPARE(s.view->frameGeometry().height(), 2 * text->y());
    // The text takes what lies between the list and the toolbar of the new height.
    QCOMPARE(text->height(), s.view->height() - chrome - text->y() - toolBar->height());
}

void TestLogView::counterFitsSevenDigitCounts() {
    // The counter's box keeps its size; a long count is drawn smaller, whole.
    Setup s;
    // The label needs its laid-out size before the box is taken as the reference.
    s.Show();
    auto* counter = s.Find<QLabel>("Counter");
    const QRect box = counter->geometry();
    // Longer than the other samples by the unread count, so it is the one that overruns the box
    // even at the smallest size.
    const QString longest = QStringLiteral("1/1000000 (1000000) 未読1000000");
    for (const QString& text : {QStringLiteral("1/1000000 (1000000)"), QStringLiteral("ありません"),
                                QStringLiteral("12/345 (67890)"), longest}) {
        counter->setText(text);
        const QImage image = counter->grab().toImage();
        // The corner pixel is taken as the background; every pixel of another colour counts as
        // ink.
        const QRgb background = image.pixel(0, 0);
        // The extremes start crossed over, left at the width and right at -1. An image without ink
        // leaves right at -1, and the first check below catches it.
        int left = image.width();
        int right = -1;
        // Scans the whole image for the leftmost and rightmost ink. A glyph cut off at a side
        // would reach column 0 or the last column.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY2(right >= 0, qPrintable(text));
        // Ink on neither edge: nothing was cut off.
        QVERIFY2(left > 0 && right < image.width() - 1,
                 qPrintable(QStringLiteral("%1: %2..%3 of %4")
                                .arg(text)
                                .arg(left)
                                .arg(right)
                                .arg(image.width())));
        QCOMPARE(counter->geometry(), box);
        // text() keeps the full string even when less is drawn. Code that reads the counter back
        // does not see the shortening.
        QCOMPARE(counter->text(), text);
        // Only what does not fit even small is cut, with "…".
        auto* fit = qobject_cast<FitLabel*>(counter);
        // ShownText exists in FitLabel alone, so the counter must really be one for the checks
        // below to mean anything.
        QVERIFY(fit);
        if (text == longest) {
            QVERIFY(fit->ShownText().endsWith(QChar(0x2026)));
        } else {
            QCOMPARE(fit->ShownText(), text);
        }
    }
}

void TestLogView::openAndCounter() {
    Setup s;
    s.view->Activate();
    QCOMPARE(s.Counter(), QString("ありません"));
    // Activation may beep too, so the beep of opening is counted from here.
    const int beeps = s.feedback.beeps;
    s.Open();
    QCOMPARE(s.feedback.beeps, beeps + 1);
    QVERIFY(s.state.LogOpened);
    QVERIFY(s.Find<QWidget>("ToolBar")->isEnabled());
    QVERIFY(s.ArticleList()->isEnabled());
    QCOMPARE(s.view->SelectedBoard(), 0);
    // Row, rows in the selected entry and articles in the whole log: 1/2 (9) for the first of two
    // mails.
    QCOMPARE(s.Counter(), QString("1/2 (%1)").arg(kArticles));
    QVERIFY(s.LogText()->toPlainText().startsWith("■メール 番号:0001"));
    // The row text has to be what the core makes from the same settings and article; the list adds
    // nothing of its own.
    QCOMPARE(s.RowText(0), Q(MailRowText(s.state.settings, s.state.log.MailArticles[0])));

    s.view->NextArticle();
    QCOMPARE(s.Counter(), QString("2/2 (%1)").arg(kArticles));
    QVERIFY(s.LogText()->toPlainText().startsWith("■メール 番号:0002"));

    s.view->SelectBoard(2);  // PCHARDWR: empty
    // An empty board counts from zero, while the number in brackets stays that of the whole log.
    QCOMPARE(s.Counter(), QString("0/0 (%1)").arg(kArticles));
    QCOMPARE(s.LogText()->toPlainText(), QString("記事がありません"));
    QVERIFY(!s.ArticleList()->isEnabled());

    // A log that cannot be opened: its message, an empty mailbox, still opened before.
    s.feedback.QueueAnswer(Answer::Ok);
    QVERIFY(!s.view->OpenLog(Q(s.dir.str() + "/log/NONE.LOG")));
    QVERIFY(s.state.LogOpened);
    // The name changes even though the file is missing, so LogOpened and LogFileName do not prove
    // that articles were read.
    QCOMPARE(Q(s.state.LogFileName), Q(s.dir.str() + "/log/NONE.LOG"));
    QCOMPARE(s.view->SelectedBoard(), 0);
    QCOMPARE(s.view->RowCount(), size_t(0));
    QCOMPARE(s.LogText()->toPlainText(), QString("記事がありません"));
}

void TestLogView::openingLogTellsEditorItsNetwork() {
    // The editor hears of the network once the log's own has been read, so
    // that its texts of another network go to their own files first.
    Setup s;
    // Lets the recording editor look at the network's data at the moment it is told. A value read
    // after Open could not show the order.
    s.editor.net = &s.state.net;
    // A marker in place of the upload file name. Seeing it in the record would mean that the
    // editor was told before the network was read again.
    s.state.net.upfilename = "stale";
    s.Open();
    // Told exactly once per opened log; a second notice would make the editor deal with its texts
    // twice.
    QCOMPARE(s.editor.networksSeen.size(), size_t(1));
    QVERIFY(s.editor.networksSeen[0] != "stale");
    QCOMPARE(s.editor.networksSeen[0], s.state.net.upfilename);
}

void TestLogView::navigationWithBoardSkip() {
    Setup s;
    s.state.settings.ChkBoardSkip = true;
    s.Open();
    // One move and the position it must lead to. The row is -1 when the selected entry has no
    // articles.
    struct Step {
        void (LogView::*move)();
        int board;
        long row;
    };
    // Through every article and board to the end, and back.
    const Step steps[] = {
        {&LogView::PreviousArticle, 0, 1},  // first row of the mailbox: its last row
        {&LogView::NextArticle, 1, 0},      // on to FREETALK
        {&LogView::NextBoard, 3, 0},        // PCHARDWR is empty: SOFTWARE
        {&LogView::NextBoard, 6, 0},        // HOBBYCLB, TRAVEL01 empty: MUSICBOX
        {&LogView::NextArticle, 7, -1},     // the empty last entry stays selected
        {&LogView::NextArticle, 7, -1},     // nothing after the last entry
        {&LogView::NextBoard, 7, -1},
        {&LogView::PreviousArticle, 6, 0},  // back to MUSICBOX's last row
        {&LogView::PreviousArticle, 3, 0},
        {&LogView::PreviousArticle, 1, 4},  // FREETALK's last row
        {&LogView::PreviousBoard, 0, 0},
        {&LogView::PreviousBoard, 0, 0},  // nothing before the mailbox
    };
    // Each step starts where the one before ended, so the steps cannot be reordered or removed
    // singly without working out the later positions again.
    for (const Step& step : steps) {
        (s.view.get()->*step.move)();
        QCOMPARE(s.view->SelectedBoard(), step.board);
        QCOMPARE(s.view->SelectedRow(), step.row);
    }
}

void TestLogView::navigationWithoutSkip() {
    Setup s;
    s.state.settings.ChkBoardSkip = false;
    s.Open();
    // FREETALK is entry 1, followed by the empty PCHARDWR as entry 2. With skipping off, the next
    // board is that empty one.
    s.view->SelectBoard(1);
    s.view->NextBoard();
    QCOMPARE(s.view->SelectedBoard(), 2);
    QCOMPARE(s.view->RowCount(), size_t(0));
    s.view->PreviousArticle();  // empty board: back to FREETALK's last row
    QCOMPARE(s.view->SelectedBoard(), 1);
    // Going back by article lands on the last of FREETALK's five rows. The suffix matches the long
    // that SelectedRow returns, since QCOMPARE wants equal types.
    QCOMPARE(s.view->SelectedRow(), 4L);
    // The toolbar runs the same operations.
    QTest::mouseClick(s.Find<QPushButton>("cmdNextArticle"), Qt::LeftButton);
    QCOMPARE(s.view->SelectedBoard(), 2);
    QTest::mouseClick(s.Find<QPushButton>("cmdPreviousBoard"), Qt::LeftButton);
    QCOMPARE(s.view->SelectedBoard(), 1);
    // Going back by board lands on the first row, unlike PreviousArticle above, which reached the
    // same board at row 4.
    QCOMPARE(s.view->SelectedRow(), 0L);
}

void TestLogView::treeDisplay() {
    Setup s;
    // Set before the board is selected, because the rows are built at selection time.
    s.state.settings.ChkTreeView = true;
    s.state.settings.TreeViewLoc = 0;
    s.Open();
    s.view->SelectBoard(1);
    QStringList rows;
    for (int i = 0; i < static_cast<int>(s.view->RowCount()); ++i) {
        rows << s.RowText(i);
    }
    // The core builds the same list from the same settings, so this comparison shows that the view
    // passes it on unchanged.
    const RowList expected = BoardRowList(s.state.settings, s.state.log, 1);
    QCOMPARE(rows.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(rows[static_cast<int>(i)], Q(RowText(s.state.log, expected, i)));
    }
    // A, B (depth 1), E (depth 2), D (depth 1), C.
    const QStringList ends = {"\tA", "\t　B", "\t　　E", "\t　D", "\tC"};
    for (int i = 0; i < ends.size(); ++i) {
        QVERIFY2(rows[i].endsWith(ends[i]), qPrintable(rows[i]));
    }
    // The third row shows E's text.
    s.view->SelectRow(2);
    // In the log E is the fifth article, but it stands in the third row. The row therefore has to
    // be mapped to its article and not used as an index into the log.
    QVERIFY(s.LogText()->toPlainText().contains("本文E"));
    QCOMPARE(s.Counter(), QString("3/5 (%1)").arg(kArticles));
    // The setting takes effect at the next board selection.
    s.state.settings.ChkTreeView = false;
    // Another entry is selected in between, so that selecting FREETALK again is a real change of
    // board.
    s.view->SelectBoard(0);
    s.view->SelectBoard(1);
    // Without the tree the rows follow the log, so the third is C again.
    QVERIFY(s.RowText(2).endsWith("\tC"));
}

// Keys and modifiers are stored as int and cast back in the test, which keeps the columns to types
// that Qt Test can carry without registration.
void TestLogView::enterSpaceKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("row");
    // Enter steps by article and Space by board, Shift reverses the direction and Ctrl swaps the
    // two. So Ctrl+Enter goes to the next filled board, SOFTWARE at 3, and Ctrl+Space to the next
    // article, row 3.
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // From FREETALK's third row, with board skip on.
    QTest::addRow("Enter") << int(Qt::Key_Return) << 0 << 1 << 3;
    QTest::addRow("Shift+Enter") << int(Qt::Key_Return) << shift << 1 << 1;
    QTest::addRow("Ctrl+Enter") << int(Qt::Key_Return) << ctrl << 3 << 0;
    QTest::addRow("Ctrl+Shift+Enter") << int(Qt::Key_Return) << (ctrl | shift) << 0 << 0;
    QTest::addRow("Space") << int(Qt::Key_Space) << 0 << 3 << 0;
    QTest::addRow("Shift+Space") << int(Qt::Key_Space) << shift << 0 << 0;
    QTest::addRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << 1 << 3;
    QTest::addRow("Ctrl+Shift+Space") << int(Qt::Key_Space) << (ctrl | shift) << 1 << 1;
    // With Alt held, alone or with Ctrl, the position stays at board 1, row 2.
    QTest::addRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << 1 << 2;
    QTest::addRow("Ctrl+Alt+Space")
        << int(Qt::Key_Space) << int(Qt::AltModifier | Qt::ControlModifier) << 1 << 2;
    // The keypad key has its own code and carries a modifier of its own; neither may stop it from
    // acting as Enter.
    QTest::addRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << 3;
}

void TestLogView::enterSpaceKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, board);
    QFETCH(int, row);
    Setup s;
    s.state.settings.ChkBoardSkip = true;
    s.Open();
    s.view->SelectBoard(1);
    // The third of five rows has neighbours on both sides, so a step in either direction stays on
    // the board and is told apart from a board move.
    s.view->SelectRow(2);
    const QString before = s.LogText()->toPlainText();
    s.LogText()->setFocus();
    QTest::keyClick(s.LogText(), static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(s.view->SelectedBoard(), board);
    QCOMPARE(s.view->SelectedRow(), long(row));
    // The rows that expect no movement also check the text, since an ignored key could still have
    // been typed into it.
    if (board == 1 && row == 2) {
        QCOMPARE(s.LogText()->toPlainText(), before);  // the character went nowhere
    }
}

// With work 0 the plain side keys move by board and with work 1 by article; Shift chooses the
// other kind. Lock switches the keys on, so without it the position stays.
void TestLogView::sideKeys_data() {
    QTest::addColumn<bool>("lock");
    QTest::addColumn<int>("work");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("row");
    const int left = Qt::Key_Left, right = Qt::Key_Right, shift = Qt::ShiftModifier;
    // From FREETALK's third row, with board skip on.
    QTest::addRow("off") << false << 0 << right << 0 << 1 << 2;
    QTest::addRow("boards: Left") << true << 0 << left << 0 << 0 << 0;
    QTest::addRow("boards: Shift+Left") << true << 0 << left << shift << 1 << 1;
    QTest::addRow("boards: Right") << true << 0 << right << 0 << 3 << 0;
    QTest::addRow("boards: Shift+Right") << true << 0 << right << shift << 1 << 3;
    // Ctrl has no effect of its own here: the result is that of plain Right.
    QTest::addRow("boards: Ctrl+Right") << true << 0 << right << int(Qt::ControlModifier) << 3 << 0;
    QTest::addRow("articles: Left") << true << 1 << left << 0 << 1 << 1;
    QTest::addRow("articles: Shift+Left") << true << 1 << left << shift << 0 << 0;
    QTest::addRow("articles: Right") << true << 1 << right << 0 << 1 << 3;
    QTest::addRow("articles: Shift+Right") << true << 1 << right << shift << 3 << 0;
    QTest::addRow("boards: Alt+Left") << true << 0 << left << int(Qt::AltModifier) << 0 << 0;
    // Shift swaps the kind of move only when it is the sole modifier. With Alt or Ctrl added the
    // key works as without Shift, hence one article back and not a board.
    QTest::addRow("articles: Shift+Alt+Left")
        << true << 1 << left << int(Qt::ShiftModifier | Qt::AltModifier) << 1 << 1;
    QTest::addRow("articles: Shift+Ctrl+Right")
        << true << 1 << right << int(Qt::ShiftModifier | Qt::ControlModifier) << 1 << 3;
}

void TestLogView::sideKeys() {
    QFETCH(bool, lock);
    QFETCH(int, work);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, board);
    QFETCH(int, row);
    Setup s;
    // Skipping makes Right from FREETALK pass the empty board 2 and land on 3, which the expected
    // values count on.
    s.state.settings.ChkBoardSkip = true;
    s.state.settings.ChkSideKeyLock = lock;
    s.state.settings.ChkSideKeyWork = work;
    s.Open();
    s.view->SelectBoard(1);
    s.view->SelectRow(2);
    // The keys go to the article text, where the side keys would otherwise move the caret.
    s.LogText()->setFocus();
    QTest::keyClick(s.LogText(), static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(s.view->SelectedBoard(), board);
    QCOMPARE(s.view->SelectedRow(), long(row));
}

// The article list moves as a list does, however it is built.
void TestLogView::listKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");  // from row 1 of the first board; -1: its last row
    QTest::addRow("Down") << int(Qt::Key_Down) << 2;
    QTest::addRow("Up") << int(Qt::Key_Up) << 0;
    QTest::addRow("Home") << int(Qt::Key_Home) << 0;
    QTest::addRow("End") << int(Qt::Key_End) << -1;
    // The board has five rows. A page down from the second reaches the end, and a page up the
    // first row.
    QTest::addRow("PageDown") << int(Qt::Key_PageDown) << -1;
    QTest::addRow("PageUp") << int(Qt::Key_PageUp) << 0;
    // The side keys leave the row alone in the list.
    QTest::addRow("Left") << int(Qt::Key_Left) << 1;
    QTest::addRow("Right") << int(Qt::Key_Right) << 1;
}

void TestLogView::listKeys() {
    QFETCH(int, key);
    QFETCH(int, row);
    Setup s;
    // The page keys move by what is visible, so the row count is set and the window shown before
    // any key is sent.
    s.state.settings.ArticleListRows = 4;
    s.Show();
    s.Open();
    s.view->SelectBoard(1);
    // Guards the expected rows: with fewer articles, Down and End could lead to the same place.
    QVERIFY(s.view->RowCount() >= 4);
    s.view->SelectRow(1);
    s.ArticleList()->setFocus();
    QTest::keyClick(s.ArticleList(), static_cast<Qt::Key>(key));
    // For -1 the expected row is worked out from the board: five rows give 4.
    QCOMPARE(s.view->SelectedRow(), row < 0 ? long(s.view->RowCount()) - 1 : long(row));
    // Tab leaves the list for the board list.
    QTest::keyClick(s.ArticleList(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("BoardList"));
}

void TestLogView::letterKeys_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<char>("letter");
    QTest::addColumn<QString>("opens");  // objectName of the window that opens; empty: none

    // Both controls have to treat the letters alike, so each key is tried in the text and in the
    // list.
    for (const char* control : {"LogText", "ArticleList"}) {
        // Mixed case on purpose: the letters must work with and without Shift. All of these lead
        // to the title prompt.
        for (char c : {'e', 'W', 'n', 'r', 'F', 'p', 'm', 'M'}) {
            QTest::addRow("%s %c", control, c) << control << c << "InputBox2";
        }
        QTest::addRow("%s i", control) << control << 'i' << "IDList";
        // A letter and a digit without a command. They must open nothing and leave text and
        // selection as they were.
        QTest::addRow("%s x", control) << control << 'x' << "";
        QTest::addRow("%s 1", control) << control << '1' << "";
    }
}

void TestLogView::letterKeys() {
    QFETCH(QString, control);
    QFETCH(char, letter);
    QFETCH(QString, opens);
    Setup s;
    s.Open();
    s.view->SelectBoard(1);
    // Text and row are kept from before the key, because the list could otherwise jump by
    // type-ahead and the text could take the character.
    const QString before = s.LogText()->toPlainText();
    const long row = s.view->SelectedRow();
    QWidget* target = s.Find<QWidget>(qPrintable(control));
    target->setFocus();
    QString seen;
    // The handler is set just for the letters that open the prompt. For the others it would stay
    // behind and catch a later dialog.
    if (opens == "InputBox2") {
        AnswerTitle({}, true, &seen);
    }
    QTest::keyClick(target, letter);
    if (opens == "InputBox2") {
        QCOMPARE(seen, QString("InputBox2|アーティクルタイトル"));
    } else if (opens == "IDList") {
        QWidget* list = nullptr;
        // The ID list is not modal: the key press returns while the window is open, so it is
        // looked for among the top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "IDList" && w->isVisible()) {
                list = w;
            }
        }
        QVERIFY(list);
        // It is closed here so that it cannot outlive this Setup, whose state it was opened on, or
        // be found by the next row.
        list->close();
    }
    // Characters never reach the controls: no edit, no type-ahead.
    QCOMPARE(s.LogText()->toPlainText(), before);
    QCOMPARE(s.view->SelectedRow(), row);
    // Cancelling the prompt means that no text reaches the editor.
    QVERIFY(s.editor.handed.empty());
}

void TestLogView::shortcutsReachTheWindow() {
    Setup s;
    s.Open();
    s.Show();
    s.view->activateWindow();
    // Shortcuts are delivered to the active window alone, so the keys have to wait for the
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(s.view.get()));
    s.LogText()->setFocus();
    // F3 and F4 whichever control has the focus.
    QTest::keyClick(s.LogText(), Qt::Key_F3);
    QCOMPARE(s.view->SelectedRow(), 1L);
    s.ArticleList()->setFocus();
    QTest::keyClick(s.ArticleList(), Qt::Key_F4);
    // F4 moved from the mailbox to the first board, which holds articles, so the result does not
    // depend on the skip setting.
    QCOMPARE(s.view->SelectedBoard(), 1);
    // Ctrl+A in the text copies the whole article instead of selecting it.
    s.LogText()->setFocus();
    QTest::keyClick(s.LogText(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), s.LogText()->toPlainText());
    // The text control's own select-all would have left a selection and an unchanged clipboard.
    QVERIFY(!s.LogText()->textCursor().hasSelection());
}

void TestLogView::ctrlTab() {
    Setup s;
    s.Open();
    s.LogText()->setFocus();
    QTest::keyClick(s.LogText(), Qt::Key_Tab, Qt::ControlModifier);
    // EditIndex tells which of the two texts the built-in editor shows. It follows from the entry
    // selected in the viewer: mailbox to mail, board to board text.
    QCOMPARE(s.state.EditIndex, TextKind::Mail);  // the mailbox: the mail text
    // The window was not activated in this test, so the count started at zero.
    QCOMPARE(s.editor.shown, 1);
    s.view->SelectBoard(1);
    QTest::keyClick(s.LogText(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(s.state.EditIndex, TextKind::Board);
    QCOMPARE(s.editor.shown, 2);
    // With an external editor Ctrl+Tab is nothing special.
    s.state.net.editor = "someeditor";
    s.view->SelectBoard(0);
    QTest::keyClick(s.LogText(), Qt::Key_Tab, Qt::ControlModifier);
    // The mailbox is selected, so a working Ctrl+Tab would have changed this to Mail. The value
    // and the count both stay.
    QCOMPARE(s.state.EditIndex, TextKind::Board);
    QCOMPARE(s.editor.shown, 2);
}

void TestLogView::boardSelectionDialog() {
    Setup s;
    s.Open();
    // Entry 6 is MUSICBOX. It lies behind two empty boards, which the dialog can reach directly.
    AnswerBoard(6);
    s.view->BoardMove();
    QCOMPARE(s.view->SelectedBoard(), 6);
    AnswerBoard(-1);  // cancelled: nothing changes
    s.view->BoardMove();
    QCOMPARE(s.view->SelectedBoard(), 6);
    // A double-click on "ボード名:" opens it too.
    AnswerBoard(1);
    QTest::mouseDClick(s.Find<QLabel>("cmdBoardMove"), Qt::LeftButton);
    QCOMPARE(s.view->SelectedBoard(), 1);
    // All five FREETALK articles are listed, so the dialog's choice filled the list and did not
    // just move the selection.
    QCOMPARE(s.view->RowCount(), size_t(5));
}

void TestLogView::openCommands() {
    Setup s;
    // Open: the upload file in another letter case goes to the editor.
    const QString up = s.NetPath(s.state.net.upfilename);
    // Only the file name is put in lower case; the folder has to stay as it is on disk.
    AnswerFiler(QFileInfo(up).path() + "/" + QFileInfo(up).fileName().toLower());
    s.view->OpenLogFile();
    QCOMPARE(s.editor.loaded.size(), size_t(1));
    // As with the command line argument, the editor gets the configured spelling and not the one
    // typed.
    QCOMPARE(Q(s.editor.loaded[0].first), up);
    QVERIFY(!s.state.LogOpened);

    // Cancelled prompt: nothing.
    AnswerFiler({});
    s.view->OpenLogFile();
    QVERIFY(!s.state.LogOpened);

    // Make the view log and open it.
    AnswerFiler(Q(s.raw));
    s.view->AutoCutOpen();
    QCOMPARE(Q(s.state.LogFileName), s.ViewLog());
    // Seven boards, the mailbox not counted; the empty ones are included.
    QCOMPARE(s.state.log.BBSCount(), size_t(7));
    // One cut file per board is made along with the view log, and its name comes from the
    // network's settings.
    const std::string freetalk = CutFileName(s.state.net, s.state.programDir, "FREETALK");
    QVERIFY(FileExists(freetalk));

    // With the view log chosen nothing is cut: the cut file stays as it is.
    const std::string cutBefore = test::ReadFile(freetalk);
    AnswerFiler(s.ViewLog());
    s.view->AutoCutOpen();
    QCOMPARE(test::ReadFile(freetalk), cutBefore);
    QCOMPARE(Q(s.state.LogFileName), s.ViewLog());

    // Open a raw log itself.
    AnswerFiler(Q(s.raw));
    // No answer is queued: a raw log chosen here is opened without the cutting question that the
    // command line argument brings.
    s.view->OpenLogFile();
    QCOMPARE(Q(s.state.LogFileName), Q(s.raw));

    // Ctrl+V's command: the view log.
    s.view->OpenViewLogFile();
    QCOMPARE(Q(s.state.LogFileName), s.ViewLog());
}

// While another cut holds the cut folder, making the view log refuses after
// a short wait, says so in a message box, and the open log stays.
void TestLogView::autoCutWhileAnotherCutRuns() {
    Setup s;
    s.Open();
    // Shortens the wait for the lock, so that the refusal comes after 50 ms and the test stays
    // quick.
    s.state.cutLockWait = std::chrono::milliseconds(50);
    const std::string lock = AddPath(CutFolder(s.state.net, s.state.programDir), kCutLockName);
    // A lock taken with flock belongs to the open file description. A second open of the file
    // conflicts with it even inside one process, so this stands in for another program.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    AnswerFiler(Q(s.raw));
    // Queued because the refusal is shown in a box that waits for its answer.
    s.feedback.QueueAnswer(Answer::Ok);
    s.view->AutoCutOpen();
    ::close(fd);
    QCOMPARE(Q(s.state.LogFileName), Q(s.raw));
    // Refused before any cutting: not even the first board's file was made.
    QVERIFY(!FileExists(CutFileName(s.state.net, s.state.programDir, "FREETALK")));
    const std::vector<std::string> asked = s.Asked();
    QCOMPARE(asked.size(), size_t(1));
    // Just the end of the sentence is compared, as the text before it varies with the temporary
    // folder.
    QVERIFY(asked[0].find("では別のログカットが実行中のため中止します") != std::string::npos);
}

void TestLogView::cutOnlyKeepsOption() {
    Setup s;
    s.Open();
    // Cutting makes the board files whatever this option says, and the option must have its old
    // value afterwards.
    s.state.settings.ChkNoBoardCut = true;
    const int beeps = s.feedback.beeps;
    AnswerFiler(Q(s.raw));
    s.view->Cutting();
    QVERIFY(FileExists(CutFileName(s.state.net, s.state.programDir, "FREETALK")));
    QVERIFY(s.state.settings.ChkNoBoardCut);
    // One beep marks the end of the cut, counted from after the log was opened, which beeps as
    // well.
    QCOMPARE(s.feedback.beeps, beeps + 1);
    QCOMPARE(Q(s.state.LogFileName), Q(s.raw));  // the open log does not change
}

void TestLogView::boardCutLog() {
    Setup s;
    s.Open();
    // The name of FREETALK's cut file, which does not exist yet in the first half and does after
    // the cut below.
    const std::string missing = CutFileName(s.state.net, s.state.programDir, "FREETALK");
    s.feedback.QueueAnswer(Answer::Ok);
    // The board is chosen first and its file looked for afterwards, so both the dialog and the
    // message box need an answer.
    AnswerBoard(1);
    s.view->OpenBoardCutLog();
    QCOMPARE(s.Asked(), std::vector<std::string>{missing + "がありません"});
    // A missing cut file leaves the open log as it was. This differs from OpenLog with a missing
    // path, which does change the name.
    QCOMPARE(Q(s.state.LogFileName), Q(s.raw));

    // Makes the cut files through the core, without the viewer, so that only the opening is under
    // test here.
    QVERIFY(CutLog(s.state, s.raw, false));
    AnswerBoard(1);
    s.view->OpenBoardCutLog();
    QCOMPARE(s.state.LogFileName, missing);
    // A cut file holds one board's articles, and the view goes straight to that board instead of
    // the mailbox.
    QCOMPARE(s.view->SelectedBoard(), 1);
    QCOMPARE(s.view->RowCount(), size_t(5));

    AnswerBoard(0);  // the mailbox: the "Mail" cut file
    s.view->OpenBoardCutLog();
    // The mailbox has no board name, so its cut file goes under the fixed name Mail.
    QCOMPARE(s.state.LogFileName, CutFileName(s.state.net, s.state.programDir, "Mail"));
    QCOMPARE(s.view->RowCount(), size_t(2));
}

void TestLogView::copyCommands() {
    Setup s;
    s.Open();
    QPlainTextEdit* text = s.LogText();
    const QStringList lines = text->toPlainText().split('\n');
    // Nothing selected: the caret's line with its line break.
    QTextCursor c = text->textCursor();
    // The caret stands two characters into the second line, so copying the whole line cannot be
    // mistaken for copying from the caret on.
    c.setPosition(text->document()->findBlockByNumber(1).position() + 2);
    text->setTextCursor(c);
    s.view->ClipCopy();
    QCOMPARE(QApplication::clipboard()->text(), lines[1] + "\n");
    // The command may select the line in order to copy it, but must not leave it selected.
    QVERIFY(!text->textCursor().hasSelection());
    // A selection is copied as it is, then deselected.
    c.setPosition(0);
    // KeepAnchor holds the start at 0 while the caret moves to 3, which selects the first three
    // characters.
    c.setPosition(3, QTextCursor::KeepAnchor);
    text->setTextCursor(c);
    s.view->ClipCopy();
    QCOMPARE(QApplication::clipboard()->text(), lines[0].left(3));
    QVERIFY(!text->textCursor().hasSelection());
    s.view->ClipCopyAll();
    QCOMPARE(QApplication::clipboard()->text(), text->toPlainText());
}

// Placeholders stand for paths that exist only once the Setup does. An empty message means that
// the append succeeds.
void TestLogView::appendSelection_data() {
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("target");  // @up, @mail, @view, @bad, @new
    QTest::addColumn<QString>("message");

    // Without a selection the command stops before the file picker, so there is no target.
    QTest::addRow("no selection") << false << ""
                                  << "範囲指定をしてください";
    // The upload, mail and view log files belong to the program and may not be appended to. The
    // picker accepts them, and the refusal comes afterwards.
    QTest::addRow("upload file") << true << "@up"
                                 << "アップファイルですので中止します";
    QTest::addRow("mail file") << true << "@mail"
                               << "アップファイルですので中止します";
    QTest::addRow("view log") << true << "@view"
                              << "ビューログファイルですので中止します";
    QTest::addRow("cannot be written") << true << "@bad"
                                       << "@badに書き込めません";
    QTest::addRow("appended twice") << true << "@new"
                                    << "";
}

void TestLogView::appendSelection() {
    QFETCH(bool, select);
    QFETCH(QString, target);
    QFETCH(QString, message);
    Setup s;
    s.Open();
    // The whole upload path is in lower case, folder included, so the refusal has to compare
    // without regard to case and cannot depend on the file being found.
    const QMap<QString, QString> files = {
        {"@up", s.NetPath(s.state.net.upfilename).toLower()},
        {"@mail", s.NetPath(s.state.net.mailfilename)},
        {"@view", s.ViewLog()},
        {"@bad", Q(s.dir.str() + "/no/such/folder/CUT.TXT")},
        {"@new", Q(s.dir.str() + "/CUT.TXT")},
    };
    QPlainTextEdit* text = s.LogText();
    QTextCursor c = text->textCursor();
    const QTextBlock second = text->document()->findBlockByNumber(1);
    if (select) {
        // Two lines: the selection's own line break becomes CR LF.
        c.setPosition(second.position());
        // The selection runs from the start of the second line over the line break to the third
        // character of the next one.
        c.setPosition(second.next().position() + 3, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    }
    // For the first mail this is 件名:次回の集まり, CR LF and 一行目. The command adds a further CR LF at the
    // end.
    const std::string selected = S(second.text()) + "\r\n" + S(second.next().text().left(3));
    const QString path = files.value(target);
    // The second run shows that the file grows instead of being overwritten.
    const int times = target == "@new" ? 2 : 1;
    for (int i = 0; i < times; ++i) {
        // No picker opens without a selection, so its handler would be left over.
        if (select) {
            AnswerFiler(path);
        }
        if (!message.isEmpty()) {
            s.feedback.QueueAnswer(Answer::Ok);
        }
        // A successful append drops the selection, so it is set again before the second run.
        if (i > 0) {
            text->setTextCursor(c);
        }
        s.view->FileAppendCut();
    }
    if (message.isEmpty()) {
        QCOMPARE(s.Asked(), std::vector<std::string>{});
        const std::string line = test::Sjis(selected + "\r\n");
        // The file is in Shift_JIS, so the expected text is converted before the bytes are
        // compared.
        QCOMPARE(test::ReadFile(S(path)), line + line);
        QVERIFY(!text->textCursor().hasSelection());
        return;
    }
    QCOMPARE(s.Asked(), std::vector<std::string>{S(QString(message).replace("@bad", path))});
    // Refusals and write errors carry the stop icon; the hint to select something first has none.
    QCOMPARE(s.feedback.asked[0].icon, select ? Icon::Stop : Icon::None);
    // Refused before anything is written; a failed write keeps the selection.
    if (target == "@mail") {
        // The file may be absent or exist empty in the sample setup. Both mean that nothing was
        // written to it.
        QVERIFY(!FileExists(S(path)) || test::ReadFile(S(path)).empty());
    }
    // After a refusal or an error the user can try again without selecting anew.
    QCOMPARE(text->textCursor().hasSelection(), select);
}

void TestLogView::externalCommands_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("message");

    // k is the number in the menu, 1 to 4, and is also used as the index into the command
    // settings.
    QTest::addRow("unset") << 3 << "" << false << "外部コマンド3は登録されていません";
    QTest::addRow("cannot start") << 1 << "nosuch -x" << false << "nosuch -xがありません";
    QTest::addRow("started") << 4 << "tool \"a b\"" << true << "";
}

void TestLogView::externalCommands() {
    QFETCH(int, k);
    QFETCH(QString, command);
    QFETCH(bool, starts);
    QFETCH(QString, message);
    Setup s;
    s.state.settings.Command[static_cast<size_t>(k)] = S(command);
    QList<QStringList> started;
    // Replaces the starting of processes, so no program is run. It returns 0 for a failed start
    // and a nonzero number for success.
    s.services.startProgram = [&](const QStringList& argv) -> long long {
        started << argv;
        return starts ? 4242 : 0;
    };
    if (!message.isEmpty()) {
        s.feedback.QueueAnswer(Answer::Ok);
    }
    s.Find<QAction>(qPrintable(QString("mnuOutSideCommand_%1").arg(k)))->trigger();
    // An unset command must not reach the starter at all. A command that cannot start must have
    // been tried, with its arguments split so that a quoted "a b" stays one argument.
    QCOMPARE(started, command.isEmpty() ? QList<QStringList>{}
                                        : QList<QStringList>{SplitCommandLine(command)});
    if (message.isEmpty()) {
        QCOMPARE(s.Asked(), std::vector<std::string>{});
    } else {
        QCOMPARE(s.Asked(), std::vector<std::string>{S(message)});
        QCOMPARE(s.feedback.asked[0].title, std::string("Error"));
        QCOMPARE(s.feedback.asked[0].icon, Icon::Stop);
    }
}

// The board column counts entries with the mailbox as 0. The last column is true for every mailbox
// row and for the mail button: there the text goes to the mail side.
void TestLogView::writingCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("select");  // two characters of the article selected
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("toMail");  // the block goes to the mail text

    QTest::addRow("new post on a board") << "cmdBoardEdit" << 1 << 1 << false << "題名X" << false;
    QTest::addRow("new post, empty title") << "cmdBoardEdit" << 3 << 0 << false << "" << false;
    // The same button writes a mail when the mailbox is selected, as there is no board to post to.
    QTest::addRow("new post in the mailbox is a mail")
        << "cmdBoardEdit" << 0 << 0 << false << "件名Y" << true;
    QTest::addRow("response from the log") << "cmdBoardRes" << 1 << 2 << false << "" << false;
    QTest::addRow("response to a selection") << "cmdBoardRes" << 1 << 0 << true << "R" << false;
    QTest::addRow("response in the mailbox quotes the body")
        << "cmdBoardRes" << 0 << 0 << false << "" << true;
    QTest::addRow("response in the mailbox to a selection")
        << "cmdBoardRes" << 0 << 1 << true << "" << true;
    QTest::addRow("mail to a board writer") << "cmdMailEdit" << 1 << 3 << true << "M" << true;
    QTest::addRow("mail from the mailbox") << "cmdMailEdit" << 0 << 1 << false << "" << true;
    // A new post needs no article, so it works with no row selected. A response on an empty board
    // does nothing, as writingCancelled shows.
    QTest::addRow("new post on an empty board")
        << "cmdBoardEdit" << 2 << -1 << false << "" << false;
}

void TestLogView::writingCommands() {
    QFETCH(QString, command);
    QFETCH(int, board);
    QFETCH(int, row);
    QFETCH(bool, select);
    QFETCH(QString, title);
    QFETCH(bool, toMail);
    Setup s;
    s.Open();
    s.view->SelectBoard(board);
    s.view->SelectRow(row);
    QPlainTextEdit* text = s.LogText();
    if (select) {
        QTextCursor c = text->textCursor();
        // In a board article the body begins on the fourth line, after the board, writer and title
        // lines. Two characters of it are selected.
        c.setPosition(text->document()->findBlockByNumber(3).position());
        c.setPosition(c.position() + 2, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    }
    // What the core composes for the same context; a fixed signature instead
    // of the random "autochange" one.
    s.state.net.defaultsignature = "通常";
    WritingContext context;
    context.entry = static_cast<size_t>(board);
    context.row = s.view->SelectedRow();
    // Rows may be in tree order, so the core also gets the list of article positions behind them.
    context.rowPositions = RowPositions(
        s.state.log, BoardRowList(s.state.settings, s.state.log, static_cast<size_t>(board)));
    context.selection = s.view->SelectedText();
    std::string articleText;
    // A mailbox response without a selection quotes the body. The view selects it first, so the
    // expected context has to hold the same text.
    if (command == "cmdBoardRes" && board == 0 && !select) {
        // The mail is read again from the log file at its stored position, independent of what the
        // view shows.
        ReadArticleText(s.state.LogFileName, s.state.net,
                        s.state.log.MailArticles[static_cast<size_t>(row)].Position, articleText,
                        s.state.fb());
        context.selection = MailBody(articleText, s.state.net.MailLines);
    }
    // The plan is made before the title is known and finished with it afterwards, in the order the
    // program follows around its prompt.
    const WritingPlan plan =
        command == "cmdBoardEdit"  ? BeginNewPost(WritingSourcesOf(s.state), context)
        : command == "cmdBoardRes" ? BeginResponse(WritingSourcesOf(s.state), context)
                                   : BeginMail(WritingSourcesOf(s.state), context);
    // Stops here if the core refuses the context, since the comparison below would then mean
    // nothing.
    QVERIFY(plan.ok);
    // Made before the click, from the same state that the click will use.
    const Composition expected = FinishWriting(WritingSourcesOf(s.state), plan, S(title));

    AnswerTitle(title);
    QTest::mouseClick(s.Find<QPushButton>(qPrintable(command)), Qt::LeftButton);
    QCOMPARE(s.editor.handed.size(), size_t(1));
    const TextKind kind = toMail ? TextKind::Mail : TextKind::Board;
    QCOMPARE(s.editor.handed[0].first, kind);
    QCOMPARE(s.editor.handed[0].first, expected.text);
    QCOMPARE(Q(s.editor.handed[0].second), Q(expected.block));
    // EditIndex follows the kind of text handed over, so the editor comes up with the text that
    // was just added to.
    QCOMPARE(s.state.EditIndex, kind);
    if (command == "cmdBoardRes" && board == 0 && !select) {
        // The body is selected in the view, as the quote shows.
        QCOMPARE(s.view->SelectedText(), context.selection);
        // Without this check two empty selections would pass as equal.
        QVERIFY(!context.selection.empty());
    }
}

void TestLogView::writingCancelled() {
    Setup s;
    s.Open();
    s.view->SelectBoard(1);
    AnswerTitle({}, true);
    s.view->BoardRes();
    QVERIFY(s.editor.handed.empty());
    // No rows: the response does nothing, not even the prompt.
    s.view->SelectBoard(2);
    // No handler is set for a prompt here: if one opened, nothing would answer it.
    s.view->BoardRes();
    QVERIFY(s.editor.handed.empty());
}

void TestLogView::applySettings() {
    Setup s;
    Settings& set = s.state.settings;
    set.FontSize = "Large";
    // An empty size setting falls back to the program's own value for Large, 13.5 points.
    set.LargeSize = "";
    set.ChkFontBold = true;
    // The low byte is red and the high byte blue, the reverse of the usual RGB notation. 0x0000FF
    // is therefore red, and 0xFFFF00, with blue and green full, is cyan.
    set.ForeColor = 0x0000FF;  // red
    set.BackColor = 0xFFFF00;  // cyan
    set.CommandName[2] = "エディタ";
    // An empty name in the settings shows as なし in the menu.
    set.CommandName[3] = "";
    s.view->ApplySettings();
    QCOMPARE(s.ArticleList()->font().pointSizeF(), 13.5);
    QVERIFY(s.LogText()->font().bold());
    QCOMPARE(s.view->font().pointSizeF(), 13.5);  // the window measures rows in it
    QCOMPARE(s.LogText()->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(s.ArticleList()->palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(s.Find<QAction>("mnuOutSideCommand_2")->text(), QString("エディタ"));
    QCOMPARE(s.Find<QAction>("mnuOutSideCommand_3")->text(), QString("なし"));
    // The settings dialog's captions win: an emptied title stays empty.
    const std::array<QString, 4> captions{"一", "", "なし", "四"};
    s.view->ApplySettings(&captions);
    // With captions passed in, an empty one is taken literally and not replaced by なし.
    QCOMPARE(s.Find<QAction>("mnuOutSideCommand_2")->text(), QString(""));
    QCOMPARE(s.Find<QAction>("mnuOutSideCommand_3")->text(), QString("なし"));
    // The board list and the counter keep their own font.
    QCOMPARE(s.Find<QComboBox>("BoardList")->font().pointSizeF(), 12.0);
    QVERIFY(!s.Find<QPushButton>("cmdNextBoard")->font().bold());
}

void TestLogView::settingsDialog() {
    Setup s;
    // Brings the layout to its starting state, so the height checked below comes from the dialog
    // alone.
    s.view->Activate();
    const QAbstractItemView* list = s.ArticleList();
    // OK: the changed row count shows at once, and the editor follows.
    test::WhenModal([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("txtShowLines")->setText("4");
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    // Returns only when the dialog has closed, so the results can be checked right after it.
    s.Find<QAction>("mnuOptionSet")->trigger();
    QCOMPARE(s.state.settings.ArticleListRows, 4);
    // The new height is there without another activation, unlike a row count changed directly in
    // the settings.
    QCOMPARE(list->height(), 4 * QFontMetrics(s.view->font()).height() + TwipsToPx(30));
    QCOMPARE(s.editor.applied, 1);
    // Cancel changes nothing.
    test::WhenModal([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("txtShowLines")->setText("7");
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    s.Find<QAction>("mnuOptionSet")->trigger();
    QCOMPARE(s.state.settings.ArticleListRows, 4);
    // Still one from the OK before: a cancelled dialog does not tell the editor to apply settings.
    QCOMPARE(s.editor.applied, 1);
}

void TestLogView::normalGeometryOfAMaximisedWindow() {
    // A plain main window is enough, as the geometry helpers work on any such window.
    QMainWindow w;
    w.setGeometry(100, 80, 300, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The reference is taken while the window has its normal size and after it is exposed, when
    // its frame is known.
    const Geometry normal = TwipsGeometry(&w);
    w.showMaximized();
    // Waits until the window has really grown; before that, the normal and the current geometry
    // would be the same.
    QTRY_VERIFY(w.width() > 300);
    // Taken before the restore, which a window manager carries out later.
    const Geometry g = NormalTwipsGeometry(&w);
    // The maximised window must report the position and size it had before, so that these are what
    // gets saved on exit.
    QCOMPARE(g.Left, normal.Left);
    QCOMPARE(g.Top, normal.Top);
    QCOMPARE(g.Width, normal.Width);
    QCOMPARE(g.Height, normal.Height);
}

void TestLogView::ending() {
    Setup s;
    s.Show();
    const std::string ini = AddPath(s.dir.str(), "QWD.INI");
    // Kept to show that a cancelled exit leaves the settings file byte for byte the same.
    const std::string before = test::ReadFile(ini);
    // Cancel keeps the program running and writes nothing.
    s.feedback.QueueAnswer(Answer::Cancel);
    // close() returns false when the window refuses the close event, which is what Cancel leads
    // to.
    QVERIFY(!s.view->close());
    QCOMPARE(s.feedback.asked.back().text, std::string(kAppTitle) + "を終了しますか？");
    QCOMPARE(s.feedback.asked.back().buttons, Buttons::OkCancel);
    QCOMPARE(s.feedback.asked.back().icon, Icon::Question);
    // The Exit command asks with a sentence of its own, so both ways out are tried with Cancel.
    s.feedback.QueueAnswer(Answer::Cancel);
    s.view->Exit();
    QCOMPARE(s.feedback.asked.back().text, std::string(kAppTitle) + "を終了します");
    QVERIFY(s.view->isVisible());
    QCOMPARE(test::ReadFile(ini), before);
    // The editor is asked to close only once the user has agreed to end the program.
    QCOMPARE(s.editor.closed, 0);

    // OK: geometry into QWD.INI, the editor's questions.
    s.view->move(TwipsToPx(1440), TwipsToPx(720));
    // A window manager may move the window late, and the position saved on exit has to be the new
    // one.
    QTRY_COMPARE(s.view->frameGeometry().x(), TwipsToPx(1440));
    s.feedback.QueueAnswer(Answer::Ok);
    s.view->Exit();
    QCOMPARE(s.editor.closed, 1);
    const std::string after = test::ReadFile(ini);
    // The position goes from twips to pixels and back when saved, so the expected value takes the
    // same route. At 96 dpi 1440 twips are 96 pixels and come back as 1440; at other resolutions
    // rounding may change the number.
    QVERIFY(after.find("VLeft=" + std::to_string(PxToTwips(TwipsToPx(1440))) + "\r\n") !=
            std::string::npos);
}

}  // namespace qwd

QTEST_MAIN(qwd::TestLogView)
#include "tst_log_view.moc"
