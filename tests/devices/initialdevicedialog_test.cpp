// The start-up question when no usable device exists.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "devices/initialdevicedialog.h"
#include "ui_initialdevicedialog.h"

TEST(InitialDeviceDialog, FormAndTexts)
{
    InitialDeviceDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(483, 205));
    EXPECT_EQ(dialog.windowTitle(), "Device Setup Required");
    EXPECT_EQ(dialog.Form()->pbQuit->text(), "Quit Kestrelux");
    EXPECT_TRUE(dialog.Form()->lblMsg->text().contains("Kestrelux requires that you set up at least one machine"));
    // A leftover %1 would mean that the message's placeholder was never filled in.
    EXPECT_FALSE(dialog.Form()->lblMsg->text().contains("%1"));
    EXPECT_EQ(dialog.Form()->pbNoDevice->text(), "I don't have a device yet\nCreate a dummy machine");
}

// Each row gets a dialog of its own, since closing it is what is being tested.
TEST(InitialDeviceDialog, EachWayOutHasItsResult)
{
    const struct
    {
        const char* button; // empty: Escape
        int result;
    } table[] = {{"pbGoBack", 0}, {"pbNoDevice", 1}, {"pbQuit", 2}, {"", 0}};
    for (const auto& t : table) {
        InitialDeviceDialog dialog;
        // A new QDialog already has result 0, which two rows expect. Starting from -1 shows that
        // the dialog set the 0 itself.
        dialog.setResult(-1);
        dialog.show();
        if (*t.button) {
            dialog.findChild<QPushButton*>(t.button)->click();
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent() delivers the key before it returns, so the checks below need no event
            // loop.
            QCoreApplication::sendEvent(&dialog, &escape);
        }
        EXPECT_FALSE(dialog.isVisible()) << t.button;
        EXPECT_EQ(dialog.result(), t.result) << t.button;
    }
}
