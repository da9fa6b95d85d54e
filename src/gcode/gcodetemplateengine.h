#pragma once

#include "foundation/templatevalue.h"
#include "gcode/compiledblock.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

// Turns the named G-code blocks of the custom G-code devices into controller
// bytes. Owns the tables of the template language, the compiled blocks of
// the device, the comment style and the modal state (absolute or relative
// distances, inch or millimetre units) carried from one block to the next.
// No locks: one thread at a time.
class GCodeTemplateEngine
{
public:
    // Block texts come from shared device files; longer ones do not compile.
    static constexpr int kMaxBlockTextBytes = 64 * 1024;
    // An expansion that would take its output past this writes nothing.
    static constexpr qint64 kMaxOutputBytes = qint64(1) << 30;
    // Characters FormatNumberToBuffer may write, at most.
    static constexpr int kNumberBufferSize = 32;

    GCodeTemplateEngine();

    void Configure(QChar open, QChar close, bool suppress);
    void InitTables();

    // Language (compiling).
    QStringList Tokenize(const QString& text) const;
    QStringList AppendToken(QStringList tokens, const QString& token, bool joinToPrevious) const;
    void ParseToken(TemplateElement& element, const QString& token, uint32_t column, uint32_t line,
                    QString& error) const;
    CompiledBlock CompileBlock(const QString& text) const;
    void CompileBlocks(const QMap<QString, QString>& defaults, const QMap<QString, QString>& overrides);

    // Expansion.
    bool ExpandBlock(const QString& name, QByteArray& out, GCodeTemplateValues& values, bool forceAll);
    // The block ExpandBlock would expand under `name` (the fallback's when
    // it is empty); null when there is none. Valid until the blocks change.
    const CompiledBlock* FindBlock(const QString& name) const;
    bool Expand(const CompiledBlock& block, QByteArray& out, GCodeTemplateValues& values, bool forceAll);
    bool RestoreMode(int kind, QByteArray& out, GCodeTemplateValues& values);
    bool GetBlock(const QString& name, CompiledBlock& out) const;

    QByteArray MakeComment(const QString& text) const;
    QByteArray MakeCommentBytes(const QByteArray& text) const;

    static QString FormatNumber(float x, int decimals);
    static int FormatNumberToBuffer(char (&buffer)[kNumberBufferSize], float x, int decimals);
    float RoundValue(float x, bool usePowerDecimals) const;

    // The starting value of "VariableLaserPower" for a new device of the
    // flavour: false only for "grbl_m3" (2).
    static bool DefaultVariableLaserPower(int flavor);

    // The cap in force; a test may lower it.
    qint64 maxOutputBytes = kMaxOutputBytes;
    int32_t distanceDecimals = 3;
    int32_t powerDecimals = 1;
    QMap<QString, CompiledBlock> compiledBlocks;
    bool allBlocksValid = false;
    QMap<QString, QString> blockErrors;
    QMap<QChar, QChar> bracketPairs;
    QList<QChar> openingChars;
    QMap<QString, QPair<QString, QString>> blockInfo;
    QStringList blockOrder;
    QMap<QString, QString> blockFallbacks;
    QMap<QString, int32_t> variableIndex;
    QMap<QString, int32_t> modalCodes;
    bool relativeAxes = false;
    QChar commentOpen;
    QChar commentClose;
    bool customBracket = false;
    bool suppressComments = false;
    // GRBL controllers act on '!', '?', '~' and bytes from 0x80 wherever
    // they stand, also inside a comment ("Ä" is C3 84, and 0x84 opens the
    // safety door). When set, comments (made or compiled) carry '_' in their
    // place. Configure and InitTables leave it as it is.
    bool realtimeSafeComments = false;
    // The comment text with every byte a GRBL controller would act on
    // replaced by '_'.
    static QByteArray MakeRealtimeSafe(QByteArray text);
    bool absoluteMode = true;
    bool absoluteBaseline = true;
    bool imperialMode = true;
    bool imperialBaseline = true;

private:
    void FinishElement(TemplateElement& element) const;
    void AppendValue(const TemplateElement& element, float value, QByteArray& out, int unitMode,
                     float distanceFactor) const;
};
