// The order of start-up: the main window is painted as soon as its start-up
// sequence ends, before the four hidden windows are made, and every window
// exists before the first input from the window system is handled.
#include "../support/KelmoraTest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

using namespace kelmora;

namespace {

// Notes, for the first paint of the main window and for the first key that
// reaches any widget, whether the hidden windows existed.
class Watch : public QObject {
public:
    explicit Watch(Unit1State &state) : m_state(state) { }
    bool painted = false;
    bool hiddenWindowsAtPaint = false;
    bool keySeen = false;
    bool allWindowsAtKey = false;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o == m_state.Form1 && !painted) {
            painted = true;
            hiddenWindowsAtPaint = m_state.AboutBox || m_state.Form2 || m_state.Form3 || m_state.Form4;
        }
        if (e->type() == QEvent::KeyPress && !keySeen) {
            keySeen = true;
            allWindowsAtKey = m_state.Form1 && m_state.AboutBox && m_state.Form2 && m_state.Form3 && m_state.Form4;
        }
        return false;
    }

private:
    Unit1State &m_state;
};

} // namespace

class StartupOrderTest : public QObject {
    Q_OBJECT

private slots:
    void paintFirstWindowsBeforeInput()
    {
        const QString oldCwd = QDir::currentPath();
        QTemporaryDir tmp;
        QVERIFY(QDir::setCurrent(tmp.path()));
        {
            TKelmora program;
            Watch watch(program.State());
            qApp->installEventFilter(&watch);
            // A key pressed while the program starts: queued by the window
            // system as soon as the main window exists, as a user's key is.
            program.BeforeFormCreate = [](TForm1 *form) {
                form->winId();
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    form->windowHandle(), QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    form->windowHandle(), QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            };
            program.CreateForms();
            QVERIFY(watch.painted);
            QVERIFY(!watch.hiddenWindowsAtPaint);
            QVERIFY(
                program.State().AboutBox && program.State().Form2 && program.State().Form3 && program.State().Form4);
            QTRY_VERIFY(watch.keySeen);
            QVERIFY(watch.allWindowsAtKey);
            qApp->removeEventFilter(&watch);
        }
        QDir::setCurrent(oldCwd);
    }
};

KELMORA_TEST_MAIN(StartupOrderTest)
#include "tst_startuporder.moc"
