// The file picker, the board selection, the input prompt and the about box,
// driven through their controls.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/dialogs/filer.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/units.h"

using namespace qwd;

namespace {

template <class T = QWidget>
T* Child(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QLatin1String(name));
    if (!w) {
        qWarning() << "no control" << name << "in" << root->objectName();
    }
    return w;
}

QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

QListWidgetItem* ItemNamed(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

void Click(QListWidget* list, QListWidgetItem* item) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The folder list entry whose path is `path`.
QListWidgetItem* FolderItem(QListWidget* dir, const QString& path) {
    for (int i = 0; i < dir->count(); ++i) {
        if (dir->item(i)->data(Qt::UserRole).toString() == path) {
            return dir->item(i);
        }
    }
    return nullptr;
}

}  // namespace

class TstDialogs : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void filerControlsAndStart();
    void filerClickJoinsFolderAndName();
    void filerPatternsAreSeparatedAndIgnoreCase();
    void filerFolderChangeReplacesTheName();
    void filerUnreadableStartFolderStaysInTheCurrentFolder();
    void filerResults();
    void filerDriveNotReady();
    void filerEnterWithoutAClickKeepsTheName();
    void filerTypedNameIsInTheFolderShown();

    void boardSelectResults();
    void boardSelectLosingTheActivation();

    void inputPromptResults();
    void inputPromptInputMethodAndFont();

    void aboutBoxTextsAndPlace();
    void aboutBoxClosing();

  private:
    std::unique_ptr<test::TempDir> m_dir;
    QString m_root;
    test::ScriptedFeedback m_feedback;  // the program's, as the pickers are given it
    std::unique_ptr<QWidget> m_viewer;
};

void TstDialogs::init() {
    m_dir = std::make_unique<test::TempDir>();
    m_root = QString::fromStdString(m_dir->str());
    for (const char* name : {"NAME.TXT", "a.exe", "B.COM", "c.Pif", "d.txt", "noext", "e.exe.bak",
                             "logs/NAME.TXT", "logs/sub/x.log"}) {
        m_dir->Write(name, "x");
    }
    m_viewer = std::make_unique<QWidget>();
    m_viewer->setObjectName(QStringLiteral("LogView"));
    m_viewer->setGeometry(50, 40, 600, 400);
    m_viewer->show();
    m_viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_viewer.get()));
}

void TstDialogs::cleanup() {
    m_viewer.reset();
    m_dir.reset();
}

void TstDialogs::filerControlsAndStart() {
    Filer filer(m_feedback);
    for (const char* name : {"Drive1", "Dir1", "File1", "Label1_0", "Label1_1", "SFN", "Line1",
                             "Line2", "Line3", "Line4", "cmdOK", "cmdCancel"}) {
        QVERIFY2(filer.findChild<QWidget*>(QLatin1String(name)), name);
    }
    QCOMPARE(Child<QLabel>(&filer, "Label1_0")->text(), QStringLiteral("ﾌｧｲﾙ名 ："));
    QCOMPARE(Child<QWidget>(&filer, "File1")->geometry(), TwipsRect(2880, 120, 2655, 2190));
    QCOMPARE(Child<QPushButton>(&filer, "cmdOK")->isDefault(), false);
    QCOMPARE(Child<QLineEdit>(&filer, "SFN")->testAttribute(Qt::WA_InputMethodEnabled), false);

    // Tab order: file list (focus at start), folders, drives, name box, OK,
    // Cancel, and round again.
    filer.show();
    filer.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&filer));
    for (const char* name : {"File1", "Dir1", "Drive1", "SFN", "cmdOK", "cmdCancel", "File1"}) {
        QCOMPARE(QApplication::focusWidget(), Child(&filer, name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    // The process's current folder, on the drive that holds it.
    QCOMPARE(filer.Folder(), QDir::cleanPath(QDir::currentPath()));
    const auto* drive = Child<QComboBox>(&filer, "Drive1");
    QVERIFY(filer.Drives().contains(QStringLiteral("/")));
    QVERIFY(!filer.Drives().contains(QStringLiteral("/proc")));
    QVERIFY(filer.Folder().startsWith(drive->currentText()));
}

void TstDialogs::filerClickJoinsFolderAndName() {
    Filer filer(m_feedback);
    auto* files = Child<QListWidget>(&filer, "File1");
    auto* name = Child<QLineEdit>(&filer, "SFN");
    filer.show();

    QVERIFY(filer.SetFolder(m_root + "/logs"));
    Click(files, ItemNamed(files, "NAME.TXT"));
    QCOMPARE(name->text(), m_root + "/logs/NAME.TXT");

    // At the root the separator is not doubled.
    QVERIFY(filer.SetFolder("/"));
    if (files->count() == 0) {
        QSKIP("no file in the root folder to click");
    }
    Click(files, files->item(0));
    QCOMPARE(name->text(), "/" + files->item(0)->text());
}

void TstDialogs::filerPatternsAreSeparatedAndIgnoreCase() {
    struct Row {
        const char* pattern;
        QStringList files;
    };
    const Row rows[] = {
        {"*.exe;*.com;*.pif", {"a.exe", "B.COM", "c.Pif"}},
        {"*.*", {"a.exe", "B.COM", "c.Pif", "d.txt", "e.exe.bak", "NAME.TXT", "noext"}},
        {"*.TXT", {"d.txt", "NAME.TXT"}},
        {" *.exe ; ;", {"a.exe"}},
        {"", {"a.exe", "B.COM", "c.Pif", "d.txt", "e.exe.bak", "NAME.TXT", "noext"}},
    };
    Filer filer(m_feedback);
    QVERIFY(filer.SetFolder(m_root));
    for (const Row& row : rows) {
        filer.SetPattern(QString::fromUtf8(row.pattern));
        QCOMPARE(Items(Child<QListWidget>(&filer, "File1")), row.files);
    }
}

void TstDialogs::filerFolderChangeReplacesTheName() {
    Filer filer(m_feedback);
    filer.show();
    auto* files = Child<QListWidget>(&filer, "File1");
    auto* dir = Child<QListWidget>(&filer, "Dir1");
    auto* name = Child<QLineEdit>(&filer, "SFN");
    QVERIFY(filer.SetFolder(m_root));
    Click(files, ItemNamed(files, "d.txt"));
    QCOMPARE(name->text(), m_root + "/d.txt");

    DoubleClick(dir, FolderItem(dir, m_root + "/logs"));
    QCOMPARE(filer.Folder(), m_root + "/logs");
    QCOMPARE(name->text(), m_root + "/logs");
    QCOMPARE(Items(files), QStringList{"NAME.TXT"});

    // Enter in the folder list opens the highlighted folder, here the parent.
    dir->setCurrentItem(FolderItem(dir, m_root));
    QTest::keyClick(dir, Qt::Key_Return);
    QCOMPARE(filer.Folder(), m_root);
    QCOMPARE(name->text(), m_root);
}

void TstDialogs::filerUnreadableStartFolderStaysInTheCurrentFolder() {
    QString folder, name;
    test::WhenModal([&](QWidget* w) {
        auto* filer = qobject_cast<Filer*>(w);
        QVERIFY(filer);
        QCOMPARE(filer->windowTitle(), QStringLiteral("ログを選択してください"));
        // Placed on the active window: centred across, half its own height down.
        const QPoint at = m_viewer->frameGeometry().topLeft();
        QCOMPARE(filer->pos(), at + QPoint((600 - filer->width()) / 2, filer->height() / 2));
        folder = filer->Folder();
        name = Child<QLineEdit>(filer, "SFN")->text();
        filer->done(QDialog::Accepted);
    });
    const QString result =
        FileSelect(m_viewer.get(), m_feedback, QStringLiteral("ログを選択してください"),
                   m_root + "/missing", "*.*", "/logs/old.log");
    QCOMPARE(folder, QDir::cleanPath(QDir::currentPath()));
    QCOMPARE(name, QStringLiteral("/logs/old.log"));
    QCOMPARE(result, QStringLiteral("/logs/old.log"));
}

void TstDialogs::filerResults() {
    // Each row clicks d.txt first, then ends the window its own way.
    struct Row {
        const char* how;
        std::function<void(QWidget*)> end;
        QString expected;
    };
    const QString clicked = m_root + "/d.txt";
    const Row rows[] = {
        {"Esc", [](QWidget* f) { QTest::keyClick(Child(f, "File1"), Qt::Key_Escape); }, ""},
        {"Cancel", [](QWidget* f) { QTest::mouseClick(Child(f, "cmdCancel"), Qt::LeftButton); },
         ""},
        {"system close", [](QWidget* f) { QVERIFY(!f->close()); }, ""},
        {"OK", [](QWidget* f) { QTest::mouseClick(Child(f, "cmdOK"), Qt::LeftButton); }, clicked},
        {"Enter in the name box",
         [](QWidget* f) { QTest::keyClick(Child(f, "SFN"), Qt::Key_Return); }, clicked},
        {"Enter in an emptied name box",
         [](QWidget* f) {
             Child<QLineEdit>(f, "SFN")->clear();
             QTest::keyClick(Child(f, "SFN"), Qt::Key_Return);
         },
         ""},
        {"Enter in the file list",
         [](QWidget* f) { QTest::keyClick(Child(f, "File1"), Qt::Key_Return); }, clicked},
        {"double-click on a file",
         [](QWidget* f) {
             auto* files = Child<QListWidget>(f, "File1");
             DoubleClick(files, ItemNamed(files, "a.exe"));
         },
         QString()},  // checked below: the double-clicked file
        {"Enter on the focused OK button",
         [](QWidget* f) {
             Child(f, "cmdOK")->setFocus();
             QTest::keyClick(Child(f, "cmdOK"), Qt::Key_Return);
         },
         clicked},
    };
    for (const Row& row : rows) {
        bool hidden = false;
        test::WhenModal([&](QWidget* f) {
            auto* files = Child<QListWidget>(f, "File1");
            QCOMPARE(QApplication::focusWidget(), files);
            Click(files, ItemNamed(files, "d.txt"));
            row.end(f);
            hidden = !f->isVisible();
        });
        const QString result = FileSelect(m_viewer.get(), m_feedback, "t", m_root, "*.*", "");
        QVERIFY2(hidden, row.how);
        const QString expected =
            QString(row.how) == "double-click on a file" ? m_root + "/a.exe" : row.expected;
        QVERIFY2(result == expected, qPrintable(QString("%1: %2").arg(row.how, result)));
    }
}

void TstDialogs::filerEnterWithoutAClickKeepsTheName() {
    // No file was picked: Enter in the file list confirms the name box as it
    // stands, not a file the user never chose.
    test::WhenModal([](QWidget* f) { QTest::keyClick(Child(f, "File1"), Qt::Key_Return); });
    const QString result =
        FileSelect(m_viewer.get(), m_feedback, "t", m_root, "*.*", "/logs/old.log");
    QCOMPARE(result, QStringLiteral("/logs/old.log"));
}

void TstDialogs::filerTypedNameIsInTheFolderShown() {
    // A name typed without a folder is a file of the folder the lists show,
    // whether the list shows it or not; a path and a default stay as they are.
    struct Row {
        const char* how;
        QString defaultName;
        QString folder;  // shown before typing; empty: the start folder
        QString typed;
        bool enter;  // Enter in the name box, else the OK button
        QString expected;
    };
    const Row rows[] = {
        {"listed file", "", "", "d.txt", true, m_root + "/d.txt"},
        {"new file", "", "", "new.txt", false, m_root + "/new.txt"},
        {"after a folder change", "", m_root + "/logs", "NAME.TXT", true,
         m_root + "/logs/NAME.TXT"},
        {"with a folder part", "", "", "logs/sub/x.log", false, m_root + "/logs/sub/x.log"},
        {"full path", "", "", m_root + "/logs/NAME.TXT", true, m_root + "/logs/NAME.TXT"},
        {"default name kept", "rel/old.log", "", "", false, "rel/old.log"},
    };
    for (const Row& row : rows) {
        test::WhenModal([&](QWidget* w) {
            auto* filer = qobject_cast<Filer*>(w);
            QVERIFY(filer);
            if (!row.folder.isEmpty()) {
                QVERIFY(filer->SetFolder(row.folder));
            }
            auto* name = Child<QLineEdit>(w, "SFN");
            if (!row.typed.isEmpty()) {
                name->clear();
                QTest::keyClicks(name, row.typed);
            }
            if (row.enter) {
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                QTest::mouseClick(Child(w, "cmdOK"), Qt::LeftButton);
            }
        });
        const QString result =
            FileSelect(m_viewer.get(), m_feedback, "t", m_root, "*.*", row.defaultName);
        QVERIFY2(result == row.expected, qPrintable(QString("%1: %2").arg(row.how, result)));
    }
}

void TstDialogs::filerDriveNotReady() {
    test::ScriptedFeedback feedback;
    feedback.QueueAnswer(Answer::Ok);
    Filer filer(feedback);
    filer.show();
    QVERIFY(filer.SetFolder(m_root));
    auto* drive = Child<QComboBox>(&filer, "Drive1");
    const QString driveBefore = drive->currentText();
    drive->addItem(QStringLiteral("/gone"), QStringLiteral("/gone"));
    drive->setCurrentIndex(drive->count() - 1);
    QTest::keyClick(drive, Qt::Key_Return);

    QCOMPARE(feedback.asked.size(), size_t(1));
    QCOMPARE(feedback.asked[0].text, std::string("ドライブが準備されていません"));
    QCOMPARE(feedback.asked[0].icon, Icon::None);
    QCOMPARE(feedback.asked[0].buttons, Buttons::Ok);
    QCOMPARE(feedback.asked[0].title, std::string(kAppTitle));
    QCOMPARE(drive->currentText(), driveBefore);
    QCOMPARE(filer.Folder(), m_root);
    QCOMPARE(Child<QLineEdit>(&filer, "SFN")->text(), m_root);
}

void TstDialogs::boardSelectResults() {
    const QStringList entries = {"メールボックス", "ボードＡ", "ボードＢ", "ボードＣ"};
    struct Row {
        const char* how;
        std::function<void(QListWidget*)> act;
        int expected;  // the chosen entry, -1 for Cancel
    };
    const Row rows[] = {
        {"Enter on the first entry", [](QListWidget* l) { QTest::keyClick(l, Qt::Key_Return); }, 0},
        {"double-click on the third", [](QListWidget* l) { DoubleClick(l, l->item(2)); }, 2},
        {"arrow keys then Enter",
         [](QListWidget* l) {
             QTest::keyClick(l, Qt::Key_Down);
             QTest::keyClick(l, Qt::Key_Down);
             QTest::keyClick(l, Qt::Key_Down);
             QTest::keyClick(l, Qt::Key_Return);
         },
         3},
        {"Esc", [](QListWidget* l) { QTest::keyClick(l, Qt::Key_Escape); }, -1},
        {"system close", [](QListWidget* l) { QVERIFY(!l->window()->close()); }, -1},
    };
    for (const Row& row : rows) {
        test::WhenModal([&](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("BoardSelect"));
            QCOMPARE(w->windowTitle(), QStringLiteral("ボードを選択してください"));
            QCOMPARE(w->pos(), m_viewer->frameGeometry().topLeft() +
                                   QPoint((600 - w->width()) / 2, (400 - w->height()) / 2));
            auto* list = Child<QListWidget>(w, "BoardList");
            QCOMPARE(Items(list), entries);
            QCOMPARE(list->currentRow(), 0);
            QCOMPARE(QApplication::focusWidget(), list);
            row.act(list);
        });
        const BoardChoice result = BoardSelect(m_viewer.get(), entries);
        const auto outcome =
            row.expected >= 0 ? BoardChoice::Outcome::Chosen : BoardChoice::Outcome::Cancelled;
        QVERIFY2(result.outcome == outcome && result.entry == row.expected,
                 qPrintable(QString("%1: %2").arg(row.how).arg(result.entry)));
    }
}

void TstDialogs::boardSelectLosingTheActivation() {
    test::WhenModal([&](QWidget* w) {
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Another window of the program, one the dialog does not block.
        auto* other = new QWidget(w, Qt::Window);
        other->show();
        other->activateWindow();
    });
    const BoardChoice result = BoardSelect(m_viewer.get(), {"メールボックス", "ボードＡ"});
    QVERIFY(result.outcome == BoardChoice::Outcome::None);
    QCOMPARE(result.entry, -1);
}

void TstDialogs::inputPromptResults() {
    struct Row {
        const char* how;
        bool selectDefault;
        std::function<void(QWidget*)> act;
        QString expected;
        bool cancelled;
    };
    const auto type = [](const char* keys) {
        return [keys](QWidget* box) { QTest::keyClicks(Child(box, "Answer"), keys); };
    };
    const auto then = [](std::function<void(QWidget*)> a, std::function<void(QWidget*)> b) {
        return [a, b](QWidget* box) {
            a(box);
            b(box);
        };
    };
    const auto enter = [](QWidget* box) { QTest::keyClick(Child(box, "Answer"), Qt::Key_Return); };
    const auto ok = [](QWidget* box) { QTest::mouseClick(Child(box, "cmdOK"), Qt::LeftButton); };
    const auto cancel = [](QWidget* box) {
        QTest::mouseClick(Child(box, "cmdCancel"), Qt::LeftButton);
    };
    const auto esc = [](QWidget* box) { QTest::keyClick(Child(box, "Answer"), Qt::Key_Escape); };
    const auto close = [](QWidget* box) { QVERIFY(!box->close()); };
    const auto empty = [](QWidget* box) {
        QTest::keyClick(Child(box, "Answer"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Child(box, "Answer"), Qt::Key_Backspace);
    };
    const Row rows[] = {
        {"select: typing replaces", true, then(type("x"), enter), "x", false},
        {"no select: typing appends", false, then(type("x"), enter), "Re:題名x", false},
        {"OK keeps the default", true, ok, "Re:題名", false},
        {"cancel after typing", true, then(type("x"), cancel), "", true},
        {"Esc after typing", false, then(type("x"), esc), "", true},
        {"system close", true, close, "", true},
        {"OK with an emptied answer", true, then(empty, ok), "", false},
        {"re-activated: the caret goes to the end", true,
         [=](QWidget* box) {
             auto* other = new QWidget(box, Qt::Window);
             other->show();
             other->activateWindow();
             QTRY_COMPARE(QApplication::activeWindow(), other);
             box->activateWindow();
             QTRY_COMPARE(QApplication::activeWindow(), box);
             type("x")(box);
             enter(box);
         },
         "Re:題名x", false},
    };
    for (const Row& row : rows) {
        test::WhenModal([&](QWidget* box) {
            QCOMPARE(box->objectName(), QStringLiteral("InputBox2"));
            QCOMPARE(box->windowTitle(), QStringLiteral("アーティクルタイトル"));
            QCOMPARE(Child<QLabel>(box, "Direction")->text(),
                     QStringLiteral("書き込むアーティクルのタイトルを入力してください"));
            QCOMPARE(QApplication::focusWidget(), Child(box, "Answer"));
            QCOMPARE(box->pos(), m_viewer->frameGeometry().topLeft() +
                                     QPoint((600 - box->width()) / 2, (400 - box->height()) / 2));
            row.act(box);
        });
        const std::optional<QString> answer =
            InputPrompt(m_viewer.get(), QStringLiteral("アーティクルタイトル"),
                        QStringLiteral("書き込むアーティクルのタイトルを入力してください"),
                        QStringLiteral("Re:題名"),
                        {.inputMethod = InputMethodMode::On,
                         .fontName = {},
                         .selectDefault = row.selectDefault});
        const QString result = answer.value_or(QString());
        QVERIFY2(result == row.expected, qPrintable(QString("%1: %2").arg(row.how, result)));
        QVERIFY2(!answer.has_value() == row.cancelled, row.how);
    }
}

void TstDialogs::inputPromptInputMethodAndFont() {
    struct Row {
        InputMethodMode mode;
        bool enabled;
    };
    const Row rows[] = {{InputMethodMode::On, true}, {InputMethodMode::Off, false}};
    for (const Row& row : rows) {
        bool enabled = !row.enabled;
        QString family;
        test::WhenModal([&](QWidget* box) {
            auto* answer = Child(box, "Answer");
            enabled = answer->testAttribute(Qt::WA_InputMethodEnabled);
            family = answer->font().family();
            QTest::keyClick(answer, Qt::Key_Return);
        });
        InputPrompt(m_viewer.get(), "ＩＤメモ", "メモ事項を入力してください", "",
                    {.inputMethod = row.mode,
                     .fontName = QStringLiteral("ＭＳ 明朝"),
                     .selectDefault = true});
        QCOMPARE(enabled, row.enabled);
        QVERIFY(!family.isEmpty());
        QVERIFY(family != QStringLiteral("ＭＳ 明朝") ||
                QFontDatabase::families().contains(family));
    }
}

namespace {

QWidget* OpenAboutBox(QWidget* viewer) {
    ShowAbout(viewer);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("AboutBox") && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

}  // namespace

void TstDialogs::aboutBoxTextsAndPlace() {
    QPointer<QWidget> guard = OpenAboutBox(m_viewer.get());
    QWidget* box = guard.data();
    QVERIFY(box);
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowTitle(), QStringLiteral("ヴァージョン情報"));
    QVERIFY(QTest::qWaitForWindowActive(box));
    for (const char* name : {"Label1_0", "Label1_1"}) {
        QCOMPARE(Child<QLabel>(box, name)->text(),
                 QStringLiteral("オフ書きツール  ＱＷＤ  Version 1.06"));
    }
    // The white copy lies 15 twips right of and below the black one.
    const QPoint shift(TwipsToPx(15), TwipsToPx(15));
    for (const char* base : {"Label1", "Label2", "Label3"}) {
        auto* black = Child<QLabel>(box, qPrintable(QString(base) + "_0"));
        auto* white = Child<QLabel>(box, qPrintable(QString(base) + "_1"));
        QCOMPARE(white->pos(), black->pos() + shift);
        QCOMPARE(white->text(), black->text());
        QVERIFY(white->sizeHint().width() <= white->width());  // nothing clipped
    }
    // Centred across the active window, one box height below its top.
    QCOMPARE(box->pos(),
             m_viewer->frameGeometry().topLeft() + QPoint((600 - box->width()) / 2, box->height()));
    box->close();
    QTRY_VERIFY(guard.isNull());
}

void TstDialogs::aboutBoxClosing() {
    struct Row {
        const char* how;
        std::function<void(QWidget* box, QWidget* viewer)> act;
        bool closes;
    };
    const Row rows[] = {
        {"letter key", [](QWidget* box, QWidget*) { QTest::keyClick(box, Qt::Key_A); }, true},
        {"Esc", [](QWidget* box, QWidget*) { QTest::keyClick(box, Qt::Key_Escape); }, true},
        {"Shift alone", [](QWidget* box, QWidget*) { QTest::keyClick(box, Qt::Key_Shift); }, false},
        {"click on the window",
         [](QWidget* box, QWidget*) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5)); },
         true},
        {"click on a label",
         [](QWidget* box, QWidget*) {
             auto* label = Child(box, "Label2_0");
             QTest::mouseClick(box, Qt::LeftButton, {}, label->geometry().center());
         },
         true},
        {"the viewer activated",
         [](QWidget*, QWidget* viewer) {
             viewer->activateWindow();
             QVERIFY(QTest::qWaitForWindowActive(viewer));
         },
         true},
    };
    for (const Row& row : rows) {
        QPointer<QWidget> box = OpenAboutBox(m_viewer.get());
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        row.act(box, m_viewer.get());
        if (row.closes) {
            QTRY_VERIFY2(box.isNull(), row.how);
        } else {
            QTest::qWait(20);
            const QWidget* open = box.data();
            QVERIFY2(open && open->isVisible(), row.how);
            box->close();
            QTRY_VERIFY(box.isNull());
        }
    }
}

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
