#include "document/io/modellisttext.h"

#include "document/io/xmlnumbers.h"
#include "document/modelshape.h"

namespace {

// A real token of the model lists. Besides the stops of the path lists it
// ends at the face letters, so that the last number of a normal does not
// swallow the "P" of a four-sided face after it.
float ReadReal(const QString& text, int& pos)
{
    const int n = text.size();
    int start = pos;
    if (start < n && text.at(start) == QLatin1Char(' '))
        ++start;
    int end = start;
    while (end < n) {
        const ushort c = text.at(end).unicode();
        if (c == ' ' || c == 'V' || c == 'c' || c == 'S' || c == 'T' || c == 'P' || c == 'N')
            break;
        ++end;
    }
    pos = end;
    const QString token = text.mid(start, end - start);
    int tokenPos = 0;
    return ParseListFloat(token, tokenPos);
}

// Three reals of a vertex or normal, space separated.
void AppendTriple(QString& out, float x, float y, float z)
{
    out += FormatReal8(x);
    out += QLatin1Char(' ');
    out += FormatReal8(y);
    out += QLatin1Char(' ');
    out += FormatReal8(z);
}

} // namespace

namespace ModelListText {

QString XForm3d(const Matrix3x4& m)
{
    QString out;
    for (int i = 0; i < 12; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += FormatReal6(m.m[i]);
    }
    return out;
}

QString Vert3List(const ModelShape& model)
{
    QString out;
    for (const Vec3& v : model.vertices) {
        out += QLatin1Char('V');
        AppendTriple(out, v.x, v.y, v.z);
    }
    return out;
}

QString FaceList(const ModelShape& model)
{
    QString out;
    for (const ModelShape::Face& f : model.faces) {
        out += QLatin1Char(f.indices.size() == 3 ? 'T' : 'P');
        for (int i = 0; i < f.indices.size(); ++i) {
            if (i)
                out += QLatin1Char(' ');
            out += QString::number(f.indices[i]);
        }
        out += QLatin1Char('N');
        AppendTriple(out, f.nx, f.ny, f.nz);
    }
    return out;
}

Matrix3x4 ParseXForm3d(const QString& text)
{
    Matrix3x4 m;
    const QVector<QStringRef> items = text.splitRef(QLatin1Char(' '));
    for (int i = 0; i < 12 && i < items.size(); ++i)
        m.m[i] = ParseRealText(items[i]);
    return m;
}

void ParseVert3List(const QString& text, ModelShape& model)
{
    const int n = text.size();
    int pos = 0;
    while (pos < n) {
        if (text.at(pos) != QLatin1Char('V')) {
            ++pos;
            continue;
        }
        ++pos;
        if (pos < n && text.at(pos) == QLatin1Char(' '))
            ++pos;
        Vec3 v;
        v.x = ReadReal(text, pos);
        v.y = ReadReal(text, pos);
        v.z = ReadReal(text, pos);
        model.vertices.append(v);
    }
}

void ParseFaceList(const QString& text, ModelShape& model)
{
    const int n = text.size();
    int pos = 0;
    QVector<qint32> indices;
    while (pos < n) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('P') || c == QLatin1Char('T')) {
            ++pos;
            while (pos < n && text.at(pos) != QLatin1Char('N')) {
                const int before = pos;
                const qint32 index = ParseListInt(text, pos);
                // A stop letter other than N ends no token: leave it to the
                // outer loop, which skips it.
                if (pos == before)
                    break;
                indices.append(index);
            }
        } else if (c == QLatin1Char('N')) {
            ++pos;
            ModelShape::Face face;
            face.indices = indices;
            indices.clear();
            face.nx = ReadReal(text, pos);
            face.ny = ReadReal(text, pos);
            face.nz = ReadReal(text, pos);
            model.faces.append(face);
        } else {
            ++pos;
        }
    }
}

} // namespace ModelListText
