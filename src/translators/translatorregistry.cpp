/*
 * Keeps the fixed list of vector formats and answers questions from it: which translator handles
 * an extension, which files can be imported, and what the file dialogs offer. The list is filled
 * on the first call to GetTranslatorList, and the lookups that take no list reach it through that
 * function. Bitmap extensions live in a separate list that is consulted beside the registry. The
 * functions that take a descriptor list do the work for the dialog texts, and their namesakes
 * without one pass them the registry.
 */
#include "translators/translatorregistry.h"

#include <QCoreApplication>

#include "foundation/minlist.h"
#include "translators/ai/aitranslator.h"
#include "translators/dxf/dxftranslator.h"
#include "translators/gcode/gcodetranslator.h"
#include "translators/hpgl/hpgltranslator.h"
#include "translators/kstxtranslator.h"
#include "translators/rd/rdtranslator.h"
#include "translators/scpro/scprotranslator.h"
#include "translators/svg/svgtranslator.h"
#include "translators/translatordescriptor.h"

namespace {

// Every format in registry order. "SignCut" files are read by the
// Illustrator reader, which tells the kinds apart by their content.
void RegisterTranslators(MinList& list)
{
    // The list links these nodes through their own next member instead of copying them, so they
    // have to outlive it in use. Being static they are built once, and this function must run only
    // once, or the same nodes would be appended again.
    static TranslatorDescriptor illustrator(QStringLiteral("Illustrator"), {QStringLiteral("ai")}, true, true,
                                            CreateAITranslator);
    // Illustrator's EPS files are PostScript files of the same reader.
    static TranslatorDescriptor pdf(QStringLiteral("PDF"), {QStringLiteral("pdf"), QStringLiteral("eps")}, true,
                                    false, CreateAITranslator);
    static TranslatorDescriptor signCut(QStringLiteral("SignCut"), {QStringLiteral("sc")}, true, false,
                                        CreateAITranslator);
    static TranslatorDescriptor dxf(QStringLiteral("AutoCAD DXF"), {QStringLiteral("dxf")}, true, true,
                                    CreateDXFTranslator);
    static TranslatorDescriptor gcode(QStringLiteral("GCode File"),
                                      {QStringLiteral("gc"), QStringLiteral("gcode"), QStringLiteral("nc")}, true,
                                      false, CreateGCodeTranslator);
    static TranslatorDescriptor hpgl(QStringLiteral("HPGL Plot"), {QStringLiteral("hpgl"), QStringLiteral("plt")},
                                     true, false, CreateHPGLTranslator);
    static TranslatorDescriptor rd(QStringLiteral("Ruida UFile"), {QStringLiteral("rd")}, true, false,
                                   CreateRDTranslator);
    static TranslatorDescriptor scpro(QStringLiteral("SignCut Pro"), {QStringLiteral("scpro2")}, true, false,
                                      CreateSCProTranslator);
    static TranslatorDescriptor svg(QStringLiteral("SVG"), {QStringLiteral("svg")}, true, true,
                                    CreateSVGTranslator);
    static TranslatorDescriptor kstx(QStringLiteral("KSTX"),
                                     {QStringLiteral("kstx"), QStringLiteral("kstx2"), QStringLiteral("halv")},
                                     true, false, CreateKSTXTranslator);
    // The order of these calls is the search order and the order in the dialog texts. If two
    // formats ever share an extension and a direction, the one appended first wins; at present no
    // extension is listed twice.
    list.Append(&illustrator);
    list.Append(&pdf);
    list.Append(&signCut);
    list.Append(&dxf);
    list.Append(&gcode);
    list.Append(&hpgl);
    list.Append(&rd);
    list.Append(&scpro);
    list.Append(&svg);
    list.Append(&kstx);
}

// Turns {"pdf", "eps"} into "*.pdf *.eps", the form a file dialog expects between the parentheses
// of a filter. An empty list gives an empty text.
QString Patterns(const QStringList& extensions)
{
    QStringList out;
    for (const QString& ext : extensions)
        out.append(QStringLiteral("*.") + ext);
    return out.join(QLatin1Char(' '));
}

} // namespace

MinList& GetTranslatorList()
{
    static MinList list;
    // The comma expression runs the registration while this static is initialised, which the
    // language does exactly once even when several threads arrive together. The list has to be
    // declared above it, since the registration appends to it.
    static const bool filled = (RegisterTranslators(list), true);
    (void)filled;
    list.ownsNodes = false; // the descriptors are static: the list never deletes them
    return list;
}

TranslatorDescriptor* GetFirstTranslatorDescriptor()
{
    // The cast is unchecked and holds because only TranslatorDescriptor objects are appended to
    // this list.
    return static_cast<TranslatorDescriptor*>(GetTranslatorList().head);
}

Translator* FindTranslatorByExtension(const QString& ext, quint8 mode)
{
    if (mode > 1)
        return nullptr;
    for (TranslatorDescriptor* d = GetFirstTranslatorDescriptor(); d; d = d->Next()) {
        if (!d->HasExtension(ext))
            continue;
        // A format that lists the extension but lacks the wanted direction does not end the
        // search. Asking for "pdf" with mode 0 passes over the PDF entry, finds no other and gives
        // null, while "svg" with mode 0 makes an SVG translator. Once a format fits, a missing
        // factory gives null without looking further.
        if ((mode == 1 && d->canImport) || (mode == 0 && d->canExport))
            return d->factory ? d->factory() : nullptr;
    }
    return nullptr;
}

const QStringList& GetImageExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("tga"), QStringLiteral("webp"),
    };
    return extensions;
}

bool IsImageFile(const QString& fileName)
{
    const QString lower = fileName.toLower();
    // "Photo.JPG" is lowered to "photo.jpg" and cut to "jpg". Only the last dot counts, so
    // "a.png.svg" is no bitmap.
    const int dot = lower.lastIndexOf(QLatin1Char('.'));
    return GetImageExtensions().contains(dot < 0 ? lower : lower.mid(dot + 1));
}

bool IsImportableExtension(const QString& ext)
{
    for (TranslatorDescriptor* d = GetFirstTranslatorDescriptor(); d; d = d->Next()) {
        if (d->canImport && d->HasExtension(ext))
            return true;
    }
    // A bare extension has no dot, so IsImageFile compares all of it with the bitmap list.
    return IsImageFile(ext);
}

QString GetVectorImportPatterns(const MinList& descriptors)
{
    QStringList out;
    for (MinNode* n = descriptors.head; n; n = n->next) {
        // The node type is not checked here: a list handed in from outside must hold
        // TranslatorDescriptor nodes only.
        const auto* d = static_cast<const TranslatorDescriptor*>(n);
        // Each format adds its patterns as one group, and the groups are joined below. The
        // registry's text therefore starts "*.ai *.pdf *.eps *.sc *.dxf".
        if (d->canImport)
            out.append(Patterns(d->extensions));
    }
    return out.join(QLatin1Char(' '));
}

QString GetVectorImportPatterns()
{
    return GetVectorImportPatterns(GetTranslatorList());
}

QString GetImageImportPatterns()
{
    return Patterns(GetImageExtensions());
}

QStringList BuildImportFileFilters(const MinList& descriptors)
{
    const QString vectors = GetVectorImportPatterns(descriptors);
    const QString images = GetImageImportPatterns();
    // The order is the order in which a dialog would show the entries, with the combined one
    // first. The texts are looked up under the "MainWindow" translation context, so changing that
    // name would lose their translations.
    return {
        QCoreApplication::translate("MainWindow", "All supported (%1)").arg(vectors + QLatin1Char(' ') + images),
        QCoreApplication::translate("MainWindow", "Image files (%1)").arg(images),
        QCoreApplication::translate("MainWindow", "Vector files (%1)").arg(vectors),
    };
}

QStringList BuildImportFileFilters()
{
    return BuildImportFileFilters(GetTranslatorList());
}

QStringList BuildExportFileFilters(const MinList& descriptors)
{
    QStringList out;
    for (MinNode* n = descriptors.head; n; n = n->next) {
        const auto* d = static_cast<const TranslatorDescriptor*>(n);
        // Each exporting format gets an entry of its own, unlike the merged vector entry for
        // import. The registry yields "Illustrator Files (*.ai)", "AutoCAD DXF Files (*.dxf)" and
        // "SVG Files (*.svg)".
        if (d->canExport)
            out.append(d->name + QStringLiteral(" Files (") + Patterns(d->extensions) + QLatin1Char(')'));
    }
    return out;
}

QStringList BuildExportFileFilters()
{
    return BuildExportFileFilters(GetTranslatorList());
}
