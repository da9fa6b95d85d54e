// Languages: the Language menu built from the translation files beside the
// program, switching translators at run time, and redoing every text the
// window set itself when the language or the system locale changes.
#include "app/mainwindow.h"
#include "libraries/artbrowser.h"

#include <QFile>

#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTranslator>

#include <algorithm>

#include "controller/protocol.h"
#include "editing/qtextoptions.h"
#include "editing/shapepropertieswidget.h"
#include "editing/variabletextwidget.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/pendingfeature.h"
#include "foundation/widgets/qnumedit.h"
#include "foundation/widgets/qxycontrol.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/consolewidget.h"
#include "machine/laserfileswidget.h"
#include "machine/laserstatus.h"
#include "machine/movelaserwidget.h"
#include "platform/folders.h"
#include "services/actionregistry.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

struct LanguageName {
    const char* code;
    const char* name;
};

// The menu texts of the languages the program knows by name; any other
// code is shown by Qt's name for its language.
const LanguageName kLanguageNames[] = {
    {"en", "English"},
    {"ar", "العربية (Arabic)"},
    {"cs", "Čeština (Czech)"},
    {"da", "Dansk (Danish)"},
    {"de", "Deutsch (German)"},
    {"el", "Ελληνικά (Greek)"},
    {"es-es", "Español (Spanish)"},
    {"es-la", "Español (Latin American)"},
    {"fi", "Suomi (Finnish)"},
    {"fr", "Français (French)"},
    {"he", "עברית (Hebrew)"},
    {"hu", "Magyar (Hungarian)"},
    {"it", "Italiano (Italian)"},
    {"ja", "日本語 (Japanese)"},
    {"ko", "한국어 (Korean)"},
    {"nl", "Nederlands (Dutch)"},
    {"no", "Norsk (Norwegian)"},
    {"pl", "Język Polski (Polish)"},
    {"pt", "Português (Portuguese)"},
    {"pt-br", "Português Brasileiro (Brazilian Portuguese)"},
    {"ru", "Русский (Russian)"},
    {"sl", "Slovenski Jezik (Slovenian)"},
    {"sv", "Svenska (Swedish)"},
    {"tr", "Türkçe (Turkish)"},
    {"zh-cn", "汉语 (Simplified Chinese)"},
    {"zh-tw", "漢語 (Traditional Chinese)"},
};

QString LanguageMenuText(const QString& code)
{
    for (const LanguageName& n : kLanguageNames)
        if (code == QLatin1String(n.code))
            return QString::fromUtf8(n.name);
    return QLocale::languageToString(QLocale(code).language());
}

// The system locale's name (de_DE) cut before its last "_"; empty for a
// name without one.
QString SystemLanguageCode(const QLocale& system = QLocale::system())
{
    const QString name = system.name();
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? QString() : name.left(cut);
}

} // namespace

bool SwitchTranslator(QTranslator& translator, const QString& fileName)
{
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(fileName))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

QString MainWindow::LanguageFolder()
{
    // Tests point the window at translations of their own.
    const QString folder = qEnvironmentVariable("KX_LANGUAGES_DIR");
    if (!folder.isEmpty())
        return folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/languages");
}

void MainWindow::CreateLanguageMenu()
{
    appTranslator = new QTranslator(this);
    qtTranslator = new QTranslator(this);
    auto* group = new QActionGroup(ui->menuLanguage);
    group->setExclusive(true);
    connect(group, &QActionGroup::triggered, this, &MainWindow::slotLanguageChanged);

    const QString systemCode = SystemLanguageCode();
    languagePath = LanguageFolder();
    QStringList files = QDir(languagePath).entryList({QStringLiteral("Kestrelux_*.qm")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& file : files) {
        QString code = file.left(file.lastIndexOf(QLatin1Char('.')));
        code = code.mid(code.indexOf(QLatin1Char('_')) + 1);
        auto* action = new QAction(LanguageMenuText(code), this);
        action->setCheckable(true);
        action->setData(code);
        ui->menuLanguage->addAction(action);
        group->addAction(action);
        if (QAction* previous = languageActions.value(code)) {
            // A later file of the same code replaces the earlier entry.
            ui->menuLanguage->removeAction(previous);
            group->removeAction(previous);
            previous->deleteLater();
        }
        languageActions.insert(code, action);
        if (code == systemCode)
            action->setChecked(true);
    }
    // Without translation files there is nothing to choose.
    ui->menuLanguage->menuAction()->setEnabled(!languageActions.isEmpty());
}

void MainWindow::LoadLanguage(const QString& code)
{
    if (code == currentLanguage)
        return;
    currentLanguage = code;
    AppState* app = AppState::Current();
    QLocale::setDefault(QLocale::c());
    app->GroupSeparator = QLocale::c().groupSeparator();
    app->DecimalPoint = QLocale::c().decimalPoint();

    const bool loaded = SwitchTranslator(*appTranslator, QStringLiteral("%2/Kestrelux_%1.qm").arg(code, languagePath));
    // Qt's own texts come from Qt's folder, never from the current one, where
    // anybody could have put a file.
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!SwitchTranslator(*qtTranslator, qtFolder + QStringLiteral("/qt_") + code + QStringLiteral(".qm"))
        && code.contains(QLatin1Char('-'))) {
        // Qt names a regional translation pt_BR where the menu says pt-br.
        const int dash = code.indexOf(QLatin1Char('-'));
        SwitchTranslator(*qtTranslator, qtFolder + QStringLiteral("/qt_") + code.left(dash) + QLatin1Char('_')
                                            + code.mid(dash + 1).toUpper() + QStringLiteral(".qm"));
    }
    if (AppState::DebugLogging)
        qDebug().noquote() << "Language" << code << (loaded ? "loaded" : "not loaded");
    if ((loaded || code == QLatin1String("en")) && app->preferences)
        app->preferences->Language = code;

    // Numbers keep "." as their decimal point in every language.
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(ui->sbSpeed), static_cast<QAbstractSpinBox*>(ui->sbMinPower),
                                  static_cast<QAbstractSpinBox*>(ui->sbMaxPower), static_cast<QAbstractSpinBox*>(ui->sbFrequency),
                                  static_cast<QAbstractSpinBox*>(ui->sbQPulseWidth),
                                  static_cast<QAbstractSpinBox*>(ui->sbMaterialHeight),
                                  static_cast<QAbstractSpinBox*>(ui->sbSupportHeight)})
        box->setLocale(QLocale::c());
}

void MainWindow::slotLanguageChanged(QAction* action)
{
    if (!action)
        return;
    LoadLanguage(action->data().toString());
    SendLaserEvent(unsigned(LaserEventId::DeviceChanged));
}

void MainWindow::changeEvent(QEvent* event)
{
    // Only a window that is built through retranslates; the constructor
    // sets its own texts.
    if (event && ui && actionRegistry) {
        if (event->type() == QEvent::LocaleChange) {
            const QLocale system = QLocale::system();
            AppState* app = AppState::Current();
            app->GroupSeparator = system.groupSeparator();
            app->DecimalPoint = system.decimalPoint();
            LoadLanguage(SystemLanguageCode(system));
        } else if (event->type() == QEvent::LanguageChange) {
            RetranslateWindow();
        }
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::ClearDockShortcuts()
{
    // The docking buttons take no keys of their own.
    for (const QList<QAction*>& list : {ui->tbDocking->actions(), ui->menuDock->actions()})
        for (int i = 0; i < 4 && i < list.size(); ++i)
            list[i]->setShortcut(QKeySequence());
}

void MainWindow::RetranslateWindow()
{
    // The form's style sheets count as texts of the form: kept here, or the
    // window would lose its switches and panel titles.
    const QString windowStyle = styleSheet();
    const QString arrangeStyle = ui->tbArrangement->styleSheet();
    ui->retranslateUi(this);
    setStyleSheet(windowStyle);
    ui->tbArrangement->setStyleSheet(arrangeStyle);
    // The form's texts are back; so are its shortcuts and tool tips, which
    // the constructor changed.
    ClearDockShortcuts();
    for (QObject* o : qAsConst(pendingControls))
        if (auto* a = qobject_cast<QAction*>(o))
            if (!a->objectName().isEmpty() && a->parent() == this && !a->menu())
                a->setToolTip(a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0)
                              + QStringLiteral(" - ") + PendingFeatureToolTip());

    SetCutListHeaderLabels();
    UpdateCutOriginCombo();
    if (recentMenu)
        recentMenu->setTitle(tr("&Recent Projects", "recent project files menu item name"));

    if (moveDock)
        moveDock->RetranslateUi();
    if (laserFilesDock)
        laserFilesDock->RetranslateUi();
    if (consoleDock)
        consoleDock->RetranslateUi();
    if (variableTextDock)
        variableTextDock->Retranslate();
    if (shapePropertiesDock)
        shapePropertiesDock->RetranslateTitle();
    if (cutLibraryDock)
        cutLibraryDock->Retranslate();
    if (artBrowserDock)
        artBrowserDock->Retranslate();
    ui->lsLaserStatus->UpdateText();

    RetranslateDockingControls();

    const QString distance = CurrentDisplayUnits().distanceLabel;
    positionControl->SetAxisLabels(tr("XPos"), tr("YPos"));
    positionControl->SetUnitLabels(distance);
    sizeControl->SetAxisLabels(tr("Width"), tr("Height"));
    sizeControl->SetUnitLabels(distance);
    scaleControl->SetAxisLabels(QStringLiteral(" "), QStringLiteral(" "));
    scaleControl->SetUnitLabels(QStringLiteral("%"));
    rotateBox->Label()->setText(tr("Rotate"));

    moveHandlesBox->setText(QCoreApplication::translate("Status Bar", "Move") + QStringLiteral("  "));
    sizeHandlesBox->setText(QCoreApplication::translate("Status Bar", "Size") + QStringLiteral("  "));
    rotateHandlesBox->setText(QCoreApplication::translate("Status Bar", "Rotate") + QStringLiteral("  "));
    shearHandlesBox->setText(QCoreApplication::translate("Status Bar", "Shear") + QStringLiteral("     "));
    moveHandlesBox->setToolTip(tr("Allow drag-movement of selected objects"));
    sizeHandlesBox->setToolTip(tr("Allow drag-scaling of selected objects"));
    rotateHandlesBox->setToolTip(tr("Allow drag-rotation of selected objects"));
    shearHandlesBox->setToolTip(tr("Allow drag-shearing of selected objects"));

    if (Protocol* protocol = AppState::Current()->protocol.get()) {
        const QString type = protocol->GetFileTypeName();
        const QKeySequence saveKey = ui->pbSaveToUFile->shortcut();
        //: Save <laser file format name>
        ui->pbSaveToUFile->setText(tr("Save %1").arg(type));
        ui->pbSaveToUFile->setShortcut(saveKey);
        ui->actionSave_cut_file->setText(tr("Save %1").arg(type));
        //: Run / execute <laser file format name>
        ui->pbRunFile->setText(tr("Run %1").arg(type));
    }

    editOriginWidget->Retranslate();
    if (textOptionsBar)
        textOptionsBar->Retranslate();
    UpdateUnitLabels();
    UpdateWindowTitle(true);

    // The form's shortcuts came back with its texts; the user's own win.
    if (actionRegistry) {
        QString error;
        const QString hotkeys = GetSettingsFolder() + QStringLiteral("/hotkeys.json");
        if (!actionRegistry->LoadShortcuts(hotkeys, &error) && QFile::exists(hotkeys))
            qWarning().noquote() << "Hotkeys not loaded:" << error;
    }
}
