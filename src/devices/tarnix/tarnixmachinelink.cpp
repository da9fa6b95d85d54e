/*
 * Shows the warning for a refused machine command; the translation context is named by hand
 * because a free function has no tr() of its own.
 */
#include "devices/tarnix/tarnixmachinelink.h"

#include <QCoreApplication>

#include "foundation/widgets/messagebox.h"

void ShowTarnixRefusal(const QString& title, QWidget* parent)
{
    MessageBoxWarning(title,
                      QCoreApplication::translate("TarnixMachineLink",
                                                  "The machine did not accept the command. Check the connection "
                                                  "and press Continue again."),
                      false, false, parent);
}
