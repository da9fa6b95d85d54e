#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "galvo/calibrategalvofielddialog.h"
#include "ui_calibrategalvofielddialog.h"

// Field, both scales and an entered field against the maximum, the field
// taken and both rescaled scales (percent), as the boxes show them.
TEST(GalvoFieldSize, MaximumAndRescaledScales)
{
    struct Case {
        float field, g1, g2;
        double entered;
        double maximum, shownMaximum, newField, g1Percent, g2Percent;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {300, 0.90f, 0.95f, 315, 315.789, 315.789, 315, 94.5, 99.75},
        // Both at 100 %: the maximum is the field and a larger entry falls back.
        {300, 1, 1, 400, 300, 300, 300, 100, 100},
        // The same field keeps both scales.
        {300, 0.9f, 0.95f, 300, 315.789, 315.789, 300, 90, 95},
        // The maximum box keeps its range; the new-field box takes the true maximum.
        {300, 0.25f, 0.25f, 1150, 1200, 1000, 1150, 95.8333, 95.8333},
        // A scale that is not a positive number gives no larger field.
        {300, 0, 0.95f, 315, 300, 300, 300, 0, 95},
        {300, inf, 0.95f, 315, 300, 300, 300, 0, 0},
    };
    for (const Case& c : cases) {
        CalibrateGalvoFieldDialog dialog;
        dialog.Prepare(c.field, c.g1, c.g2);
        auto* ui = dialog.Form();
        EXPECT_NEAR(dialog.maximumField, c.maximum, 1e-3) << c.g1;
        EXPECT_NEAR(ui->sbMaximumField->value(), c.shownMaximum, 1e-3) << c.g1;
        EXPECT_DOUBLE_EQ(ui->sbNewField->value(), double(c.field));
        ui->sbNewField->setValue(c.entered);
        EXPECT_NEAR(dialog.newField, c.newField, 1e-3) << c.g1;
        EXPECT_NEAR(ui->sbNewField->value(), c.newField, 1e-3) << c.g1;
        if (std::isfinite(c.g1)) {
            EXPECT_NEAR(ui->sbG1Scale->value(), c.g1Percent, 1e-3) << c.g1;
            EXPECT_NEAR(ui->sbG2Scale->value(), c.g2Percent, 1e-3) << c.g1;
        }
        EXPECT_DOUBLE_EQ(ui->sbCurrentField->value(), double(c.field));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Adjust Galvo Field Size"));
    }
}

// The look, for a person to check: KX_FORM_SHOTS names a folder to keep it.
TEST(GalvoFieldSize, Picture)
{
    CalibrateGalvoFieldDialog dialog;
    dialog.Prepare(300, 0.90f, 0.95f);
    dialog.Form()->sbNewField->setValue(315);
    QTemporaryDir scratch;
    QString folder = qEnvironmentVariable("KX_FORM_SHOTS");
    if (folder.isEmpty())
        folder = scratch.path();
    ASSERT_TRUE(QDir().mkpath(folder));
    dialog.show();
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(QStringLiteral("calibrategalvofielddialog.png"));
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
}
