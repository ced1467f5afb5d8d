// Answers the modal dialogs of one command in turn while it lives: the find
// dialog by a scripted action, message boxes by a scripted button (OK, or No
// where there is no OK, once the script runs out), recording what each box
// showed. A test can so run a whole command synchronously and then look at
// every box it raised.
#pragma once

#include "dialogs/Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

namespace kelmora::test {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

class ModalScript : public QObject {
public:
    using FindAction = std::function<void(TForm4 *)>;

    ModalScript()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
        m_timer.start(5);
    }

    // The next find dialog: the text typed into Edit1 (replacing what it holds),
    // then the way it is closed.
    void Find(const QString &text, FindAction close = PressOK())
    {
        m_find.push_back([text, close](TForm4 *f) {
            f->Edit1->setText(text);
            close(f);
        });
    }
    void FindAs(FindAction action) { m_find.push_back(std::move(action)); }
    static FindAction PressOK()
    {
        return [](TForm4 *f) { f->OKBtn->click(); };
    }
    static FindAction PressCancel()
    {
        return [](TForm4 *f) { f->CancelBtn->click(); };
    }
    static FindAction PressKey(Qt::Key key)
    {
        return [key](TForm4 *f) { QTest::keyClick(f->Edit1, key); };
    }
    static FindAction CloseBox()
    {
        return [](TForm4 *f) { f->close(); };
    }

    // The buttons for the next message boxes, in turn.
    void Answer(QMessageBox::StandardButton button) { m_buttons.push_back(button); }

    const QList<SeenBox> &Boxes() const { return m_boxes; }
    QStringList Texts() const
    {
        QStringList t;
        for (const SeenBox &b : m_boxes)
            t << b.text;
        return t;
    }
    int FindDialogsShown() const { return m_findShown; }
    // Focus owner while the find dialog was up, seen before the scripted action.
    QWidget *FocusInFindDialog() const { return m_focusInFind; }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_handling)
            return;
        m_handling = w;
        if (auto *f = qobject_cast<TForm4 *>(w)) {
            ++m_findShown;
            m_focusInFind = QApplication::focusWidget();
            if (m_find.empty()) {
                qWarning("ModalScript: unexpected find dialog");
                f->CancelBtn->click();
            } else {
                FindAction a = std::move(m_find.front());
                m_find.pop_front();
                a(f);
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->textFormat()});
            QMessageBox::StandardButton b = QMessageBox::NoButton;
            if (!m_buttons.empty()) {
                b = m_buttons.front();
                m_buttons.pop_front();
            } else {
                b = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
            }
            if (QAbstractButton *button = box->button(b))
                button->click();
            else
                box->reject();
        } else {
            qWarning("ModalScript: unexpected dialog %s", qPrintable(w->windowTitle()));
            w->close();
        }
        m_handling = nullptr;
    }

    QTimer m_timer;
    std::deque<FindAction> m_find;
    std::deque<QMessageBox::StandardButton> m_buttons;
    QList<SeenBox> m_boxes;
    QWidget *m_handling = nullptr;
    int m_findShown = 0;
    QWidget *m_focusInFind = nullptr;
};

} // namespace kelmora::test
