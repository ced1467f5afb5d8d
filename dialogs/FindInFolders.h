// The results window of Find in Folders: every described picture below a
// folder whose description holds a text, found by a scan on a worker thread
// while the window stays responsive, with the folders skipped and a Cancel.
#pragma once

#include "descriptions/Search.h"

#include <QDialog>
#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelmora {

class TFindInFoldersWindow : public QDialog {
    Q_OBJECT
public:
    explicit TFindInFoldersWindow(QWidget *parent = nullptr);
    ~TFindInFoldersWindow() override; // cancels and waits for the scan

    // Starts scanning root and the folders below it for key.
    void Start(const QString &root, const TSearchKey &key);
    bool Running() const;
    void Cancel();

    QTreeWidget *Results = nullptr; // folder, name, description
    QListWidget *Skipped = nullptr;
    QLabel *Status = nullptr;
    QProgressBar *Progress = nullptr;
    QPushButton *CancelButton = nullptr;

signals:
    // A result was double-clicked: the folder and the record's name bytes.
    void PictureChosen(const QString &folder, const QByteArray &recordName);
    void Finished();

private:
    void take(); // moves what the scan found into the window
    void itemActivated(QTreeWidgetItem *item);
    struct Scan;
    std::shared_ptr<Scan> m_scan;
    QTimer *m_timer = nullptr;
};

} // namespace kelmora
