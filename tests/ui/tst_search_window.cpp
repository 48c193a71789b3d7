// The search window on the viewer: Ctrl+F, a search of the open log and of
// the cut files, a chosen result shown with its matches marked.

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/log/cut_log.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "helpers/recording_editor.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/editor/editor_link.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"
#include "ui/viewer/search_window.h"

namespace qwd {
namespace {

// The sample setup with `articles` in its raw log, or the sample's own few.
struct Setup {
    explicit Setup(int articles = 0) {
        state.programDir =
            test::SampleHome(dir.str(), articles > 0 ? static_cast<size_t>(articles) : 40);
        if (state.programDir.empty()) {
            qFatal("the sample setup was not written");
        }
        if (!RunStartupReaders(state) || !CutLog(state, state.Path("log/RAW.LOG"), true)) {
            qFatal("setup failed");
        }
        view = std::make_unique<LogView>(state, services, &editor);
        view->ApplyReadSettings();
        view->FillBoardList();
    }
    ~Setup() { qunsetenv("QWD_HOME"); }

    SearchWindow* Open() {
        view->show();
        view->activateWindow();
        (void)QTest::qWaitForWindowActive(view.get());
        auto* text = view->findChild<QPlainTextEdit*>("LogText");
        text->setFocus();
        QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
        SearchWindow* w = view->CurrentSearchWindow();
        if (w == nullptr || !w->isVisible()) {
            qFatal("no search window after Ctrl+F");
        }
        return w;
    }
    // Runs a search and waits for its end; the result rows.
    QTreeView* Search(SearchWindow* w, const QString& words, bool archive, int field = 0) {
        w->findChild<QLineEdit*>("txtSearchWords")->setText(words);
        w->findChild<QComboBox*>("cmbSearchField")->setCurrentIndex(field);
        w->findChild<QRadioButton*>(archive ? "optScopeArchive" : "optScopeLog")->setChecked(true);
        QTest::mouseClick(w->findChild<QPushButton*>("cmdSearch"), Qt::LeftButton);
        auto* search = w->findChild<QPushButton*>("cmdSearch");
        if (!QTest::qWaitFor([&] { return search->isEnabled(); }, 60000)) {
            qFatal("the search did not end");
        }
        return w->findChild<QTreeView*>("lstSearchResults");
    }

    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    test::RecordingEditor editor;
    std::unique_ptr<LogView> view;
};

// The text of a cell of the result list.
QString Cell(QTreeView* list, int row, int column) {
    return list->model()->index(row, column).data().toString();
}

// What the list shows of each row but its text line, in its order.
QStringList Rows(QTreeView* list) {
    QStringList rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        rows << Cell(list, r, 0) + '|' + Cell(list, r, 1) + '|' + Cell(list, r, 2) + '|' +
                    Cell(list, r, 3);
    }
    return rows;
}

// The same of every hit of the cut files, as the archive search reports them.
QStringList ArchiveRows(State& state, const QString& words, SearchField field = SearchField::Text) {
    SearchOptions o;
    o.words = QueryWords(S(words));
    o.field = field;
    SilentFeedback quiet;
    QStringList rows;
    SearchArchive(
        ListCutFiles(state.net, state.programDir), state.net, o, quiet, [&](const ArchiveHit& h) {
            QString board = Q(h.BoardID);
            if (h.hit.kind == ArticleKind::Mail) {
                board = QStringLiteral("メールボックス");
            }
            for (const BoardRec& b : state.log.Boards) {
                if (h.hit.kind == ArticleKind::Board && b.BoardID == h.BoardID) {
                    board = Q(b.BoardName);
                    break;
                }
            }
            rows << board + '|' + QString::number(h.Number) + '|' + Q(h.Writer) + '|' + Q(h.Title);
        });
    return rows;
}

// A search window whose index was brought up to date, then a second cut
// that it has not caught up with; the caller holds `busy` so the update
// cannot start before it lets go.
struct Behind {
    explicit Behind(Setup& s) : setup(s), window(s.state, jobs) {
        jobs.UpdateArchive(s.state);
        if (!QTest::qWaitFor([&] { return !jobs.Updating(); }, 60000)) {
            qFatal("the index update did not end");
        }
        if (!test::WriteSample(more.str(), 3000)) {
            qFatal("the second sample setup was not written");
        }
        const std::string raw = s.state.Path("log/MORE.LOG");
        QFile::remove(Q(raw));
        if (!QFile::copy(Q(more.str() + "/log/RAW.LOG"), Q(raw))) {
            qFatal("no second raw log");
        }
        if (!CutLog(s.state, raw, false)) {
            for (const auto& a : s.feedback.asked) {
                qWarning("%s", a.text.c_str());
            }
            qFatal("the second cut failed");
        }
        busy = std::unique_lock<std::mutex>(jobs.Lock());
        window.show();
    }
    ~Behind() {
        if (busy.owns_lock()) {
            busy.unlock();
        }
    }
    Setup& setup;
    test::TempDir more;
    SearchJobs jobs;
    SearchWindow window;
    std::unique_lock<std::mutex> busy;
};

// Every mark holds a word, compared as searching compares.
void CheckMarks(QPlainTextEdit* text, const QString& word) {
    const QList<QTextEdit::ExtraSelection> marks = text->extraSelections();
    // Without this check an empty list would pass, as the loop below would have nothing to
    // compare.
    QVERIFY(!marks.isEmpty());
    for (const auto& m : marks) {
        // Both sides go through the core's matching, so a mark on "SETUP.INI" passes for the word
        // "setup.ini". A failing check returns from this helper only; the calling test is marked
        // failed but runs on.
        QVERIFY2(TextMatches(S(m.cursor.selectedText()), QueryWords(S(word))),
                 qPrintable(m.cursor.selectedText()));
    }
}

}  // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
  private slots:
    void searchesTheOpenLogAndShowsAResult();
    void searchesTheCutFilesAndOpensOne();
    void escapeClosesItAndItStaysOnTheScreen();
    void namesAnIndexItCannotUse();
    void eachSearchReadsTheLogOpenNow();
    void rowsFoundOutOfOrderGoInTheirPlace();
    void whileTheIndexCatchesUpTheFilesAreRead();
    void cancelStopsAtOnceAndKeepsWhatWasFound();
};

void TestSearchWindow::escapeClosesItAndItStaysOnTheScreen() {
    Setup s;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The viewer low on the screen: the window opens over it, still whole.
    s.view->move(area.left() + area.width() / 2, area.bottom() - 100);
    SearchWindow* w = s.Open();
    QTRY_VERIFY2(area.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())));
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), w);
    QTest::keyClick(w->findChild<QLineEdit*>("txtSearchWords"), Qt::Key_Escape);
    QVERIFY(!w->isVisible());

    // Left partly off the screen, it comes back whole at the next Ctrl+F.
    w->show();
    w->move(area.right() - 100, area.bottom() - 50);
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), w);
    QTest::keyClick(w->findChild<QTreeView*>("lstSearchResults"), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(s.Open(), w);
    QTRY_VERIFY(area.contains(w->frameGeometry()));
}

void TestSearchWindow::searchesTheOpenLogAndShowsAResult() {
    Setup s;
    QVERIFY(s.view->OpenLog(Q(s.state.Path(s.state.net.viewlogfile))));
    SearchWindow* w = s.Open();
    QCOMPARE(w->windowTitle(), QString("検索"));
    QCOMPARE(s.editor.handed.size(), size_t(0));  // Ctrl+F is not the letter f (response)

    QTreeView* list = s.Search(w, QStringLiteral("ｓｅｔｕｐ.INI"), false);
    // As many as the core finds in the open log.
    SearchOptions o;
    o.words = QueryWords("setup.ini");
    SilentFeedback quiet;
    size_t expected = 0;
    SearchIndexedLog(s.state.LogFileName, s.state.net, s.state.log, o, quiet,
                     [&](const SearchHit&) { ++expected; });
    QVERIFY(expected > 1);
    QCOMPARE(size_t(list->model()->rowCount()), expected);
    QVERIFY(Cell(list, 0, 4).contains("SETUP.INI"));

    // Enter on the second result: that article, marked; the window stays.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    auto* text = s.view->findChild<QPlainTextEdit*>("LogText");
    QVERIFY(text->toPlainText().contains("SETUP.INI"));
    CheckMarks(text, "setup.ini");
    QVERIFY(w->isVisible());
    // Another article drops the marks.
    s.view->NextArticle();
    QVERIFY(text->extraSelections().isEmpty());

    // A header item: the writer.
    list = s.Search(w, QStringLiteral("ギター弾き"), false, 2);
    QVERIFY(list->model()->rowCount() > 0);
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        QCOMPARE(Cell(list, i, 2), QString("ギター弾き"));
    }
}

void TestSearchWindow::searchesTheCutFilesAndOpensOne() {
    Setup s;
    SearchWindow* w = s.Open();  // no log open
    QTreeView* list = s.Search(w, QStringLiteral("ＦＭ音源"), true);
    QVERIFY(list->model()->rowCount() > 0);
    QTest::keyClick(list, Qt::Key_Return);
    const std::string opened = s.state.LogFileName;
    QCOMPARE(Q(FolderPart(opened)),
             Q(FolderPart(CutFileName(s.state.net, s.state.programDir, "X"))));
    auto* text = s.view->findChild<QPlainTextEdit*>("LogText");
    CheckMarks(text, "ｆｍ音源");
    QVERIFY(QFileInfo::exists(Q(AddPath(FolderPart(opened), kArchiveIndexName))));
}

// A search index that is a link is neither followed nor replaced: the
// status line names it and the list stays empty.
void TestSearchWindow::namesAnIndexItCannotUse() {
    Setup s;
    const std::string folder = FolderPart(CutFileName(s.state.net, s.state.programDir, "X"));
    const std::string index = AddPath(folder, kArchiveIndexName);
    const std::string outside = s.dir.str() + "/outside.db";
    QVERIFY(test::ReadFile(outside).empty());
    {
        QFile f(Q(outside));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("another program's bytes");
    }
    QVERIFY(QFile::link(Q(outside), Q(index)));
    SearchWindow* w = s.Open();
    QTreeView* list = s.Search(w, QStringLiteral("ＦＭ音源"), true);
    QCOMPARE(list->model()->rowCount(), 0);
    const QString status = w->findChild<QLabel*>("lblSearchStatus")->text();
    QVERIFY2(status.contains(Q(index)) && status.contains(QStringLiteral("シンボリックリンク")),
             qPrintable(status));
    QCOMPARE(QString::fromStdString(test::ReadFile(outside)), QString("another program's bytes"));
    QVERIFY(QFileInfo(Q(index)).isSymLink());
}

// The window keeps a copy of the open log's tables between searches: a
// search after another log was opened, or the open one grew, reads that log.
void TestSearchWindow::eachSearchReadsTheLogOpenNow() {
    Setup s;
    const std::string view = s.state.Path(s.state.net.viewlogfile);
    const std::string cut = CutFileName(s.state.net, s.state.programDir, "FREETALK");
    SearchWindow* w = s.Open();
    auto count = [&](const QString& words) {
        SearchOptions o;
        o.words = QueryWords(S(words));
        SilentFeedback quiet;
        int n = 0;
        SearchIndexedLog(s.state.LogFileName, s.state.net, s.state.log, o, quiet,
                         [&](const SearchHit&) { ++n; });
        return n;
    };
    const QString word = QStringLiteral("の");
    for (const std::string& log : {view, cut, view}) {
        QVERIFY(s.view->OpenLog(Q(log)));
        const int rows = s.Search(w, word, false)->model()->rowCount();
        QVERIFY(rows > 0);
        QCOMPARE(rows, count(word));
    }
    // The open log grown by the next cut: read again before the search.
    QVERIFY(CutLog(s.state, s.state.Path("log/RAW.LOG"), true));
    QVERIFY(s.view->FollowLogChanges());
    const int rows = s.Search(w, word, false)->model()->rowCount();
    QCOMPARE(rows, count(word));
}

// However the hits come, the list stays in the searches' order (log, mail
// before board, index): rows in order are appended in one insertion, the
// others go between their neighbours, and rows already listed keep theirs.
void TestSearchWindow::rowsFoundOutOfOrderGoInTheirPlace() {
    const ArticleKind M = ArticleKind::Mail, B = ArticleKind::Board;
    auto row = [](const char* path, ArticleKind kind, size_t index) {
        SearchRow r;
        r.path = path;
        r.hit = {kind, index, static_cast<int64_t>(index) * 100};
        r.board = kind == ArticleKind::Mail ? "メールボックス" : "雑談";
        r.number = static_cast<int32_t>(index);
        return r;
    };
    struct Batch {
        std::vector<SearchRow> rows;
        QList<QPair<int, int>> inserted;  // first and last row of each insertion
        QStringList after;                // the list then: log, kind, index
    };
    const std::vector<Batch> batches = {
        {{row("/c/A.LOG", B, 1), row("/c/A.LOG", B, 3)}, {{0, 1}}, {"A B1", "A B3"}},
        {{row("/c/B.LOG", M, 1)}, {{2, 2}}, {"A B1", "A B3", "B M1"}},
        {{row("/c/A.LOG", B, 4), row("/c/A.LOG", M, 2), row("/c/A.LOG", B, 2)},
         {{0, 0}, {2, 2}, {4, 4}},
         {"A M2", "A B1", "A B2", "A B3", "A B4", "B M1"}},
        {{row("/c/B.LOG", B, 1), row("/c/C.LOG", B, 1), row("/c/AA.LOG", B, 1)},
         {{5, 5}, {7, 8}},
         {"A M2", "A B1", "A B2", "A B3", "A B4", "AA B1", "B M1", "B B1", "C B1"}},
    };
    SearchResultModel model;
    model.Reset(NetData{}, {"x"}, {});
    QList<QPair<int, int>> inserted;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int first, int last) {
                inserted.append({first, last});
            });
    for (const Batch& b : batches) {
        inserted.clear();
        model.Add(b.rows);
        QCOMPARE(inserted, b.inserted);
        QStringList now;
        for (size_t r = 0; r < model.size(); ++r) {
            const SearchRow x = model.At(r);
            const QString log = QFileInfo(Q(x.path)).completeBaseName();
            now << log + (x.hit.kind == ArticleKind::Mail ? " M" : " B") +
                       QString::number(x.hit.index);
            QCOMPARE(model.index(static_cast<int>(r), 1).data().toString(),
                     QString::number(x.hit.index));
        }
        QCOMPARE(now, b.after);
    }
}

// After a cut the index is brought up to date in the background; a search
// meanwhile reads the cut files and lists what the index will list, in the
// same order, without waiting for the update.
void TestSearchWindow::whileTheIndexCatchesUpTheFilesAreRead() {
    Setup s(6000);
    const std::vector<std::pair<QString, SearchField>> searches = {
        {QStringLiteral("夜更かし"), SearchField::Text},
        {QStringLiteral("の"), SearchField::Text},
        {QStringLiteral("ﾊｰﾄﾞﾃﾞｨｽｸ"), SearchField::Text},
        {QStringLiteral("先日"), SearchField::Title},
        {QStringLiteral("ギター"), SearchField::Writer},
    };
    for (const auto& [word, field] : searches) {
        Behind b(s);
        const int box = static_cast<int>(field);  // the field box lists them in this order
        QTreeView* list = s.Search(&b.window, word, true, box);
        QVERIFY(b.jobs.Updating());  // still held back
        const QStringList shown = Rows(list);
        b.busy.unlock();
        QVERIFY(QTest::qWaitFor([&] { return !b.jobs.Updating(); }, 60000));
        const QStringList expected = ArchiveRows(s.state, word, field);
        QVERIFY(expected.size() > 10);
        QCOMPARE(shown, expected);
        QCOMPARE(b.window.findChild<QLabel*>("lblSearchStatus")->text(),
                 QStringLiteral("%1件").arg(expected.size()));
        // The index's own answer, now that it is up to date, is the same.
        QCOMPARE(Rows(s.Search(&b.window, word, true, box)), expected);
    }
}

// 中止 as soon as the first rows are in: the search ends there, and the rows
// found stay, in order, the first of the whole answer.
void TestSearchWindow::cancelStopsAtOnceAndKeepsWhatWasFound() {
    Setup s(20000);
    Behind b(s);
    auto* list = b.window.findChild<QTreeView*>("lstSearchResults");
    auto* search = b.window.findChild<QPushButton*>("cmdSearch");
    auto* cancel = b.window.findChild<QPushButton*>("cmdSearchCancel");
    int firstRows = 0;
    // Clicked in the same turn of the event loop that shows the first rows.
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (firstRows == 0) {
            firstRows = list->model()->rowCount();
            QVERIFY(cancel->isEnabled());
            QTest::mouseClick(cancel, Qt::LeftButton);
            // Said at once, whenever the search itself ends.
            QVERIFY(!cancel->isEnabled());
            QVERIFY(b.window.findChild<QLabel*>("lblSearchStatus")
                        ->text()
                        .startsWith(QStringLiteral("中止しています")));
        }
    });
    b.window.findChild<QLineEdit*>("txtSearchWords")->setText(QStringLiteral("の"));
    b.window.findChild<QRadioButton*>("optScopeArchive")->setChecked(true);
    QEventLoop loop;
    QTimer look;
    connect(&look, &QTimer::timeout, &loop, [&] {
        if (search->isEnabled()) {
            loop.quit();
        }
    });
    QTimer::singleShot(0, search, [&] { QTest::mouseClick(search, Qt::LeftButton); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    look.start(5);
    loop.exec();
    QVERIFY(firstRows > 0);
    QVERIFY(search->isEnabled());
    const QStringList kept = Rows(list);
    const QString status = b.window.findChild<QLabel*>("lblSearchStatus")->text();
    QCOMPARE(status, QStringLiteral("中止しました %1件").arg(kept.size()));
    b.busy.unlock();
    QVERIFY(QTest::qWaitFor([&] { return !b.jobs.Updating(); }, 60000));
    const QStringList all = ArchiveRows(s.state, QStringLiteral("の"));
    QVERIFY2(kept.size() >= firstRows && kept.size() < all.size() / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(kept.size()).arg(all.size())));
    QCOMPARE(kept, all.mid(0, kept.size()));
}

}  // namespace qwd

QTEST_MAIN(qwd::TestSearchWindow)
#include "tst_search_window.moc"
