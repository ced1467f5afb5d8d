/*
 * Runs a tree scan on its own thread and shows what it finds. Start makes a Scan that the window
 * and the thread share: the scan's callbacks add to it under its mutex, and a 30 ms timer has
 * take() empty it and build the rows, since widgets may be touched only on the GUI thread. The
 * thread sets done last; the take() that sees it joins the thread and emits Finished. Cancel only
 * raises a flag, so what was found before the scan stops is still shown.
 */
#include "dialogs/FindInFolders.h"

#include "descriptions/TreeScan.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <thread>
#include <vector>

namespace kelmora {

// What the worker hands to the window, under the mutex.
struct TFindInFoldersWindow::Scan final : TTreeScanSink {
    QMutex mutex;
    std::vector<TFoundPicture> found;
    std::vector<TSkippedPath> skipped;
    int64_t folders = 0;
    bool done = false;
    // Atomic because the scan reads it without taking the mutex.
    std::atomic<bool> cancel{false};
    std::thread worker;

    void Found(const TFoundPicture &p) override
    {
        QMutexLocker lock(&mutex);
        found.push_back(p);
    }
    void Skipped(const TSkippedPath &s) override
    {
        QMutexLocker lock(&mutex);
        skipped.push_back(s);
    }
    void Progress(int64_t n) override
    {
        QMutexLocker lock(&mutex);
        // n is already the total so far, so it replaces the old count.
        folders = n;
    }
};

namespace {
constexpr int kRecordNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
} // namespace

TFindInFoldersWindow::TFindInFoldersWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindInFolders"));
    setWindowTitle(QStringLiteral("Find in Folders"));
    resize(720, 440);
    auto *layout = new QVBoxLayout(this);
    Results = new QTreeWidget(this);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Name"), QStringLiteral("Description")});
    Results->setRootIsDecorated(false);
    Results->setUniformRowHeights(true);
    layout->addWidget(Results, 3);
    layout->addWidget(new QLabel(QStringLiteral("Skipped:"), this));
    Skipped = new QListWidget(this);
    Skipped->setObjectName(QStringLiteral("Skipped"));
    layout->addWidget(Skipped, 1);
    Status = new QLabel(this);
    // Paths come into this text, and one that looks like markup must show as it is.
    Status->setTextFormat(Qt::PlainText);
    layout->addWidget(Status);
    auto *row = new QHBoxLayout;
    Progress = new QProgressBar(this);
    Progress->setRange(0, 0); // busy: the size of the tree is not known
    row->addWidget(Progress, 1);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    row->addWidget(CancelButton);
    layout->addLayout(row);
    // One button for two jobs; take() changes its text to Close when the scan ends.
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (Running())
            Cancel();
        else
            close();
    });
    connect(Results, &QTreeWidget::itemActivated, this, &TFindInFoldersWindow::itemActivated);
    m_timer = new QTimer(this);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, &TFindInFoldersWindow::take);
}

TFindInFoldersWindow::~TFindInFoldersWindow()
{
    // Destroying a joinable thread ends the program, so it is joined here; after a finished scan
    // take() has already joined it.
    if (m_scan && m_scan->worker.joinable()) {
        m_scan->cancel = true;
        m_scan->worker.join();
    }
}

void TFindInFoldersWindow::Start(const QString &root, const TSearchKey &key)
{
    m_scan = std::make_shared<Scan>();
    Status->setText(QStringLiteral("Searching ") + root + QStringLiteral("..."));
    std::shared_ptr<Scan> scan = m_scan;
    // The thread holds its own reference to the Scan and copies of root and key, which may be gone
    // before it ends.
    scan->worker = std::thread([scan, root, key] {
        ScanDescriptionTree(root, key, *scan, &scan->cancel);
        QMutexLocker lock(&scan->mutex);
        scan->done = true;
    });
    m_timer->start();
}

bool TFindInFoldersWindow::Running() const
{
    // The timer outlasts the thread until take() has shown the last batch, so this stays true
    // until then.
    return m_timer->isActive();
}

void TFindInFoldersWindow::Cancel()
{
    if (m_scan)
        m_scan->cancel = true;
}

void TFindInFoldersWindow::take()
{
    std::vector<TFoundPicture> found;
    std::vector<TSkippedPath> skipped;
    int64_t folders;
    bool done;
    {
        // The lock covers only the swaps, so the scan does not wait while rows are built. Reading
        // done under the same lock means that, when it is true, this batch is the last.
        QMutexLocker lock(&m_scan->mutex);
        found.swap(m_scan->found);
        skipped.swap(m_scan->skipped);
        folders = m_scan->folders;
        done = m_scan->done;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(found.size()));
    for (const TFoundPicture &p : found) {
        QString oneLine = p.Description;
        // Keeps each row to one line: "Lake\r\nat dusk" shows as "Lake at dusk", while the tooltip
        // keeps the break.
        oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        auto *item = new QTreeWidgetItem(QStringList{p.Folder, p.Name, oneLine});
        item->setData(0, kFolderRole, p.Folder);
        item->setData(0, kRecordNameRole, p.RecordName);
        item->setToolTip(2, p.Description);
        items.append(item);
    }
    if (!items.isEmpty())
        Results->addTopLevelItems(items);
    for (const TSkippedPath &s : skipped)
        Skipped->addItem(s.Path + QStringLiteral(": ") + s.Reason);
    const QString counts = QString::number(Results->topLevelItemCount()) + QStringLiteral(" pictures found in ")
        + QString::number(folders) + QStringLiteral(" folders");
    if (!done) {
        Status->setText(QStringLiteral("Searching... ") + counts);
        return;
    }
    // Stopped before Finished is emitted, so that Running() is already false for its receivers.
    m_timer->stop();
    m_scan->worker.join();
    Status->setText(
        (m_scan->cancel ? QStringLiteral("Cancelled: ") : QStringLiteral("Done: ")) + counts + QLatin1Char('.'));
    // A range of 0 to 1 ends the busy display, and the value 1 fills the bar.
    Progress->setRange(0, 1);
    Progress->setValue(1);
    CancelButton->setText(QStringLiteral("Close"));
    emit Finished();
}

void TFindInFoldersWindow::itemActivated(QTreeWidgetItem *item)
{
    if (item)
        emit PictureChosen(item->data(0, kFolderRole).toString(), item->data(0, kRecordNameRole).toByteArray());
}

} // namespace kelmora
