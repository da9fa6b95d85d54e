#pragma once

#include <QJsonObject>

class QVBoxLayout;
class QWidget;
class QProgressDialog;

// Fills `layout` with the read-only view of a vendor description: the banner
// (fitted into 512 x 128, centred, or a red placeholder), the table of the
// vendor's texts and links centred between two spacers, and a stretch.
// Links open through the desktop only for http, https and mailto.
void FillVendorPreview(QVBoxLayout* layout, const QJsonObject& description);

// The progress dialogs of the bundle export and import: no help button, range
// 0 to 1000, at least 300 pixels wide, shown after 300 ms, modal, no cancel
// button (the work runs to its end once started).
void InitBundleProgressDialog(QProgressDialog& dialog, const QString& label);
void SetBundleProgressFraction(QProgressDialog& dialog, qint64 done, qint64 total);
