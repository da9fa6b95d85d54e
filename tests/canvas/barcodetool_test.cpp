// The barcode tool: the dragged square (centred with Ctrl), the provisional
// barcode handed to the window's dialog with the last used settings, no
// barcode while another tool dialog is open, and Escape.
#include "pathtoolsfixture.h"

#include "canvas/barcodetool.h"
#include "document/barcodeshape.h"

class BarCodeToolTest : public PathToolsFixture
{
protected:
    void SetUp() override
    {
        host.barCodeDialog = [this](BarCodeShape* s) {
            offered << s;
            return acceptDialog;
        };
        host.SetToolMode(9);
    }
    QVector<BarCodeShape*> BarCodes() const
    {
        QVector<BarCodeShape*> out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::BarCode)
                out << static_cast<BarCodeShape*>(s);
        return out;
    }

    QVector<BarCodeShape*> offered;
    bool acceptDialog = true;
};

TEST_F(BarCodeToolTest, DraggedSquareGoesToTheDialog)
{
    EXPECT_EQ(host.hint, "Click and drag to create and size a new bar code");
    prefs().LastBarCode_CodeType = 20;
    prefs().LastBarCode_Opt1 = 3;
    prefs().LastBarCode_ShowText = false;
    DragMm(50, 100, 90, 90);  // 40 mm right, 10 mm down
    ASSERT_EQ(offered.size(), 1);
    ASSERT_EQ(BarCodes().size(), 1);
    BarCodeShape* b = BarCodes()[0];
    EXPECT_EQ(b, offered[0]);
    const Rect2 r = b->GetBounds();
    EXPECT_NEAR(r.w, 40.0f, 0.6f);
    EXPECT_NEAR(r.h, 40.0f, 0.6f);
    EXPECT_NEAR(r.x, 50.0f, 0.6f);
    EXPECT_NEAR(r.y + r.h, 100.0f, 0.6f);
    EXPECT_EQ(b->barcodeType, 20);
    EXPECT_EQ(b->option1, 3);
    EXPECT_FALSE(b->showText);
    EXPECT_TRUE(b->data.isEmpty());
    EXPECT_TRUE(UndoNames().isEmpty()) << "the provisional barcode is no step yet";
    EXPECT_EQ(host.hint, "Click and drag to create and size a new bar code");

    // With Ctrl: an 80 mm square centred on the press point.
    ClearDocument();
    offered.clear();
    DragMm(100, 100, 140, 90, Qt::ControlModifier);
    ASSERT_EQ(BarCodes().size(), 1);
    const Rect2 c = BarCodes()[0]->GetBounds();
    EXPECT_NEAR(c.w, 80.0f, 1.0f);
    EXPECT_NEAR(c.x + c.w / 2, 100.0f, 0.6f);
    EXPECT_NEAR(c.y + c.h / 2, 100.0f, 0.6f);
}

TEST_F(BarCodeToolTest, NoBarcodeWhileADialogIsOpenOrWhenNoneCanOpen)
{
    host.modelessOpen = true;
    DragMm(50, 100, 90, 90);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(BarCodes().isEmpty());

    host.modelessOpen = false;
    acceptDialog = false;  // the window could not open its dialog
    DragMm(50, 100, 90, 90);
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(BarCodes().isEmpty());

    // A short drag opens nothing; Escape goes back to the selection tool.
    offered.clear();
    DragMm(50, 100, 50.3f, 100);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Escape));
    EXPECT_EQ(host.toolMode, 1);
    EXPECT_TRUE(host.hint.isEmpty());
}
