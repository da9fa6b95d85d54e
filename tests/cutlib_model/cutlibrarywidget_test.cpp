/*
 * Checks that the library panel swaps its library only after a load that worked. One good library
 * is loaded first; then a missing file, a file of another kind and a load cancelled at the save
 * question are tried in turn. Message boxes are answered by a callback that records their titles,
 * so the test also proves which box each attempt raised.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/appstate.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibrarywidget.h"
#include "foundation/widgets/messagebox.h"

namespace {

QString LibraryData(const char* name) { return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name); }

TEST(CutLibraryPanel, LoadLibraryKeepsTheCurrentLibraryWhenItCannotLoad)
{
    AppState state;
    // Unsaved changes are offered for saving; the test cancels, a failed
    // read is reported: both boxes are answered here.
    QStringList titles;
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        titles << call.title;
        return call.escapeButton;
    });
    CutLibraryWidget panel;
    QString error;
    ASSERT_TRUE(panel.LoadLibrary(LibraryData("shop.ckx"), &error)) << error.toStdString();
    // Comparing this address later shows that the object itself stayed, not an equal library
    // loaded afresh.
    const CutLibrary* shop = state.cutLibrary.get();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->GetFilePath(), LibraryData("shop.ckx"));

    QTemporaryDir dir;
    const QString notLibrary = dir.path() + "/notes.ckx";
    {
        QFile f(notLibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Notes><Note/></Notes>");
    }
    const struct {
        const char* name;
        QString path;
        bool modified;
    } cases[] = {
        {"missing file", dir.path() + "/missing.ckx", false},
        {"not a library", notLibrary, false},
        {"unsaved changes", LibraryData("edge_entries.ckx"), true},
    };
    for (const auto& c : cases) {
        // Only the last case is marked modified, so the save question appears once, after two load
        // failures.
        state.cutLibrary->SetModified(c.modified);
        error.clear();
        EXPECT_FALSE(panel.LoadLibrary(c.path, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.path)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(state.cutLibrary.get(), shop) << c.name;
        EXPECT_EQ(shop->GetFilePath(), LibraryData("shop.ckx")) << c.name;
    }
    EXPECT_EQ(titles, (QStringList{"Library load failed", "Library load failed", "Save Library?"}));
    // The responder writes to the local list of titles, so it must not stay installed after the
    // test ends.
    SetMessageBoxResponder(previous);
}

}  // namespace
