#pragma once

#include <QDockWidget>

// The art library panel. Until its work is built it shows
// only that it is not available yet.
class ArtBrowser : public QDockWidget
{
    Q_OBJECT

public:
    explicit ArtBrowser(QWidget* parent = nullptr);
};
