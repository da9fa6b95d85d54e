/*
 * Moves single settings between a device profile and the widgets of a dialog, and draws the icon
 * for a signal's polarity. Widgets are found by object name below the given root, so one table of
 * fields can drive both loading and storing.
 */
#include "devices/galvosettingfields.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QSpinBox>
#include <QWidget>

#include "devicecore/deviceprofile.h"

void LoadGalvoField(QWidget* root, const DeviceProfile* profile, const GalvoSettingField& field)
{
    QWidget* w = root->findChild<QWidget*>(QLatin1String(field.widget));
    // A wrong widget name stops a debug build here; a release build skips the field.
    Q_ASSERT_X(w, "LoadGalvoField", field.widget);
    if (!w)
        return;
    const QString key = QLatin1String(field.key);
    if (field.kind == GalvoSettingField::Flag) {
        // The fallback stands unless the profile supplies a value.
        bool on = field.fallback != 0;
        profile->GetBool(key, on);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(on);
        return;
    }
    double value = field.fallback;
    if (field.kind == GalvoSettingField::Integer) {
        int v = int(field.fallback);
        if (profile->GetInt(key, v))
            value = v;
    } else {
        float v = float(field.fallback);
        if (profile->GetFloat(key, v))
            value = double(v);
    }
    if (auto* box = qobject_cast<QDoubleSpinBox*>(w))
        box->setValue(value);
    else if (auto* box = qobject_cast<QSpinBox*>(w))
        box->setValue(int(qRound(value)));
}

void StoreGalvoField(QWidget* root, DeviceProfile* profile, const GalvoSettingField& field)
{
    QWidget* w = root->findChild<QWidget*>(QLatin1String(field.widget));
    if (!w)
        return;
    const QString key = QLatin1String(field.key);
    // The widget's type decides here, not the field's kind: a check box is always stored as a
    // bool.
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        profile->SetBool(key, box->isChecked());
        return;
    }
    double value = 0;
    if (auto* box = qobject_cast<QDoubleSpinBox*>(w))
        value = box->value();
    else if (auto* box = qobject_cast<QSpinBox*>(w))
        value = box->value();
    // Rounding means that 49.6 is stored as 50.
    if (field.kind == GalvoSettingField::Integer)
        profile->SetInt(key, int(qRound(value)));
    else
        profile->SetFloat(key, float(value));
}

QPixmap SignalIcon(bool high)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(high ? QColor(0, 150, 0) : QColor(170, 0, 0), 2));
    // A pulse: high draws the level going up in the middle, low going down.
    const int base = high ? 13 : 3;
    // Pixel rows count downwards, so the high pulse rises from row 13 to row 3.
    const int peak = high ? 3 : 13;
    const QPoint points[] = {{1, base}, {5, base}, {5, peak}, {11, peak}, {11, base}, {15, base}};
    p.drawPolyline(points, 6);
    return pixmap;
}
