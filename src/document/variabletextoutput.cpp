/*
 * Reloads the merge table and raises the application-wide flag before rebuilding the texts, so the
 * rebuild finds both in place; destruction lowers the flag, then rebuilds. With a null document
 * both ends do nothing.
 */
#include "document/variabletextoutput.h"

#include "document/document.h"
#include "foundation/appstate.h"

VariableTextOutput::VariableTextOutput(Document* doc) : document(doc)
{
    if (!document)
        return;
    tableResult = document->ReloadVariableTextTable(false);
    if (AppState* app = AppState::Current())
        app->VariableTextEnabled = true;
    document->RefreshVariableText();
}

VariableTextOutput::~VariableTextOutput()
{
    if (!document)
        return;
    if (AppState* app = AppState::Current())
        app->VariableTextEnabled = false;
    document->RefreshVariableText();
}
