// The search window on the viewer: Ctrl+F, a search of the open log and of
// the cut files, a chosen result shown with its matches marked.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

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

struct Setup {
    Setup() {
        state.programDir = test::SampleHome(dir.str());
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
    QTreeWidget* Search(SearchWindow* w, const QString& words, bool archive, int field = 0) {
        w->findChild<QLineEdit*>("txtSearchWords")->setText(words);
        w->findChild<QComboBox*>("cmbSearchField")->setCurrentIndex(field);
        w->findChild<QRadioButton*>(archive ? "optScopeArchive" : "optScopeLog")->setChecked(true);
        QTest::mouseClick(w->findChild<QPushButton*>("cmdSearch"), Qt::LeftButton);
        auto* search = w->findChild<QPushButton*>("cmdSearch");
        if (!QTest::qWaitFor([&] { return search->isEnabled(); }, 60000)) {
            qFatal("the search did not end");
        }
        return w->findChild<QTreeWidget*>("lstSearchResults");
    }

    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    test::RecordingEditor editor;
    std::unique_ptr<LogView> view;
};

// Every mark holds a word, compared as searching compares.
void CheckMarks(QPlainTextEdit* text, const QString& word) {
    const QList<QTextEdit::ExtraSelection> marks = text->extraSelections();
    QVERIFY(!marks.isEmpty());
    for (const auto& m : marks) {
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
    QTest::keyClick(w->findChild<QTreeWidget*>("lstSearchResults"), Qt::Key_Escape);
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

    QTreeWidget* list = s.Search(w, QStringLiteral("ｓｅｔｕｐ.INI"), false);
    // As many as the core finds in the open log.
    SearchOptions o;
    o.words = QueryWords("setup.ini");
    SilentFeedback quiet;
    size_t expected = 0;
    SearchIndexedLog(s.state.LogFileName, s.state.net, s.state.log, o, quiet,
                     [&](const SearchHit&) { ++expected; });
    QVERIFY(expected > 1);
    QCOMPARE(size_t(list->topLevelItemCount()), expected);
    QVERIFY(list->topLevelItem(0)->text(4).contains("SETUP.INI"));

    // Enter on the second result: that article, marked; the window stays.
    list->setCurrentItem(list->topLevelItem(1));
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
    QVERIFY(list->topLevelItemCount() > 0);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QCOMPARE(list->topLevelItem(i)->text(2), QString("ギター弾き"));
    }
}

void TestSearchWindow::searchesTheCutFilesAndOpensOne() {
    Setup s;
    SearchWindow* w = s.Open();  // no log open
    QTreeWidget* list = s.Search(w, QStringLiteral("ＦＭ音源"), true);
    QVERIFY(list->topLevelItemCount() > 0);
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
    QTreeWidget* list = s.Search(w, QStringLiteral("ＦＭ音源"), true);
    QCOMPARE(list->topLevelItemCount(), 0);
    const QString status = w->findChild<QLabel*>("lblSearchStatus")->text();
    QVERIFY2(status.contains(Q(index)) && status.contains(QStringLiteral("シンボリックリンク")),
             qPrintable(status));
    QCOMPARE(QString::fromStdString(test::ReadFile(outside)), QString("another program's bytes"));
    QVERIFY(QFileInfo(Q(index)).isSymLink());
}

}  // namespace qwd

QTEST_MAIN(qwd::TestSearchWindow)
#include "tst_search_window.moc"
