#pragma once
// The search window: words, field and scope, a result list that fills while
// the search runs in the background, progress and cancel. A result chosen
// (Enter or double-click) is shown in the viewer with its matches marked.
// The first results are shown as soon as they are found; the rest follow in
// batches, each put in its place so the list keeps the search's order.

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log_model.h"
#include "core/network/net_data.h"
#include "core/search/archive_index.h"
#include "core/search/article_access.h"
#include "core/search/search_log.h"
#include "core/text/file_stamp.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

namespace qwd {

struct State;

// One found article as the window lists it.
struct SearchRow {
    std::string path;  // the log file it is in
    SearchHit hit;
    std::string board;  // board name (or ID)
    int32_t number = 0;
    std::string writer;
    std::string title;
    std::string context;  // the line of the text with the first match, once shown
};

// The found rows in the search's order: a hit is ordered by its log, then
// mail before board articles, then the article's index, the order the
// searches report them in. A common word finds every article, so each row is
// kept small (its log and board named by number) and its text column is
// read from the log only when the row is first shown.
class SearchResultModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Empties the list for a search of `words`; `openLog` (when not empty)
    // is opened now, so its rows read the file the search reads even if it is
    // replaced meanwhile. The rows it held are returned, to be freed off the
    // window's thread (a million of them take a while).
    std::shared_ptr<void> Reset(const NetData& net, std::vector<std::string> words,
                                const std::string& openLog);
    // Puts each row in its place; rows found in order are appended.
    void Add(std::vector<SearchRow> found);
    size_t size() const { return m_rows.size(); }
    SearchRow At(size_t r) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct Row {
        SearchHit hit;
        uint32_t path = 0;   // in m_paths
        uint32_t board = 0;  // in m_boards
        int32_t number = 0;
        std::string writer;
        std::string title;
        std::string context;
        bool contextRead = false;
    };
    // The number of `text` in `table`, added when new: a search names few
    // logs and boards, mostly the last one again.
    static uint32_t Intern(std::vector<std::string>& table, const std::string& text);
    bool Before(const Row& a, const Row& b) const;
    void OpenReader(const std::string& path) const;
    // The line of the text with the first match, trimmed.
    const std::string& Context(Row& r) const;

    mutable std::vector<Row> m_rows;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_boards;
    NetData m_net;
    std::vector<std::string> m_words;
    mutable std::string m_readerPath;
    mutable std::unique_ptr<ArticleTextReader> m_reader;
    mutable std::optional<LogLayout> m_layout;
};

// Work shared by the window and background threads: one search or index
// update at a time, so a search started during an update waits for it.
class SearchJobs {
  public:
    SearchJobs();
    ~SearchJobs();
    // Brings the archive index of the network in `state` up to date in the
    // background. While an update runs, the next one is noted and runs after
    // it; the caller never waits.
    void UpdateArchive(State& state);
    std::mutex& Lock() { return m_lock; }
    bool Updating() const { return m_running.load(); }
    // Whether the index may lag behind `files`: an update runs, or one ended
    // well and a file changed since it began. False when it is up to date
    // or nothing is known (no update ended yet, or the last one failed).
    bool Behind(const ArchiveFiles& files);

  private:
    struct Job;
    using Stamps = std::vector<std::pair<std::string, FileState>>;
    static Stamps StampFiles(const ArchiveFiles& files);
    std::mutex m_lock;     // held by an update or a search of the archive
    std::mutex m_pending;  // guards m_next, m_indexed, m_known
    Stamps m_indexed;      // the files as the last update that ended well began
    bool m_known = false;  // m_indexed is that of the last update
    std::unique_ptr<Job> m_next;
    std::thread m_update;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

class SearchWindow : public QWidget {
    Q_OBJECT
  public:
    SearchWindow(State& state, SearchJobs& jobs, QWidget* parent = nullptr);
    ~SearchWindow() override;

    void Start();
    void Cancel();
    bool Running() const { return m_worker.joinable() && !m_finished.load(); }
    // The open log's tables are about to be rebuilt: the copy kept of them
    // is dropped (a running search keeps its own).
    void OpenLogChanging() { m_snapshot.reset(); }

  signals:
    // A result was chosen: show it.
    void ResultChosen(const SearchRow& row, const std::vector<std::string>& words);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void Poll();
    void Choose(const QModelIndex& index);
    void Join();
    // What a search reads, copied before it starts: the viewer may open
    // another log while it runs.
    struct Inputs {
        bool archive = false;
        NetData net;
        std::vector<BoardRec> boards;
        std::string path;                     // the open log
        std::shared_ptr<const LogModel> log;  // its tables (log scope only)
        ArchiveFiles files;
        bool direct = false;  // the cut files read without the index
    };
    void Run(const Inputs& in, const SearchOptions& options);
    // Hands found rows to the window: the first at once, the rest with the
    // timer's next look.
    void Deliver(SearchRow row);
    // The open log's tables as a search reads them, copied once per log.
    std::shared_ptr<const LogModel> OpenLogTables();

    State& m_state;
    SearchJobs& m_jobs;
    QLineEdit* m_words = nullptr;
    QComboBox* m_field = nullptr;
    QRadioButton* m_scopeLog = nullptr;
    QRadioButton* m_scopeArchive = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_cancel = nullptr;
    QTreeView* m_results = nullptr;
    SearchResultModel* m_model = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_timer = nullptr;

    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{true};
    std::atomic<long long> m_done{0}, m_total{0};
    std::mutex m_mutex;  // guards m_pending, m_message, m_anySent
    std::vector<SearchRow> m_pending;
    std::string m_message;
    bool m_anySent = false;              // this search found a row
    std::atomic<bool> m_waiting{false};  // for an index update to end
    std::vector<std::string> m_lastWords;
    // A copy of the open log's tables, made while the window is shown (a
    // large log takes a moment), and the log it was made of.
    std::shared_ptr<const LogModel> m_snapshot;
    std::string m_snapshotPath;
    FileState m_snapshotStamp;
};

// Byte ranges of the matches in a shown article text, as UTF-16 ranges of the
// same text as a QString (what the text box holds).
std::vector<std::pair<int, int>> MatchSpans(const QString& text,
                                            const std::vector<std::string>& words);

}  // namespace qwd
