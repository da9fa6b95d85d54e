#include "platform/composetable.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include "foundation/appstate.h"

namespace {

// The left Shift key's symbol (X11 keysym): a modifier, never part of a
// compose sequence.
constexpr quint32 kShiftLeftKeysym = 0xffe1;

QPlatformInputContext* ComposeContext()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext* context = integration ? integration->inputContext() : nullptr;
    if (!context || qstrcmp(context->metaObject()->className(), "QComposeInputContext") != 0)
        return nullptr;
    return context;
}

} // namespace

void ComposeTable::ReadAtFirstTextFocus()
{
    if (!qGuiApp || !ComposeContext())
        return;
    new ComposeTable();
}

ComposeTable::ComposeTable() : QObject(qGuiApp)
{
    connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &ComposeTable::FocusChanged);
    FocusChanged();
}

void ComposeTable::FocusChanged()
{
    // Looked at after what the focus change brought (a dialog's first
    // paint), when the loop would wait.
    if (idleSource)
        return;
    idleSource = QAbstractEventDispatcher::instance(thread());
    if (idleSource)
        connect(idleSource, &QAbstractEventDispatcher::aboutToBlock, this, &ComposeTable::ReadNowIfTextHasFocus);
}

bool ComposeTable::AskedToWait()
{
    for (const QObject* o = qGuiApp->focusObject(); o; o = o->parent())
        if (o->property(WaitProperty).toBool())
            return true;
    return false;
}

void ComposeTable::ReadNowIfTextHasFocus()
{
    // Looked at again at the next idle moment: one comes when the work
    // that asked to wait reports back.
    if (AskedToWait())
        return;
    disconnect(idleSource, &QAbstractEventDispatcher::aboutToBlock, this, &ComposeTable::ReadNowIfTextHasFocus);
    idleSource = nullptr;
    QPlatformInputContext* context = ComposeContext();
    // The input context takes keys only while a text box has the focus:
    // else the next focus change looks again.
    if (!context || !context->inputMethodAccepted())
        return;
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0, kShiftLeftKeysym, 0);
    context->filterEvent(&shift);
    if (AppState::DebugLogging)
        qDebug() << "Compose table read";
    deleteLater();
}
