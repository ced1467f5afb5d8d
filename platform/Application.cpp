#include "platform/Application.h"

#include "platform/Errors.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <new>

namespace kelmora {

namespace {
QString g_title;

int showBox(QMessageBox::Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton escape)
{
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    // A file name must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(escape);
    return box.exec();
}
} // namespace

namespace {
// The arguments Qt is given in place of the process's own. The program takes
// none, and Qt must not take its options (-reverse, -style, -platform...) from
// them either; the environment still chooses the display.
//
// The program name stays empty while Qt takes its application name from it:
// Qt shows that name in place of an empty caption, and an empty caption must
// stay empty. Once the application object exists the name reads "Kelmora"
// again, which is what the window system's class of the windows is made of.
char g_programName[] = "\0Kelmora";
char *g_qtArgv[] = {g_programName, nullptr};
int g_qtArgc = 1;
} // namespace

TApplication::TApplication(int &, char **) : QApplication(g_qtArgc, g_qtArgv)
{
    // Qt reads its arguments again when it needs the program's name for the
    // window system; from now on that is "Kelmora".
    g_qtArgv[0] = g_programName + 1;
    setDesktopFileName(QStringLiteral("kelmora"));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleExceptionText(QStringLiteral("Unknown error"));
    }
    return false;
}

QString ApplicationTitle()
{
    return g_title;
}

void SetApplicationTitle(const QString &title)
{
    // Only our own boxes carry it: given to Qt as the application's (display)
    // name, it would be appended to every window's caption (" — Kelmora") and
    // stand in for an empty one.
    g_title = title;
}

QString TopLevelText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void HandleExceptionText(const QString &message)
{
    showBox(QMessageBox::Critical, ApplicationTitle(), TopLevelText(message), QMessageBox::Ok, QMessageBox::Ok);
}

void HandleException(const std::exception &e)
{
    if (auto *k = dynamic_cast<const Exception *>(&e))
        HandleExceptionText(k->Message());
    else if (dynamic_cast<const std::bad_alloc *>(&e))
        HandleExceptionText(EOutOfMemory().Message());
    else
        HandleExceptionText(QString::fromLocal8Bit(e.what()));
}

void PostException(const QString &message)
{
    QTimer::singleShot(0, qApp, [message] { HandleExceptionText(message); });
}

bool Guarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleExceptionText(QStringLiteral("Unknown error"));
    }
    return false;
}

void ShowMessage(const QString &text)
{
    showBox(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    switch (type) {
    case mtWarning:
        icon = QMessageBox::Warning;
        caption = QStringLiteral("Warning");
        break;
    case mtError:
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
        break;
    case mtInformation:
        icon = QMessageBox::Information;
        caption = QStringLiteral("Information");
        break;
    case mtConfirmation:
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
        break;
    }
    if (buttons == mbYesNo) {
        const int r = showBox(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return r == QMessageBox::Yes ? mrYes : mrNo;
    }
    showBox(icon, caption, text, QMessageBox::Ok, QMessageBox::Ok);
    return mrOk;
}

} // namespace kelmora
