#pragma once

#include <QString>

#include "foundation/matrix3x4.h"

class ModelShape;

// The texts of a model's mesh in shape elements: the 3-D transform, the
// vertex list ("V" x y z per vertex) and the face list ("T" or "P", the
// vertex numbers, "N" and the normal per face).
namespace ModelListText {

QString XForm3d(const Matrix3x4& m);
QString Vert3List(const ModelShape& model);
QString FaceList(const ModelShape& model);

// Up to twelve values over the identity; missing or bad values keep the
// identity's entry.
Matrix3x4 ParseXForm3d(const QString& text);
// Append to the model's vertices and faces. Faces are taken as written;
// their vertex numbers are checked once the whole element has been read.
void ParseVert3List(const QString& text, ModelShape& model);
void ParseFaceList(const QString& text, ModelShape& model);

} // namespace ModelListText
