#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// Checks of material-test presets (".kxmt") read from outside: why a preset
// cannot be used (not an object, a field of the wrong type, a count outside
// 1..40, a size that is not positive, a material that is not an object),
// empty when it can.
QString MaterialTestPresetFault(const QJsonValue& preset);

// The presets of a file's root value that can be used, by name; for each
// other one a line "<name>: <fault>" goes to `skipped`.
QJsonObject UsableMaterialTestPresets(const QVariant& root, QStringList* skipped);
