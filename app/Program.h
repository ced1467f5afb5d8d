// The program: its module-level state and its five windows, created in order.
// A test makes one per case for a fresh program state.
#pragma once

#include "app/Unit1.h"

#include <functional>

namespace kelmora {

class TKelmora {
public:
    // versionSource: the file whose version information is read at start-up;
    // empty means the running program's own file.
    explicit TKelmora(const QString &versionSource = QString());
    ~TKelmora();
    TKelmora(const TKelmora &) = delete;
    TKelmora &operator=(const TKelmora &) = delete;

    // Creates Form1 (its creation handler runs, then it is shown maximised and
    // painted once, with no user input handled meanwhile), then AboutBox,
    // Form2, Form3 and Form4, hidden. All five exist when it returns.
    void CreateForms();
    // Runs after Form1 exists and before its creation handler: lets a test
    // watch the start-up from its first step.
    std::function<void(TForm1 *)> BeforeFormCreate;
    Unit1State &State() { return m_state; }
    TForm1 *MainForm() const { return m_state.Form1; }

private:
    Unit1State m_state;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
};

// Once per process: the application's title, the stand-ins for missing faces,
// the picture kinds.
void InitializeApplication();

} // namespace kelmora
