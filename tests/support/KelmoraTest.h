// Helpers shared by the tests: a main() that makes the program's application
// object, and answering modal dialogs from a timer.
#pragma once

#include "app/Program.h"
#include "platform/Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

// Like QTEST_MAIN, with the program's application object and its start-up.
#define KELMORA_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        kelmora::TApplication app(argc, argv);                                                                         \
        kelmora::InitializeApplication();                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

namespace kelmora::test {

// Arms a timer that waits (up to timeoutMs) for a modal dialog to be up and
// hands it to answer. Call before the code that shows the dialog.
inline void WhenModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000)
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto tick = std::make_shared<std::function<void()>>();
    // The function holds itself to re-arm the timer; it lets go of itself
    // when it is done, so that the cycle does not outlive the wait.
    *tick = [answer, deadline, tick] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            *tick = nullptr; // this call runs on the timer's copy
            answer(w);
            return;
        }
        if (!deadline->hasExpired()) {
            QTimer::singleShot(10, qApp, *tick);
        } else {
            *tick = nullptr;
            qWarning("WhenModal: no modal dialog appeared");
        }
    };
    QTimer::singleShot(0, qApp, *tick);
}

// What a message box showed.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};

// Answers the next message box by pressing button; records what it showed.
inline void AnswerBox(QMessageBox::StandardButton button, BoxSeen *seen = nullptr)
{
    WhenModal([button, seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            qWarning("AnswerBox: the modal dialog is not a message box");
            return;
        }
        if (seen) {
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->shown = true;
        }
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

} // namespace kelmora::test
