// The Language menu and switching languages at run time, with small
// translations compiled by lrelease (data/languages/).
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <clocale>
#include <memory>
#include <string>

#include "app/runapplication.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/qxycontrol.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// Holds what the language tests share: an emptied settings folder and a temporary folder of
// translation files named by KX_LANGUAGES_DIR. SetUp makes no window, so a test can first write
// hotkeys.json or prefs.ini, or change the variable, and then call Make(). After that Choose()
// drives the menu and Form() and Header() read back the texts.
class Languages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(folder.isValid());
        const QDir fixtures(QStringLiteral(KX_LANGUAGE_FIXTURES));
        const QStringList files = fixtures.entryList({QStringLiteral("*.qm")}, QDir::Files);
        // Counts the compiled fixtures before anything is copied. With the broken French file
        // written below, these four give the five menu entries the first test expects.
        ASSERT_EQ(files.size(), 4) << "the compiled translations are missing";
        for (const QString& f : files)
            ASSERT_TRUE(QFile::copy(fixtures.filePath(f), folder.filePath(f)));
        // A broken file of a known language, and a file that is no
        // translation at all.
        QFile broken(folder.filePath(QStringLiteral("Kestrelux_fr.qm")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a translation");
        broken.close();
        QFile other(folder.filePath(QStringLiteral("notes.qm")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        // Make() has to come after this. WithoutTranslations replaces the value in the same way,
        // before it makes its window.
        qputenv("KX_LANGUAGES_DIR", folder.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // The window goes while the variable and the translation folder still exist. In a test
        // that stopped before Make() the pointer is null and the reset does nothing.
        w.reset();
        qunsetenv("KX_LANGUAGES_DIR");
    }

    void Make() { w = std::make_unique<MainWindow>(); }
    Ui::MainWindow* Form() const { return w->Form(); }

    // Looks an entry up by the code in its data, not by the text shown, and gives null when no
    // entry has that code.
    QAction* Entry(const QString& code) const
    {
        for (QAction* a : Form()->menuLanguage->actions())
            if (a->data().toString() == code)
                return a;
        return nullptr;
    }
    // Chooses a language from the menu; the window retranslates itself as
    // the posted language-change events arrive.
    void Choose(const QString& code)
    {
        QAction* a = Entry(code);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with the language it had.
        ASSERT_TRUE(a) << code.toStdString();
        a->trigger();
        QCoreApplication::processEvents();
    }
    QString Header(int column) const { return Form()->tvCutSettings->headerItem()->text(column); }

    // Members are destroyed in reverse order, so the state, declared first, outlives both the
    // folder and the window.
    AppState state;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> w;
};

} // namespace

TEST_F(Languages, TheMenuOffersEachTranslationFileByNameInFileOrder)
{
    Make();
    QStringList texts;
    QStringList codes;
    for (QAction* a : Form()->menuLanguage->actions()) {
        texts << a->text();
        codes << a->data().toString();
        EXPECT_TRUE(a->isCheckable());
        EXPECT_TRUE(a->actionGroup() && a->actionGroup()->isExclusive());
    }
    // The broken French file is listed although it cannot be loaded, and notes.qm is not, so the
    // menu goes by file name and not by content. The order is that of the codes: "is" stands
    // between "fr" and "pt-br".
    EXPECT_EQ(codes, QStringList({"de", "en", "fr", "is", "pt-br"}));
    EXPECT_EQ(texts, QStringList({"Deutsch (German)", "English", "Français (French)", "Icelandic",
                                  "Português Brasileiro (Brazilian Portuguese)"}));
    EXPECT_TRUE(Form()->menuLanguage->menuAction()->isEnabled());
    EXPECT_EQ(w->CurrentLanguage(), QString());
}

TEST_F(Languages, WithoutTranslationsTheMenuIsEmptyAndDisabled)
{
    // Replaces the folder SetUp named, so it must come before Make(). TearDown unsets the variable
    // whichever value it has.
    qputenv("KX_LANGUAGES_DIR", QByteArray("/nonexistent/kx-languages"));
    Make();
    EXPECT_TRUE(Form()->menuLanguage->actions().isEmpty());
    EXPECT_FALSE(Form()->menuLanguage->menuAction()->isEnabled());
}

TEST_F(Languages, ChoosingALanguageRetranslatesTheWindowAndIsRemembered)
{
    // The user's own key for New outlives every language change; Open
    // takes the key its translation gives.
    QFile hotkeys(GetSettingsFolder() + QStringLiteral("/hotkeys.json"));
    ASSERT_TRUE(hotkeys.open(QIODevice::WriteOnly));
    hotkeys.write(R"({"action_New": "Ctrl+Alt+N"})");
    // Closing writes the buffered text to disk, which must happen before the window is made: the
    // next check expects the key right after construction.
    hotkeys.close();
    Make();
    ASSERT_EQ(Form()->action_New->shortcut(), QKeySequence("Ctrl+Alt+N"));

    const QString style = w->styleSheet();
    ASSERT_FALSE(style.isEmpty());
    Choose(QStringLiteral("de"));
    EXPECT_EQ(w->CurrentLanguage(), "de");
    EXPECT_TRUE(Entry("de")->isChecked());
    // The window keeps its look: the form's empty style sheet is no text.
    EXPECT_EQ(w->styleSheet(), style);
    EXPECT_EQ(Form()->menu_File->title(), "&Datei");
    EXPECT_EQ(Header(1), "Ebene");
    EXPECT_EQ(Header(6), "Luft");
    EXPECT_EQ(Header(0), " # ");
    EXPECT_EQ(w->RecentMenu()->title(), "&Letzte Projekte");
    EXPECT_EQ(w->findChild<QCheckBox*>("moveHandlesBox")->text(), "Bewegen  ");
    // Still the English word under German, and the padding blanks count in the comparison.
    EXPECT_EQ(w->findChild<QCheckBox*>("shearHandlesBox")->text(), "Shear     ");
    EXPECT_EQ(Form()->action_New->shortcut(), QKeySequence("Ctrl+Alt+N"));
    EXPECT_EQ(Form()->action_Open->shortcut(), QKeySequence("Ctrl+Shift+O"));
    EXPECT_EQ(state.preferences->Language, "de");
    // The choice was saved with the preferences.
    {
        // A fresh object read from disk shows that the file itself changed, not just the
        // preferences in memory.
        Preferences saved;
        ASSERT_TRUE(saved.Load(GetSettingsFolder() + QStringLiteral("/prefs.ini")));
        EXPECT_EQ(saved.Language, "de");
    }

    Choose(QStringLiteral("en"));
    EXPECT_EQ(Form()->menu_File->title(), "&File");
    EXPECT_EQ(Header(1), "Layer");
    // Back from Ctrl+Shift+O, so the key follows the language in both directions.
    EXPECT_EQ(Form()->action_Open->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Form()->action_New->shortcut(), QKeySequence("Ctrl+Alt+N"));
    EXPECT_EQ(state.preferences->Language, "en");
}

TEST_F(Languages, ALanguageWhoseFileDoesNotLoadShowsEnglishAndKeepsThePreference)
{
    Make();
    Choose(QStringLiteral("pt-br"));
    EXPECT_EQ(Form()->menu_File->title(), "&Arquivo");
    EXPECT_EQ(state.preferences->Language, "pt-br");
    Choose(QStringLiteral("fr"));
    // The failed load still makes "fr" the current language. The title falls back to English
    // instead of staying Portuguese, and the stored preference keeps the last language that did
    // load.
    EXPECT_EQ(w->CurrentLanguage(), "fr");
    EXPECT_EQ(Form()->menu_File->title(), "&File");
    EXPECT_EQ(state.preferences->Language, "pt-br");
    // A code missing from the table is loaded like any other.
    Choose(QStringLiteral("is"));
    EXPECT_EQ(Form()->menu_File->title(), QString::fromUtf8("&Skrá"));
    EXPECT_EQ(state.preferences->Language, "is");
}

TEST_F(Languages, TheStoredLanguageIsLoadedAtStart)
{
    {
        Preferences prefs;
        prefs.Language = QStringLiteral("de");
        // Must be on disk before Make(), as the stored code is picked up while the window starts.
        ASSERT_TRUE(prefs.Save(GetSettingsFolder() + QStringLiteral("/prefs.ini")));
    }
    Make();
    // Choose() runs the event loop itself; here the test does it, so that posted language changes
    // arrive before the title is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->CurrentLanguage(), "de");
    EXPECT_TRUE(Entry("de")->isChecked());
    EXPECT_EQ(Form()->menu_File->title(), "&Datei");
}

TEST_F(Languages, TheLayerPanelsDecimalBoxesKeepThePointInEveryLanguage)
{
    // Copied into a string because setlocale returns a pointer to storage that a later call may
    // overwrite.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so the skip has nothing to put back.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // A default-made QLocale is a copy of the current default, so it has to be taken before
    // setDefault.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Make();
    QDoubleSpinBox* boxes[] = {Form()->sbSpeed,         Form()->sbMinPower,       Form()->sbMaxPower,
                               Form()->sbFrequency,     Form()->sbQPulseWidth,    Form()->sbMaterialHeight,
                               Form()->sbSupportHeight};
    // Made under German rules, the boxes show a comma until a language is
    // chosen.
    EXPECT_EQ(Form()->sbMaxPower->textFromValue(12.5).contains(','), true);
    Choose(QStringLiteral("de"));
    for (QDoubleSpinBox* box : boxes) {
        const QString text = box->textFromValue(7.5);
        EXPECT_FALSE(text.contains(',')) << box->objectName().toStdString() << ": " << text.toStdString();
        // A box without decimals shows 7.5 as a whole number and has no point to look for. The
        // others must also read "7.5" back as 7.5.
        if (box->decimals() > 0) {
            EXPECT_TRUE(text.contains('.')) << box->objectName().toStdString() << ": " << text.toStdString();
            EXPECT_EQ(box->valueFromText(QStringLiteral("7.5")), 7.5) << box->objectName().toStdString();
        }
    }
    EXPECT_EQ(state.DecimalPoint, QLatin1Char('.'));
    EXPECT_EQ(state.GroupSeparator, QLatin1Char(','));
    // The window goes before the locales are restored, and the reset in TearDown then finds a null
    // pointer. A failed EXPECT above does not end the test, so these lines still run.
    w.reset();
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(Languages, ALocaleChangeTakesTheSystemsNumberCharactersAndLanguage)
{
    Make();
    Choose(QStringLiteral("de"));
    // A marker character that shows whether the event wrote the field.
    state.DecimalPoint = QLatin1Char('x');
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(w.get(), &change);
    const QString name = QLocale::system().name();
    // Keeps what stands before the last underscore: "de_DE" gives "de", while "C" has no
    // underscore and gives an empty code.
    const QString systemCode = name.contains('_') ? name.left(name.lastIndexOf('_')) : QString();
    EXPECT_EQ(w->CurrentLanguage(), systemCode);
    // Switching the language sets them back to the C locale's; staying in
    // the same language keeps the system's.
    if (systemCode == "de") {
        EXPECT_EQ(state.DecimalPoint, QLocale::system().decimalPoint());
    } else {
        EXPECT_EQ(state.DecimalPoint, QLatin1Char('.'));
        state.DecimalPoint = QLatin1Char('x');
        // The first event made the system's language current, so this one switches nothing and the
        // marker gives way to the system's character.
        QCoreApplication::sendEvent(w.get(), &change);
        EXPECT_EQ(state.DecimalPoint, QLocale::system().decimalPoint());
        EXPECT_EQ(state.GroupSeparator, QLocale::system().groupSeparator());
    }
}
