#include "translators/rd/rdtranslator.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>

#include <algorithm>
#include <climits>

#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "dsp/dsptransform.h"
#include "dsp/rdbytereader.h"
#include "layers/layercolormatch.h"

namespace {

// Whether the bytes read as text: UTF-8 without control characters other
// than white space and NUL. A stored job file never does (its transform
// spreads the bytes over the whole range), while every text format would
// decode into a stream of stray commands.
bool IsText(const quint8* p, qint64 size)
{
    qint64 i = 0;
    while (i < size) {
        const quint8 c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != 0 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
                return false;
            if (c == 0x7F)
                return false;
            ++i;
            continue;
        }
        const int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || c == 0xC0 || c == 0xC1)
            return false;
        for (int k = 1; k <= more; ++k) {
            if (i + k >= size || (p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// A command's first byte as the job-file table has it, and how many 7-bit
// operand bytes follow it (a second opcode byte counted): exactly `least`
// when `most` is the same, else from `least` up to `most` (-1: any number).
struct CommandShape
{
    quint8 first;
    int least;
    int most;
};

constexpr CommandShape kCommandShapes[] = {
    {0x80, 6, 6},  {0x88, 10, 10}, {0x89, 4, 4},   {0x8A, 2, 2},  {0x8B, 2, 2},  {0xA8, 10, 10},
    {0xA9, 4, 4},  {0xAA, 2, 2},   {0xAB, 2, 2},   {0xC0, 2, 3},  {0xC1, 3, 3},  {0xC2, 2, 2},
    {0xC3, 2, 2},  {0xC6, 1, -1},  {0xC7, 2, 2},   {0xC9, 1, -1}, {0xCA, 0, -1}, {0xD4, 1, 1},
    {0xD7, 0, 0},  {0xD8, 1, 1},   {0xDA, 1, -1},  {0xE5, 1, -1}, {0xE6, 1, 1},  {0xE7, 0, -1},
    {0xE8, 1, -1}, {0xEA, 1, 1},   {0xEB, 0, 0},   {0xF0, 0, 0},  {0xF1, 2, 2},  {0xF2, 1, -1},
};

// How many commands are looked at, and in how many bytes at most.
constexpr int kKeyCommands = 8;
constexpr int kKeyWindow = 96;

bool ParsesUnderKey(const quint8* bytes, int size, quint8 key)
{
    const quint16 magic = quint16(key);
    int i = 0;
    int commands = 0;
    while (i < size && commands < kKeyCommands) {
        const quint8 first = RuidaUnscrambleByte(magic, bytes[i]);
        const CommandShape* shape = nullptr;
        for (const CommandShape& c : kCommandShapes) {
            if (c.first == first)
                shape = &c;
        }
        if (!shape)
            return false;
        int operands = 0;
        ++i;
        while (i < size && (RuidaUnscrambleByte(magic, bytes[i]) & 0x80) == 0)
            ++operands, ++i;
        // A command the window (or the file) cuts short is not held against
        // the key.
        const bool cut = i >= size;
        if (operands < shape->least && !cut)
            return false;
        if (shape->most >= 0 && operands > shape->most)
            return false;
        ++commands;
    }
    return commands > 0;
}

} // namespace

bool RDTranslator::FindFileKey(const quint8* bytes, qint64 size, quint8& key)
{
    const int window = int(std::min<qint64>(size, kKeyWindow));
    for (int k = 0; k < 256; ++k) {
        if (ParsesUnderKey(bytes, window, quint8(k))) {
            key = quint8(k);
            return true;
        }
    }
    return false;
}

Translator* CreateRDTranslator()
{
    return new RDTranslator;
}

RDTranslator::RDTranslator() = default;
RDTranslator::~RDTranslator() = default;

QString RDTranslator::GetName() const
{
    return QStringLiteral("Ruida UFile");
}

bool RDTranslator::AddVertex(qint32 x, qint32 y)
{
    if (!limits.TakeVertices(1))
        return false;
    currentPath->AddVertex(PathVertex::Line(float(x) / 1000.0f, float(y) / 1000.0f));
    return true;
}

Shape* RDTranslator::Import(const char* bytes, qint64 size)
{
    if (size <= 0 || size > INT_MAX || !bytes)
        return nullptr;
    if (IsText(reinterpret_cast<const quint8*>(bytes), size))
        return nullptr;
    limits = PlotImportLimits(maxVertices);
    group = std::make_unique<GroupShape>();

    quint8 key = 0;
    if (!FindFileKey(reinterpret_cast<const quint8*>(bytes), size, key))
        return nullptr;
    const quint16 magic = quint16(key);
    QByteArray decoded(int(size), Qt::Uninitialized);
    for (int i = 0; i < int(size); ++i)
        decoded[i] = static_cast<char>(RuidaUnscrambleByte(magic, static_cast<quint8>(bytes[i])));
    RDByteReader reader(reinterpret_cast<const quint8*>(decoded.constData()), decoded.size());

    qint32 x = 0;
    qint32 y = 0;
    quint8 controllerLayer = 255;
    currentPath = std::make_unique<PathShape>();
    currentPath->layer = GetCutSetting(0, false);

    bool stopped = false;
    while (!reader.AtEnd() && !stopped) {
        const quint8 c = reader.ReadByte();
        const quint8 form = c & 0x0F;
        if ((c & 0xD0) == 0x80 && form >= 0x08 && form <= 0x0B) {
            // 88-8B move, A8-AB cut: absolute, relative, X only, Y only.
            qint64 nx = x;
            qint64 ny = y;
            if (form == 0x08) {
                nx = reader.ReadInt35();
                ny = reader.ReadInt35();
            } else if (form == 0x09) {
                nx += reader.ReadInt14();
                ny += reader.ReadInt14();
            } else if (form == 0x0A) {
                nx += reader.ReadInt14();
            } else {
                ny += reader.ReadInt14();
            }
            // A point off any sheet ends the command; the head stays.
            if (PlotImportLimits::FitsSheet(double(nx) / 1000.0) && PlotImportLimits::FitsSheet(double(ny) / 1000.0)) {
                x = qint32(nx);
                y = qint32(ny);
                if ((c & 0x20) == 0) {
                    StartNewPath(controllerLayer);
                    stopped = !AddVertex(x, y);
                } else {
                    if (currentPath->verts.Size() == 0)
                        stopped = !AddVertex(0, 0);
                    if (!stopped) {
                        const int from = currentPath->verts.Size() - 1;
                        stopped = !AddVertex(x, y);
                        if (!stopped)
                            currentPath->AddPrim(PathPrim::LineType, from, from + 1);
                    }
                }
            }
        } else if (c == 0xCA) {
            if (reader.Peek(0) == 0x06) {
                reader.ReadByte();
                const quint8 layer = reader.ReadByte();
                const quint32 stored = static_cast<quint32>(reader.ReadInt35());
                // The file keeps red in the lowest byte.
                const QRgb rgb = ((stored & 0xFF) << 16) | (stored & 0xFF00) | ((stored >> 16) & 0xFF);
                layerColors.insert(layer, rgb);
            } else if (reader.Peek(0) == 0x02) {
                reader.ReadByte();
                controllerLayer = reader.ReadByte();
            }
        }
        // Parameters not read above are skipped up to the next command byte.
        while (!reader.AtEnd() && (reader.Peek(0) & 0x80) == 0)
            reader.ReadByte();
    }
    if (stopped) {
        limits.ReportExceeded(QCoreApplication::translate("RDTranslator", "Ruida import"), sourcePath, quiet);
        MarkTold();
        currentPath.reset();
        group.reset();
        return nullptr;
    }
    FinishPath();
    if (group->ChildCount() == 0) {
        group.reset();
        return nullptr;
    }
    group->MarkGeometryDirty();
    return group.release();
}

void RDTranslator::FinishPath()
{
    if (!currentPath)
        return;
    if (currentPath->prims.Size() >= 1)
        group->AddChild(std::move(currentPath), false);
    currentPath.reset();
}

void RDTranslator::StartNewPath(quint8 controllerLayer)
{
    FinishPath();
    currentPath = std::make_unique<PathShape>();
    int index = 0;
    const auto it = layerColors.constFind(controllerLayer);
    if (it != layerColors.constEnd()) {
        // No layer colour near enough gives -1; the first layer takes it.
        index = FindNearestLayerColor(QColor(it.value()), true);
        if (index < 0)
            index = 0;
    }
    currentPath->layer = GetCutSetting(index, false);
}
