/*
 * Supplies the fixed style sheets, names, dash patterns, keys and character sets declared in the
 * header. The tables handed out by reference are function-local statics: each is built on its
 * first call and then shared, so a caller in another file's static initialiser still finds it
 * filled. The texts are returned by value, so a caller may change its copy without touching the
 * source.
 */
#include "foundation/startupconstants.h"

#include <QCoreApplication>

#include <cmath>

namespace StartupConstants {

// The pictures come from :/res/, so RegisterResourceBundles must have run before the sheet is
// applied. The rules with :disabled carry one more state than the plain ones and therefore win
// over them.
QString BaseStyleSheet()
{
    return QStringLiteral(
        "QCheckBox { min-height: 1.25em; }\n"
        "QCheckBox::indicator { width: 16px; height: 16px; }\n"
        "QCheckBox::indicator:checked { image: url(:/res/icons/switch-on-128-g.png); }\n"
        "QCheckBox::indicator:unchecked { image: url(:/res/icons/switch-off-128-r.png); }\n"
        "QCheckBox::indicator:checked:hover { image: url(:/res/icons/switch-on-128-g.png); }\n"
        "QCheckBox::indicator:unchecked:hover { image: url(:/res/icons/switch-off-128-r.png); }\n"
        "QCheckBox::indicator:checked:pressed { image: url(:/res/icons/switch-on-128-g.png); }\n"
        "QCheckBox::indicator:unchecked:pressed { image: url(:/res/icons/switch-off-128-r.png); }\n"
        "QCheckBox::indicator:checked:disabled { image: url(:/res/icons/switch-on-128-disabled.png); }\n"
        "QCheckBox::indicator:unchecked:disabled { image: url(:/res/icons/switch-off-128-disabled.png); }\n"
        "QGroupBox::indicator { width: 16px; height: 16px; }\n"
        "QGroupBox::indicator:checked { image: url(:/res/icons/switch-on-128-g.png); }\n"
        "QGroupBox::indicator:unchecked { image: url(:/res/icons/switch-off-128-r.png); }\n"
        "QDockWidget { color: white; }\n"
        "QDockWidget::title { border: 1px rgb(100,20,20); text-align: left; "
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop: 0 rgb(0,0,0), "
        "stop: 0.6 rgb(190,50,50), stop: 1 rgb(220,120,50) ); padding-left: 2px; }\n");
}

const std::array<QString, 7>& CutModeNames()
{
    static const std::array<QString, 7> names{
        QString(),
        QStringLiteral("Cut"),
        QStringLiteral("Scan"),
        QStringLiteral("Offset"),
        QStringLiteral("Scan+Cut"),
        QStringLiteral("Image"),
        QStringLiteral("Tool"),
    };
    return names;
}

QString CutModeName(int cutType)
{
    if (cutType < 0 || cutType > 5)
        return CutModeNames()[0];
    // The shift by one skips the empty entry: type 3 reads index 4, "Scan+Cut", and type 5 reads
    // the last entry, "Tool". Types -1 and 6 have already been answered with the empty name.
    return CutModeNames()[std::size_t(cutType) + 1];
}

const QVector<qreal>& ContrastDash()
{
    static const QVector<qreal> v{20, 20};
    return v;
}

const QVector<qreal>& ToolDash()
{
    static const QVector<qreal> v{3, 1};
    return v;
}

const QVector<qreal>& ToolDashAlternate()
{
    // Entries alternate dash and gap, so their number must stay even. This pattern is 8 pen widths
    // long, two repeats of ToolDash, with the second long dash broken up.
    static const QVector<qreal> v{3, 1, 1, 1, 1, 1};
    return v;
}

const QVector<qreal>& SelectionDash()
{
    static const QVector<qreal> v{7.5, 2.5};
    return v;
}

const QVector<qreal>& SelectionDashAlternate()
{
    // Adds up to 20, two repeats of SelectionDash.
    static const QVector<qreal> v{7.5, 2.5, 2.5, 2.5, 2.5, 2.5};
    return v;
}

QString DefaultProfileKey()
{
    return QStringLiteral("**default**");
}

QString DefaultProfileName()
{
    // Looked up on each call, not kept in a static, so the text follows the translators installed
    // at that moment.
    return QCoreApplication::translate("ProfileManager", "Default");
}

QString DefaultProfileIcon()
{
    return QStringLiteral("profile_logo");
}

QString ShowAtStartKey()
{
    return QStringLiteral("**ShowAtStart**");
}

QString KeySequenceEditRecordingStyle()
{
    return QStringLiteral("QLineEdit { background: #c0ffc0; outline, border-color: #404040; "
                          "border-width: 2px; padding: 1px; }");
}

QString KeySequenceEditStyle()
{
    return QStringLiteral("QLineEdit { outline, border-color: #404040; border-width: 2px; "
                          "padding: 1px; }");
}

QStringList BundleManifestKeys()
{
    return {QStringLiteral("action"),    QStringLiteral("name"),
            QStringLiteral("filename"),  QStringLiteral("source"),
            QStringLiteral("group"),     QStringLiteral("icon"),
            QStringLiteral("link-name"), QStringLiteral("link-filename")};
}

QStringList BundleManifestSizeKeys()
{
    return {QStringLiteral("size")};
}

QString TemplateLetters()
{
    return QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

QString TemplateOpeningCharacters()
{
    // The escaped literal is three characters, an opening parenthesis, an opening bracket and one
    // backslash; with the 52 letters the set has 55.
    return QStringLiteral("([\\") + TemplateLetters();
}

QString TemplateNameCharacters()
{
    return QStringLiteral("_abcdefghijklmnopqrstuvwxyz");
}

double Pi()
{
    return 2.0 * std::acos(0.0);
}

} // namespace StartupConstants

const QMap<QString, int>& ReleaseChannels()
{
    // QMap iterates in key order, so a loop sees Alpha, Beta, Dev, Nightly, RC, Release and not
    // the order of the numbers. Calling value() with an unknown name gives 0, the same as Dev.
    static const QMap<QString, int> channels{
        {QStringLiteral("Dev"), 0},  {QStringLiteral("Nightly"), 1},
        {QStringLiteral("Alpha"), 2}, {QStringLiteral("Beta"), 3},
        {QStringLiteral("RC"), 4},   {QStringLiteral("Release"), 5},
    };
    return channels;
}
