// The program as a desktop program: the help window, Qt's Japanese texts, a
// log dropped on the viewer, a missing argument, the about box's version.

#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/app/version.h"
#include "core/settings/paths.h"
#include "core/text/text_file.h"
#include "helpers/modal.h"
#include "helpers/recording_editor.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/dialogs/mini_help.h"
#include "ui/dialogs/pickers.h"
#include "ui/editor/editor_link.h"
#include "ui/editor/external_editor.h"
#include "ui/platform/display.h"
#include "ui/platform/qstr.h"
#include "ui/platform/translations.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"

using namespace qwd;

namespace {

// The sample setup, read as the program reads it, with the viewer on it.
struct Setup {
    // Members are destroyed in reverse order of declaration, so the viewer goes first, while the
    // editor, services and state it was given still exist. The folder goes last.
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    test::RecordingEditor editor;
    std::unique_ptr<LogView> view;

    // Writes the sample files, names their folder as the program folder, then runs the start-up
    // readers, which need that folder set. A failure ends the whole test program through qFatal,
    // as no test here means anything without the setup. No log is opened at this point.
    Setup() {
        if (!test::WriteSample(dir.str())) {
            qFatal("the sample setup was not written");
        }
        state.programDir = dir.str();
        if (!RunStartupReaders(state)) {
            qFatal("start-up failed");
        }
        view = std::make_unique<LogView>(state, services, &editor);
        view->FillBoardList();
    }
    QString File(const char* name) const { return Q(dir.str() + "/" + name); }
    // Looks the window up afresh at each call. A help window that is closed or hidden does not
    // count, so nullptr means that no help is showing.
    QPlainTextEdit* HelpText() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("MiniHelp") && w->isVisible()) {
                return w->findChild<QPlainTextEdit*>(QStringLiteral("txtHelp"));
            }
        }
        return nullptr;
    }
    // Drags `path` over the viewer and drops it there.
    void Drop(const QString& path) {
        // The mime data may live on the stack because sendEvent delivers both events before it
        // returns.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = view->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        // A failed QVERIFY leaves only this function: the drop is then not sent, the failure is
        // recorded, and the calling test runs on.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The viewer may act on the file after the event has returned, so callers wait for the
        // outcome with the QTRY macros.
        QApplication::sendEvent(view.get(), &drop);
        QVERIFY(drop.isAccepted());
    }
};

void CloseHelp() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("MiniHelp")) {
            w->close();
        }
    }
    // A window that deletes itself on close does so through a posted event. Sending those events
    // here destroys it now rather than at some later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT
  private slots:
    void helpWindowDecodesTheNetworksCharset_data();
    void helpWindowDecodesTheNetworksCharset();
    void helpFallsBackToTheInstalledText();
    void missingHelpKeepsItsMessage();
    void qtTextsAreJapanese();
    void droppedLogIsTheArgument();
    void droppedViewLogOpensWithoutQuestion();
    void missingArgumentIsReportedFirst();
    void aboutBoxShowsTheBuildVersion();
    void missingDisplay();
};

void TestDesktop::helpWindowDecodesTheNetworksCharset_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("charset");
    QTest::addColumn<QString>("shown");
    // 表 and ソ have 0x5C as their second byte; "\" and "~" stay themselves.
    QTest::addRow("cp932") << QByteArray::fromStdString(test::Sjis("表示\\ソフト~\r\n二行目\r\n"))
                           << int(Charset::Cp932) << QStringLiteral("表示\\ソフト~\n二行目\n");
    // Without a byte-order mark the network's charset alone decides how the bytes are read.
    QTest::addRow("utf-8 net") << QByteArray("ヘルプ\r\n") << int(Charset::Utf8)
                               << QStringLiteral("ヘルプ\n");
    // The mark outranks the charset: the network says CP932, yet the bytes are read as UTF-8, and
    // the mark itself is not part of the text shown.
    QTest::addRow("byte-order mark") << QByteArray("\xEF\xBB\xBFヘルプ\r\n") << int(Charset::Cp932)
                                     << QStringLiteral("ヘルプ\n");
}

void TestDesktop::helpWindowDecodesTheNetworksCharset() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, charset);
    QFETCH(QString, shown);
    Setup s;
    s.dir.Write("QWD.txt", bytes.toStdString());
    // Set after the setup, so that the start-up readers cannot replace the row's charset.
    s.state.net.charset = static_cast<Charset>(charset);
    ShowMiniHelp(s.state, s.view.get());
    QVERIFY(s.feedback.asked.empty());
    QPlainTextEdit* text = s.HelpText();
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), shown);
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->window()->windowTitle(), QStringLiteral("QWD.txt - ヘルプ"));
    CloseHelp();
}

void TestDesktop::helpFallsBackToTheInstalledText() {
    Setup s;
    test::TempDir share;
    // The installed text is looked for as qwd/QWD.txt below a folder listed in XDG_DATA_DIRS. The
    // list set below starts with a folder that does not exist, so the search has to go on to the
    // second entry.
    share.Write("qwd/QWD.txt", test::Sjis("インストールされたヘルプ\r\n"));
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString("/nonexistent:" + share.str()));
    // The program folder has no QWD.txt: the default name finds the installed one.
    std::filesystem::remove(s.dir.path() / "QWD.txt");
    ShowMiniHelp(s.state, s.view.get());
    QVERIFY(s.HelpText());
    QCOMPARE(s.HelpText()->toPlainText(), QStringLiteral("インストールされたヘルプ\n"));
    // The first window has to be gone, or the check below that no help is showing would find it.
    CloseHelp();

    // A file named in QWD.INI is that file: no stand-in.
    s.state.settings.MiniHelpFile = s.dir.str() + "/MYHELP.TXT";
    s.feedback.QueueAnswer(Answer::Ok);
    ShowMiniHelp(s.state, s.view.get());
    // The fallback above asked nothing, so this one message belongs to the named file that is
    // missing.
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QVERIFY(!s.HelpText());
    qputenv("XDG_DATA_DIRS", oldDirs);
}

void TestDesktop::missingHelpKeepsItsMessage() {
    Setup s;
    // Keeps a help text installed on the machine running the tests from being found in place of
    // the removed one.
    qputenv("XDG_DATA_DIRS", "/nonexistent");
    std::filesystem::remove(s.dir.path() / "QWD.txt");
    s.feedback.QueueAnswer(Answer::Ok);
    ShowMiniHelp(s.state, s.view.get());
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].text, std::string("[メモ帳]がありません"));
    QCOMPARE(s.feedback.asked[0].title, std::string(kAppTitle));
    qunsetenv("XDG_DATA_DIRS");

    // One too large to show says so, by name.
    const std::string help = s.dir.Write("QWD.txt", "0123456789\r\n");
    // The file holds ten digits and CR LF, 12 bytes, which is over the limit of 10.
    const ScopedWholeFileLimit limit(10);
    s.feedback.QueueAnswer(Answer::Ok);
    ShowMiniHelp(s.state, s.view.get());
    QVERIFY(!s.HelpText());
    // The message about the missing file is still in the list, so the new one is the second, at
    // index 1.
    QCOMPARE(s.feedback.asked.size(), size_t(2));
    QCOMPARE(s.feedback.asked[1].text, help + "が大きすぎます");
    QCOMPARE(s.feedback.asked[1].icon, Icon::Stop);
}

void TestDesktop::qtTextsAreJapanese() {
    // Has to come before the message box is built, as its buttons take their texts then.
    QVERIFY2(InstallQtTranslations(*QCoreApplication::instance()),
             "Qt's Japanese translations (qt6-translations-l10n) are not installed");
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Strips the shortcut marks, which differ by language: "はい(&Y)" loses the whole bracket and
    // becomes "はい", while "&OK" loses only the "&".
    auto shown = [&box](QMessageBox::StandardButton b) {
        return box.button(b)->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    };
    QCOMPARE(shown(QMessageBox::Yes), QStringLiteral("はい"));
    QCOMPARE(shown(QMessageBox::No), QStringLiteral("いいえ"));
    QCOMPARE(shown(QMessageBox::Ok), QStringLiteral("OK"));
    QCOMPARE(shown(QMessageBox::Cancel), QStringLiteral("キャンセル"));
}

void TestDesktop::droppedLogIsTheArgument() {
    Setup s;
    const QString raw = s.File("log/RAW.LOG");
    // Queued before the drop, because the question comes up while the dropped file is being
    // handled.
    s.feedback.QueueAnswer(Answer::Yes);
    s.Drop(raw);
    QTRY_COMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(Q(s.feedback.asked[0].text), raw + QStringLiteral("からﾋﾞｭｰﾛｸﾞ作成しますか？"));
    QCOMPARE(s.feedback.asked[0].buttons, Buttons::YesNo);
    // Yes: cut, and the view log opened.
    QTRY_VERIFY(s.state.LogOpened);
    QCOMPARE(Q(s.state.LogFileName), Q(s.state.Path(s.state.net.viewlogfile)));
    QVERIFY(s.state.log.BBSCount() > 0);
}

void TestDesktop::droppedViewLogOpensWithoutQuestion() {
    Setup s;
    const QString viewLog = Q(s.state.Path(s.state.net.viewlogfile));
    // This first drop goes through the question and the cut, so that the view log is there for the
    // second.
    s.feedback.QueueAnswer(Answer::Yes);
    s.Drop(s.File("log/RAW.LOG"));
    QTRY_VERIFY(s.state.LogOpened);
    // Both traces of the first drop are wiped. Otherwise the wait below would succeed at once on
    // the old LogOpened, and the old question would count against the second drop.
    s.feedback.asked.clear();
    s.state.LogOpened = false;
    s.Drop(viewLog);
    QTRY_VERIFY(s.state.LogOpened);
    QVERIFY(s.feedback.asked.empty());
    QCOMPARE(Q(s.state.LogFileName), viewLog);

    // The upload file goes to the editor, as the argument does.
    s.Drop(Q(s.state.Path(s.state.net.upfilename)));
    QTRY_COMPARE(s.editor.loaded.size(), size_t(1));
}

void TestDesktop::missingArgumentIsReportedFirst() {
    Setup s;
    const QString missing = s.File("log/NONE.LOG");
    s.feedback.QueueAnswer(Answer::Ok);
    s.view->SetArgument(missing);
    // The message must have come by the time Activate returns, so the checks below do not wait.
    s.view->Activate();
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(Q(s.feedback.asked[0].text), missing + QStringLiteral("がありません"));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Stop);
    QCOMPARE(s.feedback.asked[0].title, std::string(kAppTitle));
    QVERIFY(!s.state.LogOpened);
}

void TestDesktop::aboutBoxShowsTheBuildVersion() {
    Setup s;
    s.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
    ShowAbout(s.view.get());
    QLabel* line = nullptr;
    // Tries again until the about box is among the top-level windows. The assignment inside the
    // condition keeps the label for the checks that follow.
    QTRY_VERIFY((line = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("AboutBox")) {
                return w->findChild<QLabel*>(QStringLiteral("Label3_0"));
            }
        }
        // The cast gives both returns the type QLabel*, which the lambda's deduced return type
        // requires.
        return static_cast<QLabel*>(nullptr);
    }()));
    QVERIFY(line->text().endsWith(QLatin1String(ProgramVersion())));
    // The label must be wide enough for its whole text, or the end of the version would be cut
    // off.
    QVERIFY(line->sizeHint().width() <= line->width());
    line->window()->close();
}

// Which environments let qwd start Qt, and what it says otherwise.
void TestDesktop::missingDisplay() {
    // A platform named by the variable or by -platform settles which display is needed: "xcb" with
    // only WAYLAND_DISPLAY set still lacks DISPLAY. The last row has DISPLAY set but expects a
    // failed connection, so a variable that is merely present is not enough.
    struct Row {
        const char* platform;  // QT_QPA_PLATFORM; nullptr = unset
        const char* x;         // DISPLAY
        const char* wayland;   // WAYLAND_DISPLAY
        std::vector<const char*> args;
        std::string said;  // "" = a display can be used
    } rows[] = {
        {nullptr, nullptr, nullptr, {}, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"offscreen", nullptr, nullptr, {}, ""},
        {nullptr, nullptr, nullptr, {"-platform", "offscreen"}, ""},
        {"xcb", nullptr, "wayland-0", {}, "no X display (DISPLAY is not set)"},
        {"wayland", ":0", nullptr, {}, "no Wayland display (WAYLAND_DISPLAY is not set)"},
        {nullptr, nullptr, "wayland-0", {}, ""},
        {"xcb", ":97531", nullptr, {}, "cannot connect to the X display :97531"},
    };
    // Kept in the same order as `names` below, since the restoring loop pairs the two by index.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                qgetenv("WAYLAND_DISPLAY")};
    auto set = [](const char* name, const char* value) {
        value ? qputenv(name, value) : qunsetenv(name);
    };
    for (const Row& r : rows) {
        set("QT_QPA_PLATFORM", r.platform);
        set("DISPLAY", r.x);
        set("WAYLAND_DISPLAY", r.wayland);
        // Built anew for each row, with the program name first as main receives it: the "-platform
        // offscreen" row gives an argc of 3.
        std::vector<char*> argv{const_cast<char*>("qwd")};
        for (const char* a : r.args) {
            argv.push_back(const_cast<char*>(a));
        }
        QCOMPARE(MissingDisplay(static_cast<int>(argv.size()), argv.data()), r.said);
    }
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (int i = 0; i < 3; ++i) {
        // qgetenv returns a null array for a variable that was not set, so such a one is removed
        // again rather than left behind empty.
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    }
}

// One QApplication serves all the tests, run in the order the slots are declared, so changes to
// the environment or the application carry over to later tests unless undone.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
