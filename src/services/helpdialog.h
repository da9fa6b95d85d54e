#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QTabWidget;
class QTextBrowser;

// "Help and Notes": the program's hotkeys and gestures, a short guide to its
// use, and what it is (name, build time, the libraries it is built on).
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    // `hotkeys`: command texts with their present shortcuts, listed on the
    // Hotkeys page after the fixed keys and gestures.
    HelpDialog(const QList<QPair<QString, QString>>& hotkeys, const QString& displayName,
               QWidget* parent = nullptr);

    enum Page { HotkeysPage = 0, UsagePage = 1, AboutPage = 2 };
    void ShowPage(Page page);
    void ShowUsageTab() { ShowPage(UsagePage); }
    void ShowAboutTab() { ShowPage(AboutPage); }
    int CurrentPage() const;

    // The About page's rich text for a display name.
    static QString AboutText(const QString& displayName);

    QTextBrowser* textBrowser_1 = nullptr;
    QTextBrowser* textBrowser_2 = nullptr;
    QTextBrowser* textBrowser_3 = nullptr;

private:
    QTabWidget* tabs_ = nullptr;
};
