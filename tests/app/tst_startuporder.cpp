// The order of start-up: the main window is painted as soon as its start-up
// sequence ends, before the four hidden windows are made, and every window
// exists before the first input from the window system is handled.
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"

#include <QTest>
#include <memory>
#include <qpa/qwindowsysteminterface.h>

using namespace kelmora;
using namespace kelmora::test;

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

class StartupOrderTest : public ProgramCase {
    Q_OBJECT

private slots:
    void init() { beginCaseInTemporaryFolder(); }
    void cleanup() { endCase(); }

    void paintFirstWindowsBeforeInput()
    {
        std::unique_ptr<Watch> watch;
        m_programMade = [&](TKelmora &program) {
            watch = std::make_unique<Watch>(program.State());
            qApp->installEventFilter(watch.get());
        };
        // A key pressed while the program starts: queued by the window
        // system as soon as the main window exists, as a user's key is.
        createProgram([](TForm1 *form) {
            form->winId();
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                form->windowHandle(), QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                form->windowHandle(), QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        });
        QVERIFY(watch);
        QVERIFY(watch->painted);
        QVERIFY(!watch->hiddenWindowsAtPaint);
        QVERIFY(state().AboutBox && state().Form2 && state().Form3 && state().Form4);
        QTRY_VERIFY(watch->keySeen);
        QVERIFY(watch->allWindowsAtKey);
        qApp->removeEventFilter(watch.get());
    }
};

KELMORA_TEST_MAIN(StartupOrderTest)
#include "tst_startuporder.moc"
