// Watches for modal dialogs while it lives: each one seen is recorded and
// closed (its escape/No/OK answer), so a test can assert that none appeared,
// or which ones did, without ever hanging on an unexpected box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace kelmora::test {

class BoxWatcher : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
    };
    BoxWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
        m_timer.start(20);
    }
    const QList<Seen> &seen() const { return m_seen; }
    QStringList texts() const
    {
        QStringList t;
        for (const Seen &s : m_seen)
            t << s.text;
        return t;
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            m_seen.append({box->windowTitle(), box->text()});
            if (QAbstractButton *b = box->button(QMessageBox::No))
                b->click();
            else if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        } else {
            m_seen.append({w->windowTitle(), QString()});
            w->close();
        }
    }
    QTimer m_timer;
    QList<Seen> m_seen;
};

} // namespace kelmora::test
