// Variable text around output: the one place where the sequence advances.
#include "app/mainwindow.h"

#include "document/document.h"
#include "editing/variabletextwidget.h"
#include "foundation/appstate.h"
#include "text/variabletextsettings.h"

// Advances the sequence if the document has output variable text and AutoAdvance is on, then
// refreshes the dock.
bool MainWindow::AdvanceVariableTextIfNeeded()
{
    AppState* app = AppState::Current();
    const Document* doc = app ? app->document.get() : nullptr;
    if (!doc || !doc->HasOutputVariableText())
        return false;
    if (app->variableText && app->variableText->AutoAdvance)
        app->variableText->Advance();
    if (variableTextDock)
        variableTextDock->UpdateFromSettings();
    // True even when AutoAdvance is off and nothing moved: it reports output variable text, not an
    // advance.
    return true;
}
