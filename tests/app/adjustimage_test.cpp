// Adjust Image from the window: an accepted dialog is one undo step; a
// cancelled one leaves the design and the undo list alone.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "editing/adjustimagedialog.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "ui_adjustimagedialog.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

class AdjustImageCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return 0;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        state.undoList->Clear();
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    BitmapShape* AddBitmap()
    {
        auto bitmap = std::make_unique<BitmapShape>();
        QImage image(40, 30, QImage::Format_Grayscale8);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                image.scanLine(y)[x] = uchar(x * 6);
        EXPECT_TRUE(bitmap->SetImage(image, false, false, true));
        bitmap->InitSizeFromImage(false);
        bitmap->layer = GetCutSetting(0, true);
        BitmapShape* b = bitmap.get();
        state.document->AddShape(std::move(bitmap), true);
        return b;
    }

    // Runs the command; `edit` acts on the dialog once it shows.
    void Run(std::function<void(AdjustImageDialog*)> edit)
    {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, edit] {
            if (auto* dialog = qobject_cast<AdjustImageDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                edit(dialog);
            }
        });
        timer->start();
        ui->actionAdjust_Image->trigger();
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList boxes;
    MessageBoxResponder previousBox;
};

} // namespace

TEST_F(AdjustImageCommandTest, AcceptedValuesAreOneUndoStepAndCancelChangesNothing)
{
    BitmapShape* bitmap = AddBitmap();
    ASSERT_NE(bitmap->layer, nullptr);
    w->SetSelection({bitmap});
    EXPECT_FALSE(ui->actionAdjust_Image->toolTip().contains("Not available"));
    const int modeBefore = bitmap->layer->ditherMode;

    Run([](AdjustImageDialog* d) {
        d->Form()->hsContrast->setValue(30);
        d->Form()->cbImgMode->setCurrentIndex(0);
        d->Form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FLOAT_EQ(bitmap->contrast, 0.0f);
    EXPECT_EQ(bitmap->layer->ditherMode, modeBefore);

    Run([](AdjustImageDialog* d) {
        d->Form()->hsContrast->setValue(30);
        d->Form()->hsGamma->setValue(60);
        d->Form()->cbImgMode->setCurrentIndex(0);
        d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), QStringLiteral("Adjust Image"));
    EXPECT_FLOAT_EQ(bitmap->contrast, 0.3f);
    EXPECT_FLOAT_EQ(bitmap->gamma, 2.0f);
    EXPECT_EQ(bitmap->layer->ditherMode, 0);
    state.undoList->Undo();
    EXPECT_FLOAT_EQ(bitmap->contrast, 0.0f);
    EXPECT_FLOAT_EQ(bitmap->gamma, 1.0f);
    EXPECT_EQ(bitmap->layer->ditherMode, modeBefore);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(AdjustImageCommandTest, APassThroughLayerIsRefusedWithAReason)
{
    BitmapShape* bitmap = AddBitmap();
    bitmap->layer->passThrough = true;
    w->SetSelection({bitmap});
    ui->actionAdjust_Image->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Pass-through enabled: ")));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    bitmap->layer->passThrough = false;
}
