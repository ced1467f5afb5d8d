// Answers the dialogs that come up while it lives, from a script, and records
// every showing: which dialog, its caption and text, and (given the program's
// state) what the main window showed at that moment. A dialog shown again
// (Form3 for the next file) is a new showing. A test can so run a whole
// command synchronously and then look at every dialog it raised.
//
// Each showing takes the first scripted answer that fits it (then: any
// dialog; thenFor: one kind), else the standing answer of its kind (always);
// a showing without either is recorded as unexpected and answered all the
// same: a message box by the first of the fallback buttons it has (No, then
// OK, unless set otherwise), any other dialog by its close box. While scripts
// are nested, the newest one answers (and records) what is shown.
#pragma once

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <functional>

namespace kelmora::test {

struct Showing {
    QString kind; // "box", "Form2", "Form3", "Form4", else the dialog's class name
    QString title;
    QString text; // a box's text, Form2's lbl1, Form3's FN
    QMessageBox::Icon icon = QMessageBox::NoIcon; // a box's
    QMessageBox::StandardButtons buttons; // a box's
    Qt::TextFormat format = Qt::AutoText; // a box's
    QString folder; // Form2: the folder of its DLB1 when shown
    bool labelVisible = false; // Form1's Label2
    bool barVisible = false; // Form1's ProgressBar1
    int barValue = 0;
    int barMaximum = 0;
    bool unexpected = false;

    bool plainText() const { return format == Qt::PlainText; }
};

class DialogScript : public QObject {
public:
    using Answer = std::function<void(QWidget *)>;
    using FindAction = std::function<void(TForm4 *)>;

    // With the program's state, each showing also records what the main
    // window showed.
    explicit DialogScript(Unit1State *state = nullptr) : m_state(state)
    {
        s_live.append(this);
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, &DialogScript::poll);
        m_timer.start(5);
    }
    explicit DialogScript(Unit1State &state) : DialogScript(&state) { }
    ~DialogScript() override
    {
        qApp->removeEventFilter(this);
        s_live.removeOne(this);
    }

    // The answer to the next showing of any dialog.
    DialogScript &then(Answer a)
    {
        m_answers.push_back({nullptr, std::move(a)});
        return *this;
    }
    // The answer to the next showing of a dialog of type D; showings of other
    // dialogs take the answers after it.
    template <typename D> DialogScript &thenFor(std::function<void(D *)> a)
    {
        m_answers.push_back({fits<D>(), cast<D>(std::move(a))});
        return *this;
    }
    // The answer to every showing of a dialog of type D that no scripted
    // answer fits.
    template <typename D> DialogScript &always(std::function<void(D *)> a)
    {
        m_standing.push_back({fits<D>(), cast<D>(std::move(a))});
        return *this;
    }
    // The buttons an unexpected message box is answered by: the first it has.
    DialogScript &fallback(QList<QMessageBox::StandardButton> buttons)
    {
        m_fallback = std::move(buttons);
        return *this;
    }

    // Answers a dialog only once the window system has exposed it (a
    // compositor may show it a while after Qt did).
    DialogScript &onceExposed()
    {
        m_onceExposed = true;
        return *this;
    }
    // Called as each dialog is shown, before it is answered (while the code
    // that shows it still runs).
    DialogScript &whenShown(std::function<void(QWidget *)> f)
    {
        m_whenShown = std::move(f);
        return *this;
    }

    // The next message box: its button.
    DialogScript &press(QMessageBox::StandardButton button)
    {
        m_answers.push_back({fits<QMessageBox>(), Press(button)});
        return *this;
    }
    // The next find dialog: the text typed into Edit1 (replacing what it
    // holds), then the way it is closed.
    DialogScript &find(const QString &text, FindAction close = FindOk())
    {
        return thenFor<TForm4>([text, close](TForm4 *f) {
            f->Edit1->setText(text);
            close(f);
        });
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
    // A message box: the button (a box without it is rejected, another
    // dialog closed, and the test sees its text in the trace).
    static Answer Press(QMessageBox::StandardButton button)
    {
        return [button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (QAbstractButton *b = box ? box->button(button) : nullptr)
                b->click();
            else if (box)
                box->reject();
            else
                w->close();
        };
    }
    // The find dialog's ways out.
    static FindAction FindOk()
    {
        return [](TForm4 *f) { f->OKBtn->click(); };
    }
    static FindAction FindCancel()
    {
        return [](TForm4 *f) { f->CancelBtn->click(); };
    }
    static FindAction FindKey(Qt::Key key)
    {
        return [key](TForm4 *f) { QTest::keyClick(f->Edit1, key); };
    }
    static FindAction FindCloseBox()
    {
        return [](TForm4 *f) { f->close(); };
    }

    const QList<Showing> &shown() const { return m_shown; }
    QList<Showing> of(const QString &kind) const
    {
        QList<Showing> r;
        for (const Showing &s : m_shown)
            if (s.kind == kind)
                r << s;
        return r;
    }
    QList<Showing> boxes() const { return of(QStringLiteral("box")); }
    QStringList kinds() const
    {
        QStringList k;
        for (const Showing &s : m_shown)
            k << s.kind;
        return k;
    }
    // The texts of the message boxes, and a mark for each other dialog that
    // came unexpected.
    QStringList texts() const
    {
        QStringList t;
        for (const Showing &s : m_shown) {
            if (s.kind == QLatin1String("box"))
                t << s.text;
            else if (s.unexpected)
                t << QStringLiteral("<unexpected %1>").arg(s.title);
        }
        return t;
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
    // A showing is noted when the dialog is shown and answered from the
    // event loop that runs while it is up (a modal one once it is the
    // active modal widget).
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType() || s_live.last() != this)
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (w->isWindow() && (qobject_cast<QDialog *>(w) || w->isModal()) && !m_pending.contains(w)) {
            m_pending.append(w);
            if (m_whenShown)
                m_whenShown(w);
        }
        return false;
    }

private:
    struct Scripted {
        std::function<bool(QWidget *)> fits; // null: any dialog
        Answer answer;
    };
    template <typename D> static std::function<bool(QWidget *)> fits()
    {
        return [](QWidget *w) { return qobject_cast<D *>(w) != nullptr; };
    }
    template <typename D> static Answer cast(std::function<void(D *)> a)
    {
        return [a = std::move(a)](QWidget *w) { a(qobject_cast<D *>(w)); };
    }

    void poll()
    {
        m_pending.removeAll(nullptr);
        QWidget *modal = QApplication::activeModalWidget();
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            QWidget *w = m_pending[i];
            if (m_onceExposed && !(w->windowHandle() && w->windowHandle()->isExposed()))
                continue;
            if (w->isVisible() && (w == modal || !w->isModal())) {
                m_pending.removeAt(i);
                handle(w);
                return;
            }
        }
    }

    // The showing is taken off the pending ones first, so that an answer
    // that runs an event loop (or raises a dialog of its own) is not
    // answered twice.
    void handle(QWidget *w)
    {
        Showing s = record(w);
        Answer answer = pick(w, &s.unexpected);
        m_shown.append(s);
        answer(w);
    }

    Showing record(QWidget *w) const
    {
        Showing s;
        s.title = w->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            s.kind = QStringLiteral("box");
            s.text = box->text();
            s.icon = box->icon();
            s.buttons = box->standardButtons();
            s.format = box->textFormat();
        } else if (auto *f2 = qobject_cast<TForm2 *>(w)) {
            s.kind = QStringLiteral("Form2");
            s.text = f2->lbl1->text();
            s.folder = f2->DLB1->Directory();
        } else if (auto *f3 = qobject_cast<TForm3 *>(w)) {
            s.kind = QStringLiteral("Form3");
            s.text = f3->FN->text();
        } else if (qobject_cast<TForm4 *>(w)) {
            s.kind = QStringLiteral("Form4");
        } else {
            s.kind = QString::fromLatin1(w->metaObject()->className());
        }
        if (TForm1 *f1 = m_state ? m_state->Form1 : nullptr) {
            s.labelVisible = f1->Label2->isVisible();
            s.barVisible = f1->ProgressBar1->isVisible();
            s.barValue = f1->ProgressBar1->value();
            s.barMaximum = f1->ProgressBar1->maximum();
        }
        return s;
    }

    Answer pick(QWidget *w, bool *unexpected)
    {
        for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
            if (!it->fits || it->fits(w)) {
                Answer a = std::move(it->answer);
                m_answers.erase(it);
                return a;
            }
        }
        for (const Scripted &standing : m_standing)
            if (standing.fits(w))
                return standing.answer;
        *unexpected = true;
        if (!qobject_cast<QMessageBox *>(w))
            qWarning("DialogScript: unexpected dialog %s", qPrintable(w->windowTitle()));
        return [buttons = m_fallback](QWidget *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) {
                for (QMessageBox::StandardButton b : buttons) {
                    if (QAbstractButton *button = box->button(b)) {
                        button->click();
                        return;
                    }
                }
                box->reject();
            } else {
                d->close();
            }
        };
    }

    Unit1State *m_state;
    QTimer m_timer;
    std::deque<Scripted> m_answers;
    QList<Scripted> m_standing;
    QList<QMessageBox::StandardButton> m_fallback{QMessageBox::No, QMessageBox::Ok};
    QList<QPointer<QWidget>> m_pending;
    QList<Showing> m_shown;
    std::function<void(QWidget *)> m_whenShown;
    bool m_onceExposed = false;
    static inline QList<DialogScript *> s_live; // oldest first
};

} // namespace kelmora::test
