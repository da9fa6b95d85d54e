#pragma once
// A main window with a few shapes on chosen layers, for the tests of the
// layer list, the quick panel and the layer commands. Questions are answered
// by a queue of answers (Yes when it runs dry is never assumed: an
// unexpected question answers Escape and is recorded).

#include <QDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/mainwindow.h"
#include "app/runapplication.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "layers/cutsettingtreeitem.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

class LayersWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            asked << call.title;
            if (answers.isEmpty())
                return call.escapeButton;
            const bool yes = answers.takeFirst();
            for (int i = 0; i < call.buttons.size(); ++i)
                if (call.buttons[i].contains(yes ? "Yes" : "No"))
                    return i;
            return call.escapeButton;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
    }
    void TearDown() override
    {
        w.reset();
        InputModifiers::SetQuery({});
        SetMessageBoxResponder(previous);
        SetDisplayUnits(0);
    }

    CutSetting* V(int slot) { return GetCutSetting(slot, false); }
    CutSetting* I(int slot) { return GetCutSetting(slot, true); }

    // A rectangle on the layer, counted, at the top of the drawing.
    RectShape* AddRect(CutSetting* layer)
    {
        auto rect = std::make_unique<RectShape>(5.0f, 5.0f);
        rect->layer = layer;
        RectShape* raw = rect.get();
        state.document->AddShape(std::move(rect), true);
        return raw;
    }
    // Rebuilds the list and starts the history afresh.
    void Rebuild()
    {
        SendLaserEvent(LaserEventId::LayerListChanged);
        state.undoList->Clear();
    }
    QTreeWidget* Tree() const { return ui->tvCutSettings; }
    CutSetting* Row(int i) const { return CutSettingTreeItem::SettingOf(Tree()->topLevelItem(i)); }
    QList<CutSetting*> Rows() const
    {
        QList<CutSetting*> rows;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            rows << Row(i);
        return rows;
    }
    void SelectRowOf(const CutSetting* layer)
    {
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            if (Row(i) == layer)
                Tree()->setCurrentItem(Tree()->topLevelItem(i));
    }
    void HoldShift(bool held)
    {
        InputModifiers::SetQuery([held] { return held ? Qt::ShiftModifier : Qt::NoModifier; });
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList asked;
    QList<bool> answers;
    MessageBoxResponder previous;
};
