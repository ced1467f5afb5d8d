// Answers the dialogs of a command in the order they appear, from a script,
// and records every showing: which dialog, its caption and text, and what the
// main window showed at that moment. A dialog shown again (Form3 for the next
// file) is a new showing; a showing without a scripted answer is recorded as
// unexpected and closed (a message box by No or OK).
#pragma once

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

namespace kelmora::test {

struct Showing {
    QString kind; // "Form2", "Form3" or "box"
    QString title;
    QString text; // a box's text, Form2's lbl1, Form3's FN
    QString folder; // Form2: the folder of its DLB1 when shown
    bool plainText = true;
    bool labelVisible = false; // Form1's Label2
    bool barVisible = false; // Form1's ProgressBar1
    int barValue = 0;
    int barMaximum = 0;
    bool unexpected = false;
};

class DialogScript : public QObject {
public:
    using Answer = std::function<void(QWidget *)>;

    explicit DialogScript(Unit1State &state) : m_state(state) { qApp->installEventFilter(this); }
    ~DialogScript() override { qApp->removeEventFilter(this); }

    DialogScript &then(Answer a)
    {
        m_answers.push_back(std::move(a));
        return *this;
    }

    // Form2: open folder (empty: leave it), then OK.
    static Answer Ok(const QString &folder = QString())
    {
        return [folder](QWidget *w) {
            auto *f = qobject_cast<TForm2 *>(w);
            if (!folder.isEmpty())
                f->DLB1->SetDirectory(folder);
            f->btnOK->click();
        };
    }
    static Answer Cancel()
    {
        return [](QWidget *w) { qobject_cast<TForm2 *>(w)->btnCancel->click(); };
    }
    // Any dialog: its close box.
    static Answer CloseBox()
    {
        return [](QWidget *w) { w->close(); };
    }
    // Form3: button 1 to 4.
    static Answer Choose(int button)
    {
        return [button](QWidget *w) {
            auto *f = qobject_cast<TForm3 *>(w);
            QAbstractButton *b[4] = {f->btn1, f->btn2, f->btn3, f->btn4};
            b[button - 1]->click();
        };
    }
    // A message box: the button (a box without it is closed, and the test
    // sees its text in the trace).
    static Answer Press(QMessageBox::StandardButton button)
    {
        return [button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (QAbstractButton *b = box ? box->button(button) : nullptr)
                b->click();
            else
                w->close();
        };
    }

    const QList<Showing> &shown() const { return m_shown; }
    QStringList kinds() const
    {
        QStringList k;
        for (const Showing &s : m_shown)
            k << s.kind;
        return k;
    }
    QList<Showing> of(const QString &kind) const
    {
        QList<Showing> r;
        for (const Showing &s : m_shown)
            if (s.kind == kind)
                r << s;
        return r;
    }
    bool allAnswered() const { return m_answers.empty(); }
    bool anyUnexpected() const
    {
        for (const Showing &s : m_shown)
            if (s.unexpected)
                return true;
        return false;
    }
    // Which dialogs were shown, for failure messages.
    QString trace() const
    {
        QStringList t;
        for (const Showing &s : m_shown)
            t << s.kind + QLatin1Char('[') + s.title + QStringLiteral("] ") + s.text
                    + (s.unexpected ? QStringLiteral(" (unexpected)") : QString());
        return t.join(QStringLiteral(" | "));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (!w->isWindow() || !qobject_cast<QDialog *>(w))
            return false;
        record(w);
        return false;
    }

private:
    void record(QWidget *w)
    {
        Showing s;
        s.title = w->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            s.kind = QStringLiteral("box");
            s.text = box->text();
            s.plainText = box->textFormat() == Qt::PlainText;
        } else if (auto *f2 = qobject_cast<TForm2 *>(w)) {
            s.kind = QStringLiteral("Form2");
            s.text = f2->lbl1->text();
            s.folder = f2->DLB1->Directory();
        } else if (auto *f3 = qobject_cast<TForm3 *>(w)) {
            s.kind = QStringLiteral("Form3");
            s.text = f3->FN->text();
        } else {
            s.kind = QString::fromLatin1(w->metaObject()->className());
        }
        if (TForm1 *f1 = m_state.Form1) {
            s.labelVisible = f1->Label2->isVisible();
            s.barVisible = f1->ProgressBar1->isVisible();
            s.barValue = f1->ProgressBar1->value();
            s.barMaximum = f1->ProgressBar1->maximum();
        }
        Answer answer;
        if (!m_answers.empty()) {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        } else {
            s.unexpected = true;
            answer = [](QWidget *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d)) {
                    QAbstractButton *b = box->button(QMessageBox::No);
                    (b ? b : box->button(QMessageBox::Ok))->click();
                } else {
                    d->close();
                }
            };
        }
        m_shown.append(s);
        // Answered from the dialog's own event loop, once it runs.
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, qApp, [target, answer] {
            if (target && target->isVisible())
                answer(target);
        });
    }

    Unit1State &m_state;
    std::deque<Answer> m_answers;
    QList<Showing> m_shown;
};

} // namespace kelmora::test
