#pragma once

#include <QHash>
#include <QVector>
#include <memory>
#include <vector>

class CutSetting;
class PathShape;
class Shape;

// One automatic tab run over the shapes of a layer: clears their active tab
// lists and places tabs at regular distances along their outlines.
class TabGenerator {
public:
    // Takes the tab settings in use (the preview block while the layer
    // previews tab settings).
    TabGenerator(CutSetting* layer, QVector<Shape*> shapes, bool skipInnerTabs);
    ~TabGenerator();

    void Run();

    CutSetting* layer = nullptr;
    QVector<Shape*> shapes; // not owned
    bool skipInnerTabs = false;
    bool useSpacing = true;
    float spacing = 50.0f;
    qint32 count = -1;
    qint32 countMax = -1;
    bool limitMax = false;
    std::vector<std::unique_ptr<PathShape>> paths; // flat outlines of the run
    QHash<PathShape*, Shape*> shapeOf;
};
