#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <QVector>
#include <algorithm>
#include <memory>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/svg/svgbarcodereader.h"
#include "translators/svg/svgtranslator.h"

// An application record with default preferences and the 32 layers, and a
// responder that records every message box instead of showing it.
struct ImportState {
    AppState state;
    QVector<MessageBoxCall> boxes;
    MessageBoxResponder previous;

    ImportState()
    {
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes.append(call);
            return call.escapeButton;
        });
    }
    ~ImportState() { SetMessageBoxResponder(previous); }
    Preferences& prefs() { return *state.preferences; }
};

// Keeps the log lines written while it lives instead of printing them: what
// a quiet import says goes there instead of into a box.
struct CapturedLog {
    QStringList lines;
    QtMessageHandler previous = nullptr;

    CapturedLog()
    {
        Current() = this;
        previous = qInstallMessageHandler(&Record);
    }
    ~CapturedLog()
    {
        qInstallMessageHandler(previous);
        Current() = nullptr;
    }
    bool Contains(const QString& text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
    }
    static CapturedLog*& Current()
    {
        static CapturedLog* current = nullptr;
        return current;
    }
    static void Record(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (Current())
            Current()->lines << text;
    }
};

// The same, with the SVG reader that barcodes read their symbols through.
struct BarcodeState : ImportState {
    BarcodeState()
    {
        state.barcodeSvgReader = Owned<BarcodeSvgReader>(new SvgBarcodeReader, [](BarcodeSvgReader* p) { delete p; });
    }
};

// The layer index of a shape's cut setting in the vector or image list; -1
// for none.
inline int LayerIndexOf(const Shape* shape)
{
    for (int i = 0; i < 32; ++i) {
        if (shape->layer && (shape->layer == GetCutSetting(i, false) || shape->layer == GetCutSetting(i, true)))
            return i;
    }
    return -1;
}

inline std::unique_ptr<Shape> ImportSvgText(const QByteArray& svg, SVGTranslator* translator = nullptr)
{
    SVGTranslator own;
    SVGTranslator& t = translator ? *translator : own;
    return std::unique_ptr<Shape>(t.Import(svg.constData(), svg.size()));
}

// The leaves of an import result (the result itself when it is no group).
inline QVector<Shape*> Leaves(Shape* result)
{
    if (!result)
        return {};
    if (result->GetType() != ShapeType::Group)
        return {result};
    return static_cast<GroupShape*>(result)->GetLeafShapes();
}

// Document bounds of every leaf, sorted by x then y, for comparing with
// expected boxes regardless of order.
inline QVector<Rect2> SortedLeafBounds(Shape* result)
{
    QVector<Rect2> out;
    for (Shape* s : Leaves(result))
        out.append(s->GetBounds());
    std::sort(out.begin(), out.end(), [](const Rect2& a, const Rect2& b) {
        if (std::abs(a.x - b.x) > 1e-3f)
            return a.x < b.x;
        return a.y < b.y;
    });
    return out;
}

inline QByteArray ReadTestFile(const QString& relative)
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
