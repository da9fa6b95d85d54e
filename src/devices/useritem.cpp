/*
 * Keeps a device row's two lines separately readable while displaying them as one text with a line
 * break.
 */
#include "devices/useritem.h"

UserItem::UserItem(DeviceProfile* device, QListWidget* list) : QListWidgetItem(list, QListWidgetItem::UserType), device(device)
{
}

void UserItem::SetLines(const QString& firstLine, const QString& secondLine)
{
    first = firstLine;
    second = secondLine;
    setText(QStringLiteral("%1\n%2").arg(first, second));
}
