// The application object: its title, the top-level error handler, information
// boxes and the typed message dialogs.
//
// Every exception that leaves an event handler ends at the top-level handler,
// which shows it in a box titled with the application's title, with an error
// icon and OK, and the program goes on. Our controls and windows wrap each
// entry from Qt (a click, a key, a menu command) in Guarded(), so no exception
// ever unwinds through Qt's own frames; notify() is the last net behind that.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace kelmora {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The application's title: the caption of every information box and of the
// top-level error box.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// The top-level box's text: the message, with "." appended when its last
// character sorts after ".".
QString TopLevelText(const QString &message);

// Shows an exception in the top-level box (modal; returns when it is closed).
void HandleException(const std::exception &e);
void HandleExceptionText(const QString &message);
// Shows it once the current event (a paint, say) has finished.
void PostException(const QString &message);

// Runs fn; an exception leaving it goes to the top-level handler. Returns true
// when fn ran to its end.
bool Guarded(const std::function<void()> &fn);

// Information box: the text, OK, the application's title as caption.
void ShowMessage(const QString &text);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgButtons { mbOK, mbYesNo };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
// Message dialog: the text, an icon and caption of its type, its buttons;
// returns the button pressed.
int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);

} // namespace kelmora
