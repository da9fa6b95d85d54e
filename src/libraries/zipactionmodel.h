#pragma once

#include "libraries/bundleline.h"

#include <QAbstractListModel>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <memory>

// The two-level list (groups, then entries) behind both bundle dialogs:
// four columns (name with check box, size, a spare one, notes), the check
// state kept in each line's values, and the walks and searches the dialogs
// build on. Answers as a tree although it derives from the list model.
class ZipActionModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // A line may offer a choice in its notes column: "choices" (a list of
    // texts, the one chosen shown), "choice" (the index chosen, the edit
    // role of column 3) and "note-tip" (the column's tool tip).
    enum Role
    {
        ChoicesRole = Qt::UserRole + 1,
    };

    explicit ZipActionModel(QObject* parent = nullptr);
    ~ZipActionModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void LoadIcons();
    // Adds `line` under the parent (the top level for an invalid index).
    // A line whose "id" is already present is dropped: invalid index.
    QModelIndex AddLine(std::unique_ptr<BundleLine> line, const QModelIndex& parent = QModelIndex());
    // Adds the line under the group of that title, making the group first.
    QModelIndex AddToGroup(std::unique_ptr<BundleLine> line, const QString& group);
    BundleLine* FindLine(const QString& key, const QVariant& value) const;
    void FindAllLines(const QString& key, const QVariant& value, QList<BundleLine*>& out) const;
    // Every line except the root, a line before its subtree.
    void ForEachLine(const std::function<void(QVariantMap&)>& fn);
    void ForEachLineRecord(const std::function<void(BundleLine&)>& fn);
    void Clear();
    int RowOf(const BundleLine* line) const;
    QModelIndex IndexOf(BundleLine* line, int column = 0) const;
    void NotifyLineChanged(BundleLine* line);
    void SetChecked(BundleLine* line, bool state);
    void PropagateLinkCheck(BundleLine* line, const QString& ownKey, const QString& linkKey);
    void InitLinkChecks();
    // The keys SetChecked propagates with: the export's "path" / "link-path",
    // the import's "filename" / "link-filename".
    void SetLinkKeys(const QString& ownKey, const QString& linkKey);
    // A target path under `folder` for `fileName` that no file has and that
    // this model has not given out before.
    QString ReserveTargetPath(const QString& folder, const QString& fileName);

    BundleLine* LineOf(const QModelIndex& index) const;
    // The choices a line offers in its notes column; empty for most lines.
    static QStringList ChoicesOf(const BundleLine& line);
    BundleLine* Root() { return &m_Root; }

signals:
    void rowChecked(const QModelIndex& index, bool state);

private:
    BundleLine m_Root;
    QMap<QString, QPixmap> m_Icons;
    QLocale m_Locale;
    QHash<QString, int> m_Reserved;
    QString m_OwnKey = QStringLiteral("filename");
    QString m_LinkKey = QStringLiteral("link-filename");
};
