#include "libraries/artbrowser.h"

#include <QLabel>

#include "foundation/widgets/pendingfeature.h"

ArtBrowser::ArtBrowser(QWidget* parent) : QDockWidget(tr("Art Library"), parent)
{
    setObjectName(QStringLiteral("ArtBrowser"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}

void ArtBrowser::ReloadLibraries(const QStringList& paths)
{
    libraryPaths_.clear();
    for (const QString& path : paths)
        if (!path.isEmpty() && !libraryPaths_.contains(path))
            libraryPaths_ << path;
}

bool ArtBrowser::DecodeItemData(const QMimeData* data, QByteArray& shapeList) const
{
    Q_UNUSED(data)
    shapeList.clear();
    return false;
}
