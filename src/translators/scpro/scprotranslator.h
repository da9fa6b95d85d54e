#pragma once

#include <memory>

#include "translators/plotimportlimits.h"
#include "translators/translator.h"

class GroupShape;
class PathShape;
class QIODevice;
class QXmlStreamReader;

// Reads the XML files of the sign-cutting program SignCut Pro: each path of
// line and Bezier segments becomes a path on layer 0, all in one group whose
// transform carries the file's scale.
class SCProTranslator : public Translator
{
public:
    SCProTranslator();
    ~SCProTranslator() override;

    QString GetName() const override;
    // Null when the file is not SignCut Pro XML or holds no path.
    Shape* Import(const char* data, qint64 size) override;
    // False when the first element is not "SignCut".
    bool ReadDocument(QIODevice* device);
    void ReadPaths(QXmlStreamReader& xml);
    void ReadNode(QXmlStreamReader& xml, PathShape& path);

    bool quiet = false;
    // The most vertices one import makes before it gives up.
    qint64 maxVertices = PlotImportLimits::MaxVertices;

    float version = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

private:
    std::unique_ptr<GroupShape> group;
    PlotImportLimits limits;
};

Translator* CreateSCProTranslator();
