#pragma once

#include "controller/protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

// A machine that talks to nothing: it starts, homes and jogs without a word,
// makes no job and knows no position. Window tests derive from it and answer
// only the queries they are about.
class StandInProtocol : public Protocol
{
public:
    explicit StandInProtocol(QString name = QStringLiteral("stand-in")) : name(std::move(name)) {}

    void ConfigureConnection(Connection*) override {}
    bool Start() override { return true; }
    QString GetName() override { return name; }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override { return true; }
    int StartJob(const QByteArray&, bool, bool) override { return 0; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }
    bool QueryPosition(float&, float&, float&, float&) override { return false; }
    bool JogX(float, float, float, bool) override { return true; }
    bool JogY(float, float, float, bool) override { return true; }
    bool JogZ(float, float, float, bool) override { return true; }

private:
    QString name;
};
