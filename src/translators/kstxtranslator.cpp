#include "translators/kstxtranslator.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <limits>

#include "document/document.h"
#include "document/groupshape.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"

Translator* CreateKSTXTranslator()
{
    return new KSTXTranslator;
}

Shape* KSTXTranslator::Import(const char* data, qint64 size)
{
    if (!data || size <= 0 || size > qint64(std::numeric_limits<int>::max()))
        return nullptr;
    Document document;
    const QByteArray bytes = QByteArray::fromRawData(data, int(size));
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader's messages name the file, as opening it does.
    buffer.setObjectName(sourcePath);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    buffer.seek(0);
    const bool read = document.ReadShapes(&buffer, false);
    buffer.close();
    // What the reader has to say (a file cut short, a refusal, shapes it
    // could not take) is said as opening the project says it: imported in
    // part, the part is not taken for the whole.
    const QString text = document.loadMessages.join(QLatin1Char('\n')).trimmed();
    if (!read) {
        const QString title = QCoreApplication::translate("MainWindow", "Project not opened");
        const QString why = text.isEmpty() ? QCoreApplication::translate("MainWindow", "The file '%1' is not a %2 project.")
                                                 .arg(sourcePath, ProductInfo::Name())
                                           : text;
        if (quiet)
            qWarning().noquote() << title << why;
        else
            MessageBoxCritical(title, why);
        MarkTold();
        return nullptr;
    }
    if (!text.isEmpty()) {
        const QString title = QCoreApplication::translate("MainWindow", "Project file warnings:");
        if (quiet)
            qWarning().noquote() << title << text;
        else
            MessageBoxWarning(title, text);
        MarkTold();
    }
    if (document.CountShapes() == 0)
        return nullptr;
    document.AdjustForMirrorSettings();
    auto group = std::make_unique<GroupShape>();
    while (Shape* first = document.GetFirstShape())
        group->AddChild(document.RemoveShape(first, false), false);
    return group.release();
}
