#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class ZipWriter;

// One line of a bundle list: a group or an entry. Its named values use the
// keys of the bundle manifest's entry records ("name", "filename", "status"
// ...). Children are owned; the parent is not.
struct BundleLine
{
    using Writer = std::function<bool(ZipWriter& writer, const QVariantMap& data)>;

    QVariantMap data;
    BundleLine* parent = nullptr;
    std::vector<std::unique_ptr<BundleLine>> children;
    // Adds the line's member to an archive; set only on export lines.
    Writer writer;

    QString Text(const QString& key) const { return data.value(key).toString(); }
    bool Flag(const QString& key) const { return data.value(key).toBool(); }
};
