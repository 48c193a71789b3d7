/*
 * Runs word searches over the open log or the archive of cut files and lists the hits as they are
 * found. Start copies what the search needs on the GUI thread and hands it to a worker running
 * Run; Deliver queues each hit under a mutex, and Poll, on the GUI thread, moves the queue into
 * the result model. The model keeps rows in log order and reads a row's context only when it is
 * displayed. A second background thread keeps the archive index current. One stop flag cancels a
 * search, and the worker must be joined before its shared state is reset or destroyed.
 */
#include "ui/viewer/search_window.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include <QAbstractTableModel>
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
#include <QTreeView>
#include <QVBoxLayout>

#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/log/log_scan.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "ui/platform/qstr.h"

namespace qwd {
namespace {

// Progress of background work, read by the window's timer, and the last
// message, for the status line. While files are searched one by one, each
// file's own progress is counted as its share of them all.
class CountingFeedback : public SilentFeedback {
  public:
    CountingFeedback(std::atomic<long long>& done, std::atomic<long long>& total)
        : m_done(done), m_total(total) {}
    // Scales one file's progress into the whole run once File has been called. After File(300,
    // 100, 1000), a report of 50 out of 200 becomes 300 + 0.25 * 100 = 325 out of 1000. With m_all
    // at 0, as in a search through the index or of one log, the numbers pass through unscaled.
    void Progress(const std::string&, long long done, long long total) override {
        if (m_all > 0 && total > 0) {
            done = m_base +
                   static_cast<long long>(static_cast<double>(done) / static_cast<double>(total) *
                                          static_cast<double>(m_size));
            total = m_all;
        }
        m_done = done;
        m_total = total;
    }
    // Runs on the worker thread, so it must not open a dialog: it keeps the text for Run to put in
    // the status line and answers with the default button.
    Answer Message(const std::string& text, Icon, const std::string&, Buttons,
                   Answer defaultButton) override {
        last = text;
        return defaultButton;
    }
    // The file searched next: `base` bytes of `all` lie before it.
    void File(long long base, long long size, long long all) {
        m_base = base;
        m_size = size;
        m_all = all;
        // Reporting 0 of 1 moves the bar to exactly `base`, before the file has reported anything
        // itself.
        Progress({}, 0, 1);
    }
    std::string last;

  private:
    std::atomic<long long>& m_done;
    std::atomic<long long>& m_total;
    long long m_base = 0, m_size = 0, m_all = 0;
};

}  // namespace

// Empties the list for a new search and returns the old rows as an opaque owner, so the caller
// decides when and on which thread they are freed. An empty `openLog` means an archive search,
// where Context opens each file when it is needed.
std::shared_ptr<void> SearchResultModel::Reset(const NetData& net, std::vector<std::string> words,
                                               const std::string& openLog) {
    beginResetModel();
    auto old = std::make_shared<std::vector<Row>>(std::move(m_rows));
    m_rows.clear();
    m_paths.clear();
    m_boards.clear();
    m_net = net;
    m_words = std::move(words);
    m_reader.reset();
    m_layout.reset();
    m_readerPath.clear();
    if (!openLog.empty()) {
        OpenReader(openLog);
    }
    endResetModel();
    return old;
}

// Merges a batch into the sorted list while the view keeps its selection and scroll position,
// which a model reset would lose. Paths and board names are interned first because Before compares
// rows through m_paths.
void SearchResultModel::Add(std::vector<SearchRow> found) {
    std::vector<Row> rows;
    rows.reserve(found.size());
    for (SearchRow& f : found) {
        rows.push_back({f.hit,
                        Intern(m_paths, f.path),
                        Intern(m_boards, f.board),
                        f.number,
                        std::move(f.writer),
                        std::move(f.title),
                        {},
                        false});
    }
    const auto before = [this](const Row& x, const Row& y) { return Before(x, y); };
    if (!std::is_sorted(rows.begin(), rows.end(), before)) {
        std::stable_sort(rows.begin(), rows.end(), before);
    }
    // Each run of rows that goes between the same two rows is one insertion.
    size_t i = 0;
    while (i < rows.size()) {
        // With rows 1, 2, 9 listed and 3, 4, 12 found, the first pass stops before 9 and inserts 3
        // and 4 as rows 2 to 3; the second finds no later row and appends 12 as row 5. The
        // position is searched again on each pass because the insertion invalidates iterators.
        const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), rows[i], before);
        size_t j = rows.size();
        if (at != m_rows.end()) {
            j = i + 1;
            while (j < rows.size() && !Before(*at, rows[j])) {
                ++j;
            }
        }
        const int first = static_cast<int>(at - m_rows.begin());
        // Qt takes the last row inclusively, hence the -1; the range must be announced before
        // m_rows changes.
        beginInsertRows({}, first, first + static_cast<int>(j - i) - 1);
        m_rows.insert(at, std::make_move_iterator(rows.begin() + static_cast<ptrdiff_t>(i)),
                      std::make_move_iterator(rows.begin() + static_cast<ptrdiff_t>(j)));
        endInsertRows();
        i = j;
    }
}

// `r` must be below size(). The context is filled only if the view has already asked for that
// row's last column.
SearchRow SearchResultModel::At(size_t r) const {
    const Row& x = m_rows[r];
    return {m_paths[x.path], x.hit, m_boards[x.board], x.number, x.writer, x.title, x.context};
}

// A flat table: rows have no children, so any valid parent has none.
int SearchResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() ||
        static_cast<size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    // Context may fill in the row here although data is const, so this takes a changeable
    // reference.
    Row& r = m_rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case 0:
            return Q(m_boards[r.board]);
        case 1:
            return QString::number(r.number);
        case 2:
            return Q(r.writer);
        case 3:
            return Q(r.title);
        default:
            // The only column that can read from disk. The view asks for the rows it draws, so a
            // long result list does not read every hit's file text up front.
            return Q(Context(r));
    }
}

// The labels follow the column order in data, and their number must agree with columnCount.
QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kLabels[] = {"ボード", "番号", "名前", "題名", "内容"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 5) {
        return {};
    }
    return QString::fromUtf8(kLabels[section]);
}

// Returns the index of `text`, adding it if it is new. It looks from the end because successive
// hits mostly share the same file and board. Indexes stay valid until Reset clears the tables,
// since entries are only appended.
uint32_t SearchResultModel::Intern(std::vector<std::string>& table, const std::string& text) {
    for (size_t k = table.size(); k-- > 0;) {
        if (table[k] == text) {
            return static_cast<uint32_t>(k);
        }
    }
    table.push_back(text);
    return static_cast<uint32_t>(table.size() - 1);
}

// Orders by path text, then kind, then index within the log. Interning gives equal paths equal
// indexes, so rows of the same file skip the string comparison.
bool SearchResultModel::Before(const Row& a, const Row& b) const {
    if (a.path != b.path) {
        return m_paths[a.path] < m_paths[b.path];
    }
    return std::tie(a.hit.kind, a.hit.index) < std::tie(b.hit.kind, b.hit.index);
}

// Keeps one file open at a time. On failure the path is still remembered and m_layout left empty,
// so the following rows of that file get an empty context without another attempt to open it.
void SearchResultModel::OpenReader(const std::string& path) const {
    m_readerPath = path;
    m_reader = std::make_unique<ArticleTextReader>();
    if (m_reader->Open(path)) {
        m_layout.emplace(m_net, m_reader->StartsWithBom());
    } else {
        m_layout.reset();
    }
}

const std::string& SearchResultModel::Context(Row& r) const {
    if (!r.contextRead) {
        // Set before reading, so a row whose file cannot be read is tried once and not at every
        // repaint.
        r.contextRead = true;
        if (m_paths[r.path] != m_readerPath || !m_reader) {
            OpenReader(m_paths[r.path]);
        }
        if (m_layout) {
            r.context = Trim(MatchLine(*m_reader, *m_layout, r.hit.position, m_words));
        }
    }
    return r.context;
}

// Copies of what an update needs, so that the update thread never touches State, which the GUI
// thread goes on changing.
struct SearchJobs::Job {
    ArchiveFiles files;
    NetData net;
};

SearchJobs::SearchJobs() = default;

SearchJobs::~SearchJobs() {
    // The flag is also handed to UpdateArchiveIndex, so a running update can notice it. The join
    // is needed because the thread uses this object's members, and destroying a joinable
    // std::thread ends the program.
    m_stop = true;
    if (m_update.joinable()) {
        m_update.join();
    }
}

// Queues an index update and returns without waiting for it. There is one waiting slot: three
// calls during a running update leave only the last job, which has the newest file list, to run
// after it.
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
                // Finding no job and clearing m_running happen under the same lock that
                // UpdateArchive takes to store a job. A job is therefore either seen here or
                // stored after m_running is false, which starts a new thread; none is left lying.
                if (!next || m_stop) {
                    m_running = false;
                    return;
                }
            }
            // Held for the whole update, so that an index search and an update exclude each other.
            // m_lock is taken before m_pending, and both are released at the end of each pass,
            // before the loop locks m_pending again.
            std::lock_guard<std::mutex> one(m_lock);
            SilentFeedback quiet;
            // Taken before the files are read. A cut written during the update then differs from
            // its stamp, and Behind reports it; stamps taken afterwards would hide it.
            Stamps before = StampFiles(next->files);
            const bool ok = UpdateArchiveIndex(next->files, next->net, quiet, &m_stop);
            std::lock_guard<std::mutex> hold(m_pending);
            // A failed or stopped update leaves nothing to compare with, so the stamps are dropped
            // too.
            m_known = ok && !m_stop;
            m_indexed = m_known ? std::move(before) : Stamps{};
        }
    });
}

SearchJobs::Stamps SearchJobs::StampFiles(const ArchiveFiles& files) {
    Stamps stamps;
    stamps.reserve(files.names.size());
    for (const std::string& name : files.names) {
        stamps.emplace_back(name, StateOf(AddPath(files.folder, name)));
    }
    return stamps;
}

// Tells whether the index lags behind the cut files, by comparing names and file states with those
// of the last complete update. Without such an update it answers false, and Start then searches
// through the index.
bool SearchJobs::Behind(const ArchiveFiles& files) {
    const bool updating = Updating();
    std::lock_guard<std::mutex> hold(m_pending);
    if (!m_known) {
        return false;
    }
    return updating || StampFiles(files) != m_indexed;
}

// Converts the byte ranges of matches in UTF-8 to positions in the QString, which counts UTF-16
// units, by decoding the text before each end and taking its length. In "あb" a match on "b" covers
// bytes 3 to 4 and becomes 1 to 2.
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
    // Start maps the index to a search field: 1 is the title, 2 the name, 3 the ID and the rest
    // the full text. A change of order here needs the same change there.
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

    m_results = new QTreeView(this);
    m_results->setObjectName(QStringLiteral("lstSearchResults"));
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setItemsExpandable(false);
    m_model = new SearchResultModel(this);
    m_results->setModel(m_model);
    // The key filter handles Return in the list; see eventFilter.
    m_results->installEventFilter(this);
    auto* resultsLabel = new QLabel(QStringLiteral("結果(&R):"), this);
    resultsLabel->setBuddy(m_results);
    m_results->setAccessibleName(QStringLiteral("結果"));
    layout->addWidget(resultsLabel);
    layout->addWidget(m_results, 1);

    auto* bottom = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("SearchProgress"));
    // The bar counts in thousandths, which keeps byte counts beyond the range of int out of
    // QProgressBar.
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
    // Hits are collected and listed every 50 ms instead of one event per hit, which would flood
    // the GUI thread on a common word.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &SearchWindow::Poll);
    connect(m_search, &QPushButton::clicked, this, &SearchWindow::Start);
    connect(m_words, &QLineEdit::returnPressed, this, &SearchWindow::Start);
    connect(m_cancel, &QPushButton::clicked, this, &SearchWindow::Cancel);
    connect(m_results, &QTreeView::activated, this, &SearchWindow::Choose);
}

// The worker uses this window's members, so it has to end before they are destroyed.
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
    if (Running()) {
        // Nothing more is listed from now on; the search ends at its next look.
        m_cancel->setEnabled(false);
        m_status->setText(QStringLiteral("中止しています... %1件").arg(m_model->size()));
    }
}

// Also restarts: Return in the word field during a search stops that one first. The old worker is
// joined before anything it shares is touched, and the checks for missing words or no open log
// come before Reset, so a refused start keeps the previous list.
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
        // Has to come before ListCutFiles below, so that the files listed are those left after an
        // interrupted cut is rolled back.
        RecoverCutFolder(m_state.net, m_state.programDir, m_state.fb());
    }
    if (!archive && !m_state.LogOpened) {
        m_status->setText(QStringLiteral("ログが開かれていません"));
        return;
    }
    std::shared_ptr<void> shown =
        m_model->Reset(m_state.net, options.words, archive ? std::string() : m_state.LogFileName);
    // No lock is needed for these: the old worker has been joined and the new one is not started
    // yet.
    m_pending.clear();
    m_message.clear();
    m_anySent = false;
    m_lastWords = options.words;
    m_done = 0;
    m_total = 0;
    // Busy until the search tells how far it is (not every way of searching does).
    m_progress->setRange(0, 0);
    m_status->setText(QStringLiteral("検索しています..."));
    // Cleared only after the join; earlier, the old worker could miss the request to stop.
    m_stop = false;
    m_finished = false;
    m_search->setEnabled(false);
    m_cancel->setEnabled(true);
    options.cancel = &m_stop;
    auto in = std::make_shared<Inputs>();
    in->archive = archive;
    // The network data and boards are copied, so the main window may load others while the search
    // runs.
    in->net = m_state.net;
    in->boards = m_state.log.Boards;
    if (archive) {
        in->files = ListCutFiles(m_state.net, m_state.programDir);
        // While the index catches up with a cut, the files themselves are
        // read: their first hits need not wait for the whole update.
        in->direct = in->files.refused.empty() && m_jobs.Behind(in->files);
        // The direct search does not use the index, so the update can run beside it, and a later
        // search finds the index current.
        if (in->direct && !m_jobs.Updating()) {
            m_jobs.UpdateArchive(m_state);
        }
    } else {
        in->path = m_state.LogFileName;
        in->log = OpenLogTables();
    }
    // The last search's rows are freed once this one has ended: freeing them
    // alongside would hold back its first rows (both want the allocator).
    m_worker =
        std::thread([this, in, options = std::move(options), shown = std::move(shown)]() mutable {
            Run(*in, options);
            shown.reset();
        });
    m_timer->start();
}

// Called on the worker thread for each hit, so it touches no widget or model.
void SearchWindow::Deliver(SearchRow row) {
    if (m_stop.load(std::memory_order_relaxed)) {
        return;  // after 中止 nothing more is listed, however the search ends
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        first = !m_anySent;
        m_anySent = true;
        m_pending.push_back(std::move(row));
    }
    if (first) {
        // The first hit asks for a Poll at once instead of waiting for the timer; later ones are
        // left to the timer.
        QMetaObject::invokeMethod(this, &SearchWindow::Poll, Qt::QueuedConnection);
    }
}

// The worker's body. It searches in one of three ways: the cut files one by one, the archive
// index, or the open log's copied tables. All three pass their hits to Deliver and end by setting
// the message and then m_finished.
void SearchWindow::Run(const Inputs& in, const SearchOptions& options) {
    CountingFeedback progress(m_done, m_total);
    const NetData& net = in.net;
    const std::vector<BoardRec>& boards = in.boards;
    auto boardName = [&](ArticleKind kind, std::string_view id) {
        if (kind == ArticleKind::Mail) {
            return std::string("メールボックス");
        }
        for (const BoardRec& b : boards) {
            if (b.BoardID == id) {
                return b.BoardName;
            }
        }
        // A board missing from the table is shown by its ID.
        return std::string(id);
    };
    // A hit in a log whose tables `model` holds.
    auto fromTables = [&](const std::string& path, const LogModel& model, const SearchHit& h) {
        const ArticleTable& t =
            h.kind == ArticleKind::Mail ? model.MailArticles : model.BBSArticles;
        // Hit indexes start at 1 and the tables at 0, so hit 1 reads entry 0.
        const size_t i = h.index - 1;
        SearchRow row;
        row.path = path;
        row.hit = h;
        row.board = boardName(h.kind, t.BoardID(i));
        row.number = t.Number(i);
        row.writer = std::string(t.Writer(i));
        row.title = std::string(t.Title(i));
        Deliver(std::move(row));
    };
    SearchResult result = SearchResult::Done;
    if (in.archive && in.direct) {
        // Each cut file indexed and searched as one log, in the index's order.
        long long all = 0, base = 0;
        for (const std::string& name : in.files.names) {
            // The sizes are summed first, so that each file's share of the whole is known before
            // the first one is searched.
            all += StateOf(AddPath(in.files.folder, name)).size;
        }
        for (const std::string& name : in.files.names) {
            if (m_stop) {
                result = SearchResult::Cancelled;
                break;
            }
            const std::string path = AddPath(in.files.folder, name);
            const long long size = StateOf(path).size;
            progress.File(base, size, all);
            // Advanced before the file is opened, so one that is skipped still counts as passed.
            base += size;
            LineReader reader;
            if (!reader.Open(path)) {
                continue;  // gone since it was listed
            }
            LogModel model;
            SilentFeedback quiet;
            ScanLog(net, model, quiet, path, reader);
            const SearchResult r =
                SearchIndexedLog(path, net, model, options, progress,
                                 [&](const SearchHit& h) { fromTables(path, model, h); });
            if (r == SearchResult::Cancelled) {
                result = r;
                break;
            }
        }
    } else if (in.archive) {
        const ArchiveFiles& files = in.files;
        // Lets Poll say that the search is waiting, as the lock below can block for as long as an
        // update runs.
        m_waiting = m_jobs.Updating();
        std::lock_guard<std::mutex> one(m_jobs.Lock());  // after a running update
        m_waiting = false;
        std::string file, path;  // the last hit's, most often the next one's too
        result = SearchArchive(files, net, options, progress, [&](const ArchiveHit& h) {
            if (h.file != file) {
                file = h.file;
                path = AddPath(files.folder, file);
            }
            SearchRow row;
            row.path = path;
            row.hit = h.hit;
            row.board = boardName(h.hit.kind, h.BoardID);
            row.number = h.Number;
            row.writer = h.Writer;
            row.title = h.Title;
            Deliver(std::move(row));
        });
    } else {
        result = SearchIndexedLog(in.path, net, *in.log, options, progress,
                                  [&](const SearchHit& h) { fromTables(in.path, *in.log, h); });
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The search's own message (a file it could not use) on one line.
        std::string said = progress.last;
        std::replace(said.begin(), said.end(), '\n', ' ');
        // An empty message is normal after a complete search: Poll then shows the count alone.
        m_message = result == SearchResult::Cancelled                    ? "中止しました"
                    : result == SearchResult::Unreadable && said.empty() ? "検索できませんでした"
                                                                         : said;
    }
    // Set after the last hit and the message are stored, so the Poll queued next finds them all.
    m_finished = true;
    QMetaObject::invokeMethod(this, &SearchWindow::Poll, Qt::QueuedConnection);
}

// Runs on the GUI thread, from the timer and from the calls queued by Deliver and Run. It may run
// again after the search has ended, which only repeats the final state.
void SearchWindow::Poll() {
    std::vector<SearchRow> rows;
    std::string message;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        rows.swap(m_pending);
        message = m_message;
    }
    // Read after the queue was emptied, so the worker may have added rows and finished in between.
    // The Poll that Run queues after setting m_finished picks those up.
    const bool finished = m_finished.load();
    if (!rows.empty()) {
        const bool first = m_model->size() == 0;
        m_model->Add(std::move(rows));
        if (first) {
            // Gives the list a current row, so Return works there without a selection first.
            m_results->setCurrentIndex(m_model->index(0, 0));
        }
    }
    const long long total = m_total.load();
    if (total > 0) {
        m_progress->setRange(0, 1000);
        // m_done and m_total are separate atomics and may be read between two updates; the minimum
        // keeps the value within 1000.
        m_progress->setValue(static_cast<int>(1000 * std::min(m_done.load(), total) / total));
    }
    const QString count = QStringLiteral("%1件").arg(m_model->size());
    if (finished) {
        m_timer->stop();
        Join();
        m_progress->setRange(0, 1000);
        m_progress->setValue(1000);
        m_search->setEnabled(true);
        m_cancel->setEnabled(false);
        m_status->setText(message.empty() ? count : Q(message) + QStringLiteral(" ") + count);
    } else {
        // Stopping is tested first, so a search cancelled while it waits for the index says that
        // it is stopping.
        m_status->setText(m_stop      ? QStringLiteral("中止しています... ") + count
                          : m_waiting ? QStringLiteral("索引の更新を待っています...")
                                      : QStringLiteral("検索しています... ") + count);
    }
}

void SearchWindow::Choose(const QModelIndex& index) {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= m_model->size()) {
        return;
    }
    // A copy: showing it may let the list grow meanwhile.
    const SearchRow row = m_model->At(static_cast<size_t>(index.row()));
    // Passes the words the list was searched with, not what the field holds now, so the marks fit
    // the hit.
    emit ResultChosen(row, m_lastWords);
}

// Returns a copy of the open log's tables, reused while path, stamp and both table sizes are
// unchanged. The worker reads the copy, so the main window can index its log again during a
// search.
std::shared_ptr<const LogModel> SearchWindow::OpenLogTables() {
    const LogModel& log = m_state.log;
    if (!m_snapshot || m_snapshotPath != m_state.LogFileName ||
        !(m_snapshotStamp == m_state.LogStamp) ||
        m_snapshot->MailArticles.size() != log.MailArticles.size() ||
        m_snapshot->BBSArticles.size() != log.BBSArticles.size()) {
        m_snapshot = std::make_shared<const LogModel>(log);
        m_snapshotPath = m_state.LogFileName;
        m_snapshotStamp = m_state.LogStamp;
    }
    return m_snapshot;
}

void SearchWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Copied once the window is drawn, while the user types the words.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the window may have been hidden before this ran; copying then
        // would bring back the tables hideEvent had just dropped.
        if (isVisible() && m_state.LogOpened && m_scopeLog->isChecked()) {
            OpenLogTables();
        }
    });
}

void SearchWindow::hideEvent(QHideEvent* e) {
    // Frees the copy while the window is out of use. A running search holds its own reference
    // through Inputs, so its tables stay alive until it ends.
    m_snapshot.reset();
    QWidget::hideEvent(e);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_results && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Choose(m_results->currentIndex());
            // The key is consumed, as the view would otherwise also emit activated for it and the
            // result would be chosen twice.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace qwd
