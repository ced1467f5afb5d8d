#include "app/Program.h"

#include "dialogs/About.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "platform/Application.h"
#include "platform/picture/Picture.h"

#include <QCoreApplication>
#include <QFont>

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

TKelmora::TKelmora(const QString &versionSource)
{
    m_state.VersionSource = versionSource.isEmpty() ? QCoreApplication::applicationFilePath() : versionSource;
}

TKelmora::~TKelmora() = default;

void TKelmora::CreateForms()
{
    // Each reference is assigned before the window's creation handler runs; a
    // failure in that handler is reported and the window is shown all the same.
    m_form1 = std::make_unique<TForm1>(m_state);
    m_state.Form1 = m_form1.get();
    if (BeforeFormCreate)
        BeforeFormCreate(m_state.Form1);
    Guarded([&] { m_state.Form1->FormCreate(m_state.Form1); });
    m_state.Form1->showMaximized();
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
