#include "app/Program.h"

#include "dialogs/About.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "platform/Application.h"
#include "platform/lists/StyleIcon.h"
#include "platform/picture/Picture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QTimer>

namespace kelmora {

void InitializeApplication()
{
    SetApplicationTitle(QStringLiteral("Kelmora"));
    // The layouts name Windows faces; stand in installed ones of the same kind.
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(
        QStringLiteral("Comic Sans MS"), {QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Partridge"),
        {QStringLiteral("URW Chancery L"), QStringLiteral("Z003"), QStringLiteral("DejaVu Serif")});
    RegisterStandardPictureKinds();
}

namespace {

// Ends a wait at the window's first paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QEventLoop &loop) : m_loop(loop) { }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            m_loop.quit(); // the loop ends once this paint is done
        return false;
    }

private:
    QEventLoop &m_loop;
};

// Runs the event loop, without user input, until window has painted itself
// for the first time (at most a few seconds, for a display that never shows it).
void WaitForFirstPaint(QWidget &window)
{
    if (!window.isVisible())
        return;
    QEventLoop loop;
    FirstPaint paint(loop);
    window.installEventFilter(&paint);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window.removeEventFilter(&paint);
}

} // namespace

TKelmora::TKelmora(const QString &versionSource)
{
    m_state.VersionSource = versionSource.isEmpty() ? QCoreApplication::applicationFilePath() : versionSource;
}

TKelmora::~TKelmora() = default;

void TKelmora::CreateForms()
{
    // Each reference is assigned before the window's creation handler runs; a
    // failure in that handler is reported and the window is shown all the same.
    {
        // Qt's image-format plugins, and the libraries they link, wait for
        // the first picture rather than the window's icons.
        const TStylePicturesWithoutPlugins ownReaders;
        m_form1 = std::make_unique<TForm1>(m_state);
    }
    m_state.Form1 = m_form1.get();
    if (BeforeFormCreate)
        BeforeFormCreate(m_state.Form1);
    Guarded([&] { m_state.Form1->FormCreate(m_state.Form1); });
    m_state.Form1->showMaximized();
    // The hidden windows are made once the main window is on the screen; the
    // wait handles no user input, so none reaches a window before all exist.
    WaitForFirstPaint(*m_state.Form1);
    m_aboutBox = std::make_unique<TAboutBox>();
    m_state.AboutBox = m_aboutBox.get();
    m_form2 = std::make_unique<TForm2>(m_state);
    m_state.Form2 = m_form2.get();
    m_form3 = std::make_unique<TForm3>(m_state);
    m_state.Form3 = m_form3.get();
    m_form4 = std::make_unique<TForm4>(m_state);
    m_state.Form4 = m_form4.get();
}

} // namespace kelmora
