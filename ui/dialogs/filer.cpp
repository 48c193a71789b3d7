#include "ui/dialogs/filer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "core/text/feedback.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/colors.h"
#include "ui/platform/input_method.h"
#include "ui/platform/units.h"

namespace qwd {

namespace {

// Both roles are set on folder list entries: the full path, and the number of steps below the
// root.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPx = 10;

// The folder list shows the path as a staircase: each entry indented by its
// depth (spaces in the text would change width with the script of the name).
class IndentDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Moves just the left edge, so an entry at depth 3 starts 30 pixels in and still ends at
        // the list's right side.
        indented.rect.adjust(Indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The hint grows by the same indent, so the list allows room for the shifted text.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
    }

  private:
    static int Indent(const QModelIndex& index) {
        return index.data(kDepthRole).toInt() * kIndentPx;
    }
};

// The file list: moving the highlight with the keys counts as a click, as in
// the classic file list box, so the name box follows the keyboard too.
class FileList : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int before = currentRow();
        QListWidget::keyPressEvent(e);
        // A key that leaves the row unchanged, such as Up on the first entry, emits nothing, so
        // the name box keeps what was typed there.
        if (currentRow() != before && currentItem()) {
            emit itemClicked(currentItem());
        }
    }
};

// Pseudo file systems are no place for files a user picks.
bool IsUserVolume(const QString& root) {
    static const QStringList hidden = {"/proc", "/sys", "/dev", "/run", "/snap"};
    // Removable media are often mounted below /run/media. This test must come first, because the
    // "/run" entry would hide them.
    if (root.startsWith(QLatin1String("/run/media/"))) {
        return true;
    }
    return std::none_of(hidden.begin(), hidden.end(),
                        [&](const QString& h) { return root == h || root.startsWith(h + '/'); });
}

// Reading a folder's names needs the read permission, and reaching the entries inside it needs the
// execute permission.
bool CanList(const QString& path) {
    const QFileInfo fi(path);
    return fi.isDir() && fi.isReadable() && fi.isExecutable();
}

// The root already ends in a slash, so "/" and "a" give "/a" and not "//a".
QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

Filer::Filer(Feedback& feedback, QWidget* parent)
    : QDialog(parent, kFixedDialogFlags), m_feedback(feedback) {
    setObjectName(QStringLiteral("Filer"));
    setFixedSize(TwipsSize(5655, 3495));
    SetBackground(this, kGrey);

    m_drive = new QComboBox(this);
    m_drive->setObjectName(QStringLiteral("Drive1"));
    m_drive->setGeometry(TwipsRect(120, 120, 2655, 390));

    m_dir = new QListWidget(this);
    m_dir->setObjectName(QStringLiteral("Dir1"));
    m_dir->setGeometry(TwipsRect(120, 480, 2655, 1830));
    m_dir->setItemDelegate(new IndentDelegate(m_dir));

    m_file = new FileList(this);
    m_file->setObjectName(QStringLiteral("File1"));
    m_file->setGeometry(TwipsRect(2880, 120, 2655, 2190));
    PaintBase(m_file, Qt::white);

    QLabel* nameLabel =
        AddEngravedLabel(this, QStringLiteral("Label1"), QStringLiteral("ﾌｧｲﾙ名 ："), 435, 2460,
                         1200, 270, Qt::AlignRight, font());

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("SFN"));
    m_name->setFrame(false);
    m_name->setGeometry(TwipsRect(1680, 2430, 3495, 285));
    nameLabel->setBuddy(m_name);
    m_drive->setAccessibleName(QStringLiteral("ドライブ"));
    m_dir->setAccessibleName(QStringLiteral("フォルダ"));
    m_file->setAccessibleName(QStringLiteral("ファイル"));
    PaintBase(m_name, QColor(kGrey));
    SetInputMethodMode(m_name, InputMethodMode::Off);
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    AddSunkenFrame(this, 1620, 2400, 5220, 2760);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setGeometry(TwipsRect(240, 2880, 2535, 495));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setGeometry(TwipsRect(2880, 2880, 2535, 495));
    // Neither button is the default: Enter means what the focused list says.
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setTabOrder(m_file, m_dir);
    setTabOrder(m_dir, m_drive);
    setTabOrder(m_drive, m_name);
    setTabOrder(m_name, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_file->setFocus();

    for (QWidget* w : {static_cast<QWidget*>(m_drive), static_cast<QWidget*>(m_dir),
                       static_cast<QWidget*>(m_file), static_cast<QWidget*>(m_name)}) {
        w->installEventFilter(this);
    }
    connect(m_drive, &QComboBox::activated, this, &Filer::ChangeDrive);
    connect(m_dir, &QListWidget::itemDoubleClicked, this, &Filer::OpenFolderItem);
    connect(m_file, &QListWidget::itemClicked, this, &Filer::FileClicked);
    connect(m_file, &QListWidget::itemDoubleClicked, this, &Filer::FileChosen);
    connect(m_ok, &QPushButton::clicked, this, &Filer::Ok);
    connect(m_cancel, &QPushButton::clicked, this, &Filer::Cancel);

    FillDrives();
    if (!SetFolder(QDir::currentPath())) {
        SetFolder(QDir::rootPath());
    }
}

Filer::~Filer() = default;

// Runs once, from the constructor, so the list shows the volumes mounted at that moment.
void Filer::FillDrives() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // The same root can be reported more than once when mounts are stacked on it.
        if (IsUserVolume(root) && !roots.contains(root)) {
            roots << root;
        }
    }
    // The drive of the current folder is always there, and so is the root.
    for (const QString& must : {QDir::rootPath(), QStorageInfo(QDir::currentPath()).rootPath()}) {
        if (!must.isEmpty() && !roots.contains(must)) {
            roots << must;
        }
    }
    std::sort(roots.begin(), roots.end());
    m_drive->clear();
    for (const QString& root : roots) {
        m_drive->addItem(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon), root, root);
    }
}

QStringList Filer::Drives() const {
    QStringList roots;
    for (int i = 0; i < m_drive->count(); ++i) {
        roots << m_drive->itemData(i).toString();
    }
    return roots;
}

// With the roots "/" and "/home", the path "/home/data" fits both and the longer "/home" wins.
// "/homework" belongs to "/", because a root without a final slash must be followed by one. Gives
// -1 when no root fits.
int Filer::DriveIndexOf(const QString& path) const {
    // The volume with the longest root that holds the path.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < m_drive->count(); ++i) {
        const QString root = m_drive->itemData(i).toString();
        const bool holds = root.endsWith('/') ? path.startsWith(root)
                                              : (path == root || path.startsWith(root + '/'));
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

void Filer::ChangeDrive(int index) {
    const QString root = m_drive->itemData(index).toString();
    const auto remembered = m_driveFolders.find(root);
    const QString target = remembered != m_driveFolders.end() ? remembered->second : root;
    if (SetFolder(target) || SetFolder(root)) {
        return;
    }
    m_feedback.Message("ドライブが準備されていません", Icon::None, kAppTitle, Buttons::Ok,
                       Answer::Ok);
    const QSignalBlocker block(m_drive);
    m_drive->setCurrentIndex(DriveIndexOf(m_path));
    ShowName(m_path);
}

bool Filer::SetFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!CanList(folder)) {
        return false;
    }
    m_path = folder;
    const int drive = DriveIndexOf(m_path);
    if (drive >= 0) {
        m_driveFolders[m_drive->itemData(drive).toString()] = m_path;
        const QSignalBlocker block(m_drive);
        m_drive->setCurrentIndex(drive);
    }
    FillFolders();
    FillFiles();
    ShowName(m_path);
    return true;
}

void Filer::FillFolders() {
    m_dir->clear();
    QStyle* style = QApplication::style();
    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    // The path from the root down, then the folders inside, one step deeper.
    QStringList chain;
    // Climbs from m_path to the root, putting each parent in front. "/home/data" gives "/",
    // "/home" and "/home/data" at depths 0, 1 and 2, and its subfolders get depth 3. The loop ends
    // at the root, so it needs an absolute path.
    for (QString p = m_path;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (QDir(p).isRoot()) {
            break;
        }
    }
    int depth = 0;
    for (const QString& p : chain) {
        // The root has no file name part, so its path is shown instead.
        const QString name = QDir(p).isRoot() ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(open, name, m_dir);
        item->setData(kPathRole, p);
        item->setData(kDepthRole, depth);
        ++depth;
    }
    // At this point the last row is the open folder itself; once the subfolders are added it no
    // longer is.
    m_dir->setCurrentRow(m_dir->count() - 1);
    const QStringList subs = QDir(m_path).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& sub : subs) {
        auto* item = new QListWidgetItem(closed, sub, m_dir);
        item->setData(kPathRole, JoinPath(m_path, sub));
        item->setData(kDepthRole, depth);
    }
}

// "*.exe; *.*" becomes "*.exe" and "*". The file list is refilled at once, while the folder and
// the name box stay as they are.
void Filer::SetPattern(const QString& pattern) {
    m_patterns.clear();
    for (QString p : pattern.split(';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        // "*.*" means every file, with or without an extension.
        if (p == QLatin1String("*.*")) {
            p = QStringLiteral("*");
        }
        if (!p.isEmpty()) {
            m_patterns << p;
        }
    }
    // An empty text, or one of just blanks and semicolons, shows all files instead of none.
    if (m_patterns.isEmpty()) {
        m_patterns << QStringLiteral("*");
    }
    FillFiles();
}

void Filer::FillFiles() {
    m_file->clear();
    // A QDir built from an empty path means the current folder, so without this the list could
    // show files of a folder that was never opened.
    if (m_path.isEmpty()) {
        return;
    }
    // QDir name filters ignore letter case unless told otherwise.
    m_file->addItems(QDir(m_path).entryList(m_patterns, QDir::Files,
                                            QDir::Name | QDir::IgnoreCase | QDir::LocaleAware));
}

void Filer::SetName(const QString& text) {
    ShowName(text);
}

void Filer::ShowName(const QString& text) {
    m_name->setText(text);
    m_typed = false;
}

QString Filer::Name() const {
    return m_name->text();
}

void Filer::OpenFolderItem(QListWidgetItem* item) {
    // A successful SetFolder clears the list and so deletes item. The path is taken out first, and
    // item must not be used afterwards.
    if (item && !SetFolder(item->data(kPathRole).toString())) {
        m_feedback.Beep();
    }
}

void Filer::FileClicked(QListWidgetItem* item) {
    if (item) {
        ShowName(JoinPath(m_path, item->text()));
    }
}

// A null item leaves the name box alone, and the text already there becomes the answer. With an
// empty box the window stays open.
void Filer::FileChosen(QListWidgetItem* item) {
    FileClicked(item);
    if (!m_name->text().isEmpty()) {
        Ok();
    }
}

void Filer::Ok() {
    // A name typed without a folder means a file in the folder shown.
    const QString typed = m_name->text();
    if (m_typed && !typed.isEmpty() && QDir::isRelativePath(typed) && !m_path.isEmpty()) {
        ShowName(JoinPath(m_path, typed));
    }
    done(QDialog::Accepted);
}

void Filer::Cancel() {
    // The empty text is what tells the caller of a Cancel, so it must be cleared before the dialog
    // ends.
    m_name->clear();
    done(QDialog::Rejected);
}

// QDialog calls this for Esc. Going through Cancel empties the name box, and Cancel ends with
// done(), so the two do not call each other forever.
void Filer::reject() {
    Cancel();
}

void Filer::closeEvent(QCloseEvent* e) {
    // The system's close is refused and means Cancel.
    e->ignore();
    // A hidden window has already been answered; cancelling it again would wipe the name that OK
    // left.
    if (isVisible()) {
        Cancel();
    }
}

void Filer::keyPressEvent(QKeyEvent* e) {
    // Enter on a focused button ends here. Other keys go on to QDialog, which turns Esc into
    // reject().
    if (ClickFocusedButton(this, e)) {
        return;
    }
    QDialog::keyPressEvent(e);
}

bool Filer::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, e);
    }
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return QDialog::eventFilter(watched, e);
    }
    if (watched == m_drive) {
        ChangeDrive(m_drive->currentIndex());
    } else if (watched == m_dir) {
        OpenFolderItem(m_dir->currentItem());
    } else if (watched == m_file) {
        // The list makes its first entry current when it gets the focus;
        // only a highlighted (clicked or keyed) file is the user's choice.
        QListWidgetItem* item = m_file->currentItem();
        // With no file highlighted, null is passed on, so a typed name is not replaced by the
        // first entry.
        FileChosen(item && item->isSelected() ? item : nullptr);
    } else if (watched == m_name) {
        Ok();
    }
    // Swallows the Enter, so neither the widget nor the dialog acts on it a second time.
    return true;
}

QString FileSelect(QWidget* active, Feedback& feedback, const QString& title,
                   const QString& startFolder, const QString& pattern, const QString& defaultName) {
    QWidget* owner = ProgramActiveWindow(active);
    Filer filer(feedback, owner);
    // The constructor has fixed the size, which PlaceOn needs for its sums.
    PlaceOn(&filer, owner, Placement::HalfOwnHeightBelowTop);
    filer.setWindowTitle(title);
    if (!startFolder.isEmpty()) {
        // A folder that cannot be read leaves the lists where they are.
        filer.SetFolder(startFolder);
    }
    filer.SetPattern(pattern);
    // Must follow SetFolder, which writes the folder's path into the name box. An empty
    // defaultName clears that path too.
    filer.SetName(defaultName);
    filer.exec();
    // An empty result means Cancel, or OK with nothing in the name box.
    return filer.Name();
}

}  // namespace qwd
