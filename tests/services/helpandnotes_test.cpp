/*
 * Drives the notes and help dialogs as plain widgets, without opening a window or running an event
 * loop: the tests set up a document, press the real buttons and read the result back. NotesDialog
 * reads the document when it is built and writes to it on OK, while Cancel must leave it as it
 * was. RecordingMainWidget stands in as the application's main widget, so the events that a button
 * causes can be counted. HelpDialog needs no document; its hotkeys and display name come in
 * through the constructor.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "services/helpdialog.h"
#include "services/notesdialog.h"
#include "support/recordingmainwidget.h"

namespace {

TEST(NotesDialog, ShowsAndStoresTheProjectsNotes)
{
    struct Case {
        int showOnLoad;
        // Only 1 ticks the box. A loaded 2 counts as off, and OK then stores it as 0, because the
        // box can give back no more than 0 or 1.
        bool ticked;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        AppState state;
        RecordingMainWidget spy;
        state.MainWidget = &spy;
        Document doc;
        doc.notes = "Line one\n<b>not bold</b>";
        doc.showNotesOnLoad = c.showOnLoad;
        NotesDialog dialog(nullptr, &doc);
        EXPECT_EQ(dialog.windowTitle(), "Project Notes");
        EXPECT_EQ(dialog.textEdit->toPlainText(), doc.notes) << c.showOnLoad;
        EXPECT_EQ(dialog.checkBox->isChecked(), c.ticked) << c.showOnLoad;

        // OK without an edit still marks the project modified.
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(spy.Ids(), std::vector<int>{int(LaserEventId::DocumentModified)});
        EXPECT_EQ(doc.showNotesOnLoad, c.ticked ? 1 : 0);
        EXPECT_EQ(doc.notes, "Line one\n<b>not bold</b>");
        // The spy is declared after the state and so is destroyed before it; clearing the pointer
        // keeps the state from holding a dead widget.
        state.MainWidget = nullptr;
    }
}

TEST(NotesDialog, CancelChangesNothing)
{
    AppState state;
    RecordingMainWidget spy;
    state.MainWidget = &spy;
    Document doc;
    doc.notes = "kept";
    // The 2 tells Cancel from OK: with the box ticked below, OK would have stored 1.
    doc.showNotesOnLoad = 2;
    NotesDialog dialog(nullptr, &doc);
    dialog.textEdit->setPlainText("changed");
    dialog.checkBox->setChecked(true);
    dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(doc.notes, "kept");
    EXPECT_EQ(doc.showNotesOnLoad, 2);
    EXPECT_TRUE(spy.Ids().empty());
    state.MainWidget = nullptr;
}

TEST(HelpDialog, PagesAndAboutText)
{
    HelpDialog help({{"Open", "Ctrl+O"}}, "Kestrelux 1.2.03");
    EXPECT_EQ(help.windowTitle(), "Help and Notes");
    EXPECT_EQ(help.CurrentPage(), 0);
    auto* tabs = help.findChild<QTabWidget*>("tabWidget");
    // The checks below use the pointer, so a missing tab widget has to end the test here.
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Hotkeys");
    EXPECT_EQ(tabs->tabText(1), "Usage");
    EXPECT_EQ(tabs->tabText(2), "About");
    help.ShowUsageTab();
    EXPECT_EQ(help.CurrentPage(), 1);
    help.ShowAboutTab();
    EXPECT_EQ(help.CurrentPage(), 2);

    EXPECT_TRUE(help.textBrowser_1->toPlainText().contains("Hotkeys and Gestures:"));
    EXPECT_TRUE(help.textBrowser_1->toPlainText().contains("Ctrl+O"));
    EXPECT_TRUE(help.textBrowser_2->toPlainText().contains("General Usage Notes"));
    const QString about = help.textBrowser_3->toPlainText();
    EXPECT_TRUE(about.contains("Kestrelux 1.2.03")) << qPrintable(about);
    EXPECT_TRUE(about.contains("Built on: ")) << qPrintable(about);
    EXPECT_TRUE(about.contains(" UTC")) << qPrintable(about);
    for (const char* library : {"Qt 5", "Potrace", "OpenCV", "zstd"})
        EXPECT_TRUE(about.contains(QString::fromLatin1(library))) << library;
    // A display name is text, not markup.
    EXPECT_TRUE(HelpDialog::AboutText("<i>x</i>").contains("&lt;i&gt;x&lt;/i&gt;"));
}

}  // namespace
