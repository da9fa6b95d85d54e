#pragma once

#include <QString>

// One job file kept in a controller's memory, as the controller-files panel
// lists it.
struct StoredFileEntry
{
    QString name;
    QString info;   // a second column some controllers fill (size, date)
};
