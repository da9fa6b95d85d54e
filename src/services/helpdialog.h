#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QTabWidget;

// "Help and Notes": the program's keyboard shortcuts, a short guide to its
// use and what it is. Shown without blocking the window.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    // `hotkeys`: command texts with their shortcuts, in the order shown.
    HelpDialog(const QList<QPair<QString, QString>>& hotkeys, const QString& displayName,
               QWidget* parent = nullptr);

    enum Page { HotkeysPage = 0, UsagePage = 1, AboutPage = 2 };
    void ShowPage(Page page);
    int CurrentPage() const;

private:
    QTabWidget* tabs_ = nullptr;
};
