#pragma once

#include "devicecore/scanoffsetentry.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ReverseIntervalItemEntry;
}

// Enters one row of the scanning-offset table in the user's display units;
// the entry is kept in millimetres and millimetres per second.
class ReverseIntervalItemEntry : public QDialog
{
    Q_OBJECT

public:
    explicit ReverseIntervalItemEntry(QWidget* parent = nullptr);
    ~ReverseIntervalItemEntry() override;

    void SetEntry(const ScanOffsetEntry& value) { entry = value; }
    // The boxes' values after OK; the entry as set otherwise.
    ScanOffsetEntry Entry() const { return entry; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_buttonBox_accepted();

private:
    std::unique_ptr<Ui::ReverseIntervalItemEntry> form;
    ScanOffsetEntry entry{100, 0, 0};
};
