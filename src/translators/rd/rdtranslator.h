#pragma once

#include <QMap>
#include <QRgb>

#include <memory>

#include "translators/plotimportlimits.h"
#include "translators/translator.h"

class GroupShape;
class PathShape;

// Reads Ruida controller job files: undoes the controller's byte transform,
// walks the commands and turns the head's moves and cuts into paths, each
// on the layer whose colour is nearest the one the file gives its
// controller layer. Everything else in the file is skipped.
class RDTranslator : public Translator
{
public:
    // The transform's key of a stored job: the first key (ascending) under
    // which the file's first commands decode to commands of the job-file
    // table with the operands each takes. A file need not begin with any
    // particular command (a job for the controller's own origin setting
    // begins F0 F1 02 00). False when no key fits.
    static bool FindFileKey(const quint8* bytes, qint64 size, quint8& key);

    RDTranslator();
    ~RDTranslator() override;

    QString GetName() const override;
    Shape* Import(const char* data, qint64 size) override;
    void StartNewPath(quint8 controllerLayer);

    bool quiet = false;
    // The most vertices one import makes before it gives up.
    qint64 maxVertices = PlotImportLimits::MaxVertices;

private:
    void FinishPath();
    bool AddVertex(qint32 x, qint32 y);

    QMap<quint8, QRgb> layerColors;
    std::unique_ptr<GroupShape> group;
    std::unique_ptr<PathShape> currentPath;
    PlotImportLimits limits;
};

Translator* CreateRDTranslator();
