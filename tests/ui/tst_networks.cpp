// The viewer on a setup with two networks, and on logs and net data that
// change on disk while it runs: each log is read with its own network, a
// post lands in its network's upload file, a log rewritten underneath is
// indexed again without an error box.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "core/app/commands.h"
#include "core/app/saved_state.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "helpers/modal.h"
#include "helpers/recording_editor.h"
#include "support/scripted_feedback.h"
#include "support/second_network.h"
#include "support/test_support.h"
#include "ui/editor/editor_link.h"
#include "ui/editor/off_edit.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;

// The sample setup made by qwdtool, with the second network beside it when
// asked, and the viewer on it (with the real editor when asked).
struct Setup {
    explicit Setup(bool second, bool realEditor = false) {
        state.programDir = test::SampleHome(dir.str());
        if (state.programDir.empty()) {
            qFatal("the sample setup was not written");
        }
        if (second) {
            raw2 = test::AddSecondNetwork(dir.str());
        }
        if (!RunStartupReaders(state)) {
            qFatal("start-up failed");
        }
        if (realEditor) {
            editor = std::make_unique<OffEdit>(state, services);
        }
        view = std::make_unique<LogView>(state, services,
                                         editor ? static_cast<EditorLink*>(editor.get()) : &fake);
        view->ApplyReadSettings();
        view->FillBoardList();
    }
    ~Setup() { qunsetenv("QWD_HOME"); }

    QComboBox* Boards() const { return view->findChild<QComboBox*>("BoardList"); }
    QStringList BoardNames() const {
        QStringList names;
        for (int i = 0; i < Boards()->count(); ++i) {
            names.append(Boards()->itemText(i));
        }
        return names;
    }
    QString Text() const { return view->findChild<QPlainTextEdit*>("LogText")->toPlainText(); }
    QString Counter() const { return view->findChild<QLabel*>("Counter")->text(); }
    std::string Home(const std::string& name) const { return dir.str() + "/" + name; }
    // The cut from the viewer's command, on `path` (view log too when asked).
    void Cut(const std::string& path, bool viewAfter) {
        if (!CutRawLog(state, path, viewAfter).cut) {
            qFatal("cut failed");
        }
    }

    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    test::RecordingEditor fake;
    std::unique_ptr<OffEdit> editor;
    std::unique_ptr<LogView> view;
    std::string raw2;
};

void AnswerTitle(const QString& title) {
    test::WhenModal([title](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("Answer")->setText(title);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
}

// Answers the next file picker with `path`.
void AnswerFiler(const QString& path) {
    test::WhenModal([path](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("SFN")->setText(path);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
}

// Chooses entry `entry` (0-based) in the next board selection.
void AnswerBoard(int entry) {
    test::WhenModal([entry](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("BoardList");
        list->setCurrentRow(entry);
        QTest::keyClick(list, Qt::Key_Return);
    });
}

const QStringList kHaikuBoards = {"メールボックス", "俳句の板", "短歌の板"};

}  // namespace

class TestNetworks : public QObject {
    Q_OBJECT

  private slots:
    void everyLogOfTheSecondNetwork_data();
    void everyLogOfTheSecondNetwork();
    void postFromACutFileOfTheSecondNetwork();
    void cutFileNamedWithThePadding();
    void onlyTheLogsNetworkReadsItsBoards();
    void cutOnlyOfAnotherNetworkKeepsTheOpenLogs();
    void viewLogRewrittenUnderneath();
    void cutFileAppendedUnderneath();
    void netDataEditedWhileRunning();
};

void TestNetworks::everyLogOfTheSecondNetwork_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("haiku");  // HAIKU articles the log holds
    QTest::addColumn<int>("tanka");
    QTest::addRow("raw log opened directly") << "hk/log/HK0101.LOG" << 2 << 1;
    QTest::addRow("view log") << "hk/log/HKVIEW.LOG" << 2 << 1;
    QTest::addRow("cut file") << "hk/cut/MDHAIKU.LOG" << 2 << 0;
    QTest::addRow("cut file of a padded ID") << "hk/cut/MDTANKA.LOG" << 0 << 1;
}

void TestNetworks::everyLogOfTheSecondNetwork() {
    QFETCH(QString, log);
    QFETCH(int, haiku);
    QFETCH(int, tanka);
    Setup s(true);
    s.Cut(s.raw2, true);
    const std::string path = s.Home(S(log));
    QVERIFY(s.view->OpenLog(Q(path)));
    QCOMPARE(s.BoardNames(), kHaikuBoards);
    s.view->SelectBoard(1);
    QCOMPARE(s.view->RowCount(), size_t(haiku));
    if (haiku > 0) {
        QVERIFY(s.Text().startsWith("ボード:HAIKU   番号:000001"));
    }
    s.view->SelectBoard(2);
    QCOMPARE(s.view->RowCount(), size_t(tanka));
    // The window says which network reads which log.
    const auto* label = s.view->findChild<QLabel*>("lblOpenLog");
    QVERIFY(label);
    const QString shown = label->text();
    QVERIFY2(shown.contains("NET2.NET") && shown.contains(Q(path)), qPrintable(shown));
    QVERIFY(s.feedback.asked.empty());

    // The sample's own logs still read with the sample, and its posts
    // take the sample's templates and signatures.
    QVERIFY(s.view->OpenLog(Q(s.Home("log/RAW.LOG"))));
    QCOMPARE(s.Boards()->itemText(1), QString("雑談ボード"));
    s.view->SelectBoard(1);
    AnswerTitle(QStringLiteral("題"));
    s.view->BoardEdit();
    QCOMPARE(s.fake.handed.size(), size_t(1));
    const std::string& block = s.fake.handed[0].second;
    QVERIFY2(block.starts_with("WRITE FREETALK\r\n"), block.c_str());
    QVERIFY2(block.find("今日も元気な オフ書き太郎 でした。") != std::string::npos, block.c_str());
}

void TestNetworks::postFromACutFileOfTheSecondNetwork() {
    Setup s(true, true);
    s.Cut(s.raw2, false);
    // A log of the sample first: the second network's files come back with its log.
    QVERIFY(s.view->OpenLog(Q(s.Home("log/RAW.LOG"))));
    QVERIFY(s.view->OpenLog(Q(s.Home("hk/cut/MDHAIKU.LOG"))));
    s.view->SelectBoard(1);
    AnswerTitle(QStringLiteral("夏草"));
    s.view->BoardEdit();
    s.editor->Save();
    const std::string up = test::ReadFile(s.Home("hk/up/HKUP.TXT"));
    QVERIFY2(up.starts_with(test::Sjis("POST HAIKU\r\nTITLE:夏草\r\n（句の板へ）\r\n")),
             up.c_str());
    QVERIFY(up.find(test::Sjis("芭蕉庵 (HK00001)")) != std::string::npos);
    // Nothing went to the sample's upload files.
    QVERIFY(!fs::exists(s.Home("up/UPLOAD.TXT")));
    QVERIFY(!fs::exists(s.Home("up/MAIL.TXT")));
}

// A cut file made while the padding went into names stays the board's: the
// cut appends to it and the viewer opens it.
void TestNetworks::cutFileNamedWithThePadding() {
    Setup s(true);
    const std::string padded = s.Home("hk/cut/MDHAIKU .LOG");
    s.dir.Write(
        "hk/cut/MDHAIKU .LOG",
        test::Sjis(test::CrLfLines({test::kHaikuLog.begin() + 5, test::kHaikuLog.begin() + 10})));
    s.Cut(s.raw2, false);
    QVERIFY(!fs::exists(s.Home("hk/cut/MDHAIKU.LOG")));
    QVERIFY(s.view->OpenLog(Q(s.raw2)));
    AnswerBoard(1);
    s.view->OpenBoardCutLog();
    QCOMPARE(Q(s.state.LogFileName), Q(padded));
    QCOMPARE(s.view->SelectedBoard(), 1);
    QCOMPARE(s.view->RowCount(), size_t(3));  // the old one and the two cut now
    QVERIFY(s.feedback.asked.empty());
}

// The board data file read for a log is its own network's: a board file
// missing from another network is not reported for it.
void TestNetworks::onlyTheLogsNetworkReadsItsBoards() {
    Setup s(true);
    fs::remove(s.Home("BOARD.DAT"));
    s.feedback.QueueAnswer(Answer::Ok);
    QVERIFY(s.view->OpenLog(Q(s.Home("log/RAW.LOG"))));
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(Q(s.feedback.asked[0].text), Q(s.Home("BOARD.DAT") + "がありません"));
    s.feedback.asked.clear();
    s.feedback.QueueAnswer(Answer::Ok);  // a message that should not come closes at once
    QVERIFY(s.view->OpenLog(Q(s.raw2)));
    QVERIFY(s.feedback.asked.empty());
    QCOMPARE(s.BoardNames(), kHaikuBoards);
}

// Cutting only a raw log of the second network while a sample log is open:
// the cut takes the second network's files, the open log keeps the sample.
void TestNetworks::cutOnlyOfAnotherNetworkKeepsTheOpenLogs() {
    Setup s(true);
    QVERIFY(s.view->OpenLog(Q(s.Home("log/RAW.LOG"))));
    AnswerFiler(Q(s.raw2));
    s.view->Cutting();
    QVERIFY(fs::exists(s.Home("hk/cut/MDHAIKU.LOG")));
    s.view->SelectBoard(1);
    AnswerTitle(QStringLiteral("題"));
    s.view->BoardEdit();
    QCOMPARE(s.fake.handed.size(), size_t(1));
    QVERIFY2(s.fake.handed[0].second.starts_with("WRITE FREETALK\r\n"),
             s.fake.handed[0].second.c_str());
    QVERIFY(s.view->findChild<QLabel*>("lblOpenLog")->text().contains("SAMPLE.NET"));
}

void TestNetworks::viewLogRewrittenUnderneath() {
    Setup s(false);
    s.Cut(s.Home("log/RAW.LOG"), true);
    const QString view = Q(s.Home("log/VIEW.LOG"));
    QVERIFY(s.view->OpenLog(view));
    s.view->SelectBoard(1);
    QVERIFY(s.view->RowCount() > 2);
    s.view->SelectRow(1);

    // A cut that brings fewer articles rewrites the open view log.
    const std::string small = s.Home("log/SMALL.LOG");
    const std::vector<std::string> lines = {
        "◆ボード:SOFTWARE 番号:000005 96/04/01 21:34",
        "発言者:SMP01234 山田太郎",
        "題名:表計算",
        "本文です",
        "＊＊＊ 以上 ＊＊＊",
        "◆ボード:FREETALK 番号:000007 96/04/01 21:35",
        "発言者:SMP01235 鈴木",
        "題名:こんばんは",
        "雑談の本文",
        "＊＊＊ 以上 ＊＊＊",
    };
    s.dir.Write("log/SMALL.LOG", test::Sjis(test::CrLfLines(lines)));
    s.Cut(small, true);
    s.feedback.asked.clear();
    s.view->NextArticle();
    QVERIFY(s.feedback.asked.empty());
    // The viewer shows the log as it now is: the board kept its one
    // article, so the next one is on the next board that has any.
    QCOMPARE(s.view->SelectedBoard(), 3);
    QVERIFY(s.Text().startsWith("◆ボード:SOFTWARE 番号:000005"));
    QCOMPARE(s.Counter(), QString("1/1 (2)"));
    s.view->PreviousArticle();
    QCOMPARE(s.view->SelectedBoard(), 1);
    QVERIFY(s.Text().startsWith("◆ボード:FREETALK 番号:000007"));

    // Cutting only leaves the view log its banner alone: nothing to show, no box.
    s.Cut(small, false);
    s.view->PreviousArticle();
    QVERIFY(s.feedback.asked.empty());
    QCOMPARE(s.view->RowCount(), size_t(0));
    QCOMPARE(s.Counter(), QString("ありません"));
}

void TestNetworks::cutFileAppendedUnderneath() {
    std::unique_ptr<SavedState> saved;  // outlives the viewer
    Setup s(false);
    saved = SavedState::Open(s.state.programDir);
    s.state.saved = saved.get();
    s.state.settings.ChkTreeView = false;
    s.Cut(s.Home("log/RAW.LOG"), false);
    const std::string cut = s.Home("cut/SNFREETA.LOG");
    QVERIFY(s.view->OpenLog(Q(cut)));
    s.view->SelectBoard(1);
    const size_t rows = s.view->RowCount();
    QVERIFY(rows > 3);
    s.view->SelectRow(2);
    s.view->NextArticle();
    const QString next = s.Text();
    s.view->SelectRow(2);
    // A terminal's cut appends the same articles again while the file is open.
    s.feedback.QueueAnswer(Answer::Yes);  // the raw log was cut before: cut it again
    s.Cut(s.Home("log/RAW.LOG"), false);
    s.feedback.asked.clear();
    s.view->NextArticle();
    QVERIFY(s.feedback.asked.empty());
    QCOMPARE(s.view->RowCount(), 2 * rows);
    QCOMPARE(s.view->SelectedRow(), 3L);
    QCOMPARE(s.Text(), next);
    // What was read stays read; the articles the cut brought are unread.
    QCOMPARE(s.view->readFlags().Unread(1), (rows - 3) + rows);
}

void TestNetworks::netDataEditedWhileRunning() {
    Setup s(false);
    QVERIFY(s.view->OpenLog(Q(s.Home("log/RAW.LOG"))));
    s.view->SelectBoard(1);
    s.view->SelectRow(1);
    const QString article = s.Text();

    // The templates edited on disk: the next post takes them.
    std::string net = test::ReadFile(s.Home("SAMPLE.NET"));
    const std::string code = test::Sjis("editcode=WRITE FREETALK~");
    net.replace(net.find(code), code.size(), test::Sjis("editcode=WRITE2 FREETALK~"));
    s.dir.Write("SAMPLE.NET", net);
    AnswerTitle(QStringLiteral("題"));
    s.view->BoardEdit();
    QCOMPARE(s.fake.handed.size(), size_t(1));
    QVERIFY2(s.fake.handed[0].second.starts_with("WRITE2 FREETALK\r\n"),
             s.fake.handed[0].second.c_str());

    // ﾈｯﾄﾃﾞｰﾀ再読み込み reads the network's files again and keeps the place.
    std::string boards = test::ReadFile(s.Home("BOARD.DAT"));
    const std::string name = test::Sjis("FREETALK=雑談ボード");
    boards.replace(boards.find(name), name.size(), test::Sjis("FREETALK=よもやま"));
    s.dir.Write("BOARD.DAT", boards);
    auto* reload = s.view->findChild<QAction*>("mnuNetDataReload");
    QVERIFY(reload->isEnabled());
    reload->trigger();
    QCOMPARE(s.Boards()->itemText(1), QString("よもやま"));
    QCOMPARE(s.view->SelectedBoard(), 1);
    QCOMPARE(s.view->SelectedRow(), 1L);
    QCOMPARE(s.Text(), article);
    QVERIFY(s.feedback.asked.empty());
}

}  // namespace qwd

QTEST_MAIN(qwd::TestNetworks)
#include "tst_networks.moc"
