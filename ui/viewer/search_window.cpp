#include "ui/viewer/search_window.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "ui/platform/qstr.h"

namespace qwd {
namespace {

// Progress of background work, read by the window's timer, and the last
// message, for the status line.
class CountingFeedback : public SilentFeedback {
  public:
    CountingFeedback(std::atomic<long long>& done, std::atomic<long long>& total)
        : m_done(done), m_total(total) {}
    void Progress(const std::string&, long long done, long long total) override {
        m_done = done;
        m_total = total;
    }
    Answer Message(const std::string& text, Icon, const std::string&, Buttons,
                   Answer defaultButton) override {
        last = text;
        return defaultButton;
    }
    std::string last;

  private:
    std::atomic<long long>& m_done;
    std::atomic<long long>& m_total;
};

// The line of the article text that holds the first match, trimmed.
std::string ContextLine(ArticleTextReader& reader, const LogLayout& layout, int64_t position,
                        const std::vector<std::string>& words) {
    return Trim(MatchLine(reader, layout, position, words));
}

}  // namespace

struct SearchJobs::Job {
    ArchiveFiles files;
    NetData net;
};

SearchJobs::SearchJobs() = default;

SearchJobs::~SearchJobs() {
    m_stop = true;
    if (m_update.joinable()) {
        m_update.join();
    }
}

void SearchJobs::UpdateArchive(State& state) {
    // A cut that was interrupted is rolled back before its files are read.
    RecoverCutFolder(state.net, state.programDir, state.fb());
    auto job = std::make_unique<Job>(Job{ListCutFiles(state.net, state.programDir), state.net});
    {
        std::lock_guard<std::mutex> hold(m_pending);
        m_next = std::move(job);
        if (m_running) {
            return;  // the running thread takes it next
        }
    }
    if (m_update.joinable()) {
        m_update.join();  // ended already: it cleared m_running last
    }
    m_running = true;
    m_update = std::thread([this] {
        for (;;) {
            std::unique_ptr<Job> next;
            {
                std::lock_guard<std::mutex> hold(m_pending);
                next = std::move(m_next);
                if (!next || m_stop) {
                    m_running = false;
                    return;
                }
            }
            std::lock_guard<std::mutex> one(m_lock);
            SilentFeedback quiet;
            UpdateArchiveIndex(next->files, next->net, quiet, &m_stop);
        }
    });
}

std::vector<std::pair<int, int>> MatchSpans(const QString& text,
                                            const std::vector<std::string>& words) {
    const std::string utf8 = text.toStdString();
    std::vector<std::pair<int, int>> spans;
    for (auto [b, e] : MatchRanges(utf8, words)) {
        const auto qb =
            static_cast<int>(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(b)).size());
        const auto qe =
            static_cast<int>(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(e)).size());
        spans.emplace_back(qb, qe);
    }
    return spans;
}

SearchWindow::SearchWindow(State& state, SearchJobs& jobs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_state(state), m_jobs(jobs) {
    setObjectName(QStringLiteral("SearchWindow"));
    setWindowTitle(QStringLiteral("検索"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* wordsLabel = new QLabel(QStringLiteral("検索語(&S):"), this);
    m_words = new QLineEdit(this);
    m_words->setObjectName(QStringLiteral("txtSearchWords"));
    wordsLabel->setBuddy(m_words);
    m_search = new QPushButton(QStringLiteral("検索"), this);
    m_search->setObjectName(QStringLiteral("cmdSearch"));
    m_search->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("中止"), this);
    m_cancel->setObjectName(QStringLiteral("cmdSearchCancel"));
    m_cancel->setEnabled(false);
    grid->addWidget(wordsLabel, 0, 0);
    grid->addWidget(m_words, 0, 1, 1, 3);
    grid->addWidget(m_search, 0, 4);
    grid->addWidget(m_cancel, 0, 5);

    auto* fieldLabel = new QLabel(QStringLiteral("対象(&K):"), this);
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("cmbSearchField"));
    m_field->addItems({QStringLiteral("全文"), QStringLiteral("タイトル"), QStringLiteral("名前"),
                       QStringLiteral("ID")});
    m_scopeLog = new QRadioButton(QStringLiteral("このログ(&T)"), this);
    m_scopeLog->setObjectName(QStringLiteral("optScopeLog"));
    m_scopeLog->setChecked(true);
    m_scopeArchive = new QRadioButton(QStringLiteral("全カットログ(&A)"), this);
    m_scopeArchive->setObjectName(QStringLiteral("optScopeArchive"));
    fieldLabel->setBuddy(m_field);
    m_field->setAccessibleName(QStringLiteral("対象"));
    grid->addWidget(fieldLabel, 1, 0);
    grid->addWidget(m_field, 1, 1);
    grid->addWidget(m_scopeLog, 1, 2);
    grid->addWidget(m_scopeArchive, 1, 3);
    layout->addLayout(grid);

    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("lstSearchResults"));
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setHeaderLabels({QStringLiteral("ボード"), QStringLiteral("番号"),
                                QStringLiteral("名前"), QStringLiteral("題名"),
                                QStringLiteral("内容")});
    m_results->installEventFilter(this);
    auto* resultsLabel = new QLabel(QStringLiteral("結果(&R):"), this);
    resultsLabel->setBuddy(m_results);
    m_results->setAccessibleName(QStringLiteral("結果"));
    layout->addWidget(resultsLabel);
    layout->addWidget(m_results, 1);

    auto* bottom = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("SearchProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblSearchStatus"));
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_status, 1);
    layout->addLayout(bottom);
    resize(720, 420);
    // Escape closes it, as it closes the program's other small windows.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &SearchWindow::Poll);
    connect(m_search, &QPushButton::clicked, this, &SearchWindow::Start);
    connect(m_words, &QLineEdit::returnPressed, this, &SearchWindow::Start);
    connect(m_cancel, &QPushButton::clicked, this, &SearchWindow::Cancel);
    connect(m_results, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { Choose(item); });
}

SearchWindow::~SearchWindow() {
    m_stop = true;
    Join();
}

void SearchWindow::Join() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void SearchWindow::Cancel() {
    m_stop = true;
}

void SearchWindow::Start() {
    m_stop = true;
    Join();
    SearchOptions options;
    options.words = QueryWords(S(m_words->text()));
    if (options.words.empty()) {
        m_status->setText(QStringLiteral("検索語を入力してください"));
        return;
    }
    const int f = m_field->currentIndex();
    options.field = f == 1   ? SearchField::Title
                    : f == 2 ? SearchField::Writer
                    : f == 3 ? SearchField::WriterID
                             : SearchField::Text;
    const bool archive = m_scopeArchive->isChecked();
    if (archive) {
        RecoverCutFolder(m_state.net, m_state.programDir, m_state.fb());
    }
    if (!archive && !m_state.LogOpened) {
        m_status->setText(QStringLiteral("ログが開かれていません"));
        return;
    }
    m_results->clear();
    m_rows.clear();
    m_pending.clear();
    m_message.clear();
    m_lastWords = options.words;
    m_done = 0;
    m_total = 0;
    m_progress->setValue(0);
    m_status->setText(QStringLiteral("検索しています..."));
    m_stop = false;
    m_finished = false;
    m_search->setEnabled(false);
    m_cancel->setEnabled(true);
    options.cancel = &m_stop;
    auto in = std::make_shared<Inputs>();
    in->archive = archive;
    in->net = m_state.net;
    in->boards = m_state.log.Boards;
    if (archive) {
        in->files = ListCutFiles(m_state.net, m_state.programDir);
    } else {
        in->path = m_state.LogFileName;
        in->model = m_state.log;
    }
    m_worker = std::thread([this, in, options = std::move(options)] { Run(*in, options); });
    m_timer->start();
}

void SearchWindow::Run(const Inputs& in, const SearchOptions& options) {
    CountingFeedback progress(m_done, m_total);
    const NetData& net = in.net;
    const std::vector<BoardRec>& boards = in.boards;
    auto deliver = [this](SearchRow row) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_pending.push_back(std::move(row));
    };
    auto boardName = [&](ArticleKind kind, const std::string& id) {
        if (kind == ArticleKind::Mail) {
            return std::string("メールボックス");
        }
        for (const BoardRec& b : boards) {
            if (b.BoardID == id) {
                return b.BoardName;
            }
        }
        return id;
    };
    SearchResult result = SearchResult::Done;
    if (in.archive) {
        const ArchiveFiles& files = in.files;
        m_waiting = m_jobs.Updating();
        std::lock_guard<std::mutex> one(m_jobs.Lock());  // after a running update
        m_waiting = false;
        std::string openName;
        ArticleTextReader reader;
        std::unique_ptr<LogLayout> layout;
        result = SearchArchive(files, net, options, progress, [&](const ArchiveHit& h) {
            SearchRow row;
            row.path = AddPath(files.folder, h.file);
            if (h.file != openName) {
                openName = h.file;
                reader.Open(row.path);
                layout = std::make_unique<LogLayout>(net, reader.StartsWithBom());
            }
            row.hit = h.hit;
            row.board = boardName(h.hit.kind, h.BoardID);
            row.number = h.Number;
            row.writer = h.Writer;
            row.title = h.Title;
            row.context = ContextLine(reader, *layout, h.hit.position, options.words);
            deliver(std::move(row));
        });
    } else {
        const std::string& path = in.path;
        const LogModel& model = in.model;
        ArticleTextReader reader;
        reader.Open(path);
        const LogLayout layout(net, reader.StartsWithBom());
        result = SearchIndexedLog(path, net, model, options, progress, [&](const SearchHit& h) {
            const ArticleTable& t =
                h.kind == ArticleKind::Mail ? model.MailArticles : model.BBSArticles;
            const size_t i = h.index - 1;
            SearchRow row;
            row.path = path;
            row.hit = h;
            row.board = boardName(h.kind, std::string(t.BoardID(i)));
            row.number = t.Number(i);
            row.writer = std::string(t.Writer(i));
            row.title = std::string(t.Title(i));
            row.context = ContextLine(reader, layout, h.position, options.words);
            deliver(std::move(row));
        });
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The search's own message (a file it could not use) on one line.
        std::string said = progress.last;
        std::replace(said.begin(), said.end(), '\n', ' ');
        m_message = result == SearchResult::Cancelled                    ? "中止しました"
                    : result == SearchResult::Unreadable && said.empty() ? "検索できませんでした"
                                                                         : said;
    }
    m_finished = true;
}

void SearchWindow::Poll() {
    std::vector<SearchRow> rows;
    std::string message;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        rows.swap(m_pending);
        message = m_message;
    }
    const bool finished = m_finished.load();
    QList<QTreeWidgetItem*> items;
    for (SearchRow& r : rows) {
        auto* item = new QTreeWidgetItem(
            {Q(r.board), QString::number(r.number), Q(r.writer), Q(r.title), Q(r.context)});
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(m_rows.size()));
        items.append(item);
        m_rows.push_back(std::move(r));
    }
    if (!items.isEmpty()) {
        const bool first = m_results->topLevelItemCount() == 0;
        m_results->addTopLevelItems(items);
        if (first) {
            m_results->setCurrentItem(m_results->topLevelItem(0));
        }
    }
    const long long total = m_total.load();
    if (total > 0) {
        m_progress->setValue(static_cast<int>(1000 * std::min(m_done.load(), total) / total));
    }
    const QString count = QStringLiteral("%1件").arg(m_rows.size());
    if (finished) {
        m_timer->stop();
        Join();
        m_progress->setValue(1000);
        m_search->setEnabled(true);
        m_cancel->setEnabled(false);
        m_status->setText(message.empty() ? count : Q(message) + QStringLiteral(" ") + count);
    } else {
        m_status->setText(m_waiting ? QStringLiteral("索引の更新を待っています...")
                                    : QStringLiteral("検索しています... ") + count);
    }
}

void SearchWindow::Choose(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const size_t k = item->data(0, Qt::UserRole).toULongLong();
    if (k < m_rows.size()) {
        emit ResultChosen(m_rows[k], m_lastWords);
    }
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_results && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Choose(m_results->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace qwd
