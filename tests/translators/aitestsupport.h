#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <memory>

#include "foundation/widgets/numericentrydialog.h"
#include "translatortestsupport.h"
#include "translators/ai/aitranslator.h"

namespace aitest {

// A PDF of the given object bodies, numbered from 1, with a trailer naming
// object 1 as the root. No cross-reference table: the reader does not use it.
inline QByteArray MakePdf(const QList<QByteArray>& bodies, const QByteArray& trailer = "<< /Root 1 0 R >>")
{
    QByteArray out = "%PDF-1.4\n";
    for (int i = 0; i < bodies.size(); ++i)
        out += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    out += "trailer\n" + trailer + "\nstartxref\n0\n%%EOF\n";
    return out;
}

inline QByteArray StreamObject(const QByteArray& content, const QByteArray& extra = QByteArray())
{
    return "<< /Length " + QByteArray::number(content.size()) + " " + extra + " >>\nstream\n" + content
         + "\nendstream";
}

// One page whose content is the given stream; more objects follow from 5.
inline QByteArray OnePage(const QByteArray& content, const QList<QByteArray>& more = {},
                          const QByteArray& pageExtra = QByteArray())
{
    QList<QByteArray> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + pageExtra + " >>",
        StreamObject(content),
    };
    bodies += more;
    return MakePdf(bodies);
}

inline std::unique_ptr<Shape> ImportAi(const QByteArray& bytes, AITranslator* given = nullptr)
{
    AITranslator own;
    AITranslator& t = given ? *given : own;
    if (t.SourcePath().isEmpty())
        t.SetSourcePath(QStringLiteral("/home/user/drawing.pdf"));
    return std::unique_ptr<Shape>(t.Import(bytes.constData(), bytes.size()));
}

inline QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/pdf/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline QString FixturePath(const char* name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/pdf/") + QLatin1String(name);
}

// Runs a Debian program and returns its standard output; empty when it is
// missing or fails.
inline QByteArray RunTool(const QString& program, const QStringList& args, QByteArray* errorOut = nullptr,
                          const QByteArray& input = QByteArray())
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return QByteArray();
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
    }
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (errorOut)
        *errorOut = p.readAllStandardError();
    return p.readAllStandardOutput();
}

} // namespace aitest
